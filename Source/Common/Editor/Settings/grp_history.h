// Bounded text histories of the combo boxes and file choosers, and their
// settings groups. The list record and hist_add / hist_free belong to the
// window manager; they live here until it takes them over.
#pragma once

#include <cstdint>

#include "cfg_format.h"

constexpr int HIST_ERR_NO_MEMORY = 4225;
constexpr int HIST_GROUP_MAX = 32;     // texts kept by a history group
constexpr int HIST_POSITIONS = 500;    // slots of each check/skip position array

struct HistoryEntry {
    std::int32_t offset;    // character offset of the text in the pool
    std::int32_t reserved;  // 0
};

// A list of texts, oldest first: entry array, count, capacity, UTF-16 pool
// of NUL-terminated texts, pool characters used, pool capacity.
struct HistoryList {
    HistoryEntry* entries;
    std::int32_t count;
    std::int32_t capacity;
    char16_t* pool;
    std::int32_t pool_used;
    std::int32_t pool_capacity;
};

// Appends a copy of `text` as the newest entry. An empty text adds nothing.
// whole_text 1 compares and stores the whole text; 0 only its part up to the
// last separator ('/' or '\'), and a text without one adds nothing. An equal
// entry is removed first (exact 0: without regard to ASCII case). A full list
// drops its oldest entry. 1, or 0 with error 4225 when memory runs out.
int hist_add(HistoryList* list, const char16_t* text, int max_count, int whole_text, int exact);
void hist_free(HistoryList* list);
// Text of entry i (null outside the list).
const char16_t* hist_at(const HistoryList* list, int i);
// Removes entry i.
void hist_remove(HistoryList* list, int i);

// ---- history groups ----
// The check and skip flags of the paired lists of the option file.
extern std::uint8_t g_hist_check_missing_a;
extern std::uint8_t g_hist_skip_recorded_a;
extern std::uint8_t g_hist_check_missing_b;
extern std::uint8_t g_hist_skip_recorded_b;
extern std::int32_t g_hist_missing_positions_a[HIST_POSITIONS];
extern std::int32_t g_hist_missing_positions_b[HIST_POSITIONS];

int cfg_write_history_group(CfgStream* s, const char16_t* group, const HistoryList* list);
int cfg_read_history_group(LineArray lines, int* index, HistoryList* list);

// The history lists that the project file carries, one per group.
constexpr int PRJ_HISTORY_GROUPS = 37;
struct ProjectHistoryGroup {
    const char16_t* name;
    int number;  // group number of the settings reader's table
};
extern const ProjectHistoryGroup k_project_history_groups[PRJ_HISTORY_GROUPS];
// The list of a project history group by name (null for other names).
HistoryList* prj_history_list(const char16_t* group);
// Empties every history list that the project file carries.
void prj_history_free_all();
// Installs the readers of the history groups into the settings reader.
void prj_history_register_readers();
