// Small shared tests on data-type codes, line kinds, token codes, grammar
// node kinds, line-table entries, database tokens and lists, and the parser
// token array. Each answers 1 or 0 unless noted.
#pragma once

#include <cstdint>

// Codes.
std::uint16_t pred_dt_is_suspected_type(int dt);
std::uint16_t pred_dt_is_non_object_name(int dt);
std::uint16_t pred_dt_is_arithmetic(int dt);
std::uint16_t pred_dt_names_no_storage(int dt);
std::uint16_t pred_dt_is_constant_or_macro(int dt);
std::uint16_t pred_dt_is_simple_type(int dt);
std::uint16_t pred_node_is_panel_skip_kind(int node);
std::uint16_t pred_lt_is_formatter_break(int lt);
std::uint16_t pred_lt_is_declaration_line(int lt);
std::uint16_t pred_lt_is_crossing_line(int lt);
std::uint16_t pred_lt_entity_is_reference(int lt);
std::uint16_t pred_lt_is_conditional_open(int lt);
std::uint16_t pred_tkn_is_call_or_model_keyword(int code);
std::uint16_t pred_tkn_is_numeric_constant(int code);
std::uint16_t pred_tkn_is_spaced_operator(int code);
std::uint16_t pred_tkn_is_arith_operator_or_assign(int code);
std::uint16_t pred_tkn_is_compound_assignment(int code);
std::uint16_t pred_tkn_is_declaration_keyword(int code);

// Line-table entries, given the entry's kind and flag word.
constexpr std::uint32_t LT_FLAG_STATEMENT_START = 0x80;
constexpr std::uint32_t LT_FLAG_DIRECTIVE_MARK = 0x8000;
constexpr std::uint32_t LT_FLAG_PRAGMA_MARK = 0x4000;
std::uint16_t pred_lt_entry_is_token(int kind, std::uint32_t flags);
std::uint16_t pred_lt_directive_marked(int kind, std::uint32_t flags);
// A statement's entries: the first is the statement start.
std::uint16_t pred_lt_statement_has_initializer(const int* kinds, const std::uint32_t* flags, int count);

// Database tokens and lists, given what the file's token index resolves for
// the token: the index of its object list in the file (-1 none), that list's
// kind and flag word, the token's flag word, data-type code and code.
struct PredTokenView {
    std::int32_t list_index;
    std::int32_t list_kind;
    std::uint32_t list_flags;
    std::uint32_t token_flags;
    std::int32_t data_type;
};
std::uint16_t pred_list_flag4(std::uint32_t list_flags);
std::uint16_t pred_token_is_undeclared(const PredTokenView& t);
std::uint16_t pred_token_is_global(const PredTokenView& t);
std::uint16_t pred_token_is_local(const PredTokenView& t);
std::uint16_t pred_token_is_regular(const PredTokenView* t);
std::uint16_t pred_token_flag8(const PredTokenView& t);
std::uint16_t pred_token_is_storage_object(const PredTokenView& t);
// `token_flags` of every token of the list's block.
std::uint16_t pred_list_all_deleted(const std::uint32_t* token_flags, int count);

// The parser token array.
std::int32_t pred_next_real_token(std::int32_t index);
std::uint16_t pred_is_asm_line();
std::uint16_t pred_is_endasm_line();
std::uint16_t pred_is_function_like_define();
std::uint16_t pred_token_is_extra_directive_word(std::int32_t index);
