// Entity walker of expressions.
#include "ech_walk.h"

#include <string>
#include <utility>
#include <vector>

#include "cond_eval.h"
#include "cons_state.h"
#include "mdef_macro_search.h"
#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "ech_chain.h"
#include "ech_name_order.h"
#include "err_record.h"
#include "expr_pool.h"
#include "mbr_member.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "rc_token_hash.h"
#include "ref_correlate.h"
#include "tkn_access.h"
#include "tkn_records.h"

EchWalkState g_ech_walk = {false, false};

EchHooks& ech_hooks() {
    static EchHooks hooks;
    return hooks;
}

namespace {

bool is_correlation(int kind) { return kind >= LT_IF_CRLN && kind <= LT_CRLN_OWNER_ID; }

int combine(int a, int b) { return a >= 0 ? a : b; }

int reserve(int kind) { return lt_entity_append(kind, 0, -1, nullptr); }

void between(const ExprNode* a, const ExprNode* b) {
    if (ech_hooks().macros_between) ech_hooks().macros_between(a, b);
}

// The macro call at the first token of a node whose tokens come from an
// expansion.
int node_macro(const ExprNode* n) {
    if (!ech_node_from_macro(n) || ech_hooks().macro_at_node == nullptr) return -1;
    return ech_hooks().macro_at_node(n);
}

// A node keeps the index an earlier step gave it.
int settle(ExprNode* n, int index) {
    if (ech_node_chain(n) < 0) ech_set_node_chain(n, index);
    return ech_node_chain(n);
}

bool binary_kind(int k) {
    switch (k) {
        case ADD: case AND_OPER: case DIV_OP: case EQUAL: case GTR: case GTR_EQ: case LESS: case LESS_EQ:
        case LOG_AND: case LOG_OR: case LSHIFT: case MOD_OP: case MPY: case NEQUAL: case OR_OPER: case RSHIFT:
        case SUB: case XOR_OPER:
            return true;
        default:
            return false;
    }
}

bool arithmetic_only(int k) { return k == MPY || k == DIV_OP || k == MOD_OP || k == LOG_OR || k == LOG_AND; }

const WCHAR* leaf_text(const ExprNode* n) {
    if (n->child_flags == 8 || n->child_flags == 16) return nullptr;
    return n->left.text;
}

// Every non-correlation entry from the index to the chain's end gets bits.
void flag_objects(int index, std::uint32_t bits) {
    for (int i = index, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        if (!is_correlation(e.kind)) {
            e.flags |= static_cast<std::int32_t>(bits);
            ech_put(i, e);
        }
        i = e.next;
    }
}

void revive(int number) {
    if (!db_recollecting()) return;
    if (TokenRecord* t = tkn_get_record(g_current_file, number)) t->flags &= ~TKF_STALE;
}

int leaf(ExprNode* n) {
    int macro = node_macro(n);
    int number = -1;
    if (n->child_flags == 8 || n->child_flags == 16)
        number = static_cast<int>(n->left.token);
    else if (const WCHAR* name = leaf_text(n))
        number = ech_resolve_identifier(name);
    if (number <= 0 || err_raised()) return settle(n, macro);
    revive(number);
    std::uint32_t flags = g_ech_walk.incdec ? static_cast<std::uint32_t>(ECF_MODIFIED) : 0u;
    g_ech_walk.incdec = false;
    int e = lt_entity_append(ENTITY_PENDING, flags, number, n);
    return settle(n, combine(macro, e));
}

int constant(ExprNode* n) {
    int macro = node_macro(n);
    if ((n->flags2 & 0x1B) != 0) return settle(n, macro);
    int number = -1;
    if (n->child_flags == 8 || n->child_flags == 16)
        number = static_cast<int>(n->left.token);
    else if (const WCHAR* text = leaf_text(n))
        number = ech_find_or_add_fixed(n->kind == STRING || n->kind == CHAR_CONST ? 1 : 2, text,
                                       n->kind == STRING ? DT_STRING_CONST
                                                         : (n->kind == CHAR_CONST ? DT_CHAR_CONST : DT_INT_CONST));
    if (number <= 0 || err_raised()) return settle(n, macro);
    int e = lt_entity_append(ENTITY_PENDING, 0, number, n);
    return settle(n, combine(macro, e));
}

// The chain index of the object an assignment modifies, -1 for none.
int modified_chain(const ExprNode* target) {
    while (target != nullptr && target->kind == P_EXPR) target = ech_left(target);
    if (target == nullptr) return -1;
    switch (target->kind) {
        case EXPR_LIST: case IDFR_LST: case STRUCT_EXPR: case STRUCT_P_EXPR:
            return ech_node_chain(ech_right(target));
        case INDEX_EXPR:
            return ech_node_chain(ech_left(target));
        case UNARY_OP:
            return -1;
        default:
            return ech_node_chain(target);
    }
}

}  // namespace

int ech_find_or_add_fixed(int list, const WCHAR* name, int data_type) {
    FileRecord* f = g_current_file;
    if (f == nullptr || name == nullptr || list < 0 || list >= f->list_count) return -1;
    TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr) return -1;
    TokenRecord probe = {};
    probe.name = const_cast<WCHAR*>(name);
    probe.data_type = static_cast<std::uint8_t>(data_type);
    probe.number = -1;
    int pos = 0;
    if (tkn_search_name_in_block(f, list, &probe, b, &pos, -1, 0, 1) == 0) return b->tokens[pos].number;
    pos = ech_name_insert_position(b, name);
    TokenRecord image = probe;
    image.attributes = TKA_RUN_END;
    image.link = -1;
    int line = g_search_line;
    if (tkn_insert_record(f, &image, b, list, pos, line) != 0) return -1;
    b = f->object_lists[list].tokens;
    ech_name_order_inserted(b, pos);
    rc_index_token_name(b, pos, &b->tokens[pos]);
    int number = b->tokens[pos].number;
    ast_register_token_name(f, &b->tokens[pos]);
    return number;
}

namespace {

// Declarations found for the names of the statement being collected: a
// statement names the same object again and again (p->a = p->b + p->c). The
// search's answer stands while nothing it looks at changes: the file, the
// search line, the statement ordinal and the file's token records. In a plain
// parse the collection only adds records (declarations, members, tags,
// implicit objects, imported copies): every new record takes a number past
// the token count or the head of the free numbers, so a change of either
// drops every answer; a record deleted, moved to another list or changed in
// kind since is asked for again. Only declarations outside the list of
// undeclared names (list 0) are kept: those change kind when called.
struct ResolvedName {
    std::u16string name;
    int number;
    int list;
    int data_type;
};
struct ResolvedNames {
    int depth = 0;  // collections under way
    const FileRecord* file = nullptr;
    int line = 0;
    int ordinal = 0;
    int token_count = -1;
    int free_head = -1;
    std::vector<ResolvedName> names;
};
ResolvedNames g_resolved;

constexpr std::size_t kResolvedMax = 64;

int token_count(const FileRecord* f) { return f->token_index != nullptr ? f->token_index->count : -1; }
int free_head(const FileRecord* f) { return f->token_index != nullptr ? f->token_index->free_head : -1; }

int search_ordinal() { return dsrch_hooks().statement_ordinal ? dsrch_hooks().statement_ordinal() : 0x7FFF; }

bool resolved_usable() {
    return g_resolved.depth > 0 && g_current_file != nullptr && !db_recollecting() && !db_update_mode() &&
           !db_undo_update_active() && !err_raised();
}

// Drops the answers when their conditions no longer hold.
void settle_resolved() {
    const FileRecord* f = g_current_file;
    int line = g_search_line;
    int ordinal = search_ordinal();
    int count = token_count(f);
    int head = free_head(f);
    if (g_resolved.file != f || g_resolved.line != line || g_resolved.ordinal != ordinal ||
        g_resolved.token_count != count || g_resolved.free_head != head) {
        g_resolved.names.clear();
        g_resolved.file = f;
        g_resolved.line = line;
        g_resolved.ordinal = ordinal;
        g_resolved.token_count = count;
        g_resolved.free_head = head;
    }
}

// The list of a live record and its kind, or false.
bool record_state(int number, int* list, int* data_type) {
    FileRecord* f = g_current_file;
    const TokenIndex* ti = f->token_index;
    if (ti == nullptr || number <= 0 || number >= ti->count) return false;
    const TokenRecord* t = tkn_get_record(f, number);
    if (t == nullptr || (t->flags & (TKF_DELETED | TKF_STALE)) != 0) return false;
    *list = ti->entries[number].list;
    *data_type = t->data_type;
    return true;
}

int resolved_number(const WCHAR* name) {
    for (const auto& n : g_resolved.names) {
        if (n.name != name) continue;
        int list = -1, data_type = -1;
        if (record_state(n.number, &list, &data_type) && list == n.list && data_type == n.data_type) return n.number;
        return -1;
    }
    return -1;
}

int search_identifier(const WCHAR* name) {
    FileRecord* file = nullptr;
    TokenRecord* d =
        tkn_find_identifier_declaration(name, DT_INT, DSRCH_IMPORT, g_search_line, &file, 1, DSRCH_WITH_INCLUDES);
    if (err_raised()) return -1;
    if (d != nullptr && file == g_current_file) return d->number;
    return ech_find_or_add_fixed(0, name, DT_BLANK);
}

}  // namespace

EchResolveScope::EchResolveScope() {
    if (g_resolved.depth++ == 0) {
        g_resolved.names.clear();
        g_resolved.file = nullptr;
    }
}

EchResolveScope::~EchResolveScope() {
    if (--g_resolved.depth == 0) {
        g_resolved.names.clear();
        g_resolved.file = nullptr;
    }
}

int ech_resolve_identifier(const WCHAR* name) {
    if (name == nullptr || !resolved_usable()) return search_identifier(name);
    settle_resolved();
    int known = resolved_number(name);
    if (known > 0) return known;
    int number = search_identifier(name);
    if (number <= 0 || err_raised()) return number;
    settle_resolved();
    int list = -1, data_type = -1;
    if (g_resolved.names.size() < kResolvedMax && record_state(number, &list, &data_type) && list > 0) {
        // A name asked for again after its answer went stale replaces it.
        for (auto it = g_resolved.names.begin(); it != g_resolved.names.end(); ++it)
            if (it->name == name) {
                g_resolved.names.erase(it);
                break;
            }
        g_resolved.names.push_back(ResolvedName{name, number, list, data_type});
    }
    return number;
}

void lt_entity_implicit_functions(int chain_index) {
    FileRecord* f = g_current_file;
    for (int i = chain_index, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        if (e.kind == LT_FUN_NAME && f->token_index != nullptr && e.value > 0 && e.value < f->token_index->count &&
            f->token_index->entries[e.value].list == 0) {
            TokenRecord* t = tkn_get_record(f, e.value);
            if (t != nullptr && t->data_type <= 24 && t->data_type != DT_TYPED_WITH_ENUM_TAG) {
                g_resolved.names.clear();  // a record changes kind: the answers may change
                t->data_type = DT_FN_RETNG;
                t->flags |= TKF_HAS_FUNCTION;
                t->link = -1;
            }
        }
        i = e.next;
    }
}

int lt_entity_arguments(ExprNode* n) {
    if (n == nullptr || err_raised()) return -1;
    bool saved = g_ech_walk.in_call_args;
    g_ech_walk.in_call_args = true;
    int result;
    if (n->kind == ARG_EXPR_LIST) {
        int l = lt_entity_arguments(ech_left(n));
        int r = -1;
        if (ech_right(n) != nullptr) {
            between(ech_left(n), ech_right(n));
            r = lt_entity_arguments(ech_right(n));
        }
        result = settle(n, combine(l, r));
    } else {
        int owner = reserve(LT_CRLN_OWNER_ID);
        reserve(LT_FN_NAME_TO_ARGS_CRLN);
        int before = ech_count();
        int a = lt_entity_expression(n);
        if (ech_count() == before) {
            g_ref_list.count -= 2;  // the argument gave nothing: drop the pair
            result = a;
        } else {
            lt_entity_name_pending(a >= 0 ? a : before, LT_ARGMNT);
            ech_set_node_chain(n, owner);
            result = owner;
        }
    }
    g_ech_walk.in_call_args = saved;
    return result;
}

int lt_entity_initializer(ExprNode* n) {
    int c = lt_entity_expression(n);
    if (c < 0) return c;
    lt_entity_name_pending(c, LT_INITIALIZER);
    flag_objects(c, ECF_MADE_HERE);
    return c;
}

int lt_entity_expression(ExprNode* n) {
    if (n == nullptr || err_raised()) return -1;
    int k = n->kind;
    if (k == IDFR || k == ENUM_CONST) return leaf(n);
    if (k >= STRING && k <= FLOAT_CONST_L_D) return constant(n);
    ExprNode* l = ech_left(n);
    ExprNode* r = ech_right(n);
    if (binary_kind(k)) {
        int a = lt_entity_expression(l);
        between(l, r);
        int reserved = -1;
        if (!arithmetic_only(k)) {
            reserved = reserve(LT_CRLN_OWNER_ID);
            reserve(k == ADD || k == SUB ? LT_ARR_NM_TO_SZ_N_IDX_CRLN : LT_ASGN_CMP_CONST_CRLN);
        }
        int b = lt_entity_expression(r);
        if (!arithmetic_only(k) && r != nullptr) ech_set_node_chain(r, reserved);
        if (!arithmetic_only(k)) ast_defer_correlation(n);
        return settle(n, combine(a, combine(reserved, b)));
    }
    switch (k) {
        case ASSIGN_EXPR: {
            ExprNode* target = ech_left(l);
            int t = lt_entity_expression(target);
            if (t >= 0) lt_entity_flag_chain(t, ECF_TARGET);
            int m = modified_chain(target);
            if (m >= 0) lt_entity_flag_first_object(m, ECF_MODIFIED);
            between(target, r);
            int owner = reserve(LT_CRLN_OWNER_ID);
            reserve(LT_ASGN_CMP_CONST_CRLN);
            ast_defer_correlation(n);
            lt_entity_expression(r);
            if (r != nullptr) ech_set_node_chain(r, owner);
            flag_objects(owner, ECF_VALUE);
            return settle(n, combine(t, owner));
        }
        case INDEX_EXPR: {
            int a = lt_entity_expression(l);
            between(l, r);
            int owner = reserve(LT_CRLN_OWNER_ID);
            reserve(LT_ARR_NM_TO_SZ_N_IDX_CRLN);
            ast_defer_correlation(n);
            int i = lt_entity_expression(r);
            if (i >= 0) lt_entity_name_pending(i, LT_ARR_IDX);
            if (r != nullptr) ech_set_node_chain(r, owner);
            return settle(n, combine(a, owner));
        }
        case FUN_CALL0:
        case FUN_CALL1: {
            int c = lt_entity_expression(l);
            if (c >= 0) {
                lt_entity_name_pending(c, LT_FUN_NAME);
                lt_entity_implicit_functions(c);
            }
            int a = -1;
            if (r != nullptr) {
                between(l, r);
                a = lt_entity_arguments(r);
                ast_defer_correlation(n);
            }
            return settle(n, combine(c, a));
        }
        case STRUCT_EXPR:
        case STRUCT_P_EXPR:
            return lt_entity_member_access(n);
        case P_EXPR:
            return settle(n, lt_entity_expression(l));
        case EXPR_LIST: {
            int a = lt_entity_expression(l);
            between(l, r);
            int b = lt_entity_expression(r);
            return settle(n, combine(a, b));
        }
        case PRE_INCR:
        case PRE_DECR:
        case POST_INCR:
        case POST_DECR: {
            ExprNode* operand = (k == PRE_INCR || k == PRE_DECR) ? (r != nullptr ? r : l) : (l != nullptr ? l : r);
            g_ech_walk.incdec = true;
            int a = lt_entity_expression(operand);
            g_ech_walk.incdec = false;
            return settle(n, a);
        }
        case UNARY_OP: {
            int a = lt_entity_expression(r);
            int reserved = -1;
            if (l != nullptr && !ech_node_from_macro(l) && (l->kind == AMPER || l->kind == ASTER)) {
                reserved = reserve(l->kind == AMPER ? LT_AMPER_CRLN : LT_ASTER_CRLN);
                ast_defer_correlation(n);
            }
            return settle(n, combine(a, reserved));
        }
        case CAST: {
            // The type name's typedefs and tags come first.
            int t = -1;
            if (l != nullptr && l->kind == TYPE_NAME) {
                t = lt_entity_type_name(l);
                if (err_raised()) return -1;
                if (r != nullptr) between(l, r);
            }
            int reserved = reserve(LT_CAST_EXPR_CRLN);
            int a = lt_entity_expression(r);
            if (r != nullptr) ech_set_node_chain(r, reserved);
            ast_defer_correlation(n);
            return settle(n, combine(t, combine(reserved, a)));
        }
        case SIZEOF_TYPE: {
            ExprNode* t = (l != nullptr && l->kind == TYPE_NAME) ? l : r;
            int e = lt_entity_type_name(t);
            if (err_raised()) return -1;
            between(t, nullptr);
            return settle(n, e);
        }
        case SIZEOF_EXPR:
            return settle(n, lt_entity_expression(r != nullptr ? r : l));
        case COND_EXPR: {
            // COND_EXPR(DUMMY(condition, then-part), else-part).
            ExprNode* condition = ech_left(l);
            ExprNode* then_part = ech_right(l);
            ExprNode* else_part = r;
            int c = lt_entity_expression(condition);
            between(condition, then_part);
            int t = lt_entity_expression(then_part);
            if (t >= 0) {
                EntityChainEntry e = ech_get(t);
                e.flags |= ECF_THEN_PART;
                ech_put(t, e);
            }
            between(then_part, else_part);
            int e = lt_entity_expression(else_part);
            return settle(n, combine(c, combine(t, e)));
        }
        case EXPRSN_STTMNT: {
            int a = lt_entity_expression(l);
            between(l, nullptr);
            return settle(n, a);
        }
        default:
            return ech_node_chain(n);
    }
}

namespace {

int first_pending(int chain_index) {
    for (int i = chain_index, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        if (e.kind == ENTITY_PENDING) return i;
        i = e.next;
    }
    return -1;
}

void retag(int chain_index, int token, int kind, bool change_kind, int site) {
    int i = chain_index < 0 ? -1 : first_pending(chain_index);
    if (i < 0) {
        g_error_in_id = site;
        err_fail(ECH_ERR_NO_PENDING, ERR_SEV_FAIL, 0);
        return;
    }
    EntityChainEntry e = ech_get(i);
    e.value = token;
    if (change_kind) {
        e.kind = static_cast<std::uint16_t>(kind);
        if (kind != LT_DECLARED_OBJ) e.flags |= ECF_MADE_HERE;
    }
    ech_put(i, e);
}

}  // namespace

void lt_entity_set_declared_object(int chain_index, int token) {
    retag(chain_index, token, LT_DECLARED_OBJ, true, 548);
}

void lt_entity_set_component(int chain_index, int token, int mode) {
    retag(chain_index, token, LT_COMPONENT, mode == 64, 546);
}

void lt_entity_set_parameter(int chain_index, int token, int mode) {
    retag(chain_index, token, LT_PARAMETER, mode == 64, 547);
}

void lt_entity_flag_member_owner(int chain_index) {
    for (int i = chain_index, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        bool skip = is_correlation(e.kind) || e.kind == LT_MACRO_CALL_TOKEN || e.kind == LT_MACRO_ARGMNT ||
                    e.kind == LT_MACRO_ARGMNT_COMP;
        if (!skip) {
            e.flags |= ECF_MEMBER_OWNER;
            ech_put(i, e);
            return;
        }
        i = e.next;
    }
}

int lt_entity_goto_label(ExprNode* label) {
    FileRecord* f = g_current_file;
    if (f == nullptr || label == nullptr || err_raised()) return -1;
    const WCHAR* name = leaf_text(label);
    if (name == nullptr) return -1;
    ObjectList* fn = tkn_find_enclosing_function(f, g_search_line, g_stmt_ordinal);
    int list = fn != nullptr ? static_cast<int>(fn - f->object_lists) : 6;
    TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr) return -1;
    int number = -1;
    for (int p = 0; p < b->count; ++p) {
        TokenRecord& t = b->tokens[p];
        if (t.data_type != DT_LABEL || t.name == nullptr || db_wcscmp(t.name, name) != 0) continue;
        number = t.number;
        if (t.flags & TKF_STALE) {
            g_resolved.names.clear();  // a record comes back: the answers may change
            t.flags = (t.flags & ~TKF_STALE) | 0x1;
        }
        if ((t.flags & 0x1) && f->token_index != nullptr && number > 0 && number < f->token_index->count) {
            TokenIndexEntry& ie = f->token_index->entries[number];
            if (g_search_line < ie.line || (ie.flags & 0x10)) {
                ie.line = g_search_line;
                ie.flags &= ~0x10;
            }
        }
        break;
    }
    if (number < 0) {
        TokenRecord image = {};
        image.data_type = DT_LABEL;
        image.attributes = TKA_RUN_END;
        image.flags = 0x1;
        image.name = const_cast<WCHAR*>(name);
        image.link = -1;
        image.number = -1;
        int pos = 0;
        while (pos < b->count && b->tokens[pos].name != nullptr && db_wcscmp(b->tokens[pos].name, name) <= 0) ++pos;
        if (tkn_insert_record(f, &image, b, list, pos, g_search_line) != 0) return -1;
        b = f->object_lists[list].tokens;
        rc_index_token_name(b, pos, &b->tokens[pos]);
        number = b->tokens[pos].number;
        ast_register_token_name(f, &b->tokens[pos]);
    }
    return lt_entity_label(label, number);
}

int lt_entity_label(ExprNode* label, int number) {
    if (label == nullptr || err_raised()) return -1;
    g_resolved.names.clear();  // a label statement may have turned its record declared
    int e = lt_entity_append(ENTITY_PENDING, 0, number, label);
    return settle(label, e);
}

int lt_entity_condition_line(int line_kind, const TokenRecord* tokens, int count) {
    int first = lt_entity_append(line_kind, 0, 0, nullptr);
    if (first < 0) return -1;
    if (lt_entity_append(LT_FLAGS, g_directive_line_flags & 0x100, 0, nullptr) < 0) return -1;
    bool defined_armed = false;
    bool mark_undeclared = line_kind == LT_CC_IF || line_kind == LT_CC_IFDEF || line_kind == LT_CC_IFNDEF ||
                           line_kind == LT_CC_ELIF;
    // The directive word may come as "#" and the word.
    int start = 1;
    if (count > 1 && tokens[0].name != nullptr && tokens[0].name[0] == u'#' && tokens[0].name[1] == 0) start = 2;
    for (int k = start; k < count && !err_raised(); ++k) {
        const TokenRecord& t = tokens[k];
        const WCHAR* text = t.name;
        if (text == nullptr) continue;
        static const char16_t* kPassed[] = {u"warning", u"message", u"assert", u"unassert", u"include_next",
                                            u"asm", u"endasm"};
        if (line_kind == LT_ERROR && k == start) {
            bool passed = false;
            for (const char16_t* w : kPassed) passed = passed || db_wcscmp(text, w) == 0;
            if (passed) continue;
        }
        if (db_wcscmp(text, u"defined") == 0) {
            defined_armed = true;
            continue;
        }
        int code = t.data_type;
        if (code < IDFR || code > ENUM_CONST) continue;
        int number = -1;
        int kind = LT_OBJ;
        if (code == IDFR || code == ENUM_CONST) {
            FileRecord* file = nullptr;
            TokenRecord* d = tkn_find_declaration(text, 1, g_search_line, &file, 1);
            if (d != nullptr && file == g_current_file) {
                number = d->number;
                kind = LT_MACRO_CALL_TOKEN;
            } else {
                file = nullptr;
                d = tkn_find_identifier_declaration(text, DT_INT, DSRCH_IMPORT, g_search_line, &file, 1,
                                                     DSRCH_WITH_INCLUDES);
                if (d != nullptr && file == g_current_file) {
                    number = d->number;
                } else {
                    number = ech_find_or_add_fixed(0, text, DT_BLANK);
                    if (number > 0 && mark_undeclared)
                        if (TokenRecord* r = tkn_get_record(g_current_file, number)) r->flags |= 0x8000;
                }
            }
        } else {
            number = ech_find_or_add_fixed(code == STRING || code == CHAR_CONST ? 1 : 2, text,
                                           code == STRING ? DT_STRING_CONST
                                                          : (code == CHAR_CONST ? DT_CHAR_CONST : DT_INT_CONST));
        }
        if (number <= 0) continue;
        std::uint32_t flags = defined_armed ? static_cast<std::uint32_t>(ECF_DEFINED_NAME) : 0u;
        if (kind == LT_MACRO_CALL_TOKEN) flags |= ECF_MADE_HERE;
        lt_entity_append(kind, flags, number, nullptr);
        defined_armed = false;
    }
    ech_close_chain();
    return first;
}
