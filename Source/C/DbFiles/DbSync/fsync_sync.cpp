// Synchronising a file's database with its changed headers.
#include "fsync_sync.h"

#include <algorithm>
#include <cstring>

#include "db_enums.h"
#include "dbf_files.h"
#include "dbglog.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"

std::uint8_t g_sync_on_activation = 0;

namespace {
FsyncHooks g_hooks;

void call(void (*fn)()) {
    if (fn != nullptr) fn();
}

bool stamps_equal(const SourceStamp& a, const SourceStamp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool is_macro_name(int dt) { return dt == DT_DEF1_NAME || dt == DT_DEF2_NAME || dt == DT_UNDEF_NAME; }

bool rebuilt(const FileRecord* h) {
    if (g_hooks.include_tree_rebuilt != nullptr) return g_hooks.include_tree_rebuilt(h) != 0;
    return (h->state & (FRS_REBUILT | FRS_DB_STALE)) != 0;
}
}  // namespace

FsyncHooks& fsync_hooks() { return g_hooks; }

void fl_rescope_list_tokens(int a, int from, int to, int mode) {
    FileRecord* f = g_current_file;
    if (f == nullptr || a < 0 || a >= f->list_count || f->token_index == nullptr) return;
    const ObjectList& list = f->object_lists[a];
    TokenBlock* block = list.tokens;
    if (block == nullptr) return;
    const bool dummy = list.kind == DummyObjLst;
    const int end = dummy && (list.flags & OLF_IMPLICIT) != 0 ? to : std::min(to, list.last_line);
    for (int p = 0; p < block->count; ++p) {
        TokenRecord* t = &block->tokens[p];
        if (a == 0 && (t->flags & 0x20u) != 0) continue;
        if (t->number <= 0 || t->number >= f->token_index->count) continue;
        const TokenIndexEntry& e = f->token_index->entries[t->number];
        if (e.list < 0 || e.position != p) continue;
        if (dummy && (t->data_type == DT_STRUCT_TAG || t->data_type == DT_UNION_TAG) && (t->flags & 0x3u) != 0)
            t->flags |= static_cast<std::uint32_t>(mode) | 0x1000u;
        const bool pending = a == 0 && t->type_use_count > 0;
        if (!(dummy || a == 7 || pending) &&
            (t->name == nullptr || (t->flags & TKF_DELETED) != 0 || t->use_count <= 0))
            continue;
        const int g = e.line;
        if (!is_macro_name(t->data_type) && g > to) continue;
        if (mode == FSYNC_MODE_CLEARED)
            t->flags = (t->flags | TKF_DELETED) & ~TKF_STALE;
        else
            t->flags |= static_cast<std::uint32_t>(mode);
        int start = std::max(g, from);
        if (t->use_count > 0 || mode == FSYNC_MODE_RESCOPED || pending) {
            int scope_end = is_macro_name(t->data_type) ? f->line_count : end;
            if (t->data_type == DT_DEF1_NAME) start = std::min(g, from);
            if (auto* up = db_services().update.update_token_scope) up(t, 1, start, scope_end);
            if (err_raised()) return;
        }
        if (t->type_use_count > 0 && g_hooks.rescope_dependents) {
            g_hooks.rescope_dependents(t, start, end, mode);
            if (err_raised()) return;
        }
    }
}

void fl_synchronize_file_database(void* context) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return;
    call(g_hooks.purge_stale_records);
    bool changed = false;
    if (!err_raised()) {
        call(g_hooks.begin);
        bool include_changed = false;
        bool failed = false;
        if ((f->state & FRS_NEEDS_SYNC) != 0) {
            int mode = FSYNC_MODE_PLAIN, from = 0, to = 0, largest_to = -1;
            for (int a = f->list_count - 1; a >= OL_FIXED_LISTS && !failed; --a) {
                ObjectList& l = f->object_lists[a];
                const bool implicit = (l.flags & OLF_IMPLICIT) != 0;
                if (l.kind == DummyObjLst && a > 0) {
                    ObjectList& inc = f->object_lists[a - 1];
                    bool partner_changed = inc.kind == IncldFlDbLst && (inc.include_flags & OLI_CHANGED) != 0;
                    if (partner_changed || implicit) {
                        from = l.first_line;
                        to = implicit ? f->line_count : l.last_line - 1;
                        largest_to = std::max(largest_to, to);
                        if (g_hooks.forget_file) g_hooks.forget_file(inc.file_index);
                        if (!implicit) {
                            if (auto* q = db_services().update.queue_pending_list) q(a - 1);
                        } else if (g_hooks.remove_includer_link) {
                            g_hooks.remove_includer_link(inc.file_index);
                        }
                        if (g_hooks.scan_keyword_macros) g_hooks.scan_keyword_macros(a - 1);
                        if (err_raised()) {
                            failed = true;
                            break;
                        }
                        mode = FSYNC_MODE_RESCOPED;
                        include_changed = true;
                    }
                }
                if (include_changed && l.kind != IncldFlDbLst && l.kind != PRPObjLst && l.last_line >= from &&
                    (l.flags & OLF_NOT_COLLECTED) == 0) {
                    fl_rescope_list_tokens(a, from, to, mode);
                    mode = FSYNC_MODE_PLAIN;
                    if (err_raised()) failed = true;
                }
            }
            if (!failed) {
                int fixed_mode = g_sync_on_activation ? FSYNC_MODE_PLAIN : FSYNC_MODE_RESCOPED;
                for (int a : {12, 11})
                    if (a < f->list_count) fl_rescope_list_tokens(a, 0, f->object_lists[a].last_line, fixed_mode);
                if (include_changed) {
                    fl_rescope_list_tokens(0, 0, largest_to, FSYNC_MODE_PLAIN);
                    fl_rescope_list_tokens(3, 0, largest_to, FSYNC_MODE_PLAIN);
                    fl_rescope_list_tokens(7, 0, largest_to, FSYNC_MODE_RESCOPED);
                }
                failed = err_raised();
            }
            if (!failed) {
                if (g_hooks.recheck_extension_keywords) g_hooks.recheck_extension_keywords(include_changed ? 1 : 0);
                f->state &= ~FRS_EDITED;
                if (g_hooks.update_pending && g_hooks.update_pending()) {
                    if (g_hooks.run_update) g_hooks.run_update(context);
                    failed = err_raised();
                    changed = true;
                }
            }
        } else {
            f->state &= ~FRS_EDITED;
        }
        if (!failed) {
            if (g_hooks.correlation_pending && g_hooks.correlation_pending()) {
                call(g_hooks.correlate_pending);
                changed = true;
            }
            for (int a = OL_FIXED_LISTS; a < f->list_count; ++a) {
                ObjectList& l = f->object_lists[a];
                if (l.kind != IncldFlDbLst || (l.include_flags & OLI_BOUND) == 0) continue;
                int h = l.file_index;
                if (h <= 0 || h >= g_file_count || !fr_usable(&g_file_records[h])) {
                    dbg_report(12003, 3, 0, f->source_path, 0);
                    continue;
                }
                f = g_current_file;  // nothing here moves the table, but stay exact
                const FileRecord& hr = g_file_records[h];
                if (!stamps_equal(l.db_stamp, hr.db_file_stamp)) {
                    l.db_stamp = hr.db_file_stamp;
                    changed = true;
                }
                if (!stamps_equal(l.source_stamp, hr.source_stamp)) {
                    l.source_stamp = hr.source_stamp;
                    changed = true;
                }
                if (std::memcmp(l.content_hash, hr.content_hash, sizeof l.content_hash) != 0) {
                    std::memcpy(l.content_hash, hr.content_hash, sizeof l.content_hash);
                    changed = true;
                }
                if (auto* clear = db_services().upper.clear_file_visit_marks) clear();
                f->state |= FRS_VISITED;
                bool stale = rebuilt(&hr);
                if (stale != ((l.include_flags & OLI_STALE_BELOW) != 0)) {
                    l.include_flags ^= OLI_STALE_BELOW;
                    changed = true;
                }
                if ((l.include_flags & OLI_CHANGED) != 0) {
                    l.include_flags &= ~OLI_CHANGED;
                    changed = true;
                }
                l.include_flags &= ~OLI_REBUILT;
            }
            if (changed) {
                f->state |= FRS_DB_STALE | FRS_INCLUDE_STAMPS_CHANGED;
                f->flags |= FRF_RESYNCED;
                if (g_hooks.mark_charts_outdated) g_hooks.mark_charts_outdated(f);
                if ((f->state & FRS_PROJECT_BOUND) != 0) {
                    if (g_hooks.reparse_project_file) g_hooks.reparse_project_file(f->project_index);
                } else if (f->browse_record != nullptr && g_hooks.recollect_browse_record) {
                    g_hooks.recollect_browse_record(f);
                }
            }
            f->state &= ~FRS_NEEDS_SYNC;
            if (g_hooks.end) g_hooks.end(context);
        }
    }
    call(g_hooks.free_update_buffer);
}
