// Statement extents of the current file as line and column ranges: whether a
// line range is exactly one complete statement, the ranges of if-else,
// do-while, while and for statements, the range a bracket at the caret spans,
// and the highlight records that pair a brace or a conditional directive with
// its partner.
#pragma once

#include <cstdint>
#include <vector>

#include "sst2_collect.h"

// One highlight record of the editor's matching display: marker, start line,
// end line, start column, end column. Empty: marker 0, lines -1, columns 0.
struct MatchHighlight {
    StmtMarker marker;
    std::int32_t start_line;
    std::int32_t end_line;
    std::int32_t start_col;
    std::int32_t end_col;
};

// Text positions of one statement of a line, for the editor.
struct StatementTextRecord {
    std::int32_t indent;
    std::int32_t indent2;
    StmtMarker start_marker;
    std::int32_t start_line;
    std::int32_t start_col;
    std::int32_t end_line;
    std::int32_t end_col;
};

constexpr int SEXT_OP_TEXT_RECORDS = 545;

// A statement marker pair in the comment part of the lines.
struct MarkerSpan {
    int kind;
    int start_line;
    int start_col;
    int end_line;
    int end_col;
};

// What the extents need of the editor, installed by it: the endif-pairing
// flag of its matching command (null: 0), and the statement marker pair in the
// comment part that encloses a position within lines [first, last]: 1 with
// its span, 2 when the enclosing marker's pair is missing, 0 when no marker
// encloses it (null: no markers, as while the positions are derived).
struct SextHooks {
    std::uint8_t (*pairing_endif_mode)() = nullptr;
    int (*marker_at_position)(const LineArray* lines, int line, int column, int first, int last,
                              MarkerSpan* out) = nullptr;
};
SextHooks& sext_hooks();

int tks_statement_extent(const LineArray* lines, int first, int last, LtCursor* head, LtCursor* end);
void tks_if_extent(const LineArray* lines, LtCursor c, int* first, int* last);
void tks_do_extent(const LineArray* lines, LtCursor c, int* first, int* last);
void tks_while_extent(const LineArray* lines, LtCursor c, int* first, int* last);
void tks_for_extent(const LineArray* lines, LtCursor c, int* first, int* last);
int tks_if_has_else(const LineArray* lines, int line, int ordinal);
int tks_find_matching_bracket(const LineArray* lines, std::uint16_t bracket, int line, int column, int* start_line,
                              int* start_col, int* end_line, int* end_col);
int tks_matching_highlights(const LineArray* lines, int line, int column, MatchHighlight records[8],
                            int* pair_code);
int tks_document_end_position(const LineArray* image, int line, int column, int* start_line, int* start_col,
                              int* end_line, int* end_col);
// Number of records (0 when the line belongs to no statement); *out is an
// array of n + 1 zeroed records that the caller frees with db_free.
int tks_statement_tokens_at_line(int line, const LineArray* lines, StatementTextRecord** out);

// 1 when the caret is on a case or default label: the text range of the
// switch that holds it. The document is an editor context (spos_hooks()).
int tks_enclosing_statement_lines(int line, int column, void* document, int* start_line, int* start_col,
                                  int* end_line, int* end_col);
// The line range to redraw around a line (no edit region open: a comment
// run, or the statement lines of the line).
void tks_comment_run_or_statement_lines(int line, int* start_line, int* start_col, int* end_line, int* end_col,
                                        std::uint16_t* is_comment_run);

// The per-line kind table of the line table's consistency check: one list of
// values per line and the count of lines visited.
struct LineKindTable {
    std::vector<std::vector<int>> lines;
    int visited = 0;
};
LineKindTable& tks_line_kind_table();
// Fills the table from the current file's line table: 1, or 0 when a line's
// list was not empty.
int tks_line_kind_snapshot();
