#include "dbq_common.h"

#include "dbd_build.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "ptkn_tokenize.h"
#include "ptkn_arrays.h"

const LineArray* dbq_file_lines(FileRecord* f) {
    if (f == nullptr) return nullptr;
    if (f->line_image.lines != nullptr && f->line_image.count > 0) return &f->line_image;
    int index = db_file_index(f);
    if (index < 0) return nullptr;
    return dbd_source_lines(index);
}

std::u16string dbq_line_text(const LineArray* lines, int line) {
    if (lines == nullptr || line < 0 || line >= lines->count) return {};
    const LineRecord& r = lines->lines[line];
    if (r.text == nullptr || r.length <= 0) return {};
    return std::u16string(r.text, r.text + r.length);
}

static bool lex_range(const LineArray* lines, int first, int last, int tag_line, std::vector<DbqToken>* out,
                      int first_column = 0) {
    // each run starts with empty token and comment arrays
    lex_reset_tokens_quiet();
    lex_reset_comments();
    LexTokenList list;
    int last_len = lines->lines[last].length;
    if (first == last && first_column > last_len) first_column = last_len;
    int ok = lex_tokenize_to_token_list(lines, first, first_column, last, last_len, &list);
    if (ok) {
        for (int i = 0; i < list.count; ++i) {
            const WCHAR* t = ltl_text(&list, i);
            out->push_back({list.entries[i].code, std::u16string(t, t + list.entries[i].text_length), tag_line});
        }
    }
    ltl_free(&list);
    if (!ok) err_reset();
    return ok != 0;
}

bool dbq_lex_lines(const LineArray* lines, int first, int last, bool per_line, std::vector<DbqToken>* out) {
    out->clear();
    if (lines == nullptr || first < 0 || last < first || last >= lines->count) return false;
    if (!per_line) return lex_range(lines, first, last, first, out);
    for (int l = first; l <= last; ++l)
        if (!lex_range(lines, l, l, l, out)) return false;
    return true;
}

DbqCurrentFile::DbqCurrentFile(FileRecord* f) : previous_(g_current_file) {
    if (f != nullptr) g_current_file = f;
}

DbqCurrentFile::~DbqCurrentFile() { g_current_file = previous_; }

#include "db_enums.h"
#include "lt_navigation.h"

std::vector<LtCursor> dbq_all_statements() {
    std::vector<LtCursor> out;
    if (g_current_file == nullptr || g_current_file->line_index == nullptr) return out;
    LtCursor c = g_empty_lt_cursor;
    lt_cursor_set_bof(&c);
    for (;;) {
        LtCursor prev = c;
        lt_cursor_next_entity(&c);
        if (c.kind == SE_EOF || c.kind == SE_BOF) break;
        if (!out.empty() && (c.line < prev.line || (c.line == prev.line && c.ordinal <= prev.ordinal))) break;
        out.push_back(c);
    }
    return out;
}

namespace {

// Tokens of one statement from `i`: moves `i` past them.
void take_statement(int kind, const std::vector<DbqToken>& toks, std::size_t* i, std::vector<DbqToken>* out,
                    bool last_of_group) {
    std::size_t k = *i, n = toks.size();
    auto take = [&](std::size_t count) {
        for (std::size_t j = 0; j < count && k < n; ++j) out->push_back(toks[k++]);
    };
    auto take_parens = [&]() {  // a balanced ( ... ) when it comes next
        if (k >= n || toks[k].code != L_PAR) return;
        int depth = 0;
        while (k < n) {
            int code = toks[k].code;
            out->push_back(toks[k++]);
            if (code == L_PAR) ++depth;
            if (code == R_PAR && --depth == 0) return;
        }
    };
    auto take_to = [&](int stop, bool include, bool braces_open_depth) {
        int depth = 0;
        while (k < n) {
            int code = toks[k].code;
            if (depth == 0 && code == stop) {
                if (include) out->push_back(toks[k++]);
                return;
            }
            if (braces_open_depth && depth == 0 && code == L_BRACE) return;
            if (code == L_PAR || code == L_BRKT || code == L_BRACE) ++depth;
            if ((code == R_PAR || code == R_BRKT || code == R_BRACE) && depth > 0) --depth;
            out->push_back(toks[k++]);
        }
    };
    if (last_of_group && (kind < LT_FUN_DEFN_HDR || kind > LT_LAST_STATEMENT_KIND)) {
        take(n - k);  // preprocessor lines and statement entities take the rest
    } else if (kind <= LT_CC_ENDIF) {
        take(n - k);
    } else {
        switch (kind) {
        case LT_IF_STMT: case LT_WHILE_STMT: case LT_SWITCH_STMT: case LT_FOR_STMT:
            take(1);
            take_parens();
            break;
        case LT_WHILE_OF_DO_WHILE:
            take(1);
            take_parens();
            if (k < n && toks[k].code == SEMI_COL) take(1);
            break;
        case LT_ELSE_STMT: case LT_DO_HDR: case LT_L_BRACE_MATCHED: case LT_R_BRACE_MATCHED:
        case LT_L_BRACE_UNMATCHED: case LT_R_BRACE_UNMATCHED: case LT_UNMATCHED_ELSE:
            take(1);
            break;
        case LT_DEFLBL_STMT: case LT_LABEL_STMT:
            take(2);
            break;
        case LT_CASE_STMT: {
            int questions = 0;
            while (k < n) {
                int code = toks[k].code;
                out->push_back(toks[k++]);
                if (code == QUESTN_MARK) ++questions;
                if (code == COLON && questions-- == 0) break;
            }
            break;
        }
        case LT_FUN_DEFN_HDR: case LT_OFH: case LT_STRUCT_DCLN_LST_HDR: case LT_ENUM_LST_HDR:
        case LT_STRUCT_DCLN_LST_HDR_IS: case LT_ENUM_LST_HDR_IS:
            take_to(L_BRACE, false, true);
            if (kind != LT_FUN_DEFN_HDR && kind != LT_OFH && k < n && toks[k].code == L_BRACE) take(1);
            break;
        case LT_ENUM_LST:
            take_to(R_BRACE, false, false);
            break;
        default:
            take_to(SEMI_COL, true, false);
            break;
        }
    }
    *i = k;
}

}  // namespace

std::vector<int> dbq_code_start_columns(const LineArray* lines) {
    std::vector<int> cols;
    if (lines == nullptr) return cols;
    cols.assign(static_cast<std::size_t>(lines->count), 0);
    bool in_block = false;
    for (int l = 0; l < lines->count; ++l) {
        const LineRecord& r = lines->lines[l];
        int n = r.text != nullptr ? r.length : 0;
        cols[static_cast<std::size_t>(l)] = in_block ? -1 : 0;
        char16_t quote = 0;
        for (int i = 0; i < n; ++i) {
            char16_t c = r.text[i];
            if (in_block) {
                if (c == u'*' && i + 1 < n && r.text[i + 1] == u'/') {
                    in_block = false;
                    ++i;
                    if (cols[static_cast<std::size_t>(l)] == -1) cols[static_cast<std::size_t>(l)] = i + 1;
                }
                continue;
            }
            if (quote != 0) {
                if (c == u'\\') ++i;
                else if (c == quote) quote = 0;
                continue;
            }
            if (c == u'"' || c == u'\'') quote = c;
            else if (c == u'/' && i + 1 < n && r.text[i + 1] == u'/') break;
            else if (c == u'/' && i + 1 < n && r.text[i + 1] == u'*') {
                in_block = true;
                ++i;
            }
        }
    }
    return cols;
}

bool dbq_statement_tokens(std::vector<DbqStatementTokens>* out) {
    out->clear();
    const LineArray* lines = dbq_file_lines(g_current_file);
    if (lines == nullptr) return false;
    std::vector<int> code_from = dbq_code_start_columns(lines);
    std::vector<LtCursor> all = dbq_all_statements();
    std::size_t s = 0;
    int done_to = -1;
    while (s < all.size()) {
        std::size_t e = s;
        int last = all[s].last_line;
        while (e + 1 < all.size() && all[e + 1].line == all[s].line) {
            ++e;
            if (all[e].last_line > last) last = all[e].last_line;
        }
        std::vector<DbqToken> toks;
        int first = all[s].line;
        if (first < lines->count) {
            if (last >= lines->count) last = lines->count - 1;
            int column = code_from[static_cast<std::size_t>(first)];
            // lines the lexer cannot read give their statements no tokens
            if (first > done_to && column >= 0 && !lex_range(lines, first, last, first, &toks, column)) toks.clear();
            if (first > done_to) done_to = last;
        }
        std::size_t i = 0;
        for (std::size_t t = s; t <= e; ++t) {
            DbqStatementTokens st{all[t], {}};
            take_statement(all[t].kind, toks, &i, &st.tokens, t == e);
            for (DbqToken& tk : st.tokens) tk.line = all[t].line;
            out->push_back(std::move(st));
        }
        s = e + 1;
    }
    return true;
}
