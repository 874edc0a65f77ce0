#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "err_record.h"
#include "plat_msgbox.h"
#include "rt_strings.h"
#include "trace_stack.h"

namespace {

struct HookLog {
    std::vector<int> closed;
    int cleanups = 0;
    int cleanup_result = 1;
    int active = 0;
    bool rescuable = false;
};
HookLog g_log;

class ErrRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat_set_noninteractive(true);
        plat_msgbox_clear_log();
        ASSERT_EQ(err_tls_alloc(), 1);
        ASSERT_EQ(err_thread_attach(&rec), 1);
        g_log = HookLog{};
        ErrUiHooks& h = err_ui_hooks();
        h = ErrUiHooks{};
        h.window_live = [](int id) { return id == 7 || id == 9 ? 1 : 0; };
        h.active_window = [] { return g_log.active; };
        h.close_document = [](int id) { g_log.closed.push_back(id); return 1; };
        h.cleanup_views = [] { ++g_log.cleanups; return g_log.cleanup_result; };
        h.editor_rescuable = [](int) { return g_log.rescuable ? 1 : 0; };
    }
    void TearDown() override {
        err_ui_hooks() = ErrUiHooks{};
        err_thread_detach();
    }
    ErrorRecord* rec = nullptr;
};

int slot_of_top(ErrorRecord* r) { return static_cast<int>(r->top - r->entries); }

TEST_F(ErrRecordTest, FreshRecordIsEmptyAndHandleDoesNothing) {
    EXPECT_EQ(err_top_id(), 0);
    EXPECT_EQ(rec->raised, 0);
    EXPECT_EQ(slot_of_top(rec), 255);
    EXPECT_EQ(err_handle(1), 0);
    EXPECT_TRUE(plat_msgbox_log().empty());
}

TEST_F(ErrRecordTest, StackFillsDownwardsAndDropsThe256thPush) {
    err_raise(101, 0, 0);
    EXPECT_EQ(slot_of_top(rec), 254);
    for (int i = 2; i <= 255; ++i) err_raise(100 + i, 0, 0);
    EXPECT_EQ(slot_of_top(rec), 0);
    EXPECT_EQ(rec->entries[0].error_id, 355);
    err_raise(999, 1, 0);  // dropped, but raised still follows the severity
    EXPECT_EQ(err_top_id(), 355);
    EXPECT_EQ(rec->raised, 0);
    EXPECT_EQ(rec->entries[255].error_id, 0);
    err_reset();
    EXPECT_EQ(err_top_id(), 0);
    EXPECT_EQ(err_depth(), 0);
}

TEST_F(ErrRecordTest, RaisePendingPushesCodeBeneathTheSite) {
    rec->pending_code = 57;
    err_raise_pending(10001, 0, 0);
    ASSERT_EQ(err_depth(), 2);
    EXPECT_EQ(err_entry_from_top(0)->error_id, 10001);
    EXPECT_EQ(err_entry_from_top(1)->error_id, 57);
    EXPECT_EQ(rec->pending_code, 57);  // stays for the callers above
    EXPECT_EQ(rec->raised, 1);
}

TEST_F(ErrRecordTest, RaisePendingWithoutCodePushesOnlyTheSite) {
    err_raise(10002, 0, 0);
    err_raise_pending(10003, 0, 0);
    ASSERT_EQ(err_depth(), 2);
    EXPECT_EQ(err_entry_from_top(0)->error_id, 10003);
    EXPECT_EQ(err_entry_from_top(1)->error_id, 10002);
}

TEST_F(ErrRecordTest, RaisePendingWithOneFreeSlotPushesNothingButRaises) {
    for (int i = 0; i < 254; ++i) err_raise(1 + i, 1, 0);
    ASSERT_EQ(slot_of_top(rec), 1);
    rec->pending_code = 4;
    err_raise_pending(10004, 0, 0);
    EXPECT_EQ(slot_of_top(rec), 1);
    EXPECT_EQ(rec->raised, 1);
}

TEST_F(ErrRecordTest, NoteClearsRaisedAndHandleEmptiesQuietly) {
    err_raise(10005, 0, 0);
    err_raise(10006, 1, 0);
    EXPECT_EQ(rec->raised, 0);
    EXPECT_EQ(err_handle(1), 0);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_TRUE(plat_msgbox_log().empty());
}

TEST_F(ErrRecordTest, SeveritiesDecideWhatHandleDoes) {
    struct Case {
        std::vector<std::pair<int, int>> pushes;  // {severity, object}
        int active;
        int expect_result;
        std::vector<int> expect_closed;
        int expect_cleanups;
        bool expect_message;
    };
    const Case cases[] = {
        {{{0, 0}}, 9, 1, {9}, 1, true},                 // plain: close and clean up
        {{{2, 7}}, 9, 1, {7}, 0, true},                 // close the named window only
        {{{3, 0}}, 9, 1, {}, 1, true},                  // clean-ups only
        {{{2, 7}, {3, 0}}, 0, 1, {7}, 1, true},         // both
        {{{2, 0}}, 0, 1, {}, 0, true},                  // nothing live to close
        {{{2, 42}}, 9, 1, {9}, 0, true},                // dead object: the active window
        {{{0, 0}, {6, 0}, {0, 0}}, 9, 2, {}, 0, false}, // fatal: at once, stack kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first severity " << c.pushes[0].first);
        g_log = HookLog{};
        g_log.active = c.active;
        plat_msgbox_clear_log();
        rec->pending_code = 5;
        int id = 10100;
        for (auto [sev, obj] : c.pushes) err_raise(id++, sev, obj);
        int depth = err_depth();
        EXPECT_EQ(err_handle(1), c.expect_result);
        EXPECT_EQ(rec->pending_code, 0);
        EXPECT_EQ(g_log.closed, c.expect_closed);
        EXPECT_EQ(g_log.cleanups, c.expect_cleanups);
        EXPECT_EQ(!plat_msgbox_log().empty(), c.expect_message);
        if (c.expect_result == 2) {
            EXPECT_EQ(err_depth(), depth);
            err_reset();
        } else {
            EXPECT_EQ(err_depth(), 0);
        }
    }
}

TEST_F(ErrRecordTest, WalkStopsAtAFreeSlot) {
    err_raise(10200, 3, 0);
    err_raise(0, 0, 0);     // an entry with id 0 ends the walk
    err_raise(10201, 6, 0); // not examined
    EXPECT_EQ(err_handle(1), 1);
    EXPECT_EQ(g_log.cleanups, 1);
}

TEST_F(ErrRecordTest, MessagesFollowTheRecordWords) {
    err_raise(10300, 0, 0);
    rec->message_given = -1;
    err_handle(1);
    EXPECT_TRUE(plat_msgbox_log().empty());

    err_begin_action();  // a new action: the site's message no longer covers it
    EXPECT_EQ(rec->message_given, 0);
    err_raise(10301, 0, 0);
    err_handle(1);
    ASSERT_EQ(plat_msgbox_log().size(), 1u);
    EXPECT_EQ(plat_msgbox_log()[0].caption, u"VantrelC Error");
    EXPECT_EQ(plat_msgbox_log()[0].text, rt_string(22054));

    plat_msgbox_clear_log();
    rec->flags |= ERR_RECORD_FLAG_RESTORE_FAILED;
    err_raise(10302, 0, 0);
    err_handle(1);
    EXPECT_TRUE(plat_msgbox_log().empty());
    EXPECT_EQ(rec->flags & ERR_RECORD_FLAG_RESTORE_FAILED, 0);
}

TEST_F(ErrRecordTest, EditorWithUnsavedChangesIsOfferedTheRescue) {
    g_log.active = 9;
    g_log.rescuable = true;
    plat_msgbox_script({IDNO});
    err_raise(18001, 0, 0);
    EXPECT_EQ(err_handle(1), 1);
    ASSERT_EQ(plat_msgbox_log().size(), 1u);
    EXPECT_EQ(plat_msgbox_log()[0].text, rt_string(22052));
    EXPECT_EQ(g_log.closed, std::vector<int>{9});
}

TEST_F(ErrRecordTest, CleanupsRefuseToRunOverErrors) {
    err_raise(10400, 0, 0);
    EXPECT_EQ(err_run_cleanups(), 0);
    EXPECT_EQ(err_top_id(), ERR_RUN_CLEANUPS_REFUSED);
    err_reset();
    g_log.cleanup_result = 0;
    EXPECT_EQ(err_run_cleanups(), 0);
}

TEST_F(ErrRecordTest, FullCheckPropagatesRaisedAndPending) {
    EXPECT_FALSE(err_check(1));
    rec->pending_code = 11;
    EXPECT_TRUE(err_check(10500));
    EXPECT_EQ(err_depth(), 2);
    err_reset();
    rec->pending_code = 0;
    err_raise(10501, 0, 0);
    EXPECT_TRUE(err_check(10502));
    EXPECT_EQ(err_top_id(), 10502);
}

TEST(ErrClassify, Ranges) {
    struct {
        int id;
        ErrClass cls;
        const char* module;
    } cases[] = {{0, ERRC_ERROR, "WMGR"},        {201, ERRC_ALLOCATION, "DB"}, {1201, ERRC_ALLOCATION, "PAR"},
                 {12000, ERRC_GENERAL, "PAR"},   {30102, ERRC_LOGICAL, "PAR"}, {30250, ERRC_LOGICAL, "FRMTR"},
                 {9000, ERRC_NONE, ""},          {30800, ERRC_NONE, ""}};
    for (auto& c : cases) {
        ErrIdInfo info = err_classify(c.id);
        EXPECT_EQ(info.cls, c.cls) << c.id;
        EXPECT_STREQ(info.module, c.module) << c.id;
    }
}

TEST(ErrRecordNoThreadRecord, CallsAreHarmless) {
    std::thread t([] {
        err_raise(1, 0, 0);
        err_raise_pending(2, 0, 0);
        err_pop();
        EXPECT_EQ(err_top_id(), 0);
        EXPECT_EQ(err_handle(1), 2);
    });
    t.join();
}

TEST(TraceStack, GrowsBy500AndKeepsEntries) {
    std::thread t([] {
        trc_init();
        EXPECT_EQ(trc_current().capacity, 1000);
        for (int i = 0; i < 1000; ++i) trc_push(1002, i, 100000 + i);
        EXPECT_EQ(trc_current().capacity, 1000);
        trc_push(1003, 5, 7);
        EXPECT_EQ(trc_current().capacity, 1500);
        EXPECT_EQ(trc_current().count, 1001);
        EXPECT_EQ(trc_current().stack[999].func_id, 100999);
        EXPECT_EQ(trc_current().stack[1000].file_id, 1003);
    });
    t.join();
}

TEST(TraceStack, FirstPushWithoutInitGrowsFromNothing) {
    std::thread t([] {
        trc_push(1, 2, 3);
        EXPECT_EQ(trc_current().count, 1);
        EXPECT_EQ(trc_current().capacity, 500);
        trc_pop();
        trc_pop();  // on an empty stack: nothing
        EXPECT_EQ(trc_current().count, 0);
    });
    t.join();
}

TEST(TraceStack, FormatRecent) {
    std::thread t([] {
        trc_init();
        for (int i = 1; i <= 3; ++i) trc_push(1000 + i, 10 * i, 190000 + i);
        EXPECT_EQ(trc_format_recent_text(),
                  u" ( $190003::@1003::#30 )  ( $190002::@1002::#20 )\n ( $190001::@1001::#10 )");
        for (int i = 4; i <= 20; ++i) trc_push(1000 + i, 10 * i, 190000 + i);
        std::u16string s = trc_format_recent_text();
        EXPECT_EQ(s, u" ( $190020::@1020::#200 )  ( $190019::@1019::#190 )\n"
                     u" ( $190018::@1018::#180 )  ( $190017::@1017::#170 )\n"
                     u" ( $190016::@1016::#160 )  ( $190015::@1015::#150 )\n"
                     u" ( $190014::@1014::#140 )  ( $190013::@1013::#130 )\n");
    });
    t.join();
}

TEST(TraceStack, GuardRestoresDepth) {
    std::thread t([] {
        trc_init();
        VC_TRACE(1100, 1);
        int saved = trc_depth();
        try {
            VC_TRACE(1101, 2);
            trc_push(1102, 3, 3);  // a callee whose pop the fault skips
            throw 1;
        } catch (int) {
            trc_restore_depth(saved);
        }
        EXPECT_EQ(trc_depth(), saved);
    });
    t.join();
}

TEST(ErrRecordThreads, TwoThreadsKeepSeparateRecordsAndTraces) {
    auto worker = [](int base, std::vector<int>* ids, std::u16string* trace) {
        ErrorRecord* r = nullptr;
        err_thread_attach(&r);
        trc_init();
        for (int i = 0; i < 50; ++i) {
            trc_push(base, i, base + i);
            err_raise(base + i, 0, 0);
            std::this_thread::yield();
        }
        for (int i = 0; i < err_depth(); ++i) ids->push_back(err_entry_from_top(i)->error_id);
        *trace = trc_format_recent_text();
        err_thread_detach();
    };
    std::vector<int> a, b;
    std::u16string ta, tb;
    std::thread t1(worker, 10000, &a, &ta), t2(worker, 20000, &b, &tb);
    t1.join();
    t2.join();
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(a[i], 10049 - i);
        EXPECT_EQ(b[i], 20049 - i);
    }
    EXPECT_EQ(ta.substr(0, 12), u" ( $10049::@");
    EXPECT_EQ(tb.substr(0, 12), u" ( $20049::@");
}

}  // namespace
