// Reloading a loaded file's database while the file stays open: read again
// from its database file or parsed again from its source, keeping the
// record's slot, paths, use counts and open mode.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "freload_usable.h"

// The parse and load paths of the database build. Unset `load` uses the
// database reader; unset `parse` fails with 12170.
struct FreloadHooks {
    // fl_parse_file_database (ref, source path, purpose, source present, stamp, 4).
    int (*parse)(FileRecord** ref, const WCHAR* source_path, int purpose, int source_present,
                 const SourceStamp* stamp) = nullptr;
    int (*load)(FileRecord* rec, const WCHAR* db_path, int purpose) = nullptr;
    void (*set_pump_during_parse)(int on) = nullptr;
    void (*invalidate_scope_cache)() = nullptr;
    // 1 when the record has an includer in the first include graph.
    int (*has_includer)(int file_index) = nullptr;
};
FreloadHooks& freload_hooks();

// The purpose of a reload from the record's counts before it.
int fl_reload_purpose(std::int32_t view_uses, std::int32_t includer_uses, int has_includer);
// 1 when reloaded; 0 with the error raised (counts and mode restored).
int fl_reload_file_database(FileRecord** ref);
int fl_reload_document_database(FileRecord** ref);
