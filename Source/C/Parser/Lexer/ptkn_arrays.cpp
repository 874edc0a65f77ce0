#include "ptkn_arrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "err_record.h"
#include "lex_errors.h"
#include "lex_hooks.h"
#include "par_state_words.h"

ParserToken** g_parser_tokens = nullptr;
std::int32_t g_parser_token_count = 0;
std::int32_t g_parser_token_capacity = 0;

CommentRecord* g_comments = nullptr;
std::int32_t g_comment_count = 0;
// Leading comment records that may hold data: every record is written at an
// index below the count, and the count only grows through
// lex_grow_comments, so a reset clears this many instead of the whole array.
static std::int32_t g_comment_dirty = 0;
std::int32_t g_comment_capacity = 0;
std::int32_t g_comment_cursor = 0;

std::int32_t* g_open_comments = nullptr;
std::int32_t g_open_comment_count = 0;
std::int32_t g_open_comment_capacity = 0;

TokenTextPool g_token_pool = {{}, -1, 0};

std::uint16_t g_lex_token_limit_on = 0;
std::int32_t g_lex_token_limit = 0;

void lex_raise(int id) { err_fail(id, ERR_SEV_FAIL, 0); }

namespace {

void template_token(ParserToken* t) {
    std::memset(t, 0, sizeof(ParserToken));
    t->db_file = -1;
    t->db_token = -1;
}

// Adds one block of PTKN_BLOCK cleared records and PTKN_BLOCK pointers.
bool add_block() {
    std::int64_t cap = static_cast<std::int64_t>(g_parser_token_capacity) + PTKN_BLOCK;
    if (cap * static_cast<std::int64_t>(sizeof(ParserToken*)) >= (std::int64_t{1} << 31)) return false;
    auto* block = static_cast<ParserToken*>(std::malloc(sizeof(ParserToken) * PTKN_BLOCK));
    if (block == nullptr) return false;
    auto** ptrs = static_cast<ParserToken**>(std::realloc(g_parser_tokens, sizeof(ParserToken*) * static_cast<size_t>(cap)));
    if (ptrs == nullptr) {
        std::free(block);
        return false;
    }
    for (int i = 0; i < PTKN_BLOCK; ++i) {
        template_token(&block[i]);
        ptrs[g_parser_token_capacity + i] = &block[i];
    }
    g_parser_tokens = ptrs;
    g_parser_token_capacity = static_cast<std::int32_t>(cap);
    return true;
}

// Blocks are taken in order, so the first one without a buffer ends the
// blocks in use: the ones after it were never taken or are already free.
void free_pool_blocks(int from) {
    for (int i = from; i < POOL_MAX_BLOCKS; ++i) {
        TokenPoolBlock& b = g_token_pool.blocks[i];
        if (b.buffer == nullptr && b.capacity == 0 && b.used == 0) break;
        std::free(b.buffer);
        b = {nullptr, 0, 0, -1};
    }
}

bool new_pool_block(int index) {
    auto* b = static_cast<WCHAR*>(std::malloc(sizeof(WCHAR) * POOL_BLOCK_START));
    if (b == nullptr) return false;
    g_token_pool.blocks[index] = {b, POOL_BLOCK_START, 0, -1};
    return true;
}

// Grows the current block so that `n` more characters fit; false when it
// cannot grow below the limit (no error) or memory fails (`*failed`).
bool grow_current_block(std::int32_t n, bool* failed) {
    TokenPoolBlock& b = g_token_pool.blocks[g_token_pool.current];
    std::int32_t k = n < POOL_GROW_STEP ? 1 : n / POOL_GROW_STEP + 1;
    std::int64_t cap = static_cast<std::int64_t>(b.capacity) + static_cast<std::int64_t>(POOL_GROW_STEP) * k;
    if (cap >= POOL_BLOCK_LIMIT) return false;
    auto* nb = static_cast<WCHAR*>(std::malloc(sizeof(WCHAR) * static_cast<size_t>(cap)));
    if (nb == nullptr) {
        *failed = true;
        return false;
    }
    std::memcpy(nb, b.buffer, sizeof(WCHAR) * static_cast<size_t>(b.used));
    // Re-point the texts of the block's tokens before the old block goes.
    const WCHAR* lo = b.buffer;
    const WCHAR* hi = b.buffer + b.capacity;
    std::int32_t first = g_token_pool.first_token < 0 ? 0 : g_token_pool.first_token;
    for (std::int32_t i = first; i < g_parser_token_count; ++i) {
        ParserToken* t = g_parser_tokens[i];
        if (t->text != nullptr && std::less_equal<const WCHAR*>()(lo, t->text) && std::less<const WCHAR*>()(t->text, hi))
            t->text = nb + (t->text - lo);
    }
    std::free(b.buffer);
    b.buffer = nb;
    b.capacity = static_cast<std::int32_t>(cap);
    return true;
}

}  // namespace

void ptkn_to_template(ParserToken* t) { template_token(t); }

int ptkn_create_arrays() {
    if (g_parser_tokens == nullptr) {
        g_parser_token_capacity = 0;
        g_parser_token_count = 0;
        if (!add_block()) {
            lex_raise(LEX_ERR_INIT_ARRAYS);
            return 0;
        }
    }
    if (g_comments == nullptr) {
        g_comments = static_cast<CommentRecord*>(std::calloc(CMNT_START, sizeof(CommentRecord)));
        if (g_comments == nullptr) {
            lex_raise(LEX_ERR_INIT_ARRAYS);
            return 0;
        }
        g_comment_capacity = CMNT_START;
        g_comment_count = 0;
        g_comment_cursor = 0;
        g_comment_dirty = 0;
    }
    if (g_open_comments == nullptr) {
        g_open_comments = static_cast<std::int32_t*>(std::calloc(CMNT_STACK_START, sizeof(std::int32_t)));
        if (g_open_comments == nullptr) {
            lex_raise(LEX_ERR_INIT_STACK);
            return 0;
        }
        g_open_comment_capacity = CMNT_STACK_START;
        g_open_comment_count = 0;
    }
    if (g_token_pool.current < 0) {
        for (auto& b : g_token_pool.blocks) b = {nullptr, 0, 0, -1};
        if (!new_pool_block(0)) {
            lex_raise(LEX_ERR_INIT_POOL);
            return 0;
        }
        g_token_pool.current = 0;
        g_token_pool.first_token = 0;
    }
    return 1;
}

void ptkn_free_arrays() {
    std::free(g_comments);
    g_comments = nullptr;
    g_comment_count = g_comment_capacity = g_comment_cursor = 0;
    g_comment_dirty = 0;
    std::free(g_open_comments);
    g_open_comments = nullptr;
    g_open_comment_count = g_open_comment_capacity = 0;
    free_pool_blocks(0);
    g_token_pool.current = -1;
    g_token_pool.first_token = 0;
    for (std::int32_t i = 0; i < g_parser_token_capacity; i += PTKN_BLOCK) std::free(g_parser_tokens[i]);
    std::free(g_parser_tokens);
    g_parser_tokens = nullptr;
    g_parser_token_count = g_parser_token_capacity = 0;
}

int lex_grow_token_array() {
    if (!add_block()) {
        lex_raise(LEX_ERR_TOKEN_ARRAY_SIZE);
        return 0;
    }
    return 1;
}

int lex_shrink_token_array() {
    if (g_parser_tokens == nullptr) return 1;
    for (std::int32_t i = PTKN_BLOCK; i < g_parser_token_capacity; i += PTKN_BLOCK) std::free(g_parser_tokens[i]);
    if (g_parser_token_capacity > PTKN_BLOCK) {
        auto** p = static_cast<ParserToken**>(std::realloc(g_parser_tokens, sizeof(ParserToken*) * PTKN_BLOCK));
        // A failed shrink keeps the larger block; only the count matters.
        if (p != nullptr) g_parser_tokens = p;
        g_parser_token_capacity = PTKN_BLOCK;
    }
    g_parser_token_count = 0;
    return 1;
}

namespace {
void reset_tokens(bool quiet) {
    if (g_parser_tokens == nullptr) return;
    std::int32_t n = g_parser_token_count;
    if (n > g_parser_token_capacity) n = g_parser_token_capacity;
    bool keep_records = quiet && (g_construction_mode & CM_KEEP_TOKENS) != 0;
    if (!keep_records)
        for (std::int32_t i = 0; i < n; ++i) template_token(g_parser_tokens[i]);
    if (g_token_pool.current >= 0) {
        free_pool_blocks(1);
        g_token_pool.blocks[0].used = 0;
        g_token_pool.current = 0;
    }
    g_token_pool.first_token = 0;
    if (g_parser_token_capacity > PTKN_BLOCK) lex_shrink_token_array();
    g_parser_token_count = 0;
    if (lex_hooks().on_reset_tokens != nullptr) lex_hooks().on_reset_tokens(quiet ? 1 : 0);
}
}  // namespace

void lex_reset_tokens() { reset_tokens(false); }
void lex_reset_tokens_quiet() { reset_tokens(true); }

ParserToken* ptkn_take_record(int grow_error) {
    if (g_parser_token_count >= g_parser_token_capacity) {
        if (!add_block()) {
            lex_raise(LEX_ERR_TOKEN_ARRAY_SIZE);
            lex_raise(grow_error);
            return nullptr;
        }
    }
    return g_parser_tokens[g_parser_token_count++];
}

namespace {

// lex_pool_alloc when the current block has no room: grows it or starts the
// next one.
[[gnu::noinline]] WCHAR* pool_alloc_grow(std::int32_t n) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        TokenPoolBlock& b = g_token_pool.blocks[g_token_pool.current];
        if (b.used + n < b.capacity) {
            WCHAR* p = b.buffer + b.used;
            b.used += n;
            return p;
        }
        bool failed = false;
        if (grow_current_block(n, &failed)) {
            TokenPoolBlock& g = g_token_pool.blocks[g_token_pool.current];
            if (g.used + n < g.capacity) {
                WCHAR* p = g.buffer + g.used;
                g.used += n;
                return p;
            }
        }
        if (failed) {
            lex_raise(LEX_ERR_POOL_BLOCK);
            return nullptr;
        }
        if (attempt == 1) break;
        // The block cannot grow: start the next one.
        int next = g_token_pool.current + 1;
        if (next >= POOL_MAX_BLOCKS) {
            lex_raise(LEX_ERR_POOL_FULL);
            return nullptr;
        }
        if (!new_pool_block(next)) {
            lex_raise(LEX_ERR_POOL_NEW_BLOCK);
            return nullptr;
        }
        g_token_pool.current = next;
        g_token_pool.first_token = g_parser_token_count > 0 ? g_parser_token_count - 1 : 0;
    }
    return nullptr;
}

}  // namespace

WCHAR* lex_pool_alloc(std::int32_t n) {
    if (n <= 0 || g_token_pool.current < 0) return nullptr;
    TokenPoolBlock& b = g_token_pool.blocks[g_token_pool.current];
    if (b.used + n < b.capacity) {
        WCHAR* p = b.buffer + b.used;
        b.used += n;
        return p;
    }
    return pool_alloc_grow(n);
}

WCHAR* ptkn_pool_copy(const WCHAR* text, std::int32_t length) {
    WCHAR* p = lex_pool_alloc(length + 1);
    if (p == nullptr) {
        lex_raise(LEX_ERR_NO_TOKEN_TEXT);
        return nullptr;
    }
    if (length > 0) std::memcpy(p, text, sizeof(WCHAR) * static_cast<size_t>(length));
    p[length] = 0;
    return p;
}

int lex_reset_comment_array() {
    if (g_comments == nullptr || g_comment_capacity > CMNT_START) {
        auto* p = static_cast<CommentRecord*>(std::calloc(CMNT_START, sizeof(CommentRecord)));
        if (p == nullptr) return 0;
        std::free(g_comments);
        g_comments = p;
        g_comment_capacity = CMNT_START;
    } else {
        std::int32_t n = std::min(g_comment_dirty, g_comment_capacity);
        if (n > 0) std::memset(g_comments, 0, sizeof(CommentRecord) * static_cast<size_t>(n));
    }
    g_comment_dirty = 0;
    g_comment_count = 0;
    return 1;
}

int lex_reset_comments() {
    if (!lex_reset_comment_array()) {
        lex_raise(LEX_ERR_COMMENT);
        return 0;
    }
    g_comment_cursor = 0;
    if (g_open_comment_capacity > CMNT_STACK_START || g_open_comments == nullptr) {
        auto* p = static_cast<std::int32_t*>(std::calloc(CMNT_STACK_START, sizeof(std::int32_t)));
        if (p == nullptr) {
            lex_raise(0);
        } else {
            std::free(g_open_comments);
            g_open_comments = p;
            g_open_comment_capacity = CMNT_STACK_START;
        }
    }
    g_open_comment_count = 0;
    return 1;
}

int lex_grow_comments(std::int32_t n) {
    if (g_comments == nullptr && !lex_reset_comment_array()) {
        lex_raise(LEX_ERR_COMMENT);
        return 0;
    }
    g_comment_dirty = std::max(g_comment_dirty, g_comment_count + n + 1);
    if (g_comment_count + n + 1 < g_comment_capacity) return 1;
    std::int64_t cap = static_cast<std::int64_t>(g_comment_capacity) + g_comment_capacity * 15 / 100 + 1000;
    while (g_comment_count + n + 1 >= cap) cap += cap * 15 / 100 + 1000;
    if (cap * static_cast<std::int64_t>(sizeof(CommentRecord)) >= (std::int64_t{1} << 31)) {
        lex_raise(LEX_ERR_COMMENT);
        return 0;
    }
    auto* p = static_cast<CommentRecord*>(std::realloc(g_comments, sizeof(CommentRecord) * static_cast<size_t>(cap)));
    if (p == nullptr) {
        lex_raise(LEX_ERR_COMMENT);
        return 0;
    }
    std::memset(p + g_comment_capacity, 0, sizeof(CommentRecord) * static_cast<size_t>(cap - g_comment_capacity));
    g_comments = p;
    g_comment_capacity = static_cast<std::int32_t>(cap);
    return 1;
}

int lex_grow_comment_stack() {
    std::int32_t cap = g_open_comment_capacity + g_open_comment_capacity * 15 / 100 + 25;
    auto* p = static_cast<std::int32_t*>(std::realloc(g_open_comments, sizeof(std::int32_t) * static_cast<size_t>(cap)));
    if (p == nullptr) {
        lex_raise(LEX_ERR_COMMENT_STACK);
        return 0;
    }
    g_open_comments = p;
    g_open_comment_capacity = cap;
    return 1;
}

std::int32_t lex_last_real_token() {
    std::int32_t i = g_parser_token_count - 1;
    while (i > 0) {
        std::uint16_t m = g_parser_tokens[i]->marker;
        if (m != 1 && m != 2 && m != 4 && m != 8 && m != 16) return i;
        --i;
    }
    return 0;
}

std::int32_t ptkn_comment_prev_token() {
    if (g_parser_token_count <= 0) return -1;
    std::uint16_t m = g_parser_tokens[g_parser_token_count - 1]->marker;
    if (m == 1 || m == 2 || m == 8 || m == 16) return lex_last_real_token();
    return g_parser_token_count - 1;
}

std::int32_t lex_expansion_end_index(std::int32_t index) {
    std::int32_t last = g_parser_token_count - 1;
    if (index < 0 || index > last) return last < 0 ? 0 : last;
    std::uint16_t m = g_parser_tokens[index]->marker;
    if (m == 252 || m == 249) return index;
    std::uint16_t closer = (m == 254) ? 253 : 250;
    for (std::int32_t i = index + 1; i <= last; ++i)
        if (g_parser_tokens[i]->marker == closer) return i;
    return last;
}

std::int32_t lex_skip_hidden_tokens(std::int32_t index) {
    std::int32_t i = index < 0 ? 0 : index;
    while (i < g_parser_token_count && (g_parser_tokens[i]->flags & PTKN_HIDDEN) != 0) ++i;
    return i;
}
