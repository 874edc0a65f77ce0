// Directive lines: the condition of an #if or #elif, whether a definition's
// replacement text holds statements, the layout of a #define that runs over
// several lines (continuation backslashes aligned, the formatter's attribute
// markers kept in place), and the token-by-token layout of invalid sentences
// and of the rest of a statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src_line_array.h"
#include "stc_commit.h"

// A four-unit attribute marker: escape 31, a code byte and a signed 32-bit
// width word starting at the second unit's high byte.
constexpr char16_t DIRL_MARKER = 31;
constexpr char16_t DIRL_INDENT_ESCAPE = 30;
constexpr int DIRL_CODE_COMMENT = ':';
void dirl_make_marker(char16_t out[4], int code, std::int32_t width);
int dirl_marker_code(const char16_t* m);
std::int32_t dirl_marker_width(const char16_t* m);

// What the formatter gives the definition layout (filled by the formatter
// before the call; tests set it directly).
struct DirlFormatState {
    int code_field_width = 60;   // columns (pixels in pixel mode)
    int base_indent = 0;
    int indent_width = 4;
    int pixel_mode = 0;
    int code_byte = 1;           // the formatter's current code byte
    std::int32_t field_width = 0;  // its current field width W
};
extern DirlFormatState g_dirl_format;

struct DirlHooks {
    // Window manager: pixel width of a text in the window font (pixel mode).
    int (*pixel_width)(const char16_t* text, int length) = nullptr;
    // Formatter: the line's continuation is already marked.
    int (*continuation_marked)(int line) = nullptr;
    // Formatter: move its pending comment records on a line from a column on.
    void (*shift_comments)(int line, int column, int delta) = nullptr;
    // Formatter and update: after the definition's lines (0 or -1).
    int (*formatter_lines_done)(int first_line, int count) = nullptr;
    int (*update_rescan)(int first_line, int count) = nullptr;
    // Formatter: flag 0x20, and the statement's extent or comments need a
    // layout of their own.
    int (*formatter_flag20)() = nullptr;
    int (*extent_needs_layout)() = nullptr;
    // Construction: the statement token list is emptied.
    void (*clear_statement_tokens)() = nullptr;
    // Directive evaluator and constant-expression parser: the value of a
    // condition's tokens; 1 with the value, 0 when it cannot be evaluated.
    int (*eval_condition)(const std::vector<int>& codes, const std::vector<std::u16string>& texts,
                          long long* value) = nullptr;
    // Formatter primitives for the token-by-token layouts: start a line at
    // the base indentation, place a token (1 while it ends inside the code
    // field), remember and go back to a layout position, emit the line,
    // change the indentation level, the pending-token counter.
    void (*start_line)() = nullptr;
    int (*place_token)(int token_index, int blank_after) = nullptr;
    int (*save_position)() = nullptr;
    void (*restore_position)(int saved) = nullptr;
    int (*emit_line)(int mode) = nullptr;
    void (*indent_level)(int delta) = nullptr;
    void (*add_blank)() = nullptr;
    int (*pending_tokens)() = nullptr;
    int (*current_token)() = nullptr;
};
DirlHooks& dirl_hooks();

// The copy of a definition's lines.
struct DirlMacroLines {
    std::vector<std::u16string> texts;
    std::vector<LineRecord> records;
    LineArray array;
    std::int32_t first_line = 0;
};
extern DirlMacroLines g_macro_lines;

int gram_copy_macro_lines(const LineArray* lines, int first_line, int last_line);
void gram_free_macro_lines();
void gram_clear_statement_tokens();
int gram_format_macro_lines();
int gram_macro_lines_done();

// The condition of the #if / #elif in the parser token array.
int gram_eval_directive_condition(long long* value);
int gram_directive_has_statements(const std::vector<int>& codes);
int gram_find_statement_token(const std::vector<int>& codes);
int gram_directive_line_kept(const StcCursor& entity);

int gram_si_layout();
int gram_layout_rest_of_statement(int line_kind);
int gram_next_token_continues();

enum DirlErrorId : int {
    DIRL_ERR_COPY = 2361,
    DIRL_ERR_BACKSLASH_MEMORY = 2363,
    DIRL_ERR_MARKER_MEMORY = 2364,
    DIRL_ERR_STRIP = 14661,
    DIRL_ERR_BACKSLASH = 14662,
    DIRL_ERR_MARKERS = 14663,
    DIRL_ERR_MARKERS_INSERT = 14664,
    DIRL_ERR_FORMATTER_DONE = 14665,
    DIRL_ERR_UPDATE_DONE = 14666,
    DIRL_ERR_HAS_STATEMENTS = 14667,
    DIRL_ERR_SI_PLACE = 14808,
    DIRL_ERR_SI_EMIT = 14809,
    DIRL_ERR_REST_PLACE = 14810,
    DIRL_ERR_REST_EMIT = 14811,
};
