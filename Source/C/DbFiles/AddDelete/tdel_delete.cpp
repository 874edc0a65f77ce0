#include "tdel_delete.h"

#include <cstring>

#include "cons_state.h"
#include "db_enums.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "obj_lists.h"
#include "scl_scope_changes.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

namespace {

constexpr int TDEL_TYPE_USE_RECORD = 11;
// Depth of nested tags followed by the unreferenced-tag walks.
constexpr int TDEL_MAX_DEPTH = 256;

bool has(const TokenRecord* t, std::uint32_t f) { return (t->flags & f) != 0; }

int list_of(FileRecord* f, const TokenRecord* t) {
    if (f == nullptr || f->token_index == nullptr || t->number <= 0 || t->number >= f->token_index->count) return -1;
    return f->token_index->entries[t->number].list;
}

int list_kind(FileRecord* f, int list) {
    return (list >= 0 && list < f->list_count) ? f->object_lists[list].kind : -1;
}

bool whole_file_parse() {
    auto* w = tdel_hooks().whole_file_parse;
    return w != nullptr && w() != 0;
}

// Owner tag of a member run: walk back to the head.
TokenRecord* run_owner(FileRecord* f, const TokenRecord* t) {
    int list = list_of(f, t);
    if (list < 0) return nullptr;
    const TokenIndexEntry& e = f->token_index->entries[t->number];
    const TokenBlock* b = f->object_lists[list].tokens;
    for (int i = e.position; i >= 0 && i < b->count; --i)
        if (has(&b->tokens[i], TKF_OWNER_LINK)) return tkn_get_record(f, b->tokens[i].link);
    return nullptr;
}

bool owner_in_dummy(FileRecord* f, const TokenRecord* t) {
    TokenRecord* o = run_owner(f, t);
    return o != nullptr && list_kind(f, list_of(f, o)) == DummyObjLst;
}

// Uses of the referred token's type-use record.
UseEntry* uses_of(const TokenRecord* r, int* count) {
    *count = 0;
    FileRecord* f = g_current_file;
    if (f == nullptr || f->ref_store == nullptr || r == nullptr) return nullptr;
    RefLinkTable* links = f->ref_store->links;
    RefRecordTable* records = f->ref_store->records;
    UseTable* uses = f->ref_store->uses;
    if (links == nullptr || records == nullptr || uses == nullptr) return nullptr;
    for (int l = r->first_ref, steps = 0; l > 0 && l < links->count && steps < links->count;
         l = links->entries[l].next, ++steps) {
        int rec = links->entries[l].record;
        if (rec <= 0 || rec >= records->count) continue;
        const RefRecord& rr = records->entries[rec];
        if (rr.kind != TDEL_TYPE_USE_RECORD) continue;
        if (rr.first_use < 0 || rr.first_use + rr.count > uses->count) return nullptr;
        *count = rr.count;
        return &uses->entries[rr.first_use];
    }
    return nullptr;
}

void degrade_users(FileRecord* f, const TokenRecord* tag, bool also_components) {
    if (f->list_count > 0 && f->object_lists[0].tokens != nullptr) {
        TokenBlock* b = f->object_lists[0].tokens;
        for (int i = 0; i < b->count; ++i) {
            TokenRecord& u = b->tokens[i];
            if (u.link != tag->number) continue;
            if (u.data_type == DT_SUSPTD_TYPE_USING_SU_TAG) {
                u.data_type = DT_SUSPTD_TYPE;
                u.link = 0;
                u.type_name_ref = 0;
            } else if (u.data_type == DT_TYPED_WITH_SU_TAG && u.use_count > 0) {
                if (also_components) {
                    u.data_type = DT_SUSPTD_TYPE_USING_SU_TAG;
                } else {
                    u.data_type = DT_INT;
                    u.link = 0;
                    u.type_name_ref = 0;
                }
            }
        }
    }
    if (also_components && f->list_count > 4 && f->object_lists[4].tokens != nullptr) {
        TokenBlock* b = f->object_lists[4].tokens;
        for (int i = 0; i < b->count; ++i) {
            TokenRecord& u = b->tokens[i];
            if (has(&u, TDF_UNDECLARED) && u.data_type == DT_TYPED_WITH_SU_TAG && u.link == tag->number) {
                u.data_type = DT_INT;
                u.link = 0;
                u.type_name_ref = 0;
            }
        }
    }
}

void unregister_and_flag(TokenRecord* t) {
    rc_forget_indexed_token(t->number);
    t->flags = (t->flags & ~TKF_STALE) | TKF_DELETED;
    tkn_unregister_name(t);
}

void tag_rule(TokenRecord* x, TokenRecord* r) {
    FileRecord* f = g_current_file;
    if (r == nullptr) return;
    if (r->type_use_count > 0 && rc_find_type_use(r, x->number) == 1) --r->type_use_count;
    if (r->type_use_count < 1 && r->use_count < 1) {
        int list = list_of(f, r);
        if (r->data_type == DT_ENUM_TAG || whole_file_parse() || list_kind(f, list) == DummyObjLst || list == 11 ||
            list == 12) {
            r->flags |= TKF_MARKED;
            rc_drop_if_unreferenced(r);
        } else if (auto* remember = tdel_hooks().remember_tag) {
            remember(r);
        }
    }
}

void typedef_rule(TokenRecord* x, TokenRecord* d, bool chain_form, int depth) {
    FileRecord* f = g_current_file;
    if (d == nullptr || depth > TDEL_MAX_DEPTH) return;
    if (d->type_use_count > 0 && rc_find_type_use(d, x->number) == 1) --d->type_use_count;
    int list = list_of(f, d);
    if (d->type_use_count >= 1 || d->use_count >= 1) return;
    if (!(list_kind(f, list) == DummyObjLst || list == 0 || list == 11 || list == 12)) return;
    TokenRecord* out = nullptr;
    rc_release_type_use(d, &out);
    if (out != nullptr) rc_close_type_uses(out, d);
    rc_forget_indexed_token(d->number);
    bool tag = d->data_type == DT_STRUCT_TAG || d->data_type == DT_UNION_TAG;
    if (chain_form) {
        if (tag) {
            d->flags |= TKF_MARKED;
            rc_mark_token_deleted(d);
        }
        d->flags |= TKF_DELETED;
        tkn_unregister_name(d);
        return;
    }
    d->flags |= TKF_DELETED;
    tkn_unregister_name(d);
    if (tag) {
        TokenRecord* head = tkn_get_record(f, d->link);
        if (head != nullptr) {
            head->flags |= TKF_MARKED | TKF_STALE;
            rc_drop_if_unreferenced(head);
        }
    }
}

}  // namespace

TdelHooks& tdel_hooks() {
    static TdelHooks hooks;
    return hooks;
}

void tkn_unregister_name(TokenRecord* t) {
    FileRecord* f = g_current_file;
    if (f == nullptr || t == nullptr || t->name == nullptr) return;
    bool macro = t->data_type == DT_DEF1_NAME || t->data_type == DT_DEF2_NAME || t->data_type == DT_UNDEF_NAME;
    NameBucket* b = tkn_name_bucket(f, t->name, macro ? 0 : 1);
    int p = 0;
    if (b == nullptr || tkn_bucket_find_token(f, t, b, &p) != 1) return;
    std::uint16_t flags = b->entries[p].group_flags;
    bool start = (flags & NB_GROUP_FIRST) != 0;
    bool end = (flags & NB_GROUP_LAST) != 0;
    if (start && !end && p + 1 < b->count) {
        b->entries[p + 1].group_flags |= NB_GROUP_FIRST;
        b->entries[p + 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_INNER);
    }
    if (end && !start && p > 0) {
        b->entries[p - 1].group_flags |= NB_GROUP_LAST;
        b->entries[p - 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_INNER);
    }
    std::memmove(&b->entries[p], &b->entries[p + 1], sizeof(NameBucketEntry) * static_cast<std::size_t>(b->count - p - 1));
    --b->count;
    std::memset(&b->entries[b->count], 0, sizeof(NameBucketEntry));
    db_name_bucket_changed(b);
}

std::uint16_t rc_find_type_use(const TokenRecord* r, std::int32_t user) {
    int n = 0;
    UseEntry* u = uses_of(r, &n);
    for (int i = 0; i < n; ++i)
        if (u[i].value == user && (u[i].kind & 0x30) == 0) return 1;
    return 0;
}

void rc_close_type_uses(const TokenRecord* r, const TokenRecord* user) {
    int n = 0;
    UseEntry* u = uses_of(r, &n);
    for (int i = 0; i < n; ++i) {
        if (u[i].value != user->number || (u[i].kind & 0x10) != 0) continue;
        u[i].kind = (u[i].kind | 0x10) & ~0x20u;
    }
}

void rc_forget_indexed_token(std::int32_t number) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->ref_store == nullptr || f->ref_store->names == nullptr) return;
    NameIndex* n = f->ref_store->names;
    for (int i = 0; i < n->slot_count && n->slots != nullptr; ++i)
        if (n->slots[i].token == number) n->slots[i].token = -1;
}

void rc_forget_enumerator(std::int32_t number) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->member_table == nullptr) return;
    const TokenRecord* t = tkn_get_record(f, number);
    if (t != nullptr && list_kind(f, list_of(f, t)) == DummyObjLst) return;
    MemberTable* m = f->member_table;
    for (int i = 0; i < m->count; ++i)
        if (m->entries[i].token == number) m->entries[i].token = -1;
}

namespace {
// Nesting of type-use releases: a cycle of typedef names in a half-edited
// file ends here.
thread_local int g_release_depth = 0;
struct ReleaseDepth {
    ReleaseDepth() { ++g_release_depth; }
    ~ReleaseDepth() { --g_release_depth; }
};
}  // namespace

void rc_release_type_use(TokenRecord* x, TokenRecord** referred) {
    *referred = nullptr;
    FileRecord* f = g_current_file;
    if (x == nullptr || f == nullptr || g_release_depth >= TDEL_MAX_DEPTH) return;
    ReleaseDepth guard;
    switch (x->data_type) {
    case DT_TYPED_WITH_ENUM_TAG:
    case DT_TYPED_WITH_SU_TAG:
    case DT_TD_USING_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG:
    case DT_TD_USING_ENUM_TAG:
        *referred = tkn_get_record(f, x->link);
        tag_rule(x, *referred);
        return;
    case DT_TYPED_WITH_TD:
    case DT_TD_USING_TD_NAME:
        *referred = tkn_get_record(f, x->link);
        typedef_rule(x, *referred, false, 0);
        return;
    case DT_PTR_TO:
    case DT_TD_NAME:
    case DT_FN_RETNG:
    case DT_ARRAY_OF: {
        const TypeChainTable* t = f->type_chains;
        for (int i = x->link, steps = 0; t != nullptr && i >= 0 && i < t->count && steps <= t->count; ++i, ++steps) {
            const TypeChainEntry e = t->entries[i];
            if (e.code == DT_TYPED_WITH_SU_TAG || e.code == DT_TYPED_WITH_ENUM_TAG ||
                e.code == DT_SUSPTD_TYPE_USING_SU_TAG) {
                *referred = tkn_get_record(f, e.ref);
                tag_rule(x, *referred);
                return;
            }
            if (e.code == DT_TYPED_WITH_TD) {
                *referred = tkn_get_record(f, e.ref);
                typedef_rule(x, *referred, true, 0);
                return;
            }
            if ((e.flags & TCE_LAST) != 0) return;
        }
        return;
    }
    default: return;
    }
}

void rc_mark_token_deleted(TokenRecord* t) {
    FileRecord* f = g_current_file;
    if (t == nullptr || f == nullptr || has(t, TKF_DELETED) || !has(t, TKF_MARKED) || has(t, TDF_HIDDEN_TAG)) return;
    int l = list_of(f, t);
    if (has(t, TKF_NO_OWNER) || list_kind(f, l) == DummyObjLst || l == 11 || l == 12 ||
        (l == 4 && owner_in_dummy(f, t))) {
        TokenRecord* r = nullptr;
        rc_release_type_use(t, &r);
        if (r != nullptr) rc_close_type_uses(r, t);
    }
    unregister_and_flag(t);
    int code = t->data_type;
    if (code == DT_STRUCT_TAG || code == DT_UNION_TAG) {
        TokenRecord* head = tkn_get_record(f, t->link);
        if (head == nullptr) return;
        tkn_unregister_name(head);
        head->flags = (head->flags & ~TKF_STALE) | TKF_DELETED;
        int hl = list_of(f, head);
        const TokenIndexEntry& he = f->token_index->entries[head->number];
        int survivors = 0;
        for (int i = he.position + 1; hl >= 0 && i < f->object_lists[hl].tokens->count; ++i) {
            TokenRecord* m = &f->object_lists[hl].tokens->tokens[i];
            bool last = (m->attributes & TKA_RUN_END) != 0;
            if (!has(m, TKF_DELETED)) {
                m->flags |= TKF_MARKED;
                std::int32_t number = m->number;
                rc_drop_if_unreferenced(m);
                m = tkn_get_record(f, number);
                if (m != nullptr && !has(m, TKF_DELETED)) {
                    rc_update_token_scope(m, 3, -1, -1);
                    if (auto* mark = tdel_hooks().mark_pending) mark(m, 4);
                    m->flags |= TKF_STALE;
                    m->flags &= ~TKF_MARKED;
                    ++survivors;
                }
            }
            if (last) break;
        }
        if (survivors > 0) return;
        if (has(t, TDF_DEGRADES_USERS)) degrade_users(f, t, false);
        return;
    }
    if (l == 4) {
        if (auto* head = tdel_hooks().mark_declaration_head) head(t);
    }
    if (code == DT_TYPED_WITH_SU_TAG || code == DT_SUSPTD_TYPE_USING_SU_TAG) {
        if ((l == 0 || (l == 4 && has(t, TDF_UNDECLARED))) && t->link != -1) {
            TokenRecord* tag = tkn_get_record(f, t->link);
            if (tag == nullptr) return;
            if (whole_file_parse()) {
                tag->flags |= TKF_MARKED;
                rc_drop_if_unreferenced(tag);
            } else if (auto* remember = tdel_hooks().remember_tag) {
                remember(tag);
            }
        }
        return;
    }
    if (code == DT_ENUM_CONST) {
        rc_forget_enumerator(t->number);
        return;
    }
    if ((code == DT_PTR_TO || code == DT_TD_NAME || code == DT_FN_RETNG || code == DT_ARRAY_OF) &&
        (l == 0 || l == 5 || l >= 11) && t->link >= 0) {
        const TypeChainTable* tc = f->type_chains;
        for (int i = t->link, steps = 0; tc != nullptr && i < tc->count && steps <= tc->count; ++i, ++steps) {
            const TypeChainEntry& e = tc->entries[i];
            if (e.code == DT_FN_RETNG && e.ref != -1) {
                TokenRecord* p = tkn_get_record(f, e.ref);
                int pl = p != nullptr ? list_of(f, p) : -1;
                if (pl >= 0) {
                    const TokenBlock* b = f->object_lists[pl].tokens;
                    for (int k = f->token_index->entries[e.ref].position; k < b->count; ++k) {
                        b->tokens[k].flags = TKF_DELETED;
                        if ((b->tokens[k].attributes & TKA_RUN_END) != 0) break;
                    }
                }
            }
            if ((e.flags & TCE_LAST) != 0) break;
        }
    }
}

std::uint16_t rc_drop_if_unreferenced(TokenRecord* t) {
    FileRecord* f = g_current_file;
    if (t == nullptr || t->use_count > 0 || t->type_use_count > 0) return 0;
    int l = list_of(f, t);
    int k = list_kind(f, l);
    if (l == 0 || l == 3 || l == 11 || l == 12 || k == DummyObjLst || k == LangExtnLst) {
        rc_mark_token_deleted(t);
    } else if (l == 4) {
        if (has(t, TDF_UNDECLARED) || has(t, TKF_STALE) || owner_in_dummy(f, t)) rc_mark_token_deleted(t);
    } else {
        t->flags &= ~TKF_STALE;
    }
    return 1;
}

void rc_drop_owner_if_unreferenced(TokenRecord* o) {
    FileRecord* f = g_current_file;
    if (o == nullptr || has(o, TKF_DELETED)) return;
    int l = list_of(f, o);
    if (!(l == 0 || l == 12 || list_kind(f, l) == DummyObjLst)) return;
    bool had = has(o, TKF_MARKED);
    o->flags |= TKF_MARKED;
    rc_drop_if_unreferenced(o);
    if (has(o, TDF_DEGRADES_USERS)) degrade_users(f, o, true);
    if (!had) o->flags &= ~TKF_MARKED;
}

namespace {

std::uint16_t tag_unreferenced(FileRecord* f, TokenRecord* g, int depth) {
    if (g->use_count > 0 || g->type_use_count > 0) return 0;
    int l = list_of(f, g);
    if (has(g, TKF_MARKED) || (l >= 0 && (f->object_lists[l].flags & 0x1000) != 0) || g->data_type == DT_ENUM_TAG ||
        depth > TDEL_MAX_DEPTH)
        return 1;
    g->flags |= TKF_MARKED;
    std::uint16_t answer = 1;
    TokenRecord* head = tkn_get_record(f, g->link);
    if (head != nullptr && !has(head, TKF_DELETED)) {
        int hl = list_of(f, head);
        for (int i = f->token_index->entries[head->number].position + 1;
             hl >= 0 && i < f->object_lists[hl].tokens->count; ++i) {
            TokenRecord* m = &f->object_lists[hl].tokens->tokens[i];
            bool last = (m->attributes & TKA_RUN_END) != 0;
            if (!has(m, TKF_DELETED)) {
                if (m->use_count > 0 || m->type_use_count > 0) {
                    answer = 0;
                    break;
                }
                TokenRecord* d = tkn_type_defining_token(m, f);
                if (d != nullptr && tag_unreferenced(f, d, depth + 1) != 1) {
                    answer = 0;
                    break;
                }
            }
            if (last) break;
        }
    }
    g->flags &= ~TKF_MARKED;
    return answer;
}

void delete_unreferenced(FileRecord* f, TokenRecord* g, int depth) {
    if (g == nullptr || has(g, TKF_MARKED) || depth > TDEL_MAX_DEPTH) return;
    g->flags |= TKF_MARKED;
    int l = list_of(f, g);
    bool doomed = has(g, TKF_STALE) || l == 0 || l == 12 || list_kind(f, l) == DummyObjLst;
    if (g->data_type != DT_ENUM_TAG) {
        TokenRecord* head = tkn_get_record(f, g->link);
        if (head != nullptr) {
            head->flags |= TKF_MARKED;
            int hl = list_of(f, head);
            for (int i = f->token_index->entries[head->number].position + 1;
                 hl >= 0 && i < f->object_lists[hl].tokens->count; ++i) {
                TokenRecord* m = &f->object_lists[hl].tokens->tokens[i];
                bool last = (m->attributes & TKA_RUN_END) != 0;
                if (!has(m, TKF_DELETED) && !has(m, TKF_MARKED)) {
                    m->flags |= TKF_MARKED;
                    if (m->use_count < 1 && m->type_use_count < 1) {
                        TokenRecord* d = tkn_type_defining_token(m, f);
                        if (d != nullptr && (d->data_type == DT_STRUCT_TAG || d->data_type == DT_UNION_TAG) &&
                            tag_unreferenced(f, d, depth + 1) == 1)
                            delete_unreferenced(f, d, depth + 1);
                    }
                    if (doomed) rc_mark_token_deleted(m);
                }
                if (last) break;
            }
        }
    }
    if (doomed) rc_mark_token_deleted(g);
}

}  // namespace

std::uint16_t rc_tag_is_unreferenced(TokenRecord* g) {
    if (g == nullptr) return 1;
    return tag_unreferenced(g_current_file, g, 0);
}

void rc_delete_unreferenced_tag(TokenRecord* g) { delete_unreferenced(g_current_file, g, 0); }

int tkn_filter_flagged_lists(std::int32_t* indexes, std::int32_t* count, const ObjectList* lists) {
    int out = 0;
    for (int i = 0; i < *count; ++i)
        if ((lists[indexes[i]].flags & 0x2000) != 0) indexes[out++] = indexes[i];
    *count = out;
    return out;
}

void rc_remove_object_list(int i) {
    FileRecord* f = g_current_file;
    if (f == nullptr || i < 0 || i >= f->list_count) return;
    if (f->object_lists[i].kind == IncldFlDbLst) {
        tkn_clear_file_visit_marks();
        f->state |= FRS_VISITED;
        int included = f->object_lists[i].file_index;
        if (included > 0 && included < g_file_count) fl_release_file_record(&g_file_records[included], 3, 1, 1);
        f = g_current_file;
        obj_remove_list(i);
        // An include list at the end of the array has no companion list.
        if (i >= f->list_count) return;
    }
    // The list's token store goes with it.
    obj_remove_list(i);
}
