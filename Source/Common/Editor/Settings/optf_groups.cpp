// The option-file groups of the frame and panes (output window, Tip of the
// Day, update check, function outline, bookmarks, button tool tips,
// miscellaneous options) and the help version file.
#include <cstring>
#include <ctime>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"
#include "optf_file.h"
#include "plat_msgbox.h"
#include "plat_paths.h"

OutputWindowSettings g_ow_settings = {0, 400, 300, 500, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0,
                                      0, 1, 1, u"DejaVu Sans Mono", 10, 0, 1};
TipOfTheDayState g_tod_state = {};
UpdateCheckSettings g_update_check = {1, 0, 0, 0};
OutlineOptions g_outline_options = {};
std::vector<Bookmark> g_bookmarks;
std::uint8_t g_btn_tooltips = 1;
MiscOptions g_misc_options = {0, 5, 1, 1, 1, 0, 0, 0, 1};
std::uint32_t g_prjwin_options = 0;
std::int32_t g_help_version_major = 0;
std::int32_t g_help_version_minor = 0;

// Set when the last reading of GROUP_MISC_OPTIONS met BTN_QUICKBUTTONICON.
bool g_optf_quick_icon_read = false;

namespace {

std::u16string g_help_folder;

// The option-file group walk: comments, empty lines, "@" lines and key lines
// without a value are passed over; GROUP_END ends the group; any other
// marker, a bad line or the end of the lines gives 0.
template <class OnKey>
int read_option_group(LineArray lines, int* index, OnKey&& on_key) {
    for (;;) {
        int kind = grp_next_line(lines, index);
        switch (kind) {
            case CFG_LINE_KEY:
                if (g_cfg_line.value != nullptr) on_key(g_cfg_line.key, g_cfg_line.value);
                continue;
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY:
            case CFG_LINE_ENTITY: continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            default: return 0;
        }
    }
}

void set_bit(std::uint32_t& w, int bit, bool on) {
    if (on)
        w |= 1u << bit;
    else
        w &= ~(1u << bit);
}
int bit_of(std::uint32_t w, int bit) { return static_cast<int>((w >> bit) & 1u); }

std::int64_t now_seconds() {
    if (optf_hooks().now) return optf_hooks().now();
    return static_cast<std::int64_t>(std::time(nullptr));
}

struct OwInt {
    const char16_t* key;
    std::int32_t OutputWindowSettings::*field;
};
const OwInt k_ow_ints_a[] = {
    {u"OW_LEFT", &OutputWindowSettings::left},         {u"OW_TOP", &OutputWindowSettings::top},
    {u"OW_HEIGHT", &OutputWindowSettings::height},     {u"OW_WIDTH", &OutputWindowSettings::width},
    {u"OW_FX_LEFT", &OutputWindowSettings::fx_left},   {u"OW_FX_TOP", &OutputWindowSettings::fx_top},
    {u"OW_FX_HEIGHT", &OutputWindowSettings::fx_height}, {u"OW_FX_WIDTH", &OutputWindowSettings::fx_width},
};
struct OwFloat {
    const char16_t* key;
    float OutputWindowSettings::*field;
};
const OwFloat k_ow_floats[] = {
    {u"OW_FXD_START_X", &OutputWindowSettings::fxd_start_x}, {u"OW_FXD_START_Y", &OutputWindowSettings::fxd_start_y},
    {u"OW_FXD_X", &OutputWindowSettings::fxd_x},             {u"OW_FXD_Y", &OutputWindowSettings::fxd_y},
};
const OwInt k_ow_ints_b[] = {
    {u"OW_TYP", &OutputWindowSettings::type},
    {u"OW_WND_NO", &OutputWindowSettings::wnd_no},
    {u"OW_ROW_OR_COL_NO", &OutputWindowSettings::row_or_col_no},
    {u"OW_FX_SIDE", &OutputWindowSettings::fx_side},
};
struct OwFlag {
    const char16_t* key;
    std::uint8_t OutputWindowSettings::*field;
};
const OwFlag k_ow_flags_a[] = {
    {u"OW_VISIBLE", &OutputWindowSettings::visible},
    {u"OW_STYLE", &OutputWindowSettings::style},
    {u"OW_SHOW_TB", &OutputWindowSettings::show_toolbar},
};

const char16_t* const k_outline_keys[] = {u"s_defs", u"s_decls", u"s_funs", u"s_incls", u"s_flmrkr"};
const char16_t* const k_column_keys[10] = {u"CLMN_FILENAME", u"CLMN_MARKED", u"CLMN_PATH",   u"CLMN_SIZE",
                                           u"CLMN_MODFD",    u"CLMN_LINES",  u"CLMN_SRCLN",  u"CLMN_PARSED",
                                           u"CLMN_SYNC",     u"CLMN_SCC"};

}  // namespace

void optf_set_help_folder(const std::u16string& folder) { g_help_folder = folder; }

// ---- GROUP_OW ----

int settings_write_output_window_group(CfgStream* s, const char16_t* group) {
    const OutputWindowSettings& o = g_ow_settings;
    if (!cfg_write_group_start(s, group)) return 0;
    for (const OwInt& k : k_ow_ints_a)
        if (!cfg_write_key_int(s, k.key, o.*k.field)) return 0;
    for (const OwFloat& k : k_ow_floats)
        if (!cfg_write_key_float(s, k.key, o.*k.field)) return 0;
    for (const OwInt& k : k_ow_ints_b)
        if (!cfg_write_key_int(s, k.key, o.*k.field)) return 0;
    for (const OwFlag& k : k_ow_flags_a)
        if (!cfg_write_key_int(s, k.key, o.*k.field)) return 0;
    return cfg_write_key_string(s, u"OW_FNT_NAME", o.font_name) && cfg_write_key_int(s, u"OW_FNT_SZ", o.font_size) &&
           cfg_write_key_int(s, u"OW_DESKTOP_STATUS", o.desktop_status) &&
           cfg_write_key_int(s, u"OW_DOCKABLE", o.dockable) && cfg_write_group_end(s);
}

int settings_read_output_window_group(LineArray lines, int* index) {
    OutputWindowSettings& o = g_ow_settings;
    return read_option_group(lines, index, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"OW_FNT_NAME")) {
            const char16_t* face = optf_hooks().face_resolve ? optf_hooks().face_resolve(value) : value;
            grp_copy_field(o.font_name, 49, face ? face : value);
            return;
        }
        std::int32_t v = cfg_atol(value);
        for (const OwInt& k : k_ow_ints_a)
            if (grp_eq(key, k.key)) o.*k.field = v;
        for (const OwInt& k : k_ow_ints_b)
            if (grp_eq(key, k.key)) o.*k.field = v;
        for (const OwFloat& k : k_ow_floats)
            if (grp_eq(key, k.key)) o.*k.field = static_cast<float>(grp_atof(value));
        for (const OwFlag& k : k_ow_flags_a)
            if (grp_eq(key, k.key)) o.*k.field = static_cast<std::uint8_t>(v & 1);
        if (grp_eq(key, u"OW_FNT_SZ")) o.font_size = static_cast<std::int16_t>(v);
        else if (grp_eq(key, u"OW_DESKTOP_STATUS")) o.desktop_status = static_cast<std::uint8_t>(v & 1);
        else if (grp_eq(key, u"OW_DOCKABLE")) o.dockable = static_cast<std::uint8_t>(v & 1);
    });
}

void opt_load_output_window_colors(std::int16_t flag) {
    if (optf_hooks().load_output_window_colors) optf_hooks().load_output_window_colors(flag);
}

void settings_default_output_window() {
    OutputWindowSettings& o = g_ow_settings;
    o.left = 0;
    o.top = 400;
    o.height = 300;
    o.width = 500;
    o.style = 1;
    o.show_toolbar = 1;
    grp_copy_field(o.font_name, 49, u"DejaVu Sans Mono");
    o.font_size = 10;
    o.dockable = 1;
    opt_load_output_window_colors(1);
}

// ---- GROUP_TOD ----

int settings_write_tod_group(CfgStream* s, const char16_t* group) {
    if (!cfg_write_group_start(s, group) || !cfg_write_key_int(s, u"TOD_STAS", g_tod_state.state) ||
        !cfg_write_key_int(s, u"TOD_CNTXT", g_tod_state.category))
        return 0;
    for (std::int32_t p : g_tod_state.positions)
        if (!cfg_write_key_int(s, u"TOD_CTN", p)) return 0;
    return cfg_write_group_end(s);
}

int settings_read_tod_group(LineArray lines, int* index) {
    int n = 0;
    bool category = false;
    int r = read_option_group(lines, index, [&](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        if (grp_eq(key, u"TOD_STAS")) {
            g_tod_state.state = static_cast<std::uint8_t>(v);
        } else if (grp_eq(key, u"TOD_CNTXT")) {
            g_tod_state.category = static_cast<std::uint8_t>(v);
            category = true;
        } else if (grp_eq(key, u"TOD_CTN")) {
            if (n < 10) g_tod_state.positions[n] = v;
            ++n;
        }
    });
    if (!category) g_tod_state.category = 0;
    return r;
}

// ---- GROUP_WEB_UPGRD ----

int settings_write_update_group(CfgStream* s, const char16_t* group) {
    return cfg_write_group_start(s, group) && cfg_write_key_int(s, u"WEB_UPGRD_CHK_FLG", g_update_check.web_check) &&
           cfg_write_key_int(s, u"HELP_UPGRD_CHK_FLG", g_update_check.help_check) &&
           cfg_write_key_int(s, u"WEB_WEEKDAY", g_update_check.weekday) &&
           cfg_write_key_long(s, u"WEB_DD", g_update_check.last_exit) && cfg_write_group_end(s);
}

int settings_read_update_group(LineArray lines, int* index) {
    return read_option_group(lines, index, [](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        if (grp_eq(key, u"WEB_UPGRD_CHK_FLG")) g_update_check.web_check = static_cast<std::int16_t>(v);
        else if (grp_eq(key, u"HELP_UPGRD_CHK_FLG")) g_update_check.help_check = static_cast<std::int16_t>(v);
        else if (grp_eq(key, u"WEB_WEEKDAY")) g_update_check.weekday = v;
        else if (grp_eq(key, u"WEB_DD")) g_update_check.last_exit = v;
    });
}

// ---- GROUP_FLOUTLN ----

int settings_write_outline_group(CfgStream* s, const char16_t* group) {
    if (!cfg_write_group_start(s, group)) return 0;
    for (int i = 0; i < 5; ++i)
        if (!cfg_write_key_int(s, k_outline_keys[i], bit_of(g_outline_options.options, i))) return 0;
    return cfg_write_key_int(s, u"alpha_order", g_outline_options.alpha_order) &&
           cfg_write_key_int(s, u"ccd_view", bit_of(g_outline_options.options, 6)) &&
           cfg_write_key_int(s, u"s_flopenouterwnd", bit_of(g_outline_options.options, 7)) &&
           cfg_write_key_int(s, u"s_funopenouterwnd", bit_of(g_outline_options.options2, 10)) &&
           cfg_write_group_end(s);
}

int settings_read_outline_group(LineArray lines, int* index) {
    return read_option_group(lines, index, [](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        for (int i = 0; i < 5; ++i)
            if (grp_eq(key, k_outline_keys[i])) set_bit(g_outline_options.options, i, v & 1);
        if (grp_eq(key, u"alpha_order")) g_outline_options.alpha_order = static_cast<std::uint8_t>(v);
        else if (grp_eq(key, u"ccd_view")) set_bit(g_outline_options.options, 6, v & 1);
        else if (grp_eq(key, u"s_flopenouterwnd")) set_bit(g_outline_options.options, 7, v & 1);
        else if (grp_eq(key, u"s_funopenouterwnd")) set_bit(g_outline_options.options2, 10, v & 1);
    });
}

// ---- GROUP_BOOKMARKS_INFO ----

int bmk_add(const char16_t* label, const char16_t* file, std::int32_t row, std::int32_t /*column*/,
            const char16_t* project_group) {
    if (file == nullptr || *file == 0) return 0;
    if (g_bookmarks.size() >= BMK_MAX) {
        MessageBoxW(nullptr, u"BookMarks limit exceeds ! Please remove some bookmarks. Then try", u"BookMark",
                    MB_OK | MB_ICONWARNING);
        return 0;
    }
    g_bookmarks.push_back({file, project_group ? project_group : u"", label ? label : u"", row + 1, false});
    return 1;
}

int settings_write_bookmarks_group(CfgStream* s, const char16_t* group) {
    if (!cfg_write_group_start(s, group)) return 0;
    for (const Bookmark& b : g_bookmarks) {
        if (!cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_START], nullptr) ||
            !cfg_write_key_string(s, u"bookmark_filename", b.file.c_str()))
            return 0;
        if (!b.project_group.empty() && !cfg_write_key_string(s, u"bokmark_projectname", b.project_group.c_str()))
            return 0;
        if (!b.removed && (!cfg_write_key_string(s, u"bookmark_name", b.label.c_str()) ||
                           !cfg_write_key_int(s, u"bookmark_line", b.line)))
            return 0;
        if (!cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_END], nullptr)) return 0;
    }
    return cfg_write_group_end(s);
}

int settings_read_bookmarks_group(LineArray lines, int* index) {
    bool in_record = false, have_file = false;
    std::u16string file, group, label;
    for (;;) {
        int kind = grp_next_line(lines, index);
        switch (kind) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY: continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            case CFG_LINE_ENTITY:
                if (grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) && g_cfg_line.value == nullptr) {
                    in_record = true;
                    have_file = false;
                    file.clear();
                    group.clear();
                    label.clear();
                } else if (cfg_group_end_kind() == CFG_ENTITY_GROUP_END) {
                    in_record = false;
                }
                continue;
            case CFG_LINE_KEY: {
                const char16_t* key = g_cfg_line.key;
                const char16_t* value = g_cfg_line.value;
                if (!in_record || value == nullptr) continue;
                // Texts are kept up to 260 characters; longer ones are cut.
                if (grp_eq(key, u"bookmark_filename")) {
                    file = std::u16string(value).substr(0, 260);
                    have_file = true;
                } else if (!have_file) {
                    continue;
                } else if (grp_eq(key, u"bokmark_projectname")) {
                    group = std::u16string(value).substr(0, 260);
                } else if (grp_eq(key, u"bookmark_name")) {
                    label = std::u16string(value).substr(0, 260);
                } else if (grp_eq(key, u"bookmark_line")) {
                    bmk_add(label.c_str(), file.c_str(), cfg_atol(value) - 1, 0, group.c_str());
                    file.clear();
                    group.clear();
                    label.clear();
                }
                continue;
            }
            default: return 0;
        }
    }
}

// ---- GROUP_BTN_TOOLTIP_INFO ----

int settings_write_tooltip_group(CfgStream* s, int flag) {
    return cfg_write_group_start(s, k_optf_group_names[OPTF_G_BTN_TOOLTIP]) &&
           cfg_write_key_int(s, u"BTN_TOOLTIP", flag) && cfg_write_group_end(s);
}

int settings_read_tooltip_group(LineArray lines, int* index) {
    return read_option_group(lines, index, [](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"BTN_TOOLTIP")) g_btn_tooltips = static_cast<std::uint8_t>(cfg_atol(value) & 1);
    });
}

// ---- GROUP_MISC_OPTIONS ----

int settings_write_misc_group(CfgStream* s, const char16_t* group) {
    const MiscOptions& m = g_misc_options;
    std::int32_t off = m.getting_started_off_time;
    if (m.getting_started_at_startup == 0 && off == 0) off = static_cast<std::int32_t>(now_seconds());
    if (!cfg_write_group_start(s, group) || !cfg_write_key_int(s, u"AFTP_VIEW_STYLE", m.add_files_view_style) ||
        !cfg_write_key_int(s, u"AFTP_ADD_MODE", m.add_files_mode) ||
        !cfg_write_key_int(s, u"QD_GUIDE_AT_START_UP", m.guide_at_startup) ||
        !cfg_write_key_int(s, u"QRG_AT_START_UP", m.quick_reference_at_startup) ||
        !cfg_write_key_int(s, u"SHW_GTTNG_STRTD_DLG_AT_STRTUP", m.getting_started_at_startup) ||
        !cfg_write_key_long(s, u"GETTNG_STRTD_DLG_OFF_TIME", off))
        return 0;
    for (int i = 0; i < 10; ++i)
        if (!cfg_write_key_int(s, k_column_keys[i], bit_of(g_prjwin_options, i))) return 0;
    return cfg_write_key_int(s, u"PMT_TOOLBAR_STATUS", bit_of(g_prjwin_options, 10)) &&
           cfg_write_key_int(s, u"DONT_SHOW_CRITICAL_ERROR_DIALOG", m.dont_show_critical_error_dialog) &&
           cfg_write_key_int(s, u"SHOW_DTASZ", m.show_data_sizes) &&
           cfg_write_key_int(s, u"BTN_QUICKBUTTONICON", m.quick_button_icon) && cfg_write_group_end(s);
}

int settings_read_misc_group(LineArray lines, int* index) {
    MiscOptions& m = g_misc_options;
    m.guide_at_startup = m.quick_reference_at_startup = m.getting_started_at_startup = 1;
    m.dont_show_critical_error_dialog = 0;
    return read_option_group(lines, index, [&](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        for (int i = 0; i < 10; ++i)
            if (grp_eq(key, k_column_keys[i]) && v == 1) g_prjwin_options |= 1u << i;
        if (grp_eq(key, u"AFTP_VIEW_STYLE")) m.add_files_view_style = v;
        else if (grp_eq(key, u"AFTP_ADD_MODE")) m.add_files_mode = v;
        else if (grp_eq(key, u"QD_GUIDE_AT_START_UP")) m.guide_at_startup = static_cast<std::uint8_t>(v);
        else if (grp_eq(key, u"QRG_AT_START_UP")) m.quick_reference_at_startup = static_cast<std::uint8_t>(v);
        else if (grp_eq(key, u"SHW_GTTNG_STRTD_DLG_AT_STRTUP")) m.getting_started_at_startup = static_cast<std::uint8_t>(v);
        else if (grp_eq(key, u"GETTNG_STRTD_DLG_OFF_TIME")) m.getting_started_off_time = v;
        else if (grp_eq(key, u"PMT_TOOLBAR_STATUS")) set_bit(g_prjwin_options, 10, v & 1);
        else if (grp_eq(key, u"DONT_SHOW_CRITICAL_ERROR_DIALOG")) m.dont_show_critical_error_dialog = static_cast<std::uint8_t>(v & 1);
        else if (grp_eq(key, u"SHOW_DTASZ")) m.show_data_sizes = static_cast<std::uint8_t>(v & 1);
        else if (grp_eq(key, u"BTN_QUICKBUTTONICON")) {
            m.quick_button_icon = static_cast<std::uint8_t>(v & 1);
            g_optf_quick_icon_read = true;
        }
    });
}

// ---- helpconfig.cfg ----

int settings_help_group_id() {
    return grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_GROUP_START]) && grp_eq(g_cfg_line.value, u"GROUP_HELP_VERSION")
               ? 1
               : 0;
}

int settings_read_help_version_group(LineArray lines, int* index) {
    return read_option_group(lines, index, [](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"HELP_VER_MAJOR")) g_help_version_major = cfg_atol(value);
        else if (grp_eq(key, u"HELP_VER_MINOR")) g_help_version_minor = cfg_atol(value);
    });
}

int settings_read_help_config() {
    std::u16string folder = g_help_folder.empty() ? plat_install_data_folder() + u"/help" : g_help_folder;
    std::u16string path = plat_path_join(folder, u"helpconfig.cfg");
    LineArray lines{};
    if (doc_read_text_file(path.c_str(), &lines, 0, TENC_AUTO, -1)) {
        for (int i = 0; i < lines.count; ++i) {
            if (!cfg_split_line(lines.lines[i].text)) break;
            int kind = cfg_classify_line();
            if (kind == CFG_LINE_BAD) break;
            if (kind != CFG_LINE_STRUCTURE) continue;
            if (!settings_help_group_id()) break;
            if (settings_read_help_version_group(lines, &i) != CFG_GROUP_END) break;
        }
        cfg_clear_line();
        doc_free_line_array(&lines);
    }
    err_reset();
    return 1;
}
