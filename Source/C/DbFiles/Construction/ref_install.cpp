#include "ref_install.h"

#include "cwa_work_areas.h"
#include "decl_state.h"
#include "dimp_install.h"
#include "dimp_pool.h"
#include "dsrch_decl_search.h"
#include "ech_collect.h"
#include "ech_macro.h"
#include "ech_walk.h"
#include "ech_lines.h"
#include "lt_cursor.h"
#include "lta_append.h"
#include "mdef_macro_search.h"
#include "nsrch_name_search.h"
#include "sscan_region.h"
#include "sscan_statement_scan.h"
#include "ntab_name_tables.h"
#include "snav3_struct_nav.h"
#include "tcmp_same_type.h"
#include "tkn_records.h"
#include "sscan_statement_scan.h"
#include "use_counting.h"

namespace {

// The file whose conditional lists are saved (the collection depends on it).
const FileRecord* s_cond_lists_file = nullptr;

int cond_lists_cached(const FileRecord* file) {
    return db_cond_list_restored() && file != nullptr && file == s_cond_lists_file ? 1 : 0;
}

void load_cond_lists(EnclosingListSet* out) {
    int n = g_cond_entity_list.count;
    if (n < 0) n = 0;
    if (n > CWA_COND_LIST_SIZE) n = CWA_COND_LIST_SIZE;
    if (n > NSRCH_MAX_LISTS) n = NSRCH_MAX_LISTS;
    for (int i = 0; i < n; ++i) out->lists[i] = g_cond_entity_list.entries[i];
    out->count = n;
}

void save_cond_lists(const FileRecord* file, const EnclosingListSet* set) {
    int n = set->count < CWA_COND_LIST_SIZE ? set->count : CWA_COND_LIST_SIZE;
    for (int i = 0; i < n; ++i) g_cond_entity_list.entries[i] = set->lists[i];
    g_cond_entity_list.count = n;
    g_construction_state.state |= CWA_COND_RESTORED;
    s_cond_lists_file = file;
}

void append_state(int* kind, int* head_written) {
    *kind = g_lt_append_state.current_kind;
    *head_written = g_lt_append_state.head_item_written;
}

}  // namespace

void refs_install_hooks() {
    // Declaration search and import, macro-definition search, macro steps.
    dimp_install_hooks();
    // The copy pool of the import: emptied with every top-level search, its
    // records hidden from the name search, candidates compared by type.
    dsrch_hooks().reset_import_pools = tkn_reset_copy_pools;
    nsrch_hooks().copy_pool_holds = tkn_copy_pool_holds;
    dimp_pool_hooks().same_type = [](FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y) {
        return ast_same_type(a, x, b, y, 1, 1);
    };
    dimp_pool_hooks().same_tag = [](FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y) {
        int position = 0;
        return ast_same_tag(a, x, b, y, &position);
    };
    // Entry binding, use counting and deferred correlations of the append.
    use_install_append_hooks();
    // Statement scan over the line table, and what the formatter's climbs
    // ask of it.
    sscan_install_hooks();
    snav3_hooks().is_function_definition = lt_is_function_definition;
    snav3_hooks().line_in_marked_region = [](int line) { return static_cast<int>(lt_line_in_marked_region(line)); };
    // Which walker collects which statement kind; the declaration handlers'
    // expressions (array sizes, widths, enumerator values) and macro calls go
    // through the same walkers.
    ech_install_collect();
    DeclHooks& d = decl_hooks();
    d.collect_expression_entities = [](const ExprNode* node) { return lt_entity_expression(const_cast<ExprNode*>(node)); };
    d.record_node_macro_calls = lt_entity_macro_at_node;
    d.record_macro_calls_between = lt_entity_macros_between;
    // #include lines, statements kept as tokens and the statement head's
    // macro calls (the #define and #undef writers stay behind them).
    ech_install_line_writers();
    // The scope collection: the statement being appended, function
    // definitions, and the saved conditional lists, which emptying the name
    // tables drops.
    NsrchHooks& n = nsrch_hooks();
    n.append_state = append_state;
    n.is_function_definition = lt_is_function_definition;
    n.cond_lists_cached = cond_lists_cached;
    n.load_cond_lists = load_cond_lists;
    n.save_cond_lists = save_cond_lists;
    ntab_hooks().clear_saved_cond_lists = db_clear_state_bit20;
    // The macro searches pass over names no definition of the file spells.
    mdef_hooks().name_prefix_may_exist = tkn_name_prefix_may_exist;
}
