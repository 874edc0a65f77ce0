// Tokenizing entry points: a line range, a range into a token list, one line
// of a wide text, a whole wide text, and tokens appended by the database
// construction.
#pragma once

#include <cstdint>

#include "lex_lexer.h"
#include "src_line_array.h"
#include "wintypes.h"

// One entry of a token list: a token's code, flags, class word and text.
struct LexTokenListEntry {
    std::uint8_t code;
    std::uint32_t flags;
    std::int32_t link;          // TokenClass word
    std::int32_t text_offset;   // offset of the text in the list's pool
    std::int32_t text_length;
};

// A temporary token list with its own text pool.
struct LexTokenList {
    LexTokenListEntry* entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    WCHAR* pool = nullptr;
    std::int32_t pool_used = 0;   // the pool's end
    std::int32_t pool_capacity = 0;
};

void ltl_free(LexTokenList* list);
// Inserts a copy of the record at `position` (later entries move up); 0, or 1
// when growing failed (error raised).
int ltl_insert(const LexTokenRecord* rec, LexTokenList* list, std::int32_t position);
inline const WCHAR* ltl_text(const LexTokenList* list, std::int32_t i) { return list->pool + list->entries[i].text_offset; }

int lex_tokenize_range(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                       std::int32_t last_line, std::int32_t last_column);
int lex_tokenize_to_token_list(const LineArray* lines, std::int32_t first_line, std::int32_t first_column,
                               std::int32_t last_line, std::int32_t last_column, LexTokenList* list);
int lex_tokenize_line(const WCHAR* text, std::int32_t start, std::int32_t length, int nested);
void lex_tokenize_wide_text(const WCHAR* text, std::int32_t length);
void lex_append_db_token(const LexTokenRecord* rec, std::uint16_t marker);

// Makes the texts of a token list, each followed by a blank and the last
// blank a line feed, the lexer's text (after lex_save_source); 1 or 0.
int lex_set_joined_text(const LexTokenList* list);
