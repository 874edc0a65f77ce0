// Line-table blocks of the current file: finding the block of a line,
// reserving room for new entries (holes, growth, spills into the next block,
// new blocks and splits), narrowing line ranges, and turning entries into
// holes. Errors: 202 (allocation), 10009 (broken chain), 10022 (more than 100
// blocks), raised on the thread's error record.
#pragma once

#include <cstdint>

#include "dbm_records.h"

constexpr int LT_ERR_BROKEN_CHAIN = 10009;
constexpr int LT_ERR_TOO_MANY_BLOCKS = 10022;

// Room made by a reservation: the first reserved entry, the index of its
// block in the block table and its entry index. A null entry: no room.
struct LtSlot {
    LtEntry* entry;
    std::int32_t block;
    std::int32_t index;
};

LtBlock* lt_find_block_of_line(int line);
// For checks: whether the block ranges are known to be in order (each block
// holds a line and ends before the next starts; lookups then bisect), and
// the first block holding a line found by the plain walk over all blocks.
bool lt_block_ranges_in_order();
int lt_first_block_holding_scan(int line);
int lt_block_index(const LtBlock* block);
LtSlot lt_reserve_entries(int line, int last_line, int n, int grow_mode);
// Index of the new block, or -1 (error raised).
int lt_insert_block(int after_block, int capacity);
// 1 when grown; 0 with error 202 raised.
int lt_grow_block(int block, int new_capacity);
LtBlock* lt_next_block(const LtBlock* block);
// Block b comes to reach line `last`: a later block starting at or before
// it is removed when it lies wholly within, or starts after `last` again.
// Lines taken over by a statement written over them (directive lines met
// inside a statement get their entries before the statement does) leave no
// block starting inside the statement. 0 when b is no block.
int lt_absorb_blocks_within(int b, int last);
int lt_line_at_entry(int block, int entry_index);
int lt_line_entries_end(int block, int line);
int lt_trim_range_to_blocks(int* first, int* last, int* first_block, int* last_block);
bool lt_take_hole(int block, int d, int n, int grow_mode);
LtSlot lt_spill_block(int block, int line, int last_line, int d, int n);
LtSlot lt_split_block(int block, int n, int line, int last_line);

// Turns the entries from index c of block F up to the end of each block, and
// in block B through index b, into holes, then merges the holes.
void add_hole_out_entries(int first_block, int c, int last_block, int b);
// Merges the hole run at index c of block F with the runs before it, and the
// run that begins block B; a run reaching the end of a block's used part is cut
// off, and a later block left empty is removed.
void add_merge_holes(int c, int first_block, int a, int last_block);
