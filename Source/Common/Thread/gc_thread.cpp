// The garbage-collection thread and the database lock.
#include "gc_thread.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "dbglog.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "inc_thread.h"
#include "incpath.h"
#include "plat_sync.h"
#include "plat_thread.h"
#include "prj_reparse.h"

HANDLE g_gc_event = nullptr;
HANDLE g_gc_thread = nullptr;
std::atomic<DWORD> g_gc_thread_id{0};
std::atomic<std::int32_t> g_gc_priority{0};
std::atomic<std::uint32_t> g_gc_flags{0};
std::atomic<std::uint32_t> g_gc_wait_flags{0};
std::atomic<std::uint32_t> g_gc_jobs{0};

namespace {

GcHooks g_hooks;

// Process-lifetime locks: the database lock and the queue lock that
// serialises claiming and emptying hand-over slots.
CRITICAL_SECTION g_db_lock;
CRITICAL_SECTION g_queue_lock;
std::once_flag g_locks_once;

void init_locks() {
    std::call_once(g_locks_once, [] {
        InitializeCriticalSection(&g_db_lock);
        InitializeCriticalSection(&g_queue_lock);
    });
}

struct QueueLock {
    QueueLock() { EnterCriticalSection(&g_queue_lock); }
    ~QueueLock() { LeaveCriticalSection(&g_queue_lock); }
};

// Queues (allocated by the thread when it starts).
GcBlockEntry* g_blocks = nullptr;
std::int32_t g_block_used = 0;
std::int32_t g_block_capacity = 0;
std::atomic<std::int32_t> g_block_pending{0};

GcBrowseSlot* g_browse_tables = nullptr;
std::int32_t g_browse_table_used = 0;
std::atomic<std::int32_t> g_browse_table_pending{0};
GcBrowseSlot* g_browse_lists = nullptr;
std::int32_t g_browse_list_used = 0;
std::atomic<std::int32_t> g_browse_list_pending{0};

std::atomic<std::int32_t> g_mark_pending{0};

// Every signal of "GC_Event" counts here first, so the thread's wait can
// tell whether anything was signalled since its pass began.
std::atomic<std::uint32_t> g_signal_seq{0};

std::atomic<void (*)()> g_incpath_job{nullptr};

void gc_signal() {
    g_signal_seq.fetch_add(1);
    if (g_gc_event != nullptr) SetEvent(g_gc_event);
}

bool jobs_pending() { return (g_gc_jobs.load() & (GCJ_INC_START | GCJ_REPARSE)) != 0; }

void set_priority(int p) {
    SetThreadPriority(GetCurrentThread(), p);
    g_gc_priority.store(p);
}

void restore_priority() {
    if (g_gc_priority.load() == THREAD_PRIORITY_IDLE) set_priority(THREAD_PRIORITY_LOWEST);
    g_gc_wait_flags.fetch_and(~GCW_IDLE_WAIT);
    g_gc_flags.fetch_and(~GCF_BUSY);
}

// Waits on "GC_Event" unless something was signalled since `seen` or work
// that must not wait is due: the event is reset before the test, so a signal
// that arrives after the test is never lost.
void idle_wait(std::uint32_t seen) {
    g_gc_flags.fetch_and(~GCF_BUSY);
    ResetEvent(g_gc_event);
    if (g_signal_seq.load() != seen || (g_gc_flags.load() & GCF_STOP) != 0 || jobs_pending()) return;
    WaitForSingleObject(g_gc_event, INFINITE);
}

void free_queues() {
    QueueLock q;
    if (g_blocks != nullptr) {
        // Entries still in use at the end are freed here: nothing handed
        // over is ever lost.
        for (int i = 0; i < g_block_used; ++i) {
            GcBlockEntry& e = g_blocks[i];
            if ((e.flags & GCB_IN_USE) == 0) continue;
            if ((e.flags & GCB_CHUNKS) != 0) {
                for (void** c = e.chunks; c != nullptr && *c != nullptr; ++c) std::free(*c);
                std::free(e.chunks);
            } else {
                for (int k = 0; k < e.count; ++k) std::free(e.block[k].text);
            }
            std::free(e.block);
        }
    }
    std::free(g_blocks);
    g_blocks = nullptr;
    g_block_used = g_block_capacity = 0;
    g_block_pending.store(0);
    for (int i = 0; g_browse_tables != nullptr && i < GC_BROWSE_SLOTS; ++i)
        if (g_browse_tables[i].data != nullptr && g_hooks.free_browse_table_contents)
            g_hooks.free_browse_table_contents(&g_browse_tables[i]);
    for (int i = 0; g_browse_lists != nullptr && i < GC_BROWSE_SLOTS; ++i)
        if (g_browse_lists[i].data != nullptr && g_hooks.free_browse_project_file_list)
            g_hooks.free_browse_project_file_list(&g_browse_lists[i]);
    std::free(g_browse_tables);
    std::free(g_browse_lists);
    g_browse_tables = g_browse_lists = nullptr;
    g_browse_table_used = g_browse_list_used = 0;
    g_browse_table_pending.store(0);
    g_browse_list_pending.store(0);
    g_gc_flags.fetch_and(~GCF_QUEUES);
}

bool alloc_queues() {
    QueueLock q;
    g_blocks = static_cast<GcBlockEntry*>(std::calloc(GC_BLOCK_SLOTS + 1, sizeof(GcBlockEntry)));
    g_browse_tables = static_cast<GcBrowseSlot*>(std::calloc(GC_BROWSE_SLOTS + 1, sizeof(GcBrowseSlot)));
    g_browse_lists = static_cast<GcBrowseSlot*>(std::calloc(GC_BROWSE_SLOTS + 1, sizeof(GcBrowseSlot)));
    if (g_blocks == nullptr || g_browse_tables == nullptr || g_browse_lists == nullptr) return false;
    g_block_used = 0;
    g_block_capacity = GC_BLOCK_SLOTS;
    g_gc_flags.fetch_or(GCF_QUEUES);
    return true;
}

bool gc_free_blocks() {
    bool freed = false;
    for (int i = 0;; ++i) {
        GcBlockEntry e{};
        {
            QueueLock q;
            if (i >= g_block_used) break;
            if ((g_blocks[i].flags & GCB_IN_USE) == 0) continue;
            e = g_blocks[i];
            g_blocks[i] = GcBlockEntry{};
        }
        if ((e.flags & GCB_CHUNKS) != 0) {
            for (void** c = e.chunks; c != nullptr && *c != nullptr; ++c) std::free(*c);
            std::free(e.chunks);
        } else {
            for (int k = 0; k < e.count; ++k) std::free(e.block[k].text);
        }
        std::free(e.block);
        g_block_pending.fetch_sub(1);
        freed = true;
    }
    return freed;
}

bool free_slots(GcBrowseSlot* slots, std::int32_t* used, std::atomic<std::int32_t>* pending,
                void (*free_fn)(GcBrowseSlot*)) {
    bool freed = false;
    for (;;) {
        GcBrowseSlot s{};
        {
            QueueLock q;
            int i = *used - 1;
            while (i >= 0 && slots[i].data == nullptr) --i;
            *used = i + 1;
            if (i < 0) break;
            s = slots[i];
            slots[i] = GcBrowseSlot{};
            *used = i;
        }
        if (free_fn) free_fn(&s);
        pending->fetch_sub(1);
        freed = true;
    }
    return freed;
}

bool gc_free_browse_slots() {
    bool a = free_slots(g_browse_tables, &g_browse_table_used, &g_browse_table_pending,
                        g_hooks.free_browse_table_contents);
    bool b = free_slots(g_browse_lists, &g_browse_list_used, &g_browse_list_pending,
                        g_hooks.free_browse_project_file_list);
    return a || b;
}

// Frees every marked record. The file table is read under the database
// lock, since the main thread may grow or fill it meanwhile.
bool gc_free_marked_records() {
    bool freed = false;
    for (int i = 0;; ++i) {
        GcLockGuard lock;
        if (i >= g_file_count) break;
        FileRecord* f = &g_file_records[i];
        if ((f->flags & FRF_GC_MARK) == 0) continue;
        int mode = (f->flags & FRF_GC_FREE_MODE) != 0 ? 1 : 0;
        db_free_file_record_tables(f, mode);
        f->flags &= ~(FRF_GC_FREE_MODE | FRF_GC_MARK);
        g_mark_pending.fetch_sub(1);
        freed = true;
    }
    return freed;
}

void thread_end() {
    g_gc_flags.fetch_and(~GCF_RUNNING);
    err_thread_detach();
    free_queues();
    g_gc_jobs.store(0);
    g_mark_pending.store(0);
    g_gc_thread_id.store(0);
}

DWORD gc_body() {
    err_reset();
    if (g_gc_priority.load() != THREAD_PRIORITY_LOWEST) set_priority(THREAD_PRIORITY_LOWEST);
    ErrorRecord* rec = nullptr;
    err_thread_attach(&rec);
    // The stop flag is left alone: a stop may come before the thread runs.
    if (!alloc_queues()) {
        err_raise(202, 0, 0);
        thread_end();
        return 1;
    }
    g_gc_flags.fetch_or(GCF_RUNNING);
    for (;;) {
        std::uint32_t seen = g_signal_seq.load();
        if (g_hooks.app_exiting && g_hooks.app_exiting()) break;
        if ((g_gc_flags.load() & GCF_BUSY) != 0) restore_priority();
        if ((g_gc_jobs.fetch_and(~GCJ_INC_START) & GCJ_INC_START) != 0) inc_thr_start();
        if ((g_gc_jobs.fetch_and(~GCJ_INCPATH_REFRESH) & GCJ_INCPATH_REFRESH) != 0) {
            void (*job)() = g_incpath_job.exchange(nullptr);
            if (job != nullptr) job();
        }
        if ((g_gc_jobs.fetch_and(~GCJ_REPARSE) & GCJ_REPARSE) != 0) prj_r_check_due();
        bool stop = (g_gc_flags.load() & GCF_STOP) != 0;
        if ((g_gc_wait_flags.load() & GCW_IDLE_WAIT) != 0 && !stop) {
            if (gc_pending_sum() >= 5)
                restore_priority();
            else if (!jobs_pending())
                idle_wait(seen);
        } else {
            bool freed = false;
            if (gc_pending_sum() > 0 && g_hooks.before_free) g_hooks.before_free();
            if (g_block_pending.load() > 0) freed |= gc_free_blocks();
            if (g_browse_table_pending.load() > 0 || g_browse_list_pending.load() > 0)
                freed |= gc_free_browse_slots();
            if (g_mark_pending.load() > 0) freed |= gc_free_marked_records();
            stop = (g_gc_flags.load() & GCF_STOP) != 0;
            if (stop && !freed && !jobs_pending()) break;
            if (gc_pending_sum() < 5 && !stop && !jobs_pending()) {
                set_priority(THREAD_PRIORITY_IDLE);
                g_gc_wait_flags.fetch_or(GCW_IDLE_WAIT);
                idle_wait(seen);
            }
        }
        if ((g_gc_flags.load() & GCF_STOP) != 0 && gc_thr_idle()) break;
    }
    thread_end();
    return 0;
}

DWORD gc_start_routine(LPVOID) {
    try {
        return gc_body();
    } catch (...) {
        g_action_fault_code.store(109);
        dump_write_disaster_record(u" GPE@GC_THRD");
        err_reset();
        thread_end();
        g_action_fault_code.store(0);
        return 0;
    }
}

bool on_gc_thread() {
    DWORD id = g_gc_thread_id.load();
    return id != 0 && id == GetCurrentThreadId();
}

bool accepting() {
    return g_gc_thread_id.load() != 0 && (g_gc_flags.load() & GCF_STOP) == 0 &&
           (g_gc_flags.load() & GCF_RUNNING) != 0 && !on_gc_thread();
}

void close_thread_handles() {
    if (g_gc_thread != nullptr) CloseHandle(g_gc_thread);
    g_gc_thread = nullptr;
    if (g_gc_event != nullptr) CloseHandle(g_gc_event);
    g_gc_event = nullptr;
}

}  // namespace

GcHooks& gc_hooks() { return g_hooks; }

void gc_lock() {
    init_locks();
    EnterCriticalSection(&g_db_lock);
}

void gc_unlock() { LeaveCriticalSection(&g_db_lock); }

void gc_thr_start() {
    init_locks();
    thr_install_hooks();
    if (g_gc_thread == nullptr) {
        g_gc_flags.store(0);
        g_gc_wait_flags.store(0);
        g_gc_event = CreateEventW(nullptr, TRUE, TRUE, u"GC_Event");
        DWORD id = 0;
        g_gc_thread = CreateThread(nullptr, 0, gc_start_routine, nullptr, 0, &id);
        if (g_gc_thread == nullptr) {
            close_thread_handles();
            return;
        }
        DWORD expected = 0;
        g_gc_thread_id.compare_exchange_strong(expected, id);
        return;
    }
    DWORD code = 0;
    if (!GetExitCodeThread(g_gc_thread, &code)) {
        dbg_report(13002, 3, 0, u"garbageCollectionThread", 841);
        return;
    }
    if (code != STILL_ACTIVE) {
        WaitForSingleObject(g_gc_thread, INFINITE);
        close_thread_handles();
    } else if ((g_gc_wait_flags.load() & GCW_IDLE_WAIT) != 0) {
        gc_thr_wake(0);
    }
}

void gc_thr_stop() {
    if (g_gc_thread == nullptr) return;
    g_gc_flags.fetch_or(GCF_STOP);
    gc_signal();
    if ((g_gc_wait_flags.load() & GCW_IDLE_WAIT) != 0) gc_thr_wake(1);
    if (g_gc_priority.load() < THREAD_PRIORITY_NORMAL) {
        SetThreadPriority(g_gc_thread, THREAD_PRIORITY_NORMAL);
        g_gc_priority.store(THREAD_PRIORITY_NORMAL);
    }
    WaitForSingleObject(g_gc_thread, INFINITE);
    close_thread_handles();
    g_gc_flags.store(0);
    g_gc_wait_flags.store(0);
    g_gc_priority.store(0);
}

int gc_thr_is_running() {
    return g_gc_thread != nullptr && g_gc_thread_id.load() != 0 && (g_gc_flags.load() & GCF_RUNNING) != 0 ? 1 : 0;
}

int gc_pending_sum() {
    return g_block_pending.load() + g_browse_table_pending.load() + g_browse_list_pending.load() +
           g_mark_pending.load();
}
std::int32_t gc_pending_marks() { return g_mark_pending.load(); }
std::int32_t gc_pending_blocks() { return g_block_pending.load(); }

int gc_thr_wake(std::uint8_t force) {
    int s = gc_pending_sum();
    if (force == 1 || s > 3) gc_signal();
    if (s > 25) {
        g_gc_flags.fetch_or(GCF_BUSY);
    } else if (g_gc_priority.load() == THREAD_PRIORITY_IDLE) {
        if (g_gc_thread != nullptr) SetThreadPriority(g_gc_thread, THREAD_PRIORITY_LOWEST);
        g_gc_priority.store(THREAD_PRIORITY_LOWEST);
        g_gc_wait_flags.fetch_and(~GCW_IDLE_WAIT);
    }
    return 1;
}

int gc_thr_idle() {
    if (g_block_pending.load() <= 0 && g_browse_table_pending.load() <= 0 && g_browse_list_pending.load() <= 0 &&
        g_mark_pending.load() <= 0 && !jobs_pending())
        return 1;
    if ((g_gc_wait_flags.load() & GCW_IDLE_WAIT) != 0) gc_thr_wake(1);
    return 0;
}

int gc_queue_block(LineArray* lines, std::uint8_t chunked, void** chunks) {
    if (lines == nullptr || !accepting()) return 0;
    int index;
    {
        QueueLock q;
        if (g_blocks == nullptr) return 0;
        index = g_block_used;
        for (int i = 0; i < g_block_used; ++i) {
            if ((g_blocks[i].flags & GCB_IN_USE) == 0) {
                index = i;
                break;
            }
        }
        if (index >= GC_BLOCK_SLOTS) {
            index = -1;
        } else {
            GcBlockEntry& e = g_blocks[index];
            e.chunks = chunked == 1 ? chunks : nullptr;
            e.block = lines->lines;
            e.count = lines->count;
            e.flags = GCB_IN_USE | (chunked == 1 ? GCB_CHUNKS : 0u);
            if (index == g_block_used) ++g_block_used;
            g_block_pending.fetch_add(1);
        }
    }
    if (index < 0) {
        gc_thr_wake(1);
        return 0;
    }
    std::free(lines->line_starts);
    lines->lines = nullptr;
    lines->line_starts = nullptr;
    lines->count = 0;
    lines->capacity = 0;
    if ((g_gc_wait_flags.load() & GCW_IDLE_WAIT) != 0) gc_thr_wake(0);
    return 1;
}

namespace {
int queue_browse(GcBrowseSlot* slots, std::int32_t* used, std::atomic<std::int32_t>* pending,
                 int (*take)(GcBrowseSlot*)) {
    if (take == nullptr) return 1;
    // Refused: the caller frees what is pending itself.
    if (!accepting()) return 0;
    int result = 0;
    {
        QueueLock q;
        if (slots == nullptr) return 0;
        int free_slot = -1;
        for (int i = 0; i < GC_BROWSE_SLOTS; ++i) {
            if (slots[i].data == nullptr) {
                free_slot = i;
                break;
            }
        }
        if (free_slot >= 0) {
            GcBrowseSlot s{};
            if (take(&s) == 0) return 1;  // nothing was pending
            slots[free_slot] = s;
            if (free_slot >= *used) *used = free_slot + 1;
            pending->fetch_add(1);
            result = 1;
        }
    }
    gc_thr_wake(1);
    return result;
}
}  // namespace

int gc_queue_browse_buffer() {
    if (g_hooks.free_browse_selection) g_hooks.free_browse_selection();
    return queue_browse(g_browse_tables, &g_browse_table_used, &g_browse_table_pending,
                        g_hooks.take_pending_browse_table);
}

int gc_queue_browse_record() {
    return queue_browse(g_browse_lists, &g_browse_list_used, &g_browse_list_pending, g_hooks.take_pending_browse_list);
}

int gc_mark_file_record(int file_index, std::uint8_t free_mode) {
    {
        GcLockGuard lock;
        if (file_index <= 0 || file_index >= g_file_count) return 0;
        FileRecord* f = &g_file_records[file_index];
        if ((f->flags & FRF_GC_MARK) != 0) return 1;
        if (g_mark_pending.load() >= GC_MAX_MARKS || !accepting()) return 0;
        f->flags |= FRF_GC_MARK;
        if (free_mode != 0)
            f->flags |= FRF_GC_FREE_MODE;
        else
            f->flags &= ~FRF_GC_FREE_MODE;
        g_mark_pending.fetch_add(1);
    }
    gc_thr_wake(1);
    return 1;
}

void gc_unmark_count() { g_mark_pending.fetch_sub(1); }

void gc_thr_request_inc_start() {
    g_gc_jobs.fetch_or(GCJ_INC_START);
    gc_signal();
}
void gc_thr_cancel_inc_start() { g_gc_jobs.fetch_and(~GCJ_INC_START); }
void gc_thr_request_reparse() {
    g_gc_jobs.fetch_or(GCJ_REPARSE);
    gc_signal();
}
void gc_thr_cancel_reparse() { g_gc_jobs.fetch_and(~GCJ_REPARSE); }
int gc_thr_reparse_requested() { return (g_gc_jobs.load() & GCJ_REPARSE) != 0 ? 1 : 0; }
void gc_thr_request_incpath_refresh() { g_gc_jobs.fetch_or(GCJ_INCPATH_REFRESH); }

void gc_schedule_incpath_job(void (*job)()) {
    if (job == nullptr) return;
    if (!gc_thr_is_running()) {
        job();
        return;
    }
    g_incpath_job.store(job);
    gc_thr_request_incpath_refresh();
}

void thr_install_hooks() {
    init_locks();
    DbLockServices& lk = db_services().lock;
    lk.lock = gc_lock;
    lk.unlock = gc_unlock;
    IncPathHooks& h = incpath_hooks();
    h.thread_stop = inc_thr_stop;
    h.thread_request_start = [] { inc_thr_request_start(); };
    h.thread_stop_requested = inc_thr_stop_requested;
    h.thread_running = inc_thr_is_running;
    h.thread_keep_normal_priority = inc_thr_keep_priority;
    h.schedule_gc_job = gc_schedule_incpath_job;
}
