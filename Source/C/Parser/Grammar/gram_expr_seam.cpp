#include "gram_expr_seam.h"

#include <deque>
#include <new>
#include <string>

#include "err_record.h"

namespace {

constexpr ExprNode kTemplate{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, 0, -1};
constexpr std::size_t kTextPoolChars = 64512;

std::deque<ExprNode> g_nodes;
std::size_t g_used = 0;
char16_t g_text_pool[kTextPoolChars];
std::size_t g_text_cursor = 0;
std::deque<std::u16string> g_merged_texts;

ExprNode* alloc_node() {
    try {
        if (g_used == g_nodes.size()) g_nodes.emplace_back();
        return &g_nodes[g_used++];
    } catch (const std::bad_alloc&) {
        err_fail(1202);
        return nullptr;
    }
}

}  // namespace

ExprNode* expr_new_node(int kind, int flag_bits, int value1, ExprNode* left, ExprNode* right, int value2,
                        int value3, int value4) {
    ExprNode* n = alloc_node();
    if (!n) return nullptr;
    *n = kTemplate;
    n->kind = n->sym_kind = static_cast<std::uint16_t>(kind);
    n->flags |= static_cast<std::uint16_t>(flag_bits);
    n->first_token = value1;
    n->last_token = value2;
    n->first_own = value3;
    n->last_own = value4;
    if (left) {
        n->child_flags |= EXPR_LEFT_CHILD;
        n->left = left;
    }
    if (right) {
        n->child_flags |= EXPR_RIGHT_CHILD;
        n->right = right;
    }
    return n;
}

ExprNode* expr_node_from_token(const ExprNode* token) {
    ExprNode* n = alloc_node();
    if (!n) return nullptr;
    *n = *token;
    n->right = nullptr;
    if (const char16_t* text = expr_text(token)) {
        std::size_t len = std::char_traits<char16_t>::length(text);
        if (g_text_cursor + len + 1 > kTextPoolChars) {
            err_fail(30102);
            return nullptr;
        }
        char16_t* copy = g_text_pool + g_text_cursor;
        std::char_traits<char16_t>::copy(copy, text, len + 1);
        g_text_cursor += len + 1;
        n->left = copy;
    }
    return n;
}

void expr_merge_string_node(ExprNode* current, ExprNode* following) {
    const char16_t* a = expr_text(current);
    const char16_t* b = expr_text(following);
    std::u16string joined = a ? a : u"";
    if (b) {
        std::u16string tail = b;
        // Join "ab" "cd" as "abcd": drop the closing quote and the opening one.
        if (!joined.empty() && joined.back() == u'"' && !tail.empty()) {
            std::size_t q = tail.find(u'"');
            if (q != std::u16string::npos) {
                joined.pop_back();
                tail.erase(0, q + 1);
            }
        }
        joined += tail;
    }
    g_merged_texts.push_back(std::move(joined));
    current->left = const_cast<char16_t*>(g_merged_texts.back().c_str());
    current->last_token = following->last_token;
    current->merged += 1;
}

void expr_reset_node_pool() {
    g_used = 0;
    g_text_cursor = 0;
    // The two token slots of the terminal supply may still hold a merged
    // literal across the reset; older texts are no longer referenced.
    while (g_merged_texts.size() > 2) g_merged_texts.pop_front();
}

int expr_pool_used() { return static_cast<int>(g_used); }
