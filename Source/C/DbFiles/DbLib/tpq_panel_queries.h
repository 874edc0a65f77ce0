// Small statement questions of the Tokens Panel about the current file: the
// next or previous if, whether a statement uses an object of an included
// file's dummy list or accesses a member, the object a statement starts
// with, the statements that use a token, and the upper-case int names of a list.
#pragma once

#include <cstdint>

#include "sst2_collect.h"

struct NameRef {
    const WCHAR* name;  // borrowed from the token's name pool
    std::int16_t zero;
};
struct NameRefList {
    NameRef* entries;
    std::int32_t count;
    std::int32_t capacity;
};
constexpr int TPQ_OP_INIT = 541;
constexpr int TPQ_OP_GROW = 542;

std::uint16_t tks_cursor_step_if(LtCursor* c, std::uint16_t direction);
std::uint16_t tks_statement_uses_no_dummy_object(LtCursor c);
std::uint16_t tks_statement_has_member(const LtCursor* c);
int tks_statement_first_object(const LtCursor* c);
void tks_statements_using_token(int file_index, int token, LtCursorList* list);
int tks_name_list_init(NameRefList* list);
int tks_name_list_grow(NameRefList* list);
void tks_name_list_of_upper_ints(NameRefList* list);
void tks_name_list_add_upper_ints(NameRefList* list, int object_list);
