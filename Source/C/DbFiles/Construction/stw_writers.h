// Statement writers: a statement's entity chain written into room reserved in
// the line table, the LineIndex and the object lists kept in step with the
// written lines, statements sharing a line chained to their owner line, and
// the preprocessor lines #line, #pragma, #error and the conditional
// directives with the omitted-block decisions and the conditional stacks
// (g_cond_stack and the endif stack g_cond_value_stack of mx_feed.h).
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "lta_append.h"
#include "mx_feed.h"

// Flags of a conditional-directive statement.
enum : std::uint32_t {
    STW_UNDECIDED = 0x800,
    STW_OUTERMOST = 0x1000,
    STW_GROUP_OPEN = 0x2000,
    STW_OPENS_OMITTED = 0x4000,
    STW_CLOSES_OMITTED = 0x8000,
};

// Where the last statement writer put its statement-start entry.
struct StwWritten {
    std::int32_t block;   // -1 none
    std::int32_t index;
    std::int32_t line;
};
extern StwWritten g_stw_last_written;

std::uint32_t lt_statement_flags(int incomplete);
void lt_write_statement_chain(int head, int first_line, int last_line);
void lt_write_statement(int head, int kind, int first_line, int last_line, int macro_flag);
void lt_write_single_statement(int kind, int first_line, int last_line);
void lt_chain_declares_function(int head);
// `block` is the block that holds entry e (-1: the block of the last line).
void lt_set_statement_lines(int e, int first_line, int last_line, int block = -1);
void lt_join_owner_line(int owner, int owner_block, int last_block, int owner_first, int e);
void lt_extend_lists_to_line(int first_line, int last_line);
void lt_append_directive(const LtDirectiveTokens* tokens, int kind, int first_line, int last_line);
void lt_si_flag_check(int line);
