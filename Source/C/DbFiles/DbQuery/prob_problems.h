// Problem navigation below the caret: the next syntactically incorrect
// statement, undeclared and undefined object, unmatched brace, else or
// comment delimiter, or unreferenced local variable of the current file at or
// below a position, with the status message the editor shows. The editor
// moves the caret (to the start, or after the end, by the at-start flag).
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

enum ProblemCode : int {
    PROB_ANY = 129,
    PROB_SYNTAX = 130,
    PROB_UNDECLARED = 131,
    PROB_UNMATCHED = 133,
    PROB_UNREFERENCED_LOCAL = 140,
};

enum UnmatchedKind : int { PROB_UNMATCHED_ELSE = 0, PROB_UNMATCHED_BRACE = 1, PROB_UNMATCHED_COMMENT = 2 };

// A found problem: positions, caret placement and message id.
struct ProblemSpan {
    int start_line = -1;
    int start_col = -1;
    int end_line = -1;
    int end_col = -1;
};

// The editor's side of a search: the document's file record (its line table,
// tokens and comment delimiters) and its lines. Searches without one find
// nothing.
struct ProbEditContext {
    FileRecord* file = nullptr;
    const LineArray* lines = nullptr;
};

// The status text of a message id (21673..21689); null for other ids.
const char16_t* prob_message_text(int id);

// 1 when found; the message id is always set (-1 for a code outside the table).
int tks_find_next_problem(const ProbEditContext* ctx, int code, int line, int column, ProblemSpan* span,
                          std::uint16_t* at_start, int* message);
int tks_next_error_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span,
                         std::uint16_t* at_start, int* message);
int tks_next_si_object_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span);
int tks_next_undeclared_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span);
int tks_next_unmatched_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span, int* kind);
int tks_next_unreferenced_local_below(const ProbEditContext* ctx, int line, int column, ProblemSpan* span,
                                      std::uint16_t locals_only);
// Clears flag bit 0 of every token-index entry from number 1 on; the count.
int tks_clear_index_flag(FileRecord* f);
void tks_clear_index_flag_0x40(FileRecord* f);
int tks_is_predefined_macro_name(const char16_t* name);
