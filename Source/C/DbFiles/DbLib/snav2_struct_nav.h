// Further structural climbs over the current file's line table: the closing
// brace of a block, the head of a statement sequence, the block head
// (function header or case label), the next control statement, and the
// conditional-directive levels (lt_enclosing_condition_flags is in
// snav_struct_nav.h). They read LtEntry kinds and flags only.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The matched closing brace of the block holding the cursor; SE_EOF (only
// the two lines and the kind set) when none.
void lt_cursor_to_enclosing_close_brace(LtCursor* c);
// The control header, opening brace, unmatched else or SE_BOF that heads the
// statement sequence holding the cursor.
void lt_cursor_to_enclosing_head(LtCursor* c);
// Back to the nearest function header, case or default label, or switch
// header of an enclosing switch body; SE_BOF when none.
void lt_cursor_to_block_head(LtCursor* c);
// 1 when the cursor lies in a case body of a switch (the cursor moves to the
// switch header).
int lt_cursor_in_switch_body(LtCursor* c);
// Forward to the next function header, case or default label of the same
// level, or the closing brace of the block holding the cursor; SE_EOF none.
void lt_cursor_next_control(LtCursor* c);

// 1 and the cursor on the #if/#ifdef/#ifndef that opens the conditional
// block at the cursor's line; 0 when none.
std::uint16_t lt_cursor_to_enclosing_if_directive(LtCursor* c);
// 1 and the cursor on the #endif that closes the block at the cursor's line.
std::uint16_t lt_cursor_to_matching_endif(LtCursor* c);

// 1 and the index of the covering local or function list (kind 17 or 18)
// with the smallest first line.
int lt_enclosing_local_list(const LtCursor* c, int* list);
