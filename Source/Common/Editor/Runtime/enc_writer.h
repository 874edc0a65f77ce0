// Encoded-text writer: the report, HTML, XML and drawing writers compose
// their lines as wide text and hand them here with an output encoding; the
// writer converts them and writes them to a stream that the caller opened in
// binary mode. The same encoding selects the byte-order mark written first.
#pragma once

#include <cstdint>
#include <cstdio>

#include "wintypes.h"

// Output encodings.
constexpr int ENC_UTF16LE = 1;  // byte-order mark FF FE
constexpr int ENC_UTF16BE = 2;  // byte-order mark FE FF
constexpr int ENC_UTF8 = 3;     // byte-order mark EF BB BF
// Any other value: the ANSI code page (a setting, Windows-1252 by default),
// without a byte-order mark; characters it cannot show are written as '?'.

// Converted bytes of one text must fit this work area (UTF-8 and ANSI); a
// UTF-16BE text holds at most half as many characters.
constexpr std::size_t ENC_WORK_BYTES = 4194304;

// Writes the byte-order mark of the encoding. 1 when written or the encoding
// has none, 0 when the write failed.
int enc_write_bom(std::FILE* stream, int encoding);

// Writes text without its terminating NUL. 1 on success (also for an empty
// text, which writes nothing); 0 when the stream is null, the conversion
// yields nothing or does not fit the work area, or the write is short (the
// stream is left where the write stopped).
int enc_write_text(std::FILE* stream, int encoding, const WCHAR* text);

// Formats value with `digits` significant digits, in plain or exponential
// notation whichever is shorter (as "%.*g" does, always with a '.'), into
// out, ended after at most capacity - 1 characters. Returns out.
WCHAR* enc_double_to_wide(double value, int digits, WCHAR* out, std::uint32_t capacity);
