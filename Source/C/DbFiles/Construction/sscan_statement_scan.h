// The statement scan: which scope (object list) owns a statement and over
// which lines that scope runs, found by walking the line table back from the
// statement to the statement that decides; and the forward skip over a scope.
#pragma once

#include <cstdint>

#include "cons_state.h"
#include "dbm_records.h"

// Scan flags.
enum : std::uint32_t {
    SSCAN_OWNER_FUNCTION = 0x1,
    SSCAN_BLOCK = 0x2,
    SSCAN_INCLUDE_BETWEEN = 0x4,
    SSCAN_LOCAL = 0x8,
    SSCAN_GLOBAL = 0x10,
    SSCAN_MARKED = 0x8000,
};
constexpr int SSCAN_NO_KIND = 255;

// Scans statement S (C: where the walk starts, normally S itself). Fills E
// (kind, flags, first line, body line in next_line, end line in last_line,
// ordinals) and *head (the statement that decided, or SE_BOF) when given.
// Returns the index of the owner list when it was taken unchanged, else -1.
int lt_scan_statement_ex(const LtCursor* s, const LtCursor* c, StatementExtent* e, int mode, LtCursor* head);
// The form the construction services call.
void lt_scan_statement(LtCursor* s, LtCursor* c, StatementExtent* e, int mode);

// Moves the cursor to the end of the scope region it stands in; 1.
int lt_skip_statement(LtCursor* c);
int lt_scan_statement_end_line(const LtCursor* s, int kind, std::int16_t* first_ordinal, std::int16_t* end_ordinal);
int lt_is_function_definition(const LtCursor* c);
// The list (index) of the statement's first object entry, -1 none.
int lt_stmt_first_object(const LtCursor* c);
int lt_stmt_declares_nothing(const LtCursor* c);
// Flags (16, 8 or 0) of the include list that starts at the line; *omitted
// 1 when it carries 0x8000.
int lt_included_list_flags(int line, int* omitted);
int lt_include_list_in_range(int first, int last);

// Walks forward from the start over a region of statements of one sort
// (region types 0..7, see the .cpp) to its end. Fills E, *head (the last
// statement of the region, or the saved list header for type 6) and *marker
// (the first label or goto met, else an empty cursor). The owner list's
// index found on the way, or -1.
int lt_find_region_end(const LtCursor* start, int type, StatementExtent* e, LtCursor* head, LtCursor* marker);

// Installs the scan behind the construction's and the walk's services.
void sscan_install_hooks();
