// Macro calls among a statement's parser tokens become entity entries: the
// call's LT_MACRO_CALL_TOKEN entry and, for a function-like macro, one entry
// per object of its arguments. Each expansion marker is entered once: the
// file's last entered marker index only grows while the parser's token
// array grows, and starts again when the array starts over.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct ExprNode;

// Parser-token markers of expansions.
constexpr int ECH_MARK_START_PLAIN_A = 249;
constexpr int ECH_MARK_END_A = 250;
constexpr int ECH_MARK_START_ARGS_A = 251;
constexpr int ECH_MARK_START_PLAIN_B = 252;
constexpr int ECH_MARK_END_B = 253;
constexpr int ECH_MARK_START_ARGS_B = 254;

// The macro call starting at the parser token; the new entry's index or -1.
int lt_entity_macro_at_token(int token_index);
int lt_entity_macro_at_node(const ExprNode* node);
// Macro calls whose markers lie strictly between the two nodes (without a
// second node: up to the last parser token read); the first new entry or -1.
int lt_entity_macros_between(const ExprNode* before, const ExprNode* after);
// Argument entries of one function-like call over parser tokens first..last;
// the index of the last token consumed.
int lt_entity_macro_arguments(int first, int last, int parameters);

// 1 after macro arguments were entered for the statement (cleared with the
// append state by its owner).
extern std::uint8_t g_ech_macro_arguments_entered;

// The parser's token array starts over: the current file's last entered
// marker index (a position in that array) goes back to -1.
void lt_entity_forget_entered_calls();

// Installs these steps behind the expression walker's macro hooks.
void ech_install_macro_steps();
