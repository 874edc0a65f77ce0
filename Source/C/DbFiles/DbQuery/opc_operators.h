// Operator and operand counts of a file for the code metrics: how many
// distinct operators and operands the current file uses and how often.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct OperatorSummary {
    std::int32_t distinct_operators;
    std::int32_t operator_occurrences;
    std::int32_t distinct_operands;
    std::int32_t operand_occurrences;
};

constexpr int OPC_COUNTERS = 48;  // operator codes 63..110

// Fills the summary for the current file (four zeros when it cannot be
// counted). An error of the lexer stays on the thread's record.
void pos_count_operators(OperatorSummary* summary);
std::uint16_t pos_is_counted_statement(int kind);
std::uint16_t pos_is_define_or_include(int kind);
std::uint16_t pos_is_counted_operator(int code);
// The summary step: counters to the operator numbers, the file's tokens to
// the operand numbers.
void pos_summarise_operator_counts(FileRecord* f, const std::int32_t* counters, int count, OperatorSummary* summary);
// A token counts as an operand (by its list kind, flags and data type).
std::uint16_t pred_token_counts_as_operand(FileRecord* f, int number);
