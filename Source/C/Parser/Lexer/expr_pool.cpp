#include "expr_pool.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "err_record.h"
#include "lex_errors.h"
#include "par_state_words.h"

ExprNodePool g_expr_pool = {{}, -1};
std::int32_t g_expr_text_cursor = 0;
std::uint32_t g_expr_pool_generation = 0;
void (*g_expr_release_node_hook)(ExprNode* node) = nullptr;

namespace {

WCHAR g_text_pool[EXPR_TEXT_POOL];

// Under the address sanitizer the nodes a reset hands back are poisoned until
// they are taken again, so that a read through a pointer kept across the
// reset stops there instead of meeting a cleared or re-used node.
#if defined(__SANITIZE_ADDRESS__)
#define EXPR_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EXPR_POOL_POISON 1
#endif
#endif
#ifdef EXPR_POOL_POISON
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
void poison_nodes(ExprNode* n, std::int32_t count) {
    if (count > 0) __asan_poison_memory_region(n, sizeof(ExprNode) * static_cast<std::size_t>(count));
}
void unpoison_nodes(ExprNode* n, std::int32_t count) {
    if (count > 0) __asan_unpoison_memory_region(n, sizeof(ExprNode) * static_cast<std::size_t>(count));
}
#else
inline void poison_nodes(ExprNode*, std::int32_t) {}
inline void unpoison_nodes(ExprNode*, std::int32_t) {}
#endif

void to_template(ExprNode* n) {
    std::memset(n, 0, sizeof(ExprNode));
    n->tail = -1;
}

bool is_text_ref(std::uint16_t ref) { return ref == 2 || ref == 4 || ref == 32; }

}  // namespace

void expr_init_node_pool() {
    ++g_expr_pool_generation;
    for (auto& s : g_expr_pool.slots) s = {nullptr, 0, 0};
    g_expr_pool.current = -1;
    g_expr_text_cursor = 0;
}

void expr_free_node_pool() {
    ++g_expr_pool_generation;
    if (g_expr_pool.slots[0].block != nullptr) unpoison_nodes(g_expr_pool.slots[0].block, EXPR_BLOCK_NODES);
    for (int i = 0; i <= g_expr_pool.current && i < EXPR_POOL_SLOTS; ++i) {
        std::free(g_expr_pool.slots[i].block);
        g_expr_pool.slots[i] = {nullptr, 0, 0};
    }
    // A first block allocated while the index was back at 0 is freed too.
    if (g_expr_pool.current < 0 && g_expr_pool.slots[0].block != nullptr) {
        std::free(g_expr_pool.slots[0].block);
        g_expr_pool.slots[0] = {nullptr, 0, 0};
    }
    g_expr_pool.current = -1;
    g_expr_text_cursor = 0;
}

void expr_reset_node_pool() {
    ++g_expr_pool_generation;
    for (int i = 1; i <= g_expr_pool.current && i < EXPR_POOL_SLOTS; ++i) {
        std::free(g_expr_pool.slots[i].block);
        g_expr_pool.slots[i] = {nullptr, 0, 0};
    }
    ExprPoolSlot& first = g_expr_pool.slots[0];
    if (first.block != nullptr) {
        for (std::int32_t i = 0; i < first.used; ++i) to_template(&first.block[i]);
        poison_nodes(first.block, first.used);
        first.used = 0;
        g_expr_pool.current = 0;
    } else {
        g_expr_pool.current = -1;
    }
    g_expr_text_cursor = 0;
}

namespace {

// A new block for the pool when the current one is full; null with the error
// raised.
[[gnu::noinline]] ExprNode* alloc_node_in_new_block() {
    int cur = g_expr_pool.current < 0 ? 0 : g_expr_pool.current;
    ExprPoolSlot& s = g_expr_pool.slots[cur];
    int next = (g_expr_pool.current < 0 || s.block == nullptr) ? cur : cur + 1;
    if (next > EXPR_POOL_SLOTS - 1) {
        g_parse_flags |= PF_POOL_LIMIT;
        lex_raise(EXPR_ERR_NODE_POOL_FULL);
        return nullptr;
    }
    ExprPoolSlot& n = g_expr_pool.slots[next];
    if (n.block == nullptr) {
        // One allocation of the nodes and one byte more.
        n.block = static_cast<ExprNode*>(std::malloc(sizeof(ExprNode) * EXPR_BLOCK_NODES + 1));
        if (n.block == nullptr) {
            lex_raise(EXPR_ERR_NO_BLOCK);
            return nullptr;
        }
    }
    unpoison_nodes(n.block, 1);
    n.capacity = EXPR_BLOCK_NODES;
    n.used = 0;
    g_expr_pool.current = next;
    return &n.block[n.used++];
}

inline ExprNode* alloc_node() {
    int cur = g_expr_pool.current < 0 ? 0 : g_expr_pool.current;
    ExprPoolSlot& s = g_expr_pool.slots[cur];
    if (s.block != nullptr && s.used < s.capacity) {
        g_expr_pool.current = cur;
        unpoison_nodes(&s.block[s.used], 1);
        return &s.block[s.used++];
    }
    return alloc_node_in_new_block();
}

// Copies a NUL-ended text with its NUL into the text pool in one pass (as
// expr_pool_copy_text with the text's length); null with 30102 when it does
// not fit.
WCHAR* copy_text_with_end(const WCHAR* text) {
    const std::int32_t room = EXPR_TEXT_POOL - g_expr_text_cursor;
    WCHAR* p = g_text_pool + g_expr_text_cursor;
    std::int32_t i = 0;
    for (;; ++i) {
        if (i >= room) {
            g_parse_flags |= PF_POOL_LIMIT;
            lex_raise(EXPR_ERR_TEXT_POOL_FULL);
            return nullptr;
        }
        const WCHAR c = text[i];
        p[i] = c;
        if (c == 0) break;
    }
    g_expr_text_cursor += i + 1;
    return p;
}

}  // namespace

ExprNode* expr_alloc_node() { return alloc_node(); }

ExprNode* expr_new_node(std::int32_t kind, std::int32_t flag_bits, std::int32_t first_covered, ExprNode* left,
                        ExprNode* right, std::int32_t last_covered, std::int32_t first_own, std::int32_t last_own) {
    ExprNode* n = alloc_node();
    if (n == nullptr) {
        lex_raise(EXPR_ERR_NO_BLOCK);
        return nullptr;
    }
    to_template(n);
    n->kind = static_cast<std::uint16_t>(kind);
    n->symbol_kind = static_cast<std::uint16_t>(kind);
    n->flag_word = static_cast<std::uint16_t>(n->flag_word | flag_bits);
    n->first_covered = first_covered;
    n->last_covered = last_covered;
    n->first_own = first_own;
    n->last_own = last_own;
    if (left != nullptr) {
        n->child_flags |= EXPR_HAS_LEFT;
        n->left.node = left;
    }
    if (right != nullptr) {
        n->child_flags |= EXPR_HAS_RIGHT;
        n->right = right;
    }
    return n;
}

ExprNode* expr_new_leaf_node(std::int16_t kind, std::int32_t token_number, std::int32_t ref_kind) {
    ExprNode* n = alloc_node();
    if (n == nullptr) return nullptr;
    to_template(n);
    n->kind = static_cast<std::uint16_t>(kind);
    n->right = nullptr;
    n->extra = 0;
    if (ref_kind == 8 || ref_kind == 16) {
        n->child_flags = static_cast<std::uint16_t>(ref_kind);
        n->left.token = token_number;
    }
    return n;
}

WCHAR* expr_pool_copy_text(const WCHAR* text, std::int32_t length) {
    if (length < 0 || g_expr_text_cursor + length + 1 > EXPR_TEXT_POOL) {
        g_parse_flags |= PF_POOL_LIMIT;
        lex_raise(EXPR_ERR_TEXT_POOL_FULL);
        return nullptr;
    }
    WCHAR* p = g_text_pool + g_expr_text_cursor;
    if (length > 0) std::memcpy(p, text, sizeof(WCHAR) * static_cast<size_t>(length));
    p[length] = 0;
    g_expr_text_cursor += length + 1;
    return p;
}

ExprNode* expr_node_from_token(const ExprNode* record) {
    ExprNode* n = alloc_node();
    if (n == nullptr) {
        lex_raise(EXPR_ERR_NO_BLOCK);
        return nullptr;
    }
    *n = *record;
    n->right = nullptr;
    if (is_text_ref(record->child_flags) && record->left.text != nullptr) {
        WCHAR* copy = copy_text_with_end(record->left.text);
        if (copy == nullptr) {
            // Hand the node back: it is the last one taken.
            ExprPoolSlot& s = g_expr_pool.slots[g_expr_pool.current];
            if (s.used > 0) --s.used;
            return nullptr;
        }
        n->left.text = copy;
    }
    return n;
}

int expr_keep_text(ExprNode* record) {
    if (!is_text_ref(record->child_flags) || record->left.text == nullptr) return 1;
    std::int32_t len = static_cast<std::int32_t>(std::char_traits<WCHAR>::length(record->left.text));
    WCHAR* copy = expr_pool_copy_text(record->left.text, len);
    if (copy == nullptr) return 0;
    record->left.text = copy;
    return 1;
}

int expr_merge_string_node(ExprNode* current, ExprNode* following) {
    const WCHAR* a = is_text_ref(current->child_flags) ? current->left.text : nullptr;
    const WCHAR* b = is_text_ref(following->child_flags) ? following->left.text : nullptr;
    std::u16string joined = a != nullptr ? std::u16string(a) : std::u16string();
    if (!joined.empty() && joined.back() == u'"') joined.pop_back();
    if (b != nullptr) {
        std::u16string tail(b);
        std::size_t skip = 0;
        if (!tail.empty() && tail[0] == u'L') skip = 1;
        if (tail.size() > skip && tail[skip] == u'"') ++skip;
        joined.append(tail, skip, std::u16string::npos);
    }
    WCHAR* copy = expr_pool_copy_text(joined.data(), static_cast<std::int32_t>(joined.size()));
    if (copy == nullptr) return 0;
    current->left.text = copy;
    if (!is_text_ref(current->child_flags)) current->child_flags = 2;
    current->last_covered = following->last_covered;
    current->merged += 1;
    if (g_expr_release_node_hook != nullptr) g_expr_release_node_hook(following);
    return 1;
}
