// Growth of the database tables: each table grows by a constant step or by
// 15 percent of its old capacity plus a constant. Every array keeps one spare
// element behind its capacity and every new element is zero.
#include <cstring>

#include "dbm_services.h"
#include "dbm_tables.h"

namespace {

constexpr long long kSizeLimit = 2147483647LL;  // 2^31 - 1 bytes

long long pct_step(long long c, long long constant) { return c + c * 15 / 100 + constant; }

// The size check of a growth: the new array, spare element included, must
// stay below 2^31 - 1 bytes and its capacity within the i32 range.
bool size_ok(long long new_cap, std::size_t elem) {
    if (new_cap <= 0 || new_cap >= 0x7fffffffLL) return false;
    return (new_cap + 1) * static_cast<long long>(elem) < kSizeLimit;
}

// Reallocates *arr from old_cap + 1 to new_cap + 1 elements, the new ones
// zeroed. False (nothing changed) when the allocation fails.
template <class T>
bool realloc_array(T** arr, long long old_cap, long long new_cap) {
    std::size_t old_bytes = (*arr == nullptr) ? 0 : static_cast<std::size_t>(old_cap + 1) * sizeof(T);
    void* p = db_zrealloc(*arr, old_bytes, static_cast<std::size_t>(new_cap + 1) * sizeof(T));
    if (p == nullptr) return false;
    *arr = static_cast<T*>(p);
    return true;
}

// Plain growth of one array with its capacity field.
template <class T>
void grow_one(T** arr, std::int32_t* capacity, long long new_cap, int code, bool check) {
    if (check ? !size_ok(new_cap, sizeof(T)) : (new_cap <= 0 || new_cap >= 0x7fffffffLL)) {
        db_raise_alloc(code);
        return;
    }
    if (!realloc_array(arr, *capacity, new_cap)) {
        db_raise_alloc(code);
        return;
    }
    *capacity = static_cast<std::int32_t>(new_cap);
}

}  // namespace

void db_grow_object_lists(FileRecord* f) {
    if (f == nullptr) return;
    grow_one(&f->object_lists, &f->list_capacity, static_cast<long long>(f->list_capacity) + 25, 449, false);
}

void db_grow_type_chains(FileRecord* f) {
    if (f == nullptr || f->type_chains == nullptr) return;
    TypeChainTable* t = f->type_chains;
    grow_one(&t->entries, &t->capacity, static_cast<long long>(t->capacity) + 200, 450, true);
}

void db_grow_token_index(TokenIndex* index) {
    if (index == nullptr) return;
    long long c = index->capacity;
    long long n = pct_step(c, 265);
    if (!size_ok(n, sizeof(TokenIndexEntry)) || !size_ok(n, sizeof(TokenIndexAux))) {
        db_raise_alloc(451);
        return;
    }
    if (!realloc_array(&index->entries, c, n) || !realloc_array(&index->parallel, c, n)) {
        db_raise_alloc(451);
        return;
    }
    index->capacity = static_cast<std::int32_t>(n);
}

void db_grow_token_list(TokenBlock* block) {
    if (block == nullptr) return;
    long long c = block->capacity;
    long long n = pct_step(c, 65);
    if (!size_ok(n, sizeof(TokenRecord))) {
        db_raise_alloc(452);
        return;
    }
    if (!size_ok(n, sizeof(std::int32_t))) {
        db_raise_alloc(453);
        return;
    }
    if (!realloc_array(&block->tokens, c, n)) {
        db_raise_alloc(452);
        return;
    }
    if (!realloc_array(&block->per_token, c, n)) {
        db_raise_alloc(453);
        return;
    }
    block->capacity = static_cast<std::int32_t>(n);
}

void db_grow_token_text_pool(TokenBlock* block) {
    if (block == nullptr) return;
    if (block->capacity < 1) {
        db_raise_alloc(455);
        return;
    }
    auto* offsets = static_cast<std::int32_t*>(
        db_zalloc(sizeof(std::int32_t) * (static_cast<std::size_t>(block->capacity) + 1)));
    if (offsets == nullptr) {
        db_raise_alloc(455);
        return;
    }
    WCHAR* start = block->names;
    for (int i = 0; i < block->count; ++i) {
        WCHAR* name = block->tokens[i].name;
        if (name == nullptr || start == nullptr) {
            offsets[i] = -1;
            continue;
        }
        // A name outside the pool would be a broken store; it is carried by
        // its distance all the same, as the pool is the only place names live.
        offsets[i] = static_cast<std::int32_t>(name - start);
    }
    long long c = block->names_capacity;
    long long n = pct_step(c, 515);
    if (!size_ok(n, sizeof(WCHAR))) {
        db_free(offsets);
        db_raise_alloc(456);
        return;
    }
    WCHAR* pool = block->names;
    if (!realloc_array(&pool, c, n)) {
        db_free(offsets);
        db_raise_alloc(456);
        return;
    }
    for (int i = 0; i < block->count; ++i)
        block->tokens[i].name = (offsets[i] == -1) ? nullptr : pool + offsets[i];
    block->names = pool;
    block->names_capacity = static_cast<std::int32_t>(n);
    db_token_block_changed(block);
    db_free(offsets);
}

void db_grow_token_text_pool2(TokenBlock* block) {
    if (block == nullptr) return;
    grow_one(&block->texts, &block->texts_capacity, static_cast<long long>(block->texts_capacity) + 500, 457, true);
}

void db_grow_ref_links(RefLinkTable* t) {
    if (t == nullptr) return;
    grow_one(&t->entries, &t->capacity, pct_step(t->capacity, 65), 458, true);
}

void db_grow_ref_records(RefRecordTable* t) {
    if (t == nullptr) return;
    grow_one(&t->entries, &t->capacity, pct_step(t->capacity, 65), 446, true);
}

void db_grow_use_table(UseTable* t) {
    if (t == nullptr) return;
    grow_one(&t->entries, &t->capacity, pct_step(t->capacity, 1015), 447, true);
}

void db_grow_name_index(NameIndex* ni) {
    if (ni == nullptr) return;
    long long c = ni->capacity;
    long long n = pct_step(c, 215);
    if (!size_ok(n, sizeof(NameIndexEntry))) {
        db_raise_alloc(459);
        return;
    }
    if (!size_ok(n, sizeof(NameIndexPair))) {
        db_raise_alloc(460);
        return;
    }
    if (!realloc_array(&ni->entries, c, n)) {
        db_raise_alloc(459);
        return;
    }
    if (!realloc_array(&ni->parallel, c, n)) {
        db_raise_alloc(460);
        return;
    }
    ni->capacity = static_cast<std::int32_t>(n);
}

void db_grow_name_hash(NameIndex* ni) {
    if (ni == nullptr) return;
    grow_one(&ni->slots, &ni->slot_capacity, pct_step(ni->slot_capacity, 215), 461, true);
}

void db_grow_name_file_array(NameIndex* ni) {
    if (ni == nullptr) return;
    grow_one(&ni->files, &ni->file_capacity, static_cast<long long>(ni->file_capacity) + 25, 462, false);
}

void db_grow_name_text_pool(NameIndex* ni) {
    if (ni == nullptr) return;
    grow_one(&ni->text, &ni->text_capacity, static_cast<long long>(ni->text_capacity) + 500, 463, true);
}

void db_grow_ref_list() {
    grow_one(&g_ref_list.entries, &g_ref_list.capacity, static_cast<long long>(g_ref_list.capacity) + 200, 464,
             false);
}

void db_grow_short_table(FileRecord* f) {
    if (f == nullptr) return;
    grow_one(&f->short_table, &f->short_capacity, static_cast<long long>(f->short_capacity) + 100, 465, true);
}

void db_grow_line_index(LineIndex* index) {
    if (index == nullptr) return;
    ++g_line_marker_serial;
    grow_one(&index->lines, &index->capacity, pct_step(index->capacity, 215), 466, true);
}

void db_grow_macro_table(MacroTable* t) {
    if (t == nullptr) return;
    grow_one(&t->index, &t->index_capacity, static_cast<long long>(t->index_capacity) + 250, 448, true);
}

void db_grow_macro_text(MacroTable* t) {
    if (t == nullptr) return;
    long long a = t->index_capacity;
    long long n = static_cast<long long>(t->text_capacity) + a * 15 / 100 + 515;
    grow_one(&t->text, &t->text_capacity, n, 467, true);
}

void db_grow_member_table(FileRecord* f) {
    if (f == nullptr || f->member_table == nullptr) return;
    MemberTable* t = f->member_table;
    grow_one(&t->entries, &t->capacity, static_cast<long long>(t->capacity) + 200, 471, true);
}

void db_grow_name_bucket(NameBucket* bucket) {
    if (bucket == nullptr) return;
    grow_one(&bucket->entries, &bucket->capacity, pct_step(bucket->capacity, 35), 474, true);
}

void db_grow_lookup_workspace(FileRecord* f) {
    if (f == nullptr || f->lookup_workspace == nullptr) return;
    LookupWorkspace* w = f->lookup_workspace;
    grow_one(&w->items, &w->capacity, static_cast<long long>(w->capacity) + 25, 475, true);
}

void db_grow_file_table() {
    long long n = static_cast<long long>(g_file_capacity) + DB_FILE_TABLE_STEP;
    if (!size_ok(n, sizeof(FileRecord))) {
        db_raise_alloc(468);
        return;
    }
    DbLockServices& lk = db_services().lock;
    if (lk.lock != nullptr) lk.lock();
    FileRecord* table = g_file_records;
    bool ok = realloc_array(&table, g_file_capacity, n);
    if (ok) {
        // The current file is held by address: carry it over to the moved table.
        int current = db_current_file_index();
        g_file_records = table;
        g_file_capacity = static_cast<std::int32_t>(n);
        g_current_file = (current > 0) ? &g_file_records[current] : nullptr;
    }
    if (lk.unlock != nullptr) lk.unlock();
    if (!ok) db_raise_alloc(468);
}

void db_grow_temp_token_list(TempTokenList* list) {
    if (list == nullptr) return;
    grow_one(&list->tokens, &list->capacity, static_cast<long long>(list->capacity) + 50, 469, true);
}

void db_grow_temp_text_pool(TempTokenList* list) {
    if (list == nullptr) return;
    auto* offsets = static_cast<std::int32_t*>(
        db_zalloc(sizeof(std::int32_t) * (static_cast<std::size_t>(list->capacity > 0 ? list->capacity : 0) + 1)));
    if (offsets == nullptr) {
        db_raise_alloc(455);
        return;
    }
    WCHAR* start = list->text_start;
    for (int i = 0; i < list->count; ++i) {
        WCHAR* name = list->tokens[i].name;
        offsets[i] = (name == nullptr || start == nullptr) ? -1 : static_cast<std::int32_t>(name - start);
    }
    long long old_size = (start == nullptr) ? 0 : (list->text_limit - start);
    long long n = old_size + 1000;
    long long end_off = (start == nullptr) ? 0 : (list->text_end - start);
    if (!size_ok(n, sizeof(WCHAR))) {
        db_free(offsets);
        db_raise_alloc(470);
        return;
    }
    WCHAR* area = start;
    std::size_t old_bytes = (area == nullptr) ? 0 : static_cast<std::size_t>(old_size + 1) * sizeof(WCHAR);
    void* p = db_zrealloc(area, old_bytes, static_cast<std::size_t>(n + 1) * sizeof(WCHAR));
    if (p == nullptr) {
        db_free(offsets);
        db_raise_alloc(470);
        return;
    }
    area = static_cast<WCHAR*>(p);
    for (int i = 0; i < list->count; ++i) list->tokens[i].name = (offsets[i] == -1) ? nullptr : area + offsets[i];
    list->text_start = area;
    list->text_end = area + end_off;
    list->text_limit = area + n;
    db_free(offsets);
}
