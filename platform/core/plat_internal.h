// Shared between the platform core's own sources; not for the program.
#pragma once

#include "wintypes.h"

// The tick clock behind GetTickCount (manual in tests, else monotonic).
ULONGLONG plat_clock_tick_ms();

// Called at the start of every thread that CreateThread starts: gives it
// the crash handler's alternate stack when the handler is installed.
void plat_crash_on_thread_start();
