// File records: finding a record or taking a slot for it, counting its uses
// by reason and closing its database when nobody needs it (with the headers
// only it held); and the include graphs between records.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Release reasons.
constexpr int FL_RELEASE_VIEW = 2;
constexpr int FL_RELEASE_FORCED = 3;
constexpr int FL_RELEASE_RESET = 4;
constexpr int FL_RELEASE_PROJECT = 5;
constexpr int FL_RELEASE_INCLUDER = 6;

// Finds the loaded record of `path` (1) or takes a slot for it (0; also for a
// revived released record). The record becomes current. On failure *out and
// the current file are null and the error is raised.
int fl_get_file_record(FileRecord** out, const WCHAR* path, const WCHAR* name);
// Drops a use of the reason; when no view, includer or project use is left
// and no loaded file includes it, closes its database.
void fl_release_file_record(FileRecord* f, int reason, int free_mode, int cascade);
// Closes at once, whatever the counts: free mode 1 frees the record, 0 keeps
// it released with its paths; cascade releases the headers it includes.
void fl_close_file_database(FileRecord* f, int cascade, int free_mode);
// The valid record of the path (case-insensitive) or null; creates nothing.
FileRecord* fl_find_file_record(const WCHAR* path);
int fl_is_open_in_editor(const WCHAR* path);

// Told of every closed record (table index), so that what the layers above
// keep per file goes with it.
struct FlHooks {
    void (*released)(int index) = nullptr;
};
FlHooks& fl_hooks();

// Include graphs.
void inc_alloc_graph_a();
void inc_alloc_graph_b();
void inc_free_graph_a();
void inc_free_graph_b();
void inc_add_edge_a(FileRecord* including, FileRecord* included);
void inc_add_edge_b(FileRecord* including, FileRecord* included, std::uint16_t flag);
// Flag of the edge including -> included in graph 0 (a) or 1 (b); -1 when the
// graph holds no such edge.
int inc_standin_edge_flag(int graph, int including, int included);
