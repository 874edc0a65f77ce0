#include "tpart_parts.h"

#include <climits>
#include <cstring>
#include <vector>

#include "cons_state.h"
#include "corr_copy.h"
#include "nsrch_name_search.h"
#include "tkn_records.h"
#include "db_enums.h"
#include "dbm_tables.h"
#include "decl_state.h"
#include "ech_walk.h"
#include "err_record.h"
#include "obj_lists.h"
#include "ref_correlate.h"
#include "ref_records.h"
#include "tcmp_same_type.h"
#include "tkn_access.h"

TokenPartList g_token_parts = {};
InitExprList g_init_exprs = {};
std::int16_t g_parts_match_stop = 0;

namespace {

constexpr int kComponentList = 4;  // the list of tag headers and their members

bool grow(void** block, std::int32_t* capacity, int step, std::size_t item, int op) {
    long long want = static_cast<long long>(*capacity) + step + 1;
    if (want * static_cast<long long>(item) >= INT_MAX) {
        db_raise_alloc(op);
        return false;
    }
    std::size_t old_bytes = item * static_cast<std::size_t>(*capacity + (*block != nullptr ? 1 : 0));
    void* p = db_zrealloc(*block, old_bytes, item * static_cast<std::size_t>(want));
    if (p == nullptr) {
        db_raise_alloc(op);
        return false;
    }
    *block = p;
    *capacity += step;
    return true;
}

bool scalar_code(int c) {
    return c == DT_TYPED_WITH_ENUM_TAG || (c >= 4 && c <= 6) || (c >= 8 && c <= 21) || c == DT_PTR_TO_PRMTV ||
           c == DT_PTR_TO || c == 112;
}
bool char_code(int c) { return c == DT_CHAR_SGND || c == DT_CHAR || c == DT_CHAR_UNSG; }

TokenIndexEntry* index_entry(FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return nullptr;
    return &f->token_index->entries[number];
}

void item(const TokenRecord* t, FileRecord* f) {
    rc_append_token_part(TP_ITEM, TP_SCALAR, 3, t->number, db_file_index(f));
}

bool collect_object(FileRecord* f, TokenRecord* t, std::uint16_t mode);
std::uint16_t collect_element(FileRecord* f, int element, TokenRecord* t, std::uint16_t mode);

// The tag that owns the member run of a component-list token, or null.
TokenRecord* run_owner(FileRecord* f, const TokenRecord* t) {
    TokenIndexEntry* e = index_entry(f, t->number);
    if (e == nullptr || e->list < 0 || e->list >= f->list_count) return nullptr;
    const TokenBlock* b = f->object_lists[e->list].tokens;
    for (int i = e->position; i >= 0; --i)
        if ((b->tokens[i].flags & TKF_OWNER_LINK) != 0) return tkn_get_record(f, b->tokens[i].link);
    return nullptr;
}

bool in_component_list(FileRecord* f, const TokenRecord* t) {
    TokenIndexEntry* e = index_entry(f, t->number);
    return e != nullptr && e->list >= 0 && e->list < f->list_count && f->object_lists[e->list].kind == ComponntLst;
}

bool collect_members(FileRecord* g, int first_position, int list, TokenRecord* tag, TokenRecord* t, FileRecord* f,
                     std::uint16_t mode) {
    std::int16_t cls = tag->data_type == DT_STRUCT_TAG ? TP_STRUCT : TP_UNION;
    std::int32_t t_number = t->number;
    int open = g_token_parts.count;
    if (!rc_append_token_part(TP_OPEN, cls, 3, t_number, db_file_index(f))) return false;
    for (int i = first_position; i < g->object_lists[list].tokens->count; ++i) {
        TokenRecord* m = &g->object_lists[list].tokens->tokens[i];
        bool last = (m->attributes & TKA_RUN_END) != 0;
        TokenIndexEntry* e = index_entry(g, m->number);
        bool skip = (m->flags & (0x1 | TKF_STALE | TKF_DELETED)) != 0 || (e != nullptr && (e->flags & 1) != 0);
        if (!skip) {
            std::int32_t number = m->number;
            if (!collect_object(g, m, mode)) return false;
            m = tkn_get_record(g, number);
            if (m == nullptr) return false;
        }
        if (last) break;
    }
    int close = g_token_parts.count;
    if (!rc_append_token_part(TP_CLOSE, cls, 3, -1, -1)) return false;
    g_token_parts.parts[open].partner = close;
    g_token_parts.parts[close].partner = open;
    return true;
}

// Lays out a struct or union tag's members for token t; nothing for a tag
// without members.
bool collect_tag(FileRecord* g, TokenRecord* d, TokenRecord* t, FileRecord* f, std::uint16_t mode) {
    TokenIndexEntry* he = index_entry(g, d->link);
    if (he == nullptr) return true;
    const TokenBlock* b = g->object_lists[he->list].tokens;
    if (he->position >= b->count || (b->tokens[he->position].attributes & TKA_RUN_END) != 0) return true;
    return collect_members(g, he->position + 1, he->list, d, t, f, mode);
}

bool undeclared_or_guess(FileRecord* g, const TokenRecord* d) {
    TokenIndexEntry* e = index_entry(g, d->number);
    return e == nullptr || e->list == 0 || e->list == 8;
}

bool struct_or_union(const TokenRecord* d) { return d->data_type == DT_STRUCT_TAG || d->data_type == DT_UNION_TAG; }

FileRecord* redirect(FileRecord* f) {
    if ((g_construction_mode & 0x1) != 0 && g_construction_redirect_file > 0 &&
        g_construction_redirect_file < g_file_count)
        return &g_file_records[g_construction_redirect_file];
    return f;
}

bool chain_link(int dt) { return dt == DT_PTR_TO || dt == DT_FN_RETNG || dt == DT_ARRAY_OF || dt == DT_TD_NAME; }
bool named_link(int dt) {
    return dt == DT_TYPED_WITH_SU_TAG || dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
           dt == DT_TD_USING_TD_NAME;
}

}  // namespace

int tpart_import_dummy_tag_members(FileRecord* g, int tag_number) {
    TokenRecord* d = tkn_get_record(g, tag_number);
    TokenIndexEntry* de = index_entry(g, tag_number);
    if (d == nullptr || de == nullptr || !struct_or_union(d)) return 0;
    int origin = d->def_file;
    if (origin <= 0 || origin >= g_file_count || !fr_usable(&g_file_records[origin])) return 0;
    FileRecord* of = &g_file_records[origin];
    const TokenRecord* otag = tkn_get_record(of, d->def_token);
    if (otag == nullptr || otag->data_type != d->data_type) return 0;
    TokenIndexEntry* oh = index_entry(of, otag->link);
    TokenIndexEntry* ch = index_entry(g, d->link);
    if (oh == nullptr || ch == nullptr || oh->list != kComponentList || ch->list != kComponentList) return 0;
    const TokenBlock* ob = of->object_lists[kComponentList].tokens;
    if (oh->position >= ob->count || (ob->tokens[oh->position].attributes & TKA_RUN_END) != 0) return 0;
    const TokenBlock* cb = g->object_lists[kComponentList].tokens;
    if ((cb->tokens[ch->position].attributes & TKA_RUN_END) == 0) return 0;  // members already there
    int header = d->link;
    int target_list = de->list;
    std::vector<TokenRecord> members;
    for (int p = oh->position + 1; p < ob->count; ++p) {
        const TokenRecord& m = ob->tokens[p];
        if ((m.flags & (TKF_STALE | TKF_DELETED)) == 0) members.push_back(m);
        if ((m.attributes & TKA_RUN_END) != 0) break;
    }
    int inserted = 0;
    for (const TokenRecord& m : members) {
        TokenRecord image = m;
        image.number = -1;
        image.use_count = 0;
        image.type_use_count = 0;
        image.first_ref = 0;
        image.text_length = 0;
        image.text_offset = 0;
        image.def_file = static_cast<std::int16_t>(origin);
        image.def_token = m.number;
        image.flags &= ~(TKF_STALE | TKF_DELETED | TKF_COPY_POOL);
        // What the member's type names comes along into the tag's list.
        if (named_link(m.data_type) && m.link > 0) {
            image.link = corr_correlate_token(origin, m.link, g, target_list, 1);
            if (err_raised()) return -1;
        } else if (chain_link(m.data_type) && m.link >= 0) {
            int at = corr_copy_type_chain(of, m.link, g);
            if (err_raised()) return -1;
            if (at >= 0) {
                bool has_function = false;
                corr_import_chain_types(origin, g, at, target_list, &has_function);
                if (err_raised()) return -1;
            }
            image.link = at;
        }
        TokenIndexEntry* h = index_entry(g, header);
        if (h == nullptr || h->list != kComponentList) return -1;
        int at = h->position + 1 + inserted;
        image.attributes |= TKA_RUN_END;
        TokenBlock* b = g->object_lists[kComponentList].tokens;
        if (tkn_insert_record(g, &image, b, kComponentList, at, g_search_line) != 0 || err_raised()) return -1;
        b = g->object_lists[kComponentList].tokens;
        b->tokens[at - 1].attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
        ++inserted;
    }
    return inserted;
}

namespace {

// A struct or union tag known from another file (a copy in a dummy list):
// in the redirected construction mode the parts are laid out from the tag in
// its own file; otherwise its members are imported into this file first. G
// and D may change; false after an error.
bool resolve_dummy_tag(FileRecord** g, TokenRecord** d, std::uint16_t mode) {
    if (mode != 1) return true;
    TokenIndexEntry* e = index_entry(*g, (*d)->number);
    if (e == nullptr || e->list < 0 || e->list >= (*g)->list_count ||
        (*g)->object_lists[e->list].kind != DummyObjLst)
        return true;
    if ((g_construction_mode & 0x1) != 0) {
        int origin = (*d)->def_file;
        if (origin <= 0 || origin >= g_file_count || !fr_usable(&g_file_records[origin])) return true;
        TokenRecord* o = tkn_get_record(&g_file_records[origin], (*d)->def_token);
        if (o == nullptr) return true;
        *g = &g_file_records[origin];
        *d = o;
        return true;
    }
    int number = (*d)->number;
    if (tpart_import_dummy_tag_members(*g, number) < 0 || err_raised()) return false;
    *d = tkn_get_record(*g, number);
    return *d != nullptr;
}

std::uint16_t collect_typedef(FileRecord* f, FileRecord* g, TokenRecord* y, TokenRecord* t, std::uint16_t mode) {
    for (int steps = 0; y != nullptr && y->data_type == DT_TD_USING_TD_NAME && steps < TCMP_MAX_DEPTH; ++steps)
        y = tkn_get_record(g, y->link);
    if (y != nullptr && y->data_type == DT_TD_NAME) {
        const TypeChainTable* tc = g->type_chains;
        if (tc != nullptr && y->link >= 0 && y->link < tc->count && tc->entries[y->link].code == DT_ARRAY_OF) {
            collect_element(f, y->link, t, mode);
            return 0;
        }
        item(t, f);
        return 0;
    }
    std::uint16_t flag = 0;
    if (y != nullptr && y->data_type == DT_TD_NAME_PRMTV) {
        int code = tcmp_packed_code(y->link);
        if (code >= 8 && code <= 10) flag = 1;
    }
    item(t, f);
    return flag;
}

bool collect_object(FileRecord* f, TokenRecord* t, std::uint16_t mode) {
    TokenIndexEntry* own = index_entry(f, t->number);
    if (own != nullptr) own->flags |= 1;
    std::int32_t number = t->number;
    int code = t->data_type;
    bool ok = true;
    if (scalar_code(code)) {
        item(t, f);
    } else if (code == DT_ARRAY_OF) {
        collect_element(f, t->link, t, mode);
    } else if (code == DT_TYPED_WITH_TD || code == DT_TYPED_WITH_SU_TAG) {
        TokenRecord* d = tkn_type_defining_token(t, f);
        FileRecord* g = redirect(f);
        bool done = false;
        if (in_component_list(f, t)) {
            TokenRecord* owner = run_owner(f, t);
            if (code == DT_TYPED_WITH_TD) {
                const TokenRecord* td = tkn_get_record(g, t->link);
                if (td != nullptr && td->data_type == DT_TD_NAME && g->type_chains != nullptr && td->link >= 0 &&
                    td->link < g->type_chains->count && g->type_chains->entries[td->link].code == DT_PTR_TO) {
                    item(t, f);
                    done = true;
                } else if (td != nullptr && td->data_type == DT_TD_USING_SU_TAG && owner != nullptr && owner == d) {
                    item(t, f);
                    done = true;
                }
            } else if (owner != nullptr && owner == d) {
                item(t, f);
                done = true;
            }
        }
        if (!done) {
            if (d == nullptr) {
                if (code == DT_TYPED_WITH_TD)
                    collect_typedef(f, g, tkn_get_record(g, t->link), t, mode);
                else
                    item(t, f);
            } else if (undeclared_or_guess(g, d) || !struct_or_union(d)) {
                item(t, f);
            } else if (!resolve_dummy_tag(&g, &d, mode)) {
                ok = false;
            } else {
                ok = collect_tag(g, d, tkn_get_record(f, number), f, mode);
            }
        }
    }
    if (err_raised()) ok = false;
    own = index_entry(f, number);
    if (own != nullptr) own->flags &= ~1;
    return ok;
}

std::uint16_t collect_element(FileRecord* f, int element, TokenRecord* t, std::uint16_t mode) {
    const TypeChainTable* tc = f->type_chains;
    if (tc == nullptr || element < 0 || element >= tc->count) return 0;
    TypeChainEntry e = tc->entries[element];
    std::int32_t number = t->number;
    if (scalar_code(e.code)) {
        item(t, f);
        return char_code(e.code) ? 1 : 0;
    }
    if (e.code == DT_ARRAY_OF) {
        int open = g_token_parts.count;
        if (!rc_append_token_part(TP_OPEN, TP_ARRAY, e.ref != 0 ? e.ref : -1, number, db_file_index(f))) return 0;
        std::uint16_t flag = 0;
        if ((e.flags & TCE_LAST) == 0) {
            flag = collect_element(f, element + 1, t, mode);
            if (err_raised()) return 0;
            t = tkn_get_record(f, number);
            if (t == nullptr) return 0;
        }
        if (flag == 1) {
            g_token_parts.parts[open].char_array = 1;
            flag = 0;
        }
        int close = g_token_parts.count;
        if (!rc_append_token_part(TP_CLOSE, TP_ARRAY, -1, -1, -1)) return 0;
        g_token_parts.parts[open].partner = close;
        g_token_parts.parts[close].partner = open;
        return 0;
    }
    if (e.code == DT_TYPED_WITH_TD || e.code == DT_TYPED_WITH_SU_TAG) {
        FileRecord* g = redirect(f);
        TokenRecord* d = nullptr;
        if (e.code == DT_TYPED_WITH_SU_TAG) {
            d = tkn_get_record(g, e.ref);
        } else {
            TokenRecord* td = tkn_get_record(g, e.ref);
            d = td != nullptr ? tkn_type_defining_token(td, g) : nullptr;
            if (d == td) d = nullptr;
        }
        if (d == nullptr) {
            if (e.code == DT_TYPED_WITH_TD) return collect_typedef(f, g, tkn_get_record(g, e.ref), t, mode);
            item(t, f);
            return 0;
        }
        if (undeclared_or_guess(g, d) || !struct_or_union(d)) {
            item(t, f);
            return 0;
        }
        if (!resolve_dummy_tag(&g, &d, mode)) return 0;
        t = tkn_get_record(f, number);
        if (t == nullptr) return 0;
        collect_tag(g, d, t, f, mode);
    }
    return 0;
}

// Moves X past the closing brace that ends the current level.
void skip_to_close(int* x, int xe) {
    int depth = 0;
    for (; *x < xe; ++*x) {
        std::int16_t k = g_init_exprs.entries[*x].kind;
        if (k == IE_OPEN) ++depth;
        if (k == IE_CLOSE) {
            if (depth == 0) {
                ++*x;
                return;
            }
            --depth;
        }
    }
}

int g_p = 0;
int g_pe = 0;
int g_x = 0;
int g_xe = 0;

bool x_is(std::int16_t kind) { return g_x < g_xe && g_init_exprs.entries[g_x].kind == kind; }

void bind_at_x(int part) {
    g_init_exprs.cursor = g_x;
    rc_bind_init_expr(g_token_parts.parts[part].token);
}

void match_step() {
    if (err_raised()) return;
    if (g_p >= g_pe || g_x >= g_xe) {
        g_parts_match_stop = 1;
        return;
    }
    bool opened = false;
    if (x_is(IE_CLOSE) && g_token_parts.parts[g_p].kind != TP_CLOSE) {
        int depth = 0;
        while (g_p < g_pe) {
            const TokenPart& q = g_token_parts.parts[g_p];
            if (q.kind == TP_OPEN) {
                ++depth;
            } else if (q.kind == TP_CLOSE) {
                if (depth == 0) break;
                --depth;
            }
            ++g_p;
        }
        if (g_p >= g_pe) {
            g_parts_match_stop = 1;
            return;
        }
    }
    TokenPart& p = g_token_parts.parts[g_p];
    switch (p.cls) {
    case TP_ARRAY: {
        if (p.kind == TP_CLOSE) {
            if (x_is(IE_CLOSE)) {
                g_parts_match_stop = 1;
                if ((p.brace_flags & 0x2) != 0) ++g_x;
            }
            ++g_p;
            return;
        }
        int open = g_p;
        if (x_is(IE_OPEN)) {
            g_token_parts.parts[p.partner].brace_flags |= 0x2;
            opened = true;
            ++g_x;
        }
        if (p.value != -1) {
            int n = p.value;
            int resume = -1;
            g_parts_match_stop = 0;
            int i = 0;
            for (; g_x < g_xe && i < n && g_parts_match_stop == 0; ++i) {
                g_p = open + 1;
                match_step();
                if (err_raised()) return;
                resume = g_p;
            }
            if (opened && i == n && g_parts_match_stop == 0) skip_to_close(&g_x, g_xe);
            g_p = resume != -1 ? resume : g_token_parts.parts[open].partner + 1;
            g_parts_match_stop = 0;
            match_step();
            return;
        }
        g_token_parts.parts[open].iterations = 0;
        g_parts_match_stop = 0;
        while (g_parts_match_stop == 0) {
            int saved_x = g_x;
            ++g_token_parts.parts[open].iterations;
            g_p = open + 1;
            if (g_p == g_token_parts.parts[open].partner) {
                g_parts_match_stop = 1;
                return;
            }
            match_step();
            if (g_parts_match_stop != 0 || err_raised()) return;
            // Every iteration takes at least one entry, so the loop ends.
            if (g_x == saved_x && g_x < g_xe) ++g_x;
            if (g_x >= g_xe) return;
        }
        return;
    }
    case TP_SCALAR: {
        if (x_is(IE_OPEN)) {
            ++g_x;
            opened = true;
        }
        bind_at_x(g_p);
        if (err_raised()) return;
        ++g_x;
        if (opened) {
            int before = g_x;
            skip_to_close(&g_x, g_xe);
            bool found = g_x > before && g_init_exprs.entries[g_x - 1].kind == IE_CLOSE;
            if (!found) {
                decl_fail(DECL_ERR_DECLARATION, 36);
                g_x = g_xe;
                g_p = g_pe;
                return;
            }
        }
        ++g_p;
        match_step();
        return;
    }
    case TP_STRUCT: {
        if (p.kind == TP_OPEN) {
            if (x_is(IE_OPEN)) {
                g_token_parts.parts[p.partner].brace_flags |= 0x2;
                ++g_x;
            }
        } else if ((p.brace_flags & 0x2) != 0) {
            if (x_is(IE_CLOSE))
                ++g_x;
            else
                skip_to_close(&g_x, g_xe);
        }
        ++g_p;
        match_step();
        if (err_raised()) {
            g_x = g_xe;
            g_p = g_pe;
        }
        return;
    }
    case TP_UNION: {
        // A union takes one value, for its first member (in its own braces
        // when present); the values after it go to what follows the union.
        if (p.kind == TP_OPEN) {
            int close = p.partner;
            if (x_is(IE_OPEN)) {
                g_token_parts.parts[close].brace_flags |= 0x2;
                ++g_x;
            }
            int first_item = -1;
            for (int i = g_p + 1; i < close; ++i) {
                if (g_token_parts.parts[i].kind == TP_ITEM) {
                    first_item = i;
                    break;
                }
            }
            if (g_x < g_xe && !x_is(IE_CLOSE)) {
                if (x_is(IE_OPEN)) {
                    ++g_x;
                    if (first_item >= 0) bind_at_x(first_item);
                    skip_to_close(&g_x, g_xe);
                } else {
                    if (first_item >= 0) bind_at_x(first_item);
                    ++g_x;
                }
                if (err_raised()) return;
            }
            g_p = close;
            if ((g_token_parts.parts[close].brace_flags & 0x2) != 0) skip_to_close(&g_x, g_xe);
            ++g_p;
            match_step();
            return;
        }
        ++g_p;
        match_step();
        return;
    }
    default: return;
    }
}

void flatten(const ExprNode* n) {
    if (n == nullptr || err_raised()) return;
    int k = n->kind;
    if (k == INITIALIZER1 || k == INITIALIZER2 || k == INIT_LST) {
        bool braces = k != INIT_LST;
        if (braces && !rc_append_init_expr(nullptr, IE_OPEN)) return;
        flatten(decl_left(n));
        flatten(decl_right(n));
        if (braces) rc_append_init_expr(nullptr, IE_CLOSE);
        return;
    }
    if (!rc_append_init_expr(n, IE_VALUE)) return;
    if ((g_construction_mode & 0x1) == 0) {
        int owner = decl_entity_add(LT_CRLN_OWNER_ID, 0, -1);
        decl_entity_add(LT_INITIALIZER_CRLN, 0, -1);
        g_init_exprs.entries[g_init_exprs.count - 1].owner_entity = owner;
        // The value's names are used here like in any expression: their
        // entries follow the pair, as initializer uses.
        lt_entity_initializer(const_cast<ExprNode*>(n));
    }
}

}  // namespace

TpartHooks& tpart_hooks() {
    static TpartHooks hooks;
    return hooks;
}

void rc_alloc_token_parts() {
    rc_free_token_parts();
    void* p = db_zalloc(sizeof(TokenPart) * (TP_PARTS_START + 1));
    if (p == nullptr) {
        db_raise_alloc(33);
        return;
    }
    g_token_parts.parts = static_cast<TokenPart*>(p);
    g_token_parts.capacity = TP_PARTS_START;
}

void rc_free_token_parts() {
    db_free(g_token_parts.parts);
    g_token_parts = TokenPartList{};
}

void rc_alloc_init_exprs() {
    rc_free_init_exprs();
    void* p = db_zalloc(sizeof(InitExprEntry) * (TP_EXPRS_START + 1));
    if (p == nullptr) {
        db_raise_alloc(32);
        return;
    }
    g_init_exprs.entries = static_cast<InitExprEntry*>(p);
    g_init_exprs.capacity = TP_EXPRS_START;
}

void rc_free_init_exprs() {
    db_free(g_init_exprs.entries);
    g_init_exprs = InitExprList{};
}

void rc_clear_init_exprs() { g_init_exprs.count = 0; }

void rc_grow_init_exprs() {
    void* block = g_init_exprs.entries;
    if (grow(&block, &g_init_exprs.capacity, TP_EXPRS_STEP, sizeof(InitExprEntry), 35))
        g_init_exprs.entries = static_cast<InitExprEntry*>(block);
}

void rc_grow_token_parts() {
    void* block = g_token_parts.parts;
    if (grow(&block, &g_token_parts.capacity, TP_PARTS_STEP, sizeof(TokenPart), 34))
        g_token_parts.parts = static_cast<TokenPart*>(block);
}

std::uint16_t rc_append_init_expr(const ExprNode* node, std::int16_t kind) {
    if (g_init_exprs.count >= g_init_exprs.capacity) {
        rc_grow_init_exprs();
        if (err_raised() || g_init_exprs.count >= g_init_exprs.capacity) return 0;
    }
    InitExprEntry& e = g_init_exprs.entries[g_init_exprs.count++];
    e = InitExprEntry{node, kind, -1, 0, -1};
    return 1;
}

std::uint16_t rc_append_token_part(std::int16_t kind, std::int16_t cls, std::int32_t value, std::int32_t token,
                                   std::int32_t file) {
    if (g_token_parts.count >= g_token_parts.capacity) {
        rc_grow_token_parts();
        if (err_raised() || g_token_parts.count >= g_token_parts.capacity) return 0;
    }
    TokenPart& p = g_token_parts.parts[g_token_parts.count++];
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    p.cls = cls;
    p.value = value;
    p.token = token;
    p.file = file;
    ++g_token_parts.cursor;
    return 1;
}

void rc_flatten_initializer(const ExprNode* initializer) {
    rc_clear_init_exprs();
    if (g_init_exprs.entries == nullptr) {
        rc_alloc_init_exprs();
        if (err_raised()) return;
    }
    flatten(initializer);
    g_init_exprs.cursor = 0;
    g_init_exprs.end = g_init_exprs.count;
}

void rc_collect_token_parts(FileRecord* f, TokenRecord* t, std::uint16_t mode) {
    if (g_token_parts.parts == nullptr) {
        rc_alloc_token_parts();
        if (err_raised()) return;
    }
    std::memset(g_token_parts.parts, 0, sizeof(TokenPart) * static_cast<std::size_t>(g_token_parts.capacity + 1));
    if (f != nullptr && f->token_index != nullptr)
        for (int i = 0; i < f->token_index->count; ++i) f->token_index->entries[i].flags &= ~1;
    g_token_parts.count = 0;
    g_token_parts.cursor = 0;
    g_token_parts.end = 0;
    if (f == nullptr || t == nullptr) return;
    if (!collect_object(f, t, mode) || err_raised()) return;
    if (f->list_count > 4 && f->object_lists[4].tokens != nullptr) {
        TokenBlock* b = f->object_lists[4].tokens;
        for (int i = 0; i < b->count; ++i)
            if ((b->tokens[i].flags & TKF_OWNER_LINK) != 0) b->tokens[i].flags &= ~0x40u;
    }
    g_token_parts.cursor = 0;
    g_token_parts.end = g_token_parts.count;
}

void rc_match_initializer() {
    g_x = 0;
    g_xe = g_init_exprs.end;
    g_p = 0;
    g_pe = g_token_parts.end;
    g_parts_match_stop = 0;
    match_step();
}

void rc_bind_init_expr(std::int32_t k) {
    FileRecord* f = g_current_file;
    TokenRecord* t = tkn_get_record(f, k);
    if (t == nullptr) return;
    int x = g_init_exprs.cursor;
    if (x < 0 || x >= g_init_exprs.count) return;
    InitExprEntry& e = g_init_exprs.entries[x];
    if (e.node == nullptr) return;
    auto* slot_of = tpart_hooks().value_slot;
    int slot = slot_of != nullptr ? slot_of(e.node, t) : 0;
    if (err_raised() || slot < 0) return;
    e.slot = slot;
    e.bound_token = k;
    if (e.owner_entity > 0) {
        decl_entity_set(e.owner_entity, LT_CRLN_OWNER_ID, k);
        int next = decl_entity_next(e.owner_entity);
        if (next > 0) decl_entity_set(next, decl_entity_kind(next), slot);
    }
}

int rc_place_initializer_value(const ExprNode* value, TokenRecord* token) {
    if (value == nullptr || token == nullptr) return -1;
    // Collecting the names may add records and move the token's block: the
    // token is fetched again by its number.
    std::int32_t number = token->number;
    ast_clear_ref_buffer();
    ast_serialise_expression(value);
    if (err_raised() || g_ref_work.count == 0) return -1;
    token = tkn_get_record(g_current_file, number);
    if (token == nullptr) return -1;
    int slot = ast_ref_slot(token, REF_KIND_INITIALIZER);
    return err_raised() ? -1 : slot;
}

void rc_bind_single_value(const ExprNode* value, int owner_entity, std::int32_t number) {
    if (value == nullptr) return;
    // The value goes behind the list's entries for the time of the binding.
    const InitExprList saved = g_init_exprs;
    if (!rc_append_init_expr(value, IE_VALUE)) return;
    int x = g_init_exprs.count - 1;
    g_init_exprs.entries[x].owner_entity = owner_entity;
    g_init_exprs.cursor = x;
    rc_bind_init_expr(number);
    g_init_exprs.count = saved.count;
    g_init_exprs.cursor = saved.cursor;
    g_init_exprs.end = saved.end;
}

void rc_bind_initializer_to_token(const ExprNode* initializer, TokenRecord* token) {
    // The values' walk may add records (constants, undeclared names) and
    // move the token's block: the token is kept by its number.
    std::int32_t number = token != nullptr ? token->number : -1;
    std::int32_t saved = g_decl_stmt.kind;
    g_decl_stmt.kind = LT_ASGN_STMT;
    rc_flatten_initializer(initializer);
    g_decl_stmt.kind = saved;
    if (err_raised() || token == nullptr) return;
    for (g_init_exprs.cursor = 0; g_init_exprs.cursor < g_init_exprs.end; ++g_init_exprs.cursor) {
        if (g_init_exprs.entries[g_init_exprs.cursor].node == nullptr) continue;
        rc_bind_init_expr(number);
        if (err_raised()) return;
    }
}

void rc_bind_initializer_to_parts(const ExprNode* initializer, TokenRecord* token) {
    std::int32_t number = token != nullptr ? token->number : -1;
    std::int32_t saved = g_decl_stmt.kind;
    g_decl_stmt.kind = LT_ASGN_STMT;
    rc_flatten_initializer(initializer);
    g_decl_stmt.kind = saved;
    if (err_raised() || token == nullptr) return;
    // Fetched again: the values' walk may have moved its block.
    token = tkn_get_record(g_current_file, number);
    if (token == nullptr) return;
    rc_collect_token_parts(g_current_file, token, 1);
    if (err_raised()) return;
    rc_match_initializer();
}

void rc_bind_declared_initializer(const ExprNode* initializer, TokenRecord* token, int aggregate) {
    if (aggregate)
        rc_bind_initializer_to_parts(initializer, token);
    else
        rc_bind_initializer_to_token(initializer, token);
}
