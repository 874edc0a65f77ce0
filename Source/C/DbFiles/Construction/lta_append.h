// The line-table append: each statement that the parser commits becomes its
// statement-start entry, its entity entries and its flags in the current
// file's line table. The append collects the statement's entity chain (the
// walkers and declaration handlers plug in through LtaHooks), hands it to the
// statement writers (stw_writers.h), and keeps the per-file append state that
// links statements: braces, else, omitted blocks, pending function extents.
// Failures are reported through the thread's error record.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "lt_blocks.h"

struct ExprNode;

// Errors of the append.
constexpr int LTA_ERR_RECOVERABLE = 30001;
constexpr int LTA_ERR_GUARD = 10005;
constexpr int LTA_OP_UNDEF = 553;

// Statement-start flag: the statement was built from a macro call.
constexpr std::uint32_t LTA_EF_FROM_MACRO_CALL = 0x8;

// Kind 57: lines handed over without parsing (continuation marking only).
constexpr int LTA_KIND_LINES_ONLY = 57;

// Per-file state of the append. The omitted-block state is g_in_omitted_block
// (cons_state.h), which the object lists read too.
struct LtAppendState {
    std::uint8_t head_item_written;
    std::uint16_t current_kind;
    std::uint8_t in_member_list;
    std::uint8_t replaying;
    std::uint8_t function_extent_pending;
    std::uint8_t macro_body_brace;
    std::uint8_t declares_function;
    std::uint8_t in_directive;
    std::uint8_t interrupt_extension;
    std::uint8_t header_in_member_list;
    std::int32_t resume_positions[2];
    std::int32_t tag_relink[2];
    std::uint16_t checker_marks;
    std::int16_t replay_states[2];
    std::uint8_t walker_flags[4];
};
extern LtAppendState g_lt_append_state;

// The parser's state words that the append reads and writes: the flag and
// option words are the parser's own; the others point at words of the append
// until the parser that owns them installs its own.
struct LtaParserWords {
    std::uint32_t* parse_flags;          // g_parse_flags
    std::uint32_t* parse_options;        // g_parse_options
    std::uint16_t* ae_mode;              // g_ae_mode
    std::uint16_t* incomplete_macro_pass;
    std::uint8_t* same_line;             // g_parse_same_line
    std::int32_t* resume_positions;      // g_parse_resume_positions, two words
    std::uint8_t* in_member_list;        // g_stmt_in_struct_list: the statement is parsed
                                         // among the member declarations of a struct or union
};
LtaParserWords& lta_parser_words();

// Parse-flag and parse-option bits used here.
enum : std::uint32_t {
    LTA_PF_KEEP = 0x4,
    LTA_PF_HIDE_SPECIAL = 0x400,
    LTA_PF_CONTINUED = 0x1000,
    LTA_PF_BRACE = 0x2000,
    LTA_PF_MARK_PREVIOUS = 0x40000,
    LTA_PF_RESUME = 0x400000,
    LTA_PO_CONTINUED = 0x1000,
    LTA_PO_SI_2000 = 0x8000,
    LTA_PO_SI_1000 = 0x10000,
    LTA_PO_SI_4000 = 0x40000,
    LTA_PO_IN_APPEND = 0x800000,
};

// The directive tokens of the current preprocessor line: TokenRecords whose
// data_type is the TokenCode and whose name is the text. The first token is
// the directive word ("#" and the word may come as two tokens).
struct LtDirectiveTokens {
    const TokenRecord* tokens;
    int count;
};

// The words of the directive line being committed (g_macro_token_list)
// while lta_commit_directive_line runs; none otherwise.
LtDirectiveTokens lta_default_directive_tokens();

// What the append needs of the parts that collect entities, declare objects,
// evaluate conditions and follow the formatter and the update. Every entry may
// stay null: the append then behaves as for a plain parse in which those parts
// add nothing (no macro calls at the head, no correlations, no declarations,
// no formatter, no update).
struct LtaHooks {
    // Macro calls at the head of the statement (lt_entity_statement_head's
    // token part); the index of the first new chain entry or -1.
    int (*head_macro_calls)() = nullptr;
    // The entities of the statement's grammar symbols, by kind (expression
    // walkers, declaration handlers); entries go to the chain.
    void (*collect)(int kind, int first_line, int last_line) = nullptr;
    // The writers of #define, #undef, #include and incomplete statements;
    // 1 when the line was written.
    int (*write_by_handler)(int kind, int first_line, int last_line) = nullptr;
    // Tokens of the current directive line (default: the words of the line
    // that lta_commit_directive_line commits).
    LtDirectiveTokens (*directive_tokens)() = lta_default_directive_tokens;
    // Entities of a conditional line (names after defined, macro calls).
    void (*condition_line_entities)(int kind, int line) = nullptr;
    // Condition of an #if / #elif line: 1 and its value, or 0 when it cannot
    // be evaluated (the error record is cleared by the append). Unset: the
    // directive entry's evaluation (ppd_condition_is_true), in which names
    // without a definition read 0 as in C.
    int (*eval_condition)(const LtDirectiveTokens* tokens, double* value) = nullptr;
    // 1 when the name token is a defined macro at this point of the file.
    // Unset: ppd_is_defined_name.
    int (*is_defined_name)(const TokenRecord* name) = nullptr;
    // Asm flags of a #pragma or unknown directive line (0x4000 / 0x8000).
    std::uint32_t (*asm_line_flags)() = nullptr;
    // The correlations deferred while the chain was built.
    void (*run_deferred_correlations)() = nullptr;
    // Entry hooks of the writers: binding a written entry's token and
    // counting its use.
    void (*settle_entry_token)(LtEntry* entry) = nullptr;
    void (*count_entry_use)(LtEntry* entry) = nullptr;
    // Tokens of a failed statement are dropped.
    void (*drop_failed_statement_tokens)() = nullptr;
    // Resets the declaration handlers' scratch tables.
    void (*reset_declaration_scratch)() = nullptr;
    // Global name tables: in use, and told of each kind appended.
    int (*use_name_tables)() = nullptr;
    void (*nametab_after_directive)(int kind) = nullptr;
    // Function body list of a function header, and the lists noted by the
    // update for a header or a closing brace (cursor on the statement).
    void (*open_function_list)(int kind, int first_line, int last_line) = nullptr;
    void (*note_statement_lists)(const LtCursor* cursor, int update) = nullptr;
    void (*note_brace_pair)(const LtCursor* open, const LtCursor* close) = nullptr;
    // Each opening and closing brace committed (its first line).
    void (*brace_opened)(int line) = nullptr;
    void (*brace_closed)(int line) = nullptr;
    // A new parse: the braces above are forgotten.
    void (*reset_parse_scopes)() = nullptr;
    // The formatter already knows the brace as matched; retags its marker.
    int (*fmt_sequence_check)() = nullptr;
    void (*retag_statement_marker)(int line, int statement, int from_kind, int to_kind) = nullptr;
    // Statement replay of the update's second phase and the formatter front
    // end: 1 while it runs, and the replay itself.
    int (*replay_active)() = nullptr;
    void (*replay_statement)(int kind, int first_line, int last_line) = nullptr;
    // The undo pass (kind decisions are taken as given).
    int (*undo_pass)() = nullptr;
    // The update marks the statement as directive-affected.
    int (*rescan_marks_affected)() = nullptr;
    // A structure or enumeration list header at the cursor (the place the
    // header being appended takes) lies outside a member list (1); 0 when it
    // is nested in a structure's member list. Unset: always outside.
    int (*struct_decl_outside_component_list)(const LtCursor* header) = nullptr;
    // The tag re-link after a list header.
    void (*relink_tag)(int kind) = nullptr;
    // Update: a token of an update-collected statement moves to a line.
    void (*fix_list_token_line)(int token, int line) = nullptr;
    // The formatter's statement-continuation state is set.
    int (*statement_continues)() = nullptr;
    // The formatter's first and last statement line (unset: the line being
    // marked, and no limit).
    int (*fmt_first_statement_line)() = nullptr;
    int (*fmt_last_statement_line)() = nullptr;
    // The second flag word of a line-image record (0x1 mark of the statement
    // before a pending parser state, 0x8 directive line): sets and clears
    // bits. Unset: the line records have no second word yet.
    void (*line_second_flags)(int line, std::uint32_t set, std::uint32_t clear) = nullptr;
    // Last line of the statement that the commit hands over at `line`.
    int (*statement_last_line)(int line) = nullptr;
};
LtaHooks& lta_hooks();

// Appends one statement (kind, first and last source line). The result is 0,
// or -1 with the error record raised.
int lt_append_statement(short kind, int first_line, int last_line);
// The append under the fault guard: a fault inside it raises 10005.
int lta_guarded_append(int kind, int first_line, int last_line);
// The statement commit's consumer hook (StcHooks::line_table_append).
int lta_commit_hook(int line_kind, int stmt_line);
// The kind the append gave the statement it appended last: a structure or
// enumeration list header nested in a member list was written as
// LT_STRUCT_DCLN_LST_HDR_IS or LT_ENUM_LST_HDR_IS; any other kind is
// `line_kind` itself (StcHooks::recorded_kind).
int lta_recorded_kind(int line_kind);
// Installs lta_commit_hook as the statement commit's line-table append, with
// the statement's last line taken from its tokens (lta_statement_last_line),
// and the directive lines' commit (lta_install_directive_hook).
void lta_install_commit_hook();
int lta_statement_last_line(int stmt_line);
// First line of the statement: a statement made only of the tokens of an
// expansion that it begins stands on its call's line; else `stmt_line`.
int lta_statement_first_line(int stmt_line);
// A directive line that the directive analysis hands over (its tokens are
// g_ppd_first_token..g_ppd_last_token, its words g_macro_token_list): it is
// committed as a statement of its line kind (1..17), so that the blank and
// comment lines before it are committed first and the line-table append
// writes its entry. 0, or -1 with the error record raised.
int lta_commit_directive_line(int line_kind);
// 1 while lta_commit_directive_line runs: the directive words are then the
// default directive tokens of the append.
extern std::uint8_t g_lta_directive_line;
// Chains lta_commit_directive_line behind the directive hand-over installed
// so far (DirHooks::hand_terminal; without one, the #define and #undef
// recorders run first as the directive analysis runs them); the uninstall
// puts the earlier one back. lta_install_commit_hook installs it; a later
// hand-over that replaces it installs it again behind itself.
void lta_install_directive_hook();
void lta_uninstall_directive_hook();

// Macro-call facts of the statement being committed (its parser tokens):
// built from a macro call (its entry gets 0x8), the expansion goes on past
// its end, and it belongs to a group of statements that one call produced
// (0x4): it ends inside the expansion, or the statement before did.
struct LtaMacroGroup {
    bool from_call;
    bool goes_on;
    bool member;
    bool continues;  // goes on with the group of the statement before
    int call;        // source position of the call (line * 4096 + column), -1
};
// in_group: the statement before ended inside an expansion whose call (when
// written in the source) stands at group_call (as LtaMacroGroup::call).
LtaMacroGroup lta_statement_macro_group(bool in_group, int group_call);
// 1 when the expression starts with a macro call: its leftmost token,
// reached through casts, parentheses, prefix ++/--, sizeof and unary
// operators and down the left children, is a call's (or the first of an
// expansion right after its call), or a node's chain begins with a call.
int lt_node_macro_marker(const ExprNode* node);

void lt_reset_append_state();
// The tokens that the failed statement's chain entered and that nothing uses
// are deleted (through the token layer's deletion hook, DefHooks); the
// append runs it on failure unless LtaHooks::drop_failed_statement_tokens
// replaces it.
void lt_drop_failed_statement_tokens();

// Flag word of a line-image record.
enum : std::uint32_t {
    LTA_LINE_OMITTED = 0x200000,
    LTA_LINE_CONTINUED = 0x1000000,
    LTA_LINE_BRACE = 0x2000000,
};
enum : std::uint32_t {
    LTA_LINE2_MARK_PREVIOUS = 0x1,
    LTA_LINE2_DIRECTIVE = 0x8,
};
// Keeps the line image's omitted-block and parser-state marks up to date at
// the start of the statement at `line` (called by the parser's terminal feed).
void lt_mark_line_states(int line);
// In the parser token array: the nearest token at or before the index that is
// not an ignorable token of a macro expansion (markers 1, 2, 8, 16); 0 when
// none. Indexes outside the array come back unchanged.
int prs_last_significant_token(int index);
// Over the statement's parser tokens: a special ignorable token with marker
// 249 loses the marker (token flag 0x10 remembers it); the restore gives it
// back.
void lt_hide_special_token_marks();
void lt_restore_special_token_marks();
// 1 when a symbol between the two parse-stack positions is the interrupt
// keyword.
int lt_stack_has_interrupt(int first, int last);
void lt_set_resume_positions(int position1, int position2);
// 1-based ordinal of the cursor's statement on its line.
int lt_count_range_statements(const LtCursor* cursor);
// Checks the current file's block table: block 0 starts at line 0, each later
// block on the line after the previous one's last line and not on a
// continuation line, used counts within 1..capacity. The index of the first
// failing block, or -1 when the table is sound.
int lta_check_block_table();
