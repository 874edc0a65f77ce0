#include "dobj_entry.h"

#include <cstring>

#include "cons_state.h"
#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "decl_state.h"
#include "ech_collect.h"
#include "err_record.h"
#include "glist_global_list.h"
#include "nidx_name_index.h"
#include "obj_lists.h"
#include "olx_line_index.h"
#include "rc_token_hash.h"
#include "ref_records.h"
#include "tcmp_same_type.h"
#include "tfix_typedef.h"
#include "tkn_access.h"
#include "tkn_records.h"
#include "tpart_parts.h"

namespace {

constexpr std::int32_t FILE_LEVEL_LAST_LINE = 0x3FFFFFFF;

bool redirected() { return (g_construction_mode & 0x1) != 0; }

bool primitive_or_ptr(int dt) { return (dt >= 1 && dt <= 21) || dt == DT_PTR_TO_PRMTV; }

const TokenRecord* follow_td_links(FileRecord* f, const TokenRecord* r) {
    for (int steps = 0; r != nullptr && r->data_type == DT_TD_USING_TD_NAME && r->link != -1 &&
                        steps < TCMP_MAX_DEPTH;
         ++steps)
        r = tkn_get_record(f, r->link);
    return r;
}

std::uint32_t typedef_use_flag(FileRecord* f, std::int32_t link) {
    const TokenRecord* td = follow_td_links(f, tkn_get_record(f, link));
    std::int32_t out = 0;
    return (td != nullptr && ast_chain_target(td, &out) == 1) ? TKF_HAS_FUNCTION : TKF_DERIVED;
}

// Copies a work chain into the file's table; the kind flag of the result.
std::uint32_t copy_chain(FileRecord* f, std::int32_t work_index, std::int32_t* link, int code) {
    if (work_index < 0 || work_index >= DECL_CHAIN_SIZE) {
        *link = -1;
        return code == DT_FN_RETNG ? TKF_HAS_FUNCTION : TKF_DERIVED;
    }
    std::uint16_t has_function = 0;
    *link = rc_copy_type_chain(f, &g_work_type_chain[work_index], &has_function);
    return (code == DT_FN_RETNG || has_function) ? TKF_HAS_FUNCTION : TKF_DERIVED;
}

// Appends a copy of `src` at the end of list `list`; its record, null on
// failure. The name goes through a heap copy: it may lie in the pool that
// grows.
TokenRecord* append_record(FileRecord* f, int list, const TokenRecord& src, int line) {
    TokenBlock* b = f->object_lists[list].tokens;
    if (b->count + 1 >= b->capacity) {
        db_grow_token_list(b);
        if (err_raised()) return nullptr;
    }
    int pos = b->count;
    TokenRecord& rec = b->tokens[pos];
    rec = src;
    rec.name = nullptr;
    rec.first_ref = 0;
    rec.flags &= ~0x80u;
    b->per_token[pos] = 0;
    ++b->count;
    if (src.name != nullptr) {
        WCHAR* copy = db_wcsdup(src.name);
        if (copy == nullptr) {
            db_raise_alloc(73);
            return nullptr;
        }
        int n = db_wcslen(copy) + 1;
        while (b->names_used + n >= b->names_capacity) {
            db_grow_token_text_pool(b);
            if (err_raised()) {
                db_free(copy);
                return nullptr;
            }
        }
        WCHAR* dst = b->names + b->names_used;
        std::memcpy(dst, copy, sizeof(WCHAR) * static_cast<std::size_t>(n));
        b->names_used += n;
        b->tokens[pos].name = dst;
        db_free(copy);
    }
    b->tokens[pos].number = tkn_new_token_number(f, list, pos, line);
    db_token_block_changed(b);
    if (b->tokens[pos].number == -1 || err_raised()) return nullptr;
    return &f->object_lists[list].tokens->tokens[pos];
}

bool update_mode_on() { return db_recollecting(); }

}  // namespace

int rc_declaration_list(int line) {
    if (redirected()) return 8;
    if (g_decl_stmt.declarator_ordinal > 1 && g_decl_stmt.list_index >= 0) return g_decl_stmt.list_index;
    FileRecord* f = g_current_file;
    int chosen = -1;
    // A #define list never takes a declaration, however far the
    // definitions around it have widened its span.
    auto takes = [&](int i) {
        const ObjectList& l = f->object_lists[i];
        return l.kind != DummyObjLst && l.kind != IncldFlDbLst && l.kind != PRPObjLst && l.tokens != nullptr &&
               obj_list_covers_position(&l, line, g_decl_stmt.ordinal) != 0;
    };
    // The innermost (highest) list covering the line; with the line index
    // only the lists whose span holds the line are looked at.
    if (const std::vector<std::int32_t>* spanning = olx_lists_spanning(f, line)) {
        for (std::int32_t i : *spanning)
            if (i >= OL_FIXED_LISTS && takes(i)) {
                chosen = i;
                break;
            }
    } else {
        for (int i = f->list_count - 1; i >= OL_FIXED_LISTS && chosen < 0; --i)
            if (takes(i)) chosen = i;
    }
    if (chosen >= 0 && (f->object_lists[chosen].kind == FunLclLst || f->object_lists[chosen].kind == LocalObjLst)) {
        int covering = chosen;
        chosen = obj_block_list_for_declaration(line, covering);
        if (err_raised()) return -1;
        // Outside every block a function or block list that covers the
        // line was left open by a broken block: the file-level list.
        for (int i = covering - 1; chosen == OBJ_OUTSIDE_BLOCKS && i >= OL_FIXED_LISTS; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.kind == DummyObjLst || l.kind == IncldFlDbLst || l.kind == PRPObjLst || l.kind == FunLclLst ||
                l.kind == LocalObjLst || l.tokens == nullptr)
                continue;
            if (obj_list_covers_position(&l, line, g_decl_stmt.ordinal) != 0) chosen = i;
        }
        if (chosen == OBJ_OUTSIDE_BLOCKS) chosen = -1;
    }
    if (chosen < 0) {
        StatementExtent extent = {GloblObjLst, 0, line, line, FILE_LEVEL_LAST_LINE,
                                  static_cast<std::int16_t>(g_decl_stmt.ordinal), 0};
        chosen = obj_insert_list(&extent);
        if (chosen < 0 || err_raised()) return -1;
    }
    g_decl_stmt.list_index = chosen;
    return chosen;
}

std::uint16_t rc_same_type_chain(const TypeChainEntry* n, std::int32_t existing) {
    FileRecord* f = g_current_file;
    const TypeChainTable* t = f->type_chains;
    if (n == nullptr || t == nullptr || existing < 0) return 2;
    TypeChainEntry* remembered = nullptr;
    std::int32_t remembered_ref = -1;
    for (int i = 0; existing + i < t->count && i <= DECL_CHAIN_SIZE; ++i) {
        const TypeChainEntry& a = n[i];
        TypeChainEntry& e = t->entries[existing + i];
        bool matched_to_end = false;
        if (a.code >= 1 && a.code <= 21 && e.code >= 1 && e.code <= 21) {
            e.code = a.code;
            e.flags = a.flags;
            e.carried = a.carried;
            if (a.code == DT_TYPED_WITH_ENUM_TAG) e.ref = a.ref;
            return 1;
        }
        switch (a.code) {
        case DT_TYPED_WITH_ENUM_TAG:
        case DT_TYPED_WITH_SU_TAG:
        case DT_SUSPTD_TYPE_USING_SU_TAG:
            if (e.code != a.code || e.ref != a.ref) return 2;
            matched_to_end = true;
            break;
        case DT_TYPED_WITH_TD: {
            if (e.code != DT_TYPED_WITH_TD) return 2;
            if (e.ref != a.ref) {
                const TokenRecord* x = tkn_get_record(f, a.ref);
                const TokenRecord* y = tkn_get_record(f, e.ref);
                if (x == nullptr || y == nullptr || x->data_type != DT_TD_NAME_PRMTV ||
                    y->data_type != DT_TD_NAME_PRMTV)
                    return 2;
                e.ref = a.ref;
            }
            matched_to_end = true;
            break;
        }
        case DT_PTR_TO:
            if (e.code != DT_PTR_TO) return 2;
            break;
        case DT_FN_RETNG:
            if (e.code != DT_FN_RETNG || ast_same_parameters(f, a.ref, f, e.ref, 1) != 1) return 2;
            remembered = &e;
            remembered_ref = a.ref;
            break;
        case DT_ARRAY_OF:
            if (e.code != a.code || e.ref != a.ref) return 2;
            break;
        default: return 2;
        }
        if (matched_to_end) {
            if (remembered != nullptr) remembered->ref = remembered_ref;
            return 1;
        }
        if ((a.flags & TCE_LAST) != 0 || (e.flags & TCE_LAST) != 0) return 2;
    }
    return 2;
}

std::uint16_t rc_same_declaration(const TokenRecord* t, TokenRecord* e) {
    FileRecord* f = g_current_file;
    int td = t->data_type;
    if (primitive_or_ptr(td)) {
        // A pointer to a primitive is not the same object as a primitive.
        if (!primitive_or_ptr(e->data_type) || (td == DT_PTR_TO_PRMTV) != (e->data_type == DT_PTR_TO_PRMTV))
            return 2;
        e->data_type = t->data_type;
        e->attributes = t->attributes;
        e->type_attr = t->type_attr;
        if (td == DT_TYPED_WITH_ENUM_TAG || td == DT_ENUM_CONST || td == DT_PTR_TO_PRMTV) e->link = t->link;
        return 1;
    }
    switch (td) {
    case DT_TYPED_WITH_TD: {
        if (e->data_type != DT_TYPED_WITH_TD || e->link != t->link) return 2;
        const TokenRecord* x = tkn_get_record(f, t->link);
        return (x != nullptr && ast_same_type(f, x, f, x, 0, 1) == 1) ? 1 : 2;
    }
    case DT_TYPED_WITH_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG:
    case DT_TD_USING_SU_TAG:
    case DT_TD_USING_ENUM_TAG: return (e->data_type == td && e->link == t->link) ? 1 : 2;
    case DT_ENUM_TAG: {
        auto* ppd = db_services().ppd.reparse_active;
        return (ppd != nullptr && ppd() == 1 && e->data_type == DT_ENUM_TAG) ? 1 : 2;
    }
    case DT_SUSPTD_TYPE: return e->number == t->number ? 1 : 2;
    case DT_PTR_TO:
    case DT_FN_RETNG:
    case DT_ARRAY_OF:
        if (e->data_type != td || t->link < 0 || t->link >= DECL_CHAIN_SIZE) return 2;
        return rc_same_type_chain(&g_work_type_chain[t->link], e->link);
    case DT_TD_NAME:
        if (e->data_type != DT_TD_NAME || t->link < 0 || t->link >= DECL_CHAIN_SIZE) return 2;
        if (rc_same_type_chain(&g_work_type_chain[t->link], e->link) != 1) return 2;
        e->data_type = t->data_type;
        e->attributes = t->attributes;
        e->type_attr = t->type_attr;
        return 1;
    case DT_TD_USING_TD_NAME: {
        auto end_ok = [](const TokenRecord* r) {
            return r != nullptr && (primitive_or_ptr(r->data_type) || r->data_type == DT_TD_NAME_PRMTV);
        };
        if (e->data_type == DT_TD_USING_TD_NAME) {
            if (e->link == t->link) return 1;
            if (end_ok(follow_td_links(f, t)) && end_ok(follow_td_links(f, e))) {
                e->link = t->link;
                return 1;
            }
            return 2;
        }
        const TokenRecord* end = follow_td_links(f, t);
        if (end != nullptr && (end->data_type == DT_TD_NAME_PRMTV || end->data_type == DT_PTR_TO_PRMTV) &&
            (e->data_type == DT_TD_NAME_PRMTV || e->data_type == DT_PTR_TO_PRMTV)) {
            e->data_type = t->data_type;
            e->attributes = t->attributes;
            e->type_attr = t->type_attr;
            e->link = t->link;
            return 1;
        }
        return 2;
    }
    case DT_LABEL: return e->data_type == DT_LABEL ? 1 : 2;
    default: return 2;
    }
}

std::int32_t rc_add_member_run(FileRecord* f, const TokenRecord* work, TokenRecord* tag, int line) {
    int list = tkn_global_list_index();
    std::int32_t tag_number = tag->number;
    TokenRecord head_src = *tag;
    head_src.attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
    TokenRecord* head = append_record(f, list, head_src, line);
    if (head == nullptr) return -1;
    head->flags = TKF_OWNER_LINK;
    head->link = tag_number;
    std::int32_t head_number = head->number;
    for (int i = 0; i <= DECL_MEMBER_TOKENS; ++i) {
        const TokenRecord& src = work[i];
        TokenRecord* m = append_record(f, list, src, line);
        if (m == nullptr) return -1;
        if (update_mode_on()) {
            if (auto* scope = db_services().update.update_token_scope) scope(m, 5, -1, -1);
        }
        if ((src.flags & DTW_ENTITY_IN_NUMBER) != 0 && src.number > 0 && !redirected()) {
            decl_entity_set(src.number, LT_COMPONENT, m->number);
            decl_entity_or_flags(src.number, DEF_FILLED);
        }
        int code = m->data_type;
        if (code == DT_PTR_TO || code == DT_FN_RETNG || code == DT_ARRAY_OF) {
            std::int32_t at = -1;
            std::int32_t number = m->number;
            std::uint32_t kind = copy_chain(f, src.link, &at, code);
            if (err_raised()) return -1;
            m = tkn_get_record(f, number);
            m->link = at;
            m->flags |= kind;
        } else {
            m->flags |= TKF_DERIVED;
        }
        if ((src.attributes & TKA_RUN_END) != 0) break;
    }
    return head_number;
}

TokenRecord* rc_add_parameter_run(FileRecord* f, TokenRecord* first, int bind, int line) {
    if (f == nullptr || first == nullptr) return nullptr;
    const int list = 5;
    std::int32_t first_number = -1;
    for (int i = 0; i <= DECL_PARAM_TOKENS; ++i) {
        const TokenRecord& src = first[i];
        TokenRecord* p = append_record(f, list, src, line);
        if (p == nullptr) return nullptr;
        std::int32_t number = p->number;
        if (first_number == -1) first_number = number;
        if ((src.flags & DTW_ENTITY_IN_NUMBER) != 0 && src.number > 0 && bind == 1 && !redirected()) {
            decl_entity_set(src.number, LT_PARAMETER, number);
            decl_entity_or_flags(src.number, DEF_FILLED | (src.name == nullptr ? static_cast<std::uint32_t>(DEF_UNNAMED_PARAMETER) : 0u));
        }
        TokenBlock* b = f->object_lists[list].tokens;
        rc_index_token_name(b, b->count - 1, p);
        int code = p->data_type;
        std::uint32_t kind = TKF_DERIVED;
        if (code == DT_TYPED_WITH_TD) {
            kind = typedef_use_flag(f, p->link);
        } else if (code == DT_PTR_TO || code == DT_FN_RETNG || code == DT_ARRAY_OF) {
            std::int32_t at = -1;
            kind = copy_chain(f, src.link, &at, code);
            if (err_raised()) return nullptr;
            p = tkn_get_record(f, number);
            p->link = at;
        }
        p = tkn_get_record(f, number);
        p->flags |= kind;
        if ((src.attributes & TKA_RUN_END) != 0) break;
    }
    return tkn_get_record(f, first_number);
}

TokenRecord* rc_add_declared_object(TokenRecord* t, int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || t == nullptr) return nullptr;
    int list = rc_declaration_list(line);
    if (list < 0) return nullptr;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    int hit = tfix_search_name(f, b, t->name, tfix_name_space(t->data_type), -1, false, &pos);
    TokenRecord* rec = nullptr;
    bool inserted = false;
    if (hit >= 0) {
        TokenRecord* e = &b->tokens[hit];
        if ((e->flags & TKF_STALE) != 0 && rc_same_declaration(t, e) == 1 && tkn_update_token_line(e, line) == 1) {
            e->data_type = t->data_type;
            e->attributes = t->attributes;
            e->type_attr = t->type_attr;
            rec = e;
        } else {
            pos = hit + 1;
        }
        if (err_raised()) return nullptr;
    }
    if (rec == nullptr) {
        TokenRecord copy = *t;
        copy.number = -1;
        copy.flags &= ~static_cast<std::uint32_t>(DTW_ENTITY_IN_NUMBER);
        if (tkn_insert_record(f, &copy, b, list, pos, line) != 0) return nullptr;
        b = f->object_lists[list].tokens;
        rec = &b->tokens[pos];
        inserted = true;
    }
    std::int32_t number = rec->number;
    if (redirected()) g_decl_stmt.list_index = list;
    int code = t->data_type;
    std::uint32_t kind = 0;
    std::int32_t link = rec->link;
    switch (code) {
    case DT_TYPED_WITH_ENUM_TAG:
    case DT_TYPED_WITH_SU_TAG: link = t->link; kind = TKF_DERIVED; break;
    case DT_TYPED_WITH_TD: link = t->link; kind = typedef_use_flag(f, t->link); break;
    case DT_STRUCT_TAG:
    case DT_UNION_TAG:
        if (t->link >= 0 && t->link < DECL_MEMBER_TOKENS) {
            link = rc_add_member_run(f, &g_member_work_tokens[t->link], rec, tfix_token_line(f, number));
            if (err_raised()) return nullptr;
        }
        break;
    case DT_ENUM_TAG:
        if (t->link >= 0 && t->link < DECL_ENUM_TOKENS) {
            link = obj_add_member_tokens(f, number, &g_decl_enum_work[t->link], tfix_token_line(f, number));
            if (err_raised()) return nullptr;
        } else {
            link = -1;
        }
        break;
    case DT_PTR_TO:
    case DT_FN_RETNG:
    case DT_ARRAY_OF:
        kind = copy_chain(f, t->link, &link, code);
        if (err_raised()) return nullptr;
        break;
    case DT_TD_NAME:
        copy_chain(f, t->link, &link, code);
        if (err_raised()) return nullptr;
        kind = TKF_TYPEDEF_NAME;
        break;
    case DT_TD_NAME_PRMTV: kind = TKF_TYPEDEF_NAME; break;
    case DT_TD_USING_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG:
    case DT_TD_USING_ENUM_TAG:
    case DT_TD_USING_TD_NAME: link = t->link; kind = TKF_TYPEDEF_NAME; break;
    case DT_DEF1_NAME:
    case DT_DEF2_NAME:
    case DT_UNDEF_NAME: break;
    default: kind = TKF_DERIVED; break;
    }
    rec = tkn_get_record(f, number);
    if (rec == nullptr) return nullptr;
    rec->link = link;
    rec->flags |= kind;
    if (inserted) {
        const TokenIndexEntry& e = f->token_index->entries[number];
        rc_index_token_name(f->object_lists[e.list].tokens, e.position, rec);
        if (!redirected()) {
            ast_register_token_name(f, rec);
            if (err_raised()) return nullptr;
            rec = tkn_get_record(f, number);
        }
    }
    return rec;
}

TokenRecord* rc_add_label(const ExprNode* label, int line, int ordinal) {
    FileRecord* f = g_current_file;
    const WCHAR* name = decl_node_text(label);
    if (f == nullptr || name == nullptr) return nullptr;
    int list = -1;
    if (auto* find = cons_services().find_enclosing_function) list = find(line, ordinal);
    if (list < 0 || list >= f->list_count || f->object_lists[list].tokens == nullptr) list = 6;
    TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr) return nullptr;
    int pos = 0;
    // Labels only: an object of the label's name in the same list is
    // another name space.
    int hit = tfix_search_name(f, b, name, tfix_name_space(DT_LABEL), -1, false, &pos);
    if (hit >= 0) {
        int c = hit;
        const TokenRecord* x = &b->tokens[hit];
        auto pending_label = [&](int i) {
            const TokenRecord& t = b->tokens[i];
            return (t.flags & TKF_STALE) != 0 && t.data_type == DT_LABEL && t.name != nullptr &&
                   db_wcscmp(t.name, name) == 0;
        };
        if ((x->flags & TKF_STALE) == 0 && hit + 1 < b->count && pending_label(hit + 1)) c = hit + 1;
        if ((b->tokens[c].flags & TKF_STALE) != 0) {
            while (c > 0 && pending_label(c - 1)) --c;
            TokenRecord probe = {};
            probe.data_type = DT_LABEL;
            TokenRecord* cand = &b->tokens[c];
            if (rc_same_declaration(&probe, cand) == 1 && tkn_update_token_line(cand, line) == 1) {
                f->token_index->entries[cand->number].line = line;
                cand->flags &= ~0x1u;
                return cand;
            }
        }
        TokenRecord* cand = &b->tokens[c];
        if ((cand->flags & 0x1u) != 0) {
            cand->flags &= ~0x1u;
            f->token_index->entries[cand->number].line = line;
            if (update_mode_on()) {
                if (auto* scope = db_services().update.update_token_scope) scope(cand, 5, -1, -1);
            }
            return cand;
        }
        pos = c + 1;
    }
    TokenRecord t = {};
    t.data_type = DT_LABEL;
    t.attributes = TKA_RUN_END;
    t.name = const_cast<WCHAR*>(name);
    t.number = -1;
    t.link = -1;
    if (tkn_insert_record(f, &t, b, list, pos, line) != 0) return nullptr;
    b = f->object_lists[list].tokens;
    b->tokens[pos].use_count = 0;
    b->tokens[pos].type_use_count = 0;
    rc_index_token_name(b, pos, &b->tokens[pos]);
    return &b->tokens[pos];
}

int rc_ref_tag_to_object(int tag_number, int object_number) {
    FileRecord* f = g_current_file;
    TokenRecord* tag = tkn_get_record(f, tag_number);
    if (tag == nullptr || object_number <= 0) return -1;
    ast_clear_ref_buffer();
    if (!ast_ensure_ref_buffer() || !ast_ref_work_append(object_number, 0)) return -1;
    int slot = ast_ref_slot(tag, DOBJ_TAG_TO_OBJECT_REF);
    return err_raised() ? -1 : slot;
}

void dobj_install_hooks() {
    DeclHooks& h = decl_hooks();
    h.add_declared_object = rc_add_declared_object;
    h.add_parameter_run = rc_add_parameter_run;
    h.bind_initializer = rc_bind_declared_initializer;
    h.ref_tag_to_object = rc_ref_tag_to_object;
    ech_collect_hooks().define_label = rc_add_label;
    tpart_hooks().value_slot = rc_place_initializer_value;
    glist_hooks().bind_value = rc_bind_single_value;
}
