// The copy-pool path of the declaration import: while a search walks the
// headers, a found declaration is copied into a scratch pool of record images
// in which every record its type names is resolved to a further pool record,
// looked up from the file where the search started; the pool record is then
// brought into the current file (an equal copy is reused, else a copy is
// inserted and its links imported). Struct members found in another file
// reach the current file's global list (list 4) the same way.
#pragma once

#include <cstdint>

#include "dbm_records.h"

constexpr int DIMP_POOL_RECORDS = 200;
constexpr int DIMP_POOL_CHAIN = 200;
// Operation code of a full pool (error 202).
constexpr int DIMP_OP_POOL_FULL = 476;

// What the pool path needs of the construction (installed by it). Unset: no
// type comparison (every candidate of the name is taken), and tags get no
// global-list run.
struct DimpPoolHooks {
    // The two records' types agree (record mode, names compared).
    int (*same_type)(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y) = nullptr;
    // The two tags are the same tag.
    int (*same_tag)(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y) = nullptr;
    // Adds a one-record run to the global list (position -1: appended); the
    // record there or null.
    TokenRecord* (*add_to_global_list)(FileRecord* file, const TokenRecord* run, int position, int line) = nullptr;
};
DimpPoolHooks& dimp_pool_hooks();

// Empties the pool and the chain scratch pool.
void tkn_reset_copy_pools();
// Records in the pool, and the pool record at an index (null outside).
int tkn_copy_pool_count();
TokenRecord* tkn_copy_pool_record(int index);
// 1 when a pool record copies record `number` of file `file_index`.
int tkn_copy_pool_holds(int file_index, int number);

// Copies record R of file F into the pool with the records its type names
// (resolved as seen from the file where the search started). Null when the
// pool is full (202 raised) or a named record cannot be resolved.
TokenRecord* tkn_copy_to_pool(FileRecord* f, TokenRecord* r);
// Copies R's type chain to the chain scratch pool, resolving the records it
// names; the chain copy's index, or -1.
int tkn_copy_chain_to_pool(FileRecord* f, const TokenRecord* r);
// The pool record that a link of F's record T resolves to: T itself, or for a
// copy or an undeclared placeholder its real declaration. Null when none.
TokenRecord* tkn_resolve_link_target(FileRecord* f, TokenRecord* t);
// Pushes the include path from file X down to the target file; 1 when found.
int tkn_find_include_path(int file, int target);
// The key's declaration among the global, dummy and file-level lists of X,
// copied to the pool; null when none.
TokenRecord* tkn_search_file_globals(FileRecord* x, const TokenRecord* key);
// The key's declaration in the lists of F that hold list `list`'s first line,
// from that list outwards, then in the files that included F (the include
// path); copied to the pool, or null.
TokenRecord* tkn_search_outward(FileRecord* f, int list, const TokenRecord* key, int filter);

// Brings pool record R into the current file F: reused when an equal copy
// exists in the target list, else inserted (insert 1) with its links. The
// record of F, or null.
TokenRecord* tkn_import_declaration(FileRecord* f, int proposed_list, int line, int skip_stale, const TokenRecord* r,
                                    int insert);
// Appends the chain copy to F's type chains, importing the records it names;
// the new chain's index, or -1. *has_function when it holds a function.
int tkn_import_type_chain(int chain_copy, FileRecord* f, int owner, int proposed_list, int line, bool* has_function);

// A member R of file B copied into the current file's global list at
// `position` (behind its tag's copy, dummy list `dummy_list`); the new token
// number or -1.
int tkn_set_object_list_entry(TokenRecord* r, int line, int file, int dummy_list, int position);
// Inserts pool record C into list 4 at the position; the new token number or
// -1.
int tkn_insert_dummy_copy(const TokenRecord* c, int dummy_list, int line, int position);
