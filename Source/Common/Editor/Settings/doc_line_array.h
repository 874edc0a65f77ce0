// Text lines of a file as the editor's documents hold them: the least that
// the settings readers need (a file read whole into lines, then walked line
// by line). The editor's text engine takes this over when it lands.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineRecord {
    char16_t* text;           // NUL-terminated, without its line end
    std::int32_t length;      // characters
    std::int32_t comment_col; // -1: no comment part
    std::uint32_t lex_state;
    std::uint32_t flags;
};

struct LineArray {
    LineRecord* lines;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t* line_starts;
    std::uint8_t nested_comments;
};

// Text encodings of the documents.
enum TextEncoding : std::int32_t {
    TENC_ANSI = 0,
    TENC_UTF16LE = 1,
    TENC_UTF16BE = 2,
    TENC_UTF8 = 3,
    TENC_AUTO = 4,
};

constexpr int DOC_ERR_READ_FAILED = 4251;

// Reads a whole file into `out` (zeroed first). Encoding 4 detects it by the
// byte-order mark (UTF-16LE, UTF-16BE, UTF-8; none: ANSI). CR, LF and CR LF
// end lines. A file that cannot be opened pushes 4251 and gives 0, unless
// create_if_missing is 1, which gives an empty one-line array.
int doc_read_text_file(const char16_t* path, LineArray* out, std::int16_t create_if_missing,
                       std::int32_t encoding, std::int32_t flags);
// The same from bytes in memory (no error pushed). 1, or 0 out of memory.
int doc_lines_from_bytes(const std::uint8_t* data, std::size_t size, std::int32_t encoding, LineArray* out);
// Frees the texts and the records and zeroes the array.
void doc_free_line_array(LineArray* lines);
