// Structural climbs over the line table.
#include "snav2_struct_nav.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "lt_navigation.h"
#include "snav_struct_nav.h"


namespace {

LtBlockTable* table() { return g_current_file != nullptr ? g_current_file->lt_blocks : nullptr; }

bool header(int k) { return k >= LT_IF_STMT && k <= LT_DO_HDR; }
bool open_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool opener(int k) { return k >= LT_CC_IF && k <= LT_CC_IFNDEF; }

void place_on(LtCursor* c, int b, int index) {
    int line = lt_line_of_entry(b, index);
    lt_cursor_place(c, line, lt_statement_last_line(line), lt_entity_ordinal(line, index, b), b, index);
}

int block_of(const LtCursor* c) {
    if (c->block >= 0 && lt_block_at(c->block) != nullptr) return c->block;
    return lt_block_index_of_line(c->line);
}

void set_eof_lines(LtCursor* c) {
    int n = g_current_file && g_current_file->line_index ? g_current_file->line_index->line_count : 0;
    c->line = c->last_line = n + 5;
    c->kind = SE_EOF;
}

// Walks forward over statement starts from (b, i) inclusive.
template <class Visit>
int walk_forward(int b, int i, int* fb, int* fi, Visit visit) {
    LtBlockTable* t = table();
    if (t == nullptr) return 0;
    for (; b < t->count; ++b) {
        const LtBlock& blk = t->blocks[b];
        if (i < 1) i = 1;
        for (; i < blk.used; ++i) {
            const LtEntry& e = blk.entries[i];
            if ((e.flags & LTF_START) == 0) continue;
            int r = visit(e);
            if (r != 0) {
                *fb = b;
                *fi = i;
                return r;
            }
        }
        i = 1;
    }
    return 0;
}

void prev_code(LtCursor* c) { lt_cursor_prev_code_statement(c); }

// A closing brace goes to its matching opening brace.
void to_open_of_close(LtCursor* c) { lt_cursor_to_enclosing_open_brace(c); }

}  // namespace

void lt_cursor_to_enclosing_close_brace(LtCursor* c) {
    int depth = 0;
    if (c->entry_index < 2 || c->ordinal < 2) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        if (c->kind == SE_EOF) return;
        if (c->kind == LT_R_BRACE_MATCHED) return;
        if (c->kind == LT_L_BRACE_MATCHED) depth = 1;
    }
    int b = block_of(c);
    if (b < 0) {
        set_eof_lines(c);
        return;
    }
    int fb = -1, fi = -1;
    int r = walk_forward(b, c->entry_index + 1, &fb, &fi, [&](const LtEntry& e) {
        if (e.kind == LT_L_BRACE_MATCHED) {
            ++depth;
        } else if (e.kind == LT_R_BRACE_MATCHED) {
            if (depth == 0) return 1;
            --depth;
        }
        return 0;
    });
    if (r == 1)
        place_on(c, fb, fi);
    else
        set_eof_lines(c);
}

void lt_cursor_to_enclosing_head(LtCursor* c) {
    LtCursor p = *c;
    prev_code(&p);
    if (header(p.kind) || open_brace(p.kind) || p.kind == LT_UNMATCHED_ELSE || p.kind == SE_BOF) {
        *c = p;
        return;
    }
    LtCursor q = *c;
    for (int guard = 0; guard < 1000000; ++guard) {
        std::uint16_t level = 0;
        lt_cursor_prev_in_structure(&q, &level);
        if (level == 1 || q.kind == SE_BOF) break;
    }
    *c = q;
}

void lt_cursor_to_block_head(LtCursor* c) {
    bool step = true;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (step) prev_code(c);
        step = true;
        int k = c->kind;
        if (k == LT_FUN_DEFN_HDR || k == LT_OFH || k == LT_CASE_STMT || k == LT_DEFLBL_STMT || k == SE_BOF) return;
        if (open_brace(k)) {
            LtCursor p = *c;
            prev_code(&p);
            *c = p;
            if (p.kind == LT_SWITCH_STMT) return;
            step = false;
        } else if (k == LT_R_BRACE_MATCHED) {
            to_open_of_close(c);
            if (c->kind == SE_BOF) return;
            LtCursor p = *c;
            prev_code(&p);
            *c = p;
            if (p.kind != LT_SWITCH_STMT) step = false;
        }
    }
}

int lt_cursor_in_switch_body(LtCursor* c) {
    LtCursor p = *c;
    for (int guard = 0; guard < 1000000; ++guard) {
        lt_cursor_to_block_head(&p);
        if (p.kind != LT_CASE_STMT && p.kind != LT_DEFLBL_STMT) break;
    }
    *c = p;
    return p.kind == LT_SWITCH_STMT ? 1 : 0;
}

void lt_cursor_next_control(LtCursor* c) {
    lt_cursor_walk(c, LT_WALK_FORWARD, true);
    if (c->kind == SE_EOF) return;
    int b = block_of(c);
    int depth = 0;
    bool after_switch = false;
    int fb = -1, fi = -1;
    int r = b < 0 ? 0 : walk_forward(b, c->entry_index, &fb, &fi, [&](const LtEntry& e) {
        int k = e.kind;
        if (k == LT_SWITCH_STMT) {
            after_switch = true;
        } else if (k == LT_FUN_DEFN_HDR || k == LT_OFH) {
            return 1;
        } else if (k == LT_CASE_STMT || k == LT_DEFLBL_STMT) {
            if (after_switch) {
                after_switch = false;
                return 0;
            }
            if (depth == 0) return 1;
        } else if (open_brace(k)) {
            --depth;
        } else if (k == LT_R_BRACE_MATCHED) {
            if (++depth > 0) return 1;
        }
        return 0;
    });
    if (r == 1) {
        place_on(c, fb, fi);
        return;
    }
    set_eof_lines(c);
    c->ordinal = 0;
}

namespace {

// The statement start of a statement line, -1 for none.
bool line_start(int line, int* b, int* i) {
    if (lt_line_value(line) <= 0) return false;
    *i = lt_first_statement_of_line(line, b);
    return *i > 0 && *b >= 0;
}

void place_directive(LtCursor* c, int line, int b, int i) {
    lt_cursor_place(c, line, lt_statement_last_line(line), 1, b, i);
}

}  // namespace

std::uint16_t lt_cursor_to_enclosing_if_directive(LtCursor* c) {
    int depth = 0;
    for (int line = c->line; line >= 0; --line) {
        int b = -1, i = -1;
        if (!line_start(line, &b, &i)) continue;
        int k = lt_block_at(b)->entries[i].kind;
        if (k == LT_CC_ENDIF && line != c->line) {
            ++depth;
        } else if (opener(k)) {
            if (depth == 0) {
                place_directive(c, line, b, i);
                return 1;
            }
            --depth;
        }
    }
    return 0;
}

std::uint16_t lt_cursor_to_matching_endif(LtCursor* c) {
    int n = g_current_file && g_current_file->line_index ? g_current_file->line_index->line_count : 0;
    int depth = 0;
    for (int line = c->line; line <= n; ++line) {
        int b = -1, i = -1;
        if (!line_start(line, &b, &i)) continue;
        int k = lt_block_at(b)->entries[i].kind;
        if (opener(k) && line != c->line) {
            ++depth;
        } else if (k == LT_CC_ENDIF) {
            if (depth == 0) {
                place_directive(c, line, b, i);
                return 1;
            }
            --depth;
        }
    }
    return 0;
}

int lt_enclosing_local_list(const LtCursor* c, int* list) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr) return 0;
    int best = -1;
    for (int i = 15; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind != LocalObjLst && l.kind != FunLclLst) continue;
        if (c->line < l.first_line || c->line > l.last_line) continue;
        if (c->line == l.first_line && c->ordinal < l.start_ordinal) continue;
        if (c->last_line == l.last_line && l.end_ordinal < c->ordinal) continue;
        if (best < 0 || l.first_line < f->object_lists[best].first_line) best = i;
    }
    if (best < 0) return 0;
    *list = best;
    return 1;
}
