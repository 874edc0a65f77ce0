// Consistency checks of a file's database after it was changed in place: the
// line table names only live tokens, its blocks cover the lines without gaps,
// the name buckets and object lists hold no dead tokens; and the clearing of
// the token-index marks that the re-collection uses.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Findings of the checks (index = finding code).
constexpr int DBCHK_MESSAGE_COUNT = 17;
extern const char* const g_dbg_check_messages[DBCHK_MESSAGE_COUNT];

constexpr int DBCHK_ERR_LT_TOKEN = 30601;        // an entity names a dead or missing token
constexpr int DBCHK_ERR_LT_OWNER_TOKEN = 30602;  // the same for an LT_CRLN_OWNER_ID entity
constexpr int DBCHK_CODE_BAD_START = 13;
constexpr int DBCHK_CODE_BAD_RANGE = 14;
constexpr int DBCHK_CODE_STARTS_INSIDE = 15;

// What the line-table check needs of the editor (installed by it): the window
// id of the active editor when its document is the file at `file_index`, else
// 0; and the deletion of that document's database file.
struct DbchkHooks {
    int (*editor_of_file)(int file_index) = nullptr;
    void (*delete_database_file)(int window_id) = nullptr;
};
DbchkHooks& dbchk_hooks();

// Checks the current file's line table; false in every case. A finding shows
// the "Internal Error" box with its code and raises it (severity 2).
bool dbg_check_lt_blocks();
// Line ranges of the blocks: true when all pass; else the block and the code.
bool dbg_check_lt_buffers(FileRecord* f, int* index, int* code);
// True when something was found (reported through the debug-report hook).
bool dbg_check_file_tables(FileRecord* f);
bool dbg_check_name_buckets(FileRecord* f);
// Table 0 or 1: true with the bucket and the token of the first dead entry.
bool dbg_check_name_bucket_table(FileRecord* f, int table, int* bucket, int* token);
// True with the first token that carries the removal mark without the
// deleted mark (dummy-list tokens with flag 1 passed).
bool dbg_find_stale_token(FileRecord* f, int* token);
void dbg_clear_index_visit_marks(FileRecord* f);
void dbg_clear_index_update_marks(FileRecord* f);

// Checks of the larger family (no command runs them; kept for debugging an
// update). Each returns true when everything passed.
// Sets flag 4 on every entry of the token index's free list.
void dbg_mark_free_index_slots(FileRecord* f);
// Every live end-marked token of list 4 that is no head belongs to a run
// with a head; false with the token of a run without one.
bool dbg_check_si_runs(FileRecord* f, int* token);
// Two neighbouring live named tokens with equal names in one C name space in
// lists 0, 3, 1, 2 and the dummy lists; false with the list and the token.
bool dbg_find_duplicate_name(FileRecord* f, int* token, int* list);
// The recount of uses in the token index's second array: reset to
// {0, 0, -1, -1}; recount over a line range (uses, virtual uses, first line).
void dbg_reset_use_recount(FileRecord* f);
void dbg_recount_uses(FileRecord* f, int first_line, int last_line);
// The recount also sets flag 8 of the token-index entries of tokens used
// within their list's lines (always for the fixed lists 0..10).
// Adds to each token's virtual recount the live use entries of its
// tag-to-dummy references.
void dbg_add_virtual_counts(FileRecord* f);
// Each live token's use count and pending (type-use) count equal the
// recount; false with the token.
bool dbg_compare_use_counts(FileRecord* f, int* token);
// Each live token outside lists 4, 5, 8, 9 that is no tag is declared on the
// line of its recounted first use (tokens without one are passed).
bool dbg_check_first_use_lines(FileRecord* f, int* token);
// False with the first token outside lists 4 and 5 that is no run head and no
// struct or union tag, is used or lies outside the dummy lists, and lacks
// flag 8 (run the recount first).
bool dbg_find_unused_unmarked_token(FileRecord* f, int* token);

// The object lists and the types their tokens name. Findings carry a code
// of g_dbg_check_messages and the token. The visit mark (flag 1 of the
// token-index entries) keeps a token from being checked twice; the whole
// walk clears the marks first.
bool dbg_check_all_lists(FileRecord* f, int* token, int* code);
bool dbg_check_list_tokens(FileRecord* f, int list, int* token, int* code);
bool dbg_check_token_type(FileRecord* f, int number, int* code, int* token);
bool dbg_check_tag_components(FileRecord* f, int tag, int* token, int* code);
// The run from its head to the end-marked token; *next_position (may be
// null) is set past the run in the head's list.
bool dbg_check_component_run(FileRecord* f, int header, int* next_position, int* token, int* code);
bool dbg_check_parameter_list(FileRecord* f, int first, int* token, int* code);

// The first line of a line-table entity naming the token, up to last_line;
// -1 none.
int dbg_first_entity_line(FileRecord* f, int number, int last_line);
// Each token's declaration line equals the line of the first entity that
// names it; false with the token and that line.
bool dbg_check_declaration_lines(FileRecord* f, int* token, int* line);
// The use entries of the tokens' references (up to a free record) name live
// tokens and are not re-scoped; false with the referenced token.
bool dbg_check_token_references(FileRecord* f, int* token);
// The use entries behind the crossing-line entries of a line range name live
// tokens; false with the token, the line and the entry kind.
bool dbg_check_crossing_references(FileRecord* f, int first_line, int last_line, int* token, int* line, int* kind);
// Reports lists from 15 on with a kind of 10 or less (13020); global and
// preprocessor lists end at the line count + 1, block lists begin on a
// statement and end on the brace that closes their scope. False with the
// list whose lines do not match.
bool dbg_check_list_scopes(FileRecord* f, int* list);
