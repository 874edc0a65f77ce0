// What the settings library takes from the platform layer: the program's
// folders, whole-file reads, saves through a temporary file and a rename,
// the ANSI code page and file times. Kept behind this one header so the
// library reaches the platform layer in one place.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The settings folder ($XDG_CONFIG_HOME/vantrelc/), ending in '/'.
std::u16string cfg_settings_folder();
// The misc folder ($XDG_DATA_HOME/vantrelc/misc/), ending in '/'.
std::u16string cfg_misc_folder();
// Tests and the start-up may point the folders elsewhere (empty = default).
void cfg_set_folders_for_test(const std::u16string& settings, const std::u16string& misc);

// Reads a whole file. 1 read, 0 when it cannot be opened or read.
int cfg_read_file_bytes(const char16_t* path, std::vector<std::uint8_t>& out);
// Writes a whole file through a temporary file in the same folder and a
// rename, so a failed save never leaves a truncated file. 1 or 0.
int cfg_save_file_atomic(const char16_t* path, const void* data, std::size_t size);
// Appends to a file (created when missing). 1 or 0.
int cfg_append_file(const char16_t* path, const void* data, std::size_t size);
// Removes a file; 1 when it is gone afterwards.
int cfg_remove_file(const char16_t* path);
// 1 when the path names an existing regular file.
int cfg_file_exists(const char16_t* path);
// Local broken-down modification time of a file; 1 or 0.
int cfg_file_mtime_local(const char16_t* path, std::tm* out);

// ANSI code page conversions (Windows-1252 unless configured).
std::u16string cfg_ansi_to_wide(const std::string& bytes);
std::string cfg_wide_to_ansi(const std::u16string& text);
