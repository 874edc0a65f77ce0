// Typedef names and the records of the fixed lists: name search in a token
// store, the declaration of a name visible at a line (the scopes that cover
// the line, innermost first), the typedef query that the grammar asks to tell
// a declaration from an expression, and the find-or-add of undeclared names,
// constants and suspected type names in the fixed lists.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "dsrch_decl_search.h"

// Name spaces of a data type: 1 for struct, union and enum tags, 0 for every
// other (ordinary) name.
int tfix_name_space(int data_type);
// Typedef names and suspected type names (31, 33, 34, 38, 39, 40, 41).
bool tfix_is_typedef_like(int data_type);
// Declaration line of a token number in a file, -1 when unknown.
int tfix_token_line(FileRecord* file, int number);

// Search of a name in a token store whose named records lie in runs by first
// character (the store's name runs), sorted by name within a run. Returns the
// position of the last record of the name that is not deleted (stale ones
// included unless skip_stale), or -1; *insert gets the position at which a
// new record of the name keeps the order (after the last record of the name).
// space -1: any name space. line_limit -1: none, else records declared after
// the line are passed over.
int tfix_search_name(FileRecord* file, const TokenBlock* block, const WCHAR* name, int space, int line_limit,
                     bool skip_stale, int* insert);
// How many long runs the search keeps checked; a store freed (or its name
// pool) takes its runs along. For tests.
int tfix_checked_run_count();
// Counts a record placed at `position` in the store's name runs.
void tfix_index_name(TokenBlock* block, int position, const TokenRecord* token);

// The declaration of a name visible at a line: tkn_find_identifier_declaration
// (dsrch_decl_search.h), the one search of the scopes and included files.

// The data type of the ordinary declaration of `name` visible at the line, -1
// when none: a local declaration hides a typedef of the same name on every
// line of its scope's body, but not on the header lines before the body.
// *typedef_token gets the token number of a typedef-like answer, else 0.
//
// File-level scopes include the headers whose #include lines lie before the
// line (latest first, through table 1 of the global name tables while they
// are in use); without an answer in the file, the files that include it are
// asked (tkn_find_name_in_includers). *typedef_file, when given, gets the
// file of a typedef-like answer (null otherwise).
int tkn_typedef_name_kind(FileRecord* file, const WCHAR* name, int line, int ordinal, std::int32_t* typedef_token,
                          FileRecord** typedef_file = nullptr);
// The grammar's question for the current file (line and ordinal of the
// statement being parsed): -1 when the name is not declared.
int tkn_find_identifier_type(const WCHAR* name, int line, int ordinal);

// The declaration of an ordinary name in a file and what it includes, each
// file searched once per question (search stamp 0): the lists from the last
// down to 11, preprocessor lists and lists not collected or in omitted blocks
// passed over; with a `line_limit` (-1: none) only what is declared up to
// that line, and bound include lists lead into their files. Null when none.
TokenRecord* tkn_find_name_in_file(FileRecord* file, const WCHAR* name, int line_limit, FileRecord** out_file);
// The declaration of an ordinary name in the files that include the current
// one: the include stack from the top down, each includer's declarations up
// to the end line of its #include context. #undef names are passed over.
// With `copy` the answer is imported into the current file at `line` (the
// search's import hook) and the copy is answered; without, the record in its
// own file. Null when none. Call inside a search (stamps taken by the caller)
// or with new_stamp 1.
TokenRecord* tkn_find_name_in_includers(const WCHAR* name, int copy, int line, FileRecord** out_file,
                                        int new_stamp = 1);

// The token number of the function that a function-header line of the
// current file declares (a statement of kind LT_FUN_DEFN_HDR or LT_OFH on
// the line); with a name, only a function of that name. -1 when none.
int lt_function_name_on_line(int line, const WCHAR* name);

// Record of an undeclared name (list 0), a constant (lists 1 and 2) or a
// list-3 object: found, or inserted with the list's data type (token code
// CHAR_CONST / FLOAT_CONST* choose the constant kinds). Null on failure.
TokenRecord* tkn_find_or_add_fixed_record(FileRecord* file, int list, const WCHAR* name, int token_code, int line,
                                          int space);
// The suspected-type record of a name in list 0 (list 8 in the redirected
// construction mode): the first live DT_SUSPTD_TYPE or
// DT_SUSPTD_TYPE_USING_SU_TAG record of the name, or a new DT_SUSPTD_TYPE
// record. Null on failure.
TokenRecord* tkn_find_suspected_type_record(FileRecord* file, int list, const WCHAR* name, int line);
