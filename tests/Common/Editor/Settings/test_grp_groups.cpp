// The settings groups read one by one: histories, desktop and function
// history, window display, option flags, tree switches, and the project
// groups (include paths, source control, folders and tools, imports).
#include <gtest/gtest.h>

#include <filesystem>

#include "grp_desktop.h"
#include "grp_flags.h"
#include "grp_history.h"
#include "grp_tree.h"
#include "grp_window.h"
#include "incpath.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "settings_defaults.h"
#include "settings_options.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

std::u16string entities(std::initializer_list<const char16_t*> texts) {
    std::u16string s = u"#\tGROUP_START\tX\n";
    for (const char16_t* t : texts) s += u"@\tENTITY_GROUP_START\n*\tSTRG\t\"" + std::u16string(t) + u"\"\n@\tENTITY_GROUP_END\n";
    return s + u"#\tGROUP_END\n";
}

std::vector<std::u16string> items(const HistoryList& l) {
    std::vector<std::u16string> v;
    for (int i = 0; i < l.count; ++i) v.push_back(hist_at(&l, i));
    return v;
}

int read_history(HistoryList* l, const std::u16string& text) {
    return run_reader([&](LineArray lines, int* i) { return cfg_read_history_group(lines, i, l); }, text);
}

class GrpGroups : public PrjFixture {
protected:
    void TearDown() override {
        hist_free(&list);
        hist_free(&second);
        wm_placements_free();
        fnhist_clear();
        incpath_free_all();
        PrjFixture::TearDown();
    }
    HistoryList list{};
    HistoryList second{};
};

}  // namespace

TEST_F(GrpGroups, HistoryKeepsNewest32WithoutRegardToCase) {
    ASSERT_EQ(read_history(&list, entities({u"a", u"b", u"A"})), CFG_GROUP_END);
    EXPECT_EQ(items(list), (std::vector<std::u16string>{u"b", u"A"}));

    std::u16string text = u"#\tGROUP_START\tX\n";
    for (int i = 0; i < 40; ++i)
        text += u"@\tENTITY_GROUP_START\n*\tSTRG\t\"t" + U(std::to_string(i)) + u"\"\n@\tENTITY_GROUP_END\n";
    ASSERT_EQ(read_history(&list, text + u"#\tGROUP_END\n"), CFG_GROUP_END);
    ASSERT_EQ(list.count, 32);
    EXPECT_EQ(std::u16string(hist_at(&list, 0)), u"t8");
    EXPECT_EQ(std::u16string(hist_at(&list, 31)), u"t39");

    // Two STRG lines in one entity add both; a group without entities empties the list.
    ASSERT_EQ(read_history(&list, u"#\tGROUP_START\tX\n@\tENTITY_GROUP_START\n*\tSTRG\t\"x\"\n*\tSTRG\t\"y\"\n"
                                  u"*\tOTHER\t1\n@\tENTITY_GROUP_END\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(items(list), (std::vector<std::u16string>{u"x", u"y"}));
    ASSERT_EQ(read_history(&list, u"#\tGROUP_START\tX\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(list.count, 0);
    // A STRG line without a value makes the group unreadable.
    EXPECT_EQ(read_history(&list, u"#\tGROUP_START\tX\n@\tENTITY_GROUP_START\n*\tSTRG\n@\tENTITY_GROUP_END\n#\tGROUP_END\n"), 0);
}

TEST_F(GrpGroups, HistoryWriteReadKeepsOrder) {
    for (const char16_t* t : {u"one", u"two \"quoted\"", u"three"}) hist_add(&list, t, 32, 1, 0);
    CfgStream s;
    ASSERT_EQ(cfg_write_history_group(&s, u"X", &list), 1);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < s.bytes.size(); i += 2) text += static_cast<char16_t>(s.bytes[i] | (s.bytes[i + 1] << 8));
    ASSERT_EQ(read_history(&second, text), CFG_GROUP_END);
    EXPECT_EQ(items(second), items(list));
}

TEST_F(GrpGroups, HistoryCheckRunDropsMissingFilesAndSkipRunKeepsTheSecondListAligned) {
    std::string present = dir + "/present.c";
    h8test::write_bytes(present, {'x'});
    std::u16string files = entities({U(present).c_str(), u"/no/such/file.c", U(present + "x").c_str(), U(present).c_str()});
    std::u16string tags = entities({u"tag1", u"tag2", u"tag3", u"tag4"});
    g_hist_check_missing_a = 1;
    ASSERT_EQ(read_history(&list, files), CFG_GROUP_END);
    g_hist_check_missing_a = 0;
    EXPECT_EQ(g_hist_missing_positions_a[0], 2);
    EXPECT_EQ(g_hist_missing_positions_a[1], 3);
    g_hist_skip_recorded_a = 1;
    ASSERT_EQ(read_history(&second, tags), CFG_GROUP_END);
    g_hist_skip_recorded_a = 0;
    EXPECT_EQ(items(list), (std::vector<std::u16string>{U(present)}));  // the fourth replaced the first
    EXPECT_EQ(items(second), (std::vector<std::u16string>{u"tag1", u"tag4"}));

    // A later check run that finds nothing missing leaves no old positions behind.
    g_hist_check_missing_a = 1;
    ASSERT_EQ(read_history(&list, entities({U(present).c_str(), U(present).c_str()})), CFG_GROUP_END);
    g_hist_check_missing_a = 0;
    g_hist_skip_recorded_a = 1;
    ASSERT_EQ(read_history(&second, tags), CFG_GROUP_END);
    g_hist_skip_recorded_a = 0;
    EXPECT_EQ(second.count, 4);
}

TEST_F(GrpGroups, DesktopEntriesAreClampedAndUnnamedOnesDropped) {
    std::u16string text = u"#\tGROUP_START\tDTP_FL_GROUP\n"
                          u"@\tENTITY_GROUP_START\n*\tDTP_FILE_NAME\t\"/p/a.c\"\n*\tDTP_TLX\t1.7\n*\tDTP_TLY\t0.25\n"
                          u"*\tDTP_CMR\t-4\n*\tDTP_FLG_MAX\t5\n*\tDTP_FLG_VALID\t1\n*\tdtp_top\t9\n*\tDTP_BSSO\t3\n"
                          u"*\tDTP_BESO\t7\n*\tDTP_FLG_FOS\t6\n*\tDTP_WA\t1\n@\tENTITY_GROUP_END\n"
                          u"@\tENTITY_GROUP_START\n*\tdtp_file_name\t\"/p/b.c\"\n*\tDTP_TOP\t4\n@\tENTITY_GROUP_END\n"
                          u"#\tGROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_desktop_group, text), CFG_GROUP_END);
    ASSERT_EQ(g_wm_placements.count, 1);
    const WmPlacement& p = g_wm_placements.entries[0];
    EXPECT_EQ(std::u16string(wm_placement_path(0)), u"/p/a.c");
    EXPECT_FLOAT_EQ(p.left, 1.0f);
    EXPECT_FLOAT_EQ(p.top, 0.25f);
    EXPECT_EQ(p.caret_row, 0);
    EXPECT_EQ(p.top_row, 9);
    EXPECT_EQ(p.sel_start_extra, 3);
    EXPECT_EQ(p.sel_end_extra, 7);
    EXPECT_EQ(p.state, DTP_F_VALID | (2u << DTP_F_FOS_SHIFT));

    // More than 20 entities: the array grows and keeps them all.
    std::u16string many = u"#\tGROUP_START\tDTP_FL_GROUP\n";
    for (int i = 0; i < 45; ++i)
        many += u"@\tENTITY_GROUP_START\n*\tDTP_FILE_NAME\t\"/f" + U(std::to_string(i)) + u"\"\n@\tENTITY_GROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_desktop_group, many + u"#\tGROUP_END\n"), CFG_GROUP_END);
    ASSERT_EQ(g_wm_placements.count, 45);
    EXPECT_EQ(std::u16string(wm_placement_path(44)), u"/f44");
    // An empty group (the marked-files form) empties the list.
    ASSERT_EQ(run_reader(cfg_read_desktop_group, u"#\tGROUP_START\tDTP_FL_GROUP\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_wm_placements.count, 0);
}

TEST_F(GrpGroups, FunctionHistoryNeedsBothNames) {
    const char16_t* good = u"#\tGROUP_START\tFV_GROUP\n@\tENTITY_GROUP_START\n*\tFV_FN_NM\t\"main\"\n*\tfv_fl_nm\t\"/a.c\"\n"
                           u"@\tENTITY_GROUP_END\n#\tGROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_function_history_group, good), CFG_GROUP_END);
    ASSERT_EQ(g_function_history_count, 1);
    EXPECT_EQ(std::u16string(g_function_history[0].file_path), u"/a.c");
    const char16_t* half = u"#\tGROUP_START\tFV_GROUP\n@\tENTITY_GROUP_START\n*\tFV_FN_NM\t\"main\"\n"
                           u"@\tENTITY_GROUP_END\n#\tGROUP_END\n";
    EXPECT_EQ(run_reader(cfg_read_function_history_group, half), 0);
}

TEST_F(GrpGroups, WindowGroupsApplyTheirRulesAndToolbarDefaults) {
    g_gr_toolbar_state = 0;
    ASSERT_EQ(run_reader(cfg_read_graph_window_group, u"#\tGROUP_START\tGRWCO_GROUP\n*\tGRW_SHOWTOOLTIP\t1\n"
                                                      u"*\tGRW_FONT_NAME\t\"Mono\"\n*\tCLR_GW_BG\t255\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_NE(g_gr_window_flags & (1u << 31), 0u);           // toolbar shown
    EXPECT_EQ(g_gr_toolbar_state, (1u << 1) | 1u);           // docked at 1, floating orientation 1
    EXPECT_EQ(std::u16string(g_gr_font_spec.face), u"Mono");
    EXPECT_EQ(g_opt_graph_appearance.colors[1], 255u);
    ASSERT_EQ(run_reader(cfg_read_graph_window_group, u"#\tGROUP_START\tGRWCO_GROUP\n*\tGRW_TB_PRESENT\t0\n"
                                                      u"*\tGRW_FIX_TB_ALIGN\t10\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ((g_gr_toolbar_state >> 1) & 7u, 2u);
    EXPECT_EQ(g_gr_window_flags & (1u << 31), 0u);

    g_fc_toolbar_state = 0xFFu;
    ASSERT_EQ(run_reader(cfg_read_flowchart_window_group,
                         u"#\tGROUP_START\tFCWCO_GROUP\n*\tFC_STTNG_AUTO_CLPS\t5\n*\tFC_STTNG_YES_STR\t\"abcdefghijklmnopqrst\"\n"
                         u"*\tFC_STTNG_IMPLCT_ELSE\t65536\n*\tFC_FONT_NAME\t\"Sans\"\n*\tFC_FONT_CURR_SZ\t12\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_fc_auto_collapse, 1);
    EXPECT_EQ(std::u16string(g_fc_yes_text), u"abcdefghijklmno");
    EXPECT_EQ(g_fc_options & (1u << 6), 0u);  // low 16 bits are 0
    EXPECT_EQ(std::u16string(g_fc_pending_font.face), u"Sans");
    EXPECT_EQ(g_fc_pending_font.current_size, 12);
    EXPECT_EQ(g_fc_toolbar_state & 0x1Fu, 1u << 1);  // shown, docked at 1, orientation 0
    EXPECT_NE(g_fc_window_flags & 1u, 0u);

    ASSERT_EQ(run_reader(cfg_read_editor_window_group, u"#\tGROUP_START\tFWCO_GROUP\n*\tFLW_KYWRD_BOLD\t257\n"
                                                       u"*\tFW_CLR_SCHEME\t7\n*\tCLR_FT_KW\t128\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_editor_bold_flags[0], 1);
    EXPECT_EQ(g_opt_editor_appearance.scheme, 7);
    EXPECT_EQ(g_opt_editor_appearance.colors[5], 128u);
    EXPECT_EQ(run_reader(cfg_read_editor_window_group, u"#\tGROUP_START\tFWCO_GROUP\n*\tFLW_KYWRD_BOLD\n#\tGROUP_END\n"), 0);
}

TEST_F(GrpGroups, FlagGroupsFollowEachKeysRule) {
    settings_set_defaults(0);
    const std::uint32_t before_flags2 = g_options_flags2;
    ASSERT_EQ(run_reader(cfg_read_flag_group, u"#\tGROUP_START\tFLG_GROUP\n*\tECF_AE\t2\n*\tECF_ADS\t2\n*\tECF_DSOI\t2\n"
                                              u"*\tFAFC_PF\t6\n*\tFONT_CHOOSER\t4\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_options_flags & OPT_ECF_AE, 0u);
    EXPECT_NE(g_options_flags & OPT_ECF_ADS, 0u);
    EXPECT_EQ(g_options_flags & OPT_ECF_DSOI, 0u);
    EXPECT_EQ((g_ui_state_flags >> 7) & 3u, 2u);
    EXPECT_EQ(g_opt_font_chooser, 4);
    EXPECT_EQ(g_options_flags2, before_flags2);  // keys not present change nothing
    EXPECT_EQ(run_reader(cfg_read_flag_group, u"#\tGROUP_START\tFLG_GROUP\n*\tECF_AE\n#\tGROUP_END\n"), 0);

    g_editor_auto_flags = 0;
    ASSERT_EQ(run_reader(cfg_read_custom_edit_group,
                         u"#\tGROUP_START\tCUSTM_EDIT_GROUP\n*\tAUTO_WRN\t3\n*\tAUTO_CMID\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_editor_auto_flags, 1u << 2);

    g_search_texts[1] = u"old";
    g_search_options = 1u << 4;
    ASSERT_EQ(run_reader(cfg_read_grep_group, u"#\tGROUP_START\tGREP_GROUP\n*\tGR_SPS\t\"needle\"\n*\tGR_CS\t3\n"
                                              u"*\tGR_ST\t70000\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_search_texts[0], u"needle");
    EXPECT_EQ(g_search_texts[1], u"");
    EXPECT_EQ(g_search_options & (1u << 4), 0u);
    EXPECT_EQ(g_search_mode, static_cast<std::int16_t>(70000 & 0xFFFF));
}

TEST_F(GrpGroups, TreeSwitchesAreKeptWholeAndVizerazIsReadOver) {
    gr_reset_tree_options();
    ASSERT_EQ(run_reader(cfg_read_tree_config_group, u"#\tGROUP_START\tTREE_CONFIGURATION_FLAGS_INFO\n"
                                                     u"*\tTREE_CONFIG_OBJECT_NAME\t0\n*\tTREE_CONFIG_FILENAME\t5\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_tree_node_config.object_name, 0);
    EXPECT_EQ(g_tree_node_config.filename, 5);
    EXPECT_EQ(run_reader(cfg_read_vizeraz_group, u"#\tGROUP_START\tVIZERAZ_GROUP\n*\tKEY\t1\n#\tGROUP_END\n"), 0);
    EXPECT_EQ(run_reader(cfg_read_pwco_group, u"#\tGROUP_START\tPWCO_GROUP\n#\tGROUP_END\n"), CFG_GROUP_END);
}

TEST_F(GrpGroups, IncludePathsAreDeduplicatedWithoutRegardToCase) {
    for (const char* d : {"/Inc", "/inc", "/other"}) std::filesystem::create_directories(dir + d);
    {
        IncPathLockGuard lock;
        incpath_clear_count();
    }
    std::u16string text = u"#\tGROUP_START\tINCLUDE_PATH\n*\tPATH\t\"" + U(dir + "/Inc") + u"\"\n*\tPATH\t\"" +
                          U(dir + "/other") + u"\"\n*\tPATH\t\"" + U(dir + "/inc") + u"\"\n*\tPATH\n*\tINC_SD\t2\n#\tGROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_include_path, text), CFG_GROUP_END);
    ASSERT_EQ(g_include_path_count, 2);
    EXPECT_EQ(std::u16string(g_include_paths[0].path), U(dir + "/other"));
    EXPECT_EQ(std::u16string(g_include_paths[1].path), U(dir + "/inc"));
    EXPECT_EQ(g_incpath_options & 1u, 1u);

    g_include_paths[0].include_subfolders = 0;
    ASSERT_EQ(run_reader(cfg_read_include_path, u"#\tGROUP_START\tINCLUDE_PATH\n*\tINC_SD\t0\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_incpath_options & 1u, 0u);
    EXPECT_EQ(g_include_paths[0].include_subfolders, 0);
    ASSERT_EQ(run_reader(cfg_read_include_path, u"#\tGROUP_START\tINCLUDE_PATH\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_incpath_options & 1u, 1u);

    // Relative folders are joined to the project's folder, or refused when
    // there is no folder to join them to or the result does not fit.
    {
        IncPathLockGuard lock;
        incpath_clear_count();
    }
    const std::u16string rel = u"#\tGROUP_START\tINCLUDE_PATH\n*\tPATH\t\"other\"\n*\tPATH\t\"" +
                               std::u16string(300, u'z') + u"\"\n#\tGROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_include_path, rel), CFG_GROUP_END);
    EXPECT_EQ(g_include_path_count, 0);
    prj_set_reading_path(U(dir + "/p.sur").c_str());
    ASSERT_EQ(run_reader(cfg_read_include_path, rel), CFG_GROUP_END);
    prj_set_reading_path(nullptr);
    ASSERT_EQ(g_include_path_count, 1);
    EXPECT_EQ(std::u16string(g_include_paths[0].path), U(dir + "/other"));
}

TEST_F(GrpGroups, MiscCharNormalisesItsValues) {
    std::filesystem::create_directories(dir + "/dp");
    g_opt_misc_dp = U(dir + "/dp");
    g_opt_compiler_key_flag = 1;
    std::u16string text = u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_DFP\t\"XYZ\"\n*\tMISC_SRC_FL_TYPE\t\"*.c;*.cpp  \"\n"
                          u"*\tMISC_CMPILR_NAME\t\"Old Compiler\"\n*\tMISC_CMPILR_PATH\t\"/old/cc\"\n*\tMISC_SCFDFE\t\"#x\"\n"
                          u"*\tMISC_DP\t\"" + U(dir + "/dp") + u"\"\n#\tGROUP_END\n";
    ASSERT_EQ(run_reader(cfg_read_misc_char_group, text), CFG_GROUP_END);
    EXPECT_EQ(g_opt_data_folder, u"ZA_ZIDI$");
    EXPECT_EQ(g_opt_source_extensions, u"*.c;*.cpp  ;");
    EXPECT_EQ(g_opt_header_extensions, u"*.h;");
    EXPECT_EQ(g_opt_compiler_name, u"Microsoft Visual C++");
    EXPECT_EQ(g_opt_compiler_path, u"C:\\Program Files\\Microsoft Visual Studio\\VC98\\Bin\\cl.exe");
    EXPECT_EQ(g_opt_scfdfe, u'#');
    EXPECT_EQ(g_opt_misc_sss, u"");
    EXPECT_EQ(run_reader(cfg_read_misc_char_group, u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_SSS\n#\tGROUP_END\n"), 0);
    // The default settings name an absolute data path only; a relative one
    // cannot be made full and is not used.
    ASSERT_EQ(run_reader(cfg_read_misc_char_group, u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_DP\t\"rel\"\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_TRUE(any_message_contains(u"donot have write permissions"));
    EXPECT_EQ(g_opt_misc_dp, U(dir + "/dp"));
}

TEST_F(GrpGroups, SourceControlMiscIntAndImportInfo) {
    g_scc_flags = 0xFFu;
    ASSERT_EQ(run_reader(cfg_read_scc_group, u"#\tGROUP_START\tSOURCE_CODE_CONTROL_GROUP\n*\tFLG_CHKIN\t7\n"
                                             u"*\tPRJ_NAME\t\"n\u00E9\"\n*\tLCL_PATH\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_scc_flags & (1u << 2), 0u);
    EXPECT_STREQ(g_scc_binding.project_name, "n\xE9");

    g_ow_report_state = 5;
    ASSERT_EQ(run_reader(cfg_read_misc_int_group, u"#\tGROUP_START\tMISC_INT\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_ow_report_state, 0u);
    ASSERT_EQ(run_reader(cfg_read_misc_int_group, u"#\tGROUP_START\tMISC_INT\n*\tOW_RFT\t35\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_ow_report_state, 3u);

    strlist_free(&g_import_project_files);
    g_import_project_path = u"kept";
    ASSERT_EQ(run_reader(cfg_read_import_info_group, u"#\tGROUP_START\tIMPRT_PRJ_INFO_GRP\n#\tGROUP_END\n"), CFG_GROUP_END);
    EXPECT_EQ(g_import_project_path, u"kept");
    ASSERT_EQ(run_reader(cfg_read_import_info_group,
                         u"#\tGROUP_START\tIMPRT_PRJ_INFO_GRP\n*\tIMPRT_PRJ_FL\t\"/i/p.Uv2\"\n"
                         u"@\tSUB_GROUP_START\tIMPRT_PRJ_INC_PATH_SUB_GRP\n*\tFILE_NAME\t\"/i/a.c\"\n*\tpath\t\"/i/inc\"\n"
                         u"@\tSUB_GROUP_END\n@\tSUB_GROUP_START\tOTHER\n@\tSUB_GROUP_END\n#\tGROUP_END\n"),
              CFG_GROUP_END);
    EXPECT_EQ(g_import_project_path, u"/i/p.Uv2");
    ASSERT_EQ(g_import_project_files.count, 1);
    EXPECT_EQ(std::u16string(strlist_at(&g_import_project_files, 0)), u"/i/a.c");
    EXPECT_EQ(g_import_project_include_paths.count, 1);
    EXPECT_EQ(run_reader(cfg_read_import_info_group, u"#\tGROUP_START\tIMPRT_PRJ_INFO_GRP\n"
                                                     u"@\tSUB_GROUP_START\tIMPRT_PRJ_FILE_SUB_GRP\n#\tGROUP_END\n"),
              0);
    strlist_free(&g_import_project_files);
    strlist_free(&g_import_project_include_paths);
    g_import_project_path.clear();
}
