// Preprocessor directive lines met while a file is collected: the rest of
// the line is read into the directive token list, the directive word is
// recognised, the form of the line checked, the lines whose meaning depends
// on macros expanded, and the line handed on as one terminal.
#pragma once

#include <cstdint>

#include "wintypes.h"

// Kinds returned by the analysis (the row of the directive word table).
enum DirectiveKind : int {
    DIR_INVALID = -1,
    DIR_NULL = 0,
    DIR_DEFINE = 1,
    DIR_INCLUDE = 2,
    DIR_IF = 3,
    DIR_ELSE = 4,
    DIR_IFDEF = 5,
    DIR_IFNDEF = 6,
    DIR_ELIF = 7,
    DIR_ENDIF = 8,
    DIR_UNDEF = 9,
    DIR_LINE = 10,
    DIR_PRAGMA = 11,
    DIR_ERROR = 12,
    DIR_INCLUDE_QUOTED = 13,
    DIR_INCLUDE_ANGLED = 14,
};

constexpr int DIR_HEADER_NAME_MAX = 256;

// Parse-option bits.
constexpr std::uint32_t DIR_PO_IN_PARAMS = 0x4000000;
constexpr std::uint32_t DIR_PO_BAD_HEADER_LEXED = 0x20000;
constexpr std::uint32_t DIR_PO_BAD_FILE_NAME = 0x40000;
constexpr std::uint32_t DIR_PO_APOSTROPHE = 0x80000;

// The header name of the last #include (and the file name of a #line).
extern WCHAR g_ppd_header_name[DIR_HEADER_NAME_MAX + 1];
// The line kind handed on for the last analysed line (0 none).
extern std::int32_t g_ppd_line_kind;
// Parser-token range of the last directive ('#' to its last token).
extern std::int32_t g_ppd_first_token;
extern std::int32_t g_ppd_last_token;
// The condition of the last #if/#elif line: evaluated (1) or not (0), and
// whether it selects its branch.
extern std::uint8_t g_ppd_condition_evaluated;
extern std::uint8_t g_ppd_condition_true;
// The body of the last #define: a constant expression (1), and its value.
extern std::uint8_t g_ppd_body_constant;
extern double g_ppd_body_value;

// Marks logged for the Tokens Panel while the caret-context mode (bit 0 of
// the construction mode) is on: the '#' (code 64), then each token's code
// (117 for "defined"; 116 before the token after a #define's name when blank
// space stands before it), with the token's parser-token index.
struct DirectiveMark {
    std::uint16_t code;
    std::int32_t token;
};
constexpr int DIR_MAX_MARKS = 250;
extern DirectiveMark g_directive_marks[DIR_MAX_MARKS];
extern std::int32_t g_directive_mark_count;
void ppd_reset_directive_marks();

struct DirHooks {
    // Hands the line's terminal (its LineKind) to the grammar, whose
    // reduction appends the line; 0, or -1 after an error. Unset: the
    // #define and #undef recorders run at once.
    int (*hand_terminal)(int line_kind) = nullptr;
    // The file choosers' name check of one path component (more: components
    // follow). Unset: fo_check_file_name_standin.
    int (*check_file_name)(const WCHAR* name, int more) = nullptr;
    // The parser's own test of a "#pragma asm" (end 0) or "#pragma endasm"
    // (end 1) line. Unset: the last word of the directive list decides.
    int (*pragma_asm)(int end) = nullptr;
    // The parser's body parser: 1 when it accepts the body of the #define
    // being analysed as code, starting at parser token `start_token` (the
    // token after the name, or after the parameter list's ')'); with
    // set_flag it also sets the parser's macro-body flag. Unset: a body is
    // never taken as code.
    int (*try_macro_body)(int start_token, int set_flag) = nullptr;
    // 1 while the parser's first-statement step handles the directive (the
    // body is then not offered). Unset: 0.
    int (*first_statement_step)() = nullptr;
};
DirHooks& dir_hooks();

// Parser-token index of each token of the directive list of the line being
// analysed (-1 where unknown); valid until the next analysis.
int ppd_directive_parser_token(int list_index);

// The end line noted in the include stack's top entry for an #include at
// `line` (the header sees what lies above the #include line): the line
// before it, or the line itself when it is not the first statement there.
int ppd_include_context_end(int line, int statement_ordinal);

// Analyses the directive line whose '#' is the last parser token; the kind.
// The directive token list is empty on return.
int ppd_analyse_directive();
// Runs the analysis for the parser; 1 normally, -1 when it failed. The three
// include forms are handed to the include build when one is installed.
int ppd_handle_directive();
extern int (*g_ppd_include_file)(const WCHAR* header_name, int kind);

int ppd_header_name_context();
int ppd_is_extra_directive_word(const WCHAR* name);
void ppd_trim_quoted_name(WCHAR* quoted);
int ppd_is_header_name_valid(const WCHAR* name);
// Over g_macro_token_list indexes first..last.
int ppd_check_macro_params(std::int32_t first, std::int32_t last);
int ppd_is_asm_start(int line_kind);
int ppd_is_asm_end(int line_kind);
void ppd_shrink_directive_list();
// Statement flags of an inline-assembly directive line (0x4000 start, 0x8000 end).
int ppd_asm_line_flags(int line_kind);

// Stand-in of the file choosers' name check: "." and ".." pass; fewer than
// 261 characters and none of < > : " / \ | ? * or control characters.
int fo_check_file_name_standin(const WCHAR* name, int more);
