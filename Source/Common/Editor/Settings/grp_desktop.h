// The desktop group (stored window placements of the closed editor windows)
// and the function-history group. The placement list belongs to the window
// manager and the function history to the browse actions; both records live
// here until their owners take them over.
#pragma once

#include <cstdint>

#include "cfg_format.h"

constexpr int DTP_ERR_NO_MEMORY = 4227;
constexpr int FNHIST_MAX = 16;

enum : std::uint32_t {
    DTP_F_VALID = 1u << 0,
    DTP_F_OPENED = 1u << 1,
    DTP_F_SUSP = 1u << 2,
    DTP_F_FOS_SHIFT = 3,  // two bits
    DTP_F_SCE_FILE = 1u << 5,
    DTP_F_OM = 1u << 6,
    DTP_F_MAX = 1u << 7,
};

struct WmPlacement {
    float left, top, width, height;  // fractions of the main frame
    std::int32_t window_flags;       // not saved
    std::int32_t path_offset;        // in the pool
    std::int32_t top_row, bottom_row, caret_row, caret_col;
    std::int32_t sfsx, sfex, cosf;
    std::int32_t sel_start_col, sel_start_row, sel_end_col, sel_end_row;
    std::int32_t sel_start_extra, sel_end_extra;
    std::int32_t reserved[5];        // not saved
    std::uint32_t state;
};

struct WmPlacementList {
    WmPlacement* entries;
    std::int32_t capacity;
    std::int32_t count;
    char16_t* pool;
    std::int32_t pool_capacity;
    std::int32_t pool_used;
};
extern WmPlacementList g_wm_placements;

// Appends a path to the pool; its offset, or -1 with error 4227.
std::int32_t wm_placement_pool_add(const char16_t* path);
// Appends an entry with its path (the entry's path_offset is set); 1 or 0.
int wm_placement_append(const WmPlacement& entry, const char16_t* path);
void wm_placement_remove(int index);
const char16_t* wm_placement_path(int index);
// Empties the list (array kept, pool freed); 1, or 0 when memory failed.
int wm_placements_clear();
// Frees everything.
void wm_placements_free();

struct FunctionHistoryEntry {
    char16_t* function_name;
    char16_t* file_path;
};
extern FunctionHistoryEntry g_function_history[FNHIST_MAX];
extern std::int32_t g_function_history_count;
void fnhist_clear();
// Appends an entry (the oldest drops out of a full history); 1 or 0.
int fnhist_add(const char16_t* function_name, const char16_t* file_path);

int cfg_write_desktop_group(CfgStream* s);
int cfg_write_desktop_group_empty(CfgStream* s);
int cfg_read_desktop_group(LineArray lines, int* index);
int cfg_write_function_history_group(CfgStream* s);
int cfg_read_function_history_group(LineArray lines, int* index);
