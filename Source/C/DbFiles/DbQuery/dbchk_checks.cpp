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
    if (f->token_index->entries != nullptr)
        for (int i = 0; i < f->token_index->count; ++i) f->token_index->entries[i].flags &= ~0x8;
}

namespace {

// Flag 8 of a token-index entry: the token is used within its list's scope.
// Tokens of the fixed lists always are; a token of a later list loses the
// mark for good (fourth recount word 1) at a use outside its list's lines,
// except a macro-call entity of a dummy list.
void mark_use_scope(FileRecord* f, int number, int kind, int line) {
    TokenIndexEntry& e = f->token_index->entries[number];
    TokenIndexAux& a = f->token_index->parallel[number];
    if (e.list < 0 || e.list >= f->list_count) return;
    if (e.list <= 10) {
        e.flags |= 0x8;
        return;
    }
    const ObjectList& l = f->object_lists[e.list];
    bool inside = line >= l.first_line && (l.last_line < 0 || line <= l.last_line);
    if (!inside && !(l.kind == DummyObjLst && kind == LT_MACRO_CALL_TOKEN)) {
        e.flags &= ~0x8;
        a.words[3] = 1;
    } else if (inside && a.words[3] != 1) {
        e.flags |= 0x8;
    }
}

}  // namespace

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
            mark_use_scope(f, e.value, e.kind, c.line);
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
        if (r->use_count != f->token_index->parallel[n].words[0] ||
            r->type_use_count != f->token_index->parallel[n].words[1]) {
            *token = n;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The list, type, run and reference checks
// ---------------------------------------------------------------------------

#include "dbq_common.h"
#include "ref_records.h"

namespace {

constexpr int kRunList = 4;  // where the member and parameter runs of the file live

TokenIndexEntry* index_entry(FileRecord* f, int n) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->entries == nullptr || n <= 0 ||
        n >= f->token_index->count)
        return nullptr;
    return &f->token_index->entries[n];
}

bool visited(FileRecord* f, int n) {
    TokenIndexEntry* e = index_entry(f, n);
    return e != nullptr && (e->flags & 0x1) != 0;
}

void mark_visited(FileRecord* f, int n) {
    if (TokenIndexEntry* e = index_entry(f, n)) e->flags |= 0x1;
}

int list_of(FileRecord* f, int n) {
    TokenIndexEntry* e = index_entry(f, n);
    return e != nullptr ? e->list : -1;
}

int kind_of_list(FileRecord* f, int list) {
    return f != nullptr && list >= 0 && list < f->list_count ? f->object_lists[list].kind : -1;
}

bool dead(const TokenRecord* r) { return r == nullptr || (r->flags & (TKF_STALE | TKF_DELETED)) != 0; }

bool typed_by_name(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
           dt == DT_TD_USING_SU_TAG || dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
           dt == DT_TD_USING_TD_NAME;
}

bool fail(int* code, int value, int* token, int number) {
    *code = value;
    *token = number;
    return false;
}

// Both counts below 1, flags 1 and 2 clear: a token nothing uses.
bool unused_plain(const TokenRecord* r) {
    return (r->flags & 0x3) == 0 && r->use_count < 1 && r->type_use_count < 1;
}

const TokenBlock* block_of_list(FileRecord* f, int list) {
    return f != nullptr && list >= 0 && list < f->list_count ? f->object_lists[list].tokens : nullptr;
}

// The record of the given kind reached from a token's reference links; -1.
int reference_record(FileRecord* f, const TokenRecord* r, int kind) {
    if (f->ref_store == nullptr || f->ref_store->links == nullptr || f->ref_store->records == nullptr) return -1;
    const RefLinkTable* links = f->ref_store->links;
    for (int i = r->first_ref, guard = 0; i > 0 && i < links->count && guard < links->count; ++guard) {
        int rec = links->entries[i].record;
        if (rec >= 0 && rec < f->ref_store->records->count && f->ref_store->records->entries[rec].kind == kind)
            return rec;
        i = links->entries[i].next;
    }
    return -1;
}

// Whether a use entry names a token (others hold a token code or macro text).
bool use_names_token(const UseEntry& u) {
    return (use_flags(u) & (REF_USE_CODE | REF_USE_MACRO_PARAM | REF_USE_MACRO_TEXT)) == 0;
}

}  // namespace

bool dbg_check_parameter_list(FileRecord* f, int first, int* token, int* code) {
    TokenRecord* r = tkn_get_record(f, first);
    TokenIndexEntry* e = index_entry(f, first);
    if (r == nullptr || e == nullptr) return fail(code, 10, token, first);
    const TokenBlock* b = block_of_list(f, e->list);
    if (b == nullptr) return fail(code, 10, token, first);
    for (int p = e->position; p >= 0 && p < b->count; ++p) {
        const TokenRecord& t = b->tokens[p];
        if (!visited(f, t.number)) {
            if (!dbg_check_token_type(f, t.number, code, token)) return false;
            mark_visited(f, t.number);
        }
        if (t.attributes & TKA_RUN_END) break;
    }
    return true;
}

bool dbg_check_component_run(FileRecord* f, int header, int* next_position, int* token, int* code) {
    TokenRecord* h = tkn_get_record(f, header);
    TokenIndexEntry* e = index_entry(f, header);
    if (h == nullptr || e == nullptr) return true;
    const TokenBlock* b = block_of_list(f, e->list);
    if (b == nullptr) return true;
    int p = e->position;
    if (next_position != nullptr) *next_position = p + 1;
    if (h->attributes & TKA_RUN_END) return true;  // a run without members
    bool owner_in_dummy = kind_of_list(f, list_of(f, h->link)) == DummyObjLst;
    int previous_line = -1;
    for (++p; p < b->count; ++p) {
        const TokenRecord& m = b->tokens[p];
        if (next_position != nullptr) *next_position = p + 1;
        if (!(m.flags & TKF_DELETED)) {
            TokenIndexEntry* me = index_entry(f, m.number);
            int line = me != nullptr ? me->line : -1;
            if (!owner_in_dummy && !(m.flags & 0x1)) {
                if (line < previous_line) return fail(code, 9, token, m.number);
                previous_line = line;
            }
            if (!dead(&m) && !visited(f, m.number)) {
                if (!dbg_check_token_type(f, m.number, code, token)) return false;
                mark_visited(f, m.number);
            }
        }
        if (m.attributes & TKA_RUN_END) break;
    }
    return true;
}

bool dbg_check_tag_components(FileRecord* f, int tag, int* token, int* code) {
    TokenRecord* r = tkn_get_record(f, tag);
    if (r == nullptr) return true;
    int list = list_of(f, tag);
    if ((list == 0 || kind_of_list(f, list) == DummyObjLst) && unused_plain(r)) return fail(code, 1, token, tag);
    int header = list == kRunList ? tag : r->link;
    TokenRecord* h = tkn_get_record(f, header);
    if (h == nullptr || (h->flags & TKF_DELETED)) return fail(code, 7, token, tag);
    mark_visited(f, header);
    return dbg_check_component_run(f, header, nullptr, token, code);
}

bool dbg_check_token_type(FileRecord* f, int number, int* code, int* token) {
    TokenRecord* r = tkn_get_record(f, number);
    if (r == nullptr || (r->flags & TKF_DELETED) || visited(f, number)) return true;
    mark_visited(f, number);
    int dt = r->data_type;
    if (typed_by_name(dt)) {
        if (dead(tkn_get_record(f, r->link))) return fail(code, 5, token, number);
        return dbg_check_token_type(f, r->link, code, token);
    }
    if (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG) return dbg_check_tag_components(f, number, token, code);
    if (dt != DT_PTR_TO && dt != DT_TD_NAME && dt != DT_FN_RETNG && dt != DT_ARRAY_OF) return true;
    const TypeChainTable* t = f->type_chains;
    if (t == nullptr || t->entries == nullptr || r->link < 0 || r->link >= t->count) return true;
    int function_params = -1;
    int i = r->link;
    for (; i < t->count; ++i) {
        if (t->entries[i].code == DT_FN_RETNG) function_params = t->entries[i].ref;
        if (t->entries[i].flags & TCE_LAST) break;
    }
    if (i >= t->count) i = t->count - 1;
    const TypeChainEntry& base = t->entries[i];
    if (!typed_by_name(base.code)) return true;  // a basic type
    if (dead(tkn_get_record(f, base.ref))) return fail(code, 5, token, number);
    if (!dbg_check_token_type(f, base.ref, code, token)) return false;
    if (function_params > 0 && !dbg_check_parameter_list(f, function_params, token, code)) return false;
    return true;
}

bool dbg_check_list_tokens(FileRecord* f, int list, int* token, int* code) {
    const TokenBlock* b = block_of_list(f, list);
    if (b == nullptr) return true;
    int kind = kind_of_list(f, list);
    int p = kind == ComponntLst ? 1 : 0;
    while (p < b->count) {
        const TokenRecord& r = b->tokens[p];
        int n = r.number;
        if (kind == ComponntLst && (r.flags & TKF_OWNER_LINK) && (r.flags & TKF_DELETED)) {
            // a deleted head takes its whole run with it
            if (!(r.attributes & TKA_RUN_END)) {
                for (++p; p < b->count; ++p) {
                    const TokenRecord& m = b->tokens[p];
                    if (!(m.flags & TKF_DELETED)) return fail(code, 12, token, n);
                    if (m.attributes & TKA_RUN_END) break;
                }
            }
            ++p;
            continue;
        }
        if ((r.flags & TKF_DELETED) || visited(f, n)) {
            ++p;
            continue;
        }
        switch (kind) {
        case UndeclUndef:
            if ((r.flags & 0x3) == 0 && r.use_count < 1 && r.type_use_count < 1) return fail(code, 1, token, n);
            if (!dbg_check_token_type(f, n, code, token)) return false;
            break;
        case ComponntLst:
            if (!(r.flags & TKF_STALE) && r.def_file > 0 && r.def_token > 0) return fail(code, 16, token, n);
            if (r.flags & TKF_OWNER_LINK) {
                TokenRecord* owner = tkn_get_record(f, r.link);
                if (owner == nullptr || (owner->flags & TKF_DELETED)) return fail(code, 5, token, n);
                if (list_of(f, r.link) == 0 && unused_plain(owner)) return fail(code, 1, token, r.link);
                mark_visited(f, r.link);
                mark_visited(f, n);
                int next = p + 1;
                if (!dbg_check_component_run(f, n, &next, token, code)) return false;
                p = next;
                continue;
            }
            if (!dbg_check_token_type(f, n, code, token)) return false;
            break;
        case DummyObjLst: {
            if (r.text_length > 0) return fail(code, 2, token, n);
            FileRecord* of = r.def_file > 0 && r.def_file < g_file_count ? &g_file_records[r.def_file] : nullptr;
            TokenRecord* origin = of != nullptr && of->token_index != nullptr ? tkn_get_record(of, r.def_token) : nullptr;
            if (origin == nullptr) return fail(code, 4, token, n);
            if ((origin->name == nullptr) != (r.name == nullptr) ||
                (r.name != nullptr && std::u16string(origin->name) != std::u16string(r.name)))
                return fail(code, 0, token, n);
            if (!dbg_check_token_type(f, n, code, token)) return false;
            break;
        }
        default:
            if (!(r.flags & 0x2) && !dbg_check_token_type(f, n, code, token)) return false;
            break;
        }
        mark_visited(f, n);
        ++p;
    }
    return true;
}

bool dbg_check_all_lists(FileRecord* f, int* token, int* code) {
    if (f == nullptr || f->object_lists == nullptr) return true;
    dbg_clear_index_visit_marks(f);
    for (int l = 0; l < f->list_count; ++l) {
        const ObjectList& ol = f->object_lists[l];
        if ((ol.flags & OLF_NOT_COLLECTED) || ol.kind == GuesserObjLst || ol.kind == GusserObjLst_2 ||
            ol.kind == IncldFlDbLst)
            continue;
        if (!dbg_check_list_tokens(f, l, token, code)) return false;
    }
    return true;
}

namespace {

// Per token number: the first line of a line-table entity that names it
// (-1 none).
std::vector<int> first_entity_lines(FileRecord* f) {
    std::vector<int> first(static_cast<std::size_t>(f->token_index->count), -1);
    DbqCurrentFile scope(f);
    for (const LtCursor& c : dbq_all_statements()) {
        const LtBlock* b = lt_block_at(c.block);
        if (b == nullptr) continue;
        for (int i = c.entry_index + 1; i < b->used; ++i) {
            const LtEntry& e = b->entries[i];
            if (e.flags & LTF_START) break;
            if (e.kind == LINE_TKN_HOLE || !names_token(e.kind) || e.kind == LT_CRLN_OWNER_ID) continue;
            if (e.value > 0 && e.value < f->token_index->count && first[static_cast<std::size_t>(e.value)] < 0)
                first[static_cast<std::size_t>(e.value)] = c.line;
        }
    }
    return first;
}

}  // namespace

int dbg_first_entity_line(FileRecord* f, int number, int last_line) {
    if (f == nullptr || f->token_index == nullptr || f->lt_blocks == nullptr) return -1;
    std::vector<int> first = first_entity_lines(f);
    int line = number > 0 && number < static_cast<int>(first.size()) ? first[static_cast<std::size_t>(number)] : -1;
    return line >= 0 && line <= last_line ? line : -1;
}

bool dbg_check_declaration_lines(FileRecord* f, int* token, int* line) {
    if (f == nullptr || f->object_lists == nullptr || f->token_index == nullptr || f->lt_blocks == nullptr) return true;
    std::vector<int> first = first_entity_lines(f);
    std::vector<int> lists = {0, 3, 2, 1, 4};
    for (int l = 11; l < f->list_count; ++l)
        if (f->object_lists[l].kind != IncldFlDbLst && !(f->object_lists[l].flags & OLF_NOT_COLLECTED)) lists.push_back(l);
    for (int l : lists) {
        const TokenBlock* b = block_of_list(f, l);
        if (b == nullptr) continue;
        int last = f->object_lists[l].last_line;
        for (int p = 0; p < b->count; ++p) {
            const TokenRecord& r = b->tokens[p];
            if (dead(&r) || r.number <= 0 || r.number >= static_cast<int>(first.size())) continue;
            int at = first[static_cast<std::size_t>(r.number)];
            if (at < 0 || (last >= 0 && at > last)) continue;
            if (f->token_index->entries[r.number].line != at) {
                *token = r.number;
                *line = at;
                return false;
            }
        }
    }
    return true;
}

void dbg_add_virtual_counts(FileRecord* f) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->parallel == nullptr || f->ref_store == nullptr ||
        f->ref_store->uses == nullptr)
        return;
    const UseTable* uses = f->ref_store->uses;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (r == nullptr || r->first_ref <= 0) continue;
        const RefLinkTable* links = f->ref_store->links;
        for (int i = r->first_ref, guard = 0; links != nullptr && i > 0 && i < links->count && guard < links->count;
             ++guard) {
            int rec = links->entries[i].record;
            if (rec >= 0 && rec < f->ref_store->records->count &&
                f->ref_store->records->entries[rec].kind == REF_KIND_TAG_TO_DUMMY) {
                const RefRecord& rr = f->ref_store->records->entries[rec];
                for (int k = rr.first_use; k >= 0 && k < rr.first_use + rr.count && k < uses->count; ++k)
                    if (!(use_flags(uses->entries[k]) & REF_USE_RELEASED)) ++f->token_index->parallel[n].words[1];
            }
            i = links->entries[i].next;
        }
    }
}

bool dbg_check_first_use_lines(FileRecord* f, int* token) {
    if (f == nullptr || f->token_index == nullptr || f->token_index->parallel == nullptr) return true;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (dead(r)) continue;
        int list = list_of(f, n);
        if (list == 4 || list == 5 || list == 8 || list == 9) continue;
        if (r->data_type == DT_STRUCT_TAG || r->data_type == DT_UNION_TAG || r->data_type == DT_ENUM_TAG) continue;
        int first_use = f->token_index->parallel[n].words[2];
        if (first_use < 0) continue;  // nothing recounted for it
        if (f->token_index->entries[n].line != first_use) {
            *token = n;
            return false;
        }
    }
    return true;
}

bool dbg_find_unused_unmarked_token(FileRecord* f, int* token) {
    if (f == nullptr || f->token_index == nullptr) return true;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (dead(r)) continue;
        int list = list_of(f, n);
        if (list == 4 || list == 5 || (r->flags & TKF_OWNER_LINK)) continue;
        if (r->data_type == DT_STRUCT_TAG || r->data_type == DT_UNION_TAG) continue;
        bool used = r->use_count > 0 || r->type_use_count > 0;
        if (!used && kind_of_list(f, list) == DummyObjLst) continue;
        if (!(f->token_index->entries[n].flags & 0x8)) {
            *token = n;
            return false;
        }
    }
    return true;
}

bool dbg_check_token_references(FileRecord* f, int* token) {
    if (f == nullptr || f->token_index == nullptr || f->ref_store == nullptr || f->ref_store->links == nullptr ||
        f->ref_store->records == nullptr || f->ref_store->uses == nullptr)
        return true;
    const ReferenceStore* s = f->ref_store;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (dead(r) || r->first_ref <= 0) continue;
        int dt = r->data_type;
        if (dt == DT_DEF1_NAME || dt == DT_DEF2_NAME || dt == DT_UNDEF_NAME || dt == DT_BLANK) continue;
        int list = list_of(f, n);
        if (list == 8 || list == 9) continue;
        for (int i = r->first_ref, guard = 0; i > 0 && i < s->links->count && guard < s->links->count; ++guard) {
            int rec = s->links->entries[i].record;
            if (rec < 0 || rec >= s->records->count) break;
            const RefRecord& rr = s->records->entries[rec];
            if (rr.kind == REF_KIND_FREE) break;  // the rest of the chain is free
            for (int k = rr.first_use; k >= 0 && k < rr.first_use + rr.count && k < s->uses->count; ++k) {
                const UseEntry& u = s->uses->entries[k];
                if (use_flags(u) & REF_USE_RELEASED) continue;
                if (use_flags(u) & REF_USE_RESCOPED) {
                    *token = n;
                    return false;
                }
                TokenRecord* user = use_names_token(u) ? tkn_get_record(f, u.value) : nullptr;
                if (use_names_token(u) && (user == nullptr || (user->flags & TKF_DELETED))) {
                    *token = n;
                    return false;
                }
            }
            i = s->links->entries[i].next;
        }
    }
    return true;
}

bool dbg_check_crossing_references(FileRecord* f, int first_line, int last_line, int* token, int* line, int* kind) {
    if (f == nullptr || f->lt_blocks == nullptr || f->ref_store == nullptr || f->ref_store->records == nullptr ||
        f->ref_store->uses == nullptr)
        return true;
    DbqCurrentFile scope(f);
    for (const LtCursor& c : dbq_all_statements()) {
        if (c.last_line < first_line) continue;
        if (c.line > last_line) break;
        const LtBlock* b = lt_block_at(c.block);
        if (b == nullptr) continue;
        for (int i = c.entry_index + 1; i < b->used; ++i) {
            const LtEntry& e = b->entries[i];
            if (e.flags & LTF_START) break;
            if (e.kind < LT_FIRST_CRLN_KIND || e.kind >= LT_CRLN_OWNER_ID || e.value < 0) continue;
            int ref_kind = ast_ref_kind_of_lt_kind(e.kind);
            int record = -1;
            int owner = 0;
            if (i > 0 && b->entries[i - 1].kind == LT_CRLN_OWNER_ID) {
                owner = b->entries[i - 1].value;
                TokenRecord* o = tkn_get_record(f, owner);
                if (o != nullptr) record = reference_record(f, o, ref_kind);
            } else if (ref_kind >= 0 && ref_kind < 8) {
                record = ref_kind;  // the fixed records without an owner
            }
            if (record < 0 || record >= f->ref_store->records->count) continue;
            int at = ast_run_start(f, record, e.value);
            if (at < 0) continue;
            int length = ast_run_length(f, record, at);
            for (int k = at; k < at + length && k < f->ref_store->uses->count; ++k) {
                const UseEntry& u = f->ref_store->uses->entries[k];
                if (!use_names_token(u)) continue;
                TokenRecord* used = tkn_get_record(f, u.value);
                if (used == nullptr || (used->flags & TKF_DELETED)) {
                    *token = u.value;
                    *line = c.line;
                    *kind = e.kind;
                    return false;
                }
            }
        }
    }
    return true;
}

bool dbg_check_list_scopes(FileRecord* f, int* list) {
    if (f == nullptr || f->object_lists == nullptr) return true;
    char text[32];
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l) {
        const ObjectList& ol = f->object_lists[l];
        if (!(ol.flags & OLF_NOT_COLLECTED) && ol.kind <= 10) {
            std::snprintf(text, sizeof text, " : %d", l);
            report_text(13020, text);
        }
    }
    if (f->lt_blocks == nullptr || f->line_index == nullptr) return true;
    DbqCurrentFile scope(f);
    std::vector<LtCursor> statements = dbq_all_statements();
    for (int l = 0; l < f->list_count; ++l) {
        const ObjectList& ol = f->object_lists[l];
        bool scoped = (ol.flags & OLF_NOT_COLLECTED) || (ol.kind >= GloblObjLst && ol.kind <= FunLclLst);
        if (!scoped) continue;
        if (ol.kind == GloblObjLst || ol.kind == PRPObjLst) {
            if (ol.last_line != f->line_index->line_count + 1) {
                *list = l;
                return false;
            }
            continue;
        }
        // a block scope: a statement opens it on its first line, and the
        // brace that closes the first brace from there ends it
        std::size_t k = 0;
        while (k < statements.size() && statements[k].line < ol.first_line) ++k;
        if (k == statements.size() || statements[k].line != ol.first_line) {
            *list = l;
            return false;
        }
        int depth = 0;
        int end = -1;
        for (; k < statements.size(); ++k) {
            int sk = statements[k].kind;
            if (sk == LT_L_BRACE_MATCHED || sk == LT_L_BRACE_UNMATCHED) ++depth;
            if ((sk == LT_R_BRACE_MATCHED || sk == LT_R_BRACE_UNMATCHED) && depth > 0 && --depth == 0) {
                end = statements[k].line;
                break;
            }
        }
        if (end >= 0 && end != ol.last_line) {
            *list = l;
            return false;
        }
    }
    return true;
}
