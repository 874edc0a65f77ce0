// The entity walker of a statement's expressions: every use and definition
// becomes an entry of the entity chain list with its read and write marks,
// and the correlation entries that the builders of ref_correlate.h fill are
// reserved in place. Entries of named objects stay pending (kind 254) until
// the statement writer or a retagging step gives them their kind.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct ExprNode;

// The walker's marks (kept for one statement).
struct EchWalkState {
    bool incdec;          // the operand of ++ / -- is being walked
    bool in_call_args;    // inside a call's arguments
};
extern EchWalkState g_ech_walk;

// What the walker needs of the macro steps: macro calls between two nodes
// (the second may be null) and at a node's first token. Unset: none.
struct EchHooks {
    int (*macros_between)(const ExprNode* before, const ExprNode* after) = nullptr;
    int (*macro_at_node)(const ExprNode* node) = nullptr;
};
EchHooks& ech_hooks();

// Entries of an expression; the node's chain index (-1 when it has none).
int lt_entity_expression(ExprNode* node);
// Entries of call arguments (an ARG_EXPR_LIST or one argument).
int lt_entity_arguments(ExprNode* node);
// Undeclared called names of the chain become implicit functions.
void lt_entity_implicit_functions(int chain_index);
// Initializer entries (LT_INITIALIZER, flag 0x40).
int lt_entity_initializer(ExprNode* node);

// Retagging of pending entries (errors 30003 at sites 546, 547, 548 when
// there is no pending entry, or no chain).
constexpr int ECH_ERR_NO_PENDING = 30003;
void lt_entity_set_declared_object(int chain_index, int token);
void lt_entity_set_component(int chain_index, int token, int mode);
void lt_entity_set_parameter(int chain_index, int token, int mode);
// The first entry that is neither a correlation, macro-call nor macro-argument
// entry gets 0x800.
void lt_entity_flag_member_owner(int chain_index);
// The label's entry: its DT_LABEL record in the label list of the enclosing
// function (or the file's), found or added; the entry index or -1.
int lt_entity_goto_label(ExprNode* label);
// The label's entry for the label record `number` (a label statement's own
// record); the entry index or -1.
int lt_entity_label(ExprNode* label, int number);

// Entries of a conditional or other preprocessor line (#if, #elif, #ifdef,
// #ifndef, #error ...): the line's own entry, an LT_FLAGS entry, and one
// entry per name or constant after the directive word; names after
// `defined` carry 0x1000. The tokens are the directive's (code in
// data_type, text in name). The index of the line's entry, or -1.
int lt_entity_condition_line(int line_kind, const TokenRecord* tokens, int count);

// The record of a name in fixed list 0..3 (undeclared names, string and
// character constants, numeric constants, statements kept as tokens), found
// or added at g_search_line; its token number or -1.
int ech_find_or_add_fixed(int list, const WCHAR* name, int data_type);
// The declaration of an identifier for the walkers (sought kind DT_INT,
// import mode, include lists), else its record in list 0; -1 on failure.
// Within an EchResolveScope the declarations found for a statement's names
// are reused while the search could not answer otherwise.
int ech_resolve_identifier(const WCHAR* name);
// The collection of one statement (scopes may nest).
struct EchResolveScope {
    EchResolveScope();
    ~EchResolveScope();
    EchResolveScope(const EchResolveScope&) = delete;
    EchResolveScope& operator=(const EchResolveScope&) = delete;
};
