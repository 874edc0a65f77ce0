// The terminal supply: the current terminal and one token of look-ahead, so
// that adjacent string literals reach the grammar as one terminal; the caret
// stop of assist parses; the name-context flag.
#include <cstring>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"

GramTokenSlot g_gram_slot1;
GramTokenSlot g_gram_slot2;
std::uint16_t g_parse_lookahead1;
std::uint16_t g_parse_lookahead2;
std::uint16_t g_gram_name_expected;
std::int32_t g_gram_terminal;
ExprNode* g_gram_current_token = &g_gram_slot1.record;

namespace {

void empty_slot(GramTokenSlot& s) {
    s.record.flag_word = 0;
    s.position[0] = s.position[1] = -1;
    s.status = 0;
}

// Reads the next token into a slot. False after an error (raised with the
// fetch's own id on top).
bool read_token(GramTokenSlot& s) {
    GramHooks& h = gram_hooks();
    // Cleared in place (a copy of a cleared temporary stalls on the partly
    // overlapping stores of its fields).
    std::memset(&s.record, 0, sizeof(s.record));
    s.record.first_covered = s.record.last_covered = s.record.first_own = s.record.last_own = -1;
    s.record.tail = -1;
    s.status = 0;
    s.position[0] = s.position[1] = -1;
    s.terminal = h.next_token ? h.next_token(&s.record, &s.status, s.position) : LR_STOP;
    return !err_check(GRAM_ERR_TOKEN_SOURCE);
}

}  // namespace

namespace {

// Reads the next terminal into the first slot (from the look-ahead slot when
// it holds one), adjacent string literals joined. False after an error.
[[gnu::noinline]] bool read_terminal() {
    if (g_parse_lookahead2 == 1) {
        g_gram_slot1 = g_gram_slot2;
        empty_slot(g_gram_slot2);
        g_parse_lookahead2 = 0;
        g_parse_lookahead1 = 1;
    } else {
        if (!read_token(g_gram_slot1)) return false;
        g_parse_lookahead1 = 1;
        if (g_gram_slot1.status & 1)
            g_parse_options |= GPO_DIRECTIVE_MET;
        else
            g_parse_options &= ~GPO_DIRECTIVE_MET;
    }
    // Adjacent string literals become one terminal.
    while (g_gram_slot1.terminal == LR_STRING) {
        if (g_parse_lookahead2 != 1) {
            // Reading the next token may move the lexer's text pool.
            if (!expr_keep_text(&g_gram_slot1.record)) break;
            if (!read_token(g_gram_slot2)) return false;
            g_parse_lookahead2 = 1;
        }
        if (g_gram_slot2.terminal != LR_STRING) break;
        // The merge releases the following record through the pool's
        // release hook.
        int merged = expr_merge_string_node(&g_gram_slot1.record, &g_gram_slot2.record);
        if (err_check(GRAM_ERR_STRING_MERGE)) return false;
        if (!merged) {
            err_fail(GRAM_ERR_STRING_MERGE);
            return false;
        }
        empty_slot(g_gram_slot2);
        g_parse_lookahead2 = 0;
    }
    return true;
}

// False after an error.
[[gnu::noinline]] bool deliver_caret() {
    GramHooks& h = gram_hooks();
    if (h.caret_context) h.caret_context();
    if (err_check(GRAM_ERR_CARET)) return false;
    g_construction_mode |= GCM_CARET_DELIVERED | GCM_STOP_AT_CARET;
    g_construction_mode &= ~GCM_CARET_REACHED;
    return true;
}

// What a terminal's kind does to the name-context flag: 1 sets it, 2 clears
// it, 3 clears it below a direct declarator, 0 leaves it.
struct NameContextTable {
    std::uint8_t action[256] = {};
};
constexpr NameContextTable make_name_context_table() {
    NameContextTable t;
    t.action[KY_ENUM] = t.action[KY_GOTO] = t.action[KY_STRUCT] = t.action[KY_UNION] = 1;
    t.action[L_BRKT] = t.action[L_BRACE] = 2;
    t.action[L_PAR] = 3;
    return t;
}
constexpr NameContextTable k_name_context = make_name_context_table();

[[gnu::noinline]] void note_name_context(std::uint8_t action) {
    switch (action) {
    case 1:
        g_gram_name_expected = 1;
        break;
    case 2:
        g_gram_name_expected = 0;
        break;
    case 3:
        if (g_gram_stack_top >= 0 && g_parse_node_stack[g_gram_stack_top] &&
            g_parse_node_stack[g_gram_stack_top]->symbol_kind == DIRECT_DECLARATOR)
            g_gram_name_expected = 0;
        break;
    default:
        break;
    }
}

}  // namespace

void gram_fetch_terminal() {
    g_gram_slot1.status = 0;
    if (g_parse_lookahead1 != 1 && !read_terminal()) return;
    g_gram_terminal = g_gram_slot1.terminal;
    g_gram_current_token = &g_gram_slot1.record;

    if ((g_construction_mode & GCM_ASSIST) && g_gram_terminal == LR_AT_CURSOR &&
        !(g_parse_options & GPO_NO_CARET_CONTEXT) && !deliver_caret())
        return;

    const std::uint16_t kind = g_gram_current_token->kind;
    const std::uint8_t action = kind < 256 ? k_name_context.action[kind] : 0;
    if (action != 0) note_name_context(action);
}

void gram_consume_terminal() {
    g_parse_lookahead1 = 0;
    if (g_expr_release_node_hook) g_expr_release_node_hook(&g_gram_slot1.record);
}

void par_clear_lookahead_flags() {
    g_parse_lookahead1 = 0;
    g_parse_lookahead2 = 0;
}

int gram_peek_terminal_is(int terminal) {
    gram_fetch_terminal();
    if (err_raised()) return 0;
    return g_gram_terminal == terminal ? 1 : 0;
}

int gram_assist_first_terminal() {
    GramHooks& h = gram_hooks();
    g_construction_mode |= GCM_CONTEXT_RECORDING;
    if (h.context_prefix) {
        const GramContextRecord* rec = h.context_prefix();
        for (int i = 0; rec && i < 9 && rec[i].symbol != -1; ++i) gram_push(GRAM_BOTTOM_STATE, nullptr, rec[i]);
    }
    gram_fetch_terminal();
    if (err_check(GRAM_ERR_FETCH)) return -1;
    if (g_construction_mode & GCM_STOP_AT_CARET) g_construction_mode &= ~GCM_STOP_AT_CARET;
    return g_gram_terminal;
}
