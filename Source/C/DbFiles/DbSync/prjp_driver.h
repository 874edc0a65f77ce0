// The project-file driver: parsing one project file into its database with
// the creation log, building a file's database for the include-path page,
// and the project indexes that records carry.
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

// The creation log of the open project (empty: none is written).
extern std::u16string g_creation_log_path;

// Kind bits of a project file entry.
enum : std::int32_t {
    PFK_NO_PARSE = 1 << 2,
    PFK_OTHER = 1 << 3,
};
constexpr std::uint32_t PRJ_OPT_PARSE_OTHER = 1u << 15;

// What the driver needs of the database build, the frame and the editor.
struct PrjpHooks {
    // Builds the database of `path` by parsing it (fl_parse_file_database
    // through the one open call): 1 and the record, made current with one
    // view use; 0 with the error raised.
    int (*parse_file)(const WCHAR* path, FileRecord** out) = nullptr;
    // Status line (string id, path; id 0 clears it).
    void (*status_text)(int string_id, const WCHAR* path) = nullptr;
    // The editor: the file is open in a document.
    int (*open_in_editor)(const WCHAR* path) = nullptr;
    // The thread's cancel flag.
    int (*cancel_requested)() = nullptr;
};
PrjpHooks& prjp_hooks();

int fl_project_parsable(std::int32_t index);
// Mode 1 releases the record afterwards, 2 leaves it loaded and flags the
// entry, any other hands it out through `out`.
std::uint16_t fl_parse_project_file(std::int32_t index, std::uint16_t ask, FileRecord** out, std::uint16_t mode);
std::uint16_t fl_convert_file(const WCHAR* path, std::uint16_t mode_bits, const WCHAR* name, std::uint16_t release);
std::uint16_t fl_ensure_file_database(const WCHAR* path, const WCHAR* name, std::uint16_t release);

std::int32_t fl_project_file_index(const WCHAR* path);
void fl_shift_project_indexes(std::int32_t removed);
void fl_rebind_project_indexes();
