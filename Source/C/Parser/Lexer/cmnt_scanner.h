// The comment scanner: consumes block and line comments for the lexer and
// records them in the comment array.
#pragma once

#include <cstdint>

#include "lex_hooks.h"

// Delimiters reported by lex_delimiter_at.
enum : int { CMNT_DELIM_OPEN = 1, CMNT_DELIM_LINE = 2, CMNT_DELIM_CLOSE = 3, CMNT_DELIM_NONE = 5 };

extern std::uint16_t g_comment_line_mode;
extern std::uint16_t g_comment_list_stale;
// The single-line list of lex_tokenize_line and the lexer's own list.
extern CommentDelimList g_comment_line_list;
extern CommentDelimList g_comment_own_list;

// Consumes the comment at the lexer position; 1, or 0 after a failure.
int lex_scan_comment();
int lex_delimiter_at(std::int32_t depth);
int lex_same_source_line(std::int32_t offset);
// Classification of the delimiter at a position (0 when none); -1 after a
// failure (error raised).
int lex_comment_class_at(std::int32_t line, std::int32_t column);
int lex_comment_before_token(std::int32_t index);
// Records a stray closer whose '*' is at buffer offset `offset`; 1 or 0.
int cmnt_add_stray_closer(std::int32_t offset);
// Frees the scanner's own lists.
void cmnt_free_lists();
