// The include-path thread and the project re-parse thread: requests while
// running, stop polling, the cache limit, faults under the mutex, and the
// re-parse timing on the manual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "dbglog.h"
#include "err_record.h"
#include "gc_thread.h"
#include "inc_thread.h"
#include "plat_sync.h"
#include "plat_thread.h"
#include "plat_time.h"
#include "prj_files.h"
#include "prj_reparse.h"

namespace {

std::atomic<bool> g_scan_hold{false};
std::atomic<int> g_scan_calls{0};
std::atomic<int> g_clear_calls{0};
std::atomic<int> g_apply_calls{0};
std::atomic<int> g_seen_stop_on_thread{-1};
std::atomic<int> g_count_at_scan{-1};

int op_load_ok(IncludeScanContext*) { return 1; }
int op_load_40(IncludeScanContext* ctx) {
    ctx->count = 40;
    return 1;
}
void op_clear(IncludeScanContext* ctx) {
    g_clear_calls.fetch_add(1);
    ctx->count = 0;
}
int op_scan(IncludeScanContext* ctx) {
    g_scan_calls.fetch_add(1);
    g_count_at_scan.store(ctx->count);
    while (g_scan_hold.load()) {
        if (inc_thr_stop_requested()) {
            g_seen_stop_on_thread.store(1);
            return 0;
        }
        Sleep(1);
    }
    return 1;
}
int op_apply(IncludeScanContext*) {
    g_apply_calls.fetch_add(1);
    return 1;
}
int op_write(IncludeScanContext*) { return 1; }
// Takes the mutex once more on top of the thread's own level, then faults.
int op_load_fault(IncludeScanContext*) {
    inc_path_lock();
    dbg_throw_internal_fault(2);
}

class IncThreadTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::path(VC_TEST_TMP) / "inc" / info->name();
        std::filesystem::create_directories(folder_);
        dbglog_set_misc_folder(folder_.c_str());
        g_scan_hold = false;
        g_scan_calls = g_clear_calls = g_apply_calls = 0;
        g_seen_stop_on_thread = -1;
        g_count_at_scan = -1;
        IncThrOps& ops = inc_thr_ops();
        ops.load_cache = op_load_ok;
        ops.clear = op_clear;
        ops.scan = op_scan;
        ops.apply = op_apply;
        ops.write_cache = op_write;
        g_include_path_count = 0;
    }
    void TearDown() override {
        g_scan_hold = false;
        inc_thr_stop();
        gc_thr_stop();
        inc_thr_default_ops();
        dbglog_set_misc_folder(nullptr);
        err_reset();
        err_thread_detach();
    }
    static void wait_ended() {
        for (int i = 0; i < 5000 && inc_thr_is_running(); ++i) Sleep(1);
    }
    std::filesystem::path folder_;
};

TEST_F(IncThreadTest, ARequestWhileTheScanRunsAnswers0) {
    gc_thr_start();
    for (int i = 0; i < 5000 && !gc_thr_is_running(); ++i) Sleep(1);
    g_scan_hold = true;
    EXPECT_EQ(inc_thr_request_start(), 1);  // through the collector's job
    for (int i = 0; i < 5000 && g_scan_calls.load() == 0; ++i) Sleep(1);
    ASSERT_EQ(g_scan_calls.load(), 1);
    EXPECT_EQ(inc_thr_is_running(), 1);
    EXPECT_EQ(inc_thr_request_start(), 0);
    EXPECT_EQ(inc_thr_start(), 0);
    g_scan_hold = false;
    wait_ended();
    EXPECT_EQ(inc_thr_is_running(), 0);
    EXPECT_EQ(g_scan_calls.load(), 1);
    EXPECT_EQ(g_apply_calls.load(), 1);
}

TEST_F(IncThreadTest, StopIsSeenOnlyOnTheThreadAndSkipsTheApply) {
    g_scan_hold = true;
    ASSERT_EQ(inc_thr_start(), 1);
    for (int i = 0; i < 5000 && g_scan_calls.load() == 0; ++i) Sleep(1);
    g_inc_flags.fetch_or(INCF_STOP);
    EXPECT_EQ(inc_thr_stop_requested(), 0);  // not on INC_THRD
    inc_thr_stop();
    EXPECT_EQ(g_seen_stop_on_thread.load(), 1);
    EXPECT_EQ(g_apply_calls.load(), 0);
    EXPECT_EQ(g_inc_flags.load() & (INCF_STOP | INCF_RUNNING), 0u);
}

TEST_F(IncThreadTest, ACacheThatFillsTheSequenceIsDiscarded) {
    struct Case {
        int paths;
        int expect_count;
    } cases[] = {{10, 0}, {9, 40}};
    for (const Case& c : cases) {
        g_include_path_count = c.paths;
        inc_thr_ops().load_cache = op_load_40;
        ASSERT_EQ(inc_thr_start(), 1);
        wait_ended();
        inc_thr_stop();
        EXPECT_EQ(g_count_at_scan.load(), c.expect_count) << c.paths;
    }
    g_include_path_count = 0;
}

TEST_F(IncThreadTest, AFaultReleasesEveryLevelOfTheMutex) {
    inc_thr_ops().load_cache = op_load_fault;
    ASSERT_EQ(inc_thr_start(), 1);
    wait_ended();
    inc_thr_stop();
    EXPECT_EQ(g_scan_calls.load(), 0);
    HANDLE m = OpenMutexW(SYNCHRONIZE, FALSE, u"INC_PATH_THREAD_MUTEX");
    ASSERT_NE(m, nullptr);
    // Free and not abandoned: the thread gave back both levels before it ended.
    EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(m);
    CloseHandle(m);
    EXPECT_EQ(g_inc_thread_id.load(), 0u);
}

// ---------------------------------------------------------------------------
// Project re-parse thread
// ---------------------------------------------------------------------------

std::atomic<int> g_browse_requests{0};
std::atomic<int> g_refreshed{0};
std::atomic<int> g_stop_at{-1};
void count_browse_request() { g_browse_requests.fetch_add(1); }
void refresh_state(int index) {
    g_refreshed.fetch_add(1);
    g_project_files[index].flags |= PRJ_F_CHECKED;
    if (index == g_stop_at.load()) g_prj_r_flags.fetch_or(PRJRF_STOP);
}

SYSTEMTIME at(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return t;
}

class PrjReparseTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        prj_r_hooks() = PrjRHooks{};
        prj_r_hooks().request_browse_refresh = count_browse_request;
        prj_r_hooks().refresh_file_state = refresh_state;
        g_browse_requests = 0;
        g_refreshed = 0;
        g_stop_at = -1;
        g_project_path = u"/tmp/h18_project.prj";
        g_project_files.clear();
        for (int i = 0; i < 4; ++i) {
            ProjectFileEntry e{};
            e.name = u"/tmp/f" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".c";
            g_project_files.push_back(e);
        }
        g_prj_r_flags = 0;
        g_browse_refresh_done = 0;
    }
    void TearDown() override {
        prj_r_stop_thread();
        plat_clock_use_real();
        g_project_path.clear();
        g_project_files.clear();
        prj_r_hooks() = PrjRHooks{};
        g_browse_refresh_done = 0;
        err_reset();
        err_thread_detach();
    }
};

TEST_F(PrjReparseTest, ElapsedTimeCountsAcrossMidnight) {
    EXPECT_EQ(prj_r_elapsed_seconds(at(2026, 3, 1, 10, 0, 0), at(2026, 3, 1, 10, 24, 59)), 1499);
    EXPECT_EQ(prj_r_elapsed_seconds(at(2026, 3, 1, 23, 50, 0), at(2026, 3, 2, 0, 15, 0)), 1500);
    EXPECT_EQ(prj_r_elapsed_seconds(at(2026, 12, 31, 23, 50, 0), at(2027, 1, 1, 0, 15, 0)), 1500);
}

TEST_F(PrjReparseTest, ARunIsDue25MinutesAfterTheLastOne) {
    struct Case {
        SYSTEMTIME last, now;
        int starts;
    } cases[] = {
        {at(2026, 3, 1, 10, 0, 0), at(2026, 3, 1, 10, 24, 59), 0},
        {at(2026, 3, 1, 10, 0, 0), at(2026, 3, 1, 10, 25, 0), 1},
        {at(2026, 3, 1, 23, 50, 0), at(2026, 3, 2, 0, 15, 0), 1},
        {at(2026, 3, 1, 23, 50, 0), at(2026, 3, 2, 0, 14, 59), 0},
    };
    for (const Case& c : cases) {
        g_browse_requests = 0;
        g_browse_refresh_done = 1;
        g_prj_r_last_run = c.last;
        plat_clock_use_manual(c.now);
        prj_r_check_due();
        prj_r_wait_idle();
        EXPECT_EQ(g_browse_requests.load(), c.starts) << c.now.wHour << ":" << c.now.wMinute;
        // A started run went through every file and is done again.
        EXPECT_EQ(g_browse_refresh_done.load(), 1);
        prj_r_stop_thread();
    }
}

TEST_F(PrjReparseTest, CompleteAndStoppedRunsAndSelectiveRuns) {
    plat_clock_use_manual(at(2026, 3, 1, 9, 0, 0));
    prj_r_start_thread(0);
    prj_r_wait_idle();
    EXPECT_EQ(g_refreshed.load(), 4);
    EXPECT_EQ(g_browse_refresh_done.load(), 1);
    // The run's end is recorded as the last run.
    EXPECT_EQ(g_prj_r_last_run.wHour, 9);
    prj_r_stop_thread();

    // Selective: checked files are skipped.
    g_browse_refresh_done = 0;
    g_refreshed = 0;
    g_project_files[1].flags &= ~PRJ_F_CHECKED;
    prj_r_start_thread(1);
    prj_r_wait_idle();
    EXPECT_EQ(g_refreshed.load(), 1);
    prj_r_stop_thread();

    // A run stopped half-way leaves the refresh not done.
    g_browse_refresh_done = 0;
    g_refreshed = 0;
    g_stop_at = 1;
    prj_r_start_thread(0);
    prj_r_wait_idle();
    EXPECT_EQ(g_refreshed.load(), 2);
    EXPECT_EQ(g_browse_refresh_done.load(), 0);
}

TEST_F(PrjReparseTest, AHeldReparseIgnoresRequests) {
    prj_r_set_hold(1);
    EXPECT_EQ(prj_r_request_reparse(), 1);
    prj_r_wait_idle();
    EXPECT_EQ(g_browse_requests.load(), 0);
    EXPECT_EQ(prj_r_is_busy(), 0);
    prj_r_set_hold(0);
    EXPECT_EQ(prj_r_request_reparse(), 1);
    prj_r_wait_idle();
    EXPECT_EQ(g_browse_requests.load(), 1);
    EXPECT_EQ(g_refreshed.load(), 4);
}

TEST_F(PrjReparseTest, TheCheckRunsOnTheCollectorWhenItRuns) {
    gc_thr_start();
    for (int i = 0; i < 5000 && !gc_thr_is_running(); ++i) Sleep(1);
    EXPECT_EQ(prj_r_request_reparse(), 1);
    for (int i = 0; i < 5000 && g_browse_refresh_done.load() == 0; ++i) Sleep(1);
    EXPECT_EQ(g_browse_refresh_done.load(), 1);
    EXPECT_EQ(g_browse_requests.load(), 1);
    gc_thr_stop();
}

TEST_F(PrjReparseTest, IdleLineCountsTakeOneCheckedFilePerCall) {
    static std::atomic<int> counted{0};
    counted = 0;
    prj_r_hooks().read_line_counts = [](int) { counted.fetch_add(1); };
    g_project_files[0].flags |= PRJ_F_CHECKED;
    g_project_files[1].flags |= PRJ_F_CHECKED;
    prj_r_idle_line_counts(1);
    prj_r_idle_line_counts(0);
    prj_r_idle_line_counts(0);  // file 2 is not checked: the cursor waits there
    EXPECT_EQ(counted.load(), 2);
    EXPECT_EQ(g_prj_r_line_cursor, 2);
}

}  // namespace
