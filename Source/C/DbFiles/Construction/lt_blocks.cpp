#include "lt_blocks.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"

namespace {

constexpr int kSpillAt = 16000;
constexpr int kSpillMax = 12000;
constexpr int kSplitAt = 8000;

LtBlockTable* table() {
    FileRecord* f = g_current_file;
    return (f != nullptr) ? f->lt_blocks : nullptr;
}

LineIndex* lindex() {
    FileRecord* f = g_current_file;
    return (f != nullptr) ? f->line_index : nullptr;
}

LtBlock* blk(int i) {
    LtBlockTable* t = table();
    return (t != nullptr && i >= 0 && i < t->count) ? &t->blocks[i] : nullptr;
}

int line_count() {
    LineIndex* li = lindex();
    return (li != nullptr) ? li->line_count : -1;
}

int lv(int line) {
    LineIndex* li = lindex();
    if (li == nullptr || line < 0 || line > li->capacity) return 0;
    return li->lines[line];
}

void set_lv(int line, int value) {
    LineIndex* li = lindex();
    if (li != nullptr && line >= 0 && line <= li->capacity) {
        lt_note_line_value(li->lines[line], value);
        li->lines[line] = value;
    }
}

bool is_hole(const LtEntry& e) { return e.kind == LINE_TKN_HOLE && e.flags == 0; }

void raise_error(int error_id, int operation) {
    g_error_in_id = operation;
    err_fail(error_id, ERR_SEV_FAIL, 0);
}

LtSlot no_slot() { return {nullptr, -1, -1}; }

LtSlot slot_at(int b, int index) { return {&blk(b)->entries[index], b, index}; }

void zero_entries(LtBlock* b, int from, int n) {
    if (n > 0) std::memset(&b->entries[from], 0, sizeof(LtEntry) * static_cast<std::size_t>(n));
}

// Adds `delta` to the positive values of lines first..last (up to the
// index's line count and capacity): lv/set_lv over the array in one pass.
void add_to_positive_values(int first, int last, int delta) {
    LineIndex* li = lindex();
    if (li == nullptr) return;
    last = std::min({last, li->line_count, li->capacity});
    std::int32_t* lines = li->lines;
    int l = std::max(first, 0);
#if defined(__SSE2__)
    // A positive value that grows stays a line with entries: nothing to
    // note, and four values are moved at a time.
    if (delta > 0) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i add = _mm_set1_epi32(delta);
        for (; last - l >= 3; l += 4) {
            auto* p = reinterpret_cast<__m128i*>(lines + l);
            __m128i v = _mm_loadu_si128(p);
            _mm_storeu_si128(p, _mm_add_epi32(v, _mm_and_si128(_mm_cmpgt_epi32(v, zero), add)));
        }
    }
#endif
    for (; l <= last; ++l) {
        std::int32_t v = lines[l];
        if (v <= 0) continue;
        lt_note_line_value(v, v + delta);
        lines[l] = v + delta;
    }
}

// Adds `delta` to the positive LineIndex values of lines first..last.
void shift_line_values(int first, int last, int delta) { add_to_positive_values(first, last, delta); }

// Lines w..last get (old value - base + offset), positive values only.
void rebase_line_values(int w, int last, int base, int offset) { add_to_positive_values(w, last, offset - base); }

// The first of lines[lo..hi] that is at least `threshold` (>= 1), or -1. A
// block spans thousands of lines: sixteen values are compared at a time.
int first_at_least(const std::int32_t* lines, int lo, int hi, int threshold) {
    int l = lo;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi32(threshold - 1);
    for (; hi - l >= 15; l += 16) {
        const auto* p = reinterpret_cast<const __m128i*>(lines + l);
        __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(p), below);
        __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(p + 1), below);
        __m128i c = _mm_cmpgt_epi32(_mm_loadu_si128(p + 2), below);
        __m128i d = _mm_cmpgt_epi32(_mm_loadu_si128(p + 3), below);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    }
#endif
    for (; l <= hi; ++l)
        if (lines[l] >= threshold) return l;
    return -1;
}

// Grows block `b` to `cap` entries when it holds fewer (capped by the spill
// limit unless `unbounded`).
bool ensure_capacity(int b, int cap) {
    if (blk(b)->capacity >= cap) return true;
    return lt_grow_block(b, cap) == 1;
}

}  // namespace

int lt_block_index(const LtBlock* block) {
    LtBlockTable* t = table();
    if (t == nullptr || block == nullptr) return -1;
    if (block < &t->blocks[0] || block >= &t->blocks[t->count]) return -1;
    return static_cast<int>(block - &t->blocks[0]);
}

namespace {

// Whether the current file's block ranges are in order: every block holds at
// least one line and ends before the next one starts. Then the one block
// holding a line is the first, and bisection finds it. The answer is kept
// for the table, its serial (allocation, load, release) and the count of
// range changes made here, bumped after each change; lt_absorb_blocks_within
// alone changes ranges without counting, as it keeps them in order (it
// widens a block up to the start of the next, removing or trimming what it
// reaches).
struct RangeOrder {
    const FileRecord* file = nullptr;
    const LtBlockTable* table = nullptr;
    std::uint32_t serial = 0;
    std::uint32_t changes = 0;
    bool known = false;
    bool ordered = false;
};
RangeOrder g_range_order;
std::uint32_t g_range_changes = 0;

bool ranges_in_order(const LtBlockTable* t) {
    const FileRecord* f = g_current_file;
    RangeOrder& o = g_range_order;
    if (o.known && o.file == f && o.table == t && o.serial == g_lt_block_serial && o.changes == g_range_changes)
        return o.ordered;
    bool ordered = t->count > 0;
    for (int i = 0; ordered && i < t->count; ++i) {
        const LtBlock& b = t->blocks[i];
        if (b.first_line > b.last_line || (i > 0 && t->blocks[i - 1].last_line >= b.first_line)) ordered = false;
    }
    o = {f, t, g_lt_block_serial, g_range_changes, true, ordered};
    return ordered;
}

// The first block whose lines hold `line`, or -1. Most lines asked for lie in
// the last blocks: four blocks are tested at a time.
int first_block_holding_scan(const LtBlockTable* t, int line) {
    const LtBlock* b = t->blocks;
    const int n = t->count;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        bool h0 = (b[i].first_line <= line) & (line <= b[i].last_line);
        bool h1 = (b[i + 1].first_line <= line) & (line <= b[i + 1].last_line);
        bool h2 = (b[i + 2].first_line <= line) & (line <= b[i + 2].last_line);
        bool h3 = (b[i + 3].first_line <= line) & (line <= b[i + 3].last_line);
        if (h0 | h1 | h2 | h3) break;
    }
    for (; i < n; ++i)
        if (b[i].first_line <= line && line <= b[i].last_line) return i;
    return -1;
}

int first_block_holding(const LtBlockTable* t, int line) {
    if (!ranges_in_order(t)) return first_block_holding_scan(t, line);
    // The last block starting at or before the line.
    const LtBlock* b = t->blocks;
    int lo = 0, hi = t->count - 1, k = -1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (b[mid].first_line <= line) {
            k = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return (k >= 0 && line <= b[k].last_line) ? k : -1;
}

// For a line past the last block's lines (ranges in order, no edit region
// open): the block that the walk to the previous entity leads to, when it
// can be told without the walk; -1 otherwise. The walk passes the marker
// lines below the line (below its owner line when the line lies within the
// line count) and stops at the owner S of the first other line: at S when
// S's chain has a last start, else at the start of the file, which for such
// a line means the last block. So the last block it is when S lies in it or
// in no block, or when no such line comes.
int previous_entity_block(const LtBlockTable* t, int line) {
    if (t->count < 1 || line < 1 || !ranges_in_order(t)) return -1;
    const int last = t->count - 1;
    const LtBlock& lb = t->blocks[last];
    if (line <= lb.last_line) return -1;
    std::int32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    if (db_edit_region(&r0, &r1, &r2, &r3)) return -1;
    const LineIndex* li = lindex();
    if (li == nullptr || li->lines == nullptr || li->line_count < 0) return -1;
    const int n = li->line_count;
    // The walk's reading: no entry outside 0..N.
    auto value = [li, n](int l) { return (l < 0 || l > n || l > li->capacity) ? 0 : li->lines[l]; };
    auto owner = [&value](int l) {
        while (l > 0 && value(l) == LT_CONT_ENTITY) --l;
        return l;
    };
    int top = n;
    if (line <= n) {
        int from = owner(line);
        if (from <= 0) return last;
        top = from - 1;
    }
    // Long marker runs are left to the walk, which remembers them.
    constexpr int kMaxPassed = 64;
    int l = top;
    for (int passed = 0; l >= 0 && lt_is_passed_marker(value(l)); --l)
        if (++passed > kMaxPassed) return -1;
    if (l < 0) return last;
    int s = owner(l);
    if (s >= lb.first_line && s <= lb.last_line) return last;
    return first_block_holding(t, s) < 0 ? last : -1;
}

}  // namespace

bool lt_block_ranges_in_order() {
    LtBlockTable* t = table();
    return t != nullptr && ranges_in_order(t);
}

int lt_first_block_holding_scan(int line) {
    LtBlockTable* t = table();
    return t != nullptr ? first_block_holding_scan(t, line) : -1;
}

LtBlock* lt_find_block_of_line(int line) {
    LtBlockTable* t = table();
    if (t == nullptr) return nullptr;
    int hit = first_block_holding(t, line);
    if (hit >= 0) return &t->blocks[hit];
    hit = previous_entity_block(t, line);
    if (hit >= 0) return &t->blocks[hit];
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    lt_cursor_prev_entity(&c);
    if (t->count == 0) return &t->blocks[0];
    if (c.kind == SE_BOF) {
        LtBlock* lastb = &t->blocks[t->count - 1];
        return (line >= lastb->last_line) ? lastb : &t->blocks[0];
    }
    hit = first_block_holding(t, c.line);
    return (hit >= 0) ? &t->blocks[hit] : nullptr;
}

LtBlock* lt_next_block(const LtBlock* block) {
    int i = lt_block_index(block);
    return (i < 0) ? nullptr : blk(i + 1);
}

int lt_grow_block(int b, int new_capacity) {
    LtBlock* block = blk(b);
    if (block == nullptr || new_capacity <= 0) {
        raise_error(DB_ERR_ALLOC, 549);
        return 0;
    }
    if (new_capacity <= block->capacity) return 1;
    std::size_t old_bytes = sizeof(LtEntry) * (static_cast<std::size_t>(block->capacity) + 1);
    void* p = db_zrealloc(block->entries, old_bytes, sizeof(LtEntry) * (static_cast<std::size_t>(new_capacity) + 1));
    if (p == nullptr) {
        raise_error(DB_ERR_ALLOC, 549);
        return 0;
    }
    block->entries = static_cast<LtEntry*>(p);
    block->capacity = new_capacity;
    return 1;
}

int lt_insert_block(int after_block, int capacity) {
    LtBlockTable* t = table();
    if (t == nullptr) {
        raise_error(DB_ERR_ALLOC, 550);
        return -1;
    }
    if (t->count >= LT_MAX_BLOCKS) {
        raise_error(LT_ERR_TOO_MANY_BLOCKS, 550);
        return -1;
    }
    if (capacity <= 0) {
        raise_error(DB_ERR_ALLOC, 550);
        return -1;
    }
    auto* entries = static_cast<LtEntry*>(db_zalloc(sizeof(LtEntry) * (static_cast<std::size_t>(capacity) + 1)));
    if (entries == nullptr) {
        raise_error(DB_ERR_ALLOC, 550);
        return -1;
    }
    int at = std::min(std::max(after_block + 1, 0), t->count);
    lt_chain_forget();
    for (int i = t->count; i > at; --i) t->blocks[i] = t->blocks[i - 1];
    t->blocks[at] = {0, 0, entries, 1, capacity};
    ++t->count;
    ++g_range_changes;
    return at;
}

int lt_absorb_blocks_within(int b, int last) {
    LtBlockTable* t = table();
    if (t == nullptr || b < 0 || b >= t->count) return 0;
    if (t->blocks[b].last_line < last) t->blocks[b].last_line = last;
    while (b + 1 < t->count && t->blocks[b + 1].first_line <= last) {
        lt_chain_forget();
        LtBlock& n = t->blocks[b + 1];
        if (n.last_line > last) {
            // Its lines up to `last` are continuation lines now; the entries
            // they had stay unreferenced at the block's front.
            n.first_line = last + 1;
            break;
        }
        db_free(n.entries);
        for (int i = b + 1; i + 1 < t->count; ++i) t->blocks[i] = t->blocks[i + 1];
        --t->count;
        t->blocks[t->count] = {0, 0, nullptr, 0, 0};
    }
    return 1;
}

int lt_line_at_entry(int b, int entry_index) {
    LtBlock* block = blk(b);
    if (block == nullptr) return -1;
    // The first line of the block whose first entry is at or past the entry;
    // else the last line with entries. Lines outside the index have none.
    LineIndex* li = lindex();
    if (li == nullptr || li->lines == nullptr) return block->first_line - 1;
    const std::int32_t* lines = li->lines;
    int lo = std::max(block->first_line, 0);
    int hi = std::min({block->last_line, li->line_count, li->capacity});
    const int threshold = std::max(entry_index, 1);
    int l = first_at_least(lines, lo, hi, threshold);
    if (l >= 0) return l;
    for (int l = hi; l >= lo; --l)
        if (lines[l] > 0) return l;
    return block->first_line - 1;
}

namespace {

// The walk of lt_line_entries_end from index i; the last index it passed
// after an entity followed by another goes to *passed.
int entries_end_from(const LtBlock* block, int i, int* passed) {
    while (i < block->used) {
        const LtEntry& e = block->entries[i];
        if ((e.flags & LTF_START) == 0) {
            ++i;
            continue;
        }
        i += (e.value > 0) ? e.value : 1;
        if ((e.flags & LTF_MORE_ON_LINE) == 0) break;
        *passed = i;
    }
    return (i > block->used) ? -1 : i;
}

}  // namespace

int lt_line_entries_end(int b, int line) {
    LtBlock* block = blk(b);
    if (block == nullptr) return -1;
    if (line > line_count()) return block->used;
    int l = line;
    while (l >= block->first_line && lv(l) <= 0) --l;
    if (l < block->first_line) return 1;
    int first = lv(l);
    int word = 0;
    int passed = -1;
    int at = lt_chain_resume(LT_CHAIN_ENTRIES_END, block, first, &word);
    int result = entries_end_from(block, at < 0 ? first : at, &passed);
    if (passed > 0) lt_chain_note(LT_CHAIN_ENTRIES_END, block, first, passed, 0);
    if (at >= 0 && lt_chain_checking()) {
        int ignored = -1;
        lt_chain_count_check(entries_end_from(block, first, &ignored) == result);
    }
    return result;
}

bool lt_take_hole(int b, int d, int n, int grow_mode) {
    LtBlock* block = blk(b);
    if (block == nullptr || d < 1 || d >= block->used || !is_hole(block->entries[d])) return false;
    lt_chain_touched(block, d);
    // Merge the run of holes that starts at d.
    int total = 0;
    int j = d;
    while (j < block->used && is_hole(block->entries[j])) {
        int len = (block->entries[j].value > 0) ? block->entries[j].value : 1;
        total += len;
        j += len;
    }
    if (j > block->used) {
        total -= j - block->used;
        j = block->used;
    }
    for (int k = d + 1; k < j; ++k) block->entries[k].value = 0;
    block->entries[d].value = total;
    if (j >= block->used) {
        zero_entries(block, d, block->used - d);
        block->used = d;
        if (d + n < block->capacity) {
            block->used = d + n;
        } else if (grow_mode != 0) {
            if (lt_grow_block(b, d + n) == 0) return false;
            block = blk(b);
            block->used = d + n;
        } else {
            return false;
        }
        zero_entries(block, d, n);
        return true;
    }
    if (n > total) return false;
    if (n < total) block->entries[d + n] = {LINE_TKN_HOLE, 0, total - n};
    zero_entries(block, d, n);
    return true;
}

LtSlot lt_reserve_entries(int line, int last_line, int n, int grow_mode) {
    LineIndex* li = lindex();
    if (li == nullptr || table() == nullptr || n <= 0) {
        raise_error(LT_ERR_BROKEN_CHAIN, 551);
        return no_slot();
    }
    while (last_line >= li->capacity) {
        db_grow_line_index(li);
        if (err_raised()) return no_slot();
    }
    if (line == li->line_count)
        while (line > 0 && lv(line) == LT_CONT_ENTITY) --line;
    int b = lt_block_index(lt_find_block_of_line(line));
    if (b < 0) {
        raise_error(LT_ERR_BROKEN_CHAIN, 551);
        return no_slot();
    }
    int d = lt_line_entries_end(b, line);
    if (d == -1) {
        raise_error(LT_ERR_BROKEN_CHAIN, 551);
        return no_slot();
    }
    LtBlock* block = blk(b);
    if (d < block->used && lt_take_hole(b, d, n, grow_mode)) return slot_at(b, d);
    if (err_raised()) return no_slot();
    block = blk(b);
    if (block->used + n >= block->capacity) {
        if (block->capacity + n + 150 >= kSpillAt) return lt_spill_block(b, line, last_line, d, n);
        int cap = block->capacity;
        if (lt_grow_block(b, cap + n + cap * 15 / 100 + 165) == 0) return no_slot();
        block = blk(b);
    }
    int old_used = block->used;
    lt_chain_touched(block, d);
    if (d < old_used) {
        int f = d;
        if (is_hole(block->entries[d])) f = d + std::max(block->entries[d].value, 1);
        int g = lt_line_at_entry(b, f);
        if (g < block->first_line) {
            raise_error(LT_ERR_BROKEN_CHAIN, 551);
            return no_slot();
        }
        std::memmove(&block->entries[d + n], &block->entries[d],
                     sizeof(LtEntry) * static_cast<std::size_t>(old_used - d));
        zero_entries(block, d, n);
        LtBlockTable* t = table();
        int last = block->last_line;
        if (b == t->count - 1) {
            // The last block: its last line counts only while it lies within
            // the line index and already points inside the block.
            int N = line_count();
            if (last <= N && last >= g && lv(last) >= old_used) {
                add_to_positive_values(g, last - 1, n);
            } else {
                add_to_positive_values(g, std::min(last, N), n);
            }
        } else {
            shift_line_values(g, last, n);
        }
    }
    block->used = old_used + n;
    return slot_at(b, d);
}

LtSlot lt_spill_block(int b, int L, int A, int d, int n) {
    LtBlock* B = blk(b);
    int h = (d < B->used && is_hole(B->entries[d])) ? std::max(B->entries[d].value, 1) : 0;
    int a = d + h;
    int own = (lv(L) > 0) ? d - lv(L) : 0;
    if (own < 0) own = 0;
    int used = B->used;
    int tail = used - a;
    int w = -1;
    int w_base = 0;
    if (a < used) {
        w = lt_line_at_entry(b, a);
        if (w < B->first_line) {
            raise_error(LT_ERR_BROKEN_CHAIN, 551);
            return no_slot();
        }
        w_base = lv(w);
    }
    LtBlock* N = blk(b + 1);
    // 1. The tail moves to the front of the next block.
    if (N != nullptr && d + n < B->capacity && tail > 0 && N->used + tail < kSpillMax) {
        lt_chain_forget();
        if (N->used + tail >= N->capacity) {
            int cap = (tail >= 4000) ? N->used + tail + 150 : N->used + 4000;
            if (!ensure_capacity(b + 1, std::min(cap, kSpillMax))) return no_slot();
            N = blk(b + 1);
            B = blk(b);
        }
        std::memmove(&N->entries[1 + tail], &N->entries[1], sizeof(LtEntry) * static_cast<std::size_t>(N->used - 1));
        shift_line_values(N->first_line, N->last_line, tail);
        std::memcpy(&N->entries[1], &B->entries[a], sizeof(LtEntry) * static_cast<std::size_t>(tail));
        zero_entries(B, a, tail);
        N->used += tail;
        rebase_line_values(w, B->last_line, w_base, 1);
        N->first_line = w;
        B->last_line = w - 1;
        ++g_range_changes;
        B->used = used - tail - h + n;
        zero_entries(B, d, h);
        zero_entries(B, d, n);
        return slot_at(b, d);
    }
    // 2. The line's own entries, the new room and the tail move to the front
    //    of the next block.
    int moved = own + tail + n;
    if (N != nullptr && d + n >= B->capacity && N->used + moved < kSpillMax) {
        lt_chain_forget();
        if (N->used + moved >= N->capacity) {
            int cap = (moved > 4000) ? N->used + moved + 150 : N->used + 4000;
            if (!ensure_capacity(b + 1, std::min(cap, kSpillMax))) return no_slot();
            N = blk(b + 1);
            B = blk(b);
        }
        std::memmove(&N->entries[1 + moved], &N->entries[1], sizeof(LtEntry) * static_cast<std::size_t>(N->used - 1));
        shift_line_values(N->first_line, N->last_line, moved);
        int start = d - own;
        if (own > 0) std::memcpy(&N->entries[1], &B->entries[start], sizeof(LtEntry) * static_cast<std::size_t>(own));
        zero_entries(N, 1 + own, n);
        if (tail > 0)
            std::memcpy(&N->entries[1 + own + n], &B->entries[a], sizeof(LtEntry) * static_cast<std::size_t>(tail));
        zero_entries(B, start, used - start);
        N->used += moved;
        if (own > 0) set_lv(L, 1);
        if (w >= 0) rebase_line_values(w, B->last_line, w_base, own + n + 1);
        N->first_line = L;
        B->last_line = L - 1;
        ++g_range_changes;
        B->used = used - own - tail - h;
        return slot_at(b + 1, own + 1);
    }
    // 3. A new block after this one, or a split when too much would move.
    if (moved > kSplitAt) return lt_split_block(b, n, L, A);
    lt_chain_forget();
    int nb = lt_insert_block(b, std::min(moved + 150, kSpillMax));
    if (nb < 0) return no_slot();
    B = blk(b);
    LtBlock* NB = blk(nb);
    int start = d - own;
    if (own > 0) std::memcpy(&NB->entries[1], &B->entries[start], sizeof(LtEntry) * static_cast<std::size_t>(own));
    if (tail > 0)
        std::memcpy(&NB->entries[1 + own + n], &B->entries[a], sizeof(LtEntry) * static_cast<std::size_t>(tail));
    zero_entries(B, start, used - start);
    if (own > 0) set_lv(L, 1);
    if (w >= 0) rebase_line_values(w, B->last_line, w_base, own + n + 1);
    NB->first_line = L;
    NB->last_line = std::max(A, B->last_line);
    NB->used = 1 + moved;
    B->used = used + n - moved - h;
    B->last_line = L - 1;
    ++g_range_changes;
    return slot_at(nb, own + 1);
}

LtSlot lt_split_block(int b, int n, int L, int A) {
    LtBlock* B = blk(b);
    int s = lt_line_at_entry(b, kSplitAt);
    if (s < B->first_line) {
        raise_error(LT_ERR_BROKEN_CHAIN, 551);
        return no_slot();
    }
    if (s == B->first_line) {
        // A single line with entries: the block grows without limit.
        int old_used = B->used;
        if (lt_grow_block(b, old_used + n) == 0) return no_slot();
        B = blk(b);
        lt_chain_touched(B, old_used);
        zero_entries(B, old_used, n);
        B->used = old_used + n;
        return slot_at(b, old_used);
    }
    int from = lv(s);
    int count = B->used - from;
    lt_chain_forget();
    int nb = lt_insert_block(b, count + n + 150);
    if (nb < 0) return no_slot();
    B = blk(b);
    LtBlock* NB = blk(nb);
    std::memcpy(&NB->entries[1], &B->entries[from], sizeof(LtEntry) * static_cast<std::size_t>(count));
    zero_entries(B, from, count);
    rebase_line_values(s, B->last_line, from, 1);
    NB->first_line = s;
    NB->last_line = B->last_line;
    NB->used = 1 + count;
    B->last_line = s - 1;
    B->used = from;
    ++g_range_changes;
    return lt_reserve_entries(L, A, n, 0);
}

int lt_trim_range_to_blocks(int* first, int* last, int* first_block, int* last_block) {
    int N = line_count();
    if (N < 0) return 0;
    int lo = *first;
    int hi = std::min(*last, N);
    if (lo < 0) lo = 0;
    while (lo > 0 && lv(lo) == LT_CONT_ENTITY) --lo;
    while (lo <= hi && lv(lo) <= 0) ++lo;
    if (lo > hi) return 0;
    while (hi > lo && lv(hi) <= 0) --hi;
    *first = lo;
    *last = hi;
    *first_block = lt_block_index(lt_find_block_of_line(lo));
    *last_block = lt_block_index(lt_find_block_of_line(hi));
    return 1;
}

// ---------------------------------------------------------------------------
// Holes
// ---------------------------------------------------------------------------

namespace {

// Merges every consecutive hole entry from `start` into one run; a run that
// reaches the end of the used part is cut off and zeroed.
void merge_run(int b, int start) {
    LtBlock* block = blk(b);
    if (block == nullptr || start < 1 || start >= block->used || !is_hole(block->entries[start])) return;
    lt_chain_touched(block, start);
    int j = start;
    while (j < block->used && is_hole(block->entries[j])) ++j;
    for (int k = start + 1; k < j; ++k) block->entries[k].value = 0;
    block->entries[start].value = j - start;
    if (j >= block->used) {
        zero_entries(block, start, block->used - start);
        block->used = start;
    }
}

void remove_block(int b) {
    LtBlockTable* t = table();
    if (t == nullptr || b <= 0 || b >= t->count) return;
    lt_chain_forget();
    t->blocks[b - 1].last_line = t->blocks[b].last_line;
    db_free(t->blocks[b].entries);
    for (int i = b; i + 1 < t->count; ++i) t->blocks[i] = t->blocks[i + 1];
    --t->count;
    t->blocks[t->count] = {0, 0, nullptr, 0, 0};
    ++g_range_changes;
}

}  // namespace

void add_merge_holes(int c, int first_block, int /*a*/, int last_block) {
    LtBlock* F = blk(first_block);
    if (F == nullptr) return;
    int s = c;
    while (s >= 2 && s - 1 < F->used && is_hole(F->entries[s - 1])) --s;
    merge_run(first_block, s);
    if (last_block != first_block) {
        merge_run(last_block, 1);
        LtBlock* B = blk(last_block);
        if (B != nullptr && B->used <= 1 && last_block != 0) remove_block(last_block);
    }
}

void add_hole_out_entries(int first_block, int c, int last_block, int b) {
    for (int bi = first_block; bi <= last_block; ++bi) {
        LtBlock* block = blk(bi);
        if (block == nullptr) break;
        int from = (bi == first_block) ? c : 1;
        int to = (bi == last_block) ? std::min(b, block->used - 1) : block->used - 1;
        if (from < 1 || to < from) continue;
        lt_chain_touched(block, from);
        for (int k = from; k <= to; ++k) block->entries[k] = {LINE_TKN_HOLE, 0, 0};
        block->entries[from].value = to - from + 1;
    }
    add_merge_holes(c, first_block, b, last_block);
}
