// Invalid sentences: text that the grammar cannot parse is cut into sentences
// at statement boundaries and committed as LT_SI_STMT, so that every line
// still reaches the line table and the formatter and parsing goes on behind
// it. Braces produced by a macro expansion are committed apart.
#pragma once

#include <cstdint>

extern std::int32_t g_si_first;
extern std::int32_t g_si_last;
extern std::uint16_t g_si_range_set;
extern std::uint16_t g_si_split;
extern std::uint16_t g_si_state;
extern std::int16_t g_si_head_kind;
extern std::uint16_t g_si_head_set;
extern std::uint16_t g_si_active;
// A split point of the sentence range (token index), -1 when none.
extern std::int32_t g_si_split_token;

constexpr std::uint16_t INV_STATE_MARKED_KEYWORD = 0x1;
constexpr std::uint16_t INV_STATE_POUND_FOLLOWS = 0x2;
constexpr std::uint16_t INV_STATE_APPEND_RECOVERED = 0x4;
// The sentence being committed is inline assembler (`asm volatile ...`): the
// formatter keeps it as written. Set while that sentence's commit runs.
constexpr std::uint16_t INV_STATE_INLINE_ASM = 0x8;

struct InvHooks {
    // The current file's record has the flag 0x8000 (five-line allowance).
    int (*file_line_allowance)() = nullptr;
    // Construction: drain a pending macro expansion; clear the token
    // source's pending directive.
    void (*drain_pending_expansion)() = nullptr;
    void (*clear_pending_directive)() = nullptr;
    // The affected-entity pass: the current entity's sentence range (1 when
    // it gave one).
    int (*affected_entity_range)(int* first, int* last) = nullptr;
    // The Tokens Panel marks this keyword (sets state bit 0x1).
    int (*panel_marks_keyword)(int token_code) = nullptr;
};
InvHooks& inv_hooks();

// Commits the invalid sentences from the statement start; errors 14801..14807
// and 14813. 0, or -1 after an error.
int gram_commit_si_statements();
int gram_commit_expansion_run(int index, int offset);
int gram_si_boundary_class(int token_index);
// 1 when the token is the identifier `asm` followed by the inline-assembler
// keyword (`volatile`, or `__volatile__`).
int inv_is_inline_asm(int token_index);
void gram_si_head_kind(int token_index);
std::uint16_t gram_si_head_kind_set(int token_index, int line_kind);
int gram_run_has_break(int index);
int gram_last_visible_token();
int gram_skip_back_hidden_db_tokens(int index, const std::uint32_t* flags);
void inv_si_entity_step();
int inv_si_spans_lines();

enum InvErrorId : int {
    INV_ERR_COMMIT = 14801,
    INV_ERR_DRAIN = 14802,
    INV_ERR_RUN_START = 14803,
    INV_ERR_WHOLE = 14804,
    INV_ERR_UPDATE = 14805,
    INV_ERR_RUN = 14806,
    INV_ERR_READ = 14807,
    INV_ERR_SPLIT = 14813,
};
