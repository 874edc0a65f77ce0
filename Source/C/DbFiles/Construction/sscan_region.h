// Scope ends inside conditional blocks and the re-collection of function
// extents: where a scope that lies in an #if block ends (at the block's next
// #elif/#else/#endif, or where the scope itself ends first), and the two
// drivers that bring the function lists of a line range up to date after
// lines changed.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The owner whose end is sought: a list, or (from the statement scan) only
// its kind, flag word and first line.
struct SscanOwner {
    std::int32_t kind;
    std::uint32_t flags;
    std::int32_t first_line;
    std::int32_t list;  // index of the list, -1 for a description
};

// The end line of the owner's scope as seen from statement S, which lies in a
// conditional block; *first_ordinal and *last_ordinal get the ordinals that
// go with it (0 when none).
int lt_scan_region_end_line(const SscanOwner* owner, const LtCursor* s, std::int16_t* first_ordinal,
                            std::int16_t* last_ordinal);

// What the drivers need of the update (installed by it). Unset: no parse
// pass runs and nothing is re-scanned.
struct SscanRecollectHooks {
    int (*parse_pass_active)() = nullptr;
    // The statements of the lines are scanned again (add_rescan_statement).
    void (*rescan_statements)(int first_line, int last_line) = nullptr;
};
SscanRecollectHooks& sscan_recollect_hooks();

// The statement-table extents of the function lists that start in the range
// are recomputed; a list whose last line moved takes its tokens' scopes
// along.
void obj_update_function_extents(int first_line, int last_line);
// The extents of the function lists (and of lists in omitted blocks) that
// start in the range are computed again and stored with their last ordinal.
void obj_recollect_functions_in_range(int first_line, int last_line);
