// Statement indentation of the current file, measured from the white space
// that begins a statement's line or derived from the previous statement by
// the kinds of the two (a brace after a header, a case label, an else after a
// closing brace, a member of a structure list, ...).
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

// A width (characters in a fixed-pitch layout, pixels otherwise) and a level.
struct Indent {
    std::int32_t width;
    std::int32_t level;
};

// The formatter's layout state of a file that the indentation reads.
struct IndentSettings {
    bool fixed_pitch = true;
    int indent_size = 4;          // characters
    int brace_indent = 0;         // characters
    int member_indent_count = 1;  // units of the member indent
    std::uint32_t format_word = 0;   // 0x100 indent directives, 0x1000 brace indent, 0x8000 none after a function header
    std::uint32_t option_word = 0;   // 0x100 the while of a do is not measured after its brace
    int char_width = 1;           // pixels of one character (1 in a fixed-pitch layout)
    int indent_width = 4;         // pixels of one indentation unit
    int max_level = 32;
    int tab_width = 8;
};

// What the indentation needs of the formatter, installed by it. Null: the
// settings above and no statement table.
struct SindHooks {
    const IndentSettings* (*settings)(FileRecord* f) = nullptr;
    // The width the last layout gave the statement on the line; 1 when known.
    int (*stored_width)(FileRecord* f, int line, int* width) = nullptr;
    // Width of a character in the layout font (proportional layouts).
    int (*char_width)(WCHAR c) = nullptr;
};
SindHooks& sind_hooks();

extern std::int32_t g_indent_unit;

Indent pos_statement_indent(const LtCursor* c, const LineArray* lines, std::uint16_t* follows);
Indent pos_prev_statement_context(LtCursor c, const LineArray* lines, LtCursor* previous, std::uint16_t* follows);
Indent pos_line_indent(const LineArray* lines, int line, std::uint16_t kind, std::uint16_t* comment);
int pos_stored_statement_indent(int line, Indent* out);
int pos_line_has_indent_marks(const LineArray* lines, int line);
int pos_statement_x(const LtCursor* c, const LineArray* lines, int font);
