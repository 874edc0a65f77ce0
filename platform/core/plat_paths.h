// The program's folders and path helpers. Paths are UTF-16 in the program
// and UTF-8 on disk; they are POSIX paths ('/' separators). The process's
// current folder is never changed: relative names are joined to the folder
// they are relative to.
//
// Folders (returned without a trailing '/'):
//   installation folder  the folder of the program's own executable
//   installed data       <prefix>/share/vantrelc, where <prefix> is the parent
//                        of the installation folder when that is called "bin",
//                        else the installation folder itself
//   settings folder      $XDG_CONFIG_HOME/vantrelc (default ~/.config/vantrelc)
//   misc folder          configured, else $XDG_DATA_HOME/vantrelc/misc
//   data folder          configured, else $XDG_DATA_HOME/vantrelc/data
//                        ($XDG_DATA_HOME defaults to ~/.local/share)
// The settings, misc and data folders are created on demand when asked for;
// the environment is read at each call, so tests may set it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "wintypes.h"

std::u16string plat_install_folder();
// The program's own file (module must be null, the program itself). As on
// Windows, a buffer too small receives the cut, terminated name, the result
// is `size` and GetLastError() is ERROR_INSUFFICIENT_BUFFER; else the result
// is the length without the terminator.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
std::u16string plat_install_data_folder();
std::u16string plat_settings_folder();
std::u16string plat_misc_folder();
std::u16string plat_data_folder();

// Configured folders; an empty path returns to the default.
void plat_set_install_folder(const std::u16string& path);  // tests and relocated installs
void plat_set_misc_folder(const std::u16string& path);
void plat_set_data_folder(const std::u16string& path);

// Creates the folder and its missing parents; true when it exists afterwards.
bool plat_ensure_folder(const std::u16string& path);

// `name` joined to `folder` with one '/', or `name` itself when it is
// absolute or `folder` is empty. Nothing is normalised.
std::u16string plat_path_join(std::u16string_view folder, std::u16string_view name);
// Lexical clean-up: repeated '/' and "." parts removed, ".." folded where a
// parent is named ("/.." stays "/"). The file system is not consulted.
std::u16string plat_path_normalize(std::u16string_view path);
// A path written in another environment: every '\' becomes '/'.
std::u16string plat_path_from_foreign(std::u16string_view path);
bool plat_path_is_absolute(std::u16string_view path);
// The folder part (without trailing '/'; "" when there is none) and the
// name part of a path.
std::u16string plat_path_folder(std::u16string_view path);
std::u16string plat_path_name(std::u16string_view path);

// The on-disk (UTF-8) form of a path and back. Bytes that are not UTF-8 in
// a disk name come back as U+FFFD.
std::string plat_path_to_native(std::u16string_view path);
std::u16string plat_path_from_native(std::string_view path);

bool plat_file_exists(const std::u16string& path);
bool plat_folder_exists(const std::u16string& path);

// Atomic save: the new contents go to a temporary file in the same folder,
// which is flushed to disk and renamed over the target only when everything
// was written, so a failed save never leaves a truncated file. A target that
// is a symbolic link is saved through the link; an existing target keeps its
// permission bits.
bool plat_save_file_atomic(const std::u16string& path, const void* data, std::size_t size);

// The same for writers that use a C stream: open, write to the stream,
// then commit (true when the file is in place) or abort (nothing changes).
// Both free the object; the stream must not be closed by the caller.
struct PlatAtomicFile;
PlatAtomicFile* plat_atomic_open(const std::u16string& path);
std::FILE* plat_atomic_stream(PlatAtomicFile* file);
bool plat_atomic_commit(PlatAtomicFile* file);
void plat_atomic_abort(PlatAtomicFile* file);
