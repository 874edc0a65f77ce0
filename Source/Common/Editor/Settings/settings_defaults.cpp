#include "settings_defaults.h"

#include <new>

#include "err_record.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "rt_strings.h"
#include "settings_options.h"
#include "wintypes.h"

std::uint32_t g_options_flags = 0;
std::uint32_t g_options_flags2 = 0;
std::uint32_t g_options_ar_flags = 0;
std::uint32_t g_ui_state_flags = 0;
std::uint32_t g_editor_auto_flags = 0;
std::uint32_t g_scc_flags = 0;
std::int32_t g_opt_font_chooser = 0;
std::uint32_t g_incpath_options = 1;
std::u16string g_opt_data_folder = u"ZA_ZIDI$";
std::u16string g_opt_misc_sss;
char16_t g_opt_scfdfe = u'$';

namespace {

SettingsHooks g_hooks;

void set_bit(std::uint32_t& w, int bit, int v) {
    if (v)
        w |= 1u << bit;
    else
        w &= ~(1u << bit);
}

const RtStringEntry k_strings[] = {
    {20066, u"Clear Settings"},
    {20180, u"Do you wish to reset the current settings ?"},
};

}  // namespace

SettingsHooks& settings_hooks() { return g_hooks; }

void settings_set_defaults(int with_include_path) {
    g_opt_scfdfe = u'$';
    // g_options_flags, by bit: ECF_AS .. FLG_ENABLE_V_SPACE.
    const int flags_bits[][2] = {{0, 0},  {1, 1},  {2, 1},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},
                                 {8, 1},  {9, 0},  {10, 0}, {11, 1}, {12, 1}, {13, 1}, {14, 0}, {15, 0},
                                 {16, 0}, {17, 1}, {19, 0}, {20, 0}, {21, 1}, {22, 0}, {23, 0}, {24, 1},
                                 {25, 1}, {26, 1}, {27, 0}, {28, 0}, {30, 0}, {31, 0}};
    for (const auto& b : flags_bits) set_bit(g_options_flags, b[0], b[1]);
    // g_options_flags2: FLG_SHW_FULL_SNTNC_IN_GREP, SHOW_FLDLVL_MRGN, FLG_LOCK_SHARING, AUTOMATIC_PROB_TKN_WND, bit 9.
    const int flags2_bits[][2] = {{0, 0}, {2, 1}, {6, 0}, {7, 0}, {9, 0}};
    for (const auto& b : flags2_bits) set_bit(g_options_flags2, b[0], b[1]);
    // g_options_ar_flags: AR_CMT .. ADD_HINC.
    const int ar_bits[][2] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {4, 1},  {5, 1},  {6, 1},  {7, 0},
                              {8, 1}, {9, 1}, {10, 0}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}};
    for (const auto& b : ar_bits) set_bit(g_options_ar_flags, b[0], b[1]);
    // g_ui_state_flags: bit 1, FLW_LN_NO_MRGN_PRSNT, FILEWINDOW_HSCROLL, FILEWINDOW_SELMARGIN, FAFC_PF (2 bits), FO_SYNC.
    const int ui_bits[][2] = {{1, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 0}, {8, 0}, {9, 0}};
    for (const auto& b : ui_bits) set_bit(g_ui_state_flags, b[0], b[1]);
    g_opt_font_chooser = 0;

    if (g_hooks.opt_set_custom_edit_defaults) g_hooks.opt_set_custom_edit_defaults();
    if (g_hooks.clear_source_header_patterns) g_hooks.clear_source_header_patterns();
    if (g_hooks.opt_set_defaults) g_hooks.opt_set_defaults();
    if (g_hooks.opt_snapshot_format_options) g_hooks.opt_snapshot_format_options();
    try {
        g_opt_data_folder = u"ZA_ZIDI$";
    } catch (const std::bad_alloc&) {
        err_fail(SET_ERR_DFP_TEXT);
        return;
    }
    if (with_include_path == 1) incpath_set_default_path();
    if (g_hooks.tp_reset_panel) g_hooks.tp_reset_panel();
    if (g_hooks.hist_free_all) g_hooks.hist_free_all();
    // g_scc_flags: FLG_LTST_FL .. FLG_RFRSH_ON_RELOAD.
    const int scc_bits[][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 0}};
    for (const auto& b : scc_bits) set_bit(g_scc_flags, b[0], b[1]);
}

std::int16_t settings_reset(int quiet, int mode) {
    g_options_flags |= OPT_ECF_DNR;
    if (g_hooks.wm_close_all_windows) g_hooks.wm_close_all_windows();
    g_options_flags &= ~OPT_ECF_DNR;
    if (g_hooks.ed_nav_history_clear) g_hooks.ed_nav_history_clear();
    ErrorRecord* r = err_current();
    if (r != nullptr && r->stop) return 0;
    if (err_raised()) {
        err_fail(SET_ERR_CLOSE_WINDOWS);
        return 0;
    }
    if (g_hooks.tp_reset_context_state) g_hooks.tp_reset_context_state();
    if (g_hooks.clear_window_placements && !g_hooks.clear_window_placements()) return 0;
    if (g_hooks.set_ui_refresh_bits) g_hooks.set_ui_refresh_bits(0x80u | 0x100u);
    int answer = IDYES;
    if (!quiet) {
        // The string table's texts once the resource layer installed them, else the built-in ones.
        if (rt_string(20066)[0] != 0)
            answer = rt_msgbox_ids(20066, 20180, MB_YESNO | MB_ICONQUESTION);
        else
            answer = MessageBoxW(nullptr, k_strings[1].text, k_strings[0].text, MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDNO || mode == 1) {
        if (g_hooks.free_comment_trail_lists) g_hooks.free_comment_trail_lists();
        if (g_hooks.ctm_clear_marker_fields) g_hooks.ctm_clear_marker_fields();
        return 0;
    }
    settings_set_defaults(mode == 0 ? 1 : 0);
    settings_apply_window_options();
    settings_clear_misc_sss();
    if (g_hooks.ctm_clear_marker_fields) g_hooks.ctm_clear_marker_fields();
    return 1;
}

void settings_apply_window_options() {
    const bool ss = (g_options_ar_flags >> 5) & 1u;
    set_bit(g_options_ar_flags, 12, ss);
    set_bit(g_options_ar_flags, 13, ss);
    if (g_hooks.wm_load_options) g_hooks.wm_load_options();
}

void settings_clear_reopen_marks() {
    if (g_hooks.clear_reopen_marks) g_hooks.clear_reopen_marks();
    g_options_flags &= ~OPT_ECF_RAO;
}

int settings_clear_misc_sss() {
    try {
        g_opt_misc_sss.clear();
    } catch (...) {
        err_fail(SET_ERR_SSS_TEXT);
        return 0;
    }
    return 1;
}
