// Settings defaults and the "Clear Settings" reset.
#pragma once

#include <cstdint>

constexpr int SET_ERR_DFP_TEXT = 4226;
constexpr int SET_ERR_SSS_TEXT = 4227;
constexpr int SET_ERR_CLOSE_WINDOWS = 18619;

// What the window manager, the options, the Tokens Panel, the histories and
// the comment trail do during a reset. Unset entries do nothing.
struct SettingsHooks {
    void (*opt_set_custom_edit_defaults)() = nullptr;
    void (*clear_source_header_patterns)() = nullptr;  // GSFTH / GHSFTH lists
    void (*opt_set_defaults)() = nullptr;
    void (*opt_snapshot_format_options)() = nullptr;
    void (*tp_reset_panel)() = nullptr;      // tp_reset_panel_lists(null), tp_init_grid_rows
    void (*hist_free_all)() = nullptr;       // the project's history lists, then the function history
    void (*wm_close_all_windows)() = nullptr;
    void (*ed_nav_history_clear)() = nullptr;
    void (*tp_reset_context_state)() = nullptr;
    // Empties the stored window placements; 0 when memory failed.
    int (*clear_window_placements)() = nullptr;
    void (*set_ui_refresh_bits)(std::uint32_t bits) = nullptr;
    void (*free_comment_trail_lists)() = nullptr;  // SIGN, USER_NAME, CTM_DATE, CTM_NOTE lists
    void (*ctm_clear_marker_fields)() = nullptr;
    void (*wm_load_options)() = nullptr;
    void (*clear_reopen_marks)() = nullptr;         // placement records' opened mark
};
SettingsHooks& settings_hooks();

void settings_set_defaults(int with_include_path);
// quiet 1 applies without asking; mode 0 everything, 2 all but the include
// paths, 1 only close and clear. 1 when the defaults were applied.
std::int16_t settings_reset(int quiet, int mode);
void settings_apply_window_options();
void settings_clear_reopen_marks();
int settings_clear_misc_sss();
