// The structural climbs of the formatter and the flowchart: the step back
// with the indentation rules, the whole construct (if, loop, switch, case or
// compound statement) standing at a line, and the construct an else, do,
// break or closing brace belongs to. Built on the climbs of
// snav_struct_nav.h and snav2_struct_nav.h; nothing here changes the
// database or raises an error.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct LineArray;

// 1: the formatter's step back stops at the first case or default label.
extern std::uint16_t g_case_label_stop;

// What the climbs need from the layers above (installed by them). Unset: no
// line lies in an omitted block, the case-label indent option is off, and no
// declaration counts as a function definition.
struct Snav3Hooks {
    int (*line_in_marked_region)(int line) = nullptr;
    int (*case_label_indent)() = nullptr;
    int (*is_function_definition)(const LtCursor* c) = nullptr;
};
Snav3Hooks& snav3_hooks();

// One structural step back with the rules of indentation and the sequence
// check; *level 1 when it went up to a controlling header or brace.
void lt_cursor_prev_in_structure_fmt(LtCursor* c, std::uint16_t* level);

// Flag bits of the construct at a line.
constexpr std::uint32_t SNAV_EXT_CASE = 0x80;
constexpr std::uint32_t SNAV_EXT_COMPOUND = 0x2000;
constexpr std::uint32_t SNAV_EXT_LOOP = 0x8000;
constexpr std::uint32_t SNAV_EXT_SWITCH = 0x10000;
constexpr std::uint32_t SNAV_EXT_IF = 0x20000;

// The whole construct standing at a line: 1 with its first and last line
// (-1 last line for a case label, with the inner range of the switch) and
// the construct's bit in *flags. `document` is the editor context of the
// inner range; `lines` the text the statement collections read (null: none,
// the ends are found by braces alone).
int lt_statement_extent_at_line(void* document, const LineArray* lines, int line, int* first, int* last,
                                int* inner_first, int* inner_last, std::uint32_t* flags);

// The construct that the statement at (line, column) belongs to when it is an
// else (its if), a do (with its while), a break (the case label or loop it
// leaves) or a closing brace (the header before its opening brace): 1 and
// the cursor on it with its token positions; 0 otherwise.
int lt_construct_at_position(const LineArray* lines, int line, int column, LtCursor* out);
