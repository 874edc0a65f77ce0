#include "dimp_pool.h"

#include <string>

#include "db_enums.h"
#include "dbk_decl_lines.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dimp_import.h"
#include "dsrch_decl_search.h"
#include "err_record.h"
#include "nsrch_name_search.h"
#include "tkn_access.h"

DimpPoolHooks& dimp_pool_hooks() {
    static DimpPoolHooks hooks;
    return hooks;
}

namespace {

constexpr int kStamp1 = 0;
constexpr int kStamp2 = 1;
// Pool records are linked by index: type_name_ref names a pool record, the
// link of a chain kind a chain copy, an element's ref a pool record.
TokenRecord g_pool[DIMP_POOL_RECORDS];
std::u16string g_pool_names[DIMP_POOL_RECORDS];
int g_pool_count = 0;
TypeChainEntry g_chain_pool[DIMP_POOL_CHAIN];
int g_chain_count = 0;
// Nesting of the copies and imports (a cyclic chain of type links in a
// damaged database ends here instead of recursing without end).
int g_depth = 0;
struct Depth {
    Depth() { ++g_depth; }
    ~Depth() { --g_depth; }
    bool too_deep() const { return g_depth > 64; }
};

bool typed_by_name(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
           dt == DT_TD_USING_SU_TAG || dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
           dt == DT_TD_USING_TD_NAME;
}
bool typed_by_name_object(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG;
}
bool chain_kind(int dt) { return dt == DT_PTR_TO || dt == DT_TD_NAME || dt == DT_FN_RETNG || dt == DT_ARRAY_OF; }
bool element_names_record(int code) {
    return code == DT_TYPED_WITH_SU_TAG || code == DT_TYPED_WITH_ENUM_TAG || code == DT_TYPED_WITH_TD ||
           code == DT_SUSPTD_TYPE_USING_SU_TAG;
}
bool tag_kind(int dt) { return dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG; }
bool live(const TokenRecord* r) { return r != nullptr && (r->flags & (TKF_STALE | TKF_DELETED)) == 0; }

bool valid_file(int i) { return i > 0 && i < g_file_count && fr_usable(&g_file_records[i]); }

int list_of(const FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].list;
}
int line_of(const FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].line;
}
int pool_index(const TokenRecord* r) {
    if (r < g_pool || r >= g_pool + DIMP_POOL_RECORDS) return -1;
    return static_cast<int>(r - g_pool);
}
TokenRecord* pool_at(int i) { return i >= 0 && i < g_pool_count ? &g_pool[i] : nullptr; }

TokenRecord* take_pool_record(FileRecord* f, const TokenRecord* r) {
    if (g_pool_count >= DIMP_POOL_RECORDS) {
        g_error_in_id = DIMP_OP_POOL_FULL;
        err_fail(DB_ERR_ALLOC, ERR_SEV_FAIL, 0);
        return nullptr;
    }
    int i = g_pool_count++;
    g_pool[i] = *r;
    g_pool_names[i] = r->name != nullptr ? std::u16string(r->name) : std::u16string();
    g_pool[i].name = r->name != nullptr ? g_pool_names[i].data() : nullptr;
    g_pool[i].flags |= TKF_COPY_POOL;
    g_pool[i].def_file = static_cast<std::int16_t>(db_file_index(f));
    return &g_pool[i];
}
// A failed copy goes back (only the last one taken can).
void give_back(TokenRecord* c) {
    int i = pool_index(c);
    if (i >= 0 && i == g_pool_count - 1) --g_pool_count;
}

// The record of a pool image in its own file.
TokenRecord* source_of(const TokenRecord* c, FileRecord** file) {
    *file = nullptr;
    if (c == nullptr || !valid_file(c->def_file)) return nullptr;
    *file = &g_file_records[c->def_file];
    return tkn_get_record(*file, c->number);
}

bool same_name(const TokenRecord& a, const WCHAR* b) {
    return a.name != nullptr && b != nullptr && db_wcscmp(a.name, b) == 0;
}

// The number of the list the key's typedef-like run needs (suspected types
// only count where a real typedef of the name lives).
bool run_holds_typedef(const TokenBlock* b, int pos, const WCHAR* name) {
    int k = pos;
    while (k > 0 && same_name(b->tokens[k - 1], name)) --k;
    for (; k < b->count && same_name(b->tokens[k], name); ++k) {
        const TokenRecord& t = b->tokens[k];
        if (!live(&t)) continue;
        int dt = t.data_type;
        if (dt == DT_TD_NAME_PRMTV || dt == DT_TD_NAME || dt == DT_TD_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
            dt == DT_TD_USING_TD_NAME)
            return true;
    }
    return false;
}

}  // namespace

void tkn_reset_copy_pools() {
    g_pool_count = 0;
    for (int i = 0; i < g_chain_count && i < DIMP_POOL_CHAIN; ++i) g_chain_pool[i] = TypeChainEntry{};
    g_chain_count = 0;
}

int tkn_copy_pool_count() { return g_pool_count; }
TokenRecord* tkn_copy_pool_record(int index) { return pool_at(index); }

int tkn_copy_pool_holds(int file_index, int number) {
    for (int i = 0; i < g_pool_count; ++i)
        if (g_pool[i].def_file == file_index && g_pool[i].number == number) return 1;
    return 0;
}

TokenRecord* tkn_copy_to_pool(FileRecord* f, TokenRecord* r) {
    Depth depth;
    if (f == nullptr || r == nullptr || depth.too_deep()) return nullptr;
    TokenRecord* c = take_pool_record(f, r);
    if (c == nullptr) return nullptr;
    int dt = r->data_type;
    if (typed_by_name(dt)) {
        FileRecord* tf = f;
        TokenRecord* target = tkn_get_record(f, r->link);
        if (target != nullptr && list_of(f, r->link) == 12 && target->def_file > 0 && target->def_token > 0 &&
            valid_file(target->def_file)) {
            // A file-level copy: its origin is preferred.
            std::int32_t a = 0, b = 0, x = 0, y = 0;
            bool pending = target->def_file == db_file_index(g_current_file) && db_edit_region(&a, &b, &x, &y);
            if (!pending) {
                FileRecord* of = &g_file_records[target->def_file];
                TokenRecord* o = tkn_get_record(of, target->def_token);
                if (live(o) && o->name != nullptr && target->name != nullptr && db_wcscmp(o->name, target->name) == 0) {
                    target = o;
                    tf = of;
                }
            }
        }
        TokenRecord* t = target != nullptr ? tkn_resolve_link_target(tf, target) : nullptr;
        if (t == nullptr) {
            give_back(c);
            return nullptr;
        }
        c->type_name_ref = pool_index(t);
    } else if (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG) {
        c->link = 0;
    } else if (dt == DT_SUSPTD_TYPE) {
        r->link = -1;
    } else if (chain_kind(dt)) {
        int chain = tkn_copy_chain_to_pool(f, r);
        if (chain < 0) {
            give_back(c);
            return nullptr;
        }
        c->link = chain;
    }
    return c;
}

int tkn_copy_chain_to_pool(FileRecord* f, const TokenRecord* r) {
    const TypeChainTable* t = f != nullptr ? f->type_chains : nullptr;
    if (t == nullptr || r == nullptr || r->link < 0 || r->link >= t->count) return -1;
    int start = g_chain_count;
    for (int i = r->link; i < t->count; ++i) {
        if (g_chain_count >= DIMP_POOL_CHAIN) {
            g_chain_count = start;
            g_error_in_id = DIMP_OP_POOL_FULL;
            err_fail(DB_ERR_ALLOC, ERR_SEV_FAIL, 0);
            return -1;
        }
        g_chain_pool[g_chain_count++] = t->entries[i];
        if (t->entries[i].flags & TCE_LAST) break;
    }
    for (int k = start; k < g_chain_count; ++k) {
        TypeChainEntry& e = g_chain_pool[k];
        if (element_names_record(e.code)) {
            TokenRecord* named = tkn_get_record(f, e.ref);
            TokenRecord* p = named != nullptr ? tkn_resolve_link_target(f, named) : nullptr;
            if (p == nullptr) return -1;
            e.ref = pool_index(p);
        } else if (e.code == DT_FN_RETNG) {
            e.ref = 0;
        }
        if (e.flags & TCE_LAST) break;
    }
    return start;
}

TokenRecord* tkn_resolve_link_target(FileRecord* f, TokenRecord* t) {
    Depth depth;
    if (f == nullptr || t == nullptr || depth.too_deep()) return nullptr;
    int li = list_of(f, t->number);
    int kind = li >= 0 && li < f->list_count ? f->object_lists[li].kind : -1;
    if (kind != DummyObjLst && kind != UndeclUndef) return tkn_copy_to_pool(f, t);
    // A copy or an undeclared placeholder: its real declaration as seen from
    // the file where the search started.
    TokenRecord* found = nullptr;
    if (g_include_path_depth > 0 && valid_file(g_include_path[0].file))
        found = tkn_search_file_globals(&g_file_records[g_include_path[0].file], t);
    if (found != nullptr || err_raised()) return found;
    int remembered = -1;
    if (g_include_path_depth > 0 && g_current_file != nullptr &&
        g_include_path[0].file == db_file_index(g_current_file))
        remembered = g_include_path[0].list;
    found = tkn_search_outward(f, li, t, 1);
    if (found == nullptr && !err_raised() && kind == UndeclUndef) found = tkn_copy_to_pool(f, t);
    if (remembered >= 0 && g_current_file != nullptr) {
        g_include_path_depth = 0;
        dsrch_push_include_path(db_file_index(g_current_file), remembered);
        int included = remembered < g_current_file->list_count ? g_current_file->object_lists[remembered].file_index
                                                                  : -1;
        if (included != db_file_index(f) && included > 0) {
            tkn_new_search_stamp(kStamp2);
            tkn_stamp_file(g_current_file, kStamp2);
            tkn_find_include_path(included, db_file_index(f));
        }
    }
    return found;
}

int tkn_find_include_path(int file, int target) {
    if (!valid_file(file)) return 0;
    FileRecord* x = &g_file_records[file];
    if (tkn_file_stamped(x, kStamp2)) return 0;
    tkn_stamp_file(x, kStamp2);
    for (int i = x->list_count - 1; i >= 11; --i) {
        const ObjectList& l = x->object_lists[i];
        if (l.kind != IncldFlDbLst || (l.flags & (OLF_IN_OMITTED | OLF_IMPLICIT))) continue;
        if (!dsrch_push_include_path(file, i)) return 0;
        if (l.file_index == target) return 1;
        if (l.file_index > 0 && tkn_find_include_path(l.file_index, target)) return 1;
        dsrch_pop_include_path();
    }
    return 0;
}

TokenRecord* tkn_search_file_globals(FileRecord* x, const TokenRecord* key) {
    if (x == nullptr || key == nullptr || key->name == nullptr || x->object_lists == nullptr) return nullptr;
    int line = (x == g_current_file && !tag_kind(key->data_type)) ? g_search_line : -1;
    bool suspected = key->data_type == DT_SUSPTD_TYPE || key->data_type == DT_SUSPTD_TYPE_USING_SU_TAG;
    for (int i = x->list_count - 1; i >= 11; --i) {
        const ObjectList& l = x->object_lists[i];
        if (l.flags & OLF_IN_OMITTED) continue;
        if (l.kind != DummyObjLst && l.kind != GloblObjLst && i != 11 && i != 12) continue;
        if (l.tokens == nullptr) continue;
        int pos = 0;
        if (tkn_search_name_in_block(x, i, key, l.tokens, &pos, line, 1, 1) != 0) continue;
        if (suspected && !run_holds_typedef(l.tokens, pos, key->name)) continue;
        TokenRecord* c = &l.tokens->tokens[pos];
        if (c->data_type == DT_FN_RETNG) continue;
        if (!tkn_declaration_usable(x, c, 1)) continue;
        TokenRecord* p = tkn_copy_to_pool(x, c);
        if (p != nullptr || err_raised()) return p;
    }
    return nullptr;
}

TokenRecord* tkn_search_outward(FileRecord* f, int list, const TokenRecord* key, int filter) {
    for (int guard = 0; f != nullptr && guard < DSRCH_PATH_MAX + 1; ++guard) {
        tkn_new_search_stamp(kStamp1);
        tkn_stamp_file(f, kStamp1);
        int at = (list >= 0 && list < f->list_count) ? f->object_lists[list].first_line : 0;
        int from = list < f->list_count ? list : f->list_count - 1;
        for (int i = from; i >= 11; --i) {
            const ObjectList& l = f->object_lists[i];
            if (f != g_current_file && (l.flags & OLF_IN_OMITTED)) continue;
            if (l.flags & OLF_NOT_COLLECTED) continue;
            if (at < l.first_line || (l.kind != IncldFlDbLst && at > l.last_line)) continue;
            if (l.kind == IncldFlDbLst && l.file_index > 0) {
                if (!valid_file(l.file_index) || tkn_file_stamped(&g_file_records[l.file_index], kStamp1)) continue;
                if (!dsrch_push_include_path(db_file_index(f), i)) return nullptr;
                TokenRecord* found = nullptr;
                FileRecord* ff = nullptr;
                bool hit = tkn_search_included_file(l.file_index, key, filter, &found, &ff) != 0 && found != nullptr;
                dsrch_pop_include_path();
                if (hit) return tkn_copy_to_pool(ff, found);
                if (err_raised()) return nullptr;
            } else if (l.kind == GloblObjLst && l.tokens != nullptr) {
                int pos = 0;
                if (tkn_search_name_in_block(f, i, key, l.tokens, &pos, -1, filter, 1) == 0) {
                    TokenRecord* p = tkn_copy_to_pool(f, &l.tokens->tokens[pos]);
                    if (p != nullptr || err_raised()) return p;
                }
            }
        }
        // Back through the files that included F.
        if (g_include_path_depth <= 0) return nullptr;
        IncludePathPair top = g_include_path[g_include_path_depth - 1];
        dsrch_pop_include_path();
        if (!valid_file(top.file)) return nullptr;
        f = &g_file_records[top.file];
        list = top.list;
    }
    return nullptr;
}

namespace {

// The target list of a pool record of origin file S.
int target_list(FileRecord* f, const TokenRecord* r, int proposed, int line) {
    FileRecord* sf = nullptr;
    source_of(r, &sf);
    if (sf != nullptr && list_of(sf, r->number) == 0) return 0;
    if (g_construction_mode & 0x1) return 8;
    int e = sf != nullptr ? tkn_include_list_for_file(db_file_index(sf), db_file_index(f), f->list_count, line) : -1;
    return e >= 0 ? e : proposed;
}

bool types_agree(const TokenRecord* r, FileRecord* f, const TokenRecord* cand) {
    FileRecord* sf = nullptr;
    TokenRecord* src = source_of(r, &sf);
    if (src == nullptr) return true;
    DimpPoolHooks& h = dimp_pool_hooks();
    bool tags = r->data_type == cand->data_type &&
                (tag_kind(r->data_type) || r->data_type == DT_UNION_TAG || r->data_type == DT_TD_USING_SU_TAG);
    if (tags) return h.same_tag == nullptr || h.same_tag(sf, src, f, cand) == 1;
    return h.same_type == nullptr || h.same_type(sf, src, f, cand) == 1;
}

// Links of a new copy N of pool record R (kinds as the import of a found
// declaration, with the pool's own links).
bool import_links(FileRecord* f, int n, const TokenRecord* r, int proposed, int line) {
    DimpHooks& dh = dimp_hooks();
    int dt = r->data_type;
    auto link_to = [&](int imported, std::uint32_t flag) {
        TokenRecord* nr = tkn_get_record(f, n);
        if (nr == nullptr) return false;
        nr->flags |= flag;
        nr->link = imported;
        if (dh.apply_in_file != nullptr) dh.apply_in_file(f, imported, n);
        if (TokenRecord* ir = tkn_get_record(f, imported)) ++ir->type_use_count;
        return true;
    };
    if (typed_by_name(dt)) {
        std::uint32_t flag = typed_by_name_object(dt) ? TKF_DERIVED : TKF_TYPEDEF_NAME;
        TokenRecord* target = pool_at(r->type_name_ref);
        TokenRecord* imported = target != nullptr ? tkn_import_declaration(f, proposed, line, 1, target, 1) : nullptr;
        if (imported == nullptr) return false;
        return link_to(imported->number, flag);
    }
    TokenRecord* nr = tkn_get_record(f, n);
    if (nr == nullptr) return false;
    if (dt == DT_ENUM_CONST || dt == DT_ENUM_TAG) {
        nr->link = -1;
    } else if (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG) {
        // The tag's dummy variable opens a one-record run in the global list.
        TokenRecord run = *nr;
        run.attributes |= TKA_RUN_END;
        run.def_file = 0;
        run.def_token = 0;
        run.link = n;
        run.number = -1;
        int gnum = -1;
        auto* add = dimp_pool_hooks().add_to_global_list;
        if (add != nullptr) {
            TokenRecord* g = add(f, &run, -1, line_of(f, n));
            gnum = g != nullptr ? g->number : -1;
        } else if (auto* ins = db_services().upper.insert_record;
                   ins != nullptr && f->list_count > 4 && f->object_lists[4].tokens != nullptr) {
            TokenBlock* g = f->object_lists[4].tokens;
            int at = g->count;
            if (ins(f, &run, g, 4, at, line_of(f, n)) == 0 && !err_raised()) {
                g = f->object_lists[4].tokens;
                if (dimp_hooks().index_name != nullptr) dimp_hooks().index_name(g, at, &g->tokens[at]);
                gnum = g->tokens[at].number;
            }
        }
        if (gnum < 0) return false;
        if ((nr = tkn_get_record(f, n)) == nullptr) return false;
        nr->link = gnum;
    } else if (chain_kind(dt)) {
        if (dt == DT_TD_NAME) nr->flags |= TKF_TYPEDEF_NAME;
        bool fn = false;
        int chain = tkn_import_type_chain(r->link, f, n, proposed, line, &fn);
        if (chain < 0) return false;
        if ((nr = tkn_get_record(f, n)) == nullptr) return false;
        nr->link = chain;
        if (dt != DT_TD_NAME) nr->flags |= fn ? TKF_HAS_FUNCTION : TKF_DERIVED;
    } else if (dt != DT_DEF1_NAME && dt != DT_DEF2_NAME && dt != DT_UNDEF_NAME) {
        nr->flags |= dt == DT_TD_NAME_PRMTV ? TKF_TYPEDEF_NAME : TKF_DERIVED;
    }
    return true;
}

}  // namespace

TokenRecord* tkn_import_declaration(FileRecord* f, int proposed, int line, int skip_stale, const TokenRecord* r,
                                    int insert) {
    Depth depth;
    if (f == nullptr || r == nullptr || r->name == nullptr || depth.too_deep()) return nullptr;
    if (r->def_file == db_file_index(f)) return tkn_get_record(f, r->number);
    int e = target_list(f, r, proposed, line);
    if (e < 0 || e >= f->list_count) return nullptr;
    ObjectList& l = f->object_lists[e];
    int pos = 0;
    if (l.tokens == nullptr) {
        l.tokens = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
        if (l.tokens == nullptr) {
            db_raise_alloc(DIMP_OP_POOL_FULL);
            return nullptr;
        }
        db_init_token_list(l.tokens, 2, 100, 10);
        if (err_raised()) return nullptr;
    } else if (tkn_search_name_in_block(f, e, r, l.tokens, &pos, -1, 1, skip_stale) == 0) {
        TokenBlock* b = l.tokens;
        bool scan = e == 0 || l.kind == DummyObjLst || (l.flags & OLF_IMPLICIT);
        int want_space = tkn_name_space_of_dt(r->data_type);
        int last_tried = pos;
        for (int k = pos; k >= 0 && same_name(b->tokens[k], r->name); --k) {
            TokenRecord* cand = &b->tokens[k];
            last_tried = k;
            if (scan) {
                if ((cand->flags & TKF_DELETED) || (skip_stale && (cand->flags & TKF_STALE))) continue;
                if (tkn_name_space_of_dt(cand->data_type) != want_space) continue;
                if (!tkn_declaration_usable(f, cand, 1)) continue;
                if (r->data_type == DT_SUSPTD_TYPE && cand->data_type != DT_SUSPTD_TYPE &&
                    cand->data_type != DT_SUSPTD_TYPE_USING_SU_TAG)
                    continue;
            }
            if (e != 0 && !types_agree(r, f, cand)) {
                if (!scan) break;
                continue;
            }
            if (cand->flags & TKF_STALE) {
                cand->flags &= ~TKF_STALE;
                tkn_fix_list_token_line(cand, line);
            }
            return cand;
        }
        pos = scan ? last_tried : pos + 1;
        // New records of a name go after its existing ones.
        while (pos < b->count && same_name(b->tokens[pos], r->name)) ++pos;
    }
    if (insert == 0) return nullptr;
    auto* ins = db_services().upper.insert_record;
    if (ins == nullptr) return nullptr;
    FileRecord* sf = nullptr;
    source_of(r, &sf);
    bool origin_in_list0 = sf != nullptr && list_of(sf, r->number) == 0;
    TokenRecord image = *r;
    image.first_ref = 0;
    image.use_count = 0;
    image.type_use_count = 0;
    image.text_offset = 0;
    image.text_length = 0;
    if (r->data_type != DT_TD_NAME_PRMTV && r->data_type != DT_PTR_TO_PRMTV) image.link = 0;
    image.flags &= ~TKF_COPY_POOL;
    image.def_file = origin_in_list0 ? 0 : static_cast<std::int16_t>(r->def_file);
    image.def_token = origin_in_list0 ? 0 : r->number;
    image.number = -1;
    int insert_line = e == 0 ? line : l.first_line;
    if (ins(f, &image, l.tokens, e, pos, insert_line) != 0 || err_raised()) return nullptr;
    TokenBlock* b = f->object_lists[e].tokens;
    int n = b->tokens[pos].number;
    if (dimp_hooks().index_name != nullptr) dimp_hooks().index_name(b, pos, &b->tokens[pos]);
    if (dimp_hooks().register_name != nullptr) dimp_hooks().register_name(f, &b->tokens[pos]);
    // The links are imported as in a plain parse.
    if (!import_links(f, n, r, proposed, line)) return nullptr;
    return tkn_get_record(f, n);
}

int tkn_import_type_chain(int chain_copy, FileRecord* f, int owner, int proposed, int line, bool* has_function) {
    *has_function = false;
    if (f == nullptr || chain_copy < 0 || chain_copy >= g_chain_count) return -1;
    if (f->type_chains == nullptr) return -1;
    int start = f->type_chains->count;
    int n = 0;
    for (int k = chain_copy; k < g_chain_count; ++k) {
        while (f->type_chains->count >= f->type_chains->capacity) {
            int before = f->type_chains->capacity;
            db_grow_type_chains(f);
            if (err_raised() || f->type_chains->capacity <= before) return -1;
        }
        f->type_chains->entries[f->type_chains->count++] = g_chain_pool[k];
        if (g_chain_pool[k].code == DT_FN_RETNG) *has_function = true;
        ++n;
        if (g_chain_pool[k].flags & TCE_LAST) break;
    }
    for (int k = 0; k < n; ++k) {
        const TypeChainEntry c = g_chain_pool[chain_copy + k];
        if (element_names_record(c.code)) {
            TokenRecord* p = pool_at(c.ref);
            TokenRecord* imported = p != nullptr ? tkn_import_declaration(f, proposed, line, 1, p, 1) : nullptr;
            if (imported == nullptr) return -1;
            int num = imported->number;
            f->type_chains->entries[start + k].ref = num;
            if (dimp_hooks().apply_in_file != nullptr) dimp_hooks().apply_in_file(f, num, owner);
            if (TokenRecord* ir = tkn_get_record(f, num)) ++ir->type_use_count;
        } else if (c.code == DT_FN_RETNG) {
            f->type_chains->entries[start + k].ref = -1;
        }
    }
    return start;
}

int tkn_set_object_list_entry(TokenRecord* r, int line, int file, int dummy_list, int position) {
    FileRecord* cur = g_current_file;
    if (cur == nullptr || r == nullptr || !valid_file(file) || dummy_list < 1 || dummy_list >= cur->list_count)
        return -1;
    tkn_reset_search_pools();
    tkn_reset_copy_pools();
    dsrch_push_include_path(db_file_index(cur), dummy_list - 1);
    int included = cur->object_lists[dummy_list - 1].file_index;
    if (included != file) {
        tkn_new_search_stamp(kStamp2);
        tkn_stamp_file(cur, kStamp2);
        tkn_find_include_path(included, file);
    }
    int result = -1;
    TokenRecord* c = tkn_copy_to_pool(&g_file_records[file], r);
    if (c != nullptr) result = tkn_insert_dummy_copy(c, dummy_list, line, position);
    for (int i = 0; i < g_chain_count && i < DIMP_POOL_CHAIN; ++i) g_chain_pool[i] = TypeChainEntry{};
    g_chain_count = 0;
    return result;
}

int tkn_insert_dummy_copy(const TokenRecord* c, int dummy_list, int line, int position) {
    FileRecord* f = g_current_file;
    auto* ins = db_services().upper.insert_record;
    if (f == nullptr || c == nullptr || ins == nullptr || f->list_count <= 4 || f->object_lists[4].tokens == nullptr)
        return -1;
    TokenBlock* b = f->object_lists[4].tokens;
    if (position < 0) position = 0;
    if (position > b->count) position = b->count;
    // The run's end mark moves to the new record when it follows the end.
    bool takes_end = position > 0 && (b->tokens[position - 1].attributes & TKA_RUN_END);
    TokenRecord image = *c;
    image.text_offset = 0;
    image.text_length = 0;
    image.use_count = 0;
    image.first_ref = 0;
    image.type_use_count = 0;
    image.def_file = 0;
    image.def_token = 0;
    image.flags &= ~TKF_COPY_POOL;
    image.number = -1;
    image.attributes = takes_end ? (image.attributes | TKA_RUN_END) : (image.attributes & ~TKA_RUN_END);
    if (ins(f, &image, b, 4, position, line) != 0 || err_raised()) return -1;
    b = f->object_lists[4].tokens;
    if (takes_end) b->tokens[position - 1].attributes &= ~TKA_RUN_END;
    int n = b->tokens[position].number;
    // The member's line is its run owner's.
    int owner = tkn_list_owner(f, &b->tokens[position]);
    int owner_line = owner > 0 ? line_of(f, owner) : -1;
    if (owner_line >= 0 && f->token_index != nullptr) f->token_index->entries[n].line = owner_line;
    int dt = c->data_type;
    if (typed_by_name_object(dt)) {
        TokenRecord* target = pool_at(c->type_name_ref);
        if (target == nullptr) return -1;
        FileRecord* found_file = nullptr;
        TokenRecord* own = tkn_find_identifier_declaration(target->name, dt, DSRCH_LOOKUP, line, &found_file, 1,
                                                           DSRCH_OWN_SCOPES);
        int linked = -1;
        TokenRecord* nr = nullptr;
        if (own != nullptr && found_file == f &&
            (own->data_type == DT_TYPED_WITH_SU_TAG || own->data_type == DT_TYPED_WITH_ENUM_TAG ||
             own->data_type == DT_SUSPTD_TYPE_USING_SU_TAG || own->data_type == DT_TD_USING_SU_TAG)) {
            linked = own->number;
            if ((nr = tkn_get_record(f, n)) != nullptr) nr->data_type = DT_TYPED_WITH_TD;
        } else {
            TokenRecord* imported = tkn_import_declaration(f, dummy_list, line, 1, target, 1);
            if (imported == nullptr) return -1;
            linked = imported->number;
        }
        if ((nr = tkn_get_record(f, n)) == nullptr) return -1;
        nr->link = linked;
        if (dimp_hooks().apply_in_file != nullptr) dimp_hooks().apply_in_file(f, linked, n);
        if (TokenRecord* lr = tkn_get_record(f, linked)) ++lr->type_use_count;
    } else if (chain_kind(dt)) {
        bool fn = false;
        int chain = tkn_import_type_chain(c->link, f, n, dummy_list, line, &fn);
        if (chain < 0) return -1;
        TokenRecord* nr = tkn_get_record(f, n);
        if (nr == nullptr) return -1;
        nr->link = chain;
        nr->flags |= fn ? TKF_HAS_FUNCTION : TKF_DERIVED;
    }
    return n;
}
