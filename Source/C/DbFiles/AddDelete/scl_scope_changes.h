// The scope-change list of an update: every declared token whose visibility
// span changed is logged with its old and new span and the kind of change,
// merged per token, ordered by kind so that the re-collection passes find
// them in the order they handle them. Also the list of included-file lists
// still to be brought up to date.
#pragma once

#include <cstdint>

#include "dbm_records.h"

struct ScopeChangeEntry {
    std::int32_t token;
    std::int32_t old_first;
    std::int32_t old_last;
    std::int32_t new_first;
    std::int32_t new_last;
    std::uint16_t kind;     // 1..12
    std::uint16_t cls;      // SCL_MACRO_CLASS or SCL_OBJECT_CLASS
    std::uint16_t pending;
};

constexpr std::uint16_t SCL_OBJECT_CLASS = 193;
constexpr std::uint16_t SCL_MACRO_CLASS = 194;
constexpr int SCL_GROWTH = 100;
constexpr int SCL_PENDING_GROWTH = 10;

struct ScopeChangeList {
    ScopeChangeEntry* entries;
    std::int32_t macro_count;
    std::int32_t current;   // entry being handled, -1 none
    std::int32_t count;
    std::int32_t capacity;
};

struct PendingIncludeLists {
    std::int32_t* items;
    std::int32_t count;
    std::int32_t capacity;
};

// Fields of the update work state kept here until the work state owns them.
extern ScopeChangeList g_scope_changes;
extern PendingIncludeLists g_pending_include_lists;
// Update flags word: bit 0x4 clears the re-scoped mark of removed tokens.
extern std::uint32_t g_scl_update_flags;

struct SclHooks {
    // The formatter's block re-format or the finish step's sequence check is
    // running: nothing is logged.
    int (*suppressed)() = nullptr;
    // Owner tag of a member run (token number), -1 none.
    int (*list_owner)(const TokenRecord* member) = nullptr;
    // End line of the conditional block around a line.
    int (*conditional_block_end_line)(int line) = nullptr;
};
SclHooks& scl_hooks();

void rc_update_token_scope(TokenRecord* token, int kind, int first, int last);
// 1 and the index of the entry to merge into, else 0 and the insertion index.
int rc_find_scope_change(std::int32_t token, std::uint16_t cls, std::uint16_t kind, int* index);
void rc_lower_removed_span_start(std::int32_t token);
int add_queue_pending_include_list(std::int32_t list_index);
// Empties both lists (start and end of an update); frees them with free 1.
void scl_clear(int free_memory = 0);
// Installs rc_update_token_scope as the database's scope hook.
void scl_install_hooks();
