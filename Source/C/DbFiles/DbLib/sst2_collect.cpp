#include "sst2_collect.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "ptkn_arrays.h"
#include "ptkn_tokenize.h"
#include "snav_struct_nav.h"
#include "trace_stack.h"

namespace {

constexpr int GUARD = 10000000;

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

bool insignificant(int k) { return k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE || (k >= 1 && k <= LT_CC_ENDIF); }

bool is_control_header(int k) { return k >= LT_IF_STMT && k <= LT_DO_HDR; }

StmtTextSource g_text_source = nullptr;
int (*g_parse_busy)() = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

void tks_free_cursor_list(LtCursorList* list) {
    if (list == nullptr) return;
    db_free(list->cursors);
    *list = g_empty_cursor_list;
}

int tks_alloc_cursor_list(LtCursorList* list) {
    if (list->capacity > 0) return 1;
    auto* a = static_cast<LtCursor*>(db_zalloc(sizeof(LtCursor) * 11));
    if (a == nullptr) {
        db_raise_alloc(SST2_OP_FIRST_BLOCK);
        return 0;
    }
    list->cursors = a;
    list->count = 0;
    list->capacity = 10;
    return 1;
}

int tks_grow_cursor_list(LtCursorList* list) {
    if (list->capacity <= 0 || list->cursors == nullptr) {
        if (tks_alloc_cursor_list(list) != 0) return 1;
        g_error_in_id = SST2_OP_GROW;
        return 0;
    }
    std::size_t old_bytes = sizeof(LtCursor) * static_cast<std::size_t>(list->capacity + 1);
    std::size_t new_bytes = sizeof(LtCursor) * static_cast<std::size_t>(list->capacity + 5 + 1);
    auto* a = static_cast<LtCursor*>(db_zrealloc(list->cursors, old_bytes, new_bytes));
    if (a == nullptr) {
        db_raise_alloc(SST2_OP_GROW);
        return 0;
    }
    list->cursors = a;
    list->capacity += 5;
    return 1;
}

int tks_append_cursor(const LineArray* lines, const LtCursor* c, LtCursorList* list) {
    if (list->count >= list->capacity && tks_grow_cursor_list(list) == 0) return 0;
    LtCursor copy = *c;
    tks_fill_cursor_tokens(lines, &copy);
    list->cursors[list->count++] = copy;
    return 1;
}

// ---------------------------------------------------------------------------
// Statement text positions
// ---------------------------------------------------------------------------

void sst2_set_text_source(StmtTextSource source) { g_text_source = source; }

void sst2_set_parse_busy_query(int (*busy)()) { g_parse_busy = busy; }

int sst2_text_source_is_derived() { return g_text_source == nullptr ? 1 : 0; }

int sst2_statement_texts(const LineArray* lines, int first, int last, bool flagged_only,
                         std::vector<StmtTextRecord>* out) {
    out->clear();
    if (g_text_source != nullptr) return g_text_source(lines, first, last, flagged_only, out);
    return sst2_derive_statement_texts(lines, first, last, flagged_only, out);
}

int sst2_lex_lines(const LineArray* lines, int first, int last) {
    if (lines == nullptr || lines->lines == nullptr || first < 0 || first > last || last >= lines->count) {
        lex_reset_tokens_quiet();
        g_parser_token_count = 0;
        return 1;
    }
    lex_reset_tokens_quiet();
    int end_col = lines->lines[last].length + 1;
    return lex_tokenize_range(lines, first, 0, last, end_col);
}

namespace {

// Consumes the tokens of one statement of kind `kind` from token `t`;
// returns the index past its last token.
int consume(int kind, int t, int n) {
    auto code = [](int i) { return static_cast<int>(ptkn_at(i)->code); };
    auto balanced_parens_from = [&](int i) {  // i at or before the '('
        while (i < n && code(i) != L_PAR) ++i;
        int depth = 0;
        for (; i < n; ++i) {
            if (code(i) == L_PAR) ++depth;
            if (code(i) == R_PAR && --depth == 0) return i + 1;
        }
        return n;
    };
    auto to_semicolon = [&](int i) {
        int depth = 0;
        for (; i < n; ++i) {
            int k = code(i);
            if (k == L_PAR || k == L_BRKT || k == L_BRACE) ++depth;
            if ((k == R_PAR || k == R_BRKT || k == R_BRACE) && depth > 0) --depth;
            if (k == SEMI_COL && depth == 0) return i + 1;
        }
        return n;
    };
    auto before_brace = [&](int i) {
        int depth = 0;
        for (; i < n; ++i) {
            int k = code(i);
            if (k == L_PAR || k == L_BRKT) ++depth;
            if ((k == R_PAR || k == R_BRKT) && depth > 0) --depth;
            if (depth == 0 && (k == L_BRACE || k == SEMI_COL)) return i;
        }
        return n;
    };
    if (t >= n) return n;
    if (kind == LT_NULL_MACRO_LINE) {  // a call that expands to nothing
        int i = t + 1;
        if (i < n && code(i) == L_PAR) i = balanced_parens_from(i);
        return i;
    }
    if (kind == SE_MACRO_COMPLEX) {
        // The call: its name, its arguments and a ';' that ends it.
        int i = t + 1;
        if (i < n && code(i) == L_PAR) i = balanced_parens_from(i);
        if (i < n && code(i) == SEMI_COL) ++i;
        return i;
    }
    if (kind >= 1 && kind <= LT_CC_ENDIF) {
        int line = ptkn_at(t)->line;
        int i = t + 1;
        while (i < n && ptkn_at(i)->line == line) ++i;
        return i;
    }
    switch (kind) {
    case LT_L_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED:
    case LT_R_BRACE_MATCHED:
    case LT_R_BRACE_UNMATCHED:
    case LT_ELSE_STMT:
    case LT_UNMATCHED_ELSE:
    case LT_DO_HDR:
        return t + 1;
    case LT_IF_STMT:
    case LT_WHILE_STMT:
    case LT_FOR_STMT:
    case LT_SWITCH_STMT:
        return balanced_parens_from(t);
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT:
    case LT_LABEL_STMT: {
        int i = t;
        while (i < n && code(i) != COLON) ++i;
        return i < n ? i + 1 : n;
    }
    case LT_OFH: {
        int i = before_brace(t);
        int p = balanced_parens_from(t);
        return p < i ? p : i;
    }
    case LT_FUN_DEFN_HDR:
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_ENUM_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS: {
        int i = before_brace(t);
        return i > t ? i : t + 1;
    }
    case LT_ENUM_LST: {
        int i = t;
        while (i < n && code(i) != R_BRACE) ++i;
        return i > t ? i : t + 1;
    }
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR:
        return to_semicolon(code(t) == R_BRACE ? t + 1 : t);
    case LT_SI_STMT: {  // an incorrect statement ends before a brace or at a ';'
        int i = before_brace(t);
        if (i < n && code(i) == SEMI_COL) return i + 1;
        return i > t ? i : t + 1;
    }
    default:
        return to_semicolon(t);
    }
}

// The token a statement of the kind must begin with; 0 when any.
int leading_code(int kind) {
    if (kind >= 1 && kind <= LT_CC_ENDIF) return POUND_SGN;
    switch (kind) {
    case LT_L_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED: return L_BRACE;
    case LT_R_BRACE_MATCHED:
    case LT_R_BRACE_UNMATCHED: return R_BRACE;
    case LT_ELSE_STMT:
    case LT_UNMATCHED_ELSE: return KY_ELSE;
    case LT_DO_HDR: return KY_DO;
    case LT_IF_STMT: return KY_IF;
    case LT_WHILE_STMT:
    case LT_WHILE_OF_DO_WHILE: return KY_WHILE;
    case LT_FOR_STMT: return KY_FOR;
    case LT_SWITCH_STMT: return KY_SWITCH;
    case LT_CASE_STMT: return KY_CASE;
    case LT_DEFLBL_STMT: return KY_DEFAULT;
    case LT_GOTO_STMT: return KY_GOTO;
    case LT_CONT_STMT: return KY_CONTINUE;
    case LT_BRK_STMT: return KY_BREAK;
    case LT_RETURN_STMT: return KY_RETURN;
    case LT_NULL_EXPR_STMT: return SEMI_COL;
    default: return 0;
    }
}

// A rough count of the statements the tokens from t on can still hold.
int statement_units(int t, int n) {
    int units = 0, depth = 0;
    for (int i = t; i < n; ++i) {
        int k = ptkn_at(i)->code;
        if (k == L_PAR || k == L_BRKT) ++depth;
        if ((k == R_PAR || k == R_BRKT) && depth > 0) --depth;
        if (depth == 0 && (k == SEMI_COL || k == L_BRACE || k == R_BRACE || k == KY_ELSE || k == KY_DO)) ++units;
        if (k == POUND_SGN) ++units;
    }
    return units;
}

}  // namespace

int sst2_derive_statement_texts(const LineArray* lines, int first, int last, bool flagged_only,
                                std::vector<StmtTextRecord>* out) {
    (void)flagged_only;
    out->clear();
    // The kinds of the statements that begin in the range, in order.
    // The statements that one macro call produced (flag 0x4; flag 0x8 starts
    // a new group) have one record of kind SE_MACRO_COMPLEX over the call.
    std::vector<int> kinds;
    std::vector<int> start_lines;
    // A statement built from one macro call alone (0x8 without 0x4), such
    // as the label of `vmcase(X) {`: its text is the call.
    std::vector<bool> from_call;
    LtCursor c = g_empty_lt_cursor;
    c.line = first;
    c.ordinal = 0;
    bool in_group = false;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_next_entity(&c);
        if (at_end(c) || c.line > last || c.line < first) break;
        bool grouped = (c.entry_flags & LTF_MACRO_GROUP) != 0;
        if (grouped && in_group && (c.entry_flags & 0x8) == 0) continue;
        in_group = grouped;
        kinds.push_back(grouped ? SE_MACRO_COMPLEX : c.kind);
        start_lines.push_back(c.line);
        from_call.push_back(!grouped && (c.entry_flags & 0x8) != 0);
    }
    if (kinds.empty()) return 1;
    bool busy = g_parse_busy != nullptr && g_parse_busy() != 0;
    if (!busy && sst2_lex_lines(lines, first, last) == 0) return 0;
    int n = busy ? 0 : g_parser_token_count;
    int t = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // A statement whose first token is not the one its kind begins with
        // was produced by a macro call (the line table without macro marks):
        // the call is one group, and so are the statements the text cannot hold.
        if (kinds[k] != SE_MACRO_COMPLEX && t < n && ptkn_at(t)->code == IDFR) {
            int lead = leading_code(kinds[k]);
            if (lead != 0 && lead != ptkn_at(t)->code) {
                kinds[k] = SE_MACRO_COMPLEX;
                int after = consume(SE_MACRO_COMPLEX, t, n);
                int units = statement_units(after, n);
                std::size_t extra = 0;
                while (k + 1 + extra < kinds.size() && static_cast<int>(kinds.size() - (k + 1 + extra)) > units) ++extra;
                kinds.erase(kinds.begin() + static_cast<long>(k) + 1, kinds.begin() + static_cast<long>(k + 1 + extra));
                start_lines.erase(start_lines.begin() + static_cast<long>(k) + 1,
                                  start_lines.begin() + static_cast<long>(k + 1 + extra));
                from_call.erase(from_call.begin() + static_cast<long>(k) + 1,
                                from_call.begin() + static_cast<long>(k + 1 + extra));
            }
        }
        StmtTextRecord r = {};
        r.start_marker.kind = static_cast<std::uint8_t>(kinds[k]);
        r.start_marker.value = -1;
        r.end_marker.kind = static_cast<std::uint8_t>(kinds[k]);
        r.end_marker.value = -1;
        // A statement never starts on a line before its own line.
        while (t < n && ptkn_at(t)->line < start_lines[k]) ++t;
        if (t >= n) {
            r.start_line = start_lines[k];
            r.start_col = 0;
            r.end_line = start_lines[k];
            r.end_col = 0;
        } else {
            int e = 0;
            if (from_call[k] && kinds[k] != SE_MACRO_COMPLEX && ptkn_at(t)->code == IDFR) {
                // The call is one macro record: its name, its arguments, and
                // the ';' after it unless that is a null statement of its own.
                r.start_marker.kind = r.end_marker.kind = SE_MACRO_COMPLEX;
                e = consume(SE_MACRO_COMPLEX, t, n);
                bool own_semicolon = k + 1 < kinds.size() && kinds[k + 1] == LT_NULL_EXPR_STMT;
                if (own_semicolon && e - 1 > t && ptkn_at(e - 1)->code == SEMI_COL) --e;
            } else {
                e = consume(kinds[k], t, n);
            }
            if (e <= t) e = t + 1;
            const ParserToken* a = ptkn_at(t);
            const ParserToken* b = ptkn_at(e - 1);
            r.start_line = a->line;
            r.start_col = a->column;
            r.end_line = b->end_line;
            r.end_col = b->end_column + 1;
            t = e;
        }
        out->push_back(r);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Cursor helpers
// ---------------------------------------------------------------------------

void tks_next_significant(LtCursor* c) {
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        if (at_end(*c) || !insignificant(c->kind)) return;
    }
}

void tks_prev_significant(LtCursor* c) {
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (at_end(*c) || !insignificant(c->kind)) return;
    }
}

void tks_to_closing_brace(LtCursor* c) {
    int depth = 1;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        if (at_end(*c)) return;
        if (c->kind == LT_L_BRACE_MATCHED) ++depth;
        if (c->kind == LT_R_BRACE_MATCHED && --depth == 0) return;
    }
    lt_cursor_set_eof(c);
}

void tks_to_opening_brace(LtCursor* c) {
    int depth = 1;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (at_end(*c)) return;
        if (c->kind == LT_R_BRACE_MATCHED) ++depth;
        if (c->kind == LT_L_BRACE_MATCHED && --depth == 0) return;
    }
    lt_cursor_set_bof(c);
}

void tks_skip_statement(LtCursor* c) {
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        if (at_end(*c) || c->kind == LT_FUN_DEFN_HDR || c->kind == LT_OFH) return;
    }
    lt_cursor_set_eof(c);
}

void tks_next_control(LtCursor* c) {
    int depth = 0;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        if (at_end(*c)) return;
        int k = c->kind;
        if (k == LT_L_BRACE_MATCHED) {
            ++depth;
        } else if (k == LT_R_BRACE_MATCHED) {
            if (depth == 0) return;
            --depth;
        } else if ((k == LT_CASE_STMT || k == LT_DEFLBL_STMT) && depth == 0) {
            return;
        }
    }
    lt_cursor_set_eof(c);
}

LtCursor tks_cursor_at(int line, int ordinal) {
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    c.ordinal = 0;
    for (int i = 0; i < ordinal; ++i) {
        lt_cursor_next_entity(&c);
        if (at_end(c) || c.line != line) {
            lt_cursor_set_bof(&c);
            return c;
        }
    }
    if (ordinal < 1) lt_cursor_set_bof(&c);
    return c;
}

// ---------------------------------------------------------------------------
// Text positions of a cursor and list queries
// ---------------------------------------------------------------------------

void tks_fill_cursor_tokens(const LineArray* lines, LtCursor* c) {
    if (at_end(*c) || c->kind == 0) return;
    std::vector<StmtTextRecord> recs;
    int ok = sst2_statement_texts(lines, c->line, c->last_line, false, &recs);
    int n = c->ordinal;
    const StmtTextRecord* r = nullptr;
    if (ok != 0 && n >= 1) {
        if (static_cast<int>(recs.size()) >= n)
            r = &recs[static_cast<std::size_t>(n - 1)];
        else if (!recs.empty() && recs.back().start_marker.kind == SE_MACRO_COMPLEX)
            r = &recs.back();
    }
    if (r == nullptr) {
        c->text_start_line = c->line;
        c->text_start = 0;
        c->text_end_line = c->last_line;
        c->text_end = 0;
        return;
    }
    c->text_start_line = r->start_line;
    c->text_start = r->start_col;
    c->text_end_line = r->end_line;
    c->text_end = r->end_col;
    c->start_marker = r->start_marker;
    c->end_marker = r->end_marker;
}

int tks_nth_statement_entry(int line, int n, const LtBlock* block) {
    if (block == nullptr || g_current_file == nullptr) return 1;
    int i = lt_line_value(line);
    if (i <= 0) return 1;
    int end = lt_statement_end_index(line, const_cast<LtBlock*>(block));
    if (end <= 0 || end > block->used) end = block->used;
    int count = 0;
    while (i > 0 && i < end) {
        const LtEntry& e = block->entries[i];
        if ((e.flags & LTF_START) != 0) {
            if (++count == n) return i;
            i += e.value > 0 ? e.value : 1;
        } else {
            i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
        }
    }
    return 1;
}

LtCursor* tks_first_marked_cursor(LtCursor* dest, const LtCursorList* list) {
    *dest = g_empty_lt_cursor;
    for (int i = 0; list != nullptr && i < list->count; ++i)
        if ((list->cursors[i].cursor_flags & LTC_CHOSEN) != 0) {
            *dest = list->cursors[i];
            break;
        }
    return dest;
}

int tks_first_hit_index(const LtCursorList* list, int* index) {
    for (int i = 0; list != nullptr && i < list->count; ++i)
        if ((list->cursors[i].cursor_flags & LTC_HIT) != 0) {
            *index = i;
            return 1;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// Collectors
// ---------------------------------------------------------------------------

namespace {

bool append(const LineArray* lines, const LtCursor& c, LtCursorList* list) {
    return tks_append_cursor(lines, &c, list) != 0;
}

const LtCursor& last_of(const LtCursorList* list) { return list->cursors[list->count - 1]; }

// Appends the cursor of a matched or unmatched opening brace and its end.
void append_brace_and_end(const LineArray* lines, const LtCursor& brace, LtCursorList* list) {
    if (!append(lines, brace, list)) return;
    LtCursor e = brace;
    if (brace.kind == LT_L_BRACE_MATCHED) {
        tks_to_closing_brace(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
    } else {
        tks_skip_statement(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
    }
}

// The body collector of if, while, for, switch (else_mode 0) and else (1).
void collect_body(const LineArray* lines, const LtCursor& header, LtCursorList* list, bool else_mode,
                  bool switch_mode) {
    LtCursor b = header;
    tks_next_significant(&b);
    if (at_end(b)) return;
    if (!append(lines, b, list)) return;
    switch (b.kind) {
    case LT_IF_STMT: {
        tks_collect_if(lines, b, list);
        if (err_raised() || list->count == 0) return;
        LtCursor n = last_of(list);
        if (else_mode)
            tks_next_significant(&n);
        else
            lt_cursor_walk(&n, LT_WALK_FORWARD, true);
        if (n.kind == LT_ELSE_STMT) tks_collect_else(lines, n, list);
        return;
    }
    case LT_WHILE_STMT: tks_collect_while(lines, b, list); return;
    case LT_FOR_STMT: tks_collect_for(lines, b, list); return;
    case LT_SWITCH_STMT: tks_collect_switch(lines, b, list); return;
    case LT_DO_HDR: tks_collect_do(lines, b, list); return;
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT: tks_collect_case(lines, b, list); return;
    case LT_L_BRACE_MATCHED: {
        LtCursor e = b;
        tks_to_closing_brace(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
        return;
    }
    case LT_L_BRACE_UNMATCHED: {
        LtCursor e = b;
        tks_skip_statement(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
        return;
    }
    case LT_ELSE_STMT:
        if (switch_mode) tks_collect_else(lines, b, list);
        return;
    default:
        return;
    }
}

// After a part of a do body: the while part when it is the next significant statement.
void append_while_part(const LineArray* lines, LtCursorList* list) {
    if (err_raised() || list->count == 0) return;
    LtCursor n = last_of(list);
    tks_next_significant(&n);
    if (n.kind == LT_WHILE_OF_DO_WHILE) append(lines, n, list);
}

}  // namespace

void tks_collect_if(const LineArray* lines, LtCursor c, LtCursorList* list) {
    VC_TRACE(0x5A, 1);
    collect_body(lines, c, list, false, false);
}
void tks_collect_while(const LineArray* lines, LtCursor c, LtCursorList* list) { tks_collect_if(lines, c, list); }
void tks_collect_for(const LineArray* lines, LtCursor c, LtCursorList* list) { tks_collect_if(lines, c, list); }
void tks_collect_switch(const LineArray* lines, LtCursor c, LtCursorList* list) {
    collect_body(lines, c, list, false, true);
}
void tks_collect_else(const LineArray* lines, LtCursor c, LtCursorList* list) {
    collect_body(lines, c, list, true, false);
}

void tks_collect_do(const LineArray* lines, LtCursor c, LtCursorList* list) {
    LtCursor b = c;
    tks_next_significant(&b);
    if (at_end(b)) return;
    if (!append(lines, b, list)) return;
    switch (b.kind) {
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_ENUM_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS:
        return;
    case LT_IF_STMT: {
        tks_collect_if(lines, b, list);
        if (err_raised() || list->count == 0) return;
        LtCursor n = last_of(list);
        tks_next_significant(&n);
        if (n.kind == LT_ELSE_STMT) tks_collect_else(lines, n, list);
        append_while_part(lines, list);
        return;
    }
    case LT_WHILE_STMT: tks_collect_while(lines, b, list); break;
    case LT_FOR_STMT: tks_collect_for(lines, b, list); break;
    case LT_SWITCH_STMT: tks_collect_switch(lines, b, list); break;
    case LT_DO_HDR: tks_collect_do(lines, b, list); break;
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT: tks_collect_case(lines, b, list); break;
    case LT_L_BRACE_MATCHED: {
        LtCursor e = b;
        tks_to_closing_brace(&e);
        if (e.kind == SE_EOF || !append(lines, e, list)) return;
        break;
    }
    case LT_L_BRACE_UNMATCHED: {
        LtCursor e = b;
        tks_skip_statement(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
        return;
    }
    default:
        break;
    }
    append_while_part(lines, list);
}

void tks_collect_case(const LineArray* lines, LtCursor c, LtCursorList* list) {
    LtCursor label = c;
    LtCursor b = c;
    for (int guard = 0; guard < GUARD; ++guard) {
        tks_next_significant(&b);
        if (b.kind != LT_CASE_STMT && b.kind != LT_DEFLBL_STMT) break;
        label = b;
    }
    if (at_end(b)) return;
    if (!append(lines, b, list)) return;
    LtCursor e = label;
    tks_next_control(&e);
    if (e.kind == SE_EOF) return;
    lt_cursor_walk(&e, LT_WALK_BACKWARD, true);
    if (at_end(e)) return;
    append(lines, e, list);
}

void tks_collect_block(const LineArray* lines, LtCursor c, LtCursorList* list) {
    LtCursor b = c;
    if (c.kind == LT_OFH) {
        if (tks_old_style_body_brace(c, &b) == 0) return;
    } else {
        tks_next_significant(&b);
    }
    if (at_end(b)) return;
    if (b.kind == LT_L_BRACE_MATCHED || b.kind == LT_L_BRACE_UNMATCHED) append_brace_and_end(lines, b, list);
}

int tks_old_style_body_brace(LtCursor c, LtCursor* out) {
    if (c.kind != LT_OFH) return 0;
    LtCursor b = c;
    for (int guard = 0; guard < GUARD; ++guard) {
        tks_next_significant(&b);
        if (b.kind == SE_EOF || b.kind == SE_BOF) return 0;
        int k = b.kind;
        if (k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED) {
            *out = b;
            return 1;
        }
        if (k == LT_STRUCT_DCLN_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR ||
            k == LT_ENUM_LST_HDR_IS) {
            tks_next_significant(&b);
            if (b.kind == LT_L_BRACE_MATCHED) tks_to_closing_brace(&b);
            if (at_end(b)) return 0;
            continue;
        }
        if (k > LT_ENUM_LST_HDR_IS) return 0;
    }
    return 0;
}

int tks_function_header_of_body(LtCursor c, LtCursor* out) {
    if (c.kind != LT_L_BRACE_MATCHED && c.kind != LT_L_BRACE_UNMATCHED) return 0;
    LtCursor p = c;
    tks_prev_significant(&p);
    if (p.kind == LT_FUN_DEFN_HDR || p.kind == LT_OFH) {
        *out = p;
        return 1;
    }
    // Parameter declarations of an old-style header: back to the header.
    for (int guard = 0; guard < GUARD && p.kind >= LT_DECL && p.kind <= LT_ENUM_LST_HDR_IS; ++guard) {
        if (p.kind == LT_STRUCT_DCLN_LST_TRLR || p.kind == LT_ENUM_LST_TRLR) {
            tks_prev_significant(&p);
            if (p.kind == LT_R_BRACE_MATCHED) tks_to_opening_brace(&p);
        }
        tks_prev_significant(&p);
        if (p.kind == LT_OFH) {
            *out = p;
            return 1;
        }
    }
    return 0;
}

void tks_collect_statement(const LineArray* lines, LtCursorList* list) {
    VC_TRACE(0x5A, 2);
    LtCursor c;
    tks_first_marked_cursor(&c, list);
    if (c.kind == 0) return;
    switch (c.kind) {
    case LT_FUN_DEFN_HDR:
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_ENUM_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS: {
        LtCursor b = c;
        tks_next_significant(&b);
        if (b.kind == LT_L_BRACE_MATCHED || b.kind == LT_L_BRACE_UNMATCHED) append_brace_and_end(lines, b, list);
        return;
    }
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT: tks_collect_case(lines, c, list); return;
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR: {
        LtCursor b = c;
        tks_prev_significant(&b);
        if (b.kind != LT_R_BRACE_MATCHED) return;
        if (!append(lines, b, list)) return;
        tks_to_opening_brace(&b);
        if (!at_end(b)) append(lines, b, list);
        return;
    }
    case LT_IF_STMT:
    case LT_WHILE_STMT:
    case LT_FOR_STMT: tks_collect_if(lines, c, list); return;
    case LT_ELSE_STMT: tks_collect_else(lines, c, list); return;
    case LT_SWITCH_STMT: tks_collect_switch(lines, c, list); return;
    case LT_DO_HDR: tks_collect_do(lines, c, list); return;
    case LT_WHILE_OF_DO_WHILE: {
        LtCursor close = c;
        tks_prev_significant(&close);
        if (close.kind != LT_R_BRACE_MATCHED) return;
        LtCursor open = close;
        tks_to_opening_brace(&open);
        if (at_end(open)) return;
        LtCursor d = open;
        tks_prev_significant(&d);
        if (d.kind != LT_DO_HDR) return;
        if (append(lines, close, list) && append(lines, open, list)) append(lines, d, list);
        return;
    }
    case LT_L_BRACE_MATCHED: {
        LtCursor e = c;
        tks_to_closing_brace(&e);
        if (e.kind != SE_EOF) append(lines, e, list);
        return;
    }
    case LT_R_BRACE_MATCHED: {
        LtCursor e = c;
        tks_to_opening_brace(&e);
        if (!at_end(e)) append(lines, e, list);
        return;
    }
    default:
        (void)is_control_header;
        return;
    }
}
