// The option words and option texts that the settings groups carry and that
// the defaults reset. The bits of each word are named by the groups' keys.
#pragma once

#include <cstdint>
#include <string>

extern std::uint32_t g_options_flags;
extern std::uint32_t g_options_flags2;
extern std::uint32_t g_options_ar_flags;
extern std::uint32_t g_ui_state_flags;
extern std::uint32_t g_editor_auto_flags;
extern std::uint32_t g_scc_flags;
extern std::int32_t g_opt_font_chooser;
// Bit 0: include subfolders (INC_SD), the value new include-path entries take.
extern std::uint32_t g_incpath_options;
// MISC_DFP: the folder inside the data path that holds the database files.
extern std::u16string g_opt_data_folder;
// MISC_SSS and MISC_SCFDFE.
extern std::u16string g_opt_misc_sss;
extern char16_t g_opt_scfdfe;

// Bits of g_options_flags by key.
enum : std::uint32_t {
    OPT_ECF_AS = 1u << 0,
    OPT_ECF_GU = 1u << 1,
    OPT_ECF_SH = 1u << 2,
    OPT_ECF_AE = 1u << 3,
    OPT_ECF_NSFI = 1u << 4,
    OPT_ECF_RAO = 1u << 5,
    OPT_ECF_DNR = 1u << 6,
    OPT_ECF_FIB = 1u << 7,
    OPT_ECF_ADS = 1u << 8,
    OPT_ECF_PADS = 1u << 9,
    OPT_ECF_OEF = 1u << 10,
    OPT_ECF_YTPU = 1u << 11,
    OPT_ECF_PMOPS = 1u << 12,
    OPT_ECF_DSOI = 1u << 13,
    OPT_ECF_OI = 1u << 14,
    OPT_ECF_TPOO = 1u << 15,
    OPT_ECF_WP = 1u << 16,
    OPT_GFL_WP = 1u << 17,
    OPT_ECF_PH = 1u << 19,
    OPT_ECF_CBK = 1u << 20,
    OPT_ECF_UNI_ENC_MRKR = 1u << 21,
    OPT_ECF_HMD = 1u << 22,
    OPT_FSP_FAP = 1u << 23,
    OPT_ECF_WRD_SEL = 1u << 24,
    OPT_FILEWINDOW_TOOLTIP = 1u << 25,
    OPT_PROMPT_MSSNG_FLS_AT_FL_PARSE = 1u << 26,
    OPT_DISP_MISSING_FILE_REPORT = 1u << 27,
    OPT_PROMPT_EXCSS_UDD_SI_AT_FL_PARSE = 1u << 28,
    OPT_ECF_WRD_MVMNT_CTRL_KY = 1u << 30,
    OPT_FLG_ENABLE_V_SPACE = 1u << 31,
};
