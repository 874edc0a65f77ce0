// Occurrence correlation: copying declarations of included files.
#include "corr_copy.h"

#include <initializer_list>

#include "cons_state.h"
#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dimp_import.h"
#include "dsrch_decl_search.h"
#include "err_record.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "rc_token_hash.h"
#include "tcmp_same_type.h"
#include "tkn_access.h"
#include "tkn_records.h"

namespace {

constexpr int kGlobalList = 4;
constexpr int kParameterList = 5;

bool valid_index(int index) { return index > 0 && index < g_file_count && fr_usable(&g_file_records[index]); }

int list_of(FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].list;
}

bool is_dummy(FileRecord* f, int list) {
    return list >= 0 && list < f->list_count && f->object_lists[list].kind == DummyObjLst;
}

bool is_tag(int dt) { return dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG; }

bool names_a_record(int code) {
    return code == DT_TYPED_WITH_ENUM_TAG || code == DT_TYPED_WITH_TD || code == DT_TYPED_WITH_SU_TAG ||
           code == DT_SUSPTD_TYPE_USING_SU_TAG;
}

// Update flags idle while copies are made.
struct IdleUpdate {
    DbUpdateServices saved = db_services().update;
    IdleUpdate() {
        db_services().update.update_mode = nullptr;
        db_services().update.undo_update_active = nullptr;
    }
    ~IdleUpdate() { db_services().update = saved; }
};

int insert_copy(FileRecord* target, int list, const TokenRecord& image, int position, int line) {
    TokenBlock* b = target->object_lists[list].tokens;
    if (tkn_insert_record(target, &image, b, list, position, line) != 0) return -1;
    b = target->object_lists[list].tokens;
    rc_index_token_name(b, position, &b->tokens[position]);
    return b->tokens[position].number;
}

int end_of_name(const TokenBlock* b, const WCHAR* name) {
    int p = 0;
    while (p < b->count && b->tokens[p].name != nullptr && db_wcscmp(b->tokens[p].name, name) <= 0) ++p;
    return p;
}

}  // namespace

int tkn_find_global_of_kind(int excluded, int file, const TokenRecord* probe) {
    if (!valid_index(file) || probe == nullptr || probe->name == nullptr) return -1;
    FileRecord* f = &g_file_records[file];
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        bool dummy = l.kind == DummyObjLst;
        if (!(l.kind == GloblObjLst || (dummy && (l.flags & 0x10))) || l.tokens == nullptr) continue;
        int pos = 0;
        if (tkn_search_name_in_block(f, i, probe, l.tokens, &pos, -1, 1, 1) != 0) continue;
        const TokenRecord* t = l.tokens->tokens;
        if (t[pos].data_type == probe->data_type) {
            if (dummy && t[pos].def_file == excluded) return -1;
            return t[pos].number;
        }
        for (int p = pos; p >= 0; --p) {
            if (t[p].flags & (TKF_DELETED | TKF_STALE)) continue;
            if (t[p].name == nullptr || db_wcscmp(t[p].name, probe->name) != 0) break;
            if (t[p].data_type != probe->data_type) continue;
            if (dummy && t[p].def_file == excluded) break;
            return t[p].number;
        }
    }
    return -1;
}

int corr_copy_type_chain(FileRecord* origin, int first, FileRecord* target) {
    const TypeChainTable* st = origin->type_chains;
    if (st == nullptr || target->type_chains == nullptr || first < 0 || first >= st->count) return -1;
    int end = first;
    while (end < st->count && !(st->entries[end].flags & TCE_LAST)) ++end;
    if (end >= st->count) return -1;
    int n = end - first + 1;
    while (target->type_chains->count + n > target->type_chains->capacity) {
        int before = target->type_chains->capacity;
        db_grow_type_chains(target);
        if (err_raised() || target->type_chains->capacity <= before) return -1;
    }
    int at = target->type_chains->count;
    for (int k = 0; k < n; ++k) target->type_chains->entries[at + k] = origin->type_chains->entries[first + k];
    target->type_chains->count += n;
    return at;
}

void corr_import_chain_types(int origin_file, FileRecord* target, int chain, int target_list, bool* has_function) {
    *has_function = false;
    TypeChainTable* t = target->type_chains;
    for (int i = chain; i >= 0 && i < t->count && !err_raised(); ++i) {
        TypeChainEntry e = t->entries[i];
        if (names_a_record(e.code)) {
            IdleUpdate idle;
            int copy = corr_correlate_token(origin_file, e.ref, target, target_list, 1);
            t = target->type_chains;
            if (copy < 0) {
                t->entries[i].code = DT_INT;
                t->entries[i].ref = 0;
            } else {
                t->entries[i].ref = copy;
                if (TokenRecord* c = tkn_get_record(target, copy)) ++c->type_use_count;
            }
        } else if (e.code == DT_FN_RETNG) {
            *has_function = true;
            if (e.ref > 0) {
                int first = corr_copy_parameter_run(origin_file, e.ref, target, target_list);
                t = target->type_chains;
                if (first > 0) {
                    corr_import_parameter_types(origin_file, first, target, target_list);
                    t = target->type_chains;
                }
                t->entries[i].ref = first > 0 ? first : 0;
            }
        }
        if (t->entries[i].flags & TCE_LAST) break;
    }
}

int corr_copy_parameter_run(int origin_file, int first_parameter, FileRecord* target, int target_list) {
    if (!valid_index(origin_file)) return -1;
    FileRecord* of = &g_file_records[origin_file];
    int list = list_of(of, first_parameter);
    if (list < 0) return -1;
    const TokenBlock* ob = of->object_lists[list].tokens;
    int p = of->token_index->entries[first_parameter].position;
    int line = target_list >= 0 && target_list < target->list_count ? target->object_lists[target_list].first_line : 0;
    int first = -1;
    for (; p < ob->count && !err_raised(); ++p) {
        TokenRecord image = ob->tokens[p];
        image.use_count = 0;
        image.first_ref = 0;
        image.def_file = static_cast<std::int16_t>(origin_file);
        image.def_token = image.number;
        TokenBlock* b = target->object_lists[kParameterList].tokens;
        if (b == nullptr) return -1;
        if (tkn_insert_record(target, &image, b, kParameterList, b->count, line) != 0) return -1;
        b = target->object_lists[kParameterList].tokens;
        int number = b->tokens[b->count - 1].number;
        ast_register_token_name(target, &b->tokens[b->count - 1]);
        if (first < 0) first = number;
        bool last = (ob->tokens[p].attributes & TKA_RUN_END) != 0;
        of = &g_file_records[origin_file];
        ob = of->object_lists[list].tokens;
        if (last) break;
    }
    return first;
}

void corr_import_parameter_types(int origin_file, int first_copied, FileRecord* target, int target_list) {
    int list = list_of(target, first_copied);
    if (list != kParameterList) return;
    int p = target->token_index->entries[first_copied].position;
    for (; !err_raised(); ++p) {
        TokenBlock* b = target->object_lists[kParameterList].tokens;
        if (p >= b->count) return;
        TokenRecord& r = b->tokens[p];
        bool last = (r.attributes & TKA_RUN_END) != 0;
        int number = r.number;
        int dt = r.data_type;
        int link = r.link;
        std::uint32_t flag = TKF_DERIVED;
        int new_link = link;
        if (dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
            dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
            dt == DT_TD_USING_TD_NAME) {
            new_link = corr_correlate_token(origin_file, link, target, target_list, 1);
            if (new_link < 0) {
                if (TokenRecord* again = tkn_get_record(target, number)) again->data_type = DT_INT;
            }
        } else if (dt == DT_PTR_TO || dt == DT_FN_RETNG || dt == DT_ARRAY_OF) {
            int chain = corr_copy_type_chain(&g_file_records[origin_file], link, target);
            bool fn = false;
            if (chain >= 0) corr_import_chain_types(origin_file, target, chain, target_list, &fn);
            new_link = chain >= 0 ? chain : -1;
            flag = fn ? TKF_HAS_FUNCTION : TKF_DERIVED;
        }
        if (TokenRecord* again = tkn_get_record(target, number)) {
            again->link = new_link;
            again->flags |= flag;
        }
        if (last) return;
    }
}

namespace {
// Copies nest along the types a declaration names; a cycle of links in a
// damaged database ends here.
constexpr int kMaxCopyDepth = 64;
int g_copy_depth = 0;
struct CopyDepth {
    CopyDepth() { ++g_copy_depth; }
    ~CopyDepth() { --g_copy_depth; }
};
}  // namespace

int corr_correlate_token(int origin_file, int origin_token, FileRecord* target, int target_list, int keep_line) {
    if (target == nullptr || !valid_index(origin_file)) return -1;
    CopyDepth depth;
    if (g_copy_depth > kMaxCopyDepth) return -1;
    FileRecord* of = &g_file_records[origin_file];
    TokenRecord* o = tkn_get_record(of, origin_token);
    // A copy is followed to its origin.
    for (int guard = 0; o != nullptr && guard < 64; ++guard) {
        int list = list_of(of, origin_token);
        if (!is_dummy(of, list)) break;
        if (o->def_file == -1 || o->def_file == 0) return -1;
        const ObjectList& inc = of->object_lists[list - 1];
        if (inc.kind == IncldFlDbLst && (inc.include_flags & OLI_CHANGED)) {
            int again = tkn_find_global_of_kind(origin_file, o->def_file, o);
            if (again < 0) return -1;
            origin_file = o->def_file;
            origin_token = again;
        } else {
            origin_file = o->def_file;
            origin_token = o->def_token;
        }
        if (!valid_index(origin_file)) return -1;
        of = &g_file_records[origin_file];
        o = tkn_get_record(of, origin_token);
    }
    if (o == nullptr || o->name == nullptr) return -1;
    if (of == target) return origin_token;
    int saved_line = g_search_line;
    int list_line = target_list >= 0 && target_list < target->list_count ? target->object_lists[target_list].first_line : 0;
    if (!keep_line) g_search_line = list_line;
    int origin_list = list_of(of, origin_token);
    if (origin_list == 0) {
        FileRecord* found_file = nullptr;
        int previous = db_current_file_index();
        db_set_current_file_index(db_file_index(target));
        TokenRecord* d = tkn_find_identifier_declaration(o->name, o->data_type, DSRCH_IMPORT, g_search_line,
                                                           &found_file, 1, DSRCH_WITH_INCLUDES);
        db_set_current_file_index(previous);
        of = &g_file_records[origin_file];
        o = tkn_get_record(of, origin_token);
        if (d != nullptr && found_file == target) {
            g_search_line = saved_line;
            return d->number;
        }
        target_list = 0;
    }
    if (target_list < 0 || target_list >= target->list_count) {
        g_search_line = saved_line;
        return -1;
    }
    ObjectList& tl = target->object_lists[target_list];
    if (tl.tokens == nullptr) {
        tl.tokens = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
        if (tl.tokens == nullptr) {
            db_raise_alloc(CORR_OP_COPY);
            g_search_line = saved_line;
            return -1;
        }
    }
    int pos = 0;
    if (tl.tokens->capacity <= 0) {
        db_init_token_list(tl.tokens, 2, 100, 10);
        if (err_raised()) {
            g_search_line = saved_line;
            return -1;
        }
    } else {
        TokenRecord probe = *o;
        probe.number = -1;
        if (tkn_search_name_in_block(target, target_list, &probe, tl.tokens, &pos, -1, 0, 1) == 0) {
            // Records of the same name: reused when they are the same thing.
            const TokenBlock* b = tl.tokens;
            for (int p = pos; p >= 0 && b->tokens[p].name != nullptr && db_wcscmp(b->tokens[p].name, o->name) == 0; --p) {
                const TokenRecord& c = b->tokens[p];
                if (c.flags & (TKF_DELETED | DIMP_IMPORTING)) continue;
                bool same = target_list == 0 || (c.def_file == origin_file && c.def_token == origin_token &&
                                                  c.data_type == o->data_type);
                if (!same && is_tag(o->data_type) && c.data_type == o->data_type) {
                    int where = -1;
                    same = ast_same_tag(of, o, target, &c, &where) == 1;
                } else if (!same && !is_tag(o->data_type)) {
                    same = ast_same_type(of, o, target, &c, 1, 1) == 1;
                }
                if (same) {
                    g_search_line = saved_line;
                    return c.number;
                }
            }
        }
        pos = end_of_name(tl.tokens, o->name);
    }
    TokenRecord image = *o;
    image.first_ref = 0;
    image.use_count = 0;
    image.type_use_count = 0;
    image.text_length = 0;
    image.text_offset = 0;
    image.def_file = static_cast<std::int16_t>(origin_file);
    image.def_token = origin_token;
    image.flags &= ~(TKF_STALE | TKF_DELETED | TKF_COPY_POOL);
    image.flags |= DIMP_IMPORTING;
    int line = target_list == 0 ? g_search_line : tl.first_line;
    int copy = insert_copy(target, target_list, image, pos, line);
    if (copy < 0) {
        g_search_line = saved_line;
        return -1;
    }
    ast_register_token_name(target, tkn_get_record(target, copy));

    int dt = o->data_type;
    int link = o->link;
    std::uint32_t flags = 0;
    int new_link = link;
    switch (dt) {
        case DT_TYPED_WITH_ENUM_TAG: case DT_TYPED_WITH_TD: case DT_TYPED_WITH_SU_TAG:
        case DT_TD_USING_SU_TAG: case DT_SUSPTD_TYPE_USING_SU_TAG: case DT_TD_USING_ENUM_TAG: case DT_TD_USING_TD_NAME: {
            if (dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG) flags |= TKF_DERIVED;
            IdleUpdate idle;
            if (!(dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_SU_TAG || dt == DT_TYPED_WITH_TD ||
                  dt == DT_SUSPTD_TYPE_USING_SU_TAG))
                flags |= TKF_TYPEDEF_NAME;
            if (link == -1 || dt == DT_TYPED_WITH_ENUM_TAG) {
                new_link = -1;
            } else {
                int linked = corr_correlate_token(origin_file, link, target, target_list, 1);
                if (linked < 0) {
                    if (err_raised()) break;
                    if (TokenRecord* c = tkn_get_record(target, copy)) {
                        if (dt == DT_TYPED_WITH_TD) c->data_type = DT_INT;
                        if (dt == DT_TD_USING_TD_NAME) {
                            c->data_type = DT_TD_NAME_PRMTV;
                            new_link = tcmp_pack_primitive(DT_INT, 0, 0);
                        }
                    }
                    if (dt != DT_TD_USING_TD_NAME) new_link = -1;
                } else {
                    new_link = linked;
                    tkn_apply_in_file(target, linked, copy);
                }
            }
            break;
        }
        case DT_ENUM_CONST: case DT_ENUM_TAG: case DT_SUSPTD_TYPE:
            new_link = -1;
            break;
        case DT_STRUCT_TAG: case DT_UNION_TAG: {
            TokenRecord run = *tkn_get_record(target, copy);
            run.attributes |= TKA_RUN_END;
            run.flags = (run.flags & ~DIMP_IMPORTING) | TKF_OWNER_LINK;
            run.def_file = 0;
            run.def_token = 0;
            run.link = copy;
            TokenBlock* g = target->object_lists[kGlobalList].tokens;
            int header = -1;
            if (g != nullptr && tkn_insert_record(target, &run, g, kGlobalList, g->count, line) == 0)
                header = target->object_lists[kGlobalList].tokens->tokens[g->count - 1].number;
            new_link = header;
            break;
        }
        case DT_TD_NAME: case DT_PTR_TO: case DT_FN_RETNG: case DT_ARRAY_OF: {
            if (dt == DT_TD_NAME) flags |= TKF_TYPEDEF_NAME;
            int chain = corr_copy_type_chain(of, link, target);
            bool fn = false;
            if (chain >= 0) corr_import_chain_types(origin_file, target, chain, target_list, &fn);
            new_link = chain >= 0 ? chain : -1;
            if (dt != DT_TD_NAME) flags |= fn ? TKF_HAS_FUNCTION : TKF_DERIVED;
            break;
        }
        default:
            if (dt != DT_DEF1_NAME && dt != DT_DEF2_NAME && dt != DT_UNDEF_NAME) flags |= TKF_DERIVED;
            break;
    }
    TokenRecord* c = tkn_get_record(target, copy);
    if (c != nullptr) {
        c->flags &= ~DIMP_IMPORTING;
        c->flags |= flags;
        c->link = new_link;
    }
    g_search_line = saved_line;
    return err_raised() ? -1 : copy;
}

namespace {

// The member run of a copied tag is completed at most this deep through the
// struct types of its members (a cycle in a damaged database ends here).
int g_complete_depth = 0;

bool live_member(const TokenRecord& m) { return (m.flags & (TKF_STALE | TKF_DELETED)) == 0; }
bool implicit_member(const TokenRecord& m) { return (m.flags & 0x1) != 0; }

// Inserts a copy of origin member `m` at `at` of the target's global list; the
// run-end mark moves to it when it follows the run's last record. False on
// failure.
bool insert_member_copy(FileRecord* tf, const TokenRecord& m, int origin_file, int at) {
    TokenBlock* cb = tf->object_lists[kGlobalList].tokens;
    bool takes_end = at > 0 && (cb->tokens[at - 1].attributes & TKA_RUN_END);
    TokenRecord image = m;
    image.use_count = 0;
    image.first_ref = 0;
    image.def_file = static_cast<std::int16_t>(origin_file);
    image.def_token = m.number;
    image.number = -1;
    image.attributes = takes_end ? (image.attributes | TKA_RUN_END)
                                 : static_cast<std::uint8_t>(image.attributes & ~TKA_RUN_END);
    if (tkn_insert_record(tf, &image, cb, kGlobalList, at, g_search_line) != 0 || err_raised()) return false;
    cb = tf->object_lists[kGlobalList].tokens;
    if (takes_end) cb->tokens[at - 1].attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
    rc_index_token_name(cb, at, &cb->tokens[at]);
    return true;
}

// Copies the origin members from position `op` (of the origin's global
// list) on, up to the first implicit member or the run's end, to `at` on.
void append_origin_members(FileRecord* of, int op, FileRecord* tf, int origin_file, int at) {
    for (int p = op; p < of->object_lists[kGlobalList].tokens->count && !err_raised(); ++p) {
        const TokenRecord m = of->object_lists[kGlobalList].tokens->tokens[p];
        if (implicit_member(m)) break;
        bool last = (m.attributes & TKA_RUN_END) != 0;
        if (live_member(m) && tkn_declaration_usable(of, &m, 0)) {
            if (!insert_member_copy(tf, m, origin_file, at)) return;
            ++at;
        }
        if (last) break;
    }
}

// The members of a completed copied tag whose type is itself a copied struct
// or union: their runs are completed from their own origins.
void complete_nested(FileRecord* tf, int target_file, int head_position, int list) {
    for (int p = head_position + 1; !err_raised(); ++p) {
        TokenBlock* cb = tf->object_lists[kGlobalList].tokens;
        if (p >= cb->count) break;
        const TokenRecord m = cb->tokens[p];
        bool last = (m.attributes & TKA_RUN_END) != 0;
        if (live_member(m) && (m.data_type == DT_TYPED_WITH_SU_TAG || m.data_type == DT_SUSPTD_TYPE_USING_SU_TAG) &&
            m.def_file > 0 && m.def_token > 0 && is_dummy(tf, list_of(tf, m.link)))
            corr_complete_members(m.def_file, m.def_token, target_file, m.number, list);
        if (last) break;
    }
}

}  // namespace

void corr_swap_members(FileRecord* f, int a, int b) {
    if (f == nullptr || a == b || list_of(f, a) != kGlobalList || list_of(f, b) != kGlobalList) return;
    TokenBlock* blk = f->object_lists[kGlobalList].tokens;
    int pa = f->token_index->entries[a].position;
    int pb = f->token_index->entries[b].position;
    if (pa < 0 || pb < 0 || pa >= blk->count || pb >= blk->count) return;
    // The run-end mark belongs to the place, not to the record.
    std::uint8_t end_a = blk->tokens[pa].attributes & TKA_RUN_END;
    std::uint8_t end_b = blk->tokens[pb].attributes & TKA_RUN_END;
    TokenRecord t = blk->tokens[pa];
    blk->tokens[pa] = blk->tokens[pb];
    blk->tokens[pb] = t;
    db_token_block_changed(blk);
    blk->tokens[pa].attributes = static_cast<std::uint8_t>((blk->tokens[pa].attributes & ~TKA_RUN_END) | end_a);
    blk->tokens[pb].attributes = static_cast<std::uint8_t>((blk->tokens[pb].attributes & ~TKA_RUN_END) | end_b);
    f->token_index->entries[a].position = pb;
    f->token_index->entries[b].position = pa;
    // A deleted record does not end a run: the mark goes back to the last
    // live record, not past the run's head.
    for (int p : {pa, pb}) {
        if (!(blk->tokens[p].attributes & TKA_RUN_END) || !(blk->tokens[p].flags & TKF_DELETED)) continue;
        for (int q = p - 1; q >= 0; --q) {
            if (blk->tokens[q].flags & TKF_DELETED) {
                if (blk->tokens[q].flags & TKF_OWNER_LINK) break;
                continue;
            }
            blk->tokens[p].attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
            blk->tokens[q].attributes |= TKA_RUN_END;
            break;
        }
    }
}

void corr_complete_members(int origin_file, int origin_token, int target_file, int target_token, int list) {
    if (!valid_index(origin_file) || !valid_index(target_file) || g_complete_depth > 32) return;
    struct Depth {
        Depth() { ++g_complete_depth; }
        ~Depth() { --g_complete_depth; }
    } depth;
    FileRecord* of = &g_file_records[origin_file];
    FileRecord* tf = &g_file_records[target_file];
    TokenRecord* o = tkn_get_record(of, origin_token);
    TokenRecord* c = tkn_get_record(tf, target_token);
    if (o == nullptr || c == nullptr) return;
    TokenRecord* otag = tkn_get_record(of, o->link);
    TokenRecord* ctag = tkn_get_record(tf, c->link);
    if (otag == nullptr || ctag == nullptr) return;
    // The origin's members follow its header copy in list 4 up to the run end.
    // The completed mark goes on the copied tag's header copy (the run head
    // that corr_clear_completed_marks clears).
    int oh = otag->link;
    int ch = ctag->link;
    if (list_of(of, oh) != kGlobalList || list_of(tf, ch) != kGlobalList) return;
    int cp = tf->token_index->entries[ch].position;
    TokenBlock* cb = tf->object_lists[kGlobalList].tokens;
    if (cb->tokens[cp].flags & CORR_TAG_COMPLETE) return;
    cb->tokens[cp].flags |= CORR_TAG_COMPLETE;
    int op = of->token_index->entries[oh].position;
    const TokenBlock* ob = of->object_lists[kGlobalList].tokens;
    if (ob->tokens[op].attributes & TKA_RUN_END) return;  // no members
    if (cb->tokens[cp].attributes & TKA_RUN_END) {
        // An empty run takes the origin's members in order.
        append_origin_members(of, op + 1, tf, origin_file, cp + 1);
    } else {
        // Merge: the k-th usable origin member is found in the copied run from
        // place k on (and moved there) or copied in at place k.
        int k = cp + 1;
        for (int p = op + 1; p < of->object_lists[kGlobalList].tokens->count && !err_raised(); ++p) {
            const TokenRecord m = of->object_lists[kGlobalList].tokens->tokens[p];
            if (implicit_member(m)) break;
            bool last_origin = (m.attributes & TKA_RUN_END) != 0;
            if (live_member(m) && tkn_declaration_usable(of, &m, 0)) {
                cb = tf->object_lists[kGlobalList].tokens;
                int found = -1;
                for (int q = k; q < cb->count; ++q) {
                    const TokenRecord& r = cb->tokens[q];
                    if (implicit_member(r)) break;
                    if (live_member(r) && r.name != nullptr && m.name != nullptr && db_wcscmp(r.name, m.name) == 0) {
                        found = q;
                        break;
                    }
                    if (r.attributes & TKA_RUN_END) break;
                }
                if (found >= 0) {
                    if (found != k) corr_swap_members(tf, cb->tokens[k].number, cb->tokens[found].number);
                    cb = tf->object_lists[kGlobalList].tokens;
                    TokenRecord& r = cb->tokens[k];
                    r.def_token = m.number;
                    r.flags = m.flags;
                    if (r.attributes & TKA_RUN_END) {
                        if (!last_origin) append_origin_members(of, p + 1, tf, origin_file, k + 1);
                        break;
                    }
                } else if (!insert_member_copy(tf, m, origin_file, k)) {
                    return;
                }
                ++k;
            }
            if (last_origin) break;
        }
    }
    if (err_raised()) return;
    // Members whose types are copied structs are completed in turn.
    cp = tf->token_index->entries[ch].position;
    complete_nested(tf, target_file, cp, list);
}

void corr_clear_completed_marks(FileRecord* f) {
    if (f == nullptr || f->object_lists == nullptr || f->list_count <= kGlobalList) return;
    TokenBlock* b = f->object_lists[kGlobalList].tokens;
    if (b == nullptr) return;
    for (int p = 1; p < b->count; ++p)
        if (b->tokens[p].flags & TKF_OWNER_LINK) b->tokens[p].flags &= ~CORR_TAG_COMPLETE;
}
