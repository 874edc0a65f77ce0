// Index of one file's object lists (the current file's, as a rule) by their
// line span: which lists from 11 up have first_line <= line <= last_line.
// Every write of a list's first_line or last_line is followed by
// olx_lines_changed; the list functions report the array's changes of shape.
// The index serves while the array is the one it was made for (the same
// record, address, list count and serial of the arrays) and is made anew
// from the array otherwise. Lists 11 and 12, which span the file and grow
// with every statement, are read from the array at each query instead.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm_records.h"

// Arrays with fewer lists are always walked (settable for tests).
extern int g_olx_min_lists;
// An answer is dropped after this many changes of lists outside it while it
// is not asked for (settable for tests).
extern int g_olx_max_notes;

void olx_lines_changed(const FileRecord* file, int index);
// The same as olx_lines_changed for each of the lists in turn (one look at
// whether the index still serves, and a cheap path for spans that only grew
// at the top end).
void olx_lines_changed_many(const FileRecord* file, const std::int32_t* indexes, int count);
// olx_lines_changed_many for lists whose last line was set to `last_line`
// and whose first line stayed as last reported.
void olx_lists_grown_to(const FileRecord* file, const std::int32_t* indexes, int count, int last_line);
void olx_slot_opened(const FileRecord* file, int index);
void olx_list_removed(const FileRecord* file, int index);
void olx_lists_moved(const FileRecord* file, const ObjectList* old_lists);
// The file's array was replaced wholesale (loaded from its database file).
void olx_array_replaced(const FileRecord* file);
// The lists from 11 up whose span holds the line, highest index first; null
// when the array is too small for the index to be worth its upkeep.
const std::vector<std::int32_t>* olx_lists_spanning(const FileRecord* file, int line);
// The same, with the include lists (kind IncldFlDbLst) that start at or
// before the line taken whatever their last line. The answer lasts until the
// next call.
const std::vector<std::int32_t>* olx_lists_in_reach(const FileRecord* file, int line);
// The same as olx_lists_in_reach without the #define lists (kind PRPObjLst).
// The answer lasts until the next call.
const std::vector<std::int32_t>* olx_scopes_in_reach(const FileRecord* file, int line);
