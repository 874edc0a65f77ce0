// Declaration processing: the parse tree of a declaring statement becomes
// declared objects of the current file. Specifiers give the base type,
// declarators wrap it in pointer, array and function parts (a type chain in
// the work chain), struct, union and enum specifiers define tags with their
// members and enumerators. Every walker returns at once when an error is
// raised; the work chain is restored after every declarator.
#pragma once

#include <cstdint>

#include "decl_state.h"

// ---- Declarations, specifiers, initializers ---------------------------------

void ast_process_declaration(const ExprNode* specifiers, const ExprNode* list);
// The function's token, null on failure.
TokenRecord* ast_process_function_header(const ExprNode* specifiers, const ExprNode* declarator);
void ast_process_init_declarator_list(const ExprNode* node);
void ast_process_init_declarator(const ExprNode* node);
void ast_process_initializer(FileRecord* file, const ExprNode* initializer, TokenRecord* declared);
bool ast_is_aggregate_type(FileRecord* file, const TokenRecord* token);
// Reference slot of the link from a typedef naming a struct to a variable,
// or -1; *typedef_token gets the typedef.
int ast_link_typedef_to_variable(const TokenRecord* declared, TokenRecord** typedef_token);
// 1 and the tag behind a type (through typedef names), 0 when none.
int ast_resolve_type_token(FileRecord* file, const TokenRecord* token, TokenRecord** tag, int* through_chain);
// The typedef flag of the specifiers; the base token gets the base type.
int ast_process_specifiers(const ExprNode* list, TokenRecord* base);
void ast_walk_specifiers(const ExprNode* node);
void ast_set_storage_class(int bits);
void ast_set_base_type(int code);
void ast_save_specifier_state(SpecifierState* record);
void ast_restore_specifier_state(const SpecifierState* record);

// ---- Declarators and type chains --------------------------------------------

void ast_process_declarator(const ExprNode* node, DeclaratorState* state, std::uint8_t* modifier);
void ast_process_direct_declarator(const ExprNode* node, DeclaratorState* state, std::uint8_t* modifier);
void ast_add_pointer_elements(const ExprNode* pointer, DeclaratorState* state);
void ast_apply_pointer_qualifiers(const ExprNode* qualifiers, std::uint8_t* flags);
void ast_apply_modifier_list(const ExprNode* node, std::uint8_t* modifier);
void ast_apply_modifier(const ExprNode* node, std::uint8_t* modifier);
// Joins the declarator's elements [chain_start, chain_end) with the base; the
// new chain end.
int ast_attach_type_chain(TokenRecord* base, int typedef_flag, int chain_start, int chain_end,
                          TokenRecord* declared);
bool ast_member_of_own_struct(const TokenRecord* base);
void ast_process_abstract_declarator(const ExprNode* node, DeclaratorState* state, std::uint8_t* modifier);
void ast_process_direct_abstract_declarator(const ExprNode* node, DeclaratorState* state, std::uint8_t* modifier);
TokenRecord* ast_process_parameter_type_list(const ExprNode* node);
TokenRecord* ast_process_kr_parameter_list(const ExprNode* identifiers);
// Value of an array size or bit-field width: a single integer constant read
// as a decimal number (at most 20 characters), else 0.
std::int32_t ast_constant_value(const ExprNode* node);

// ---- Struct, union and enum definitions --------------------------------------

TokenRecord* ast_define_struct(const ExprNode* keyword, const ExprNode* tag_name, const ExprNode* body);
TokenRecord* ast_define_enum(const ExprNode* keyword, const ExprNode* tag_name, const ExprNode* body);
void ast_process_struct_header(const ExprNode* specifiers, const ExprNode* keyword, const ExprNode* tag_name,
                               std::int32_t* tag_number);
void ast_process_member_statement(const ExprNode* specifiers, const ExprNode* declarators);
void ast_process_struct_trailer(const ExprNode* specifiers, const ExprNode* declarators);
void ast_process_enum_trailer(const ExprNode* specifiers, const ExprNode* declarators);
void ast_process_nested_trailer(const ExprNode* specifiers, const ExprNode* declarators);
void ast_process_enum_header(const ExprNode* specifiers, const ExprNode* keyword, const ExprNode* tag_name);
void ast_process_enumerator_statement(const ExprNode* list);
void ast_name_struct_tag(TokenRecord* tag, const ExprNode* tag_name);
void ast_name_enum_tag(TokenRecord* tag, const ExprNode* tag_name);
const WCHAR* ast_struct_tag_name(const ExprNode* node);
const WCHAR* ast_enum_tag_name(const ExprNode* node);
int ast_link_member_tag(const TokenRecord* member, int enclosing_tag);
bool ast_enum_trailer_in_struct();
// Member declarations of a body into the member work tokens from `context`.
void ast_process_member_declarations(const ExprNode* node, MemberWorkContext* context);
void ast_process_member_declaration(const ExprNode* specifiers, const ExprNode* declarators,
                                    MemberWorkContext* context);
void ast_process_enumerator_list(const ExprNode* node, MemberWorkContext* context);

// The typedef query of the grammar for the statement being parsed (line and
// ordinal of the declaration context): the data type of the visible
// declaration of the identifier, -1 when none.
int decl_identifier_type(const ExprNode* token);
// Installs decl_identifier_type into a grammar hook slot.
void decl_install_identifier_type(int (**slot)(const ExprNode* token));
// Installs it as the grammar's identifier_type hook.
void decl_install_grammar_hooks();

// Storage classes, type specifiers and qualifiers.
bool decl_is_specifier_keyword(int token_code);
// The formatter's test of a parser token at a line: 1 for a declaration
// specifier keyword, or for an identifier with an ordinary declaration
// visible at the line (the file's scopes and its includes; a declaration of
// another file is imported); else 0.
int tkn_type_word_or_declared_at(int token_index, int line);
