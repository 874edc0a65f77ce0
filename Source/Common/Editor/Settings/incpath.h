// The include-path sequence: at most 50 folders in which #include names are
// looked up, each with an in-memory index of every file below it, so that a
// lookup never touches the disk. Readers and writers of the indexes hold the
// recursive lock "INC_PATH_THREAD_MUTEX" (inc_path_lock / inc_path_unlock).
//
// Names are matched without regard to case; each indexed file keeps its real
// on-disk name beside the folded key, so the file found opens by that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc_string_list.h"

constexpr int INCPATH_MAX = 50;
constexpr int INCPATH_PATH_CHARS = 260;
constexpr int INCPATH_KIND_ANGLE = 14;

constexpr int INCPATH_ERR_UNAVAILABLE = 18655;  // a folder's device did not answer
constexpr int INCPATH_ERR_NO_MEMORY = 19111;
constexpr int INCPATH_ERR_FILES_GROW = 19089;
constexpr int INCPATH_DBG_MERGE_FAILED = 13001;

enum : std::uint32_t {
    INCPATH_F_STD_HEADERS = 0x1,   // chosen for standard-header parsing
    INCPATH_F_LEFT_OUT = 0x2,      // left out of a marked-files project
    INCPATH_F_LISTS = 0x4,         // the two lists are present
    INCPATH_F_FRESH = 0x8,         // the lists come from a fresh scan
};

struct IncludePathEntry {
    char16_t path[INCPATH_PATH_CHARS];
    std::int32_t order;
    // Folder texts: the path itself, then every subfolder below it.
    StringList folders;
    // Per file: folded name, NUL, decimal offset of its folder's text in
    // `folders`, NUL, real name, NUL; sorted by folded name (code units).
    StringList files;
    std::uint8_t pending;
    std::uint8_t include_subfolders;
    std::uint8_t subfolders_changed;
    std::uint8_t unavailable;
    std::uint32_t flags;
};

struct IncludeScanContext {
    IncludePathEntry entries[INCPATH_MAX];
    std::int32_t count;
};

extern IncludePathEntry g_include_paths[INCPATH_MAX];
extern std::int32_t g_include_path_count;
extern char16_t g_includer_folder[INCPATH_PATH_CHARS];
// The built-in default include folder.
extern const char16_t* const k_incpath_default_path;

// What the include-path thread, the file chooser, the project and the
// debug log give. Unset entries: no thread, nothing to report.
struct IncPathHooks {
    void (*thread_stop)() = nullptr;              // inc_thr_stop: waits for the thread's end
    void (*thread_request_start)() = nullptr;     // inc_thr_request_start
    int (*thread_stop_requested)() = nullptr;     // inc_thr_stop_requested
    int (*thread_running)() = nullptr;
    void (*thread_keep_normal_priority)() = nullptr;
    void (*dbg_report)(int code, int kind) = nullptr;
    // The file chooser's current folder (the open project's folder).
    std::u16string (*chooser_folder)() = nullptr;
    // Tests and the platform: 1 when the folder's device does not answer.
    int (*folder_unavailable)(const char16_t* folder) = nullptr;
    // Data-folder check.
    void (*schedule_gc_job)(void (*job)()) = nullptr;
    const char16_t* (*data_path)() = nullptr;
    int (*project_open)() = nullptr;
    void (*data_folder_emptied)() = nullptr;  // clears hold-off and state marks, asks for a re-parse check
};
IncPathHooks& incpath_hooks();

void inc_path_lock();
void inc_path_unlock();
struct IncPathLockGuard {
    IncPathLockGuard() { inc_path_lock(); }
    ~IncPathLockGuard() { inc_path_unlock(); }
    IncPathLockGuard(const IncPathLockGuard&) = delete;
    IncPathLockGuard& operator=(const IncPathLockGuard&) = delete;
};

int incpath_add_path(const char16_t* path);
// Frees every entry's lists and empties the sequence (program end).
void incpath_free_all();
void incpath_set_default_path();
void incpath_clear_count();
void incpath_release_lists();
void incpath_relist_first_folder();
void incpath_reset();
void incpath_remove_paths(const StringList* paths);
void incpath_apply_order();
// Frees both lists of an entry.
void incpath_free_entry_lists(IncludePathEntry* e);

IncludeScanContext* incpath_new_context();
void incpath_free_context(IncludeScanContext* ctx);
int incpath_scan_into_context(IncludeScanContext* ctx);
int incpath_rescan_context(IncludeScanContext* ctx);
int incpath_merge_context(IncludeScanContext* ctx);
int incpath_scan();
int incpath_load_cached();
// Loads the cache when there is one and asks the thread for a rescan, else
// scans at once on the calling thread.
void incpath_start_rule();
void incpath_recheck_drives();
void incpath_refresh_if_changed();
int incpath_count_files(const char16_t* folder, std::int32_t* counter, int stop_at_first);

// The result of a search: candidate folders in search order, and for each
// the name to open in it (the on-disk spelling found by the index, or the
// name as written when the folder did not come from the index).
struct IncSearchResult {
    std::vector<std::u16string> folders;
    std::vector<std::u16string> names;
};
// Resolves an include name (kind 14: written in angle brackets; any other
// value: in double quotes) for the file at `includer_path`. 0 when the name
// is absolute or has no file name (the caller opens it as it stands), 1 with
// the candidates otherwise. The caller holds the lock.
int incpath_find_include(const char16_t* includer_path, int kind, const char16_t* name, IncSearchResult* out);
// Tries the candidates in order; the full path of the first that exists
// (found 1), else the path built on the first candidate (found 0). An
// absolute name is returned as it stands. 0 when no path can be formed.
int incpath_locate(const IncSearchResult& candidates, const char16_t* name, std::u16string* full, int* found);

// Lexical full form of a path: repeated '/' and "." removed, ".." folded.
std::u16string incpath_normalize(const std::u16string& path);

// The cache file "_include.pth" in the misc folder.
std::u16string incpath_cache_path();
int incpath_write_cache(IncludeScanContext* ctx);
int incpath_read_cache(IncludeScanContext* ctx);
// 1 when the header was written by this build (version texts compared
// without regard to case).
int incpath_check_cache_header(const std::uint8_t* header);
