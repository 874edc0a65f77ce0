// Occurrences of an object in the current file: within the object's scope,
// the first occurrence after a position or the nearest before it, with the
// other occurrences of the same statement kept in a buffer; the tokens of
// other lists that stand for the same object; and the location of an object
// given by file and token for the quick-edit commands.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct OccurrenceSpan {
    std::int32_t column;
    std::int32_t line;
    std::int32_t end_column;  // of the last character
    std::int32_t end_line;
};

constexpr int OCC_SPANS = 50;

struct OccurrenceBuffer {
    std::int32_t first_line;
    std::int32_t last_line;
    OccurrenceSpan spans[OCC_SPANS];
    std::uint16_t declaring;
    std::int32_t count;
    std::int32_t read_position;
};
extern OccurrenceBuffer g_occurrences;

struct OccurrenceRef {
    std::int32_t file;
    std::int32_t token;
    std::uint16_t zero;
};
struct OccurrenceList {
    OccurrenceRef* entries;
    std::int32_t count;
    std::int32_t current;
    std::int32_t capacity;
};
constexpr int OCC_OP_GROW = 560;

// What a search gives.
struct OccurrenceAt {
    std::int32_t line = -1;
    std::int32_t column = -1;
    std::int32_t end_line = -1;
    std::int32_t end_column = -1;
    std::int32_t name_length = 0;
};

void pos_reset_occurrences();
std::uint16_t pos_find_occurrences_at(int line, int column, int* file, int* token, OccurrenceAt* out,
                                      std::uint16_t forward, std::uint16_t skip_macro_entries);
std::uint16_t pos_find_occurrences(int line, int column, int token, OccurrenceAt* out, std::uint16_t skip);
std::uint16_t pos_find_occurrences_backward(int line, int column, int token, OccurrenceAt* out, std::uint16_t skip);
int pos_next_occurrence_in_statement(const LtBlock* block, int* index, int end, int* ordinal, int token);
// The lines in which a token's occurrences are sought.
void pos_token_scope(int token, int* first, int* last);
void pos_member_scope(const TokenRecord* member, int* first, int* last);
void pos_collect_occurrences(OccurrenceList* list, FileRecord* file, int token);
void pos_collect_occurrences_with_macro_lists(OccurrenceList* list, FileRecord* file, int token);
void pos_free_occurrence_list(OccurrenceList* list);
int pos_locate_object(int file, int token, int* line, int* column, int* name_length, std::uint16_t* elsewhere);
