#include "grp_window.h"

#include <cstring>

#include "cfg_text.h"
#include "grp_common.h"

std::uint8_t g_editor_bold_flags[5] = {0, 0, 0, 0, 0};
OptAppearance g_opt_editor_appearance = {};
OptAppearance g_opt_graph_appearance = {};
OptAppearance g_opt_flowchart_appearance = {};
std::uint32_t g_gr_window_flags = 0;
std::uint32_t g_gr_view_options = 0;
std::uint32_t g_gr_toolbar_state = 0;
GrFontSpec g_gr_font_spec = {};
std::int32_t g_gr_font_ids[2] = {-1, -1};
std::uint32_t g_fc_options = 0;
std::uint32_t g_fc_view_options = 0;
std::int16_t g_fc_auto_collapse = 0;
char16_t g_fc_yes_text[16] = u"Yes";
char16_t g_fc_no_text[16] = u"No";
std::int32_t g_fc_print_comp_id = 0;
std::int32_t g_fc_symbol_line_width = 1;
std::int32_t g_fc_connector_line_width = 1;
std::int32_t g_fc_print_symbol_line_width = 1;
std::int32_t g_fc_print_connector_line_width = 1;
FcFontRequest g_fc_font = {};
FcFontRequest g_fc_pending_font = {};
std::uint32_t g_fc_window_flags = 0;
std::uint32_t g_fc_toolbar_state = 0;
std::int32_t g_fc_search_mode = 0;
char16_t g_fc_search_text[512] = {};
std::uint8_t g_fc_search_case = 0;
std::uint8_t g_fc_search_whole_word = 0;

const char16_t* const k_fwco_color_keys[FWCO_COLOR_KEYS] = {
    u"CLR_FW_BG",    u"CLR_FT_CMT",   u"GEN_CLR_FT_CMT", u"CLR_FT_CS",         u"CLR_FT_IS",    u"CLR_FT_KW",
    u"CLR_FT_PPRS",  u"CLR_FT_LGT",   u"CLR_FT_MB",      u"CLR_FT_OP",         u"CLR_FT_OTH",   u"CLR_FT_ST",
    u"CLR_SRCH_ST",  u"CLR_FT_SC",    u"CLR_FT_UMB",     u"CLR_FW_IL_BG",      u"CLR_FW_IL_FG", u"CLR_FW_HP_BG",
    u"CLR_FW_ML_BG", u"CLR_FW_DECLARATOR", u"FN_OUTLN_CLR", u"FLW_MRKER_CLR",  u"FLW_LINENO_CLR",
    u"FLW_FOLD_INDICATOR_CLR",
};

const char16_t* const k_grwco_color_keys[GRWCO_COLOR_KEYS] = {
    u"CLR_GW_ARW", u"CLR_GW_BG", u"CLR_GW_CP", u"CLR_GW_CRV", u"CLR_GW_HFO", u"CLR_GW_HFG", u"CLR_GW_HC",
    u"CLR_GW_HL", u"CLR_GW_HP", u"CLR_GW_LG", u"CLR_GW_LO", u"CLR_GW_MFG", u"CLR_GW_MFO", u"CLR_GW_NB",
    u"CLR_GW_NRG_BG", u"CLR_GW_NRG_FG", u"CLR_GW_NRO_BG", u"CLR_GW_NRO_FG", u"CLR_GW_SAL", u"CLR_GW_MPFO",
    u"CLR_GW_MPFG", u"CLR_GW_HCNBO", u"GRW_FT_MISS_NOD_TREE_FRGR", u"GRW_FT_EDIT_NOD_TREE_FRGR",
    u"GRW_FT_MDFD_NOD_TREE_FRGR", u"GRW_FT_MISS_NOD_GR_FRGR", u"GRW_FT_EDIT_NOD_GR_FRGR",
    u"GRW_FT_MDFD_NOD_GR_FRGR", u"GRW_T_OMIT_NOD_FRGR", u"GRW_G_OMIT_NOD_FRGR", u"GRW_G_OMIT_NOD_BKGR",
    u"GRW_G_EXTRNLFL_FNCTN_BKGR", u"GRW_T_EXTRNLFL_FNCTN_BKGR", u"GRW_SEL_HL_CLR", u"GRW_FILE_HL_CLR",
    u"GRW_SP_FILE_HL_CLR", u"GRW_UNDEF_NODE_CLR", u"GRW_T_FILENAME_NOD_FRGR", u"GRW_T_SRCHSTR_NOD_FRGR",
    u"GRW_G_NODENAME_NOD_FRGR", u"GRW_G_SRCHSTR_NOD_FRGR", u"GRW_T_FUN_PARAM_NOD_FRGR",
    u"GRW_T_FUN_COMMENT_NOD_FRGR", u"GRW_G_FUN_PARAM_NOD_FRGR", u"GRW_G_FUN_COMMENT_NOD_FRGR",
    u"GRW_T_FUN_OCCUR_NOD_FRGR",
};

const char16_t* const k_fcwco_color_keys[FCWCO_COLOR_KEYS] = {
    u"CLR_FC_ARW", u"CLR_FC_BG", u"CLR_FC_JMP", u"CLR_FC_LINE", u"CLR_FC_SMB", u"CLR_FC_OTHR_SMB",
    u"CLR_FC_XPND", u"CLR_FC_BLK", u"CLR_FC_TXT", u"CLR_TTL", u"CLR_TTX", u"CLR_BRDR", u"CLR_TXT",
    u"CLR_CASE_LN", u"CLR_SYMB", u"CLR_SEL", u"CLR_JST_XPND", u"FL_HLGHT_CLR", u"CONN_HL_CLR", u"CONN_HL_CLR2",
    u"CONN_HL_CLR3", u"JUMP_CON_HL_CLR", u"BX_BG_CLR", u"MACRO_BOX_CLR", u"DECESION_BOX_CLR", u"LOOP_BOX_CLR",
    u"FC_SRXH_SMBL_CLR", u"FC_CALL_SMBL_HL_CLR", u"CONC_BOX_CLR", u"FC_TRANSITION_TXT", u"FC_STATE_BNDRY",
    u"FC_STATE_TRANSITION", u"FC_TRANSITION_BOX",
};

namespace {

WndGroupHooks g_hooks;

void set_bit(std::uint32_t& w, int bit, bool on) {
    if (on)
        w |= 1u << bit;
    else
        w &= ~(1u << bit);
}
int get_bit(std::uint32_t w, int bit) { return static_cast<int>((w >> bit) & 1u); }

bool read_color(const char16_t* key, std::int32_t v, const char16_t* const* keys, int n, OptAppearance* a) {
    for (int i = 0; i < n; ++i) {
        if (grp_eq(key, keys[i])) {
            a->colors[i] = static_cast<std::uint32_t>(v);
            return true;
        }
    }
    return false;
}

struct BitKey {
    const char16_t* key;
    std::uint32_t* word;
    int bit;
};

}  // namespace

WndGroupHooks& wnd_group_hooks() { return g_hooks; }

// ---- FWCO_GROUP ----

namespace {
const char16_t* const k_bold_keys[5] = {u"FLW_KYWRD_BOLD", u"FLW_PPSOR_BOLD", u"FLW_OPRTR_BOLD", u"FLW_ENTITY_BOLD",
                                        u"FLW_DECLARATOR_BOLD"};
}

int cfg_write_editor_window_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"FWCO_GROUP")) return 0;
    for (int i = 0; i < 5; ++i)
        if (!cfg_write_key_int(s, k_bold_keys[i], g_editor_bold_flags[i])) return 0;
    return cfg_write_group_end(s);
}

int cfg_read_editor_window_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        for (int i = 0; i < 5; ++i) {
            if (grp_eq(key, k_bold_keys[i])) {
                g_editor_bold_flags[i] = static_cast<std::uint8_t>(v & 0xFF);
                return true;
            }
        }
        if (grp_eq(key, u"FW_CLR_SCHEME"))
            g_opt_editor_appearance.scheme = v;
        else
            read_color(key, v, k_fwco_color_keys, FWCO_COLOR_KEYS, &g_opt_editor_appearance);
        return true;
    });
}

// ---- GRWCO_GROUP ----

namespace {
const BitKey k_graph_bits[] = {
    {u"GRW_SNGL_ACTION", &g_gr_window_flags, 28},
    {u"GRW_COLCT_GLBLS_FUN_SNGL_ACTION", &g_gr_window_flags, 30},
    {u"GRW_SHOWTOOLTIP", &g_gr_window_flags, 29},
    {u"GRW_EXPND_INFOSECTN_ONFULLEXPND", &g_gr_view_options, 22},
    {u"GRW_TB_PRESENT", &g_gr_window_flags, 31},
    {u"GRW_TB_TYPE", &g_gr_toolbar_state, 4},
};
}

int cfg_write_graph_window_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"GRWCO_GROUP")) return 0;
    for (const BitKey& k : k_graph_bits)
        if (!cfg_write_key_int(s, k.key, get_bit(*k.word, k.bit))) return 0;
    return cfg_write_key_int(s, u"GRW_FIX_TB_ALIGN", static_cast<std::int32_t>((g_gr_toolbar_state >> 1) & 7u)) &&
           cfg_write_key_int(s, u"GRW_FLOAT_TB_ALIGN", get_bit(g_gr_toolbar_state, 0)) &&
           cfg_write_key_string(s, u"GRW_FONT_NAME", g_gr_font_spec.face) &&
           cfg_write_key_int(s, u"GRW_FONT_SIZE", g_gr_font_spec.size) && cfg_write_group_end(s);
}

int cfg_read_graph_window_group(LineArray lines, int* index) {
    bool tb_read = false, name_read = false, size_read = false;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"GRW_FONT_NAME")) {
            // The face field holds 49 characters; a longer name is cut.
            grp_copy_field(g_gr_font_spec.face, 49, value);
            name_read = true;
            return true;
        }
        std::int32_t v = cfg_atol(value);
        if (grp_eq(key, u"GRW_FONT_SIZE")) {
            g_gr_font_spec.size = static_cast<std::int16_t>(v);
            size_read = true;
            return true;
        }
        for (const BitKey& k : k_graph_bits) {
            if (grp_eq(key, k.key)) {
                set_bit(*k.word, k.bit, v & 1);
                if (k.bit == 31 && k.word == &g_gr_window_flags) tb_read = true;
                return true;
            }
        }
        if (grp_eq(key, u"GRW_FIX_TB_ALIGN"))
            g_gr_toolbar_state = (g_gr_toolbar_state & ~(7u << 1)) | ((static_cast<std::uint32_t>(v) & 7u) << 1);
        else if (grp_eq(key, u"GRW_FLOAT_TB_ALIGN"))
            set_bit(g_gr_toolbar_state, 0, v & 1);
        else if (grp_eq(key, u"GW_CLR_SCHEME"))
            g_opt_graph_appearance.scheme = v;
        else
            read_color(key, v, k_grwco_color_keys, GRWCO_COLOR_KEYS, &g_opt_graph_appearance);
        return true;
    });
    if (r != CFG_GROUP_END) return r;
    if (!tb_read) {
        set_bit(g_gr_window_flags, 31, true);
        set_bit(g_gr_toolbar_state, 4, false);
        g_gr_toolbar_state = (g_gr_toolbar_state & ~(7u << 1)) | (1u << 1);
        set_bit(g_gr_toolbar_state, 0, true);
    }
    if (name_read && size_read) {
        for (std::int32_t& id : g_gr_font_ids) {
            if (id >= 0 && g_hooks.font_release) g_hooks.font_release(id);
            id = -1;
        }
        if (g_hooks.font_create) {
            g_gr_font_ids[0] = g_hooks.font_create(g_gr_font_spec.face, g_gr_font_spec.size, 0);
            g_gr_font_ids[1] = g_hooks.font_create(g_gr_font_spec.face, g_gr_font_spec.size, 1);
        }
    }
    return r;
}

// ---- FCWCO_GROUP ----

namespace {
const BitKey k_fc_bits[] = {
    {u"FC_CD_CVRG", &g_fc_options, 8},
    {u"FC_DSP_TTL_CMT", &g_fc_options, 20},
    {u"FC_DSP_ECH_EXPR_IN_SEP_SYM_FC", &g_fc_options, 27},
    {u"FC_SHW_TOOLTIP_FR_FLWCHRT", &g_fc_options, 28},
    {u"FC_ALLOW_CONST_EXPR_EVAL", &g_fc_view_options, 12},
    {u"FC_PRETND_LEAD_ENT_CMT_AS_HI_VW", &g_fc_view_options, 10},
    {u"DFC_HILIT_FUN_EXPAN", &g_fc_view_options, 2},
    {u"DFC_ALLOW_SYM_TO_SHRNK", &g_fc_view_options, 3},
    {u"DFC_DSP_FUN_ON_DMND", &g_fc_view_options, 4},
    {u"DFC_DSP_HIDN_SRC_SYM", &g_fc_view_options, 5},
    {u"DFC_DSP_FUN_CALL_INDICAT", &g_fc_view_options, 6},
    {u"FC_SYNC_FLW_N_FILE", &g_fc_view_options, 7},
    {u"FC_CLOSE_DIM_OUTER_WND", &g_fc_view_options, 13},
    {u"FC_DSP_LED_ASSOCT_CMT_IN_FC", &g_fc_options, 25},
    {u"FC_DSP_GEN_CMT_IN_FC", &g_fc_options, 21},
    {u"FC_DSP_GEN_CMT_PERIOD_SPLT", &g_fc_options, 22},
    {u"FC_DSP_GEN_CMT_PATTERN", &g_fc_options, 24},
    {u"FC_ALLW_LEAD_ENT_CMT_FR_MR_EXPR", &g_fc_options, 26},
};
struct IntVar {
    const char16_t* key;
    std::int32_t* var;
};
const IntVar k_fc_ints[] = {
    {u"FC_PRNT_COMP_ID", &g_fc_print_comp_id},
    {u"FC_SYMBL_THKNS_ID", &g_fc_symbol_line_width},
    {u"FC_CONN_LN_THKNS", &g_fc_connector_line_width},
    {u"FC_PRN_SYMBL_THKNS", &g_fc_print_symbol_line_width},
    {u"FC_PRN_CONN_LN_THKNS", &g_fc_print_connector_line_width},
};
}  // namespace

int cfg_write_flowchart_window_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"FCWCO_GROUP")) return 0;
    bool ok = cfg_write_key_int(s, u"FC_STTNG_IMPLCT_ELSE", get_bit(g_fc_options, 6)) &&
              cfg_write_key_int(s, u"FC_STTNG_AUTO_CLPS", g_fc_auto_collapse) &&
              cfg_write_key_int(s, u"FC_STTNG_PRCPTV_IF", get_bit(g_fc_options, 7)) &&
              cfg_write_key_string(s, u"FC_STTNG_YES_STR", g_fc_yes_text) &&
              cfg_write_key_string(s, u"FC_STTNG_NO_STR", g_fc_no_text);
    for (const IntVar& k : k_fc_ints) ok = ok && cfg_write_key_int(s, k.key, *k.var);
    for (const BitKey& k : k_fc_bits) ok = ok && cfg_write_key_int(s, k.key, get_bit(*k.word, k.bit));
    return ok && cfg_write_key_int(s, u"FC_FONT_CURR_SZ", g_fc_font.current_size) &&
           cfg_write_key_int(s, u"FC_FONT_DEFAULT_SZ", g_fc_font.default_size) &&
           cfg_write_key_string(s, u"FC_FONT_NAME", g_fc_font.face) &&
           cfg_write_key_int(s, u"FCW_TB_PRESENT", get_bit(g_fc_window_flags, 0)) &&
           cfg_write_key_int(s, u"FCW_TB_TYPE", get_bit(g_fc_toolbar_state, 4)) &&
           cfg_write_key_int(s, u"FCW_FIX_TB_ALIGN", static_cast<std::int32_t>((g_fc_toolbar_state >> 1) & 7u)) &&
           cfg_write_key_int(s, u"FCW_FLOAT_TB_ALIGN", get_bit(g_fc_toolbar_state, 0)) &&
           cfg_write_key_int(s, u"FC_SRCH_MODE", g_fc_search_mode) &&
           cfg_write_key_string(s, u"FC_SRCH_STR", g_fc_search_text) &&
           cfg_write_key_int(s, u"FC_SRCH_CAS_SNSTV", g_fc_search_case) &&
           cfg_write_key_int(s, u"FC_SRCH_WHOLEWRD", g_fc_search_whole_word) && cfg_write_group_end(s);
}

int cfg_read_flowchart_window_group(LineArray lines, int* index) {
    bool tb_read = false;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"FC_STTNG_YES_STR")) {
            grp_copy_field(g_fc_yes_text, 15, value);
            return true;
        }
        if (grp_eq(key, u"FC_STTNG_NO_STR")) {
            grp_copy_field(g_fc_no_text, 15, value);
            return true;
        }
        if (grp_eq(key, u"FC_FONT_NAME")) {
            grp_copy_field(g_fc_pending_font.face, 49, value);
            return true;
        }
        if (grp_eq(key, u"FC_SRCH_STR")) {
            grp_copy_field(g_fc_search_text, 511, value);
            return true;
        }
        std::int32_t v = cfg_atol(value);
        if (grp_eq(key, u"FC_STTNG_IMPLCT_ELSE")) set_bit(g_fc_options, 6, (v & 0xFFFF) != 0);
        else if (grp_eq(key, u"FC_STTNG_PRCPTV_IF")) set_bit(g_fc_options, 7, (v & 0xFFFF) != 0);
        else if (grp_eq(key, u"FC_STTNG_AUTO_CLPS")) g_fc_auto_collapse = v != 0 ? 1 : 0;
        else if (grp_eq(key, u"FC_FONT_CURR_SZ")) g_fc_pending_font.current_size = v;
        else if (grp_eq(key, u"FC_FONT_DEFAULT_SZ")) g_fc_pending_font.default_size = v;
        else if (grp_eq(key, u"FCW_TB_PRESENT")) {
            set_bit(g_fc_window_flags, 0, v & 1);
            tb_read = true;
        } else if (grp_eq(key, u"FCW_TB_TYPE")) set_bit(g_fc_toolbar_state, 4, v & 1);
        else if (grp_eq(key, u"FCW_FIX_TB_ALIGN"))
            g_fc_toolbar_state = (g_fc_toolbar_state & ~(7u << 1)) | ((static_cast<std::uint32_t>(v) & 7u) << 1);
        else if (grp_eq(key, u"FCW_FLOAT_TB_ALIGN")) set_bit(g_fc_toolbar_state, 0, v & 1);
        else if (grp_eq(key, u"FC_SRCH_MODE")) g_fc_search_mode = v;
        else if (grp_eq(key, u"FC_SRCH_CAS_SNSTV")) g_fc_search_case = static_cast<std::uint8_t>(v & 1);
        else if (grp_eq(key, u"FC_SRCH_WHOLEWRD")) g_fc_search_whole_word = static_cast<std::uint8_t>(v & 1);
        else if (grp_eq(key, u"FC_CLR_SCHEME")) g_opt_flowchart_appearance.scheme = v;
        else {
            for (const IntVar& k : k_fc_ints)
                if (grp_eq(key, k.key)) {
                    *k.var = v;
                    return true;
                }
            for (const BitKey& k : k_fc_bits)
                if (grp_eq(key, k.key)) {
                    set_bit(*k.word, k.bit, v & 1);
                    return true;
                }
            read_color(key, v, k_fcwco_color_keys, FCWCO_COLOR_KEYS, &g_opt_flowchart_appearance);
        }
        return true;
    });
    if (r == CFG_GROUP_END && !tb_read) {
        set_bit(g_fc_window_flags, 0, true);
        set_bit(g_fc_toolbar_state, 4, false);
        g_fc_toolbar_state = (g_fc_toolbar_state & ~(7u << 1)) | (1u << 1);
        set_bit(g_fc_toolbar_state, 0, false);
    }
    return r;
}

int cfg_read_pwco_group(LineArray lines, int* index) {
    // The group holds nothing of use; it is read over to its end, so files
    // that carry it stay readable.
    return cfg_skip_group(lines, index);
}
