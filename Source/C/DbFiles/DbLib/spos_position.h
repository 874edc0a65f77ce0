// Statements at a caret position of the current file: the statements of the
// line group at (line, column) with the one at the position marked, the
// statement that controls it, the nearest statement of given kinds before or
// after it, and the statement a position between statements belongs to.
// Lines are line-table lines; columns are UTF-16 indexes into the line text.
#pragma once

#include <cstdint>

#include "sst2_collect.h"

// Query modes: 0, 1 and 2 behave alike; 3 backward and 4 forward are the
// modes of the directional search.
enum : std::uint16_t {
    SPOS_MODE_PLAIN = 2,
    SPOS_MODE_BACKWARD = 3,
    SPOS_MODE_FORWARD = 4,
};

void tks_statements_at_position(const LineArray* lines, int line, int column, LtCursorList* list,
                                std::uint16_t collect, std::uint16_t mode);
void tks_get_statements_at(const LineArray* lines, int line, int column, LtCursorList* list, std::uint16_t collect,
                           std::uint16_t mode);
// The controlling statement (null kind list) or the nearest enclosing one
// whose kind is in the 0-terminated list.
void tks_statements_at_filtered(const LineArray* lines, int line, int column, LtCursorList* list,
                                const std::uint16_t* kinds, std::uint16_t collect);
// The nearest statement after (direction 1) or before the position whose kind
// is in the list (any kind for null).
void tks_enclosing_statements_of_kinds(const LineArray* lines, int line, int column, const std::uint16_t* kinds,
                                       LtCursorList* list, std::uint16_t direction, std::uint16_t collect);
void tks_append_parent_statement(LtCursor c, const LineArray* lines, LtCursorList* list);
// Copies the cursor hit by the position, else an empty SE_BOF cursor.
void tks_hit_statement_at(const LineArray* lines, int line, int column, std::uint16_t collect, std::uint16_t mode,
                          LtCursor* out);
// 1, 0 after an error.
int tks_statements_at_or_near(const LineArray* lines, int line, int column, std::uint16_t collect,
                              LtCursorList* list);
int tks_cursor_kind_at(const LineArray* lines, int kind, int line, int column, LtCursor* out);
// The partner of a matched brace at the position (text positions filled), kept
// in one static cursor that the next call overwrites; null otherwise.
LtCursor* tks_matching_brace_cursor(const LineArray* lines, int line, int column);

// True while the Tokens Panel analyses the caret (construction-mode bit 0) or
// builds its phrases.
bool spos_tp_mode();

// What the editor-facing queries need of the editor, installed by it: the
// project file index of an editor context's (or document's) file, -1 none,
// and the context's line array (null: the file's line image).
struct SposHooks {
    int (*context_file)(void* ctx) = nullptr;
    const LineArray* (*context_lines)(void* ctx) = nullptr;
};
SposHooks& spos_hooks();

// The extent of the case body at the position: 1 and the first statement's
// start and the last statement's end; 0 with the outputs -1.
int tks_case_body_at(void* ctx, int line, int column, int* first_line, int* last_line, int* first_col,
                     int* last_col);

// Where the chain of enclosing statements goes (the function outline's item
// lines): reset, then one call per line; flag bit 0 marks a continuation.
struct StatementChainSink {
    void* owner;
    void (*reset)(void* owner);
    void (*add)(void* owner, int line, int flags);
};
void tks_enclosing_statement_chain(const LineArray* lines, int line, int column, StatementChainSink* sink,
                                   std::uint16_t add_start);
