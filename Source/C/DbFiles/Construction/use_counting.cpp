// Entity use counting and macro-argument re-binding.
#include "use_counting.h"

#include "cons_state.h"
#include "db_enums.h"
#include "dbk_decl_lines.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "ech_chain.h"
#include "ech_walk.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "lta_append.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"
#include "ref_correlate.h"
#include "ref_records.h"
#include "tkn_access.h"

UseHooks& use_hooks() {
    static UseHooks hooks;
    return hooks;
}

bool lt_is_counted_kind(int k) {
    switch (k) {
        case LT_TYPEDEF_OBJ: case LT_ARGMNT: case LT_MEMBER: case LT_OBJ: case LT_FUN_NAME: case LT_REFERRED_TAG:
        case LT_INITIALIZER: case LT_ARR_IDX: case LT_MACRO_CALL_TOKEN: case LT_ARRAY_SIZE: case LT_SI_OBJ:
        case LT_MACRO_ARGMNT: case LT_MACRO_ARGMNT_COMP: case LT_BIT_FIELD: case LT_IMPLICIT:
            return true;
        default:
            return false;
    }
}

namespace {

TokenIndexEntry* index_entry(int number) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return nullptr;
    return &f->token_index->entries[number];
}

}  // namespace

void lt_mark_token_referenced(const LtEntry* e, TokenRecord* t) {
    if (t == nullptr) return;
    TokenIndexEntry* ie = index_entry(t->number);
    if (ie == nullptr) return;
    FileRecord* f = g_current_file;
    if (g_parse_name_tables == 1 && ie->list != 0 && !g_in_omitted_block) {
        int kind = ie->list >= 0 && ie->list < f->list_count ? f->object_lists[ie->list].kind : 0;
        if (kind != LocalObjLst && kind != FunLclLst) return;
        int stmt = g_lt_append_state.current_kind;
        if ((e->flags & ECF_VALUE) || e->kind == LT_ARGMNT || e->kind == LT_ARR_IDX || e->kind == LT_MACRO_ARGMNT ||
            g_ech_walk.in_call_args || (stmt >= LT_EXPR_STMT && stmt <= LT_NULL_MACRO_LINE) ||
            t->data_type == DT_PTR_TO || t->data_type == DT_LABEL) {
            ie->flags |= USE_REFERENCED;
            return;
        }
        if (stmt == LT_ASGN_STMT && !(e->flags & ECF_MODIFIED)) ie->flags |= USE_REFERENCED;
        return;
    }
    ie->flags |= USE_REFERENCED;
}

void lt_count_entry_use(LtEntry* e) {
    if (e == nullptr) return;
    TokenRecord* t = tkn_get_record(g_current_file, e->value);
    if (t == nullptr) return;
    if (e->kind == LT_CRLN_OWNER_ID) {
        if (!g_lt_append_state.replaying) {
            ++t->type_use_count;
            return;
        }
        lt_mark_token_referenced(e, t);
        return;
    }
    if (lt_is_counted_kind(e->kind)) ++t->use_count;
    lt_mark_token_referenced(e, t);
}

void lt_settle_entry_token(LtEntry* e) {
    if (e == nullptr || !(lt_is_counted_kind(e->kind) || e->kind == LT_CRLN_OWNER_ID)) return;
    TokenRecord* t = tkn_get_record(g_current_file, e->value);
    TokenIndexEntry* ie = t ? index_entry(t->number) : nullptr;
    if (ie == nullptr) return;
    tkn_fix_list_token_line(t, g_search_line);
    if ((ie->flags & USE_LINE_NOTE) != 0) {
        if (use_hooks().note_pending_token_line) use_hooks().note_pending_token_line(t->number);
        ie->flags &= ~USE_LINE_NOTE;
    }
    if ((t->data_type == DT_STRUCT_TAG || t->data_type == DT_UNION_TAG) && dbk_hooks().propagate_run_line)
        dbk_hooks().propagate_run_line(g_current_file, t->number);
}

int lt_entry_reference(const LtEntry* owner, const LtEntry* e, int* end) {
    // The absolute index counts the runs that still wait in copies.
    ast_settle_deferred_insertions();
    FileRecord* f = g_current_file;
    *end = -1;
    if (e == nullptr || f == nullptr || f->ref_store == nullptr) return -1;
    int kind = ast_ref_kind_of_lt_kind(e->kind);
    if (kind < 0) return -1;
    int rec = -1;
    if (kind <= 7) {
        rec = kind;
    } else {
        if (owner == nullptr) return -1;
        TokenRecord* t = tkn_get_record(f, owner->value);
        if (t == nullptr) return -1;
        const ReferenceStore* s = f->ref_store;
        for (int i = t->first_ref, guard = 0; i > 0 && i < s->links->count && guard < s->links->count; ++guard) {
            int r = s->links->entries[i].record;
            if (r >= 0 && r < s->records->count && s->records->entries[r].kind == kind) {
                rec = r;
                break;
            }
            i = s->links->entries[i].next;
        }
    }
    if (rec < 0 || rec >= f->ref_store->records->count) return -1;
    const RefRecord& r = f->ref_store->records->entries[rec];
    *end = r.first_use + r.count;
    int base = r.first_use;
    if (kind == REF_KIND_CALL_ARGS) {
        // The flag word names the argument group; the run index counts in it.
        int group = 0;
        for (int i = r.first_use; i < *end; ++i)
            if (use_flags(f->ref_store->uses->entries[i]) & REF_USE_GROUP_START)
                if (++group == static_cast<int>(e->flags)) {
                    base = i;
                    break;
                }
    }
    int at = base + e->value;
    if (e->value < 0 || at >= *end) return -1;
    return at;
}

void lt_replace_in_run(const LtEntry* owner, const LtEntry* e, int old_token, int new_token) {
    int end = -1;
    int at = lt_entry_reference(owner, e, &end);
    if (at < 0) return;
    UseEntry* u = g_current_file->ref_store->uses->entries;
    for (int k = at; k < end; ++k) {
        if (k > at && (use_flags(u[k]) & REF_USE_RUN_START)) break;
        if (!(use_flags(u[k]) & REF_USE_CODE) && u[k].value == old_token) u[k].value = new_token;
    }
    // The run's content changed in place: the run index of the fixed records
    // no longer describes it.
    ast_forget_run_index();
}

void lt_recollect_macro_arguments(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_index == nullptr) return;
    while (line > 0 && line <= f->line_index->line_count && f->line_index->lines[line] == LT_CONT_ENTITY) --line;
    LtBlock* b = lt_find_block_of_line(line);
    if (b == nullptr || line > f->line_index->line_count) return;
    int start = f->line_index->lines[line];
    int end = lt_statement_end_index(line, b);
    if (start <= 0 || end <= start || end > b->used) return;
    LtEntry* en = b->entries;
    auto token_name = [&](int number) -> const WCHAR* {
        const TokenRecord* t = tkn_get_record(f, number);
        return t ? t->name : nullptr;
    };
    int from = start;
    while (from < end) {
        int i = from;
        while (i < end && en[i].kind != LT_MACRO_ARGMNT && en[i].kind != LT_MACRO_ARGMNT_COMP) ++i;
        int j = i;
        while (j < end && !(en[j].flags & ECF_FROM_MACRO)) ++j;
        if (i >= end || j >= end) return;
        int d = j;
        for (int k = i; k < j; ++k) {
            if (en[k].kind != LT_MACRO_ARGMNT && en[k].kind != LT_MACRO_ARGMNT_COMP) continue;
            const WCHAR* name = token_name(en[k].value);
            if (name == nullptr) continue;
            int match = -1;
            int p = d;
            for (int steps = 0; steps < end - j; ++steps) {
                const LtEntry& x = en[p];
                bool candidate = !(x.flags & LTF_START) && !(x.kind >= LT_IF_CRLN && x.kind <= LT_CRLN_OWNER_ID) &&
                                 (x.flags & ECF_FROM_MACRO) && x.kind != LT_MACRO_ARGMNT_COMP;
                const WCHAR* xn = candidate ? token_name(x.value) : nullptr;
                if (xn != nullptr && db_wcscmp(xn, name) == 0) {
                    match = p;
                    break;
                }
                if (++p >= end) p = j;
                if (p == d) break;
            }
            if (match < 0) continue;
            int old_token = en[k].value, new_token = en[match].value;
            d = match + 1 < end ? match + 1 : j;
            if (old_token == new_token) continue;
            en[k].value = new_token;
            TokenRecord* old_t = tkn_get_record(f, old_token);
            TokenRecord* new_t = tkn_get_record(f, new_token);
            if (new_t) ++new_t->use_count;
            if (old_t) {
                --old_t->use_count;
                tkn_settle_declaration_line(old_t);
                if (old_t->use_count < 1 && old_t->type_use_count < 1) {
                    if (use_hooks().recollect_crossing_entries)
                        use_hooks().recollect_crossing_entries(line, old_token, new_token);
                    old_t = tkn_get_record(f, old_token);
                    if (old_t) old_t->flags |= TKF_MARKED;
                    if (use_hooks().drop_unused_token) use_hooks().drop_unused_token(f, old_token);
                    old_t = tkn_get_record(f, old_token);
                    if (old_t && (old_t->flags & TKF_DELETED) && g_parse_name_tables == 1) tkn_nametab_forget_token(old_t);
                } else if (db_recollecting() && use_hooks().update_token_scope) {
                    TokenIndexEntry* ie = index_entry(old_token);
                    if (ie && (ie->list == 0 || f->object_lists[ie->list].kind == DummyObjLst) && ie->line == g_search_line)
                        use_hooks().update_token_scope(old_t, 2);
                }
            }
            // Runs of &, * and casts of the statement follow the argument.
            for (int c = start; c < end; ++c)
                if (en[c].kind == LT_AMPER_CRLN || en[c].kind == LT_ASTER_CRLN || en[c].kind == LT_CAST_EXPR_CRLN)
                    lt_replace_in_run(nullptr, &en[c], old_token, new_token);
        }
        from = j + 1;
    }
}

namespace {
void run_and_clear_deferred() {
    ast_run_deferred_correlations();
    ast_clear_deferred_correlations();
}
}  // namespace

void use_install_append_hooks() {
    lta_hooks().settle_entry_token = lt_settle_entry_token;
    lta_hooks().count_entry_use = lt_count_entry_use;
    lta_hooks().run_deferred_correlations = run_and_clear_deferred;
}
