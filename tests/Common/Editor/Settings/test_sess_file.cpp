// The binary session settings: version 106, field layout, the values of a
// missing or cut file, the frame rectangle against the work area, and
// damaged history lists.
#include <gtest/gtest.h>

#include <cstring>

#include "sess_file.h"
#include "settings_options.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

std::int32_t i32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

std::int32_t g_work_right = 1280, g_work_bottom = 1024, g_screen_w = 1280, g_screen_h = 1024;

class SessFile : public PrjFixture {
protected:
    void SetUp() override {
        PrjFixture::SetUp();
        sess_hooks().screen_size = [](std::int32_t* w, std::int32_t* h) {
            *w = g_screen_w;
            *h = g_screen_h;
        };
        sess_hooks().work_area = [](std::int32_t r[4]) {
            r[0] = 0;
            r[1] = 0;
            r[2] = g_work_right;
            r[3] = g_work_bottom;
        };
        g_work_right = g_screen_w = 1280;
        g_work_bottom = g_screen_h = 1024;
        file = dir + "/VantrelC.cfg";
        sess_set_absent_values();
    }
    void TearDown() override {
        sess_set_absent_values();
        sess_hooks() = SessHooks{};
        PrjFixture::TearDown();
    }
    std::string file;
};

}  // namespace

TEST_F(SessFile, RoundTripAndLayout) {
    g_session.project_path = u"/home/u/p.sur";
    hist_add(&g_session_histories[0], u"/home/u/p.sur", 32, 1, 0);
    hist_add(&g_session_histories[0], u"/home/u/q.sur", 32, 1, 0);
    hist_add(&g_session_histories[5], u"Debug", 32, 1, 0);
    g_session.refresh_rate = 7;
    g_session.recent_files = 9;
    g_session.frame_maximised = 0;
    g_session.frame[0] = 10;
    g_session.frame[1] = 20;
    g_session.frame[2] = 800;
    g_session.frame[3] = 600;
    g_session.reopen_files = 1;
    g_session.tool_menu_text = u"&Editor";
    g_session.tool_command = u"\"/usr/bin/vi\"";
    g_options_flags2 |= 2u;
    g_session.bottom_tabs_with_text = 1;
    cfg_write_session_file(U(file).c_str());
    std::vector<std::uint8_t> b = h8test::read_bytes(file);
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(i32_at(b, 0), 106);
    EXPECT_EQ(i32_at(b, 4), 13);

    SessionSettings written = g_session;
    sess_set_absent_values();
    g_options_flags2 &= ~2u;
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 1);
    EXPECT_EQ(g_session.project_path, written.project_path);
    EXPECT_EQ(g_session.refresh_rate, 7);
    EXPECT_EQ(g_session.recent_files, 9);
    EXPECT_EQ(g_session.frame[2], 800);
    EXPECT_EQ(g_session.frame_maximised, 0);
    EXPECT_EQ(g_session.reopen_files, 1);
    EXPECT_EQ(g_session.tool_command, u"\"/usr/bin/vi\"");
    EXPECT_EQ(g_session.bottom_tabs_with_text, 1);
    EXPECT_NE(g_options_flags2 & 2u, 0u);
    ASSERT_EQ(g_session_histories[0].count, 2);
    EXPECT_EQ(std::u16string(hist_at(&g_session_histories[0], 1)), u"/home/u/q.sur");
    EXPECT_EQ(std::u16string(hist_at(&g_session_histories[5], 0)), u"Debug");
}

TEST_F(SessFile, NoProjectAndEmptyListsTakeTheirMinimalSizes) {
    cfg_write_session_file(U(file).c_str());
    std::vector<std::uint8_t> b = h8test::read_bytes(file);
    EXPECT_EQ(i32_at(b, 4), 0);       // no project: length 0, no characters
    EXPECT_EQ(i32_at(b, 8), 0);       // first list: no entries ...
    EXPECT_EQ(i32_at(b, 12), 0);      // ... and an empty pool: 8 bytes
    EXPECT_EQ(i32_at(b, 8 + 6 * 8), 0);  // field 4 follows the six empty lists
    // Maximised at exit: the restored size is stored as 0, 0, 1077, 925.
    const std::size_t frame_at = 8 + 48 + 4 + 3 + 16 + 2;
    EXPECT_EQ(i32_at(b, frame_at + 8), 1077);
    EXPECT_EQ(i32_at(b, frame_at + 12), 925);
}

TEST_F(SessFile, CutFileAndWrongVersionGiveAbsentValues) {
    g_session.recent_files = 3;
    g_session.documents_maximised = 0;
    g_session.windows_list_in_bar = 1;
    g_session.frame_maximised = 0;
    g_session.system_screen_font = 0;
    cfg_write_session_file(U(file).c_str());
    std::vector<std::uint8_t> b = h8test::read_bytes(file);
    const std::size_t after13 = 8 + 48 + 4 + 3 + 16 + 2;
    std::vector<std::uint8_t> cut(b.begin(), b.begin() + after13);
    h8test::write_bytes(file, cut);
    sess_set_absent_values();
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 1);
    EXPECT_EQ(g_session.recent_files, 3);
    EXPECT_EQ(g_session.windows_list_in_bar, 1);
    EXPECT_EQ(g_session.frame[2], 1077);
    EXPECT_EQ(g_session.frame_maximised, 1);
    EXPECT_EQ(g_session.system_screen_font, 1);
    EXPECT_EQ(g_session.tool_menu_text, u"None");

    b[0] = 105;
    h8test::write_bytes(file, b);
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 0);
    EXPECT_EQ(g_session.recent_files, 5);
    EXPECT_EQ(cfg_read_session_file(U(dir + "/missing.cfg").c_str()), 0);
}

TEST_F(SessFile, FrameIsKeptInsideASmallerWorkArea) {
    g_session.frame_maximised = 0;
    g_session.frame[2] = 1900;
    g_session.frame[3] = 1100;
    cfg_write_session_file(U(file).c_str());
    g_work_right = g_screen_w = 1024;
    g_work_bottom = 740;
    g_screen_h = 768;
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 1);
    EXPECT_EQ(g_session.frame[2], 1024);
    EXPECT_EQ(g_session.frame[3], 740);
    sess_set_absent_values();
    EXPECT_EQ(g_session.frame[2], 1024);  // absent on a narrow screen: the work area's edge
    EXPECT_EQ(g_session.frame[3], 740);
}

TEST_F(SessFile, DamagedListsAreEmptiedNotTrusted) {
    hist_add(&g_session_histories[1], u"/x", 32, 1, 0);
    cfg_write_session_file(U(file).c_str());
    std::vector<std::uint8_t> b = h8test::read_bytes(file);
    std::vector<std::uint8_t> huge = b;
    huge[8 + 8] = 0xFF;  // second list's count
    huge[8 + 9] = 0xFF;
    huge[8 + 10] = 0xFF;
    huge[8 + 11] = 0x7F;
    h8test::write_bytes(file, huge);
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 1);
    for (const HistoryList& l : g_session_histories) EXPECT_EQ(l.count, 0);
    EXPECT_EQ(g_session.recent_files, 5);  // the fields behind the lists keep their absent values

    std::vector<std::uint8_t> bad_offset = b;
    bad_offset[8 + 8 + 4] = 50;  // the entry's offset beyond its pool
    h8test::write_bytes(file, bad_offset);
    ASSERT_EQ(cfg_read_session_file(U(file).c_str()), 1);
    EXPECT_EQ(g_session_histories[1].count, 0);
}
