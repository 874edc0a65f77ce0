#include "sext_extent.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "snav_struct_nav.h"
#include "spos_position.h"
#include "dbm_tables.h"
#include "trace_stack.h"

SextHooks& sext_hooks() {
    static SextHooks hooks;
    return hooks;
}

namespace {

constexpr int GUARD = 10000000;

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

bool has_entries(int line) {
    int v = lt_line_value(line);
    return v > 0 || v == LT_CONT_ENTITY;
}

int line_count() { return g_current_file != nullptr && g_current_file->line_index != nullptr ? g_current_file->line_index->line_count : -1; }

// The statement start entry of a cursor.
const LtEntry* entry_of(const LtCursor& c) {
    const LtBlock* b = lt_block_at(c.block);
    if (b == nullptr || c.entry_index <= 0 || c.entry_index >= b->used) return nullptr;
    return &b->entries[c.entry_index];
}

bool more_on_line(const LtCursor& c) {
    const LtEntry* e = entry_of(c);
    return e != nullptr && (e->flags & LTF_MORE_ON_LINE) != 0;
}

bool chosen_at(const LineArray* lines, int line, int column, LtCursor* out) {
    LtCursorList list = g_empty_cursor_list;
    tks_statements_at_position(lines, line, column, &list, 0, SPOS_MODE_PLAIN);
    tks_first_marked_cursor(out, &list);
    tks_free_cursor_list(&list);
    return !err_raised() && out->kind != 0;
}

bool opens_condition(int k) { return k == LT_CC_IF || k == LT_CC_IFDEF || k == LT_CC_IFNDEF; }

// From an #endif (or any line inside a conditional group) back to the #if,
// #ifdef or #ifndef that opens the group holding the cursor.
bool to_opening_if(LtCursor* c, bool from_endif) {
    int depth = from_endif ? 0 : 0;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, false);
        if (at_end(*c)) return false;
        if (c->kind == LT_CC_ENDIF) ++depth;
        if (opens_condition(c->kind)) {
            if (depth == 0) return true;
            --depth;
        }
    }
    return false;
}

void reset_highlight(MatchHighlight* h) {
    *h = MatchHighlight{};
    h->marker.kind = 0;
    h->start_line = -1;
    h->end_line = -1;
}

void fill_highlight(MatchHighlight* h, const LtCursor& c) {
    h->marker = c.start_marker;
    h->start_line = c.text_start_line;
    h->end_line = c.text_end_line;
    h->start_col = c.text_start;
    h->end_col = c.text_end;
}

}  // namespace

int tks_statement_extent(const LineArray* lines, int first, int last, LtCursor* head, LtCursor* end) {
    VC_TRACE(0x5C, 1);
    while (first <= last && !has_entries(first)) ++first;
    while (last >= first && !has_entries(last)) --last;
    if (first > last) return 0;
    LtCursor h = g_empty_lt_cursor;
    h.line = first;
    h.ordinal = 0;
    lt_cursor_walk(&h, LT_WALK_FORWARD, true);
    int k = h.kind;
    if (k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE || (k >= 1 && k <= LT_CC_ENDIF)) tks_next_significant(&h);
    if (at_end(h)) return 0;
    LtCursorList list = g_empty_cursor_list;
    LtCursor closing = g_empty_lt_cursor;
    int want = LT_R_BRACE_MATCHED;
    switch (h.kind) {
    case LT_FUN_DEFN_HDR:
    case LT_OFH: tks_collect_block(lines, h, &list); break;
    case LT_IF_STMT:
        tks_collect_if(lines, h, &list);
        if (list.count > 0 && list.cursors[list.count - 1].kind == LT_R_BRACE_MATCHED &&
            more_on_line(list.cursors[list.count - 1])) {
            LtCursor n = list.cursors[list.count - 1];
            tks_next_significant(&n);
            if (n.kind == LT_ELSE_STMT) {
                list.count = 0;
                tks_collect_else(lines, n, &list);
            }
        }
        break;
    case LT_ELSE_STMT: tks_collect_else(lines, h, &list); break;
    case LT_WHILE_STMT: tks_collect_while(lines, h, &list); break;
    case LT_FOR_STMT: tks_collect_for(lines, h, &list); break;
    case LT_SWITCH_STMT: tks_collect_switch(lines, h, &list); break;
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT: tks_collect_case(lines, h, &list); break;
    case LT_DO_HDR:
        tks_collect_do(lines, h, &list);
        want = LT_WHILE_OF_DO_WHILE;
        break;
    case LT_L_BRACE_MATCHED: {
        closing = h;
        tks_to_closing_brace(&closing);
        if (closing.kind == SE_EOF) return 0;
        if (tks_alloc_cursor_list(&list) != 0) tks_append_cursor(lines, &closing, &list);
        break;
    }
    default:
        return 0;
    }
    int result = 0;
    if (!err_raised() && list.count > 0) {
        closing = list.cursors[list.count - 1];
        if (closing.kind == want && closing.line <= last && last <= closing.last_line && !more_on_line(closing)) {
            tks_fill_cursor_tokens(lines, &h);
            *head = h;
            *end = closing;
            result = 1;
        }
    }
    tks_free_cursor_list(&list);
    return err_raised() ? 0 : result;
}

void tks_if_extent(const LineArray* lines, LtCursor c, int* first, int* last) {
    *first = -1;
    *last = -1;
    if (c.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&c);
    if (c.kind != LT_IF_STMT) return;
    LtCursorList list = g_empty_cursor_list;
    tks_collect_if(lines, c, &list);
    if (!err_raised() && list.count > 0) {
        LtCursor n = list.cursors[list.count - 1];
        int own_last = n.last_line;
        lt_cursor_walk(&n, LT_WALK_FORWARD, true);
        if (n.kind == LT_ELSE_STMT) {
            list.count = 0;
            tks_collect_else(lines, n, &list);
            *first = c.line;
            *last = list.count > 0 ? list.cursors[list.count - 1].last_line : own_last;
        }
    }
    tks_free_cursor_list(&list);
}

void tks_do_extent(const LineArray* lines, LtCursor c, int* first, int* last) {
    *first = -1;
    *last = -1;
    if (c.kind != LT_DO_HDR) return;
    LtCursorList list = g_empty_cursor_list;
    tks_collect_do(lines, c, &list);
    if (!err_raised() && list.count > 0 && list.cursors[list.count - 1].kind == LT_WHILE_OF_DO_WHILE) {
        *first = c.line;
        *last = list.cursors[list.count - 1].last_line;
    }
    tks_free_cursor_list(&list);
}

namespace {
void loop_extent(const LineArray* lines, LtCursor c, int kind, int* first, int* last) {
    *first = -1;
    *last = -1;
    if (c.kind != kind) return;
    LtCursorList list = g_empty_cursor_list;
    tks_collect_while(lines, c, &list);
    if (!err_raised() && list.count > 0) {
        *first = c.line;
        *last = list.cursors[list.count - 1].last_line;
    }
    tks_free_cursor_list(&list);
}
}  // namespace

void tks_while_extent(const LineArray* lines, LtCursor c, int* first, int* last) {
    loop_extent(lines, c, LT_WHILE_STMT, first, last);
}

void tks_for_extent(const LineArray* lines, LtCursor c, int* first, int* last) {
    loop_extent(lines, c, LT_FOR_STMT, first, last);
}

int tks_if_has_else(const LineArray* lines, int line, int ordinal) {
    LtCursor c = tks_cursor_at(line, ordinal);
    if (c.kind != LT_IF_STMT) return 0;
    LtCursorList list = g_empty_cursor_list;
    tks_collect_if(lines, c, &list);
    int result = 0;
    if (!err_raised() && list.count > 0) {
        LtCursor n = list.cursors[list.count - 1];
        bool if_omitted = (c.entry_flags & LTF_OMITTED) != 0;
        for (int guard = 0; guard < GUARD; ++guard) {
            tks_next_significant(&n);
            if (n.kind != LT_ELSE_STMT) break;
            if (if_omitted || (n.entry_flags & LTF_OMITTED) == 0) {
                result = 1;
                break;
            }
            // An else in an omitted block: pass it and the omitted statements after it.
            while (!at_end(n) && (n.entry_flags & LTF_OMITTED) != 0) lt_cursor_walk(&n, LT_WALK_FORWARD, false);
            if (n.kind == LT_ELSE_STMT) {
                result = 1;
                break;
            }
            break;
        }
    }
    tks_free_cursor_list(&list);
    return result;
}

int tks_find_matching_bracket(const LineArray* lines, std::uint16_t bracket, int line, int column, int* start_line,
                              int* start_col, int* end_line, int* end_col) {
    bool open = bracket == u'(' || bracket == u'<' || bracket == u'[';
    bool close = bracket == u')' || bracket == u'>' || bracket == u']';
    bool brace = bracket == u'{' || bracket == u'}';
    if (!open && !close && !brace) return 0;
    *start_line = *start_col = *end_line = *end_col = -1;
    int N = line_count();
    int v = lt_line_value(line);
    if (v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE) {
        int above = line - 1;
        while (above >= 0 && (lt_line_value(above) == LPA_BLANK_LINE || lt_line_value(above) == LPA_COMMENT_LINE)) --above;
        int below = line + 1;
        while (below <= N && (lt_line_value(below) == LPA_BLANK_LINE || lt_line_value(below) == LPA_COMMENT_LINE)) ++below;
        *start_line = above >= 0 ? above + 1 : 1;
        *start_col = 0;
        *end_line = below <= N ? below : N + 1;
        *end_col = 0;
        return 1;
    }
    bool in_comment = lines != nullptr && line >= 0 && line < lines->count && lines->lines[line].comment_col >= 0 &&
                      column >= lines->lines[line].comment_col;
    int gf = -1, gl = -1;
    bool in_group = lt_statement_lines_at(line, &gf, &gl) != 0;
    // In the comment part the statement markers there decide first.
    MarkerSpan span;
    int marker = 0;
    if (in_comment && in_group && sext_hooks().marker_at_position != nullptr)
        marker = sext_hooks().marker_at_position(lines, line, column, gf, gl, &span);
    if (brace) {
        *start_line = 0;
        *start_col = 0;
        *end_line = N;
        *end_col = 0;
        if (in_comment && !in_group) return 0;
        if (marker == 1) {
            if (span.kind != LT_L_BRACE_MATCHED && span.kind != LT_R_BRACE_MATCHED && span.kind != LT_L_BRACE_UNMATCHED &&
                span.kind != LT_R_BRACE_UNMATCHED) {
                *start_line = span.start_line;
                *start_col = span.start_col;
                *end_line = span.end_line;
                *end_col = span.end_col;
            }
            return 1;
        }
        LtCursor c;
        bool found = chosen_at(lines, line, column, &c);
        if (found) {
            if (c.kind != LT_L_BRACE_MATCHED && c.kind != LT_R_BRACE_MATCHED && c.kind != LT_L_BRACE_UNMATCHED &&
                c.kind != LT_R_BRACE_UNMATCHED) {
                *start_line = c.line;
                *start_col = c.text_start;
                *end_line = c.last_line;
                *end_col = c.text_end;
            }
        } else if (in_comment) {
            LtCursorList list = g_empty_cursor_list;
            const std::uint16_t braces[] = {LT_L_BRACE_MATCHED, LT_L_BRACE_UNMATCHED, 0};
            tks_statements_at_filtered(lines, line, column, &list, braces, 1);
            if (!err_raised() && list.count >= 2) {
                *start_line = list.cursors[0].line;
                *start_col = list.cursors[0].text_start;
                *end_line = list.cursors[list.count - 1].last_line;
                *end_col = list.cursors[list.count - 1].text_end;
            }
            tks_free_cursor_list(&list);
        }
        return 1;
    }
    if (marker == 1) {
        *start_line = span.start_line;
        *start_col = span.start_col;
        *end_line = span.end_line;
        *end_col = span.end_col;
        return 1;
    }
    if (marker == 2) return 1;  // the marker's pair was not found
    if (!in_comment && (bracket == u'<' || bracket == u'>')) return 0;
    LtCursor c;
    if (!chosen_at(lines, line, column, &c)) return 1;
    LtCursor s = c;
    LtCursor e = c;
    if (c.kind == LT_SI_STMT) {
        LtCursor n = c;
        if (open) {
            for (int guard = 0; guard < GUARD; ++guard) {
                lt_cursor_walk(&n, LT_WALK_FORWARD, true);
                if (n.kind != LT_SI_STMT) break;
                e = n;
            }
            tks_fill_cursor_tokens(lines, &e);
        } else {
            for (int guard = 0; guard < GUARD; ++guard) {
                lt_cursor_walk(&n, LT_WALK_BACKWARD, true);
                if (n.kind != LT_SI_STMT) break;
                s = n;
            }
            tks_fill_cursor_tokens(lines, &s);
        }
    }
    *start_line = s.line;
    *start_col = s.text_start;
    *end_line = e.last_line;
    *end_col = e.text_end;
    return 1;
}

int tks_matching_highlights(const LineArray* lines, int line, int column, MatchHighlight records[8], int* pair_code) {
    for (int i = 0; i < 8; ++i) reset_highlight(&records[i]);
    LtCursor c;
    if (!chosen_at(lines, line, column, &c)) return 0;
    bool pairing = sext_hooks().pairing_endif_mode != nullptr && sext_hooks().pairing_endif_mode() != 0;
    LtCursor partner = c;
    const LtCursor* opening = &c;
    const LtCursor* closing = &partner;
    int code = 0;
    int base = 0;
    switch (c.kind) {
    case LT_CC_IF:
    case LT_CC_IFDEF:
    case LT_CC_IFNDEF:
    case LT_CC_ELIF:
    case LT_CC_ELSE: {
        bool branch = c.kind == LT_CC_ELIF || c.kind == LT_CC_ELSE;
        if (branch && pairing) return 0;
        for (int guard = 0; guard < GUARD; ++guard) {
            if (lt_cursor_to_next_branch_directive(&partner) == 0) return 0;
            if (!pairing || partner.kind == LT_CC_ENDIF) break;
        }
        code = 4;
        base = 4;
        break;
    }
    case LT_CC_ENDIF:
        if (!to_opening_if(&partner, true)) return 0;
        opening = &partner;
        closing = &c;
        code = 6;
        base = 4;
        break;
    case LT_L_BRACE_MATCHED:
        tks_to_closing_brace(&partner);
        if (at_end(partner)) return 0;
        code = 0;
        break;
    case LT_R_BRACE_MATCHED:
        tks_to_opening_brace(&partner);
        if (at_end(partner)) return 0;
        opening = &partner;
        closing = &c;
        code = 2;
        break;
    default:
        return 0;
    }
    tks_fill_cursor_tokens(lines, &partner);
    fill_highlight(&records[base], *opening);
    fill_highlight(&records[base + 2], *closing);
    *pair_code = code;
    return 1;
}

int tks_document_end_position(const LineArray* image, int line, int column, int* start_line, int* start_col,
                              int* end_line, int* end_col) {
    *start_line = line;
    *start_col = column;
    int last = image != nullptr && image->count > 0 ? image->count - 1 : 0;
    *end_line = last;
    *end_col = image != nullptr && image->count > 0 ? image->lines[last].length : 0;
    return 1;
}

int tks_statement_tokens_at_line(int line, const LineArray* lines, StatementTextRecord** out) {
    *out = nullptr;
    int first = -1, last = -1;
    if (lt_statement_lines_at(line, &first, &last) == 0) {
        // Passed downward to the next code line.
        int N = line_count();
        int l = line;
        while (l <= N && lt_line_value(l) <= 0) ++l;
        if (l > N || lt_statement_lines_at(l, &first, &last) == 0) return 0;
    }
    std::vector<StmtTextRecord> recs;
    if (sst2_statement_texts(lines, first, last, false, &recs) == 0 || recs.empty()) return 0;
    int n = static_cast<int>(recs.size());
    auto* a = static_cast<StatementTextRecord*>(db_zalloc(sizeof(StatementTextRecord) * static_cast<std::size_t>(n + 1)));
    if (a == nullptr) {
        db_raise_alloc(SEXT_OP_TEXT_RECORDS);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        a[i].start_marker = recs[static_cast<std::size_t>(i)].start_marker;
        a[i].start_line = recs[static_cast<std::size_t>(i)].start_line;
        a[i].start_col = recs[static_cast<std::size_t>(i)].start_col;
        a[i].end_line = recs[static_cast<std::size_t>(i)].end_line;
        a[i].end_col = recs[static_cast<std::size_t>(i)].end_col;
    }
    a[n - 1].end_line = last;
    *out = a;
    return n;
}

int tks_enclosing_statement_lines(int line, int column, void* document, int* start_line, int* start_col,
                                  int* end_line, int* end_col) {
    int file = spos_hooks().context_file != nullptr ? spos_hooks().context_file(document) : db_current_file_index();
    if (file <= 0 || file >= g_file_count) return 0;
    int saved = db_current_file_index();
    db_set_current_file_index(file);
    const LineArray* lines = spos_hooks().context_lines != nullptr ? spos_hooks().context_lines(document) : nullptr;
    if (lines == nullptr) lines = &g_current_file->line_image;
    int result = 0;
    while (line >= 0 && lt_line_value(line) == LPA_COMMENT_LINE) --line;
    if (line >= 0) {
        LtCursorList list = g_empty_cursor_list;
        tks_statements_at_position(lines, line, column, &list, 0, SPOS_MODE_PLAIN);
        if (!err_raised() && list.count == 0) tks_enclosing_statements_of_kinds(lines, line, column, nullptr, &list, 1, 0);
        if (!err_raised() && list.count > 0) {
            LtCursor label = list.cursors[0];
            if ((label.kind == LT_CASE_STMT || label.kind == LT_DEFLBL_STMT) && label.line <= line &&
                line <= label.last_line) {
                list.count = 0;
                const std::uint16_t sw[] = {LT_SWITCH_STMT, 0};
                tks_statements_at_filtered(lines, label.text_start_line, label.text_start, &list, sw, 1);
                if (!err_raised() && list.count >= 2 && list.cursors[0].kind == LT_SWITCH_STMT &&
                    list.cursors[list.count - 1].kind == LT_R_BRACE_MATCHED) {
                    *start_line = list.cursors[0].text_start_line;
                    *start_col = list.cursors[0].text_start;
                    *end_line = list.cursors[list.count - 1].text_end_line;
                    *end_col = list.cursors[list.count - 1].text_end;
                    result = 1;
                }
            }
        }
        tks_free_cursor_list(&list);
    }
    db_set_current_file_index(saved);
    return result;
}

void tks_comment_run_or_statement_lines(int line, int* start_line, int* start_col, int* end_line, int* end_col,
                                        std::uint16_t* is_comment_run) {
    *start_col = 0;
    *end_col = 0;
    *is_comment_run = 0;
    int N = line_count();
    std::int32_t old_first = -1, old_last = -1, new_first = -1, new_last = -1;
    if (db_edit_region(&old_first, &old_last, &new_first, &new_last)) {
        // Around an open edit region: from the last correct statement before
        // it to the first correct statement after it, shifted by the edit.
        LtCursor a = g_empty_lt_cursor;
        a.line = new_first;
        do lt_cursor_walk(&a, LT_WALK_BACKWARD, true);
        while (a.kind == LT_SI_STMT);
        *start_line = a.kind == SE_BOF ? 0 : a.last_line;
        LtCursor b = g_empty_lt_cursor;
        b.line = old_last;
        b.ordinal = 1000;
        do lt_cursor_walk(&b, LT_WALK_FORWARD, true);
        while (b.kind == LT_SI_STMT);
        int delta = (new_last >= 0 && old_last >= 0) ? new_last - old_last : 0;
        *end_line = b.kind == SE_EOF ? N : b.line + delta;
        return;
    }
    if (lt_line_value(line) == LPA_COMMENT_LINE) {
        *is_comment_run = 1;
        int a = line;
        while (a > 0 && lt_line_value(a - 1) == LPA_COMMENT_LINE) --a;
        int b = line;
        while (b < N && lt_line_value(b + 1) == LPA_COMMENT_LINE) ++b;
        *start_line = a > 0 ? a - 1 : 0;
        *end_line = b < N ? b + 1 + 2 : N + 1;
        return;
    }
    int first = line, last = line;
    if (lt_statement_lines(line, &first, &last) == 0) {
        first = line;
        last = line;
    }
    *start_line = first;
    *end_line = last;
}

LineKindTable& tks_line_kind_table() {
    static LineKindTable table;
    return table;
}

int tks_line_kind_snapshot() {
    LineKindTable& t = tks_line_kind_table();
    int N = line_count();
    if (N < 0) return 0;
    if (static_cast<int>(t.lines.size()) < N + 1) t.lines.resize(static_cast<std::size_t>(N + 1));
    for (int line = 0; line <= N; ++line) {
        std::vector<int>& out = t.lines[static_cast<std::size_t>(line)];
        if (!out.empty()) return 0;
        ++t.visited;
        int v = lt_line_value(line);
        if (v == LPA_BLANK_LINE || v == LT_CONT_ENTITY || v == LPA_COMMENT_LINE || v == LT_AE_CONT_ENTITY ||
            v == LT_AE_START) {
            out.push_back(v == LT_AE_START ? LT_AE_CONT_ENTITY : v);
            continue;
        }
        int bi = lt_block_index_of_line(line);
        const LtBlock* b = lt_block_at(bi);
        if (b == nullptr) continue;
        int i = v;
        while (i > 0 && i < b->used && (b->entries[i].flags & LTF_START) == 0) ++i;
        bool in_group = false;
        while (i > 0 && i < b->used) {
            const LtEntry& e = b->entries[i];
            if ((e.flags & LTF_AE_STATEMENT) != 0) {
                out.push_back(LT_AE_CONT_ENTITY);
                break;
            }
            if ((e.flags & LTF_MACRO_GROUP) != 0) {
                if (!in_group || (e.flags & 0x8) != 0) out.push_back(SE_MACRO_COMPLEX);
                in_group = true;
            } else {
                out.push_back(e.kind);
                in_group = false;
            }
            if ((e.flags & LTF_MORE_ON_LINE) == 0) break;
            i += e.value > 0 ? e.value : 1;
            while (i < b->used && (b->entries[i].flags & LTF_START) == 0)
                i += (b->entries[i].kind == LINE_TKN_HOLE && b->entries[i].value > 0) ? b->entries[i].value : 1;
        }
    }
    return 1;
}
