// Name search in one object list (honouring the line of the use, deleted and
// stale records and the C name spaces), the scopes visible at a position, the
// search stamps of the cross-file searches and the include stack they walk.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm_records.h"

// C name spaces: 8 struct/union tags, 4 enum tags, 2 labels, 1 the rest.
int tkn_name_space_of_dt(int data_type);

// 0 when found (*position names the record), 1 when not (*position is the
// insertion position or where the search stopped). line -1: no line limit;
// name_space != 0: a record of the probe's name space; skip_stale: stale
// records count as deleted.
int tkn_search_name_in_block(FileRecord* file, int list, const TokenRecord* probe, const TokenBlock* block,
                             int* position, int line, int name_space, int skip_stale);
// From *position back to the first live record declared at or before the
// line; 1 when it has the probe's name (and name space when asked).
int tkn_visible_at_line(const TokenBlock* block, int* position, int line, int name_space, const TokenRecord* probe);

constexpr int NSRCH_MAX_LISTS = 2000;
struct EnclosingListSet {
    std::int32_t lists[NSRCH_MAX_LISTS];
    std::int32_t count;
};
// Scopes of ordinary identifiers at (line, statement ordinal), innermost
// first, the file level (list 12) last.
void tkn_collect_enclosing_entities(FileRecord* file, int statement, int line, EnclosingListSet* out);
// What the scope collection keeps beside the current file's list array (the
// lists that may be scopes, the lists that may carry OLF_COLLECTED) follows
// every change of the array's shape made by the list functions: a slot opened
// at `index`, the list at `index` removed, the array moved while it grew.
void nsrch_list_slot_opened(const FileRecord* file, int index);
void nsrch_list_removed(const FileRecord* file, int index);
void nsrch_lists_moved(const FileRecord* file, const ObjectList* old_lists);
// A number that changes with every such change of the file's list array
// (0 for a file that never had one): what is kept beside another file's
// lists holds while it, the array's address, length and serial stay.
std::uint32_t nsrch_list_shape(const FileRecord* file);
// A walk over the lists from the last one down to `lowest` has cleared
// their OLF_COLLECTED marks; the ones it marks again are noted one by one.
void nsrch_marks_cleared(const FileRecord* file, int lowest);
void nsrch_mark_noted(const FileRecord* file, int index);
// Both in one call: the marks from `lowest` up are cleared and exactly the
// `n` lists at `lists` marked again (noted in that order).
void nsrch_marks_replaced(const FileRecord* file, int lowest, const std::int32_t* lists, int n);
// nsrch_marks_replaced with `lowest` at most 11 and exactly the lists that
// nsrch_marked_lists gives, in its order.
void nsrch_marks_kept(const FileRecord* file, int lowest);
// The lists of the file that may carry OLF_COLLECTED (more, never fewer),
// or null when that is not known.
const std::vector<std::int32_t>* nsrch_marked_lists(const FileRecord* file);
// Include and preprocessor lists visible at the line, then list 11.
void tkn_collect_cond_entities(FileRecord* file, int line, EnclosingListSet* out);
// The same collection (the same marks on the lists), answering of the
// #define lists only those whose store is among `stores`: for a search that
// could find nothing in the others. 0 when the whole collection holds no
// list, else a positive number; -1 (nothing done) while the name tables are
// in use: the saved collection then serves, whole.
//
// Its marks are written late: a search reads none of them, and mostly the
// next collection writes them all over. Until then they wait, and are written
// (as they would have been) when the array of lists changes shape (slot
// opened, list removed), when a collection writes only part of them, and
// when something reads a list's whole flag word or its OLF_COLLECTED mark:
// such a reader calls nsrch_settle_marks first (outside this library through
// g_settle_list_marks). The marks are then judged by the lists' kinds, lines
// and other flags as they are at that moment, which must be as they were at
// the collection: between a macro search and the next collection of the
// scopes (which writes the marks over) no list changes but through the shape
// changes above.
int tkn_collect_cond_lists_holding(FileRecord* file, int line, const TokenBlock* const* stores, int store_count,
                                   EnclosingListSet* out);
// Writes the waiting marks of the file (of any file when null).
void nsrch_settle_marks(const FileRecord* file);
// The innermost function list (kind 18) at the position, or null.
ObjectList* tkn_find_enclosing_function(FileRecord* file, int line, int statement);

// The first function list (from list 15, in index order) that covers the
// position (*covers 1) or starts after the line (*covers 0); null when none.
ObjectList* tkn_function_list_at(FileRecord* file, int line, int statement, int* covers);

// Whether the global name tables may answer first (set by the parser while it
// builds a database).
extern std::int32_t g_parse_name_tables;
int tkn_use_name_tables();
// 1 when the name tables are in use and a collection of the conditional
// lists of the file is saved.
int tkn_use_saved_cond_lists(const FileRecord* file);

// The line a declaration search asks about.
extern std::int32_t g_search_line;

// Search stamps: every file entered by one question is stamped so that it is
// searched once. Counter 0 serves the identifier searches, 1 the macro
// searches; each runs 1..1000, and a wrap clears every file's stamp word.
void tkn_new_search_stamp(int counter);
bool tkn_file_stamped(const FileRecord* file, int counter);
void tkn_stamp_file(FileRecord* file, int counter);

// The include stack: the source files being built, includers below.
struct IncludeStackEntry {
    std::int32_t file;      // file-table index
    std::int32_t end_line;  // end line of the #include context; -1 unknown
};
struct IncludeStack {
    IncludeStackEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};
extern IncludeStack g_include_stack;
constexpr int NSRCH_OP_GROW_STACK = 644;
// Grows the stack by 200 entries; 202 with operation 644 on failure (the
// stack stays as it was).
void tkn_grow_range_array();
// Pushes an entry, growing first when full; false (error raised) when the
// stack cannot grow: nothing is written past its end.
bool tkn_include_stack_push(int file, int end_line);
void tkn_include_stack_pop();
void tkn_include_stack_free();

// What the search needs of the layers above (each installed by its owner).
struct NsrchHooks {
    // The identifier resolution's copy pool holds the record (then it is not
    // found).
    int (*copy_pool_holds)(int file_index, int number) = nullptr;
    // A parse of the file runs (the parser's pass, or the re-collection's
    // changed-range scan): function-tied lists are then judged by the
    // statement being appended, otherwise by the statement the line table
    // holds at the position. Unset: a parse runs.
    int (*parse_pass_active)() = nullptr;
    // The statement being appended: its kind and whether its head entry has
    // been written. Unset: none.
    void (*append_state)(int* kind, int* head_written) = nullptr;
    // The statement at the cursor is a function definition. Unset: never.
    int (*is_function_definition)(const LtCursor* c) = nullptr;
    // The saved collection of conditional lists: kept, loaded and saved.
    int (*cond_lists_cached)(const FileRecord* file) = nullptr;
    void (*load_cond_lists)(EnclosingListSet* out) = nullptr;
    void (*save_cond_lists)(const FileRecord* file, const EnclosingListSet* set) = nullptr;
};
NsrchHooks& nsrch_hooks();

// Declaration line of a record of the file (its token index entry); -1 when
// it has no number.
int nsrch_record_line(const FileRecord* file, const TokenRecord* record);
// 1 when the list covers (line, ordinal).
int nsrch_list_covers(const ObjectList* list, int line, int ordinal);
