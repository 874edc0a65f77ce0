// Local and system time under their Windows names, with a replaceable clock.
#pragma once

#include "wintypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1..12
    WORD wDayOfWeek;  // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

void GetLocalTime(LPSYSTEMTIME out);
void GetSystemTime(LPSYSTEMTIME out);
void GetSystemTimeAsFileTime(LPFILETIME out);
BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out);
BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// The manual clock for tests. While it is on, GetTickCount/GetTickCount64
// and GetLocalTime/GetSystemTime/GetSystemTimeAsFileTime read it instead of
// the real clocks; local time and system time are then the same (offset 0).
// It starts at `start` (local time) with a tick count of `start_tick` and
// moves only by plat_clock_advance. Sleep and the timeouts of waits keep
// using real time.
void plat_clock_use_manual(const SYSTEMTIME& start, ULONGLONG start_tick = 1000);
void plat_clock_advance(ULONGLONG milliseconds);
void plat_clock_use_real();
bool plat_clock_is_manual();
