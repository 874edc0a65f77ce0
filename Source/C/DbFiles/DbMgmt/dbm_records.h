// The project database in memory: the file table, the per-file record and
// every table it owns (object lists, token stores, token index, type chains,
// member, define and parameter-name tables, line table and line index,
// reference store, name buckets, name-prefix bitmaps, lookup workspace).
//
// Records refer to each other by file-table index, list index or token
// number, never by an address that a growth or an insertion can move. The one
// exception is a token's `name`, which points into its own block's name pool
// and is re-pointed whenever that pool grows.
#pragma once

#include <cstdint>

#include "db_enums.h"
#include "doc_line_array.h"
#include "wintypes.h"

// ---------------------------------------------------------------------------
// Small shared records
// ---------------------------------------------------------------------------

// Broken-down local time of a file's last modification: seconds, minutes,
// hours, day of month, month (0-11), years since 1900, day of week, day of
// year, daylight-saving flag. All zero: no stamp.
struct SourceStamp {
    std::int32_t fields[9];
};

// The stamp a fresh record carries until its database is written.
constexpr SourceStamp DB_DEFAULT_SOURCE_STAMP = {{0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The formatter keeps its per-file state behind this pointer.
struct FileFormatState;

// ---------------------------------------------------------------------------
// Token records and token stores
// ---------------------------------------------------------------------------

// One named object of a file.
struct TokenRecord {
    std::uint8_t data_type;     // DataTypeCode
    std::uint8_t attributes;    // bit 7: last record of its run
    std::uint8_t type_attr;     // modifier keywords of the declaration
    WCHAR* name;                // in the block's name pool; null when unnamed
    std::int32_t text_offset;   // in the block's text pool
    std::int16_t text_length;
    std::int16_t def_file;      // file whose record this one copies; 0 or -1 none
    std::int32_t def_token;     // token number of the copied record; 0 or -1 none
    std::int32_t use_count;
    std::int16_t type_use_count;
    std::uint32_t flags;        // TKF_*
    std::int32_t first_ref;     // first reference link
    std::int32_t number;        // token number; -1 in temporary lists
    std::int32_t size;
    std::int32_t link;          // meaning by data_type
    std::int32_t type_name_ref; // token number of the type's name during construction,
                                // or the parameter count of a macro name
};

// Token flags.
enum : std::uint32_t {
    TKF_STALE = 0x4,
    TKF_DELETED = 0x8,
    TKF_OWNER_LINK = 0x10,
    TKF_NO_OWNER = 0x20,
    TKF_COPY_POOL = 0x40,
    TKF_HAS_FUNCTION = 0x100,
    TKF_TYPEDEF_NAME = 0x200,
    TKF_DERIVED = 0x400,
    TKF_MARKED = 0x1000,
    TKF_OWNS_NAME = 0x2000,
};
constexpr std::uint8_t TKA_RUN_END = 0x80;

constexpr int DB_NAME_CLASSES = 55;

// The token store of one object list.
struct TokenBlock {
    TokenRecord* tokens;
    std::int32_t count;
    std::int32_t capacity;
    // Not stored: a value unique among all blocks, renewed whenever a record
    // of the block gets another place, name or number (0: none taken yet).
    // It takes the place of a pointer that was always null, so that the
    // block keeps its size.
    std::uint32_t content_serial;
    std::uint32_t unused_word;
    WCHAR* names;              // name pool
    std::int32_t names_used;
    std::int32_t names_capacity;
    WCHAR* texts;              // text pool; null when the block has none
    std::int32_t texts_used;
    std::int32_t texts_capacity;
    std::int32_t name_runs[DB_NAME_CLASSES][2];  // {first, last} per first-character bucket
    std::int32_t class_words[DB_NAME_CLASSES];
    std::int32_t* per_token;   // one i32 per token slot
};

// Token number -> list and position.
struct TokenIndexEntry {
    std::int16_t list;         // -1 for a free number
    std::int32_t position;     // for a free number: the next free number, -1 at the end
    std::int32_t line;         // declaration line; -1 for a free number
    std::int32_t flags;
};
struct TokenIndexAux {
    std::int32_t words[4];
};
struct TokenIndex {
    TokenIndexEntry* entries;
    TokenIndexAux* parallel;
    std::int32_t count;        // slot 0 is never used
    std::int32_t capacity;
    std::int32_t free_head;    // -1 none
};

// ---------------------------------------------------------------------------
// Type chains, members, defines
// ---------------------------------------------------------------------------

struct TypeChainEntry {
    std::uint8_t code;         // DataTypeCode
    std::uint8_t flags;        // bit 7: last element of its chain
    std::uint8_t carried;
    std::int32_t ref;          // token number, array size or first parameter
    std::uint8_t extra[2];
};
constexpr std::uint8_t TCE_LAST = 0x80;

struct TypeChainTable {
    TypeChainEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};

struct MemberEntry {
    std::int32_t token;
    std::int16_t last_of_list;
};
struct MemberTable {
    MemberEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};

struct DefineEntry {
    std::int32_t token;
    std::int16_t group_first;
};

// ---------------------------------------------------------------------------
// Line table
// ---------------------------------------------------------------------------

struct LtEntry {
    std::uint8_t kind;         // LineKind
    std::uint32_t flags;
    std::int32_t value;
};

// Flags of a statement-start entry read by the walks.
enum : std::uint32_t {
    LTF_MORE_ON_LINE = 0x2,
    LTF_MACRO_GROUP = 0x4,
    LTF_OMITTED = 0x10,
    LTF_START = 0x80,
    LTF_OPENS_OMITTED = 0x4000,
    LTF_CLOSES_OMITTED = 0x8000,
    LTF_AE_STATEMENT = 0x10000000,
    LTF_AE_MODE = 0x20000000,
};

struct LtBlock {
    std::int32_t first_line;
    std::int32_t last_line;
    LtEntry* entries;
    std::int32_t used;         // entry 0 is never used: a new block starts at 1
    std::int32_t capacity;
};

constexpr int LT_MAX_BLOCKS = 100;

struct LtBlockTable {
    LtBlock blocks[LT_MAX_BLOCKS];
    std::int32_t count;
};

// Line index values that stand for a line without an entry of its own and
// that no continuation line: the lines a backward statement walk passes over.
inline bool lt_is_passed_marker(std::int32_t v) {
    return v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE || v == LT_AE_START || v == LT_AE_CONT_ENTITY;
}
// Counts every change of a line index that may turn a passed-over line into
// one that is not, or back (and every allocation, growth or release of the
// array): a walk that noted the count may reuse what it found meanwhile.
extern std::uint32_t g_line_marker_serial;
inline void lt_note_line_value(std::int32_t old_value, std::int32_t new_value) {
    if (lt_is_passed_marker(old_value) != lt_is_passed_marker(new_value)) ++g_line_marker_serial;
}

// Counts every allocation, load or release of a file's line-table blocks: a
// walk that noted the count may reuse what it found in them meanwhile.
extern std::uint32_t g_lt_block_serial;

struct LineIndex {
    std::int32_t* lines;       // capacity + 1 values
    std::int32_t capacity;
    std::int32_t line_count;
};

// ---------------------------------------------------------------------------
// Reference store
// ---------------------------------------------------------------------------

struct RefLink {
    std::int32_t record;
    std::int32_t next;         // 0 ends
};
struct RefLinkTable {
    RefLink* entries;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t free_head;
};

struct RefRecord {
    std::int16_t kind;
    std::int32_t count;
    std::int32_t first_use;
};
struct RefRecordTable {
    RefRecord* entries;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t free_floor;  // in memory only: no free record lies below it (0: none known)
};

struct UseEntry {
    std::uint32_t flags;
    std::uint32_t kind;
    std::int32_t value;
};
struct UseTable {
    UseEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};

struct MacroTable {
    WCHAR* text;
    std::int32_t text_used;
    std::int32_t text_capacity;
    std::int32_t* index;
    std::int32_t index_count;
    std::int32_t index_capacity;
};

struct NameIndexEntry {
    std::int32_t text_offset;
    std::int32_t first_slot;
    std::int32_t slot_count;
    std::uint32_t flags;
};
struct NameIndexPair {
    std::int32_t a;
    std::int32_t b;
};
struct NameIndexSlot {
    std::int32_t token;
    std::int32_t flags;
};
struct NameIndex {
    NameIndexEntry* entries;
    NameIndexPair* parallel;
    std::int32_t capacity;
    std::int32_t count;
    NameIndexSlot* slots;
    std::int32_t slot_capacity;
    std::int32_t slot_count;
    std::int32_t* files;
    std::int32_t file_count;
    std::int32_t file_capacity;
    WCHAR* text;
    std::int32_t text_used;
    std::int32_t text_capacity;
    std::uint32_t stored_count;
};

struct ReferenceStore {
    RefLinkTable* links;
    RefRecordTable* records;
    UseTable* uses;
    void* unused;              // always null
    MacroTable* macros;
    NameIndex* names;
};

// ---------------------------------------------------------------------------
// Name directory, bitmaps, workspace
// ---------------------------------------------------------------------------

struct NameBucketEntry {
    std::int32_t token;
    std::uint16_t group_flags; // bit 0 first of its name, bit 1 last, 0xFFFC inner
    // Not stored: the token's list as its index entry gave it when the entry
    // was made or the bucket's hints were last refreshed (-1 unknown); to be
    // trusted only while db_name_bucket_hint_serial(bucket) equals
    // g_token_list_numbers_serial.
    std::int16_t list_hint;
};
struct NameBucket {
    NameBucketEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
};
constexpr int DB_NAME_BUCKETS = 55;       // per half; two halves
constexpr int DB_PREFIX_BITMAP_BYTES = 3072;

struct LookupWorkspace {
    std::int32_t* items;
    std::int32_t count;
    std::int32_t capacity;
    std::uint8_t scratch[8000];
    std::uint32_t last;
    // In memory only: the macro-name index the search keeps for this record
    // (0 none). A record gets a fresh, zeroed workspace whenever its tables
    // are made or read, so an index never outlives the lists it describes.
    std::uint32_t macro_index;
};

struct TokenBrowseMap {
    std::int32_t* items;
    std::int32_t count;
    std::int32_t capacity;
};

// A comment delimiter of the saved text.
struct CommentDelimiter {
    std::int32_t line;
    std::int32_t column;
    std::int16_t kind;         // 0 opening, 1 closing
    std::int16_t unmatched;
};

// ---------------------------------------------------------------------------
// Object lists
// ---------------------------------------------------------------------------

// List flags.
enum : std::uint32_t {
    OLF_OLD_STYLE = 0x1,
    OLF_ANGLE_INCLUDE = 0x20,
    OLF_QUOTED_INCLUDE = 0x40,
    OLF_NOT_COLLECTED = 0x1000,
    OLF_COLLECTED = 0x2000,
    OLF_IMPLICIT = 0x4000,
    OLF_IN_OMITTED = 0x8000,
    OLF_KEYWORD_MACRO = 0x10000,
};
// Include flags of an IncldFlDbLst.
enum : std::uint32_t {
    OLI_STALE_BELOW = 0x1,
    OLI_CHANGED = 0x2,
    OLI_BOUND = 0x8,
    OLI_QUEUED = 0x10,
    OLI_REBOUND = 0x20,
    OLI_REBUILT = 0x40,
};

struct ObjectList {
    std::uint8_t kind;         // ObjectListKind
    std::uint32_t flags;
    std::int32_t first_line;
    std::int32_t next_line;
    std::int32_t last_line;
    std::int32_t threshold1;
    std::int32_t threshold2;
    std::int16_t start_ordinal;
    std::int16_t end_ordinal;
    TokenBlock* tokens;        // every kind but IncldFlDbLst
    std::int32_t file_index;   // IncldFlDbLst: the included file, -1 unbound
    SourceStamp db_stamp;
    SourceStamp source_stamp;
    std::uint8_t content_hash[32];
    std::int32_t pending_file;
    WCHAR* header_name;        // owned
    std::uint32_t include_flags;
};

// A list that grows with the statements after it until something closes it:
// the global and #define lists, and include lists and the lists after an
// include that carry flag 0x10.
inline bool obj_list_open_ended(const ObjectList& l) {
    return l.kind == GloblObjLst || l.kind == PRPObjLst ||
           ((l.kind == IncldFlDbLst || l.kind == DummyObjLst) && (l.flags & 0x10) != 0);
}

// Fixed lists of every file.
constexpr int OL_FIXED_LISTS = 13;
constexpr int OL_IMPLICIT_INCLUDE = 10;
constexpr int OL_FIRST_COLLECTED = 15;

// ---------------------------------------------------------------------------
// The file record
// ---------------------------------------------------------------------------

// State word.
enum : std::uint32_t {
    FRS_VISITED = 0x1,
    FRS_OPEN_MODE = 0x1E,
    FRS_REBUILT = 0x20,
    FRS_DB_STALE = 0x40,
    FRS_INCLUDE_STAMPS_CHANGED = 0x80,
    FRS_EDITED = 0x100,
    FRS_NEEDS_SYNC = 0x200,
    FRS_SOURCE_PRESENT = 0x400,
    FRS_DB_PRESENT = 0x800,
    FRS_SAVED_FROM_EDITOR = 0x1000,
    FRS_FRESH_PARSE = 0x2000,
    FRS_PSEUDO_CODE = 0x8000,
    FRS_PROJECT_BOUND = 0x20000,
    FRS_EDGE_WALK = 0x40000,
    FRS_INCLUDE_WALK = 0x80000,
    FRS_DB_COMPLETENESS = 0x1C00000,
    FRS_SYSTEM_HEADER = 0x2000000,
    FRS_DB_FOREIGN = 0x4000000,
    FRS_DISK_TEXT_DIFFERS = 0x8000000,
    FRS_RELEASED = 0x20000000,
    FRS_OWN_FORMAT_OPTIONS = 0x40000000,
    FRS_FORMAT_OVERRIDE = 0x80000000,
};
constexpr int FRS_OPEN_MODE_SHIFT = 1;

// Flags word.
enum : std::uint32_t {
    FRF_ENCODING = 0x7,
    FRF_RESYNCED = 0x8,
    FRF_HAS_CONDITIONAL = 0x10,
    FRF_TABLES_COMPLETE = 0x20,
    FRF_GC_MARK = 0x40,
    FRF_GC_FREE_MODE = 0x80,
};

// Loaded parts.
enum : std::uint16_t {
    FRP_FORMAT_OPTIONS = 0x1,
    FRP_LINE_TABLE = 0x2,
    FRP_TABLES = 0x4,
    FRP_REFERENCES = 0x8,
    FRP_LINE_IMAGE = 0x10,
};

struct FileRecord {
    ObjectList* object_lists;
    std::int32_t list_capacity;
    std::int32_t list_count;
    TypeChainTable* type_chains;
    TokenIndex* token_index;
    MemberTable* member_table;
    TokenBrowseMap* token_browse_map;
    DefineEntry* define_table;
    std::int32_t define_count;
    std::int32_t define_capacity;
    LtBlockTable* lt_blocks;
    LineIndex* line_index;
    WCHAR* short_table;        // parameter names and directive texts, each ended by 0
    std::int32_t short_count;
    std::int32_t short_capacity;
    ReferenceStore* ref_store;
    WCHAR* source_path;        // owned
    WCHAR* given_name;         // owned
    SourceStamp db_file_stamp;
    SourceStamp source_stamp;
    SourceStamp written_stamp;
    std::uint8_t content_hash[32];
    std::int32_t view_uses;
    std::int32_t project_uses;
    std::int32_t includer_uses;
    std::int32_t next_struct_tag_no;
    std::int32_t next_enum_tag_no;
    std::int32_t next_ctag_no;
    std::int32_t next_member_owner_no;
    std::int32_t position_list_cache;
    std::uint32_t state;
    std::uint32_t flags;
    NameBucket* name_buckets;  // 2 x 55
    std::uint8_t* name_prefix_bits[2];  // [0] names entered in mode 2, [1] mode 0 (macro names)
    LookupWorkspace* lookup_workspace;
    FileFormatState* format_state;
    std::int32_t format_marks[8];
    std::uint32_t format_flags;
    LineArray formatted_image;
    LineArray line_image;
    std::int32_t lt_macro_call_mark;
    std::int32_t lt_macro_call_mark_prev;  // the mark before the current statement
    std::int32_t* changed_lines;
    std::int32_t changed_line_count;
    std::int32_t changed_line_capacity;
    std::uint16_t loaded_parts;
    void* browse_record;       // the browse information's record of the file
    std::int32_t line_count;
    std::int32_t statement_count;
    std::int32_t project_index;
    std::int32_t search_mark[2];
    std::int32_t remembered_dummy_list;    // 0 none
    CommentDelimiter* comment_delims;
    std::int32_t comment_delim_count;
    std::int32_t comment_delim_capacity;
    MemberTable* enum_member_table;        // enumerators of the file's enumeration tags; null until made
    LineArray old_lines;                   // the lines before the pending edit (incremental update)
    std::int32_t lex_context[3];           // lexer state kept between partial lexing runs
};

// Bitmap of names entered in mode 2 (ordinary names) and in mode 0 (macros).
constexpr int FR_PREFIX_ORDINARY = 0;
constexpr int FR_PREFIX_MACRO = 1;

inline int fr_open_mode(const FileRecord* f) {
    return static_cast<int>((f->state & FRS_OPEN_MODE) >> FRS_OPEN_MODE_SHIFT);
}

// A record that the searches and the token layer may use.
inline bool fr_usable(const FileRecord* f) {
    return f != nullptr && (f->flags & FRF_GC_MARK) == 0 && f->source_path != nullptr &&
           f->given_name != nullptr && (f->state & FRS_RELEASED) == 0;
}

// ---------------------------------------------------------------------------
// Statement cursor
// ---------------------------------------------------------------------------

struct StmtMarker {
    std::uint16_t unit;
    std::uint8_t kind;
    std::int32_t value;
    std::uint8_t last;
};

struct LtCursor {
    std::int32_t line;         // first line of the statement
    std::int32_t last_line;    // first line plus its continuation lines
    std::uint16_t kind;        // LineKind of the start entry, SE_BOF or SE_EOF
    std::uint16_t cursor_flags;
    std::uint32_t entry_flags;
    std::int32_t ordinal;      // from 1; 0 before the first statement of the line
    std::int32_t text_start;
    std::int32_t text_end;
    std::int32_t text_start_line;
    std::int32_t text_end_line;
    std::int32_t entry_index;
    StmtMarker start_marker;
    StmtMarker end_marker;
    std::int32_t block;        // index of the LtBlock of the entry; -1 none
};

inline constexpr LtCursor g_empty_lt_cursor = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0, -1, 0}, {0, 0, -1, 0}, -1};

// Names of the conditional block states.
enum ConditionalBlockState : int {
    ENCLSNG_CCD = -1,
    OMTD_BLK = 0,
    NON_OMTD_BLK = 1,
    NOT_SET_BLK = 2,
};
const char16_t* lt_conditional_block_state_name(int value);
