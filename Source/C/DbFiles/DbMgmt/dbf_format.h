// Layout of a file's database file and the byte-level writer and reader used
// by its section writers and readers. Every record is written field by
// field, little-endian and packed; nothing is written by dumping a structure.
//
// File order: the 2036-byte header, the line image, then the groups:
// format options, line table, short table, tables (object-list block first),
// references, defines, state, browse, referenced files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dbhdr.h"
#include "dbm_records.h"

// The data-file version text of this build (generated from the layout version).
extern const char* const k_dbf_data_version;

constexpr std::size_t DBF_HEADER_SIZE = DBHDR_SIZE;
constexpr std::size_t DBF_OFF_SOURCE_STAMP = 1032;
constexpr std::size_t DBF_OFF_FONT1 = 1068;
constexpr std::size_t DBF_OFF_FONT2 = 1188;
constexpr std::size_t DBF_FONT_SPEC_SIZE = 120;
constexpr std::size_t DBF_OFF_HASH = 1308;
constexpr std::size_t DBF_HASH_SIZE = 32;
constexpr std::size_t DBF_OFF_DIRECTORY = 1340;
constexpr std::size_t DBF_DIRECTORY_SIZE = 116;
constexpr std::size_t DBF_OFF_STATE = DBHDR_OFF_STATE;
constexpr std::int32_t DBF_ABSENT = 1000;

// Relative offsets of the section directory's words.
enum DbfDirectoryWord : int {
    DBD_VERSION = 0,
    DBD_BODY_LENGTH = 4,
    DBD_IMAGE_LENGTH = 8,
    DBD_RESERVED = 12,
    DBD_FORMAT_LEN = 16,
    DBD_FORMAT_OFF = 20,
    DBD_OBJLIST_LEN = 24,
    DBD_OBJLIST_OFF = 28,
    DBD_TABLES_LEN = 32,
    DBD_TABLES_OFF = 36,
    DBD_DEFINES_LEN = 40,
    DBD_DEFINES_OFF = 44,
    DBD_REFS_LEN = 48,
    DBD_REFS_OFF = 52,
    DBD_LT_LEN = 56,
    DBD_LT_OFF = 60,
    DBD_SHORT_LEN = 64,
    DBD_SHORT_OFF = 68,
    DBD_REFFILES_LEN = 72,
    DBD_REFFILES_OFF = 76,
    DBD_RESERVED_LEN = 80,
    DBD_RESERVED_OFF = 84,
    DBD_BROWSE_LEN = 88,
    DBD_BROWSE_OFF = 92,
    DBD_STATE_LEN = 96,
    DBD_STATE_OFF = 100,
    DBD_LINE_COUNT = 104,
    DBD_STATEMENT_COUNT = 108,
    DBD_PROJECT_INDEX = 112,
};

// Section ids.
enum DbfSectionId : std::uint16_t {
    DBS_TYPE_CHAINS = 8,
    DBS_TOKEN_INDEX = 9,
    DBS_MEMBERS = 10,
    DBS_LINE_INDEX = 11,
    DBS_SHORT_TABLE = 12,
    DBS_LT_BLOCKS = 13,
    DBS_REF_LINKS = 14,
    DBS_REF_RECORDS = 15,
    DBS_USES = 16,
    DBS_MACRO_TEXT = 17,
    DBS_MACRO_INDEX = 18,
    DBS_NAME_ENTRIES = 19,
    DBS_NAME_COUNTER = 20,
    DBS_NAME_SLOTS = 21,
    DBS_NAME_PARALLEL = 22,
    DBS_NAME_FILES = 23,
    DBS_NAME_TEXT = 24,
    DBS_DEFINES = 25,
    DBS_PATH_POOL = 27,
    DBS_PATH_MAP = 28,
    DBS_STATE = 29,
    DBS_NEXT_CTAG = 32,
    DBS_NEXT_MEMBER_OWNER = 33,
    DBS_NEXT_STRUCT_TAG = 34,
    DBS_NEXT_ENUM_TAG = 35,
    DBS_BUCKET = 38,
    DBS_BUCKETS_B = 39,
    DBS_BUCKETS_A = 40,
};

constexpr std::int32_t DBF_LT_BLOCK_MARK = 41;
constexpr std::int32_t DBF_OBJLIST_VERSION = 2;
constexpr std::size_t DBF_OBJLIST_HEADER_SIZE = 24;
constexpr std::size_t DBF_LIST_RECORD_SIZE = 142;
constexpr std::size_t DBF_TOKEN_RECORD_SIZE = 51;

// Error ids and operation codes shared by the writer and the reader.
constexpr int DBF_ERR_WRITE = 31501;
constexpr int DBF_ERR_READ = 31001;
constexpr int DBF_ERR_REFFILE_HEADER = 31002;
constexpr int DBF_ERR_SEEK = 10008;
constexpr int DBF_ERR_OPEN = 10012;
constexpr int DBF_ERR_PATH = 10013;
constexpr int DBF_ERR_TIME = 10014;
constexpr int DBF_ERR_REOPEN = 203;

// ---------------------------------------------------------------------------
// Little-endian byte runs
// ---------------------------------------------------------------------------

struct DbfBytes {
    std::vector<std::uint8_t> b;
    void u8(std::uint8_t v) { b.push_back(v); }
    void u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void raw(const void* p, std::size_t n) {
        const auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    void wide(const WCHAR* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) u16(static_cast<std::uint16_t>(text[i]));
    }
    void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
};

inline std::int32_t dbf_get_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(cfg_get_u32(p)); }
inline void dbf_put_i32(std::uint8_t* p, std::int32_t v) { cfg_put_u32(p, static_cast<std::uint32_t>(v)); }
inline std::int32_t dbf_dir_get(const std::uint8_t* header, int word) {
    return dbf_get_i32(header + DBF_OFF_DIRECTORY + word);
}
inline void dbf_dir_set(std::uint8_t* header, int word, std::int32_t v) {
    dbf_put_i32(header + DBF_OFF_DIRECTORY + word, v);
}

// ---------------------------------------------------------------------------
// Output file
// ---------------------------------------------------------------------------

struct DbfOut {
    std::FILE* f = nullptr;
    long long limit = -1;   // tests: writes that would pass this position fail
};

// Test seam: when 0 or above, every database file opened for writing fails
// its writes past this byte position.
extern long long g_dbf_fail_write_beyond;

bool dbf_out_write(DbfOut* out, const void* data, std::size_t size);
inline bool dbf_out_write(DbfOut* out, const DbfBytes& bytes) {
    return dbf_out_write(out, bytes.b.data(), bytes.b.size());
}
long long dbf_out_tell(DbfOut* out);
bool dbf_out_seek(DbfOut* out, long long pos);
// Section header; a failed write sets the operation code 149 and raises `error_id`.
bool dbf_write_section_header(DbfOut* out, std::uint16_t id, std::int32_t count, int error_id);
// Stores the operation code and raises `error_id` (a write or read fault).
void dbf_fail(int operation_code, int error_id);

// ---------------------------------------------------------------------------
// Input: the whole file held in memory; nothing is read past its end
// ---------------------------------------------------------------------------

struct DbfIn {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
};

// Reads the whole file; false when it cannot be opened or read.
bool dbf_in_open(DbfIn* in, const WCHAR* path);
void dbf_in_from_bytes(DbfIn* in, const std::uint8_t* data, std::size_t size);
inline std::size_t dbf_in_left(const DbfIn* in) { return in->pos <= in->size ? in->size - in->pos : 0; }
// A seek within the file (the end included).
bool dbf_in_seek(DbfIn* in, long long pos);
bool dbf_in_bytes(DbfIn* in, void* out, std::size_t size);
bool dbf_in_u8(DbfIn* in, std::uint8_t* v);
bool dbf_in_u16(DbfIn* in, std::uint16_t* v);
bool dbf_in_i16(DbfIn* in, std::int16_t* v);
bool dbf_in_u32(DbfIn* in, std::uint32_t* v);
bool dbf_in_i32(DbfIn* in, std::int32_t* v);
bool dbf_in_wide(DbfIn* in, WCHAR* out, std::size_t count);
// True when `count` records of `size` bytes fit in what is left of the file.
bool dbf_in_fits(const DbfIn* in, std::int64_t count, std::size_t size);
// Reads a section header; a failed read sets 247 and raises `error_id`.
bool dbf_read_section_header(DbfIn* in, int error_id, DbSectionHeader* out);
