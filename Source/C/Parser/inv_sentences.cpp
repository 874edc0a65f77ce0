#include "inv_sentences.h"

#include <string_view>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "sst_start.h"
#include "stc_commit.h"

std::int32_t g_si_first = -1;
std::int32_t g_si_last = -1;
std::uint16_t g_si_range_set;
std::uint16_t g_si_split;
std::uint16_t g_si_state;
std::int16_t g_si_head_kind;
std::uint16_t g_si_head_set;
std::uint16_t g_si_active;
std::int32_t g_si_split_token = -1;

namespace {

bool valid(int i) { return i >= 0 && i < g_parser_token_count; }
bool is_run_start(std::uint16_t m) { return m == 254 || m == 252 || m == 249 || m == 251; }
bool is_marker(std::uint16_t m) { return m >= 249 && m <= 254; }
bool visible(int i) { return valid(i) && !(ptkn_at(i)->flags & PTKN_HIDDEN) && !is_marker(ptkn_at(i)->marker); }

bool any_visible(int a, int b) {
    for (int i = a; i <= b; ++i)
        if (visible(i)) return true;
    return false;
}

int first_line_of(int a, int b) {
    for (int i = a; valid(i) && i <= b; ++i)
        if (ptkn_at(i)->line >= 0) return ptkn_at(i)->line;
    return -1;
}

// Commits tokens a..b as one sentence (kind LT_SI_STMT) or as a brace.
int commit_range(int a, int b, int kind, int error_id) {
    if (a > b || !valid(a)) return 0;
    if (!valid(b)) b = g_parser_token_count - 1;
    if (kind == LT_SI_STMT) {
        g_si_first = a;
        g_si_last = b;
        g_si_range_set = 1;
    } else {
        g_si_range_set = 0;
    }
    g_stmt_first_token = g_stmt_first_ptoken = a;
    g_stmt_last_token = g_stmt_last_ptoken = b;
    int line = first_line_of(a, b);
    if (line >= 0) g_stmt_line = line;
    g_stmt_ordinal = stc_range_reformat() ? 1 : stc_entity_count(g_stmt_line);
    int r = gram_commit_statement(kind);
    g_si_range_set = 0;
    g_si_state &= ~INV_STATE_INLINE_ASM;  // the mark belongs to one sentence
    if (r != 0 || err_raised()) {
        err_fail(error_id);
        return -1;
    }
    return 1;
}

struct Walk {
    int start = 0;         // start of the current sentence
    int first_line = -1;   // line of the sentence's first token
    int allowance = -1;    // lines a sentence may run on (-1: no limit)
    int paren_depth = 0;
    bool for_head = false;
    bool started = false;
};

// Walks tokens from..to; 1 when it committed (the sentence ends), 0 when the
// end was reached without a boundary, -1 after an error.
int walk(Walk& w, int from, int to) {
    for (int i = from; i <= to && valid(i); ++i) {
        const ParserToken* t = ptkn_at(i);
        if (t->flags & PTKN_HIDDEN) continue;
        if (is_run_start(t->marker)) {
            if (gram_run_has_break(i)) {
                if (i > w.start && commit_range(w.start, i - 1, LT_SI_STMT, INV_ERR_COMMIT) < 0) return -1;
                return gram_commit_expansion_run(i, 0) < 0 ? -1 : 1;
            }
            i = lex_expansion_end_index(i);
            continue;
        }
        if (is_marker(t->marker)) continue;
        if (!w.started) {
            w.started = true;
            w.first_line = t->line;
            w.for_head = t->code == KY_FOR;
        } else if (w.allowance >= 0 && t->line >= 0 && w.first_line >= 0 && t->line > w.first_line + w.allowance) {
            return commit_range(w.start, i - 1, LT_SI_STMT, INV_ERR_COMMIT) < 0 ? -1 : 1;
        }
        if (t->code == L_PAR) ++w.paren_depth;
        else if (t->code == R_PAR && w.paren_depth > 0) --w.paren_depth;
        if (inv_is_inline_asm(i)) g_si_state |= INV_STATE_INLINE_ASM;
        int cls = gram_si_boundary_class(i);
        if (cls == 1 && w.for_head && w.paren_depth > 0) cls = 3;
        if (cls == 1) return commit_range(w.start, i, LT_SI_STMT, INV_ERR_COMMIT) < 0 ? -1 : 1;
        if (cls == 2 && any_visible(w.start, i - 1))
            return commit_range(w.start, i - 1, LT_SI_STMT, INV_ERR_COMMIT) < 0 ? -1 : 1;
    }
    return 0;
}

void finish() {
    g_si_range_set = 0;
    g_si_split = 0;
    g_si_split_token = -1;
    g_si_active = 0;
    g_si_state &= ~INV_STATE_APPEND_RECOVERED;
}

}  // namespace

InvHooks& inv_hooks() {
    static InvHooks hooks;
    return hooks;
}

int inv_is_inline_asm(int i) {
    if (!visible(i) || ptkn_at(i)->code != IDFR || ptkn_at(i)->text == nullptr) return 0;
    if (std::u16string_view(ptkn_at(i)->text) != u"asm") return 0;
    int k = i + 1;
    while (valid(k) && !visible(k)) ++k;
    if (!valid(k)) return 0;
    const ParserToken* n = ptkn_at(k);
    if (n->code == KY_VOLATILE) return 1;
    return n->code == IDFR && n->text != nullptr && std::u16string_view(n->text) == u"__volatile__" ? 1 : 0;
}

int gram_si_boundary_class(int i) {
    if (!valid(i)) return 3;
    switch (ptkn_at(i)->code) {
    case SEMI_COL:
        return 1;
    case L_BRACE:
    case R_BRACE:
    case KY_IF:
    case KY_DO:
    case KY_FOR:
    case KY_CASE:
    case KY_ELSE:
    case KY_GOTO:
    case KY_BREAK:
    case KY_WHILE:
    case KY_RETURN:
    case KY_SWITCH:
    case KY_DEFAULT:
    case KY_CONTINUE:
        return 2;
    default:
        return 3;
    }
}

void gram_si_head_kind(int index) {
    int i = index < 0 ? 0 : index;
    while (valid(i) && (is_marker(ptkn_at(i)->marker) || (ptkn_at(i)->flags & PTKN_HIDDEN))) ++i;
    if (!valid(i)) {
        g_si_head_kind = 254;
        return;
    }
    switch (ptkn_at(i)->code) {
    case KY_FOR: g_si_head_kind = LT_FOR_STMT; break;
    case KY_IF: g_si_head_kind = LT_IF_STMT; break;
    case KY_SWITCH: g_si_head_kind = LT_SWITCH_STMT; break;
    case KY_WHILE: g_si_head_kind = LT_WHILE_STMT; break;
    default: g_si_head_kind = 254; break;
    }
}

std::uint16_t gram_si_head_kind_set(int index, int line_kind) {
    gram_si_head_kind(index);
    if (g_si_head_kind == 254 && line_kind != LT_EXPR_STMT) {
        g_si_head_set = 0;
        g_si_head_kind = 0;
        return 0;
    }
    if (line_kind == LT_EXPR_STMT) g_si_head_kind = LT_EXPR_STMT;
    g_si_head_set = 1;
    return 1;
}

int gram_run_has_break(int index) {
    int end = lex_expansion_end_index(index);
    for (int i = index; valid(i) && i <= end; ++i) {
        int c = ptkn_at(i)->code;
        if (c == UNF_STR || c == ST_CMT_DELIM) return 1;
    }
    return 0;
}

int gram_last_visible_token() {
    for (int i = g_parser_token_count - 1; i >= 0; --i)
        if (!(ptkn_at(i)->flags & PTKN_HIDDEN)) return i;
    return -1;
}

int gram_skip_back_hidden_db_tokens(int index, const std::uint32_t* flags) {
    int i = index;
    while (i > 0 && flags && (flags[i] & 1)) --i;
    return i < 0 ? 0 : i;
}

void inv_si_entity_step() {
    InvHooks& h = inv_hooks();
    int a = -1, b = -1;
    if (h.affected_entity_range && h.affected_entity_range(&a, &b)) {
        g_si_first = a;
        g_si_last = b;
        g_si_range_set = 1;
    } else {
        g_si_range_set = 0;
    }
    if (g_si_last >= g_parser_token_count) g_si_last = g_parser_token_count - 1;
}

int inv_si_spans_lines() {
    int a = g_si_range_set ? g_si_first : g_stmt_first_token;
    int b = g_si_range_set ? g_si_last : g_stmt_last_token;
    if (!valid(a) || !valid(b)) return 0;
    int first = first_line_of(a, b);
    int last = -1;
    for (int i = b; i >= a; --i)
        if (ptkn_at(i)->end_line >= 0) {
            last = ptkn_at(i)->end_line;
            break;
        }
    return (first >= 0 && last > first) ? 1 : 0;
}

int gram_commit_expansion_run(int index, int offset) {
    if (!valid(index)) return 0;
    int end = lex_expansion_end_index(index);
    if (end < index) end = index;
    int piece = index;
    if (offset > 0 && index + offset <= end && end >= g_parser_token_count - 1) piece = index + offset;
    bool committed = false;
    for (int i = piece; i <= end; ++i) {
        int code = ptkn_at(i)->code;
        if ((code != L_BRACE && code != R_BRACE) || (g_parse_flags & STC_PF_LIST_CONTINUES)) continue;
        int brace_from = i;
        if (any_visible(piece, i - 1)) {
            if (commit_range(piece, i - 1, LT_SI_STMT, INV_ERR_RUN) < 0) return -1;
        } else {
            brace_from = piece;  // the macro call's own tokens go with its brace
        }
        g_stmt_first_token = g_stmt_first_ptoken = brace_from;
        if (commit_range(brace_from, i, code == L_BRACE ? LT_L_BRACE_UNMATCHED : LT_R_BRACE_UNMATCHED, INV_ERR_RUN) < 0)
            return -1;
        committed = true;
        piece = i + 1;
    }
    if (piece <= end && (any_visible(piece, end) || !committed)) {
        if (commit_range(piece, end, LT_SI_STMT, INV_ERR_RUN) < 0) return -1;
    }
    return 0;
}

int gram_commit_si_statements() {
    InvHooks& h = inv_hooks();
    StcHooks& sh = stc_hooks();
    // 1. Forget the held terminals; the sentence is cut from the token array.
    if (g_parse_lookahead1) gram_consume_terminal();
    if (g_parse_lookahead2 && g_expr_release_node_hook) g_expr_release_node_hook(&g_gram_slot2.record);
    par_clear_lookahead_flags();
    if (h.clear_pending_directive) h.clear_pending_directive();
    g_si_active = 1;
    g_si_range_set = 0;
    g_si_split = 0;
    g_si_state = 0;
    g_si_head_kind = 0;
    g_si_head_set = 0;
    g_resume_pending = 0;

    int start = g_parse_start_token < 0 ? 0 : g_parse_start_token;
    int result = 0;

    // 2. An update pass that is ending: everything up to its stop is one sentence.
    if (sh.update_ending && sh.update_ending()) {
        int last = gram_last_visible_token();
        if (commit_range(start, last, LT_SI_STMT, INV_ERR_UPDATE) < 0) result = -1;
        finish();
        return result;
    }
    // 3. Multi-line ranges are committed whole unless a member declaration or
    // a declarator ran into further specifiers.
    bool whole = true;
    if (g_parse_options & GPO_STRUCT_MEMBER_NODE) {
        g_parse_options &= ~GPO_STRUCT_MEMBER_NODE;
        whole = false;
    }
    // 4. A sentence range left by a failed directive.
    if (g_parse_options & STC_PO_PENDING_SENTENCE) {
        int a = g_si_first < 0 ? 0 : g_si_first;
        int b = g_si_last < a ? a : g_si_last;
        if (b >= g_parser_token_count) b = g_parser_token_count - 1;
        for (int i = a; valid(i) && i <= b; ++i)
            if (ptkn_at(i)->code >= CD_DEFINE && ptkn_at(i)->code <= CD_UNDEF) ptkn_at(i)->code = IDFR;
        if (commit_range(a, b, LT_SI_STMT, INV_ERR_COMMIT) < 0) result = -1;
        g_parse_options &= ~(STC_PO_PENDING_SENTENCE | 0x40000u);
        finish();
        return result;
    }
    // 5. The sentence range.
    if (h.drain_pending_expansion) {
        h.drain_pending_expansion();
        if (err_raised()) {
            err_fail(INV_ERR_DRAIN);
            finish();
            return -1;
        }
    }
    if (g_parse_options & STC_PO_HEADER_LINE_PUSHED) start = lex_skip_hidden_tokens(start);
    int end = g_parser_token_count - 1;
    if (g_parse_flags & STC_PF_APPEND_RECOVERED) g_si_state |= INV_STATE_APPEND_RECOVERED;
    else if (valid(end + 1) && ptkn_at(end + 1)->code == POUND_SGN) g_si_state |= INV_STATE_POUND_FOLLOWS;

    Walk w;
    w.start = start;
    int committed = 0;
    if (!(g_parse_options & STC_PO_EXHAUSTED) && valid(start)) {
        // The statement starts inside an expansion run that began on an earlier line.
        for (int i = start - 1; i >= 0; --i) {
            std::uint16_t m = ptkn_at(i)->marker;
            if (m != 254 && m != 251) continue;
            int run_end = lex_expansion_end_index(i);
            if (run_end >= start && ptkn_at(i)->line >= 0 && ptkn_at(i)->line < ptkn_at(start)->line) {
                if (gram_commit_expansion_run(i, start - i) < 0) result = -1;
                finish();
                return result < 0 ? (err_fail(INV_ERR_RUN_START), -1) : 0;
            }
            break;
        }
        int allowance = 0;
        if (h.file_line_allowance && h.file_line_allowance()) {
            allowance = 5;
            gram_si_head_kind(start);
            whole = false;
        }
        w.allowance = allowance;
        bool spans = false;
        if (valid(end)) {
            int fl = first_line_of(start, end);
            spans = fl >= 0 && ptkn_at(end)->end_line > fl;
        }
        if (g_si_split_token >= 0 || (whole && spans)) {
            int a = lex_skip_hidden_tokens(start);
            int b = g_si_split_token >= 0 && g_si_split_token <= end ? g_si_split_token : end;
            while (b > a && (ptkn_at(b)->flags & PTKN_HIDDEN)) --b;
            if (commit_range(a, b, LT_SI_STMT, g_si_split_token >= 0 ? INV_ERR_SPLIT : INV_ERR_WHOLE) < 0) result = -1;
            finish();
            return result;
        }
        committed = walk(w, start, end);
        if (committed < 0) {
            finish();
            return -1;
        }
    }
    // 7. No boundary among the tokens read: read on to one, or to the end.
    int walked = end;
    for (int guard = 0; committed == 0 && guard < 10000000; ++guard) {
        gram_fetch_terminal();
        if (err_raised()) {
            err_fail(INV_ERR_READ);
            result = -1;
            break;
        }
        if (g_gram_terminal == LR_STOP) {
            gram_consume_terminal();
            par_clear_lookahead_flags();
            int last = gram_last_visible_token();
            if (valid(start) && last >= start && commit_range(start, last, LT_SI_STMT, INV_ERR_COMMIT) < 0) result = -1;
            g_parse_options |= STC_PO_EXHAUSTED;
            break;
        }
        if (g_parse_options & GPO_DIRECTIVE_MET) {
            // A directive line ends the sentence before its '#'.
            int pound = g_gram_current_token->first_own;
            par_clear_lookahead_flags();
            if (any_visible(start, pound - 1)) {
                if (commit_range(start, pound - 1, LT_SI_STMT, INV_ERR_COMMIT) < 0) result = -1;
            }
            break;
        }
        gram_consume_terminal();
        int now = g_parser_token_count - 1;
        if (now <= walked) continue;
        committed = walk(w, walked + 1, now);
        walked = now;
        if (committed < 0) result = -1;
    }
    finish();
    return result;
}
