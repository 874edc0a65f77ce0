// PRJ_R_THRD: refreshes the state of every project file (whether its stored
// database is current, its source stamp and size) one file at a time under
// the re-parse semaphore; it parses nothing. A run starts when a project is
// opened or reloaded, and again at the earliest 1500 seconds after the last
// one (the check runs in idle time).
#pragma once

#include <atomic>
#include <cstdint>

#include "plat_time.h"
#include "wintypes.h"

// g_prj_r_flags.
enum : std::uint32_t {
    PRJRF_STOP = 0x1,
    PRJRF_RUNNING = 0x20,
    PRJRF_HOLD = 0x100,
};

constexpr int PRJR_RERUN_SECONDS = 1500;
constexpr int PRJR_ERR_RELOAD = 18803;

extern HANDLE g_prj_r_thread;
extern std::atomic<DWORD> g_prj_r_thread_id;
extern std::atomic<std::int32_t> g_prj_r_priority;
extern std::atomic<std::uint32_t> g_prj_r_flags;
extern std::atomic<std::int16_t> g_prj_r_selective;
extern SYSTEMTIME g_prj_r_last_run;
extern std::atomic<std::int32_t> g_browse_refresh_done;
extern std::int32_t g_prj_r_line_cursor;

// What the run needs of project management, the project window, the browse
// information and the graphs. Unset entries do nothing.
struct PrjRHooks {
    // prj_refresh_file_state: refreshes one project file's state.
    void (*refresh_file_state)(int index) = nullptr;
    // prj_read_line_counts.
    void (*read_line_counts)(int index) = nullptr;
    // The project window is shown (g_prjwin_state bit 0x4) / post WM_APP 0, 0 to it.
    int (*project_window_shown)() = nullptr;
    void (*post_to_project_window)() = nullptr;
    // fl_request_browse_refresh: restart the background browse refresh.
    void (*request_browse_refresh)() = nullptr;
    // Reloading the project.
    void (*resolve_file_paths)() = nullptr;
    void (*write_include_paths)() = nullptr;
    void (*free_browse_tables)() = nullptr;
    void (*mark_graph_rebuild)() = nullptr;
    // Sets the browse data path and loads the browse data file keeping the
    // current file; 0 with the error raised on failure.
    int (*load_browse_information)() = nullptr;
    void (*update_project_window_counts)() = nullptr;
};
PrjRHooks& prj_r_hooks();

// The re-parse semaphore (count 1, maximum 1).
HANDLE prj_r_semaphore();
void prj_r_lock();
void prj_r_unlock();

// Seconds from `from` to `to` (local times, date included; negative when
// `to` is earlier).
long long prj_r_elapsed_seconds(const SYSTEMTIME& from, const SYSTEMTIME& to);

int prj_r_request_reparse();
void prj_r_check_due();
int prj_r_start_thread(std::uint16_t selective);
void prj_r_stop_thread();
void prj_r_stop_at_exit();
void prj_r_wait_idle();
int prj_r_is_busy();
void prj_r_set_hold(int on);
void prj_r_parse_file_locked(int index);
void prj_r_idle_line_counts(std::uint16_t restart);
void prj_reload_project();
// Gives the re-parse semaphore back when the calling thread holds it (fault
// recovery).
void prj_r_release_if_held();
