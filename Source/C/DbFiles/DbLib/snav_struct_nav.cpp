#include "snav_struct_nav.h"

#include "dbm_services.h"

#include "dbm_tables.h"
#include "lt_navigation.h"

namespace {

bool is_header_32_39(int k) { return k >= LT_IF_STMT && k <= LT_DO_HDR; }
bool is_list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
           k == LT_ENUM_LST_HDR_IS;
}
bool is_open_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }

bool skipped_by_code_step(int k) {
    return k == LT_LABEL_STMT || (k >= LT_NULL_PPD && k <= LT_CC_ENDIF) || k == LT_NULL_MACRO_LINE;
}

LtBlockTable* table() { return g_current_file != nullptr ? g_current_file->lt_blocks : nullptr; }

void set_fresh_bof(LtCursor* c) {
    *c = g_empty_lt_cursor;
    lt_cursor_set_bof(c);
}

// The cursor on the statement-start entry `index` of block `b`.
void place_on(LtCursor* c, int b, int index) {
    int line = lt_line_of_entry(b, index);
    lt_cursor_place(c, line, lt_statement_last_line(line), lt_entity_ordinal(line, index, b), b, index);
}

int block_of(const LtCursor* c) {
    if (c->block >= 0 && lt_block_at(c->block) != nullptr) return c->block;
    return lt_block_index_of_line(c->line);
}

// Walks back over the statement-start entries from (b, i) inclusive; calls
// `visit` with each start's kind until it returns non-zero. Returns that
// value, or 0 when the blocks run out; *fb and *fi name the entry it stopped at.
template <class Visit>
int walk_back(int b, int i, int* fb, int* fi, Visit visit) {
    LtBlockTable* t = table();
    if (t == nullptr) return 0;
    for (; b >= 0; --b) {
        const LtBlock& blk = t->blocks[b];
        if (i >= blk.used) i = blk.used - 1;
        for (; i >= 1; --i) {
            const LtEntry& e = blk.entries[i];
            if ((e.flags & LTF_START) == 0) continue;
            int r = visit(e, b, i);
            if (r != 0) {
                *fb = b;
                *fi = i;
                return r;
            }
        }
        i = 0x7fffffff;
    }
    return 0;
}

}  // namespace

void lt_cursor_prev_code_statement(LtCursor* c) {
    for (int guard = 0; guard < 10000000; ++guard) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (c->kind == SE_BOF || !skipped_by_code_step(c->kind)) return;
    }
}

void lt_cursor_to_enclosing_open_brace(LtCursor* c) {
    int depth = 0;
    int start_b;
    int start_i;
    if (c->entry_index < 2 || c->ordinal < 2) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (c->kind == SE_BOF) return;
        if (c->kind == LT_L_BRACE_MATCHED) return;
        if (c->kind == LT_R_BRACE_MATCHED) depth = 1;
    }
    start_b = block_of(c);
    start_i = c->entry_index - 1;
    if (start_b < 0) {
        set_fresh_bof(c);
        return;
    }
    int fb = -1, fi = -1;
    int r = walk_back(start_b, start_i, &fb, &fi, [&](const LtEntry& e, int, int) {
        if (e.kind == LT_R_BRACE_MATCHED) {
            ++depth;
        } else if (e.kind == LT_L_BRACE_MATCHED) {
            if (depth == 0) return 1;
            --depth;
        } else if (e.kind == LT_DEF_1_INCMPLT || e.kind == LT_DEF_2_INCMPLT) {
            return 2;
        }
        return 0;
    });
    if (r == 1) {
        place_on(c, fb, fi);
        return;
    }
    set_fresh_bof(c);
}

int (*g_snav_fmt_sequence_check)() = nullptr;

namespace {

// End of the entries of `line` (its statements and their chained ones) in
// block b; 1 when no line of the block up to `line` has entries; -1 when the
// chain runs past the used entries.
int line_entries_end(int b, int line) {
    const LtBlock* block = lt_block_at(b);
    if (block == nullptr) return -1;
    int l = line;
    while (l >= block->first_line && lt_line_value(l) <= 0) --l;
    if (l < block->first_line) return 1;
    int i = lt_line_value(l);
    while (i < block->used) {
        const LtEntry& e = block->entries[i];
        if ((e.flags & LTF_START) == 0) {
            ++i;
            continue;
        }
        i += (e.value > 0) ? e.value : 1;
        if ((e.flags & LTF_MORE_ON_LINE) == 0) break;
    }
    return (i > block->used) ? -1 : i;
}

// The bound of the walk during an update: the block that holds the edit
// region's new first line and the lowest entry to look at in it.
struct WalkBound {
    bool on = false;
    int line = 0;
    int block = -1;
    int entry = 1;
};

WalkBound update_bound() {
    WalkBound w;
    if (!db_update_mode() || (g_snav_fmt_sequence_check != nullptr && g_snav_fmt_sequence_check() != 0)) return w;
    std::int32_t of = 0, ol = 0, nf = 0, nl = 0;
    if (!db_edit_region(&of, &ol, &nf, &nl) || nf < 0) return w;
    w.on = true;
    w.line = nf;
    w.block = lt_block_index_of_line(nf);
    const LtBlock* blk = lt_block_at(w.block);
    if (blk == nullptr) {
        w.block = -1;
        return w;
    }
    int end = (blk->first_line >= nf) ? 1 : line_entries_end(w.block, nf - 1);
    w.entry = end < 1 ? 1 : end;
    return w;
}

}  // namespace

std::uint16_t lt_cursor_to_unmatched_open_brace(LtCursor* c) {
    WalkBound bound = update_bound();
    if (bound.on && c->line < bound.line) return 0;
    int b = -1;
    int i = -1;
    if (c->ordinal > 1 && lt_line_value(c->line) > 0 && c->entry_index >= 1) {
        b = block_of(c);
        i = c->entry_index;
    } else if (c->ordinal > 1 && lt_line_value(c->line) > 0) {
        b = lt_block_index_of_line(c->line);
        const LtBlock* blk = lt_block_at(b);
        int first = lt_first_statement_of_line(c->line, nullptr);
        int nth = (blk != nullptr && first > 0) ? lt_nth_entity_index(c->ordinal, blk, first, false) : -1;
        if (nth <= 0) return 0;
        i = nth - 1;
    } else {
        int first = 0, last = 0;
        if (lt_prev_statement_lines(c->line, &first, &last) == 0) {
            set_fresh_bof(c);
            return 0;
        }
        b = lt_block_index_of_line(first);
        LtBlock* blk = lt_block_at(b);
        if (blk == nullptr) {
            set_fresh_bof(c);
            return 0;
        }
        i = lt_statement_end_index(first, blk) - 1;
    }
    if (b < 0) return 0;
    int depth = 0;
    LtBlockTable* t = table();
    for (int guard = 0; b >= 0 && guard < 100000000; ++guard) {
        const LtBlock& blk = t->blocks[b];
        if (i >= blk.used) i = blk.used - 1;
        // In the bounding block the lines above the edit region are passed
        // over; the walk goes on into the earlier blocks.
        int low = (bound.on && b == bound.block) ? bound.entry : 1;
        if (i < low) {
            --b;
            i = 0x7fffffff;
            continue;
        }
        const LtEntry& e = blk.entries[i];
        if ((e.flags & LTF_START) == 0) {
            --i;
            continue;
        }
        int k = e.kind;
        if (k >= LT_CC_IF && k <= LT_CC_ENDIF && (e.flags & LTF_CLOSES_OMITTED) != 0 &&
            (e.flags & LTF_OPENS_OMITTED) == 0) {
            // Jump over the omitted block to the directive that opens it.
            LtCursor d = g_empty_lt_cursor;
            place_on(&d, b, i);
            auto* enclosing = lt_nav_hooks().enclosing_directive;
            if (enclosing == nullptr) return 0;
            do {
                if (enclosing(&d) == 0) return 0;
            } while ((d.entry_flags & LTF_CLOSES_OMITTED) != 0);
            int db = d.block >= 0 ? d.block : lt_block_index_of_line(d.line);
            if (db < 0 || db > b) return 0;
            if (bound.on && bound.block >= 0 && db < bound.block) return 0;
            b = db;
            i = d.entry_index - 1;
            continue;
        }
        if (k == LT_FUN_DEFN_HDR || k == LT_OFH || k == 254) return 0;
        if (k == LT_L_BRACE_MATCHED) {
            if (--depth < 0) return 0;
        } else if (k == LT_R_BRACE_MATCHED) {
            ++depth;
        } else if (k == LT_L_BRACE_UNMATCHED && depth == 0) {
            place_on(c, b, i);
            return 1;
        }
        --i;
    }
    set_fresh_bof(c);
    return 0;
}

void lt_cursor_to_do_of_while(LtCursor* c) {
    if (c->ordinal < 2 || c->entry_index < 2) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (c->kind == SE_BOF) return;
    } else {
        // Examine from the entry before the cursor's own.
    }
    int b = block_of(c);
    int i = (c->kind == LT_WHILE_OF_DO_WHILE) ? c->entry_index - 1 : c->entry_index;
    if (b < 0) {
        set_fresh_bof(c);
        return;
    }
    int depth = 0;
    int fb = -1, fi = -1;
    int r = walk_back(b, i, &fb, &fi, [&](const LtEntry& e, int, int) {
        if (e.kind == LT_FUN_DEFN_HDR || e.kind == LT_OFH) return 2;
        if (e.kind == LT_WHILE_OF_DO_WHILE) {
            ++depth;
        } else if (e.kind == LT_DO_HDR) {
            if (depth == 0) return 1;
            --depth;
        }
        return 0;
    });
    if (r == 1) {
        place_on(c, fb, fi);
    } else if (r == 0) {
        set_fresh_bof(c);
    }
}

void lt_cursor_to_list_header(LtCursor* c) {
    int b = block_of(c);
    if (b < 0) {
        set_fresh_bof(c);
        return;
    }
    int depth = 0;
    int fb = -1, fi = -1;
    int r = walk_back(b, c->entry_index - 1, &fb, &fi, [&](const LtEntry& e, int, int) {
        if (e.kind == LT_STRUCT_DCLN_LST_TRLR || e.kind == LT_ENUM_LST_TRLR) {
            ++depth;
        } else if (is_list_header(e.kind)) {
            if (depth == 0) return 1;
            --depth;
        }
        return 0;
    });
    if (r == 1) {
        place_on(c, fb, fi);
        return;
    }
    set_fresh_bof(c);
}

namespace {

// A closing brace, a do's while, an else or a list trailer to the head of
// its construct.
void normalise(LtCursor* c) {
    switch (c->kind) {
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR:
        lt_cursor_to_list_header(c);
        return;
    case LT_WHILE_OF_DO_WHILE:
        lt_cursor_to_do_of_while(c);
        return;
    case LT_ELSE_STMT:
        lt_cursor_to_matching_if(c);
        return;
    case LT_R_BRACE_MATCHED: {
        lt_cursor_to_enclosing_open_brace(c);
        if (c->kind == SE_BOF) return;
        LtCursor p = *c;
        lt_cursor_prev_code_statement(&p);
        int k = p.kind;
        if (k == LT_FUN_DEFN_HDR || is_list_header(k) ||
            (is_header_32_39(k) && k != LT_CASE_STMT && k != LT_DEFLBL_STMT)) {
            *c = p;
            if (k == LT_ELSE_STMT) lt_cursor_to_matching_if(c);
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace

void lt_cursor_prev_in_structure(LtCursor* c, std::uint16_t* level) {
    LtCursor p = *c;
    *level = 0;
    // 1. The head of the construct the cursor starts.
    if (p.kind == LT_CASE_STMT || p.kind == LT_DEFLBL_STMT) {
        for (;;) {
            LtCursor q = p;
            lt_cursor_prev_code_statement(&q);
            if (q.kind != LT_CASE_STMT) break;
            p = q;
        }
    } else if (p.kind == LT_R_BRACE_MATCHED || is_open_brace(p.kind)) {
        if (p.kind == LT_R_BRACE_MATCHED) lt_cursor_to_enclosing_open_brace(&p);
        if (p.kind != SE_BOF) {
            LtCursor q = p;
            lt_cursor_prev_code_statement(&q);
            int k = q.kind;
            if (k == LT_FUN_DEFN_HDR || is_list_header(k) ||
                (is_header_32_39(k) && k != LT_CASE_STMT && k != LT_DEFLBL_STMT)) {
                p = q;
                if (k == LT_FUN_DEFN_HDR) {
                    *c = p;
                    *level = 1;
                    return;
                }
                if (k == LT_ELSE_STMT) lt_cursor_to_matching_if(&p);
            }
        }
    } else {
        normalise(&p);
    }
    // 2.
    if (p.kind == SE_BOF) {
        *c = p;
        return;
    }
    // 3.
    LtCursor r = p;
    lt_cursor_prev_code_statement(&r);
    if (is_header_32_39(r.kind)) {
        *c = r;
        *level = 1;
        return;
    }
    if (is_open_brace(r.kind)) {
        LtCursor h = r;
        lt_cursor_prev_code_statement(&h);
        int k = h.kind;
        bool header = k == LT_FUN_DEFN_HDR || is_list_header(k) ||
                      (is_header_32_39(k) && k != LT_CASE_STMT && k != LT_DEFLBL_STMT);
        *c = header ? h : r;
        *level = 1;
        return;
    }
    if (r.kind == SE_BOF) {
        *c = r;
        return;
    }
    // 4. The previous sibling, extended over unbraced control headers.
    normalise(&r);
    for (int guard = 0; r.kind != SE_BOF && guard < 100000; ++guard) {
        LtCursor h = r;
        lt_cursor_prev_code_statement(&h);
        if (!is_header_32_39(h.kind) || h.kind == LT_CASE_STMT || h.kind == LT_DEFLBL_STMT) break;
        if (h.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&h);
        if (h.kind == SE_BOF) break;
        r = h;
    }
    *c = r;
}

void lt_cursor_to_matching_if(LtCursor* c) {
    LtCursor k = *c;
    lt_cursor_prev_code_statement(&k);
    if (k.kind == LT_STRUCT_DCLN_LST_TRLR || k.kind == LT_ENUM_LST_TRLR) {
        lt_cursor_to_list_header(&k);
    } else if (k.kind == LT_WHILE_OF_DO_WHILE) {
        lt_cursor_to_do_of_while(&k);
    } else if (is_open_brace(k.kind) || k.kind == SE_BOF) {
        set_fresh_bof(c);
        return;
    } else if (k.kind == LT_R_BRACE_MATCHED) {
        lt_cursor_to_enclosing_open_brace(&k);
        if (k.kind == SE_BOF) {
            *c = k;
            return;
        }
        LtCursor h = k;
        lt_cursor_prev_code_statement(&h);
        if (h.kind == LT_IF_STMT) {
            *c = h;
            return;
        }
    }
    if (k.kind == SE_BOF) {
        *c = k;
        return;
    }
    LtCursor h = k;
    lt_cursor_prev_code_statement(&h);
    if (h.kind == LT_IF_STMT) {
        *c = h;
        return;
    }
    LtCursor s = k;
    for (int guard = 0; guard < 100000; ++guard) {
        std::uint16_t level = 0;
        lt_cursor_prev_in_structure(&s, &level);
        if (s.kind == SE_BOF) {
            *c = s;
            return;
        }
        if (level == 1 && s.kind == LT_IF_STMT) {
            *c = s;
            return;
        }
        if (level == 0) break;
    }
    set_fresh_bof(c);
}

int lt_cursor_follows_if_statement(LtCursor c) {
    if (c.kind == LT_IF_STMT) return 0;
    LtCursor k = c;
    lt_cursor_prev_code_statement(&k);
    switch (k.kind) {
    case LT_IF_STMT:
    case LT_ELSE_STMT:
    case LT_L_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED:
    case SE_BOF:
        return 0;
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR:
        lt_cursor_to_list_header(&k);
        break;
    case LT_WHILE_OF_DO_WHILE:
        lt_cursor_to_do_of_while(&k);
        break;
    case LT_R_BRACE_MATCHED: {
        lt_cursor_to_enclosing_open_brace(&k);
        if (k.kind == SE_BOF) return 0;
        LtCursor h = k;
        lt_cursor_prev_code_statement(&h);
        if (h.kind == LT_IF_STMT) return 1;
        if (h.kind >= LT_ELSE_STMT && h.kind <= LT_DEFLBL_STMT) break;
        if (!is_list_header(h.kind)) return 0;
        break;
    }
    default: {
        LtCursor h = k;
        lt_cursor_prev_code_statement(&h);
        if (h.kind < LT_IF_STMT || h.kind > LT_DEFLBL_STMT) return 0;
        if (h.kind == LT_IF_STMT) return 1;
        break;
    }
    }
    if (k.kind == SE_BOF) return 0;
    LtCursor s = k;
    for (int guard = 0; guard < 100000; ++guard) {
        std::uint16_t level = 0;
        lt_cursor_prev_in_structure(&s, &level);
        if (level == 0 || s.kind == SE_BOF) return 0;
        if (s.kind == LT_IF_STMT) return 1;
    }
    return 0;
}

std::uint32_t g_cond_state_word = 0;
std::uint32_t g_cond_entry_flags = 0;

std::uint16_t lt_enclosing_condition_flags(LtCursor* c) {
    auto* enclosing = lt_nav_hooks().enclosing_directive;
    if (enclosing == nullptr) return 0;
    LtCursor copy = *c;
    for (int guard = 0; guard < 1000000 && enclosing(&copy) != 0; ++guard) {
        std::uint32_t f = copy.entry_flags;
        bool opener = copy.kind >= LT_CC_IF && copy.kind <= LT_CC_IFNDEF;
        if (g_cond_entry_flags == 0) g_cond_entry_flags = f;
        if (g_cond_state_word == 0) {
            if ((f & 0x800) != 0)
                g_cond_state_word = 2048;
            else if ((f & LTF_OPENS_OMITTED) == 0 || (!opener && (f & LTF_CLOSES_OMITTED) == 0))
                g_cond_state_word = 1;
        }
        if (opener) {
            *c = copy;
            return 1;
        }
    }
    return 0;
}
