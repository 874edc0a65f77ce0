// Importing declarations found in included files into the current file: the
// copy sits in the dummy list of the include through which the header is
// reached, remembers its origin (def_file, def_token), and the types it names
// are imported with it; each imported record records, under reference kind
// 11, the copies that refer to it.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// What the import needs of the construction above it (installed by
// dimp_install_hooks in the construction library).
struct DimpHooks {
    // Places a named record in its block's name hash.
    void (*index_name)(TokenBlock* block, int position, const TokenRecord* record) = nullptr;
    // Enters a record's name in the file's name index.
    void (*register_name)(FileRecord* file, const TokenRecord* record) = nullptr;
    // Records in `file` that `referrer` refers to `token` (reference kind 11).
    void (*apply_in_file)(FileRecord* file, int token, int referrer) = nullptr;
};
DimpHooks& dimp_hooks();

// Flag of a record whose links are being imported.
constexpr std::uint32_t DIMP_IMPORTING = 0x2000000;

// Imports record `number` of file `source` into `current` at the line: an
// existing copy of the same origin is reused, else a copy is inserted in the
// dummy list through which the source is visible at the line (or the
// proposed list when none is found) with the records its type names. The
// record of the current file, or null (nothing to import into, or an error).
TokenRecord* tkn_import_found_declaration(FileRecord* current, int source, int number, int line, int proposed_list);

// 1 and the position (in/out) of a copy of origin {file, token} among the
// records of the name around the position in the list.
int tkn_find_copy_in_list(int* position, FileRecord* file, int list, int origin_file, int origin_token);

// Copies the origin's type chain from `chain` to its end into the current
// file's table, importing the records it names; the new chain index or -1.
// *has_function: the chain holds a function element.
int tkn_import_chain_links(FileRecord* current, FileRecord* source, int chain, int line, int owner,
                           int proposed_list, bool* has_function);

void tkn_apply_in_file(FileRecord* file, int token, int referrer);
