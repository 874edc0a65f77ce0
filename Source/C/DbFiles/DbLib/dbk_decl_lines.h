// Upkeep of declarations of the current file: the line a declaration counts
// as declared on, the earliest line of the records that refer to it, the end
// mark of a member run after a deletion, and the visit mark on records.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// What the upkeep needs of the re-collection above it.
struct DbkHooks {
    // Re-examines a run owner whose run lost its members.
    void (*release_unused_owner)(FileRecord* file, int owner) = nullptr;
    // Passes a tag's declaration line along its run.
    void (*propagate_run_line)(FileRecord* file, int tag) = nullptr;
};
DbkHooks& dbk_hooks();

// Token index flag: the declaration line must be set again.
constexpr std::int32_t DBK_LINE_PENDING = 0x10;

// Settles R's declaration line after R was met at line A.
void tkn_fix_list_token_line(TokenRecord* record, int line);
// Sets R's declaration line from its list while R has no use yet.
void tkn_settle_declaration_line(TokenRecord* record);
// The smallest declaration line among the records that refer to token N
// (reference kind 11), N's own line when none is left, -1 without such a
// reference.
int tkn_earliest_referrer_line(int number);
// Fixes the run end after R (a member) was deleted.
void tkn_mark_declaration_head(TokenRecord* record);

// The owner of a list-4 record's run (the link of the run's head), -1 none.
int tkn_list_owner(FileRecord* file, const TokenRecord* record);
// The declaration line of the head of the run that the owner's link points
// into; -1 when there is none.
int tkn_run_head_line(FileRecord* file, int owner);

// Record marks.
void tkn_mark_token(FileRecord* file, TokenRecord* record);
void tkn_clear_file_token_marks(FileRecord* file);
void tkn_clear_all_token_marks();
void tkn_clear_marked_files();
