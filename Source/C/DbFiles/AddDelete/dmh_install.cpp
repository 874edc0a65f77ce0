#include "dmh_install.h"

#include "dbm_records.h"
#include "decl_process.h"
#include "decl_state.h"
#include "def_line_entities.h"
#include "def_record.h"
#include "dobj_entry.h"
#include "decl_statements.h"
#include "ech_collect.h"
#include "ech_macro.h"
#include "gram_parse.h"
#include "mx_feed.h"
#include "scl_scope_changes.h"
#include "tdel_delete.h"

void dmh_delete_macro_token(FileRecord* file, TokenRecord* token) {
    if (token == nullptr) return;
    FileRecord* saved = g_current_file;
    if (file != nullptr) g_current_file = file;
    // Deletion only takes marked tokens; an object-like macro is not marked
    // by its recorder and would otherwise stay a live definition.
    token->flags |= TKF_MARKED;
    rc_mark_token_deleted(token);
    token->flags |= TKF_DELETED;
    g_current_file = saved;
}

void decl_macro_install_hooks() {
    if (gram_hooks().identifier_type == nullptr) decl_install_grammar_hooks();
    dobj_install_hooks();
    DeclHooks& d = decl_hooks();
    d.record_node_macro_calls = lt_entity_macro_at_node;
    d.record_macro_calls_between = lt_entity_macros_between;
    // Function headers, list headers, members, enumerators and trailers
    // that the entity collection hands on.
    ech_collect_hooks().declare_statement = decl_declare_statement;
    scl_install_hooks();
    if (gram_hooks().next_token != mx_next_grammar_token) mx_feed_install();
    def_hooks().mark_token_deleted = dmh_delete_macro_token;
    def_install_line_table_hooks();
}
