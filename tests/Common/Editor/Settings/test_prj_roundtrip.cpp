// A project saved and opened again gives back every setting it carries, in
// the file's fixed group order; the marked-files project is a plain ANSI
// file of the marked files only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "grp_common.h"
#include "grp_desktop.h"
#include "grp_flags.h"
#include "grp_history.h"
#include "grp_tree.h"
#include "grp_window.h"
#include "incpath.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "prj_open.h"
#include "settings_defaults.h"
#include "settings_options.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

void touch(const std::string& path, const std::string& text = "int x;\n") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    h8test::write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string hist_text(const HistoryList* l) {
    std::string s;
    for (int i = 0; l && i < l->count; ++i) s += A(hist_at(l, i)) + "|";
    return s;
}

// Every setting the project file carries, as comparable lines.
std::vector<std::string> snapshot() {
    std::vector<std::string> v;
    auto add = [&](const std::string& k, const std::string& val) { v.push_back(k + "=" + val); };
    auto num = [](long long n) { return std::to_string(n); };
    for (const ProjectFileEntry& e : g_project_files) {
        std::uint32_t saved = e.flags & (PRJ_F_DBP | (3u << PRJ_F_DBUTD_SHIFT) | (3u << PRJ_F_SFBINFO_SHIFT) |
                                         PRJ_F_XFD | PRJ_F_MISSING_INC);
        add("file", A(e.name) + " " + num(saved) + " " + num(e.sfsz) + " " + num(e.sfnl) + " " + num(e.sfsl) + " " +
                        num(e.kind) + " " + num(e.stamp.tm_year) + "-" + num(e.stamp.tm_mon) + "-" +
                        num(e.stamp.tm_mday) + " " + num(e.stamp.tm_hour) + ":" + num(e.stamp.tm_min) + ":" +
                        num(e.stamp.tm_sec));
    }
    for (int i = 0; i < g_include_path_count; ++i) add("incpath", A(g_include_paths[i].path));
    add("inc_sd", num(g_incpath_options & 1u));
    for (int i = 0; i < g_wm_placements.count; ++i) {
        const WmPlacement& p = g_wm_placements.entries[i];
        std::ostringstream o;
        o << A(wm_placement_path(i)) << " " << p.left << " " << p.top << " " << p.width << " " << p.height << " "
          << p.top_row << " " << p.bottom_row << " " << p.caret_row << " " << p.caret_col << " " << p.sfsx << " "
          << p.sfex << " " << p.cosf << " " << p.sel_start_col << " " << p.sel_start_row << " " << p.sel_end_col
          << " " << p.sel_end_row << " " << p.sel_start_extra << " " << p.sel_end_extra << " " << p.state;
        add("placement", o.str());
    }
    for (int i = 0; i < g_function_history_count; ++i)
        add("fnhist", A(g_function_history[i].function_name) + " " + A(g_function_history[i].file_path));
    for (const ProjectHistoryGroup& g : k_project_history_groups) add(A(g.name), hist_text(prj_history_list(g.name)));
    add("flags", num(g_options_flags) + " " + num(g_options_flags2) + " " + num(g_options_ar_flags) + " " +
                     num(g_ui_state_flags) + " " + num(g_editor_auto_flags) + " " + num(g_opt_font_chooser));
    add("scc", std::string(g_scc_binding.project_name) + "|" + g_scc_binding.local_path + " " + num(g_scc_flags));
    add("grep", A(g_search_texts[0]) + "|" + A(g_search_texts[1]) + "|" + A(g_search_texts[2]) + " " +
                    num(g_search_options) + " " + num(g_search_mode));
    add("misc_char", A(g_opt_data_folder) + "|" + A(std::u16string(1, g_opt_scfdfe)) + "|" + A(g_opt_misc_sss) + "|" +
                         A(g_opt_misc_dp) + "|" + A(g_opt_source_extensions) + "|" + A(g_opt_header_extensions) +
                         "|" + A(g_opt_compiler_name) + "|" + A(g_opt_compiler_path) + "|" + A(g_opt_ppd_list) +
                         "|" + num(g_opt_dos_83_names) + "|" + A(g_opt_batch_file_path));
    add("misc_int", num(g_ow_report_state));
    add("reports", A(g_project_report_path) + "|" + A(g_static_checker_report_path));
    std::string imp = A(g_import_project_path) + "|" + A(g_import_stored_config_name) + "|" +
                      A(g_import_eclipse_tool_name) + "|" + A(g_import_dsp_time_stamp);
    for (const StringList* l : {&g_import_project_files, &g_import_project_definitions, &g_import_project_include_paths})
        for (int i = 0; i < l->count; ++i) imp += "|" + A(strlist_at(l, i));
    add("import", imp);
    const LayoutSizes& ls = g_layout_sizes;
    add("sizes", num(ls.char_size) + num(ls.short_size) + num(ls.int_size) + num(ls.long_size) + num(ls.float_size) +
                     num(ls.double_size) + num(ls.long_double_size) + num(ls.word) +
                     num(ls.ignore_pack_pragmas));
    const TreeNodeConfig& t = g_tree_node_config;
    add("tree", num(t.fun_comment) + num(t.fun_param) + num(t.object_name) + num(t.filename) +
                    num(t.filename_with_path) + num(t.stack_frame_size) + num(t.occurrences) +
                    num(t.hilite_nodename) + num(t.hilite_filename) + num(t.hilite_objectname));
    add("ddt", num(g_ddt_node_config.filename) + num(g_ddt_node_config.line_number) +
                   num(g_ddt_node_config.hilite_function_name));
    add("dsg", num(g_dsg_node_config.comment) + num(g_dsg_node_config.type_info));
    std::string bold;
    for (std::uint8_t b : g_editor_bold_flags) bold += num(b);
    add("fwco", bold);
    add("grwco", num(g_gr_window_flags) + " " + num(g_gr_view_options) + " " + num(g_gr_toolbar_state) + " " +
                     A(g_gr_font_spec.face) + " " + num(g_gr_font_spec.size));
    add("fcwco", num(g_fc_options) + " " + num(g_fc_view_options) + " " + num(g_fc_auto_collapse) + " " +
                     A(g_fc_yes_text) + "|" + A(g_fc_no_text) + " " + num(g_fc_print_comp_id) + " " +
                     num(g_fc_symbol_line_width) + num(g_fc_connector_line_width) +
                     num(g_fc_print_symbol_line_width) + num(g_fc_print_connector_line_width) + " " +
                     num(g_fc_window_flags) + " " + num(g_fc_toolbar_state) + " " + num(g_fc_search_mode) + " " +
                     A(g_fc_search_text) + " " + num(g_fc_search_case) + num(g_fc_search_whole_word));
    return v;
}

class PrjRoundTrip : public PrjFixture {
protected:
    void SetUp() override {
        PrjFixture::SetUp();
        proj = dir + "/proj";
        touch(proj + "/a.c");
        touch(proj + "/b.h");
        touch(proj + "/sub/c.c");
        touch(dir + "/lib/x.c");
        touch(dir + "/inc1/one.h");
        touch(dir + "/inc2/two.h");
        std::filesystem::create_directories(dir + "/data");
        path = U(proj + "/p.sur");
    }
    void TearDown() override {
        prj_clear_files();
        g_project_path.clear();
        wm_placements_free();
        fnhist_clear();
        prj_history_free_all();
        for (HistoryList* l : {prj_history_list(u"GSFTH"), prj_history_list(u"GHSFTH")}) hist_free(l);
        strlist_free(&g_import_project_files);
        strlist_free(&g_import_project_definitions);
        strlist_free(&g_import_project_include_paths);
        g_import_project_path.clear();
        incpath_free_all();
        PrjFixture::TearDown();
    }

    // Fills every group with values that differ from the defaults.
    void fill() {
        settings_set_defaults(0);
        prj_clear_files();
        g_project_path = path;
        g_opt_source_extensions = u"*.c;*.cc;";
        g_opt_header_extensions = u"*.h;";
        std::time_t t = 1700000000;
        std::tm stamp{};
        localtime_r(&t, &stamp);
        const char* names[] = {"/a.c", "/b.h", "/sub/c.c"};
        for (const char* n : names) ASSERT_EQ(prj_add_file(U(proj + n).c_str(), 0), 1);
        ASSERT_EQ(prj_add_file(U(dir + "/lib/x.c").c_str(), 0), 1);
        for (std::size_t i = 0; i < g_project_files.size(); ++i) {
            ProjectFileEntry& e = g_project_files[i];
            e.sfsz = 100 + static_cast<int>(i);
            e.sfnl = 10 + static_cast<int>(i);
            e.sfsl = static_cast<int>(i) - 1;
            e.stamp = stamp;
            e.flags = PRJ_F_DBP | (1u << PRJ_F_DBUTD_SHIFT) | PRJ_F_XFD | (i == 1 ? (1u << PRJ_F_SFBINFO_SHIFT) : 0u) |
                      (i == 2 ? PRJ_F_MISSING_INC : 0u);
        }
        prj_sort_files();
        {
            IncPathLockGuard lock;
            incpath_clear_count();
            incpath_add_path(U(dir + "/inc1").c_str());
            incpath_add_path(U(dir + "/inc2").c_str());
        }
        g_incpath_options &= ~1u;

        wm_placements_clear();
        WmPlacement p{};
        p.left = 0.25f;
        p.top = 0.5f;
        p.width = 0.75f;
        p.height = 0.125f;
        p.top_row = 3;
        p.bottom_row = 40;
        p.caret_row = 12;
        p.caret_col = 7;
        p.sfsx = 1;
        p.sfex = 2;
        p.cosf = 5;
        p.sel_start_col = 1;
        p.sel_start_row = 12;
        p.sel_end_col = 9;
        p.sel_end_row = 14;
        p.sel_start_extra = 3;
        p.sel_end_extra = 7;
        p.state = DTP_F_VALID | DTP_F_OPENED | (2u << DTP_F_FOS_SHIFT) | DTP_F_SCE_FILE | DTP_F_MAX;
        ASSERT_EQ(wm_placement_append(p, U(proj + "/a.c").c_str()), 1);
        fnhist_clear();
        fnhist_add(u"main", U(proj + "/a.c").c_str());
        fnhist_add(u"helper", U(proj + "/sub/c.c").c_str());

        for (const ProjectHistoryGroup& g : k_project_history_groups) hist_free(prj_history_list(g.name));
        hist_add(prj_history_list(u"FOFNH_GROUP"), U(proj + "/a.c").c_str(), 32, 1, 0);
        hist_add(prj_history_list(u"FOFNH_GROUP"), U(proj + "/b.h").c_str(), 32, 1, 0);
        hist_add(prj_history_list(u"GTBSGHL_GROUP"), u"needle with \"quotes\"", 32, 1, 0);
        hist_add(prj_history_list(u"GRP_BAT_FL_HSTRY"), u"run.sh", 32, 1, 0);
        hist_add(prj_history_list(u"GSFTH"), u"*.c;", 32, 1, 0);
        hist_add(prj_history_list(u"SIGN_GROUP"), u"JD", 32, 1, 0);

        g_options_flags ^= OPT_ECF_AS | OPT_ECF_WRD_SEL | OPT_FLG_ENABLE_V_SPACE;
        g_options_flags2 |= 1u << 6;
        g_options_ar_flags &= ~(1u << 9);
        g_ui_state_flags = (g_ui_state_flags & ~(3u << 7)) | (2u << 7);
        g_editor_auto_flags = 0x2Du;
        g_opt_font_chooser = 3;
        g_scc_flags = 0x55u;
        std::strcpy(g_scc_binding.project_name, "scc project");
        std::strcpy(g_scc_binding.local_path, "/src/scc");
        g_search_texts[0] = u"find me";
        g_search_texts[1] = u"";
        g_search_texts[2] = u"*.c;*.h";
        g_search_options = (1u << 4) | (1u << 17) | (1u << 20);
        g_search_mode = 5;
        g_opt_misc_sss = u"sss";
        g_opt_scfdfe = u'#';
        g_opt_misc_dp = U(dir + "/data");
        g_opt_compiler_name = u"GNU C";
        g_opt_compiler_path = u"/usr/bin/gcc";
        g_opt_compiler_key_flag = 1;
        g_opt_ppd_list = u"DEBUG=1;LEVEL=2";
        g_opt_dos_83_names = 1;
        g_opt_batch_file_path = U(proj + "/build.sh");
        g_ow_report_state = 9;
        g_project_report_path = U(proj + "/p.rep");
        g_static_checker_report_path = U(proj + "/p_sc.rep");
        g_import_project_path = u"/imports/old.Uv2";
        g_import_stored_config_name = u"Release";
        g_import_eclipse_tool_name = u"";
        grp_copy_field(g_import_dsp_time_stamp, 259, u"01/02/2024 10:11");
        strlist_free(&g_import_project_files);
        strlist_free(&g_import_project_definitions);
        strlist_free(&g_import_project_include_paths);
        strlist_append(&g_import_project_files, u"/imports/a.c");
        strlist_append(&g_import_project_definitions, u"NDEBUG");
        strlist_append(&g_import_project_include_paths, u"/imports/inc");
        g_layout_sizes = {2, 1, 2, 2, 4, 4, 8, 10, 4, 0, 1, 1};
        g_tree_node_config.fun_param = 1;
        g_tree_node_config.hilite_objectname = 5;
        g_ddt_node_config.line_number = 0;
        g_dsg_node_config.comment = 1;
        g_editor_bold_flags[0] = 1;
        g_editor_bold_flags[3] = 1;
        g_gr_window_flags = (1u << 28) | (1u << 31);
        g_gr_view_options = 1u << 22;
        g_gr_toolbar_state = (5u << 1) | 1u;
        grp_copy_field(g_gr_font_spec.face, 49, u"Courier New");
        g_gr_font_spec.size = 11;
        g_fc_options = (1u << 6) | (1u << 8) | (1u << 26);
        g_fc_view_options = (1u << 2) | (1u << 13);
        g_fc_auto_collapse = 1;
        grp_copy_field(g_fc_yes_text, 15, u"True");
        grp_copy_field(g_fc_no_text, 15, u"False");
        g_fc_print_comp_id = 4;
        g_fc_symbol_line_width = 2;
        g_fc_connector_line_width = 3;
        g_fc_window_flags = 0;
        g_fc_toolbar_state = (3u << 1) | (1u << 4);
        g_fc_search_mode = 2;
        grp_copy_field(g_fc_search_text, 511, u"while");
        g_fc_search_case = 1;
    }

    // Changes what `fill` set, so that a read that sets nothing shows.
    void scramble() {
        prj_clear_files();
        wm_placements_clear();
        fnhist_clear();
        for (const ProjectHistoryGroup& g : k_project_history_groups) hist_free(prj_history_list(g.name));
        settings_set_defaults(0);
        g_scc_flags = 0;
        g_scc_binding = SccBinding{};
        for (std::u16string& t : g_search_texts) t = u"x";
        g_search_options = 0;
        g_opt_misc_sss = u"other";
        g_opt_misc_dp = U(dir + "/elsewhere");
        g_opt_compiler_name = u"x";
        g_opt_ppd_list.clear();
        g_opt_batch_file_path.clear();
        g_ow_report_state = 0;
        g_project_report_path.clear();
        g_static_checker_report_path.clear();
        g_import_project_path.clear();
        strlist_free(&g_import_project_files);
        g_layout_sizes = {};
        gr_reset_tree_options();
        gr_reset_ddt_options();
        gr_reset_dsg_options();
        for (std::uint8_t& b : g_editor_bold_flags) b = 0;
        g_gr_window_flags = g_gr_view_options = g_gr_toolbar_state = 0;
        g_fc_options = g_fc_view_options = 0;
        g_fc_search_text[0] = 0;
    }

    std::string proj;
    std::u16string path;
};

std::vector<std::u16string> read_lines_utf16(const std::string& path, bool* bom) {
    std::vector<std::uint8_t> b = h8test::read_bytes(path);
    *bom = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    std::u16string text;
    for (std::size_t i = 2; i + 1 < b.size(); i += 2) text += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return lines;
}

}  // namespace

TEST_F(PrjRoundTrip, SavedProjectReopensWithEverySettingAndTheFixedGroupOrder) {
    fill();
    std::vector<std::string> before = snapshot();
    ASSERT_EQ(prj_save_project_file(2), 1);

    bool bom = false;
    std::vector<std::u16string> lines = read_lines_utf16(A(path), &bom);
    EXPECT_TRUE(bom);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), u"#\tFILE_START");
    EXPECT_EQ(lines.back(), u"#\tFILE_END");
    std::vector<std::u16string> groups;
    for (const std::u16string& l : lines)
        if (l.rfind(u"#\tGROUP_START\t", 0) == 0) groups.push_back(l.substr(14));
    std::vector<std::u16string> expected(k_prj_body_groups, k_prj_body_groups + k_prj_body_group_count);
    for (int i = 0; i < PRJ_HISTORY_GROUPS; ++i) {
        expected.push_back(k_project_history_groups[i].name);
        if (i == 22) expected.push_back(u"FV_GROUP");
    }
    expected.push_back(u"SECOND_FILE");
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(expected[k_prj_body_group_count + 23], u"FV_GROUP");
    // Names are written relative to the project's folder.
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"*\tFILE_NAME\t\"sub/c.c\""), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"*\tFILE_NAME\t\"../lib/x.c\""), lines.end());

    scramble();
    EXPECT_NE(snapshot(), before);
    plat_msgbox_script({IDYES});  // the data path named by the project is confirmed
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(any_message_contains(U(dir + "/data")));
    EXPECT_EQ(g_project_files.size(), 4u);
}

TEST_F(PrjRoundTrip, EmptyProjectStillWritesEveryGroup) {
    prj_clear_files();
    g_project_path = path;
    wm_placements_clear();
    fnhist_clear();
    for (const ProjectHistoryGroup& g : k_project_history_groups) hist_free(prj_history_list(g.name));
    {
        IncPathLockGuard lock;
        incpath_clear_count();
    }
    g_opt_misc_dp = U(dir + "/data");
    ASSERT_EQ(prj_save_project_file(2), 1);
    bool bom = false;
    std::vector<std::u16string> lines = read_lines_utf16(A(path), &bom);
    int starts = 0, ends = 0;
    for (const std::u16string& l : lines) {
        if (l.rfind(u"#\tGROUP_START\t", 0) == 0) ++starts;
        if (l == u"#\tGROUP_END") ++ends;
    }
    EXPECT_EQ(starts, k_prj_body_group_count + PRJ_HISTORY_GROUPS + 2);
    EXPECT_EQ(starts, ends);
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    EXPECT_TRUE(g_project_files.empty());
    EXPECT_EQ(g_wm_placements.count, 0);
}

TEST_F(PrjRoundTrip, MarkedFilesProjectIsAnsiWithCrLfAndOnlyTheMarkedFiles) {
    fill();
    g_opt_ppd_list = u"CAF\u00C9=1";
    // Keep b.h and the first include path.
    for (ProjectFileEntry& e : g_project_files)
        if (e.name == U(proj + "/b.h")) e.flags |= PRJ_F_MARKED;
    g_include_paths[1].flags |= INCPATH_F_LEFT_OUT;
    std::u16string sub = U(dir + "/sub.sur");
    ASSERT_EQ(prj_save_marked_files_project(sub.c_str()), 1);
    EXPECT_EQ(g_include_paths[1].flags & INCPATH_F_LEFT_OUT, 0u);

    std::vector<std::uint8_t> b = h8test::read_bytes(A(sub));
    ASSERT_GT(b.size(), 4u);
    EXPECT_FALSE(b[0] == 0xFF && b[1] == 0xFE);
    std::string text(b.begin(), b.end());
    EXPECT_EQ(text.rfind("#\tFILE_START\r\n", 0), 0u);
    EXPECT_NE(text.find("CAF\xC9=1"), std::string::npos);  // Windows-1252, one byte
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_EQ(text[i - 1], '\r');
        }
    }
    EXPECT_NE(text.find("#\tGROUP_START\tDTP_FL_GROUP\r\n#\tGROUP_END\r\n"), std::string::npos);
    EXPECT_NE(text.find("*\tPI_TF\t1\r\n#\tGROUP_END"), std::string::npos);
    for (const char* absent : {"FOFNH_GROUP", "FV_GROUP", "SECOND_FILE", "PI_FBSZ"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_EQ(text.find("SFBINFO\t1"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "#\tFILE_END\r\n");

    ASSERT_EQ(prj_open_project(sub.c_str()), 1);
    ASSERT_EQ(g_project_files.size(), 1u);
    EXPECT_EQ(g_project_files[0].name, U(proj + "/b.h"));
    EXPECT_EQ((g_project_files[0].flags >> PRJ_F_SFBINFO_SHIFT) & 3u, 0u);
    ASSERT_EQ(g_include_path_count, 1);
    EXPECT_EQ(std::u16string(g_include_paths[0].path), U(dir + "/inc1"));
    EXPECT_EQ(g_opt_ppd_list, u"CAF\u00C9=1");
    EXPECT_EQ(g_wm_placements.count, 0);
}

TEST_F(PrjRoundTrip, MarkedFilesProjectRefusesTheOpenProjectsOwnPathAndAsksBeforeOverwriting) {
    fill();
    ASSERT_EQ(prj_save_project_file(2), 1);
    std::vector<std::uint8_t> before = h8test::read_bytes(A(path));
    EXPECT_EQ(prj_save_marked_files_project(path.c_str()), 0);
    EXPECT_EQ(h8test::read_bytes(A(path)), before);
    EXPECT_TRUE(any_message_contains(u"File is same as current project file"));

    std::string other = dir + "/other.sur";
    touch(other, "keep");
    plat_msgbox_script({IDNO});
    EXPECT_EQ(prj_save_marked_files_project(U(other).c_str()), 0);
    EXPECT_EQ(h8test::read_bytes(other), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(any_message_contains(u"File Exist! Proceed With Overwrite ?"));
}
