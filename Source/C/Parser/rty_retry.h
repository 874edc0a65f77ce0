// Statement retry: a statement that the grammar rejects is parsed again with
// its undeclared identifiers guessed to be typedef names, one guess per run,
// and then from another start state, before it is given up.
#pragma once

#include <cstdint>

#include "expr_pool.h"

// Identifier flags in the parser token's flag word.
constexpr std::uint32_t RTY_NAMES_TYPE = 0x8;
constexpr std::uint32_t RTY_UNDECLARED = 0x20;
constexpr std::uint32_t RTY_GUESSED = 0x40;
constexpr std::uint32_t RTY_RULED_OUT = 0x80;
constexpr std::uint32_t RTY_TYPEDEF_MARK = 0x100;
constexpr std::uint32_t RTY_WITHDRAWN = 0x200;

// 1 accepted, -1 failed; errors 12044 (first fetch), 12045 (a parse).
int par_parse_statement_with_retry();
int par_parse_with_recovery(int start_state);
std::uint16_t par_error_is_recoverable();

int par_retry_wanted();
int par_label_colon_follows(int token_index);
int par_node_has_undeclared_identifier(const ExprNode* node);
int par_guess_typedef_name();
int par_same_name_earlier(int token_index, int first);
int par_withdraw_guess(int first);
void par_clear_type_guesses(int first);
int par_rescue_withdrawn_guesses();
int par_prev_rules_out_type(int token_index);
int par_next_rules_out_type(int token_index);

// Number of grammar runs of the last statement (for tests and benchmarks).
extern int g_rty_parse_count;

enum RtyErrorId : int { RTY_ERR_FIRST_FETCH = 12044, RTY_ERR_PARSE = 12045 };
