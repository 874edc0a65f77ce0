// The source-line reader: copies logical lines of a line range into the
// lexer's text buffer, joining lines at a trailing backslash and taking the
// formatter's attribute escapes out, and maps buffer offsets back to source
// lines and columns.
//
// Escapes in stored lines: a code-31 escape is four units (31 and three data
// units) and is removed into a side table; a code-30 position escape is two
// units (30 and one data unit) and becomes two blanks.
#pragma once

#include <cstdint>

#include "src_line_array.h"
#include "wintypes.h"

constexpr WCHAR CFMT_ATTR_ESCAPE = 31;
constexpr int CFMT_ATTR_ESCAPE_UNITS = 4;
constexpr WCHAR CFMT_POS_ESCAPE = 30;
constexpr int CFMT_POS_ESCAPE_UNITS = 2;

constexpr int LEX_TEXT_START = 150;       // text buffer after initialisation
constexpr int LEX_TEXT_GROW = 200;        // growth step of the text buffer
constexpr int LEX_TEXT_SHRINK_ABOVE = 350;
constexpr int LEX_MAP_START = 10;         // line map after initialisation
constexpr int LEX_MAP_GROW = 10;
constexpr int LEX_MAP_SHRINK_ABOVE = 20;

// Error ids of the reader.
constexpr int CFMT_ERR_TEXT_GROW = 12170;
constexpr int CFMT_ERR_MAP_GROW = 12171;
constexpr int CFMT_ERR_ESCAPE_GROW = 12172;
constexpr int CFMT_ERR_NO_BUFFER = 12173;
constexpr int CFMT_ERR_BAD_LINE = 12174;

// One physical line copied into the current logical line.
struct LexLineMapEntry {
    std::int32_t line;    // source line
    std::int32_t offset;  // offset in g_lex_text where its text starts
};

struct LexLineMap {
    LexLineMapEntry* entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

// A code-31 escape taken out of the current logical line.
struct CfmtRemovedEscape {
    std::int32_t offset;  // offset in g_lex_text where it stood
    std::int32_t line;    // its source line
};

// Reader state shared with the lexer (one process-wide instance).
extern const LineArray* g_lex_lines;
extern std::int32_t g_lex_line;
extern std::int32_t g_lex_line_limit;
extern WCHAR* g_lex_text;
extern std::int32_t g_lex_text_capacity;
extern LexLineMap g_lex_line_map;
// Counts every change of the text buffer and line map (fetch, reset, free):
// a reader that noted the count may reuse the buffer while it is unchanged.
extern std::uint32_t g_lex_text_serial;

// Creates the text buffer (LEX_TEXT_START) and the line map (LEX_MAP_START)
// when missing; 1 or 0.
int cfmt_reader_init();
void cfmt_reader_free();

// Copies the next logical line of the range into g_lex_text, ending with one
// line feed. Returns its length with the line feed, 0 when no line is left,
// -1 on failure (error on the thread's record).
int cfmt_next_source_line();

// Source line and column (escapes counted) of an offset in g_lex_text. The
// column is -1 and the line -1 when the buffer holds no mapped line.
void cfmt_map_stripped_position(std::int32_t offset, std::int32_t* column, std::int32_t* line);

// Escapes taken out of the current logical line (kept by the reader).
extern std::int32_t g_cfmt_removed_escapes;

// cfmt_map_stripped_position for the usual logical line, one source line with
// no escapes taken out, in line; false (nothing set) for any other.
inline bool cfmt_map_plain_position(std::int32_t offset, std::int32_t* column, std::int32_t* line) {
    if (g_lex_line_map.count != 1 || g_cfmt_removed_escapes != 0 || offset < 0) return false;
    *column = offset - g_lex_line_map.entries[0].offset;
    *line = g_lex_line_map.entries[0].line;
    return true;
}

// Offset in g_lex_text of a column of the logical line's first source line.
std::int32_t cfmt_unmap_stripped_position(std::int32_t column);

// Forgets the current logical line's map and escape table (start of a range).
void cfmt_reader_reset_line();
