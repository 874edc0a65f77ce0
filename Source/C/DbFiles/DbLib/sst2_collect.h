// Statement structure: the list of statement cursors that every position
// query of the token layer returns, the text positions of a statement in its
// line texts, and the collectors that turn one statement cursor into the
// cursors of its structural parts (bodies, braces, else chains, do-while,
// case bodies, list braces). All of it works on g_current_file.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm_records.h"
#include "doc_line_array.h"

// Cursor flags set by the position queries.
enum : std::uint16_t {
    LTC_HIT = 0x01,
    LTC_CHOSEN = 0x10,
    LTC_ADJACENT = 0x20,
};

struct LtCursorList {
    LtCursor* cursors;
    std::int32_t count;
    std::int32_t capacity;
};
inline constexpr LtCursorList g_empty_cursor_list = {nullptr, 0, 0};

// Operation codes of the allocation failures (error 202).
constexpr int SST2_OP_FIRST_BLOCK = 538;
constexpr int SST2_OP_GROW = 544;

// Frees the list's array and empties it.
void tks_free_cursor_list(LtCursorList* list);
// First block of a list: room for 11 zeroed cursors, capacity 10. 1, or 0
// with 202 (operation 538) raised.
int tks_alloc_cursor_list(LtCursorList* list);
// Room for 5 more cursors. 1, or 0 with 202 (operation 544) raised and the
// list unchanged.
int tks_grow_cursor_list(LtCursorList* list);
// Appends a copy (text positions filled first); 0 when the list could not grow.
int tks_append_cursor(const LineArray* lines, const LtCursor* c, LtCursorList* list);

// ---------------------------------------------------------------------------
// Statement text positions
// ---------------------------------------------------------------------------

// One statement that begins in a line range: its markers and where its text
// begins and ends (end column exclusive; UTF-16 units of the line text).
struct StmtTextRecord {
    StmtMarker start_marker;
    std::int32_t start_line;
    std::int32_t start_col;
    StmtMarker end_marker;
    std::int32_t end_line;
    std::int32_t end_col;
};

// Where the positions come from. The formatter writes statement markers into
// the line texts and installs a reader of them here; until it does, the
// positions are derived from the lexer's tokens of the lines and the kinds of
// the statements in the line table. 1 on success, 0 with the error raised.
using StmtTextSource = int (*)(const LineArray* lines, int first, int last, bool flagged_only,
                               std::vector<StmtTextRecord>* out);
void sst2_set_text_source(StmtTextSource source);
// The parser installs this: 1 while a parse owns the parser token array. The
// derived positions re-lex lines into that array, so during a parse they are
// not derived: every statement gets the start of its first line instead.
void sst2_set_parse_busy_query(int (*busy)());
// 1 while the derived positions are in use (no marker reader installed).
int sst2_text_source_is_derived();
// The statement records of the statements that begin in [first, last].
int sst2_statement_texts(const LineArray* lines, int first, int last, bool flagged_only,
                         std::vector<StmtTextRecord>* out);
// The derived source itself.
int sst2_derive_statement_texts(const LineArray* lines, int first, int last, bool flagged_only,
                                std::vector<StmtTextRecord>* out);
// Re-lexes lines [first, last] of a line array into the parser token array.
// 1, or 0 with the lexer's error raised.
int sst2_lex_lines(const LineArray* lines, int first, int last);

// Line flag of the lines that carry the statement markers of a group.
constexpr std::uint32_t LINE_FLAG_MARKED_GROUP = 0x4000000;

// ---------------------------------------------------------------------------
// Cursor helpers
// ---------------------------------------------------------------------------

// Significant steps: past labels, null macro lines and preprocessor lines.
void tks_next_significant(LtCursor* c);
void tks_prev_significant(LtCursor* c);
// The closing brace of the matched opening brace at the cursor; SE_EOF when none.
void tks_to_closing_brace(LtCursor* c);
// The opening brace of the matched closing brace at the cursor; SE_BOF when none.
void tks_to_opening_brace(LtCursor* c);
// Skips the rest of a statement begun by an unmatched opening brace: the
// cursor on the statement after it (the next function header, or SE_EOF).
void tks_skip_statement(LtCursor* c);
// From a case or default label to the next label of the same switch, or to
// the closing brace that ends the block.
void tks_next_control(LtCursor* c);
// A cursor on the statement that starts at (line, ordinal); kind SE_BOF when
// the line holds no such statement.
LtCursor tks_cursor_at(int line, int ordinal);

// ---------------------------------------------------------------------------
// Collection
// ---------------------------------------------------------------------------

void tks_fill_cursor_tokens(const LineArray* lines, LtCursor* c);
int tks_nth_statement_entry(int line, int n, const LtBlock* block);
LtCursor* tks_first_marked_cursor(LtCursor* dest, const LtCursorList* list);
int tks_first_hit_index(const LtCursorList* list, int* index);

void tks_collect_statement(const LineArray* lines, LtCursorList* list);
void tks_collect_if(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_while(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_for(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_else(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_switch(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_do(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_case(const LineArray* lines, LtCursor c, LtCursorList* list);
void tks_collect_block(const LineArray* lines, LtCursor c, LtCursorList* list);
int tks_old_style_body_brace(LtCursor c, LtCursor* out);
int tks_function_header_of_body(LtCursor c, LtCursor* out);
