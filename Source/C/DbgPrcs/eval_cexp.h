// The constant-expression evaluator of #if and #elif conditions: a global
// queue of values and operators, filled by the caller in source order, and a
// parser that consumes the whole queue and computes its value.
#pragma once

#include <cstdint>

#include "wintypes.h"

struct ExprNode;
struct FileRecord;

// One queue entry and one value-stack entry.
struct CexpEntry {
    double value;
    std::int32_t code;   // operator: TokenCode in the queue, terminal once read
    std::int16_t kind;   // 0 value, 1 operator
};

// Terminal codes of the evaluator.
enum : std::int32_t {
    CEXP_T_END = 0,
    CEXP_T_ERROR = 256,
    CEXP_T_VALUE = 257,
    CEXP_T_LSHIFT = 258,
    CEXP_T_RSHIFT = 259,
    CEXP_T_LE = 260,
    CEXP_T_GE = 261,
    CEXP_T_EQ = 262,
    CEXP_T_NE = 263,
    CEXP_T_AND = 264,
    CEXP_T_OR = 265,
};

// Entries of the state stack and of the value stack.
constexpr int CEXP_STACK_LIMIT = 150;
constexpr int CEXP_QUEUE_STEP = 10;

extern CexpEntry* g_cexp_queue;
extern std::int32_t g_cexp_queue_count;
extern std::int32_t g_cexp_queue_capacity;
extern std::int32_t g_cexp_queue_pos;
// Maps a queued operator's TokenCode to a terminal.
extern std::int32_t (*g_cexp_terminal_of)(std::int32_t token_code);
// 1 while #if/#elif conditions are parsed: '*' and '/' work on 32-bit integers.
extern std::uint8_t g_cexp_int_mode;

// Appends one entry (kind 1: `code` is a TokenCode; else `value`); false when
// the queue could not grow (it keeps its block and contents).
bool cexp_queue_token(double value, std::int32_t code, std::int16_t kind);
// A fresh queue of 10 zeroed entries; false when memory fails.
bool cexp_queue_init();
// Empties the queue for a new expression (count and position 0).
void cexp_queue_reset();
// Frees the queue (the parser's release of its buffers).
void cexp_queue_free();

// Parses and evaluates the queue from the read position. 0: the value is in
// `result`; -1: syntax error; 1: the stacks would pass 150 entries.
std::int32_t cexp_parse(double* result);

std::int32_t cexp_operator_terminal(std::int32_t token_code);

// Truth of an evaluated #if/#elif condition: any value but 0 selects the
// branch, as in C.
inline bool cexp_condition_true(double value) { return value != 0.0; }

// The 32-bit integer of a value: truncated toward zero, modulo 2^32, signed.
std::int32_t cexp_int32(double value);

// The value of an integer or character constant as #if reads it: integers
// exactly up to double precision, character constants by their code (simple
// escapes such as '\n' and '\0' included); 0 for other texts.
double cexp_literal_value(const WCHAR* text);

// Fills a fresh queue from a run of the file's reference-store use entries
// from `first` on: an entry with bit 0x4 of its kind is an operator (the
// TokenCode in the low 16 bits of its value), any other names a constant's
// token (DT_INT_CONST or DT_FLOAT_CONST) whose text is read as a decimal
// number. The run ends before an entry with bit 0x2 of its kind, or at the
// table's end. False for a missing or other token, or when memory fails; it
// does not parse.
bool cexp_queue_use_run(FileRecord* file, std::int32_t first);

// Evaluates the parser tokens that an expression node covers (its own token
// range). False for no node, for identifiers and keywords, and for a syntax
// error (the thread's error record is then reset).
bool cexp_eval_parser_tokens(const ExprNode* node, double* result);
