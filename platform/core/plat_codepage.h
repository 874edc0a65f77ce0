// Code pages. The "ANSI code page" is a setting (Windows-1252 by default);
// CP_ACP in the calls below means that setting. Code pages are Windows
// numbers (1252, 932, 936, 949, 950, 1361, 1250-1258, 874, 437, 850, ...)
// converted through iconv; UTF-8 (65001) is converted here.
//
// Reading: a byte that a single-byte code page does not define becomes the
// character of the same value (as the Windows tables do for 0x81 in 1252);
// an invalid double-byte sequence becomes U+FFFD; invalid UTF-8 becomes
// U+FFFD per bad byte. Writing: a character the code page cannot show
// becomes the default character ('?' unless given). A code page that iconv
// does not know converts as Latin-1 (plat_code_page_supported tells).
// CP_OEMCP is code page 437.
#pragma once

#include <string>
#include <string_view>

#include "wintypes.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define CP_UTF16LE 1200u

// MultiByteToWideChar / WideCharToMultiByte flags (accepted; the
// conversions behave as described above whatever the flags).
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

void plat_set_ansi_code_page(UINT code_page);  // 0 returns to 1252
UINT plat_ansi_code_page();
UINT GetACP();
// True when conversions in this code page are available.
bool plat_code_page_supported(UINT code_page);

std::u16string plat_ansi_to_wide(std::string_view bytes, UINT code_page = CP_ACP);
// `lossy` (when given) is set when some character had no mapping.
std::string plat_wide_to_ansi(std::u16string_view text, UINT code_page = CP_ACP, bool* lossy = nullptr,
                              char default_char = '?');
std::u16string plat_utf8_to_wide(std::string_view bytes);
// Unpaired surrogates are written as U+FFFD.
std::string plat_wide_to_utf8(std::u16string_view text);

// True when `byte` starts a two-byte character in the code page (only the
// double-byte pages 932, 936, 949, 950 and 1361 have lead bytes).
BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte);
BOOL IsDBCSLeadByte(BYTE byte);

// Windows calling conventions: a source length of -1 means NUL-terminated
// (the terminator is converted too); a destination size of 0 asks for the
// size needed; a destination too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER. Sizes are in WCHARs for wide text, in bytes
// for multibyte text.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_bytes, LPWSTR dest,
                        int dest_chars);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_chars, LPSTR dest,
                        int dest_bytes, LPCSTR default_char, BOOL* used_default_char);
