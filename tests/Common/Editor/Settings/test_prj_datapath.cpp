// The data-path history "VantrelC.sdp" and the decisions of the data-path
// dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "err_record.h"
#include "prj_groups.h"
#include "sdp_history.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

class PrjDataPath : public PrjFixture {
protected:
    void TearDown() override {
        hist_free(&g_data_path_history);
        PrjFixture::TearDown();
    }
};

std::vector<std::u16string> history() {
    std::vector<std::u16string> v;
    for (int i = 0; i < g_data_path_history.count; ++i) v.push_back(hist_at(&g_data_path_history, i));
    return v;
}

}  // namespace

TEST_F(PrjDataPath, HistoryKeepsTheLastTenAndWritesThemBack) {
    std::u16string text;
    for (int i = 0; i < 12; ++i) text += u"*\tDLR_STRG\t\"/data/" + U(std::to_string(i)) + u"\"\n";
    text += u"*\tDLR_STRG\t\"/data/5\"\n*\tOTHER\t\"x\"\n";
    std::string file = dir + "/VantrelC.sdp";
    h8test::write_bytes(file, h8test::utf16le(text));
    ASSERT_EQ(cfg_read_data_path_history(U(file).c_str()), 1);
    std::vector<std::u16string> got = history();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), u"/data/2");
    EXPECT_EQ(got.back(), u"/data/5");  // a path met again keeps only its later place

    std::string out = dir + "/out.sdp";
    cfg_write_data_path_history(U(out).c_str());
    std::vector<std::uint8_t> b = h8test::read_bytes(out);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    hist_free(&g_data_path_history);
    ASSERT_EQ(cfg_read_data_path_history(U(out).c_str()), 1);
    EXPECT_EQ(history(), got);
}

TEST_F(PrjDataPath, HandWrittenAnsiFileAndDamagedLines) {
    std::string file = dir + "/hand.sdp";
    std::string ansi = "*\tDLR_STRG\t\"/d\xE9j\xE0\"\r\n*\tDLR_STRG\t\"/b\"\r\n";
    h8test::write_bytes(file, std::vector<std::uint8_t>(ansi.begin(), ansi.end()));
    ASSERT_EQ(cfg_read_data_path_history(U(file).c_str()), 1);
    EXPECT_EQ(history(), (std::vector<std::u16string>{u"/d\u00E9j\u00E0", u"/b"}));

    std::string damaged = "*\tDLR_STRG\t\"/a\"\n*\tDLR_STRG\t\"/b\" extra\n*\tDLR_STRG\t\"/c\"\n";
    h8test::write_bytes(file, std::vector<std::uint8_t>(damaged.begin(), damaged.end()));
    EXPECT_EQ(cfg_read_data_path_history(U(file).c_str()), 0);
    EXPECT_EQ(history(), (std::vector<std::u16string>{u"/a"}));
    EXPECT_EQ(cfg_read_data_path_history(U(dir + "/none.sdp").c_str()), 0);
    EXPECT_EQ(g_data_path_history.count, 0);
}

TEST_F(PrjDataPath, DialogDecisions) {
    std::string good = dir + "/chosen";
    EXPECT_EQ(sdp_accept_data_path(U(good).c_str()), 1);
    EXPECT_EQ(g_opt_misc_dp, U(good));
    EXPECT_TRUE(std::filesystem::is_directory(good));
    EXPECT_EQ(g_data_path_dialog_cancelled, 0);

    EXPECT_EQ(sdp_accept_data_path(u"//server/share/data"), 0);
    EXPECT_TRUE(any_message_contains(u"does not allow Data-File path on network."));
    EXPECT_EQ(g_opt_misc_dp, U(good));
    EXPECT_EQ(sdp_accept_data_path(U(dir + "/" + std::string(300, 'x')).c_str()), 0);
    EXPECT_TRUE(any_message_contains(u"is either Invalid"));

    sdp_cancel_dialog();
    EXPECT_EQ(g_data_path_dialog_cancelled, 1);
    EXPECT_EQ(err_top_id(), SDP_ERR_CANCELLED);
    err_reset();
}
