// Copying declarations of included files into the current file's dummy lists
// (or list 0) with every type they name, so that the file's database stands
// on its own; and completing the member runs of copied tags.
#pragma once

#include <cstdint>

#include "dbm_records.h"

constexpr std::uint32_t CORR_TAG_COMPLETE = 0x40;
constexpr int CORR_OP_COPY = 531;

// The token number of the copy of origin {file, token} in the target list
// (new or found), or -1. keep_line 1: g_search_line is used as it stands.
int corr_correlate_token(int origin_file, int origin_token, FileRecord* target, int target_list, int keep_line);
// Copies the origin chain from `first` to its end into the target's table;
// the first index of the copy, or -1 (a chain without its end mark, or a
// failed growth). Index 0 is a valid chain index of a fresh table.
int corr_copy_type_chain(FileRecord* origin, int first, FileRecord* target);
// Imports the records that the copied chain names; *has_function set when a
// function element was met.
void corr_import_chain_types(int origin_file, FileRecord* target, int chain, int target_list, bool* has_function);
// Copies the parameter run starting at the origin's token into list 5 of the
// target; the number of the first copied parameter, or -1.
int corr_copy_parameter_run(int origin_file, int first_parameter, FileRecord* target, int target_list);
void corr_import_parameter_types(int origin_file, int first_copied, FileRecord* target, int target_list);
// Completes the member run of a copied tag (origin: a record whose link names
// a tag; target: its copy).
void corr_complete_members(int origin_file, int origin_token, int target_file, int target_token, int list);
void corr_clear_completed_marks(FileRecord* file);
// Two records of the file's global list (by token number) exchange places and
// positions; the run-end mark stays with its place (and goes back to the last
// live record when it would end on a deleted one).
void corr_swap_members(FileRecord* file, int a, int b);

// The token number of the probe's name and data type among the global lists
// of `file` (dummy lists flagged 0x10 too); -1 when none, or when the record
// found copies a record of `excluded`.
int tkn_find_global_of_kind(int excluded, int file, const TokenRecord* probe);
