// A file's database file: the name rule, the writer, the in-place update of
// referenced files, the reader by stages, the binding of included and
// referenced files on load, and the up-to-date check.
#pragma once

#include <cstdint>
#include <string>

#include "dbf_format.h"
#include "dbm_records.h"

// ---------------------------------------------------------------------------
// What the database files need of the subsystems above them. An entry left
// null behaves as a program in which that subsystem keeps nothing: no format
// options and no browse data are stored, fonts are unchanged, and included
// headers are bound only when their records are already loaded.
// ---------------------------------------------------------------------------

struct DbfServices {
    // The formatter front end's format-options group (sections 1-5): write
    // at the file position, read from the stream. 1 on success.
    int (*write_format_options)(FileRecord* f, DbfOut* out) = nullptr;
    int (*read_format_options)(FileRecord* f, DbfIn* in) = nullptr;
    // Whether the stored options agree with those that would apply now
    // (the stream is at the format-options group). 1 yes, 0 no, -1 unreadable.
    int (*stored_options_match)(DbfIn* in, const WCHAR* source_path) = nullptr;
    // The browse information's group (sections 45-65, 75).
    int (*write_browse)(FileRecord* f, DbfOut* out, const WCHAR* path) = nullptr;
    int (*read_browse)(FileRecord* f, DbfIn* in) = nullptr;
    // The 120-byte font record of the file's formatter font `slot` (1 or 2).
    void (*font_spec)(FileRecord* f, int slot, std::uint8_t out[DBF_FONT_SPEC_SIZE]) = nullptr;
    // The font layer's answer for a stored font record: 2 when its metrics
    // are unchanged (1 fallback to the default font, 3 changed).
    int (*font_check)(const std::uint8_t font[DBF_FONT_SPEC_SIZE], int slot) = nullptr;
    // Recomputes the two usage thresholds of a list before it is stored.
    void (*rank_list_thresholds)(FileRecord* f, int list) = nullptr;
    // Enters a token's name in its block's name hash.
    void (*index_token_name)(TokenBlock* block, int position, const TokenRecord* token) = nullptr;
    // The number of statements of the current file.
    int (*count_statements)(FileRecord* f) = nullptr;
    // Opens the database of an included header (the one open call): returns
    // 1 and the record, 0 when it could be neither loaded nor parsed.
    int (*open_included)(const WCHAR* path, int angle, FileRecord** out) = nullptr;
    // The thread's cancel request (1 stop).
    int (*cancel_requested)() = nullptr;
    // The outline group of the layers above (behind the state block, at the
    // directory's reserved words): written at the file position, read from
    // the stream with the group's length. 1 on success; a read that returns 0
    // rejects the file (it is parsed again).
    int (*write_outline)(FileRecord* f, DbfOut* out) = nullptr;
    int (*read_outline)(FileRecord* f, DbfIn* in, std::int32_t length) = nullptr;
};

DbfServices& dbf_services();

// ---------------------------------------------------------------------------
// Name rule
// ---------------------------------------------------------------------------

// The database file of `source_path`:
//   <data folder>/DRV/<absolute source folder>/<name>.<ext><character>
// with the character of the settings (default '$') and "." for a source
// without extension. The path is normalised first, so ".." parts never lead
// out of the data folder. With `create` the folders are made. Empty when the
// source path is not absolute or the folders cannot be made.
std::u16string dbf_database_path(const WCHAR* source_path, bool create);

// ---------------------------------------------------------------------------
// Stamps and hashes
// ---------------------------------------------------------------------------

// Local broken-down modification time of a file; 0 on success, -1 on failure.
int util_file_mod_time(const WCHAR* path, SourceStamp* out);
// 1 / 0 / -1 comparing year, month, day, hour, minute, second.
int doc_compare_file_times(const SourceStamp* a, const SourceStamp* b);
// MD5 of a file's bytes into the first 16 bytes of a zeroed 32-byte buffer; 1 or 0.
int doc_hash_file(const WCHAR* path, std::uint8_t out[DBF_HASH_SIZE]);

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

void db_init_section_directory(std::uint8_t* header);
// Fills offsets 0 to 1030 of a zeroed header with this build's texts.
void db_fill_file_header(std::uint8_t* header);
// Acceptance of a stored header: completeness 0-2, or -1 when refused.
int db_accept_file_header(const std::uint8_t* header);
// Reads and accepts a database file's header: 1 accepted (header copied,
// note 1 for completeness 2), 0 otherwise.
int db_read_file_header(const WCHAR* db_path, int* note, std::uint8_t* header);
// Line count, statement count and project index of a stored header (no
// acceptance test). 1, or 0 with 31001 (377) when the file cannot be read.
int db_read_header_triple(const WCHAR* db_path, std::int32_t out[3]);

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

// Writes the database file of `rec`: header, line image, body. Returns 1 when
// written (or not to be written), 0 with the error raised; a failed write
// leaves the header marked failed (232, completeness 3).
int fl_write_database_file(FileRecord* rec, const LineArray* lines, const WCHAR* source_path);
// The body groups behind header and line image; fills the directory.
void db_write_sections(FileRecord* rec, DbfOut* out, std::uint8_t* header, const WCHAR* path);
void db_collect_define_entries(FileRecord* rec);
void db_write_reference_store(FileRecord* rec, DbfOut* out);
void db_write_referenced_files(DbfOut* out);
void db_write_state_block(DbfOut* out, FileRecord* rec);
// The line image; its length L (the value of its prefix), -1 on failure.
std::int32_t db_write_line_image(DbfOut* out, const LineArray* lines);

// Object-list block.
void ol_write_object_lists(DbfOut* out, FileRecord* rec);
// Reads the block and rebuilds the record's lists; kind-13 list paths go to
// `include_paths` (list order; index into the copied pool 3).
void ol_read_object_lists(FileRecord* rec, DbfIn* in, std::vector<std::u16string>* include_paths);
void ol_free_staging();

// Referenced files.
void db_collect_referenced_files(FileRecord* rec);
void db_collect_index_files(FileRecord* rec);
// Rewrites in place the database files of records marked for it (state bit 14).
void db_update_database_files();
constexpr std::uint32_t FRS_DB_UPDATE_MARK = 0x4000;

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

// Purposes that also load the line table.
constexpr int DBF_PURPOSE_EDIT = 543;
constexpr int DBF_PURPOSE_LINES = 2063;

// Reads the record's missing parts from the stored file (header accepted,
// stream anywhere). Raises on any fault.
void db_read_sections(FileRecord* rec, DbfIn* in, int purpose, const std::uint8_t* header);
void db_read_reference_store(FileRecord* rec, DbfIn* in);
void db_read_state_block(DbfIn* in, FileRecord* rec);
// Reads the line image at the stream position into `lines` (zeroed first).
bool db_read_line_image(DbfIn* in, LineArray* lines, std::int32_t image_length);

// Loads a record (prepared by db_init_file_record_for_load) from its
// database file: header acceptance, line image, every section, binding.
// The stored text goes to `lines` (the caller owns it; null skips it).
// 1 loaded; 0 with the error raised (the caller parses instead).
int fl_load_database_file(FileRecord* rec, const WCHAR* db_path, int purpose, LineArray* lines);

// Binding on load.
void db_load_included_databases(FileRecord* rec, const std::vector<std::u16string>& paths);
void db_read_referenced_files(DbfIn* in);
void db_map_referenced_files(FileRecord* rec);

// ---------------------------------------------------------------------------
// Up-to-date check
// ---------------------------------------------------------------------------

struct DbfCurrentResult {
    int source_found = 0;
    int db_accepted = 0;
    int current = 0;
    int note = 0;
    int options_match = 0;
    SourceStamp source_stamp = {};
    SourceStamp db_stamp = {};
};

void fl_check_database_current(const WCHAR* source_path, const WCHAR* db_path, bool options_wanted,
                               int requested_encoding, DbfCurrentResult* out);
