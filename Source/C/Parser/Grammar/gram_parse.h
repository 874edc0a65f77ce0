// The C grammar: the table-driven LR driver, the terminal supply with its
// look-ahead and the reduce actions that build the parse tree. One run of
// gram_parse recognises one statement or statement head from a start state
// and leaves its parse stack readable for later passes.
#pragma once

#include <cstdint>

#include "expr_pool.h"
#include "par_state_words.h"
#include "gram_start_states.h"
#include "gram_tables.h"

// ---- Node access ------------------------------------------------------------

inline ExprNode* gram_left(const ExprNode* n) {
    return n && (n->child_flags & EXPR_HAS_LEFT) ? n->left.node : nullptr;
}
inline ExprNode* gram_right(const ExprNode* n) {
    return n && (n->child_flags & EXPR_HAS_RIGHT) ? n->right : nullptr;
}
// The text of a token record or leaf (reference kinds 2, 4 and 32), or null.
inline const char16_t* gram_text(const ExprNode* n) {
    if (!n) return nullptr;
    std::uint16_t ref = n->child_flags;
    return (ref == 2 || ref == 4 || ref == 32) ? n->left.text : nullptr;
}

// ---- Bits of the shared parser state words (par_state_words.h) --------------

constexpr std::uint32_t GPO_ACCEPTED = 0x2;
constexpr std::uint32_t GPO_DIRECTIVE_MET = 0x10;
constexpr std::uint32_t GPO_NO_CARET_CONTEXT = 0x20;
constexpr std::uint32_t GPO_IN_STRUCT_LIST = 0x100;
constexpr std::uint32_t GPO_IN_ENUM_LIST = 0x200;
constexpr std::uint32_t GPO_TRAILER_NO_NAMES = 0x800;
constexpr std::uint32_t GPO_HEADER_PUSHED = 0x2000;
constexpr std::uint32_t GPO_STACK_OVERFLOW = 0x100000;
constexpr std::uint32_t GPO_STRUCT_MEMBER_NODE = 0x400000;
constexpr std::uint32_t GPO_PARAMETER_SEEN = 0x08000000;
constexpr std::uint32_t GPO_IDENTIFIER_LIST = 0x10000000;
constexpr std::uint32_t GPO_TYPEDEF_BY_MARKS = 0x20000000;

constexpr std::uint32_t GPF_CLOSED_BY_IDENTIFIER = 0x1;
constexpr std::uint32_t GPF_FUNCTION_DECLARATOR = 0x200000;

constexpr std::int32_t GCM_ASSIST = 0x1;
constexpr std::int32_t GCM_CARET_REACHED = 0x2;
constexpr std::int32_t GCM_STOP_AT_CARET = 0x4;
constexpr std::int32_t GCM_CONTEXT_RECORDING = 0x8;
constexpr std::int32_t GCM_CARET_DELIVERED = 0x40;

// Parser-token flags the grammar reads and sets.
constexpr std::uint32_t GPTK_UNDECLARED = 0x20;
constexpr std::uint32_t GPTK_TYPEDEF_MARK = 0x100;

// ---- Parse stack -----------------------------------------------------------

constexpr int GRAM_STACK_LEVELS = 101;  // levels 0..100
constexpr int GRAM_CONTEXT_SYMBOL_BASE = 67;  // context symbol of a shifted terminal = terminal + 67

struct GramContextRecord {
    std::int32_t symbol;
    std::int16_t detail;
};

extern std::int32_t g_gram_state_stack[GRAM_STACK_LEVELS];
extern ExprNode* g_parse_node_stack[GRAM_STACK_LEVELS];
extern GramContextRecord g_gram_context_stack[GRAM_STACK_LEVELS];
extern std::int32_t g_gram_stack_top;   // -1 when empty
extern std::int32_t g_gram_stack_base;  // levels up to here belong to context pushed by the caller
extern std::int32_t g_gram_terminal;    // current GrammarTerminal
extern ExprNode* g_gram_current_token;  // token slot 1
extern std::int16_t g_gram_enum_tail;   // 1 while the error rule reports an enumerator-list tail
extern std::uint16_t g_assist_initializer_brace;

// Runs the automaton from a start state. 1 when a statement was recorded, -1
// otherwise (syntax error, directive line, stop without a record, overflow, or
// an error on the thread's error record).
int gram_parse(int start_state);
// Pushes one level; 1 when the level would pass 100 (nothing stored).
int gram_push(int state, ExprNode* node, GramContextRecord record);

// ---- Terminal supply --------------------------------------------------------

struct GramTokenSlot {
    ExprNode record;
    std::int32_t terminal;
    std::uint16_t status;       // bit 0: a directive line began before the token
    std::int32_t position[2];   // -1 when empty
};
extern GramTokenSlot g_gram_slot1;
extern GramTokenSlot g_gram_slot2;
extern std::uint16_t g_parse_lookahead1;
extern std::uint16_t g_parse_lookahead2;
extern std::uint16_t g_gram_name_expected;

void gram_fetch_terminal();
// Marks the current terminal consumed and releases its record through the
// pool's release hook (g_expr_release_node_hook).
void gram_consume_terminal();
void par_clear_lookahead_flags();
int gram_peek_terminal_is(int terminal);
int gram_assist_first_terminal();

// ---- Reduce actions ---------------------------------------------------------

extern std::uint16_t g_gram_initializer_seen;

ExprNode* gram_expression(int reduce_state);
std::uint16_t gram_scan_node_range(int first_level, int last_level);
int gram_run_statement(int start_state);

// ---- Statement commit (filled before each commit) ---------------------------

extern std::int32_t g_stmt_first_token;
extern std::int32_t g_stmt_last_token;
extern std::int32_t g_stmt_first_ptoken;
extern std::int32_t g_stmt_last_ptoken;
extern std::int32_t g_stmt_line;
extern std::int32_t g_stmt_ordinal;
extern std::int32_t g_stmt_next_token;

// Hands the statement range above with its LineKind to the consumers.
// Returns 0, or -1 after raising an error.
int gram_commit_statement(int line_kind);

// ---- Hooks of the layers above ------------------------------------------------
//
// The grammar sits below the token layer, the database construction, the
// statement recognition and the Tokens Panel; they install these functions.
// Every entry may be left null: the grammar then uses the stated default.
struct GramHooks {
    // Next token of the text being parsed, in token-record form, with its
    // status word and position pair; returns its terminal. Default: end of
    // input.
    int (*next_token)(ExprNode* record, std::uint16_t* status, std::int32_t* position) = nullptr;
    // Data type (DataTypeCode) of an identifier in the enclosing scopes, or -1
    // when not declared. Default: the typedef name set below.
    int (*identifier_type)(const ExprNode* token) = nullptr;
    // Flag word and text of a parser token, or null when the index is not
    // valid. Default: the lexer's parser token array.
    std::uint32_t* (*ptoken_flags)(int index) = nullptr;
    const char16_t* (*ptoken_text)(int index) = nullptr;
    // First parser token of the statement being parsed (for the typedef
    // marks). Default: 0, the token array holding the statement's tokens.
    int (*statement_first_ptoken)() = nullptr;
    // The statement-head recognition, called after each shift and reduction;
    // 1 stops the parse. Default: 0.
    int (*step)() = nullptr;
    // The statement commit's consumers; 0 done, -1 after raising an error.
    // Default: nothing to do.
    int (*commit)(int line_kind) = nullptr;
    // Statement ordinal for gram_run_statement. Default: 1.
    int (*statement_ordinal)() = nullptr;
    // Tokens Panel: its phrase mode is on (initializers are noted).
    int (*phrase_mode)() = nullptr;
    // Tokens Panel: context record of a reduction, and the context prefix
    // (up to 9 records, ended by symbol -1); records the caret context.
    GramContextRecord (*reduction_context)(int reduce_state) = nullptr;
    const GramContextRecord* (*context_prefix)() = nullptr;
    void (*caret_context)() = nullptr;
};
GramHooks& gram_hooks();

// The name set that answers the typedef query until the token layer's scope
// search is installed: names added here read as typedef names.
void gram_typedef_names_add(const char16_t* name);
void gram_typedef_names_clear();

// Error ids.
enum : int {
    GRAM_ERR_RUN = 12130,
    GRAM_ERR_REDUCE_POOL = 12115,
    GRAM_ERR_REDUCE_COMMIT = 12116,
    GRAM_ERR_REDUCE = 12150,
    GRAM_ERR_FETCH = 12151,
    GRAM_ERR_LEAF = 12152,
    GRAM_ERR_STEP = 12153,
    GRAM_ERR_TOKEN_SOURCE = 12154,
    GRAM_ERR_STRING_MERGE = 12155,
    GRAM_ERR_CARET = 12156,
    GRAM_ERR_LIST_KEYWORD = 30001,
};
