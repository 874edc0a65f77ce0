// The statement commit: the one hand-off point between the parser and every
// consumer of statements (the line-table append of the database
// construction, the formatter, the update passes, the Tokens Panel and the
// static checker), with the pseudo-statements for blank, comment-only and
// macro-expansion lines before a statement.
//
// Who appends: only stc_commit_statement calls the line-table append, once
// per committed statement (blank-line and expansion-line commits included,
// as they are commits of their own). The statement-head recognition, the
// reduce actions, the simple statements of the start-state step and the
// invalid sentences never append; they commit. The construction installs its
// guarded append as `line_table_append`.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "gram_parse.h"
#include "src_line_array.h"

// Line kind of a line that holds no code (blank, comments only).
constexpr int STC_KIND_BLANK = 57;
// Kind word of a cursor before the first entity / after the last.
constexpr int STC_CURSOR_START = 254;
constexpr int STC_CURSOR_END = 255;

// Bits of g_parse_options owned by the commit and the passes around it.
constexpr std::uint32_t STC_PO_EXHAUSTED = 0x1;
constexpr std::uint32_t STC_PO_LIST_MEMBER_NESTED = 0x80;
constexpr std::uint32_t STC_PO_WHILE_OF_DO = 0x400;
constexpr std::uint32_t STC_PO_AFTER_LIST_BRACE = 0x1000;
constexpr std::uint32_t STC_PO_PENDING_SENTENCE = 0x8000;
constexpr std::uint32_t STC_PO_STOP_RETRY = 0x100000;
constexpr std::uint32_t STC_PO_HEADER_LINE_PUSHED = 0x200000;
constexpr std::uint32_t STC_PO_UPDATE_STRADDLE = 0x100000;

// Bits of g_parse_flags.
constexpr std::uint32_t STC_PF_PROGRESS = 0x2;
constexpr std::uint32_t STC_PF_KEEP = 0x4;
constexpr std::uint32_t STC_PF_KEEP_MARK = 0x8;
constexpr std::uint32_t STC_PF_KEEP_DIRECTIVE = 0x40;
constexpr std::uint32_t STC_PF_KEEP_LINE = 0x80;
constexpr std::uint32_t STC_PF_LIST_OPEN = 0x800;
constexpr std::uint32_t STC_PF_KEEP_CONTINUED = 0x1000;
constexpr std::uint32_t STC_PF_KEEP_BRACE = 0x2000;
constexpr std::uint32_t STC_PF_END_OF_INPUT = 0x4000;
constexpr std::uint32_t STC_PF_LIST_NEXT = 0x8000;
constexpr std::uint32_t STC_PF_LIST_CONTINUES = 0x10000;
constexpr std::uint32_t STC_PF_APPEND_RECOVERED = 0x400000;
constexpr std::uint32_t STC_PF_FORMAT_DISABLED = 0x800000;

// Line-table entry flags the keep-as-written decision reads.
constexpr std::uint32_t STC_EF_CONTINUED = 0x20;
constexpr std::uint32_t STC_EF_DIRECTIVE_ENTITY = 0x2000;
constexpr std::uint32_t STC_EF_DIRECTIVE_LINE = 0x4000;
constexpr std::uint32_t STC_EF_CONTINUED2 = 0x20000;
constexpr std::uint32_t STC_EF_BRACE_KEEP = 0x40000;
constexpr std::uint32_t STC_EF_NO_CONTINUE = 0x10000000;
constexpr std::uint32_t STC_LF_KEEP = 0x20000000;
constexpr std::uint32_t STC_LF_KEEP_LINE = 0x40000000;

// ---- The committed statement -------------------------------------------------
// g_stmt_first_token .. g_stmt_next_token live with the grammar (gram_parse.h).
extern std::int32_t g_stmt_blank_line;     // last line covered by blank-line commits
extern std::int32_t g_stc_last_line;       // last source line covered by a commit, -1 at the start
extern std::uint16_t g_init_type_undeclared;
extern std::int32_t g_stc_keep_reason;     // reason code of the last keep-as-written decision
extern std::uint16_t g_stc_comment_line;   // 1 while a comment-only line is committed

// Where a pending comment record lies against the token range of the
// current comment group, kept in CommentRecord::flags bits 12-13 by the
// blank-line walk: 1 inside, 2 outside (0 not yet placed).
constexpr int STC_CMNT_GROUP_SHIFT = 12;
constexpr std::uint32_t STC_CMNT_GROUP_MASK = 0x3000;
constexpr std::uint32_t STC_CMNT_INSIDE_GROUP = 1;
constexpr std::uint32_t STC_CMNT_OUTSIDE_GROUP = 2;

// ---- A cursor over the statements already recorded ----------------------------
// The line table's cursor as the parser uses it: a position, and the kind,
// flags and line of the entity there. `pos` belongs to whoever implements
// the cursor functions.
struct StcCursor {
    std::int32_t line = 0;
    std::int32_t ordinal = 0;
    std::int32_t kind = STC_CURSOR_START;
    std::uint32_t flags = 0;       // entity flags
    std::uint32_t line_flags = 0;  // flags of the entity's line
    std::int32_t pos = -1;
};

// ---- Consumers and passes ------------------------------------------------------
// Every entry may stay null; the commit then behaves as in a plain
// database-construction parse with no formatter.
struct StcHooks {
    // Database construction: the guarded line-table append (0, or -1 with an
    // error raised). When it is null the commit's own statement log below is
    // the only record.
    int (*line_table_append)(int line_kind, int stmt_line) = nullptr;
    // Database construction: the kind the line-table append recorded for the
    // statement it just appended (a structure or enumeration list header
    // nested in a member list takes its _IS kind, 27 or 28). The statement
    // log notes that kind, so that the start state after the nested list's
    // trailer is the outer member list. Null: the kind committed.
    int (*recorded_kind)(int line_kind) = nullptr;
    // Construction: the condition-capture pass and its per-statement step.
    int (*condition_capture_active)() = nullptr;
    void (*condition_capture_statement)(int line_kind) = nullptr;

    // Formatter engine: its statement entry (0 or -1).
    int (*formatter_statement)(int line_kind) = nullptr;
    // Formatter front end: a range re-format runs, and its remembered kind.
    int (*formatter_range_reformat)() = nullptr;
    int (*formatter_range_kind)() = nullptr;
    // Formatter front end: a comment group is being laid out, and its handler.
    int (*formatter_comment_group_active)() = nullptr;
    int (*formatter_comment_group)(int line_kind) = nullptr;
    // Formatter: the comment group it holds pending (1), with the line it
    // starts on and its token range; 0 when none.
    int (*formatter_pending_comment_group)(int* first_line, int* first_token, int* last_token) = nullptr;
    // Formatter: the pending-token counter and a header line pushed.
    int (*formatter_pending_tokens)() = nullptr;
    int (*formatter_header_pushed)() = nullptr;
    // Formatter: the current file's format state asks to keep marked lines.
    int (*format_state_keep_option)() = nullptr;
    int (*format_partial_region)() = nullptr;
    void (*format_state_mark_statement)() = nullptr;

    // Incremental update: the pass runs, the edited region's last line, the
    // straddle hold, the file is read without update limits, the keep marks
    // ({keep, continued, brace}), and its stop.
    int (*update_active)() = nullptr;
    int (*update_ending)() = nullptr;
    int (*update_region_last_line)() = nullptr;
    int (*update_straddle_hold)() = nullptr;
    int (*update_unlimited_file)() = nullptr;
    void (*update_widen_region)(int lines) = nullptr;
    void (*update_stop)(int line_kind, int extra_lines) = nullptr;
    void (*update_keep_marks)(int* keep, int* continued, int* brace) = nullptr;
    int (*edit_region_pending)() = nullptr;

    // Re-collection: the pass runs, and its consistency scan's answer.
    int (*recollection_active)() = nullptr;
    int (*recollection_already_handled)() = nullptr;
    // Directive-affected entities: the pass runs, the SI range step, the end.
    int (*affected_entity_active)() = nullptr;
    void (*affected_entity_reached_end)() = nullptr;

    // Tokens Panel: assist parse consumers, phrase mode and its token hook.
    int (*tokens_panel_statement_end)(int last_token) = nullptr;
    int (*tokens_panel_statement)(int line_kind) = nullptr;
    int (*tokens_panel_phrase_mode)() = nullptr;
    int (*tokens_panel_phrase_token)(int line_kind) = nullptr;

    // Static checker: its statement mode and per-statement check.
    int (*static_checker_mode)() = nullptr;
    int (*static_checker_statement)(int line_kind) = nullptr;

    // Token layer: the typedef-name or tag declaration of a name at the
    // statement line is known (1) or not (0); null: unknown names are
    // undeclared.
    int (*type_name_declared)(const char16_t* name) = nullptr;

    // Line table: the cursor functions. Null: the commit's statement log.
    int (*cursor_entity_count)(int line) = nullptr;
    void (*cursor_prev_entity)(StcCursor* c) = nullptr;
    void (*cursor_prev_statement)(StcCursor* c) = nullptr;
    void (*cursor_to_open_brace)(StcCursor* c) = nullptr;
    // Flags of the line entry at the entity's second position (keep rule 6).
    std::uint32_t (*entity_second_flags)(const StcCursor* c) = nullptr;
};
StcHooks& stc_hooks();

// ---- The commit's statement log -----------------------------------------------
// Every commit outside the assist, checker and comment-group passes is noted
// here: the stand-in line table that the start-state choice and the
// keep-as-written decision step through until the construction installs the
// line table's cursor functions. Braces are matched as they are noted
// (an unmatched '}' turns its '{' and itself into the matched kinds).
struct StcLogEntry {
    std::int32_t line;
    std::int32_t end_line;
    std::int32_t ordinal;
    std::int32_t kind;
    std::int32_t partner;  // matched brace, -1
    std::uint32_t flags;
};
// The log belongs to one parse: a whole-file parse starts it empty and
// releases it when it ends (nothing reads it between parses). A condition
// pass over a built file reads the file's line table through the cursor
// hooks instead; it leaves the log empty.
const std::deque<StcLogEntry>& stc_log();
void stc_log_clear();
// Empties the log and gives its memory back.
void stc_log_release();

// Installs the commit as the grammar's commit hook (gram_commit_statement).
void stc_install();

// The commit itself. 0, or -1 after an error (12191..12199).
int stc_commit_statement(int line_kind);
int gram_commit_blank_lines(int line_kind);
int gram_commit_expansion_lines();
int gram_commit_trailing_expansions();
// After the last statement of a parse: the lines without code behind it, up
// to `line_count`, are committed as blank lines (0 or -1).
int stc_commit_trailing_blank_lines(int line_count);
int gram_lt_is_header(int line_kind);
void par_reset_options();
int lex_line_is_blank(const LineRecord* line, int* form_feed);
int gram_line_has_no_code(const LineRecord* line);
int gram_keep_as_written(int line_kind, int line);
int gram_type_name_declared(const ExprNode* name);
const ExprNode* gram_find_type_name_node(const ExprNode* n);

// Cursor steps (the installed line table, or the statement log).
// The ordinal that a further entity of the line receives: 1 plus the number
// of entities the line holds (ordinals count from 1, as in the line table).
int stc_entity_count(int line);
void stc_cursor_at(StcCursor* c, int line, int ordinal);
void stc_cursor_prev_entity(StcCursor* c);
void stc_cursor_prev_statement(StcCursor* c);
void stc_cursor_to_open_brace(StcCursor* c);
// Moves the cursor back to the first '{' that the statements between it and
// the cursor do not close (a matched '}' skips its own '{'; an unmatched '}'
// is passed over): 1 found, 0 none (the cursor is then at the start). -1
// leaves the cursor alone when it is not a position in the commit's own log
// (cursor hooks installed): the caller walks then.
int stc_cursor_to_enclosing_open_brace(StcCursor* c);

// Line of a parser token (its first character), or -1.
int stc_token_line(int index);
// The line a statement that starts at parser token `first` stands on: the
// token's line, or for a token of a macro expansion the line of the call.
// -1 when unknown.
int stc_statement_line(int first);
int stc_token_end_line(int index);

// Pass tests.
int stc_assist_parse();
int stc_range_reformat();
int stc_update_active();
int stc_recollection_active();
int stc_affected_entity_active();

enum StcErrorId : int {
    STC_ERR_BLANK_SINGLE = 12191,
    STC_ERR_BLANK = 12192,
    STC_ERR_PHRASE = 12193,
    STC_ERR_BLANK_LINES = 12194,
    STC_ERR_FORMATTER = 12195,
    STC_ERR_ASSIST = 12196,
    STC_ERR_EXPANSION_LINES = 12197,
    STC_ERR_UPDATE_END = 12198,
    STC_ERR_TRAILING = 12199,
    STC_ERR_RECOVERABLE = 30001,
};
