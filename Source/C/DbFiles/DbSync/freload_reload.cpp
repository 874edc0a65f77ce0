// Reloading a file's database.
#include "freload_reload.h"

#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "dbrst_reset.h"
#include "err_record.h"
#include "gc_thread.h"

namespace {
FreloadHooks g_hooks;

constexpr int kPurposeView = 543, kPurposeIncluder = 2063, kPurposeHeader = 268, kPurposeAlone = 1036;

// Every released record of the table is cleared completely.
void sweep_released() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if ((f->state & FRS_RELEASED) != 0 && (f->flags & FRF_GC_MARK) == 0) db_free_file_record_tables(f, 1);
    }
}

int reload(FileRecord** ref, bool for_document) {
    FileRecord* rec = *ref;
    if (rec == nullptr) return 0;
    const int index = db_file_index(rec);
    const std::uint16_t free_before = g_free_at_once;
    if (!for_document) g_free_at_once = 1;
    if (g_hooks.set_pump_during_parse) g_hooks.set_pump_during_parse(0);
    const std::int32_t project_uses = rec->project_uses, includer_uses = rec->includer_uses;
    const std::uint32_t open_mode = rec->state & FRS_OPEN_MODE;
    FlUsability u;
    int current = fl_database_usable(rec, &u);
    std::int32_t view_uses = rec->view_uses;
    auto finish = [&](int ok) {
        if (g_hooks.invalidate_scope_cache) g_hooks.invalidate_scope_cache();
        if (g_hooks.set_pump_during_parse) g_hooks.set_pump_during_parse(1);
        if (index > 0 && index < g_file_count) {
            FileRecord* r = &g_file_records[index];
            r->view_uses = view_uses;
            r->project_uses = project_uses;
            r->includer_uses = includer_uses;
            r->state = (r->state & ~FRS_OPEN_MODE) | open_mode;
            *ref = r;
        }
        if (!for_document) {
            g_free_at_once = free_before;
            sweep_released();
        }
        return ok;
    };
    if (err_raised()) return finish(0);
    if (for_document && fr_open_mode(rec) == 12) {
        current = 0;
        u.decision = FRL_PARSE;
    }
    const int purpose = fl_reload_purpose(view_uses, includer_uses,
                                          g_hooks.has_includer != nullptr ? g_hooks.has_includer(index) : 0);
    // The tables go, the record stays; headers that only this file held are
    // closed on the way (not for a document's reload).
    if (!for_document && (rec->flags & FRF_GC_MARK) != 0) {
        GcLockGuard lock;
        rec->flags &= ~(FRF_GC_MARK | FRF_GC_FREE_MODE);
        gc_unmark_count();
        fl_close_file_database(rec, 1, 0);
    } else if (for_document) {
        db_free_file_record_tables(rec, 0);
    } else {
        fl_close_file_database(rec, 1, 0);
    }
    rec = &g_file_records[index];
    rec->state &= ~FRS_RELEASED;
    rec->view_uses = rec->project_uses = rec->includer_uses = 0;
    rec->state = (rec->state & ~(FRS_SOURCE_PRESENT | FRS_DB_PRESENT | FRS_OPEN_MODE)) |
                 (u.source_present ? FRS_SOURCE_PRESENT : 0u) | (u.db_acceptable ? FRS_DB_PRESENT : 0u) | open_mode;
    rec->loaded_parts = 0;
    if (current == 1 || u.decision == FRL_READ) {
        int ok;
        if (g_hooks.load != nullptr) {
            ok = g_hooks.load(rec, u.db_path.c_str(), purpose);
        } else {
            db_init_file_record_for_load(rec);
            rec = &g_file_records[index];
            ok = err_raised() ? 0 : fl_load_database_file(rec, u.db_path.c_str(), purpose, &rec->line_image);
        }
        rec = &g_file_records[index];
        if (ok != 1 && !err_raised()) err_raise(DBF_ERR_READ, 2, 0);
        if (err_raised()) return finish(0);
        rec->db_file_stamp = u.db_stamp;
        if (u.db_acceptable) rec->state |= FRS_DB_PRESENT; else rec->state &= ~FRS_DB_PRESENT;
    } else {
        const int before = db_current_file_index();
        db_set_current_file_index(index);
        FileRecord* r = &g_file_records[index];
        int ok = g_hooks.parse != nullptr ? g_hooks.parse(&r, r->source_path, purpose, u.source_present, &u.source_stamp)
                                          : 0;
        if (ok != 1 && !err_raised()) err_raise(12170, 2, 0);
        db_set_current_file_index(before == index ? index : before);
        if (err_raised()) return finish(0);
    }
    rec = &g_file_records[index];
    rec->source_stamp = u.source_stamp;
    if (u.source_present) rec->state |= FRS_SOURCE_PRESENT; else rec->state &= ~FRS_SOURCE_PRESENT;
    return finish(1);
}
}  // namespace

FreloadHooks& freload_hooks() { return g_hooks; }

int fl_reload_purpose(std::int32_t view_uses, std::int32_t includer_uses, int has_includer) {
    if (view_uses > 0) return kPurposeView;
    if (includer_uses > 0) return kPurposeIncluder;
    return has_includer ? kPurposeHeader : kPurposeAlone;
}

int fl_reload_file_database(FileRecord** ref) { return reload(ref, false); }
int fl_reload_document_database(FileRecord** ref) { return reload(ref, true); }
