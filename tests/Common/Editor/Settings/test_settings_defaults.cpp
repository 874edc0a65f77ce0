#include <gtest/gtest.h>

#include "cfg_platform.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "settings_defaults.h"
#include "settings_options.h"
#include "test_helpers.h"

using namespace h8test;

namespace {

int g_closed = 0, g_trail_freed = 0, g_placements_cleared = 0;

class Defaults : public ::testing::Test {
protected:
    ErrScope errs;
    void SetUp() override {
        std::string dir = scratch("defaults");
        cfg_set_folders_for_test(U(dir + "/settings/"), U(dir + "/misc/"));
        incpath_free_all();
        g_closed = g_trail_freed = g_placements_cleared = 0;
        SettingsHooks& h = settings_hooks();
        h = SettingsHooks{};
        h.wm_close_all_windows = [] {
            ++g_closed;
            EXPECT_TRUE(g_options_flags & OPT_ECF_DNR);  // closed windows leave no placement
        };
        h.free_comment_trail_lists = [] { ++g_trail_freed; };
        h.clear_window_placements = [] {
            ++g_placements_cleared;
            return 1;
        };
        // The default include folder is not scanned in these tests.
        incpath_hooks().folder_unavailable = [](const char16_t*) { return 1; };
        plat_set_noninteractive(true);
        plat_msgbox_clear_log();
    }
    void TearDown() override {
        settings_hooks() = SettingsHooks{};
        incpath_hooks() = IncPathHooks{};
        incpath_free_all();
        plat_msgbox_script({});
        cfg_set_folders_for_test(u"", u"");
    }
};

TEST_F(Defaults, SetDefaultsGivesTheResetValues) {
    g_options_flags = 0xFFFFFFFFu;
    g_options_ar_flags = 0;
    g_scc_flags = 0xFF;
    g_opt_data_folder = u"XYZ";
    settings_set_defaults(0);
    EXPECT_TRUE(g_options_flags & OPT_ECF_SH);
    EXPECT_FALSE(g_options_flags & OPT_ECF_AS);
    EXPECT_FALSE(g_options_flags & OPT_ECF_DNR);
    EXPECT_TRUE(g_options_flags & (1u << 18));  // not one of the defaults: left alone
    EXPECT_EQ(g_options_ar_flags, 0xFB7Bu);
    EXPECT_EQ(g_scc_flags & 0x7F, 0x3Au);
    EXPECT_TRUE(g_scc_flags & 0x80);
    EXPECT_EQ(g_opt_data_folder, u"ZA_ZIDI$");
    EXPECT_EQ(g_opt_scfdfe, u'$');
}

TEST_F(Defaults, ResetModesAndTheQuestion) {
    incpath_add_path(u"/mine");
    g_options_flags = 0;
    // Asked and answered No: windows closed, placements and comment-trail lists emptied, options kept.
    plat_msgbox_script({IDNO});
    EXPECT_EQ(settings_reset(0, 0), 0);
    EXPECT_EQ(g_closed, 1);
    EXPECT_EQ(g_placements_cleared, 1);
    EXPECT_EQ(g_trail_freed, 1);
    EXPECT_FALSE(g_options_flags & OPT_ECF_SH);
    ASSERT_EQ(plat_msgbox_log().size(), 1u);
    EXPECT_EQ(plat_msgbox_log()[0].text, u"Do you wish to reset the current settings ?");
    // Mode 2 keeps the include paths.
    EXPECT_EQ(settings_reset(1, 2), 1);
    EXPECT_TRUE(g_options_flags & OPT_ECF_SH);
    EXPECT_FALSE(g_options_flags & OPT_ECF_DNR);
    ASSERT_EQ(g_include_path_count, 1);
    EXPECT_EQ(A(g_include_paths[0].path), "/mine");
    // Mode 0 restores the default include path.
    EXPECT_EQ(settings_reset(1, 0), 1);
    ASSERT_EQ(g_include_path_count, 1);
    EXPECT_EQ(A(g_include_paths[0].path), A(k_incpath_default_path));
    // Mode 1 only closes and clears.
    g_options_flags = 0;
    EXPECT_EQ(settings_reset(1, 1), 0);
    EXPECT_FALSE(g_options_flags & OPT_ECF_SH);
}

TEST_F(Defaults, StoppedClosingAbandonsTheReset) {
    settings_hooks().wm_close_all_windows = [] { err_current()->stop = 1; };
    g_options_flags = 0;
    EXPECT_EQ(settings_reset(1, 0), 0);
    EXPECT_FALSE(g_options_flags & OPT_ECF_SH);
    err_current()->stop = 0;
    settings_hooks().wm_close_all_windows = [] { err_fail(4242); };
    EXPECT_EQ(settings_reset(1, 0), 0);
    EXPECT_EQ(err_top_id(), SET_ERR_CLOSE_WINDOWS);
}

}  // namespace
