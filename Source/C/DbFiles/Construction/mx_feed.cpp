#include "mx_feed.h"

#include <cstdio>
#include <cstring>

#include "cfmt_source_lines.h"
#include "cond_eval.h"
#include "db_enums.h"
#include <cstdlib>
#include "dir_analyse.h"
#include "err_record.h"
#include "gram_parse.h"
#include "lex_lexer.h"
#include "par_state_words.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"
#include "ptkn_tokenize.h"

std::uint16_t g_mx_feed_handles_directives = 1;
MacroTokenList* g_pending_expansion = nullptr;
std::uint16_t g_expansion_feeding = 0;
std::int32_t g_expansion_fed = 0;
std::int32_t g_macro_call_first = -1;
std::int32_t g_macro_call_last = -1;
std::int32_t g_grammar_terminal = 0;
MxReplayState g_mx_replay = {0, 0, 0};
MxReplayWindow g_replay_window = {-1, -1, 0};
CondStack g_cond_stack = {nullptr, -1, 0};
CondValueStack g_cond_value_stack = {nullptr, -1, 0};

namespace {

bool is_name_code(int code) { return code == IDFR || (code >= CD_UNDEF && code <= KY_WHILE); }

// The backslash of a continued line, which the lexer hands on as a token.
bool is_continuation(int code, const WCHAR* text) {
    return code == UNIDENTFD && text != nullptr && text[0] == u'\\' && text[1] == 0;
}

void raise_alloc(int operation) {
    g_error_in_id = operation;
    if (err_current() && err_current()->pending_code != 0)
        err_raise_pending(202, 0, 0);
    else
        err_raise(202, 0, 0);
}

// Reads one source token for a call's argument list.
int read_source_token(MacroTokenList* into) {
    std::int32_t index = -1;
    std::int32_t r = gram_read_token(&g_lex_token, &index);
    if (r < 0) return -1;
    if (r == 0) return 0;
    int code = g_lex_token.code;
    if (is_continuation(code, g_lex_token.text)) {
        ParserToken* t = ptkn_at(index);
        t->code = SPCL_IGNRBL_TKN;
        return read_source_token(into);
    }
    if (code >= CD_DEFINE && code <= CD_UNDEF) code = IDFR;
    if (!mx_list_append(into, code, g_lex_token.text, g_lex_token.flags & MXF_SPACE_BEFORE)) return -1;
    return 1;
}

bool begins_line(std::int32_t index) {
    if (index <= 0) return true;
    const ParserToken* t = ptkn_at(index);
    for (std::int32_t i = index - 1; i >= 0; --i) {
        const ParserToken* p = ptkn_at(i);
        if (p->line < 0) continue;  // made tokens have no position
        return p->end_line < t->line;
    }
    return true;
}

int terminal_of(int code) {
    if (code >= CD_DEFINE && code <= CD_UNDEF) code = IDFR;
    int t = db_token_terminal(code);
    return t >= 0 ? t : LR_UNIDENTFD;
}

}  // namespace

void mx_fill_node_from_parser_token(ExprNode* node, std::int32_t index) {
    const ParserToken* t = ptkn_at(index);
    int code = t->code;
    if (code >= CD_DEFINE && code <= CD_UNDEF) code = IDFR;
    *node = ExprNode{};
    node->kind = node->symbol_kind = static_cast<std::uint16_t>(code);
    node->child_flags = 2;
    node->left.text = t->text;
    node->tail = -1;
    node->flag_word = t->marker;
    // The expansion marks (first, middle, last, only token) are the node's
    // macro-expansion flags: the entity walkers enter the call from them.
    if (t->marker < 32) node->flags2 = t->marker;
    std::int32_t first = index, last = index;
    if (t->marker == MXM_FIRST || t->marker == MXM_LAST || t->marker == MXM_ONLY || t->marker == MXM_MIDDLE)
        mx_expansion_call_bounds(index, &first, &last);
    node->first_covered = first >= 0 ? first : index;
    node->last_covered = last >= 0 ? last : index;
    node->first_own = node->last_own = index;
    if (t->marker == MXM_ONLY) node->flag_word |= 0x80;
    if (t->marker == MXM_FIRST || t->marker == MXM_LAST || t->marker == MXM_MIDDLE) node->flag_word |= 0x40;
}

void mx_expansion_call_bounds(std::int32_t index, std::int32_t* first, std::int32_t* last) {
    static_assert(MXM_CALL_LAST == MXM_CALL_ONE + 1 && MXM_CALL_FIRST == MXM_CALL_ONE + 2, "call markers in a row");
    std::int32_t found_last = -1;
    std::int32_t found_first = -1;
    ParserToken* const* tokens = g_parser_tokens;
    for (std::int32_t i = index; i >= 0; --i) {
        const std::uint16_t m = tokens[i]->marker;
        // Most tokens carry no call marker: one test passes them.
        if (static_cast<unsigned>(m - MXM_CALL_ONE) > static_cast<unsigned>(MXM_CALL_FIRST - MXM_CALL_ONE)) continue;
        if (m != MXM_CALL_FIRST && found_last < 0) found_last = i;  // the call's last token or its only one
        if (m != MXM_CALL_LAST) {                                  // the call's first token or its only one
            found_first = i;
            break;
        }
    }
    *first = found_first;
    *last = found_last;
}

int mx_source_continues_with_paren() {
    int depth = 0;
    auto scan = [&](const WCHAR* p, const WCHAR* end, int* verdict) {
        while (p < end) {
            WCHAR c = *p;
            if (c == 31 && end - p > 3) {
                p += 4;
                continue;
            }
            if (c == 30 && end - p > 1) {
                p += 2;
                continue;
            }
            if (depth > 0) {
                if (c == u'*' && p + 1 < end && p[1] == u'/') {
                    --depth;
                    p += 2;
                    continue;
                }
                if (c == u'/' && p + 1 < end && p[1] == u'*') {
                    ++depth;
                    p += 2;
                    continue;
                }
                ++p;
                continue;
            }
            if (c == u' ' || c == u'\t' || c == 0 || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v') {
                ++p;
                continue;
            }
            if (c == u'/' && p + 1 < end && p[1] == u'*') {
                ++depth;
                p += 2;
                continue;
            }
            if (c == u'\\') {  // outside literals only a continued line's backslash
                ++p;
                continue;
            }
            *verdict = c == u'(' ? 1 : 0;
            return true;
        }
        return false;
    };
    int verdict = 0;
    if (g_lex_pos != nullptr && g_lex_end != nullptr && scan(g_lex_pos, g_lex_end, &verdict)) return verdict;
    const LineArray* lines = g_lex_lines;
    if (lines == nullptr) return 0;
    for (std::int32_t l = g_lex_line; l >= 0 && l < lines->count && l < g_lex_line_limit; ++l) {
        const LineRecord& r = lines->lines[l];
        if (r.text != nullptr && scan(r.text, r.text + r.length, &verdict)) return verdict;
    }
    return 0;
}

void mx_save_lexer_position(MxLexerPosition* p) {
    p->token_count = g_parser_token_count;
    p->comment_count = g_comment_count;
    p->line = g_token_source[0].line;
    p->column = g_token_source[0].column;
    p->valid = true;
}

void mx_restore_lexer_position(const MxLexerPosition* p) {
    if (p == nullptr || !p->valid) return;
    while (g_parser_token_count > p->token_count) {
        ptkn_to_template(ptkn_at(g_parser_token_count - 1));
        --g_parser_token_count;
    }
    if (g_comment_count > p->comment_count) g_comment_count = p->comment_count;
    g_token_source[0].line = p->line;
    g_token_source[0].column = p->column;
    g_par_need_line = 1;  // the line is fetched anew at the next read
}

void mx_open_replay_window(std::int32_t first) {
    g_construction_mode |= MX_CM_WINDOW | MX_CM_WINDOW_USED;
    g_construction_mode &= ~CM_CARET_REACHED;
    g_replay_window.first = g_replay_window.next = first;
    g_replay_window.last = g_parser_token_count - 2;
}

void mx_close_replay_window(std::uint16_t flag) {
    g_construction_mode &= ~MX_CM_WINDOW;
    g_replay_window = {-1, -1, 0};
    if (flag == 1)
        g_construction_mode |= CM_CARET_REACHED;
    else
        g_construction_mode &= ~CM_CARET_REACHED;
}

int mx_replay_next_token(ExprNode* node, std::int32_t* position) {
    if (!g_mx_replay.active) return 0;
    std::int32_t i = g_mx_replay.next;
    bool skipping_call = false;
    while (i < g_parser_token_count) {
        const ParserToken* t = ptkn_at(i);
        std::uint16_t m = t->marker;
        if ((t->flags & PTKN_HIDDEN) && !g_mx_replay.keep_hidden) {
            ++i;
            continue;
        }
        if (m == MXM_EMPTY_ONE || m == MXM_CALL_ONE) {
            ++i;
            continue;
        }
        if (m == MXM_EMPTY_FIRST || m == MXM_CALL_FIRST) {
            std::uint16_t close = m == MXM_EMPTY_FIRST ? MXM_EMPTY_LAST : MXM_CALL_LAST;
            skipping_call = true;
            while (i < g_parser_token_count && ptkn_at(i)->marker != close) ++i;
            if (i < g_parser_token_count) {
                ++i;
                skipping_call = false;
            }
            continue;
        }
        break;
    }
    if (i >= g_parser_token_count) {
        if (!skipping_call) g_mx_replay.active = 0;
        g_mx_replay.next = i;
        return 0;
    }
    mx_fill_node_from_parser_token(node, i);
    g_mx_replay.next = i + 1;
    std::uint16_t m = ptkn_at(i)->marker;
    if (m == MXM_FIRST || m == MXM_LAST || m == MXM_ONLY || m == MXM_MIDDLE) {
        std::int32_t first = -1, last = -1;
        mx_expansion_call_bounds(i, &first, &last);
        position[0] = first;
        position[1] = last >= 0 ? i - last : -1;
    } else {
        position[0] = i;
        position[1] = -1;
    }
    g_grammar_terminal = terminal_of(ptkn_at(i)->code);
    return 1;
}

void mx_release_pending() {
    mx_list_free(g_pending_expansion);
    g_pending_expansion = nullptr;
    g_expansion_fed = 0;
    g_expansion_feeding = 0;
}

MacroTokenList* mx_resume_pending() {
    if (g_pending_expansion != nullptr && g_expansion_fed < g_pending_expansion->count) {
        g_expansion_feeding = 1;
        return g_pending_expansion;
    }
    mx_release_pending();
    return nullptr;
}

void mx_clear_feeding() { g_expansion_feeding = 0; }

MxFeedHooks& mx_feed_hooks() {
    static MxFeedHooks h;
    return h;
}

void mx_drain_pending_expansion() {
    if (!g_expansion_feeding) return;
    MxFeedHooks& h = mx_feed_hooks();
    if (h.reset_expression_stack) h.reset_expression_stack();
    while (g_pending_expansion != nullptr && g_expansion_fed < g_pending_expansion->count && !err_raised() &&
           h.parse_next_statement != nullptr) {
        std::int32_t before = g_expansion_fed;
        h.parse_next_statement();
        if (h.reset_expression_stack) h.reset_expression_stack();
        g_parse_lookahead2 = 0;
        if (g_expansion_fed == before) break;  // the parser took nothing
    }
    g_expansion_feeding = 0;
    mx_list_free(g_pending_expansion);
    g_pending_expansion = nullptr;
    g_expansion_fed = 0;
}

void mx_feed_install() {
    mx_release_pending();
    g_parse_flags &= ~(MX_PF_ATTRIBUTE_SEEN | MX_PF_IN_ATTRIBUTE);
    gram_hooks().next_token = mx_next_grammar_token;
    mx_hooks().read_source_token = read_source_token;
    mx_hooks().source_continues_with_paren = mx_source_continues_with_paren;
}

void mx_feed_uninstall() {
    mx_release_pending();
    if (gram_hooks().next_token == mx_next_grammar_token) gram_hooks().next_token = nullptr;
    mx_hooks().read_source_token = nullptr;
    mx_hooks().source_continues_with_paren = nullptr;
}

namespace {

// A constant that the expansion folds: operators and numbers only.
void fold_constant() {
    MacroTokenList* l = g_pending_expansion;
    if (l == nullptr || l->count <= 5) return;
    for (std::int32_t i = 0; i < l->count; ++i) {
        int c = l->tokens[i].data_type;
        if (!(c == L_PAR || c == R_PAR || c == PLUS || c == MINUS || (c >= INT_CONST && c <= FLOAT_CONST_L_D)))
            return;
    }
    double v = 0;
    if (!ppd_eval_token_run(l->tokens, l->count, &v)) return;
    // A negative value is no single constant token: the tokens are kept.
    if (v < 0 || v > 4294967295.0 || v != static_cast<double>(static_cast<long long>(v))) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    WCHAR text[32];
    int n = 0;
    for (; buf[n]; ++n) text[n] = static_cast<WCHAR>(buf[n]);
    text[n] = 0;
    MacroTokenList* one = mx_list_new(1);
    if (one == nullptr || !mx_list_append(one, INT_CONST, text, MXF_ONLY)) {
        mx_list_free(one);
        err_reset();
        g_error_in_id = 0;
        return;
    }
    mx_list_free(l);
    g_pending_expansion = one;
}

}  // namespace

namespace {

std::uint16_t s_attr_prev = 0;
std::int32_t s_attr_count = 0;

bool is_numeric(int code) { return code >= INT_CONST && code <= FLOAT_CONST_L_D; }

bool text_is(const ParserToken* t, const char16_t* s) {
    if (t->text == nullptr) return false;
    const char16_t* a = t->text;
    while (*a && *a == *s) {
        ++a;
        ++s;
    }
    return *a == 0 && *s == 0;
}

void drop(ParserToken* t) {
    std::uint16_t m = t->marker;
    if (!(m == MXM_FIRST || m == MXM_LAST || m == 4 || m == MXM_ONLY || m == MXM_MIDDLE)) t->marker = MXM_EMPTY_ONE;
    t->code = SPCL_IGNRBL_TKN;
}

}  // namespace

int mx_is_interrupt_keyword(std::int32_t index) {
    const ParserToken* t = ptkn_at(index);
    bool expected = (g_parse_flags & MX_PF_ATTRIBUTE_EXPECTED) != 0;
    int r = 0;
    if (t->code == KY__INTERRUPT || t->code == KY_INTERRUPT)
        r = (index == 0 || expected) ? 1 : 0;
    else if (t->code == SPCL_IGNRBL_TKN)
        r = 1;
    else if (t->code == STRING)
        r = expected ? 1 : 0;
    else
        r = expected && (text_is(t, u"__irq") || text_is(t, u"__interrupt")) ? 1 : 0;
    if (expected && (t->code == STRING || r)) g_parse_flags &= ~MX_PF_ATTRIBUTE_EXPECTED;
    return r;
}

int mx_filter_interrupt_attribute(std::int32_t index) {
    // Outside an attribute and with none expected only these codes can
    // start one (mx_is_interrupt_keyword).
    if (!(g_parse_flags & (MX_PF_IN_ATTRIBUTE | MX_PF_ATTRIBUTE_EXPECTED))) {
        const int code = ptkn_at(index)->code;
        if (code != KY__INTERRUPT && code != KY_INTERRUPT && code != SPCL_IGNRBL_TKN) return 0;
    }
    if (index > 0) {
        std::uint16_t m = ptkn_at(index - 1)->marker;
        if (m >= MXM_EMPTY_ONE && m <= MXM_CALL_FIRST && !(g_parse_flags & MX_PF_IN_ATTRIBUTE)) return 0;
    }
    ParserToken* t = ptkn_at(index);
    int c = t->code;
    if (!(g_parse_flags & MX_PF_IN_ATTRIBUTE)) {
        if (!mx_is_interrupt_keyword(index)) return 0;
        g_parse_flags |= MX_PF_ATTRIBUTE_SEEN | MX_PF_IN_ATTRIBUTE;
        s_attr_prev = static_cast<std::uint16_t>(c);
        s_attr_count = 0;
        drop(t);
        return 1;
    }
    int prev = s_attr_prev;
    s_attr_prev = static_cast<std::uint16_t>(c);
    auto end = [] { g_parse_flags &= ~MX_PF_IN_ATTRIBUTE; };
    if (c == L_BRKT && prev == KY_INTERRUPT) {
        drop(t);
        return 1;
    }
    if (c == R_BRKT) {
        end();
        drop(t);
        return 1;
    }
    if (prev == STRING) {
        if (c == STRING) {
            drop(t);
            return 1;
        }
        end();
        return 0;
    }
    if (s_attr_count == 0 && is_numeric(c)) {
        s_attr_count = 1;
        drop(t);
        return 1;
    }
    if (s_attr_count == 1 && is_numeric(prev)) {
        end();
        return 0;
    }
    if (s_attr_count >= 10) {
        end();
        g_error_in_id = 0;
        err_fail(MX_ERR_PARSE);
        return 0;
    }
    if (s_attr_count == 0 && prev != L_BRKT) {
        end();
        return 0;
    }
    ++s_attr_count;
    drop(t);
    return 1;
}

int mx_detect_macro_call(std::int32_t index) {
    ParserToken* t = ptkn_at(index);
    if (!is_name_code(t->code)) return 0;
    if (auto* note = mx_hooks().note_token_line; note != nullptr) note(t->line);
    MxDefinition def;
    if (!mx_lookup_definition(t->text, &def)) return 0;
    g_macro_call_first = index;
    g_macro_call_last = index;
    t->db_file = def.file_index;
    t->db_token = def.name->number;
    mx_release_pending();
    TokenRecord name{};
    name.data_type = static_cast<std::uint8_t>(t->code);
    name.name = t->text;
    MxLexerPosition saved{};
    bool partial = (g_construction_mode & CM_ASSIST_PARSE) != 0;
    if (partial) mx_save_lexer_position(&saved);
    // Only the parser's token record changed since the question above.
    MacroTokenList* x = mx_expand_found_call(&name, 0, def);
    if (err_raised()) {
        mx_list_free(x);
        // An incomplete call at the end of an edited text in a partial parse
        // is dropped silently: the name reads as a name and the lexer reads
        // on after it.
        if (partial && err_top_id() == MX_ERR_PARSE) {
            err_reset();
            g_error_in_id = 0;
            mx_restore_lexer_position(&saved);
            return 0;
        }
        return -1;
    }
    if (partial && (g_construction_mode & CM_CARET_REACHED)) {
        // The caret was reached while the call was read.
        mx_list_free(x);
        return 2;
    }
    if (x == nullptr) return 0;
    g_pending_expansion = x;
    g_macro_call_last = g_parser_token_count - 1;
    fold_constant();
    // The markers of the call's tokens (the parser token array may have
    // moved while the arguments were read).
    std::int32_t first = g_macro_call_first, last = g_macro_call_last;
    bool empty = g_pending_expansion->count == 0;
    ParserToken* f = ptkn_at(first);
    f->db_word = g_pending_expansion->count;
    if (first == last) {
        f->marker = empty ? MXM_EMPTY_ONE : MXM_CALL_ONE;
    } else {
        f->marker = empty ? MXM_EMPTY_FIRST : MXM_CALL_FIRST;
        ptkn_at(last)->marker = empty ? MXM_EMPTY_LAST : MXM_CALL_LAST;
    }
    for (std::int32_t i = first; i <= last; ++i) {
        ParserToken* p = ptkn_at(i);
        if (p->code >= CD_UNDEF && p->code <= KY_WHILE) {
            MxDefinition d;
            if (i == first || mx_lookup_definition(p->text, &d)) p->code = IDFR;
        }
    }
    return 1;
}

int mx_next_grammar_token(ExprNode* node, std::uint16_t* status, std::int32_t* position) {
    position[0] = position[1] = -1;
    // The replay window of a caret-mode partial parse.
    if ((g_construction_mode & CM_ASSIST_PARSE) && (g_construction_mode & MX_CM_WINDOW)) {
        if (g_replay_window.next <= g_replay_window.last) {
            std::int32_t i = g_replay_window.next++;
            position[0] = i;
            mx_fill_node_from_parser_token(node, i);
            g_grammar_terminal = terminal_of(ptkn_at(i)->code);
            return g_grammar_terminal;
        }
        mx_close_replay_window(1);
        g_grammar_terminal = LR_AT_CURSOR;
        return LR_AT_CURSOR;
    }
    // Replay from the parser token array.
    if (g_mx_replay.active) {
        if (mx_replay_next_token(node, position)) return g_grammar_terminal;
        if (g_mx_replay.active) {
            g_grammar_terminal = LR_STOP;
            return LR_STOP;
        }
    }
    for (;;) {
        MacroTokenList* p = g_pending_expansion;
        if (g_expansion_feeding && p != nullptr && g_expansion_fed < p->count) {
            const TokenRecord& tok = p->tokens[g_expansion_fed];
            int terminal = terminal_of(tok.data_type);
            std::uint16_t marker = p->count == 1                    ? MXM_ONLY
                                   : g_expansion_fed == 0            ? MXM_FIRST
                                   : g_expansion_fed == p->count - 1 ? MXM_LAST
                                                                     : MXM_MIDDLE;
            LexTokenRecord rec{};
            rec.code = tok.data_type;
            rec.text = tok.name;
            rec.flags = tok.flags & MXF_SPACE_BEFORE;
            lex_append_db_token(&rec, marker);
            if (err_raised()) return LR_STOP;
            std::int32_t index = g_parser_token_count - 1;
            position[0] = index;
            position[1] = g_expansion_fed;
            ++g_expansion_fed;
            if (g_expansion_fed >= p->count) {
                mx_release_pending();
            }
            mx_fill_node_from_parser_token(node, index);
            g_grammar_terminal = terminal;
            return g_grammar_terminal;
        }
        if (g_expansion_feeding) mx_release_pending();

        std::int32_t index = -1;
        std::int32_t r = gram_read_token(&g_lex_token, &index);
        if (r < 0) {
            g_grammar_terminal = LR_STOP;
            return LR_STOP;
        }
        if (g_construction_mode & CM_CARET_REACHED) {
            g_grammar_terminal = LR_AT_CURSOR;
            return LR_AT_CURSOR;
        }
        if (r == 0 || index < 0) {
            g_grammar_terminal = LR_STOP;
            return LR_STOP;
        }
        ParserToken* t = ptkn_at(index);
        if (is_continuation(t->code, t->text)) {
            t->code = SPCL_IGNRBL_TKN;
            t->marker = MXM_EMPTY_ONE;
            continue;
        }
        if (t->code == POUND_SGN && begins_line(index) && !g_mx_feed_handles_directives) {
            *status |= 1;
            position[0] = index;
            mx_fill_node_from_parser_token(node, index);
            g_grammar_terminal = LR_POUND_SGN;
            return LR_POUND_SGN;
        }
        if (t->code == POUND_SGN && begins_line(index)) {
            // The directive line is analysed here and the feed reads on.
            if (ppd_handle_directive() < 0 && err_raised()) {
                g_grammar_terminal = LR_STOP;
                return LR_STOP;
            }
            continue;
        }
        if ((g_lex_token.link & TC_WORD) == TC_WORD && !(t->flags & PTKN_HIDDEN)) {
            int d = mx_detect_macro_call(index);
            if (d < 0) {
                position[0] = index;
                mx_fill_node_from_parser_token(node, index);
                g_grammar_terminal = LR_IDFR;
                return LR_IDFR;
            }
            if (d == 2) {
                // Caret mode: the tokens read for the call reach the grammar
                // unexpanded, then the caret.
                mx_release_pending();
                mx_open_replay_window(index);
                std::int32_t i = g_replay_window.next++;
                position[0] = i;
                mx_fill_node_from_parser_token(node, i);
                g_grammar_terminal = terminal_of(ptkn_at(i)->code);
                return g_grammar_terminal;
            }
            if (d == 1) {
                if (g_pending_expansion != nullptr && g_pending_expansion->count > 0) {
                    g_expansion_feeding = 1;
                    g_expansion_fed = 0;
                } else {
                    mx_release_pending();
                }
                continue;
            }
        }
        if (mx_filter_interrupt_attribute(index)) continue;
        if (err_raised()) {
            position[0] = index;
            mx_fill_node_from_parser_token(node, index);
            g_grammar_terminal = LR_IDFR;
            return LR_IDFR;
        }
        position[0] = index;
        mx_fill_node_from_parser_token(node, index);
        g_grammar_terminal = terminal_of(t->code);
        return g_grammar_terminal;
    }
}

int mx_alloc_state() {
    mx_free_state();
    g_cond_stack.entries = static_cast<CondStackEntry*>(std::calloc(MX_COND_STACK_START + 1, sizeof(CondStackEntry)));
    g_cond_value_stack.lines = static_cast<std::int32_t*>(std::calloc(MX_COND_STACK_START + 1, sizeof(std::int32_t)));
    if (g_cond_stack.entries == nullptr || g_cond_value_stack.lines == nullptr) {
        mx_free_state();
        raise_alloc(535);
        return 1;
    }
    g_cond_stack.capacity = g_cond_value_stack.capacity = MX_COND_STACK_START;
    g_cond_stack.top = g_cond_value_stack.top = -1;
    return 0;
}

int mx_grow_state() {
    std::int32_t cap = g_cond_stack.capacity + MX_COND_STACK_STEP;
    void* p = std::realloc(g_cond_stack.entries, sizeof(CondStackEntry) * (static_cast<std::size_t>(cap) + 1));
    if (p == nullptr) {
        raise_alloc(536);
        return 1;
    }
    g_cond_stack.entries = static_cast<CondStackEntry*>(p);
    std::memset(g_cond_stack.entries + g_cond_stack.capacity + 1, 0,
                sizeof(CondStackEntry) * static_cast<std::size_t>(cap - g_cond_stack.capacity));
    g_cond_stack.capacity = cap;
    return 0;
}

void mx_free_state() {
    std::free(g_cond_stack.entries);
    std::free(g_cond_value_stack.lines);
    g_cond_stack = {nullptr, -1, 0};
    g_cond_value_stack = {nullptr, -1, 0};
}
