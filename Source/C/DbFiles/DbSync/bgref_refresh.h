// Background browse refresh: while a project is open, its browse
// information is brought up to date one project file per idle step of the
// main thread, in the order of the project file list. A pass starts when the
// project re-parse machinery asks for it (fl_request_browse_refresh) and
// ends after the last file.
#pragma once

#include <cstdint>

#include "plat_time.h"

// Bits of a project file entry's flags used here.
enum : std::uint32_t {
    PFE_SOURCE_PRESENT = 1u << 1,
    PFE_DB_STATE_SHIFT = 2,          // two bits: 1 current, 2 current without browse data, 0 not current
    PFE_BROWSE_STATE_SHIFT = 4,      // two bits: 0 none, 1 present, 2 to be made
    PFE_OPEN_DOCUMENT = 1u << 7,
    PFE_CHANGED = 1u << 11,
    PFE_DB_KEPT = 1u << 13,
    PFE_STATE_CHECKED = 1u << 23,
};
int pfe_db_state(std::uint32_t flags);
int pfe_browse_state(std::uint32_t flags);
void pfe_set_browse_state(std::uint32_t* flags, int state);
void pfe_set_db_state(std::uint32_t* flags, int state);

// The refresh state kept in the browse selection record.
enum : std::uint32_t {
    BGR_COLLECTING = 0x1,
    BGR_RESTART = 0x2,
    BGR_PASS = 0x4,
};
struct BgRefreshState {
    SYSTEMTIME refresh_time;
    std::int32_t refresh_position;
    std::uint32_t refresh_flags;
};
extern BgRefreshState g_bgref;
extern std::int32_t g_brws_views_stale;

constexpr int BGREF_STALE_SECONDS = 6000;

// What the step needs of the browse information, the project window and the
// frame. Unset entries: no browse tables, nothing pending, no exit.
struct BgRefreshHooks {
    // The browse file table and selection record exist / make them
    // (fl_ensure_browse_tables).
    int (*tables_exist)() = nullptr;
    void (*ensure_tables)() = nullptr;
    // fl_update_browse_info_bound(name, 1, index): browse index or -1.
    int (*update_browse_info_bound)(const char16_t* name, int index) = nullptr;
    // pbrw_is_pending.
    int (*project_browse_pending)() = nullptr;
    int (*app_exiting)() = nullptr;
};
BgRefreshHooks& bgref_hooks();

void fl_poll_project_refresh();
void fl_request_browse_refresh();
void fl_restart_browse_refresh_if_stale();
// Installs fl_request_browse_refresh as the re-parse check's request.
void bgref_install();
