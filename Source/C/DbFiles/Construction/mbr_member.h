// Member access: e.m and e->m tied to the member of e's struct or union tag,
// with generated tags, implicit members and implicit member owners where the
// database does not know the owner's type.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct ExprNode;

constexpr int MBR_NAME_CHARS = 40;

// Entries of the access; the node's chain index.
int lt_entity_member_access(ExprNode* node);

// The struct or union tag that the token's type refers to (through typedefs,
// pointers, arrays and function results); null when none.
TokenRecord* ast_struct_tag_of_token(TokenRecord* token);
// The tag of a suspected type that the token's type leads to, made on demand
// (a DT_SUSPTD_TYPE becomes DT_SUSPTD_TYPE_USING_SU_TAG with a generated
// tag); null when none.
TokenRecord* lt_suspected_type_tag(TokenRecord* token);

// The next generated names ("___KEL.CTAG_<n>", "___IMPL.STR_MMBR_OWNER_<n>",
// per-file counters from 1), in a process-wide buffer.
const WCHAR* obj_generated_tag_name();
const WCHAR* obj_member_owner_name();
// A generated struct tag in list 0 with its header copy in list 4; its
// number or -1.
int obj_add_generated_tag();
// Gives the object's type a generated tag (its link); the tag's number.
int lt_make_generated_tag(int object);
// The member `name` of the tag: found among the members that follow its
// header copy in list 4, else added as an implicit DT_INT member; -1 on
// failure.
int ast_find_or_add_struct_member(int tag, const WCHAR* name);
// A referred tag (struct S written without a member list): the live tag of
// that name and name space in list 0 (list 8 in analysis mode), or a new one
// with its header copy at the end of list 4 (struct and union tags, outside
// analysis mode). keyword: KY_STRUCT, KY_UNION or KY_ENUM. Its number or -1.
int obj_find_or_add_tag(int keyword, const WCHAR* name);

// The implicit object of that name in list 4 (the first live one, or a new
// one after the list's last record).
int ast_find_or_add_implicit_object(const WCHAR* name);
// Checks of the aids behind the lookups here (the name table of the
// implicit objects, the binary search of a sorted store's place): while
// set, each of their answers is compared with a scan of the list, and a
// difference counted.
extern bool g_mbr_check_lookups;
extern int g_mbr_lookup_mismatches;

// Entries of a type name (the TYPE_NAME of a cast or sizeof): the typedefs
// and tags its specifiers name, as a declaration's specifiers give them,
// with the macro calls between specifiers and declarator. A plain function
// type raises 30001 (operation MBR_OP_FUNCTION_TYPE). The node's chain index,
// or -1.
constexpr int MBR_OP_FUNCTION_TYPE = 546;
int lt_entity_type_name(ExprNode* type_name);

