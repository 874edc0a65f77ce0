// Occurrence correlation: the file ranges of a file's name index (which
// included files hold identifiers with the same first word), and the word of
// an identifier split at underscores.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Include lists of the current file whose files take part in the name
// correlation.
extern std::int32_t* g_corr_lists;
extern std::int32_t g_corr_list_count;
extern std::int32_t g_corr_list_capacity;

constexpr int CORR_OP_NAMES = 531;
constexpr int CORR_DBG_UNUSABLE = 12003;

// Fills the file ranges of the file's name index from the included files of
// g_corr_lists (their indexes in the file table).
void corr_correlate_names(FileRecord* file);
// The same over a list of include-list indexes.
void corr_correlate_names_over(FileRecord* file, const std::int32_t* lists, int count);
// What the pending correlation needs of the incremental update (installed
// by it): the include lists it collected while it ran. Unset: none.
struct CorrHooks {
    int (*pending_include_lists)(const std::int32_t** lists) = nullptr;
};
CorrHooks& corr_hooks();
// The name correlation of the current file over the include lists the
// update collected, when there are any.
void corr_correlate_pending();

// Every file-array slot of the file's name index that holds `forgotten`
// becomes -1 (free for the next correlation).
void corr_forget_file(FileRecord* file, int forgotten);
// Opens a slot at the position of the file array (growing it): later slots
// move up and ranges starting at or after it move by one. 1 when growth failed.
int corr_insert_file_slot(FileRecord* file, int position, int except_entry);
void corr_shift_file_ranges(FileRecord* file, int position, int except_entry);

// The n-th word (0-based) of the identifier split at underscores, copied into
// the buffer of `capacity` characters; null when there are fewer words.
// Consecutive underscores give no empty words.
WCHAR* ast_identifier_word(const WCHAR* identifier, WCHAR* buffer, int capacity, int n);
