// Re-resolving a document's included files.
#include "fres_reresolve.h"

#include <cstring>
#include <string>

#include "db_enums.h"
#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "freload_reload.h"
#include "freload_usable.h"
#include "fsync_sync.h"
#include "incpath.h"

namespace {

FresHooks g_hooks;

constexpr int kPurposeHeader = 268, kPurposeView = 543;

bool loaded(int i) { return i > 0 && i < g_file_count && fr_usable(&g_file_records[i]); }
FileRecord* at(int i) { return &g_file_records[i]; }

void clear_visits() {
    if (auto* clear = db_services().upper.clear_file_visit_marks) clear();
}

void forget(int rec, int header) {
    if (g_hooks.forget_file && loaded(rec)) g_hooks.forget_file(at(rec), header);
}

void copy_values(ObjectList& l, const FileRecord& h) {
    l.db_stamp = h.db_file_stamp;
    l.source_stamp = h.source_stamp;
    std::memcpy(l.content_hash, h.content_hash, sizeof l.content_hash);
}

// Loads or parses record `h` by the decision; the current file is kept.
void rebuild(int h, const FlUsability& u) {
    FileRecord* r = at(h);
    int purpose = r->view_uses > 0 ? kPurposeView : kPurposeHeader;
    int before = db_current_file_index();
    db_set_current_file_index(h);
    if (u.decision == FRL_READ) {
        db_init_file_record_for_load(r);
        r = at(h);
        FreloadHooks& fh = freload_hooks();
        int ok = fh.load != nullptr ? fh.load(r, u.db_path.c_str(), purpose)
                                    : fl_load_database_file(r, u.db_path.c_str(), purpose, &r->line_image);
        if (ok != 1 && !err_raised()) err_raise(31001, 2, 0);
    } else if (u.decision == FRL_PARSE || u.decision == FRL_NOTHING) {
        FreloadHooks& fh = freload_hooks();
        FileRecord* ref = r;
        int ok = fh.parse != nullptr ? fh.parse(&ref, r->source_path, purpose, u.source_present, &u.source_stamp) : 0;
        if (ok != 1 && !err_raised()) err_raise(12170, 2, 0);
    }
    db_set_current_file_index(before);
}

void take_answer(FileRecord* r, const FlUsability& u, int kind) {
    r->state |= FRS_FRESH_PARSE;
    r->state = (r->state & ~(FRS_SOURCE_PRESENT | FRS_DB_PRESENT)) | (u.source_present ? FRS_SOURCE_PRESENT : 0u) |
               (u.db_acceptable ? FRS_DB_PRESENT : 0u);
    r->state |= static_cast<std::uint32_t>(kind) << FRS_OPEN_MODE_SHIFT;
    r->source_stamp = u.source_stamp;
    r->db_file_stamp = u.db_stamp;
}

}  // namespace

FresHooks& fres_hooks() { return g_hooks; }

void fres_mark_including_files(int file_index) {
    for (int i = 1; i < g_file_count; ++i)
        if (i != file_index && loaded(i) && inc_standin_edge_flag(0, i, file_index) >= 0) at(i)->state |= FRS_NEEDS_SYNC;
}

void fl_reset_include_rebind_marks() {
    for (int i = 1; i < g_file_count; ++i) {
        if (!loaded(i)) continue;
        FileRecord* f = at(i);
        f->state &= ~FRS_FRESH_PARSE;
        for (int a = OL_FIXED_LISTS; a < f->list_count; ++a) {
            ObjectList& l = f->object_lists[a];
            if (l.kind != IncldFlDbLst || (l.include_flags & OLI_BOUND) == 0) continue;
            l.pending_file = -1;
            l.include_flags &= ~OLI_REBOUND;
        }
    }
}

void fl_reresolve_file_includes(int rec) {
    IncPathLockGuard lock;
    for (int a = OL_FIRST_COLLECTED; loaded(rec) && a < at(rec)->list_count && !err_raised(); ++a) {
        ObjectList* l = &at(rec)->object_lists[a];
        if (l->kind != IncldFlDbLst || (l->include_flags & OLI_BOUND) == 0 || l->header_name == nullptr) continue;
        const int old = l->file_index;
        if ((l->include_flags & OLI_REBOUND) != 0) {
            forget(rec, old);
            clear_visits();
            at(rec)->state |= FRS_VISITED;
            if (loaded(l->pending_file)) at(l->pending_file)->state |= FRS_VISITED | FRS_FRESH_PARSE;
            continue;
        }
        if ((at(rec)->state & FRS_FRESH_PARSE) != 0) continue;
        const std::u16string name = l->header_name;
        const int kind = (l->flags & OLF_ANGLE_INCLUDE) != 0 ? 1 : 2;
        IncSearchResult res;
        std::u16string full;
        int found = 0;
        if (incpath_find_include(at(rec)->source_path, kind == 1 ? INCPATH_KIND_ANGLE : 0, name.c_str(), &res) == 0) {
            full = name;
            found = !full.empty() && full[0] == u'/';
        } else if (!incpath_locate(res, name.c_str(), &full, &found)) {
            found = 0;
        }
        if (!found) {
            // Nowhere to be found now: an empty record named by the bare name
            // keeps the include bound.
            FileRecord* n = nullptr;
            fl_get_file_record(&n, name.c_str(), name.c_str());
            if (err_raised() || n == nullptr) break;
            int ni = db_file_index(n);
            if (n->object_lists == nullptr) db_init_file_record_for_load(n);
            n = at(ni);
            n->state &= ~(FRS_SOURCE_PRESENT | FRS_DB_PRESENT);
            n->state |= FRS_REBUILT | FRS_FRESH_PARSE | FRS_VISITED;
            n->flags |= FRF_RESYNCED;
            forget(rec, old);
            at(rec)->state |= FRS_VISITED;
            l = &at(rec)->object_lists[a];
            l->pending_file = ni;
            l->include_flags |= OLI_CHANGED | OLI_REBOUND;
            copy_values(*l, *n);
            continue;
        }
        const bool same = loaded(old) && at(old)->source_path != nullptr &&
                          std::u16string(at(old)->source_path) == full;
        int target = old;
        bool existed = true;
        if (!same) {
            if (loaded(old)) at(old)->state |= FRS_VISITED;
            at(rec)->state |= FRS_VISITED;
            existed = fl_find_file_record(full.c_str()) != nullptr;
            FileRecord* n = nullptr;
            fl_get_file_record(&n, full.c_str(), name.c_str());
            if (err_raised() || n == nullptr) break;
            target = db_file_index(n);
            forget(rec, old);
        }
        FlUsability u;
        int current = fl_database_usable(at(target), &u);
        if (err_raised()) break;
        std::int32_t views = -1;
        if (!current && u.decision != FRL_CURRENT) {
            db_free_file_record_tables(at(target), 0);
            at(target)->state &= ~FRS_RELEASED;
            views = at(target)->view_uses;
            at(target)->view_uses = 0;
            at(target)->loaded_parts = 0;
        }
        take_answer(at(target), u, kind);
        if (current) {
            if (existed && at(target)->object_lists != nullptr)
                fl_reresolve_file_includes(target);
            else
                db_init_file_record_for_load(at(target));
        } else {
            if (!same || u.decision != FRL_NOTHING) {
                at(target)->state |= FRS_REBUILT;
                at(target)->flags |= FRF_RESYNCED;
            }
            rebuild(target, u);
            if (err_raised()) break;
            at(target)->source_stamp = u.source_stamp;
            if (views >= 0) at(target)->view_uses = views;
        }
        if (err_raised()) break;
        l = &at(rec)->object_lists[a];
        copy_values(*l, *at(target));
        if (same && current) {
            l->pending_file = old;
            l->include_flags |= OLI_REBOUND;
        } else if (same) {
            l->include_flags |= OLI_CHANGED;
        } else {
            l->pending_file = target;
            l->include_flags |= OLI_CHANGED | OLI_REBOUND;
        }
    }
}

void fl_commit_include_rebinds() {
    for (int i = 1; i < g_file_count && !err_raised(); ++i) {
        if (!loaded(i)) continue;
        bool rebound = false;
        for (int a = OL_FIXED_LISTS; loaded(i) && a < at(i)->list_count; ++a) {
            ObjectList& l = at(i)->object_lists[a];
            if (l.kind != IncldFlDbLst || (l.include_flags & OLI_REBOUND) == 0) continue;
            const int pending = l.pending_file, old = l.file_index;
            l.include_flags &= ~OLI_REBOUND;
            if (pending < 0 || pending == old) continue;
            l.file_index = pending;
            if (loaded(pending)) ++at(pending)->includer_uses;
            inc_add_edge_a(at(i), at(pending));
            if (err_raised()) return;
            if (loaded(old)) fl_release_file_record(at(old), FL_RELEASE_INCLUDER, 1, 1);
            rebound = true;
        }
        if (rebound) fres_mark_including_files(i);
        if (i < g_file_count) at(i)->state &= ~FRS_FRESH_PARSE;
    }
}

void fl_reresolve_includes(int file_index, void* context) {
    const int remembered = db_current_file_index();
    if (!loaded(file_index)) return;
    at(file_index)->state &= ~FRS_FRESH_PARSE;
    db_set_current_file_index(file_index);
    clear_visits();
    fl_reset_include_rebind_marks();
    fl_reresolve_file_includes(file_index);
    fl_commit_include_rebinds();
    db_set_current_file_index(file_index);
    if (!err_raised()) {
        fl_synchronize_file_database(context);
        if (g_hooks.invalidate_scope_cache) g_hooks.invalidate_scope_cache();
    }
    db_set_current_file_index(remembered);
}
