// The parser's line buffer (a private slice of a document's lines) and the
// token reader that feeds the database construction from the current line
// source.
#pragma once

#include <cstdint>

#include "lex_lexer.h"
#include "src_line_array.h"

constexpr int PLB_START_RECORDS = 5;

extern LineRecord* g_par_line_buffer;
extern std::int32_t g_par_line_count;
extern std::int32_t g_par_line_capacity;
// The buffer as a line array (records, count and capacity mirror the above).
extern LineArray g_par_line_array;

// A line source slot: the line array being read and its read position.
struct ParLineSource {
    const LineArray* lines = nullptr;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::int32_t last_line = 0;
    std::int32_t end_column = 0;
    std::uint32_t status_bits = 0;  // copied into bits 0x4 and 0x8 of g_parse_options
};
// [0] the array being read, [1] the array to return to after a pushed line.
extern ParLineSource g_token_source[2];
extern std::uint16_t g_par_need_line;
extern std::uint16_t g_par_need_line2;
// Set by the parse driver when the next line load resumes on the line its
// previous step ended in, with the source unchanged: the load may then reuse
// the text still in the lexer's buffer. Consumed by the next load.
extern std::uint16_t g_par_resume_loaded_line;
// Drops the remembered line text (a new parse starts).
void plb_forget_loaded_line();

// Assist parse: the caret and what the reader found there.
extern std::int32_t g_par_caret_line;
extern std::int32_t g_par_caret_column;
extern std::int32_t g_par_caret_token_code;
extern std::int16_t g_par_no_token_before_caret;

// What the reader needs of the construction and the terminal supply.
struct PlbHooks {
    // Handles a directive line whose '#' was just read; its result.
    std::int32_t (*handle_directive)() = nullptr;
    // Runs the pending macro expansion; its result, or 0 when nothing is
    // being delivered.
    std::int32_t (*run_pending_expansion)(std::int32_t* delivered) = nullptr;
    // Clears the terminal supply's look-ahead flags.
    void (*clear_lookahead)() = nullptr;
};
PlbHooks& plb_hooks();

int lex_init_line_buffer();
void lex_free_line_buffer();
// Copies the lines first_line..last_line of `lines`; the first record starts
// at first_column; the last is cut at last_column (exclusive on a one-line
// range, inclusive when the range spans lines). 1, or 0 with an error.
int lex_load_cursor_lines(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                          std::int32_t last_line, std::int32_t last_column);
void par_use_line_buffer();
void par_use_line_buffer_to_end();
// Makes `lines` (first_line..last_line) the current line source.
void par_use_line_source(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                         std::int32_t last_line, std::int32_t end_column);

int gram_load_next_line(ParLineSource* position, int slot);
std::int32_t gram_read_token(LexTokenRecord* result, std::int32_t* index);
std::int32_t gram_read_statement_tokens();
void gram_track_token_after_position(int read, std::int32_t token_index);
void plb_update_no_token_before_caret();
