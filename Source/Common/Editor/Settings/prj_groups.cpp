#include "prj_groups.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"
#include "grp_history.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "plat_paths.h"
#include "prj_files.h"
#include "sdp_history.h"
#include "settings_options.h"

SccBinding g_scc_binding = {};
std::u16string g_opt_misc_dp;
std::u16string g_opt_source_extensions = u"*.c;";
std::u16string g_opt_header_extensions = u"*.h;";
std::u16string g_opt_compiler_name = u"Microsoft Visual C++";
std::u16string g_opt_compiler_path = u"C:\\Program Files\\Microsoft Visual Studio\\VC98\\Bin\\cl.exe";
std::u16string g_opt_ppd_list;
std::int16_t g_opt_dos_83_names = 0;
std::u16string g_opt_batch_file_path;
std::int16_t g_opt_compiler_key_flag = 0;
std::int32_t g_opt_editor_color_scheme = 0;
std::int32_t g_opt_format_scheme = 0;
std::uint32_t g_ow_report_state = 0;
std::u16string g_project_report_path;
std::u16string g_static_checker_report_path;
std::u16string g_import_project_path;
std::u16string g_import_stored_config_name;
std::u16string g_import_eclipse_tool_name;
char16_t g_import_dsp_time_stamp[260] = {};
StringList g_import_project_files = {};
StringList g_import_project_definitions = {};
StringList g_import_project_include_paths = {};
LayoutSizes g_layout_sizes = k_layout_size_defaults;

namespace {

PrjGroupHooks g_hooks;
std::u16string g_reading_path;
std::vector<std::u16string> g_confirmed_programs;

const char16_t* const k_default_compiler_name = u"Microsoft Visual C++";
const char16_t* const k_default_compiler_path = u"C:\\Program Files\\Microsoft Visual Studio\\VC98\\Bin\\cl.exe";
const char16_t* const k_text_dp_network =
    u"The specified Data-File path is either Invalid, \nor you don't have write permissions for it. \nPlease Check "
    u"and Specify a Valid Data File Path.";
const char16_t* const k_text_dp_unusable =
    u"The specified Data-File path is either Invalid, \nor you donot have write permissions for it. \nPlease Check "
    u"and Specify a Valid Data File Path.";

void set_bit(std::uint32_t& w, int bit, bool on) {
    if (on)
        w |= 1u << bit;
    else
        w &= ~(1u << bit);
}

void to_ansi_field(char* field, const char16_t* text) {
    std::string a = cfg_wide_to_ansi(text ? std::u16string(text) : std::u16string());
    if (a.size() > 259) a.resize(259);
    std::memcpy(field, a.c_str(), a.size() + 1);
}

std::u16string with_semicolon(const char16_t* value) {
    std::u16string v = value ? value : u"";
    std::size_t end = v.size();
    while (end > 0 && (v[end - 1] == u' ' || v[end - 1] == u'\t')) --end;
    if (end == 0 || v[end - 1] != u';') v += u';';
    return v;
}

std::u16string default_data_path() {
    if (g_hooks.default_data_path) return g_hooks.default_data_path();
    return plat_data_folder();
}

int check_folder(const char16_t* path) {
    return g_hooks.check_data_folder ? g_hooks.check_data_folder(path) : prj_check_data_folder(path);
}

bool is_confirmed(const std::u16string& p) {
    return std::find(g_confirmed_programs.begin(), g_confirmed_programs.end(), p) != g_confirmed_programs.end();
}

void trust_program(const std::u16string& p) {
    if (!p.empty() && !is_confirmed(p)) g_confirmed_programs.push_back(p);
}

// MISC_DP: false fails the group; *taken tells whether the key counts as read.
bool read_data_path(const char16_t* value, bool* taken) {
    *taken = false;
    std::u16string full;
    if (!g_reading_path.empty())
        full = prj_resolve_name(g_reading_path, value);
    else if (value != nullptr && plat_path_is_absolute(plat_path_from_foreign(value)))
        full = prj_resolve_name(u"/", value);
    if (!g_reading_path.empty() && !full.empty() && full != g_opt_misc_dp) {
        // A data path from a project file is shown before folders are made in it.
        std::u16string text = u"The project file names this Data-File path:\n" + full +
                              u"\nDatabase folders will be created there. Use this path?";
        if (MessageBoxW(nullptr, text.c_str(), u"Project Management", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
            return true;  // declined: the key counts as missing
    }
    int code = full.empty() ? DATA_FOLDER_UNUSABLE : check_folder(full.c_str());
    if (code == DATA_FOLDER_USABLE) {
        g_opt_misc_dp = full;
        *taken = true;
        return true;
    }
    MessageBoxW(nullptr, code == DATA_FOLDER_NETWORK ? k_text_dp_network : k_text_dp_unusable, u"Error",
                MB_OK | MB_ICONERROR);
    cfg_open_data_path_dialog();
    if (err_raised()) {
        err_fail(PRJ_ERR_MISC_TEXT);
        return false;
    }
    // Without a dialog the data path stays as it was (the default when none).
    *taken = !g_opt_misc_dp.empty();
    return true;
}

}  // namespace

PrjGroupHooks& prj_group_hooks() { return g_hooks; }

void prj_set_reading_path(const char16_t* path) { g_reading_path = path ? path : u""; }
const std::u16string& prj_reading_path() { return g_reading_path; }

int prj_check_data_folder(const char16_t* path) {
    std::u16string p = path ? path : u"";
    if (p.size() >= 2 && p[0] == u'/' && p[1] == u'/') return DATA_FOLDER_NETWORK;
    if (p.empty() || p.size() >= PRJ_PATH_CHARS || !plat_path_is_absolute(p)) return DATA_FOLDER_UNUSABLE;
    if (!plat_ensure_folder(p)) return DATA_FOLDER_UNUSABLE;
    std::u16string probe = plat_path_join(p, u".vantrelc_write_test");
    std::string native = plat_path_to_native(probe);
    {
        std::ofstream f(native, std::ios::binary);
        if (!f) return DATA_FOLDER_UNUSABLE;
        f << 'x';
        if (!f) return DATA_FOLDER_UNUSABLE;
    }
    std::error_code ec;
    std::filesystem::remove(native, ec);
    return DATA_FOLDER_USABLE;
}

int prj_confirm_program_path(const char16_t* path) {
    std::u16string p = path ? path : u"";
    if (p.empty()) return 0;
    if (is_confirmed(p)) return 1;
    std::u16string text = u"The project file names this program:\n" + p + u"\nRun it?";
    if (MessageBoxW(nullptr, text.c_str(), u"Project Management", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return 0;
    trust_program(p);
    return 1;
}

// ---- INCLUDE_PATH ----

int cfg_write_include_path(CfgStream* s) {
    if (!cfg_write_group_start(s, u"INCLUDE_PATH")) return 0;
    for (int i = 0; i < g_include_path_count; ++i)
        if (g_include_paths[i].path[0] != 0 && !cfg_write_key_string(s, u"PATH", g_include_paths[i].path)) return 0;
    return cfg_write_key_int(s, u"INC_SD", static_cast<std::int32_t>(g_incpath_options & 1u)) && cfg_write_group_end(s);
}

int cfg_write_include_path_marked(CfgStream* s) {
    if (!cfg_write_group_start(s, u"INCLUDE_PATH")) return 0;
    for (int i = 0; i < g_include_path_count; ++i) {
        IncludePathEntry& e = g_include_paths[i];
        if (e.flags & INCPATH_F_LEFT_OUT) {
            e.flags &= ~INCPATH_F_LEFT_OUT;
            continue;
        }
        if (e.path[0] != 0 && !cfg_write_key_string(s, u"PATH", e.path)) return 0;
    }
    return cfg_write_key_int(s, u"INC_SD", static_cast<std::int32_t>(g_incpath_options & 1u)) && cfg_write_group_end(s);
}

int cfg_read_include_path(LineArray lines, int* index) {
    IncPathHooks& ih = incpath_hooks();
    if (ih.thread_stop) ih.thread_stop();
    HistoryList paths{};
    bool sd_seen = false;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_SKIPPED, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"PATH")) {
            std::u16string p = plat_path_from_foreign(value);
            if (!plat_path_is_absolute(p)) {
                // Relative folders are joined to the project's folder; one
                // that cannot be joined is refused.
                p = g_reading_path.empty() ? std::u16string() : prj_resolve_name(g_reading_path, p.c_str());
                if (p.empty()) return true;
            }
            hist_add(&paths, p.c_str(), INCPATH_MAX, 1, 0);
            err_reset();
        } else if (grp_eq(key, u"INC_SD")) {
            std::int32_t v = cfg_atol(value);
            if (v == 0 || v == 1) {
                g_incpath_options = (g_incpath_options & ~1u) | static_cast<std::uint32_t>(v);
                if (v == 1) {
                    IncPathLockGuard lock;
                    for (int i = 0; i < g_include_path_count; ++i) g_include_paths[i].include_subfolders = 1;
                }
            } else {
                g_incpath_options |= 1u;
            }
            sd_seen = true;
        }
        return true;
    });
    if (r == CFG_GROUP_END) {
        if (!sd_seen) g_incpath_options |= 1u;
        {
            IncPathLockGuard lock;
            for (int i = 0; i < paths.count; ++i) incpath_add_path(hist_at(&paths, i));
        }
        hist_free(&paths);
        if (ih.thread_running && ih.thread_running() && ih.thread_stop) ih.thread_stop();
        incpath_start_rule();
    }
    hist_free(&paths);
    return r;
}

// ---- SOURCE_CODE_CONTROL_GROUP ----

namespace {
const char16_t* const k_scc_flags[7] = {u"FLG_LTST_FL",  u"FLG_EDT_CHKOUT",    u"FLG_CHKIN",          u"FLG_ADD",
                                        u"FLG_CHKOUT",   u"FLG_FRGT_MDFD_LNS", u"FLG_RFRSH_ON_RELOAD"};
}

int cfg_write_scc_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"SOURCE_CODE_CONTROL_GROUP") ||
        !cfg_write_key_string(s, u"PRJ_NAME", cfg_ansi_to_wide(g_scc_binding.project_name).c_str()) ||
        !cfg_write_key_string(s, u"LCL_PATH", cfg_ansi_to_wide(g_scc_binding.local_path).c_str()) ||
        !cfg_write_key_string(s, u"AUXLRY_PATH", cfg_ansi_to_wide(g_scc_binding.aux_path).c_str()))
        return 0;
    for (int i = 0; i < 7; ++i)
        if (!cfg_write_key_int(s, k_scc_flags[i], static_cast<std::int32_t>((g_scc_flags >> i) & 1u))) return 0;
    return cfg_write_group_end(s);
}

int cfg_read_scc_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_SKIPPED, [](const char16_t* key, const char16_t* value) {
        char* field = grp_eq(key, u"PRJ_NAME")      ? g_scc_binding.project_name
                      : grp_eq(key, u"LCL_PATH")    ? g_scc_binding.local_path
                      : grp_eq(key, u"AUXLRY_PATH") ? g_scc_binding.aux_path
                                                    : nullptr;
        if (field != nullptr) {
            if (*value != 0) to_ansi_field(field, value);
            return true;
        }
        for (int i = 0; i < 7; ++i)
            if (grp_eq(key, k_scc_flags[i])) set_bit(g_scc_flags, i, cfg_atol(value) == 1);
        return true;
    });
}

// ---- MISC_CHAR ----

int cfg_write_misc_char_group(CfgStream* s) {
    char16_t scfdfe[2] = {g_opt_scfdfe, 0};
    return cfg_write_group_start(s, u"MISC_CHAR") && cfg_write_key_string(s, u"MISC_DFP", g_opt_data_folder.c_str()) &&
           cfg_write_key_string(s, u"MISC_SCFDFE", scfdfe) &&
           cfg_write_key_string(s, u"MISC_SSS", g_opt_misc_sss.c_str()) &&
           cfg_write_key_string(s, u"MISC_DP", g_opt_misc_dp.c_str()) &&
           cfg_write_key_string(s, u"MISC_SRC_FL_TYPE", g_opt_source_extensions.c_str()) &&
           cfg_write_key_string(s, u"MISC_HDR_FL_TYPE", g_opt_header_extensions.c_str()) &&
           cfg_write_key_string(s, u"MISC_NEW_CMPILR_NAME", g_opt_compiler_name.c_str()) &&
           cfg_write_key_string(s, u"MISC_CMPILR_PATH", g_opt_compiler_path.c_str()) &&
           cfg_write_key_string(s, u"MISC_PPD_LIST", g_opt_ppd_list.c_str()) &&
           cfg_write_key_int(s, u"MISC_DOS_83_FORMAT_FRCMPL", g_opt_dos_83_names) &&
           cfg_write_key_string(s, u"BATCH_FILE_PATH", g_opt_batch_file_path.c_str()) && cfg_write_group_end(s);
}

int cfg_read_misc_char_group(LineArray lines, int* index) {
    bool sss = false, dfp = false, scfdfe = false, dp = false, src = false, hdr = false;
    bool memory_failed = false;
    const bool own_settings = g_reading_path.empty();
    int r;
    try {
        r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
            if (grp_eq(key, u"MISC_SSS")) {
                g_opt_misc_sss = value;
                sss = true;
            } else if (grp_eq(key, u"MISC_NEW_CMPILR_NAME")) {
                g_opt_compiler_name = value;
                g_opt_compiler_key_flag = 1;
            } else if (grp_eq(key, u"MISC_CMPILR_NAME")) {
                g_opt_compiler_name = value;
                g_opt_compiler_key_flag = 0;
            } else if (grp_eq(key, u"MISC_CMPILR_PATH")) {
                g_opt_compiler_path = value;
                if (own_settings) trust_program(g_opt_compiler_path);
            } else if (grp_eq(key, u"MISC_PPD_LIST")) {
                g_opt_ppd_list = value;
            } else if (grp_eq(key, u"BATCH_FILE_PATH")) {
                g_opt_batch_file_path = value;
                if (own_settings) trust_program(g_opt_batch_file_path);
            } else if (grp_eq(key, u"MISC_DP")) {
                bool taken = false;
                if (!read_data_path(value, &taken)) return false;
                dp = dp || taken;
            } else if (grp_eq(key, u"MISC_DFP")) {
                g_opt_data_folder = u"ZA_ZIDI$";
                dfp = true;
            } else if (grp_eq(key, u"MISC_SCFDFE")) {
                if (*value != 0) g_opt_scfdfe = value[0];
                scfdfe = true;
            } else if (grp_eq(key, u"MISC_SRC_FL_TYPE")) {
                g_opt_source_extensions = with_semicolon(value);
                src = true;
            } else if (grp_eq(key, u"MISC_HDR_FL_TYPE")) {
                g_opt_header_extensions = with_semicolon(value);
                hdr = true;
            } else if (grp_eq(key, u"MISC_DOS_83_FORMAT_FRCMPL")) {
                g_opt_dos_83_names = static_cast<std::int16_t>(cfg_atol(value));
            } else if (grp_eq(key, u"EDTR_CLR_SCHEME")) {
                g_opt_editor_color_scheme = cfg_atol(value);
                if (g_opt_editor_color_scheme < 7 && g_hooks.set_color_scheme_versions) g_hooks.set_color_scheme_versions();
            } else if (grp_eq(key, u"EDTR_FMT_SCHEME")) {
                g_opt_format_scheme = cfg_atol(value);
                if (g_opt_format_scheme < 5 && g_hooks.load_builtin_format_scheme)
                    g_hooks.load_builtin_format_scheme(g_opt_format_scheme);
            }
            return true;
        });
        if (r == CFG_GROUP_END) {
            if (!sss) g_opt_misc_sss.clear();
            if (!dfp) g_opt_data_folder = u"ZA_ZIDI$";
            if (!scfdfe) g_opt_scfdfe = u'$';
            if (!dp) {
                std::u16string d = default_data_path();
                if (check_folder(d.c_str()) == DATA_FOLDER_NETWORK) d = plat_data_folder();
                g_opt_misc_dp = d;
            }
            if (!src) g_opt_source_extensions = u"*.c;";
            if (!hdr) g_opt_header_extensions = u"*.h;";
            if (g_opt_compiler_key_flag == 0) {
                g_opt_compiler_name = k_default_compiler_name;
                g_opt_compiler_path = k_default_compiler_path;
                trust_program(g_opt_compiler_path);
            }
        }
    } catch (const std::bad_alloc&) {
        memory_failed = true;
        r = 0;
    }
    if (memory_failed) err_fail(PRJ_ERR_MISC_TEXT);
    return r;
}

// ---- MISC_INT ----

int cfg_write_misc_int_group(CfgStream* s) {
    return cfg_write_group_start(s, u"MISC_INT") &&
           cfg_write_key_int(s, u"OW_RFT", static_cast<std::int32_t>(g_ow_report_state & 0xFu)) &&
           cfg_write_group_end(s);
}

int cfg_read_misc_int_group(LineArray lines, int* index) {
    bool seen = false;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"OW_RFT")) {
            g_ow_report_state = static_cast<std::uint32_t>(cfg_atol(value)) & 0xFu;
            seen = true;
        }
        return true;
    });
    if (r == CFG_GROUP_END && !seen) g_ow_report_state = 0;
    return r;
}

// ---- GROUP_REPORT_PATH ----

int cfg_write_report_path_group(CfgStream* s) {
    return cfg_write_group_start(s, u"GROUP_REPORT_PATH") &&
           cfg_write_key_string(s, u"PRJ_REP_FL", g_project_report_path.c_str()) &&
           cfg_write_key_string(s, u"STATICCHECKER_REP_FL", g_static_checker_report_path.c_str()) &&
           cfg_write_group_end(s);
}

int cfg_read_report_path_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_SKIPPED, [](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"PRJ_REP_FL")) {
            g_project_report_path = std::u16string(value).substr(0, 259);
        } else if (grp_eq(key, u"STATICCHECKER_REP_FL")) {
            g_static_checker_report_path = value;
        }
        return true;
    });
}

// ---- IMPRT_PRJ_INFO_GRP ----

int cfg_write_import_info_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"IMPRT_PRJ_INFO_GRP")) return 0;
    if (prj_project_path() != nullptr && !g_import_project_path.empty()) {
        if (!cfg_write_key_string(s, u"IMPRT_PRJ_FL", g_import_project_path.c_str()) ||
            !cfg_write_key_string(s, u"IMPRT_PRJ_CURR_CONFG", g_import_stored_config_name.c_str()) ||
            !cfg_write_key_string(s, u"IMPRT_ECLIPSE_TOOL_NAME", g_import_eclipse_tool_name.c_str()) ||
            !cfg_write_key_string(s, u"IMPRT_DSP_TIME_STAMP", g_import_dsp_time_stamp) ||
            !cfg_write_key_int(s, u"IMPRT_DO_NOT_SHW_DLG", static_cast<std::int32_t>((g_options_flags2 >> 4) & 1u)))
            return 0;
        struct Sub {
            const char16_t* name;
            const char16_t* key;
            const StringList* list;
        } subs[3] = {{u"IMPRT_PRJ_FILE_SUB_GRP", u"FILE_NAME", &g_import_project_files},
                     {u"IMPRT_PRJ_PPD_SUB_GRP", u"MISC_PPD_LIST", &g_import_project_definitions},
                     {u"IMPRT_PRJ_INC_PATH_SUB_GRP", u"PATH", &g_import_project_include_paths}};
        for (const Sub& sub : subs) {
            if (!cfg_write_line(s, u"@", g_cfg_markers[CFG_M_SUB_GROUP_START], sub.name)) return 0;
            for (int i = 0; i < sub.list->count; ++i)
                if (!cfg_write_key_string(s, sub.key, strlist_at(sub.list, i))) return 0;
            if (!cfg_write_line(s, u"@", g_cfg_markers[CFG_M_SUB_GROUP_END], nullptr)) return 0;
        }
    }
    return cfg_write_group_end(s);
}

int cfg_read_import_info_group(LineArray lines, int* index) {
    bool lists_replaced = false;
    for (;;) {
        int kind = grp_next_line(lines, index);
        switch (kind) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY: continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            case CFG_LINE_KEY: {
                const char16_t* key = g_cfg_line.key;
                const char16_t* value = g_cfg_line.value;
                if (value == nullptr) continue;
                if (grp_eq(key, u"IMPRT_PRJ_FL")) g_import_project_path = value;
                else if (grp_eq(key, u"IMPRT_PRJ_CURR_CONFG")) g_import_stored_config_name = value;
                else if (grp_eq(key, u"IMPRT_ECLIPSE_TOOL_NAME")) g_import_eclipse_tool_name = value;
                else if (grp_eq(key, u"IMPRT_DSP_TIME_STAMP")) grp_copy_field(g_import_dsp_time_stamp, 259, value);
                else if (grp_eq(key, u"IMPRT_DO_NOT_SHW_DLG")) set_bit(g_options_flags2, 4, cfg_atol(value) & 1);
                continue;
            }
            case CFG_LINE_ENTITY: {
                bool known = grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_SUB_GROUP_START]) &&
                             (grp_eq(g_cfg_line.value, u"IMPRT_PRJ_FILE_SUB_GRP") ||
                              grp_eq(g_cfg_line.value, u"IMPRT_PRJ_PPD_SUB_GRP") ||
                              grp_eq(g_cfg_line.value, u"IMPRT_PRJ_INC_PATH_SUB_GRP"));
                if (!known) continue;
                if (!lists_replaced) {
                    // A file that carries the lists replaces those of the project read before.
                    strlist_free(&g_import_project_files);
                    strlist_free(&g_import_project_definitions);
                    strlist_free(&g_import_project_include_paths);
                    lists_replaced = true;
                }
                for (;;) {
                    int k = grp_next_line(lines, index);
                    if (k == CFG_LINE_COMMENT || k == CFG_LINE_EMPTY) continue;
                    if (k != CFG_LINE_KEY) {
                        if (k == CFG_LINE_ENTITY && cfg_group_end_kind() == CFG_SUB_GROUP_END) break;
                        return 0;
                    }
                    if (g_cfg_line.value == nullptr) continue;
                    StringList* list = grp_eq_ascii_nocase(g_cfg_line.key, u"FILE_NAME")       ? &g_import_project_files
                                       : grp_eq_ascii_nocase(g_cfg_line.key, u"MISC_PPD_LIST") ? &g_import_project_definitions
                                       : grp_eq_ascii_nocase(g_cfg_line.key, u"PATH") ? &g_import_project_include_paths
                                                                                        : nullptr;
                    if (list != nullptr && !strlist_append(list, g_cfg_line.value)) return 0;
                }
                continue;
            }
            default: return 0;
        }
    }
}

// ---- bts_object_size ----

namespace {
struct SizeKey {
    const char16_t* key;
    std::int32_t LayoutSizes::*field;
};
const SizeKey k_sizes[] = {
    {u"BTS_CHAR", &LayoutSizes::char_size},           {u"BTS_SHORT_INT", &LayoutSizes::short_size},
    {u"BTS_INT", &LayoutSizes::int_size},             {u"BTS_LONG_INT", &LayoutSizes::long_size},
    {u"BTS_FLOAT", &LayoutSizes::float_size},         {u"BTS_DOUBLE", &LayoutSizes::double_size},
    {u"BTS_LONG_DOUBLE", &LayoutSizes::long_double_size}, {u"BTS_WORD_SIZE", &LayoutSizes::word},
};
}  // namespace

int cfg_write_type_size_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"bts_object_size")) return 0;
    for (const SizeKey& k : k_sizes)
        if (!cfg_write_key_int(s, k.key, g_layout_sizes.*k.field)) return 0;
    return cfg_write_key_int(s, u"BTS_IGNORE_PACKING_PRAGMAS", g_layout_sizes.ignore_pack_pragmas) &&
           cfg_write_group_end(s);
}

int cfg_read_type_size_group(LineArray lines, int* index) {
    return grp_read_flat(lines, index, GRP_NOVALUE_PASSED, [](const char16_t* key, const char16_t* value) {
        std::int32_t v = cfg_atol(value);
        for (const SizeKey& k : k_sizes)
            if (grp_eq(key, k.key)) g_layout_sizes.*k.field = v;
        if (grp_eq(key, u"BTS_IGNORE_PACKING_PRAGMAS")) g_layout_sizes.ignore_pack_pragmas = static_cast<std::uint16_t>(v);
        return true;
    });
}
