#include "prob_problems.h"

#include <string>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "plink_links.h"
#include "pred_codes.h"
#include "tkn_access.h"

namespace {

struct Message {
    int id;
    const char16_t* text;
};
const Message kMessages[] = {
    {21673, u" Unable to Get Any syntactically incorrect object below cursor ! "},
    {21674, u" Found a syntactically incorrect object. "},
    {21675, u" No syntactically incorrect object found below current line !"},
    {21676, u" Unable to Get Any Unmatched below cursor !"},
    {21677, u" Found an Unmatched Else . "},
    {21678, u" Found an Unmatched Brace . "},
    {21679, u" Found an Unmatched Comment Delimiter . "},
    {21680, u" Found an Unmatched Brace, Else, Comment Delimiter, etc . "},
    {21681, u" Unable to Get Any Error below cursor ! "},
    {21682, u" Found an Undeclared and Undefined object. "},
    {21683, u" No Unmatched Braces, Elses, Comment Delimiters, etc below current line !"},
    {21684, u" Unable to Get Any Undeclared and Undefined object below cursor !"},
    {21685, u" No Undeclared and Undefined objects found below current line !"},
    {21686, u" Unable to find any Unreferenced Local Variable below cursor. "},
    {21687, u" Found an Unreferenced Local Variable."},
    {21688, u" No Unreferenced Local Variables found below cursor."},
    {21689, u" No Errors Found below current line. "},
};

bool before(int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

int first_text_col(const LineArray* lines, int line) {
    std::u16string t = dbq_line_text(lines, line);
    std::size_t i = t.find_first_not_of(u" \t");
    return i == std::u16string::npos ? 0 : static_cast<int>(i);
}

int line_length(const LineArray* lines, int line) {
    return lines != nullptr && line >= 0 && line < lines->count ? lines->lines[line].length : 0;
}

// The statement spans of the file in order.
void statement_span(const ProbEditContext* ctx, const LtCursor& c, ProblemSpan* span) {
    span->start_line = c.line;
    span->start_col = first_text_col(ctx->lines, c.line);
    span->end_line = c.last_line;
    span->end_col = line_length(ctx->lines, c.last_line);
}

bool usable(const ProbEditContext* ctx) { return ctx != nullptr && ctx->file != nullptr && ctx->lines != nullptr; }

// Where the name of token `number` stands on `line` at or after `column`.
int name_column(const ProbEditContext* ctx, int line, int column, const TokenRecord* r) {
    if (r == nullptr || r->name == nullptr) return -1;
    return pos_find_name_in_text_line(dbq_line_text(ctx->lines, line), column, r->name);
}

// The comment delimiters of the lines with their state (1 unmatched), in
// text order: comments do not nest, an opening without a closing and a
// closing outside a comment are unmatched; string literals are passed.
std::vector<CommentDelimiter> delimiters_of_lines(const LineArray* lines) {
    std::vector<CommentDelimiter> out;
    bool in_block = false;
    std::size_t open_at = 0;
    for (int l = 0; l < lines->count; ++l) {
        const LineRecord& r = lines->lines[l];
        int n = r.text != nullptr ? r.length : 0;
        char16_t quote = 0;
        for (int i = 0; i < n; ++i) {
            char16_t c = r.text[i];
            bool next_slash = i + 1 < n && r.text[i + 1] == u'/';
            bool next_star = i + 1 < n && r.text[i + 1] == u'*';
            if (in_block) {
                if (c == u'*' && next_slash) {
                    out.push_back({l, i, 1, 0});
                    in_block = false;
                    ++i;
                }
                continue;
            }
            if (quote != 0) {
                if (c == u'\\') ++i;
                else if (c == quote) quote = 0;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'/' && next_slash) {
                break;
            } else if (c == u'/' && next_star) {
                open_at = out.size();
                out.push_back({l, i, 0, 0});
                in_block = true;
                ++i;
            } else if (c == u'*' && next_slash) {
                out.push_back({l, i, 1, 1});
                ++i;
            }
        }
    }
    if (in_block) out[open_at].unmatched = 1;
    return out;
}

// The first #include at or after the position of which nothing is used: the
// file's dummy list that begins on its line holds no live token (an empty
// list qualifies). Includes in omitted conditional blocks are passed.
bool unused_include_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span) {
    FileRecord* f = ctx->file;
    DbqCurrentFile scope(f);
    for (const LtCursor& c : dbq_all_statements()) {
        if (c.kind < LT_INCLDD_FILE1 || c.kind > LT_INCLDD_FILE3 || (c.entry_flags & LTF_OMITTED)) continue;
        int start = first_text_col(ctx->lines, c.line);
        int end = line_length(ctx->lines, c.line);
        if (c.line < line || (c.line == line && end < column)) continue;
        bool unused = false;
        for (int l = OL_FIRST_COLLECTED; l < f->list_count && !unused; ++l) {
            const ObjectList& ol = f->object_lists[l];
            if (ol.kind != DummyObjLst || ol.first_line != c.line) continue;
            unused = true;
            for (int i = 0; ol.tokens != nullptr && i < ol.tokens->count; ++i)
                if (!(ol.tokens->tokens[i].flags & TKF_DELETED)) unused = false;
        }
        if (!unused) continue;
        span->start_line = span->end_line = c.line;
        span->start_col = start;
        span->end_col = end;
        return true;
    }
    return false;
}

}  // namespace

const char16_t* prob_message_text(int id) {
    for (const Message& m : kMessages)
        if (m.id == id) return m.text;
    return nullptr;
}

int tks_is_predefined_macro_name(const char16_t* name) {
    if (name == nullptr) return 0;
    static const char16_t* const kNames[] = {u"__DATE__", u"__FILE__", u"__LINE__", u"__STDC__", u"__TIME__",
                                             u"__TIMESTAMP__"};
    std::u16string n = name;
    for (const char16_t* k : kNames)
        if (n == k) return 1;
    return 0;
}

int tks_clear_index_flag(FileRecord* f) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->entries == nullptr) return 0;
    for (int i = 1; i < f->token_index->count; ++i) f->token_index->entries[i].flags &= ~1;
    return f->token_index->count;
}

void tks_clear_index_flag_0x40(FileRecord* f) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->entries == nullptr) return;
    for (int i = 0; i < f->token_index->count; ++i) f->token_index->entries[i].flags &= ~0x40;
}

int tks_next_si_object_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span) {
    if (!usable(ctx)) return 0;
    DbqCurrentFile scope(ctx->file);
    std::vector<LtCursor> all = dbq_all_statements();
    // a syntactically incorrect statement at the position is passed over
    int from_line = line;
    for (const LtCursor& c : all) {
        if (c.line <= line && line <= c.last_line && c.kind == LT_SI_STMT) from_line = c.last_line + 1;
    }
    (void)column;
    for (const LtCursor& c : all) {
        if (c.line < from_line || c.kind != LT_SI_STMT) continue;
        if (c.entry_flags & (LTF_OMITTED | LTF_AE_MODE)) continue;
        statement_span(ctx, c, span);
        return 1;
    }
    return 0;
}

int tks_next_undeclared_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span) {
    if (!usable(ctx)) return 0;
    FileRecord* f = ctx->file;
    DbqCurrentFile scope(f);
    tks_clear_index_flag(f);
    int found = 0;
    for (const LtCursor& c : dbq_all_statements()) {
        if (c.last_line < line) continue;
        const LtBlock* b = lt_block_at(c.block);
        if (b == nullptr) continue;
        for (int i = c.entry_index + 1; i < b->used && !found; ++i) {
            const LtEntry& e = b->entries[i];
            if (e.flags & LTF_START) break;
            if (!pred_lt_entry_is_token(e.kind, e.flags)) continue;
            TokenRecord* r = tkn_get_record(f, e.value);
            if (r == nullptr || e.value >= f->token_index->count) continue;
            TokenIndexEntry& ie = f->token_index->entries[e.value];
            if (ie.list != 0 || (ie.flags & 1) || tks_is_predefined_macro_name(r->name)) continue;
            // its place in the text: on the statement's lines from the search column
            for (int l = c.line; l <= c.last_line; ++l) {
                int at = name_column(ctx, l, 0, r);
                while (at >= 0 && before(l, at, line, column)) at = name_column(ctx, l, at + 1, r);
                if (at < 0) continue;
                ie.flags |= 1;
                span->start_line = span->end_line = l;
                span->start_col = at;
                span->end_col = at + static_cast<int>(std::u16string(r->name).size());
                found = 1;
                break;
            }
        }
        if (found) break;
    }
    tks_clear_index_flag(f);
    return found;
}

int tks_next_unmatched_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span, int* kind) {
    if (!usable(ctx)) return 0;
    FileRecord* f = ctx->file;
    DbqCurrentFile scope(f);
    int found = 0;
    // the next unmatched comment delimiter after the position: the saved
    // text's list, or one made from the document's lines
    std::vector<CommentDelimiter> made;
    const CommentDelimiter* delims = f->comment_delims;
    int delim_count = f->comment_delim_count;
    if (delims == nullptr) {
        made = delimiters_of_lines(ctx->lines);
        delims = made.data();
        delim_count = static_cast<int>(made.size());
    }
    for (int i = 0; i < delim_count; ++i) {
        const CommentDelimiter& d = delims[i];
        if (d.unmatched != 1 || !before(line, column, d.line, d.column)) continue;
        span->start_line = span->end_line = d.line;
        span->start_col = d.column;
        span->end_col = d.column + 2;
        *kind = PROB_UNMATCHED_COMMENT;
        found = 1;
        break;
    }
    for (const LtCursor& c : dbq_all_statements()) {
        if (c.kind != LT_L_BRACE_UNMATCHED && c.kind != LT_R_BRACE_UNMATCHED && c.kind != LT_UNMATCHED_ELSE) continue;
        if (c.line < line) continue;
        // the brace's or else's column on its line
        std::u16string text = dbq_line_text(ctx->lines, c.line);
        std::u16string what = c.kind == LT_UNMATCHED_ELSE ? u"else" : c.kind == LT_L_BRACE_UNMATCHED ? u"{" : u"}";
        std::size_t at = text.find(what, c.line == line ? static_cast<std::size_t>(column) : 0);
        if (at == std::u16string::npos) {
            if (c.line == line) continue;
            at = static_cast<std::size_t>(first_text_col(ctx->lines, c.line));
        }
        if (found && !before(c.line, static_cast<int>(at), span->start_line, span->start_col)) break;
        span->start_line = span->end_line = c.line;
        span->start_col = static_cast<int>(at);
        span->end_col = static_cast<int>(at + what.size());
        *kind = c.kind == LT_UNMATCHED_ELSE ? PROB_UNMATCHED_ELSE : PROB_UNMATCHED_BRACE;
        found = 1;
        break;
    }
    return found;
}

int tks_next_unreferenced_local_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span,
                                      std::uint16_t locals_only) {
    (void)locals_only;  // the lists searched are the local lists in any case
    if (!usable(ctx) || ctx->file->token_index == nullptr || ctx->file->object_lists == nullptr) return 0;
    FileRecord* f = ctx->file;
    int best_line = -1, best_col = -1;
    const TokenRecord* best = nullptr;
    ProblemSpan include;
    bool has_include = unused_include_below(ctx, line, column, &include);
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l) {
        const ObjectList& ol = f->object_lists[l];
        if ((ol.kind != LocalObjLst && ol.kind != FunLclLst) || ol.tokens == nullptr) continue;
        for (int i = 0; i < ol.tokens->count; ++i) {
            const TokenRecord& r = ol.tokens->tokens[i];
            if (r.name == nullptr || (r.flags & (TKF_STALE | TKF_DELETED)) || r.use_count > 0) continue;
            if (pred_dt_is_non_object_name(r.data_type) || r.number <= 0 || r.number >= f->token_index->count) continue;
            int decl = f->token_index->entries[r.number].line;
            int at = decl >= 0 ? pos_find_name_in_text_line(dbq_line_text(ctx->lines, decl), 0, r.name) : -1;
            if (at < 0) at = 0;
            if (before(decl, at, line, column)) continue;
            if (best == nullptr || before(decl, at, best_line, best_col)) {
                best = &r;
                best_line = decl;
                best_col = at;
            }
        }
    }
    if (has_include && (best == nullptr || before(include.start_line, include.start_col, best_line, best_col))) {
        *span = include;
        return 1;
    }
    if (best == nullptr) return 0;
    span->start_line = span->end_line = best_line;
    span->start_col = best_col;
    span->end_col = best_col + static_cast<int>(std::u16string(best->name).size());
    return 1;
}

int tks_next_error_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span,
                         std::uint16_t* at_start, int* message) {
    *message = 21681;
    if (ctx == nullptr) return 0;
    ProblemSpan u, m, s;
    int kind = 0;
    int has_u = tks_next_undeclared_below(ctx, line, column, &u);
    int has_m = tks_next_unmatched_below(ctx, line, column, &m, &kind);
    int has_s = tks_next_si_object_below(ctx, line, column, &s);
    if (err_raised()) return 0;
    static const int kKindMessage[] = {21677, 21678, 21679};
    int unmatched_message = kind >= 0 && kind <= 2 ? kKindMessage[kind] : 21680;
    if (has_u) {
        *span = u;
        *message = 21682;
        *at_start = 0;
        if (has_m && before(m.start_line, m.start_col, u.start_line, u.start_col)) {
            *span = m;
            *message = unmatched_message;
            *at_start = 1;
        }
        if (has_s && before(s.start_line, s.start_col, span->start_line, span->start_col)) {
            *span = s;
            *message = 21674;
            *at_start = 1;
        }
        return 1;
    }
    *at_start = 1;
    if (has_m) {
        if (has_s && before(s.start_line, s.start_col, m.start_line, m.start_col)) {
            *span = s;
            *message = 21674;
        } else {
            *span = m;
            *message = unmatched_message;
        }
        return 1;
    }
    if (has_s) {
        *span = s;
        *message = 21674;
        return 1;
    }
    *message = 21689;
    return 0;
}

int tks_find_next_problem(const ProbEditContext* ctx, int code, int line, int column, ProblemSpan* span,
                          std::uint16_t* at_start, int* message) {
    switch (code) {
    case PROB_ANY: *message = 21681; break;
    case PROB_SYNTAX: *message = 21673; break;
    case PROB_UNDECLARED: *message = 21684; break;
    case PROB_UNMATCHED: *message = 21676; break;
    case PROB_UNREFERENCED_LOCAL: *message = 21686; break;
    default:
        *message = -1;
        return 0;
    }
    int found = 0, kind = 0;
    switch (code) {
    case PROB_ANY:
        found = tks_next_error_below(ctx, line, column, span, at_start, message);
        break;
    case PROB_SYNTAX:
        found = tks_next_si_object_below(ctx, line, column, span);
        *at_start = 1;
        break;
    case PROB_UNDECLARED:
        found = tks_next_undeclared_below(ctx, line, column, span);
        *at_start = 0;
        break;
    case PROB_UNMATCHED:
        found = tks_next_unmatched_below(ctx, line, column, span, &kind);
        *at_start = 1;
        break;
    default:
        found = tks_next_unreferenced_local_below(ctx, line, column, span, 1);
        *at_start = 0;
        break;
    }
    if (err_raised()) return 0;
    if (code == PROB_ANY) return found;
    static const int kFound[] = {0, 21674, 21682, 0, 0, 21687};
    static const int kNone[] = {0, 21675, 21685, 21683, 0, 21688};
    int slot = code == PROB_SYNTAX ? 1 : code == PROB_UNDECLARED ? 2 : code == PROB_UNMATCHED ? 3 : 5;
    if (!found) {
        *message = kNone[slot];
        return 0;
    }
    if (code == PROB_UNMATCHED)
        *message = kind == 0 ? 21677 : kind == 1 ? 21678 : kind == 2 ? 21679 : 21680;
    else
        *message = kFound[slot];
    return 1;
}
