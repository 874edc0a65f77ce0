// The include-path thread.
#include "inc_thread.h"

#include <cstring>
#include <mutex>

#include "dbglog.h"
#include "err_record.h"
#include "gc_thread.h"
#include "plat_sync.h"
#include "plat_thread.h"

HANDLE g_inc_thread = nullptr;
std::atomic<DWORD> g_inc_thread_id{0};
std::atomic<std::int32_t> g_inc_priority{0};
std::atomic<std::uint32_t> g_inc_flags{0};

namespace {

IncThrOps g_ops;
std::once_flag g_ops_once;

// Serialises starting, stopping and forgetting the thread's handle, which the
// main thread and the garbage-collection thread's jobs both do.
CRITICAL_SECTION g_ctl;
std::once_flag g_ctl_once;

void clear_context(IncludeScanContext* ctx) {
    for (int i = 0; i < INCPATH_MAX; ++i) incpath_free_entry_lists(&ctx->entries[i]);
    std::memset(ctx, 0, sizeof *ctx);
}

void ensure_init() {
    std::call_once(g_ctl_once, [] { InitializeCriticalSection(&g_ctl); });
    std::call_once(g_ops_once, [] { inc_thr_default_ops(); });
}

struct CtlLock {
    CtlLock() {
        ensure_init();
        EnterCriticalSection(&g_ctl);
    }
    ~CtlLock() { LeaveCriticalSection(&g_ctl); }
};

void set_priority(int p) {
    SetThreadPriority(GetCurrentThread(), p);
    g_inc_priority.store(p);
}

// Releases every level of "INC_PATH_THREAD_MUTEX" the calling thread owns.
void release_all_levels() {
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"INC_PATH_THREAD_MUTEX");
    if (m == nullptr) return;
    while (ReleaseMutex(m)) {
    }
    CloseHandle(m);
}


// The running scan's context, freed by the fault guard when the body could
// not free it.
thread_local IncludeScanContext* t_ctx = nullptr;

DWORD inc_body() {
    g_inc_flags.fetch_or(INCF_RUNNING);
    err_reset();
    IncludeScanContext* ctx = incpath_new_context();
    t_ctx = ctx;
    if (ctx != nullptr) {
        if ((g_inc_flags.fetch_and(~INCF_KEEP_PRIORITY) & INCF_KEEP_PRIORITY) == 0)
            set_priority(THREAD_PRIORITY_BELOW_NORMAL);
        inc_path_lock();
        ErrorRecord* rec = nullptr;
        err_thread_attach(&rec);
        g_inc_thread_id.store(GetCurrentThreadId());
        if (!g_ops.load_cache(ctx) || ctx->count + g_include_path_count >= INCPATH_MAX) g_ops.clear(ctx);
        err_reset();
        inc_path_unlock();
        int complete = g_ops.scan(ctx);
        if (complete == 1 && (g_inc_flags.load() & INCF_STOP) == 0) {
            inc_path_lock();
            if (g_ops.apply(ctx))
                g_ops.write_cache(ctx);
            else
                dbg_report(INCPATH_DBG_MERGE_FAILED, 3, 0, u"IncPathThread", 227);
            err_reset();
            inc_path_unlock();
        }
        inc_path_lock();
        g_ops.clear(ctx);
        incpath_free_context(ctx);
        t_ctx = nullptr;
        err_thread_detach();
        inc_path_unlock();
    }
    g_inc_flags.fetch_and(~INCF_RUNNING);
    g_inc_thread_id.store(0);
    g_inc_priority.store(0);
    return 0;
}

DWORD inc_start_routine(LPVOID) {
    try {
        return inc_body();
    } catch (...) {
        g_action_fault_code.store(103);
        dump_write_disaster_record(u" GPE@INC_THRD");
        err_reset();
        // Whatever levels of the mutex the thread still holds are given back,
        // so the main thread's next #include never waits for ever.
        release_all_levels();
        incpath_free_context(t_ctx);
        t_ctx = nullptr;
        err_thread_detach();
        g_inc_flags.fetch_and(~INCF_RUNNING);
        g_inc_thread_id.store(0);
        g_inc_priority.store(0);
        g_action_fault_code.store(0);
        return 0;
    }
}

int is_running_locked() {
    if (g_inc_thread == nullptr) return 0;
    if ((g_inc_flags.load() & INCF_RUNNING) != 0) return 1;
    DWORD code = 0;
    if (GetExitCodeThread(g_inc_thread, &code) && code == STILL_ACTIVE) return 1;
    WaitForSingleObject(g_inc_thread, INFINITE);
    CloseHandle(g_inc_thread);
    g_inc_thread = nullptr;
    return 0;
}

}  // namespace

IncThrOps& inc_thr_ops() {
    ensure_init();
    return g_ops;
}

void inc_thr_default_ops() {
    g_ops.load_cache = incpath_read_cache;
    g_ops.clear = clear_context;
    g_ops.scan = incpath_scan_into_context;
    g_ops.apply = incpath_merge_context;
    g_ops.write_cache = incpath_write_cache;
}

int inc_thr_is_running() {
    CtlLock c;
    return is_running_locked();
}

int inc_thr_start() {
    CtlLock c;
    if (is_running_locked()) return 0;
    DWORD id = 0;
    g_inc_flags.fetch_and(~INCF_STOP);
    g_inc_thread = CreateThread(nullptr, 0, inc_start_routine, nullptr, 0, &id);
    return g_inc_thread != nullptr ? 1 : 0;
}

int inc_thr_request_start() {
    if (gc_thr_is_running()) {
        if (inc_thr_is_running()) return 0;
        gc_thr_request_inc_start();
        return 1;
    }
    inc_thr_start();
    return 1;
}

void inc_thr_stop() {
    gc_thr_cancel_inc_start();
    CtlLock c;
    if (g_inc_thread == nullptr) return;
    g_inc_flags.fetch_or(INCF_STOP);
    if (g_inc_priority.load() < THREAD_PRIORITY_NORMAL) {
        SetThreadPriority(g_inc_thread, THREAD_PRIORITY_NORMAL);
        g_inc_priority.store(THREAD_PRIORITY_NORMAL);
    }
    WaitForSingleObject(g_inc_thread, INFINITE);
    CloseHandle(g_inc_thread);
    g_inc_thread = nullptr;
    g_inc_flags.fetch_and(~INCF_STOP);
}

void inc_thr_stop_at_exit() { inc_thr_stop(); }

int inc_thr_stop_requested() {
    DWORD id = g_inc_thread_id.load();
    return id != 0 && id == GetCurrentThreadId() && (g_inc_flags.load() & INCF_STOP) != 0 ? 1 : 0;
}

void inc_thr_keep_priority() { g_inc_flags.fetch_or(INCF_KEEP_PRIORITY); }
