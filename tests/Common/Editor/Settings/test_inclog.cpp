#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_platform.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "inclog.h"
#include "settings_options.h"
#include "test_helpers.h"

using namespace h8test;

namespace {

std::vector<int> g_marked;
int g_cleared = 0;

class IncLog : public ::testing::Test {
protected:
    ErrScope errs;
    std::string dir;
    void SetUp() override {
        dir = scratch("inclog");
        cfg_set_folders_for_test(U(dir + "/settings/"), U(dir + "/misc/"));
        std::filesystem::create_directories(dir + "/misc");
        incpath_free_all();
        inclog_hooks() = IncLogHooks{};
        g_marked.clear();
        g_cleared = 0;
        inclog_hooks().prj_find_file = [](const char16_t* p) { return A(p).find("main.c") != std::string::npos ? 3 : -1; };
        inclog_hooks().prj_mark_missing_include = [](int i) { g_marked.push_back(i); };
        inclog_hooks().prj_clear_missing_include = [] { ++g_cleared; };
        g_incpath_options = 1;
        inclog_init();
    }
    void TearDown() override {
        inclog_hooks() = IncLogHooks{};
        cfg_set_folders_for_test(u"", u"");
        incpath_free_all();
    }
    std::u16string log_text() {
        std::vector<std::uint8_t> b = read_bytes(dir + "/misc/IncludeLog.txt");
        EXPECT_GE(b.size(), 2u);
        if (b.size() < 2) return u"";
        EXPECT_EQ(b[0], 0xFF);
        EXPECT_EQ(b[1], 0xFE);
        std::u16string t;
        for (std::size_t i = 2; i + 1 < b.size(); i += 2) t += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        return t;
    }
};

TEST_F(IncLog, NoMissingIncludesIsTheFixedText) {
    inclog_begin(9059);
    inclog_set_includer(u"/p/main.c");
    inclog_finish();
    const std::vector<std::uint8_t> want =
        utf16le(u"\r\n\r\n\r\nNO MISSING INCLUDE FILES FOUND DURING THE RECENT OPERATION.\r\n");
    EXPECT_EQ(read_bytes(dir + "/misc/IncludeLog.txt"), want);
}

TEST_F(IncLog, HeaderAndRows) {
    incpath_add_path(u"/opt/inc");
    incpath_add_path(u"/usr/include");
    inclog_hooks().project_path = [] { return u"/p/demo.sur"; };
    inclog_begin(9054);
    EXPECT_EQ(g_cleared, 1);
    inclog_set_includer(u"/p/main.c");
    inclog_add_missing(u"/p/none.h", u"none.h");
    inclog_add_missing(u"/p/NONE.H", u"NONE.H");  // the same file for this includer
    inclog_add_missing(u"/p/other.h", u"other.h");
    inclog_set_includer(u"/p/util.c");
    inclog_add_missing(u"/p/none.h", u"none.h");  // listed again under another includer
    inclog_finish();                              // rows were written: the log stays
    const std::u16string rule126(126, u'-'), rule127(127, u'-');
    const std::u16string want =
        u"Project Name:               /p/demo.sur\r\n"
        u"OPERATION:                  Reparse All Project Files.\r\n"
        u"INCLUDE SUBFOLDERS:  YES.\r\n"
        u"\r\n"
        u"INCLUDE PATH SEQUENCE:\r\n"
        u"1          /opt/inc\r\n"
        u"2          /usr/include\r\n"
        u"\r\n" +
        rule126 + u"\r\nIncluding File\t\t\t\t\t\tMissing File" + std::u16string(36, u' ') + u"\r\n" + rule127 +
        u"\r\n"
        u" >> main.c\r\n"
        u"\t\t\t\t\t\t\tnone.h" + std::u16string(42, u' ') + u"\r\n" +
        u"\t\t\t\t\t\t\tother.h" + std::u16string(41, u' ') + u"\r\n" +
        u" >> util.c\r\n"
        u"\t\t\t\t\t\t\tnone.h" + std::u16string(42, u' ') + u"\r\n";
    EXPECT_EQ(log_text(), want);
    EXPECT_EQ(g_marked, (std::vector<int>{3, 3, 3}));
}

TEST_F(IncLog, SecondOperationAppendsAndUnknownCodeHasNoOperationLine) {
    inclog_begin(9059);
    inclog_set_includer(u"/p/a.c");
    inclog_add_missing(u"x.h", u"x.h");
    inclog_finish();
    g_incpath_options = 0;
    inclog_begin(1234);
    inclog_set_includer(u"/p/a.c");
    inclog_add_missing(u"y.h", u"y.h");
    std::u16string t = log_text();
    EXPECT_EQ(t.find(u"OPERATION:"), t.rfind(u"OPERATION:"));  // only the first header has one
    EXPECT_NE(t.find(u"INCLUDE SUBFOLDERS:  NO."), std::u16string::npos);
    EXPECT_EQ(t.find(u"INCLUDE PATH SEQUENCE:"), std::u16string::npos);
    EXPECT_NE(t.find(u"x.h"), std::u16string::npos);
    EXPECT_NE(t.find(u"y.h"), std::u16string::npos);
    // An operation without rows replaces everything.
    inclog_begin(9059);
    inclog_finish();
    EXPECT_EQ(log_text(), u"\r\n\r\n\r\nNO MISSING INCLUDE FILES FOUND DURING THE RECENT OPERATION.\r\n");
    // Discard deletes a log that ever had rows.
    inclog_discard();
    EXPECT_FALSE(std::filesystem::exists(dir + "/misc/IncludeLog.txt"));
}

TEST_F(IncLog, TooLongMiscFolderSkipsTheLog) {
    std::string deep = dir + "/" + std::string(240, 'm') + "/";
    cfg_set_folders_for_test(U(dir + "/settings/"), U(deep));
    inclog_init();
    EXPECT_TRUE(inclog_path().empty());
    inclog_begin(9059);
    inclog_add_missing(u"x.h", u"x.h");
    inclog_finish();
    EXPECT_FALSE(std::filesystem::exists(deep));
}

TEST_F(IncLog, ReportLaunchFailureIsShown) {
    plat_set_noninteractive(true);
    plat_msgbox_clear_log();
    inclog_hooks().launch_viewer = [](const char16_t*) { return 0; };
    inclog_open(1);
    auto log = plat_msgbox_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, u"Missing include files report file cannot be launched.");
    EXPECT_NE(log_text().find(u"NO MISSING INCLUDE FILES"), std::u16string::npos);
}

}  // namespace
