#include "sst_start.h"

#include <new>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "lex_lexer.h"
#include "par_state_words.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"
#include "stc_commit.h"

ParseRange g_parse_range;
ParseRange g_parse_saved_range;
std::int32_t g_start_state = -1;
std::int32_t g_parse_start_token = -1;
std::int32_t g_parse_start_offset = -1;
std::uint16_t g_resume_pending;
std::int32_t g_resume_token;
std::uint16_t g_resume_keep_hidden;
std::uint8_t g_stmt_in_struct_list;
std::uint16_t g_macro_lines_active;
std::uint16_t g_whole_file_parse;
LineRecord g_header_line;
LineArray g_header_line_array;

std::u16string g_header_text;

namespace {

int (*g_fresh_feed)(ExprNode*, std::uint16_t*, std::int32_t*) = nullptr;

int call(int (*f)()) { return f ? f() : 0; }

bool left_over() { return call(sst_hooks().tokens_left_over) != 0; }

int slot(int s) { return g_start_state_table[s]; }

// A '#' that is the first token of its source line.
bool begins_its_line(const ParserToken* t) {
    if (t->line < 0) return false;
    const LineArray* la = g_token_source[0].lines;
    if (!la || t->line >= la->count) return true;
    const LineRecord& rec = la->lines[t->line];
    for (int k = 0; k < t->column && k < rec.length; ++k) {
        char16_t ch = rec.text[k];
        if (ch == 31 && k + 3 < rec.length) { k += 3; continue; }
        if (ch == 30 && k + 1 < rec.length) { ++k; continue; }
        if (ch != u' ' && ch != u'\t' && ch != u'\f') return false;
    }
    return true;
}

int terminal_of(int code) {
    if (code >= CD_DEFINE && code <= CD_UNDEF) return LR_IDFR;
    int t = db_token_terminal(code);
    return t < 0 ? LR_UNIDENTFD : t;
}

int statement_first_ptoken() { return g_parse_start_token; }

bool lt_while_closes_do_default() {
    StcCursor c;
    stc_cursor_at(&c, par_current_line(), stc_entity_count(par_current_line()));
    int k = par_lt_step_over_conditionals(&c, 1);
    if (k == LT_R_BRACE_MATCHED) {
        stc_cursor_to_open_brace(&c);
        stc_cursor_prev_statement(&c);
        return c.kind == LT_DO_HDR;
    }
    if ((k >= LT_ASGN_STMT && k <= LT_RETURN_STMT) || k == LT_SI_STMT) {
        stc_cursor_prev_statement(&c);
        return c.kind == LT_DO_HDR;
    }
    return false;
}

}  // namespace

SstHooks& sst_hooks() {
    static SstHooks hooks;
    return hooks;
}

// ---- Token feed ---------------------------------------------------------------------

int sst_next_token(ExprNode* rec, std::uint16_t* status, std::int32_t* position) {
    *status = 0;
    std::int32_t idx = -1;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (g_resume_pending) {
            idx = g_resume_token;
            if (!g_resume_keep_hidden) idx = lex_skip_hidden_tokens(idx);
            if (idx < 0 || idx >= g_parser_token_count) {
                g_resume_pending = 0;
                continue;
            }
            g_resume_token = idx + 1;
            if (g_resume_token >= g_parser_token_count) g_resume_pending = 0;
            break;
        }
        bool header_before = (g_parse_options & STC_PO_HEADER_LINE_PUSHED) && g_par_need_line2;
        if (g_fresh_feed) {
            // The construction's feed reads and expands new tokens.
            int term = g_fresh_feed(rec, status, position);
            if (header_before && g_par_need_line2 && rec->first_own >= 0 && rec->first_own < g_parser_token_count) {
                ParserToken* t = ptkn_at(rec->first_own);
                t->line = t->end_line = -2;
            }
            return term;
        }
        std::int32_t r = gram_read_token(&g_lex_token, &idx);
        if (r < 0) {
            err_fail(GRAM_ERR_TOKEN_SOURCE);
            return LR_IDFR;
        }
        if (r == 0 || idx < 0) {
            rec->kind = rec->symbol_kind = 0;
            position[0] = position[1] = -1;
            return LR_STOP;
        }
        // Tokens of the synthetic header line have no source line.
        if (header_before && g_par_need_line2) {
            ParserToken* t = ptkn_at(idx);
            t->line = t->end_line = -2;
        }
        break;
    }
    if (idx < 0 || idx >= g_parser_token_count) return LR_STOP;
    ParserToken* t = ptkn_at(idx);
    if (t->code == POUND_SGN && begins_its_line(t)) *status |= 1;
    int term = terminal_of(t->code);
    rec->kind = rec->symbol_kind = t->code;
    rec->child_flags = 2;
    rec->left.text = t->text;
    rec->right = nullptr;
    rec->first_covered = rec->last_covered = rec->first_own = rec->last_own = idx;
    rec->merged = term == LR_STRING ? 1 : 0;
    rec->flag_word = 0;
    rec->extra = t->marker < 32 ? t->marker : 0;
    rec->flags2 = static_cast<std::uint16_t>(rec->extra);  // macro-expansion flags
    position[0] = t->line;
    position[1] = t->column;
    return term;
}

int par_recorded_header_kind(int line_kind) {
    if (g_stmt_in_struct_list == 0) return line_kind;
    if (line_kind == LT_STRUCT_DCLN_LST_HDR) return LT_STRUCT_DCLN_LST_HDR_IS;
    if (line_kind == LT_ENUM_LST_HDR) return LT_ENUM_LST_HDR_IS;
    return line_kind;
}

void sst_install() {
    // Without the line table's own decision the statement log takes a list
    // header's nesting from the member-list state.
    if (stc_hooks().recorded_kind == nullptr) stc_hooks().recorded_kind = par_recorded_header_kind;
    GramHooks& h = gram_hooks();
    // A feed installed before (the construction's) reads the new tokens;
    // this feed puts the resume reading in front of it.
    if (h.next_token != sst_next_token) g_fresh_feed = h.next_token;
    h.next_token = sst_next_token;
    if (!h.statement_first_ptoken) h.statement_first_ptoken = statement_first_ptoken;
    plb_hooks().clear_lookahead = par_clear_lookahead_flags;
}

// ---- Statement steps ---------------------------------------------------------------

int par_single_statement_pass() {
    // The condition pass parses the asked lines whole and counts their
    // statements against the line table's entities: every simple statement
    // and every brace after a head is committed as in the construction, or a
    // do, '{' or '}' before the condition on its line would shift the count.
    if (call(stc_hooks().condition_capture_active)) return 0;
    return call(sst_hooks().single_statement_pass) ? 1 : 0;
}

int par_current_line() {
    SstHooks& h = sst_hooks();
    if (h.current_line) return h.current_line();
    return 0x3fffffff;  // after every recorded statement
}

constexpr int kWalkGuard = 10000000;

namespace {

// A line the preprocessor reads (a conditional, #define, #include, #undef,
// #line, #pragma, #error, an unfinished definition) or an entity of one: it
// says nothing of the C context the next statement is parsed in.
bool preprocessor_entity(const StcCursor& c) {
    if (c.kind >= LT_NULL_PPD && c.kind <= LT_CC_ENDIF) return true;
    if (c.kind == LT_DEF_1_INCMPLT || c.kind == LT_DEF_2_INCMPLT) return true;
    return c.kind != STC_CURSOR_START && (c.flags & STC_EF_DIRECTIVE_ENTITY) != 0;
}

}  // namespace

int par_lt_step_over_conditionals(StcCursor* c, int backwards) {
    (void)backwards;
    int guard = 0;
    do {
        stc_cursor_prev_statement(c);
    } while (preprocessor_entity(*c) && ++guard < kWalkGuard);
    return c->kind;
}

void par_fetch_statement() {
    g_parse_start_token = -1;
    g_parse_start_offset = -1;
    bool construction = (g_construction_mode & 0x1) != 0;
    if (construction) g_parse_options |= GPO_NO_CARET_CONTEXT;
    gram_fetch_terminal();
    if (construction) g_parse_options &= ~GPO_NO_CARET_CONTEXT;
    if (err_raised()) {
        err_fail(SST_ERR_FETCH);
        gram_consume_terminal();
        return;
    }
    if (g_gram_terminal != LR_STOP) g_parse_start_token = g_gram_current_token->first_own;
}

void par_skip_expansion_at_start() {
    if (g_parse_start_token == -1 && g_parse_start_offset == -1) return;
    std::int32_t r = g_parse_start_token;
    if (g_parse_start_offset >= 0 && r >= 0 && r < g_parser_token_count && !(ptkn_at(r)->flags & PTKN_HIDDEN)) {
        if (ptkn_at(r)->marker != 252) {
            while (r < g_parser_token_count - 1 && ptkn_at(r)->marker != 253) ++r;
        }
        r += g_parse_start_offset + 1;
    }
    g_resume_token = r < 0 ? 0 : r;
    g_resume_pending = 1;
    g_resume_keep_hidden = 0;
}

void par_check_while_of_do() {
    bool closes = false;
    if (!call(sst_hooks().format_pass)) closes = lt_while_closes_do_default();
    if (closes) g_parse_options |= STC_PO_WHILE_OF_DO;
    else g_parse_options &= ~STC_PO_WHILE_OF_DO;
}

int par_note_list_context() {
    if (call(sst_hooks().format_pass)) return 0;
    StcCursor c;
    int line = par_current_line();
    stc_cursor_at(&c, line, stc_entity_count(line));
    if (par_lt_step_over_conditionals(&c, 1) != LT_R_BRACE_MATCHED) return 0;
    stc_cursor_to_open_brace(&c);
    int guard = 0;
    do {
        stc_cursor_prev_statement(&c);
    } while (c.kind == LT_NULL_MACRO_LINE && ++guard < 10000000);
    switch (c.kind) {
    case LT_STRUCT_DCLN_LST_HDR:
        g_parse_options |= GPO_IN_STRUCT_LIST;
        g_parse_options &= ~STC_PO_LIST_MEMBER_NESTED;
        return 1;
    case LT_ENUM_LST_HDR:
    case LT_ENUM_LST_HDR_IS:
        g_parse_options |= GPO_IN_ENUM_LIST;
        return 1;
    case LT_STRUCT_DCLN_LST_HDR_IS:
        g_parse_options |= GPO_IN_STRUCT_LIST | STC_PO_LIST_MEMBER_NESTED;
        return 1;
    default:
        return 0;
    }
}

void par_choose_start_state() {
    SstHooks& h = sst_hooks();
    if (call(h.format_pass)) {
        g_start_state = slot(GRAM_SLOT_DECLARATION);
        return;
    }
    int line = par_current_line();
    StcCursor c;
    stc_cursor_at(&c, line, stc_entity_count(line));
    int k = par_lt_step_over_conditionals(&c, 1);
    int s = GRAM_SLOT_DECLARATION;
    switch (k) {
    case LT_STRUCT_DCLN:
        s = GRAM_SLOT_STRUCT_MEMBER;
        break;
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR: {
        // The header of the list the trailer closes: a list at file or
        // block level (21, 24) is over, one nested in a struct body (27, 28)
        // leaves the next line among the outer struct's members.
        StcCursor e = c;
        stc_cursor_prev_statement(&e);
        int header = STC_CURSOR_START;
        if (e.kind == LT_R_BRACE_MATCHED) {
            stc_cursor_to_open_brace(&e);
            int guard = 0;
            do {
                stc_cursor_prev_statement(&e);
            } while (e.kind == LT_NULL_MACRO_LINE && ++guard < kWalkGuard);
            header = e.kind;
        }
        s = (header == LT_STRUCT_DCLN_LST_HDR_IS || header == LT_ENUM_LST_HDR_IS) ? GRAM_SLOT_STRUCT_MEMBER
                                                                                  : GRAM_SLOT_DECLARATION;
        break;
    }
    case LT_L_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED: {
        int guard = 0;
        do {
            stc_cursor_prev_statement(&c);
        } while (c.kind == LT_NULL_MACRO_LINE && ++guard < 10000000);
        if (c.kind == LT_ENUM_LST_HDR || c.kind == LT_ENUM_LST_HDR_IS) s = GRAM_SLOT_ENUM_LIST;
        else if (c.kind == LT_STRUCT_DCLN_LST_HDR || c.kind == LT_STRUCT_DCLN_LST_HDR_IS) s = GRAM_SLOT_STRUCT_MEMBER;
        else s = GRAM_SLOT_DECLARATION;
        break;
    }
    case LT_R_BRACE_MATCHED: {
        stc_cursor_to_open_brace(&c);
        stc_cursor_prev_statement(&c);
        int hk = c.kind;
        if (hk == LT_STRUCT_DCLN_LST_HDR || hk == LT_ENUM_LST_HDR || hk == LT_STRUCT_DCLN_LST_HDR_IS ||
            hk == LT_ENUM_LST_HDR_IS || hk == LT_DO_HDR)
            g_parse_options |= STC_PO_AFTER_LIST_BRACE;
        if (hk == LT_STRUCT_DCLN_LST_HDR) {
            s = GRAM_SLOT_DECLARATION;
            g_parse_options &= ~STC_PO_LIST_MEMBER_NESTED;
        } else if (hk == LT_STRUCT_DCLN_LST_HDR_IS) {
            s = GRAM_SLOT_STRUCT_MEMBER;
            g_parse_options |= STC_PO_LIST_MEMBER_NESTED;
        } else if ((g_whole_file_parse && !call(h.inside_struct)) || !h.line_in_member_list ||
                   !h.line_in_member_list(line)) {
            s = GRAM_SLOT_DECLARATION;
        } else {
            s = GRAM_SLOT_STRUCT_MEMBER;
        }
        break;
    }
    default:
        if (!g_whole_file_parse && h.line_in_member_list && h.line_in_member_list(line)) s = GRAM_SLOT_STRUCT_MEMBER;
        else s = (k >= LT_ASGN_STMT && k <= LT_RETURN_STMT) ? GRAM_SLOT_STATEMENT : GRAM_SLOT_DECLARATION;
        break;
    }
    g_start_state = slot(s);
}

std::u16string par_header_text(std::uint32_t flags, int tag_kind, const std::u16string& name) {
    static const char16_t* const words[7] = {u"auto", u"register", u"static", u"extern", u"typedef", u"const",
                                             u"volatile"};
    std::u16string text;
    text.reserve(256);
    for (int bit = 0; bit < 7; ++bit) {
        if (!(flags & (1u << bit))) continue;
        text += words[bit];
        text += u' ';
    }
    text += tag_kind == 28 ? u"struct" : tag_kind == 29 ? u"union" : u"enum";
    text += u' ';
    text += name;
    return text;
}

int par_push_list_header_line(int list_kind, int line) {
    SstHooks& h = sst_hooks();
    const char16_t* generic = list_kind == LT_STRUCT_DCLN_LST_HDR ? u"struct rts_stag" : u"enum rts_etag";
    try {
        if (g_macro_lines_active || stc_affected_entity_active() || !h.enclosing_tag) {
            g_header_text = generic;
        } else {
            std::uint32_t flags = 0;
            int tag_kind = 0;
            std::u16string name;
            int found = h.enclosing_tag(line, &flags, &tag_kind, &name);
            if (found == 0) {
                err_fail(SST_ERR_NO_TAG);
                return 0;
            }
            g_header_text = found < 0 ? std::u16string(generic) : par_header_text(flags, tag_kind, name);
        }
    } catch (const std::bad_alloc&) {
        err_fail(SST_ERR_HEADER_MEMORY);
        return 0;
    }
    g_header_line = LineRecord{};
    g_header_line.text = g_header_text.data();
    g_header_line.length = static_cast<std::int32_t>(g_header_text.size());
    g_header_line.comment_col = -1;
    if (stc_recollection_active()) g_header_line.flags |= 0x2000000;
    g_header_line_array = LineArray{};
    g_header_line_array.lines = &g_header_line;
    g_header_line_array.count = 1;
    g_header_line_array.capacity = 1;

    g_parse_saved_range = g_parse_range;
    g_parse_range = {0, 0, 1, 0};
    g_par_need_line = 1;
    g_par_need_line2 = 1;
    g_token_source[1] = g_token_source[0];
    g_token_source[0] = ParLineSource{};
    g_token_source[0].lines = &g_header_line_array;
    g_token_source[0].last_line = 0;
    g_token_source[0].status_bits = 1;  // its tokens are hidden from the statement's own range
    if (left_over()) g_parse_options |= 0x40u;
    else g_parse_options &= ~0x40u;
    g_parse_options |= STC_PO_HEADER_LINE_PUSHED;
    return 1;
}

void par_free_header_line() {
    g_header_text.clear();
    g_header_text.shrink_to_fit();
    g_header_line = LineRecord{};
}

int par_token_starts_header_line(int token_index) {
    if (!(g_parse_options & STC_PO_HEADER_LINE_PUSHED)) return 0;
    return token_index == lex_skip_hidden_tokens(g_parse_start_token) ? 1 : 0;
}

int par_parse_statements() {
    int consumed = 0;
    for (int guard = 0; guard < 10000000; ++guard) {
        if (!left_over()) {
            lex_reset_tokens();
            if (err_raised()) {
                err_fail(SST_ERR_RESET);
                return consumed;
            }
            lex_reset_comments();
            g_stmt_next_token = 0;
        }
        gram_fetch_terminal();
        if (err_check(SST_ERR_FETCH_FIRST)) return consumed;
        if (g_gram_terminal != LR_STOP) {
            g_parse_start_token = g_gram_current_token->first_own;
            g_parse_start_offset = -1;
        }
        if (g_gram_terminal == LR_STOP || (g_parse_flags & STC_PF_END_OF_INPUT)) {
            gram_consume_terminal();
            g_parse_options |= STC_PO_EXHAUSTED;
            return 1;
        }
        if (g_parse_options & GPO_DIRECTIVE_MET) return consumed;
        int kind = 0;
        switch (g_gram_current_token->kind) {
        case KY_DO: kind = LT_DO_HDR; break;
        case KY_ELSE: kind = LT_ELSE_STMT; break;
        case SEMI_COL: kind = LT_NULL_EXPR_STMT; break;
        case L_BRACE: kind = LT_L_BRACE_UNMATCHED; break;
        case R_BRACE: kind = LT_R_BRACE_UNMATCHED; break;
        case KY_WHILE: par_check_while_of_do(); break;
        default: break;
        }
        if (!kind) return consumed;
        if ((g_parse_flags & STC_PF_LIST_CONTINUES) && (kind == LT_L_BRACE_UNMATCHED || kind == LT_R_BRACE_UNMATCHED)) {
            err_fail(STC_ERR_RECOVERABLE);
            return consumed;
        }
        ExprNode rec = *g_gram_current_token;
        if (kind == LT_NULL_EXPR_STMT) {
            g_gram_stack_top = -1;
            gram_push(GRAM_BOTTOM_STATE, nullptr, {0, 0});
            ExprNode* leaf = expr_node_from_token(g_gram_current_token);
            if (err_check(SST_ERR_COMMIT)) return consumed;
            gram_push(GRAM_BOTTOM_STATE, leaf, {0, 0});
        }
        gram_consume_terminal();
        g_stmt_first_token = rec.first_covered;
        g_stmt_last_token = rec.last_covered;
        g_stmt_first_ptoken = rec.first_own;
        g_stmt_last_ptoken = rec.last_own;
        g_stmt_line = stc_statement_line(rec.first_own);
        g_stmt_ordinal = stc_entity_count(g_stmt_line);
        if (gram_commit_statement(kind) != 0 || err_raised()) {
            err_fail(SST_ERR_COMMIT);
            return consumed;
        }
        consumed = 1;
        if (par_single_statement_pass()) return 1;
        if (kind == LT_R_BRACE_UNMATCHED && par_note_list_context()) return 1;
    }
    return consumed;
}

int par_step_statement() {
    par_parse_statements();
    if (err_raised()) {
        err_fail(SST_ERR_STEP);
        return -1;
    }
    if (g_parse_flags & STC_PF_END_OF_INPUT) {
        g_parse_options |= STC_PO_EXHAUSTED;
        g_parse_options &= ~GPO_DIRECTIVE_MET;
    }
    if (g_parse_options & (GPO_DIRECTIVE_MET | STC_PO_EXHAUSTED)) return 0;
    int line = par_current_line();
    if (left_over() && line < 0x3fffffff) ++line;
    if (g_parse_options & GPO_IN_STRUCT_LIST) {
        if (!par_push_list_header_line(LT_STRUCT_DCLN_LST_HDR, line - 1)) {
            err_fail(SST_ERR_HEADER);
            return -1;
        }
        g_start_state = slot((g_parse_options & STC_PO_LIST_MEMBER_NESTED) ? GRAM_SLOT_STRUCT_MEMBER
                                                                          : GRAM_SLOT_DECLARATION);
    } else if (g_parse_options & GPO_IN_ENUM_LIST) {
        if (!par_push_list_header_line(LT_ENUM_LST_HDR, line - 1)) {
            err_fail(SST_ERR_HEADER);
            return -1;
        }
        g_start_state = slot(GRAM_SLOT_DECLARATION);
    } else if (g_parse_options & STC_PO_WHILE_OF_DO) {
        g_start_state = slot(GRAM_SLOT_WHILE_OF_DO);
    } else {
        par_choose_start_state();
    }
    g_stmt_in_struct_list = g_start_state == slot(GRAM_SLOT_STRUCT_MEMBER) ? 1 : 0;
    return 0;
}
