// Project settings groups: INCLUDE_PATH, SOURCE_CODE_CONTROL_GROUP,
// MISC_CHAR (folders and tools), MISC_INT, GROUP_REPORT_PATH,
// IMPRT_PRJ_INFO_GRP and bts_object_size. Settings owned by other
// subsystems (source control, the import, the output window, the structure
// layout, the options) live here as plain records named for their owners.
#pragma once

#include <cstdint>
#include <string>

#include "cfg_format.h"
#include "doc_string_list.h"

constexpr int PRJ_ERR_MISC_TEXT = 4227;
constexpr int PRJ_ERR_DFP_TEXT = 4226;

// Source-control binding (project management): three ANSI texts of 260 bytes.
struct SccBinding {
    char project_name[260];
    char local_path[260];
    char aux_path[260];
    std::uint32_t state;
};
extern SccBinding g_scc_binding;

// MISC_CHAR options.
extern std::u16string g_opt_misc_dp;             // the data path
extern std::u16string g_opt_source_extensions;   // "*.c;"
extern std::u16string g_opt_header_extensions;   // "*.h;"
extern std::u16string g_opt_compiler_name;
extern std::u16string g_opt_compiler_path;
extern std::u16string g_opt_ppd_list;
extern std::int16_t g_opt_dos_83_names;
extern std::u16string g_opt_batch_file_path;
extern std::int16_t g_opt_compiler_key_flag;     // 1 after MISC_NEW_CMPILR_NAME was read
extern std::int32_t g_opt_editor_color_scheme;   // EDTR_CLR_SCHEME of older files
extern std::int32_t g_opt_format_scheme;         // EDTR_FMT_SCHEME of older files

// MISC_INT: the 4-bit state of the output window's Report tab.
extern std::uint32_t g_ow_report_state;
// GROUP_REPORT_PATH.
extern std::u16string g_project_report_path;
extern std::u16string g_static_checker_report_path;
// IMPRT_PRJ_INFO_GRP.
extern std::u16string g_import_project_path;
extern std::u16string g_import_stored_config_name;
extern std::u16string g_import_eclipse_tool_name;
extern char16_t g_import_dsp_time_stamp[260];
extern StringList g_import_project_files;
extern StringList g_import_project_definitions;
extern StringList g_import_project_include_paths;

// bts_object_size: type sizes of the structure layout.
#include "layout_sizes.h"

// Data-folder check results.
enum : int {
    DATA_FOLDER_UNUSABLE = 0,
    DATA_FOLDER_USABLE = 1,
    DATA_FOLDER_NETWORK = 8,
};

struct PrjGroupHooks {
    // Checks (and creates when missing) a data folder: 1 usable, 0 not, 8 on a network share.
    int (*check_data_folder)(const char16_t* path) = nullptr;
    // The data path a missing MISC_DP takes (default: the program's data folder).
    std::u16string (*default_data_path)() = nullptr;
    void (*set_color_scheme_versions)() = nullptr;
    void (*load_builtin_format_scheme)(int number) = nullptr;
};
PrjGroupHooks& prj_group_hooks();

// The settings file being read: its path while a project file is read (the
// folder that relative names are joined to), empty for the default settings.
void prj_set_reading_path(const char16_t* path);
const std::u16string& prj_reading_path();

// The built-in data-folder check: 8 for "//" paths, 0 for relative paths,
// paths of 260 characters or more and folders that cannot be created or
// written to, else 1 (a missing folder is created).
int prj_check_data_folder(const char16_t* path);

// A program path taken from a project file (compiler, batch file) is shown
// to the user before it is run: 1 when it may run. Paths from the user's
// own settings, or confirmed once, pass without asking.
int prj_confirm_program_path(const char16_t* path);

int cfg_write_include_path(CfgStream* s);
int cfg_write_include_path_marked(CfgStream* s);
int cfg_read_include_path(LineArray lines, int* index);
int cfg_write_scc_group(CfgStream* s);
int cfg_read_scc_group(LineArray lines, int* index);
int cfg_write_misc_char_group(CfgStream* s);
int cfg_read_misc_char_group(LineArray lines, int* index);
int cfg_write_misc_int_group(CfgStream* s);
int cfg_read_misc_int_group(LineArray lines, int* index);
int cfg_write_report_path_group(CfgStream* s);
int cfg_read_report_path_group(LineArray lines, int* index);
int cfg_write_import_info_group(CfgStream* s);
int cfg_read_import_info_group(LineArray lines, int* index);
int cfg_write_type_size_group(CfgStream* s);
int cfg_read_type_size_group(LineArray lines, int* index);
