// Parse-tree nodes for the grammar. The lexer library's expression-node pool
// owns ExprNode and its allocation; until it is available to this library,
// this seam gives the grammar the same record and the four pool operations it
// calls, under the names the pool uses. Remove the local definitions once the
// pool's header can be included here.
#pragma once

#include <cstdint>

struct ExprNode {
    std::uint16_t kind;         // GrammarNode of an inner node; TokenCode of a token record or leaf
    std::uint16_t sym_kind;     // symbol kind; the grammar may retag it
    std::uint16_t child_flags;  // 0x80 left, 0x40 right; in token records the reference kind
    std::int32_t first_token;   // first covered parser token
    std::int32_t last_token;    // last covered parser token
    std::int32_t first_own;     // first own parser token
    std::int32_t last_own;      // last own parser token
    std::int32_t merged;        // string literals merged into a token record
    std::uint16_t flags2;
    std::uint32_t extra;
    void* left;                 // left child, or the token's text (reference kinds 2, 4, 32)
    ExprNode* right;
    std::uint16_t flags;        // the parser token's flags; expansion flags of inner nodes
    std::int16_t tail;
};

constexpr std::uint16_t EXPR_LEFT_CHILD = 0x80;
constexpr std::uint16_t EXPR_RIGHT_CHILD = 0x40;

inline ExprNode* expr_left(const ExprNode* n) {
    return n && (n->child_flags & EXPR_LEFT_CHILD) ? static_cast<ExprNode*>(n->left) : nullptr;
}
inline ExprNode* expr_right(const ExprNode* n) {
    return n && (n->child_flags & EXPR_RIGHT_CHILD) ? n->right : nullptr;
}
// The text of a token record or leaf (reference kinds 2, 4 and 32), or null.
inline const char16_t* expr_text(const ExprNode* n) {
    return n && (n->child_flags & (2 | 4 | 32)) && !(n->child_flags & (EXPR_LEFT_CHILD | EXPR_RIGHT_CHILD))
               ? static_cast<const char16_t*>(n->left)
               : nullptr;
}

ExprNode* expr_new_node(int kind, int flag_bits, int value1, ExprNode* left, ExprNode* right, int value2,
                        int value3, int value4);
ExprNode* expr_node_from_token(const ExprNode* token);
void expr_merge_string_node(ExprNode* current, ExprNode* following);
void expr_reset_node_pool();
// Number of nodes handed out since the last reset (for tests).
int expr_pool_used();
