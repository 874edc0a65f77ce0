// The option file qd_opt.cfg (window layout and interface preferences kept
// from one run to the next; written at exit, read at start-up), the groups
// of it that this library owns, and the help version file helpconfig.cfg.
// Settings owned by panes and windows not built yet live in plain records
// named for their owners; groups of other subsystems are registered by them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cfg_format.h"
#include "grp_history.h"

constexpr std::int32_t OPTF_VERSION = 7;
constexpr int OPTF_GROUPS = 28;
constexpr int OPTF_GROUP_PTW = 29;
constexpr int BMK_MAX = 500;

// Group numbers of the option file, in the order the writer writes them.
enum OptfGroup : int {
    OPTF_G_VERSION = 1,
    OPTF_G_NMNG_SCHEME_RULE = 2,
    OPTF_G_NMNG_SCHEME_FILES = 3,
    OPTF_G_PHRASE = 4,
    OPTF_G_PRJ_MGMT_WINDOW = 5,
    OPTF_G_DW = 6,
    OPTF_G_OW = 7,
    OPTF_G_NBW = 8,
    OPTF_G_STD_TOOLBAR = 9,
    OPTF_G_OPENFILE_TOOLBAR = 14,
    OPTF_G_TOD = 15,
    OPTF_G_WEB_UPGRD = 16,
    OPTF_G_CLIPBOARD = 17,
    OPTF_G_FC_GR = 18,
    OPTF_G_FLOUTLN = 19,
    OPTF_G_BOOKMARKS = 20,
    OPTF_G_BTN_TOOLTIP = 21,
    OPTF_G_TTL_CMNT_HIST = 22,
    OPTF_G_PRVIEW_WINDOW = 23,
    OPTF_G_MISC_OPTIONS = 24,
    OPTF_G_PRJ_FMT_FL_HIST = 25,
    OPTF_G_PRJ_FMT_TAG_HIST = 26,
    OPTF_G_PRJ_CLR_SCHM_FL_HIST = 27,
    OPTF_G_PRJ_CLR_SCHM_TAG_HIST = 28,
};
extern const char16_t* const k_optf_group_names[OPTF_GROUPS + 1];  // [0] unused

// ---- records of the owners ----
struct OutputWindowSettings {  // output window
    std::int32_t left, top, height, width;
    std::int32_t fx_left, fx_top, fx_height, fx_width;
    float fxd_start_x, fxd_start_y, fxd_x, fxd_y;
    std::int32_t type, wnd_no, row_or_col_no, fx_side;
    std::uint8_t visible, style, show_toolbar;
    char16_t font_name[50];
    std::int16_t font_size;
    std::uint8_t desktop_status, dockable;
};
extern OutputWindowSettings g_ow_settings;

struct TipOfTheDayState {  // Tip of the Day
    std::uint8_t state;
    std::uint8_t category;
    std::int32_t positions[10];
};
extern TipOfTheDayState g_tod_state;

struct UpdateCheckSettings {  // update check
    std::int16_t web_check;
    std::int16_t help_check;
    std::int32_t weekday;
    std::int32_t last_exit;  // WEB_DD, seconds since 1970
};
extern UpdateCheckSettings g_update_check;

struct OutlineOptions {  // function outline pane
    std::uint32_t options;   // s_defs .. s_flmrkr bits 0-4, ccd_view bit 6, s_flopenouterwnd bit 7
    std::uint8_t alpha_order;
    std::uint32_t options2;  // s_funopenouterwnd bit 10
};
extern OutlineOptions g_outline_options;

struct Bookmark {  // editor bookmarks
    std::u16string file;
    std::u16string project_group;
    std::u16string label;
    std::int32_t line;  // from 1
    bool removed;
};
extern std::vector<Bookmark> g_bookmarks;
// Adds a bookmark at a zero-based row; nothing for an empty file path; at
// 500 bookmarks a message is shown and nothing is added. 1 added.
int bmk_add(const char16_t* label, const char16_t* file, std::int32_t row, std::int32_t column,
            const char16_t* project_group);

extern std::uint8_t g_btn_tooltips;
// Set when the last reading of GROUP_MISC_OPTIONS met BTN_QUICKBUTTONICON.
extern bool g_optf_quick_icon_read;

struct MiscOptions {
    std::int32_t add_files_view_style;
    std::int32_t add_files_mode;
    std::uint8_t guide_at_startup;
    std::uint8_t quick_reference_at_startup;
    std::uint8_t getting_started_at_startup;
    std::int32_t getting_started_off_time;
    std::uint8_t dont_show_critical_error_dialog;
    std::uint8_t show_data_sizes;
    std::uint8_t quick_button_icon;
};
extern MiscOptions g_misc_options;
// The project management window's options: the "CLMN_" columns in bits 0-9
// (in key order), its toolbar in bit 10.
extern std::uint32_t g_prjwin_options;

// History lists of the option file.
extern HistoryList g_ttl_cmnt_history;
extern HistoryList g_prj_fmt_file_history;
extern HistoryList g_prj_fmt_tag_history;
extern HistoryList g_prj_clr_file_history;
extern HistoryList g_prj_clr_tag_history;

// Installed help version (helpconfig.cfg).
extern std::int32_t g_help_version_major;
extern std::int32_t g_help_version_minor;

// ---- owners' groups ----
using OptfGroupWriter = int (*)(CfgStream* s, const char16_t* group);
// Registers the writer, reader and defaults (applied when the group was not
// read) of a group owned elsewhere (dock sizes, browse window, toolbars,
// phrase window, clipboard, preview window ...). Null entries do nothing.
void optf_register_group(int number, OptfGroupWriter writer, CfgGroupReader reader, void (*defaults)());

// The naming checker's two groups and its working data.
struct NamingCheckerHooks {
    void (*release_working_scheme)() = nullptr;
    OptfGroupWriter write_folder_settings = nullptr;     // GROUP_NMNG_SCHEME_RULE
    CfgGroupReader read_folder_settings = nullptr;
    OptfGroupWriter write_scheme_files_group = nullptr;  // GROUP_NMNG_SCHEME_FILES
    CfgGroupReader read_scheme_files_group = nullptr;
};
NamingCheckerHooks& nc_hooks();

struct OptfHooks {
    std::int64_t (*now)() = nullptr;  // seconds since 1970 (default: the clock)
    void (*before_write)() = nullptr;           // refresh stale views, close the clipboard panel, mark docks pending
    void (*hide_phrase_window)() = nullptr;
    void (*hide_project_manager)() = nullptr;
    void (*hide_toolbars_and_panes)() = nullptr;  // after the toolbar groups
    const char16_t* (*face_resolve)(const char16_t* face) = nullptr;
    void (*load_output_window_colors)(std::int16_t flag) = nullptr;
    void (*rebuild_tips)() = nullptr;
    void (*fc_gr_group_read)(int was_read) = nullptr;
    void (*set_quick_bar_extent)() = nullptr;
};
OptfHooks& optf_hooks();

// The folder of the help file (helpconfig.cfg lies there).
void optf_set_help_folder(const std::u16string& folder);
// qd_opt.cfg in the misc folder.
std::u16string optf_path();

int settings_write_option_file();
int settings_read_option_file();
int settings_option_group_id();
int settings_write_version_group(CfgStream* s);
int settings_read_version_group(LineArray lines, int* index);

int settings_write_output_window_group(CfgStream* s, const char16_t* group);
int settings_read_output_window_group(LineArray lines, int* index);
void settings_default_output_window();
int settings_write_tod_group(CfgStream* s, const char16_t* group);
int settings_read_tod_group(LineArray lines, int* index);
int settings_write_update_group(CfgStream* s, const char16_t* group);
int settings_read_update_group(LineArray lines, int* index);
int settings_write_outline_group(CfgStream* s, const char16_t* group);
int settings_read_outline_group(LineArray lines, int* index);
int settings_write_bookmarks_group(CfgStream* s, const char16_t* group);
int settings_read_bookmarks_group(LineArray lines, int* index);
int settings_write_tooltip_group(CfgStream* s, int flag);
int settings_read_tooltip_group(LineArray lines, int* index);
int settings_write_misc_group(CfgStream* s, const char16_t* group);
int settings_read_misc_group(LineArray lines, int* index);
void opt_load_output_window_colors(std::int16_t flag);

int settings_read_help_config();
int settings_read_help_version_group(LineArray lines, int* index);
int settings_help_group_id();
