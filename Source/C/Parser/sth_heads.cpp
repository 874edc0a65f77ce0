#include "sth_heads.h"

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "sst_start.h"
#include "stc_commit.h"

std::int16_t g_gram_fun_form;
std::int16_t g_gram_for_form;
std::int16_t g_gram_struct_list_kind;
std::int16_t g_gram_enum_list_kind;

namespace {

int stack_base() { return (g_construction_mode & GCM_ASSIST) ? g_gram_stack_base : 0; }

ExprNode* node_at(int level) {
    int i = stack_base() + level;
    if (i < 0 || i > g_gram_stack_top || i >= GRAM_STACK_LEVELS) return nullptr;
    return g_parse_node_stack[i];
}

int sym(int level) {
    const ExprNode* n = node_at(level);
    return n ? n->symbol_kind : 0;
}

bool is_spec(int s) {
    return s == KY_ENUM || s == KY_STRUCT || s == KY_UNION || s == STORAGE_CLASS_SPCFR || s == TYPE_SPCFR ||
           s == TYPE_QLFR;
}

bool is_leaf(const ExprNode* n) { return n && !(n->child_flags & (EXPR_HAS_LEFT | EXPR_HAS_RIGHT)); }

// Collects the keyword leaves of a specifier tree.
void collect_leaves(const ExprNode* n, int* counts, int depth) {
    if (!n || depth > 200) return;
    if (is_leaf(n)) {
        if (n->kind < 128) ++counts[n->kind];
        return;
    }
    collect_leaves(gram_left(n), counts, depth + 1);
    collect_leaves(gram_right(n), counts, depth + 1);
}

// A parameter that is a lone typedef-name token marked undeclared.
bool lone_undeclared_typedef(const ExprNode* p) {
    if (!p) return false;
    if (p->kind == PARAM_DECLRTN_1 && !gram_right(p)) p = gram_left(p);
    if (!p || p->kind != TYPEDEF_NAME) return false;
    if (p->flag_word & GPTK_UNDECLARED) return true;
    GramHooks& h = gram_hooks();
    std::uint32_t* fl = h.ptoken_flags ? h.ptoken_flags(p->first_own) : nullptr;
    if (!fl && p->first_own >= 0 && p->first_own < g_parser_token_count) fl = &ptkn_at(p->first_own)->flags;
    return fl && (*fl & GPTK_UNDECLARED);
}

bool all_params_lone_undeclared(const ExprNode* list, int depth) {
    if (!list || depth > 200) return false;
    if (list->kind == PARAM_LST_INDEF) return false;
    if (list->kind == PARAM_LST)
        return all_params_lone_undeclared(gram_left(list), depth + 1) &&
               all_params_lone_undeclared(gram_right(list), depth + 1);
    return lone_undeclared_typedef(list);
}

// Steps through parenthesised declarators and modifier wrappers.
const ExprNode* unwrap(const ExprNode* n) {
    for (int guard = 0; n && guard < 200; ++guard) {
        if (n->kind == DDIDENT2) n = gram_left(n);
        else if (n->kind == DRECT_DECLRTR_3) n = gram_right(n);
        else break;
    }
    return n;
}

// The style of a declarator node: 1 old-style, 2 prototype, 0 none.
int declarator_style(const ExprNode* d, int depth = 0) {
    if (depth > 200) return 0;
    const ExprNode* n = d;
    for (int guard = 0; n && guard < 200; ++guard) {
        n = unwrap(n);
        if (n && n->kind == DECLRTR) {
            n = gram_right(n);  // the pointer's direct declarator
            continue;
        }
        break;
    }
    if (!n) return 0;
    if (n->kind != DRECT_DECLRTR_2 && n->kind != PARAM_TYPE_LST && n->kind != DRECT_DECLRTR_1) return 0;
    const ExprNode* inner = unwrap(gram_left(n));
    // A parenthesised pointer declarator takes this function or array part
    // as the type it points to: the name's own part lies inside it, as in
    // void (*f(int a))(void), a function that returns a pointer to a
    // function; (*p)(void) is a pointer to a function.
    if (inner != nullptr && inner->kind == DECLRTR) return declarator_style(inner, depth + 1);
    if (n->kind == DRECT_DECLRTR_1) return 0;
    // The declarator inside must name the function itself, not an array or
    // another function.
    if (!inner || inner->kind == DRECT_DECLRTR_1 || inner->kind == DRECT_DECLRTR_2 ||
        inner->kind == PARAM_TYPE_LST || inner->kind == POINTER)
        return 0;
    if (n->kind == DRECT_DECLRTR_2) return gram_right(n) ? STH_STYLE_OLD : STH_STYLE_PROTOTYPE;
    return all_params_lone_undeclared(gram_right(n), 0) ? STH_STYLE_OLD : STH_STYLE_PROTOTYPE;
}

struct Head {
    int kind = 0;
    int last = 0;         // last level of the head
    int brace = 0;        // level of a brace committed after the head, 0 none
    bool stop = false;    // stop the parse without a commit
};

// Old-style head check at a declarator level; form F.
void old_style_check(Head& h, int level, int form, bool idfr_row) {
    if (!gram_is_function_declarator(level, STH_STYLE_OLD)) return;
    if (!gram_body_follows()) {
        err_fail(STH_ERR_NO_BODY);
        h.stop = true;
        return;
    }
    h.kind = LT_OFH;
    h.last = level;
    g_gram_fun_form = static_cast<std::int16_t>(form);
    if (idfr_row) g_parse_flags |= GPF_CLOSED_BY_IDENTIFIER;
}

// Old-style check for rows whose next symbol is a declaration specifier:
// anything else stops the parse so that it can be retried.
void old_style_or_stop(Head& h, int level, int form) {
    old_style_check(h, level, form, false);
    if (h.kind || h.stop) return;
    if (!gram_is_function_declarator(level, STH_STYLE_PROTOTYPE)) g_parse_options |= GPO_STRUCT_MEMBER_NODE;
    h.stop = true;
}

// Function head closed by its brace at level `brace`; declarator at `level`.
void brace_head(Head& h, int level, int brace, int form) {
    g_gram_fun_form = static_cast<std::int16_t>(form);
    if (gram_is_function_declarator(level, STH_STYLE_PROTOTYPE)) {
        h.kind = LT_FUN_DEFN_HDR;
    } else if (gram_is_function_declarator(level, STH_STYLE_OLD)) {
        if (!gram_body_follows()) {
            err_fail(STH_ERR_NO_BODY);
            h.stop = true;
            return;
        }
        h.kind = LT_OFH;
    } else {
        h.stop = true;
        return;
    }
    h.last = brace - 1;
    h.brace = brace;
}

bool current_is_idfr() { return gram_peek_terminal_is(LR_IDFR) == 1; }

void match(Head& h, int n) {
    const int s1 = sym(1);
    // The deeper rows start with 'while' or 'for'; any other statement
    // needs no more of the stack.
    if (n > 4 && s1 != KY_WHILE && s1 != KY_FOR) return;
    const int s2 = sym(2), s3 = sym(3), s4 = sym(4);
    const int top = sym(n);
    switch (n) {
    case 1:
        if (s1 == L_BRACE) {
            h.kind = LT_L_BRACE_UNMATCHED;
            h.last = 1;
        } else if (s1 == R_BRACE) {
            if (g_parse_options & 0x200000u) h.stop = true;
            else {
                h.kind = LT_R_BRACE_UNMATCHED;
                h.last = 1;
            }
        } else if (s1 == DECLRTR && current_is_idfr()) {
            old_style_check(h, 1, 6, true);
        }
        return;
    case 2:
        if (s1 == KY_DEFAULT && s2 == COLON) { h.kind = LT_DEFLBL_STMT; h.last = 2; }
        else if (s1 == IDFR && s2 == COLON) { h.kind = LT_LABEL_STMT; h.last = 2; }
        else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR) {
            if (current_is_idfr() && gram_specifiers_fit_function(1)) old_style_check(h, 2, 2, true);
        } else if (s1 == DECLRTR && is_spec(s2)) old_style_or_stop(h, 1, 6);
        else if (s1 == DECLRTR && s2 == L_BRACE) brace_head(h, 1, 2, 8);
        else if (s1 == DECLRTR && s2 == FUN_EXTN_LIST) {
            if (current_is_idfr()) old_style_check(h, 1, 5, true);
        } else if (s1 == ENUMRTR_LST && (s2 == R_BRACE || g_gram_enum_tail == 1)) {
            h.kind = LT_ENUM_LST;
            h.last = g_gram_enum_tail == 1 ? 2 : 1;
        } else if ((s1 == KY_STRUCT && s2 == IDFR) || (s1 == STORAGE_CLASS_SPCFR && s2 == STRUCT_OR_UNION_SPCFR)) {
            g_gram_struct_list_kind = 9;
        } else if (s1 == KY_ENUM && s2 == IDFR) {
            g_gram_enum_list_kind = 11;
        }
        return;
    case 3:
        if (s1 == KY_CASE && s2 == CONST_EXPR && s3 == COLON) { h.kind = LT_CASE_STMT; h.last = 3; }
        else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR && is_spec(s3)) {
            if (gram_specifiers_fit_function(1) && gram_is_function_declarator(2, STH_STYLE_OLD)) {
                old_style_check(h, 2, 2, false);
            } else {
                if (!gram_is_function_declarator(2, STH_STYLE_PROTOTYPE)) g_parse_options |= GPO_STRUCT_MEMBER_NODE;
                h.stop = true;
            }
        } else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR && s3 == L_BRACE) {
            if (gram_specifiers_fit_function(1)) brace_head(h, 2, 3, 4);
            else h.stop = true;
        } else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR && s3 == FUN_EXTN_LIST) {
            if (current_is_idfr() && gram_specifiers_fit_function(1)) old_style_check(h, 2, 1, true);
        } else if (s1 == DECLRTR && s2 == FUN_EXTN_LIST && is_spec(s3)) old_style_or_stop(h, 1, 5);
        else if (s1 == DECLRTR && s2 == FUN_EXTN_LIST && s3 == L_BRACE) brace_head(h, 1, 3, 7);
        else if (s1 == STORAGE_CLASS_SPCFR && s2 == KY_ENUM && (s3 == IDFR || s3 == MODFR_LST))
            g_gram_enum_list_kind = 11;
        return;
    case 4:
        if (s2 == L_PAR && s3 == EXPR_LIST && s4 == R_PAR) {
            if (s1 == KY_IF) { h.kind = LT_IF_STMT; h.last = 4; }
            else if (s1 == KY_SWITCH) { h.kind = LT_SWITCH_STMT; h.last = 4; }
            else if (s1 == KY_WHILE && g_start_state != g_start_state_table[GRAM_SLOT_WHILE_OF_DO]) {
                h.kind = LT_WHILE_STMT;
                h.last = 4;
            }
        } else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR && s3 == FUN_EXTN_LIST && is_spec(s4)) {
            if (gram_specifiers_fit_function(1) && gram_is_function_declarator(2, STH_STYLE_OLD))
                old_style_check(h, 2, 1, false);
            else h.stop = true;
        } else if (s1 == DECLRTN_SPCFRS && s2 == DECLRTR && s3 == FUN_EXTN_LIST && s4 == L_BRACE) {
            if (gram_specifiers_fit_function(1)) brace_head(h, 2, 4, 3);
            else h.stop = true;
        }
        return;
    default:
        break;
    }
    if (s1 == KY_WHILE && n == 5 && s2 == L_PAR && s3 == EXPR_LIST && s4 == R_PAR && sym(5) == SEMI_COL) {
        h.kind = LT_WHILE_OF_DO_WHILE;
        h.last = 5;
        return;
    }
    if (s1 != KY_FOR || s2 != L_PAR || top != R_PAR) return;
    // for ( [E] ; [E] ; [E] ): which of the three places hold an expression.
    int places[3] = {0, 0, 0};
    int place = 0;
    for (int level = 3; level < n; ++level) {
        int s = sym(level);
        if (s == SEMI_COL) {
            if (++place > 2) return;
        } else if (s == EXPR_LIST) {
            if (places[place]) return;
            places[place] = 1;
        } else {
            return;
        }
    }
    if (place != 2) return;
    static const int forms[8] = {18, 17, 16, 15, 14, 13, 12, 11};  // by init*4 + cond*2 + step
    h.kind = LT_FOR_STMT;
    h.last = n;
    g_gram_for_form = static_cast<std::int16_t>(forms[places[0] * 4 + places[1] * 2 + places[2]]);
}

// Structure, union and enumeration list headers: the brace on top.
void list_header(Head& h, int n) {
    if (n < 2 || sym(n) != L_BRACE) return;
    int below = sym(n - 1);
    int keyword_level = 0;
    bool tagged = false;
    if (below == KY_STRUCT || below == KY_UNION || below == KY_ENUM) {
        keyword_level = n - 1;
    } else if ((below == IDFR || below == MOD_IDFR) && n >= 3) {
        int k = sym(n - 2);
        if (k == KY_STRUCT || k == KY_UNION || k == KY_ENUM) {
            keyword_level = n - 2;
            tagged = true;
        }
    }
    if (!keyword_level) return;
    if (g_parse_options & (GPO_IN_STRUCT_LIST | GPO_IN_ENUM_LIST)) {
        h.stop = true;
        return;
    }
    if (keyword_level > 1 && !gram_only_qualifiers_below(keyword_level - 1)) return;
    bool is_enum = sym(keyword_level) == KY_ENUM;
    if (is_enum) {
        h.kind = LT_ENUM_LST_HDR;
        g_gram_enum_list_kind = tagged ? 10 : 9;
    } else {
        h.kind = LT_STRUCT_DCLN_LST_HDR;
        g_gram_struct_list_kind = tagged ? 7 : 8;
    }
    h.last = n - 1;
    h.brace = n;
}

void fill_range(int first, int last) {
    const ExprNode* a = nullptr;
    const ExprNode* b = nullptr;
    for (int l = first; l <= last && !a; ++l) a = node_at(l);
    for (int l = last; l >= first && !b; --l) b = node_at(l);
    g_stmt_first_token = a ? a->first_covered : -1;
    g_stmt_first_ptoken = a ? a->first_own : -1;
    g_stmt_last_token = b ? b->last_covered : -1;
    g_stmt_last_ptoken = b ? b->last_own : -1;
}

// Which symbols can take part in any action above, by stack height h: bit
// h-1 for a height of 1..8 (the statement rows of match), bit 8 for greater
// heights (only a list header's brace). `top` is for the symbol on top of the
// stack, `first` for the one at level 1. Every row of match requires both its
// top and its first symbol to be listed for its height, and list_header needs
// a brace on top; a step that fits none of them does nothing but the error
// check. Most steps are such: identifiers, operators and expressions inside a
// statement.
constexpr int STEP_SYMBOLS = 256;
struct StepMasks {
    std::uint16_t top[STEP_SYMBOLS] = {};
    std::uint16_t first[STEP_SYMBOLS] = {};
    static constexpr void add(std::uint16_t* bits, int symbol, int first_height, int last_height) {
        for (int h = first_height; h <= last_height; ++h) bits[symbol] |= static_cast<std::uint16_t>(1u << (h - 1));
    }
    constexpr void add_specs(int height) {
        const int specs[] = {KY_ENUM, KY_STRUCT, KY_UNION, STORAGE_CLASS_SPCFR, TYPE_SPCFR, TYPE_QLFR};
        for (int s : specs) add(top, s, height, height);
    }
    constexpr StepMasks() {
        add(top, L_BRACE, 1, 9);  // unmatched brace, function heads, list headers
        add(top, R_BRACE, 1, 2);
        add(top, DECLRTR, 1, 2);
        add(top, COLON, 2, 3);  // labels, default and case labels
        add_specs(2);
        add_specs(3);
        add_specs(4);
        add(top, FUN_EXTN_LIST, 2, 3);
        add(top, IDFR, 2, 3);  // struct/enum tags
        add(top, STRUCT_OR_UNION_SPCFR, 2, 2);
        add(top, MODFR_LST, 3, 3);
        add(top, R_PAR, 4, 8);     // if, switch, while and for heads
        add(top, SEMI_COL, 5, 5);  // while of a do statement

        add(first, L_BRACE, 1, 1);
        add(first, R_BRACE, 1, 1);
        add(first, DECLRTR, 1, 3);
        add(first, KY_DEFAULT, 2, 2);
        add(first, IDFR, 2, 2);
        add(first, DECLRTN_SPCFRS, 2, 4);
        add(first, ENUMRTR_LST, 2, 2);
        add(first, KY_STRUCT, 2, 2);
        add(first, KY_ENUM, 2, 2);
        add(first, STORAGE_CLASS_SPCFR, 2, 3);
        add(first, KY_CASE, 3, 3);
        add(first, KY_IF, 4, 4);
        add(first, KY_SWITCH, 4, 4);
        add(first, KY_WHILE, 4, 5);
        add(first, KY_FOR, 5, 8);
    }
};
constexpr StepMasks k_step_masks;

bool listed(const std::uint16_t* bits, const ExprNode* n, int bit) {
    unsigned s = n ? n->symbol_kind : 0u;
    return s >= STEP_SYMBOLS || ((bits[s] >> bit) & 1u);
}

// False when the step cannot match any row. The enumeration tail call
// matches on other symbols, so it always takes the full check.
bool step_may_act(int n) {
    if (n < 1 || g_gram_enum_tail == 1) return n >= 1;
    const ExprNode* top = node_at(n);
    const int bit = n > 8 ? 8 : n - 1;
    if (!listed(k_step_masks.top, top, bit)) return false;
    if (top && top->symbol_kind == L_BRACE) return true;
    return listed(k_step_masks.first, node_at(1), bit);
}

}  // namespace

SthHooks& sth_hooks() {
    static SthHooks hooks;
    return hooks;
}

void sth_install() { gram_hooks().step = gram_decl_stmt_actions; }

int gram_is_function_declarator(int level, int style) {
    int s = declarator_style(node_at(level));
    return s == style ? 1 : 0;
}

int gram_specifiers_fit_function(int level) {
    int counts[128] = {};
    collect_leaves(node_at(level), counts, 0);
    if (counts[KY_AUTO] || counts[KY_REGISTER] || counts[KY_TYPEDEF]) return 0;
    if (counts[KY_STATIC] > 1 || counts[KY_EXTERN] > 1) return 0;
    if (counts[KY_STATIC] && counts[KY_EXTERN]) return 0;
    return 1;
}

int gram_only_qualifiers_below(int level) {
    for (int l = 1; l <= level; ++l) {
        int s = sym(l);
        if (s != STORAGE_CLASS_SPCFR && s != TYPE_QLFR) return 0;
    }
    return 1;
}

int gram_body_follows() {
    if (g_construction_mode & GCM_ASSIST) return 0;
    SthHooks& h = sth_hooks();
    if (stc_affected_entity_active()) return h.affected_entity_is_ofh && h.affected_entity_is_ofh() ? 1 : 0;
    if (!h.next_statement_kind) return 1;
    int k = h.next_statement_kind();
    return (k == LT_INCLDD_FILE1 || k == LT_CC_ENDIF || k == LT_FUN_DEFN_HDR) ? 0 : 1;
}

namespace {

// The rows and the commits; kept out of line so that the common step that
// matches nothing stays a short call.
[[gnu::noinline]] int full_step(int n) {
    Head h;
    if (n >= 1 && n <= 8) match(h, n);
    if (err_raised()) return 1;
    if (h.stop) return 1;
    if (!h.kind) {
        list_header(h, n);
        if (h.stop) return 1;
        if (!h.kind) return 0;
    }
    g_parse_options |= GPO_ACCEPTED;
    fill_range(1, g_gram_enum_tail == 1 ? n : h.last);
    if (gram_commit_statement(h.kind) != 0 || err_raised()) {
        err_fail(STH_ERR_COMMIT);
        return 0;
    }
    if (h.brace && !par_single_statement_pass()) {
        fill_range(h.brace, h.brace);
        g_stmt_ordinal = stc_range_reformat() ? 1 : stc_entity_count(stc_token_line(g_stmt_first_token));
        if (gram_commit_statement(LT_L_BRACE_UNMATCHED) != 0 || err_raised()) {
            err_fail(STH_ERR_COMMIT);
            return 0;
        }
    }
    return 0;
}

}  // namespace

int gram_decl_stmt_actions() {
    int n = g_gram_stack_top - stack_base();
    if (!step_may_act(n)) return err_raised() ? 1 : 0;
    return full_step(n);
}
