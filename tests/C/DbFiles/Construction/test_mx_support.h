// Shared set-up of the macro, condition, directive and definition tests: a
// current file record, the lexer over a few lines of text, and the token feed
// installed. Kept free of the parser's and the database tables' headers so
// that either may be included beside it.
#pragma once

#include <string>
#include <vector>

#include "mx_macro.h"

// Error record, file table, one current file record, lexer buffers, the feed.
void mxt_setup();
void mxt_teardown();

// The lines become the source of the feed.
void mxt_set_source(const std::vector<std::string>& lines);
// Pulls terminals until the end of input (or `limit` terminals); their texts
// joined by one blank. The terminals and their parser-token indexes are
// stored when asked.
std::string mxt_feed_all(std::vector<int>* terminals = nullptr, std::vector<int>* indexes = nullptr,
                         int limit = 100000);
// Runs lines through the feed (directive lines define macros); what reached
// the grammar.
std::string mxt_run(const std::vector<std::string>& lines);

// The tokens of a text as the lexer reads them; the texts live until the next
// call. `first_code`, when not 0, replaces the first token's code (a
// directive word).
std::vector<TokenRecord> mxt_tokens(const std::string& text, int first_code = 0);

// Makes `line` (a directive line) the source, reads its '#' and runs the
// directive analysis on the rest; the kind.
int mxt_analyse(const std::string& line);

std::string mxt_narrow(const char16_t* s);
std::u16string mxt_wide(const std::string& s);
std::string mxt_list_text(const MacroTokenList* list);
// The thread's error record holds an entry; the newest id.
bool mxt_error();
int mxt_top_error();
void mxt_clear_error();
