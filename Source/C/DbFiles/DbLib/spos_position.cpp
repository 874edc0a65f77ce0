#include "spos_position.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "par_state_words.h"
#include "snav_struct_nav.h"
#include "trace_stack.h"

namespace {

constexpr int GUARD = 10000000;

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

bool phrase_building() {
    auto* f = db_services().tokens_panel.phrase_build_active;
    return f != nullptr && f() == 1;
}

bool is_head_kind(int k) {
    return (k >= LT_IF_STMT && k <= LT_DO_HDR) || k == LT_FUN_DEFN_HDR || k == LT_OFH || k == LT_L_BRACE_MATCHED ||
           k == LT_L_BRACE_UNMATCHED || k == LT_UNMATCHED_ELSE;
}

bool accepted(const std::uint16_t* kinds, int k) { return kinds == nullptr || lt_kind_in_list(k, kinds) != 0; }

// The position lies inside the statement's text (end exclusive).
bool position_hits(const LtCursor& c, int line, int column) {
    if (c.text_start_line == c.text_end_line)
        return line == c.text_start_line && c.text_start <= column && column < c.text_end;
    return (c.text_start_line < line && line < c.text_end_line) ||
           (line == c.text_start_line && column >= c.text_start) || (line == c.text_end_line && column < c.text_end);
}

void empty_list(LtCursorList* list) { list->count = 0; }

void set_alone(const LineArray* lines, LtCursor c, LtCursorList* list) {
    empty_list(list);
    c.cursor_flags = LTC_CHOSEN;
    tks_append_cursor(lines, &c, list);
}

}  // namespace

bool spos_tp_mode() { return (g_construction_mode & 0x1) != 0 || phrase_building(); }

void tks_statements_at_position(const LineArray* lines, int line, int column, LtCursorList* list,
                                std::uint16_t collect, std::uint16_t mode) {
    VC_TRACE(0x5B, 1);
    if (list->capacity == 0 && tks_alloc_cursor_list(list) == 0) return;
    int first = -1, last = -1;
    if (lt_statement_lines_at(line, &first, &last) == 0) return;
    bool flagged = lines != nullptr && line >= 0 && line < lines->count &&
                   (lines->lines[line].flags & LINE_FLAG_MARKED_GROUP) != 0;
    std::vector<StmtTextRecord> recs;
    if (sst2_statement_texts(lines, first, last, flagged, &recs) == 0) return;
    // A group whose marked lines carry the statements is anchored on its last line.
    int anchor = flagged ? last : first;
    int bi = lt_block_index_of_line(anchor);
    const LtBlock* block = lt_block_at(bi);
    int start = list->count;
    bool hit = false;
    for (std::size_t k = 0; k < recs.size(); ++k) {
        LtCursor c = g_empty_lt_cursor;
        c.kind = recs[k].start_marker.kind;
        c.ordinal = static_cast<int>(k) + 1;
        c.line = anchor;
        c.last_line = last;
        c.text_start_line = recs[k].start_line;
        c.text_start = recs[k].start_col;
        c.text_end_line = recs[k].end_line;
        c.text_end = recs[k].end_col;
        c.block = bi;
        c.entry_index = tks_nth_statement_entry(flagged ? first : anchor, c.ordinal, block);
        if (block != nullptr && c.entry_index > 0 && c.entry_index < block->used)
            c.entry_flags = block->entries[c.entry_index].flags;
        if (!hit && position_hits(c, line, column)) {
            c.cursor_flags = LTC_CHOSEN | LTC_HIT;
            hit = true;
        }
        if (list->count >= list->capacity && tks_grow_cursor_list(list) == 0) return;
        list->cursors[list->count++] = c;
    }
    int n = list->count - start;
    if (!hit && n > 0) {
        LtCursor* cs = list->cursors + start;
        bool tp = spos_tp_mode();
        auto after_end = [&](const LtCursor& c) {
            return line > c.text_end_line || (line == c.text_end_line && static_cast<unsigned>(column) > static_cast<unsigned>(c.text_end));
        };
        if (n == 1) {
            cs[0].cursor_flags |= LTC_CHOSEN;
            if (tp && mode == SPOS_MODE_BACKWARD) {
                if (after_end(cs[0]))
                    cs[0].cursor_flags |= LTC_ADJACENT;
                else
                    list->count = start;
            } else if (tp && mode == SPOS_MODE_FORWARD) {
                if (line == cs[0].line && static_cast<unsigned>(column) < static_cast<unsigned>(cs[0].text_start))
                    cs[0].cursor_flags |= LTC_ADJACENT;
                else
                    list->count = start;
            } else if (tp) {
                list->count = start;
            }
        } else if (mode == SPOS_MODE_BACKWARD) {
            if (tp) {
                int found = -1;
                for (int i = 0; i < n && found < 0; ++i)
                    if (cs[i].line == line && static_cast<unsigned>(cs[i].text_start) > static_cast<unsigned>(column))
                        found = i;
                if (found >= 0) {
                    cs[found].cursor_flags |= LTC_CHOSEN;
                } else {
                    cs[n - 1].cursor_flags |= LTC_CHOSEN;
                    cs[n - 2].cursor_flags |= LTC_ADJACENT;
                }
            } else {
                cs[0].cursor_flags |= LTC_CHOSEN;
            }
        } else if (tp) {
            if (recs[0].start_line == line) {
                cs[0].cursor_flags |= LTC_CHOSEN;
                cs[1].cursor_flags |= LTC_ADJACENT;
            } else {
                cs[n - 2].cursor_flags |= LTC_CHOSEN;
                cs[n - 1].cursor_flags |= LTC_ADJACENT;
            }
        } else if (line == cs[0].line) {
            int found = n - 1;
            for (int i = 0; i < n; ++i)
                if (static_cast<unsigned>(cs[i].text_start) > static_cast<unsigned>(column)) {
                    found = i;
                    break;
                }
            cs[found].cursor_flags |= LTC_CHOSEN;
        } else {
            list->count = start;
        }
    }
    if (list->count > 0 && collect == 1) tks_collect_statement(lines, list);
}

void tks_get_statements_at(const LineArray* lines, int line, int column, LtCursorList* list, std::uint16_t collect,
                           std::uint16_t mode) {
    tks_statements_at_position(lines, line, column, list, collect, mode);
}

void tks_append_parent_statement(LtCursor c, const LineArray* lines, LtCursorList* list) {
    LtCursor p = c;
    if (c.kind == LT_CASE_STMT || c.kind == LT_DEFLBL_STMT) {
        // Over the labels and the block to the switch header.
        lt_cursor_to_enclosing_open_brace(&p);
        if (!at_end(p)) tks_prev_significant(&p);
        if (at_end(p) || p.kind != LT_SWITCH_STMT) return;
    } else {
        if (p.kind == LT_LABEL_STMT || (p.kind >= 1 && p.kind <= LT_CC_ENDIF)) tks_prev_significant(&p);
        if (p.kind == SE_BOF) return;
        for (int guard = 0; guard < GUARD; ++guard) {
            std::uint16_t level = 0;
            lt_cursor_prev_in_structure(&p, &level);
            if (p.kind == SE_BOF) return;
            if (level != 0) break;
        }
    }
    p.cursor_flags = LTC_CHOSEN;
    tks_append_cursor(lines, &p, list);
}

void tks_statements_at_filtered(const LineArray* lines, int line, int column, LtCursorList* list,
                                const std::uint16_t* kinds, std::uint16_t collect) {
    VC_TRACE(0x5B, 2);
    tks_statements_at_position(lines, line, column, list, 0, SPOS_MODE_PLAIN);
    if (err_raised()) return;
    LtCursor s;
    if (list->count == 0) {
        tks_enclosing_statements_of_kinds(lines, line, column, nullptr, list, 0, 0);
        if (err_raised() || list->count == 0) return;
        s = list->cursors[0];
        if (s.kind == SE_BOF) {
            empty_list(list);
            return;
        }
        if (s.kind == LT_L_BRACE_MATCHED || s.kind == LT_L_BRACE_UNMATCHED) {
            LtCursor p = s;
            tks_prev_significant(&p);
            int k = p.kind;
            if ((k >= LT_IF_STMT && k <= LT_DO_HDR) || k == LT_FUN_DEFN_HDR || k == LT_OFH || k == LT_UNMATCHED_ELSE)
                s = p;
        }
        set_alone(lines, s, list);
        if (is_head_kind(s.kind)) {
            if (accepted(kinds, s.kind) && collect == 1) tks_collect_statement(lines, list);
            return;
        }
    } else {
        LtCursor first = list->cursors[0];
        if (first.kind == LT_FUN_DEFN_HDR || first.kind == LT_OFH || first.kind == SE_BOF) {
            empty_list(list);
            return;
        }
        tks_first_marked_cursor(&s, list);
        if (spos_tp_mode() && line == s.last_line && column > s.text_end) {
            if (kinds == nullptr) return;
            if (accepted(kinds, s.kind)) return;
        }
    }
    if (phrase_building()) {
        LtCursor b = s;
        if (b.kind == LT_R_BRACE_MATCHED) tks_to_opening_brace(&b);
        if (b.kind == LT_L_BRACE_MATCHED || b.kind == LT_L_BRACE_UNMATCHED) {
            lt_cursor_walk(&b, LT_WALK_BACKWARD, true);
            if (is_head_kind(b.kind)) {
                set_alone(lines, b, list);
                if (accepted(kinds, b.kind) && collect == 1) tks_collect_statement(lines, list);
                return;
            }
        }
    }
    for (int guard = 0; guard < GUARD; ++guard) {
        empty_list(list);
        tks_append_parent_statement(s, lines, list);
        if (err_raised() || list->count == 0) return;
        LtCursor p = list->cursors[list->count - 1];
        if (kinds == nullptr || accepted(kinds, p.kind)) {
            if (collect == 1) tks_collect_statement(lines, list);
            return;
        }
        if (p.kind == LT_FUN_DEFN_HDR || p.kind == LT_OFH || p.kind == SE_BOF) {
            empty_list(list);
            return;
        }
        s = p;
    }
}

void tks_enclosing_statements_of_kinds(const LineArray* lines, int line, int column, const std::uint16_t* kinds,
                                       LtCursorList* list, std::uint16_t direction, std::uint16_t collect) {
    bool forward = direction == 1;
    bool entity_steps = kinds != nullptr && (lt_kind_in_list(LT_FUN_DEFN_HDR, kinds) != 0 ||
                                             lt_kind_in_list(LT_OFH, kinds) != 0);
    bool macro_rule = (g_construction_mode & 0x1) == 0;
    bool tp = spos_tp_mode();
    auto step = [&](LtCursor* c) {
        if (entity_steps)
            lt_cursor_walk(c, forward ? LT_WALK_FORWARD : LT_WALK_BACKWARD, false);
        else
            lt_cursor_walk(c, forward ? LT_WALK_FORWARD : LT_WALK_BACKWARD, true);
    };
    // A run of statements one macro call made is passed as one.
    auto past_group = [&](LtCursor* c) {
        if (!macro_rule) return;
        if (forward) {
            for (int g = 0; g < GUARD && !at_end(*c) && (c->entry_flags & LTF_MACRO_GROUP) != 0; ++g) step(c);
        } else if ((c->entry_flags & LTF_MACRO_GROUP) != 0) {
            for (int g = 0; g < GUARD; ++g) {
                LtCursor p = *c;
                step(&p);
                if (at_end(p) || (p.entry_flags & LTF_MACRO_GROUP) == 0 || p.line != c->line ||
                    p.ordinal >= c->ordinal)
                    break;
                *c = p;
            }
        }
    };
    // While the caret context is parsed with an edit region open, the walk
    // starts at the region's bound and takes the statement there, of any kind.
    std::int32_t old_first = -1, old_last = -1, new_first = -1, new_last = -1;
    if ((g_construction_mode & 0x1) != 0 && db_edit_region(&old_first, &old_last, &new_first, &new_last)) {
        int bound = forward ? (old_last == -1 ? new_first : old_last) : (new_last == -1 ? old_first : new_first);
        if ((forward && line <= bound) || (!forward && line >= bound)) {
            LtCursor b = g_empty_lt_cursor;
            b.line = bound;
            step(&b);
            if (at_end(b)) return;
            if (list->capacity == 0 && tks_alloc_cursor_list(list) == 0) return;
            b.cursor_flags = LTC_CHOSEN;
            tks_append_cursor(lines, &b, list);
            if (!err_raised() && collect == 1) tks_collect_statement(lines, list);
            return;
        }
    }
    LtCursorList probe = g_empty_cursor_list;
    tks_statements_at_position(lines, line, column, &probe, 0, forward ? SPOS_MODE_FORWARD : SPOS_MODE_BACKWARD);
    if (err_raised()) {
        tks_free_cursor_list(&probe);
        return;
    }
    LtCursor c;
    if (probe.count > 0) {
        tks_first_marked_cursor(&c, &probe);
        if (tp && (c.cursor_flags & LTC_ADJACENT) != 0) {
            // the adjacent statement is the answer's start
        } else {
            step(&c);
            past_group(&c);
        }
    } else {
        c = g_empty_lt_cursor;
        c.line = line;
        if (!forward) c.ordinal = 0;
        step(&c);
        past_group(&c);
    }
    tks_free_cursor_list(&probe);
    for (int guard = 0; guard < GUARD && kinds != nullptr && !at_end(c) && !accepted(kinds, c.kind); ++guard) {
        step(&c);
        if (!tp) past_group(&c);
    }
    if (at_end(c)) return;
    if (list->capacity == 0 && tks_alloc_cursor_list(list) == 0) return;
    c.cursor_flags = LTC_CHOSEN;
    tks_fill_cursor_tokens(lines, &c);
    if (macro_rule && (c.entry_flags & LTF_MACRO_GROUP) != 0) c.kind = SE_MACRO_COMPLEX;
    if (list->count >= list->capacity && tks_grow_cursor_list(list) == 0) return;
    list->cursors[list->count++] = c;
    if (collect == 1) tks_collect_statement(lines, list);
}

void tks_hit_statement_at(const LineArray* lines, int line, int column, std::uint16_t collect, std::uint16_t mode,
                          LtCursor* out) {
    LtCursorList list = g_empty_cursor_list;
    tks_statements_at_position(lines, line, column, &list, collect, mode);
    int index = -1;
    if (tks_first_hit_index(&list, &index) != 0) {
        *out = list.cursors[index];
    } else {
        *out = g_empty_lt_cursor;
        out->kind = SE_BOF;
    }
    tks_free_cursor_list(&list);
}

int tks_statements_at_or_near(const LineArray* lines, int line, int column, std::uint16_t collect,
                              LtCursorList* list) {
    tks_statements_at_position(lines, line, column, list, collect, SPOS_MODE_PLAIN);
    if (err_raised()) return 0;
    if (list->count > 0) return 1;
    LtCursor prev = g_empty_lt_cursor;
    prev.line = line;
    tks_prev_significant(&prev);
    LtCursor next = g_empty_lt_cursor;
    next.line = line;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(&next, LT_WALK_FORWARD, true);
        int k = next.kind;
        if (at_end(next) || !(k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE || (k >= 1 && k <= LT_ERROR))) break;
    }
    if (next.kind == SE_EOF) return 1;
    LtCursor chosen;
    int pk = prev.kind;
    if (pk == LT_FUN_DEFN_HDR || pk == LT_OFH || pk == LT_STRUCT_DCLN_LST_HDR || pk == LT_ENUM_LST_HDR ||
        pk == LT_STRUCT_DCLN_LST_HDR_IS || pk == LT_ENUM_LST_HDR_IS || (pk >= LT_IF_STMT && pk <= LT_DO_HDR)) {
        chosen = next;
    } else if (pk == LT_L_BRACE_MATCHED || pk == LT_L_BRACE_UNMATCHED || pk == SE_BOF) {
        if (next.kind == LT_R_BRACE_MATCHED) return 1;
        chosen = next;
    } else if (next.kind == LT_ELSE_STMT || next.kind == LT_WHILE_OF_DO_WHILE || next.kind == LT_R_BRACE_MATCHED) {
        chosen = prev;
    } else {
        chosen = next;
    }
    if ((chosen.entry_flags & LTF_MACRO_GROUP) != 0) {
        for (int guard = 0; guard < GUARD && !at_end(chosen) && (chosen.entry_flags & LTF_MACRO_GROUP) != 0; ++guard)
            lt_cursor_walk(&chosen, LT_WALK_BACKWARD, true);
        if (at_end(chosen)) return 1;
        chosen.kind = SE_MACRO_COMPLEX;
    }
    chosen.cursor_flags = LTC_CHOSEN;
    if (list->capacity == 0 && tks_alloc_cursor_list(list) == 0) return 0;
    if (tks_append_cursor(lines, &chosen, list) == 0) return 0;
    if (collect == 1) tks_collect_statement(lines, list);
    return err_raised() ? 0 : 1;
}

int tks_cursor_kind_at(const LineArray* lines, int kind, int line, int column, LtCursor* out) {
    std::uint16_t kinds[2] = {static_cast<std::uint16_t>(kind), 0};
    LtCursorList list = g_empty_cursor_list;
    tks_statements_at_filtered(lines, line, column, &list, kinds, 0);
    int result = 0;
    if (!err_raised() && list.count > 0 && list.cursors[0].kind == kind) {
        *out = list.cursors[0];
        result = 1;
    }
    tks_free_cursor_list(&list);
    return result;
}

LtCursor* tks_matching_brace_cursor(const LineArray* lines, int line, int column) {
    static LtCursor partner;
    LtCursorList list = g_empty_cursor_list;
    tks_statements_at_position(lines, line, column, &list, 0, SPOS_MODE_PLAIN);
    LtCursor c;
    tks_first_marked_cursor(&c, &list);
    tks_free_cursor_list(&list);
    if (err_raised()) return nullptr;
    LtCursor p = c;
    if (c.kind == LT_L_BRACE_MATCHED)
        tks_to_closing_brace(&p);
    else if (c.kind == LT_R_BRACE_MATCHED)
        tks_to_opening_brace(&p);
    else
        return nullptr;
    if (at_end(p)) return nullptr;
    tks_fill_cursor_tokens(lines, &p);
    partner = p;
    return &partner;
}

SposHooks& spos_hooks() {
    static SposHooks hooks;
    return hooks;
}

int tks_case_body_at(void* ctx, int line, int column, int* first_line, int* last_line, int* first_col,
                     int* last_col) {
    *first_line = *last_line = *first_col = *last_col = -1;
    int file = spos_hooks().context_file != nullptr ? spos_hooks().context_file(ctx) : -1;
    if (file <= 0 || file >= g_file_count) return 0;
    int saved = db_current_file_index();
    db_set_current_file_index(file);
    const LineArray* lines = spos_hooks().context_lines != nullptr ? spos_hooks().context_lines(ctx) : nullptr;
    if (lines == nullptr) lines = &g_current_file->line_image;
    LtCursorList list = g_empty_cursor_list;
    tks_statements_at_position(lines, line, column, &list, 1, SPOS_MODE_PLAIN);
    if (!err_raised() && list.count == 0) tks_enclosing_statements_of_kinds(lines, line, column, nullptr, &list, 0, 1);
    int result = 0;
    if (!err_raised() && list.count > 0 && list.cursors[0].kind != LT_CASE_STMT && list.cursors[0].kind != LT_DEFLBL_STMT) {
        list.count = 0;
        const std::uint16_t labels[] = {LT_CASE_STMT, LT_DEFLBL_STMT, 0};
        tks_statements_at_filtered(lines, line, column, &list, labels, 1);
    }
    if (!err_raised() && list.count >= 3 &&
        (list.cursors[0].kind == LT_CASE_STMT || list.cursors[0].kind == LT_DEFLBL_STMT)) {
        // The collected body cursors are the last two of the list, also when
        // the label's line group holds further statements.
        const LtCursor& a = list.cursors[list.count - 2];
        const LtCursor& b = list.cursors[list.count - 1];
        *first_line = a.line;
        *first_col = a.text_start;
        *last_line = b.last_line;
        *last_col = b.text_end;
        result = 1;
    }
    tks_free_cursor_list(&list);
    db_set_current_file_index(saved);
    return result;
}

void tks_enclosing_statement_chain(const LineArray* lines, int line, int column, StatementChainSink* sink,
                                   std::uint16_t add_start) {
    if (lines == nullptr || g_current_file == nullptr || sink == nullptr) return;
    if (sink->reset != nullptr) sink->reset(sink->owner);
    int previous = -1;
    if (add_start == 1) {
        sink->add(sink->owner, line, 0);
        previous = line;
    }
    int l = line, c = column;
    for (int guard = 0; guard < 100000; ++guard) {
        LtCursorList list = g_empty_cursor_list;
        tks_statements_at_filtered(lines, l, c, &list, nullptr, 0);
        if (err_raised() || list.count == 0) {
            tks_free_cursor_list(&list);
            return;
        }
        LtCursor s = list.cursors[list.count - 1];
        tks_free_cursor_list(&list);
        if (s.line != previous) {
            sink->add(sink->owner, s.line, 0);
            previous = s.line;
        }
        if (s.kind == LT_ELSE_STMT) {
            LtCursor i = s;
            lt_cursor_to_matching_if(&i);
            if (i.kind == LT_IF_STMT && i.line < s.line) sink->add(sink->owner, i.line, 1);
        }
        if (s.line == l && s.text_start == c) return;
        l = s.line;
        c = s.text_start_line == s.line ? s.text_start : 0;
    }
}
