// One step of the background browse refresh per idle turn.
#include "bgref_refresh.h"

#include "dbent_guarded.h"
#include "err_record.h"
#include "prj_files.h"
#include "prj_reparse.h"

BgRefreshState g_bgref = {};
std::int32_t g_brws_views_stale = 0;

namespace {
BgRefreshHooks g_hooks;

void now(SYSTEMTIME* t) { GetLocalTime(t); }

void quiet() {
    err_reset();
    if (ErrorRecord* r = err_current()) r->pending_code = 0;
    g_error_in_id = 0;
}

bool tables_exist() { return g_hooks.tables_exist != nullptr && g_hooks.tables_exist() != 0; }
}  // namespace

int pfe_db_state(std::uint32_t flags) { return static_cast<int>((flags >> PFE_DB_STATE_SHIFT) & 3u); }
int pfe_browse_state(std::uint32_t flags) { return static_cast<int>((flags >> PFE_BROWSE_STATE_SHIFT) & 3u); }
void pfe_set_browse_state(std::uint32_t* flags, int state) {
    *flags = (*flags & ~(3u << PFE_BROWSE_STATE_SHIFT)) | ((static_cast<std::uint32_t>(state) & 3u) << PFE_BROWSE_STATE_SHIFT);
}
void pfe_set_db_state(std::uint32_t* flags, int state) {
    *flags = (*flags & ~(3u << PFE_DB_STATE_SHIFT)) | ((static_cast<std::uint32_t>(state) & 3u) << PFE_DB_STATE_SHIFT);
}

BgRefreshHooks& bgref_hooks() { return g_hooks; }

void fl_poll_project_refresh() {
    if (g_project_path.empty() || (g_hooks.app_exiting && g_hooks.app_exiting())) return;
    quiet();
    if (!tables_exist()) {
        if (g_hooks.ensure_tables) g_hooks.ensure_tables();
        now(&g_bgref.refresh_time);
        g_bgref.refresh_position = 0;
        g_brws_views_stale = 1;
        quiet();
        return;
    }
    if ((g_bgref.refresh_flags & BGR_RESTART) != 0) {
        g_bgref.refresh_position = 0;
        g_bgref.refresh_flags = (g_bgref.refresh_flags | BGR_PASS) & ~BGR_RESTART;
    } else if ((g_bgref.refresh_flags & BGR_PASS) != 0) {
        int n = static_cast<int>(g_project_files.size());
        now(&g_bgref.refresh_time);
        if (g_bgref.refresh_position >= n) {
            g_browse_refresh_done.store(1);
            g_bgref.refresh_flags &= ~BGR_PASS;
        } else {
            int i = g_bgref.refresh_position;
            if ((g_project_files[i].flags & PFE_STATE_CHECKED) == 0) {
                prj_reparse_file(i);
                if (prj_r_hooks().read_line_counts) prj_r_hooks().read_line_counts(i);
                // The next step handles the entry with its new state. An
                // entry whose state could not be refreshed is passed over, so
                // one unreadable file never stalls the pass.
                if (err_raised() || i >= static_cast<int>(g_project_files.size()) ||
                    (g_project_files[i].flags & PFE_STATE_CHECKED) == 0)
                    ++g_bgref.refresh_position;
            } else {
                ProjectFileEntry& e = g_project_files[i];
                int db = pfe_db_state(e.flags);
                if (db == 1 && (e.flags & PFE_CHANGED) != 0) {
                    g_bgref.refresh_flags |= BGR_COLLECTING;
                    int b = g_hooks.update_browse_info_bound ? g_hooks.update_browse_info_bound(e.name.c_str(), i) : -1;
                    g_bgref.refresh_flags &= ~BGR_COLLECTING;
                    if (i < static_cast<int>(g_project_files.size())) g_project_files[i].view_index = b;
                } else if (db != 1) {
                    e.view_index = -1;
                }
                if (i < static_cast<int>(g_project_files.size()))
                    pfe_set_browse_state(&g_project_files[i].flags, g_project_files[i].view_index == -1 ? 0 : 1);
                ++g_bgref.refresh_position;
            }
        }
    }
    if (g_hooks.project_browse_pending && g_hooks.project_browse_pending() &&
        (g_bgref.refresh_flags & BGR_COLLECTING) == 0)
        g_brws_views_stale = 1;
    quiet();
}

void fl_request_browse_refresh() {
    if (tables_exist()) g_bgref.refresh_flags |= BGR_RESTART;
}

void fl_restart_browse_refresh_if_stale() {
    if (g_project_path.empty() || !tables_exist()) return;
    SYSTEMTIME t;
    now(&t);
    if (prj_r_elapsed_seconds(g_bgref.refresh_time, t) < BGREF_STALE_SECONDS) return;
    g_browse_refresh_done.store(0);
    prj_r_lock();
    for (ProjectFileEntry& e : g_project_files) e.flags &= ~PFE_STATE_CHECKED;
    prj_r_unlock();
    prj_r_stop_thread();
    prj_r_request_reparse();
}

void bgref_install() { prj_r_hooks().request_browse_refresh = fl_request_browse_refresh; }
