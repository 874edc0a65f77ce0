#include "obj_lists.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_cursor.h"
#include "lta_append.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "rc_token_hash.h"
#include "tkn_access.h"
#include "tkn_records.h"

namespace {

// Grows the current file's list array; what is kept beside the array
// follows it.
void grow_lists(FileRecord* f) {
    const ObjectList* before = f->object_lists;
    db_grow_object_lists(f);
    if (f->object_lists != before) {
        nsrch_lists_moved(f, before);
        olx_lists_moved(f, before);
    }
}

bool edit_region_open() {
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    return db_edit_region(&a, &b, &c, &d);
}

bool update_or_undo() { return db_update_mode() || db_undo_update_active(); }

// Start ordinal of a list on its first line while an edit region is open
// outside the update: the ordinal of the first statement on the line.
int stepped_ordinal(int line) {
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    lt_cursor_next_statement(&c);
    return (c.kind != SE_EOF && c.ordinal > 1) ? c.ordinal : 0;
}

TokenBlock* new_token_store(int operation) {
    auto* block = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
    if (block == nullptr) {
        db_raise_alloc(operation);
        return nullptr;
    }
    db_init_token_list(block, 2, 100, 10);
    if (err_raised()) {
        db_free_token_list(block);
        db_free(block);
        // The store's own failure code stands for the list.
        g_error_in_id = operation;
        return nullptr;
    }
    return block;
}

// Appends one slot (growing first) or opens it inside the array.
bool take_slot(int index) {
    FileRecord* f = g_current_file;
    if (index < f->list_count) return obj_open_list_slot(index) == 1;
    if (f->list_count >= f->list_capacity) {
        grow_lists(f);
        if (err_raised()) return false;
    }
    std::memset(&f->object_lists[f->list_count], 0, sizeof(ObjectList));
    ++f->list_count;
    nsrch_list_slot_opened(f, f->list_count - 1);
    olx_slot_opened(f, f->list_count - 1);
    return true;
}

bool record_unusable(const FileRecord* f) { return !fr_usable(f); }

// Whether the included file, or a file it includes through bound include
// lists, was rebuilt or differs from its database file.
bool includes_stale_file(FileRecord* included) {
    auto* clear = db_services().upper.clear_file_visit_marks;
    if (clear != nullptr) clear();
    std::vector<int> stack;
    stack.push_back(db_file_index(included));
    bool stale = false;
    while (!stack.empty() && !stale) {
        int i = stack.back();
        stack.pop_back();
        if (i <= 0 || i >= g_file_count) continue;
        FileRecord* f = &g_file_records[i];
        if ((f->state & FRS_VISITED) != 0 || !fr_usable(f)) continue;
        f->state |= FRS_VISITED;
        if ((f->state & (FRS_REBUILT | FRS_DB_STALE)) != 0) stale = true;
        for (int l = 13; l < f->list_count; ++l) {
            const ObjectList& ol = f->object_lists[l];
            if (ol.kind == IncldFlDbLst && (ol.include_flags & OLI_BOUND) != 0 && ol.file_index > 0)
                stack.push_back(ol.file_index);
        }
    }
    return stale;
}

}  // namespace

int obj_open_list_slot(int index) {
    FileRecord* f = g_current_file;
    if (f == nullptr || index < 0 || index > f->list_count) return 0;
    if (f->list_count >= f->list_capacity) {
        grow_lists(f);
        if (err_raised()) return 0;
    }
    if (g_current_list_index >= index) ++g_current_list_index;
    ObjectList* l = f->object_lists;
    std::memmove(&l[index + 1], &l[index], sizeof(ObjectList) * static_cast<std::size_t>(f->list_count - index));
    std::memset(&l[index], 0, sizeof(ObjectList));
    ++f->list_count;
    nsrch_list_slot_opened(f, index);
    olx_slot_opened(f, index);
    if (f->token_index != nullptr) {
        db_token_list_numbers_changed();
        for (int n = 1; n < f->token_index->count; ++n) {
            TokenIndexEntry& e = f->token_index->entries[n];
            if (e.list >= index) ++e.list;
        }
    }
    auto* renumber = db_services().update.renumber_pending_lists;
    if (renumber != nullptr) renumber(index, 1);
    return 1;
}

void obj_renumber_after_removal(int index) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr) return;
    db_token_list_numbers_changed();
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenIndexEntry& e = f->token_index->entries[n];
        if (e.list > index)
            --e.list;
        else if (e.list == index)
            tkn_free_token_number(n, f);
    }
}

void obj_remove_list(int index) {
    FileRecord* f = g_current_file;
    if (f == nullptr || index < 0 || index >= f->list_count) return;
    ObjectList* l = f->object_lists;
    // The removed list's store and owned name go with it.
    db_free(l[index].header_name);
    if (l[index].kind != IncldFlDbLst && l[index].tokens != nullptr) {
        db_free_token_list(l[index].tokens);
        db_free(l[index].tokens);
    }
    std::memmove(&l[index], &l[index + 1], sizeof(ObjectList) * static_cast<std::size_t>(f->list_count - index - 1));
    std::memset(&l[f->list_count - 1], 0, sizeof(ObjectList));
    --f->list_count;
    nsrch_list_removed(f, index);
    olx_list_removed(f, index);
    if (g_current_list_index == index)
        g_current_list_index = -1;
    else if (g_current_list_index > index)
        --g_current_list_index;
    auto* renumber = db_services().update.renumber_pending_lists;
    if (renumber != nullptr) renumber(index + 1, -1);
    obj_renumber_after_removal(index);
}

int obj_insert_list(const StatementExtent* extent) {
    FileRecord* f = g_current_file;
    if (f == nullptr || extent == nullptr) return -1;
    if (f->list_count >= f->list_capacity) {
        grow_lists(f);
        if (err_raised()) return -1;
    }
    int i = f->list_count - 1;
    while (i >= OL_FIRST_COLLECTED && f->object_lists[i].first_line > extent->first_line) --i;
    int pos = i + 1;
    if (!take_slot(pos)) return -1;
    ObjectList& l = f->object_lists[pos];
    l.kind = static_cast<std::uint8_t>(extent->kind);
    l.first_line = extent->first_line;
    l.next_line = extent->next_line;
    l.last_line = extent->last_line;
    olx_lines_changed(f, pos);
    std::uint32_t flags = extent->flags;
    if ((flags & 0x4) != 0) flags &= ~0x2u;
    l.flags |= flags;
    if (!edit_region_open() || db_recollecting()) {
        l.start_ordinal = static_cast<std::int16_t>(g_stmt_ordinal > 1 ? g_stmt_ordinal : 0);
        l.end_ordinal = static_cast<std::int16_t>(g_stmt_ordinal);
    } else {
        l.start_ordinal = static_cast<std::int16_t>(stepped_ordinal(extent->first_line));
        l.end_ordinal = 0;
    }
    TokenBlock* store = new_token_store(554);
    if (store == nullptr) return -1;
    f->object_lists[pos].tokens = store;
    if (update_or_undo()) {
        auto* invalidate = db_services().tokens_panel.invalidate_scope_cache;
        if (invalidate != nullptr) invalidate();
    }
    return pos;
}

int obj_include_pair_position(int line) {
    FileRecord* f = g_current_file;
    if (f->list_count + 1 >= f->list_capacity) {
        grow_lists(f);
        if (err_raised()) return -1;
    }
    int pos = 0;
    if (f->list_count == OL_FIRST_COLLECTED) {
        pos = OL_FIRST_COLLECTED;
    } else if (g_import_active != 0) {
        pos = 14;
    } else {
        int i = f->list_count - 1;
        while (i > 14 && f->object_lists[i].first_line >= line) --i;
        pos = i + 1;
    }
    if (!take_slot(pos)) return -1;
    return pos;
}

int obj_add_include_lists(FileRecord* included, int directive_kind) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    auto* reset = db_services().name_tables.reset_all;
    if (reset != nullptr) reset();
    int included_index = db_file_index(included);
    bool implicit = g_building_implicit_include != 0;
    int line = 0;
    int index = -1;
    if (implicit) {
        index = 13;
        if (!take_slot(index)) return -1;
    } else {
        ConsServices& cs = cons_services();
        auto* fmt_line = db_services().format.statement_line;
        if (g_import_active != 0 && cs.parser_current_line != nullptr)
            line = cs.parser_current_line();
        else if (fmt_line != nullptr)
            line = fmt_line(f);
        index = obj_include_pair_position(line);
        if (index < 0) return -1;
    }
    f = g_current_file;
    StatementExtent extent = {};
    if (implicit) {
        extent.flags = 0x10;
        extent.last_line = line;
    } else {
        extent.last_line = line;
        auto* scan = cons_services().scan_statement;
        if (scan != nullptr) {
            LtCursor c = g_empty_lt_cursor;
            c.line = line;
            c.kind = LT_INCLDD_FILE1;
            c.ordinal = 1;
            LtCursor c2 = c;
            scan(&c, &c2, &extent, 1);
            if (err_raised()) return -1;
        }
    }
    ObjectList* inc = &f->object_lists[index];
    inc->include_flags = 0;
    inc->file_index = included_index;
    if (included == nullptr || included_index <= 0 || record_unusable(included)) {
        // An included record that is gone or on its way out binds nothing.
        inc->file_index = -1;
        return -1;
    }
    inc->include_flags = OLI_BOUND;
    inc->db_stamp = included->db_file_stamp;
    inc->source_stamp = included->source_stamp;
    std::memcpy(inc->content_hash, included->content_hash, sizeof(inc->content_hash));
    inc->flags = extent.flags | (directive_kind == 14 ? OLF_ANGLE_INCLUDE : OLF_QUOTED_INCLUDE);
    if (includes_stale_file(included)) {
        inc->include_flags |= OLI_STALE_BELOW;
        if ((included->state & FRS_REBUILT) != 0) inc->include_flags |= OLI_REBUILT;
    }
    inc->kind = IncldFlDbLst;
    inc->first_line = line;
    inc->next_line = line + 1;
    inc->last_line = extent.last_line;
    olx_lines_changed(f, index);
    if (g_import_active != 0) inc->flags |= OLF_IMPLICIT;
    if (update_or_undo()) {
        DbUpdateServices& up = db_services().update;
        if (up.state_bit4 == nullptr || up.state_bit4() == 0) {
            if (up.queue_pending_list != nullptr) up.queue_pending_list(index);
            inc->include_flags |= OLI_QUEUED;
        }
    }
    if (!take_slot(index + 1)) return -1;
    f = g_current_file;
    inc = &f->object_lists[index];
    ObjectList& dummy = f->object_lists[index + 1];
    dummy.kind = DummyObjLst;
    dummy.first_line = inc->first_line;
    dummy.next_line = inc->next_line;
    dummy.last_line = inc->last_line;
    olx_lines_changed(f, index + 1);
    dummy.flags = inc->flags;
    dummy.file_index = 0;
    TokenBlock* store = new_token_store(555);
    if (store == nullptr) return -1;
    dummy.tokens = store;
    std::int16_t start = 0;
    if (implicit) {
        start = 0;
    } else if (!edit_region_open() || db_update_mode()) {
        start = static_cast<std::int16_t>(g_stmt_ordinal > 1 ? g_stmt_ordinal : 0);
    } else {
        start = static_cast<std::int16_t>(stepped_ordinal(extent.first_line));
    }
    inc->start_ordinal = dummy.start_ordinal = start;
    inc->end_ordinal = dummy.end_ordinal = 1;
    return index;
}

int obj_list_covers_position(const ObjectList* list, int line, int ordinal) {
    if (list == nullptr || line > list->last_line || line < list->first_line) return 0;
    if (line == list->first_line && ordinal < list->start_ordinal) return 0;
    if (line == list->last_line) return ordinal <= list->end_ordinal ? 1 : 0;
    return 1;
}

namespace {

// Moves a list taken by obj_collect_and_move_lists.
struct ListMover {
    int first;
    int last;
    std::int16_t ordinal;
    std::int32_t* moved;
    int count;

    void take(ObjectList& l, int i) {
        // Lists 11 and 12 are moved by the caller.
        if (i < 13) return;
        const std::int32_t at = l.last_line;
        if (at > last) return;
        if (at < first) {
            if (!obj_list_open_ended(l)) return;
        }
        l.last_line = last + 1;
        l.end_ordinal = ordinal;
        moved[count++] = i;
    }
};

template <bool kMoving>
int collect_lists(FileRecord* file, int ordinal, int line, std::int32_t* result, std::int32_t* count,
                  ListMover* mover) {
    *count = 0;
    if (file == nullptr || file->object_lists == nullptr) return 0;
    // With the lists that may carry a mark known, only the lists whose span
    // holds the line are looked at: the others are not taken, and their
    // marks are cleared through the known set.
    const std::vector<std::int32_t>* marked = nsrch_marked_lists(file);
    const std::vector<std::int32_t>* spanning = marked != nullptr ? olx_lists_spanning(file, line) : nullptr;
    if (spanning != nullptr) {
        ObjectList* lists = file->object_lists;
        int n = 0;
        int lowest = file->list_count > 11 ? 11 : file->list_count;
        for (std::int32_t i : *spanning) {
            ObjectList& l = lists[i];
            const std::uint32_t flags = l.flags;
            // As obj_list_covers_position.
            if ((flags & OLF_NOT_COLLECTED) != 0 || line > l.last_line || line < l.first_line) continue;
            if (line == l.first_line && ordinal < l.start_ordinal) continue;
            if (line == l.last_line && ordinal > l.end_ordinal) continue;
            // Marked at once: a clearing below (when the lists taken are not
            // the marked ones) is followed by marking them again.
            l.flags = flags | OLF_COLLECTED;
            result[n++] = i;
            if constexpr (kMoving) mover->take(l, i);
            if (n == OBJ_COLLECT_MAX) {
                lowest = i;
                break;
            }
        }
        *count = n;
        // The same lists as the marked ones (the common case from one
        // statement to the next): clearing them first changes nothing.
        if (static_cast<int>(marked->size()) == n && n < OBJ_COLLECT_MAX &&
            std::equal(result, result + n, marked->begin())) {
            nsrch_marks_kept(file, lowest);
            return n;
        }
        for (std::int32_t m : *marked)
            if (m >= lowest && m < file->list_count && (lists[m].flags & OLF_COLLECTED) != 0)
                lists[m].flags &= ~OLF_COLLECTED;
        for (int k = 0; k < n; ++k) lists[result[k]].flags |= OLF_COLLECTED;
        nsrch_marks_replaced(file, lowest, result, n);
        return n;
    }
    // Every list's mark is cleared, but only a list that carries one is
    // written: the walk then only reads the lists it passes over.
    ObjectList* lists = file->object_lists;
    int n = 0;
    int lowest = file->list_count;
    for (int i = file->list_count - 1; i >= 11 && n < OBJ_COLLECT_MAX; --i) {
        ObjectList& l = lists[i];
        std::uint32_t flags = l.flags;
        bool take = (flags & OLF_NOT_COLLECTED) == 0 && line >= l.first_line && line <= l.last_line &&
                    obj_list_covers_position(&l, line, ordinal) != 0;
        std::uint32_t marked = take ? (flags | OLF_COLLECTED) : (flags & ~OLF_COLLECTED);
        if (marked != flags) l.flags = marked;
        if (take) {
            result[n++] = i;
            if constexpr (kMoving) mover->take(l, i);
        }
        lowest = i;
    }
    *count = n;
    nsrch_marks_replaced(file, lowest, result, n);
    return *count;
}

}  // namespace

int obj_collect_lists_in_range(FileRecord* file, int ordinal, int line, std::int32_t* result, std::int32_t* count) {
    return collect_lists<false>(file, ordinal, line, result, count, nullptr);
}

int obj_collect_and_move_lists(FileRecord* file, int ordinal, int first, int last, std::int32_t* result,
                               std::int32_t* count, std::int32_t* moved, int* moved_count) {
    ListMover mover{first, last, static_cast<std::int16_t>(ordinal), moved, 0};
    int n = collect_lists<true>(file, ordinal, first, result, count, &mover);
    *moved_count = mover.count;
    return n;
}

int obj_function_list_of_token(FileRecord* file, int number) {
    if (file == nullptr || file->token_index == nullptr || number <= 0 || number >= file->token_index->count)
        return -1;
    const TokenIndexEntry& e = file->token_index->entries[number];
    if (e.list >= 0 && e.list < file->list_count && file->object_lists[e.list].kind == FunLclLst) return e.list;
    for (int i = OL_FIRST_COLLECTED; i < file->list_count; ++i) {
        const ObjectList& l = file->object_lists[i];
        if (l.kind == FunLclLst && l.first_line <= e.line && e.line <= l.last_line) return i;
    }
    return -1;
}

int obj_line_before_first_function(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return 1;
    for (int i = OL_FIRST_COLLECTED; i < f->list_count; ++i)
        if (f->object_lists[i].kind == FunLclLst) return line < f->object_lists[i].first_line ? 1 : 0;
    return 1;
}

int lt_function_defined_at_line(int line, int* list) {
    ConsServices& cs = cons_services();
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    c.ordinal = g_stmt_ordinal > 0 ? g_stmt_ordinal - 1 : 0;
    lt_cursor_next_statement(&c);
    if (c.kind == SE_EOF || cs.is_function_definition == nullptr || cs.is_function_definition(&c) == 0) return 0;
    int fl = (cs.find_enclosing_function != nullptr) ? cs.find_enclosing_function(c.line, c.ordinal) : -1;
    *list = fl;
    FileRecord* f = g_current_file;
    return (fl >= 0 && f != nullptr && fl < f->list_count && (f->object_lists[fl].flags & OLF_OLD_STYLE) != 0) ? 1 : 0;
}

namespace {

TokenRecord* resolve_typedef(TokenRecord* token, FileRecord* file) {
    auto* resolve = cons_services().resolve_type_token;
    if (resolve != nullptr) return resolve(token, file);
    return token;
}

const TypeChainEntry* chain_at(FileRecord* file, int index) {
    if (file == nullptr || file->type_chains == nullptr || index < 0 || index >= file->type_chains->count)
        return nullptr;
    return &file->type_chains->entries[index];
}

}  // namespace

TokenRecord* tkn_type_defining_token(TokenRecord* token, FileRecord* file) {
    if (token == nullptr) return nullptr;
    if ((g_construction_mode & 0x1) != 0 && g_construction_redirect_file > 0 &&
        g_construction_redirect_file < g_file_count)
        file = &g_file_records[g_construction_redirect_file];
    if (file == nullptr || file->token_index == nullptr) return nullptr;
    if (token->number > 0 && token->number < file->token_index->count &&
        file->token_index->entries[token->number].list == 0)
        return tkn_get_record(file, token->link);
    switch (token->data_type) {
    case DT_TYPED_WITH_TD: return resolve_typedef(tkn_get_record(file, token->link), file);
    case DT_TYPED_WITH_SU_TAG:
    case DT_TD_USING_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG: return tkn_get_record(file, token->link);
    case DT_SUSPTD_TYPE: return token;
    case DT_PTR_TO:
    case DT_FN_RETNG:
    case DT_ARRAY_OF: {
        // A chain in a broken table could loop: the walk ends with the table.
        int limit = (file->type_chains != nullptr) ? file->type_chains->count : 0;
        for (int i = token->link, steps = 0; steps <= limit; ++i, ++steps) {
            const TypeChainEntry* e = chain_at(file, i);
            if (e == nullptr) return nullptr;
            if (e->code == DT_TYPED_WITH_TD) return resolve_typedef(tkn_get_record(file, e->ref), file);
            if (e->code == DT_TYPED_WITH_SU_TAG || e->code == DT_SUSPTD_TYPE_USING_SU_TAG)
                return tkn_get_record(file, e->ref);
            if ((e->flags & TCE_LAST) != 0) return nullptr;
        }
        return nullptr;
    }
    case DT_TD_NAME:
    case DT_TD_USING_TD_NAME: return resolve_typedef(token, file);
    default: return nullptr;
    }
}

int ast_chain_target(const TokenRecord* token, std::int32_t* out) {
    if (token == nullptr || (token->flags & (TKF_HAS_FUNCTION | TKF_TYPEDEF_NAME)) == 0) return 0;
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr) return 0;
    if (token->number > 0 && token->number < f->token_index->count && f->token_index->entries[token->number].list == 0) {
        *out = -1;
        return 1;
    }
    if (token->data_type != DT_PTR_TO && token->data_type != DT_ARRAY_OF && token->data_type != DT_FN_RETNG &&
        token->data_type != DT_TD_NAME)
        return 0;
    int limit = (f->type_chains != nullptr) ? f->type_chains->count : 0;
    for (int i = token->link, steps = 0; steps <= limit; ++i, ++steps) {
        const TypeChainEntry* e = chain_at(f, i);
        if (e == nullptr) return 0;
        if (e->code == DT_FN_RETNG) {
            *out = e->ref;
            return 1;
        }
        if ((e->flags & TCE_LAST) != 0) return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Function lists and their parameters
// ---------------------------------------------------------------------------

namespace {

bool skipped_before_body(int kind) {
    return kind == LT_LABEL_STMT || kind == LT_NULL_MACRO_LINE || (kind >= 1 && kind <= 11);
}

// Copies one token into function list `list` at its end: the new token number
// and the index flag 0x80 on both; -1 on failure.
int copy_into_list(int list, int number, int header_line) {
    FileRecord* f = g_current_file;
    TokenRecord* src = tkn_get_record(f, number);
    if (src == nullptr) return -1;
    TokenRecord copy = *src;
    TokenBlock* block = f->object_lists[list].tokens;
    int position = block->count;
    if (tkn_insert_record(f, &copy, block, list, position, header_line) != 0) return -1;
    block = f->object_lists[list].tokens;
    TokenRecord* placed = &block->tokens[position];
    rc_index_token_name(block, position, placed);
    f->token_index->entries[placed->number].flags |= 0x80;
    f->token_index->entries[number].flags |= 0x80;
    auto* words = cons_services().register_name_words;
    if (words != nullptr) words(f, placed);
    return err_raised() ? -1 : placed->number;
}

}  // namespace

int obj_skip_nested_parameters(const TokenRecord* pointer, int block_index, int from) {
    FileRecord* f = g_current_file;
    const LtBlock* b = lt_block_at(block_index);
    if (f == nullptr || b == nullptr || pointer == nullptr) return from;
    // The nested run starts at the parameter named by the DT_FN_RETNG element.
    int head = -1;
    const TypeChainTable* t = f->type_chains;
    for (int i = pointer->link; t != nullptr && i >= 0 && i < t->count; ++i) {
        if (t->entries[i].code == DT_FN_RETNG) {
            head = t->entries[i].ref;
            break;
        }
        if ((t->entries[i].flags & TCE_LAST) != 0) break;
    }
    if (head <= 0 || head >= f->token_index->count) return from;
    const TokenIndexEntry& he = f->token_index->entries[head];
    if (he.list < 0 || he.list >= f->list_count || f->object_lists[he.list].tokens == nullptr) return from;
    const TokenBlock* run = f->object_lists[he.list].tokens;
    int i = from;
    for (int p = he.position; p >= 0 && p < run->count; ++p) {
        const TokenRecord& param = run->tokens[p];
        if (param.name != nullptr) {
            while (i < b->used && b->entries[i].kind != LT_PARAMETER) ++i;
            if (i < b->used) ++i;
            if (param.data_type == DT_PTR_TO && (param.flags & TKF_HAS_FUNCTION) != 0)
                i = obj_skip_nested_parameters(&param, block_index, i);
        }
        if ((param.attributes & TKA_RUN_END) != 0) break;
    }
    return i;
}

void obj_copy_function_parameters(int list, int head, int header_line, int block_index, int from) {
    FileRecord* f = g_current_file;
    if (head == -1 || f == nullptr || f->token_index == nullptr || head <= 0 || head >= f->token_index->count) return;
    int entry = from;
    int last_copy = -1;
    for (int k = 0;; ++k) {
        // The run is read afresh each time: insertions move records around.
        const TokenIndexEntry& he = f->token_index->entries[head];
        if (he.list < 0 || he.list >= f->list_count) return;
        TokenBlock* run = f->object_lists[he.list].tokens;
        int p = he.position + k;
        if (run == nullptr || p >= run->count) break;
        TokenRecord param = run->tokens[p];
        bool last_of_run = (param.attributes & TKA_RUN_END) != 0;
        if (param.name != nullptr) {
            int copy = copy_into_list(list, param.number, header_line);
            if (copy < 0) return;
            last_copy = copy;
            LtBlock* b = lt_block_at(block_index);
            while (b != nullptr && entry < b->used) {
                LtEntry& e = b->entries[entry];
                if ((e.flags & LTF_START) != 0) break;
                if (e.kind == LT_DEFINED_TAG) {
                    int tag = copy_into_list(list, e.value, header_line);
                    if (tag < 0) return;
                    b = lt_block_at(block_index);
                    b->entries[entry].value = tag;
                    ++entry;
                    continue;
                }
                ++entry;
                if (e.kind == LT_PARAMETER) {
                    e.value = copy;
                    break;
                }
            }
            TokenRecord* placed = tkn_get_record(f, copy);
            if (placed != nullptr && placed->data_type == DT_PTR_TO) {
                f->token_index->entries[copy].flags |= 0x400;
                if ((placed->flags & TKF_HAS_FUNCTION) != 0)
                    entry = obj_skip_nested_parameters(placed, block_index, entry);
            }
        }
        if (last_of_run) break;
    }
    TokenRecord* last = tkn_get_record(f, last_copy);
    if (last != nullptr) last->attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
}

int obj_add_function_list(int header_kind, int header_line, int last_header_line, int function_token) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    StatementExtent extent = {};
    extent.kind = FunLclLst;
    extent.first_line = header_line;
    extent.next_line = header_line + 1;
    extent.flags = (header_kind == LT_OFH) ? static_cast<std::uint32_t>(OLF_OLD_STYLE) : 0u;
    bool plain = !edit_region_open() || update_or_undo();
    if (plain ? g_in_omitted_block != 0 : lt_line_in_marked_region(header_line) != 0) extent.flags |= OLF_IN_OMITTED;
    extent.last_line = last_header_line + 1;
    if (update_or_undo()) {
        LtCursor c = g_empty_lt_cursor;
        c.line = last_header_line + 1;
        lt_cursor_next_statement(&c);
        while (c.kind != SE_EOF && skipped_before_body(c.kind)) lt_cursor_next_statement(&c);
        if (c.kind == SE_EOF) {
            extent.last_line = f->line_index->line_count;
        } else if (cons_services().scan_statement != nullptr) {
            StatementExtent body = {};
            LtCursor c2 = c;
            cons_services().scan_statement(&c, &c2, &body, 1);
            if (err_raised()) return -1;
            extent.last_line = body.last_line;
            extent.end_ordinal = body.end_ordinal;
        }
    }
    int list = obj_insert_list(&extent);
    if (list < 0) return -1;
    if (header_kind == LT_OFH) {
        auto* fn_extent = db_services().update.function_extent;
        if (fn_extent != nullptr) fn_extent(list, update_or_undo() ? 1 : 0);
        if (err_raised()) return list;
    }
    // The parameters: the entry of the function token on the header line
    // whose type chain leads to the parameter run.
    int bi = lt_block_index_of_line(header_line);
    LtBlock* b = lt_block_at(bi);
    if (b == nullptr || lt_line_value(header_line) <= 0) return list;
    int end = lt_statement_end_index(header_line, b);
    bool in_header = false;
    for (int i = lt_line_value(header_line); i > 0 && i < end && i < b->used; ++i) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) {
            in_header = (e.kind == LT_FUN_DEFN_HDR || e.kind == LT_OFH);
            continue;
        }
        if (!in_header || e.value != function_token) continue;
        std::int32_t head = -1;
        if (ast_chain_target(tkn_get_record(f, e.value), &head) == 1) {
            obj_copy_function_parameters(list, head, header_line, bi, i + 1);
            break;
        }
    }
    return list;
}

// ---------------------------------------------------------------------------
// Function body and block lists of a parse
// ---------------------------------------------------------------------------

namespace {

// One opening brace of the parse not closed yet: its line and list start
// ordinal, and for a function body the first line of its function's list.
struct BraceMark {
    std::int32_t line;
    std::int16_t start;
    std::int32_t function_line;
};

// The braces of the file being parsed, in the order the parser commits
// them (only the branches it reads), and the function header waiting for
// its body.
struct ParseScopes {
    FileRecord* file = nullptr;
    std::vector<BraceMark> marks;
    std::int32_t pending_function_line = -1;
};
ParseScopes& scopes() {
    static ParseScopes s;
    if (s.file != g_current_file) {
        s.marks.clear();
        s.pending_function_line = -1;
        s.file = g_current_file;
    }
    return s;
}

// A list's start ordinal for a statement at the parse's statement ordinal,
// as obj_insert_list counts it.
std::int16_t list_start_ordinal(int ordinal) { return static_cast<std::int16_t>(ordinal > 1 ? ordinal : 0); }

// The still open list of the mark (function body or block list); -1 none.
int open_list_of(const FileRecord* f, const BraceMark& m) {
    // The lists lie in the order of their first lines (a join of statement
    // lines may move a first line up a little): the walk ends well before.
    int first = (m.function_line >= 0 ? m.function_line : m.line) - 1000;
    for (int i = f->list_count - 1; i >= OL_FIXED_LISTS && f->object_lists[i].first_line >= first; --i) {
        const ObjectList& l = f->object_lists[i];
        if ((l.flags & OLF_NOT_COLLECTED) != 0 || l.tokens == nullptr || l.last_line != OBJ_OPEN_END_LINE) continue;
        if (m.function_line >= 0 ? (l.kind == FunLclLst && l.first_line == m.function_line)
                                 : (l.kind == LocalObjLst && l.first_line == m.line && l.start_ordinal == m.start))
            return i;
    }
    return -1;
}

void close_list(FileRecord* f, int index, int line) {
    ObjectList& l = f->object_lists[index];
    l.last_line = line < l.first_line ? l.first_line : line;
    l.end_ordinal = static_cast<std::int16_t>(g_stmt_ordinal);
    olx_lines_changed(f, index);
}

// The function token of the header statement that starts at the line: the
// declared object whose type chain leads to a parameter run; -1 none.
int header_function_token(int header_line) {
    FileRecord* f = g_current_file;
    int bi = lt_block_index_of_line(header_line);
    LtBlock* b = lt_block_at(bi);
    if (f == nullptr || b == nullptr || lt_line_value(header_line) <= 0) return -1;
    int end = lt_statement_end_index(header_line, b);
    bool in_header = false;
    int found = -1;
    for (int i = lt_line_value(header_line); i > 0 && i < end && i < b->used; ++i) {
        const LtEntry& e = b->entries[i];
        if ((e.flags & LTF_START) != 0) {
            in_header = (e.kind == LT_FUN_DEFN_HDR || e.kind == LT_OFH);
            continue;
        }
        if (!in_header || e.kind != LT_DECLARED_OBJ) continue;
        std::int32_t head = -1;
        if (ast_chain_target(tkn_get_record(f, e.value), &head) == 1) found = e.value;
    }
    return found;
}

}  // namespace

void obj_reset_parse_scopes() {
    ParseScopes& s = scopes();
    s.marks.clear();
    s.pending_function_line = -1;
}

void obj_open_function_body(int header_kind, int header_line, int last_header_line) {
    FileRecord* f = g_current_file;
    if (f == nullptr) return;
    bool parse = !update_or_undo();
    if (parse) {
        // A function header stands outside every block: braces the parse
        // left open end before it.
        ParseScopes& s = scopes();
        for (const BraceMark& m : s.marks) {
            int open = open_list_of(f, m);
            if (open >= 0) close_list(f, open, header_line - 1);
        }
        s.marks.clear();
        s.pending_function_line = -1;
    }
    if (!parse) {
        // The update re-collects a header whose body list it keeps.
        for (int i = f->list_count - 1; i >= OL_FIXED_LISTS; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.kind == FunLclLst && l.first_line == header_line && (l.flags & OLF_NOT_COLLECTED) == 0) return;
        }
    }
    int list = obj_add_function_list(header_kind, header_line, last_header_line, header_function_token(header_line));
    if (list < 0 || !parse) return;
    f = g_current_file;
    ObjectList& l = f->object_lists[list];
    l.last_line = OBJ_OPEN_END_LINE;
    olx_lines_changed(f, list);
    scopes().pending_function_line = header_line;
}

void obj_brace_opened(int line) {
    if (g_current_file == nullptr || update_or_undo()) return;
    ParseScopes& s = scopes();
    s.marks.push_back({line, list_start_ordinal(g_stmt_ordinal), s.pending_function_line});
    s.pending_function_line = -1;
}

void obj_brace_closed(int line) {
    FileRecord* f = g_current_file;
    if (f == nullptr || update_or_undo()) return;
    ParseScopes& s = scopes();
    if (s.marks.empty()) return;
    BraceMark m = s.marks.back();
    s.marks.pop_back();
    int open = open_list_of(f, m);
    if (open >= 0) close_list(f, open, line);
}

int obj_block_list_for_declaration(int line, int covering) {
    FileRecord* f = g_current_file;
    if (f == nullptr || update_or_undo()) return covering;
    ParseScopes& s = scopes();
    if (s.marks.empty()) {
        // Between an old-style header and its body: the parameter
        // declarations belong to the function's list (a function header
        // that follows instead begins a definition of its own).
        int kind = g_lt_append_state.current_kind;
        if (covering >= 0 && s.pending_function_line >= 0 && kind != LT_FUN_DEFN_HDR && kind != LT_OFH) {
            const ObjectList& l = f->object_lists[covering];
            if (l.kind == FunLclLst && (l.flags & OLF_OLD_STYLE) != 0 && l.first_line == s.pending_function_line)
                return covering;
        }
        // Outside every brace only a list that a broken block left open is
        // passed over.
        return (covering >= 0 && f->object_lists[covering].last_line == OBJ_OPEN_END_LINE) ? OBJ_OUTSIDE_BLOCKS : covering;
    }
    const BraceMark& m = s.marks.back();
    int open = open_list_of(f, m);
    if (open >= 0 || m.function_line >= 0) return open >= 0 ? open : covering;
    StatementExtent extent = {};
    extent.kind = LocalObjLst;
    extent.first_line = m.line;
    extent.next_line = line + 1;
    extent.last_line = OBJ_OPEN_END_LINE;
    if (g_in_omitted_block != 0) extent.flags |= OLF_IN_OMITTED;
    int list = obj_insert_list(&extent);
    if (list < 0 || err_raised()) return -1;
    g_current_file->object_lists[list].start_ordinal = m.start;
    g_current_file->object_lists[list].end_ordinal = 0;
    return list;
}

int obj_enclosing_function_index(int line, int ordinal) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr) return -1;
    ObjectList* l = tkn_find_enclosing_function(f, line, ordinal);
    return l != nullptr ? static_cast<int>(l - f->object_lists) : -1;
}
