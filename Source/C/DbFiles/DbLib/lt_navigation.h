// Line-table navigation: statement cursors that step entity by entity through
// a file's line table, and the line and entry queries built on the same walk.
// Everything works on g_current_file unless a FileRecord is passed. Nothing
// here raises an error: the walks end in SE_BOF / SE_EOF cursors, null or 0.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The walk. Forward: the next entity, or the first entity of the next
// statement line. Backward: the previous entity, or the last entity of the
// nearest earlier statement line. With `directives` set, a step off a
// conditional directive that opens an omitted block (entry flag 0x4000)
// lands on the next #elif/#else/#endif of its level, and a backward step off a
// directive that closes one (0x8000) lands on the directive that opened it.
enum LtWalkDirection { LT_WALK_FORWARD = 0, LT_WALK_BACKWARD = 1 };
void lt_cursor_walk(LtCursor* c, int direction, bool directives);

void lt_cursor_next_entity(LtCursor* c);
void lt_cursor_prev_entity(LtCursor* c);
// lt_cursor_next_statement repeated until the kind is SE_EOF, 0 or 18 and above.
void lt_cursor_skip_directives_forward(LtCursor* c);

// The cursor on the next #elif, #else or #endif of the same level after the
// cursor's line; 0 and the cursor unchanged when none.
std::uint16_t lt_cursor_to_next_branch_directive(LtCursor* c);

// Cursors at the ends of the file.
void lt_cursor_set_bof(LtCursor* c);
void lt_cursor_set_eof(LtCursor* c);

// Line queries: 1 when found (out-parameters written), else 0.
std::uint16_t lt_next_statement_lines(int line, int* first, int* last);
std::uint16_t lt_prev_statement_lines(int line, int* first, int* last);
std::uint16_t lt_statement_lines(int line, int* first, int* last);
std::uint16_t lt_statement_lines_at(int line, int* first, int* last);
int lt_statement_last_line(int line);
std::uint16_t lt_ae_statement_lines(int line, int* first, int* last);
int lt_resolve_ae_line(FileRecord* f, int line, int* out_line);
int lt_ae_statement_first_line(const LtCursor* c);

// Entry queries.
LtEntry* lt_first_entry_of_line(FileRecord* f, int line);
LtEntry* lt_statement_end_entry(int line, LtBlock* block);
int lt_statement_end_index(int line, LtBlock* block);
LtEntry* lt_last_entity_of_statement(int line, LtBlock* block, int* count);
int lt_statement_entity_count(int line);
int lt_entity_start_entry(const LtBlock* block, int index);
int lt_entity_end_entry(const LtBlock* block, int index);
int lt_nth_entity_index(int n, const LtBlock* block, int start, bool follow);
int lt_entity_ordinal(int line, int entry_index, int block_index);
int lt_line_of_entry(int block_index, int entry_index);
int lt_line_entity_count(int line);

// File-wide queries.
int lt_count_statements(FileRecord* f);
bool lt_line_has_code(FileRecord* f, int line);
void lt_set_line_index_range(int first, int last, int value);

// 1 when no function scope encloses the line.
std::uint16_t lt_line_outside_function(int line);
// 1 when the statement scan of a member declaration at the cursor does not
// report the component list as its owner.
std::uint16_t lt_struct_decl_outside_component_list(const LtCursor* c);

// Statement tests.
std::uint16_t lt_kind_in_list(int kind, const std::uint16_t* kinds);
std::uint16_t lt_entity_declares_plain_object(int line, int ordinal);
int lt_entity_declared_object_value(int* value, const LtBlock* block, int first, int end);
std::uint16_t lt_find_prev_statement_with_kinds(const std::uint16_t* kinds, int line, int enable, LtCursor* out);
std::uint16_t lt_prev_statement_with_kinds(const std::uint16_t* kinds, int line, int enable, LtCursor* out);
std::uint16_t lt_find_prev_function_decl(int line, int limit, LtCursor* out);
std::uint16_t lt_statement_has_entity_kind(int line, const std::uint16_t* kinds, LtCursor* out);

// Block of a line in the current file: searched from the last block in use
// down to the first; -1 when no block covers the line.
int lt_block_index_of_line(int line);
LtBlock* lt_block_at(int block_index);

// LineIndex value of a line of the current file (0 outside 0..N).
int lt_line_value(int line);
// Entry index of the first statement start of a statement line (leading
// macro-call entries and holes passed over) and its block; -1 when none.
int lt_first_statement_of_line(int line, int* block_index);
// Sets the cursor on an entry: kind, flags, entry index and block from the
// entry; line, last line and ordinal as given.
void lt_cursor_place(LtCursor* c, int line, int last_line, int ordinal, int block_index, int entry_index);
// Sets the cursor on entity `ordinal` (from 1) of the statement that covers
// the line, as a walk would leave it there; 0 and the cursor unchanged when
// the line has no such entity.
std::uint16_t lt_cursor_on_entity(LtCursor* c, int line, int ordinal);

// Resume points of the walks along the statement chain of one line (a line
// with many statements is walked again for every statement added to it). A
// walk from entry `first` of a block passes an index `at` in the same way as
// long as no entry before `at` changed: every writer of line-table entries
// reports its changes through lt_chain_touched, every change of the block
// table through lt_chain_forget (and g_lt_block_serial). Each walk kind keeps
// its own point; the walk state at the point is the index alone, plus one
// word the walk may keep with it.
enum LtChainWalk {
    LT_CHAIN_STATEMENT_END = 0,
    LT_CHAIN_ENTRIES_END = 1,
    LT_CHAIN_JOIN = 2,
    LT_CHAIN_NTH_START = 3,
    LT_CHAIN_LAST_START = 4,
    LT_CHAIN_WALKS = 5
};
// The noted point of the walk from `first` in the block of the current file,
// -1 when there is none; `word` receives the word noted with it.
int lt_chain_resume(int walk, const LtBlock* block, int first, int* word);
void lt_chain_note(int walk, const LtBlock* block, int first, int at, int word);
// Entries of the block from index `from` on changed (or moved).
void lt_chain_touched(const LtBlock* block, int from);
// Blocks were inserted, removed, split or their entries moved between blocks.
void lt_chain_forget();
// Checking (for tests): every resumed walk is repeated from its start and
// the results compared. Turning it on clears the counts: walks compared and
// differences found.
void lt_chain_set_checking(bool on);
bool lt_chain_checking();
void lt_chain_count_check(bool same);
int lt_chain_checked_walks();
int lt_chain_check_failures();

// What the walk needs of the construction library, installed by it.
struct LtNavHooks {
    // lt_cursor_enclosing_directive.
    std::uint16_t (*enclosing_directive)(LtCursor* c) = nullptr;
    // lt_trim_range_to_blocks.
    int (*trim_range_to_blocks)(int* first, int* last, int* first_block, int* last_block) = nullptr;
    // lt_line_after_conditional_block.
    std::uint8_t (*line_after_conditional_block)(int line, int* first, int* end) = nullptr;
    // tkn_find_enclosing_function: the function list enclosing the line, -1 none.
    int (*find_enclosing_function)(int line, int ordinal) = nullptr;
    // lt_scan_statement started with `kind` at the cursor in `mode`: the
    // list kind it reports.
    int (*scan_statement_kind)(const LtCursor* c, int kind, int mode) = nullptr;
};
LtNavHooks& lt_nav_hooks();
