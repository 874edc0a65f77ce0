// Declaration import.
#include "dimp_import.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "err_record.h"
#include "nsrch_name_search.h"
#include "tkn_access.h"

DimpHooks& dimp_hooks() {
    static DimpHooks hooks;
    return hooks;
}

namespace {

constexpr int kGlobalList = 4;

bool valid_index(int index) { return index > 0 && index < g_file_count && fr_usable(&g_file_records[index]); }

int list_of(const FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].list;
}

bool same_name(const TokenRecord& r, const WCHAR* name) {
    return r.name != nullptr && name != nullptr && db_wcscmp(r.name, name) == 0;
}

int insert(FileRecord* f, const TokenRecord* image, int list, int position, int line) {
    auto* ins = db_services().upper.insert_record;
    TokenBlock* b = f->object_lists[list].tokens;
    if (ins == nullptr || b == nullptr) return -1;
    if (ins(f, image, b, list, position, line) != 0) return -1;
    b = f->object_lists[list].tokens;
    if (dimp_hooks().index_name) dimp_hooks().index_name(b, position, &b->tokens[position]);
    return b->tokens[position].number;
}

// Position after the last record of the name (or where it would go).
int insertion_position(const TokenBlock* b, const WCHAR* name) {
    int pos = 0;
    while (pos < b->count && b->tokens[pos].name != nullptr && db_wcscmp(b->tokens[pos].name, name) <= 0) ++pos;
    return pos;
}

bool typed_by_name(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
           dt == DT_TD_USING_TD_NAME;
}

// Imports what the new record's link names; the imported record's number or
// -1.
int import_link(FileRecord* f, int source, int linked, int line, int proposed, int referrer) {
    TokenRecord* imported = tkn_import_found_declaration(f, source, linked, line, proposed);
    if (imported == nullptr) return -1;
    int number = imported->number;
    tkn_apply_in_file(f, number, referrer);
    if (TokenRecord* again = tkn_get_record(f, number)) ++again->type_use_count;
    return number;
}

}  // namespace

void tkn_apply_in_file(FileRecord* file, int token, int referrer) {
    if (dimp_hooks().apply_in_file) dimp_hooks().apply_in_file(file, token, referrer);
}

int tkn_find_copy_in_list(int* position, FileRecord* f, int list, int origin_file, int origin_token) {
    const TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr || *position < 0 || *position > b->count) return 0;
    const TokenRecord* origin =
        valid_index(origin_file) ? tkn_get_record(&g_file_records[origin_file], origin_token) : nullptr;
    if (origin == nullptr || origin->name == nullptr) return 0;
    bool any = f->object_lists[list].kind == UndeclUndef;
    auto matches = [&](const TokenRecord& r) {
        return r.data_type == origin->data_type && (any || (r.def_file == origin_file && r.def_token == origin_token));
    };
    for (int dir = 0; dir < 2; ++dir) {
        int p = dir == 0 ? *position : *position - 1;
        while (p >= 0 && p < b->count) {
            const TokenRecord& r = b->tokens[p];
            if (r.number == -1 || !same_name(r, origin->name)) break;
            if (!(r.flags & (DIMP_IMPORTING | TKF_DELETED)) && matches(r)) {
                *position = p;
                return 1;
            }
            p += dir == 0 ? 1 : -1;
        }
    }
    return 0;
}

int tkn_import_chain_links(FileRecord* f, FileRecord* src, int chain, int line, int owner, int proposed,
                           bool* has_function) {
    *has_function = false;
    const TypeChainTable* st = src->type_chains;
    if (st == nullptr || chain < 0 || chain >= st->count || f->type_chains == nullptr) return -1;
    int end = chain;
    while (end < st->count && !(st->entries[end].flags & TCE_LAST)) ++end;
    if (end >= st->count) return -1;  // a chain without its end mark
    int n = end - chain + 1;
    while (f->type_chains->count + n > f->type_chains->capacity) {
        int before = f->type_chains->capacity;
        db_grow_type_chains(f);
        if (err_raised() || f->type_chains->capacity <= before) return -1;
    }
    int first = f->type_chains->count;
    for (int k = 0; k < n; ++k) f->type_chains->entries[first + k] = st->entries[chain + k];
    f->type_chains->count += n;
    int source = db_file_index(src);
    for (int k = 0; k < n; ++k) {
        TypeChainEntry e = f->type_chains->entries[first + k];
        if (e.code == DT_FN_RETNG) {
            *has_function = true;
            f->type_chains->entries[first + k].ref = -1;
        } else if (e.code == DT_TYPED_WITH_ENUM_TAG || e.code == DT_TYPED_WITH_TD || e.code == DT_TYPED_WITH_SU_TAG ||
                   e.code == DT_TD_USING_SU_TAG || e.code == DT_TD_USING_ENUM_TAG || e.code == DT_TD_USING_TD_NAME) {
            int imported = import_link(f, source, e.ref, line, proposed, owner);
            if (imported < 0) {
                if (err_raised()) return -1;
                f->type_chains->entries[first + k].code = DT_INT;
                f->type_chains->entries[first + k].ref = 0;
            } else {
                f->type_chains->entries[first + k].ref = imported;
            }
        }
    }
    return first;
}

namespace {
// Imports nest along the types a declaration names; a damaged database may
// hold a cycle of such links, which must not recurse without end.
constexpr int kMaxImportDepth = 64;
int g_import_depth = 0;
struct DepthGuard {
    DepthGuard() { ++g_import_depth; }
    ~DepthGuard() { --g_import_depth; }
};
}  // namespace

TokenRecord* tkn_import_found_declaration(FileRecord* f, int source, int number, int line, int proposed) {
    if (f == nullptr || !valid_index(source)) return nullptr;
    DepthGuard depth;
    if (g_import_depth > kMaxImportDepth) return nullptr;
    FileRecord* sf = &g_file_records[source];
    TokenRecord* r = tkn_get_record(sf, number);
    if (r == nullptr || r->name == nullptr) return nullptr;
    // A copy is imported from its origin.
    FileRecord* of = nullptr;
    TokenRecord* o = tkn_origin_of_copy(sf, r, &of);
    if (o == nullptr || of == nullptr) return nullptr;
    if (o != r) {
        sf = of;
        r = o;
        source = db_file_index(of);
        number = r->number;
    }
    if (sf == f) return r;
    int origin_list = list_of(sf, number);
    int e;
    if (origin_list == 0)
        e = 0;
    else if (g_construction_mode & 0x1)
        e = 8;
    else {
        e = tkn_include_list_for_file(source, db_file_index(f), f->list_count, line);
        if (e == -1) e = proposed;
    }
    if (e < 0 || e >= f->list_count || f->object_lists[e].kind == IncldFlDbLst) return nullptr;
    ObjectList& target = f->object_lists[e];
    if (target.tokens == nullptr) {
        target.tokens = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
        if (target.tokens == nullptr) {
            db_raise_alloc(DSRCH_OP_SEARCH);
            return nullptr;
        }
    }
    if (target.tokens->capacity <= 0) {
        db_init_token_list(target.tokens, 2, 100, 10);
        if (err_raised()) return nullptr;
    }
    // An existing copy of the same origin is reused.
    int pos = 0;
    TokenRecord probe = *r;
    probe.number = -1;
    if (tkn_search_name_in_block(f, e, &probe, target.tokens, &pos, -1, 1, 1) == 0 &&
        tkn_find_copy_in_list(&pos, f, e, source, number))
        return &target.tokens->tokens[pos];
    pos = insertion_position(target.tokens, r->name);

    TokenRecord image = *r;
    image.first_ref = 0;
    image.use_count = 0;
    image.type_use_count = 0;
    image.text_offset = 0;
    image.text_length = 0;
    if (image.data_type != DT_TD_NAME_PRMTV && image.data_type != DT_PTR_TO_PRMTV) image.link = -1;
    image.flags &= ~(TKF_COPY_POOL | TKF_STALE | TKF_DELETED);
    image.flags |= DIMP_IMPORTING;
    image.def_file = static_cast<std::int16_t>(origin_list != 0 ? source : 0);
    image.def_token = origin_list != 0 ? number : 0;
    int copy_line = e == 0 ? line : target.first_line;
    int copy = insert(f, &image, e, pos, copy_line);
    if (copy < 0) return nullptr;
    if (dimp_hooks().register_name) dimp_hooks().register_name(f, tkn_get_record(f, copy));

    // The records the type names, with the update flags idle meanwhile.
    int dt = r->data_type;
    int link = r->link;
    std::uint32_t flags = 0;
    int new_link = -1;
    bool ok = true;
    if (typed_by_name(dt)) {
        flags = (dt == DT_TD_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG || dt == DT_TD_USING_TD_NAME) ? TKF_TYPEDEF_NAME
                                                                                                   : TKF_DERIVED;
        new_link = import_link(f, source, link, line, e, copy);
        ok = new_link >= 0;
    } else if (dt == DT_ENUM_CONST || dt == DT_ENUM_TAG) {
        new_link = -1;
    } else if (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG) {
        // The tag's dummy variable opens a one-record run in the global list.
        TokenRecord run = *tkn_get_record(f, copy);
        run.attributes |= TKA_RUN_END;
        run.flags &= ~DIMP_IMPORTING;
        run.def_file = 0;
        run.def_token = 0;
        run.link = copy;
        TokenBlock* g = f->object_lists[kGlobalList].tokens;
        new_link = g != nullptr ? insert(f, &run, kGlobalList, g->count, copy_line) : -1;
        ok = new_link >= 0;
    } else if (dt == DT_TD_NAME || dt == DT_PTR_TO || dt == DT_FN_RETNG || dt == DT_ARRAY_OF) {
        bool has_function = false;
        new_link = tkn_import_chain_links(f, sf, link, line, copy, e, &has_function);
        ok = new_link >= 0;
        if (dt == DT_TD_NAME)
            flags = TKF_TYPEDEF_NAME;
        else
            flags = has_function ? TKF_HAS_FUNCTION : TKF_DERIVED;
    } else if (dt != DT_DEF1_NAME && dt != DT_DEF2_NAME && dt != DT_UNDEF_NAME) {
        flags = dt == DT_TD_NAME_PRMTV ? TKF_TYPEDEF_NAME : TKF_DERIVED;
        new_link = image.link;
    } else {
        new_link = image.link;
    }
    TokenRecord* made = tkn_get_record(f, copy);
    if (made == nullptr) return nullptr;
    made->flags &= ~DIMP_IMPORTING;
    if (!ok) return err_raised() ? nullptr : made;
    made->flags |= flags;
    made->link = new_link;
    return made;
}
