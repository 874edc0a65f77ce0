// Building a file's database by parsing its source, the #include processing
// that builds and binds the headers a file includes, and the one call through
// which every part of the program obtains the database of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf_format.h"
#include "dbm_records.h"
#include "doc_line_array.h"

constexpr int DBD_ERR_OPEN = 4252;       // the source file cannot be read
constexpr int DBD_ERR_BUILD = 12170;     // the file's database could not be built
constexpr int DBD_ERR_NOT_READY = 12171; // the parser's tables are not created
constexpr int DBD_ERR_PATH = 12172;      // the path cannot be made absolute
constexpr int DBD_ERR_WRITE = 10017;     // the database file could not be written after a parse
constexpr int DBD_ERR_WRITE_DETAIL = 609;

// Include folders (searched in order after the including file's own folder
// for "name", alone for <name>) and the command-line definitions.
struct DbdSettings {
    std::vector<std::u16string> include_dirs;
    std::vector<std::pair<std::u16string, std::u16string>> defines;  // name, value ("" = 1)
    // Whether the open call loads current database files instead of parsing
    // and writes one after each parse (under the platform's data folder).
    bool database_files = false;
};
DbdSettings& dbd_settings();

// Joins and normalises an include name with a folder; false when the name
// cannot be joined (empty, too long, a NUL, an absolute name with a folder).
bool dbd_join_path(const std::u16string& folder, const std::u16string& name, std::u16string* out);
// Finds the file of an #include: the including file's folder first for the
// quoted form, then the include folders. False when not found.
bool dbd_resolve_include(const std::u16string& includer, const std::u16string& name, bool angled,
                         std::u16string* out);

// The source lines of a built file (null when none).
const LineArray* dbd_source_lines(int file_index);

// Builds the database of the file at `path` by parsing it (the headers it
// includes first, each once). The file's table index, or -1 with the error on
// the thread's error record. When a database file (the file's or a header's)
// could not be written, the index comes with DBD_ERR_WRITE raised.
int dbd_build_file_by_parsing(const std::u16string& path);

// The one open call: the database of the file at `path`, built when it is not
// there yet; the record is made current and gets a view use. 1 and *out, or
// 0 with the error raised (*out null). When the database was built but a
// database file (the file's or a header's) could not be written: 0 with
// DBD_ERR_WRITE raised on top of the writer's error and *out set to the
// complete record, which gets no view use (dbd_write_failures tells which).
int fl_open_file_database(const WCHAR* path, FileRecord** out);

// A database file that could not be written: the source, the database file's
// path and the writer's error id.
struct DbdWriteFailure {
    std::u16string source;
    std::u16string database;
    int error_id = 0;
};
// The failures of the last outermost open or build call.
const std::vector<DbdWriteFailure>& dbd_write_failures();
// How the open call obtained a file's database.
enum DbdSource : int { DBD_SOURCE_NONE = 0, DBD_SOURCE_PARSED = 1, DBD_SOURCE_LOADED = 2 };
int dbd_file_source(int file_index);

// The include folders and definitions in one text: a database file built
// under other ones is not loaded.
std::u16string dbd_settings_fingerprint();
// The outline group of a file's database file (installed as the database
// files' outline hooks). 1 on success; a read that returns 0 rejects the file.
int dbd_write_outline_group(FileRecord* f, DbfOut* out);
int dbd_read_outline_group(FileRecord* f, DbfIn* in, std::int32_t length);

// Releases what the builds hold (outlines, source lines, the include
// processing's state).
void dbd_release_all();

// Installs the include processing, the directive observers and the driver's
// source lookup (after par_init_all).
void dbd_install();
