// State words of the database construction shared by its operations, the
// services it needs of later construction steps, the parser and the
// re-collection (installed by them; null entries give the idle behaviour),
// and the installation of this library's operations into the lower ones.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct TypeElementList;

// Ordinal on its line of the statement being collected (kept by the parser).
extern std::int32_t g_stmt_ordinal;
// 1 while the statement being collected lies in an omitted conditional block.
extern std::uint8_t g_in_omitted_block;
// The list the statement being collected belongs to (index), -1 none.
extern std::int32_t g_current_list_index;
// 1 while a token is being imported from a file further down the include stack.
extern std::uint8_t g_import_active;
// File (table index) in which the type lookups of the caret-context mode
// continue; 0 none.
extern std::int32_t g_construction_redirect_file;

// The record that the statement scanner fills for a statement.
struct StatementExtent {
    std::int32_t kind;
    std::uint32_t flags;
    std::int32_t first_line;
    std::int32_t next_line;
    std::int32_t last_line;
    std::int16_t start_ordinal;
    std::int16_t end_ordinal;
};

struct ConsServices {
    // Parser: g_parse_name_tables, and the parser's current line.
    int (*parse_name_tables)() = nullptr;
    int (*parser_current_line)() = nullptr;
    // Re-collection: tkn_unregister_name.
    void (*unregister_name)(TokenRecord* record) = nullptr;
    // Statement scan: lt_scan_statement (cursor, cursor, extent, mode).
    void (*scan_statement)(LtCursor* a, LtCursor* b, StatementExtent* extent, int mode) = nullptr;
    // lt_is_function_definition (cursor).
    int (*is_function_definition)(const LtCursor* c) = nullptr;
    // tkn_find_enclosing_function (line, ordinal): list index or -1.
    int (*find_enclosing_function)(int line, int ordinal) = nullptr;
    // Registers the words of a token's name in the name index.
    void (*register_name_words)(FileRecord* file, TokenRecord* token) = nullptr;
    // ast_flatten_type: the mode-1 type expansion of the type comparison.
    void (*flatten_type)(FileRecord* file, const TokenRecord* token, TypeElementList* list) = nullptr;
    // ast_resolve_type_token (token, file): the token at the end of a typedef chain.
    TokenRecord* (*resolve_type_token)(TokenRecord* token, FileRecord* file) = nullptr;
};
ConsServices& cons_services();

bool cons_parse_name_tables();

// Installs the operations of this library and of the token layer into the
// services of the database records and the line-table walk. Called once at
// start-up, before the first file record is initialised.
void cons_install_hooks();
