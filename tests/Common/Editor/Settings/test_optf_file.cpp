// The option file qd_opt.cfg: its version rule, the groups of the frame and
// panes written and read back, the defaults of groups not read, and the help
// version file.
#include <gtest/gtest.h>

#include <filesystem>

#include "optf_file.h"
#include "plat_paths.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

std::int64_t g_now = 2000000000;

class OptfFile : public PrjFixture {
protected:
    void SetUp() override {
        PrjFixture::SetUp();
        optf_hooks().now = [] { return g_now; };
        g_bookmarks.clear();
    }
    void TearDown() override {
        optf_hooks() = OptfHooks{};
        g_bookmarks.clear();
        for (HistoryList* l : {&g_ttl_cmnt_history, &g_prj_fmt_file_history, &g_prj_fmt_tag_history,
                               &g_prj_clr_file_history, &g_prj_clr_tag_history})
            hist_free(l);
        PrjFixture::TearDown();
    }
    void write_file(const std::u16string& text) { h8test::write_bytes(A(optf_path()), h8test::utf16le(text)); }
    // Settings that differ from every group's defaults.
    void set_non_defaults() {
        g_ow_settings.left = 11;
        g_ow_settings.height = 222;
        g_ow_settings.fxd_start_x = 0.25f;
        g_ow_settings.style = 1;
        g_ow_settings.visible = 0;
        g_update_check.web_check = 0;
        g_tod_state.category = 3;
        g_tod_state.positions[9] = 42;
        g_btn_tooltips = 0;
        g_misc_options.add_files_mode = 2;
        g_misc_options.guide_at_startup = 0;
        g_misc_options.quick_button_icon = 0;
    }
};

const std::u16string k_version = u"#\tGROUP_START\tGROUP_VERSION\n*\tOPT_VER\t7\n#\tGROUP_END\n";

}  // namespace

TEST_F(OptfFile, GroupsRoundTrip) {
    set_non_defaults();
    g_outline_options = {0x5u | (1u << 7), 2, 1u << 10};
    g_prjwin_options = (1u << 2) | (1u << 10);
    g_misc_options.getting_started_at_startup = 1;
    g_misc_options.getting_started_off_time = 0;
    bmk_add(u"start", u"/src/a.c", 0, 0, u"");
    bmk_add(u"loop", u"/src/b.c", 41, 0, u"core");
    hist_add(&g_ttl_cmnt_history, u"title", 32, 1, 0);
    ASSERT_EQ(settings_write_option_file(), 1);
    EXPECT_EQ(g_update_check.last_exit, static_cast<std::int32_t>(g_now));

    g_ow_settings = OutputWindowSettings{};
    g_tod_state = TipOfTheDayState{};
    g_update_check = UpdateCheckSettings{};
    g_outline_options = OutlineOptions{};
    g_prjwin_options = 0;
    g_bookmarks.clear();
    g_btn_tooltips = 1;
    g_misc_options = MiscOptions{};
    hist_free(&g_ttl_cmnt_history);
    ASSERT_EQ(settings_read_option_file(), 1);
    EXPECT_EQ(g_ow_settings.left, 11);
    EXPECT_EQ(g_ow_settings.height, 222);
    EXPECT_FLOAT_EQ(g_ow_settings.fxd_start_x, 0.25f);
    EXPECT_EQ(g_tod_state.category, 3);
    EXPECT_EQ(g_tod_state.positions[9], 42);
    EXPECT_EQ(g_update_check.web_check, 0);
    EXPECT_EQ(g_update_check.last_exit, static_cast<std::int32_t>(g_now));
    EXPECT_EQ(g_outline_options.options, 0x5u | (1u << 7));
    EXPECT_EQ(g_outline_options.alpha_order, 2);
    EXPECT_EQ(g_outline_options.options2, 1u << 10);
    EXPECT_EQ(g_prjwin_options, (1u << 2) | (1u << 10));
    EXPECT_EQ(g_btn_tooltips, 0);
    EXPECT_EQ(g_misc_options.add_files_mode, 2);
    EXPECT_EQ(g_misc_options.guide_at_startup, 0);
    EXPECT_EQ(g_misc_options.quick_button_icon, 0);
    ASSERT_EQ(g_bookmarks.size(), 2u);
    EXPECT_EQ(g_bookmarks[0].line, 1);
    EXPECT_EQ(g_bookmarks[1].label, u"loop");
    EXPECT_EQ(g_bookmarks[1].line, 42);
    EXPECT_EQ(g_bookmarks[1].project_group, u"core");
    ASSERT_EQ(g_ttl_cmnt_history.count, 1);
}

TEST_F(OptfFile, WrongOrMissingVersionGivesOnlyDefaults) {
    const std::u16string groups = u"#\tGROUP_START\tGROUP_BTN_TOOLTIP_INFO\n*\tBTN_TOOLTIP\t0\n#\tGROUP_END\n"
                                  u"#\tGROUP_START\tGROUP_WEB_UPGRD\n*\tWEB_UPGRD_CHK_FLG\t0\n#\tGROUP_END\n";
    for (const std::u16string& text :
         {u"#\tGROUP_START\tGROUP_VERSION\n*\tOPT_VER\t6\n#\tGROUP_END\n" + groups, groups + k_version}) {
        set_non_defaults();
        write_file(text);
        ASSERT_EQ(settings_read_option_file(), 1);
        EXPECT_EQ(g_btn_tooltips, 1);
        EXPECT_EQ(g_update_check.web_check, 1);
        EXPECT_EQ(g_ow_settings.left, 0);
        EXPECT_EQ(g_ow_settings.height, 300);
        EXPECT_EQ(g_misc_options.add_files_mode, 5);
        EXPECT_EQ(g_misc_options.guide_at_startup, 1);
        EXPECT_EQ(g_misc_options.quick_button_icon, 1);
        EXPECT_EQ(g_tod_state.category, 0);
    }
    std::filesystem::remove(A(optf_path()));
    set_non_defaults();
    ASSERT_EQ(settings_read_option_file(), 1);
    EXPECT_EQ(g_btn_tooltips, 1);
}

TEST_F(OptfFile, UnknownGroupEndsTheReadingThere) {
    set_non_defaults();
    write_file(k_version + u"#\tGROUP_START\tGROUP_BTN_TOOLTIP_INFO\n*\tBTN_TOOLTIP\t0\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tGROUP_PTW\n*\tX\t1\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tGROUP_UNKNOWN\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tGROUP_WEB_UPGRD\n*\tWEB_UPGRD_CHK_FLG\t0\n#\tGROUP_END\n");
    g_btn_tooltips = 1;
    ASSERT_EQ(settings_read_option_file(), 1);
    EXPECT_EQ(g_btn_tooltips, 0);             // before the unknown group: read
    EXPECT_EQ(g_update_check.web_check, 1);   // after it: the default
}

TEST_F(OptfFile, GettingStartedComesBackAfterMoreThanFourteenDays) {
    for (int days : {15, 14}) {
        std::u16string off = U(std::to_string(g_now - days * 86400LL));
        write_file(k_version + u"#\tGROUP_START\tGROUP_MISC_OPTIONS\n*\tQRG_AT_START_UP\t0\n"
                               u"*\tSHW_GTTNG_STRTD_DLG_AT_STRTUP\t0\n*\tGETTNG_STRTD_DLG_OFF_TIME\t" +
                   off + u"\n*\tCLMN_PATH\t0\n#\tGROUP_END\n");
        g_prjwin_options = 1u << 2;
        ASSERT_EQ(settings_read_option_file(), 1);
        EXPECT_EQ(g_prjwin_options & (1u << 2), 1u << 2);  // 0 never switches a column off
        if (days == 15) {
            EXPECT_EQ(g_misc_options.getting_started_at_startup, 1);
            EXPECT_EQ(g_misc_options.quick_reference_at_startup, 1);
            EXPECT_EQ(g_misc_options.getting_started_off_time, 0);
        } else {
            EXPECT_EQ(g_misc_options.getting_started_at_startup, 0);
            EXPECT_EQ(g_misc_options.quick_reference_at_startup, 0);
        }
    }
}

TEST_F(OptfFile, TipsBookmarksAndPairedHistories) {
    std::u16string tod = u"#\tGROUP_START\tGROUP_TOD\n";
    for (int i = 1; i <= 12; ++i) tod += u"*\tTOD_CTN\t" + U(std::to_string(i)) + u"\n";
    std::string present = dir + "/scheme.fsm";
    h8test::write_bytes(present, {'x'});
    auto hist = [](const char16_t* group, std::initializer_list<std::u16string> texts) {
        std::u16string s = u"#\tGROUP_START\t" + std::u16string(group) + u"\n";
        for (const std::u16string& t : texts) s += u"@\tENTITY_GROUP_START\n*\tSTRG\t\"" + t + u"\"\n@\tENTITY_GROUP_END\n";
        return s + u"#\tGROUP_END\n";
    };
    write_file(k_version + tod + u"#\tGROUP_END\n" +
               u"#\tGROUP_START\tGROUP_BOOKMARKS_INFO\n@\tENTITY_GROUP_START\n*\tbookmark_name\t\"lost\"\n"
               u"*\tbookmark_filename\t\"/a.c\"\n*\tbookmark_line\t1\n@\tENTITY_GROUP_END\n"
               u"@\tENTITY_GROUP_START\n*\tbookmark_filename\t\"/b.c\"\n@\tENTITY_GROUP_END\n#\tGROUP_END\n" +
               hist(u"GRP_PRJ_FMT_FL_HIST", {U(present), u"/gone/x.fsm", U(present)}) +
               hist(u"GRP_PRJ_FMT_TAG_HIST", {u"t1", u"t2", u"t3"}));
    ASSERT_EQ(settings_read_option_file(), 1);
    EXPECT_EQ(g_tod_state.positions[0], 1);
    EXPECT_EQ(g_tod_state.positions[9], 10);
    EXPECT_EQ(g_tod_state.category, 0);
    ASSERT_EQ(g_bookmarks.size(), 1u);
    EXPECT_EQ(g_bookmarks[0].label, u"");
    EXPECT_EQ(g_bookmarks[0].line, 1);
    EXPECT_EQ(g_prj_fmt_file_history.count, 1);
    ASSERT_EQ(g_prj_fmt_tag_history.count, 2);
    EXPECT_EQ(std::u16string(hist_at(&g_prj_fmt_tag_history, 1)), u"t3");
}

TEST_F(OptfFile, HelpVersionFile) {
    std::string help = dir + "/help";
    optf_set_help_folder(U(help));
    g_help_version_major = 1;
    g_help_version_minor = 1;
    EXPECT_EQ(settings_read_help_config(), 1);  // missing: unchanged
    EXPECT_EQ(g_help_version_major, 1);
    h8test::write_bytes(help + "/helpconfig.cfg",
                        h8test::utf16le(u"#\tGROUP_START\tGROUP_HELP_VERSION\n*\tHELP_VER_MAJOR\t3\n"
                                        u"*\tHELP_VER_MINOR\t12\n#\tGROUP_END\n"));
    EXPECT_EQ(settings_read_help_config(), 1);
    EXPECT_EQ(g_help_version_major, 3);
    EXPECT_EQ(g_help_version_minor, 12);
    optf_set_help_folder(u"");
}
