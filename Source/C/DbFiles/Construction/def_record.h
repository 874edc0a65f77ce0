// Recording #define and #undef lines: the macro name enters a macro list of
// the current file as a token record, the body goes to the file's reference
// store as one reference record with a use entry per body token, and the
// parameter names to the file's short-text table.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "dbm_tables.h"

constexpr int DEF_ERR_PARAMS = 30001;
constexpr int DEF_OP_PARAMS = 567;
// Named parameters a definition may have (slots 1..49 of the work table).
constexpr int DEF_MAX_PARAMS = 49;

// File state bit and list flag of a macro named after a keyword.
constexpr std::uint32_t FRS_KEYWORD_MACRO = 0x10000000;
// Token flags of a definition's name.
constexpr std::uint32_t DEF_TKF_CONSTANT_BODY = 0x10000000;
constexpr std::uint32_t DEF_TKF_CARRIED = 0x1000000;
constexpr std::uint32_t DEF_TKF_VARIADIC = 0x20000000;

// The statement being recorded: its first and last line, whether the
// directive analysis found the body to be a constant expression, and the
// line-table append's carried flag (cleared when applied).
extern std::int32_t g_def_first_line;
extern std::int32_t g_def_last_line;
extern std::uint8_t g_def_constant_body;
extern std::uint8_t g_def_carried_flag;

// What the recorders need of the statement scanner and of the line-table
// append, which are installed by them; unset entries use the stand-ins
// described beside them.
struct DefHooks {
    // The macro list of the line (index), or -1 when the scanner gives none
    // (a new list is then inserted). Unset: the last macro list of the file
    // that reaches the line.
    int (*macro_list_for_line)(int first_line, int last_line) = nullptr;
    // Appends the statement's entities (kind, value pairs) for lines first to
    // last. Unset: nothing is appended.
    void (*store_entities)(const std::int32_t* kinds, const std::int32_t* values, int count, int first_line,
                           int last_line) = nullptr;
    // Marks a token and its references deleted. Unset: the token gets TKF_DELETED.
    void (*mark_token_deleted)(FileRecord* file, TokenRecord* token) = nullptr;
};
DefHooks& def_hooks();

// The recorders. They read g_macro_token_list (the directive word first, the
// macro name next) and the statement lines above. The macro token's number,
// or -1 after a failure (the error left raised, the token marked deleted).
int ppd_record_object_macro();
int ppd_record_function_macro();
int ppd_record_undef();

// Appends a RefRecord {kind, count 0, first use = the use table's count};
// 0, or 1 after a growth failure.
int db_open_reference_group(FileRecord* file, int kind, std::int32_t* out_index);
// Appends a link to `record` at the end of the token's reference chain; 0 or 1.
int tkn_append_ref_link(FileRecord* file, TokenRecord* token, std::int32_t record);
// Appends a body token's code and text to the macro text table; the entry's
// index, or -1 after a failure.
std::int32_t ppd_store_body_token(FileRecord* file, const TokenRecord* token);
// Inserts the token into the list's store at its name's place (after equal
// names); the position, or -1 after a failure.
int obj_enter_token(int list, const TokenRecord* token, int line);
