// The constant condition of the statement at a cursor: the controlling
// expression of an if, while, for or do-while statement is taken from a parse
// of the statement's lines (the parse driver's condition-capture pass) and,
// when it holds no identifier, evaluated with the preprocessor's
// constant-expression evaluator. The flowchart builder marks
// constant decisions with it; the static checker reports a constantly false
// condition (rule "14.1").
#pragma once

#include <cstdint>

#include "dbm_records.h"

// 1 when the condition of the statement at `c` (current file) is a constant
// whose value was computed (*value set, truncated toward zero); else 0.
// *node_kind is the kind of the grammar's node of the condition whenever the
// statement was reached (63 for a unary operator; 0 for a missing condition).
// A missing `for` condition counts as the constant 1. No error is left on the
// thread except one of reading the statement.
std::uint16_t par_parse_cursor_range(const LtCursor* c, std::int32_t* value, std::int32_t* node_kind);

// The node kind of a condition given as its tokens (TokenCodes): the
// operator of lowest precedence outside parentheses; 63 for a leading unary
// operator; P_EXPR for a lone constant or a parenthesised expression.
std::int32_t ccnd_condition_node_kind(const int* codes, int count);
