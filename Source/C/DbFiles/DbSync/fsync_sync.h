// Synchronising the current file's database with headers that changed while
// it stayed loaded: the tokens the changed headers affect are re-scoped, the
// pending incremental update runs, the stamps recorded in the include lists
// are refreshed, and the database is marked stale when anything changed.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Set by the document-activation paths around the call.
extern std::uint8_t g_sync_on_activation;

// What synchronising needs of the update, the re-collection, the editor and
// the views. Unset entries do nothing (no pending update, nothing to
// correlate).
struct FsyncHooks {
    void (*purge_stale_records)() = nullptr;          // clean_purge_stale_records
    void (*begin)() = nullptr;                         // clear work arrays, reset the edit region, set its sync flag
    void (*forget_file)(int header_index) = nullptr;   // corr_forget_file
    void (*remove_includer_link)(int header_index) = nullptr;  // inc_remove_includer_link (first graph)
    void (*scan_keyword_macros)(int include_list) = nullptr;   // rc_scan_included_keyword_macros
    void (*recheck_extension_keywords)(int include_changed) = nullptr;
    int (*update_pending)() = nullptr;
    void (*run_update)(void* context) = nullptr;       // status texts, wait cursor, ed_sync_project_db
    int (*correlation_pending)() = nullptr;
    void (*correlate_pending)() = nullptr;
    int (*include_tree_rebuilt)(const FileRecord* header) = nullptr;  // fl_include_tree_rebuilt
    void (*mark_charts_outdated)(FileRecord* f) = nullptr;
    void (*reparse_project_file)(int project_index) = nullptr;  // clears browse bits, re-parses, refreshes
    void (*recollect_browse_record)(FileRecord* f) = nullptr;
    void (*rescope_dependents)(TokenRecord* t, int start, int end, int mode) = nullptr;  // rc_rescope_dependent_tokens
    void (*end)(void* context) = nullptr;              // reset the edit region, clear the update-running flag
    void (*free_update_buffer)() = nullptr;
};
FsyncHooks& fsync_hooks();

constexpr int FSYNC_MODE_PLAIN = 0;
constexpr int FSYNC_MODE_RESCOPED = 4;
constexpr int FSYNC_MODE_CLEARED = 8;

void fl_synchronize_file_database(void* context);
void fl_rescope_list_tokens(int list_index, int from, int to, int mode);
