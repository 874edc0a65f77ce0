// Token parts and initializer matching: the type of a declared token laid out
// as a flat list of parts (open and close parts around arrays, structs and
// unions, an item for every scalar), the initializer laid out as a flat list
// of values and brace markers, and the matcher that binds each value to the
// scalar it initialises with C's brace-elision rules.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "expr_pool.h"

enum : std::int16_t { TP_OPEN = 1, TP_CLOSE = 2, TP_ITEM = 3 };
enum : std::int16_t { TP_ARRAY = 1, TP_SCALAR = 2, TP_STRUCT = 3, TP_UNION = 4 };
enum : std::int16_t { IE_VALUE = 0, IE_OPEN = 1, IE_CLOSE = 2 };

struct TokenPart {
    std::int16_t kind;
    std::int16_t cls;
    std::int16_t char_array;
    std::int32_t value;
    std::int32_t token;
    std::int32_t file;
    std::int32_t partner;
    std::int32_t layout[4];     // the formatter's work fields
    std::uint32_t brace_flags;  // 0x2: the open part took an opening brace
    std::int32_t layout2;
    std::int32_t iterations;
};

struct TokenPartList {
    TokenPart* parts;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t cursor;
    std::int32_t end;
};

struct InitExprEntry {
    const ExprNode* node;  // null for brace markers
    std::int16_t kind;
    std::int32_t slot;
    std::int32_t bound_token;  // token number the value was bound to, 0 none
    std::int32_t owner_entity; // crossing pair of the value, -1 none
};

struct InitExprList {
    InitExprEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t cursor;
    std::int32_t end;
};

constexpr int TP_PARTS_START = 150;
constexpr int TP_PARTS_STEP = 150;
constexpr int TP_EXPRS_START = 50;
constexpr int TP_EXPRS_STEP = 50;

extern TokenPartList g_token_parts;
extern InitExprList g_init_exprs;
extern std::int16_t g_parts_match_stop;

void rc_alloc_token_parts();
void rc_free_token_parts();
void rc_alloc_init_exprs();
void rc_free_init_exprs();
void rc_clear_init_exprs();
std::uint16_t rc_append_init_expr(const ExprNode* node, std::int16_t kind);
void rc_grow_init_exprs();
std::uint16_t rc_append_token_part(std::int16_t kind, std::int16_t cls, std::int32_t value, std::int32_t token,
                                   std::int32_t file);
void rc_grow_token_parts();

void rc_flatten_initializer(const ExprNode* initializer);
void rc_collect_token_parts(FileRecord* file, TokenRecord* token, std::uint16_t mode);
void rc_match_initializer();
void rc_bind_init_expr(std::int32_t token_number);
void rc_bind_initializer_to_token(const ExprNode* initializer, TokenRecord* token);
void rc_bind_initializer_to_parts(const ExprNode* initializer, TokenRecord* token);
// The declaration processing's entry: parts for an aggregate, else the token.
void rc_bind_declared_initializer(const ExprNode* initializer, TokenRecord* token, int aggregate);

// The members of a struct or union tag copied from another file into a dummy
// list of `file` (its def_file and def_token name the origin): the origin's
// live members are copied behind the copy's header in list 4, with the tags,
// typedefs and type chains their types name imported into the tag's list.
// The number of members copied; 0 when there was nothing to copy (no
// origin, no members, members already present); -1 after an error.
int tpart_import_dummy_tag_members(FileRecord* file, int tag_number);

// Places the names and operators of an initializer value as a group of the
// token's initializer reference record (kind 15), shared with an equal group
// already there; the group's offset in the record, -1 when the value has
// nothing to place or after an error.
int rc_place_initializer_value(const ExprNode* value, TokenRecord* token);

// Binds one value (an enumerator's) to the token with number `number` as
// rc_bind_init_expr binds an entry of the value list: a group of the token's
// initializer record, and the crossing pair at `owner_entity` (-1 none)
// naming the token and the group. The value list is left as it was.
void rc_bind_single_value(const ExprNode* value, int owner_entity, std::int32_t number);

struct TpartHooks {
    // Places the references of a value as a group of the token's reference
    // record (kind 15); the slot, -1 when nothing was placed (the value is
    // then left unbound) or after an error. Unset: every value is bound with
    // slot 0 and no group is made. The database build installs
    // rc_place_initializer_value.
    int (*value_slot)(const ExprNode* value, TokenRecord* token) = nullptr;
};
TpartHooks& tpart_hooks();
