// INC_THRD: lists the header files under every include path in the
// background, so that #include names resolve without touching the disk. It
// runs once per request and ends. The include-path sequence is changed only
// under "INC_PATH_THREAD_MUTEX" (inc_path_lock); the scan itself runs
// without it.
#pragma once

#include <atomic>
#include <cstdint>

#include "incpath.h"
#include "wintypes.h"

// g_inc_flags.
enum : std::uint32_t {
    INCF_STOP = 0x1,
    INCF_RUNNING = 0x20,
    INCF_KEEP_PRIORITY = 0x40,
};

extern HANDLE g_inc_thread;
extern std::atomic<DWORD> g_inc_thread_id;
extern std::atomic<std::int32_t> g_inc_priority;
extern std::atomic<std::uint32_t> g_inc_flags;

// The steps of a scan, replaceable by tests. Defaults: the include-path
// cache reader, emptying a context, the folder scan (which polls
// inc_thr_stop_requested), merging into the sequence and the cache writer.
struct IncThrOps {
    int (*load_cache)(IncludeScanContext* ctx) = nullptr;
    void (*clear)(IncludeScanContext* ctx) = nullptr;
    int (*scan)(IncludeScanContext* ctx) = nullptr;
    int (*apply)(IncludeScanContext* ctx) = nullptr;
    int (*write_cache)(IncludeScanContext* ctx) = nullptr;
};
IncThrOps& inc_thr_ops();
// Puts the default steps back.
void inc_thr_default_ops();

int inc_thr_request_start();
int inc_thr_start();
int inc_thr_is_running();
// Stops a running scan and waits for the thread's end. The caller must not
// hold "INC_PATH_THREAD_MUTEX".
void inc_thr_stop();
void inc_thr_stop_at_exit();
int inc_thr_stop_requested();
void inc_thr_keep_priority();
