// Threads, thread-local storage and the synchronisation objects.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plat_sync.h"
#include "plat_thread.h"

namespace {

// Runs `fn` on a thread of this layer and returns its result.
template <typename Fn>
DWORD run_on_thread(Fn fn) {
    struct Box {
        Fn fn;
        static DWORD call(LPVOID p) { return static_cast<Box*>(p)->fn(); }
    } box{fn};
    HANDLE t = CreateThread(nullptr, 0, &Box::call, &box, 0, nullptr);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    CloseHandle(t);
    return code;
}

TEST(PlatSync, NamedMutexIsRecursiveForItsOwnerAndExcludesOtherThreads) {
    HANDLE a = CreateMutexW(nullptr, FALSE, u"INC_PATH_THREAD_MUTEX");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexW(nullptr, FALSE, u"INC_PATH_THREAD_MUTEX");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(a, b);

    // Taken three times through two handles of the same object.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);

    // Another thread cannot take it until every take is released.
    EXPECT_EQ(run_on_thread([&] { return WaitForSingleObject(b, 50); }), WAIT_TIMEOUT);
    EXPECT_EQ(run_on_thread([&] { return static_cast<DWORD>(ReleaseMutex(a)); }), static_cast<DWORD>(FALSE));
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_EQ(run_on_thread([&] { return WaitForSingleObject(b, 0); }), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    // Now free; a thread that ends holding it leaves it abandoned.
    EXPECT_EQ(run_on_thread([&] { return WaitForSingleObject(b, 0); }), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
}

TEST(PlatSync, MutexKeepsCountersConsistentUnderContention) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    ASSERT_NE(m, nullptr);
    static int counter;
    counter = 0;
    struct Ctx {
        HANDLE m;
        static DWORD work(LPVOID p) {
            HANDLE m = static_cast<Ctx*>(p)->m;
            for (int i = 0; i < 2000; ++i) {
                if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
                int v = counter;
                std::this_thread::yield();
                counter = v + 1;
                ReleaseMutex(m);
            }
            return 0;
        }
    } ctx{m};
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, &Ctx::work, &ctx, 0, nullptr));
    EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 30000), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(counter, 8000);
    CloseHandle(m);
}

TEST(PlatSync, NamedEventIsSharedByNameAndWakesAWaiter) {
    HANDLE gc = CreateEventW(nullptr, FALSE, FALSE, u"GC_Event");
    ASSERT_NE(gc, nullptr);
    std::atomic<DWORD> woke{0xFFFF};
    struct Ctx {
        std::atomic<DWORD>* woke;
        static DWORD wait(LPVOID p) {
            HANDLE other = CreateEventW(nullptr, FALSE, FALSE, u"GC_Event");
            bool shared = GetLastError() == ERROR_ALREADY_EXISTS;
            static_cast<Ctx*>(p)->woke->store(WaitForSingleObject(other, 10000));
            CloseHandle(other);
            return shared ? 0 : 1;
        }
    } ctx{&woke};
    HANDLE t = CreateThread(nullptr, 0, &Ctx::wait, &ctx, 0, nullptr);
    ASSERT_NE(t, nullptr);
    Sleep(50);
    EXPECT_EQ(woke.load(), 0xFFFFu);  // still waiting
    EXPECT_TRUE(SetEvent(gc));
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(woke.load(), WAIT_OBJECT_0);
    DWORD code = 9;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    // Auto-reset: the wake consumed the signal.
    EXPECT_EQ(WaitForSingleObject(gc, 0), WAIT_TIMEOUT);
    CloseHandle(t);
    CloseHandle(gc);
    // With every handle closed the name is free again: a new object.
    HANDLE fresh = CreateEventW(nullptr, FALSE, FALSE, u"GC_Event");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);
}

TEST(PlatSync, ManualResetEventStaysSignalledUntilReset) {
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 20), WAIT_TIMEOUT);
    CloseHandle(e);
}

TEST(PlatSync, SemaphoreCountsMaximumAndTimeouts) {
    HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 30), WAIT_TIMEOUT);  // count 0: even the owner waits
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));  // would pass the maximum
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    // A release from another thread wakes a waiter.
    HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD {
            Sleep(30);
            return ReleaseSemaphore(static_cast<HANDLE>(p), 1, nullptr) ? 0 : 1;
        },
        s, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 10000), WAIT_OBJECT_0);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    // Bad creation parameters.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, nullptr), nullptr);
    CloseHandle(s);
}

TEST(PlatSync, WaitForMultipleObjectsAnyAndAll) {
    HANDLE e1 = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE e2 = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    HANDLE h[3] = {e1, e2, s};
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 20), WAIT_TIMEOUT);
    SetEvent(e1);
    ReleaseSemaphore(s, 1, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0);  // the lowest index wins
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);  // taken by the wait-all
    // Invalid and closed handles fail instead of crashing.
    HANDLE dup[2] = {e1, e1};
    EXPECT_EQ(WaitForMultipleObjects(2, dup, TRUE, 0), WAIT_FAILED);
    CloseHandle(s);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(s));
    CloseHandle(e1);
    CloseHandle(e2);
}

TEST(PlatSync, NamesOfAnotherKindAreRefused) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, u"vc-test-name");
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"vc-test-name"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"vc-test-name");
    EXPECT_NE(opened, nullptr);
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"vc-test-missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CloseHandle(opened);
    CloseHandle(e);
}

TEST(PlatSync, ThreadsReportIdsExitCodesAndStartSuspended) {
    static std::atomic<DWORD> seen_id;
    DWORD id = 0;
    HANDLE t = CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD {
            seen_id = GetCurrentThreadId();
            return 42;
        },
        nullptr, CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(seen_id.load(), id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(t));
}

TEST(PlatSync, TlsValuesArePerThreadAndNewSlotsReadNull) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1;
    EXPECT_TRUE(TlsSetValue(slot, &mine));
    static int theirs;
    struct Ctx {
        DWORD slot;
        static DWORD run(LPVOID p) {
            DWORD s = static_cast<Ctx*>(p)->slot;
            if (TlsGetValue(s) != nullptr) return 1;  // starts empty on a new thread
            TlsSetValue(s, &theirs);
            return TlsGetValue(s) == &theirs ? 0 : 2;
        }
    } ctx{slot};
    HANDLE t = CreateThread(nullptr, 0, &Ctx::run, &ctx, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 9;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    // A freed and reallocated slot does not show the old value.
    EXPECT_TRUE(TlsFree(slot));
    DWORD again = TlsAlloc();
    EXPECT_EQ(TlsGetValue(again), nullptr);
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES - 1, &mine));
    TlsFree(again);
}

TEST(PlatSync, CriticalSectionIsRecursiveAndExcludes) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> got{true};
    std::thread other([&] { got = TryEnterCriticalSection(&cs) != FALSE; });
    other.join();
    EXPECT_FALSE(got.load());
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread later([&] {
        got = TryEnterCriticalSection(&cs) != FALSE;
        if (got) LeaveCriticalSection(&cs);
    });
    later.join();
    EXPECT_TRUE(got.load());
    DeleteCriticalSection(&cs);
}

}  // namespace
