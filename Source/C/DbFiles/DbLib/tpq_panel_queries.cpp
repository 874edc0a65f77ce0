#include "tpq_panel_queries.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "tkn_access.h"

namespace {

bool crossing(int k) { return k >= LT_FIRST_CRLN_KIND && k <= LT_KIND_LAST; }

const LtEntry* start_entry(const LtCursor& c, const LtBlock** block) {
    const LtBlock* b = lt_block_at(c.block);
    if (b == nullptr || c.entry_index <= 0 || c.entry_index >= b->used) return nullptr;
    *block = b;
    return &b->entries[c.entry_index];
}

int end_of(const LtBlock* b, int i) {
    int v = b->entries[i].value;
    int e = i + (v > 0 ? v : 1);
    return e > b->used ? b->used : e;
}

void place(LtCursor* c, int bi, int i) {
    int line = lt_line_of_entry(bi, i);
    const LtEntry& e = lt_block_at(bi)->entries[i];
    c->line = line;
    c->last_line = lt_statement_last_line(line);
    c->ordinal = lt_entity_ordinal(line, i, bi);
    c->kind = e.kind;
    c->entry_flags = e.flags;
    c->block = bi;
    c->entry_index = i;
}

}  // namespace

std::uint16_t tks_cursor_step_if(LtCursor* c, std::uint16_t direction) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return 0;
    int count = f->lt_blocks->count;
    int N = f->line_index != nullptr ? f->line_index->line_count : 0;
    if (c->block < 0 || c->entry_index <= 0) {
        int line = c->line;
        if (direction == 1) {
            while (line <= N && lt_line_value(line) <= 0) ++line;
            if (line > N) {
                lt_cursor_set_eof(c);
                return 0;
            }
        } else {
            while (line >= 0 && lt_line_value(line) <= 0) --line;
            if (line < 0) {
                lt_cursor_set_bof(c);
                return 0;
            }
        }
        int bi = lt_block_index_of_line(line);
        int i = lt_line_value(line);
        if (bi < 0) return 0;
        // A cursor without a statement starts before (forward: at) the line's first entry.
        const LtBlock* b = lt_block_at(bi);
        if (direction == 1) {
            for (int k = i; k < b->used; ++k)
                if ((b->entries[k].flags & LTF_START) != 0) {
                    if (b->entries[k].kind == LT_IF_STMT) {
                        place(c, bi, k);
                        return 1;
                    }
                    c->block = bi;
                    c->entry_index = k;
                    break;
                }
        } else {
            // Backward: every statement of the line lies before the cursor.
            c->block = bi;
            int end = lt_statement_end_index(line, const_cast<LtBlock*>(b));
            c->entry_index = (end > i && end <= b->used) ? end : b->used;
        }
    }
    if (direction == 1) {
        int bi = c->block;
        int i = end_of(lt_block_at(bi), c->entry_index);
        for (; bi < count; ++bi, i = 1) {
            const LtBlock* b = lt_block_at(bi);
            while (i > 0 && i < b->used) {
                const LtEntry& e = b->entries[i];
                if ((e.flags & LTF_START) != 0) {
                    if (e.kind == LT_IF_STMT) {
                        place(c, bi, i);
                        return 1;
                    }
                    i = end_of(b, i);
                } else {
                    i += (e.kind == LINE_TKN_HOLE && e.value > 0) ? e.value : 1;
                }
            }
        }
        lt_cursor_set_eof(c);
        return 0;
    }
    int bi = c->block;
    int i = c->entry_index - 1;
    for (; bi >= 0; --bi) {
        const LtBlock* b = lt_block_at(bi);
        if (i >= b->used) i = b->used - 1;
        for (; i >= 1; --i) {
            const LtEntry& e = b->entries[i];
            if ((e.flags & LTF_START) != 0 && e.kind == LT_IF_STMT) {
                place(c, bi, i);
                return 1;
            }
        }
        i = 0x7fffffff;
    }
    lt_cursor_set_bof(c);
    return 0;
}

std::uint16_t tks_statement_uses_no_dummy_object(LtCursor c) {
    const LtBlock* b = nullptr;
    const LtEntry* s = start_entry(c, &b);
    if (s == nullptr) return 1;
    if ((s->flags & LTF_MACRO_GROUP) != 0) return 0;
    FileRecord* f = g_current_file;
    int end = end_of(b, c.entry_index);
    for (int i = c.entry_index + 1; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if (crossing(e.kind) || e.kind == LINE_TKN_HOLE) continue;
        if (tkn_get_record(f, e.value) == nullptr) continue;
        int li = f->token_index->entries[e.value].list;
        if (li < 11 || li >= f->list_count) continue;
        const ObjectList& l = f->object_lists[li];
        if (l.kind == DummyObjLst && (l.flags & 0x10) == 0) return 0;
    }
    return 1;
}

std::uint16_t tks_statement_has_member(const LtCursor* c) {
    const LtBlock* b = nullptr;
    if (start_entry(*c, &b) == nullptr) return 0;
    int end = end_of(b, c->entry_index);
    for (int i = c->entry_index + 1; i < end; ++i)
        if (b->entries[i].kind == LT_MEMBER) return 1;
    return 0;
}

int tks_statement_first_object(const LtCursor* c) {
    const LtBlock* b = nullptr;
    const LtEntry* s = start_entry(*c, &b);
    if (s == nullptr) return -1;
    if ((s->flags & 0x8) != 0) {
        int i = c->entry_index - 1;
        while (i > 0 && (b->entries[i].flags & (0x2 | 0x4 | 0x8)) != 0 && b->entries[i].kind != LT_MACRO_CALL_TOKEN) --i;
        if (i > 0 && b->entries[i].kind == LT_MACRO_CALL_TOKEN) return b->entries[i].value;
    }
    int end = end_of(b, c->entry_index);
    for (int i = c->entry_index + 1; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        if (!crossing(e.kind) && e.kind != LINE_TKN_HOLE) return e.value;
    }
    return -1;
}

void tks_statements_using_token(int file_index, int token, LtCursorList* list) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return;
    const LineArray* image =
        (file_index > 0 && file_index < g_file_count) ? &g_file_records[file_index].line_image : &f->line_image;
    for (int bi = 0; bi < f->lt_blocks->count; ++bi) {
        const LtBlock* b = lt_block_at(bi);
        int i = 1;
        while (i > 0 && i < b->used) {
            const LtEntry& e = b->entries[i];
            if (e.kind == LINE_TKN_HOLE && (e.flags & LTF_START) == 0) {
                i += e.value > 0 ? e.value : 1;
                continue;
            }
            if ((e.flags & LTF_START) == 0) {
                ++i;
                continue;
            }
            int end = end_of(b, i);
            if (e.kind > LT_ENUM_LST_HDR_IS) {
                for (int k = i + 1; k < end; ++k) {
                    const LtEntry& x = b->entries[k];
                    if ((x.flags & 0x1) != 0 || crossing(x.kind) || x.kind == LINE_TKN_HOLE) continue;
                    if (x.value == token) {
                        LtCursor c = g_empty_lt_cursor;
                        place(&c, bi, i);
                        if (tks_append_cursor(image, &c, list) == 0) return;
                        break;
                    }
                }
            }
            i = end;
        }
    }
}

int tks_name_list_init(NameRefList* list) {
    list->count = 0;
    list->entries = static_cast<NameRef*>(db_zalloc(sizeof(NameRef) * 21));
    if (list->entries == nullptr) {
        list->capacity = 0;
        db_raise_alloc(TPQ_OP_INIT);
        return 0;
    }
    list->capacity = 20;
    return 1;
}

int tks_name_list_grow(NameRefList* list) {
    auto* a = static_cast<NameRef*>(db_zrealloc(list->entries, sizeof(NameRef) * static_cast<std::size_t>(list->capacity + 1),
                                                sizeof(NameRef) * static_cast<std::size_t>(list->capacity + 11)));
    if (a == nullptr) {
        db_raise_alloc(TPQ_OP_GROW);
        return 0;
    }
    list->entries = a;
    list->capacity += 10;
    return 1;
}

void tks_name_list_add_upper_ints(NameRefList* list, int object_list) {
    FileRecord* f = g_current_file;
    if (f == nullptr || object_list < 0 || object_list >= f->list_count) return;
    const TokenBlock* b = f->object_lists[object_list].tokens;
    if (b == nullptr) return;
    for (int i = 0; i < b->count; ++i) {
        const TokenRecord& r = b->tokens[i];
        if (r.data_type != DT_INT || (r.flags & (TKF_STALE | TKF_DELETED)) != 0 || r.name == nullptr) continue;
        bool lower = false;
        for (const WCHAR* p = r.name; *p != 0; ++p)
            if (*p >= u'a' && *p <= u'z') lower = true;
        if (lower) continue;
        if (list->count >= list->capacity && tks_name_list_grow(list) == 0) return;
        list->entries[list->count++] = {r.name, 0};
    }
}

void tks_name_list_of_upper_ints(NameRefList* list) {
    if (tks_name_list_init(list) == 0) return;
    tks_name_list_add_upper_ints(list, 0);
}
