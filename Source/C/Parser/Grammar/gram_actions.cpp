// Reduce actions: the tree node of each production, the records of complete
// simple statements, and the flags that later steps read.
#include <atomic>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"

std::uint16_t g_gram_initializer_seen;
std::int32_t g_stmt_first_token;
std::int32_t g_stmt_last_token;
std::int32_t g_stmt_first_ptoken;
std::int32_t g_stmt_last_ptoken;
std::int32_t g_stmt_line;
std::int32_t g_stmt_ordinal;
std::int32_t g_stmt_next_token;

int gram_commit_statement(int line_kind) {
    GramHooks& h = gram_hooks();
    if (!h.commit) return 0;
    int r = h.commit(line_kind);
    return (r != 0 || err_raised()) ? -1 : 0;
}

std::uint16_t gram_scan_node_range(int first_level, int last_level) {
    int s = 0;
    bool mixed = false, seen = false;
    for (int level = first_level; level <= last_level; ++level) {
        if (level < 0 || level >= GRAM_STACK_LEVELS) continue;
        const ExprNode* n = g_parse_node_stack[level];
        if (!n) continue;
        int c = n->extra & 0x1f;
        if (c == 1 || c == 2 || c == 4) seen = true;
        switch (s) {
        case 0:
            if (c == 1 || c == 2 || c == 4) s = c;
            else if (c == 8) mixed = true;
            else if (c == 3 && (n->flag_word & 0x40)) s = 1;
            break;
        case 1:
            if (c == 2) { s = 0; mixed = true; }
            else if (c == 4) mixed = true;
            break;
        case 2:
            if (c == 1) s = 4;
            else if (c == 8) mixed = true;
            break;
        case 4:
            if (c == 2) { s = 2; mixed = true; }
            else if (c == 4) mixed = true;
            break;
        default:
            break;
        }
    }
    if (s != 0) return static_cast<std::uint16_t>(s | 0x40);
    return (seen && mixed) ? 0x80 : 0;
}

namespace {

struct Rhs {
    int base = 0;  // stack level of the first symbol
    int n = 0;
    ExprNode* at(int level) const { return g_parse_node_stack[base + level - 1]; }
};

int span_first(const ExprNode* n) { return n ? n->first_covered : -1; }
int span_last(const ExprNode* n) { return n ? n->last_covered : -1; }
int own_first(const ExprNode* n) { return n ? n->first_own : -1; }
int own_last(const ExprNode* n) { return n ? n->last_own : -1; }

// A node over levels a..b of the right-hand side.
ExprNode* make(const Rhs& r, int kind, ExprNode* left, ExprNode* right, int a, int b) {
    ExprNode* first = nullptr;
    ExprNode* last = nullptr;
    for (int l = a; l <= b && !first; ++l) first = r.at(l);
    for (int l = b; l >= a && !last; --l) last = r.at(l);
    int flags = gram_scan_node_range(r.base + a - 1, r.base + b - 1);
    ExprNode* node = expr_new_node(kind, flags, span_first(first), left, right, span_last(last), own_first(first),
                                   own_last(last));
    if (!node) err_fail(GRAM_ERR_REDUCE_POOL);
    return node;
}

ExprNode* whole(const Rhs& r, int kind, ExprNode* left, ExprNode* right) { return make(r, kind, left, right, 1, r.n); }

ExprNode* retag(const Rhs& r, int kind) {
    ExprNode* n = r.at(r.n);
    if (n) n->symbol_kind = static_cast<std::uint16_t>(kind);
    return n;
}

// Records a complete statement spanning levels a..b; accepted on success.
ExprNode* record(const Rhs& r, int a, int b, int line_kind, bool no_names = false) {
    const ExprNode* first = r.at(a);
    const ExprNode* last = r.at(b);
    g_stmt_first_token = span_first(first);
    g_stmt_first_ptoken = own_first(first);
    g_stmt_last_token = span_last(last);
    g_stmt_last_ptoken = own_last(last);
    if (no_names) g_parse_options |= GPO_TRAILER_NO_NAMES;
    int rc = gram_commit_statement(line_kind);
    if (no_names) g_parse_options &= ~GPO_TRAILER_NO_NAMES;
    if (rc != 0) {
        err_fail(GRAM_ERR_REDUCE_COMMIT);
        return nullptr;
    }
    g_parse_options |= GPO_ACCEPTED;
    return nullptr;
}

void note_initializer() {
    GramHooks& h = gram_hooks();
    if (h.phrase_mode && h.phrase_mode()) g_gram_initializer_seen = 1;
}

// A pointer's star with its qualifier list under a DUMMY node.
ExprNode* pointer_node(const Rhs& r, ExprNode* qualifiers, ExprNode* inner) {
    int last = qualifiers ? 2 : 1;
    ExprNode* dummy = make(r, DUMMY, r.at(1), qualifiers, 1, last);
    if (!dummy) return nullptr;
    return whole(r, POINTER, dummy, inner);
}

// enum/struct/union with a list: only at the statement's first level.
ExprNode* list_specifier(const Rhs& r, int kind, ExprNode* tag, ExprNode* list, int head_levels) {
    if (r.base != g_gram_stack_base + 1) {
        err_fail(GRAM_ERR_LIST_KEYWORD);
        return nullptr;
    }
    ExprNode* dummy = make(r, DUMMY, r.at(1), tag, 1, head_levels);
    if (!dummy) return nullptr;
    return whole(r, kind, dummy, list);
}

}  // namespace

namespace {

// Productions without an action of their own, which pass their last symbol
// up: learnt at their first reduction (the switch reaches its default case
// for a production or never does), and passed without the switch after it.
constexpr int kPassKnown = 1024;
std::atomic<std::uint8_t> g_passes[kPassKnown];

[[gnu::noinline]] ExprNode* act(const Rhs& r, int p) {
    auto L = [&](int level) { return r.at(level); };

    switch (p) {
    // Direct abstract declarators.
    case 7: return whole(r, DRECT_ABSTRCT_DECLRTR_0, L(2), nullptr);
    case 8: case 9: return whole(r, DRECT_ABSTRCT_DECLRTR_1, L(1), r.n == 4 ? L(3) : nullptr);
    case 10: return whole(r, DRECT_ABSTRCT_DECLRTR_1, nullptr, L(2));
    case 11: return whole(r, DRECT_ABSTRCT_DECLRTR_1, nullptr, nullptr);
    case 12: case 13: return whole(r, DRECT_ABSTRCT_DECLRTR_2, L(1), r.n == 4 ? L(3) : nullptr);
    case 14: return whole(r, DRECT_ABSTRCT_DECLRTR_2, nullptr, L(2));
    case 15: return whole(r, DRECT_ABSTRCT_DECLRTR_2, nullptr, nullptr);
    case 137: return whole(r, DRECT_ABSTRCT_DECLRTR_3, L(1), L(2));
    case 138: return whole(r, DRECT_ABSTRCT_DECLRTR_3, L(1), nullptr);
    case 153: return whole(r, ABSTRCT_DECLRTR, nullptr, L(1));
    case 164: return whole(r, ABSTRCT_DECLRTR, L(1), L(2));
    case 165: return whole(r, ABSTRCT_DECLRTR, L(1), nullptr);

    // Binary operators.
    case 17: return whole(r, ADD, L(1), L(3));
    case 18: return whole(r, SUB, L(1), L(3));
    case 20: return whole(r, AND_OPER, L(1), L(3));
    case 22: return whole(r, ARG_EXPR_LIST, L(1), L(3));
    case 77: return whole(r, EQUAL, L(1), L(3));
    case 78: return whole(r, NEQUAL, L(1), L(3));
    case 122: return whole(r, LOG_AND, L(1), L(3));
    case 124: return whole(r, LOG_OR, L(1), L(3));
    case 149: return whole(r, DIV_OP, L(1), L(3));
    case 150: return whole(r, MOD_OP, L(1), L(3));
    case 151: return whole(r, MPY, L(1), L(3));
    case 156: return whole(r, OR_OPER, L(1), L(3));
    case 186: return whole(r, GTR, L(1), L(3));
    case 187: return whole(r, GTR_EQ, L(1), L(3));
    case 188: return whole(r, LESS, L(1), L(3));
    case 189: return whole(r, LESS_EQ, L(1), L(3));
    case 198: return whole(r, LSHIFT, L(1), L(3));
    case 199: return whole(r, RSHIFT, L(1), L(3));
    case 260: return whole(r, XOR_OPER, L(1), L(3));
    case 176: return whole(r, STRUCT_EXPR, L(1), L(3));
    case 177: return whole(r, STRUCT_P_EXPR, L(1), L(3));
    case 80: return whole(r, EXPR_LIST, L(1), L(3));

    case 24: {
        ExprNode* dummy = make(r, DUMMY, L(1), L(2), 1, 2);
        if (!dummy) return nullptr;
        return whole(r, ASSIGN_EXPR, dummy, L(3));
    }
    case 45: {
        ExprNode* dummy = make(r, DUMMY, L(1), L(3), 1, 3);
        if (!dummy) return nullptr;
        return whole(r, COND_EXPR, dummy, L(5));
    }
    case 39: return whole(r, CAST, L(2), L(4));
    case 172: return whole(r, FUN_CALL0, L(1), L(3));
    case 175: return whole(r, INDEX_EXPR, L(1), L(3));
    case 250: return whole(r, SIZEOF_TYPE, L(1), L(3));
    case 173: return whole(r, FUN_CALL1, L(1), nullptr);
    case 171: return whole(r, POST_DECR, L(1), nullptr);
    case 174: return whole(r, POST_INCR, L(1), nullptr);
    case 247: return whole(r, PRE_DECR, nullptr, L(2));
    case 248: return whole(r, PRE_INCR, nullptr, L(2));
    case 249: return whole(r, SIZEOF_EXPR, L(1), L(2));
    case 251: return whole(r, UNARY_OP, L(1), L(2));
    case 182: return whole(r, P_EXPR, L(2), nullptr);

    // Retags.
    case 46: return retag(r, CONST_EXPR);
    case 50: return retag(r, DIRECT_DECLARATOR);
    case 65: return retag(r, DECLRTR);
    case 81: return retag(r, EXPR_LIST);
    case 60: case 62: case 64: return retag(r, DECLRTN_SPCFRS);
    case 70: return retag(r, ENUMRTR_LST);
    case 192: case 193: case 194: case 195: case 196: return retag(r, STORAGE_CLASS_SPCFR);
    case 232: case 233: return retag(r, TYPE_QLFR);
    case 234: case 235: case 236: case 237: case 238: case 239: case 240: case 241: case 242: case 243: case 245:
        g_gram_name_expected = 1;
        return retag(r, TYPE_SPCFR);
    case 244: {
        g_gram_name_expected = 1;
        ExprNode* n = L(1);
        if (n) n->kind = TYPEDEF_NAME;
        return retag(r, TYPE_SPCFR);
    }

    // Declarations and declarators.
    case 59: case 61: case 63: return whole(r, DECLRTN_SPCFRS, L(1), L(2));
    case 66: return whole(r, DECLRTR, L(1), L(2));
    case 48: case 49: return whole(r, DRECT_DECLRTR_1, L(1), r.n == 4 ? L(3) : nullptr);
    case 51: return whole(r, DDIDENT2, L(2), nullptr);
    case 52:
        g_parse_options |= GPO_IDENTIFIER_LIST;
        g_parse_flags |= GPF_FUNCTION_DECLARATOR;
        return whole(r, DRECT_DECLRTR_2, L(1), L(3));
    case 53:
        g_parse_flags |= GPF_FUNCTION_DECLARATOR;
        return whole(r, DRECT_DECLRTR_2, L(1), nullptr);
    case 54:
        g_parse_flags |= GPF_FUNCTION_DECLARATOR;
        return whole(r, PARAM_TYPE_LST, L(1), L(3));
    case 139: return whole(r, DRECT_DECLRTR_3, L(1), L(2));
    case 140: return whole(r, MOD_IDFR, L(1), L(2));
    case 142: return whole(r, MODFR_LST, L(1), L(2));
    case 157: case 158:
        g_parse_options |= GPO_PARAMETER_SEEN;
        g_gram_name_expected = 0;
        return whole(r, p == 157 ? PARAM_DECLRTN_1 : PARAM_DECLRTN_2, L(1), L(2));
    case 163:
        g_parse_options |= GPO_PARAMETER_SEEN;
        g_gram_name_expected = 0;
        return whole(r, PARAM_DECLRTN_1, L(1), nullptr);
    case 160:
        g_parse_options |= GPO_PARAMETER_SEEN;
        return whole(r, PARAM_LST, L(1), L(3));
    case 162:
        g_parse_options &= ~GPO_PARAMETER_SEEN;
        return whole(r, PARAM_LST_INDEF, L(1), L(3));
    case 166: return pointer_node(r, L(2), nullptr);
    case 167: return pointer_node(r, nullptr, nullptr);
    case 168: return pointer_node(r, L(2), L(3));
    case 169: {
        ExprNode* dummy = make(r, DUMMY, L(1), nullptr, 1, 1);
        if (!dummy) return nullptr;
        return whole(r, POINTER, dummy, L(2));
    }
    case 69: return whole(r, ENUMRTR, L(1), L(3));
    case 71: return whole(r, ENUMRTR_LST, L(1), L(3));
    case 108:
        g_parse_options |= GPO_IDENTIFIER_LIST;
        return whole(r, IDFR_LST, L(1), L(3));
    case 113:
        note_initializer();
        return whole(r, INIT_DECLRTR, L(1), L(3));
    case 115:
        g_gram_name_expected = 1;
        return whole(r, INIT_DECLRTR_LST, L(1), L(3));
    case 117: return whole(r, INIT_LST, L(1), L(3));
    case 118:
        note_initializer();
        return whole(r, INITIALIZER1, L(2), nullptr);
    case 119:
        note_initializer();
        return whole(r, INITIALIZER2, L(2), nullptr);
    case 114: case 210:
        g_gram_name_expected = 1;
        return L(r.n);
    case 205:
        g_gram_name_expected = 1;
        return whole(r, STRUCT_DECLRTR, nullptr, L(2));
    case 206: case 212:
        g_gram_name_expected = 1;
        return whole(r, p == 206 ? STRUCT_DECLRTR : STRUCT_DECLRTR_LST, L(1), L(3));
    case 209: return whole(r, STRUCT_DECLRTN_LST, L(1), L(2));
    case 222: case 224: return whole(r, SPCFR_QLFR_LST, L(1), L(2));
    case 228:
        g_gram_name_expected = 0;
        return whole(r, TYPE_NAME, L(1), L(2));
    case 229:
        g_gram_name_expected = 0;
        return whole(r, TYPE_NAME, L(1), nullptr);
    case 231: return whole(r, TYPE_QLFR_LST, L(1), L(2));
    case 92: return whole(r, FUN_EXTN_USING, nullptr, L(2));
    case 93: return whole(r, FUN_EXTN_INTERRUPT, nullptr, L(2));
    case 94: {
        ExprNode* n = L(1);
        if (n) n->kind = FUN_EXTN_LIST1;
        return retag(r, FUN_EXTN_LIST);
    }
    case 96: {
        ExprNode* n = L(1);
        if (n) n->kind = FUN_EXTN_LIST_RNTRNT;
        return retag(r, FUN_EXTN_LIST);
    }
    case 95: return whole(r, FUN_EXTN_LIST, L(1), L(2));

    // Structure, union and enumeration specifiers.
    case 73: return list_specifier(r, ENUM_SPCFR, nullptr, L(3), 1);
    case 74: return list_specifier(r, ENUM_SPCFR, L(2), L(4), 2);
    case 202: return list_specifier(r, STRUCT_OR_UNION_SPCFR, L(2), L(4), 2);
    case 203: return list_specifier(r, STRUCT_OR_UNION_SPCFR, nullptr, L(3), 1);
    case 75: case 204: {
        g_gram_name_expected = 1;
        ExprNode* dummy = make(r, DUMMY, L(1), L(2), 1, 2);
        if (!dummy) return nullptr;
        return whole(r, p == 75 ? ENUM_SPCFR : STRUCT_OR_UNION_SPCFR, dummy, nullptr);
    }

    // Complete simple statements.
    case 55: case 56: {
        int kind = LT_DECL;
        bool in_list = false;
        if (g_parse_options & GPO_IN_STRUCT_LIST) {
            kind = LT_STRUCT_DCLN_LST_TRLR;
            in_list = true;
        } else if (g_parse_options & GPO_IN_ENUM_LIST) {
            kind = LT_ENUM_LST_TRLR;
            in_list = true;
        }
        return record(r, 1, r.n, kind, in_list && p == 56);
    }
    case 79: {
        const ExprNode* e = L(1);
        return record(r, 1, r.n, e && e->kind == ASSIGN_EXPR ? LT_ASGN_STMT : LT_EXPR_STMT);
    }
    case 154: return record(r, 1, 1, LT_NULL_EXPR_STMT);
    case 36: return record(r, 1, r.n, LT_BRK_STMT);
    case 47: return record(r, 1, r.n, LT_CONT_STMT);
    case 105: return record(r, 1, r.n, LT_GOTO_STMT);
    case 190: case 191: return record(r, 1, r.n, LT_RETURN_STMT);
    case 207:
        if (r.base == g_gram_stack_base + 1) {
            if (g_parse_options & GPO_IN_STRUCT_LIST) return record(r, 2, 3, LT_STRUCT_DCLN_LST_TRLR);
            return record(r, 1, 3, LT_STRUCT_DCLN);
        }
        g_parse_options |= GPO_STRUCT_MEMBER_NODE;
        return make(r, STRUCT_DECLRTN, L(1), L(2), 1, 2);

    default:
        if (p >= 0 && p < kPassKnown) g_passes[p].store(1, std::memory_order_relaxed);
        return L(r.n);  // pass
    }
}

}  // namespace

ExprNode* gram_expression(int reduce_state) {
    if (reduce_state < GRAM_FIRST_REDUCE_STATE || reduce_state > GRAM_LAST_REDUCE_STATE) return nullptr;
    Rhs r;
    r.n = g_gram_rhs_length[reduce_state];
    r.base = g_gram_stack_top - r.n + 1;
    if (r.base < 0) return nullptr;
    const int p = g_gram_production[reduce_state];
    if (p >= 0 && p < kPassKnown && g_passes[p].load(std::memory_order_relaxed) != 0) return r.at(r.n);
    return act(r, p);
}

int gram_run_statement(int start_state) {
    GramHooks& h = gram_hooks();
    g_gram_name_expected = 0;
    g_stmt_ordinal = h.statement_ordinal ? h.statement_ordinal() : 1;
    g_parse_options &= ~(GPO_ACCEPTED | GPO_HEADER_PUSHED);
    int r = gram_parse(start_state);
    if (err_check(GRAM_ERR_RUN)) return -1;
    return r;
}
