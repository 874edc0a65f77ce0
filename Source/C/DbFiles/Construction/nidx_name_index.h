// Identifiers split into words, and the per-file name index that groups a
// file's multi-word identifiers by their first word (case-insensitively).
#pragma once

#include <cstdint>

#include "dbm_records.h"

constexpr int NIDX_MAX_WORDS = 100;
constexpr int NIDX_OP_WORD_ALLOC = 529;
constexpr int NIDX_OP_WORD_GROW = 530;
constexpr int NIDX_OP_LISTS = 531;

struct WordTableEntry {
    std::int32_t start;       // offset of the word in g_word_text
    std::int16_t underscore;  // 1 when the word ended at an underscore
};

// Results of the last split (overwritten by every split).
extern WordTableEntry g_word_table[NIDX_MAX_WORDS];
extern std::int32_t g_word_count;
extern WCHAR* g_word_text;
extern std::int32_t g_word_text_used;
extern std::int32_t g_word_text_capacity;

void ast_alloc_word_buffer();
void ast_free_word_buffer();
void ast_reset_words();
// Splits at underscores, blanks and case changes (see the .cpp). Reads the
// results from the word table; the i-th word's text is g_word_text +
// g_word_table[i].start.
void ast_split_identifier(const WCHAR* identifier);
inline const WCHAR* ast_word(int i) { return g_word_text + g_word_table[i].start; }

// Name-entry and slot flags.
constexpr std::uint32_t NIDX_FIRST_WORD = 0x1;
constexpr std::uint32_t NIDX_ENDED_AT_UNDERSCORE = 0x2;

// 0 and the entry's position when the word is in the file's index, else 1
// and the insertion position.
int ast_find_name(FileRecord* file, const WCHAR* word, int* position);
// Enters the token under its name's first word (nothing for unindexed tokens
// and names of one word).
void ast_register_token_name(FileRecord* file, const TokenRecord* token);
// 1 when growth failed.
int ast_insert_name_entry(FileRecord* file, int position);
int ast_insert_name_slot(FileRecord* file, int slot_position);
int ast_store_name_text(FileRecord* file, const WCHAR* word, int entry);
int ast_find_name_slot(FileRecord* file, int entry, int token, int* slot);
void ast_shift_name_slots(FileRecord* file, int slot_position);
// Text of an entry of the index.
const WCHAR* ast_name_text(const FileRecord* file, int entry);

// Collects the file's include lists (from list 15 on) and runs the name
// correlation over them.
void ast_correlate_included_lists(FileRecord* file);
