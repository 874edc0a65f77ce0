// The project's dummy header, kept loaded while files are open, and the
// reset of the whole project database to its start-up state.
#pragma once

#include <cstdint>

#include "dbm_records.h"

extern std::uint32_t g_project_load_flags;  // 0x4 the kept file is being loaded, 0x8 a cancel came meanwhile
extern std::uint16_t g_free_at_once;

// What the reset needs of the editor, the parser, the formatter and the
// update. Unset entries do nothing.
struct DbResetHooks {
    void (*clear_visit_marks)() = nullptr;
    void (*empty_include_stack)() = nullptr;
    void (*close_all_windows)() = nullptr;     // with the "close without asking twice" option set
    void (*reset_work_state)() = nullptr;      // parser work buffer, statement state, pending expansion, formatter
    void (*reset_update_state)() = nullptr;    // edit region, reference list, changed ranges
    void (*reinit_parser)() = nullptr;         // par_free_all, par_init_all, language extensions
    void (*clear_edit_context)() = nullptr;
    void (*end_wait_cursor)() = nullptr;
    void (*end_progress)() = nullptr;
    void (*set_cancel)() = nullptr;            // the thread's cancel flag
    // The one open call of the database build (fl_open_file_database): 1
    // and the record, 0 with the error raised.
    int (*open_file_database)(const WCHAR* path, FileRecord** out) = nullptr;
};
DbResetHooks& dbrst_hooks();

void fl_load_dummy_header();
void fl_release_kept_file();
void fl_reload_dummy_header();
void fl_reset_database();
void fl_reset_database_for_recovery();
