#include "fold_regions.h"

#include "db_enums.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "lt_navigation.h"
#include "tkn_access.h"

FoldHooks& fold_hooks() {
    static FoldHooks hooks;
    return hooks;
}

namespace {

struct FunctionCache {
    int list = -1;
    bool covering = false;
    int last_line = -1;
};
FunctionCache g_fold_cache;

bool is_header(int kind) {
    switch (kind) {
    case LT_FUN_DEFN_HDR: case LT_OFH:
    case LT_STRUCT_DCLN_LST_HDR: case LT_ENUM_LST_HDR: case LT_STRUCT_DCLN_LST_HDR_IS: case LT_ENUM_LST_HDR_IS:
    case LT_IF_STMT: case LT_ELSE_STMT: case LT_WHILE_STMT: case LT_FOR_STMT: case LT_SWITCH_STMT: case LT_DO_HDR:
        return true;
    default:
        return false;
    }
}

bool is_open_brace(int kind) { return kind == LT_L_BRACE_MATCHED || kind == LT_L_BRACE_UNMATCHED; }
bool is_close_brace(int kind) { return kind == LT_R_BRACE_MATCHED || kind == LT_R_BRACE_UNMATCHED; }

// The closing brace of the block opened at `c`; false when the file ends.
bool to_close_brace(LtCursor* c) {
    LtCursor w = *c;
    int depth = 0;
    for (;;) {
        lt_cursor_next_entity(&w);
        if (w.kind == SE_EOF) return false;
        if (is_open_brace(w.kind)) ++depth;
        if (is_close_brace(w.kind)) {
            if (depth == 0) {
                *c = w;
                return true;
            }
            --depth;
        }
    }
}

// True when the statement at `c` holds an initializer entry.
bool has_initializer(const LtCursor& c) {
    const LtBlock* b = lt_block_at(c.block);
    if (b == nullptr) return false;
    for (int i = c.entry_index + 1; i < b->used; ++i) {
        const LtEntry& e = b->entries[i];
        if (e.flags & LTF_START) break;
        if (e.kind == LT_INITIALIZER) return true;
    }
    return false;
}

bool long_initializer(const LtCursor& c) { return has_initializer(c) && c.line + 2 < c.last_line; }

bool is_short_run_kind(int kind) { return kind == LT_NULL_PPD || (kind >= LT_DEF_1 && kind <= LT_INCLDD_FILE3); }

// Extends a run of statements of `c`'s kind that start at most two lines after
// the previous one ended; the cursor is left on the last of the run.
void extend_run(LtCursor* c, bool declarations) {
    for (;;) {
        LtCursor n = *c;
        lt_cursor_next_entity(&n);
        if (n.kind == SE_EOF || n.kind != c->kind || c->last_line + 2 < n.line) return;
        if (declarations && long_initializer(n)) return;
        *c = n;
    }
}

}  // namespace

int fold_mark_of_line(const FileRecord* f, int line) {
    if (f == nullptr || line < 0 || line >= f->line_image.count) return 0;
    return static_cast<int>((f->line_image.lines[line].flags & FOLD_MARK_MASK) >> FOLD_MARK_SHIFT);
}

std::uint8_t lt_fold_regions_enabled(const FileRecord* f) {
    FoldHooks& h = fold_hooks();
    int mode = h.fold_mode != nullptr ? h.fold_mode(f) : 0;
    if (mode == 1 || mode == 2) return 0;
    if (h.stchk_option_bits != nullptr && (*h.stchk_option_bits & 0x80)) return 0;
    return 1;
}

void lt_clear_fold_marks(FileRecord* f) {
    if (f == nullptr) return;
    for (int i = 0; i < f->line_image.count; ++i) f->line_image.lines[i].flags &= ~FOLD_MARK_MASK;
}

void lt_mark_fold_region(FileRecord* f, int first, int last) {
    if (f == nullptr || first >= last || first < 0 || last >= f->line_image.count) return;
    int sum = 0;
    for (int l = first; l <= last; ++l) {
        int m = fold_mark_of_line(f, l);
        if (m == FOLD_FIRST) ++sum;
        if (m == FOLD_LAST) --sum;
    }
    if (sum != 0) return;
    for (int l = first; l <= last; ++l) {
        std::uint32_t m = l == first ? FOLD_FIRST : l == last ? FOLD_LAST : FOLD_INNER;
        LineRecord& r = f->line_image.lines[l];
        r.flags = (r.flags & ~FOLD_MARK_MASK) | (m << FOLD_MARK_SHIFT);
    }
}

void lt_fold_function_lookup_reset() { g_fold_cache = FunctionCache{}; }

std::uint16_t lt_fold_function_lookup(int line, int ordinal) {
    (void)ordinal;
    if (line == -1) {
        lt_fold_function_lookup_reset();
        return 0;
    }
    if (g_fold_cache.covering && line <= g_fold_cache.last_line) return 1;
    FileRecord* f = g_current_file;
    g_fold_cache = FunctionCache{};
    if (f == nullptr || f->object_lists == nullptr) return 0;
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l) {
        const ObjectList& list = f->object_lists[l];
        if (list.kind != FunLclLst || (list.flags & (OLF_NOT_COLLECTED | OLF_ANGLE_INCLUDE))) continue;
        if (list.first_line <= line && line <= list.last_line) {
            g_fold_cache = {l, true, list.last_line};
            return 1;
        }
        if (list.first_line > line) {
            g_fold_cache = {l, false, -1};
            return 0;
        }
    }
    return 0;
}

void lt_build_fold_regions(FileRecord* f) {
    if (f == nullptr || (f->flags & FRF_GC_MARK) || f->source_path == nullptr || f->given_name == nullptr ||
        (f->state & FRS_RELEASED) || f->line_index == nullptr || f->line_index->lines == nullptr) {
        dbg_report(FOLD_ERR_UNUSABLE, 3, 0, u"Lt_scan3", 0);
        return;
    }
    if (!lt_fold_regions_enabled(f)) return;
    DbqCurrentFile scope(f);
    lt_clear_fold_marks(f);
    lt_fold_function_lookup_reset();
    const LineIndex* li = f->line_index;
    int count = li->line_count;
    int P = 0;
    while (P < count) {
        int v = li->lines[P];
        if (v == LPA_COMMENT_LINE) {
            int q = P;
            while (q + 1 <= count && li->lines[q + 1] == LPA_COMMENT_LINE) ++q;
            if (q + 1 - P > 3) lt_mark_fold_region(f, P, q);  // four lines or more
            P = q + 1;
            continue;
        }
        if (v == 0) {
            ++P;
            continue;
        }
        LtCursor c = g_empty_lt_cursor;
        c.line = P;
        c.last_line = P;
        lt_cursor_next_entity(&c);
        if (c.kind == SE_EOF) break;
        if (c.line < P) {  // the walk found nothing from P on this line
            ++P;
            continue;
        }
        if (is_header(c.kind)) {
            lt_cursor_next_entity(&c);
            if (c.kind == SE_EOF) break;
        }
        int S = c.line;
        P = c.last_line + 1;
        bool in_function = lt_fold_function_lookup(S, c.ordinal) != 0;
        int kind = c.kind;
        if (is_open_brace(kind)) {
            LtCursor d = c;
            if (to_close_brace(&d) && S != d.last_line) lt_mark_fold_region(f, S, d.line);
            continue;
        }
        if ((kind == LT_DEF_1 || kind == LT_DEF_2) && S + 3 < c.last_line) {
            lt_mark_fold_region(f, S, c.last_line);
            continue;
        }
        if (is_short_run_kind(kind)) {
            extend_run(&c, false);
            if (S + 3 < c.last_line) lt_mark_fold_region(f, S, c.last_line);
            P = c.last_line + 1;
            continue;
        }
        if (kind == LT_DECL) {
            if (long_initializer(c)) {
                lt_mark_fold_region(f, S, c.last_line);
                continue;
            }
            int threshold = in_function ? 15 : 3;
            extend_run(&c, true);
            if (S + threshold < c.last_line) lt_mark_fold_region(f, S, c.last_line);
            P = c.last_line + 1;
            continue;
        }
        if (kind >= LT_CC_IF && kind <= LT_CC_ELIF) {
            LtCursor d = c;
            if (lt_cursor_to_next_branch_directive(&d)) lt_mark_fold_region(f, S, d.line - 1);
            continue;
        }
        if (kind == LT_CC_ELSE) {
            LtCursor d = c;
            if (lt_cursor_to_next_branch_directive(&d) && d.kind == LT_CC_ENDIF) lt_mark_fold_region(f, S, d.line);
            continue;
        }
        if (kind == LT_CASE_STMT || kind == LT_DEFLBL_STMT) {
            // the run of labels, then the body up to the next label of the
            // same switch or its closing brace
            LtCursor last_label = c;
            LtCursor w = c;
            for (;;) {
                lt_cursor_next_entity(&w);
                if (w.kind != LT_CASE_STMT && w.kind != LT_DEFLBL_STMT) break;
                last_label = w;
            }
            P = last_label.last_line + 1;
            if (w.kind == SE_EOF) break;
            LtCursor before = last_label;
            int depth = 0;
            while (w.kind != SE_EOF) {
                if (depth == 0 && (w.kind == LT_CASE_STMT || w.kind == LT_DEFLBL_STMT)) break;
                if (is_open_brace(w.kind)) ++depth;
                if (is_close_brace(w.kind) && --depth < 0) break;
                before = w;
                lt_cursor_next_entity(&w);
            }
            if (before.line != last_label.line && before.kind != LT_R_BRACE_MATCHED &&
                before.kind != LT_R_BRACE_UNMATCHED && before.kind != LT_WHILE_OF_DO_WHILE)
                lt_mark_fold_region(f, S, before.last_line);
            continue;
        }
    }
}

namespace {

int list_of(FileRecord* f, int number) {
    if (f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].list;
}

}  // namespace

std::uint8_t lt_token_is_function(FileRecord* f, int number) {
    if (f == nullptr) return 0;
    TokenRecord* r = tkn_get_record(f, number);
    if (r == nullptr) return 0;
    if (r->data_type != DT_FN_RETNG && (r->flags & TKF_HAS_FUNCTION) == 0) return 0;
    if (r->data_type == DT_FN_RETNG && list_of(f, number) != 0 && (r->attributes & 0x80) == 0) return 1;
    if (r->data_type != DT_TYPED_WITH_TD) return 0;
    int n = r->link;
    TokenRecord* t = n == -1 ? nullptr : tkn_get_record(f, n);
    for (int guard = 0; t != nullptr && t->data_type == DT_TD_USING_TD_NAME && guard < 10000; ++guard) {
        n = t->link;
        t = n == -1 ? nullptr : tkn_get_record(f, n);
    }
    if (t == nullptr) return 0;
    if (list_of(f, n) != 0 && t->data_type != DT_FN_RETNG && (t->attributes & 0x80)) return 1;
    if (t->data_type != DT_TD_NAME) return 0;
    const TypeChainTable* chains = f->type_chains;
    if (chains == nullptr || t->link < 0 || t->link >= chains->count) return 0;
    const TypeChainEntry& e = chains->entries[t->link];
    return e.code == DT_FN_RETNG && (e.flags & 0x80) == 0 ? 1 : 0;
}
