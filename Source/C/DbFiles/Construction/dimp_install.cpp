#include "dimp_install.h"

#include <cstring>
#include <new>

#include "dbm_tables.h"

#include "cons_state.h"
#include "corr_copy.h"
#include "ech_macro.h"
#include "mdef_macro_search.h"
#include "dimp_import.h"
#include "dsrch_decl_search.h"
#include "mdef_install.h"
#include "nidx_name_index.h"
#include "rc_token_hash.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

// Records that `referrer` refers to `token` of `file` (reference kind 11).
// The work buffer may hold an expression being serialised: it is kept.
void apply_in_file(FileRecord* file, int token, int referrer) {
    int previous = db_current_file_index();
    db_set_current_file_index(db_file_index(file));
    RefWorkEntry saved[16];
    int saved_count = g_ref_work.count;
    RefWorkEntry* heap = nullptr;
    RefWorkEntry* keep = saved;
    if (saved_count > 16) {
        heap = new (std::nothrow) RefWorkEntry[saved_count];
        keep = heap;
    }
    if (keep != nullptr && saved_count > 0) std::memcpy(keep, g_ref_work.entries, sizeof(RefWorkEntry) * saved_count);
    ast_clear_ref_buffer();
    if (TokenRecord* t = tkn_get_record(file, token); t != nullptr && ast_ref_work_append(referrer, 0))
        ast_ref_slot(t, REF_KIND_TAG_TO_DUMMY);
    ast_clear_ref_buffer();
    if (keep != nullptr)
        for (int i = 0; i < saved_count; ++i)
            ast_ref_work_append(keep[i].token, keep[i].code), g_ref_work.entries[i].flags = keep[i].flags;
    delete[] heap;
    db_set_current_file_index(previous);
}

int statement_ordinal() { return g_stmt_ordinal; }

int copy_to_list(int origin, int token, int list) {
    return corr_correlate_token(origin, token, g_current_file, list, 1);
}

}  // namespace

void dimp_install_hooks() {
    dimp_hooks().index_name = rc_index_token_name;
    dimp_hooks().register_name = ast_register_token_name;
    dimp_hooks().apply_in_file = apply_in_file;
    dsrch_hooks().statement_ordinal = statement_ordinal;
    dsrch_hooks().import_found = tkn_import_found_declaration;
    mdef_hooks().copy_to_list = copy_to_list;
    mdef_install_macro_search();
    ech_install_macro_steps();
}
