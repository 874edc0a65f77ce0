#include <cstring>

#include "db_enums.h"
#include "dbm_tables.h"
#include "decl_process.h"
#include "ech_chain.h"
#include "err_record.h"
#include "tcmp_same_type.h"
#include "tkn_access.h"

namespace {

// Guards of one declarator: a calling convention, a memory model and a
// segment are each taken once.
struct ModifierGuards {
    bool convention;
    bool model;
    bool segment;
};
ModifierGuards g_guards = {};

// One past the highest parameter work slot that may hold data: the slots from
// it to the end are zero, so a clear of the tail stops there.
int g_param_dirty_end = DECL_PARAM_TOKENS + 1;

void note_param_slot(int index) {
    if (index + 1 > g_param_dirty_end) g_param_dirty_end = index + 1;
}

// Clears the parameter work slots from `start` to the end of the array.
void clear_param_slots_from(int start) {
    if (g_param_dirty_end <= start) return;
    std::memset(&g_param_work_tokens[start], 0,
                sizeof(TokenRecord) * static_cast<std::size_t>(g_param_dirty_end - start));
    g_param_dirty_end = start;
}

bool at_limit(const DeclaratorState* s, int operation) {
    if (s->chain_cursor >= s->chain_limit) {
        decl_fail(DECL_ERR_CHAIN, operation);
        return true;
    }
    return false;
}

void append_element(DeclaratorState* s, int code, std::uint8_t flags, std::uint8_t modifier, std::int32_t value,
                    int operation) {
    if (at_limit(s, operation)) return;
    cwa_note_work_chain_slot(s->chain_cursor);
    TypeChainEntry& e = g_work_type_chain[s->chain_cursor];
    std::memset(&e, 0, sizeof e);
    e.code = static_cast<std::uint8_t>(code);
    e.flags = flags;
    e.carried = modifier;
    e.ref = value;
    ++s->chain_cursor;
    ++g_decl_chain_count;
}

// Entities of an expression when no collector is installed: a placeholder
// for every leaf.
int default_expression_entities(const ExprNode* n) {
    if (n == nullptr) return -1;
    const ExprNode* l = decl_left(n);
    const ExprNode* r = decl_right(n);
    if (l == nullptr && r == nullptr) return decl_entity_add(DECL_PLACEHOLDER, 0, -1);
    int a = default_expression_entities(l);
    int b = default_expression_entities(r);
    return a != -1 ? a : b;
}

// Entities of a size, width or value expression: placeholders take `kind`,
// all get flag 64. The first entity, or -1 when none was recorded.
int collect_expression(const ExprNode* n, int kind) {
    int before = ech_count();
    auto* collect = decl_hooks().collect_expression_entities;
    int first = collect != nullptr ? collect(n) : default_expression_entities(n);
    if (err_raised()) return -1;
    for (int e = before; e < ech_count(); ++e) {
        if (e <= 0) continue;
        if (decl_entity_kind(e) == DECL_PLACEHOLDER) decl_entity_set(e, kind, decl_entity_value(e));
        decl_entity_or_flags(e, DEF_FILLED);
    }
    if (first == -1 && ech_count() > before) first = before > 0 ? before : 1;
    return first;
}

// Elements for the parameter list of a function declarator.
TokenRecord* parameter_list_of(const ExprNode* list, bool kr) {
    int saved_resolved = g_decl_stmt.tag_type_resolved;
    TokenRecord* first = kr ? ast_process_kr_parameter_list(list) : ast_process_parameter_type_list(list);
    g_decl_stmt.tag_type_resolved = saved_resolved;
    return first;
}

}  // namespace

std::int32_t ast_constant_value(const ExprNode* node) {
    if (node == nullptr || node->kind != INT_CONST) return 0;
    const WCHAR* t = decl_node_text(node);
    if (t == nullptr) return 0;
    // Read as atol reads it: leading blanks, a sign, decimal digits (at most
    // 20 characters); 0x10 reads as 0.
    int i = 0;
    while (i < 20 && (t[i] == u' ' || t[i] == u'\t')) ++i;
    bool negative = false;
    if (i < 20 && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
    long long v = 0;
    for (; i < 20 && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        v = v * 10 + (t[i] - u'0');
        if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

void ast_apply_modifier(const ExprNode* node, std::uint8_t* modifier) {
    if (node == nullptr) return;
    if (node->kind == MODFR_LST) {
        ast_apply_modifier_list(node, modifier);
        return;
    }
    decl_entity_bookkeeping(node);
    int convention = 0;
    int memory = 0;
    bool segment_guard = false;
    switch (node->kind) {
    case KY_CDECL:
    case KY__CDECL: convention = 1; break;
    case KY_PASCAL:
    case KY__PASCAL: convention = 2; break;
    case KY_INTERRUPT:
    case KY__INTERRUPT:
        *modifier = static_cast<std::uint8_t>((*modifier & ~0x3) | 3);
        return;
    case KY_FAR:
    case KY__FAR: memory = 4; break;
    case KY_NEAR:
    case KY__NEAR: memory = 8; break;
    case KY_HUGE:
    case KY__HUGE: memory = 12; break;
    case KY__SEG: memory = 0x10; segment_guard = true; break;
    case KY__CS: memory = 0x20; break;
    case KY__DS: memory = 0x30; break;
    case KY__ES: memory = 0x40; break;
    case KY__SS: memory = 0x80; segment_guard = true; break;
    default: return;
    }
    if (convention != 0) {
        if (!g_guards.convention) {
            *modifier = static_cast<std::uint8_t>((*modifier & ~0x3) | convention);
            g_guards.convention = true;
        }
        return;
    }
    if (g_guards.model || g_guards.segment) return;
    *modifier = static_cast<std::uint8_t>(*modifier | memory);
    if (segment_guard || memory >= 0x10)
        g_guards.segment = true;
    else
        g_guards.model = true;
}

void ast_apply_modifier_list(const ExprNode* node, std::uint8_t* modifier) {
    if (node == nullptr) return;
    if (node->kind != MODFR_LST) {
        ast_apply_modifier(node, modifier);
        return;
    }
    ast_apply_modifier_list(decl_left(node), modifier);
    ast_apply_modifier_list(decl_right(node), modifier);
}

void ast_apply_pointer_qualifiers(const ExprNode* q, std::uint8_t* flags) {
    if (q == nullptr) return;
    if (q->kind == TYPE_QLFR_LST || q->kind == DUMMY) {
        ast_apply_pointer_qualifiers(decl_left(q), flags);
        ast_apply_pointer_qualifiers(decl_right(q), flags);
        return;
    }
    decl_entity_bookkeeping(q);
    if (q->kind == KY_CONST) *flags |= DTF_CONST;
    if (q->kind == KY_VOLATILE) *flags |= DTF_VOLATILE;
}

void ast_add_pointer_elements(const ExprNode* pointer, DeclaratorState* s) {
    if (pointer == nullptr || err_raised()) return;
    if (pointer->kind != POINTER) return;
    // The nested level lies nearer the name: its element comes first.
    const ExprNode* nested = decl_right(pointer);
    if (nested != nullptr) {
        ast_add_pointer_elements(nested, s);
        if (err_raised()) return;
    }
    std::uint8_t flags = 0;
    const ExprNode* star = decl_left(pointer);
    const ExprNode* qualifiers = star != nullptr && star->kind == DUMMY ? decl_right(star) : nullptr;
    if (qualifiers != nullptr) {
        if (at_limit(s, 21)) return;
        ast_apply_pointer_qualifiers(qualifiers, &flags);
    }
    append_element(s, DT_PTR_TO, flags, 0, 0, 20);
}

void ast_process_declarator(const ExprNode* node, DeclaratorState* s, std::uint8_t* modifier) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == DECLRTR) {
        g_guards = ModifierGuards{};
        g_decl_stmt.declarator_has_pointer = 1;
        const ExprNode* pointer = decl_left(node);
        const ExprNode* direct = decl_right(node);
        decl_entity_bookkeeping(pointer);
        decl_macro_calls_between(pointer, direct);
        ast_process_direct_declarator(direct, s, modifier);
        if (!err_raised()) ast_add_pointer_elements(pointer, s);
    } else {
        g_decl_stmt.declarator_has_pointer = 0;
        ast_process_direct_declarator(node, s, modifier);
    }
    g_guards = ModifierGuards{};
}

void ast_process_direct_declarator(const ExprNode* node, DeclaratorState* s, std::uint8_t* modifier) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == IDFR) {
        s->name = decl_node_text(node);
        if (decl_no_entities()) return;
        int first = decl_entity_bookkeeping(node);
        if (g_decl_stmt.tag_type_resolved && !g_decl_stmt.declarator_has_pointer &&
            g_decl_stmt.kind != LT_STRUCT_DCLN) {
            int owner = decl_entity_add(LT_CRLN_OWNER_ID, 0, -1);
            if (first == -1) first = owner;
            decl_entity_add(LT_STRUCT_TAG_TO_VAR_CRLN, 0, -1);
        }
        int p = decl_entity_add(DECL_PLACEHOLDER, 0, 0);
        if (first == -1) first = p;
        if (s->first_entity == -1) s->first_entity = first;
        return;
    }
    if (at_limit(s, 19)) return;
    switch (node->kind) {
    case DDIDENT2: {
        int first = decl_entity_bookkeeping(node);
        ast_process_declarator(decl_left(node), s, modifier);
        if (s->first_entity == -1 && first != -1) s->first_entity = first;
        break;
    }
    case DRECT_DECLRTR_1: {
        const ExprNode* inner = decl_left(node);
        const ExprNode* size = decl_right(node);
        ast_process_direct_declarator(inner, s, modifier);
        if (err_raised()) return;
        if (!decl_no_entities() && size != nullptr) {
            decl_macro_calls_between(inner, size);
            decl_entity_add(LT_CRLN_OWNER_ID, 0, -1);
            decl_entity_add(LT_ARR_NM_TO_SZ_N_IDX_CRLN, 0, -1);
            collect_expression(size, LT_ARRAY_SIZE);
            if (err_raised()) return;
        }
        append_element(s, DT_ARRAY_OF, 0, 0, ast_constant_value(size), 19);
        break;
    }
    case DRECT_DECLRTR_2:
    case PARAM_TYPE_LST: {
        const ExprNode* inner = decl_left(node);
        const ExprNode* list = decl_right(node);
        ast_process_direct_declarator(inner, s, modifier);
        if (err_raised()) return;
        std::int32_t first = -1;
        if (list != nullptr && (node->kind == PARAM_TYPE_LST || !decl_no_entities())) {
            TokenRecord* p = parameter_list_of(list, node->kind == DRECT_DECLRTR_2);
            if (err_raised()) return;
            if (p != nullptr) first = p->number;
        }
        append_element(s, DT_FN_RETNG, 0, 0, first, 19);
        break;
    }
    case DRECT_DECLRTR_3:
        ast_apply_modifier(decl_left(node), modifier);
        ast_process_declarator(decl_right(node), s, modifier);
        break;
    default: break;
    }
}

bool ast_member_of_own_struct(const TokenRecord* base) {
    if ((g_decl_stmt.parse_options & 0x100) != 0) return false;
    bool member = g_decl_stmt.collect_kind == LT_STRUCT_DCLN ||
                  (g_decl_stmt.collect_kind == LT_DECL && g_decl_stmt.in_struct_body);
    if (!member || base->data_type != DT_TYPED_WITH_SU_TAG) return false;
    auto* find = decl_hooks().find_enclosing_tag;
    int tag = find != nullptr ? find(g_decl_stmt.line, g_decl_stmt.ordinal) : decl_open_tag();
    return tag > 0 && tag == base->link;
}

int ast_attach_type_chain(TokenRecord* base, int typedef_flag, int start, int end, TokenRecord* declared) {
    std::uint8_t entry_flags = base->attributes;
    std::uint8_t entry_modifier = base->type_attr;
    int n = end - start;
    int base_code = base->data_type;
    bool typed = decl_typed_by_tag_or_typedef(base_code);
    auto finish = [&](int result) {
        base->attributes = entry_flags;
        base->type_attr = entry_modifier;
        return result;
    };
    if (n == 0 && !typedef_flag) {
        declared->data_type = base->data_type;
        declared->attributes = base->attributes;
        declared->type_attr = static_cast<std::uint8_t>(base->type_attr | declared->type_attr);
        if (typed) {
            if (ast_member_of_own_struct(base)) {
                decl_fail(DECL_ERR_DECLARATION, 15);
                return finish(end);
            }
            declared->link = base->link;
        } else {
            declared->link = base_code == DT_TYPED_WITH_ENUM_TAG ? base->link : 0;
        }
        return finish(end);
    }
    if (n == 0) {
        switch (base_code) {
        case DT_TYPED_WITH_SU_TAG: declared->data_type = DT_TD_USING_SU_TAG; declared->link = base->link; break;
        case DT_TYPED_WITH_ENUM_TAG: declared->data_type = DT_TD_USING_ENUM_TAG; declared->link = base->link; break;
        case DT_TYPED_WITH_TD: declared->data_type = DT_TD_USING_TD_NAME; declared->link = base->link; break;
        default:
            declared->data_type = DT_TD_NAME_PRMTV;
            declared->link = tcmp_pack_primitive(base_code, base->attributes, base->type_attr);
            break;
        }
        return finish(end);
    }
    // Storage class, calling convention, memory model and segment move to
    // the first element.
    cwa_note_work_chain_slot(start);
    TypeChainEntry& first = g_work_type_chain[start];
    std::uint8_t storage = base->attributes & 0x1F;
    if (base->attributes == 0) storage = static_cast<std::uint8_t>(g_spec_state.storage & 0x1F);
    first.flags |= storage;
    first.carried |= base->type_attr;
    base->attributes &= static_cast<std::uint8_t>(~0x1F);
    base->type_attr = 0;
    cwa_note_work_chain_slot(end);
    TypeChainEntry& last = g_work_type_chain[end];
    std::memset(&last, 0, sizeof last);
    last.code = static_cast<std::uint8_t>(base_code);
    last.flags = static_cast<std::uint8_t>(base->attributes | TCE_LAST);
    last.carried = base->type_attr;
    ++g_decl_chain_count;
    if (typedef_flag) {
        declared->data_type = DT_TD_NAME;
        declared->link = start;
        if (typed) last.ref = base->link;
        return finish(end);
    }
    declared->attributes = first.flags;
    declared->type_attr = static_cast<std::uint8_t>(first.carried | declared->type_attr);
    switch (first.code) {
    case DT_PTR_TO:
        if (n == 1 && !typed && base_code >= 1 && base_code <= 21) {
            declared->data_type = DT_PTR_TO_PRMTV;
            declared->link = tcmp_pack_primitive(base_code, base->attributes, base->type_attr);
            return finish(end);
        }
        declared->data_type = DT_PTR_TO;
        declared->link = start + 1;
        if (typed) last.ref = base->link;
        return finish(end + 1);
    case DT_FN_RETNG:
    case DT_ARRAY_OF:
        declared->data_type = first.code;
        declared->link = start;
        if (typed) {
            if (first.code == DT_ARRAY_OF && ast_member_of_own_struct(base)) {
                decl_fail(DECL_ERR_DECLARATION, 15);
                return finish(end);
            }
            last.ref = base->link;
        }
        return finish(end + 1);
    default:
        decl_fail(DECL_ERR_DECLARATION, 15);
        return finish(end);
    }
}

// ---------------------------------------------------------------------------
// Abstract declarators
// ---------------------------------------------------------------------------

void ast_process_abstract_declarator(const ExprNode* node, DeclaratorState* s, std::uint8_t* modifier) {
    if (node == nullptr || err_raised()) return;
    if (node->kind != ABSTRCT_DECLRTR) {
        if (auto* range = decl_hooks().set_error_range) range(node->first_covered, node->last_covered);
        decl_fail(DECL_ERR_DECLARATION, 517);
        return;
    }
    const ExprNode* pointer = decl_left(node);
    const ExprNode* direct = decl_right(node);
    if (pointer != nullptr) g_decl_stmt.declarator_has_pointer = 1;
    ast_process_direct_abstract_declarator(direct, s, modifier);
    if (!err_raised()) ast_add_pointer_elements(pointer, s);
}

void ast_process_direct_abstract_declarator(const ExprNode* node, DeclaratorState* s, std::uint8_t* modifier) {
    if (node == nullptr || err_raised()) return;
    if (at_limit(s, 19)) return;
    auto placeholder = [&] {
        int k = g_decl_stmt.collect_kind;
        if (decl_no_entities() || (k >= LT_ASGN_STMT && k <= LT_RETURN_STMT)) return;
        int p = decl_entity_add(DECL_PLACEHOLDER, 0, -1);
        if (s->first_entity == -1) s->first_entity = p;
    };
    const ExprNode* l = decl_left(node);
    const ExprNode* r = decl_right(node);
    switch (node->kind) {
    case DRECT_ABSTRCT_DECLRTR_0:
        ast_process_abstract_declarator(l, s, modifier);
        placeholder();
        break;
    case DRECT_ABSTRCT_DECLRTR_1:
        if (l != nullptr) ast_process_direct_abstract_declarator(l, s, modifier);
        if (err_raised()) return;
        if (r != nullptr && !decl_no_entities()) {
            int first = collect_expression(r, LT_ARRAY_SIZE);
            if (err_raised()) return;
            if (first == -1 && (r->flags2 & (1 | 2 | 8 | 0x10)) == 0) {
                decl_fail(DECL_ERR_NO_ENTITY, 563);
                return;
            }
        }
        append_element(s, DT_ARRAY_OF, 0, 0, ast_constant_value(r), 19);
        break;
    case DRECT_ABSTRCT_DECLRTR_2: {
        if (l != nullptr) ast_process_direct_abstract_declarator(l, s, modifier);
        if (err_raised()) return;
        std::int32_t first = -1;
        if (r != nullptr) {
            placeholder();
            if (!decl_no_entities()) {
                TokenRecord* p = parameter_list_of(r, false);
                if (err_raised()) return;
                if (p != nullptr) first = p->number;
            }
        }
        append_element(s, DT_FN_RETNG, 0, 0, first, 19);
        break;
    }
    case DRECT_ABSTRCT_DECLRTR_3:
        ast_apply_modifier_list(l, modifier);
        if (r != nullptr) ast_process_abstract_declarator(r, s, modifier);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

namespace {

void process_parameter(const ExprNode* node, MemberWorkContext* ctx);

void process_parameter_list(const ExprNode* node, MemberWorkContext* ctx) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == PARAM_LST) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        process_parameter_list(l, ctx);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        process_parameter_list(r, ctx);
        return;
    }
    process_parameter(node, ctx);
}

void process_parameter(const ExprNode* node, MemberWorkContext* ctx) {
    if (ctx->chain_cursor <= DECL_CHAIN_SIZE) std::memset(&g_work_type_chain[ctx->chain_cursor], 0, sizeof(TypeChainEntry));
    DeclaratorState ds = {nullptr, ctx->chain_cursor, ctx->chain_limit, -1};
    std::int32_t saved_typedef = g_spec_state.is_typedef;
    const ExprNode* specifiers = node;
    const ExprNode* declarator = nullptr;
    if (node->kind == PARAM_DECLRTN_1 || node->kind == PARAM_DECLRTN_2) {
        specifiers = decl_left(node);
        declarator = decl_right(node);
    }
    TokenRecord base = {};
    std::uint8_t modifier = 0;
    int start = ctx->chain_cursor;
    if (ast_process_specifiers(specifiers, &base) != 0 || err_raised()) {
        g_spec_state.is_typedef = saved_typedef;
        return;
    }
    if (declarator != nullptr) {
        decl_macro_calls_between(specifiers, declarator);
        if (node->kind == PARAM_DECLRTN_1)
            ast_process_declarator(declarator, &ds, &modifier);
        else
            ast_process_abstract_declarator(declarator, &ds, &modifier);
        if (err_raised()) {
            g_spec_state.is_typedef = saved_typedef;
            return;
        }
    }
    if (declarator == nullptr && !decl_no_entities()) {
        // A parameter of a type alone still has its placeholder.
        decl_entity_bookkeeping(specifiers);
        ds.first_entity = decl_entity_add(DECL_PLACEHOLDER, 0, -1);
    }
    if (ctx->next_token >= ctx->limit) {
        decl_fail(DECL_ERR_PARAMETERS, 562);
        g_spec_state.is_typedef = saved_typedef;
        return;
    }
    note_param_slot(ctx->next_token);
    TokenRecord& t = g_param_work_tokens[ctx->next_token];
    t = TokenRecord{};
    t.name = const_cast<WCHAR*>(ds.name);
    t.type_attr = modifier;
    int end = ast_attach_type_chain(&base, 0, start, ds.chain_cursor, &t);
    if (err_raised()) {
        g_spec_state.is_typedef = saved_typedef;
        return;
    }
    t.number = 0;
    if (ds.first_entity > 0 && !decl_no_entities()) {
        int p = ds.first_entity;
        for (int e = ds.first_entity, steps = 0; e > 0 && steps < 100000; e = decl_entity_next(e), ++steps) {
            if (decl_entity_kind(e) == DECL_PLACEHOLDER) {
                p = e;
                break;
            }
        }
        decl_entity_set(p, DECL_PLACEHOLDER, ctx->next_token);
        if (ds.name == nullptr) decl_entity_or_flags(p, DEF_UNNAMED_PARAMETER);
        t.number = p;
        t.flags |= DTW_ENTITY_IN_NUMBER;
    }
    ctx->chain_cursor = end;
    ++ctx->next_token;
    ++g_param_work_start;
    g_spec_state.is_typedef = saved_typedef;
}

}  // namespace

TokenRecord* ast_process_parameter_type_list(const ExprNode* node) {
    g_decl_stmt.in_parameter_list = 1;
    g_decl_stmt.tag_type_resolved = 0;
    g_decl_stmt.declarator_has_pointer = 0;
    int ref_count = ech_count();
    int saved_chain = g_decl_chain_count;
    int saved_start = g_param_work_start;
    cwa_clear_work_chain_from(saved_chain);
    clear_param_slots_from(saved_start);
    MemberWorkContext ctx = {saved_start, DECL_PARAM_TOKENS, saved_chain, DECL_CHAIN_SIZE};
    SpecifierState outer;
    ast_save_specifier_state(&outer);
    if (node != nullptr && node->kind == PARAM_LST_INDEF) {
        const ExprNode* list = decl_left(node);
        process_parameter_list(list, &ctx);
        if (!err_raised()) {
            decl_macro_calls_between(list, decl_right(node));
            decl_entity_bookkeeping(decl_right(node));
            if (ctx.next_token > saved_start) {
                note_param_slot(ctx.next_token - 1);
                g_param_work_tokens[ctx.next_token - 1].attributes |= DTF_VARIADIC;
            }
        }
    } else {
        process_parameter_list(node, &ctx);
    }
    ast_restore_specifier_state(&outer);
    TokenRecord* result = nullptr;
    int last = ctx.next_token > saved_start ? ctx.next_token - 1 : saved_start;
    note_param_slot(last);
    if (!err_raised()) {
        g_param_work_tokens[last].attributes |= TKA_RUN_END;
        if (auto* add = decl_hooks().add_parameter_run)
            result = add(g_current_file, &g_param_work_tokens[saved_start], 1, g_decl_stmt.line);
        if (err_raised()) result = nullptr;
    } else if (ech_count() > ref_count) {
        g_param_work_tokens[last].attributes |= TKA_RUN_END;
        for (int i = saved_start; i <= last; ++i) {
            const TokenRecord& t = g_param_work_tokens[i];
            if ((t.flags & 0x08) == 0 && t.number > 0) decl_entity_set(t.number, decl_entity_kind(t.number), -1);
        }
    }
    cwa_clear_work_chain_from(saved_chain);
    clear_param_slots_from(saved_start);
    g_decl_stmt.in_parameter_list = 0;
    g_decl_chain_count = saved_chain;
    g_param_work_start = saved_start;
    return result;
}

TokenRecord* ast_process_kr_parameter_list(const ExprNode* identifiers) {
    int start = g_param_work_start;
    int next = start;
    // The identifiers in order, without recursion over the list's depth.
    const ExprNode* stack[DECL_PARAM_TOKENS + 1];
    int depth = 0;
    const ExprNode* n = identifiers;
    while (n != nullptr && n->kind == IDFR_LST && depth < DECL_PARAM_TOKENS) {
        stack[depth++] = decl_right(n);
        n = decl_left(n);
    }
    const ExprNode* names[DECL_PARAM_TOKENS + 2];
    int count = 0;
    if (n != nullptr) names[count++] = n;
    while (depth > 0 && count <= DECL_PARAM_TOKENS) names[count++] = stack[--depth];
    for (int i = 0; i < count; ++i) {
        if (next >= DECL_PARAM_TOKENS) {
            decl_fail(DECL_ERR_PARAMETERS, 561);
            return nullptr;
        }
        note_param_slot(next);
        TokenRecord& t = g_param_work_tokens[next];
        t = TokenRecord{};
        t.data_type = DT_INT;
        t.name = const_cast<WCHAR*>(decl_node_text(names[i]));
        if (!decl_no_entities()) {
            decl_entity_bookkeeping(names[i]);
            int p = decl_entity_add(DECL_PLACEHOLDER, 0, next);
            if (p < 0) return nullptr;
            t.number = p;
            t.flags |= DTW_ENTITY_IN_NUMBER;
        }
        ++next;
    }
    if (next == start) return nullptr;
    g_param_work_tokens[next - 1].attributes |= TKA_RUN_END;
    TokenRecord* result = nullptr;
    if (auto* add = decl_hooks().add_parameter_run)
        result = add(g_current_file, &g_param_work_tokens[start], 1, g_decl_stmt.line);
    std::memset(&g_param_work_tokens[start], 0, sizeof(TokenRecord) * static_cast<std::size_t>(next - start));
    return err_raised() ? nullptr : result;
}
