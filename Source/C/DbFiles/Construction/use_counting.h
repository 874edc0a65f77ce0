// Use counting of the entity entries that reach the line table, their
// declaration lines, and the re-binding of macro-argument entries to the
// objects that the expansion names.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Token index flag: referenced (for the unused-object reports).
constexpr std::int32_t USE_REFERENCED = 0x400;
constexpr std::int32_t USE_LINE_NOTE = 0x20;

// What the counting needs of the re-collection and the update above it.
struct UseHooks {
    void (*note_pending_token_line)(int token) = nullptr;            // rc_note_pending_token_line
    void (*recollect_crossing_entries)(int line, int old_token, int new_token) = nullptr;
    void (*drop_unused_token)(FileRecord* file, int token) = nullptr;  // rc_drop_unused_token
    void (*update_token_scope)(TokenRecord* token, int mode) = nullptr;
};
UseHooks& use_hooks();

bool lt_is_counted_kind(int kind);
void lt_count_entry_use(LtEntry* entry);
void lt_mark_token_referenced(const LtEntry* entry, TokenRecord* token);
void lt_settle_entry_token(LtEntry* entry);
// The run that a correlation entry refers to: its first use entry (absolute)
// and the end of its record's range; -1 when missing.
int lt_entry_reference(const LtEntry* owner, const LtEntry* entry, int* end);
void lt_replace_in_run(const LtEntry* owner, const LtEntry* entry, int old_token, int new_token);
// Re-binds the macro-argument entries of the statement at the line.
void lt_recollect_macro_arguments(int line);

// Puts the counting, the settling and the deferred correlations behind the
// line-table append's hooks.
void use_install_append_hooks();
