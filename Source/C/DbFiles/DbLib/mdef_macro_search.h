// The definition of a macro visible at a line of the current file: its own
// #define and #undef lines above the line, the headers whose #include lines
// are visible there (and what they include), the implicit definitions, the
// language-extension predefined macros and the files that include the
// current one.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct MdefAnswer {
    FileRecord* file;     // file of the definition
    std::int32_t list;    // list index in that file
    std::int32_t position;
    std::int32_t number;  // token number
};

// The definition of the probe's name visible at g_search_line: 1 and the
// answer when defined; 0 when not defined (also when an #undef is the latest
// visible line of the name).
int tkn_find_definition_of_token(const TokenRecord* probe, MdefAnswer* answer);
// The same for a name, answering the definition token and its file (the
// form the macro expansion asks through its hook); null when undefined.
TokenRecord* mdef_find_definition(const WCHAR* name, FileRecord** file);

// The definition visible at `line` for the readers. Mode 0: the record may
// lie in any file (*file names it). Mode 1: a definition from another file is
// answered by its copy in the current file (the dummy list after the include
// through which it was found, or list 11 for a definition of an includer).
// Null when the name is not a defined macro there.
TokenRecord* tkn_find_declaration(const WCHAR* name, int mode, int line, FileRecord** file, int skip_stale);

// 1 when a definition of the file's preprocessor lists (from list 15 on), or
// of a file it includes, has the name among its body words.
int tkn_name_in_macro_bodies(const WCHAR* name, FileRecord* file, int first);
// 0 when the probe's name is declared in list 3 of the file or in the files
// it includes (and in its omitted-block lists up to the line); 1 when not.
int tkn_name_declared_in_includes(FileRecord* file, const TokenRecord* probe, int line);

// A record entered a store of the file (the record lies in the store's
// slots): the macro-name index of the file learns of it. Called for every
// insertion.
void mdef_note_inserted_name(const FileRecord* file, const TokenRecord* record);

// What the searches need of the construction above them.
struct MdefHooks {
    // Copies record `token` of file `origin` into list `list` of the current
    // file (the copy's def_file and def_token name the origin); its number or
    // -1.
    int (*copy_to_list)(int origin, int token, int list) = nullptr;
    // The name-prefix bitmap of the file's macro names (mode 0) may hold the
    // probe's name. Unset: every name may exist.
    int (*name_prefix_may_exist)(FileRecord* file, const TokenRecord* probe, int mode) = nullptr;
    // The parser re-reads changed lines only (the plain search then
    // answers). Unset: never.
    int (*changed_lines_pass)() = nullptr;
    // A parse pass in which the plain search answers while the name tables
    // are not in use (its definitions reach the file's lists through the
    // copies of its includes). Unset: never.
    int (*parse_pass_active)() = nullptr;
};
MdefHooks& mdef_hooks();

// 1 when tkn_find_definition_of_token answers by the plain search below:
// parser flag 0x200 is clear and parser flag 0x10 is set, the changed-lines
// pass runs, or a parse runs without the name tables.
int tkn_macro_search_is_plain();
// The plain search: the conditional lists at g_search_line in order (the
// file's own definitions before the line, list 11 and the dummy lists after
// the includes by their copies' origins), then the language-extension
// predefined macros. 1 and the answer when defined, 0 when not.
int tkn_find_macro_in_cond_lists(const TokenRecord* probe, MdefAnswer* answer);

// A definition found in an included file (and what it includes), each file
// searched once per question. 1 and the answer (an #undef included).
int tkn_find_macro_in_included_file(const TokenRecord* probe, FileRecord* included, MdefAnswer* answer);
// The include stack from the top down; 1 and the answer.
int tkn_find_macro_in_includers(const TokenRecord* probe, MdefAnswer* answer);
