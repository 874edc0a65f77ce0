// The grammar's token feed: each terminal the grammar asks for is the next
// token of a pending macro expansion, or a new token of the source. Macro
// calls are expanded as they are met (the parser token array keeps the call
// tokens, marked, followed by the expansion tokens), and directive lines are
// handed to the directive analysis.
#pragma once

#include <cstdint>

#include "expr_pool.h"
#include "mx_macro.h"

// Markers of parser tokens.
enum : std::uint16_t {
    MXM_FIRST = 1,
    MXM_LAST = 2,
    MXM_ONLY = 8,
    MXM_MIDDLE = 16,
    MXM_EMPTY_ONE = 249,      // one-token call with an empty expansion (also a dropped token)
    MXM_EMPTY_LAST = 250,
    MXM_EMPTY_FIRST = 251,
    MXM_CALL_ONE = 252,       // one-token call with a non-empty expansion
    MXM_CALL_LAST = 253,
    MXM_CALL_FIRST = 254,
};

// 1 (the default while no parse driver hands directive lines on): a '#'
// that begins its line is analysed by the feed, which reads on after the
// line. 0: the '#' reaches the grammar with the line-start flag set, and the
// parser calls ppd_handle_directive for the line.
extern std::uint16_t g_mx_feed_handles_directives;

extern MacroTokenList* g_pending_expansion;
extern std::uint16_t g_expansion_feeding;
extern std::int32_t g_expansion_fed;
extern std::int32_t g_macro_call_first;
extern std::int32_t g_macro_call_last;
extern std::int32_t g_grammar_terminal;

// Installs the feed as the grammar's token source and the source readers of
// the expansion; clears the pending expansion.
void mx_feed_install();
void mx_feed_uninstall();

// The grammar's token source (GramHooks::next_token).
int mx_next_grammar_token(ExprNode* node, std::uint16_t* status, std::int32_t* position);
// Expands the macro call whose name is parser token `index`; 1 when the
// token was a call (its expansion pending, possibly empty), 0 when not (also
// for a call left open at the end of a partial parse, dropped silently), 2
// when the caret of a partial parse was reached while the call was read, -1
// after an error.
int mx_detect_macro_call(std::int32_t index);
void mx_fill_node_from_parser_token(ExprNode* node, std::int32_t index);
// Walking back from an expansion token: the call's opening marker (first,
// -1 when none) and its closing marker (last).
void mx_expansion_call_bounds(std::int32_t index, std::int32_t* first, std::int32_t* last);

// Interrupt attributes (`interrupt [ n ]`, `interrupt n`, `__irq`, vector
// strings) are dropped before the grammar: 1 when the current token (parser
// token `index`) was dropped; 30001 raised for an attribute of more than ten
// tokens.
int mx_filter_interrupt_attribute(std::int32_t index);
int mx_is_interrupt_keyword(std::int32_t index);
// Bits of the parser's flag word used by the filter.
constexpr std::uint32_t MX_PF_ATTRIBUTE_SEEN = 0x400;
constexpr std::uint32_t MX_PF_IN_ATTRIBUTE = 0x800;
constexpr std::uint32_t MX_PF_ATTRIBUTE_EXPECTED = 0x200000;

// Replay of tokens already in the parser token array (set by the parser to
// parse a range again): hidden tokens are skipped unless kept, a call with
// an empty expansion is skipped, and a call with an expansion gives way to
// its expansion tokens.
struct MxReplayState {
    std::uint16_t active;       // replaying
    std::int32_t next;          // the next parser token
    std::uint16_t keep_hidden;
};
extern MxReplayState g_mx_replay;
// 1 when a token was replayed (node and out pair filled), 0 when replay is
// off or has ended.
int mx_replay_next_token(ExprNode* node, std::int32_t* position);

// The replay window of a caret-mode partial parse (construction mode bits
// 0x1000 and 0x2000): the tokens read for a macro call that ran past the
// caret reach the grammar unexpanded, then LR_AT_CURSOR.
struct MxReplayWindow {
    std::int32_t first;
    std::int32_t last;
    std::int32_t next;
};
extern MxReplayWindow g_replay_window;
constexpr std::int32_t MX_CM_WINDOW = 0x1000;
constexpr std::int32_t MX_CM_WINDOW_USED = 0x2000;
void mx_open_replay_window(std::int32_t first);
void mx_close_replay_window(std::uint16_t flag);

// What draining a pending expansion needs of the parser (installed by it).
struct MxFeedHooks {
    // Parses the next statement from the feed; its result.
    int (*parse_next_statement)() = nullptr;
    // Empties the parser's expression stack.
    void (*reset_expression_stack)() = nullptr;
};
MxFeedHooks& mx_feed_hooks();
// Feeds the remaining tokens of a pending expansion to the parser, a
// statement at a time, then releases the expansion.
void mx_drain_pending_expansion();

// The lexer's position for a read-ahead: the parser token and comment
// counts and the source position after the last token. Restoring drops the
// tokens read since and reads on from the saved position.
struct MxLexerPosition {
    std::int32_t token_count;
    std::int32_t comment_count;
    std::int32_t line;
    std::int32_t column;
    bool valid;
};
void mx_save_lexer_position(MxLexerPosition* p);
void mx_restore_lexer_position(const MxLexerPosition* p);

void mx_release_pending();
MacroTokenList* mx_resume_pending();
void mx_clear_feeding();

// 1 when the next non-blank character after the last token read is '('
// (block comments and line ends passed over).
int mx_source_continues_with_paren();

// The conditional-block stacks of the line-table append.
struct CondStackEntry {
    std::int32_t words[4];  // [1] branch state, [2] line
};
struct CondStack {
    CondStackEntry* entries;
    std::int32_t top;       // -1 empty
    std::int32_t capacity;
};
struct CondValueStack {
    std::int32_t* lines;
    std::int32_t top;
    std::int32_t capacity;
};
extern CondStack g_cond_stack;
extern CondValueStack g_cond_value_stack;
constexpr int MX_COND_STACK_START = 250;
constexpr int MX_COND_STACK_STEP = 100;
// 0, or 1 after raising 202.
int mx_alloc_state();
int mx_grow_state();
void mx_free_state();
