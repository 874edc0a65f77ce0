#include "grp_flags.h"

#include <new>

#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"
#include "settings_options.h"

std::uint32_t g_search_options = 0;
std::int16_t g_search_mode = 2;
std::u16string g_search_texts[3];

namespace {

enum Rule { LOW_BIT, ZERO_UNLESS_ONE, ONE_UNLESS_ZERO, TWO_BITS, WHOLE };

struct FlagKey {
    const char16_t* key;
    std::uint32_t* word;
    int bit;
    Rule rule;
};

std::uint32_t* const F = &g_options_flags;
std::uint32_t* const F2 = &g_options_flags2;
std::uint32_t* const AR = &g_options_ar_flags;
std::uint32_t* const UI = &g_ui_state_flags;

const FlagKey k_flg[] = {
    {u"ECF_AE", F, 3, ZERO_UNLESS_ONE},
    {u"ECF_ADS", F, 8, ONE_UNLESS_ZERO},
    {u"ECF_AS", F, 0, ZERO_UNLESS_ONE},
    {u"AR_BLK", AR, 1, ONE_UNLESS_ZERO},
    {u"AR_BM", AR, 9, ONE_UNLESS_ZERO},
    {u"AR_CMT", AR, 0, LOW_BIT},
    {u"AR_CEO", AR, 11, LOW_BIT},
    {u"AR_CEA4", AR, 10, LOW_BIT},
    {u"AR_CRSS", AR, 13, LOW_BIT},
    {u"ECF_DSOI", F, 13, LOW_BIT},
    {u"ECF_DNR", F, 6, LOW_BIT},
    {u"AR_FSS", AR, 12, ONE_UNLESS_ZERO},
    {u"ECF_FIB", F, 7, LOW_BIT},
    {u"ECF_GU", F, 1, LOW_BIT},
    {u"AR_MEM1", AR, 8, ONE_UNLESS_ZERO},
    {u"AR_MEM3", AR, 3, ONE_UNLESS_ZERO},
    {u"FO_ATF", AR, 14, ONE_UNLESS_ZERO},
    {u"ADD_HINC", AR, 15, ONE_UNLESS_ZERO},
    {u"ECF_NSFI", F, 4, LOW_BIT},
    {u"ECF_OEF", F, 10, LOW_BIT},
    {u"ECF_OI", F, 14, LOW_BIT},
    {u"ECF_PMOPS", F, 12, LOW_BIT},
    {u"AR_PNS", AR, 4, ONE_UNLESS_ZERO},
    {u"AR_PPS", AR, 2, ONE_UNLESS_ZERO},
    {u"ECF_PADS", F, 9, LOW_BIT},
    {u"ECF_RAO", F, 5, LOW_BIT},
    {u"AR_SNM", AR, 7, LOW_BIT},
    {u"AR_SS", AR, 5, ONE_UNLESS_ZERO},
    {u"ECF_SH", F, 2, LOW_BIT},
    {u"ECF_TPOO", F, 15, LOW_BIT},
    {u"ECF_WP", F, 16, ONE_UNLESS_ZERO},
    {u"FLW_LN_NO_MRGN_PRSNT", UI, 4, ONE_UNLESS_ZERO},
    {u"ECF_YTPU", F, 11, LOW_BIT},
    {u"ECF_PH", F, 19, LOW_BIT},
    {u"ECF_CBK", F, 20, LOW_BIT},
    {u"ECF_UNI_ENC_MRKR", F, 21, LOW_BIT},
    {u"ECF_HMD", F, 22, LOW_BIT},
    {u"ECF_WRD_SEL", F, 24, LOW_BIT},
    {u"FILEWINDOW_TOOLTIP", F, 25, LOW_BIT},
    {u"FILEWINDOW_HSCROLL", UI, 5, LOW_BIT},
    {u"FILEWINDOW_SELMARGIN", UI, 6, LOW_BIT},
    {u"PROMPT_MSSNG_FLS_AT_FL_PARSE", F, 26, LOW_BIT},
    {u"PROMPT_EXCSS_UDD_SI_AT_FL_PARSE", F, 28, LOW_BIT},
    {u"SHOW_FLDLVL_MRGN", F2, 2, LOW_BIT},
    {u"ECF_WRD_MVMNT_CTRL_KY", F, 30, LOW_BIT},
    {u"FLG_ENABLE_V_SPACE", F, 31, LOW_BIT},
    {u"FLG_LOCK_SHARING", F2, 6, LOW_BIT},
    {u"FLG_SHW_FULL_SNTNC_IN_GREP", F2, 0, LOW_BIT},
    {u"GFL_WP", F, 17, ONE_UNLESS_ZERO},
    {u"FSP_FAP", F, 23, LOW_BIT},
    {u"AUTOMATIC_PROB_TKN_WND", F2, 7, LOW_BIT},
    {u"FAFC_PF", UI, 7, TWO_BITS},
    {u"FO_SYNC", UI, 9, LOW_BIT},
};

std::uint32_t* const EA = &g_editor_auto_flags;
const FlagKey k_custom[] = {
    {u"AUTO_CMID", EA, 0, LOW_BIT},  {u"AUTO_PARM", EA, 1, LOW_BIT},        {u"AUTO_WRN", EA, 2, LOW_BIT},
    {u"EXP_CP", EA, 5, LOW_BIT},     {u"DISP_IDFR", EA, 3, LOW_BIT},        {u"DISP_IDFR_TST_MD", EA, 4, LOW_BIT},
    {u"DISP_MISSING_FILE_REPORT", F, 27, LOW_BIT},
};

std::uint32_t* const SO = &g_search_options;
const FlagKey k_grep[] = {
    {u"GR_APP", SO, 9, ZERO_UNLESS_ONE}, {u"GR_TAB", SO, 20, ZERO_UNLESS_ONE}, {u"GR_CS", SO, 4, ZERO_UNLESS_ONE},
    {u"GR_FO", SO, 1, ZERO_UNLESS_ONE},  {u"GR_HI", SO, 19, ZERO_UNLESS_ONE}, {u"GR_LS", SO, 8, ZERO_UNLESS_ONE},
    {u"GR_OP", SO, 3, ZERO_UNLESS_ONE},  {u"GR_RE", SO, 2, ZERO_UNLESS_ONE},  {u"GR_OS", SO, 17, ZERO_UNLESS_ONE},
    {u"GR_OM", SO, 18, ZERO_UNLESS_ONE}, {u"GR_SD", SO, 6, ZERO_UNLESS_ONE},  {u"GR_WW", SO, 5, ZERO_UNLESS_ONE},
};
const char16_t* const k_grep_texts[3] = {u"GR_SPS", u"GR_RPS", u"GR_TFPS"};

void apply(const FlagKey& k, std::int32_t v) {
    std::uint32_t& w = *k.word;
    if (k.rule == TWO_BITS) {
        w = (w & ~(3u << k.bit)) | ((static_cast<std::uint32_t>(v) & 3u) << k.bit);
        return;
    }
    bool on = false;
    switch (k.rule) {
        case LOW_BIT: on = (v & 1) != 0; break;
        case ZERO_UNLESS_ONE: on = v == 1; break;
        case ONE_UNLESS_ZERO: on = v != 0; break;
        default: break;
    }
    if (on)
        w |= 1u << k.bit;
    else
        w &= ~(1u << k.bit);
}

std::int32_t value_of(const FlagKey& k) {
    if (k.rule == TWO_BITS) return static_cast<std::int32_t>((*k.word >> k.bit) & 3u);
    return static_cast<std::int32_t>((*k.word >> k.bit) & 1u);
}

template <std::size_t N>
int write_keys(CfgStream* s, const FlagKey (&keys)[N]) {
    for (const FlagKey& k : keys)
        if (!cfg_write_key_int(s, k.key, value_of(k))) return 0;
    return 1;
}

template <std::size_t N>
bool apply_key(const FlagKey (&keys)[N], const char16_t* key, const char16_t* value) {
    for (const FlagKey& k : keys) {
        if (grp_eq(key, k.key)) {
            apply(k, cfg_atol(value));
            return true;
        }
    }
    return false;
}

}  // namespace

int cfg_write_flag_group(CfgStream* s) {
    return cfg_write_group_start(s, u"FLG_GROUP") && write_keys(s, k_flg) &&
           cfg_write_key_int(s, u"FONT_CHOOSER", g_opt_font_chooser) && cfg_write_group_end(s);
}

int cfg_read_flag_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [](const char16_t* key, const char16_t* value) {
        if (!apply_key(k_flg, key, value) && grp_eq(key, u"FONT_CHOOSER")) g_opt_font_chooser = cfg_atol(value);
        return true;
    });
}

int cfg_write_custom_edit_group(CfgStream* s) {
    return cfg_write_group_start(s, u"CUSTM_EDIT_GROUP") && write_keys(s, k_custom) && cfg_write_group_end(s);
}

int cfg_read_custom_edit_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_PASSED, [](const char16_t* key, const char16_t* value) {
        apply_key(k_custom, key, value);
        return true;
    });
}

int cfg_write_grep_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"GREP_GROUP")) return 0;
    for (int i = 0; i < 3; ++i)
        if (!cfg_write_key_string(s, k_grep_texts[i], g_search_texts[i].c_str())) return 0;
    return write_keys(s, k_grep) && cfg_write_key_int(s, u"GR_ST", g_search_mode) && cfg_write_group_end(s);
}

int cfg_read_grep_group(LineArray lines, int* index) {
    bool seen[3] = {false, false, false};
    bool memory_failed = false;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        for (int i = 0; i < 3; ++i) {
            if (grp_eq(key, k_grep_texts[i])) {
                try {
                    g_search_texts[i] = value;
                } catch (const std::bad_alloc&) {
                    memory_failed = true;
                    return false;
                }
                seen[i] = true;
                return true;
            }
        }
        if (!apply_key(k_grep, key, value) && grp_eq(key, u"GR_ST"))
            g_search_mode = static_cast<std::int16_t>(cfg_atol(value));
        return true;
    });
    if (memory_failed) {
        err_fail(GREP_ERR_NO_MEMORY);
        return 0;
    }
    if (r == CFG_GROUP_END)
        for (int i = 0; i < 3; ++i)
            if (!seen[i]) g_search_texts[i].clear();
    return r;
}
