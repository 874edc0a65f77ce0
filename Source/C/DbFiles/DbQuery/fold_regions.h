// Fold regions: which lines of a parsed file the editor can fold (function
// bodies and blocks, long comments, runs of declarations, includes and
// defines, conditional branches, case bodies), written as a 2-bit fold mark
// into every line of the file's line image.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Fold mark: bits 6-7 of the LineRecord flags of the line image.
constexpr std::uint32_t FOLD_MARK_SHIFT = 6;
constexpr std::uint32_t FOLD_MARK_MASK = 0xC0;
enum FoldMark : int { FOLD_NONE = 0, FOLD_FIRST = 1, FOLD_INNER = 2, FOLD_LAST = 3 };

constexpr int FOLD_ERR_UNUSABLE = 12003;

// What the fold needs of the formatter and the static checker (installed by
// them): the fold-mode field of the file's format state (bits 2-3 of its fold
// option word; 0 when there is none) and the checker's option word.
struct FoldHooks {
    int (*fold_mode)(const FileRecord* f) = nullptr;
    std::uint32_t* stchk_option_bits = nullptr;
};
FoldHooks& fold_hooks();

void lt_build_fold_regions(FileRecord* f);
std::uint8_t lt_fold_regions_enabled(const FileRecord* f);
void lt_clear_fold_marks(FileRecord* f);
void lt_mark_fold_region(FileRecord* f, int first, int last);
// 1 when a function body covers the position of the current file; line -1
// resets the cache.
std::uint16_t lt_fold_function_lookup(int line, int ordinal);
void lt_fold_function_lookup_reset();
// 1 when token `number` of `f` names a function, directly or through
// typedef names.
std::uint8_t lt_token_is_function(FileRecord* f, int number);
// The fold mark of a line (0 outside the image).
int fold_mark_of_line(const FileRecord* f, int line);
