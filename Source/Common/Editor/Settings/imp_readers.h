// Readers of other environments' project files that work line by line.
// Each format has a tester (1 when the path's extension is the format's,
// compared without regard to case) and a reader (mode 0: interactive, the
// configuration is chosen in the "Project Configuration" dialog; any other
// value: silent, the configuration name stored with the project is used).
// A reader returns 1 when the import lists are filled, 0 when the file was
// refused, the user cancelled or a step failed. Items go to the import
// lists of imp_lists.h; what was appended before a failure stays there.
#pragma once

#include <cstdint>
#include <string>

#include "grp_history.h"

// Renesas HEW workspace ".hwp".
int prj_hew_is_project_file(const char16_t* path);
int prj_import_hew(const char16_t* path, std::int16_t mode);
// Keil uVision2 project ".Uv2".
int prj_uv2_is_project_file(const char16_t* path);
int prj_import_uv2(const char16_t* path, std::int16_t mode);
// Cosmic project ".prj".
int prj_cosmic_is_project_file(const char16_t* path);
int prj_import_cosmic(const char16_t* path, std::int16_t mode);
// CrossWorks Studio project ".hzp".
int prj_hzp_is_project_file(const char16_t* path);
int prj_import_hzp(const char16_t* path, std::int16_t mode);
// Watcom project ".wpj" with one target file ".tgt" per build target.
int prj_wpj_is_project_file(const char16_t* path);
int prj_import_wpj(const char16_t* path, std::int16_t mode);
// Tasking project ".pjt" (Codewright project file) with its make file ".mak".
int prj_pjt_is_project_file(const char16_t* path);
int prj_import_pjt(const char16_t* path, std::int16_t mode);

// The HEW workspace's fixed folders, settings of the import (their default
// values are the usual installation folders of that environment). The
// values are used as written; '\' becomes '/' when the path is imported.
struct HewImportSettings {
    std::u16string hew_dir;      // "$(HEWDIR)"
    std::u16string tc_install;   // "$(TCINSTALL)"
    std::u16string temp_dir;     // "$(TEMPDIR)"
};
extern HewImportSettings g_hew_import_settings;
// Puts the defaults back.
void hew_import_settings_reset();

// The line shared by the steps of one HEW import; 0 between imports.
extern std::int32_t g_hew_section_cursor;

// Watcom target files listed by imports (full paths, oldest first, at most
// 300); kept from one import to the next.
extern HistoryList g_wpj_target_list;

// The folder of a path: the path made absolute against the process's
// current folder, then its text before the last separator ('/' or '\');
// a path without one is given back unchanged.
void prj_folder_of_path(std::u16string* out, const char16_t* path);

// Eclipse projects: appends the files found in and below the folder of the
// project file at `path` that prj_eclipse_file_wanted accepts to the
// import's file list (hidden entries are left out).
void prj_eclipse_collect_folder_files(const char16_t* path);
// 0 for the ".project" and ".cproject" files and for files in or below a
// folder of `folder` whose name begins with a configuration name of the
// import's configuration list; else 1.
std::uint16_t prj_eclipse_file_wanted(const char16_t* file, const char16_t* folder);

// RAD Studio property groups: the conditions of the groups that define a
// configuration (at most 300, kept from one import to the next), and the
// test of whether a group belongs to the chosen configuration.
extern HistoryList g_cbproj_condition_list;
int prj_cbproj_remember_condition(const char16_t* text);
// 1 for the group of the chosen configuration (the group whose condition is
// the one that the chosen configuration's defining group sets, such as
// "'$(Cfg_1)'!=''") and for the base group "'$(Base)'!=''"; 0 for every
// other group and for every condition that holds "==" or "or".
std::uint16_t prj_cbproj_group_applies(const char16_t* condition);
