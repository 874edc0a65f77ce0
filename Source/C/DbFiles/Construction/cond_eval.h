// Conditions of #if, #elif, #ifdef and #ifndef lines: the working list with
// `defined` and macro names resolved, its evaluation over 32-bit values that
// carry an undefined flag (operands from names without a definition do not
// decide an operator's result), and the queue of the table-driven evaluator
// for the database's #if/#elif lines.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "mx_macro.h"

// Bit 7 of a constant's `attributes` in the working list: undefined.
constexpr std::uint8_t COND_UNDEFINED = 0x80;
// Values the evaluator can hold at once.
constexpr int COND_STACK = 11;
// g_directive_line_flags: a `defined ( NAME` without its ')'.
constexpr std::uint32_t DLF_DEFINED_UNCLOSED = 0x100;

extern MacroTokenList* g_condition_list;
extern std::int32_t g_condition_pos;     // the token last consumed
extern std::int32_t g_condition_values[COND_STACK];
extern std::uint16_t g_condition_undefined[COND_STACK];
extern std::int32_t g_condition_top;     // -1 when empty
extern std::uint16_t g_condition_failed;
extern std::uint16_t g_condition_taken;
extern std::uint32_t g_directive_line_flags;

// 1 when a definition of the token's name is visible from the current file.
int ppd_is_defined_name(const TokenRecord* token);
void ppd_clear_condition_taken();

// Builds g_condition_list from the tokens of a directive line (the directive
// word first). False after an error (202 raised; nothing left allocated).
bool ppd_build_condition_list(const TokenRecord* tokens, std::int32_t count);
// g_condition_list becomes a copy of `list`; false after an error.
bool ppd_copy_condition_list(const MacroTokenList* list);
// Evaluates and frees g_condition_list; 0 with g_condition_failed 1 when the
// expression is not valid.
std::int32_t ppd_eval_condition_list();

// The flowchart's question: does the directive line (tokens from the
// directive word on, which is #if, #elif, #ifdef or #ifndef) select its
// branch? *ok is false when the condition could not be evaluated.
bool ppd_flowchart_condition(const TokenRecord* tokens, std::int32_t count, bool* ok);

// Queues the condition of an #if/#elif line (its tokens, the directive word
// first) for cexp_parse: `defined` resolved, macros expanded, names left over
// reading 0. 1 when every token was queued.
int ppd_eval_condition(const TokenRecord* tokens, std::int32_t count);
// Queues operators and constants as they stand (no expansion) and parses
// them in the integer mode; false when another token is met or the run is
// no valid expression.
bool ppd_eval_token_run(const TokenRecord* tokens, std::int32_t count, double* value);
// Queues and evaluates an #if/#elif line in the integer mode; *ok false when
// it could not be evaluated. True when the branch is taken (any value but 0).
bool ppd_condition_is_true(const TokenRecord* tokens, std::int32_t count, bool* ok, double* value = nullptr);
