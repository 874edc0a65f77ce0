#include "fq_function.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "sst2_collect.h"
#include "tkn_access.h"

FqHooks& fq_hooks() {
    static FqHooks hooks;
    return hooks;
}

namespace {

constexpr int GUARD = 10000000;

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

}  // namespace

int fq_function_header_objects(int line, bool (*accept)(const TokenRecord* record, void* context), void* context) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    int first = lt_line_value(line);
    if (first <= 0) return -1;
    LtBlock* b = lt_block_at(lt_block_index_of_line(line));
    if (b == nullptr) return -1;
    int end = lt_statement_end_index(line, b);
    if (end <= first || end > b->used) end = b->used;
    int kind = 0;
    for (int i = first; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) {
            kind = e.kind;
            continue;
        }
        if (e.kind == LINE_TKN_HOLE) {
            if (e.value > 1) i += e.value - 1;
            continue;
        }
        if (e.kind != LT_DECLARED_OBJ || (kind != LT_FUN_DEFN_HDR && kind != LT_OFH)) continue;
        if (accept == nullptr || accept(tkn_get_record(f, e.value), context)) return e.value;
    }
    return -1;
}

TokenRecord* fq_function_token_at_line(int line) {
    int number = fq_function_header_objects(line, nullptr, nullptr);
    return number < 0 ? nullptr : tkn_get_record(g_current_file, number);
}

WCHAR* tks_function_name_at_line(int line) {
    TokenRecord* t = fq_function_token_at_line(line);
    if (t == nullptr || t->name == nullptr) return nullptr;
    WCHAR* copy = db_wcsdup(t->name);
    if (err_raised()) {
        db_free(copy);
        return nullptr;
    }
    return copy;
}

WCHAR* tks_function_text_at_line(int line) {
    TokenRecord* t = fq_function_token_at_line(line);
    if (t == nullptr || t->text_length < 1 || g_current_file == nullptr) return nullptr;
    int number = t->number;
    const TokenIndex* ti = g_current_file->token_index;
    if (ti == nullptr || number <= 0 || number >= ti->count) return nullptr;
    int list = ti->entries[number].list;
    if (list < 0 || list >= g_current_file->list_count) return nullptr;
    const TokenBlock* tb = g_current_file->object_lists[list].tokens;
    if (tb == nullptr || tb->texts == nullptr || t->text_offset < 0 || t->text_offset + t->text_length > tb->texts_used)
        return nullptr;
    auto* copy = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * static_cast<std::size_t>(t->text_length + 1)));
    if (copy == nullptr) {
        db_raise_alloc(202);
        return nullptr;
    }
    for (int i = 0; i < t->text_length; ++i) copy[i] = tb->texts[t->text_offset + i];
    return copy;
}

const WCHAR* tks_included_file_at_line(FileRecord* file, int line) {
    if (file == nullptr || file->object_lists == nullptr) return nullptr;
    for (int i = OL_FIRST_COLLECTED; i < file->list_count; ++i) {
        const ObjectList& l = file->object_lists[i];
        if (l.first_line > line) return nullptr;
        if (l.kind == IncldFlDbLst && (l.flags & OLF_NOT_COLLECTED) == 0 && l.first_line == line) {
            int idx = l.file_index;
            if (idx <= 0 || idx >= g_file_count) return nullptr;
            return g_file_records[idx].source_path;
        }
    }
    return nullptr;
}

int tks_function_parts_at_line(FileRecord* file, void* document, int line, int* header_line, int* header_col,
                               int* close_line, int* close_col, int* partner_line, int* partner_col) {
    if (file == nullptr) return 0;
    ObjectList* scope = tkn_find_enclosing_function(file, line, 0);
    if (scope == nullptr) return 0;
    const LineArray* lines = &file->line_image;
    LtCursor h = g_empty_lt_cursor;
    h.line = scope->first_line;
    h.ordinal = 0;
    for (int guard = 0; guard < GUARD; ++guard) {
        lt_cursor_walk(&h, LT_WALK_FORWARD, true);
        if (at_end(h) || h.kind == LT_FUN_DEFN_HDR || h.kind == LT_OFH) break;
    }
    if (at_end(h)) return 0;
    tks_fill_cursor_tokens(lines, &h);
    *header_line = h.text_start_line;
    *header_col = h.text_start;
    LtCursor e = h;
    LtCursor before = h;
    bool found_brace = false;
    for (int guard = 0; guard < GUARD; ++guard) {
        before = e;
        lt_cursor_walk(&e, LT_WALK_FORWARD, true);
        if (at_end(e)) break;
        if (e.kind == LT_L_BRACE_MATCHED || e.kind == LT_L_BRACE_UNMATCHED) {
            found_brace = true;
            break;
        }
        if (h.kind == LT_OFH && e.kind > LT_ENUM_LST_HDR_IS) {
            e = before;
            break;
        }
    }
    if (found_brace) {
        if (e.kind == LT_L_BRACE_MATCHED) {
            tks_to_closing_brace(&e);
        } else {
            LtCursor s = e;
            tks_skip_statement(&s);
            if (s.kind == LT_FUN_DEFN_HDR || s.kind == LT_OFH || at_end(s)) {
                lt_cursor_walk(&s, LT_WALK_BACKWARD, true);
            }
            e = s;
        }
    } else if (at_end(e)) {
        e = g_empty_lt_cursor;
        e.line = file->line_index != nullptr ? file->line_index->line_count + 1 : 0;
        lt_cursor_walk(&e, LT_WALK_BACKWARD, true);
    }
    if (at_end(e)) e = h;
    tks_fill_cursor_tokens(lines, &e);
    *close_line = e.text_start_line;
    *close_col = e.text_start;
    *partner_line = -1;
    *partner_col = -1;
    int pl = -1, pc = -1;
    if (fq_hooks().matching_partner != nullptr && fq_hooks().matching_partner(document, e.text_start_line, e.text_start, &pl, &pc) != 0) {
        *partner_line = pl;
        *partner_col = pc;
    }
    return 1;
}
