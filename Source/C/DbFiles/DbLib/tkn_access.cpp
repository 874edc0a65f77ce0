#include "tkn_access.h"

#include "dbm_tables.h"

TokenRecord* tkn_get_record(FileRecord* file, int number) {
    if (!fr_usable(file) || number <= 0) return nullptr;
    const TokenIndex* index = file->token_index;
    if (index == nullptr || index->entries == nullptr || number >= index->count) return nullptr;
    const TokenIndexEntry& e = index->entries[number];
    if (e.list < 0 || e.list >= file->list_count || file->object_lists == nullptr) return nullptr;
    const TokenBlock* block = file->object_lists[e.list].tokens;
    if (block == nullptr || e.position < 0 || e.position >= block->count) return nullptr;
    return &block->tokens[e.position];
}

static void clear_state_bit(std::uint32_t bit) {
    if (g_file_records == nullptr) return;
    for (int i = 0; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (fr_usable(f)) f->state &= ~bit;
    }
}

void tkn_clear_file_visit_marks() { clear_state_bit(FRS_VISITED); }
void tkn_clear_file_mark18() { clear_state_bit(FRS_EDGE_WALK); }
void tkn_clear_file_mark19() { clear_state_bit(FRS_INCLUDE_WALK); }
