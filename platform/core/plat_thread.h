// Threads, thread-local storage, sleeping and tick counts under their
// Windows names. Handles are entries of the process-wide handle table of
// plat_sync.h (WaitForSingleObject on a thread handle waits for its end).
#pragma once

#include <cstddef>

#include "plat_errors.h"
#include "wintypes.h"

struct SECURITY_ATTRIBUTES;  // accepted and ignored
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID param);

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

// Starts `start(param)` on a new thread. The thread gets the crash handler's
// alternate signal stack when the handler is installed. Returns a handle
// (close it with CloseHandle) or null with GetLastError set. With
// CREATE_SUSPENDED the thread waits for ResumeThread before it runs.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, std::size_t stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD creation_flags, DWORD* thread_id);
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its routine's result.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
// The calling thread's id (the kernel thread id; never 0).
DWORD GetCurrentThreadId();
// A pseudo handle that stands for the calling thread (CloseHandle ignores it).
HANDLE GetCurrentThread();
// Priorities are recorded but do not change scheduling.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Thread-local storage: process-wide slot indexes, one value per thread.
// A newly allocated slot reads as null on every thread.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64
DWORD TlsAlloc();
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
BOOL TlsFree(DWORD index);

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start (wraps after 49.7 days), from the
// platform clock (plat_time.h), which tests may replace by a manual clock.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
