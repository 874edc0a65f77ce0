#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dbglog.h"
#include "err_dlg.h"
#include "err_record.h"
#include "plat_msgbox.h"
#include "trace_stack.h"
#include "wintypes.h"

namespace fs = std::filesystem;

namespace {

struct Calls {
    std::u16string project = u"/p/a.sur";
    std::vector<int> actions;
    int action_result = 1;
    std::vector<int> exits;
    int unsaved = 0;
    int rescues = 0;
    std::atomic<int> mails{0};
    bool mail_hook = false;
    std::vector<std::u16string> links;
    int open_result = 33;
    int option = 0;
    int exiting = 0;
    std::vector<int> dialog_buttons;  // answers of the installed dialog runner
    int dialog_check = -1;            // state the runner leaves in the check box
    std::vector<int> dialogs_shown;
};
Calls* g_calls = nullptr;

std::u16string captions() {
    std::u16string s;
    for (const auto& e : plat_msgbox_log()) s += e.caption + u"|";
    return s;
}

class ErrDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls;
        plat_set_noninteractive(true);
        plat_msgbox_clear_log();
        plat_msgbox_script({});
        err_recovery_list_clear();
        err_leave_silent_mode();
        folder = fs::path(VC_TEST_TMP) / "err_dlg" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        dbglog_set_misc_folder(folder.c_str());
        ErrDlgHooks& h = err_dlg_hooks();
        h = ErrDlgHooks{};
        h.project_path = [] { return g_calls->project.empty() ? nullptr : g_calls->project.c_str(); };
        h.act_execute = [](int action, int key, int mode) {
            EXPECT_EQ(key, 0);
            EXPECT_EQ(mode, 0);
            g_calls->actions.push_back(action);
            return g_calls->action_result;
        };
        h.exit_program = [](int code) { g_calls->exits.push_back(code); };
        h.unsaved_documents = [] { return g_calls->unsaved; };
        h.rescue_open_documents = [] { return ++g_calls->rescues; };
        h.shell_open = [](const char16_t* link) {
            g_calls->links.push_back(link);
            return g_calls->open_result;
        };
        h.always_continue = [] { return g_calls->option; };
        h.set_always_continue = [](int on) { g_calls->option = on; };
        h.app_exiting = [] { return g_calls->exiting; };
        ASSERT_EQ(err_thread_attach(&rec), 1);
        trc_init();
        trc_current().count = 0;
    }
    void TearDown() override {
        err_dlg_hooks() = ErrDlgHooks{};
        err_leave_silent_mode();
        plat_msgbox_script({});
        trc_current().count = 0;
        err_thread_detach();
        g_calls = nullptr;
    }
    void install_dialog_runner() {
        err_dlg_hooks().run_dialog = [](int id, const char16_t*, const char16_t*, int* check) {
            g_calls->dialogs_shown.push_back(id);
            if (check != nullptr && g_calls->dialog_check >= 0) *check = g_calls->dialog_check;
            int b = g_calls->dialog_buttons.empty() ? 2 : g_calls->dialog_buttons.front();
            if (!g_calls->dialog_buttons.empty()) g_calls->dialog_buttons.erase(g_calls->dialog_buttons.begin());
            return b;
        };
    }
    Calls calls;
    ErrorRecord* rec = nullptr;
    fs::path folder;
};

TEST_F(ErrDlgTest, InternalErrorQuestionFollowsSilentModeAndTheOption) {
    struct Case {
        bool silent;
        int option;
        int result;
        bool shown;
    };
    for (const Case& c : {Case{true, 1, 0, false}, Case{true, 0, 0, false}, Case{false, 1, 1, false},
                          Case{false, 0, 2, true}}) {
        SCOPED_TRACE(testing::Message() << c.silent << c.option);
        plat_msgbox_clear_log();
        if (c.silent)
            err_enter_silent_mode();
        else
            err_leave_silent_mode();
        EXPECT_EQ(g_batch_run_active, c.silent ? 1 : 0);
        calls.option = c.option;
        EXPECT_EQ(err_ask_internal_error(), c.result);
        EXPECT_EQ(captions(), c.shown ? u"Internal Error|" : u"");
    }
}

TEST_F(ErrDlgTest, ShownDialogStandsForTheActionsErrorMessage) {
    // After the Internal Error dialog, err_handle adds no general message;
    // the next action's errors get theirs again.
    err_raise(20001, 0, 0);
    err_ask_internal_error();
    EXPECT_EQ(rec->message_given, -1);
    plat_msgbox_clear_log();
    err_handle(1);
    EXPECT_EQ(captions(), u"");

    err_begin_action();
    err_raise(20002, 0, 0);
    err_handle(1);
    EXPECT_EQ(captions(), u"VantrelC Error|");
}

TEST_F(ErrDlgTest, InternalErrorDialogStoresTheCheckBoxAndStaysOpenForTheBugReport) {
    install_dialog_runner();
    calls.dialog_buttons = {ERR_DLG_BTN_SEND, ERR_DLG_BTN_CLOSE};
    calls.dialog_check = 1;
    err_dlg_hooks().send_crash_mail = [] {
        ++g_calls->mails;
        return 1;
    };
    EXPECT_EQ(err_ask_internal_error(), 2);
    EXPECT_EQ(calls.dialogs_shown, (std::vector<int>{800, 800}));
    EXPECT_EQ(calls.option, 1);
    for (int i = 0; i < 200 && calls.mails.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(calls.mails.load(), 1);
    EXPECT_TRUE(calls.links.empty());  // the mail thread ran, no fallback
}

TEST_F(ErrDlgTest, CriticalErrorShowsTheBugDetailsAndFallsBackToTheMailLink) {
    trc_push(1002, 10, 100);
    trc_push(1003, 20, 200);
    plat_msgbox_script({IDOK, IDCANCEL});  // Send Bug Report, then Abort
    EXPECT_EQ(err_show_critical_error(), 1);
    const auto log = plat_msgbox_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].caption, u"Critical Error");
    EXPECT_EQ(log[0].text,
              u"Unexpected error occurred during the current operation.\nSorry for the inconvenience.\nPlease send "
              u"bug report to " +
                  err_dlg_support_web() + u".\n\nBug Details::\n ( $200::@1003::#20 )  ( $100::@1002::#10 )\n");
    ASSERT_EQ(calls.links.size(), 1u);  // no mail interface: the mail link
    EXPECT_EQ(calls.links[0].rfind(u"mailto:", 0), 0u);
    EXPECT_TRUE(calls.exits.empty());
}

TEST_F(ErrDlgTest, ClosingTheDialogWhileExitingEndsTheProgram) {
    calls.exiting = 1;
    err_show_critical_error();
    EXPECT_EQ(calls.exits, (std::vector<int>{0}));
}

TEST_F(ErrDlgTest, FailedMailLaunchIsReported) {
    calls.open_result = 2;
    EXPECT_EQ(err_mail_bug_report(), 1);
    EXPECT_EQ(captions(), u"Error Launching Mail Agent|");
    EXPECT_EQ(plat_msgbox_log()[0].text, u"Problem Launching Mail Agent, Please send mail to Zib Hulm Yourself");
}

TEST_F(ErrDlgTest, ReparseOfferRunsTheActionOnceAndThenEndsWithARescue) {
    // Declined: nothing is run and nothing remembered.
    plat_msgbox_script({IDNO});
    EXPECT_EQ(err_offer_recovery(), 1);
    EXPECT_TRUE(calls.actions.empty());
    EXPECT_EQ(err_recovery_list_count(), 0);
    EXPECT_EQ(captions(), u"Error Recovery|");
    EXPECT_EQ(plat_msgbox_log()[0].text,
              u"VantrelC might have become unstable. Please perform the Reparse-all action to generate Data-files "
              u"again. Do you want to perform the Reparse-all action now?");

    // Accepted: the re-parse runs and its result is passed on.
    calls.action_result = 7;
    EXPECT_EQ(err_offer_recovery(), 7);
    EXPECT_EQ(calls.actions, (std::vector<int>{9054}));

    // The same project again: the critical error, a rescue offer for the
    // unsaved documents, and a non-zero exit; no second re-parse.
    plat_msgbox_clear_log();
    calls.unsaved = 2;
    EXPECT_EQ(err_offer_recovery(), 0);
    EXPECT_EQ(captions(), u"Critical Error|VantrelC Error|");
    EXPECT_EQ(calls.rescues, 1);
    ASSERT_EQ(calls.exits.size(), 1u);
    EXPECT_NE(calls.exits[0], 0);
    EXPECT_EQ(calls.actions.size(), 1u);

    // Nothing unsaved: no rescue question, still the exit.
    plat_msgbox_clear_log();
    calls.unsaved = 0;
    err_offer_recovery();
    EXPECT_EQ(captions(), u"Critical Error|");
    EXPECT_EQ(calls.rescues, 1);
    EXPECT_EQ(calls.exits.size(), 2u);
}

TEST_F(ErrDlgTest, TenthAcceptedProjectPushesTheOldestOut) {
    for (int i = 0; i < 10; ++i) {
        calls.project = u"/p/" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".sur";
        EXPECT_EQ(err_offer_recovery(), 1);
    }
    EXPECT_EQ(err_recovery_list_count(), 9);
    calls.project = u"/p/0.sur";  // pushed out: offered again
    err_offer_recovery();
    EXPECT_TRUE(calls.exits.empty());
    calls.project = u"/p/9.sur";  // still remembered
    err_offer_recovery();
    EXPECT_EQ(calls.exits.size(), 1u);
    // No project open counts as one project (the empty path).
    calls.project.clear();
    err_offer_recovery();
    err_offer_recovery();
    EXPECT_EQ(calls.exits.size(), 2u);
}

std::u16string body_of(const std::u16string& link) {
    auto at = link.find(u"&body=");
    return at == std::u16string::npos ? std::u16string() : link.substr(at + 6);
}

bool is_hex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// Unreserved characters and whole "%XX" escapes only.
bool only_link_characters(const std::u16string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c == u'%') {
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                  c == u'.' || c == u'_' || c == u'~';
        if (!ok) return false;
    }
    return true;
}

TEST_F(ErrDlgTest, MailLinkPercentEncodesTheLog) {
    err_dlg_set_support_addresses(u"bugs+c@example.invalid", err_dlg_support_web());
    const std::string log = "<A x='1'>&amp; 50% #frag ?q</A>\r\n\n\tcaf\xc3\xa9\n";
    const std::u16string link = err_mail_build_link(log);
    EXPECT_EQ(link,
              u"mailto:bugs%2Bc@example.invalid?subject=Vantrel%20Bug%20report%20&body="
              u"%3CA%20x%3D%271%27%3E%26amp%3B%2050%25%20%23frag%20%3Fq%3C%2FA%3E%0D%0A%09caf%C3%A9");
    EXPECT_TRUE(only_link_characters(body_of(link)));
}

TEST_F(ErrDlgTest, MailLinkKeepsTheNewestLinesWithinTheCap) {
    std::string log;
    for (int i = 0; i < 5000; ++i) log += "<ERR_ID>" + std::to_string(i) + "</ERR_ID>\n";
    std::u16string body = body_of(err_mail_build_link(log));
    EXPECT_LE(body.size(), ERR_MAIL_BODY_CAP);
    EXPECT_GT(body.size(), ERR_MAIL_BODY_CAP - 100);
    EXPECT_EQ(body.rfind(u"%5B...%5D%0D%0A", 0), 0u);                       // marks the cut
    EXPECT_NE(body.find(u"%3CERR_ID%3E4999%3C%2FERR_ID%3E"), std::u16string::npos);  // newest kept
    EXPECT_TRUE(body.ends_with(u"%3C%2FERR_ID%3E"));                                 // whole lines only
    EXPECT_TRUE(only_link_characters(body));

    // One line longer than the cap: its start, never a broken escape.
    for (std::size_t pad = 0; pad < 3; ++pad) {
        std::string one(pad, 'a');
        for (int i = 0; i < 2000; ++i) one += "<>";
        body = body_of(err_mail_build_link(one));
        EXPECT_LE(body.size(), ERR_MAIL_BODY_CAP);
        EXPECT_TRUE(only_link_characters(body));
    }
}

TEST_F(ErrDlgTest, BugReportReadsTheDebugLog) {
    dbglog_set_clock_hook([](DbgTime* t) { *t = DbgTime{2026, 1, 2, 3, 4, 5}; });
    ASSERT_EQ(dump_write_tech_details(u" GPE@X & <y>"), 1);
    dbglog_set_clock_hook(nullptr);
    err_mail_bug_report();
    ASSERT_EQ(calls.links.size(), 1u);
    const std::u16string body = body_of(calls.links[0]);
    EXPECT_TRUE(body.ends_with(u"%3CTECH_DETAILS%3E%20GPE%40X%20%26%20%3Cy%3E%3C%2FTECH_DETAILS%3E"));
    EXPECT_TRUE(only_link_characters(body));

    // A log near its size limit: the newest record still ends the body.
    {
        std::ofstream out(folder / "dbglog.xml", std::ios::binary | std::ios::app);
        out << std::string(2000000, 'z') << "\n<TECH_DETAILS>last</TECH_DETAILS>";
    }
    err_mail_bug_report();
    ASSERT_EQ(calls.links.size(), 2u);
    EXPECT_TRUE(body_of(calls.links[1]).ends_with(u"%3CTECH_DETAILS%3Elast%3C%2FTECH_DETAILS%3E"));
}

}  // namespace
