// Object lists of the current file: insertion in line order with the token
// index renumbered, removal, the include pair (IncldFlDbLst + DummyObjLst),
// scope collection and the small queries over lists and type chains.
#pragma once

#include <cstdint>

#include "cons_state.h"
#include "dbm_records.h"

constexpr int OBJ_COLLECT_MAX = 2000;
// Last line of a list whose end has not come yet (a block whose closing
// brace, or an omitted branch whose closing directive, is still ahead: the
// line index grows with the parse, so the file's end is not known).
constexpr std::int32_t OBJ_OPEN_END_LINE = 0x3FFFFFFF;

// New list of the current file for the extent; its index, or -1.
int obj_insert_list(const StatementExtent* extent);
// Opens an empty slot at `index`, renumbering every reference behind it.
// 1 on success, 0 when the array could not grow.
int obj_open_list_slot(int index);
void obj_remove_list(int index);
void obj_renumber_after_removal(int index);
int obj_include_pair_position(int line);
// The function-body list of a header (kind LT_FUN_DEFN_HDR or LT_OFH) with
// the function's parameters copied into it; its index, or -1.
int obj_add_function_list(int header_kind, int header_line, int last_header_line, int function_token);
// The body and block lists of a parse. The line-table append reports each
// function header and each brace it commits; outside an update the lists
// stay open to the end of the file until the brace that closes their block
// comes. The function-header hook makes the body list of the header just
// written (its function token found on the header's entries); the next
// opening brace is its body.
void obj_open_function_body(int header_kind, int header_line, int last_header_line);
void obj_brace_opened(int line);
void obj_brace_closed(int line);
// Forgets the braces of the parse (a new parse starts).
void obj_reset_parse_scopes();
// The list a declaration at `line` goes to when `covering`, the innermost
// list covering it, is a function or block list: inside a function body
// block the function's list, inside a nested block that block's list (made
// when the block has none yet); OBJ_OUTSIDE_BLOCKS outside every brace when
// `covering` is a list that a broken block left open; -1 on failure (the
// error record raised).
constexpr int OBJ_OUTSIDE_BLOCKS = -2;
int obj_block_list_for_declaration(int line, int covering);
// Index of the function body list enclosing (line, ordinal); -1 none.
int obj_enclosing_function_index(int line, int ordinal);
// Copies the named parameters of the run that starts at token `head` into
// function list `list`, re-pointing the header's LT_PARAMETER (and
// LT_DEFINED_TAG) entries from entry `from` of block `block` on.
void obj_copy_function_parameters(int list, int head, int header_line, int block, int from);
// Steps over the LT_PARAMETER entries of a function pointer's own parameters;
// the entry index after them.
int obj_skip_nested_parameters(const TokenRecord* pointer, int block, int from);
// Adds the include pair of `included` (directive kind 13 quoted, 14 angle
// brackets); the IncldFlDbLst's index, or -1.
int obj_add_include_lists(FileRecord* included, int directive_kind);
// Lists covering the position, latest first, into `result` (room for
// OBJ_COLLECT_MAX indexes); the count.
int obj_collect_lists_in_range(FileRecord* file, int ordinal, int line, std::int32_t* result, std::int32_t* count);
// The same collection at (first, ordinal) for a statement on lines [first,
// last] that moves the lists it reaches as it takes them: each list taken
// from 13 up whose last line lies within the statement, or an open-ended one
// (the global and #define lists, the include and dummy lists marked 0x10)
// whose last line is at or before `last`, gets last_line last + 1 and
// end_ordinal `ordinal`; their indexes go to `moved` (room for
// OBJ_COLLECT_MAX), their count to *moved_count. Their line index reports
// are left to the caller.
int obj_collect_and_move_lists(FileRecord* file, int ordinal, int first, int last, std::int32_t* result,
                               std::int32_t* count, std::int32_t* moved, int* moved_count);
int obj_list_covers_position(const ObjectList* list, int line, int ordinal);
int obj_function_list_of_token(FileRecord* file, int number);
int obj_line_before_first_function(int line);
// 1 when the statement at the line (current statement ordinal) is an
// old-style function definition; its enclosing function list in *list.
int lt_function_defined_at_line(int line, int* list);
TokenRecord* tkn_type_defining_token(TokenRecord* token, FileRecord* file);
int ast_chain_target(const TokenRecord* token, std::int32_t* out);
