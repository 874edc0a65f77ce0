// The garbage-collection thread GC_THRD and the database lock.
//
// Other code hands over memory it no longer needs (line arrays, the browse
// tables, whole file records marked for freeing); the thread frees it in
// batches and sleeps on "GC_Event" when there is little to do. It also runs
// the scheduled jobs: starting the include-path thread, the project re-parse
// check and the include-path refresh. A hand-over can always be refused; the
// caller then frees the memory itself.
//
// The database lock is a recursive critical section that exists for the
// whole process (created on first use, never deleted), so it can be taken
// before the thread starts, after it ended and after a fault inside it.
#pragma once

#include <atomic>
#include <cstdint>

#include "doc_line_array.h"
#include "wintypes.h"

constexpr int GC_BLOCK_SLOTS = 300;
constexpr int GC_BROWSE_SLOTS = 7;
constexpr int GC_MAX_MARKS = 300;

// g_gc_flags.
enum : std::uint32_t {
    GCF_STOP = 0x4,
    GCF_QUEUES = 0x8,
    GCF_RUNNING = 0x20,
    GCF_BUSY = 0x40,
};
// g_gc_wait_flags.
constexpr std::uint32_t GCW_IDLE_WAIT = 0x2;
// g_gc_jobs.
enum : std::uint32_t {
    GCJ_INC_START = 0x1,
    GCJ_REPARSE = 0x2,
    GCJ_INCPATH_REFRESH = 0x8,
};
// Entry flags.
enum : std::uint32_t {
    GCB_IN_USE = 0x1,
    GCB_CHUNKS = 0x2,
};

struct GcBlockEntry {
    LineRecord* block;
    std::int32_t count;
    void** chunks;  // null-terminated list of text chunks (GCB_CHUNKS)
    std::uint32_t flags;
};

// A browse table or browse project-file list handed over: what the browse
// information gives and frees again through its hooks.
struct GcBrowseSlot {
    void* data;
    std::int32_t count;
    std::int32_t capacity;
};

extern HANDLE g_gc_event;
extern HANDLE g_gc_thread;
extern std::atomic<DWORD> g_gc_thread_id;
extern std::atomic<std::int32_t> g_gc_priority;
extern std::atomic<std::uint32_t> g_gc_flags;
extern std::atomic<std::uint32_t> g_gc_wait_flags;
extern std::atomic<std::uint32_t> g_gc_jobs;

// What the thread needs of the subsystems above it. Unset entries do
// nothing (no browse tables pending, no exit started).
struct GcHooks {
    // g_app_exiting: 1 once the exit action has started.
    int (*app_exiting)() = nullptr;
    // The browse information's pending file table and project file list:
    // move them into `out` (1) or answer 0 when none is pending.
    void (*free_browse_selection)() = nullptr;
    int (*take_pending_browse_table)(GcBrowseSlot* out) = nullptr;
    void (*free_browse_table_contents)(GcBrowseSlot* slot) = nullptr;
    int (*take_pending_browse_list)(GcBrowseSlot* out) = nullptr;
    void (*free_browse_project_file_list)(GcBrowseSlot* slot) = nullptr;
    // Tests: called on the thread before a pass frees anything.
    void (*before_free)() = nullptr;
};
GcHooks& gc_hooks();

void gc_thr_start();
void gc_thr_stop();
int gc_thr_is_running();

void gc_lock();
void gc_unlock();
struct GcLockGuard {
    GcLockGuard() { gc_lock(); }
    ~GcLockGuard() { gc_unlock(); }
    GcLockGuard(const GcLockGuard&) = delete;
    GcLockGuard& operator=(const GcLockGuard&) = delete;
};

// Hands a line array over: 1 taken (the array is left empty), 0 refused (the
// caller frees it). With `chunked` 1 the texts live in the null-terminated
// chunk list `chunks`, freed with the block; otherwise each line's text is
// freed. The array's line-start table is freed at once either way.
int gc_queue_block(LineArray* lines, std::uint8_t chunked, void** chunks = nullptr);
int gc_queue_browse_buffer();
int gc_queue_browse_record();
int gc_mark_file_record(int file_index, std::uint8_t free_mode);
void gc_unmark_count();

int gc_thr_wake(std::uint8_t force);
int gc_thr_idle();
int gc_pending_sum();
std::int32_t gc_pending_marks();
std::int32_t gc_pending_blocks();

void gc_thr_request_inc_start();
void gc_thr_cancel_inc_start();
void gc_thr_request_reparse();
void gc_thr_cancel_reparse();
int gc_thr_reparse_requested();
void gc_thr_request_incpath_refresh();
// Runs `job` as the include-path refresh job on the thread; at once on the
// calling thread when the thread does not run.
void gc_schedule_incpath_job(void (*job)());

// Installs the database lock into the database model and the thread
// requests into the include-path settings (start-up; gc_thr_start calls it).
void thr_install_hooks();
