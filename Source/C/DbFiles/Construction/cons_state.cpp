#include "cons_state.h"

#include "dbm_services.h"
#include "lt_cursor.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "lta_append.h"
#include "obj_lists.h"
#include "tkn_access.h"
#include "tkn_records.h"

// g_stmt_ordinal is the parser's (defined with the grammar's actions).
std::uint8_t g_in_omitted_block = 0;
std::int32_t g_current_list_index = -1;
std::uint8_t g_import_active = 0;
std::int32_t g_construction_redirect_file = 0;

ConsServices& cons_services() {
    static ConsServices services;
    return services;
}

bool cons_parse_name_tables() {
    auto* f = cons_services().parse_name_tables;
    return f != nullptr && f() == 1;
}

void cons_install_hooks() {
    DbUpperServices& up = db_services().upper;
    up.insert_record = tkn_insert_record;
    up.add_include_lists = obj_add_include_lists;
    up.clear_file_visit_marks = tkn_clear_file_visit_marks;
    up.cursor_next_statement = lt_cursor_next_statement;
    LtNavHooks& nav = lt_nav_hooks();
    nav.enclosing_directive = lt_cursor_enclosing_directive;
    nav.trim_range_to_blocks = lt_trim_range_to_blocks;
    nav.line_after_conditional_block = lt_line_after_conditional_block;
    // Function body and block lists of the parse.
    lta_hooks().open_function_list = obj_open_function_body;
    lta_hooks().brace_opened = obj_brace_opened;
    lta_hooks().brace_closed = obj_brace_closed;
    lta_hooks().reset_parse_scopes = obj_reset_parse_scopes;
    cons_services().find_enclosing_function = obj_enclosing_function_index;
}
