// The declaration of an identifier used at a line of the current file: the
// file's own scopes innermost first, then the file-level declarations of the
// headers included before the line, most recent include first. In lookup
// mode the declaration is answered wherever it lies; in import mode a
// declaration of another file is answered by its copy in the current file
// (see dimp_import.h).
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The include path the search walked: {including file, include list}.
struct IncludePathPair {
    std::int32_t file;
    std::int32_t list;
};
constexpr int DSRCH_PATH_MAX = 500;
constexpr int DSRCH_OP_SEARCH = 475;
extern IncludePathPair g_include_path[DSRCH_PATH_MAX];
extern std::int32_t g_include_path_depth;
// Pushes a pair; a full stack raises 202 (operation 475) and writes nothing.
bool dsrch_push_include_path(int file, int list);
void dsrch_pop_include_path();

// Empties the scratch pools of a top-level search (include path, the copy
// pool of the import).
void tkn_reset_search_pools();

// What the search needs of the construction above it.
struct DsrchHooks {
    // g_stmt_ordinal: the ordinal of the statement being collected. Unset:
    // every statement of a line is before it.
    int (*statement_ordinal)() = nullptr;
    // g_fmt_in_construct: 1 while the formatter lays out a construct (a
    // declaration of the statement's own ordinal then still counts).
    int (*fmt_in_construct)() = nullptr;
    // Empties the import's scratch pools.
    void (*reset_import_pools)() = nullptr;
    // Imports record `number` of file `source` into the current file at the
    // line (proposed dummy list `dummy_list`); the copy or null.
    TokenRecord* (*import_found)(FileRecord* current, int source, int number, int line, int dummy_list) = nullptr;
};
DsrchHooks& dsrch_hooks();

constexpr int DSRCH_LOOKUP = 0;
constexpr int DSRCH_IMPORT = 1;
constexpr int DSRCH_WITH_INCLUDES = 2;
constexpr int DSRCH_OWN_SCOPES = 1;

// The one identifier declaration search. In the current file at the
// statement being collected: sought_kind DT_BLANK for any name space, else
// the name space of that kind. mode: DSRCH_LOOKUP or DSRCH_IMPORT. skip_stale
// 0 lets a stale copy of a dummy list be taken. include_mode
// DSRCH_WITH_INCLUDES searches the include lists (and starts a new top-level
// search), any other value only the file's own scopes. The declaring record
// and its file, or null.
TokenRecord* tkn_find_identifier_declaration(const WCHAR* name, int sought_kind, int mode, int line,
                                             FileRecord** out_file, int skip_stale, int include_mode);
// The same search over the own scopes of `file` at (line, ordinal), for the
// declaration handlers: space 1 structure, union and enumeration tags, 0
// ordinary names, -1 any. The covering object lists innermost out, then the
// file-level fixed list of declarations (list 3). Records declared after the
// line are not visible. Null when none.
TokenRecord* tkn_find_identifier_declaration(FileRecord* file, const WCHAR* name, int space, int line, int ordinal);

// Checking of the index the search keeps for long same-name groups: while
// on, every search answered through it also scans the group, takes the
// scan's candidates and counts the searches checked and the mismatches of
// the two candidate lists. For tests.
void dsrch_check_group_index(bool on);
void dsrch_group_index_checks(int* checked, int* mismatches);

// Whether a found declaration may be used: a copy needs a live origin of the
// same name (reached from the current file at g_search_line with the reach
// check); records typed by a name need a usable named record.
int tkn_declaration_usable(FileRecord* file, const TokenRecord* record, int check_reach);

// Searches the global lists of file `file_index` and what it includes.
int tkn_search_included_file(int file_index, const TokenRecord* key, int filter, TokenRecord** out,
                             FileRecord** out_file);

// The dummy list after the include list (below `bound`) of `including` that
// covers the line and includes `included` (directly or not); -1 none.
int tkn_find_include_list_at_line(FileRecord* including, int line, int bound, int included);
int tkn_include_list_for_file(int included, int including, int bound, int line);
int tkn_file_includes(int file, int target);

// The origin of a copy (a record of a dummy list or of list 12 with def_file
// set) and its file; any other record is its own origin.
TokenRecord* tkn_origin_of_copy(FileRecord* file, TokenRecord* record, FileRecord** out_file);
