// The values that the program keeps in its registry key for the data-file
// cleaner: the data-file version and identification texts, the names of
// the data folders and the list of data paths that have been used.
//
// Key: HKEY_LOCAL_MACHINE "Software\Zib Hulm\Vantrel\C". Values: "Version",
// "File Identification", "DFPDirName" (names each followed by ";"),
// "Path List Size" (REG_DWORD, at most 80) and "Path #1", "Path #2", ...
// The first run after an installation is told by the value "Executed"
// (REG_DWORD 1 once the first-run values are written) and by a "Version"
// that differs from this build's.
#pragma once

#include <cstdint>

#include "plat_registry.h"

constexpr const char16_t* k_frv_key = u"Software\\Zib Hulm\\Vantrel\\C";
constexpr std::int32_t FRV_PATH_LIST_MAX = 80;

// 1 at start; 0 once the key could not be opened at start-up, which turns
// every later write of these values off for the session.
extern std::uint16_t g_registry_enabled;

// Start-up: records the first-run values (version, identification, the
// current data-folder name and data path) unless they are already there.
// 0 when the key cannot be opened (the values are then off), else 1.
int reg_record_first_run();
// Adds a data path to the numbered list unless present. Blanks at both ends
// of `path` are removed in place. `key` null: the key is opened here and
// closed again. 0 when the values are off or the key cannot be opened.
std::uint16_t reg_record_data_path(char16_t* path, HKEY key);
// Looks a path up in the list: 1 when it is there, or when the list is full
// (the user is told to run the cleaner), else 0 with the number to write it
// under (`slot` + 1) and the new size.
std::uint16_t reg_find_data_path(HKEY key, const char16_t* path, std::int32_t* slot, std::int32_t* new_count);
// Adds a folder name to "DFPDirName" unless present; an empty name gives 0.
std::uint16_t reg_record_data_folder_name(HKEY key, const char16_t* name);
