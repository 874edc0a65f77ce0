#include "ref_install.h"

#include "cwa_work_areas.h"
#include "dimp_install.h"
#include "ech_collect.h"
#include "ech_lines.h"
#include "lt_cursor.h"
#include "ntab_name_tables.h"
#include "snav3_struct_nav.h"
#include "sscan_statement_scan.h"
#include "use_counting.h"

void refs_install_hooks() {
    // Declaration search and import, macro-definition search, macro steps.
    dimp_install_hooks();
    // Entry binding, use counting and deferred correlations of the append.
    use_install_append_hooks();
    // Statement scan over the line table, and what the formatter's climbs
    // ask of it.
    sscan_install_hooks();
    snav3_hooks().is_function_definition = lt_is_function_definition;
    snav3_hooks().line_in_marked_region = [](int line) { return static_cast<int>(lt_line_in_marked_region(line)); };
    // Which walker collects which statement kind.
    ech_install_collect();
    // #include lines, statements kept as tokens and the statement head's
    // macro calls (the #define and #undef writers stay behind them).
    ech_install_line_writers();
    // Emptying the name tables also drops the saved conditional lists.
    ntab_hooks().clear_saved_cond_lists = db_clear_state_bit20;
}
