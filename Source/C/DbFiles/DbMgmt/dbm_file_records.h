// Finding and releasing file records, and the include graphs. The operations
// here are the small part that the record initialisation needs; the file
// records' own module grows them into the full open and release logic.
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
// Drops a use of the record; frees its tables when nothing holds it.
void fl_release_file_record(FileRecord* f, int reason, int free_mode, int cascade);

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
