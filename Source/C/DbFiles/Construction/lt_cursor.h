// The statement cursor over the current file's line table: stepping statement
// by statement over omitted conditional blocks, and the queries over the
// conditional directives (#if .. #endif) that decide whether a line lies in an
// omitted block. Nothing here allocates or raises an error.
#pragma once

#include <cstdint>

#include "dbm_records.h"

void lt_cursor_next_statement(LtCursor* c);
void lt_cursor_prev_statement(LtCursor* c);
std::uint16_t lt_cursor_enclosing_directive(LtCursor* c);
std::uint16_t lt_next_directive_line(LtCursor* c);
std::uint16_t lt_prev_directive_line(LtCursor* c);
std::uint16_t lt_line_in_marked_region(int line);
std::uint16_t lt_directive_in_omitted_block(const LtCursor* c);
std::uint16_t lt_list_start_in_body(const ObjectList* list);
void lt_conditional_block_end_line(int line, int* end);
std::uint8_t lt_line_after_conditional_block(int line, int* first, int* end);
