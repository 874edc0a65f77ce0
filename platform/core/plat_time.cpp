// Local and system time, the tick clock and the manual clock for tests.

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "plat_internal.h"
#include "plat_time.h"

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDelta = 116444736000000000ULL;

struct ManualClock {
    std::mutex lock;
    std::atomic<bool> on{false};
    ULONGLONG start_filetime = 0;  // local time as a file time
    ULONGLONG start_tick = 0;
    ULONGLONG elapsed_ms = 0;
};

ManualClock& manual() {
    static ManualClock* m = new ManualClock;
    return *m;
}

ULONGLONG to_u64(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME from_u64(ULONGLONG v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civil_from_days(long long z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yy + (m <= 2));
}

bool valid_systemtime(const SYSTEMTIME& st) {
    static const unsigned kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
    unsigned max_day = kDays[st.wMonth - 1];
    if (st.wMonth == 2) {
        bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
        if (!leap) max_day = 28;
    }
    return st.wDay <= max_day && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

ULONGLONG systemtime_to_u64(const SYSTEMTIME& st) {
    long long days = days_from_civil(st.wYear, st.wMonth, st.wDay);
    long long secs = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return static_cast<ULONGLONG>(secs * 10000000LL + st.wMilliseconds * 10000LL + static_cast<long long>(kEpochDelta));
}

SYSTEMTIME u64_to_systemtime(ULONGLONG v) {
    long long since1970 = static_cast<long long>(v) - static_cast<long long>(kEpochDelta);
    long long secs = since1970 >= 0 ? since1970 / 10000000 : -((-since1970 + 9999999) / 10000000);
    long long rem = since1970 - secs * 10000000;
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long sod = secs - days * 86400;
    int y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    st.wHour = static_cast<WORD>(sod / 3600);
    st.wMinute = static_cast<WORD>(sod / 60 % 60);
    st.wSecond = static_cast<WORD>(sod % 60);
    st.wMilliseconds = static_cast<WORD>(rem / 10000);
    return st;
}

// The manual clock's current time as a file time, or 0 when it is off.
ULONGLONG manual_now(ULONGLONG* tick) {
    ManualClock& m = manual();
    if (!m.on.load()) return 0;
    std::lock_guard<std::mutex> g(m.lock);
    if (!m.on.load()) return 0;
    if (tick) *tick = m.start_tick + m.elapsed_ms;
    return m.start_filetime + m.elapsed_ms * 10000ULL;
}

}  // namespace

ULONGLONG plat_clock_tick_ms() {
    ULONGLONG tick = 0;
    if (manual_now(&tick) != 0) return tick;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

void GetSystemTimeAsFileTime(LPFILETIME out) {
    if (out == nullptr) return;
    if (ULONGLONG v = manual_now(nullptr)) {
        *out = from_u64(v);
        return;
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ULONGLONG v = static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100ULL +
                  kEpochDelta;
    *out = from_u64(v);
}

void GetSystemTime(LPSYSTEMTIME out) {
    if (out == nullptr) return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    *out = u64_to_systemtime(to_u64(ft));
}

void GetLocalTime(LPSYSTEMTIME out) {
    if (out == nullptr) return;
    if (ULONGLONG v = manual_now(nullptr)) {
        *out = u64_to_systemtime(v);
        return;
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t t = ts.tv_sec;
    tm lt{};
    localtime_r(&t, &lt);
    out->wYear = static_cast<WORD>(lt.tm_year + 1900);
    out->wMonth = static_cast<WORD>(lt.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(lt.tm_wday);
    out->wDay = static_cast<WORD>(lt.tm_mday);
    out->wHour = static_cast<WORD>(lt.tm_hour);
    out->wMinute = static_cast<WORD>(lt.tm_min);
    out->wSecond = static_cast<WORD>(lt.tm_sec > 59 ? 59 : lt.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out) {
    if (in == nullptr || out == nullptr || !valid_systemtime(*in)) return FALSE;
    *out = from_u64(systemtime_to_u64(*in));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out) {
    if (in == nullptr || out == nullptr) return FALSE;
    ULONGLONG v = to_u64(*in);
    if (v >> 63) return FALSE;
    *out = u64_to_systemtime(v);
    return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    ULONGLONG x = to_u64(*a), y = to_u64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void plat_clock_use_manual(const SYSTEMTIME& start, ULONGLONG start_tick) {
    ManualClock& m = manual();
    std::lock_guard<std::mutex> g(m.lock);
    SYSTEMTIME s = start;
    if (!valid_systemtime(s)) s = SYSTEMTIME{2000, 1, 6, 1, 0, 0, 0, 0};
    m.start_filetime = systemtime_to_u64(s);
    m.start_tick = start_tick;
    m.elapsed_ms = 0;
    m.on.store(true);
}

void plat_clock_advance(ULONGLONG milliseconds) {
    ManualClock& m = manual();
    std::lock_guard<std::mutex> g(m.lock);
    m.elapsed_ms += milliseconds;
}

void plat_clock_use_real() {
    ManualClock& m = manual();
    std::lock_guard<std::mutex> g(m.lock);
    m.on.store(false);
}

bool plat_clock_is_manual() { return manual().on.load(); }
