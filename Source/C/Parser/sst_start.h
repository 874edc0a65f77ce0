// Statement start states and list contexts: the start state of the next
// statement from the statements recorded before it, the statements that need
// no grammar (a lone do, else, ';', '{' or '}'), and the synthetic header
// line pushed in front of a structure or enumeration list trailer. Also the
// parse-driver state these steps share with the driver, and the plain token
// feed that serves the grammar until the construction's macro-expanding feed
// is installed.
#pragma once

#include <cstdint>
#include <string>

#include "src_line_array.h"
#include "stc_commit.h"

// ---- Parse-driver state shared with the statement steps ----------------------
struct ParseRange {
    std::int32_t first_line;
    std::int32_t first_column;
    std::int32_t last_line;
    std::int32_t last_column;
};
extern ParseRange g_parse_range;
extern ParseRange g_parse_saved_range;
extern std::int32_t g_start_state;           // -1 when none is chosen
extern std::int32_t g_parse_start_token;     // first parser token of the statement, -1
extern std::int32_t g_parse_start_offset;
extern std::uint16_t g_resume_pending;
extern std::int32_t g_resume_token;
extern std::uint16_t g_resume_keep_hidden;
extern std::uint8_t g_stmt_in_struct_list;
extern std::uint16_t g_macro_lines_active;
extern std::uint16_t g_whole_file_parse;
extern LineRecord g_header_line;
extern LineArray g_header_line_array;

// What the start-state steps ask of the passes above (each may stay null).
struct SstHooks {
    // The format pass of an edited region runs.
    int (*format_pass)() = nullptr;
    // The line of the statement being parsed (null: after every recorded
    // statement).
    int (*current_line)() = nullptr;
    // Tokens are left over from a pending construct or a macro replay.
    int (*tokens_left_over)() = nullptr;
    // The incremental update: the line lies in a structure member list.
    int (*line_in_member_list)(int line) = nullptr;
    // The line table: the tag that encloses a list line, with its storage
    // and qualifier flags (bit n = word n of auto, register, static, extern,
    // typedef, const, volatile), its kind (28 struct, 29 union, else enum)
    // and its name. 1 found, 0 none (an error), -1 not known here. Null or
    // -1: the generic "struct rts_stag" / "enum rts_etag" texts.
    int (*enclosing_tag)(int line, std::uint32_t* flags, int* tag_kind, std::u16string* name) = nullptr;
    // The Tokens Panel's, the checker's or the update's single-statement pass.
    int (*single_statement_pass)() = nullptr;
    // Construction: its inside-struct words (either set).
    int (*inside_struct)() = nullptr;
};
SstHooks& sst_hooks();

// The token feed of the grammar: at the resume point the tokens of the token
// array are delivered again (hidden ones skipped unless g_resume_keep_hidden);
// new tokens come from the feed that was installed before sst_install (the
// construction's macro-expanding feed), or else straight from the parser's
// token reader, with the directive-line status of a '#' that begins its
// line. sst_install makes it gram_hooks().next_token, with the start-token
// query; call it after the construction has installed its feed.
int sst_next_token(ExprNode* record, std::uint16_t* status, std::int32_t* position);
// Also installs par_recorded_header_kind as the statement log's recorded kind
// when none is installed yet.
void sst_install();
// The kind the statement log notes for a statement of `line_kind` parsed
// now: a structure or enumeration list header parsed among the member
// declarations of a structure or union (g_stmt_in_struct_list) is nested in
// that member list (27, 28); any other kind is `line_kind` itself.
int par_recorded_header_kind(int line_kind);

// The statement steps.
int par_step_statement();
int par_parse_statements();
void par_choose_start_state();
void par_fetch_statement();
void par_skip_expansion_at_start();
int par_push_list_header_line(int list_kind, int line);
// The header text of a tag: qualifier words in bit order, the kind word, the name.
std::u16string par_header_text(std::uint32_t flags, int tag_kind, const std::u16string& name);
extern std::u16string g_header_text;
int par_note_list_context();
void par_check_while_of_do();
int par_current_line();
int par_lt_step_over_conditionals(StcCursor* c, int backwards);
// 1 when the running pass wants one statement only (the Tokens Panel's, the
// checker's or the update's); 0 in the construction and in the condition pass.
int par_single_statement_pass();
int par_token_starts_header_line(int token_index);
void par_free_header_line();

enum SstErrorId : int {
    SST_ERR_HEADER_MEMORY = 1233,
    SST_ERR_STEP = 12046,
    SST_ERR_HEADER = 12047,
    SST_ERR_FETCH_FIRST = 12048,
    SST_ERR_COMMIT = 12049,
    SST_ERR_FETCH = 12051,
    SST_ERR_RESET = 12060,
    SST_ERR_NO_TAG = 30120,
};
