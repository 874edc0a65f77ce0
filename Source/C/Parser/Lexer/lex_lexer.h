// The C lexer: one token per call of lex_next_token, from a range of lines
// read one logical line at a time into the lexer's text buffer.
#pragma once

#include <cstdint>

#include "cfmt_source_lines.h"
#include "src_line_array.h"
#include "wintypes.h"

// The current-token record: the fields of a token record that the lexer fills.
struct LexTokenRecord {
    std::uint8_t code = 0;          // TokenCode
    WCHAR* text = nullptr;          // NUL-terminated
    std::int32_t text_capacity = 0; // characters of the text buffer
    std::uint32_t flags = 0;        // 0x40 white space or a line end before it
    std::int32_t link = 0;          // TokenClass word of the token
};

constexpr std::uint32_t LEX_TKF_SPACE_BEFORE = 0x40;
constexpr std::uint32_t LEX_TKF_CLEARED = 0x2000;
constexpr int LEX_TOKEN_TEXT_START = 128;

// TokenClass words.
enum : std::int32_t {
    TC_WORD = 0x800,
    TC_QUOTED = 0x400,
    TC_STRING = 0x410,
    TC_CHAR = 0x420,
    TC_WIDE = 0x001,
    TC_NUMBER = 0x200,
    TC_FLOATING = 0x100,
    TC_DEC = 0x240,
    TC_ZERO = 0x250,
    TC_HEX = 0x260,
    TC_DOT_START = 0x340,
    TC_DIGITS_DOT = 0x3C0,
    TC_DIGITS_EXP = 0x3A0,
    TC_EXP = 0x020,
    TC_EXP_SIGN = 0x010,
    TC_EXP_DIGIT = 0x008,
    TC_SUFFIX_F = 0x001,
    TC_SUFFIX_L = 0x002,
    TC_SUFFIX_U = 0x004,
};

// Modes of lex_next_token.
enum : int { LEX_MODE_LINE = 1, LEX_MODE_STREAM = 2, LEX_MODE_LOOKAHEAD = 3 };

// Lexer state.
extern WCHAR* g_lex_pos;
extern WCHAR* g_lex_end;
extern std::int32_t g_lex_avail;
extern WCHAR* g_lex_token_start;
extern std::int32_t g_lex_class;
extern std::uint16_t g_lex_space_before;
extern std::uint16_t g_lex_after_hash;
extern std::uint16_t g_lex_word_mode;
extern std::uint16_t g_lex_comment_delims;
extern std::uint16_t g_lex_from_joined_text;
extern std::uint16_t g_lex_header_special;
extern LexTokenRecord g_lex_token;
// Added to every column the lexer reports (the one-line tokenizer's start).
extern std::int32_t g_lex_column_base;
// Formatter front end's look-ahead character (mode 3).
extern WCHAR g_frm_lookahead_char;

// Buffers: created by the parser's initialisation, freed by its release.
int lex_init_buffers();
void lex_free_buffers();
int lex_alloc_token_text();
void lex_free_token_text();
int lex_grow_text_buffer(std::int32_t n);

// Source.
void lex_set_source(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                    std::int32_t last_line, std::int32_t last_column);
int lex_fetch_line();

std::int32_t lex_next_token(LexTokenRecord* rec, int mode);
int lex_scan_number(std::int32_t* cls_out);
int lex_classify_token(LexTokenRecord* rec);

struct LexWordEntry {
    std::uint8_t code;
    const WCHAR* spelling;
};
extern const LexWordEntry k_lex_keywords[51];
extern const LexWordEntry k_lex_directives[10];
int lex_bsearch_token_name(const LexTokenRecord* rec, const LexWordEntry* table, int count, int* position);

// Character classes of C source (the program's own tables).
int lex_is_ident_char(WCHAR c);
bool lex_is_space(WCHAR c);
bool lex_is_digit(WCHAR c);
bool lex_is_letter(WCHAR c);
int lex_is_header_name_stop(const WCHAR* text, std::int32_t available);
std::int32_t lex_display_column(const WCHAR* first, const WCHAR* last);
int lex_comment_indent_reached(std::int32_t line, std::int32_t column);

// Maps a buffer offset to line and column, with the column base applied.
void lex_map_offset(std::int32_t offset, std::int32_t* column, std::int32_t* line);

// Save and restore around re-lexing a joined token text.
void lex_save_source();
void lex_restore_source();
