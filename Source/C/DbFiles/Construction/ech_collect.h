// Entity collection of one statement by its kind: which walker takes which
// grammar symbol of the reduced rule. The line-table append calls it between
// the statement head and the writer (LtaHooks::collect); the symbols are the
// levels of the grammar stack above the caller's context.
#pragma once

struct ExprNode;
struct TokenRecord;

// The symbols of the statement being appended, in rule order.
constexpr int ECH_COLLECT_MAX_SYMBOLS = 32;
struct EchSymbols {
    const ExprNode* nodes[ECH_COLLECT_MAX_SYMBOLS];
    int count;
};

// What the collection needs from elsewhere. Unset entries: the grammar stack
// gives the symbols, and declaration kinds other than the plain declaration
// (20) collect nothing of their own.
struct EchCollectHooks {
    // The reduced rule's symbols.
    void (*symbols)(EchSymbols* out) = nullptr;
    // Declaration statements of kinds 18, 19 and 21..28: function headers,
    // structure and enumeration lists (owned by the declaration handlers).
    void (*declare_statement)(int kind, const EchSymbols* symbols) = nullptr;
    // A label statement's label (its name node, the statement's first line
    // and ordinal) defined in its function's list: the label record, null on
    // error. Unset: the label is looked up as a goto's.
    TokenRecord* (*define_label)(const ExprNode* label, int line, int ordinal) = nullptr;
};
EchCollectHooks& ech_collect_hooks();

// The symbols of the grammar stack (levels above its base up to its top).
void ech_stack_symbols(EchSymbols* out);

// 1 for a symbol the expression walker takes (identifiers, enumeration and
// other constants, and every grammar node), 0 for keywords and punctuation.
int ech_is_expression_symbol(const ExprNode* node);

// Collects the entities of a statement of `kind` into the chain. Statement
// kinds: expression statements take their expression; if, while, switch and
// the while of a do take their condition, correlated with the placeholder
// the append reserved; for, case and return their expressions; goto and
// labels their label record; keywords and punctuation give only the macro
// calls at and between them. A plain declaration (20) goes to the
// declaration handler, other declaration kinds to the hook.
void ech_collect_statement(int kind, int first_line, int last_line);

// Puts ech_collect_statement behind LtaHooks::collect.
void ech_install_collect();
