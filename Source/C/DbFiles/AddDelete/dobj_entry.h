// Declared-object entry: a declarator's work token becomes a token of the
// right object list of the current file (re-using its pending token during an
// update), struct and union members become a run in the component list,
// parameters a run in the parameter list, labels tokens of their function.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "expr_pool.h"

TokenRecord* rc_add_declared_object(TokenRecord* work, int line);
// Token number of the run's head, -1 after an error.
std::int32_t rc_add_member_run(FileRecord* file, const TokenRecord* work, TokenRecord* tag, int line);
TokenRecord* rc_add_parameter_run(FileRecord* file, TokenRecord* first, int bind, int line);
TokenRecord* rc_add_label(const ExprNode* label, int line, int ordinal);
// 1 when the existing token declares the same object (it may take the work
// token's type), 2 when not.
std::uint16_t rc_same_declaration(const TokenRecord* work, TokenRecord* existing);
// Work chain (in g_work_type_chain) against a chain of the file's table.
std::uint16_t rc_same_type_chain(const TypeChainEntry* fresh, std::int32_t existing);

// Object list of the statement being collected (first declarator), chosen
// and remembered; -1 after an error.
int rc_declaration_list(int line);

// Reference kind of the link from a struct tag or typedef to an object.
constexpr int DOBJ_TAG_TO_OBJECT_REF = 10;
// A reference of that kind from the tag (or typedef) to the object: the
// reference slot, -1 on failure.
int rc_ref_tag_to_object(int tag_number, int object_number);

// Installs the entry operations into the declaration processing hooks.
void dobj_install_hooks();
