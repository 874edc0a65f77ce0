// The file table, the initialisation of a file record's tables and the growth
// of every database table. Allocation failures store an operation code in
// g_error_in_id and raise error 202 (severity 0) on the thread's error record;
// a failed growth leaves its table as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbm_records.h"
#include "olx_line_index.h"

constexpr int DB_ERR_ALLOC = 202;
constexpr int DB_FILE_TABLE_START = 200;
constexpr int DB_FILE_TABLE_STEP = 50;

// ---------------------------------------------------------------------------
// The file table
// ---------------------------------------------------------------------------

extern FileRecord* g_file_records;
extern std::int32_t g_file_count;     // slots in use, slot 0 included
extern std::int32_t g_file_capacity;
extern FileRecord* g_current_file;

// g_construction_mode (bit 0: text around the caret is parsed for analysis;
// the statement steps then jump over an open edit region) is the parser's.
#include "par_state_words.h"

// Implicit include of the project's dummy header.
extern const WCHAR* g_dummy_header_path;       // null: the project has none
extern std::int32_t g_kept_file_index;         // record of the dummy header, -1 none
extern std::uint8_t g_inherit_implicit_include;
extern std::int32_t g_inherited_include_index;
extern std::uint8_t g_building_implicit_include;

// Index of a record in the file table; -1 for null or a foreign address.
int db_file_index(const FileRecord* f);
// Makes the record at `index` current; an index of 0 or below makes none current.
void db_set_current_file_index(int index);
// Index of the current file, -1 when none.
int db_current_file_index();

void db_alloc_file_table();
void db_grow_file_table();
// Frees the file table with every record's tables (end of the program, tests).
void db_free_file_table();

// ---------------------------------------------------------------------------
// Record initialisation
// ---------------------------------------------------------------------------

void db_init_file_record(FileRecord* f);
std::uint16_t db_init_new_file_record(FileRecord* f, const LineArray* text);
void db_init_file_record_for_load(FileRecord* f);
void db_init_object_lists(FileRecord* f);
// Bumped whenever some file's object-list array is freed or made anew: aids
// kept beside an array check it to see that the array is still theirs.
extern std::uint32_t g_object_lists_serial;

// What an aid kept beside a file's list array was made for: the record, the
// array's address and length, and g_object_lists_serial at that time.
struct ListArrayStamp {
    const FileRecord* file = nullptr;
    const ObjectList* lists = nullptr;
    int count = -1;
    std::uint32_t serial = 0;

    // The file's array is still the stamped one, holding `n` lists.
    bool fits(const FileRecord* f, int n) const {
        return file == f && lists == f->object_lists && count == n && serial == g_object_lists_serial;
    }
    bool fits(const FileRecord* f) const { return fits(f, f->list_count); }
    void take(const FileRecord* f) {
        file = f;
        lists = f->object_lists;
        count = f->list_count;
        serial = g_object_lists_serial;
    }
    // The stamped array was moved (same lists, new address).
    void follow_move(const FileRecord* f, const ObjectList* old_lists) {
        if (file == f && lists == old_lists) lists = f->object_lists;
    }
};
// Bumped whenever the list number of a token number already handed out may
// change (list slots opened or removed, a number freed or taken again, a
// token index made anew or loaded): the list hints of the name buckets and
// the remembered answers of the name directory's search hold only while it
// keeps the value they were made under. Never 0.
extern std::uint32_t g_token_list_numbers_serial;
// Source of TokenBlock::content_serial values.
extern std::uint32_t g_token_block_serials;
// To be called after the records of a block moved, were inserted or got
// another name or number.
inline void db_token_block_changed(TokenBlock* block) {
    if (block == nullptr) return;
    if (++g_token_block_serials == 0) ++g_token_block_serials;
    block->content_serial = g_token_block_serials;
}
// The block's current serial, taking one for a block that has none yet.
inline std::uint32_t db_token_block_serial(const TokenBlock* block) {
    if (block->content_serial == 0) db_token_block_changed(const_cast<TokenBlock*>(block));
    return block->content_serial;
}
// Serials of name buckets, kept beside the buckets (which keep their size) in
// slots chosen by the bucket's address. A bucket's change serial is unique
// among all buckets and renewed whenever entries are added or removed or the
// bucket is emptied; a bucket whose slot another one took gets a new one.
// Its hint serial is the value of g_token_list_numbers_serial under which its
// entries' list hints were last made (0: unknown).
struct NameBucketSerials {
    const NameBucket* bucket;
    std::uint32_t change_serial;
    std::uint32_t hint_serial;
};
constexpr int DB_BUCKET_SERIAL_SLOTS = 1024;
extern NameBucketSerials g_name_bucket_serial_slots[DB_BUCKET_SERIAL_SLOTS];
extern std::uint32_t g_name_bucket_serials;
inline NameBucketSerials& db_name_bucket_slot(const NameBucket* bucket) {
    auto a = reinterpret_cast<std::uintptr_t>(bucket) / sizeof(NameBucket);
    NameBucketSerials& s = g_name_bucket_serial_slots[a % DB_BUCKET_SERIAL_SLOTS];
    if (s.bucket != bucket) {
        if (++g_name_bucket_serials == 0) ++g_name_bucket_serials;
        s = {bucket, g_name_bucket_serials, 0};
    }
    return s;
}
// To be called after entries were added to or removed from a bucket, or the
// bucket was emptied.
inline void db_name_bucket_changed(const NameBucket* bucket) {
    if (bucket == nullptr) return;
    NameBucketSerials& s = db_name_bucket_slot(bucket);
    if (++g_name_bucket_serials == 0) ++g_name_bucket_serials;
    s.change_serial = g_name_bucket_serials;
}
inline std::uint32_t db_name_bucket_serial(const NameBucket* bucket) { return db_name_bucket_slot(bucket).change_serial; }
// To be called when a bucket's entries were written without their list hints.
inline void db_name_bucket_hints_unknown(const NameBucket* bucket) {
    if (bucket != nullptr) db_name_bucket_slot(bucket).hint_serial = 0;
}
inline void db_token_list_numbers_changed() {
    if (++g_token_list_numbers_serial == 0) g_token_list_numbers_serial = 1;
}
// Writes the collection marks a search left waiting on the file's lists;
// called before a list's whole flag word is read (null: none wait).
extern void (*g_settle_list_marks)(const FileRecord* file);
inline void db_settle_list_marks(const FileRecord* file) {
    if (g_settle_list_marks != nullptr) g_settle_list_marks(file);
}
void db_add_component_head(FileRecord* f);
void db_mark_pseudo_code_source(FileRecord* f);
struct LextKeyword;
// Enters the keywords of the active language-extension schemes into the
// current file.
void db_seed_extension_keywords();
// Enters keyword `index` of a scheme's keyword array; the new token number,
// or -1.
int db_add_extension_keyword(const LextKeyword* keywords, int index);

// Frees every table of a record. Free mode 1 then frees both paths and zeroes
// the record (the slot becomes free); free mode 0 keeps it with its paths,
// marked FRS_RELEASED.
void db_free_file_record_tables(FileRecord* f, int free_mode);
// Frees an object-list array with every list's store and owned name.
void db_free_object_lists(FileRecord* f);
void db_free_token_list(TokenBlock* block);

// ---------------------------------------------------------------------------
// Table initialisers
// ---------------------------------------------------------------------------

void db_init_token_list(TokenBlock* block, int tokens, int name_chars, int text_chars);
void db_init_token_index(TokenIndex* index);
void db_init_type_chains(TypeChainTable* table);
void db_init_member_table(MemberTable* table);
void db_init_short_table(FileRecord* f);
void db_alloc_lt_blocks(FileRecord* f);
void db_init_line_index(LineIndex* index);
void db_init_reference_store(ReferenceStore* store);
void db_reset_name_buckets(FileRecord* f);
void db_reset_lookup_workspace(FileRecord* f);
void db_alloc_token_browse_map(FileRecord* f);

void db_init_ref_links(RefLinkTable* t);
void db_init_ref_records(RefRecordTable* t);
void db_init_use_table(UseTable* t);
void db_init_macro_table_text(MacroTable* t);
void db_init_macro_table_index(MacroTable* t);
void db_init_name_entries(NameIndex* n);
void db_init_name_hash(NameIndex* n);
void db_init_name_links(NameIndex* n);
void db_init_name_file_array(NameIndex* n);
void db_init_name_text_pool(NameIndex* n);

// ---------------------------------------------------------------------------
// Growth
// ---------------------------------------------------------------------------

void db_grow_object_lists(FileRecord* f);
void db_grow_type_chains(FileRecord* f);
void db_grow_token_index(TokenIndex* index);
void db_grow_token_list(TokenBlock* block);
void db_grow_token_text_pool(TokenBlock* block);
void db_grow_token_text_pool2(TokenBlock* block);
void db_grow_ref_links(RefLinkTable* t);
void db_grow_ref_records(RefRecordTable* t);
void db_grow_use_table(UseTable* t);
void db_grow_name_index(NameIndex* n);
void db_grow_name_hash(NameIndex* n);
void db_grow_name_file_array(NameIndex* n);
void db_grow_name_text_pool(NameIndex* n);
void db_grow_ref_list();
void db_grow_short_table(FileRecord* f);
void db_grow_line_index(LineIndex* index);
void db_grow_macro_table(MacroTable* t);
void db_grow_macro_text(MacroTable* t);
void db_grow_member_table(FileRecord* f);
void db_grow_name_bucket(NameBucket* bucket);
void db_grow_lookup_workspace(FileRecord* f);

// ---------------------------------------------------------------------------
// Process-wide construction work tables
// ---------------------------------------------------------------------------

// A temporary token list of construction: tokens without numbers whose names
// live in the list's own text area.
struct TempTokenList {
    TokenRecord* tokens;
    std::int32_t count;
    std::int32_t capacity;
    WCHAR* text_start;
    WCHAR* text_end;           // next free character
    WCHAR* text_limit;
    std::int16_t pool_slot;    // -1: not from the pool
};

// The entity chain list: its entries are written by the line-table append.
struct RefListEntry {
    std::int32_t words[6];
};
struct RefList {
    RefListEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};

struct PendingList {
    void** items;
    std::int32_t count;
    std::int32_t capacity;
};

struct PathPool {
    WCHAR* chars;
    std::int32_t used;
    std::int32_t capacity;
};
struct PathMap {
    std::int32_t* items;
    std::int32_t count;
    std::int32_t capacity;
};

extern RefList g_ref_list;
extern TempTokenList g_macro_token_list;
extern PendingList g_pending_list;
extern PathPool g_path_pool;
extern PathMap g_path_map;

void db_alloc_macro_token_list();
void db_alloc_macro_text_pool();
void db_alloc_ref_list();
void db_alloc_pending_list();
void db_alloc_path_pool();
void db_init_temp_token_list(TempTokenList* list);
void db_init_temp_text_pool(TempTokenList* list);
void db_grow_temp_token_list(TempTokenList* list);
void db_grow_temp_text_pool(TempTokenList* list);
// Frees the work tables allocated above (end of the program, tests).
void db_free_work_tables();
void db_free_temp_token_list(TempTokenList* list);

// ---------------------------------------------------------------------------
// Allocation helpers shared by the database libraries
// ---------------------------------------------------------------------------

// Stores the operation code and raises error 202 with severity 0, through the
// pending form when the thread's error record holds a pending code.
void db_raise_alloc(int operation_code);
// Zero-filled block of `bytes`; null on failure (no error raised).
void* db_zalloc(std::size_t bytes);
// Reallocates to `new_bytes`, zeroing from `old_bytes` on; null on failure
// (the old block stays valid).
void* db_zrealloc(void* block, std::size_t old_bytes, std::size_t new_bytes);
void db_free(void* block);
// Copy of a terminated wide string; null for null or on failure.
WCHAR* db_wcsdup(const WCHAR* text);
int db_wcslen(const WCHAR* text);
// Compares two terminated wide strings unit by unit (null sorts first). In
// line: the name searches make most of their comparisons through it.
inline int db_wcscmp(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    // One index for both names; a unit of b is read only while the units
    // before it matched units of a that were not the end.
    for (std::size_t i = 0;; ++i) {
        const int ca = a[i];
        const int cb = b[i];
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}
// A hash of a terminated wide name (FNV-1a over its units), as the name
// tables of the searches key their slots.
inline std::uint32_t db_name_hash(const WCHAR* name) {
    std::uint32_t h = 2166136261u;
    for (; *name != 0; ++name) h = (h ^ *name) * 16777619u;
    return h;
}
// Compares without regard to case (ASCII letters), as paths are looked up.
int db_wcsicmp(const WCHAR* a, const WCHAR* b);

// Test seam: when above 0, the allocation made when the count reaches 0 fails
// (the count is lowered by each db_zalloc / db_zrealloc).
extern int g_db_fail_alloc_countdown;

// The reference record kinds.
constexpr int DB_REF_KIND_VOID = 16;
