// The project re-parse thread and its due check.
#include "prj_reparse.h"

#include <mutex>

#include "dbglog.h"
#include "err_record.h"
#include "gc_thread.h"
#include "plat_msgbox.h"
#include "plat_sync.h"
#include "plat_thread.h"
#include "prj_files.h"
#include "rt_strings.h"

HANDLE g_prj_r_thread = nullptr;
std::atomic<DWORD> g_prj_r_thread_id{0};
std::atomic<std::int32_t> g_prj_r_priority{0};
std::atomic<std::uint32_t> g_prj_r_flags{0};
std::atomic<std::int16_t> g_prj_r_selective{0};
SYSTEMTIME g_prj_r_last_run = {};
std::atomic<std::int32_t> g_browse_refresh_done{0};
std::int32_t g_prj_r_line_cursor = 0;

namespace {

PrjRHooks g_hooks;
thread_local bool t_sem_held = false;
HANDLE g_semaphore = nullptr;
std::once_flag g_sem_once;
// g_ctl serialises the handle's start, stop and clean-up between the main
// thread and the garbage-collection thread (which runs the due check); the
// thread never takes it, so a caller may wait for the thread's end under it.
// g_time guards g_prj_r_last_run, which both sides write.
CRITICAL_SECTION g_ctl;
CRITICAL_SECTION g_time;
std::once_flag g_ctl_once;

void init_ctl() {
    std::call_once(g_ctl_once, [] {
        InitializeCriticalSection(&g_ctl);
        InitializeCriticalSection(&g_time);
    });
}

struct CtlLock {
    CtlLock() {
        init_ctl();
        EnterCriticalSection(&g_ctl);
    }
    ~CtlLock() { LeaveCriticalSection(&g_ctl); }
};

void stamp_now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    init_ctl();
    EnterCriticalSection(&g_time);
    g_prj_r_last_run = t;
    LeaveCriticalSection(&g_time);
}

SYSTEMTIME last_run() {
    init_ctl();
    EnterCriticalSection(&g_time);
    SYSTEMTIME t = g_prj_r_last_run;
    LeaveCriticalSection(&g_time);
    return t;
}

bool project_open() {
    prj_r_lock();
    bool open = !g_project_path.empty();
    prj_r_unlock();
    return open;
}

void raise_to_normal(HANDLE h) {
    if (g_prj_r_priority.load() < THREAD_PRIORITY_NORMAL) {
        SetThreadPriority(h, THREAD_PRIORITY_NORMAL);
        g_prj_r_priority.store(THREAD_PRIORITY_NORMAL);
    }
}

DWORD prj_r_body(std::int16_t selective) {
    g_prj_r_flags.fetch_or(PRJRF_RUNNING);
    g_prj_r_selective.store(selective);
    prj_r_lock();
    ErrorRecord* rec = nullptr;
    err_thread_attach(&rec);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    g_prj_r_priority.store(THREAD_PRIORITY_BELOW_NORMAL);
    prj_r_unlock();
    g_prj_r_thread_id.store(GetCurrentThreadId());
    bool through = false;
    if ((g_prj_r_flags.load() & PRJRF_STOP) == 0) {
        through = true;
        for (int i = 0;; ++i) {
            if ((g_prj_r_flags.load() & PRJRF_STOP) != 0) {
                through = false;
                break;
            }
            prj_r_lock();
            // The list is read under the semaphore: the main thread changes
            // it only while it holds the semaphore.
            bool in_range = i < static_cast<int>(g_project_files.size());
            if (in_range && (g_prj_r_selective.load() == 0 || (g_project_files[i].flags & PRJ_F_CHECKED) == 0) &&
                g_hooks.refresh_file_state)
                g_hooks.refresh_file_state(i);
            err_reset();
            prj_r_unlock();
            if (!in_range) break;
        }
    }
    if ((g_prj_r_flags.load() & PRJRF_STOP) != 0)
        g_browse_refresh_done.store(0);
    else if (through)
        g_browse_refresh_done.store(1);
    g_prj_r_flags.fetch_and(~PRJRF_RUNNING);
    if (g_hooks.project_window_shown && g_hooks.project_window_shown() && g_hooks.post_to_project_window)
        g_hooks.post_to_project_window();
    stamp_now();
    prj_r_lock();
    err_thread_detach();
    prj_r_unlock();
    g_prj_r_thread_id.store(0);
    return 0;
}

DWORD prj_r_start_routine(LPVOID param) {
    auto selective = static_cast<std::int16_t>(reinterpret_cast<std::intptr_t>(param));
    try {
        return prj_r_body(selective);
    } catch (...) {
        g_action_fault_code.store(108);
        dump_write_disaster_record(u" GPE@PRJ_R_THRD");
        err_reset();
        // The semaphore is given back when the fault struck while this
        // thread held it.
        if (t_sem_held) prj_r_unlock();
        err_thread_detach();
        g_prj_r_thread_id.store(0);
        g_prj_r_flags.fetch_and(~PRJRF_RUNNING);
        g_action_fault_code.store(0);
        return 0;
    }
}

bool still_active(HANDLE h) {
    DWORD code = 0;
    return h != nullptr && GetExitCodeThread(h, &code) && code == STILL_ACTIVE;
}

}  // namespace

PrjRHooks& prj_r_hooks() { return g_hooks; }

HANDLE prj_r_semaphore() {
    std::call_once(g_sem_once, [] { g_semaphore = CreateSemaphoreW(nullptr, 1, 1, nullptr); });
    return g_semaphore;
}
void prj_r_lock() {
    WaitForSingleObject(prj_r_semaphore(), INFINITE);
    t_sem_held = true;
}
void prj_r_unlock() {
    t_sem_held = false;
    ReleaseSemaphore(prj_r_semaphore(), 1, nullptr);
}

long long prj_r_elapsed_seconds(const SYSTEMTIME& from, const SYSTEMTIME& to) {
    FILETIME a{}, b{};
    if (!SystemTimeToFileTime(&from, &a) || !SystemTimeToFileTime(&to, &b)) return 0;
    auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    return (ticks(b) - ticks(a)) / 10000000LL;
}

int prj_r_request_reparse() {
    if ((g_prj_r_flags.load() & PRJRF_HOLD) != 0) return 1;
    if (gc_thr_is_running())
        gc_thr_request_reparse();
    else
        prj_r_check_due();
    return 1;
}

void prj_r_check_due() {
    if (!project_open()) return;
    if (g_browse_refresh_done.load() == 1) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        SYSTEMTIME last = last_run();
        if (prj_r_elapsed_seconds(last, now) >= PRJR_RERUN_SECONDS) g_browse_refresh_done.store(0);
    }
    if (g_browse_refresh_done.load() == 0) {
        if (g_hooks.request_browse_refresh) g_hooks.request_browse_refresh();
        prj_r_start_thread(0);
    }
}

int prj_r_start_thread(std::uint16_t selective) {
    stamp_now();
    {
        CtlLock c;
        if (g_prj_r_thread != nullptr) {
            DWORD code = 0;
            if (!GetExitCodeThread(g_prj_r_thread, &code))
                return rt_msgbox_ids(20118, 20357, MB_OK);
            if (code == STILL_ACTIVE) return 0;
            WaitForSingleObject(g_prj_r_thread, INFINITE);
            CloseHandle(g_prj_r_thread);
            g_prj_r_thread = nullptr;
        }
        if (g_browse_refresh_done.load() == 1 || (g_prj_r_flags.load() & PRJRF_STOP) != 0) return 0;
        DWORD id = 0;
        g_prj_r_thread = CreateThread(nullptr, 0, prj_r_start_routine,
                                      reinterpret_cast<LPVOID>(static_cast<std::intptr_t>(selective)), 0, &id);
    }
    prj_r_idle_line_counts(1);
    return 0;
}

void prj_r_stop_thread() {
    g_prj_r_flags.fetch_or(PRJRF_STOP);
    gc_thr_cancel_reparse();
    {
        CtlLock c;
        if (g_prj_r_thread != nullptr) {
            if (still_active(g_prj_r_thread)) raise_to_normal(g_prj_r_thread);
            WaitForSingleObject(g_prj_r_thread, INFINITE);
            CloseHandle(g_prj_r_thread);
        } else {
            while ((g_prj_r_flags.load() & PRJRF_RUNNING) != 0) Sleep(1);
        }
        g_prj_r_thread = nullptr;
    }
    g_prj_r_flags.fetch_and(~(PRJRF_STOP | PRJRF_RUNNING));
}

void prj_r_stop_at_exit() { prj_r_stop_thread(); }

void prj_r_wait_idle() {
    CtlLock c;
    if (g_prj_r_thread == nullptr) return;
    if (still_active(g_prj_r_thread)) raise_to_normal(g_prj_r_thread);
    WaitForSingleObject(g_prj_r_thread, INFINITE);
}

int prj_r_is_busy() {
    if ((g_prj_r_flags.load() & PRJRF_RUNNING) != 0) return 1;
    CtlLock c;
    if (g_prj_r_thread == nullptr) return 0;
    return still_active(g_prj_r_thread) || gc_thr_reparse_requested() ? 1 : 0;
}

void prj_r_set_hold(int on) {
    if (on)
        g_prj_r_flags.fetch_or(PRJRF_HOLD);
    else
        g_prj_r_flags.fetch_and(~PRJRF_HOLD);
}

void prj_r_parse_file_locked(int index) {
    prj_r_lock();
    if (index >= 0 && index < static_cast<int>(g_project_files.size()) &&
        (g_project_files[index].flags & PRJ_F_CHECKED) == 0 && g_hooks.refresh_file_state)
        g_hooks.refresh_file_state(index);
    prj_r_unlock();
}

void prj_r_idle_line_counts(std::uint16_t restart) {
    if (!project_open()) return;
    if (restart == 1) g_prj_r_line_cursor = 0;
    prj_r_lock();
    int n = static_cast<int>(g_project_files.size());
    if (g_prj_r_line_cursor < n && (g_project_files[g_prj_r_line_cursor].flags & PRJ_F_CHECKED) != 0) {
        if (g_hooks.read_line_counts) g_hooks.read_line_counts(g_prj_r_line_cursor);
        ++g_prj_r_line_cursor;
    }
    prj_r_unlock();
}

void prj_reload_project() {
    prj_r_stop_thread();
    if (g_hooks.resolve_file_paths) g_hooks.resolve_file_paths();
    if (g_hooks.write_include_paths) g_hooks.write_include_paths();
    g_browse_refresh_done.store(0);
    prj_r_lock();
    for (ProjectFileEntry& e : g_project_files) e.flags &= ~PRJ_F_CHECKED;
    prj_r_unlock();
    if ((g_project_options & PRJ_OPT_OPENING) == 0) {
        prj_r_start_thread(0);
        if (project_open()) {
            if (g_hooks.free_browse_tables) g_hooks.free_browse_tables();
            if (g_hooks.mark_graph_rebuild) g_hooks.mark_graph_rebuild();
            prj_r_lock();
            for (ProjectFileEntry& e : g_project_files) e.view_index = -1;  // browse index
            prj_r_unlock();
            if (g_hooks.load_browse_information && (!g_hooks.load_browse_information() || err_raised())) {
                err_raise(PRJR_ERR_RELOAD, 2, 0);
                return;
            }
        }
    }
    if (g_hooks.project_window_shown && g_hooks.project_window_shown() && g_hooks.update_project_window_counts)
        g_hooks.update_project_window_counts();
}

void prj_r_release_if_held() {
    if (t_sem_held) prj_r_unlock();
}
