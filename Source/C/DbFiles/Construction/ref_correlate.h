// Correlations of one statement: an expression is serialised in canonical
// form into the reference work buffer and filed as a run (ref_records.h);
// the correlation entries that the entity walker reserved in the statement's
// chain receive the owner and the run index.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct ExprNode;

// Parse-node helpers: children, the node's entity-chain index (-1 none).
ExprNode* ech_left(const ExprNode* n);
ExprNode* ech_right(const ExprNode* n);
int ech_node_chain(const ExprNode* n);
void ech_set_node_chain(ExprNode* n, int index);
// Macro-expansion flags and the macro-call mark of a node.
bool ech_node_from_macro(const ExprNode* n);
bool ech_node_macro_call(const ExprNode* n);

// Deferred correlation list (nodes whose correlation needs the complete
// chain).
void ast_defer_correlation(ExprNode* node);
void ast_run_deferred_correlations();
void ast_clear_deferred_correlations();
int ast_deferred_count();

// Appends the canonical form of the subtree to the work buffer.
void ast_serialise_expression(const ExprNode* node);
// TokenCode of a binary or increment operator node; 0 for others.
int ast_operator_token_code(int node_kind);
// The object (token record of the current file) that an expression is
// based on, or null.
TokenRecord* ast_expression_base_identifier(const ExprNode* node);
// The token an array or a function is (null when the token is none).
TokenRecord* ast_array_token(TokenRecord* token);
TokenRecord* ast_function_token(TokenRecord* token);

// Writes owner and run into the reserved entries of the chain from
// `chain_index`: owner mode 1 takes the first free LT_CRLN_OWNER_ID entry
// for the owner's token and the entry after it for the run (and position);
// owner mode 0 the first free entry of the kind.
void ast_set_correlation_entry(int lt_kind, int owner_mode, int run, int owner_token, int chain_index,
                               int position);

// Builders (each clears the work buffer first and files nothing when the
// serialisation is empty).
void ast_correlate_condition(const ExprNode* expression, int kind, int lt_kind);
void ast_correlate_unary(const ExprNode* node);
void ast_correlate_cast(const ExprNode* node);
void ast_correlate_array_index(const ExprNode* node);
void ast_correlate_array_declarator(const ExprNode* node, TokenRecord* array);
void ast_correlate_assigned_value(const ExprNode* node);
void ast_correlate_call_arguments(const ExprNode* node);
// A one-entry run {second} under kind 10 of the first token; the run index.
int ast_correlate_tag_object(TokenRecord* first, int second);

// A statement's kind changed: the fixed-record run that the entry image
// (kind 81..88) refers to is filed again under fixed kind `target` (0..7);
// the old run's share count is lowered and the image gets the new run index
// and kind target + 81.
void ast_refile_fixed_run(LtEntry* image, int target);

// The call-argument table.
constexpr int REF_MAX_CALL_ARGS = 49;
