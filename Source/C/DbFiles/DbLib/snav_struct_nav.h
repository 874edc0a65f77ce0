// Structural climbs over the line table of the current file: to the brace
// that opens the block holding a statement, to the unmatched opening brace
// that a closing brace closes, from a while to its do, from an else to its
// if, and one structural step back. They read LtEntry kinds and flags only
// and change nothing; failures show as SE_BOF in the cursor or a 0 result.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The previous code statement: backward steps over labels, preprocessor
// lines, conditional directives and null macro lines.
void lt_cursor_prev_code_statement(LtCursor* c);
// The matched opening brace of the block holding the cursor; SE_BOF when none
// (an incomplete macro definition on the way also gives SE_BOF).
void lt_cursor_to_enclosing_open_brace(LtCursor* c);
// 1 and the cursor on the unmatched opening brace at the cursor's depth; 0
// when none (cursor unchanged, or SE_BOF when no statement comes before).
// During an update (outside the formatter's sequence check) the walk does
// not look at the entries of the lines above the edit region's new first
// line in the block that holds it, a start above that line gives 0, and a
// jump over an omitted block that lands before that block gives 0.
std::uint16_t lt_cursor_to_unmatched_open_brace(LtCursor* c);
// The formatter's statement-sequence check is running (installed by the
// construction; unset: never).
extern int (*g_snav_fmt_sequence_check)();
// From a while of a do-while back to its do; SE_BOF when none; a function
// header met first leaves the cursor where it is.
void lt_cursor_to_do_of_while(LtCursor* c);
// From a list trailer back to its list header; SE_BOF when none.
void lt_cursor_to_list_header(LtCursor* c);
// One structural step back; *level 1 when it went up to a controlling header
// or brace, 0 when it went to the previous sibling.
void lt_cursor_prev_in_structure(LtCursor* c, std::uint16_t* level);
// The if that an else at the cursor belongs to; SE_BOF when none.
void lt_cursor_to_matching_if(LtCursor* c);
// 1 when the statement before the cursor's statement completes an if.
int lt_cursor_follows_if_statement(LtCursor c);

// What the walk out of the conditional directives around the cursor found:
// the state word (2048 undecided, 1 a branch was taken, 0 none yet) and the
// flags of the first branch directive met. 0 = not yet set; callers clear
// both before the call.
extern std::uint32_t g_cond_state_word;
extern std::uint32_t g_cond_entry_flags;
// Walks out through the enclosing #elif/#else to the #if, #ifdef or #ifndef
// that opens the group; 1 and the cursor there, 0 when there is none.
std::uint16_t lt_enclosing_condition_flags(LtCursor* c);
