// The construction's process-wide work areas: line composition buffers, the
// pooled line-text and concatenation buffers, the temporary token lists and
// chain work lists lent to recursive code, the shared integer and scratch
// arrays, the macro-expansion guard list, the formatter's fixed tables, and
// the construction state word whose bits record which shared area is lent.
// Everything is allocated by db_init_work_buffers and freed by
// db_free_work_buffers; all of it belongs to the thread that builds databases.
#pragma once

#include <cstdint>

#include "containers.h"
#include "dbm_records.h"
#include "dbm_tables.h"

struct ExprNode;

// State word bits.
enum : std::uint32_t {
    CWA_CONCAT_FIRST = 0x08,
    CWA_CONCAT_SECOND = 0x10,
    CWA_COND_RESTORED = 0x20,
    CWA_SHARED_INT = 0x40,
    CWA_SCRATCH = 0x80,
};

constexpr int CWA_TEMP_LISTS = 5;
constexpr int CWA_TEMP_TOKENS = 50;
constexpr int CWA_TEMP_TEXT = 1000;
constexpr int CWA_LINE_TEXT_SIZE = 200;
constexpr int CWA_LINE_BUFFER_SIZE = 1024;
constexpr int CWA_CHAIN_LISTS = 2;
constexpr int CWA_CHAIN_SIZE = 25;
constexpr int CWA_SHARED_INT_SIZE = 25;
constexpr int CWA_PAIR_SIZE = 25;
constexpr int CWA_SCRATCH_SIZE = 20;
constexpr int CWA_COND_LIST_SIZE = 2000;
constexpr int CWA_FORMAT_SLOTS = 10;
constexpr int CWA_LINE_LISTS = 50;
constexpr int CWA_MEMBER_TOKENS = 500;
constexpr int CWA_WORK_CHAIN = 200;

// Error ids of the line composition buffers and the formatter slot table.
constexpr int CWA_ERR_LINE_BUFFER = 2207;
constexpr int CWA_ERR_FORMAT_SLOTS = 2213;

struct ConstructionState {
    std::uint32_t state;
    std::int16_t temp_list_in_use[CWA_TEMP_LISTS];
    std::int16_t line_text_in_use[2];
    std::int16_t chain_list_in_use[CWA_CHAIN_LISTS];
};
extern ConstructionState g_construction_state;

struct ChainWorkList {
    TypeChainEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
    std::int16_t pool_slot;  // 0..1 pooled, -1 a list of its own
};

// One position record of the re-collection's line-text collection.
struct ScratchPosition {
    std::int32_t words[8];
};

struct GuardPair {
    std::int32_t first;
    std::int32_t second;
};
struct GuardPairList {
    GuardPair* pairs;
    std::int32_t count;
    std::int32_t capacity;
};

struct FormatSlot {
    std::int32_t a;
    std::int32_t b;
    std::int32_t c;
    std::int32_t d;
    std::int16_t e;
};
constexpr FormatSlot CWA_EMPTY_FORMAT_SLOT = {-1, -1, 0, -1, 0};
struct FormatSlotTable {
    FormatSlot* slots;
    std::int32_t last_used;
    std::int32_t capacity;
};

struct FormatTable {
    std::uint8_t* bytes;
    std::int32_t count;
    std::int32_t capacity;
};

struct LineIntList {
    std::int32_t* items;
    std::int32_t count;
    std::int32_t capacity;
};
struct LineIntListTable {
    LineIntList* lists;
    std::int32_t used;
    std::int32_t allocated;
};

struct CondEntityList {
    std::int32_t entries[CWA_COND_LIST_SIZE];
    std::int32_t count;
};

// The work areas themselves (process-wide).
extern WideBuffer g_line_compose[2];
extern WideBuffer g_line_text_pool[2];
extern WideBuffer g_concat_buffers[2];
extern CondEntityList g_cond_entity_list;
extern IntArray g_shared_int_array;
extern TempTokenList g_temp_token_lists[CWA_TEMP_LISTS];
extern ChainWorkList g_chain_work_lists[CWA_CHAIN_LISTS];
extern GuardPairList g_guard_pairs;
extern ScratchPosition* g_scratch_positions;
extern FormatSlotTable g_format_slots;
extern FormatTable g_format_table_a;
extern FormatTable g_format_table_b;
extern WideBuffer g_format_text;
extern LineIntListTable g_line_lists;
// Declaration processing writes them; each has one element past its count
// for the run end that a full area still writes.
extern TokenRecord g_member_work_tokens[CWA_MEMBER_TOKENS + 1];
extern TypeChainEntry g_work_type_chain[CWA_WORK_CHAIN + 1];
// The work chain is written only at noted slots; clearing it from a slot to
// the end stops past the highest slot written since the last clear.
void cwa_note_work_chain_slot(int index);
void cwa_clear_work_chain_from(int start);

// What the work areas need of their neighbours (installed by them; null
// entries: the global name tables are someone else's, the formatter text
// buffer gets a 512-character block).
struct CwaHooks {
    void (*nametab_alloc_all)() = nullptr;
    void (*nametab_free_tables)() = nullptr;
    void (*format_text_alloc)(WideBuffer* buffer) = nullptr;
};
CwaHooks& cwa_hooks();

void db_init_work_buffers();
void db_free_work_buffers();

// Line composition buffers.
void db_alloc_line_buffer(WideBuffer* buffer);
void db_free_line_buffer(WideBuffer* buffer);
void db_blank_line_buffer();
void db_reset_line_buffer();
void db_shrink_line_buffer(WideBuffer* buffer);

// Line-text pool (lent through wbuf_init_pooled).
void db_alloc_line_text_pool();
void db_free_line_text_pool();
bool db_borrow_line_text_buffer(WideBuffer* record);
void db_return_line_text_buffer(WideBuffer* record);

// Concatenation of adjacent string literals. The node's child_flags word is
// its storage mode (4 first buffer, 2 second buffer, 32 own heap text) and its
// left field its text.
void db_alloc_concat_buffers();
void db_free_concat_buffers();
void db_lend_concat_buffer(ExprNode* node, int length);
bool ast_concat_string_literal(ExprNode* node, const WCHAR* literal);
void ast_release_parse_node(ExprNode* node);

// Saved conditional-entity list (a caller's record of 2001 integers, the
// count last).
bool db_save_cond_list(std::int32_t* record);
void db_restore_cond_list(const std::int32_t* record);
bool db_cond_list_restored();
void db_clear_state_bit20();

// Shared integer work array; the borrower's `reserved` word is 1 while it
// holds the shared one.
void db_borrow_shared_int_array(IntArray* record);
void db_release_shared_int_array(IntArray* record);

// Temporary token lists.
void db_alloc_temp_token_lists();
void db_free_temp_token_lists();
void db_borrow_temp_token_list(TempTokenList** out, int capacity);
bool db_temp_token_list_is_pooled(const TempTokenList* list);
void db_release_temp_token_list(TempTokenList** list);
bool db_return_temp_token_list(TempTokenList* list);

// Chain work lists: the borrower's record is a copy of the slot.
void db_alloc_chain_work_lists();
void db_alloc_chain_work_list(ChainWorkList* list);
void db_free_chain_work_lists();
void db_borrow_chain_work_list(ChainWorkList* list);
bool db_chain_work_list_is_pooled(const ChainWorkList* list);
void db_return_chain_work_list(ChainWorkList* list);
void db_release_chain_work_list(ChainWorkList* list);

// Macro-expansion guard list.
void db_alloc_pair_list();
void db_free_pair_list();
void db_clear_pair_list();
void db_grow_pair_list();
void db_reset_pair_list();

// Shared scratch array.
void db_alloc_scratch();
void db_free_scratch();
void db_borrow_scratch(ScratchPosition** out, int* capacity);
bool db_release_scratch(ScratchPosition* array);

// Formatter tables.
void db_alloc_format_slots();
void db_reset_format_slots();
void db_free_format_slots();
void db_alloc_format_table_a();
void db_alloc_format_table_b();
void db_reset_format_text_buffer();
void db_alloc_line_lists();
void db_prepare_line_lists(int n);

// File-table visit words.
void db_clear_file_visit_word1();
void db_clear_file_visit_word2();
