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

// A definition found in an included file (and what it includes), each file
// searched once per question. 1 and the answer (an #undef included).
int tkn_find_macro_in_included_file(const TokenRecord* probe, FileRecord* included, MdefAnswer* answer);
// The include stack from the top down; 1 and the answer.
int tkn_find_macro_in_includers(const TokenRecord* probe, MdefAnswer* answer);
