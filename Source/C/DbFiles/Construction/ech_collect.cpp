#include "ech_collect.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "decl_process.h"
#include "decl_state.h"
#include "ech_chain.h"
#include "ech_macro.h"
#include "ech_walk.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "lta_append.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "ref_correlate.h"

namespace {

// Index-entry flag of a label whose statement has been seen.
constexpr std::int32_t kLabelDefined = 0x400;

void symbols_of_statement(EchSymbols* out) {
    out->count = 0;
    if (ech_collect_hooks().symbols != nullptr) {
        ech_collect_hooks().symbols(out);
        if (out->count < 0) out->count = 0;
        if (out->count > ECH_COLLECT_MAX_SYMBOLS) out->count = ECH_COLLECT_MAX_SYMBOLS;
        return;
    }
    ech_stack_symbols(out);
}

// Macro calls at a keyword or punctuation symbol that came from an expansion.
void symbol_macro(const ExprNode* n) {
    if (n != nullptr && ech_node_from_macro(n)) lt_entity_macro_at_node(n);
}

// Walks every symbol in order: expressions through the walker, the others
// for their macro calls, with the macro calls between two symbols. The first
// expression node walked, or null.
ExprNode* walk_symbols(const EchSymbols& s, int from = 0) {
    ExprNode* first_expression = nullptr;
    const ExprNode* previous = nullptr;
    for (int i = from; i < s.count && !err_raised(); ++i) {
        auto* n = const_cast<ExprNode*>(s.nodes[i]);
        if (n == nullptr) continue;
        if (previous != nullptr) lt_entity_macros_between(previous, n);
        if (err_raised()) break;
        if (ech_is_expression_symbol(n)) {
            lt_entity_expression(n);
            if (first_expression == nullptr) first_expression = n;
        } else {
            symbol_macro(n);
        }
        previous = n;
    }
    return first_expression;
}

// if, while, switch and the while of a do: the condition's correlation fills
// the placeholder the append reserved before the collection.
void condition_statement(int kind, const EchSymbols& s) {
    int fixed = 1, crln = LT_IF_CRLN;
    switch (kind) {
    case LT_WHILE_STMT: fixed = 2, crln = LT_WHILE_CRLN; break;
    case LT_WHILE_OF_DO_WHILE: fixed = 3, crln = LT_WHILE_OF_DOWHILE_CRLN; break;
    case LT_SWITCH_STMT: fixed = 4, crln = LT_SWITCH_CRLN; break;
    default: break;
    }
    // The placeholder is the entry the append made last before the collection.
    int placeholder = -1;
    for (int i = ech_count() - 1; i >= 1; --i)
        if (ech_get(i).kind == crln) {
            placeholder = i;
            break;
        }
    ExprNode* condition = walk_symbols(s);
    if (condition == nullptr || err_raised()) return;
    // The correlation fills the first free placeholder from the condition's
    // chain index on.
    int own = ech_node_chain(condition);
    if (placeholder >= 0) ech_set_node_chain(condition, placeholder);
    ast_correlate_condition(condition, fixed, crln);
    ech_set_node_chain(condition, own);
}

// A label statement declares its label on the statement's line: the record a
// goto made before turns from undeclared to declared, else a new one is made.
// Its name goes to the file's name index as a goto's label does.
int define_label(ExprNode* label) {
    auto* define = ech_collect_hooks().define_label;
    if (define == nullptr) return lt_entity_goto_label(label);
    FileRecord* f = g_current_file;
    TokenRecord* t = f != nullptr ? define(label, g_search_line, g_stmt_ordinal) : nullptr;
    if (t == nullptr || err_raised()) return -1;
    int number = t->number;
    ast_register_token_name(f, t);
    if (err_raised()) return -1;
    return lt_entity_label(label, number);
}

// goto and label statements: the label record of the enclosing function.
void label_statement(int kind, const EchSymbols& s) {
    const ExprNode* previous = nullptr;
    bool label_done = false;
    for (int i = 0; i < s.count && !err_raised(); ++i) {
        auto* n = const_cast<ExprNode*>(s.nodes[i]);
        if (n == nullptr) continue;
        if (previous != nullptr) lt_entity_macros_between(previous, n);
        if (!label_done && (n->kind == IDFR || n->kind == TYPEDEF_NAME)) {
            label_done = true;
            int e = kind == LT_LABEL_STMT ? define_label(n) : lt_entity_goto_label(n);
            if (e >= 0 && kind == LT_LABEL_STMT) {
                FileRecord* f = g_current_file;
                int number = ech_get(e).value;
                if (f != nullptr && f->token_index != nullptr && number > 0 && number < f->token_index->count)
                    f->token_index->entries[number].flags |= kLabelDefined;
            }
        } else {
            symbol_macro(n);
        }
        previous = n;
    }
}

void plain_declaration(const EchSymbols& s, int line) {
    if (s.count < 1 || s.nodes[0] == nullptr) return;
    decl_begin_statement(LT_DECL, line, g_stmt_ordinal);
    // The append wrote the statement's own entry already.
    g_decl_stmt.started = g_lt_append_state.head_item_written != 0 ? 1 : 0;
    // Without declarators the semicolon follows the specifiers.
    const ExprNode* list = (s.count >= 2 && s.nodes[1] != nullptr && s.nodes[1]->kind != SEMI_COL) ? s.nodes[1]
                                                                                                    : nullptr;
    ast_process_declaration(s.nodes[0], list);
    if (err_raised()) return;
    const ExprNode* last = s.nodes[s.count - 1];
    if (last != nullptr && last != s.nodes[0] && last != list) {
        lt_entity_macros_between(list != nullptr ? list : s.nodes[0], last);
        symbol_macro(last);
    }
}

}  // namespace

EchCollectHooks& ech_collect_hooks() {
    static EchCollectHooks hooks;
    return hooks;
}

void ech_stack_symbols(EchSymbols* out) {
    out->count = 0;
    int first = g_gram_stack_base + 1;
    if (first < 0) first = 0;
    for (int l = first; l <= g_gram_stack_top && l < GRAM_STACK_LEVELS && out->count < ECH_COLLECT_MAX_SYMBOLS; ++l)
        if (g_parse_node_stack[l] != nullptr) out->nodes[out->count++] = g_parse_node_stack[l];
}

int ech_is_expression_symbol(const ExprNode* n) {
    if (n == nullptr) return 0;
    int k = n->kind;
    if (k == TYPEDEF_NAME) return 0;
    if (k >= IDFR && k <= ENUM_CONST) return 1;
    // Every inner node, the first kinds (ADD, AND_OPER) included.
    return k >= GN_FIRST ? 1 : 0;
}

void ech_collect_statement(int kind, int first_line, int last_line) {
    (void)last_line;
    if (err_raised() || (g_construction_mode & 0x1)) return;
    // The declarations the statement's names resolve to are those visible at
    // its first line (the deferred correlations after it search there too).
    g_search_line = first_line;
    EchResolveScope resolving;
    EchSymbols s;
    symbols_of_statement(&s);
    switch (kind) {
    case LT_DECL:
        plain_declaration(s, first_line);
        return;
    case LT_FUN_DEFN_HDR:
    case LT_OFH:
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_STRUCT_DCLN:
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_HDR:
    case LT_ENUM_LST:
    case LT_ENUM_LST_TRLR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR_IS:
        if (ech_collect_hooks().declare_statement != nullptr) ech_collect_hooks().declare_statement(kind, &s);
        return;
    case LT_IF_STMT:
    case LT_WHILE_STMT:
    case LT_SWITCH_STMT:
    case LT_WHILE_OF_DO_WHILE:
        condition_statement(kind, s);
        return;
    case LT_LABEL_STMT:
    case LT_GOTO_STMT:
        label_statement(kind, s);
        return;
    case LT_ASGN_STMT:
    case LT_EXPR_STMT:
    case LT_NULL_EXPR_STMT:
    case LT_ELSE_STMT:
    case LT_UNMATCHED_ELSE:
    case LT_FOR_STMT:
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT:
    case LT_DO_HDR:
    case LT_CONT_STMT:
    case LT_BRK_STMT:
    case LT_RETURN_STMT:
        walk_symbols(s);
        return;
    default:
        return;  // heads only (null macro lines), braces and directives
    }
}

void ech_install_collect() { lta_hooks().collect = ech_collect_statement; }
