#include "rty_retry.h"

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "sst_start.h"
#include "stc_commit.h"

int g_rty_parse_count;

namespace {

constexpr std::uint32_t PO_TYPEDEF_MARKS = GPO_TYPEDEF_BY_MARKS;  // 0x20000000
constexpr std::uint32_t PO_PARAMS = GPO_PARAMETER_SEEN | GPO_IDENTIFIER_LIST;

bool valid(int i) { return i >= 0 && i < g_parser_token_count; }
bool hidden_marker(std::uint16_t m) { return m == 1 || m == 2 || m == 8 || m == 16; }
bool is_operator(int code) { return code >= TK_FIRST_OPERATOR && code <= TK_LAST_OPERATOR; }

// The start of the run that ends at `end` (a 250 or 253 marker), or `end`.
int run_start_before(int end) {
    std::uint16_t m = ptkn_at(end)->marker;
    if (m == 249 || m == 252) return end;
    std::uint16_t opener = m == 253 ? 254 : 251;
    for (int i = end - 1; i >= 0; --i)
        if (ptkn_at(i)->marker == opener) return i;
    return end;
}

int prev_real(int i) {
    int j = i - 1;
    while (valid(j)) {
        std::uint16_t m = ptkn_at(j)->marker;
        if (hidden_marker(m)) { --j; continue; }
        if (m == 249 || m == 250 || m == 252 || m == 253) { j = run_start_before(j) - 1; continue; }
        return j;
    }
    return -1;
}

int next_real(int i) {
    int j = i + 1;
    while (valid(j)) {
        std::uint16_t m = ptkn_at(j)->marker;
        if (hidden_marker(m)) { ++j; continue; }
        if (m == 249 || m == 251 || m == 252 || m == 254) { j = lex_expansion_end_index(j) + 1; continue; }
        return j;
    }
    return -1;
}

// The statement's first token past a leading expansion run.
int statement_first() {
    int s = g_parse_start_token;
    if (!valid(s)) return s < 0 ? 0 : s;
    std::uint16_t m = ptkn_at(s)->marker;
    if (m == 254 || m == 251) s = lex_expansion_end_index(s) + 1;
    else if (m == 252 || m == 249) s = s + 1;
    return s;
}

int top_last_token() {
    if (g_gram_stack_top < 0) return -1;
    const ExprNode* n = g_parse_node_stack[g_gram_stack_top];
    return n ? n->last_own : -1;
}

bool same_text(const ParserToken* a, const ParserToken* b) {
    const char16_t* x = a->text;
    const char16_t* y = b->text;
    if (!x || !y) return false;
    while (*x && *x == *y) { ++x; ++y; }
    return *x == *y;
}

int run(int start_state) {
    ++g_rty_parse_count;
    int r = gram_run_statement(start_state);
    if (err_raised()) {
        err_fail(RTY_ERR_PARSE);
        return -2;
    }
    return r;
}

// Makes the statement's tokens the next ones the grammar reads again.
void rewind_statement() {
    gram_consume_terminal();
    par_clear_lookahead_flags();
    par_skip_expansion_at_start();
    expr_reset_node_pool();
}

}  // namespace

std::uint16_t par_error_is_recoverable() {
    int depth = err_depth();
    if (depth <= 0) return 0;
    const ErrorEntry* e = err_entry_from_top(depth - 1);
    if (!e) return 0;
    int id = e->error_id;
    return ((id >= 30000 && id <= 30099) || id == 30102 || id == 30103 || id == 30111) ? 1 : 0;
}

int par_label_colon_follows(int i) {
    int j = next_real(i);
    return valid(j) && ptkn_at(j)->text && ptkn_at(j)->text[0] == u':' && ptkn_at(j)->text[1] == 0 ? 1 : 0;
}

int par_node_has_undeclared_identifier(const ExprNode* node) {
    if (!node) return 0;
    for (int i = node->first_covered; valid(i) && i <= node->last_covered; ++i) {
        std::uint16_t m = ptkn_at(i)->marker;
        if (m == 249 || m == 251 || m == 252 || m == 254) {
            i = lex_expansion_end_index(i);
            continue;
        }
        if (ptkn_at(i)->code == IDFR && !(ptkn_at(i)->flags & RTY_NAMES_TYPE)) return 1;
    }
    return 0;
}

int par_retry_wanted() {
    if (g_start_state == g_start_state_table[GRAM_SLOT_DECLARATION] && g_gram_stack_top > 0) {
        const ExprNode* n = g_parse_node_stack[1];
        if (!n) return 1;
        int t = n->first_own;
        if (valid(t) && ptkn_at(t)->code == IDFR && (ptkn_at(t)->flags & RTY_NAMES_TYPE) && par_label_colon_follows(t))
            return 1;
        if (n->kind != DECLRTN_SPCFRS && n->symbol_kind != DECLRTN_SPCFRS) return 1;
        return par_node_has_undeclared_identifier(n);
    }
    return 1;
}

int par_same_name_earlier(int i, int first) {
    for (int j = first < 0 ? 0 : first; j < i && valid(j); ++j) {
        const ParserToken* t = ptkn_at(j);
        if (t->code == IDFR && !(t->flags & RTY_TYPEDEF_MARK) && same_text(t, ptkn_at(i))) return 1;
    }
    return 0;
}

int par_guess_typedef_name() {
    int first = statement_first();
    int count = 0;
    for (int i = first; valid(i); ++i) {
        ParserToken* t = ptkn_at(i);
        std::uint16_t m = t->marker;
        if (m == 249 || m == 251 || m == 252 || m == 254) {
            i = lex_expansion_end_index(i);
            continue;
        }
        if (t->code != IDFR) continue;
        if ((t->flags & (RTY_TYPEDEF_MARK | RTY_RULED_OUT)) || !(t->flags & RTY_UNDECLARED)) {
            t->flags &= ~(RTY_UNDECLARED | RTY_GUESSED);
            continue;
        }
        ++count;
        if (i != first) {
            int p = prev_real(i);
            if (valid(p)) {
                const ParserToken* pt = ptkn_at(p);
                if ((pt->flags & RTY_TYPEDEF_MARK) || (is_operator(pt->code) && pt->code != L_PAR && pt->code != COMMA)) {
                    t->flags &= ~RTY_UNDECLARED;
                    t->flags |= RTY_RULED_OUT;
                    continue;
                }
            }
        }
        if (!par_same_name_earlier(i, first)) {
            t->flags |= RTY_TYPEDEF_MARK | RTY_GUESSED;
            return count;
        }
    }
    return count;
}

int par_withdraw_guess(int first) {
    if (g_gram_stack_top < 0) return 0;
    int last = top_last_token();
    if (first < 0) first = 0;
    for (int i = first; valid(i) && i <= last; ++i) {
        ParserToken* t = ptkn_at(i);
        if (t->code == IDFR && (t->flags & RTY_GUESSED)) {
            t->flags &= ~(RTY_GUESSED | RTY_TYPEDEF_MARK);
            t->flags |= RTY_RULED_OUT | RTY_WITHDRAWN;
            return 1;
        }
    }
    return 0;
}

void par_clear_type_guesses(int first) {
    int last = top_last_token();
    if (last < 0) last = g_parser_token_count - 1;
    for (int i = first < 0 ? 0 : first; valid(i) && i <= last; ++i) {
        ParserToken* t = ptkn_at(i);
        if (t->code == IDFR)
            t->flags &= ~(RTY_UNDECLARED | RTY_GUESSED | RTY_RULED_OUT | RTY_TYPEDEF_MARK | RTY_WITHDRAWN);
    }
}

int par_prev_rules_out_type(int i) {
    if (!valid(i)) return 0;
    const ParserToken* t = ptkn_at(i);
    if (t->code != IDFR && (t->flags & (RTY_NAMES_TYPE | RTY_TYPEDEF_MARK))) return 1;
    if (t->code == COMMA) return (g_parse_options & PO_PARAMS) ? 0 : 1;
    if (is_operator(t->code) && t->code != L_PAR) return 1;
    return 0;
}

int par_next_rules_out_type(int i) {
    if (!valid(i)) return 0;
    const ParserToken* t = ptkn_at(i);
    if (t->code != IDFR && (t->flags & RTY_NAMES_TYPE)) return 1;
    if (t->code == COMMA) return (g_parse_options & PO_PARAMS) ? 0 : 1;
    if (is_operator(t->code) && t->code != AMPER && t->code != L_PAR && t->code != R_PAR && t->code != ASTER &&
        t->code != L_BRKT)
        return 1;
    return 0;
}

int par_rescue_withdrawn_guesses() {
    int marked = 0;
    for (int i = statement_first(); valid(i); ++i) {
        ParserToken* t = ptkn_at(i);
        std::uint16_t m = t->marker;
        if (m == 249 || m == 251 || m == 252 || m == 254) {
            i = lex_expansion_end_index(i);
            continue;
        }
        if (t->code != IDFR || !(t->flags & RTY_WITHDRAWN)) continue;
        if (par_prev_rules_out_type(prev_real(i)) || par_next_rules_out_type(next_real(i))) continue;
        t->flags |= RTY_TYPEDEF_MARK;
        ++marked;
    }
    return marked;
}

int par_parse_with_recovery(int start_state) {
    g_parse_options &= ~PO_TYPEDEF_MARKS;
    int r = run(start_state);
    if (r == -2) return -1;
    bool p = (g_parse_options & GPO_IDENTIFIER_LIST) != 0;
    int e = -1;
    bool measure = true, second = false;
    // Each pass makes a new guess or withdraws one; the identifiers bound it.
    int guard = 4 * g_parser_token_count + 16;
    while (r == -1 && !(g_parse_options & GPO_STACK_OVERFLOW) && guard-- > 0) {
        if (measure) e = top_last_token();
        if (g_parser_token_count == 0 || par_guess_typedef_name() == 0) break;
        g_parse_options |= PO_TYPEDEF_MARKS;
        rewind_statement();
        int b = g_resume_token;
        r = run(start_state);
        if (r == -2) return -1;
        if (r != -1) break;
        int now = top_last_token();
        if ((e == -1 && now >= 0) || now > e) {
            measure = true;
            continue;
        }
        if (p && (g_parse_options & GPO_PARAMETER_SEEN) && !second) {
            second = true;
            measure = true;
            continue;
        }
        second = false;
        measure = false;
        if (!par_withdraw_guess(b)) break;
    }
    if (r == -1 && !(g_parse_options & GPO_STACK_OVERFLOW) && par_rescue_withdrawn_guesses() == 1) {
        g_parse_options |= PO_TYPEDEF_MARKS;
        rewind_statement();
        r = run(start_state);
        if (r == -2) return -1;
    }
    return r;
}

int par_parse_statement_with_retry() {
    g_rty_parse_count = 0;
    const int a = g_start_state;
    par_fetch_statement();
    if (err_raised()) {
        err_fail(RTY_ERR_FIRST_FETCH);
        return -1;
    }
    const int* slots = g_start_state_table;
    unsigned tried = 0;
    int r = -1;
    for (int round = 0; round < 4; ++round) {
        r = par_parse_with_recovery(g_start_state);
        if (err_raised()) return -1;
        if (r != -1) break;
        int next = -1;
        if (!(g_parse_options & GPO_STACK_OVERFLOW) && par_retry_wanted()) {
            if (a == slots[GRAM_SLOT_DECLARATION]) {
                tried |= 1;
                if (!(tried & 4)) { next = slots[GRAM_SLOT_STATEMENT]; tried |= 4; }
            } else if (a == slots[GRAM_SLOT_STATEMENT]) {
                tried |= 4;
                if (!(tried & 1)) { next = slots[GRAM_SLOT_DECLARATION]; tried |= 1; }
            } else if (a == slots[GRAM_SLOT_STRUCT_MEMBER]) {
                tried |= 2;
                if (!(tried & 1)) { next = slots[GRAM_SLOT_DECLARATION]; tried |= 1; g_parse_options &= ~STC_PO_LIST_MEMBER_NESTED; }
            } else if (a == slots[GRAM_SLOT_ENUM_LIST]) {
                tried |= 8;
                if (!(tried & 1)) { next = slots[GRAM_SLOT_DECLARATION]; tried |= 1; g_parse_options &= ~STC_PO_LIST_MEMBER_NESTED; }
            } else if (a == slots[GRAM_SLOT_WHILE_OF_DO]) {
                tried |= 0x20;
                if (!(tried & 4)) { next = slots[GRAM_SLOT_STATEMENT]; tried |= 4; }
            }
        }
        // After every failure the statement's tokens are made ready again and
        // its guesses are cleared.
        int first = statement_first();
        gram_consume_terminal();
        par_clear_lookahead_flags();
        std::uint32_t kept = g_parse_options & (GPO_IN_STRUCT_LIST | GPO_IN_ENUM_LIST | 0x40u);
        par_reset_options();
        par_skip_expansion_at_start();
        par_clear_type_guesses(first);
        g_parse_options |= kept;
        g_resume_keep_hidden = 1;
        if (next < 0) break;
        g_start_state = next;
    }
    g_parse_options &= ~GPO_STACK_OVERFLOW;
    return r;
}
