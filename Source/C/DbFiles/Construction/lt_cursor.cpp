#include "lt_cursor.h"

#include <algorithm>

#include "dbm_tables.h"
#include "lt_navigation.h"

namespace {

bool is_directive(int kind) { return kind >= LT_CC_IF && kind <= LT_CC_ENDIF; }

int line_count() {
    FileRecord* f = g_current_file;
    return (f != nullptr && f->line_index != nullptr) ? f->line_index->line_count : -1;
}

const LtEntry* entry_at(int block_index, int entry_index) {
    const LtBlock* b = lt_block_at(block_index);
    return (b != nullptr) ? &b->entries[entry_index] : nullptr;
}

// lt_first_statement_of_line for the line-by-line scans below, without a
// search of the block table per line: while the table's blocks are ordered
// and disjoint (as the append keeps them) a line lies in at most one block,
// found from the block of the line before or by bisection; otherwise every
// line asks lt_first_statement_of_line. Nothing may change the line table
// while one is in use.
class StatementLines {
public:
    StatementLines() {
        FileRecord* f = g_current_file;
        li_ = (f != nullptr) ? f->line_index : nullptr;
        t_ = (f != nullptr) ? f->lt_blocks : nullptr;
        ordered_ = t_ != nullptr && li_ != nullptr && li_->lines != nullptr;
        limit_ = ordered_ ? std::min(li_->line_count, li_->capacity) : -1;
        for (int i = 0; ordered_ && i < t_->count; ++i) {
            const LtBlock& b = t_->blocks[i];
            if (b.entries == nullptr || b.first_line > b.last_line ||
                (i > 0 && t_->blocks[i - 1].last_line >= b.first_line))
                ordered_ = false;
        }
    }

    // The first statement start of the line (its block to *block), or -1.
    int first_statement(int line, int* block) {
        if (!ordered_) return lt_first_statement_of_line(line, block);
        // The line value as lt_line_value reads it.
        if (line < 0 || line > limit_) return -1;
        int v = li_->lines[line];
        if (v <= 0) return -1;
        int bi = block_of(line);
        if (bi < 0) return -1;
        const LtBlock& b = t_->blocks[bi];
        for (int i = v; i > 0 && i < b.used;) {
            const LtEntry& e = b.entries[i];
            if ((e.flags & LTF_START) != 0) {
                *block = bi;
                return i;
            }
            i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
        }
        return -1;
    }

    // The kind of an entry first_statement gave.
    int kind_at(int block, int index) const {
        return ordered_ ? t_->blocks[block].entries[index].kind : entry_at(block, index)->kind;
    }

private:
    bool holds(int bi, int line) const {
        return t_->blocks[bi].first_line <= line && line <= t_->blocks[bi].last_line;
    }

    int block_of(int line) {
        if (hint_ >= 0 && hint_ < t_->count && holds(hint_, line)) return hint_;
        int lo = 0, hi = t_->count - 1;
        while (lo <= hi) {
            int mid = lo + (hi - lo) / 2;
            if (line < t_->blocks[mid].first_line)
                hi = mid - 1;
            else if (line > t_->blocks[mid].last_line)
                lo = mid + 1;
            else
                return hint_ = mid;
        }
        return -1;
    }

    const LineIndex* li_ = nullptr;
    const LtBlockTable* t_ = nullptr;
    bool ordered_ = false;
    int limit_ = -1;
    int hint_ = -1;
};

// Sets the cursor, from the template, on the first statement of a directive line.
void set_on_line(LtCursor* c, int line, int block_index, int entry_index) {
    *c = g_empty_lt_cursor;
    lt_cursor_place(c, line, lt_statement_last_line(line), 1, block_index, entry_index);
}

// Walks the enclosing directives from the cursor outward until one whose
// block is omitted (entry flag 0x4000); false when none.
bool outer_omitted_directive(int line, LtCursor* out) {
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    while (lt_cursor_enclosing_directive(&c) != 0) {
        if ((c.entry_flags & LTF_OPENS_OMITTED) != 0) {
            *out = c;
            return true;
        }
    }
    return false;
}

}  // namespace

void lt_cursor_next_statement(LtCursor* c) { lt_cursor_walk(c, LT_WALK_FORWARD, true); }

void lt_cursor_prev_statement(LtCursor* c) { lt_cursor_walk(c, LT_WALK_BACKWARD, true); }

std::uint16_t lt_cursor_enclosing_directive(LtCursor* c) {
    int N = line_count();
    if (N < 0) return 0;
    int start = (c->line < N ? c->line : N) - 1;
    int depth = 0;
    StatementLines lines;
    for (int line = start; line >= 0; --line) {
        int bi = -1;
        int i = lines.first_statement(line, &bi);
        if (i < 0) continue;
        int kind = lines.kind_at(bi, i);
        if (kind == LT_CC_ENDIF) {
            ++depth;
        } else if (kind == LT_CC_ELIF || kind == LT_CC_ELSE) {
            if (depth == 0) {
                set_on_line(c, line, bi, i);
                return 1;
            }
        } else if (kind >= LT_CC_IF && kind <= LT_CC_IFNDEF) {
            if (depth == 0) {
                set_on_line(c, line, bi, i);
                return 1;
            }
            --depth;
        }
    }
    return 0;
}

std::uint16_t lt_next_directive_line(LtCursor* c) {
    int N = line_count();
    StatementLines lines;
    for (int line = c->line + 1; line <= N; ++line) {
        int bi = -1;
        int i = lines.first_statement(line, &bi);
        if (i < 0 || !is_directive(lines.kind_at(bi, i))) continue;
        set_on_line(c, line, bi, i);
        return 1;
    }
    return 0;
}

std::uint16_t lt_prev_directive_line(LtCursor* c) {
    int N = line_count();
    int start = (c->line > N) ? N : c->line - 1;
    StatementLines lines;
    for (int line = start; line >= 0; --line) {
        int bi = -1;
        int i = lines.first_statement(line, &bi);
        if (i < 0 || !is_directive(lines.kind_at(bi, i))) continue;
        set_on_line(c, line, bi, i);
        return 1;
    }
    return 0;
}

std::uint16_t lt_line_in_marked_region(int line) {
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    lt_cursor_next_entity(&c);
    if (c.kind != SE_EOF && c.line == line && (c.kind == LT_CC_ELSE || c.kind == LT_CC_ENDIF)) {
        LtCursor e = c;
        if (lt_cursor_enclosing_directive(&e) != 0) return (e.entry_flags & LTF_OMITTED) != 0 ? 1 : 0;
    }
    for (int l = line - 1; l >= 0; --l) {
        if (lt_line_value(l) <= 0) continue;
        int bi = -1;
        int i = lt_first_statement_of_line(l, &bi);
        if (i < 0) return 0;
        const LtEntry* e = entry_at(bi, i);
        if ((e->flags & LTF_OMITTED) != 0) return 1;
        return (is_directive(e->kind) && (e->flags & LTF_OPENS_OMITTED) != 0) ? 1 : 0;
    }
    return 0;
}

std::uint16_t lt_directive_in_omitted_block(const LtCursor* c) {
    LtCursor e = *c;
    if (lt_cursor_enclosing_directive(&e) == 0) return 0;
    if (c->kind >= LT_CC_IF && c->kind <= LT_CC_IFNDEF)
        return (e.entry_flags & (LTF_OMITTED | LTF_OPENS_OMITTED)) != 0 ? 1 : 0;
    return (e.entry_flags & LTF_OMITTED) != 0 ? 1 : 0;
}

std::uint16_t lt_list_start_in_body(const ObjectList* list) {
    return (list == nullptr) ? 0 : lt_line_in_marked_region(list->first_line);
}

void lt_conditional_block_end_line(int line, int* end) {
    int N = line_count();
    LtCursor d = g_empty_lt_cursor;
    if (outer_omitted_directive(line, &d)) {
        LtCursor s = d;
        if (lt_cursor_to_next_branch_directive(&s) != 0 && s.kind != SE_EOF) {
            *end = s.last_line;
            return;
        }
    }
    *end = N;
}

std::uint8_t lt_line_after_conditional_block(int line, int* first, int* end) {
    LtCursor d = g_empty_lt_cursor;
    if (!outer_omitted_directive(line, &d)) return 0;
    *first = d.last_line + 1;
    LtCursor s = d;
    if (lt_cursor_to_next_branch_directive(&s) == 0) {
        *end = line_count();
        return 0;
    }
    if (s.last_line < line) return 0;
    *end = s.line - 1;
    return 1;
}
