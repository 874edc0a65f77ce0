// Type comparison: two declarations, possibly of two files' databases, have
// the same type when their flattened types (typedef names replaced by their
// definitions) agree element by element; tags compare by kind, name and the
// identity of their declaration across files.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// A flattened element: the layout of a type-chain element, with a token
// number (or array size, or first parameter) as its value.
struct FlatTypeList {
    TypeChainEntry* items;
    std::int32_t count;
    std::int32_t capacity;
};

constexpr int TCMP_GROW_STEP = 25;
// Typedef expansions followed in one flattening; a deeper (or cyclic) chain
// of typedef names ends the flattening with what was collected.
constexpr int TCMP_MAX_DEPTH = 64;

// Mode 1: record mode (parameter lists are not compared); any other value:
// token-number mode.
int ast_same_type(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y, int mode,
                  int compare_names);

bool ast_take_type_list(FlatTypeList* list);
void ast_give_back_type_list(FlatTypeList* list);
// Fills the list with the record's flattened type; false after an error
// (202 raised, operation code 26 or 27).
bool ast_build_type_chain_list(FileRecord* file, const TokenRecord* record, FlatTypeList* list, int mode);
int ast_same_tag(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y, int* position);
int ast_same_parameters(FileRecord* a, std::int32_t x_first, FileRecord* b, std::int32_t y_first, int compare_names);

// Packing of a primitive type into a link word (DT_PTR_TO_PRMTV,
// DT_TD_NAME_PRMTV): code, flags byte and modifier byte in the low bytes.
inline std::int32_t tcmp_pack_primitive(int code, int flags, int modifier) {
    return static_cast<std::int32_t>((code & 0xFF) | ((flags & 0xFF) << 8) | ((modifier & 0xFF) << 16));
}
inline int tcmp_packed_code(std::int32_t link) { return link & 0xFF; }
