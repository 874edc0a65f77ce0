// The parser token array, the comment array, the open-comment stack and the
// token text pool.
#pragma once

#include <cstdint>

#include "wintypes.h"

struct ParserToken {
    WCHAR* text;               // NUL-terminated, in the token text pool
    std::int32_t width;        // display width
    std::int32_t line;         // source line of the first character (-2: none)
    std::int32_t end_line;     // source line of the last character
    std::int32_t column;       // column of the first character
    std::int32_t end_column;   // column of the last character
    std::uint16_t marker;      // 0 lexed; expansion marks of the construction
    std::int32_t format_word;
    std::int32_t db_word;
    std::uint16_t code;        // TokenCode
    std::int32_t db_file;      // -1 when made
    std::int32_t db_token;     // -1 when made
    std::int32_t db_flag;
    std::uint32_t flags;       // bit 0 hidden
    std::uint16_t words[3];
};

constexpr std::uint32_t PTKN_HIDDEN = 0x1;

struct CommentRecord {
    std::int32_t prev_token;
    std::int32_t line;
    std::int32_t column;
    std::int32_t end_line;
    std::int32_t end_column;
    std::int32_t offset;
    std::int32_t depth;
    std::uint32_t flags;
};

// CommentRecord::flags.
constexpr std::uint32_t CMNT_FORM_MASK = 0x3;
constexpr std::uint32_t CMNT_FORM_SAME_LINE = 0;
constexpr std::uint32_t CMNT_FORM_LATER_LINE = 1;
constexpr std::uint32_t CMNT_FORM_AT_OPENER = 2;
constexpr std::uint32_t CMNT_FORM_STRAY_CLOSER = 3;
constexpr int CMNT_OPTION_SHIFT = 6;                 // bits 6-7
constexpr std::uint32_t CMNT_LINE_COMMENT = 0x100;
constexpr std::uint32_t CMNT_LINE_HAS_DELIM = 0x200;
constexpr std::uint32_t CMNT_LINE_HAS_CLOSER = 0x400;

constexpr int PTKN_BLOCK = 1000;
constexpr int CMNT_START = 1000;
constexpr int CMNT_STACK_START = 10;
constexpr int POOL_MAX_BLOCKS = 20;
constexpr int POOL_BLOCK_START = 4096;
constexpr int POOL_GROW_STEP = 2048;
constexpr int POOL_BLOCK_LIMIT = 31744;              // capacities stay below this

extern ParserToken** g_parser_tokens;
extern std::int32_t g_parser_token_count;
extern std::int32_t g_parser_token_capacity;

extern CommentRecord* g_comments;
extern std::int32_t g_comment_count;
extern std::int32_t g_comment_capacity;
extern std::int32_t g_comment_cursor;

extern std::int32_t* g_open_comments;
extern std::int32_t g_open_comment_count;
extern std::int32_t g_open_comment_capacity;

struct TokenPoolBlock {
    WCHAR* buffer;
    std::int32_t capacity;
    std::int32_t used;
    std::int32_t kept;  // -1
};

struct TokenTextPool {
    TokenPoolBlock blocks[POOL_MAX_BLOCKS];
    std::int32_t current;      // -1 when none
    std::int32_t first_token;  // first token whose text lies in the current block
};
extern TokenTextPool g_token_pool;

// Token limit of the tokenizing entry points.
extern std::uint16_t g_lex_token_limit_on;
extern std::int32_t g_lex_token_limit;

// Creation and release (the parser's initialisation and release).
int ptkn_create_arrays();  // token array, comment array, stack, text pool
void ptkn_free_arrays();

// The token array.
int lex_grow_token_array();
int lex_shrink_token_array();
void lex_reset_tokens();
void lex_reset_tokens_quiet();
// The next free record, growing the array first (error `grow_error`); null
// after a failure. The count includes the new record.
ParserToken* ptkn_take_record(int grow_error);
void ptkn_to_template(ParserToken* t);
inline ParserToken* ptkn_at(std::int32_t i) { return g_parser_tokens[i]; }

// The text pool.
WCHAR* lex_pool_alloc(std::int32_t n);
// Copies `length` characters and a NUL into the pool; null after a failure
// (error 1216 pushed on top of the pool's own).
WCHAR* ptkn_pool_copy(const WCHAR* text, std::int32_t length);

// The comment array and the open-comment stack.
int lex_reset_comments();
int lex_reset_comment_array();
int lex_grow_comments(std::int32_t n);
int lex_grow_comment_stack();
// prev_token of a comment made now.
std::int32_t ptkn_comment_prev_token();

// Token-array walks.
std::int32_t lex_last_real_token();
std::int32_t lex_expansion_end_index(std::int32_t index);
std::int32_t lex_skip_hidden_tokens(std::int32_t index);
