// The garbage-collection thread: hand-overs, refusals, wake rules, marked
// records, stop and faults.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbglog.h"
#include "dbm_file_records.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "gc_thread.h"
#include "plat_sync.h"
#include "plat_thread.h"

namespace {

// A line array of `n` lines, each text allocated on its own.
LineArray make_lines(int n) {
    LineArray a{};
    a.lines = static_cast<LineRecord*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(LineRecord)));
    a.count = a.capacity = n;
    a.line_starts = static_cast<std::int32_t*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(std::int32_t)));
    for (int i = 0; i < n; ++i) {
        a.lines[i].text = static_cast<char16_t*>(std::calloc(8, sizeof(char16_t)));
        a.lines[i].text[0] = u'x';
        a.lines[i].length = 1;
    }
    return a;
}

// The thread's freeing step waits here while the gate is closed.
std::atomic<bool> g_gate_closed{false};
std::atomic<int> g_in_gate{0};
void gate_hook() {
    g_in_gate.fetch_add(1);
    while (g_gate_closed.load()) Sleep(1);
}

std::atomic<int> g_self_handover{-1};
void self_handover_hook() {
    LineArray a = make_lines(1);
    g_self_handover.store(gc_queue_block(&a, 0));
    doc_free_line_array(&a);
}

void fault_hook() { dbg_throw_internal_fault(1); }

void wait_stop_hook() {
    while ((g_gc_flags.load() & GCF_STOP) == 0) Sleep(1);
}

class GcThreadTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::path(VC_TEST_TMP) / "gc" / info->name();
        std::filesystem::create_directories(folder_);
        dbglog_set_misc_folder(folder_.c_str());
        gc_hooks() = GcHooks{};
        g_gate_closed = false;
        g_in_gate = 0;
        db_alloc_file_table();
    }
    void TearDown() override {
        g_gate_closed = false;
        gc_thr_stop();
        gc_hooks() = GcHooks{};
        db_free_file_table();
        dbglog_set_misc_folder(nullptr);
        err_reset();
        err_thread_detach();
    }
    static void start_and_wait() {
        gc_thr_start();
        for (int i = 0; i < 5000 && !gc_thr_is_running(); ++i) Sleep(1);
        ASSERT_EQ(gc_thr_is_running(), 1);
    }
    std::filesystem::path folder_;
};

TEST_F(GcThreadTest, HandOversAreRefusedWhileTheThreadDoesNotRun) {
    LineArray a = make_lines(2);
    EXPECT_EQ(gc_queue_block(&a, 0), 0);
    EXPECT_EQ(a.count, 2);  // left to the caller
    doc_free_line_array(&a);
    EXPECT_EQ(gc_thr_is_running(), 0);
}

TEST_F(GcThreadTest, The301stHandOverIsRefusedAndTheCallerFreesIt) {
    start_and_wait();
    g_gate_closed = true;
    gc_hooks().before_free = gate_hook;
    for (int i = 0; i < GC_BLOCK_SLOTS; ++i) {
        LineArray a = make_lines(3);
        ASSERT_EQ(gc_queue_block(&a, 0), 1) << i;
        EXPECT_EQ(a.lines, nullptr);
        EXPECT_EQ(a.count, 0);
        EXPECT_EQ(a.line_starts, nullptr);
    }
    EXPECT_EQ(gc_pending_blocks(), GC_BLOCK_SLOTS);
    LineArray extra = make_lines(3);
    EXPECT_EQ(gc_queue_block(&extra, 0), 0);
    EXPECT_EQ(extra.count, 3);
    doc_free_line_array(&extra);  // the caller's duty after a refusal
    // A chunked array goes the same way once room is back.
    g_gate_closed = false;
    for (int i = 0; i < 5000 && gc_pending_blocks() > 0; ++i) Sleep(1);
    EXPECT_EQ(gc_pending_blocks(), 0);
    LineArray c{};
    c.lines = static_cast<LineRecord*>(std::calloc(2, sizeof(LineRecord)));
    c.count = 1;
    void** chunks = static_cast<void**>(std::calloc(3, sizeof(void*)));
    chunks[0] = std::malloc(64);
    chunks[1] = std::malloc(64);
    c.lines[0].text = static_cast<char16_t*>(chunks[0]);
    EXPECT_EQ(gc_queue_block(&c, 1, chunks), 1);
    gc_thr_stop();  // frees whatever is still queued; the leak checker sees the rest
    EXPECT_EQ(gc_pending_blocks(), 0);
}

TEST_F(GcThreadTest, HandOverOnTheThreadItselfIsRefused) {
    start_and_wait();
    gc_hooks().before_free = self_handover_hook;
    LineArray a = make_lines(1);
    ASSERT_EQ(gc_queue_block(&a, 0), 1);
    gc_thr_wake(1);
    for (int i = 0; i < 5000 && g_self_handover.load() < 0; ++i) Sleep(1);
    EXPECT_EQ(g_self_handover.load(), 0);
}

TEST_F(GcThreadTest, WakeSignalsAbove3PendingAndSetsBusyFrom26) {
    start_and_wait();
    g_gate_closed = true;
    gc_hooks().before_free = gate_hook;
    LineArray a = make_lines(1);
    ASSERT_EQ(gc_queue_block(&a, 0), 1);
    gc_thr_wake(1);
    for (int i = 0; i < 5000 && g_in_gate.load() == 0; ++i) Sleep(1);
    ASSERT_EQ(g_in_gate.load(), 1);
    for (int i = 0; i < 2; ++i) {
        LineArray b = make_lines(1);
        ASSERT_EQ(gc_queue_block(&b, 0), 1);
    }
    ASSERT_EQ(gc_pending_sum(), 3);
    ResetEvent(g_gc_event);
    gc_thr_wake(0);
    EXPECT_EQ(WaitForSingleObject(g_gc_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    LineArray d = make_lines(1);
    ASSERT_EQ(gc_queue_block(&d, 0), 1);
    ResetEvent(g_gc_event);
    gc_thr_wake(0);
    EXPECT_EQ(WaitForSingleObject(g_gc_event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    while (gc_pending_sum() < 25) {
        LineArray e = make_lines(1);
        ASSERT_EQ(gc_queue_block(&e, 0), 1);
    }
    gc_thr_wake(0);
    EXPECT_EQ(g_gc_flags.load() & GCF_BUSY, 0u);
    LineArray f = make_lines(1);
    ASSERT_EQ(gc_queue_block(&f, 0), 1);
    gc_thr_wake(0);
    EXPECT_NE(g_gc_flags.load() & GCF_BUSY, 0u);
    g_gate_closed = false;
    for (int i = 0; i < 5000 && gc_pending_sum() > 0; ++i) Sleep(1);
    EXPECT_EQ(gc_pending_sum(), 0);
    EXPECT_EQ(g_gc_flags.load() & GCF_BUSY, 0u);
}

TEST_F(GcThreadTest, MarkedRecordsCountOnceAndAStopFreesThemAll) {
    start_and_wait();
    gc_hooks().before_free = wait_stop_hook;
    int index[10];
    for (int i = 0; i < 10; ++i) {
        FileRecord* f = nullptr;
        std::u16string path = u"/tmp/gc_mark_" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".c";
        fl_get_file_record(&f, path.c_str(), path.c_str());
        ASSERT_NE(f, nullptr);
        index[i] = db_file_index(f);
        ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    }
    g_current_file = nullptr;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(gc_mark_file_record(index[i], static_cast<std::uint8_t>(i % 2)), 1);
    EXPECT_EQ(gc_mark_file_record(index[0], 0), 1);
    EXPECT_EQ(gc_pending_marks(), 10);
    gc_thr_stop();
    EXPECT_EQ(gc_pending_marks(), 0);
    for (int i = 0; i < 10; ++i) {
        const FileRecord& f = g_file_records[index[i]];
        EXPECT_EQ(f.flags & (FRF_GC_MARK | FRF_GC_FREE_MODE), 0u) << i;
        EXPECT_EQ(f.object_lists, nullptr) << i;
        if (i % 2 == 1)
            EXPECT_EQ(f.source_path, nullptr) << i;  // free mode 1: the slot is free
        else
            EXPECT_NE(f.state & FRS_RELEASED, 0u) << i;
    }
    // After the stop every hand-over is refused again.
    EXPECT_EQ(gc_mark_file_record(index[0], 0), 0);
}

TEST_F(GcThreadTest, AFaultEndsTheThreadButKeepsTheDatabaseLock) {
    start_and_wait();
    gc_hooks().before_free = fault_hook;
    LineArray a = make_lines(2);
    ASSERT_EQ(gc_queue_block(&a, 0), 1);
    gc_thr_wake(1);
    for (int i = 0; i < 5000 && gc_thr_is_running(); ++i) Sleep(1);
    EXPECT_EQ(gc_thr_is_running(), 0);
    EXPECT_EQ(g_action_fault_code.load(), 0);
    LineArray b = make_lines(1);
    EXPECT_EQ(gc_queue_block(&b, 0), 0);
    doc_free_line_array(&b);
    // The lock still works, on this thread and on another.
    gc_lock();
    gc_lock();
    gc_unlock();
    gc_unlock();
    static std::atomic<int> took{0};
    HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD {
        gc_lock();
        took = 1;
        gc_unlock();
        return 0;
    }, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(t);
    EXPECT_EQ(took.load(), 1);
    // The disaster record names the thread.
    std::FILE* log = nullptr;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) log = std::fopen(e.path().c_str(), "rb");
    ASSERT_NE(log, nullptr);
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, log)) > 0) bytes.append(buf, n);
    std::fclose(log);
    std::string tag;
    for (char c : std::string("GPE@GC_THRD")) { tag += c; tag += '\0'; }
    EXPECT_TRUE(bytes.find("GPE@GC_THRD") != std::string::npos || bytes.find(tag) != std::string::npos);
}

TEST_F(GcThreadTest, TheDatabaseLockIsInstalledIntoTheModel) {
    gc_thr_start();
    EXPECT_EQ(db_services().lock.lock, &gc_lock);
    EXPECT_EQ(db_services().lock.unlock, &gc_unlock);
    // Growing the file table runs under it without a running thread too.
    gc_thr_stop();
    int before = g_file_capacity;
    db_grow_file_table();
    EXPECT_GT(g_file_capacity, before);
}

}  // namespace
