// Dummy header and database reset.
#include "dbrst_reset.h"

#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "gc_thread.h"

std::uint32_t g_project_load_flags = 0;
std::uint16_t g_free_at_once = 0;

namespace {
DbResetHooks g_hooks;
void call(void (*fn)()) {
    if (fn != nullptr) fn();
}
}  // namespace

DbResetHooks& dbrst_hooks() { return g_hooks; }

void fl_load_dummy_header() {
    if (g_dummy_header_path == nullptr || g_kept_file_index != -1 || (g_project_load_flags & 0x4u) != 0) return;
    int current = db_current_file_index();
    g_project_load_flags |= 0x4u;
    FileRecord* rec = nullptr;
    int ok = g_hooks.open_file_database != nullptr ? g_hooks.open_file_database(g_dummy_header_path, &rec) : 0;
    g_project_load_flags &= ~0x4u;
    g_kept_file_index = ok == 1 && rec != nullptr ? db_file_index(rec) : -1;
    if ((g_project_load_flags & 0x8u) != 0) {
        call(g_hooks.set_cancel);
        g_project_load_flags &= ~0x8u;
    }
    db_set_current_file_index(current);
}

void fl_release_kept_file() {
    if (g_kept_file_index == -1) return;
    int current = db_current_file_index();
    int kept = g_kept_file_index;
    g_kept_file_index = -1;
    db_set_current_file_index(0);
    if (kept > 0 && kept < g_file_count) {
        FileRecord* rec = &g_file_records[kept];
        if (fr_usable(rec)) {
            if (g_free_at_once == 1)
                fl_close_file_database(rec, 1, 1);
            else
                fl_release_file_record(rec, FL_RELEASE_FORCED, 1, 1);
        }
    }
    db_set_current_file_index(current == kept ? 0 : current);
}

void fl_reload_dummy_header() {
    fl_release_kept_file();
    fl_load_dummy_header();
}

void fl_reset_database() {
    {
        GcLockGuard lock;
        call(g_hooks.clear_visit_marks);
        call(g_hooks.empty_include_stack);
        call(g_hooks.close_all_windows);
        g_project_load_flags &= ~0x4u;
        call(g_hooks.reset_work_state);
        g_free_at_once = 1;
        for (int i = 0; i < g_file_count; ++i) {
            FileRecord* rec = &g_file_records[i];
            if (!fr_usable(rec) || i == g_kept_file_index) continue;
            rec->view_uses = rec->project_uses = rec->includer_uses = 0;
            fl_release_file_record(rec, FL_RELEASE_RESET, 1, 1);
        }
        fl_release_kept_file();
        g_free_at_once = 0;
        g_current_file = nullptr;
        call(g_hooks.clear_edit_context);
        call(g_hooks.reinit_parser);
    }
    call(g_hooks.empty_include_stack);
    call(g_hooks.reset_update_state);
}

void fl_reset_database_for_recovery() {
    call(g_hooks.end_wait_cursor);
    call(g_hooks.end_progress);
    fl_reset_database();
}
