// Shared steps of the line-by-line project import readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc_line_array.h"

namespace imp {

inline constexpr const char16_t* k_caption = u"Import Project Error";
inline constexpr const char16_t* k_invalid = u"Invalid project file.";
inline constexpr const char16_t* k_no_tgt = u"Unable to Import project. Dependent .tgt file not found";
inline constexpr const char16_t* k_no_mak = u"Unable to Import project. Dependent .mak file not found";

// Line i of the array (empty outside it).
std::u16string_view line(const LineArray& lines, std::int32_t i);
inline bool contains(std::u16string_view text, std::u16string_view what) {
    return text.find(what) != std::u16string_view::npos;
}

// The message box of a refused import (OK only).
void show_error(const char16_t* text);

// 1 when the path has an extension equal to `ext` (with its dot) without
// regard to case.
int has_extension(const char16_t* path, const char16_t* ext);
// The file name of a path without folder and extension ("" when none).
std::u16string file_stem(std::u16string_view path);
// The path with its extension (if any) replaced by `ext`.
std::u16string replace_extension(std::u16string_view path, std::u16string_view ext);
// The folder of a path (text before the last '/' or '\'; "" without one).
std::u16string folder_part(std::u16string_view path);
// Absolute in the project file's own terms: a leading '/' or '\', or a
// drive letter and a colon.
bool is_absolute(std::u16string_view path);
// `name` joined to `folder` (names of other environments: '\' becomes '/').
std::u16string absolute_in(std::u16string_view folder, std::u16string_view name);

// The text from `from` up to the first `close` character (or the line's end).
std::u16string_view up_to(std::u16string_view text, std::size_t from, char16_t close);
// Splits at any of the separator characters; empty pieces are kept.
std::vector<std::u16string> split(std::u16string_view text, std::u16string_view separators);

// Steps 1 to 4 of every reader: reads the file, runs the signature test and
// settles the configuration (silent mode: the stored name; interactive: the
// configuration step, then the dialog). On 1 `lines` hold the file and the
// caller releases them. On 0 the box was shown where one is due and the
// lines are released.
struct FrameSteps {
    bool (*signature)(const LineArray& lines, void* ctx);
    bool (*configurations)(const LineArray& lines, void* ctx);
};
int open_frame(const char16_t* path, std::int16_t mode, LineArray* lines, const FrameSteps& steps, void* ctx);

// Reads a second file into `lines` (encoding detected). 1 or 0.
int read_lines(const std::u16string& path, LineArray* lines);
// 1 when the file can be opened for reading.
int can_open(const std::u16string& path);

// The one configuration of formats that have no list of their own: the
// project file's name without folder and extension followed by " - Default".
// False when the path has no file name.
bool add_default_configuration(const std::u16string& path);

}  // namespace imp
