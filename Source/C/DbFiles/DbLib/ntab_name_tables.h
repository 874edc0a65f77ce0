// The seven global name tables: per name, where the last declaration search
// found it (table 0 macro names, tables 1..6 identifiers by the kind sought),
// so repeated searches answer without walking the include tree again. They
// are process-wide and emptied whenever a directive may change what is
// visible.
#pragma once

#include <cstdint>

#include "wintypes.h"

struct TokenRecord;

struct GlobalNameEntry {
    std::int32_t file_index;    // -1 empty / not found
    std::int32_t token_number;  // -1
    std::int32_t dummy_list;    // -1
    std::int32_t local_token;   // -1
    std::int16_t local_valid;   // 0
    std::int32_t name_offset;
    std::int16_t reserved[2];
};

struct GlobalNameTable {
    GlobalNameEntry* entries;
    std::int32_t used;
    std::int32_t capacity;
    WCHAR* pool;
    std::int32_t pool_used;
    std::int32_t pool_capacity;
};

constexpr int NTAB_TABLES = 7;
constexpr int NTAB_START_ENTRIES = 1000;
constexpr int NTAB_RESET_ENTRIES = 500;
constexpr int NTAB_ENTRY_STEP = 500;
constexpr int NTAB_POOL_CHARS = 1000;

extern GlobalNameTable g_name_tables[NTAB_TABLES];
extern std::int32_t g_nametab_definitions_seen;

// What the tables need of the construction (installed by it): the saved
// collection of conditional lists is invalidated with them.
struct NtabHooks {
    void (*clear_saved_cond_lists)() = nullptr;  // db_clear_state_bit20
};
NtabHooks& ntab_hooks();

void tkn_nametab_alloc_all();
void tkn_nametab_free_all();
void tkn_nametab_reset_all();
void tkn_nametab_alloc(int table);
void tkn_nametab_free(int table);
void tkn_nametab_reset(int table);

// Table of a sought data type (tables 1..6).
int tkn_nametab_table_of_kind(int data_type);

// 1 and the position of the name, or 0 and the insertion position.
int tkn_nametab_search(int table, const WCHAR* name, int* position);
// 1 when present (entry and position point at it); 0 after inserting an empty
// entry; -1 when growth failed (error raised, nothing inserted).
int tkn_nametab_insert(const WCHAR* name, int table, GlobalNameEntry** entry, int* position);
// Table 0 without inserting: 1 and the three fields when present.
int tkn_nametab_lookup_macro(const WCHAR* name, std::int32_t* file, std::int32_t* token, std::int32_t* list);
void tkn_nametab_remove_at(int position, int table);
const WCHAR* tkn_nametab_name(int table, int position);

void tkn_nametab_set_found(int file, int token, int list, int position, int table);
void tkn_nametab_set_entry(GlobalNameEntry* entry, int file, int token, int list, int local_token, int local_valid);
void tkn_nametab_set_local_copy(GlobalNameEntry* entry, int token);
void tkn_nametab_clear_local_copy(GlobalNameEntry* entry);
void tkn_nametab_clear_entry(GlobalNameEntry* entry);

// After a directive line of the kind was appended. `undefined_name` is the
// name an #undef line removes (null for other lines).
void tkn_nametab_after_directive(int line_kind, const WCHAR* undefined_name);
void tkn_nametab_note_definition();
int tkn_nametab_definitions_seen();
void tkn_nametab_forget_macro_name(const WCHAR* name);
void tkn_nametab_forget_token(const TokenRecord* token);
