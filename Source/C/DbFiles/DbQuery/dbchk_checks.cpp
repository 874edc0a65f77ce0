#include "dbchk_checks.h"

#include <cstdio>
#include <string>
#include <vector>

#include "db_enums.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "plat_msgbox.h"
#include "tkn_access.h"

const char* const g_dbg_check_messages[DBCHK_MESSAGE_COUNT] = {
    "ACTUAL AND RRFRD TKN STRING DO NOT MATCH",
    " TOKEN WITH ZERO COUNT OR VIRTUAL COUNT ",
    "TOKEN WITH INVALID CMT",
    "INVALID_TKN_IN_LST",
    "RFRD TKN DOES NOT EXIST IN HDR FILE",
    "TAG_NULL_OR_DELETED",
    "INVALID_COMP_LST_FOR_TAG",
    "TAG_WITH_NO_COMP_HDR",
    "ENUM_WITH_IMPRPR_MMBRS",
    "INVALID_ORDER_IN_COMP_LST",
    "DELETED TKN IN PARM LST",
    "DECLRD COMP IN BET UNDECLRD",
    "TOKEN WITH DELETED COMP HDR ",
    "INVALID STRT FOR LT BUF",
    "INVALID RNG FOR CUR BUF",
    " IMPRPR STRT R END FOR CUR BUF",
    "COMPONENT REF POINTER IS INVALID ",
};

DbchkHooks& dbchk_hooks() {
    static DbchkHooks hooks;
    return hooks;
}

namespace {

bool tables_loaded(const FileRecord* f) { return f != nullptr && (f->loaded_parts & FRP_TABLES) != 0; }

bool token_live(FileRecord* f, int number) {
    TokenRecord* r = tkn_get_record(f, number);
    return r != nullptr && (r->flags & (TKF_STALE | TKF_DELETED)) == 0;
}

// Entries that name no token: the crossing-line kinds but the owner id, the
// flag and macro-argument entries.
bool names_token(int kind) {
    if (kind == LT_CRLN_OWNER_ID) return true;
    if (kind >= LT_FIRST_CRLN_KIND && kind <= LT_CRLN_OWNER_ID) return false;
    return kind != LT_FLAGS && kind != LT_DEF_2_ARG;
}

void fail_lt_check(int code) {
    char16_t text[16];
    std::string n = std::to_string(code);
    std::size_t i = 0;
    for (; i < n.size() && i < 15; ++i) text[i] = static_cast<char16_t>(n[i]);
    text[i] = 0;
    MessageBoxW(nullptr, text, u"Internal Error", MB_OK);
    int object = 0;
    DbchkHooks& h = dbchk_hooks();
    if (h.editor_of_file != nullptr && g_current_file != nullptr) {
        int window = h.editor_of_file(db_file_index(g_current_file));
        if (window > 0) {
            object = window;
            if (h.delete_database_file != nullptr) h.delete_database_file(window);
        }
    }
    err_raise(code, 2, object);
}

void report_text(int id, const char* text) {
    (void)text;  // the hook keeps no text: kind-3 reports have no visible effect
    dbg_report(id, 3, 0, u"dbchk_checks.cpp", 0);
}

}  // namespace

bool dbg_check_lt_blocks() {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->lt_blocks == nullptr) return false;
    const LtBlockTable* t = f->lt_blocks;
    for (int b = 0; b < t->count && b < LT_MAX_BLOCKS; ++b) {
        const LtBlock& block = t->blocks[b];
        if (block.entries == nullptr) continue;
        int i = 1;
        while (i < block.used) {
            const LtEntry& e = block.entries[i];
            if (e.kind == LINE_TKN_HOLE) {
                i += e.value > 0 ? e.value : 1;
                continue;
            }
            if (e.flags & LTF_START) {
                if ((e.kind == LT_INCLDD_FILE1 || e.kind == LT_INCLDD_FILE2 || e.kind == LT_INCLDD_FILE3) &&
                    e.value > 0)
                    i += e.value;
                else
                    ++i;
                continue;
            }
            if (names_token(e.kind) && !token_live(f, e.value)) {
                fail_lt_check(e.kind == LT_CRLN_OWNER_ID ? DBCHK_ERR_LT_OWNER_TOKEN : DBCHK_ERR_LT_TOKEN);
                return false;
            }
            ++i;
        }
    }
    return false;
}

bool dbg_check_lt_buffers(FileRecord* f, int* index, int* code) {
    if (f == nullptr || f->lt_blocks == nullptr) return true;
    const LtBlockTable* t = f->lt_blocks;
    for (int b = 0; b < t->count && b < LT_MAX_BLOCKS; ++b) {
        const LtBlock& block = t->blocks[b];
        if (b == 0) {
            if (block.first_line != 0) {
                *index = 0;
                *code = DBCHK_CODE_BAD_START;
                return false;
            }
            continue;
        }
        if (block.first_line != t->blocks[b - 1].last_line + 1) {
            *index = b;
            *code = DBCHK_CODE_BAD_RANGE;
            return false;
        }
        const LineIndex* li = f->line_index;
        if (li != nullptr && block.first_line >= 0 && block.first_line <= li->line_count &&
            li->lines[block.first_line] == LT_CONT_ENTITY) {
            *index = b;
            *code = DBCHK_CODE_STARTS_INSIDE;
            return false;
        }
    }
    return true;
}

bool dbg_check_name_bucket_table(FileRecord* f, int table, int* bucket, int* token) {
    if (f == nullptr || f->name_buckets == nullptr || table < 0 || table > 1) return false;
    for (int b = 0; b < DB_NAME_BUCKETS; ++b) {
        const NameBucket& nb = f->name_buckets[table * DB_NAME_BUCKETS + b];
        for (int i = 0; i < nb.count && nb.entries != nullptr; ++i) {
            TokenRecord* r = tkn_get_record(f, nb.entries[i].token);
            if (r == nullptr || (r->flags & TKF_DELETED) != 0) {
                *bucket = b;
                *token = nb.entries[i].token;
                return true;
            }
        }
    }
    return false;
}

bool dbg_check_name_buckets(FileRecord* f) {
    if (!tables_loaded(f)) return false;
    int bucket = 0, token = 0;
    char text[48];
    if (dbg_check_name_bucket_table(f, 0, &bucket, &token)) {
        std::snprintf(text, sizeof text, " %d, %d", bucket, token);
        report_text(13018, text);
        return true;
    }
    if (dbg_check_name_bucket_table(f, 1, &bucket, &token)) {
        std::snprintf(text, sizeof text, " %d, %d", bucket, token);
        report_text(13019, text);
        return true;
    }
    return false;
}

bool dbg_find_stale_token(FileRecord* f, int* token) {
    if (f == nullptr || f->object_lists == nullptr) return false;
    for (int l = 0; l < f->list_count; ++l) {
        const ObjectList& list = f->object_lists[l];
        if ((list.flags & OLF_NOT_COLLECTED) || list.kind == IncldFlDbLst || list.tokens == nullptr) continue;
        for (int i = 0; i < list.tokens->count; ++i) {
            const TokenRecord& r = list.tokens->tokens[i];
            if ((r.flags & TKF_STALE) == 0 || (r.flags & TKF_DELETED) != 0) continue;
            if (list.kind == DummyObjLst && (r.flags & 0x1) != 0) continue;
            *token = r.number;
            return true;
        }
    }
    return false;
}

bool dbg_check_file_tables(FileRecord* f) {
    if (!tables_loaded(f)) return false;
    char text[128];
    if (f->line_index != nullptr) {
        int index = 0, code = 0;
        if (!dbg_check_lt_buffers(f, &index, &code)) {
            std::snprintf(text, sizeof text, "%s %d", g_dbg_check_messages[code], index);
            report_text(13016, text);
        }
    }
    if (dbg_check_name_buckets(f)) return true;
    int token = 0;
    if (dbg_find_stale_token(f, &token)) {
        std::snprintf(text, sizeof text, " %d", token);
        report_text(13010, text);
        return true;
    }
    return false;
}

static void clear_index_flags(FileRecord* f, std::int32_t mask) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->entries == nullptr) return;
    TokenIndex* ti = f->token_index;
    for (int i = 2; i < ti->count; ++i) ti->entries[i].flags &= ~mask;
}

void dbg_clear_index_visit_marks(FileRecord* f) { clear_index_flags(f, 0x1); }
void dbg_clear_index_update_marks(FileRecord* f) { clear_index_flags(f, 0x10 | 0x20); }

#include "lt_navigation.h"
#include "nsrch_name_search.h"

void dbg_mark_free_index_slots(FileRecord* f) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->entries == nullptr) return;
    TokenIndex* ti = f->token_index;
    int n = ti->free_head;
    for (int guard = 0; n > 0 && n < ti->count && guard < ti->count; ++guard) {
        ti->entries[n].flags |= 4;
        n = ti->entries[n].position;
    }
}

bool dbg_check_si_runs(FileRecord* f, int* token) {
    const int list = 4;
    if (f == nullptr || f->object_lists == nullptr || list >= f->list_count) return true;
    const TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr) return true;
    for (int i = 0; i < b->count; ++i) {
        const TokenRecord& r = b->tokens[i];
        if ((r.flags & (TKF_STALE | TKF_DELETED)) || !(r.attributes & TKA_RUN_END) || (r.flags & TKF_OWNER_LINK))
            continue;
        // walking back must reach a head before another end-marked token
        bool has_head = false;
        for (int k = i - 1; k >= 0; --k) {
            const TokenRecord& p = b->tokens[k];
            if (p.flags & TKF_OWNER_LINK) {
                has_head = true;
                break;
            }
            if (p.attributes & TKA_RUN_END) break;
        }
        if (!has_head) {
            *token = r.number;
            return false;
        }
    }
    return true;
}

bool dbg_find_duplicate_name(FileRecord* f, int* token, int* list) {
    if (f == nullptr || f->object_lists == nullptr) return true;
    std::vector<int> lists = {0, 3, 1, 2};
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l)
        if (f->object_lists[l].kind == DummyObjLst && !(f->object_lists[l].flags & OLF_NOT_COLLECTED)) lists.push_back(l);
    for (int l : lists) {
        if (l >= f->list_count || f->object_lists[l].tokens == nullptr) continue;
        const TokenBlock* b = f->object_lists[l].tokens;
        const TokenRecord* prev = nullptr;
        for (int i = 0; i < b->count; ++i) {
            const TokenRecord& r = b->tokens[i];
            if ((r.flags & (TKF_STALE | TKF_DELETED)) || r.name == nullptr) continue;
            bool tag = r.data_type == DT_STRUCT_TAG || r.data_type == DT_UNION_TAG || r.data_type == DT_ENUM_TAG;
            if (tag && (r.flags & 0x3)) continue;
            if (prev != nullptr && std::u16string(prev->name) == std::u16string(r.name) &&
                tkn_name_space_of_dt(prev->data_type) == tkn_name_space_of_dt(r.data_type)) {
                *token = r.number;
                *list = l;
                return false;
            }
            prev = &r;
        }
    }
    return true;
}

void dbg_reset_use_recount(FileRecord* f) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->parallel == nullptr) return;
    for (int i = 0; i < f->token_index->count; ++i) f->token_index->parallel[i] = {{0, 0, -1, -1}};
}

void dbg_recount_uses(FileRecord* f, int first_line, int last_line) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->parallel == nullptr || f->lt_blocks == nullptr)
        return;
    FileRecord* previous = g_current_file;
    g_current_file = f;
    TokenIndex* ti = f->token_index;
    LtCursor c = g_empty_lt_cursor;
    lt_cursor_set_bof(&c);
    for (;;) {
        lt_cursor_next_entity(&c);
        if (c.kind == SE_EOF || c.kind == SE_BOF || c.line > last_line) break;
        if (c.last_line < first_line) continue;
        const LtBlock* b = lt_block_at(c.block);
        if (b == nullptr) continue;
        for (int i = c.entry_index + 1; i < b->used; ++i) {
            const LtEntry& e = b->entries[i];
            if (e.flags & LTF_START) break;
            if (e.value <= 0 || e.value >= ti->count) continue;
            TokenIndexAux& a = ti->parallel[e.value];
            if (e.kind == LT_CRLN_OWNER_ID) {
                ++a.words[1];
                continue;
            }
            if ((e.kind >= LT_IN_DBL_QUTS && e.kind <= LT_DEF_2_ARG) || (e.kind >= LT_FIRST_CRLN_KIND && e.kind <= LT_CRLN_OWNER_ID) ||
                e.kind == LINE_TKN_HOLE)
                continue;
            if (a.words[2] < 0) a.words[2] = c.line;
            if (e.kind == LT_DECLARED_OBJ || e.kind == LT_DEFINED_TAG || e.kind == LT_COMPONENT ||
                e.kind == LT_PARAMETER || e.kind == LT_PPD_IDFR)
                continue;
            ++a.words[0];
        }
    }
    g_current_file = previous;
}

bool dbg_compare_use_counts(FileRecord* f, int* token) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->parallel == nullptr) return true;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (r == nullptr || (r->flags & (TKF_STALE | TKF_DELETED))) continue;
        if (r->use_count != f->token_index->parallel[n].words[0]) {
            *token = n;
            return false;
        }
    }
    return true;
}
