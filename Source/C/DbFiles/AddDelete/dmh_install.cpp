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
#include "scl_scope_changes.h"
#include "sst_start.h"
#include "tkn_access.h"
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

int dmh_enclosing_tag(int, std::uint32_t* flags, int* tag_kind, std::u16string* name) {
    int number = decl_open_tag();
    const TokenRecord* tag = number > 0 ? tkn_get_record(g_current_file, number) : nullptr;
    if (tag == nullptr || tag->name == nullptr || tag->name[0] == 0 || (tag->flags & TKF_DELETED) != 0) return -1;
    int dt = tag->data_type;
    if (dt != DT_STRUCT_TAG && dt != DT_UNION_TAG && dt != DT_ENUM_TAG) return -1;
    // The tag's storage and qualifier attributes use the same bit order as
    // the header words (auto, register, static, extern, typedef, const,
    // volatile).
    *flags = tag->attributes & (DTF_AUTO | DTF_REGISTER | DTF_STATIC | DTF_EXTERN | DTF_TAG_IN_TYPEDEF | DTF_CONST |
                                DTF_VOLATILE);
    *tag_kind = dt;
    *name = tag->name;
    return 1;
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
    def_hooks().mark_token_deleted = dmh_delete_macro_token;
    def_install_line_table_hooks();
    // A statement resumed inside a member list is read after its list's
    // header words: the open tag gives them, typedef and storage class
    // included, so a trailer's declarators keep what the header said.
    sst_hooks().enclosing_tag = dmh_enclosing_tag;
}
