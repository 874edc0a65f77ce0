// The crash handler for real processor faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL). It is installed only by an explicit call, so sanitizer builds and
// tests stay in control. On a fault it runs on an alternate signal stack:
// first the crash callback (which writes the disaster record to the debug
// log), then the rescue callback (which saves rescue copies of unsaved
// documents), then the process ends with _exit(PLAT_CRASH_EXIT_CODE). The
// faulting code is never resumed. A fault inside the handler or a callback
// ends the process at once with PLAT_CRASH_REENTRY_EXIT_CODE; a fault on
// another thread while the handler runs waits for the handler to finish.
//
// The callbacks run inside a signal handler of a damaged process: they
// should write what they must with as little as possible.
#pragma once

#include "wintypes.h"

constexpr int PLAT_CRASH_EXIT_CODE = 3;
constexpr int PLAT_CRASH_REENTRY_EXIT_CODE = 4;

struct PlatCrashInfo {
    int signal_number;    // SIGSEGV, SIGBUS, SIGFPE or SIGILL
    int signal_code;      // si_code
    void* fault_address;  // si_addr
    DWORD thread_id;      // GetCurrentThreadId() of the faulting thread
    bool stack_overflow;  // the address lies just below the thread's stack
};

using PlatCrashCallback = void (*)(const PlatCrashInfo* info);

// Either may be null (nothing is called at that step).
void plat_set_crash_callback(PlatCrashCallback write_disaster_record);
void plat_set_crash_rescue_callback(PlatCrashCallback save_rescue_copies);

// Installs the handler for the four signals and gives the calling thread its
// alternate stack. Threads started by CreateThread get theirs automatically;
// other threads call plat_crash_thread_attach. True on success.
bool plat_install_crash_handler();
bool plat_crash_handler_installed();
// The calling thread's alternate signal stack (freed when the thread ends).
bool plat_crash_thread_attach();

// "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", else "SIGNAL".
const char* plat_crash_signal_name(int signal_number);
