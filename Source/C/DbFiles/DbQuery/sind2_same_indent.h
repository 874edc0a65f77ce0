// Same-indent-level statement navigation: "Go Upward at same indent level
// ( Ctrl+J )" and "Go Downward at same indent level ( Ctrl+K )" move the caret
// from the statement at the caret to a target statement at the indentation
// level of the current one, by the kind of that statement. The same search
// tells whether each command is available.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

enum SindDirection : int { SIND_UP = 0, SIND_DOWN = 1 };

constexpr int SIND_ERR_SYNC = 4701;
constexpr int SIND_ERR_SEARCH = 18241;
constexpr int SIND_ERR_GOTO = 18242;

// A target: the statement's cursor and its start position.
struct SindTarget {
    LtCursor cursor;
    int line;
    int column;
};

// What the navigation needs of the formatter and the editor (installed by
// them). indent_level: the level of a source line (-1 for comment and
// continuation lines); without it the width of the line's leading blanks is
// the level. navigation_off: the file's format state turns the navigation
// off. The editor's document state, sync and caret move come with the
// command's context.
struct SameIndentHooks {
    int (*indent_level)(FileRecord* f, int line) = nullptr;
    bool (*navigation_off)(FileRecord* f) = nullptr;
};
SameIndentHooks& sind2_hooks();

struct SindEditContext {
    FileRecord* file = nullptr;      // the document's record; null: not a project file
    const LineArray* lines = nullptr;
    int caret_line = 0;
    int caret_column = 0;
    bool edit_pending = false;
    int (*sync_database)(SindEditContext* ctx) = nullptr;  // 1 done
    int (*goto_position)(SindEditContext* ctx, int line, int column) = nullptr;  // 1 moved
};

// The command; 1 when the caret moved.
int lt_goto_same_indent(SindEditContext* ctx, int direction);
// The searches over the current file: true with a target.
bool lt_same_indent_up(const LineArray* lines, int line, int column, SindTarget* out);
bool lt_same_indent_down(const LineArray* lines, int line, int column, SindTarget* out);
// The level of a line of the current file.
int sind_line_level(int line);
