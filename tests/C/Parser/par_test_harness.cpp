#include "par_test_harness.h"

#include "expr_pool.h"
#include "lex_errors.h"
#include "lex_lexer.h"
#include "plb_line_buffer.h"

namespace {

ParseRun* g_run = nullptr;

std::u16string widen(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out.push_back(c);
    return out;
}

bool has_kind(const ExprNode* n, int kind, int depth) {
    if (!n || depth > 100) return false;
    if (n->kind == kind) return true;
    return has_kind(gram_left(n), kind, depth + 1) || has_kind(gram_right(n), kind, depth + 1);
}

int record_append(int kind, int stmt_line) {
    if (!g_run) return 0;
    Commit c{stmt_line, kind, stmt_line, 0, 0, 0, 0, {}, false};
    if (kind != STC_KIND_BLANK && g_stmt_first_token >= 0) {
        for (int i = g_stmt_first_token; i <= g_stmt_last_token && i < g_parser_token_count; ++i) {
            const ParserToken* t = ptkn_at(i);
            if (t->end_line > c.end_line) c.end_line = t->end_line;
            if (t->flags & PTKN_HIDDEN) continue;
            if (!c.text.empty()) c.text += ' ';
            c.text += narrow16(t->text);
        }
    }
    for (int l = g_gram_stack_base + 1; l <= g_gram_stack_top && l < GRAM_STACK_LEVELS; ++l)
        if (has_kind(g_parse_node_stack[l], POINTER, 0)) c.pointer = true;
    if (kind == LT_FUN_DEFN_HDR || kind == LT_OFH) c.fun_form = g_gram_fun_form;
    if (kind == LT_FOR_STMT) c.for_form = g_gram_for_form;
    if (kind == LT_STRUCT_DCLN_LST_HDR) c.struct_kind = g_gram_struct_list_kind;
    if (kind == LT_ENUM_LST_HDR) c.enum_kind = g_gram_enum_list_kind;
    g_run->commits.push_back(c);
    return 0;
}

// The construction's expansion of BEGIN_BLOCK into '{', as a test macro: the
// call token becomes a hidden run of its own (marker 252) and the brace is
// appended behind it as the expansion's sole token (marker 8).
int expanding_feed(ExprNode* rec, std::uint16_t* status, std::int32_t* position) {
    int term = sst_next_token(rec, status, position);
    // EMPTY expands to nothing: a hidden run of its own, passed over.
    for (int guard = 0; term == LR_IDFR && rec->first_own >= 0 && guard < 1000; ++guard) {
        ParserToken* e = ptkn_at(rec->first_own);
        if (narrow16(e->text) != "EMPTY") break;
        e->marker = 252;
        e->flags |= PTKN_HIDDEN;
        term = sst_next_token(rec, status, position);
    }
    if (term != LR_IDFR || rec->first_own < 0) return term;
    int call = rec->first_own;
    ParserToken* c = ptkn_at(call);
    if (narrow16(c->text) != "BEGIN_BLOCK") return term;
    int brace = call + 1;
    if (c->marker == 0) {
        c->marker = 252;
        c->flags |= PTKN_HIDDEN;
        ParserToken* b = ptkn_take_record(LEX_ERR_TOKEN_ARRAY_GROW);
        if (!b) return LR_STOP;
        c = ptkn_at(call);
        b->text = ptkn_pool_copy(u"{", 1);
        b->code = L_BRACE;
        b->marker = 8;
        b->flags = 0;
        b->line = c->line;
        b->end_line = c->end_line;
        b->column = c->column;
        b->end_column = c->end_column;
        brace = g_parser_token_count - 1;
    } else if (g_resume_pending && g_resume_token == brace) {
        ++g_resume_token;
        if (g_resume_token >= g_parser_token_count) g_resume_pending = 0;
    }
    rec->kind = rec->symbol_kind = L_BRACE;
    rec->left.text = ptkn_at(brace)->text;
    rec->first_covered = call;
    rec->last_covered = brace;
    rec->first_own = rec->last_own = brace;
    return LR_L_BRACE;
}

int directive_kind(int pound, int last) {
    if (pound + 1 > last) return LT_NULL_PPD;
    switch (ptkn_at(pound + 1)->code) {
    case CD_DEFINE: {
        if (pound + 3 <= last) {
            const ParserToken* name = ptkn_at(pound + 2);
            const ParserToken* next = ptkn_at(pound + 3);
            if (next->code == L_PAR && next->line == name->line && next->column == name->end_column + 1) return LT_DEF_2;
        }
        return LT_DEF_1;
    }
    case CD_INCLUDE: return LT_INCLDD_FILE1;
    case KY_IF: return LT_CC_IF;
    case CD_IFDEF: return LT_CC_IFDEF;
    case CD_IFNDEF: return LT_CC_IFNDEF;
    case CD_ELIF: return LT_CC_ELIF;
    case KY_ELSE: return LT_CC_ELSE;
    case CD_ENDIF: return LT_CC_ENDIF;
    case CD_UNDEF: return LT_CC_UNDEF;
    case CD_PRAGMA: return LT_PRAGMA;
    case CD_ERROR: return LT_ERROR;
    case CD_LINE: return LT_LINE_1;
    default: return LT_NULL_PPD;
    }
}

bool ends_with_backslash(const std::u16string& t) {
    size_t k = t.size();
    while (k > 0 && (t[k - 1] == u' ' || t[k - 1] == u'\t')) --k;
    return k > 0 && t[k - 1] == u'\\';
}

}  // namespace

std::string narrow16(const char16_t* s) {
    std::string out;
    if (!s) return out;
    for (; *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
    return out;
}

std::string kind_name(int kind) {
    if (kind == STC_KIND_BLANK) return "BLANK";
    std::string n = narrow16(dbg_line_kind_name(kind));
    if (n.rfind("LT_", 0) == 0) n = n.substr(3);
    return n.empty() ? std::to_string(kind) : n;
}

HarnessLines::HarnessLines(const std::string& text) {
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        texts.push_back(widen(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    records.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        records[i] = LineRecord{};
        records[i].text = texts[i].data();
        records[i].length = static_cast<std::int32_t>(texts[i].size());
        records[i].comment_col = -1;
    }
    array.lines = records.data();
    array.count = static_cast<std::int32_t>(records.size());
    array.capacity = array.count;
}

ParseRun::ParseRun(const std::string& text, bool expand_begin_block, bool run_now) : lines(text) {
    g_run = this;
    gram_hooks() = GramHooks{};
    stc_hooks() = StcHooks{};
    sst_hooks() = SstHooks{};
    sth_hooks() = SthHooks{};
    inv_hooks() = InvHooks{};
    stc_install();
    sth_install();
    sst_install();
    if (expand_begin_block) gram_hooks().next_token = expanding_feed;
    stc_hooks().line_table_append = record_append;
    stc_log_clear();
    gram_use_compiled_start_states();
    g_parse_options = 0;
    g_parse_flags = 0;
    g_construction_mode = 0;
    g_gram_stack_base = 0;
    g_whole_file_parse = 1;
    if (run_now) run();
}

int ParseRun::parse_one(int slot) {
    par_use_line_source(&lines.array, 0, 0, lines.array.count - 1, 0);
    par_clear_lookahead_flags();
    lex_reset_tokens();
    lex_reset_comments();
    g_resume_pending = 0;
    g_gram_stack_top = -1;
    expr_reset_node_pool();
    g_start_state = g_start_state_table[slot];
    return par_parse_statement_with_retry();
}

ParseRun::~ParseRun() {
    gram_hooks() = GramHooks{};
    stc_hooks() = StcHooks{};
    g_whole_file_parse = 0;
    g_token_source[0] = ParLineSource{};
    g_token_source[1] = ParLineSource{};
    g_run = nullptr;
}

void ParseRun::run(int max_steps) {
    int pos_line = 0, pos_col = 0;
    const int count = lines.array.count;
    for (steps = 0; steps < max_steps; ++steps) {
        par_use_line_source(&lines.array, pos_line, pos_col, count - 1, 0);
        par_clear_lookahead_flags();
        lex_reset_tokens();
        lex_reset_comments();
        g_resume_pending = 0;
        g_stmt_next_token = 0;
        g_gram_stack_top = -1;
        expr_reset_node_pool();
        g_parse_options &= ~(GPO_DIRECTIVE_MET | GPO_ACCEPTED | STC_PO_WHILE_OF_DO | STC_PO_AFTER_LIST_BRACE |
                             STC_PO_HEADER_LINE_PUSHED | GPO_IN_STRUCT_LIST | GPO_IN_ENUM_LIST);
        int result = 0;
        par_step_statement();
        if (err_depth() != 0) {
            if (!par_error_is_recoverable()) {
                ++errors;
                err_reset();
                return;
            }
            err_reset();
            result = -1;
        }
        int new_line = pos_line, new_col = pos_col;
        if (result == 0 && (g_parse_options & GPO_DIRECTIVE_MET)) {
            int pound = g_gram_current_token->first_own;
            gram_consume_terminal();
            par_clear_lookahead_flags();
            int dline = ptkn_at(pound)->line;
            int end_line = dline;
            while (end_line + 1 < count && ends_with_backslash(lines.texts[static_cast<size_t>(end_line)])) ++end_line;
            int last = pound;
            g_lex_after_hash = 1;  // the directive word is read as one
            for (;;) {
                std::int32_t idx = -1;
                int r = gram_read_token(&g_lex_token, &idx);
                g_lex_after_hash = 0;
                if (r <= 0) break;
                if (ptkn_at(idx)->line > end_line) break;
                last = idx;
            }
            g_stmt_first_token = g_stmt_first_ptoken = pound;
            g_stmt_last_token = g_stmt_last_ptoken = last;
            g_stmt_line = dline;
            g_stmt_ordinal = stc_entity_count(dline);
            gram_commit_statement(directive_kind(pound, last));
            if (err_depth() != 0) {
                ++errors;
                err_reset();
                return;
            }
            new_line = end_line + 1;
            new_col = 0;
        } else {
            if (result == 0 && !(g_parse_options & STC_PO_EXHAUSTED)) {
                result = par_parse_statement_with_retry();
                if (err_depth() != 0) {
                    if (!par_error_is_recoverable()) {
                        ++errors;
                        err_reset();
                        return;
                    }
                    err_reset();
                    result = -1;
                }
            }
            if (g_parse_options & STC_PO_EXHAUSTED) {
                gram_commit_trailing_expansions();
                stc_commit_trailing_blank_lines(count);
                finished = err_depth() == 0;
                err_reset();
                return;
            }
            if (result != 1) {
                gram_commit_si_statements();
                if (err_depth() != 0) {
                    if (!par_error_is_recoverable()) {
                        ++errors;
                        err_reset();
                        return;
                    }
                    err_reset();
                }
                if (g_parse_options & STC_PO_EXHAUSTED) {
                    stc_commit_trailing_blank_lines(count);
                    finished = true;
                    return;
                }
            }
            // Resume behind the statement's last token that has a source line.
            int t = g_stmt_last_token;
            while (t >= 0 && t < g_parser_token_count && ptkn_at(t)->end_line < 0) --t;
            if (t >= 0 && t < g_parser_token_count) {
                new_line = ptkn_at(t)->end_line;
                new_col = ptkn_at(t)->end_column + 1;
            }
        }
        if (new_line < pos_line || (new_line == pos_line && new_col <= pos_col)) {
            // No progress: step over one line so that the loop always ends.
            ++stalls;
            new_line = pos_line + 1;
            new_col = 0;
        }
        pos_line = new_line;
        pos_col = new_col;
        if (pos_line >= count) {
            stc_commit_trailing_blank_lines(count);
            finished = true;
            return;
        }
    }
}

std::vector<std::string> ParseRun::summary() const {
    std::vector<std::string> out;
    for (const Commit& c : commits) out.push_back(std::to_string(c.line) + ":" + kind_name(c.kind));
    return out;
}

std::vector<int> ParseRun::uncovered_lines() const {
    std::vector<char> covered(static_cast<size_t>(lines.array.count), 0);
    for (const Commit& c : commits)
        for (int l = c.line; l <= c.end_line && l < lines.array.count; ++l)
            if (l >= 0) covered[static_cast<size_t>(l)] = 1;
    std::vector<int> out;
    for (int l = 0; l < lines.array.count; ++l)
        if (!covered[static_cast<size_t>(l)]) out.push_back(l);
    return out;
}

void ParserTest::SetUp() {
    ASSERT_EQ(err_tls_alloc(), 1);
    ASSERT_EQ(err_thread_attach(&rec), 1);
    err_reset();
    g_parse_options = 0;
    g_parse_flags = 0;
    g_construction_mode = 0;
    ASSERT_EQ(lex_init_buffers(), 1);
    ASSERT_EQ(lex_alloc_token_text(), 1);
    ASSERT_EQ(lex_reset_comments(), 1);
    expr_init_node_pool();
    gram_use_compiled_start_states();
    gram_typedef_names_clear();
}

void ParserTest::TearDown() {
    lex_free_token_text();
    lex_free_buffers();
    expr_free_node_pool();
    gram_typedef_names_clear();
    err_reset();
    err_thread_detach();
}
