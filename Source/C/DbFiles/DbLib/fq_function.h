// Function and include queries at a line of the current file: the function
// whose header is on a line (its name and declaration text), the file an
// #include on a line brings in, and the header and closing brace of the
// function around a line.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// What the queries need of the editor, installed by it: the partner position
// that the editor's token matcher pairs with the token at (line, column) of a
// document (1 when it pairs through statement markers). Null: no partner.
struct FqHooks {
    int (*matching_partner)(void* document, int line, int column, int* partner_line, int* partner_col) = nullptr;
};
FqHooks& fq_hooks();

// New copies (db_free) or null.
WCHAR* tks_function_name_at_line(int line);
WCHAR* tks_function_text_at_line(int line);
// The included file's source path (the record's own string), or null.
const WCHAR* tks_included_file_at_line(FileRecord* file, int line);
int tks_function_parts_at_line(FileRecord* file, void* document, int line, int* header_line, int* header_col,
                               int* close_line, int* close_col, int* partner_line, int* partner_col);
// The token of the function whose header is on the line; null when none.
TokenRecord* fq_function_token_at_line(int line);
// The token number of the first object declared by a function header on the
// line that `accept` takes (null: the first), or -1.
int fq_function_header_objects(int line, bool (*accept)(const TokenRecord* record, void* context), void* context);
