// Correlation builders of one statement.
#include "ref_correlate.h"

#include <cstring>
#include <new>
#include <vector>

#include "cons_state.h"
#include "db_enums.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "ech_chain.h"
#include "err_record.h"
#include "expr_pool.h"
#include "lta_append.h"
#include "nsrch_name_search.h"
#include "ref_records.h"
#include "tkn_access.h"

// ---------------------------------------------------------------------------
// Node helpers
// ---------------------------------------------------------------------------

ExprNode* ech_left(const ExprNode* n) {
    return n != nullptr && (n->child_flags & EXPR_HAS_LEFT) ? n->left.node : nullptr;
}
ExprNode* ech_right(const ExprNode* n) { return n != nullptr && (n->child_flags & EXPR_HAS_RIGHT) ? n->right : nullptr; }
int ech_node_chain(const ExprNode* n) { return n == nullptr ? -1 : n->tail; }
void ech_set_node_chain(ExprNode* n, int index) {
    if (n != nullptr) n->tail = static_cast<std::int16_t>(index);
}
bool ech_node_from_macro(const ExprNode* n) { return n != nullptr && (n->flags2 & 0x1B) != 0; }
bool ech_node_macro_call(const ExprNode* n) { return n != nullptr && (n->flag_word & 0x80) != 0; }

namespace {

bool is_correlation(int kind) { return kind >= LT_IF_CRLN && kind <= LT_CRLN_OWNER_ID; }
bool is_macro_entry(int kind) {
    return kind == LT_MACRO_CALL_TOKEN || kind == LT_MACRO_ARGMNT || kind == LT_MACRO_ARGMNT_COMP;
}

// Walks a chain from `index` (bounded by the list's count).
template <typename F>
void walk_chain(int index, F&& visit) {
    for (int i = index, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        if (!visit(i, e)) return;
        i = e.next;
    }
}

// The first token named by a node's chain past correlation entries.
int first_object_token(const ExprNode* n) {
    int token = -1;
    walk_chain(ech_node_chain(n), [&](int, const EntityChainEntry& e) {
        if (is_correlation(e.kind)) return true;
        token = e.value;
        return false;
    });
    return token;
}

bool is_binary(int kind) {
    switch (kind) {
        case ADD: case AND_OPER: case DIV_OP: case EQUAL: case GTR: case GTR_EQ: case LESS: case LESS_EQ:
        case LOG_AND: case LOG_OR: case LSHIFT: case MOD_OP: case MPY: case NEQUAL: case OR_OPER: case RSHIFT:
        case SUB: case XOR_OPER:
            return true;
        default:
            return false;
    }
}

bool is_constant(int kind) { return kind >= STRING && kind <= FLOAT_CONST_L_D; }

void emit(std::int32_t token, int code) { ast_ref_work_append(token, code); }
void code(int c) { emit(-1, c); }

// Leaf name (a leaf holds its text, or a token number for reference kinds 8
// and 16).
const WCHAR* leaf_text(const ExprNode* n) {
    if (n->child_flags == 8 || n->child_flags == 16) return nullptr;
    return n->left.text;
}

// Deferred list. Its nodes live in the expression pool, so the list holds
// them only while the pool keeps the generation they were taken under: a
// statement whose parse is abandoned (a retry rewinds it, the driver goes on
// to the next statement) leaves entries behind that the pool reset has
// cleared or freed; they are dropped, never read.
struct Deferred {
    ExprNode** items;
    int count;
    int capacity;
    std::uint32_t generation;
};
Deferred g_deferred = {nullptr, 0, 0, 0};

// Drops the entries left from before the last pool reset.
void drop_stale_deferred() {
    if (g_deferred.generation != g_expr_pool_generation) {
        g_deferred.count = 0;
        g_deferred.generation = g_expr_pool_generation;
    }
}

}  // namespace

int ast_operator_token_code(int kind) {
    switch (kind) {
        case ADD: return PLUS;
        case AND_OPER: return AMPER;
        case DIV_OP: return DIVISION;
        case EQUAL: return EQLITY;
        case GTR: return R_ANG_BRKT;
        case GTR_EQ: return GR_OR_E;
        case LESS: return L_ANG_BRKT;
        case LESS_EQ: return L_OR_E;
        case LOG_AND: return LOGI_AND;
        case LOG_OR: return LOGI_OR;
        case LSHIFT: return LF_SH;
        case MOD_OP: return MODULUS;
        case MPY: return ASTER;
        case NEQUAL: return UN_EQUAL;
        case OR_OPER: return BTW_OR;
        case PRE_DECR: case POST_DECR: return DECR_BY_ONE;
        case PRE_INCR: case POST_INCR: return INCR_BY_ONE;
        case RSHIFT: return RT_SH;
        case SUB: return MINUS;
        case XOR_OPER: return BTW_XOR;
        default: return 0;
    }
}

void ast_serialise_expression(const ExprNode* n) {
    if (n == nullptr || err_raised()) return;
    int k = n->kind;
    if (ech_node_macro_call(n)) {
        int chain = ech_node_chain(n);
        if (chain < 0) return;
        int macro = -2;
        walk_chain(chain, [&](int, const EntityChainEntry& e) {
            if (e.kind == LT_MACRO_CALL_TOKEN) {
                macro = e.value;
                return false;
            }
            return true;
        });
        if (macro != -2) {
            if (macro > 0 && tkn_get_record(g_current_file, macro) != nullptr) emit(macro, 0);
            return;
        }
    }
    if (k == IDFR || k == ENUM_CONST || k == TYPEDEF_NAME) {
        int token = first_object_token(n);
        if (token <= 0) {
            const WCHAR* name = leaf_text(n);
            if (n->child_flags == 8 || n->child_flags == 16) token = static_cast<int>(n->left.token);
            if (token <= 0 && name != nullptr) {
                FileRecord* file = nullptr;
                TokenRecord* d = tkn_find_identifier_declaration(name, DT_BLANK, DSRCH_IMPORT, g_search_line, &file,
                                                                   1, DSRCH_WITH_INCLUDES);
                if (d != nullptr && file == g_current_file) token = d->number;
            }
        }
        if (token > 0) emit(token, 0);
        return;
    }
    if (is_constant(k)) {
        if ((n->flags2 & 0x1B) == 0) {
            int token = first_object_token(n);
            if (token > 0) emit(token, 0);
        } else if (n->flags2 & 0x1) {
            walk_chain(ech_node_chain(n), [&](int, const EntityChainEntry& e) {
                if (e.kind != LT_MACRO_CALL_TOKEN) return true;
                emit(e.value, 0);
                return false;
            });
        }
        return;
    }
    ExprNode* l = ech_left(n);
    ExprNode* r = ech_right(n);
    if (is_binary(k)) {
        ast_serialise_expression(l);
        code(ast_operator_token_code(k));
        ast_serialise_expression(r);
        return;
    }
    switch (k) {
        case ASSIGN_EXPR:
            ast_serialise_expression(ech_left(l));
            if (l != nullptr) code(l->kind);
            ast_serialise_expression(r);
            return;
        case COND_EXPR:  // COND_EXPR(DUMMY(condition, then-part), else-part)
            ast_serialise_expression(ech_left(l));
            code(QUESTN_MARK);
            ast_serialise_expression(ech_right(l));
            code(COLON);
            ast_serialise_expression(r);
            return;
        case CAST:
        case SIZEOF_TYPE:
            code(L_PAR);
            ast_serialise_expression(l);
            code(R_PAR);
            if (k == CAST) ast_serialise_expression(r);
            return;
        case SIZEOF_EXPR:
            ast_serialise_expression(r != nullptr ? r : l);
            return;
        case P_EXPR:
            code(L_PAR);
            ast_serialise_expression(l);
            code(R_PAR);
            return;
        case EXPR_LIST:
            ast_serialise_expression(l);
            code(COMMA);
            ast_serialise_expression(r);
            return;
        case FUN_CALL0:
        case FUN_CALL1:
            ast_serialise_expression(l);
            code(L_PAR);
            ast_serialise_expression(r);
            code(R_PAR);
            return;
        case INDEX_EXPR:
            ast_serialise_expression(l);
            code(L_BRKT);
            ast_serialise_expression(r);
            code(R_BRKT);
            return;
        case STRUCT_EXPR:
        case STRUCT_P_EXPR: {
            ast_serialise_expression(l);
            code(k == STRUCT_EXPR ? PERIOD : STRUCT_PTR_OP);
            int member = first_object_token(r);
            if (member > 0) emit(member, 0);
            return;
        }
        case PRE_INCR:
        case PRE_DECR:
            code(ast_operator_token_code(k));
            ast_serialise_expression(r != nullptr ? r : l);
            return;
        case POST_INCR:
        case POST_DECR:
            ast_serialise_expression(l != nullptr ? l : r);
            code(ast_operator_token_code(k));
            return;
        case UNARY_OP:
            if (l != nullptr) code(l->kind);
            ast_serialise_expression(r);
            return;
        case ARG_EXPR_LIST:
            ast_serialise_expression(l);
            code(COMMA);
            ast_serialise_expression(r);
            return;
        default:
            return;
    }
}

TokenRecord* ast_expression_base_identifier(const ExprNode* n) {
    while (n != nullptr && n->kind != IDFR) {
        switch (n->kind) {
            case ADD: case AND_OPER: case EQUAL: case FUN_CALL0: case FUN_CALL1: case GTR: case GTR_EQ:
            case INDEX_EXPR: case LESS: case LESS_EQ: case LSHIFT: case NEQUAL: case OR_OPER: case P_EXPR:
            case POST_DECR: case POST_INCR: case RSHIFT: case SUB: case XOR_OPER:
                n = ech_left(n);
                continue;
            case ASSIGN_EXPR:
                n = ech_left(ech_left(n));
                continue;
            case CAST: case PRE_DECR: case PRE_INCR: case SIZEOF_EXPR: case UNARY_OP:
                n = ech_right(n);
                continue;
            case STRUCT_EXPR: case STRUCT_P_EXPR:
                n = ech_right(n);
                goto object;
            default:
                return nullptr;
        }
    }
object:
    if (n == nullptr) return nullptr;
    {
        int token = -1;
        int own_kind = g_lt_append_state.current_kind;
        walk_chain(ech_node_chain(n), [&](int, const EntityChainEntry& e) {
            if (is_correlation(e.kind) || is_macro_entry(e.kind) || (own_kind != 0 && e.kind == own_kind))
                return true;
            token = e.value;
            return false;
        });
        return token > 0 ? tkn_get_record(g_current_file, token) : nullptr;
    }
}

namespace {

bool chain_holds(const TokenRecord* t, int code, bool* has_chain) {
    const TypeChainTable* tc = g_current_file->type_chains;
    *has_chain = tc != nullptr && t->link >= 0 && t->link < tc->count;
    if (!*has_chain) return false;
    for (int i = t->link; i < tc->count; ++i) {
        if (tc->entries[i].code == code) return true;
        if (tc->entries[i].flags & TCE_LAST) break;
    }
    return false;
}

int list_of(int number) {
    const TokenIndex* ti = g_current_file->token_index;
    if (ti == nullptr || number <= 0 || number >= ti->count) return -1;
    return ti->entries[number].list;
}

}  // namespace

TokenRecord* ast_array_token(TokenRecord* t) {
    if (t == nullptr) return nullptr;
    if (t->data_type == DT_ARRAY_OF) return t;
    bool has_chain = false;
    if ((t->data_type == DT_PTR_TO || t->data_type == DT_FN_RETNG) && chain_holds(t, DT_ARRAY_OF, &has_chain))
        return t;
    return nullptr;
}

TokenRecord* ast_function_token(TokenRecord* t) {
    if (t == nullptr) return nullptr;
    if (t->data_type == DT_FN_RETNG) return t;
    bool has_chain = false;
    if ((t->data_type == DT_PTR_TO || t->data_type == DT_TD_NAME || t->data_type == DT_ARRAY_OF) &&
        chain_holds(t, DT_FN_RETNG, &has_chain))
        return t;
    if (has_chain) return nullptr;
    if (list_of(t->number) == 0) {
        t->data_type = DT_FN_RETNG;
        t->flags = (t->flags | TKF_HAS_FUNCTION) & ~TKF_DERIVED;
        t->link = -1;
        return t;
    }
    return nullptr;
}

void ast_set_correlation_entry(int lt_kind, int owner_mode, int run, int owner_token, int chain_index,
                               int position) {
    int owner_entry = -1;
    int target = -1;
    walk_chain(chain_index, [&](int i, const EntityChainEntry& e) {
        if (owner_mode && owner_entry < 0 && e.kind == LT_CRLN_OWNER_ID && e.value == -1) {
            owner_entry = i;
            return true;
        }
        if (e.kind == lt_kind && e.value == -1) {
            target = i;
            return false;
        }
        return true;
    });
    if (owner_mode) {
        // The run goes into the reserved entry that follows the owner entry.
        if (owner_entry < 0) return;
        EntityChainEntry o = ech_get(owner_entry);
        o.value = owner_token;
        ech_put(owner_entry, o);
        int after = o.next;
        if (after < 1 || after >= ech_count()) return;
        EntityChainEntry c = ech_get(after);
        c.value = run;
        c.flags = position;
        ech_put(after, c);
        return;
    }
    if (target < 0) return;
    EntityChainEntry c = ech_get(target);
    c.value = run;
    ech_put(target, c);
}

void ast_correlate_condition(const ExprNode* expression, int kind, int lt_kind) {
    ast_clear_ref_buffer();
    ast_serialise_expression(expression);
    if (g_ref_work.count == 0 || err_raised()) return;
    int run = ast_ref_slot(nullptr, kind);
    if (run >= 0) ast_set_correlation_entry(lt_kind, 0, run, -1, ech_node_chain(expression), 0);
}

void ast_correlate_unary(const ExprNode* n) {
    ExprNode* op = ech_left(n);
    bool amper = op != nullptr && op->kind == AMPER;
    ast_clear_ref_buffer();
    ast_serialise_expression(n);
    if (g_ref_work.count == 0 || err_raised()) return;
    int run = ast_ref_slot(nullptr, amper ? REF_KIND_AMPER : REF_KIND_ASTER);
    if (run >= 0) ast_set_correlation_entry(amper ? LT_AMPER_CRLN : LT_ASTER_CRLN, 0, run, -1, ech_node_chain(n), 0);
}

void ast_correlate_cast(const ExprNode* n) {
    ast_clear_ref_buffer();
    ast_serialise_expression(n);
    int keep = -1;
    for (int i = 0; i < g_ref_work.count; ++i)
        if (g_ref_work.entries[i].token != -1) {
            keep = g_ref_work.entries[i].token;
            break;
        }
    ast_clear_ref_buffer();
    if (keep <= 0 || err_raised()) return;
    ast_ref_work_append(keep, 0);
    int run = ast_ref_slot(nullptr, REF_KIND_CAST);
    if (run >= 0) ast_set_correlation_entry(LT_CAST_EXPR_CRLN, 0, run, -1, ech_node_chain(ech_right(n)), 0);
}

void ast_correlate_array_declarator(const ExprNode* n, TokenRecord* array) {
    array = ast_array_token(array);
    const ExprNode* size = ech_right(n);
    if (array == nullptr || size == nullptr) return;
    ast_clear_ref_buffer();
    ast_serialise_expression(size);
    if (g_ref_work.count == 0 || err_raised()) return;
    int number = array->number;
    int run = ast_ref_slot(array, REF_KIND_ARRAY);
    if (run < 0) return;
    TokenRecord* again = tkn_get_record(g_current_file, number);
    if (again != nullptr) ast_mark_array_size_run(again->first_ref, run);
    ast_set_correlation_entry(LT_ARR_NM_TO_SZ_N_IDX_CRLN, 1, run, number, ech_node_chain(size), 0);
}

void ast_correlate_array_index(const ExprNode* n) {
    TokenRecord* array = ast_array_token(ast_expression_base_identifier(ech_left(n)));
    const ExprNode* index = ech_right(n);
    if (array == nullptr || index == nullptr) return;
    ast_clear_ref_buffer();
    ast_serialise_expression(index);
    if (g_ref_work.count == 0 || err_raised()) return;
    int number = array->number;
    int run = ast_ref_slot(array, REF_KIND_ARRAY);
    if (run >= 0) ast_set_correlation_entry(LT_ARR_NM_TO_SZ_N_IDX_CRLN, 1, run, number, ech_node_chain(index), 0);
}

void ast_correlate_assigned_value(const ExprNode* n) {
    const ExprNode* value = ech_right(n);
    while (value != nullptr && value->kind == ASSIGN_EXPR) value = ech_right(value);
    TokenRecord* object = ast_expression_base_identifier(n);
    if (value == nullptr || object == nullptr) return;
    if (value->kind == UNARY_OP && !ech_node_macro_call(value)) value = ech_right(value);
    if (value == nullptr) return;
    if (!ech_node_macro_call(value) && value->first_covered == value->last_covered) {
        int chain = ech_node_chain(value);
        if (chain >= 1 && chain < ech_count()) {
            const TokenRecord* t = tkn_get_record(g_current_file, ech_get(chain).value);
            if (t != nullptr && t->data_type != DT_ENUM_CONST) return;
        }
    }
    ast_clear_ref_buffer();
    ast_serialise_expression(value);
    if (g_ref_work.count == 0 || err_raised()) return;
    int number = object->number;
    int run = ast_ref_slot(object, REF_KIND_ASSIGNED);
    // The owner and its entry follow the object's own entry in its chain.
    const ExprNode* target = n->kind == ASSIGN_EXPR ? ech_left(ech_left(n)) : ech_left(n);
    if (run >= 0)
        ast_set_correlation_entry(LT_ASGN_CMP_CONST_CRLN, 1, run, number, ech_node_chain(target), 0);
}

namespace {

struct ArgumentSlot {
    const ExprNode* node;
    int first;   // first work entry
    int count;   // entries
    int run;     // run index in its group
};

void collect_arguments(const ExprNode* a, ArgumentSlot* slots, int* n, const ExprNode** all, int* all_n) {
    if (a == nullptr || err_raised()) return;
    if (a->kind == ARG_EXPR_LIST) {
        collect_arguments(ech_left(a), slots, n, all, all_n);
        collect_arguments(ech_right(a), slots, n, all, all_n);
        return;
    }
    if (*all_n < 64) all[(*all_n)++] = a;
    if (*n >= REF_MAX_CALL_ARGS) return;
    int first = g_ref_work.count;
    ast_serialise_expression(a);
    if (g_ref_work.count > first) slots[(*n)++] = {a, first, g_ref_work.count - first, -1};
}

bool file_arguments_in_table(int rec, ArgumentSlot* slots, int slot_count);
void file_arguments_in_copy(std::vector<UseEntry>& c, int rec, ArgumentSlot* slots, int slot_count);

}  // namespace

void ast_correlate_call_arguments(const ExprNode* n) {
    TokenRecord* fn = ast_function_token(ast_expression_base_identifier(ech_left(n)));
    if (fn == nullptr) return;
    int fn_number = fn->number;
    ArgumentSlot slots[REF_MAX_CALL_ARGS];
    const ExprNode* args[64];
    int slot_count = 0, arg_count = 0;
    ast_clear_ref_buffer();
    collect_arguments(ech_right(n), slots, &slot_count, args, &arg_count);
    if (err_raised() || slot_count == 0) return;
    int rec = ast_find_ref_record(fn, REF_KIND_CALL_ARGS);
    if (rec < 0) return;
    std::vector<UseEntry>* copy = nullptr;
    try {
        // The copy of a deferral grows in a standard container.
        copy = ast_record_copy_for_growth(rec);
        if (copy != nullptr) file_arguments_in_copy(*copy, rec, slots, slot_count);
    } catch (const std::bad_alloc&) {
        db_raise_alloc(REF_OP_BUFFER_GROW);
        return;
    }
    if (copy == nullptr && !file_arguments_in_table(rec, slots, slot_count)) return;
    if (err_raised()) return;
    // Each argument with entries gets its entry; positions count arguments.
    int position = 0;
    for (int a = 0; a < arg_count && position + 1 < 50; ++a) {
        const ExprNode* arg = args[a];
        int chain = ech_node_chain(arg);
        if (chain < 0 && ech_node_from_macro(arg)) continue;
        int slot = -1;
        for (int k = 0; k < slot_count; ++k)
            if (slots[k].node == arg) slot = k;
        if (chain >= 0 && slot >= 0)
            ast_set_correlation_entry(LT_FN_NAME_TO_ARGS_CRLN, 1, slots[slot].run, fn_number, chain, position + 1);
        ++position;
    }
}

namespace {

// The argument runs filed in the record's entries in the table: an argument
// joins the group of its position, each insertion moving the later entries.
// False when the table could not grow.
bool file_arguments_in_table(int rec, ArgumentSlot* slots, int slot_count) {
    FileRecord* f = g_current_file;
    UseTable* u = f->ref_store->uses;
    // Groups of the record: {start, length}.
    int gstart[REF_MAX_CALL_ARGS + 1], glen[REF_MAX_CALL_ARGS + 1], groups = 0;
    // A larger record's groups and runs come from its index.
    RefRunIndex* index = nullptr;
    {
        const RefRecord& r = f->ref_store->records->entries[rec];
        index = ast_record_run_index(rec, u->entries + r.first_use, r.count);
        if (index != nullptr) {
            groups = ast_run_index_groups(index, gstart, glen, REF_MAX_CALL_ARGS);
            for (int g = 0; g < groups; ++g) gstart[g] += r.first_use;
        } else {
            for (int i = r.first_use; i < r.first_use + r.count; ++i) {
                if ((use_flags(u->entries[i]) & REF_USE_GROUP_START) && groups < REF_MAX_CALL_ARGS) {
                    gstart[groups] = i;
                    glen[groups] = 0;
                    ++groups;
                }
                if (groups > 0) ++glen[groups - 1];
            }
        }
    }
    auto record_entries = [&]() {
        return u->entries + f->ref_store->records->entries[rec].first_use;
    };
    for (int k = 0; k < slot_count && !err_raised(); ++k) {
        ArgumentSlot& s = slots[k];
        // Room for the run at the insertion point.
        while (u->count + s.count >= u->capacity) {
            int before = u->capacity;
            ast_grow_use_table(u);
            if (err_raised() || u->capacity <= before) return false;
        }
        RefRecord& r = f->ref_store->records->entries[rec];
        if (r.count == 0) r.first_use = u->count;
        if (k < groups) {
            // An equal live run inside the group is shared.
            int at = gstart[k], end = gstart[k] + glen[k];
            if (index != nullptr) {
                int off = ast_run_index_find(index, record_entries(), k, &g_ref_work.entries[s.first], s.count);
                if (off >= 0) {
                    for (int j = 0; j < s.count; ++j)
                        use_set_share(u->entries[at + off + j], use_share(u->entries[at + off + j]) + 1);
                    s.run = off;
                }
                at = end;
            }
            while (at < end) {
                int len = 1;
                while (at + len < end && !(use_flags(u->entries[at + len]) & REF_USE_RUN_START)) ++len;
                bool equal = len == s.count && !(use_flags(u->entries[at]) & REF_USE_RELEASED);
                for (int j = 0; equal && j < len; ++j) {
                    const RefWorkEntry& w = g_ref_work.entries[s.first + j];
                    const UseEntry& e = u->entries[at + j];
                    equal = w.token != -1 ? (!(use_flags(e) & REF_USE_CODE) && e.value == w.token)
                                          : ((use_flags(e) & REF_USE_CODE) && (e.value & 0xFFFF) == (w.code & 0xFFFF));
                }
                if (equal) {
                    for (int j = 0; j < len; ++j) use_set_share(u->entries[at + j], use_share(u->entries[at + j]) + 1);
                    s.run = at - gstart[k];
                    break;
                }
                at += len;
            }
            if (s.run >= 0) continue;
            int pos = end;
            if (pos < u->count) {
                // A record that ends the table moves only the empty records
                // that start inside it or at its end.
                const RefRecord& own = f->ref_store->records->entries[rec];
                bool last = own.first_use + own.count == u->count && pos > own.first_use;
                std::memmove(&u->entries[pos + s.count], &u->entries[pos], sizeof(UseEntry) * (u->count - pos));
                if (last)
                    ast_shift_use_ranges_in_last(f, pos, s.count, rec);
                else
                    ast_shift_use_ranges(f, pos, s.count, rec);
            }
            for (int j = 0; j < s.count; ++j) {
                const RefWorkEntry& w = g_ref_work.entries[s.first + j];
                UseEntry& e = u->entries[pos + j];
                std::uint32_t flags = j == 0 ? static_cast<std::uint32_t>(REF_USE_RUN_START) : 0u;
                ast_set_use_from_work(e, w, flags);
                use_set_share(e, 1);
            }
            u->count += s.count;
            f->ref_store->records->entries[rec].count += s.count;
            if (index != nullptr) ast_run_index_add(index, k, record_entries(), &g_ref_work.entries[s.first], s.count);
            s.run = glen[k];
            glen[k] += s.count;
            for (int g = k + 1; g < groups; ++g) gstart[g] += s.count;
        } else {
            int pos = r.first_use + r.count;
            if (pos < u->count) {
                std::memmove(&u->entries[pos + s.count], &u->entries[pos], sizeof(UseEntry) * (u->count - pos));
                ast_shift_use_ranges(f, pos, s.count, rec);
            }
            for (int j = 0; j < s.count; ++j) {
                const RefWorkEntry& w = g_ref_work.entries[s.first + j];
                UseEntry& e = u->entries[pos + j];
                std::uint32_t flags = j == 0 ? (REF_USE_RUN_START | REF_USE_GROUP_START) : 0;
                ast_set_use_from_work(e, w, flags);
                use_set_share(e, 1);
            }
            u->count += s.count;
            f->ref_store->records->entries[rec].count += s.count;
            if (index != nullptr)
                ast_run_index_add(index, groups, record_entries(), &g_ref_work.entries[s.first], s.count);
            gstart[groups] = pos;
            glen[groups] = s.count;
            ++groups;
            s.run = 0;
        }
    }
    return true;
}

// The same filing in the record's copy (a deferral is open): insertions
// before the copy's end are noted for the records they would have moved.
void file_arguments_in_copy(std::vector<UseEntry>& c, int rec, ArgumentSlot* slots, int slot_count) {
    int gstart[REF_MAX_CALL_ARGS + 1], glen[REF_MAX_CALL_ARGS + 1], groups = 0;
    // A larger record's groups and runs come from its index.
    RefRunIndex* index = ast_record_run_index(rec, c.data(), static_cast<int>(c.size()));
    if (index != nullptr) {
        groups = ast_run_index_groups(index, gstart, glen, REF_MAX_CALL_ARGS);
    } else {
        for (int i = 0; i < static_cast<int>(c.size()); ++i) {
            if ((use_flags(c[i]) & REF_USE_GROUP_START) && groups < REF_MAX_CALL_ARGS) {
                gstart[groups] = i;
                glen[groups] = 0;
                ++groups;
            }
            if (groups > 0) ++glen[groups - 1];
        }
    }
    auto entries = [](const ArgumentSlot& s, std::uint32_t first_flags) {
        std::vector<UseEntry> run(s.count);
        for (int j = 0; j < s.count; ++j) {
            const RefWorkEntry& w = g_ref_work.entries[s.first + j];
            UseEntry& e = run[j];
            std::uint32_t flags = j == 0 ? first_flags : 0u;
            ast_set_use_from_work(e, w, flags);
            use_set_share(e, 1);
        }
        return run;
    };
    for (int k = 0; k < slot_count && !err_raised(); ++k) {
        ArgumentSlot& s = slots[k];
        if (k < groups) {
            int at = gstart[k], end = gstart[k] + glen[k];
            if (index != nullptr) {
                int off = ast_run_index_find(index, c.data(), k, &g_ref_work.entries[s.first], s.count);
                if (off >= 0) {
                    for (int j = 0; j < s.count; ++j) use_set_share(c[at + off + j], use_share(c[at + off + j]) + 1);
                    s.run = off;
                }
                at = end;
            }
            while (at < end) {
                int len = 1;
                while (at + len < end && !(use_flags(c[at + len]) & REF_USE_RUN_START)) ++len;
                bool equal = len == s.count && !(use_flags(c[at]) & REF_USE_RELEASED);
                for (int j = 0; equal && j < len; ++j) {
                    const RefWorkEntry& w = g_ref_work.entries[s.first + j];
                    const UseEntry& e = c[at + j];
                    equal = w.token != -1 ? (!(use_flags(e) & REF_USE_CODE) && e.value == w.token)
                                          : ((use_flags(e) & REF_USE_CODE) && (e.value & 0xFFFF) == (w.code & 0xFFFF));
                }
                if (equal) {
                    for (int j = 0; j < len; ++j) use_set_share(c[at + j], use_share(c[at + j]) + 1);
                    s.run = at - gstart[k];
                    break;
                }
                at += len;
            }
            if (s.run >= 0) continue;
            std::vector<UseEntry> run = entries(s, REF_USE_RUN_START);
            c.insert(c.begin() + end, run.begin(), run.end());
            ast_note_copy_insertion(rec, end, s.count);
            if (index != nullptr) ast_run_index_add(index, k, c.data(), &g_ref_work.entries[s.first], s.count);
            s.run = glen[k];
            glen[k] += s.count;
            for (int g = k + 1; g < groups; ++g) gstart[g] += s.count;
        } else {
            int pos = static_cast<int>(c.size());
            std::vector<UseEntry> run = entries(s, REF_USE_RUN_START | REF_USE_GROUP_START);
            c.insert(c.end(), run.begin(), run.end());
            if (index != nullptr) ast_run_index_add(index, groups, c.data(), &g_ref_work.entries[s.first], s.count);
            gstart[groups] = pos;
            glen[groups] = s.count;
            ++groups;
            s.run = 0;
        }
    }
}

}  // namespace

int ast_correlate_tag_object(TokenRecord* first, int second) {
    ast_clear_ref_buffer();
    if (first == nullptr || !ast_ref_work_append(second, 0)) return -1;
    return ast_ref_slot(first, REF_KIND_TAG_TO_VAR);
}

void ast_defer_correlation(ExprNode* node) {
    if (node == nullptr || (g_construction_mode & 0x1)) return;
    drop_stale_deferred();
    if (g_deferred.count >= g_deferred.capacity) {
        auto* p = static_cast<ExprNode**>(db_zrealloc(g_deferred.items, sizeof(ExprNode*) * g_deferred.capacity,
                                                      sizeof(ExprNode*) * (g_deferred.capacity + 10)));
        if (p == nullptr) {
            db_raise_alloc(REF_OP_DEFERRED_GROW);
            return;
        }
        g_deferred.items = p;
        g_deferred.capacity += 10;
    }
    g_deferred.items[g_deferred.count++] = node;
}

int ast_deferred_count() {
    drop_stale_deferred();
    return g_deferred.count;
}

void ast_clear_deferred_correlations() { g_deferred.count = 0; }

void ast_run_deferred_correlations() {
    drop_stale_deferred();
    for (int i = 0; i < g_deferred.count && !err_raised(); ++i) {
        const ExprNode* n = g_deferred.items[i];
        if (n == nullptr) continue;
        switch (n->kind) {
            case AND_OPER: case ASSIGN_EXPR: case EQUAL: case GTR: case GTR_EQ: case LESS: case LESS_EQ:
            case LSHIFT: case NEQUAL: case OR_OPER: case RSHIFT: case XOR_OPER:
                ast_correlate_assigned_value(n);
                break;
            case CAST: ast_correlate_cast(n); break;
            case FUN_CALL0: ast_correlate_call_arguments(n); break;
            case INDEX_EXPR: ast_correlate_array_index(n); break;
            case UNARY_OP: ast_correlate_unary(n); break;
            default: break;
        }
    }
}

void ast_refile_fixed_run(LtEntry* image, int target) {
    FileRecord* f = g_current_file;
    if (image == nullptr || f == nullptr || f->ref_store == nullptr || target < 0 || target > 7) return;
    int old_kind = image->kind - 81;
    if (old_kind < 0 || old_kind > 7) return;
    int at = ast_run_start(f, old_kind, image->value);
    if (at < 0) return;
    int len = ast_run_length(f, old_kind, at);
    ast_clear_ref_buffer();
    for (int k = 0; k < len; ++k) {
        const UseEntry u = f->ref_store->uses->entries[at + k];
        if (use_flags(u) & REF_USE_CODE)
            ast_ref_work_append(-1, u.value & 0xFFFF);
        else
            ast_ref_work_append(u.value, 0);
    }
    ast_release_run(old_kind, image->value);
    int run = ast_ref_slot(nullptr, target);
    if (run < 0) return;
    image->value = run;
    image->kind = static_cast<std::uint8_t>(target + 81);
}
