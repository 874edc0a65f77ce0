#include "lt_navigation.h"

#include "dbm_services.h"
#include "dbm_tables.h"
#include "tkn_access.h"

LtNavHooks& lt_nav_hooks() {
    static LtNavHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Resume points along one line's statement chain
// ---------------------------------------------------------------------------

namespace {

struct ChainMemo {
    const FileRecord* file = nullptr;
    const LtBlockTable* table = nullptr;
    const LtBlock* block = nullptr;
    std::uint32_t serial = 0;
    int first = -1;
    int at[LT_CHAIN_WALKS] = {-1, -1, -1, -1, -1};
    int word[LT_CHAIN_WALKS] = {0, 0, 0, 0, 0};
};
ChainMemo g_chain;
bool g_chain_checking = false;
int g_chain_checks = 0;
int g_chain_failures = 0;

bool chain_key_matches(const LtBlock* block, int first) {
    const FileRecord* f = g_current_file;
    return f != nullptr && block != nullptr && g_chain.file == f && g_chain.table == f->lt_blocks &&
           g_chain.block == block && g_chain.serial == g_lt_block_serial && g_chain.first == first;
}

}  // namespace

int lt_chain_resume(int walk, const LtBlock* block, int first, int* word) {
    if (walk < 0 || walk >= LT_CHAIN_WALKS || first <= 0 || !chain_key_matches(block, first)) return -1;
    if (g_chain.at[walk] < first) return -1;
    *word = g_chain.word[walk];
    return g_chain.at[walk];
}

void lt_chain_note(int walk, const LtBlock* block, int first, int at, int word) {
    const FileRecord* f = g_current_file;
    if (walk < 0 || walk >= LT_CHAIN_WALKS || first <= 0 || at < first || f == nullptr || block == nullptr) return;
    if (!chain_key_matches(block, first)) {
        g_chain = ChainMemo{};
        g_chain.file = f;
        g_chain.table = f->lt_blocks;
        g_chain.block = block;
        g_chain.serial = g_lt_block_serial;
        g_chain.first = first;
    }
    g_chain.at[walk] = at;
    g_chain.word[walk] = word;
}

void lt_chain_touched(const LtBlock* block, int from) {
    if (block == nullptr || block != g_chain.block) return;
    for (int w = 0; w < LT_CHAIN_WALKS; ++w)
        if (from < g_chain.at[w]) g_chain.at[w] = -1;
}

void lt_chain_forget() { g_chain = ChainMemo{}; }

void lt_chain_set_checking(bool on) {
    g_chain_checking = on;
    g_chain_checks = 0;
    g_chain_failures = 0;
}

bool lt_chain_checking() { return g_chain_checking; }

void lt_chain_count_check(bool same) {
    ++g_chain_checks;
    if (!same) ++g_chain_failures;
}

int lt_chain_checked_walks() { return g_chain_checks; }
int lt_chain_check_failures() { return g_chain_failures; }

namespace {


// ---------------------------------------------------------------------------
// Reading the current file's line index and blocks
// ---------------------------------------------------------------------------

const LineIndex* line_index() {
    FileRecord* f = g_current_file;
    return (f != nullptr) ? f->line_index : nullptr;
}

int line_count() {
    const LineIndex* li = line_index();
    return (li != nullptr) ? li->line_count : -1;
}

// LineIndex value of a line; 0 (no entry) outside 0..N.
int lv(int line) {
    const LineIndex* li = line_index();
    if (li == nullptr || li->lines == nullptr || line < 0 || line > li->line_count || line > li->capacity) return 0;
    return li->lines[line];
}

bool is_stmt_line(int line) { return lv(line) > 0; }

// A line without an entry of its own that is no continuation line.
bool is_marker(int v) { return v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE || v == LT_AE_START || v == LT_AE_CONT_ENTITY; }

bool is_directive(int kind) { return kind >= LT_CC_IF && kind <= LT_CC_ENDIF; }

int owner_line(int line) {
    while (line > 0 && lv(line) == LT_CONT_ENTITY) --line;
    return line;
}

// Index of the first statement-start entry at or after `i`; holes are passed
// over by their length, other entries one by one. -1 past the used count.
int first_start_from(const LtBlock* b, int i) {
    while (i > 0 && i < b->used) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) return i;
        i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
    }
    return -1;
}

// Step from one entity start to the next entry past it.
int past_entity(const LtBlock* b, int i) {
    int v = b->entries[i].value;
    return i + (v > 0 ? v : 1);
}

void place(LtCursor* c, int line, int last_line, int ordinal, int block_index, int entry_index) {
    const LtBlock* b = lt_block_at(block_index);
    const LtEntry& e = b->entries[entry_index];
    c->line = line;
    c->last_line = last_line;
    c->ordinal = ordinal;
    c->kind = e.kind;
    c->entry_flags = e.flags;
    c->entry_index = entry_index;
    c->block = block_index;
}

// A noted entity start of the chain from `first` and its ordinal there; the
// walk goes on from it while it is still a start (every entry before it is
// as it was, so the walk from the chain's start reaches it the same way).
bool resume_at_start(int walk, const LtBlock* b, int first, int* i, int* n) {
    int ordinal = 0;
    int at = lt_chain_resume(walk, b, first, &ordinal);
    if (at <= 0 || at >= b->used || (b->entries[at].flags & LTF_START) == 0 || ordinal < 1) return false;
    *i = at;
    *n = ordinal;
    return true;
}

// The k-th entity start of the chain from `first` (k from 1); -1 when the
// chain is shorter.
int chain_nth_start(const LtBlock* b, int first, int k, bool use_memo) {
    int i = -1, n = 1;
    bool resumed = use_memo && resume_at_start(LT_CHAIN_NTH_START, b, first, &i, &n) && n <= k;
    if (!resumed) {
        i = first_start_from(b, first);
        n = 1;
    }
    int result = -1;
    for (; i > 0; ++n) {
        if (n == k) {
            result = i;
            break;
        }
        if ((b->entries[i].flags & LTF_MORE_ON_LINE) == 0) break;
        int next = first_start_from(b, past_entity(b, i));
        if (next < 0) break;
        i = next;
    }
    if (use_memo && i > 0) lt_chain_note(LT_CHAIN_NTH_START, b, first, i, n);
    if (resumed && lt_chain_checking()) lt_chain_count_check(chain_nth_start(b, first, k, false) == result);
    return result;
}

// The last entity start of the chain from `first` and the count of its
// entities; -1 when the chain has no start.
int chain_last_start(const LtBlock* b, int first, int* count, bool use_memo) {
    int i = -1, n = 1;
    bool resumed = use_memo && resume_at_start(LT_CHAIN_LAST_START, b, first, &i, &n);
    if (!resumed) {
        i = first_start_from(b, first);
        if (i < 0) return -1;
        n = 1;
    }
    while ((b->entries[i].flags & LTF_MORE_ON_LINE) != 0) {
        int next = first_start_from(b, past_entity(b, i));
        if (next < 0) break;
        i = next;
        ++n;
    }
    if (use_memo) lt_chain_note(LT_CHAIN_LAST_START, b, first, i, n);
    if (resumed && lt_chain_checking()) {
        int full_count = 0;
        lt_chain_count_check(chain_last_start(b, first, &full_count, false) == i && full_count == n);
    }
    *count = n;
    return i;
}

// The k-th entity start of statement line `line` (k from 1); -1 when the
// line's chain is shorter.
int nth_start_of_line(int line, int k, int* block_index) {
    int bi = lt_block_index_of_line(line);
    if (bi < 0 || k < 1) return -1;
    int i = chain_nth_start(lt_block_at(bi), lv(line), k, true);
    if (i > 0) *block_index = bi;
    return i;
}

// Last entity start of statement line `line` and the count of its entities.
int last_start_of_line(int line, int* block_index, int* count) {
    int bi = lt_block_index_of_line(line);
    if (bi < 0) return -1;
    int n = 0;
    int i = chain_last_start(lt_block_at(bi), lv(line), &n, true);
    if (i < 0) return -1;
    *block_index = bi;
    *count = n;
    return i;
}

// ---------------------------------------------------------------------------
// The walk
// ---------------------------------------------------------------------------

// The edit region bound of the statement steps while the caret context is
// parsed: forward the old last line (new first when unset), backward the new
// first line (old first when the new last is unset). False when inactive.
bool edit_region_bound(bool forward, int* bound) {
    auto* phrase = db_services().tokens_panel.phrase_build_active;
    if (phrase != nullptr && phrase() != 0) return false;
    if ((g_construction_mode & 0x1) == 0) return false;
    std::int32_t old_first = -1, old_last = -1, new_first = -1, new_last = -1;
    if (!db_edit_region(&old_first, &old_last, &new_first, &new_last)) return false;
    if (forward)
        *bound = (old_last == -1) ? new_first : old_last;
    else
        *bound = (new_last == -1) ? old_first : new_first;
    return true;
}

void walk_forward(LtCursor* c, bool directives) {
    int L = c->line;
    int k = c->ordinal;
    int N = line_count();
    if (N < 0 || L > N || (L == N && lv(N) == 0)) {
        lt_cursor_set_eof(c);
        return;
    }
    int from = L;
    int bound = 0;
    bool jumped = false;
    if (edit_region_bound(true, &bound) && L <= bound) {
        from = bound;
        jumped = true;
    }
    if (!jumped && k > 0) {
        int S = owner_line(L);
        if (is_stmt_line(S)) {
            int bi = -1;
            int cur = nth_start_of_line(S, k, &bi);
            if (cur > 0) {
                const LtEntry& e = lt_block_at(bi)->entries[cur];
                if (directives && is_directive(e.kind) && (e.flags & LTF_OPENS_OMITTED) != 0) {
                    LtCursor copy = *c;
                    copy.line = S;
                    if (lt_cursor_to_next_branch_directive(&copy) != 0)
                        *c = copy;
                    else
                        lt_cursor_set_eof(c);
                    return;
                }
                if ((e.flags & LTF_MORE_ON_LINE) != 0) {
                    const LtBlock* b = lt_block_at(bi);
                    int next = first_start_from(b, past_entity(b, cur));
                    if (next > 0) {
                        place(c, S, lt_statement_last_line(S), k + 1, bi, next);
                        return;
                    }
                }
            }
        }
    } else if (!jumped && is_stmt_line(L)) {
        int bi = lt_block_index_of_line(L);
        if (bi >= 0) {
            int first = first_start_from(lt_block_at(bi), lv(L));
            if (first > 0) {
                place(c, L, lt_statement_last_line(L), 1, bi, first);
                return;
            }
        }
    }
    int F = 0, last = 0;
    while (lt_next_statement_lines(from, &F, &last) != 0) {
        int bi = lt_block_index_of_line(F);
        int first = (bi >= 0) ? first_start_from(lt_block_at(bi), lv(F)) : -1;
        if (first > 0) {
            place(c, F, last, 1, bi, first);
            return;
        }
        from = F;  // a line whose chain holds no statement start: passed over
    }
    lt_cursor_set_eof(c);
}

// The cursor's current statement-start entry, from its block when it has one.
const LtEntry* current_entry(const LtCursor* c) {
    if (c->kind != 0 && c->block >= 0) {
        const LtBlock* b = lt_block_at(c->block);
        if (b != nullptr && c->entry_index > 0 && c->entry_index < b->used) return &b->entries[c->entry_index];
    }
    int S = owner_line(c->line);
    if (!is_stmt_line(S) || c->ordinal < 1) return nullptr;
    int bi = -1;
    int i = nth_start_of_line(S, c->ordinal, &bi);
    return (i > 0) ? &lt_block_at(bi)->entries[i] : nullptr;
}

bool back_to_opening_directive(LtCursor* c) {
    const LtEntry* e = current_entry(c);
    if (e == nullptr || !is_directive(e->kind) || (e->flags & LTF_CLOSES_OMITTED) == 0) return false;
    auto* enclosing = lt_nav_hooks().enclosing_directive;
    if (enclosing == nullptr) return false;
    LtCursor copy = *c;
    if (enclosing(&copy) == 0) return false;
    *c = copy;
    return true;
}

// The last run of passed-over lines the backward walk crossed: lines
// stop + 1 .. hi were all blank, comment or area lines and line `stop` was
// not. While no line index changed such a line since, a later walk that
// reaches `hi` goes on at `stop`, so a long run is crossed once, not on
// every step.
struct MarkerRun {
    const LineIndex* index = nullptr;
    const std::int32_t* lines = nullptr;
    std::uint32_t serial = 0;
    int hi = -1;
    int stop = -1;
};
MarkerRun g_marker_run;

bool marker_run_valid() {
    const LineIndex* li = line_index();
    return li != nullptr && li == g_marker_run.index && li->lines == g_marker_run.lines &&
           g_marker_run.serial == g_line_marker_serial && g_marker_run.hi <= li->line_count &&
           g_marker_run.hi <= li->capacity;
}

void note_marker_run(int hi, int stop) {
    const LineIndex* li = line_index();
    if (li == nullptr || hi <= stop || hi > li->line_count || hi > li->capacity) return;
    g_marker_run = {li, li->lines, g_line_marker_serial, hi, stop};
}

void walk_backward(LtCursor* c, bool directives) {
    int L = c->line;
    int k = c->ordinal;
    int N = line_count();
    if (N < 0 || (L == 0 && (!is_stmt_line(0) || k <= 1)) || L < 0) {
        lt_cursor_set_bof(c);
        return;
    }
    int bound = 0;
    int from = L;
    if (edit_region_bound(false, &bound) && L >= bound) {
        from = bound;
    } else if (L > N) {
        int v = lv(N);
        if (!is_marker(v)) {
            int S = owner_line(N);
            int bi = -1, count = 0;
            int last = is_stmt_line(S) ? last_start_of_line(S, &bi, &count) : -1;
            if (last > 0) {
                place(c, S, N, count, bi, last);
                return;
            }
        }
        from = N + 1;
    } else {
        if (directives && k > 0 && back_to_opening_directive(c)) return;
        int S = owner_line(L);
        if (k > 1 && is_stmt_line(S)) {
            int bi = -1;
            int prev = nth_start_of_line(S, k - 1, &bi);
            if (prev > 0) {
                place(c, S, c->last_line, k - 1, bi, prev);
                return;
            }
        }
        from = S;
    }
    if (from <= 0) {
        lt_cursor_set_bof(c);
        return;
    }
    int top = from - 1;
    for (int line = top; line >= 0; --line) {
        if (is_marker(lv(line))) {
            if (line == g_marker_run.hi && marker_run_valid()) line = g_marker_run.stop + 1;
            continue;
        }
        note_marker_run(top, line);
        int S = owner_line(line);
        int bi = -1, count = 0;
        int last = is_stmt_line(S) ? last_start_of_line(S, &bi, &count) : -1;
        if (last < 0) break;
        place(c, S, line, count, bi, last);
        return;
    }
    note_marker_run(top, -1);
    lt_cursor_set_bof(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// Public walk
// ---------------------------------------------------------------------------

int lt_block_index_of_line(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return -1;
    const LtBlockTable* t = f->lt_blocks;
    for (int i = t->count - 1; i >= 0; --i)
        if (t->blocks[i].first_line <= line && line <= t->blocks[i].last_line) return i;
    return -1;
}

LtBlock* lt_block_at(int block_index) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr || block_index < 0 || block_index >= f->lt_blocks->count)
        return nullptr;
    return &f->lt_blocks->blocks[block_index];
}

void lt_cursor_set_bof(LtCursor* c) {
    c->line = 0;
    c->last_line = 0;
    c->ordinal = 0;
    c->kind = SE_BOF;
    c->entry_index = 0;
    c->entry_flags = 0;
    c->block = -1;
}

void lt_cursor_set_eof(LtCursor* c) {
    int N = line_count();
    c->line = N + 5;
    c->last_line = N + 5;
    c->ordinal = 0;
    c->kind = SE_EOF;
    c->entry_index = 0;
    c->entry_flags = 0;
    c->block = -1;
}

void lt_cursor_walk(LtCursor* c, int direction, bool directives) {
    if (c == nullptr) return;
    if (direction == LT_WALK_BACKWARD)
        walk_backward(c, directives);
    else
        walk_forward(c, directives);
}

void lt_cursor_next_entity(LtCursor* c) { lt_cursor_walk(c, LT_WALK_FORWARD, false); }

void lt_cursor_prev_entity(LtCursor* c) { lt_cursor_walk(c, LT_WALK_BACKWARD, false); }

void lt_cursor_skip_directives_forward(LtCursor* c) {
    do {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
    } while (c->kind != SE_EOF && c->kind != 0 && c->kind < 18);
}

std::uint16_t lt_cursor_to_next_branch_directive(LtCursor* c) {
    int N = line_count();
    if (N < 0) return 0;
    int start = (c->line > N) ? N : c->line + 1;
    int depth = 0;
    for (int line = start; line <= N; ++line) {
        if (!is_stmt_line(line)) continue;
        int bi = lt_block_index_of_line(line);
        if (bi < 0) continue;
        int i = first_start_from(lt_block_at(bi), lv(line));
        if (i < 0) continue;
        int kind = lt_block_at(bi)->entries[i].kind;
        if (kind >= LT_CC_IF && kind <= LT_CC_IFNDEF) {
            ++depth;
        } else if ((kind == LT_CC_ELIF || kind == LT_CC_ELSE) && depth == 0) {
            *c = g_empty_lt_cursor;
            place(c, line, lt_statement_last_line(line), 1, bi, i);
            return 1;
        } else if (kind == LT_CC_ENDIF) {
            if (depth <= 0) {
                *c = g_empty_lt_cursor;
                place(c, line, lt_statement_last_line(line), 1, bi, i);
                return 1;
            }
            --depth;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Line queries
// ---------------------------------------------------------------------------

int lt_statement_last_line(int line) {
    int N = line_count();
    int last = line;
    while (last + 1 <= N && lv(last + 1) == LT_CONT_ENTITY) ++last;
    return last;
}

std::uint16_t lt_next_statement_lines(int line, int* first, int* last) {
    int N = line_count();
    for (int l = (line < 0 ? 0 : line + 1); l <= N; ++l) {
        if (!is_stmt_line(l)) continue;
        *first = l;
        *last = lt_statement_last_line(l);
        return 1;
    }
    return 0;
}

std::uint16_t lt_prev_statement_lines(int line, int* first, int* last) {
    if (line <= 0) return 0;
    int N = line_count();
    if (line > N + 1) line = N + 1;
    for (int l = line - 1; l >= 0; --l) {
        if (!is_stmt_line(l)) continue;
        *first = l;
        *last = lt_statement_last_line(l);
        return 1;
    }
    return 0;
}

std::uint16_t lt_statement_lines(int line, int* first, int* last) {
    int N = line_count();
    if (line < 0 || line > N) return 0;
    int v = lv(line);
    if (is_marker(v)) return 0;
    int S = owner_line(line);
    if (!is_stmt_line(S)) return 0;
    *first = S;
    *last = lt_statement_last_line(line);
    return 1;
}

int lt_ae_statement_first_line(const LtCursor* c) {
    if ((c->entry_flags & LTF_AE_STATEMENT) == 0 || (c->entry_flags & LTF_AE_MODE) != 0) return c->line;
    LtCursor p = *c;
    do {
        lt_cursor_walk(&p, LT_WALK_BACKWARD, true);
    } while (p.kind != SE_BOF && ((p.kind >= 1 && p.kind <= 17) || (p.entry_flags & 0x2000) != 0));
    int floor = (p.kind == SE_BOF) ? -1 : p.last_line;
    for (int l = c->last_line; l > floor; --l)
        if (lv(l) == LT_AE_START) return l;
    return (p.kind == SE_BOF) ? c->line : p.line;
}

std::uint16_t lt_statement_lines_at(int line, int* first, int* last) {
    int N = line_count();
    if (line < 0 || line > N) return 0;
    int v = lv(line);
    if (v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE) return 0;
    if (v == LT_AE_START || v == LT_AE_CONT_ENTITY) {
        int start = line;
        while (start > 0 && lv(start) != LT_AE_START) --start;
        LtCursor c = g_empty_lt_cursor;
        c.line = start;
        do {
            lt_cursor_walk(&c, LT_WALK_FORWARD, true);
        } while (c.kind >= 1 && c.kind <= 17);
        if (c.kind == SE_EOF) return 0;
        *first = start;
        *last = c.last_line;
        return 1;
    }
    int S = owner_line(line);
    if (!is_stmt_line(S)) return 0;
    int f = S;
    int bi = lt_block_index_of_line(S);
    if (bi >= 0) {
        int i = first_start_from(lt_block_at(bi), lv(S));
        if (i > 0 && (lt_block_at(bi)->entries[i].flags & LTF_AE_STATEMENT) != 0) {
            LtCursor c = g_empty_lt_cursor;
            place(&c, S, lt_statement_last_line(S), 1, bi, i);
            f = lt_ae_statement_first_line(&c);
        }
    }
    *first = f;
    *last = lt_statement_last_line(line);
    return 1;
}

std::uint16_t lt_ae_statement_lines(int line, int* first, int* last) {
    int from = line;
    int block_first = 0, block_end = 0;
    auto* after = lt_nav_hooks().line_after_conditional_block;
    if (after != nullptr && after(line, &block_first, &block_end) == 1) {
        from = block_first - 1;
    } else {
        int v = lv(line);
        if (v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE) return 0;
    }
    int v = lv(from);
    LtCursor c = g_empty_lt_cursor;
    c.line = from;
    lt_cursor_walk(&c, LT_WALK_FORWARD, true);
    if (v == LT_AE_START || v == LT_AE_CONT_ENTITY || (c.kind != SE_EOF && (c.entry_flags & LTF_AE_STATEMENT) != 0)) {
        int f = 0, l = 0;
        if (lt_statement_lines_at(from, &f, &l) == 0) return 0;
        *first = f;
        *last = l;
        return 1;
    }
    while (c.kind >= 1 && c.kind <= 17) lt_cursor_walk(&c, LT_WALK_FORWARD, true);
    if (c.kind == SE_EOF || (c.entry_flags & LTF_AE_STATEMENT) == 0) return 0;
    int f = lt_ae_statement_first_line(&c);
    if (line < f || line > c.last_line) return 0;
    *first = f;
    *last = c.last_line;
    return 1;
}

int lt_resolve_ae_line(FileRecord* f, int line, int* out_line) {
    FileRecord* saved = g_current_file;
    g_current_file = f;
    int v = lv(line);
    int result = v;
    *out_line = line;
    if (v == LT_AE_START || v == LT_AE_CONT_ENTITY) {
        int start = line;
        while (start > 0 && lv(start) != LT_AE_START) --start;
        LtCursor c = g_empty_lt_cursor;
        c.line = start;
        do {
            lt_cursor_walk(&c, LT_WALK_FORWARD, true);
        } while (c.kind >= 1 && c.kind <= 17);
        if (c.kind != SE_EOF) {
            *out_line = c.line;
            result = c.entry_index;
        }
    }
    g_current_file = saved;
    return result;
}

// ---------------------------------------------------------------------------
// Entry queries
// ---------------------------------------------------------------------------

LtEntry* lt_first_entry_of_line(FileRecord* f, int line) {
    if (f == nullptr || f->line_index == nullptr) return nullptr;
    FileRecord* saved = g_current_file;
    g_current_file = f;
    LtEntry* result = nullptr;
    if (line >= 0 && line <= line_count() && !is_marker(lv(line))) {
        int S = owner_line(line);
        int bi = lt_block_index_of_line(S);
        if (is_stmt_line(S) && bi >= 0 && lv(S) < lt_block_at(bi)->used) result = &lt_block_at(bi)->entries[lv(S)];
    }
    g_current_file = saved;
    return result;
}

namespace {

// From the entity start `i` of a chain to the end of its last entity. The
// end of the last entity followed by another is noted as the resume point.
int statement_end_from(LtBlock* block, int first, int i, bool note) {
    int passed = -1;
    int result = 0;
    while (true) {
        int end = past_entity(block, i);
        if (end > block->used) end = block->used;
        if ((block->entries[i].flags & LTF_MORE_ON_LINE) == 0) {
            result = end;
            break;
        }
        int next = first_start_from(block, end);
        if (next < 0) {
            result = end;
            break;
        }
        passed = end;
        i = next;
    }
    if (note && passed > 0) lt_chain_note(LT_CHAIN_STATEMENT_END, block, first, passed, 0);
    return result;
}

int statement_end_full(LtBlock* block, int first, bool note) {
    int i = first_start_from(block, first);
    if (i < 0) return (first > 0 && first <= block->used) ? first : -1;
    return statement_end_from(block, first, i, note);
}

}  // namespace

int lt_statement_end_index(int line, LtBlock* block) {
    if (block == nullptr) return -1;
    int first = lv(owner_line(line));
    int word = 0;
    int at = lt_chain_resume(LT_CHAIN_STATEMENT_END, block, first, &word);
    if (at < 0) return statement_end_full(block, first, true);
    // The walk stood at `at` as the end of an entity followed by another.
    int i = first_start_from(block, at);
    int result = (i < 0) ? at : statement_end_from(block, first, i, true);
    if (g_chain_checking) lt_chain_count_check(statement_end_full(block, first, false) == result);
    return result;
}

LtEntry* lt_statement_end_entry(int line, LtBlock* block) {
    int i = lt_statement_end_index(line, block);
    return (i < 0) ? nullptr : &block->entries[i];
}

LtEntry* lt_last_entity_of_statement(int line, LtBlock* block, int* count) {
    if (block == nullptr) return nullptr;
    int S = owner_line(line);
    if (!is_stmt_line(S)) return nullptr;
    int n = 0;
    int i = chain_last_start(block, lv(S), &n, true);
    if (i < 0) return nullptr;
    if (count != nullptr) *count = n;
    return &block->entries[i];
}

int lt_statement_entity_count(int line) {
    int S = owner_line(line);
    int bi = lt_block_index_of_line(S);
    if (bi < 0 || !is_stmt_line(S)) return 0;
    int n = 0;
    return (lt_last_entity_of_statement(S, lt_block_at(bi), &n) != nullptr) ? n : 0;
}

int lt_entity_start_entry(const LtBlock* block, int index) {
    if (block == nullptr) return -1;
    for (int i = index; i >= 1; --i) {
        const LtEntry& e = block->entries[i];
        if ((e.flags & LTF_START) != 0 || e.kind == LT_MACRO_CALL_TOKEN) return i;
    }
    return -1;
}

int lt_entity_end_entry(const LtBlock* block, int index) {
    if (block == nullptr) return -1;
    int i = first_start_from(block, index < 1 ? 1 : index);
    if (i < 0) return block->used;
    int end = past_entity(block, i);
    return end > block->used ? block->used : end;
}

int lt_nth_entity_index(int n, const LtBlock* block, int start, bool follow) {
    if (n <= 0 || block == nullptr || start < 1) return -1;
    int counted = 0;
    int i = start;
    while (i < block->used) {
        const LtEntry& e = block->entries[i];
        if ((e.flags & LTF_START) == 0) {
            i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
            continue;
        }
        ++counted;
        if (counted == n) {
            if (!follow) return i;
            return (e.flags & LTF_MORE_ON_LINE) != 0 ? past_entity(block, i) : -1;
        }
        i = past_entity(block, i);
    }
    return (counted == n - 1) ? block->used : -1;
}

int lt_entity_ordinal(int line, int entry_index, int block_index) {
    const LtBlock* b = lt_block_at(block_index);
    if (b == nullptr) return 1;
    int n = 0;
    int i = lv(owner_line(line));
    while (i > 0 && i <= entry_index && i < b->used) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) {
            ++n;
            i = past_entity(b, i);
        } else {
            i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
        }
    }
    return n == 0 ? 1 : n;
}

int lt_line_of_entry(int block_index, int entry_index) {
    const LtBlock* b = lt_block_at(block_index);
    if (b == nullptr) return -1;
    int F = b->first_line;
    int T = b->last_line;
    int N = line_count();
    if (T > N) T = N;
    if (T < 0 || entry_index > b->used || T < F) return -1;
    int t = T;
    while (t >= F && !is_stmt_line(t)) --t;
    if (t < F) return -1;
    if (entry_index >= lv(t)) return t;
    // Binary search of the statement lines F..t for the greatest first index
    // not above the entry.
    int lo = F, hi = t, best = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int probe = mid;
        while (probe >= lo && !is_stmt_line(probe)) --probe;
        if (probe < lo) {
            lo = mid + 1;
            continue;
        }
        int v = lv(probe);
        if (v == entry_index) return probe;
        if (v < entry_index) {
            best = probe;
            lo = mid + 1;
        } else {
            hi = probe - 1;
        }
    }
    return best;
}

int lt_line_entity_count(int line) {
    DbUpdateServices& up = db_services().update;
    if (up.range_reparse != nullptr && up.range_reparse() != 0) return 1;
    if (db_update_mode() && up.current_line != nullptr && up.current_line() == line) {
        auto* construct = db_services().format.construct_active;
        if (construct == nullptr || construct() == 0) return 1;
    }
    int first = 0, last = 0;
    if (lt_statement_lines(line, &first, &last) == 0) return 1;
    return 1 + lt_statement_entity_count(first);
}

// ---------------------------------------------------------------------------
// File-wide queries
// ---------------------------------------------------------------------------

int lt_count_statements(FileRecord* f) {
    if (f == nullptr || f->line_index == nullptr || f->lt_blocks == nullptr) return 0;
    int saved = db_current_file_index();
    FileRecord* saved_ptr = g_current_file;
    g_current_file = f;
    int count = 0;
    int first = 0, last = line_count();
    int first_block = 0, last_block = 0;
    auto* trim = lt_nav_hooks().trim_range_to_blocks;
    if (trim != nullptr && trim(&first, &last, &first_block, &last_block) == 1) {
        for (int bi = first_block; bi <= last_block; ++bi) {
            const LtBlock* b = lt_block_at(bi);
            if (b == nullptr) break;
            int i = (bi == first_block) ? lv(first) : 1;
            int end = b->used;
            if (bi == last_block) {
                int e = lt_statement_end_index(last, const_cast<LtBlock*>(b));
                if (e >= 0 && e < end) end = e;
            }
            while (i > 0 && i < end) {
                const LtEntry& e = b->entries[i];
                if (e.kind == LINE_TKN_HOLE && e.value > 0) {
                    i += e.value;
                    continue;
                }
                if ((e.flags & LTF_START) == 0) {
                    ++i;
                    continue;
                }
                if (e.kind < 46 || e.kind > 49) ++count;
                if ((e.flags & LTF_MACRO_GROUP) != 0) {
                    // One macro call producing several statements counts once.
                    int j = past_entity(b, i);
                    std::uint32_t fl = e.flags;
                    while ((fl & LTF_MORE_ON_LINE) != 0 && j < end) {
                        int next = first_start_from(b, j);
                        if (next < 0 || next >= end) break;
                        const LtEntry& n = b->entries[next];
                        if ((n.flags & LTF_MACRO_GROUP) == 0) break;
                        fl = n.flags;
                        j = past_entity(b, next);
                    }
                    i = j;
                    continue;
                }
                i = past_entity(b, i);
            }
        }
    }
    if (saved > 0)
        db_set_current_file_index(saved);
    else
        g_current_file = saved_ptr;
    return count;
}

bool lt_line_has_code(FileRecord* f, int line) {
    if (f == nullptr || f->line_index == nullptr) return false;
    FileRecord* saved = g_current_file;
    g_current_file = f;
    bool result = false;
    int v = lv(line);
    if (v == LT_AE_START || v == LT_AE_CONT_ENTITY) {
        result = true;
    } else if (v != LPA_BLANK_LINE && v != LPA_COMMENT_LINE) {
        int S = owner_line(line);
        int bi = lt_block_index_of_line(S);
        if (bi >= 0 && is_stmt_line(S)) {
            const LtBlock* b = lt_block_at(bi);
            int i = lv(S);
            while (i > 0 && i < b->used && b->entries[i].kind == LT_MACRO_CALL_TOKEN) ++i;
            if (i > 0 && i < b->used) result = (b->entries[i].flags & (LTF_AE_STATEMENT | 0x20)) != 0;
        }
    }
    g_current_file = saved;
    return result;
}

void lt_set_line_index_range(int first, int last, int value) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_index == nullptr || f->line_index->lines == nullptr) return;
    LineIndex* li = f->line_index;
    int lo = first < 0 ? 0 : first;
    int hi = last > li->capacity ? li->capacity : last;
    ++g_line_marker_serial;
    for (int l = lo; l <= hi; ++l) li->lines[l] = value;
    if (value != LT_CONT_ENTITY || f->object_lists == nullptr) return;
    for (int i = OL_FIRST_COLLECTED; i < f->list_count; ++i) {
        ObjectList& ol = f->object_lists[i];
        if ((ol.flags & OLF_NOT_COLLECTED) != 0) continue;
        if (ol.last_line == first) {
            ol.last_line = last + 1;
            olx_lines_changed(f, i);
        }
        if (ol.next_line == first) ol.next_line = last + 1;
    }
}

// ---------------------------------------------------------------------------
// Statement tests
// ---------------------------------------------------------------------------

std::uint16_t lt_kind_in_list(int kind, const std::uint16_t* kinds) {
    if (kinds == nullptr) return 0;
    for (; *kinds != 0; ++kinds)
        if (*kinds == kind) return 1;
    return 0;
}

std::uint16_t lt_entity_declares_plain_object(int line, int ordinal) {
    int S = owner_line(line);
    if (!is_stmt_line(S)) return 0;
    int bi = -1;
    int i = nth_start_of_line(S, ordinal, &bi);
    if (i < 0) return 0;
    const LtBlock* b = lt_block_at(bi);
    int end = past_entity(b, i);
    if (end > b->used) end = b->used;
    for (int j = i; j < end; ++j) {
        const LtEntry& e = b->entries[j];
        if (e.kind != LT_DECLARED_OBJ || (e.flags & 0x100) == 0) continue;
        const TokenRecord* r = tkn_get_record(g_current_file, e.value);
        if (r != nullptr && (r->attributes & 0x04) == 0) return 1;
    }
    return 0;
}

int lt_entity_declared_object_value(int* value, const LtBlock* block, int first, int end) {
    int result = -1;
    if (block != nullptr) {
        if (end > block->used) end = block->used;
        for (int i = (first < 1 ? 1 : first); i < end; ++i) {
            const LtEntry& e = block->entries[i];
            if (e.kind != LT_DECLARED_OBJ) continue;
            const TokenRecord* r = tkn_get_record(g_current_file, e.value);
            if (r == nullptr || (r->flags & TKF_HAS_FUNCTION) != 0) continue;
            int j = i - 1;
            while (j >= first && j >= 1 && block->entries[j].kind >= LT_FIRST_CRLN_KIND &&
                   block->entries[j].kind <= LT_KIND_LAST)
                --j;
            if (j >= 1 && j >= first && block->entries[j].kind != 20) result = block->entries[j].value;
            break;
        }
    }
    if (value != nullptr) *value = result;
    return result;
}

std::uint16_t lt_prev_statement_with_kinds(const std::uint16_t* kinds, int line, int enable, LtCursor* out) {
    int first = 0, last = 0;
    if (line < 0) line = 0;
    if (lt_prev_statement_lines(line, &first, &last) == 0) {
        *out = g_empty_lt_cursor;
        out->line = line;
        out->kind = SE_BOF;
        return 0;
    }
    if (enable <= 0) return 0;
    LtCursor c = g_empty_lt_cursor;
    if (lt_statement_has_entity_kind(first, kinds, &c) != 0) {
        c.line = first;
        c.last_line = last;
        *out = c;
        return 1;
    }
    *out = g_empty_lt_cursor;
    out->line = first;
    out->last_line = last;
    out->kind = 0;
    return 0;
}

std::uint16_t lt_find_prev_statement_with_kinds(const std::uint16_t* kinds, int line, int enable, LtCursor* out) {
    FileRecord* f = g_current_file;
    if (f != nullptr && (f->format_flags & 0x11) != 0) return 0;
    return lt_prev_statement_with_kinds(kinds, line, enable, out);
}

std::uint16_t lt_find_prev_function_decl(int line, int limit, LtCursor* out) {
    int L = line;
    for (int pass = 0; pass < limit; ++pass) {
        int first = 0, last = 0;
        if (lt_prev_statement_lines(L, &first, &last) == 0) {
            *out = g_empty_lt_cursor;
            out->line = line;
            out->kind = SE_BOF;
            return 0;
        }
        int bi = lt_block_index_of_line(first);
        const LtBlock* b = lt_block_at(bi);
        if (b != nullptr) {
            int i = first_start_from(b, lv(first));
            while (i > 0) {
                const LtEntry& s = b->entries[i];
                int end = past_entity(b, i);
                if (end > b->used) end = b->used;
                if (s.kind == 20) {
                    for (int j = i + 1; j < end; ++j) {
                        const LtEntry& e = b->entries[j];
                        if (e.kind != LT_DECLARED_OBJ) continue;
                        const TokenRecord* r = tkn_get_record(g_current_file, e.value);
                        if (r != nullptr && r->data_type == DT_FN_RETNG) {
                            *out = g_empty_lt_cursor;
                            out->line = first;
                            out->last_line = last;
                            out->kind = 20;
                            out->entry_flags = s.flags;
                            out->ordinal = 0;
                            return 1;
                        }
                    }
                }
                if ((s.flags & LTF_MORE_ON_LINE) == 0) break;
                i = first_start_from(b, end);
            }
        }
        L = first;
    }
    return 0;
}

std::uint16_t lt_statement_has_entity_kind(int line, const std::uint16_t* kinds, LtCursor* out) {
    int S = owner_line(line);
    int bi = lt_block_index_of_line(S);
    LtBlock* b = lt_block_at(bi);
    if (b == nullptr || !is_stmt_line(S)) return 0;
    int end = lt_statement_end_index(S, b);
    int i = first_start_from(b, lv(S));
    int ordinal = 0;
    while (i > 0 && i < end) {
        const LtEntry& e = b->entries[i];
        ++ordinal;
        out->ordinal = ordinal;
        out->kind = e.kind;
        out->entry_flags = e.flags;
        out->entry_index = i;
        out->block = bi;
        if (e.kind == LT_DEF_1_INCMPLT || e.kind == LT_DEF_2_INCMPLT) return 0;
        if (lt_kind_in_list(e.kind, kinds) != 0) return 1;
        i = first_start_from(b, past_entity(b, i));
    }
    return 0;
}

int lt_line_value(int line) { return lv(line); }

int lt_first_statement_of_line(int line, int* block_index) {
    if (!is_stmt_line(line)) return -1;
    int bi = lt_block_index_of_line(line);
    if (bi < 0) return -1;
    int i = first_start_from(lt_block_at(bi), lv(line));
    if (i > 0 && block_index != nullptr) *block_index = bi;
    return i;
}

void lt_cursor_place(LtCursor* c, int line, int last_line, int ordinal, int block_index, int entry_index) {
    place(c, line, last_line, ordinal, block_index, entry_index);
}

std::uint16_t lt_cursor_on_entity(LtCursor* c, int line, int ordinal) {
    int N = line_count();
    if (c == nullptr || N < 0 || line < 0 || line > N || ordinal < 1) return 0;
    int S = owner_line(line);
    if (!is_stmt_line(S)) return 0;
    int bi = -1;
    int i = nth_start_of_line(S, ordinal, &bi);
    if (i <= 0) return 0;
    place(c, S, lt_statement_last_line(S), ordinal, bi, i);
    return 1;
}

std::uint16_t lt_line_outside_function(int line) {
    auto* find = lt_nav_hooks().find_enclosing_function;
    if (find == nullptr) return 1;
    return find(line, 0) < 0 ? 1 : 0;
}

std::uint16_t lt_struct_decl_outside_component_list(const LtCursor* c) {
    auto* scan = lt_nav_hooks().scan_statement_kind;
    if (scan == nullptr || c == nullptr) return 1;
    // A plain query (mode 0): the owner found on the way keeps its extent (a
    // write-back would end a function body list before it at the header).
    return scan(c, LT_STRUCT_DCLN, 0) != ComponntLst ? 1 : 0;
}
