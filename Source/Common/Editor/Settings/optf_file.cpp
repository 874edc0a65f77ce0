#include "optf_file.h"

#include <ctime>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"
#include "plat_msgbox.h"

HistoryList g_ttl_cmnt_history = {};
HistoryList g_prj_fmt_file_history = {};
HistoryList g_prj_fmt_tag_history = {};
HistoryList g_prj_clr_file_history = {};
HistoryList g_prj_clr_tag_history = {};

const char16_t* const k_optf_group_names[OPTF_GROUPS + 1] = {
    u"",
    u"GROUP_VERSION",
    u"GROUP_NMNG_SCHEME_RULE",
    u"GROUP_NMNG_SCHEME_FILES",
    u"GROUP_PHRASE",
    u"GROUP_PRJ_MGMT_WINDOW",
    u"GROUP_DW",
    u"GROUP_OW",
    u"GROUP_NBW",
    u"GROUP_STD_TOOLBAR",
    u"GROUP_SEARCH_TOOLBAR",
    u"GROUP_BROWSE_TOOLBAR",
    u"GROUP_UTILITIES_TOOLBAR",
    u"GROUP_WIZARD_TOOLBAR",
    u"GROUP_OPENFILE_TOOLBAR",
    u"GROUP_TOD",
    u"GROUP_WEB_UPGRD",
    u"GROUP_CLIPBOARD",
    u"GROUP_FC_GR",
    u"GROUP_FLOUTLN",
    u"GROUP_BOOKMARKS_INFO",
    u"GROUP_BTN_TOOLTIP_INFO",
    u"GRP_TTL_CMNT_HIST",
    u"GROUP_PRVIEW_WINDOW",
    u"GROUP_MISC_OPTIONS",
    u"GRP_PRJ_FMT_FL_HIST",
    u"GRP_PRJ_FMT_TAG_HIST",
    u"GRP_PRJ_CLR_SCHM_FL_HIST",
    u"GRP_PRJ_CLR_SCHM_TAG_HIST",
};

namespace {

struct ForeignGroup {
    OptfGroupWriter writer = nullptr;
    CfgGroupReader reader = nullptr;
    void (*defaults)() = nullptr;
};
ForeignGroup g_foreign[OPTF_GROUPS + 1];
NamingCheckerHooks g_nc;
OptfHooks g_hooks;

std::int64_t now_seconds() {
    if (g_hooks.now) return g_hooks.now();
    return static_cast<std::int64_t>(std::time(nullptr));
}

HistoryList* history_of(int g) {
    switch (g) {
        case OPTF_G_TTL_CMNT_HIST: return &g_ttl_cmnt_history;
        case OPTF_G_PRJ_FMT_FL_HIST: return &g_prj_fmt_file_history;
        case OPTF_G_PRJ_FMT_TAG_HIST: return &g_prj_fmt_tag_history;
        case OPTF_G_PRJ_CLR_SCHM_FL_HIST: return &g_prj_clr_file_history;
        case OPTF_G_PRJ_CLR_SCHM_TAG_HIST: return &g_prj_clr_tag_history;
        default: return nullptr;
    }
}

int write_group(CfgStream* s, int g) {
    const char16_t* name = k_optf_group_names[g];
    switch (g) {
        case OPTF_G_VERSION: return settings_write_version_group(s);
        case OPTF_G_NMNG_SCHEME_RULE: return g_nc.write_folder_settings ? g_nc.write_folder_settings(s, name) : 1;
        case OPTF_G_NMNG_SCHEME_FILES: return g_nc.write_scheme_files_group ? g_nc.write_scheme_files_group(s, name) : 1;
        case OPTF_G_OW: return settings_write_output_window_group(s, name);
        case OPTF_G_TOD: return settings_write_tod_group(s, name);
        case OPTF_G_WEB_UPGRD: return settings_write_update_group(s, name);
        case OPTF_G_FLOUTLN: return settings_write_outline_group(s, name);
        case OPTF_G_BOOKMARKS: return settings_write_bookmarks_group(s, name);
        case OPTF_G_BTN_TOOLTIP: return settings_write_tooltip_group(s, g_btn_tooltips);
        case OPTF_G_MISC_OPTIONS: return settings_write_misc_group(s, name);
        default: break;
    }
    if (HistoryList* h = history_of(g)) return cfg_write_history_group(s, name, h);
    // A group whose owner has not registered is left out of the file.
    return g_foreign[g].writer ? g_foreign[g].writer(s, name) : 1;
}

int read_group(int g, LineArray lines, int* index) {
    switch (g) {
        case OPTF_G_VERSION: return settings_read_version_group(lines, index);
        case OPTF_G_NMNG_SCHEME_RULE:
            return g_nc.read_folder_settings ? g_nc.read_folder_settings(lines, index) : cfg_skip_group(lines, index);
        case OPTF_G_NMNG_SCHEME_FILES:
            return g_nc.read_scheme_files_group ? g_nc.read_scheme_files_group(lines, index)
                                                : cfg_skip_group(lines, index);
        case OPTF_G_OW: return settings_read_output_window_group(lines, index);
        case OPTF_G_TOD: return settings_read_tod_group(lines, index);
        case OPTF_G_WEB_UPGRD: return settings_read_update_group(lines, index);
        case OPTF_G_FLOUTLN: return settings_read_outline_group(lines, index);
        case OPTF_G_BOOKMARKS: return settings_read_bookmarks_group(lines, index);
        case OPTF_G_BTN_TOOLTIP: return settings_read_tooltip_group(lines, index);
        case OPTF_G_MISC_OPTIONS: return settings_read_misc_group(lines, index);
        case OPTF_GROUP_PTW: return cfg_skip_group(lines, index);
        default: break;
    }
    if (HistoryList* h = history_of(g)) {
        std::uint8_t* flag = g == OPTF_G_PRJ_FMT_FL_HIST       ? &g_hist_check_missing_a
                             : g == OPTF_G_PRJ_FMT_TAG_HIST    ? &g_hist_skip_recorded_a
                             : g == OPTF_G_PRJ_CLR_SCHM_FL_HIST ? &g_hist_check_missing_b
                             : g == OPTF_G_PRJ_CLR_SCHM_TAG_HIST ? &g_hist_skip_recorded_b
                                                                 : nullptr;
        if (flag) *flag = 1;
        int r = cfg_read_history_group(lines, index, h);
        if (flag) *flag = 0;
        return r;
    }
    return g_foreign[g].reader ? g_foreign[g].reader(lines, index) : cfg_skip_group(lines, index);
}

}  // namespace

void optf_register_group(int number, OptfGroupWriter writer, CfgGroupReader reader, void (*defaults)()) {
    if (number < 1 || number > OPTF_GROUPS) return;
    g_foreign[number] = {writer, reader, defaults};
}

NamingCheckerHooks& nc_hooks() { return g_nc; }
OptfHooks& optf_hooks() { return g_hooks; }

std::u16string optf_path() { return cfg_misc_folder() + u"qd_opt.cfg"; }

int settings_option_group_id() {
    if (!grp_eq(g_cfg_line.prefix, u"#") || !grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_GROUP_START]) ||
        g_cfg_line.value == nullptr)
        return 0;
    for (int g = 1; g <= OPTF_GROUPS; ++g)
        if (grp_eq(g_cfg_line.value, k_optf_group_names[g])) return g;
    if (grp_eq(g_cfg_line.value, u"GROUP_PTW")) return OPTF_GROUP_PTW;
    return 0;
}

int settings_write_version_group(CfgStream* s) {
    return cfg_write_group_start(s, k_optf_group_names[OPTF_G_VERSION]) &&
           cfg_write_key_int(s, u"OPT_VER", OPTF_VERSION) && cfg_write_group_end(s);
}

int settings_read_version_group(LineArray lines, int* index) {
    for (;;) {
        int kind = grp_next_line(lines, index);
        switch (kind) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY:
            case CFG_LINE_ENTITY: continue;
            case CFG_LINE_KEY:
                if (grp_eq(g_cfg_line.key, u"OPT_VER") && cfg_atol(g_cfg_line.value) != OPTF_VERSION) return 0;
                continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            default: return 0;
        }
    }
}

int settings_write_option_file() {
    CfgStream s;
    if (g_hooks.before_write) g_hooks.before_write();
    bool ok = cfg_stream_write_bom(&s) != 0;
    for (int g = 1; ok && g <= OPTF_G_WEB_UPGRD; ++g) {
        if (g == OPTF_G_PHRASE && g_hooks.hide_phrase_window) g_hooks.hide_phrase_window();
        if (g == OPTF_G_PRJ_MGMT_WINDOW && g_hooks.hide_project_manager) g_hooks.hide_project_manager();
        if (g == OPTF_G_WEB_UPGRD) g_update_check.last_exit = static_cast<std::int32_t>(now_seconds());
        bool ow_visible = g == OPTF_G_OW && g_ow_settings.visible;
        if (ow_visible) {
            g_ow_settings.visible = 0;
            g_ow_settings.desktop_status = 1;
        }
        ok = write_group(&s, g) != 0;
        if (g == OPTF_G_OW && g_ow_settings.desktop_status) {
            g_ow_settings.visible = 1;
            g_ow_settings.desktop_status = 0;
        }
        if (g == OPTF_G_OPENFILE_TOOLBAR && g_hooks.hide_toolbars_and_panes) g_hooks.hide_toolbars_and_panes();
    }
    if (ok) {
        for (int g = OPTF_G_CLIPBOARD; g <= OPTF_G_MISC_OPTIONS; ++g) write_group(&s, g);
        if (g_prj_fmt_file_history.count == g_prj_fmt_tag_history.count) {
            write_group(&s, OPTF_G_PRJ_FMT_FL_HIST);
            write_group(&s, OPTF_G_PRJ_FMT_TAG_HIST);
        }
        if (g_prj_clr_file_history.count == g_prj_clr_tag_history.count) {
            write_group(&s, OPTF_G_PRJ_CLR_SCHM_FL_HIST);
            write_group(&s, OPTF_G_PRJ_CLR_SCHM_TAG_HIST);
        }
    }
    // The groups written before a failing one are kept; the next start
    // gives the later groups their defaults.
    s.error = false;
    std::u16string path = optf_path();
    if (!cfg_stream_commit(&s, path.c_str())) {
        MessageBoxW(nullptr, u"Error saving Current settings.", u"Project Management", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (ok && g_nc.release_working_scheme) g_nc.release_working_scheme();
    return ok ? 1 : 0;
}

int settings_read_option_file() {
    bool read[OPTF_GROUPS + 2] = {};
    g_optf_quick_icon_read = false;
    std::u16string path = optf_path();
    LineArray lines{};
    if (doc_read_text_file(path.c_str(), &lines, 0, TENC_AUTO, -1)) {
        bool version_read = false;
        for (int i = 0; i < lines.count; ++i) {
            if (!cfg_split_line(lines.lines[i].text)) break;
            int kind = cfg_classify_line();
            if (kind == CFG_LINE_BAD) break;
            if (kind != CFG_LINE_STRUCTURE) continue;
            int g = settings_option_group_id();
            if (g == 0) break;
            if (g != OPTF_G_VERSION && !version_read) break;
            if (read_group(g, lines, &i) != CFG_GROUP_END) break;
            read[g] = true;
            if (g == OPTF_G_VERSION) version_read = true;
        }
        cfg_clear_line();
        doc_free_line_array(&lines);
    }
    for (int g = 2; g <= OPTF_GROUPS; ++g) {
        if (read[g]) continue;
        switch (g) {
            case OPTF_G_OW: settings_default_output_window(); break;
            case OPTF_G_TOD: g_tod_state = TipOfTheDayState{}; break;
            case OPTF_G_WEB_UPGRD: g_update_check.web_check = 1; break;
            case OPTF_G_BTN_TOOLTIP: g_btn_tooltips = 1; break;
            case OPTF_G_MISC_OPTIONS:
                g_misc_options.add_files_mode = 5;
                g_misc_options.guide_at_startup = 1;
                g_misc_options.quick_reference_at_startup = 1;
                g_misc_options.getting_started_at_startup = 1;
                break;
            default:
                if (g_foreign[g].defaults) g_foreign[g].defaults();
                break;
        }
    }
    if (g_ow_settings.style == 0) g_ow_settings.visible = 0;
    if (g_hooks.rebuild_tips) g_hooks.rebuild_tips();
    if (g_hooks.fc_gr_group_read) g_hooks.fc_gr_group_read(read[OPTF_G_FC_GR] ? 1 : 0);
    if (!g_optf_quick_icon_read) g_misc_options.quick_button_icon = 1;
    if (g_hooks.set_quick_bar_extent) g_hooks.set_quick_bar_extent();
    if (read[OPTF_G_MISC_OPTIONS] && g_misc_options.getting_started_off_time > 0) {
        std::int64_t days = (now_seconds() - g_misc_options.getting_started_off_time) / 86400;
        if (days > 14) {
            g_misc_options.quick_reference_at_startup = 1;
            g_misc_options.getting_started_at_startup = 1;
            g_misc_options.getting_started_off_time = 0;
        }
    }
    err_reset();
    return 1;
}
