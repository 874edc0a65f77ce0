// Local time, file times and the manual clock.

#include <gtest/gtest.h>

#include "plat_thread.h"
#include "plat_time.h"

namespace {

TEST(PlatTime, ManualClockDrivesTicksAndLocalTime) {
    SYSTEMTIME start{2024, 2, 0, 28, 23, 59, 59, 500};
    plat_clock_use_manual(start, 5000);
    EXPECT_TRUE(plat_clock_is_manual());
    EXPECT_EQ(GetTickCount(), 5000u);
    plat_clock_advance(700);  // across midnight into a leap day
    EXPECT_EQ(GetTickCount64(), 5700u);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wDayOfWeek, 4);  // Thursday
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 200);
    plat_clock_use_real();
    EXPECT_FALSE(plat_clock_is_manual());
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2024);
}

TEST(PlatTime, SystemTimeAndFileTimeConvertBothWays) {
    struct Case {
        SYSTEMTIME st;
        ULONGLONG ft;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ULL},
    };
    for (const Case& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ft);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};  // not a leap year
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    FILETIME a{1, 0}, b{0, 1};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

}  // namespace
