#include "cwa_work_areas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "err_record.h"
#include "expr_pool.h"

ConstructionState g_construction_state = {};
WideBuffer g_line_compose[2];
WideBuffer g_line_text_pool[2];
WideBuffer g_concat_buffers[2];
CondEntityList g_cond_entity_list = {};
IntArray g_shared_int_array;
TempTokenList g_temp_token_lists[CWA_TEMP_LISTS] = {};
ChainWorkList g_chain_work_lists[CWA_CHAIN_LISTS] = {};
GuardPairList g_guard_pairs = {};
ScratchPosition* g_scratch_positions = nullptr;
FormatSlotTable g_format_slots = {nullptr, -1, 0};
FormatTable g_format_table_a = {};
FormatTable g_format_table_b = {};
WideBuffer g_format_text;
LineIntListTable g_line_lists = {};
TokenRecord g_member_work_tokens[CWA_MEMBER_TOKENS + 1] = {};
TypeChainEntry g_work_type_chain[CWA_WORK_CHAIN + 1] = {};

namespace {
// One past the highest work-chain slot that may hold data; the slots from it
// to the end are zero.
int g_work_chain_dirty_end = CWA_WORK_CHAIN + 1;
}  // namespace

void cwa_note_work_chain_slot(int index) {
    if (index + 1 > g_work_chain_dirty_end) g_work_chain_dirty_end = index + 1;
}

void cwa_clear_work_chain_from(int start) {
    if (start < 0) start = 0;
    if (g_work_chain_dirty_end <= start) return;
    std::memset(&g_work_type_chain[start], 0,
                sizeof(TypeChainEntry) * static_cast<std::size_t>(g_work_chain_dirty_end - start));
    g_work_chain_dirty_end = start;
}

namespace {

// Storage modes of a parse node's text.
constexpr std::uint16_t kModeFirst = 4;
constexpr std::uint16_t kModeSecond = 2;
constexpr std::uint16_t kModeHeap = 32;

constexpr int kFormatSlotBytes = 18;
constexpr int kFormatTableABytes = 60;
constexpr int kFormatTableBBytes = 70;
constexpr int kFormatTextDefault = 512;

void fail(int error_id) { err_fail(error_id, ERR_SEV_FAIL, 0); }


std::int16_t pool_borrow_hook(WideBuffer* buf) { return db_borrow_line_text_buffer(buf) ? 1 : 0; }

// A pooled temporary list's token array and text area at their initial sizes.
bool init_temp_list(TempTokenList* list, int slot) {
    db_init_temp_token_list(list);
    if (err_raised()) return false;
    db_init_temp_text_pool(list);
    if (err_raised()) return false;
    list->pool_slot = static_cast<std::int16_t>(slot);
    return true;
}

void empty_tokens(TempTokenList* list, int n) {
    for (int i = 0; i < n; ++i) {
        TokenRecord& t = list->tokens[i];
        if ((t.flags & TKF_OWNS_NAME) != 0 && t.name != nullptr) {
            // A name inside the list's own text area is not a block of its own.
            bool in_area = list->text_start != nullptr && t.name >= list->text_start && t.name < list->text_limit;
            if (!in_area) db_free(t.name);
        }
        t = TokenRecord{};
    }
}

bool alloc_wide(WideBuffer* buffer, int capacity) {
    *buffer = WideBuffer{};
    return wbuf_init(buffer, capacity) == 1;
}

}  // namespace

CwaHooks& cwa_hooks() {
    static CwaHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Everything at once
// ---------------------------------------------------------------------------

void db_init_work_buffers() {
    g_construction_state = ConstructionState{};
    db_alloc_line_buffer(&g_line_compose[0]);
    if (err_raised()) return;
    db_alloc_line_buffer(&g_line_compose[1]);
    if (err_raised()) return;
    db_alloc_format_slots();
    if (err_raised()) return;
    db_alloc_line_text_pool();
    if (err_raised()) return;
    db_alloc_concat_buffers();
    if (err_raised()) return;
    g_cond_entity_list.count = 0;
    db_alloc_format_table_a();
    if (err_raised()) return;
    db_alloc_format_table_b();
    if (err_raised()) return;
    if (cwa_hooks().nametab_alloc_all != nullptr) {
        cwa_hooks().nametab_alloc_all();
        if (err_raised()) return;
    }
    db_alloc_temp_token_lists();
    if (err_raised()) return;
    g_shared_int_array = IntArray{};
    if (intarr_init_n(&g_shared_int_array, CWA_SHARED_INT_SIZE) == 0) {
        if (!err_raised()) fail(0);
        return;
    }
    db_alloc_pair_list();
    if (err_raised()) return;
    if (cwa_hooks().format_text_alloc != nullptr) {
        cwa_hooks().format_text_alloc(&g_format_text);
    } else if (!alloc_wide(&g_format_text, kFormatTextDefault)) {
        fail(0);
    }
    if (err_raised()) return;
    for (TokenRecord& t : g_member_work_tokens) t = TokenRecord{};
    for (TypeChainEntry& e : g_work_type_chain) e = TypeChainEntry{};
    // The last three are not looked at: their users fall back to the heap.
    db_alloc_line_lists();
    db_alloc_chain_work_lists();
    db_alloc_scratch();
    wbuf_pool_hooks().borrow = pool_borrow_hook;
    wbuf_pool_hooks().give_back = db_return_line_text_buffer;
    // Parse nodes give their lent concatenation buffers back when released.
    g_expr_release_node_hook = ast_release_parse_node;
}

void db_free_work_buffers() {
    if (wbuf_pool_hooks().borrow == pool_borrow_hook) wbuf_pool_hooks() = WbufPoolHooks{};
    if (g_expr_release_node_hook == ast_release_parse_node) g_expr_release_node_hook = nullptr;
    db_free_line_buffer(&g_line_compose[0]);
    db_free_line_buffer(&g_line_compose[1]);
    db_free_format_slots();
    db_free_line_text_pool();
    db_free_concat_buffers();
    db_free(g_format_table_a.bytes);
    g_format_table_a = FormatTable{};
    db_free(g_format_table_b.bytes);
    g_format_table_b = FormatTable{};
    if (cwa_hooks().nametab_free_tables != nullptr) cwa_hooks().nametab_free_tables();
    db_free_temp_token_lists();
    intarr_free(&g_shared_int_array);
    g_shared_int_array = IntArray{};
    db_free_pair_list();
    wbuf_free(&g_format_text);
    g_format_text = WideBuffer{};
    for (int i = 0; i < g_line_lists.allocated && g_line_lists.lists != nullptr; ++i)
        db_free(g_line_lists.lists[i].items);
    db_free(g_line_lists.lists);
    g_line_lists = LineIntListTable{};
    db_free_chain_work_lists();
    db_free_scratch();
    g_cond_entity_list.count = 0;
    g_construction_state = ConstructionState{};
}

// ---------------------------------------------------------------------------
// Line composition buffers
// ---------------------------------------------------------------------------

void db_alloc_line_buffer(WideBuffer* buffer) {
    if (!alloc_wide(buffer, CWA_LINE_BUFFER_SIZE)) {
        fail(CWA_ERR_LINE_BUFFER);
        return;
    }
    for (int i = 0; i < CWA_LINE_BUFFER_SIZE; ++i) buffer->text[i] = u' ';
    buffer->length = 0;
}

void db_free_line_buffer(WideBuffer* buffer) {
    wbuf_free(buffer);
    *buffer = WideBuffer{};
}

void db_blank_line_buffer() {
    WideBuffer& b = g_line_compose[1];
    if (b.text != nullptr)
        for (int i = 0; i < b.length && i < b.capacity; ++i) b.text[i] = u' ';
    b.length = 0;
}

void db_reset_line_buffer() {
    if (g_line_compose[1].capacity > CWA_LINE_BUFFER_SIZE) db_shrink_line_buffer(&g_line_compose[1]);
    db_blank_line_buffer();
}

void db_shrink_line_buffer(WideBuffer* buffer) {
    if (buffer->capacity <= CWA_LINE_BUFFER_SIZE) return;
    wbuf_free(buffer);
    db_alloc_line_buffer(buffer);
}

// ---------------------------------------------------------------------------
// Line-text pool
// ---------------------------------------------------------------------------

void db_alloc_line_text_pool() {
    for (int i = 0; i < 2; ++i) {
        if (!alloc_wide(&g_line_text_pool[i], CWA_LINE_TEXT_SIZE)) {
            fail(0);
            return;
        }
        g_line_text_pool[i].pool_slot = 0;
    }
}

void db_free_line_text_pool() {
    for (int i = 0; i < 2; ++i) {
        wbuf_free(&g_line_text_pool[i]);
        g_line_text_pool[i] = WideBuffer{};
        g_construction_state.line_text_in_use[i] = 0;
    }
}

bool db_borrow_line_text_buffer(WideBuffer* record) {
    for (int slot = 0; slot < 2; ++slot) {
        if (g_construction_state.line_text_in_use[slot] != 0 || g_line_text_pool[slot].text == nullptr) continue;
        *record = g_line_text_pool[slot];
        record->pool_slot = static_cast<std::int16_t>(slot);
        for (int i = 0; i < record->length; ++i) record->text[i] = 0;
        record->text[0] = 0;
        record->length = 0;
        g_construction_state.line_text_in_use[slot] = 1;
        return true;
    }
    return false;
}

void db_return_line_text_buffer(WideBuffer* record) {
    int slot = record->pool_slot;
    if (slot == -1) return;
    if (slot < 0 || slot > 1) {
        *record = WideBuffer{};
        return;
    }
    g_construction_state.line_text_in_use[slot] = 0;
    g_line_text_pool[slot] = *record;
    if (g_line_text_pool[slot].capacity > CWA_LINE_TEXT_SIZE) {
        g_line_text_pool[slot].pool_slot = -1;
        wbuf_free(&g_line_text_pool[slot]);
        if (!alloc_wide(&g_line_text_pool[slot], CWA_LINE_TEXT_SIZE)) fail(0);
    }
    g_line_text_pool[slot].length = 0;
    g_line_text_pool[slot].pool_slot = 0;
    *record = WideBuffer{};
}

// ---------------------------------------------------------------------------
// Concatenation buffers
// ---------------------------------------------------------------------------

void db_alloc_concat_buffers() {
    for (WideBuffer& b : g_concat_buffers)
        if (!alloc_wide(&b, CWA_LINE_TEXT_SIZE)) {
            fail(0);
            return;
        }
}

void db_free_concat_buffers() {
    for (WideBuffer& b : g_concat_buffers) {
        wbuf_free(&b);
        b = WideBuffer{};
    }
    g_construction_state.state &= ~(CWA_CONCAT_FIRST | CWA_CONCAT_SECOND);
}

void db_lend_concat_buffer(ExprNode* node, int length) {
    struct Choice {
        std::uint32_t bit;
        std::uint16_t mode;
        int index;
    };
    for (Choice c : {Choice{CWA_CONCAT_FIRST, kModeFirst, 0}, Choice{CWA_CONCAT_SECOND, kModeSecond, 1}}) {
        if ((g_construction_state.state & c.bit) != 0) continue;
        WideBuffer& b = g_concat_buffers[c.index];
        if (b.capacity < length && wbuf_reserve(&b, length) == 0) {
            fail(0);
            return;
        }
        node->left.text = b.text;
        node->child_flags = c.mode;
        g_construction_state.state |= c.bit;
        return;
    }
}

bool ast_concat_string_literal(ExprNode* node, const WCHAR* literal) {
    if (node == nullptr || literal == nullptr || node->left.text == nullptr) return false;
    int a = db_wcslen(node->left.text);
    int b = db_wcslen(literal);
    if (a < 1 || b < 1) return false;
    int need = a + b - 1;  // characters including the terminator
    std::uint16_t mode = node->child_flags;
    if (mode == kModeFirst || mode == kModeSecond) {
        WideBuffer& buf = g_concat_buffers[mode == kModeFirst ? 0 : 1];
        if (buf.capacity < need && wbuf_reserve(&buf, need) == 0) {
            fail(0);
            return false;
        }
        node->left.text = buf.text;
    } else if (mode == kModeHeap) {
        std::size_t old_bytes = sizeof(WCHAR) * static_cast<std::size_t>(a + 1);
        void* p = db_zrealloc(node->left.text, old_bytes, sizeof(WCHAR) * static_cast<std::size_t>(need));
        if (p == nullptr) {
            fail(0);
            return false;
        }
        node->left.text = static_cast<WCHAR*>(p);
    } else {
        return false;
    }
    // The literal without its opening quote replaces the closing quote.
    std::memcpy(node->left.text + a - 1, literal + 1, sizeof(WCHAR) * static_cast<std::size_t>(b));
    if (mode == kModeFirst || mode == kModeSecond) g_concat_buffers[mode == kModeFirst ? 0 : 1].length = need - 1;
    return true;
}

void ast_release_parse_node(ExprNode* node) {
    if (node == nullptr) return;
    std::uint16_t mode = node->child_flags;
    if (mode == kModeFirst || mode == kModeSecond) {
        int index = (mode == kModeFirst) ? 0 : 1;
        // The parser's own leaves use the same words for texts of their own:
        // only a node that holds the lent buffer gives it back.
        if (node->left.text == nullptr || node->left.text != g_concat_buffers[index].text) return;
        g_construction_state.state &= ~(index == 0 ? CWA_CONCAT_FIRST : CWA_CONCAT_SECOND);
        WideBuffer& b = g_concat_buffers[index];
        b.length = 0;
        node->left.text = nullptr;
        if (b.capacity > CWA_LINE_TEXT_SIZE) {
            wbuf_free(&b);
            if (!alloc_wide(&b, CWA_LINE_TEXT_SIZE)) fail(0);
        }
    } else if (mode == kModeHeap) {
        db_free(node->left.text);
        node->left.text = nullptr;
        node->child_flags = static_cast<std::uint16_t>(mode & ~kModeHeap);
    }
}

// ---------------------------------------------------------------------------
// Saved conditional-entity list
// ---------------------------------------------------------------------------

bool db_save_cond_list(std::int32_t* record) {
    std::memcpy(record, g_cond_entity_list.entries, sizeof(g_cond_entity_list.entries));
    record[CWA_COND_LIST_SIZE] = g_cond_entity_list.count;
    return true;
}

void db_restore_cond_list(const std::int32_t* record) {
    std::memcpy(g_cond_entity_list.entries, record, sizeof(g_cond_entity_list.entries));
    int count = record[CWA_COND_LIST_SIZE];
    g_cond_entity_list.count = (count < 0) ? 0 : (count > CWA_COND_LIST_SIZE ? CWA_COND_LIST_SIZE : count);
    g_construction_state.state |= CWA_COND_RESTORED;
}

bool db_cond_list_restored() { return (g_construction_state.state & CWA_COND_RESTORED) != 0; }

void db_clear_state_bit20() { g_construction_state.state &= ~CWA_COND_RESTORED; }

// ---------------------------------------------------------------------------
// Shared integer work array
// ---------------------------------------------------------------------------

void db_borrow_shared_int_array(IntArray* record) {
    if ((g_construction_state.state & CWA_SHARED_INT) == 0 && g_shared_int_array.items != nullptr) {
        g_shared_int_array.count = 0;
        *record = g_shared_int_array;
        record->reserved = 1;
        g_construction_state.state |= CWA_SHARED_INT;
        return;
    }
    *record = IntArray{};
    if (intarr_init_n(record, CWA_SHARED_INT_SIZE) == 0 && !err_raised()) fail(0);
    record->reserved = 0;
}

void db_release_shared_int_array(IntArray* record) {
    if (record->reserved == 1 && (g_construction_state.state & CWA_SHARED_INT) != 0) {
        g_shared_int_array = *record;
        g_shared_int_array.reserved = 0;
        g_construction_state.state &= ~CWA_SHARED_INT;
        if (g_shared_int_array.capacity >= 2 * CWA_SHARED_INT_SIZE + 1) {
            intarr_free(&g_shared_int_array);
            if (intarr_init_n(&g_shared_int_array, CWA_SHARED_INT_SIZE) == 0 && !err_raised()) fail(0);
        }
        *record = IntArray{};
        return;
    }
    intarr_free(record);
    record->reserved = 0;
}

// ---------------------------------------------------------------------------
// Temporary token lists
// ---------------------------------------------------------------------------

void db_alloc_temp_token_lists() {
    for (int slot = 0; slot < CWA_TEMP_LISTS; ++slot) {
        if (!init_temp_list(&g_temp_token_lists[slot], slot)) return;
        g_construction_state.temp_list_in_use[slot] = 0;
    }
}

void db_free_temp_token_lists() {
    for (int slot = 0; slot < CWA_TEMP_LISTS; ++slot) {
        TempTokenList& list = g_temp_token_lists[slot];
        if (list.tokens != nullptr) empty_tokens(&list, list.count);
        db_free_temp_token_list(&list);
        g_construction_state.temp_list_in_use[slot] = 0;
    }
}

void db_borrow_temp_token_list(TempTokenList** out, int capacity) {
    for (int slot = 0; slot < CWA_TEMP_LISTS; ++slot) {
        TempTokenList& list = g_temp_token_lists[slot];
        if (g_construction_state.temp_list_in_use[slot] != 0 || list.tokens == nullptr || list.capacity < capacity)
            continue;
        list.pool_slot = static_cast<std::int16_t>(slot);
        list.count = 0;
        g_construction_state.temp_list_in_use[slot] = 1;
        *out = &list;
        return;
    }
    auto* list = static_cast<TempTokenList*>(db_zalloc(sizeof(TempTokenList)));
    if (list == nullptr) {
        *out = nullptr;
        fail(0);
        return;
    }
    if (capacity > 0) {
        list->tokens =
            static_cast<TokenRecord*>(db_zalloc(sizeof(TokenRecord) * (static_cast<std::size_t>(capacity) + 1)));
        if (list->tokens == nullptr) {
            db_free(list);
            *out = nullptr;
            fail(0);
            return;
        }
    }
    list->count = 0;
    list->capacity = capacity;
    list->pool_slot = -1;
    *out = list;
}

bool db_temp_token_list_is_pooled(const TempTokenList* list) { return list != nullptr && list->pool_slot != -1; }

void db_release_temp_token_list(TempTokenList** list) {
    TempTokenList* l = *list;
    if (l == nullptr) return;
    if (l->pool_slot != -1) {
        db_return_temp_token_list(l);
        *list = nullptr;
        return;
    }
    if (l->tokens != nullptr) empty_tokens(l, l->count);
    db_free(l->tokens);
    db_free(l->text_start);
    db_free(l);
    *list = nullptr;
}

bool db_return_temp_token_list(TempTokenList* list) {
    int slot = list->pool_slot;
    if (slot < 0 || slot >= CWA_TEMP_LISTS) return false;
    g_construction_state.temp_list_in_use[slot] = 0;
    TempTokenList& pooled = g_temp_token_lists[slot];
    if (&pooled != list) pooled = *list;
    if (pooled.tokens != nullptr) empty_tokens(&pooled, pooled.count);
    pooled.count = 0;
    if (pooled.capacity > CWA_TEMP_TOKENS) {
        db_free(pooled.tokens);
        pooled.tokens = nullptr;
        pooled.capacity = 0;
        db_init_temp_token_list(&pooled);
    }
    std::size_t text_bytes =
        (pooled.text_start == nullptr) ? 0 : sizeof(WCHAR) * static_cast<std::size_t>(pooled.text_limit - pooled.text_start);
    if (text_bytes > 2001) {
        db_free(pooled.text_start);
        pooled.text_start = pooled.text_end = pooled.text_limit = nullptr;
        db_init_temp_text_pool(&pooled);
    }
    if (pooled.text_start != nullptr) {
        pooled.text_end = pooled.text_start;
        pooled.text_limit = pooled.text_start + CWA_TEMP_TEXT;
    }
    pooled.pool_slot = static_cast<std::int16_t>(slot);
    return !err_raised();
}

// ---------------------------------------------------------------------------
// Chain work lists
// ---------------------------------------------------------------------------

void db_alloc_chain_work_list(ChainWorkList* list) {
    list->entries =
        static_cast<TypeChainEntry*>(db_zalloc(sizeof(TypeChainEntry) * (static_cast<std::size_t>(CWA_CHAIN_SIZE) + 1)));
    list->count = 0;
    list->pool_slot = -1;
    if (list->entries == nullptr) {
        list->capacity = 0;
        fail(0);
        return;
    }
    list->capacity = CWA_CHAIN_SIZE;
}

void db_alloc_chain_work_lists() {
    for (int slot = 0; slot < CWA_CHAIN_LISTS; ++slot) {
        db_alloc_chain_work_list(&g_chain_work_lists[slot]);
        g_chain_work_lists[slot].pool_slot = static_cast<std::int16_t>(slot);
        g_construction_state.chain_list_in_use[slot] = 0;
    }
}

void db_free_chain_work_lists() {
    for (int slot = 0; slot < CWA_CHAIN_LISTS; ++slot) {
        db_free(g_chain_work_lists[slot].entries);
        g_chain_work_lists[slot] = ChainWorkList{nullptr, 0, 0, -1};
        g_construction_state.chain_list_in_use[slot] = 0;
    }
}

void db_borrow_chain_work_list(ChainWorkList* list) {
    for (int slot = 0; slot < CWA_CHAIN_LISTS; ++slot) {
        if (g_construction_state.chain_list_in_use[slot] != 0 || g_chain_work_lists[slot].entries == nullptr)
            continue;
        *list = g_chain_work_lists[slot];
        list->pool_slot = static_cast<std::int16_t>(slot);
        list->count = 0;
        g_construction_state.chain_list_in_use[slot] = 1;
        return;
    }
    db_alloc_chain_work_list(list);
}

bool db_chain_work_list_is_pooled(const ChainWorkList* list) { return list->pool_slot != -1; }

void db_return_chain_work_list(ChainWorkList* list) {
    int slot = list->pool_slot;
    if (slot < 0 || slot >= CWA_CHAIN_LISTS) return;
    g_construction_state.chain_list_in_use[slot] = 0;
    g_chain_work_lists[slot] = *list;
    g_chain_work_lists[slot].count = 0;
}

void db_release_chain_work_list(ChainWorkList* list) {
    if (list->pool_slot != -1) {
        db_return_chain_work_list(list);
    } else {
        db_free(list->entries);
    }
    *list = ChainWorkList{nullptr, 0, 0, -1};
}

// ---------------------------------------------------------------------------
// Macro-expansion guard list
// ---------------------------------------------------------------------------

void db_alloc_pair_list() {
    g_guard_pairs.pairs =
        static_cast<GuardPair*>(db_zalloc(sizeof(GuardPair) * (static_cast<std::size_t>(CWA_PAIR_SIZE) + 1)));
    g_guard_pairs.count = 0;
    if (g_guard_pairs.pairs == nullptr) {
        g_guard_pairs.capacity = 0;
        fail(0);
        return;
    }
    g_guard_pairs.capacity = CWA_PAIR_SIZE;
}

void db_free_pair_list() {
    db_free(g_guard_pairs.pairs);
    g_guard_pairs = GuardPairList{};
}

void db_clear_pair_list() {
    if (g_guard_pairs.pairs != nullptr && g_guard_pairs.count > 0)
        std::memset(g_guard_pairs.pairs, 0, sizeof(GuardPair) * static_cast<std::size_t>(g_guard_pairs.count));
    g_guard_pairs.count = 0;
}

void db_grow_pair_list() {
    int cap = g_guard_pairs.capacity + 10;
    void* p = db_zrealloc(g_guard_pairs.pairs, sizeof(GuardPair) * (static_cast<std::size_t>(g_guard_pairs.capacity) + 1),
                          sizeof(GuardPair) * (static_cast<std::size_t>(cap) + 1));
    if (p == nullptr) {
        fail(0);
        return;
    }
    g_guard_pairs.pairs = static_cast<GuardPair*>(p);
    g_guard_pairs.capacity = cap;
}

void db_reset_pair_list() {
    if (g_guard_pairs.capacity > CWA_PAIR_SIZE) {
        db_free_pair_list();
        db_alloc_pair_list();
    }
    g_guard_pairs.count = 0;
}

// ---------------------------------------------------------------------------
// Shared scratch array
// ---------------------------------------------------------------------------

void db_alloc_scratch() {
    g_scratch_positions = static_cast<ScratchPosition*>(
        db_zalloc(sizeof(ScratchPosition) * (static_cast<std::size_t>(CWA_SCRATCH_SIZE) + 1)));
    if (g_scratch_positions == nullptr) fail(0);
}

void db_free_scratch() {
    db_free(g_scratch_positions);
    g_scratch_positions = nullptr;
    g_construction_state.state &= ~CWA_SCRATCH;
}

namespace {

// Arrays lent while the shared one was out: their release frees them, even
// when the shared array is still lent.
std::vector<ScratchPosition*> g_private_scratch;

}  // namespace

void db_borrow_scratch(ScratchPosition** out, int* capacity) {
    if ((g_construction_state.state & CWA_SCRATCH) == 0 && g_scratch_positions != nullptr) {
        g_construction_state.state |= CWA_SCRATCH;
        *out = g_scratch_positions;
        *capacity = CWA_SCRATCH_SIZE;
        return;
    }
    *out = static_cast<ScratchPosition*>(
        db_zalloc(sizeof(ScratchPosition) * (static_cast<std::size_t>(CWA_SCRATCH_SIZE) + 1)));
    if (*out == nullptr) {
        fail(0);
        return;
    }
    try {
        g_private_scratch.push_back(*out);
    } catch (...) {
        db_free(*out);
        *out = nullptr;
        fail(0);
    }
}

bool db_release_scratch(ScratchPosition* array) {
    bool was_lent = (g_construction_state.state & CWA_SCRATCH) != 0;
    auto own = std::find(g_private_scratch.begin(), g_private_scratch.end(), array);
    if (own != g_private_scratch.end()) {
        g_private_scratch.erase(own);
        db_free(array);
        return was_lent;
    }
    if (was_lent) {
        // The borrower may have grown (re-allocated) the shared array: the
        // one it gives back is the shared array from now on.
        g_scratch_positions = array;
        g_construction_state.state &= ~CWA_SCRATCH;
    } else {
        db_free(array);
    }
    return was_lent;
}

// ---------------------------------------------------------------------------
// Formatter tables
// ---------------------------------------------------------------------------

void db_alloc_format_slots() {
    static_assert(sizeof(FormatSlot) >= kFormatSlotBytes, "slot record");
    g_format_slots.slots =
        static_cast<FormatSlot*>(db_zalloc(sizeof(FormatSlot) * (static_cast<std::size_t>(CWA_FORMAT_SLOTS) + 1)));
    if (g_format_slots.slots == nullptr) {
        fail(CWA_ERR_FORMAT_SLOTS);
        return;
    }
    g_format_slots.capacity = CWA_FORMAT_SLOTS;
    db_reset_format_slots();
}

void db_reset_format_slots() {
    if (g_format_slots.slots != nullptr)
        for (int i = 0; i < CWA_FORMAT_SLOTS; ++i) g_format_slots.slots[i] = CWA_EMPTY_FORMAT_SLOT;
    g_format_slots.last_used = -1;
}

void db_free_format_slots() {
    db_free(g_format_slots.slots);
    g_format_slots = FormatSlotTable{nullptr, -1, 0};
}

void db_alloc_format_table_a() {
    g_format_table_a.bytes = static_cast<std::uint8_t*>(db_zalloc(kFormatTableABytes));
    g_format_table_a.count = 0;
    if (g_format_table_a.bytes == nullptr) {
        fail(0);
        return;
    }
    g_format_table_a.capacity = 10;
}

void db_alloc_format_table_b() {
    g_format_table_b.bytes = static_cast<std::uint8_t*>(db_zalloc(kFormatTableBBytes));
    g_format_table_b.count = 0;
    if (g_format_table_b.bytes == nullptr) {
        fail(0);
        return;
    }
    g_format_table_b.capacity = 5;
}

void db_reset_format_text_buffer() {
    if (g_format_text.capacity <= kFormatTextDefault) {
        for (int i = 0; i < g_format_text.length && g_format_text.text != nullptr; ++i) g_format_text.text[i] = u' ';
        g_format_text.length = 0;
        return;
    }
    wbuf_free(&g_format_text);
    if (cwa_hooks().format_text_alloc != nullptr) {
        cwa_hooks().format_text_alloc(&g_format_text);
    } else if (!alloc_wide(&g_format_text, kFormatTextDefault)) {
        fail(0);
    }
}

namespace {

bool alloc_line_list_table(int n) {
    g_line_lists.lists = static_cast<LineIntList*>(db_zalloc(sizeof(LineIntList) * (static_cast<std::size_t>(n) + 1)));
    if (g_line_lists.lists == nullptr) {
        fail(0);
        return false;
    }
    g_line_lists.allocated = n;
    g_line_lists.used = 0;
    for (int i = 0; i < n; ++i) {
        LineIntList& l = g_line_lists.lists[i];
        l.items = static_cast<std::int32_t*>(db_zalloc(sizeof(std::int32_t) * 6));
        if (l.items == nullptr) {
            g_line_lists.allocated = i;
            fail(0);
            return false;
        }
        l.count = 0;
        l.capacity = 5;
    }
    return true;
}

void free_line_list_table() {
    for (int i = 0; i < g_line_lists.allocated && g_line_lists.lists != nullptr; ++i) db_free(g_line_lists.lists[i].items);
    db_free(g_line_lists.lists);
    g_line_lists = LineIntListTable{};
}

}  // namespace

void db_alloc_line_lists() { alloc_line_list_table(CWA_LINE_LISTS); }

void db_prepare_line_lists(int n) {
    if (n > CWA_LINE_LISTS) {
        free_line_list_table();
        if (alloc_line_list_table(n)) g_line_lists.used = n;
        return;
    }
    for (int i = 0; i < n && i < g_line_lists.allocated; ++i) {
        LineIntList& l = g_line_lists.lists[i];
        if (l.capacity > 5) {
            db_free(l.items);
            l.items = static_cast<std::int32_t*>(db_zalloc(sizeof(std::int32_t) * 6));
            if (l.items == nullptr) {
                fail(0);
                l.capacity = 0;
                l.count = 0;
                return;
            }
        }
        l.count = 0;
        l.capacity = 5;
    }
}

// ---------------------------------------------------------------------------
// File-table visit words
// ---------------------------------------------------------------------------

void db_clear_file_visit_word1() {
    for (int i = 0; i < g_file_count && g_file_records != nullptr; ++i) g_file_records[i].search_mark[0] = 0;
}

void db_clear_file_visit_word2() {
    for (int i = 0; i < g_file_count && g_file_records != nullptr; ++i) g_file_records[i].search_mark[1] = 0;
}
