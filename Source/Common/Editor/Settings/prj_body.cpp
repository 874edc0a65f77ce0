#include "prj_body.h"

#include <map>
#include <string>

#include "cfg_companion.h"
#include "cfg_platform.h"
#include "grp_common.h"
#include "grp_desktop.h"
#include "grp_flags.h"
#include "grp_history.h"
#include "grp_tree.h"
#include "grp_window.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "prj_open.h"
#include "settings_defaults.h"

const char16_t* const k_prj_body_groups[] = {
    u"FILE_INFO",
    u"MISC_CHAR",
    u"PRJ_GEN_FLAGS_GROUP",
    u"SOURCE_FILES",
    u"INCLUDE_PATH",
    u"SOURCE_CODE_CONTROL_GROUP",
    u"FMT_GROUP",
    u"CUSTM_EDIT_GROUP",
    u"DTP_FL_GROUP",
    u"FWCO_GROUP",
    u"GRWCO_GROUP",
    u"FCWCO_GROUP",
    u"GREP_GROUP",
    u"FC_VISIO_GROUP",
    u"FC_CUST_SHP_GROUP",
    u"FC_CUST_SHP_PROP_GROUP",
    u"FC_CUST_SHP_ASSOCIATION_GROUP",
    u"FC_CUST_SHP_STMT_ASSOCIATION_GROUP",
    u"FLG_GROUP",
    u"MISC_INT",
    u"PRJ_FILES_GROUP",
    u"PRJ_BRWS_GROUP",
    u"PRJ_REPORT_GROUP",
    u"FILE_REPORT_GROUP",
    u"SWITCH_TO_GROUP",
    u"FUNCTION_PROP_GROUP",
    u"OUTLINE_GROUP",
    u"FUN_OUTLINE_GROUP",
    u"PASTEN_GROUP",
    u"CLPBRD_GROUP",
    u"PHRASE_GROUP",
    u"TREE_CONFIGURATION_FLAGS_INFO",
    u"DDT_CONFIGURATION_FLAGS_INFO",
    u"DSG_CONFIGURATION_FLAGS_INFO",
    u"GROUP_REPORT_PATH",
    u"IMPRT_PRJ_INFO_GRP",
    u"bts_object_size",
    u"CTM_FLAGS_INFO",
};
const int k_prj_body_group_count = static_cast<int>(sizeof k_prj_body_groups / sizeof k_prj_body_groups[0]);

namespace {

std::map<std::u16string, PrjGroupWriter>& foreign_writers() {
    static std::map<std::u16string, PrjGroupWriter> m;
    return m;
}

int write_foreign(CfgStream* s, const char16_t* group) {
    auto it = foreign_writers().find(group);
    if (it != foreign_writers().end() && it->second != nullptr) return it->second(s, group);
    return cfg_write_group_start(s, group) && cfg_write_group_end(s);
}

int write_group(CfgStream* s, const char16_t* group, const char16_t* path, std::int16_t mode) {
    std::u16string g = group;
    if (g == u"FILE_INFO") return cfg_write_file_info(s);
    if (g == u"MISC_CHAR") return cfg_write_misc_char_group(s);
    if (g == u"PRJ_GEN_FLAGS_GROUP") return mode == 1 ? cfg_write_gen_flags_marked(s) : cfg_write_gen_flags(s);
    if (g == u"SOURCE_FILES") return mode == 1 ? cfg_write_marked_source_files(s, path) : cfg_write_source_files(s);
    if (g == u"INCLUDE_PATH") {
        IncPathLockGuard lock;
        return mode == 1 ? cfg_write_include_path_marked(s) : cfg_write_include_path(s);
    }
    if (g == u"SOURCE_CODE_CONTROL_GROUP") return cfg_write_scc_group(s);
    if (g == u"CUSTM_EDIT_GROUP") return cfg_write_custom_edit_group(s);
    if (g == u"DTP_FL_GROUP") return mode == 1 ? cfg_write_desktop_group_empty(s) : cfg_write_desktop_group(s);
    if (g == u"FWCO_GROUP") return cfg_write_editor_window_group(s);
    if (g == u"GRWCO_GROUP") return cfg_write_graph_window_group(s);
    if (g == u"FCWCO_GROUP") return cfg_write_flowchart_window_group(s);
    if (g == u"GREP_GROUP") return cfg_write_grep_group(s);
    if (g == u"FLG_GROUP") return cfg_write_flag_group(s);
    if (g == u"MISC_INT") return cfg_write_misc_int_group(s);
    if (g == u"TREE_CONFIGURATION_FLAGS_INFO") return cfg_write_tree_config_group(s);
    if (g == u"DDT_CONFIGURATION_FLAGS_INFO") return cfg_write_ddt_config_group(s);
    if (g == u"DSG_CONFIGURATION_FLAGS_INFO") return cfg_write_dsg_config_group(s);
    if (g == u"GROUP_REPORT_PATH") return cfg_write_report_path_group(s);
    if (g == u"IMPRT_PRJ_INFO_GRP") return cfg_write_import_info_group(s);
    if (g == u"bts_object_size") return cfg_write_type_size_group(s);
    return write_foreign(s, group);
}

void show_unable_to_save() {
    MessageBoxW(nullptr, u"Unable to Save Project File.", u"Project Management", MB_OK | MB_ICONERROR);
}

}  // namespace

void prj_register_group_writer(const char16_t* group, PrjGroupWriter writer) {
    if (group != nullptr) foreign_writers()[group] = writer;
}

std::int16_t prj_write_settings_body(CfgStream* s, const char16_t* path, std::int16_t mode) {
    if (!cfg_write_line(s, u"#", g_cfg_markers[CFG_M_FILE_START], nullptr)) return 0;
    for (int i = 0; i < k_prj_body_group_count; ++i)
        if (!write_group(s, k_prj_body_groups[i], path, mode)) return 0;
    return 1;
}

int prj_save_marked_files_project(const char16_t* path) {
    if (path == nullptr || *path == 0) {
        show_unable_to_save();
        return 0;
    }
    if (!g_project_path.empty() && g_project_path == path) {
        MessageBoxW(nullptr,
                    u"File is same as current project file !! Cannot proceed further. Try saving with some other name.",
                    u"Project Creation", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (cfg_file_exists(path) &&
        MessageBoxW(nullptr, u"File Exist! Proceed With Overwrite ?", u"Project Creation", MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
        return 0;
    CfgStream s;
    s.mode = CFG_STREAM_ANSI_TEXT;
    bool ok = prj_write_settings_body(&s, path, 1) && cfg_write_line(&s, u"#", g_cfg_markers[CFG_M_FILE_END], nullptr) &&
              cfg_stream_commit(&s, path);
    if (!ok) {
        show_unable_to_save();
        return 0;
    }
    return 1;
}

void prj_save_project_on_fault() {
    if (g_project_options & PRJ_OPT_CHANGED) prj_save_project_file(2);
}

void cfg_set_scheme_groups_seen(int value) {
    // Bits of the settings reader's group rows: FILE_INFO is row 0, FMT_GROUP row 3.
    const int rows[2] = {0, 3};
    for (int row : rows) {
        std::uint32_t bit = 1u << (row % 32);
        if (value & 1)
            g_cfg_groups_seen[row / 32] |= bit;
        else
            g_cfg_groups_seen[row / 32] &= ~bit;
    }
}

namespace {

void free_project_histories() {
    prj_history_free_all();
    fnhist_clear();
}

void clear_reopen_marks() {
    for (int i = 0; i < g_wm_placements.count; ++i) g_wm_placements.entries[i].state &= ~DTP_F_OPENED;
}

}  // namespace

namespace {
const int k_installed_groups[] = {CFG_G_INCLUDE_PATH, CFG_G_MISC_CHAR, CFG_G_SCC, CFG_G_PRJ_GEN_FLAGS, 35, 83, 84, 86,
                                  7, 33, 10, 8, 11, 12, 34, 53, 38, 79, 81, 85, 91};
}  // namespace

void prj_settings_uninstall() {
    cfg_register_path_group_reader(CFG_G_SOURCE_FILES, nullptr);
    for (int g : k_installed_groups) cfg_register_group_reader(g, nullptr);
    for (const ProjectHistoryGroup& h : k_project_history_groups) cfg_register_group_reader(h.number, nullptr);
    SettingsHooks& sh = settings_hooks();
    if (sh.hist_free_all == free_project_histories) sh.hist_free_all = nullptr;
    if (sh.clear_window_placements == wm_placements_clear) sh.clear_window_placements = nullptr;
    if (sh.clear_reopen_marks == clear_reopen_marks) sh.clear_reopen_marks = nullptr;
    CfgCompanionHooks& ch = cfg_companion_hooks();
    if (ch.project_path == prj_project_path) ch.project_path = nullptr;
}

void prj_settings_install() {
    cfg_register_path_group_reader(CFG_G_SOURCE_FILES, cfg_read_source_files);
    cfg_register_group_reader(CFG_G_INCLUDE_PATH, cfg_read_include_path);
    cfg_register_group_reader(CFG_G_MISC_CHAR, cfg_read_misc_char_group);
    cfg_register_group_reader(CFG_G_SCC, cfg_read_scc_group);
    cfg_register_group_reader(CFG_G_PRJ_GEN_FLAGS, cfg_read_gen_flags);
    cfg_register_group_reader(35, cfg_read_misc_int_group);
    cfg_register_group_reader(83, cfg_read_report_path_group);
    cfg_register_group_reader(84, cfg_read_import_info_group);
    cfg_register_group_reader(86, cfg_read_type_size_group);
    cfg_register_group_reader(7, cfg_read_desktop_group);
    cfg_register_group_reader(33, cfg_read_function_history_group);
    cfg_register_group_reader(10, cfg_read_pwco_group);
    cfg_register_group_reader(8, cfg_read_editor_window_group);
    cfg_register_group_reader(11, cfg_read_graph_window_group);
    cfg_register_group_reader(12, cfg_read_flowchart_window_group);
    cfg_register_group_reader(34, cfg_read_flag_group);
    cfg_register_group_reader(53, cfg_read_custom_edit_group);
    cfg_register_group_reader(38, cfg_read_grep_group);
    cfg_register_group_reader(79, cfg_read_vizeraz_group);
    cfg_register_group_reader(81, cfg_read_tree_config_group);
    cfg_register_group_reader(85, cfg_read_ddt_config_group);
    cfg_register_group_reader(91, cfg_read_dsg_config_group);
    prj_history_register_readers();

    SettingsHooks& sh = settings_hooks();
    if (sh.hist_free_all == nullptr) sh.hist_free_all = free_project_histories;
    if (sh.clear_window_placements == nullptr) sh.clear_window_placements = wm_placements_clear;
    if (sh.clear_reopen_marks == nullptr) sh.clear_reopen_marks = clear_reopen_marks;
    CfgCompanionHooks& ch = cfg_companion_hooks();
    if (ch.project_path == nullptr) ch.project_path = prj_project_path;
}
