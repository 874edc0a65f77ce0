// Global name tables.
#include "ntab_name_tables.h"

#include <cstring>

#include "db_enums.h"
#include "dbm_records.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "nsrch_name_search.h"

GlobalNameTable g_name_tables[NTAB_TABLES] = {};
std::int32_t g_nametab_definitions_seen = 0;

NtabHooks& ntab_hooks() {
    static NtabHooks hooks;
    return hooks;
}

namespace {

constexpr GlobalNameEntry kEmpty = {-1, -1, -1, -1, 0, 0, {0, 0}};

void raise_failure() {
    err_fail(0, ERR_SEV_FAIL, 0);
}

GlobalNameEntry* new_entries(int n) {
    auto* e = static_cast<GlobalNameEntry*>(db_zalloc(sizeof(GlobalNameEntry) * n));
    if (e == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) e[i] = kEmpty;
    return e;
}

bool valid(int table) { return table >= 0 && table < NTAB_TABLES && g_name_tables[table].entries != nullptr; }

bool append_name(GlobalNameTable& t, const WCHAR* name) {
    int len = db_wcslen(name);
    if (t.pool_used + len + 1 >= t.pool_capacity) {
        int step = len >= 1000 ? 1000 + len : 1000;
        auto* p = static_cast<WCHAR*>(db_zrealloc(t.pool, sizeof(WCHAR) * t.pool_capacity,
                                                  sizeof(WCHAR) * (t.pool_capacity + step)));
        if (p == nullptr) {
            raise_failure();
            return false;
        }
        t.pool = p;
        t.pool_capacity += step;
    }
    std::memcpy(t.pool + t.pool_used, name, sizeof(WCHAR) * (len + 1));
    t.pool_used += len + 1;
    return true;
}

}  // namespace

void tkn_nametab_alloc(int table) {
    GlobalNameTable& t = g_name_tables[table];
    tkn_nametab_free(table);
    t.entries = new_entries(NTAB_START_ENTRIES);
    t.pool = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * NTAB_POOL_CHARS));
    if (t.entries == nullptr || t.pool == nullptr) {
        tkn_nametab_free(table);
        raise_failure();
        return;
    }
    t.capacity = NTAB_START_ENTRIES;
    t.pool_capacity = NTAB_POOL_CHARS;
    t.used = 0;
    t.pool_used = 0;
}

void tkn_nametab_free(int table) {
    GlobalNameTable& t = g_name_tables[table];
    db_free(t.entries);
    db_free(t.pool);
    t = {};
}

void tkn_nametab_alloc_all() {
    for (int i = 0; i < NTAB_TABLES; ++i) {
        tkn_nametab_alloc(i);
        if (err_raised()) return;
    }
}

void tkn_nametab_free_all() {
    for (int i = 0; i < NTAB_TABLES; ++i) tkn_nametab_free(i);
}

void tkn_nametab_reset(int table) {
    GlobalNameTable& t = g_name_tables[table];
    if (t.entries != nullptr && t.capacity > NTAB_START_ENTRIES) {
        db_free(t.entries);
        t.entries = new_entries(NTAB_RESET_ENTRIES);
        t.capacity = t.entries ? NTAB_RESET_ENTRIES : 0;
        if (t.entries == nullptr) raise_failure();
    }
    t.used = 0;
    if (t.pool != nullptr && t.pool_capacity > NTAB_POOL_CHARS) {
        db_free(t.pool);
        t.pool = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * NTAB_POOL_CHARS));
        t.pool_capacity = t.pool ? NTAB_POOL_CHARS : 0;
        if (t.pool == nullptr) raise_failure();
    }
    t.pool_used = 0;
}

void tkn_nametab_reset_all() {
    for (int i = 0; i < NTAB_TABLES; ++i) tkn_nametab_reset(i);
    if (ntab_hooks().clear_saved_cond_lists) ntab_hooks().clear_saved_cond_lists();
    g_nametab_definitions_seen = 0;
}

int tkn_nametab_table_of_kind(int data_type) {
    if (data_type == DT_BLANK) return 2;
    if (data_type == DT_TD_USING_TD_NAME) return 1;
    switch (tkn_name_space_of_dt(data_type)) {
        case 8: return 3;
        case 4: return 4;
        case 2: return 5;
        default: return 6;
    }
}

const WCHAR* tkn_nametab_name(int table, int position) {
    if (!valid(table) || position < 0 || position >= g_name_tables[table].used) return nullptr;
    return g_name_tables[table].pool + g_name_tables[table].entries[position].name_offset;
}

int tkn_nametab_search(int table, const WCHAR* name, int* position) {
    *position = 0;
    if (!valid(table) || name == nullptr) return 0;
    const GlobalNameTable& t = g_name_tables[table];
    int low = 0, high = t.used - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = db_wcscmp(name, t.pool + t.entries[mid].name_offset);
        if (c == 0) {
            *position = mid;
            return 1;
        }
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    *position = low;
    return 0;
}

int tkn_nametab_insert(const WCHAR* name, int table, GlobalNameEntry** entry, int* position) {
    *position = -1;
    *entry = nullptr;
    if (!valid(table) || name == nullptr) return -1;
    GlobalNameTable& t = g_name_tables[table];
    int at = 0;
    if (tkn_nametab_search(table, name, &at)) {
        *entry = &t.entries[at];
        *position = at;
        return 1;
    }
    if (t.used + 1 >= t.capacity) {
        auto* e = static_cast<GlobalNameEntry*>(db_zrealloc(t.entries, sizeof(GlobalNameEntry) * t.capacity,
                                                            sizeof(GlobalNameEntry) * (t.capacity + NTAB_ENTRY_STEP)));
        if (e == nullptr) {
            raise_failure();
            return -1;
        }
        for (int i = t.capacity; i < t.capacity + NTAB_ENTRY_STEP; ++i) e[i] = kEmpty;
        t.entries = e;
        t.capacity += NTAB_ENTRY_STEP;
    }
    int offset = t.pool_used;
    if (!append_name(t, name)) return -1;
    std::memmove(&t.entries[at + 1], &t.entries[at], sizeof(GlobalNameEntry) * (t.used - at));
    t.entries[at] = kEmpty;
    t.entries[at].name_offset = offset;
    ++t.used;
    *entry = &t.entries[at];
    *position = at;
    return 0;
}

int tkn_nametab_lookup_macro(const WCHAR* name, std::int32_t* file, std::int32_t* token, std::int32_t* list) {
    int at = 0;
    if (!tkn_nametab_search(0, name, &at)) return 0;
    const GlobalNameEntry& e = g_name_tables[0].entries[at];
    *file = e.file_index;
    *token = e.token_number;
    *list = e.dummy_list;
    return 1;
}

void tkn_nametab_remove_at(int position, int table) {
    if (!valid(table)) return;
    GlobalNameTable& t = g_name_tables[table];
    if (position < 0 || position >= t.used) return;
    std::memmove(&t.entries[position], &t.entries[position + 1], sizeof(GlobalNameEntry) * (t.used - position - 1));
    --t.used;
    t.entries[t.used] = kEmpty;
}

void tkn_nametab_set_found(int file, int token, int list, int position, int table) {
    if (!valid(table) || position < 0 || position >= g_name_tables[table].used) return;
    GlobalNameEntry& e = g_name_tables[table].entries[position];
    e.file_index = file;
    e.token_number = token;
    e.dummy_list = list;
}

void tkn_nametab_set_entry(GlobalNameEntry* e, int file, int token, int list, int local_token, int local_valid) {
    if (e == nullptr) return;
    e->file_index = file;
    e->token_number = token;
    e->dummy_list = list;
    e->local_token = local_token;
    e->local_valid = static_cast<std::int16_t>(local_valid);
}

void tkn_nametab_set_local_copy(GlobalNameEntry* e, int token) {
    if (e == nullptr) return;
    e->local_token = token;
    e->local_valid = 1;
}

void tkn_nametab_clear_local_copy(GlobalNameEntry* e) {
    if (e == nullptr) return;
    e->local_valid = 0;
    e->local_token = -1;
}

void tkn_nametab_clear_entry(GlobalNameEntry* e) {
    if (e == nullptr) return;
    e->file_index = e->token_number = e->dummy_list = e->local_token = -1;
    e->local_valid = 0;
}

void tkn_nametab_note_definition() {
    g_nametab_definitions_seen = 1;
    if (ntab_hooks().clear_saved_cond_lists) ntab_hooks().clear_saved_cond_lists();
}

int tkn_nametab_definitions_seen() { return g_nametab_definitions_seen; }

void tkn_nametab_forget_macro_name(const WCHAR* name) {
    GlobalNameEntry* e = nullptr;
    int at = 0;
    if (tkn_nametab_insert(name, 0, &e, &at) == 1) tkn_nametab_clear_entry(e);
}

void tkn_nametab_after_directive(int line_kind, const WCHAR* undefined_name) {
    switch (line_kind) {
        case LT_DEF_1:
        case LT_DEF_2:
            tkn_nametab_note_definition();
            break;
        case LT_CC_UNDEF:
            if (undefined_name != nullptr) tkn_nametab_forget_macro_name(undefined_name);
            tkn_nametab_note_definition();
            break;
        case LT_INCLDD_FILE1:
        case LT_INCLDD_FILE2:
        case LT_INCLDD_FILE3:
            tkn_nametab_reset_all();
            break;
        default:
            break;
    }
}

void tkn_nametab_forget_token(const TokenRecord* token) {
    if (token == nullptr || token->name == nullptr) return;
    int dt = token->data_type;
    int at = 0;
    if (dt == DT_DEF1_NAME || dt == DT_DEF2_NAME || dt == DT_UNDEF_NAME) {
        if (tkn_nametab_search(1, token->name, &at)) tkn_nametab_clear_local_copy(&g_name_tables[1].entries[at]);
        return;
    }
    for (int table = 1; table < NTAB_TABLES; ++table) {
        if (!tkn_nametab_search(table, token->name, &at)) continue;
        GlobalNameEntry& e = g_name_tables[table].entries[at];
        if (e.local_valid == 1 && e.token_number == token->def_token) tkn_nametab_clear_local_copy(&e);
    }
}
