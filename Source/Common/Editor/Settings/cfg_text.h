// Small text helpers of the settings library: UTF-16 <-> UTF-8 for file
// names, decimal reading as the settings readers do it, and the case fold
// used for file and folder names.
#pragma once

#include <cstdint>
#include <string>

// UTF-16 text to UTF-8 (lone surrogates become U+FFFD).
std::string cfg_to_utf8(const char16_t* text);
std::string cfg_to_utf8(const std::u16string& text);
// UTF-8 text to UTF-16 (invalid bytes become U+FFFD).
std::u16string cfg_from_utf8(const std::string& text);

// Length of a NUL-terminated wide text (0 for null).
std::size_t cfg_wlen(const char16_t* text);

// Reads a decimal integer as the settings readers do: leading white space,
// an optional sign, digits; anything after the digits is ignored; no digits
// give 0; values beyond the 32-bit range are clamped to it.
std::int32_t cfg_atol(const char16_t* text);

// Case fold of one UTF-16 unit for file names: ASCII and Latin-1 letters.
char16_t cfg_fold_char(char16_t c);
// Folds a text in place.
void cfg_fold_in_place(char16_t* text);
// Compares two texts without regard to case (<0, 0, >0).
int cfg_compare_nocase(const char16_t* a, const char16_t* b);
bool cfg_equal_nocase(const std::u16string& a, const std::u16string& b);

// Converts `\` to `/` in place (paths of other environments).
void cfg_to_posix_separators(std::u16string& path);
