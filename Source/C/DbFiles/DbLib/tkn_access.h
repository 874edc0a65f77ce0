// Token access: a token number of a file record to its TokenRecord, and the
// visit marks of the walks over the file table.
#pragma once

#include "dbm_records.h"

// The record of token `number` in `file`, or null when the file is not usable
// or the number leads to no record. The address is valid until the next
// change of the list that holds the record. In line: the searches ask it
// for most records they look at.
inline TokenRecord* tkn_get_record(FileRecord* file, int number) {
    if (!fr_usable(file) || number <= 0) return nullptr;
    const TokenIndex* index = file->token_index;
    if (index == nullptr || index->entries == nullptr || number >= index->count) return nullptr;
    const TokenIndexEntry& e = index->entries[number];
    if (e.list < 0 || e.list >= file->list_count || file->object_lists == nullptr) return nullptr;
    const TokenBlock* block = file->object_lists[e.list].tokens;
    if (block == nullptr || e.position < 0 || e.position >= block->count) return nullptr;
    return &block->tokens[e.position];
}

// Clear state bit 0 (FRS_VISITED), 18 (FRS_EDGE_WALK) or 19 (FRS_INCLUDE_WALK)
// in every usable record of the file table.
void tkn_clear_file_visit_marks();
void tkn_clear_file_mark18();
void tkn_clear_file_mark19();
