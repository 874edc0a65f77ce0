// The crash handler, in child processes that really fault.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "plat_crash.h"
#include "plat_sync.h"
#include "plat_thread.h"

namespace {

void say(const char* text) {
    ssize_t n = write(2, text, std::char_traits<char>::length(text));
    (void)n;
}

void write_record(const PlatCrashInfo* info) {
    stack_t ss{};
    sigaltstack(nullptr, &ss);
    char buf[160];
    std::snprintf(buf, sizeof buf, "record:%s:%s:%s\n", plat_crash_signal_name(info->signal_number),
                  (ss.ss_flags & SS_ONSTACK) ? "alt" : "own", info->stack_overflow ? "overflow" : "plain");
    say(buf);
}

void save_rescue(const PlatCrashInfo*) { say("rescue\n"); }

__attribute__((no_sanitize("address", "undefined"))) __attribute__((noinline)) void store_to_bad_address() {
    int* volatile p = reinterpret_cast<int*>(16);
    *p = 42;
}

__attribute__((no_sanitize("address", "undefined"))) __attribute__((noinline)) int divide(int a, int b) {
    return a / b;
}

volatile bool g_never = false;

__attribute__((no_sanitize("address", "undefined"))) __attribute__((noinline)) int recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (g_never) return 0;
    return recurse(depth + 1) + pad[0];
}

void install(PlatCrashCallback record, PlatCrashCallback rescue) {
    plat_set_crash_callback(record);
    plat_set_crash_rescue_callback(rescue);
    if (!plat_install_crash_handler()) _exit(99);
}

class PlatCrash : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PlatCrash, SegmentationFaultRunsBothCallbacksAndExitsNonZero) {
    EXPECT_EXIT(
        {
            install(write_record, save_rescue);
            store_to_bad_address();
            say("resumed\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(PLAT_CRASH_EXIT_CODE), "^record:SIGSEGV:alt:plain\nrescue\n$");
}

TEST_F(PlatCrash, DivisionByZeroAndFaultsOnWorkerThreads) {
    volatile int zero = 0;
    volatile int numerator = 12345;  // not a constant, so the division is really done
    EXPECT_EXIT(
        {
            install(write_record, nullptr);
            volatile int r = divide(numerator, zero);
            (void)r;
            _exit(0);
        },
        ::testing::ExitedWithCode(PLAT_CRASH_EXIT_CODE), "record:SIGFPE:alt:plain");
    EXPECT_EXIT(
        {
            install(write_record, save_rescue);
            HANDLE t = CreateThread(
                nullptr, 0, [](LPVOID) -> DWORD {
                    store_to_bad_address();
                    return 0;
                },
                nullptr, 0, nullptr);
            WaitForSingleObject(t, INFINITE);
            say("main thread went on\n");
            _exit(0);
        },
        ::testing::ExitedWithCode(PLAT_CRASH_EXIT_CODE), "^record:SIGSEGV:alt:plain\nrescue\n$");
}

TEST_F(PlatCrash, StackOverflowIsHandledOnTheAlternateStack) {
    EXPECT_EXIT(
        {
            install(write_record, save_rescue);
            HANDLE t = CreateThread(
                nullptr, 256 * 1024, [](LPVOID) -> DWORD { return static_cast<DWORD>(recurse(0)); }, nullptr, 0,
                nullptr);
            WaitForSingleObject(t, INFINITE);
            _exit(0);
        },
        ::testing::ExitedWithCode(PLAT_CRASH_EXIT_CODE), "record:SIGSEGV:alt:overflow\nrescue");
}

TEST_F(PlatCrash, AFaultInsideTheHandlerEndsAtOnce) {
    EXPECT_EXIT(
        {
            install([](const PlatCrashInfo*) { store_to_bad_address(); }, save_rescue);
            store_to_bad_address();
            _exit(0);
        },
        ::testing::ExitedWithCode(PLAT_CRASH_REENTRY_EXIT_CODE), "^$");
}

TEST_F(PlatCrash, NothingIsInstalledUntilAsked) {
    EXPECT_FALSE(plat_crash_handler_installed());
}

}  // namespace
