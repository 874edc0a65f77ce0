#include "sscan_region.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_cursor.h"
#include "lt_navigation.h"
#include "sscan_statement_scan.h"

SscanRecollectHooks& sscan_recollect_hooks() {
    static SscanRecollectHooks hooks;
    return hooks;
}

namespace {

constexpr std::uint32_t kOpensOmitted = 0x4000;
constexpr std::uint32_t kBlockScope = 0x8;
constexpr std::uint32_t kOmittedList = 0x8000;
constexpr std::uint32_t kKeepsScanning = 0x10000;

int line_count() {
    FileRecord* f = g_current_file;
    return f != nullptr && f->line_index != nullptr ? f->line_index->line_count : 0;
}

bool parse_pass() {
    auto* h = sscan_recollect_hooks().parse_pass_active;
    return h != nullptr && h() != 0;
}

// The function list's extent as the statement table gives it.
void recompute_extent(int list) {
    auto* f = db_services().update.function_extent;
    if (f != nullptr) f(list, 1);
}

// The scopes of the list's live named tokens follow its new last line.
bool move_token_scopes(FileRecord* f, int list, int new_last) {
    auto* scope = db_services().update.update_token_scope;
    const ObjectList& l = f->object_lists[list];
    if (scope == nullptr || l.tokens == nullptr) return true;
    for (int i = 0; i < l.tokens->count; ++i) {
        TokenRecord* t = &f->object_lists[list].tokens->tokens[i];
        if ((t->flags & (TKF_DELETED | TKF_STALE)) || t->name == nullptr || t->name[0] == 0) continue;
        scope(t, 5, f->object_lists[list].first_line, new_last);
        if (err_raised()) return false;
    }
    return true;
}

void rescan(int first, int last) {
    auto* h = sscan_recollect_hooks().rescan_statements;
    if (h != nullptr && first <= last) h(first, last);
}

}  // namespace

int lt_scan_region_end_line(const SscanOwner* owner, const LtCursor* s, std::int16_t* first_ordinal,
                            std::int16_t* last_ordinal) {
    *first_ordinal = 0;
    *last_ordinal = 0;
    FileRecord* f = g_current_file;
    if (f == nullptr || owner == nullptr || s == nullptr) return line_count();
    // The directive that opens the omitted block holding S.
    LtCursor d = *s;
    bool opened = false;
    for (int guard = 0; guard < 100000; ++guard) {
        if (lt_cursor_enclosing_directive(&d) == 0) break;
        if (d.entry_flags & kOpensOmitted) {
            opened = true;
            break;
        }
    }
    if (!opened) return line_count();
    LtCursor r = *s;
    bool skipped = false;
    if ((owner->flags & kBlockScope) && owner->kind != PRPObjLst) {
        if (r.ordinal == 0) lt_cursor_walk(&r, LT_WALK_FORWARD, true);
        if (r.kind != SE_EOF) {
            lt_skip_statement(&r);
            skipped = true;
        }
    } else if (owner->kind == FunLclLst && owner->list >= 0 && owner->list < f->list_count) {
        recompute_extent(owner->list);
        ObjectList& l = f->object_lists[owner->list];
        if (l.last_line < s->line) {
            LtCursor c = g_empty_lt_cursor;
            c.line = l.last_line;
            c.ordinal = l.end_ordinal;
            lt_skip_statement(&c);
            int end = c.line;
            if (c.kind == SE_EOF) lt_conditional_block_end_line(s->line, &end);
            l.last_line = end;
            olx_lines_changed(f, owner->list);
        }
        *first_ordinal = l.start_ordinal;
        *last_ordinal = l.end_ordinal;
        return l.last_line;
    }
    if (lt_cursor_to_next_branch_directive(&d)) {
        if (!skipped) {
            *last_ordinal = static_cast<std::int16_t>(d.ordinal);
            return d.line;
        }
        const LtCursor& smaller = d.line <= r.line ? d : r;
        *last_ordinal = static_cast<std::int16_t>(smaller.ordinal);
        return owner->first_line < d.line ? smaller.line : r.line;
    }
    if (!skipped) return line_count() + 1;
    if (r.kind == SE_EOF || r.line > line_count()) return line_count() + 1;
    *last_ordinal = static_cast<std::int16_t>(r.ordinal);
    return r.line;
}

void obj_update_function_extents(int first, int last) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr || parse_pass()) return;
    for (int i = 15; i < f->list_count; ++i) {
        ObjectList& l = f->object_lists[i];
        if (l.flags & OLF_NOT_COLLECTED) continue;
        if (l.first_line > last) break;
        if (l.kind != FunLclLst || l.first_line < first) continue;
        int old_last = l.last_line;
        recompute_extent(i);
        int new_last = f->object_lists[i].last_line;
        if (new_last == old_last) continue;
        if (!move_token_scopes(f, i, new_last)) return;
        if (new_last > old_last) rescan(old_last + 1, new_last);
        f->object_lists[i].last_line = new_last;
        olx_lines_changed(f, i);
    }
}

void obj_recollect_functions_in_range(int first, int last) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr) return;
    for (int i = 15; i < f->list_count; ++i) {
        ObjectList& l = f->object_lists[i];
        if (l.flags & OLF_NOT_COLLECTED) continue;
        if (l.first_line > last && !(l.flags & kKeepsScanning)) break;
        if (l.first_line < first || l.first_line > last) continue;
        if (l.kind != FunLclLst && !(l.flags & kOmittedList)) continue;
        int old_last = l.last_line;
        int new_last = old_last;
        std::int16_t first_ord = l.start_ordinal, last_ord = l.end_ordinal;
        if (l.flags & kOmittedList) {
            LtCursor c = g_empty_lt_cursor;
            c.line = l.first_line;
            c.ordinal = l.start_ordinal > 0 ? l.start_ordinal - 1 : 0;
            db_settle_list_marks(f);
            SscanOwner o = {l.kind, l.flags, l.first_line, i};
            new_last = lt_scan_region_end_line(&o, &c, &first_ord, &last_ord);
        } else {
            recompute_extent(i);
            new_last = f->object_lists[i].last_line;
            if (new_last > line_count() + 1) new_last = line_count() + 1;
            last_ord = f->object_lists[i].end_ordinal;
            f->object_lists[i].last_line = old_last;
            olx_lines_changed(f, i);
        }
        if (new_last == old_last) continue;
        if (f->object_lists[i].kind != IncldFlDbLst && !move_token_scopes(f, i, new_last)) return;
        if (f->object_lists[i].kind == FunLclLst && !parse_pass() && new_last > old_last)
            rescan(old_last + 1, new_last);
        f->object_lists[i].last_line = new_last;
        olx_lines_changed(f, i);
        f->object_lists[i].end_ordinal = last_ord;
    }
}
