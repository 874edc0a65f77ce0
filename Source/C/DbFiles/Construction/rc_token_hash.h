// The name hash of a token store, kept in step whenever a named token is
// placed in a block, and the copies of declarators' type chains into a file's
// type-chain table; the flattening of a token's declared type.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Counts a token placed at `position` of `block` in the block's name hash.
void rc_index_token_name(TokenBlock* block, int position, const TokenRecord* token);
// Moves every non-empty slot above `bucket` up by one position.
void rc_shift_name_hash_slots(int bucket, TokenBlock* block);

// Appends the chain (up to its end-marked element) to the file's type-chain
// table; the index of the first copy. *has_function: 1 when an element is
// DT_FN_RETNG or a DT_TYPED_WITH_TD element names a typedef whose chain holds
// one. 0 and nothing copied for a null chain; 0 with the error raised when the
// table cannot grow.
std::int32_t rc_copy_type_chain(FileRecord* file, const TypeChainEntry* chain, std::uint16_t* has_function);

// Work list of type elements.
struct TypeElementList {
    TypeChainEntry* items;
    std::int32_t count;
    std::int32_t capacity;
    std::int16_t pool_slot;    // -1: allocated for the caller
};
// A fresh list of 25 elements; false with error 202 raised on failure.
bool ast_type_list_init(TypeElementList* list);
void ast_type_list_free(TypeElementList* list);
// Flattens the declared type of a token into the list.
void ast_flatten_token_type(FileRecord* file, const TokenRecord* token, TypeElementList* list);
// Makes `list` a fresh list and fills it: mode 1 with the type-name
// expansion of the type comparison (installed by it), any other mode with
// ast_flatten_token_type. The caller frees the list.
void ast_build_type_chain_list(FileRecord* file, const TokenRecord* token, TypeElementList* list, std::int16_t mode);
