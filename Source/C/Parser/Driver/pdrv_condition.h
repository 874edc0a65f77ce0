// The condition-capture pass of the parse driver: a short parse over the
// lines of one statement in which the statement commit only counts the
// completed statements; when the count reaches the target statement its
// controlling expression (if, while, do-while while, for) is taken from the
// grammar's parse stack as a list of tokens for the constant evaluator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbm_records.h"

struct ExprNode;

// The pass's state.
extern std::uint16_t g_cursor_range_mode;     // 1 while the pass runs
extern std::int32_t g_cursor_stmt_target;     // ordinal of the wanted statement
extern std::int32_t g_cursor_stmt_count;      // statements completed so far
extern std::int32_t g_cursor_stmt_kind;       // line kind of the last completed statement
extern std::int32_t g_cursor_captured_kind;   // node kind of the captured condition (0 none)
extern std::uint16_t g_cursor_captured;       // 1 once the target statement was reached

// One token of the captured condition.
struct PdrvConditionToken {
    int code;             // TokenCode
    std::u16string text;
};
// The condition-token list: empty when there is no condition or when it
// names an identifier; a missing for condition is the single constant "1".
std::vector<PdrvConditionToken>& pdrv_condition_tokens();

// Called when the pass reaches its target statement: by the line kind of the
// statement just completed (and the form of a for head) takes the condition
// node from the parse stack and fills the token list. 0, or -1 after an error.
int par_capture_condition();
// Fills the token list from the node's tokens (first to last covered),
// stepping over macro-expansion runs; an identifier empties the list and ends
// the walk. With `missing` the list is the one constant "1".
int par_collect_condition_tokens(const ExprNode* node, std::uint16_t missing);

// The statement commit's side of the pass (installed while the pass runs):
// steps the statement position on over the line table's entities from the
// first one of the line of `start` (the cursor of the asked statement),
// counts the statement and captures at the target.
void pdrv_condition_begin(const LtCursor* start);
void pdrv_condition_statement(int line_kind);
// Parses the cursor's lines in the pass (the statement-commit hooks are put
// in place and restored). The start state of each statement, the do-while
// test and the list context after a closing brace are read from the current
// file's line table (its cursor functions replace the statement log's for the
// pass), as far as the statement position: what an earlier parse left behind
// plays no part. 1 when the parse ran without error; the capture state tells
// what was found.
int pdrv_parse_condition_range(FileRecord* file, const LtCursor* c);
