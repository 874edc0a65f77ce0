// Macro-definition search.
#include "mdef_macro_search.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"

namespace {

constexpr int kStamp = 1;

bool is_definition(int dt) { return dt == DT_DEF1_NAME || dt == DT_DEF2_NAME; }
bool is_macro_record(int dt) { return is_definition(dt) || dt == DT_UNDEF_NAME; }

// Search of a macro list: the hit, stepping back over other records of the
// name to the nearest definition or #undef.
int search_macro(FileRecord* f, int list, const TokenRecord* probe, int line, MdefAnswer* a) {
    if (list < 0 || list >= f->list_count) return 0;
    const TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    if (tkn_search_name_in_block(f, list, probe, b, &pos, line, 0, 1) != 0) return 0;
    const TokenRecord* t = b->tokens;
    while (pos >= 0 && t[pos].name != nullptr && db_wcscmp(t[pos].name, probe->name) == 0) {
        if ((t[pos].flags & (TKF_DELETED | TKF_STALE)) == 0 && is_macro_record(t[pos].data_type)) {
            *a = {f, list, pos, t[pos].number};
            return 1;
        }
        --pos;
    }
    return 0;
}

// A copy (list 11 or a dummy list) answers with its source.
bool resolve_copy(MdefAnswer* a) {
    const TokenRecord& r = a->file->object_lists[a->list].tokens->tokens[a->position];
    if (r.def_file <= 0 || r.def_token <= 0 || r.def_file >= g_file_count) return false;
    FileRecord* src = &g_file_records[r.def_file];
    if (!fr_usable(src) || src->token_index == nullptr || r.def_token >= src->token_index->count) return false;
    const TokenIndexEntry& e = src->token_index->entries[r.def_token];
    if (e.list < 0 || e.list >= src->list_count || src->object_lists[e.list].tokens == nullptr) return false;
    *a = {src, e.list, e.position, r.def_token};
    return true;
}

int included_file_index(const ObjectList& l) {
    if (l.kind != IncldFlDbLst || (l.include_flags & OLI_BOUND) == 0) return -1;
    if (l.file_index <= 0 || l.file_index >= g_file_count) return -1;
    return fr_usable(&g_file_records[l.file_index]) ? l.file_index : -1;
}

}  // namespace

int tkn_find_macro_in_included_file(const TokenRecord* probe, FileRecord* f, MdefAnswer* a) {
    if (f == nullptr || tkn_file_stamped(f, kStamp) || f->object_lists == nullptr) return 0;
    tkn_stamp_file(f, kStamp);
    bool may_exist = true;
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        if (l.flags & (OLF_IN_OMITTED | OLF_NOT_COLLECTED)) continue;
        if (l.kind == PRPObjLst && may_exist) {
            if (search_macro(f, i, probe, -1, a)) return 1;
        } else if (l.kind == IncldFlDbLst && (l.flags & OLF_IMPLICIT) == 0) {
            int fi = included_file_index(l);
            if (fi > 0 && tkn_find_macro_in_included_file(probe, &g_file_records[fi], a)) return 1;
        }
    }
    return 0;
}

int tkn_find_macro_in_includers(const TokenRecord* probe, MdefAnswer* a) {
    for (int k = g_include_stack.count - 1; k >= 0; --k) {
        const IncludeStackEntry& e = g_include_stack.entries[k];
        if (e.end_line < 0 || e.file <= 0 || e.file >= g_file_count) continue;
        FileRecord* f = &g_file_records[e.file];
        if (!fr_usable(f) || tkn_file_stamped(f, kStamp)) continue;
        // A file below the current one sees its definitions up to the line of
        // the #include that leads here.
        tkn_stamp_file(f, kStamp);
        for (int i = f->list_count - 1; i >= 11; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.flags & (OLF_IN_OMITTED | OLF_NOT_COLLECTED)) continue;
            if (l.first_line > e.end_line) continue;
            if (l.kind == PRPObjLst) {
                if (search_macro(f, i, probe, e.end_line, a)) return a->file != nullptr;
            } else if (l.kind == IncldFlDbLst) {
                int fi = included_file_index(l);
                if (fi > 0 && tkn_find_macro_in_included_file(probe, &g_file_records[fi], a)) return 1;
            }
        }
    }
    return 0;
}

int tkn_find_definition_of_token(const TokenRecord* probe, MdefAnswer* answer) {
    FileRecord* f = g_current_file;
    *answer = {nullptr, -1, -1, -1};
    if (f == nullptr || f->object_lists == nullptr || probe == nullptr || probe->name == nullptr) return 0;

    // The name tables answer first while no definition was appended.
    GlobalNameEntry* entry = nullptr;
    int table_pos = -1;
    bool tentative = false;
    if (tkn_use_name_tables()) {
        int r = tkn_nametab_insert(probe->name, 0, &entry, &table_pos);
        if (r < 0) return 0;
        if (r == 1) {
            if (entry->file_index < 0 || entry->token_number < 0) {
                if (!tkn_nametab_definitions_seen()) return 0;
            } else if (entry->file_index < g_file_count) {
                FileRecord* df = &g_file_records[entry->file_index];
                if (fr_usable(df) && df->token_index != nullptr && entry->token_number < df->token_index->count) {
                    const TokenIndexEntry& e = df->token_index->entries[entry->token_number];
                    *answer = {df, e.list, e.position, entry->token_number};
                    if (!tkn_nametab_definitions_seen()) return 1;
                    tentative = true;
                }
            }
        }
    }

    int line = g_search_line;
    static EnclosingListSet lists;
    tkn_collect_cond_entities(f, line, &lists);
    tkn_new_search_stamp(kStamp);
    tkn_stamp_file(f, kStamp);

    MdefAnswer a = {nullptr, -1, -1, -1};
    bool found = false, undefined = false;
    int dummy_field = -1;
    for (int k = 0; k < lists.count && !found && !undefined; ++k) {
        int li = lists.lists[k];
        const ObjectList& l = f->object_lists[li];
        bool macro_list = l.kind == PRPObjLst || li == 11 || (l.kind == IncldFlDbLst && (l.flags & OLF_IMPLICIT));
        if (macro_list) {
            int search_list = (l.kind == IncldFlDbLst) ? li + 1 : li;
            bool copy_list = search_list == 11 || l.kind == IncldFlDbLst;
            // The file's own definitions count from the line after them.
            if (!search_macro(f, search_list, probe, copy_list ? -1 : line - 1, &a)) {
                if (l.kind == PRPObjLst && tentative) return 1;
                continue;
            }
            const TokenRecord& r = f->object_lists[a.list].tokens->tokens[a.position];
            if (r.data_type == DT_UNDEF_NAME) {
                undefined = true;
                break;
            }
            if (copy_list && !resolve_copy(&a)) continue;
            found = true;
        } else if (l.kind == IncldFlDbLst) {
            int fi = included_file_index(l);
            if (fi <= 0) continue;
            if (tkn_find_macro_in_included_file(probe, &g_file_records[fi], &a)) {
                f->object_lists[li].include_flags |= 0x100;
                const TokenRecord& r = a.file->object_lists[a.list].tokens->tokens[a.position];
                if (r.data_type == DT_UNDEF_NAME)
                    undefined = true;
                else {
                    found = true;
                    dummy_field = fi;
                }
            }
        }
    }
    if (!found && !undefined && (entry == nullptr || entry->file_index < 0) && f->list_count > 7 &&
        search_macro(f, 7, probe, -1, &a) && is_definition(a.file->object_lists[a.list].tokens->tokens[a.position].data_type))
        found = true;
    if (!found && !undefined && tkn_find_macro_in_includers(probe, &a)) {
        const TokenRecord& r = a.file->object_lists[a.list].tokens->tokens[a.position];
        if (r.data_type == DT_UNDEF_NAME) return 0;
        found = true;
        dummy_field = -2;
    }
    if (!found) return 0;
    *answer = a;
    if (entry != nullptr && tkn_use_name_tables())
        tkn_nametab_set_found(db_file_index(a.file), a.number, dummy_field, table_pos, 0);
    return 1;
}

TokenRecord* mdef_find_definition(const WCHAR* name, FileRecord** file) {
    if (file) *file = nullptr;
    TokenRecord probe = {};
    probe.name = const_cast<WCHAR*>(name);
    probe.data_type = DT_DEF1_NAME;
    probe.number = -1;
    MdefAnswer a;
    if (!tkn_find_definition_of_token(&probe, &a) || a.file == nullptr) return nullptr;
    TokenRecord* r = &a.file->object_lists[a.list].tokens->tokens[a.position];
    if (!is_definition(r->data_type)) return nullptr;
    if (file) *file = a.file;
    return r;
}
