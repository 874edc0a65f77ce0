// A token feed for the grammar straight from the parser's line source and the
// lexer, without macro expansion or directive handling. The database
// construction's feed replaces it; until then it serves tests and tools that
// parse plain C text.
#pragma once

#include <cstdint>

#include "expr_pool.h"

// The terminal of a lexical token code: the mapped terminal for 12..121, an
// identifier for the directive words 2..11, and for every other code a
// terminal that no state lists (so its statement ends in a syntax error).
int gram_terminal_of_token(int token_code);

// Reads the next token through the token reader into a token record; status
// bit 0 is set for a '#' that opens its line. Returns the terminal, or
// LR_STOP at the end of the line source.
int gram_lexer_feed_next(ExprNode* record, std::uint16_t* status, std::int32_t* position);

// Installs gram_lexer_feed_next as the grammar's token source.
void gram_use_lexer_feed();
