// What the lexer needs of the subsystems above it: the window manager's width
// query, the database construction's header-name context, the incremental
// update's comment-delimiter classification, the editor's lexical state, the
// formatter's look-ahead tests and the per-run state that a token reset
// clears. Each owner installs its function when it starts; an unset entry
// falls back to the behaviour described beside it.
#pragma once

#include <cstdint>

#include "src_line_array.h"
#include "wintypes.h"

// One entry of a comment-delimiter classification list, sorted by line and
// column.
struct CommentDelimEntry {
    std::int32_t line;
    std::int32_t column;
    std::uint16_t flag;            // 0 opener, 1 closer
    std::uint16_t classification;  // 2 not an opener, 1 ends at its opener, else normal
};

struct CommentDelimList {
    CommentDelimEntry* entries = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

void cdl_free(CommentDelimList* list);

// Builds the classification list of a line array: inner openers of an open
// block comment are marked 2 when nesting is off. The stand-in for the
// incremental update's builder; 1 on success, 0 with an error raised.
int cdl_build_default(CommentDelimList* out, const LineArray* lines, int nested);

// Tab width in characters (0 or less means 8).
extern int g_wm_tab_width;

struct LexHooks {
    // Window manager: width of a token text in the current file's font, or a
    // negative value when there is no current file or font (the width is
    // then the length in characters).
    int (*token_width)(const WCHAR* text, std::int32_t length) = nullptr;
    // Pixel width of a blank in the current font plus the extra character
    // spacing (unset: 8).
    int (*blank_width)() = nullptr;
    // Code field width of the current file's format state in pixels (unset
    // or 0 or less: no such test).
    int (*code_field_width)() = nullptr;

    // Database construction: header-name context after the last token
    // (unset: computed from the parser token array).
    int (*header_name_context)() = nullptr;

    // Incremental update: comment-delimiter list of a line array (unset:
    // cdl_build_default).
    int (*build_comment_delims)(CommentDelimList* out, const LineArray* lines, int nested) = nullptr;
    // The current file's own list kept for the formatter, or null.
    const CommentDelimList* (*file_comment_list)() = nullptr;
    // 1 while an edit region is being updated (the lexer's own list is used).
    int (*edit_region_pending)() = nullptr;
    // Rebuilds the lexer's own list from the current file; 1 or 0.
    int (*rebuild_own_comment_list)(CommentDelimList* out) = nullptr;
    // Offset added to a looked-up line (compare offset, update region,
    // formatter partial region); unset: 0.
    int (*comment_line_offset)() = nullptr;

    // Editor: recomputes the lexical state of a line array.
    void (*lex_state_all)(LineArray* lines) = nullptr;

    // Formatter look-ahead tests (mode 3), for the logical line that starts
    // at source line `line`: the test on the line before it, and the no-code
    // test of the line itself.
    int (*lookahead_prev_line_stop)(std::int32_t line) = nullptr;
    int (*line_has_no_code)(const LineRecord* line) = nullptr;

    // Per-run state of other subsystems that a token reset clears; `quiet` 1
    // for the quiet reset.
    void (*on_reset_tokens)(int quiet) = nullptr;
};

LexHooks& lex_hooks();

// Fixed-width metrics for tests and batch runs: every character is `cell`
// pixels wide, a tab advances to the next tab stop.
void wmw_install_fixed_metrics(int cell);
int wmw_fixed_text_width(const WCHAR* text, std::int32_t length, int cell);
