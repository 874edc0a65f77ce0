// Macro expansion: temporary token lists, the definitions stored in a file's
// reference store, and the expansion of macro calls with argument
// substitution, stringizing, token pasting and rescanning. A name is never
// expanded again inside its own expansion: every token carries the set of
// macros whose expansion produced it, and a name in its own set stays a name.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// A temporary list of token records. Every text in a list is owned by it
// (flag MXF_OWNED), kept in text chunks of the list's own and freed with it.
struct MacroTokenList {
    TokenRecord* tokens;
    std::int32_t count;
    std::int32_t capacity;
    WCHAR* pool_begin;   // the newest text chunk (null: none yet)
    WCHAR* pool_end;     // its first free unit
    WCHAR* pool_limit;   // its end
    std::int16_t pool_slot;  // 0..4 pooled, -1 a list of its own
};

// Token flags inside a list.
enum : std::uint32_t {
    MXF_FIRST = 0x1,         // first token of a finished expansion
    MXF_LAST = 0x2,
    MXF_ONLY = 0x8,
    MXF_MIDDLE = 0x10,
    MXF_SPACE_BEFORE = 0x40, // white space stood before the token
    MXF_OWNED = 0x2000,
    MXF_VARIADIC = 0x20000000,  // on a macro-name token of a definition
    MXF_CONSTANT_BODY = 0x10000000,
    MXF_POSITION_MASK = 0x1B,
};

// Error ids and operation codes.
constexpr int MX_ERR_PARSE = 30001;
constexpr int MX_ERR_ALLOC = 202;
enum : int {
    MX_OP_TOP_CALL_EOF = 3,
    MX_OP_NESTED = 4,
    MX_OP_TEXT = 5,
    MX_OP_STRINGIZE = 6,
    MX_OP_LIST = 8,
    MX_OP_ARGUMENTS = 13,
};
// Parse-option bit set on an argument-count mismatch.
constexpr std::uint32_t MX_PO_ARGUMENT_MISMATCH = 0x10000;

// ---- Lists ----------------------------------------------------------------

MacroTokenList* mx_list_new(std::int32_t count);
void mx_list_free(MacroTokenList* list);
// Room for n more tokens; false after raising 202.
bool mx_list_reserve(MacroTokenList* list, std::int32_t n);
// Appends a token with a copy of `text`; false after raising 202.
bool mx_list_append(MacroTokenList* list, int code, const WCHAR* text, std::uint32_t flags);
void mx_list_delete(MacroTokenList* list, std::int32_t at, std::int32_t n);
// The one-token list INT_CONST "0" (flag MXF_ONLY).
MacroTokenList* mx_new_zero_list();
// Releases the pooled lists (end of a parse, tests).
void mx_list_pool_release();

// ---- Definitions ------------------------------------------------------------

// One definition read from a file's reference store.
struct MxDefinition {
    FileRecord* file;
    const TokenRecord* name;   // DT_DEF1_NAME or DT_DEF2_NAME
    std::int32_t file_index;
    std::int32_t record;       // RefRecord index
    std::uint16_t kind;        // 8 object-like, 9 function-like
    std::int32_t body_count;
    std::int32_t param_count;
    bool variadic;
};

// The first RefRecord of kind 8 or 9 on the token's reference chain; null
// when the token has none.
const RefRecord* tkn_find_macro_definition(FileRecord* file, const TokenRecord* token, std::int32_t* body_count,
                                           std::int32_t* record_index, std::uint16_t* kind);
// The definition visible for `name` from the current file, read through the
// installed search (mx_hooks().find_definition); false when there is none.
bool mx_lookup_definition(const WCHAR* name, MxDefinition* out);
// Appends the body tokens of a definition: stored tokens with their code and
// text, parameter references as DT_MACRO_PARAM_NUM with the number in
// `attributes`. False after an error (raised).
bool mx_load_macro_body(MacroTokenList* list, const MxDefinition& def);

// ---- Expansion ----------------------------------------------------------------

struct MxHooks {
    // The macro-definition search: the definition token of `name` visible
    // from the current file, and its file; null when none. Unset: the
    // stand-in search of the current file's lists.
    TokenRecord* (*find_definition)(const WCHAR* name, FileRecord** file) = nullptr;
    // Reads the next token of the source into the list (appended); 1 read, 0
    // end of input, -1 after an error. Unset: the source has no more tokens.
    int (*read_source_token)(MacroTokenList* into) = nullptr;
    // 1 when the source's next non-blank character is '('. Unset: 0.
    int (*source_continues_with_paren)() = nullptr;
    // The re-parse of directive-affected entities records the line of each
    // name the feed looks up as a possible macro call (its
    // ppd_note_token_line; it keeps the lines only while it runs). Unset:
    // nothing is recorded.
    void (*note_token_line)(int line) = nullptr;
};
MxHooks& mx_hooks();

// The stand-in of the macro-definition search: the latest definition or
// #undef of the name among the current file's object lists (by declaration
// line, then by position); the definition token, or null when the latest is
// an #undef or there is none.
TokenRecord* tkn_find_definition_standin(const WCHAR* name, FileRecord** file);

// Modes of mx_expand_list.
enum : int {
    MX_CONDITION = 0x1,   // #if: names left over read 0, empty object-like macros 1
    MX_FROM_SOURCE = 0x2, // a call may continue with tokens read from the source
};
// Expands every macro call of the list in place. False after an error (the
// list then holds what it held before).
bool mx_expand_list(MacroTokenList* list, int mode);

// Expands the call that starts with the macro-name token `name` (the first
// token of the call; its arguments, for a function-like macro, are read from
// the source). Null when the name is no call (no definition, or a
// function-like macro without '('), or after an error. A finished list has
// its position flags set (MXF_ONLY, or MXF_FIRST / MXF_MIDDLE / MXF_LAST).
MacroTokenList* mx_expand_macro_call(const TokenRecord* name, int mode);
// The same for a name the caller has just looked up (`def`, its answer),
// nothing having changed since: the name is not looked up again.
MacroTokenList* mx_expand_found_call(const TokenRecord* name, int mode, const MxDefinition& def);

// The token code of a pasted or re-read text: keywords, identifiers, numeric,
// character and string constants, operators; UNIDENTFD for anything else.
int mx_classify_text(const WCHAR* text);
