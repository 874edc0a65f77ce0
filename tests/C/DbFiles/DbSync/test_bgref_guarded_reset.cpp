// Background browse refresh steps, guarded entry points and the database
// reset.
#include <gtest/gtest.h>

#include <atomic>

#include "bgref_refresh.h"
#include "dbent_guarded.h"
#include "dbglog.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "dbrst_reset.h"
#include "err_record.h"
#include "plat_msgbox.h"
#include "plat_sync.h"
#include "plat_time.h"
#include "prj_files.h"
#include "prj_reparse.h"
#include "trace_stack.h"

namespace {

int g_tables = 1;
int g_updates = 0;
int g_exiting = 0;
int g_failing_index = -1;

int tables_exist() { return g_tables; }
void ensure_tables() { g_tables = 1; }
int update_bound(const char16_t*, int index) {
    ++g_updates;
    return 100 + index;
}
int exiting() { return g_exiting; }
void refresh_state(int index) {
    if (index == g_failing_index) {
        err_raise(4252, 2, 0);
        return;
    }
    g_project_files[index].flags |= PFE_STATE_CHECKED;
}

SYSTEMTIME at(int d, int h, int mi) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 5;
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    return t;
}

class BgRefreshTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        g_tables = 1;
        g_updates = 0;
        g_exiting = 0;
        g_failing_index = -1;
        bgref_hooks() = BgRefreshHooks{};
        bgref_hooks().tables_exist = tables_exist;
        bgref_hooks().ensure_tables = ensure_tables;
        bgref_hooks().update_browse_info_bound = update_bound;
        bgref_hooks().app_exiting = exiting;
        prj_r_hooks() = PrjRHooks{};
        prj_r_hooks().refresh_file_state = refresh_state;
        g_bgref = BgRefreshState{};
        g_browse_refresh_done = 0;
        g_project_path = u"/tmp/bg.prj";
        g_project_files.clear();
    }
    void TearDown() override {
        prj_r_stop_thread();
        plat_clock_use_real();
        g_project_path.clear();
        g_project_files.clear();
        prj_r_hooks() = PrjRHooks{};
        bgref_hooks() = BgRefreshHooks{};
        err_reset();
        err_thread_detach();
    }
    void add(std::uint32_t flags, int browse_index) {
        ProjectFileEntry e{};
        e.name = u"/tmp/bg" + std::u16string(1, static_cast<char16_t>(u'0' + g_project_files.size())) + u".c";
        e.flags = flags;
        e.db_index = -1;
        e.view_index = browse_index;
        g_project_files.push_back(e);
    }
    static std::uint32_t db(int state) {
        std::uint32_t f = 0;
        pfe_set_db_state(&f, state);
        return f;
    }
};

TEST_F(BgRefreshTest, AnEmptyProjectEndsThePassAtItsFirstStep) {
    fl_request_browse_refresh();
    fl_poll_project_refresh();  // restart: position 0, pass running
    EXPECT_EQ(g_bgref.refresh_flags, BGR_PASS);
    fl_poll_project_refresh();
    EXPECT_EQ(g_browse_refresh_done.load(), 1);
    EXPECT_EQ(g_bgref.refresh_flags, 0u);
}

TEST_F(BgRefreshTest, EntriesByStateAndOrder) {
    add(PFE_STATE_CHECKED | db(1), 7);                // current, unchanged: keeps its index
    add(PFE_STATE_CHECKED | db(0), 9);                // not current: loses it
    add(PFE_STATE_CHECKED | db(1) | PFE_CHANGED, -1); // changed: browse data made
    add(db(1), -1);                                    // unchecked: two steps
    fl_request_browse_refresh();
    fl_poll_project_refresh();
    for (int i = 0; i < 5; ++i) fl_poll_project_refresh();
    EXPECT_EQ(g_project_files[0].view_index, 7);
    EXPECT_EQ(pfe_browse_state(g_project_files[0].flags), 1);
    EXPECT_EQ(g_project_files[1].view_index, -1);
    EXPECT_EQ(pfe_browse_state(g_project_files[1].flags), 0);
    EXPECT_EQ(g_project_files[2].view_index, 102);
    EXPECT_EQ(pfe_browse_state(g_project_files[2].flags), 1);
    EXPECT_NE(g_project_files[3].flags & PFE_STATE_CHECKED, 0u);
    EXPECT_EQ(g_bgref.refresh_position, 4);
    EXPECT_EQ(g_updates, 1);
    fl_poll_project_refresh();
    EXPECT_EQ(g_browse_refresh_done.load(), 1);
}

TEST_F(BgRefreshTest, ARestartDuringAPassStartsOverAndExitStopsSteps) {
    for (int i = 0; i < 3; ++i) add(PFE_STATE_CHECKED | db(1), i);
    fl_request_browse_refresh();
    fl_poll_project_refresh();
    fl_poll_project_refresh();
    fl_poll_project_refresh();
    EXPECT_EQ(g_bgref.refresh_position, 2);
    fl_request_browse_refresh();
    fl_poll_project_refresh();
    EXPECT_EQ(g_bgref.refresh_position, 0);
    g_exiting = 1;
    fl_poll_project_refresh();
    EXPECT_EQ(g_bgref.refresh_position, 0);
}

TEST_F(BgRefreshTest, AnEntryWhoseStateCannotBeRefreshedIsPassedOver) {
    add(db(1), -1);
    add(PFE_STATE_CHECKED | db(1), 5);
    g_failing_index = 0;
    fl_request_browse_refresh();
    fl_poll_project_refresh();
    fl_poll_project_refresh();
    EXPECT_EQ(g_bgref.refresh_position, 1);  // not stuck on entry 0
    EXPECT_FALSE(err_raised());              // a step reports nothing
    fl_poll_project_refresh();
    fl_poll_project_refresh();
    EXPECT_EQ(g_browse_refresh_done.load(), 1);
}

TEST_F(BgRefreshTest, NoTablesMakesThemWithoutStartingAPass) {
    g_tables = 0;
    plat_clock_use_manual(at(3, 8, 0));
    fl_poll_project_refresh();
    EXPECT_EQ(g_tables, 1);
    EXPECT_EQ(g_brws_views_stale, 1);
    EXPECT_EQ(g_bgref.refresh_flags, 0u);
    EXPECT_EQ(g_bgref.refresh_time.wHour, 8);
}

TEST_F(BgRefreshTest, AStaleRefreshRestartsAcrossMidnight) {
    add(PFE_STATE_CHECKED | db(1), 1);
    g_browse_refresh_done = 1;
    g_bgref.refresh_time = at(3, 23, 0);
    plat_clock_use_manual(at(4, 0, 39));
    prj_r_set_hold(1);  // the re-parse request itself is not under test
    fl_restart_browse_refresh_if_stale();
    EXPECT_EQ(g_browse_refresh_done.load(), 1);  // 5940 seconds: not yet
    EXPECT_NE(g_project_files[0].flags & PFE_STATE_CHECKED, 0u);
    plat_clock_use_manual(at(4, 1, 0));  // 7200 seconds
    fl_restart_browse_refresh_if_stale();
    EXPECT_EQ(g_browse_refresh_done.load(), 0);
    EXPECT_EQ(g_project_files[0].flags & PFE_STATE_CHECKED, 0u);
    prj_r_set_hold(0);
}

// ---------------------------------------------------------------------------

std::atomic<int> g_built{-1};
int g_asked = 0;
int g_abandoned = 0;
void build_tree(int kind) {
    g_built = kind;
    if (kind == 11) dbg_throw_internal_fault(3);
}
void ask() { ++g_asked; }
void abandon() { ++g_abandoned; }
void faulting_refresh(int) {
    throw std::bad_alloc();
}
std::uint16_t faulting_cross_file(std::int32_t, std::uint16_t, std::uint16_t) { dbg_throw_internal_fault(4); }

class GuardedTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        dbent_hooks() = DbEntryHooks{};
        dbent_hooks().build_tree = build_tree;
        dbent_hooks().ask_internal_error = ask;
        dbent_hooks().abandon_tree_build = abandon;
        g_built = -1;
        g_asked = g_abandoned = 0;
        g_dbent_recoveries = 0;
        db_alloc_file_table();
    }
    void TearDown() override {
        dbent_hooks() = DbEntryHooks{};
        prj_r_hooks() = PrjRHooks{};
        g_project_files.clear();
        db_free_file_table();
        err_reset();
        err_thread_detach();
    }
};

TEST_F(GuardedTest, TreeCommandsByCode) {
    const struct {
        int code, kind;
    } table[] = {{5656, 0}, {5658, 4}, {5665, 5}, {5666, 6}, {5667, 8}, {5668, 9}, {5669, 10},
                 {5657, -1}, {5659, -1}, {5664, -1}, {5671, -1}};
    for (const auto& t : table) {
        if (t.kind == 11) continue;
        g_built = -1;
        fl_run_tree_command(t.code);
        EXPECT_EQ(g_built.load(), t.kind) << t.code;
    }
    EXPECT_EQ(g_asked, 0);
}

TEST_F(GuardedTest, AFaultInATreeBuilderKeepsTheDatabase) {
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/tmp/keep.c", u"keep.c");
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    int depth = trc_depth();
    fl_run_tree_command(5670);
    EXPECT_EQ(g_built.load(), 11);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_abandoned, 1);
    EXPECT_EQ(g_dbent_recoveries, 1);
    EXPECT_EQ(g_action_fault_code.load(), 0);
    EXPECT_EQ(trc_depth(), depth);
    EXPECT_TRUE(fr_usable(&g_file_records[1]));
}

TEST_F(GuardedTest, AFaultInTheCrossFileDataResetsTheDatabase) {
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/tmp/gone.c", u"gone.c");
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    f->view_uses = 2;
    dbent_hooks().create_cross_file_data = faulting_cross_file;
    EXPECT_EQ(fl_create_browse_data(0, 0, 1), 0);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_dbent_recoveries, 1);
    EXPECT_FALSE(fr_usable(&g_file_records[1]));
    EXPECT_EQ(g_current_file, nullptr);
}

TEST_F(GuardedTest, AFaultInAStateRefreshFreesTheSemaphore) {
    ProjectFileEntry e{};
    e.name = u"/tmp/x.c";
    g_project_files.push_back(e);
    prj_r_hooks().refresh_file_state = faulting_refresh;
    prj_reparse_file(0);
    EXPECT_EQ(WaitForSingleObject(prj_r_semaphore(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseSemaphore(prj_r_semaphore(), 1, nullptr);
}

// ---------------------------------------------------------------------------

class ResetTest : public GuardedTest {};

TEST_F(ResetTest, TheResetReleasesEveryRecordAndTheKeptFile) {
    const char16_t* paths[] = {u"/tmp/r_a.c", u"/tmp/r_b.h", u"/tmp/r_dummy_header.h"};
    FileRecord* recs[3];
    for (int i = 0; i < 3; ++i) {
        fl_get_file_record(&recs[i], paths[i], paths[i]);
        ASSERT_EQ(db_init_new_file_record(recs[i], nullptr), 1);
    }
    recs[0]->view_uses = 1;
    recs[1]->includer_uses = 1;
    inc_add_edge_a(recs[0], recs[1]);
    g_kept_file_index = db_file_index(recs[2]);
    recs[2]->includer_uses = 3;
    static int closed = 0;
    closed = 0;
    dbrst_hooks().close_all_windows = [] { ++closed; };
    fl_reset_database();
    EXPECT_EQ(closed, 1);
    for (int i = 1; i < g_file_count; ++i) EXPECT_FALSE(fr_usable(&g_file_records[i])) << i;
    EXPECT_EQ(g_kept_file_index, -1);
    EXPECT_EQ(g_free_at_once, 0);
    EXPECT_EQ(g_current_file, nullptr);
    // Nothing loaded: a second reset still runs its hooks.
    fl_reset_database();
    EXPECT_EQ(closed, 2);
    fl_release_kept_file();  // none kept: nothing happens
    dbrst_hooks() = DbResetHooks{};
}

}  // namespace

namespace {

int g_opens = 0, g_text_opens = 0, g_fail_opens = 0, g_restored = -1;
bool g_parse_running = false;
std::uint16_t open_editor(const char16_t*, void*, std::uint16_t) {
    ++g_opens;
    if (g_fail_opens-- > 0) dbg_throw_internal_fault(5);
    return 7;
}
std::uint16_t open_text(const char16_t*, void*, std::uint16_t) {
    ++g_text_opens;
    return 9;
}

class GuardedOpenTest : public GuardedTest {
protected:
    void SetUp() override {
        GuardedTest::SetUp();
        g_opens = g_text_opens = 0;
        g_restored = -1;
        g_parse_running = false;
        dbent_hooks().open_in_editor = open_editor;
        dbent_hooks().open_in_text_mode = open_text;
        dbent_hooks().format_check = [](const char16_t*) { return 3; };
        dbent_hooks().restore_format_check = [](int saved) { g_restored = saved; };
        dbent_hooks().parse_active = [] { return g_parse_running ? 1 : 0; };
    }
    void TearDown() override {
        plat_msgbox_script({});
        GuardedTest::TearDown();
    }
};

TEST_F(GuardedOpenTest, AttemptsByFault) {
    const struct {
        int faults;
        bool parsing;
        int answer;
        std::uint16_t result;
        int opens, text_opens;
    } cases[] = {
        {0, false, IDOK, 7, 1, 0},      // plain open
        {1, false, IDOK, 7, 2, 0},      // second attempt without the position
        {2, false, IDOK, 9, 2, 1},      // Text Mode after two faults
        {1, true, IDOK, 9, 1, 1},       // during a parse: straight to Text Mode
        {2, false, IDCANCEL, 0, 2, 0},  // declined
    };
    for (const auto& c : cases) {
        g_opens = g_text_opens = 0;
        g_fail_opens = c.faults;
        g_parse_running = c.parsing;
        g_restored = -1;
        plat_msgbox_script({c.answer});
        EXPECT_EQ(fl_open_source_file_in_editor(u"/tmp/x.c", nullptr, 1), c.result) << c.faults << c.parsing;
        EXPECT_EQ(g_opens, c.opens) << c.faults << c.parsing;
        EXPECT_EQ(g_text_opens, c.text_opens) << c.faults << c.parsing;
        EXPECT_EQ(g_restored, 3) << c.faults << c.parsing;  // the format-check bit put back
        EXPECT_EQ(g_action_fault_code.load(), 0);
    }
}

}  // namespace
