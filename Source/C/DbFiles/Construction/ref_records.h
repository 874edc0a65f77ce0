// Reference records: the expressions an object takes part in, each kept once
// in canonical form as a run of use entries of the file's reference store and
// shared by count. An expression is first written into the process-wide
// reference work buffer and then filed under a record of a token (or under
// one of the eight fixed records 0..7 that have no owner).
//
// Use entry layout (12 bytes, also the database file's layout):
//   offset 0  i32 share count: references that use the run (on every entry);
//   offset 4  u32 flags: REF_USE_*;
//   offset 8  i32 value: a token number, or a TokenCode (REF_USE_CODE), or a
//             macro text index (REF_USE_MACRO_TEXT) / parameter number
//             (REF_USE_MACRO_PARAM) in macro definitions.
// The data model's UseEntry names its first word `flags` and its second
// `kind`; the accessors below read them by their meaning.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm_records.h"

enum : std::uint32_t {
    REF_USE_RUN_START = 0x1,
    REF_USE_CODE = 0x2,
    REF_USE_GROUP_START = 0x4,
    REF_USE_RELEASED = 0x10,
    REF_USE_RESCOPED = 0x20,
    REF_USE_MACRO_PARAM = 0x40,
    REF_USE_MACRO_TEXT = 0x80,
    REF_USE_ARRAY_SIZE = 0x100,
};

inline std::int32_t use_share(const UseEntry& u) { return static_cast<std::int32_t>(u.flags); }
inline void use_set_share(UseEntry& u, std::int32_t n) { u.flags = static_cast<std::uint32_t>(n); }
inline std::uint32_t use_flags(const UseEntry& u) { return u.kind; }
inline void use_set_flags(UseEntry& u, std::uint32_t f) { u.kind = f; }

// Reference kinds (the correlation line-table kind minus 81).
enum : int {
    REF_KIND_OWNER_ID = 0,
    REF_KIND_IF = 1,
    REF_KIND_WHILE = 2,
    REF_KIND_DO_WHILE = 3,
    REF_KIND_SWITCH = 4,
    REF_KIND_AMPER = 5,
    REF_KIND_ASTER = 6,
    REF_KIND_CAST = 7,
    REF_KIND_MACRO_OBJECT = 8,
    REF_KIND_MACRO_FUNCTION = 9,
    REF_KIND_TAG_TO_VAR = 10,
    REF_KIND_TAG_TO_DUMMY = 11,
    REF_KIND_CALL_ARGS = 12,
    REF_KIND_ARRAY = 13,
    REF_KIND_ASSIGNED = 14,
    REF_KIND_INITIALIZER = 15,
    REF_KIND_FREE = 16,
};
// Reference kind of a correlation line-table kind (81..97); -1 for others.
int ast_ref_kind_of_lt_kind(int lt_kind);

// One entry of the work buffer: a token number, or -1 with a TokenCode.
struct RefWorkEntry {
    std::uint32_t flags;
    std::int16_t code;
    std::int32_t token;
};
// Writes a work-buffer entry into a use entry: the token, or the code with
// REF_USE_CODE, and the flags.
void ast_set_use_from_work(UseEntry& e, const RefWorkEntry& w, std::uint32_t flags);
struct RefWorkBuffer {
    RefWorkEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
    RefWorkEntry* cursor;  // always &entries[count]
};
extern RefWorkBuffer g_ref_work;

constexpr int REF_OP_BUFFER_ALLOC = 28;
constexpr int REF_OP_BUFFER_GROW = 29;
constexpr int REF_OP_DEFERRED_GROW = 30;

// 100 entries (101 allocated, zeroed); 202 with operation 28 on failure.
void ast_alloc_ref_buffer();
void ast_free_ref_buffer();
// Count 0, cursor at the start, every entry zeroed.
void ast_clear_ref_buffer();
// Room for one more entry (grows by 50); false after raising 202 (op 29).
bool ast_ensure_ref_buffer();
// Appends {flags 0, token} or, with token -1, {flags 0, code}.
bool ast_ref_work_append(std::int32_t token, int code);

// Filing (current file). The token may be null for kinds 0..7. The run index
// (relative to the record's first entry), or -1 on failure.
int ast_ref_slot(TokenRecord* token, int kind);
// The token's record of the kind, created with its link when missing; its
// index, or -1 on failure.
int ast_find_ref_record(TokenRecord* token, int kind);
// Marks a record of the current file's store free for reuse.
void ast_free_ref_record(int record);
// A new record of the kind at the table's end linked at the end of the
// token's chain; its index or -1.
int ast_new_ref_record_link(TokenRecord* token, int kind);
// Appends a link to the record at the end of the token's chain; false on
// failure.
bool ast_link_ref_record(TokenRecord* token, int record);
// Opens n zeroed entries at the end of the record's range, moving later
// entries up and shifting later records' first index.
void ast_insert_use_entries(FileRecord* file, int record, int n);
// Shifts the first index of every record other than `except` that starts at
// or after `position` by n.
void ast_shift_use_ranges(FileRecord* file, int position, int n, int except);
// The same when record `last` ends the use table and the position lies past
// its first entry: only records without entries can start there (the ranges
// of records with entries do not overlap), and a list of those is kept.
void ast_shift_use_ranges_in_last(FileRecord* file, int position, int n, int last);
// 1 and the absolute index of the first live run of the record that equals
// the work buffer (its share counts raised by 1); else 0. The runs of the
// fixed records 0..7 are found through an index kept beside the store.
int ast_find_equal_run(int record, int* position);
// The runs of the larger call-argument (12), assigned-value (14) and
// initializer (15) records indexed by content, beside the fixed records'
// index. Groups: the argument groups of a call-argument record (each begun
// by a REF_USE_GROUP_START entry, at most REF_MAX_CALL_ARGS), one group of
// the whole record for the other kinds; offsets count from the record's
// first entry (group starts) and from the group's (runs).
struct RefRunIndex;
// The index of the current file's record with its entries (`data`, `size`:
// its copy or its range of the table), brought up to date; null for other
// kinds and for small records (searched run by run).
RefRunIndex* ast_record_run_index(int record, const UseEntry* data, int size);
// The groups' starts and lengths (at most max); their number.
int ast_run_index_groups(const RefRunIndex* x, int* start, int* length, int max);
// The offset in the group of its first live run equal to the work entries,
// or -1.
int ast_run_index_find(const RefRunIndex* x, const UseEntry* data, int group, const RefWorkEntry* work, int count);
// A run of the work entries was added at the group's end (the group after
// the last: a new group at the record's end); `data` holds the record's
// entries with it. Raises 202 (operation 29) when memory runs out.
void ast_run_index_add(RefRunIndex* x, int group, const UseEntry* data, const RefWorkEntry* work, int count);
// Drops that index. Code outside this file that changes the value or the
// flags of entries of fixed records in place, or replaces a store's tables,
// calls it.
void ast_forget_run_index();
// Grows a use table (db_grow_use_table); the run indexes stay valid.
void ast_grow_use_table(UseTable* u);
// Writes the work buffer as a run at the absolute position.
void ast_write_run(int record, int position);
// Flags the entries of run `run` of the first kind-13 record reached from the
// link with REF_USE_ARRAY_SIZE (released and re-scoped entries are left).
void ast_mark_array_size_run(int first_link, int run);
// Lowers the share count of the run at the record's run index; at 0 the run
// is released (REF_USE_RELEASED on its first entry).
void ast_release_run(int record, int run);

// Deferred insertions. While a deferral is open, a fixed record 0..7, a
// tag-to-object, array, assigned-value, initializer or call-argument record that would grow by an
// insertion inside the use table (which moves every later entry and record)
// grows in a copy instead; run indexes are the ones the runs will have.
// Closing a deferral (also a nested one) writes the copies of every store in
// one pass per store, leaving the tables exactly as the insertions would
// have; the readers below write a file's copies first. Code that reads such
// a record's entries or the whole use table some other way while a deferral
// is open calls ast_settle_deferred_insertions() first; a store released
// while a deferral is open is dropped with ast_drop_deferred_insertions().
void ast_open_insertion_deferral();
void ast_close_insertion_deferral();
void ast_settle_deferred_insertions();
void ast_drop_deferred_insertions(const ReferenceStore* store);
// The copy that the current file's record grows in (made when the record
// would grow inside the table), or null when it grows in the table as
// before. An insertion before the copy's end is noted with its position in
// the copy and its size.
std::vector<UseEntry>* ast_record_copy_for_growth(int record);
void ast_note_copy_insertion(int record, int position, int n);
// A deferral for the lifetime of the object.
struct RefInsertionDeferral {
    RefInsertionDeferral() { ast_open_insertion_deferral(); }
    ~RefInsertionDeferral() { ast_close_insertion_deferral(); }
    RefInsertionDeferral(const RefInsertionDeferral&) = delete;
    RefInsertionDeferral& operator=(const RefInsertionDeferral&) = delete;
};

// Readers: absolute index of a run's first entry and its length; -1 / 0 when
// the run index does not start a run of the record.
int ast_run_start(FileRecord* file, int record, int run);
int ast_run_length(FileRecord* file, int record, int absolute);
