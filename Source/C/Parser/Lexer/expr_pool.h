// The expression-tree node pool: every node of a statement's tree comes from
// here and the whole pool is emptied before the next statement.
#pragma once

#include <cstdint>

#include "wintypes.h"

struct ExprNode {
    std::uint16_t kind;           // GrammarNode kind, or the TokenCode of a leaf
    std::uint16_t symbol_kind;
    std::uint16_t child_flags;    // 0x80 left, 0x40 right; reference kind in leaves
    std::int32_t first_covered;
    std::int32_t last_covered;
    std::int32_t first_own;
    std::int32_t last_own;
    std::int32_t merged;          // string literals merged into this record
    std::uint16_t flags2;
    std::uint32_t extra;
    union {
        ExprNode* node;
        WCHAR* text;
        std::intptr_t token;
    } left;
    ExprNode* right;
    std::uint16_t flag_word;
    std::int16_t tail;            // -1 in the template
};

constexpr std::uint16_t EXPR_HAS_LEFT = 0x80;
constexpr std::uint16_t EXPR_HAS_RIGHT = 0x40;
constexpr int EXPR_POOL_SLOTS = 100;
constexpr int EXPR_BLOCK_NODES = 1000;
constexpr int EXPR_TEXT_POOL = 64512;

struct ExprPoolSlot {
    ExprNode* block;
    std::int32_t capacity;
    std::int32_t used;
};

struct ExprNodePool {
    ExprPoolSlot slots[EXPR_POOL_SLOTS];
    std::int32_t current;  // -1 when none
};
extern ExprNodePool g_expr_pool;
extern std::int32_t g_expr_text_cursor;
// Bumped by every reset, init and free of the pool: a node taken under one
// value is gone (freed, or cleared and handed out again) once it changes.
// Holders of nodes across calls compare it before reading them.
extern std::uint32_t g_expr_pool_generation;

void expr_init_node_pool();
void expr_free_node_pool();
void expr_reset_node_pool();
ExprNode* expr_alloc_node();
ExprNode* expr_new_node(std::int32_t kind, std::int32_t flag_bits, std::int32_t first_covered, ExprNode* left,
                        ExprNode* right, std::int32_t last_covered, std::int32_t first_own, std::int32_t last_own);
// A leaf of `kind`; for reference kind 8 or 16 its left field holds the
// token number.
ExprNode* expr_new_leaf_node(std::int16_t kind, std::int32_t token_number, std::int32_t ref_kind);
ExprNode* expr_node_from_token(const ExprNode* record);
// Joins the following string literal onto `current`; 1, or 0 with an error.
int expr_merge_string_node(ExprNode* current, ExprNode* following);
// Gives a record's text its own copy in the pool's text store, so that a
// later read, which may grow and move the lexer's text pool, leaves it valid.
// 1 done (or nothing to copy), 0 when the store is full.
int expr_keep_text(ExprNode* record);
// Copies a text into the node text pool; null with 30102 when it does not fit.
WCHAR* expr_pool_copy_text(const WCHAR* text, std::int32_t length);

// The construction's release of a parse node (installed by its owner).
extern void (*g_expr_release_node_hook)(ExprNode* node);
