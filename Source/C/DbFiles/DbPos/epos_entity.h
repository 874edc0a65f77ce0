// The object at a line and column of the current file and where it is
// declared. The line table knows the objects of each statement but not their
// columns: the statement's lines are lexed again and the lexer's identifier
// and constant tokens are matched in order with the statement's object
// entries. Lines and columns are 0-based; a column indexes the line's text.
#pragma once

#include <cstdint>

#include "containers.h"
#include "dbm_records.h"

// What pos_find_entity_at gives.
struct EntityAt {
    std::int32_t file = -1;   // file index, -1 nothing found
    std::int32_t token = -1;  // token number, -1 nothing found
    std::int32_t first_line = 0;
    std::int32_t first_col = 0;
    std::int32_t last_line = 0;
    std::int32_t last_col = 0;  // column of the last character
    std::int32_t name_length = 0;
};

// What pos_entity_details gives.
struct EntityLocation {
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::int32_t name_length = 0;
    std::uint16_t elsewhere = 0;
    std::int32_t decl_file = -1;
    std::int32_t decl_token = -1;
};

struct EntityDetailsRequest {
    std::int32_t line;
    std::int32_t column;
    std::int32_t file;
    std::int32_t token;  // -1: find the entity at the line and column first
    EntityLocation* out;
};

// Appends the statement group's object tokens from *index (moved past the
// group); returns the number of tag tokens left out.
int pos_statement_tokens(const LtBlock* block, int* index, IntArray* tokens);
// Fills the parser token array with the tokens of lines [first, last] of the
// line image, keywords that a visible definition redefines turned into
// identifiers. 1, or 0 with the lexer's error raised.
int pos_lex_line(int first, int last, const LineArray* image);
// The same for a statement: when its first line begins a directive-affected
// area (LineIndex LT_AE_START) only the lines that carry line flag 0x4000000
// are read.
int pos_lex_statement(int first, int last, const LineArray* image);
// 1 when a parser token code is an identifier or a constant.
bool pos_is_candidate(int code);
std::uint16_t pos_find_entity_at(int line, int column, EntityAt* out, std::uint16_t any_file);
int pos_entity_details(int file, int token, EntityLocation* out);
int pos_entity_details_at(EntityDetailsRequest request);
int pos_token_has_name(FileRecord* file, int token, const WCHAR* text);
int pos_find_function_definition_line(FileRecord* file, const WCHAR* name);
void pos_mark_statement_as_brace(const LtCursor* c);

// Index of the first non-blank character of a line of the image (0 when none).
int pos_first_nonblank_index(const LineArray* image, int line);
// The list index of a token of a file (its token-index entry); -1 none.
int pos_token_list(const FileRecord* file, int token);
int pos_token_line(const FileRecord* file, int token);
