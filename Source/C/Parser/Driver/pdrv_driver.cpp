#include "pdrv_driver.h"

#include <atomic>
#include <thread>

#include "dbm_tables.h"
#include "decl_state.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "inv_sentences.h"
#include "lex_lexer.h"
#include "mx_feed.h"
#include "pgrd_guard.h"
#include "ref_records.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"
#include "rty_retry.h"
#include "sst_start.h"
#include "stc_commit.h"
#include "trace_stack.h"

std::uint16_t g_construction_pass = 0;
std::uint16_t g_no_progress_marks = 0;
std::int32_t g_parse_line = -1;

namespace {

constexpr std::int32_t kTraceFile = 3120;

std::atomic<std::thread::id> s_owner{};
int s_owner_depth = 0;

const LineArray* s_source = nullptr;
std::uint64_t s_epoch = 0;

bool ends_with_backslash(const LineRecord& r) {
    std::int32_t k = r.length;
    while (k > 0 && (r.text[k - 1] == u' ' || r.text[k - 1] == u'\t')) --k;
    return k > 0 && r.text[k - 1] == u'\\';
}

// Handles an unrecoverable or recoverable error of a step: 1 when parsing
// goes on (the error cleared), 0 when the loop ends with `site` pushed.
bool settle_error(int site) {
    if (err_depth() == 0 && !err_raised()) return true;
    if (par_error_is_recoverable()) {
        err_reset();
        return true;
    }
    err_fail(site);
    return false;
}

void clear_step_options() {
    g_parse_options &= ~(GPO_DIRECTIVE_MET | GPO_ACCEPTED | STC_PO_WHILE_OF_DO | STC_PO_AFTER_LIST_BRACE |
                         STC_PO_HEADER_LINE_PUSHED | GPO_IN_STRUCT_LIST | GPO_IN_ENUM_LIST);
}

// A macro call that expands to several statements: the statement just
// parsed ended inside the expansion, whose remaining tokens are the next
// statements (the call's tokens stay in front of them in the token array).
bool expansion_goes_on() {
    return g_pending_expansion != nullptr && g_expansion_feeding && g_expansion_fed < g_pending_expansion->count;
}

// The grammar asks whether names are types while it parses the statement,
// before the statement is committed: the questions are asked at the
// statement's own position (its first line and its ordinal there).
void set_statement_position() {
    int line = stc_statement_line(g_parse_start_token);
    if (line < 0) return;
    decl_set_parse_position(line, stc_range_reformat() ? 1 : stc_entity_count(line));
}

// The second half of the completion (a cancel enters here).
void finish_parse() {
    mx_release_pending();
    par_reset_options();
    g_macro_lines_active = 0;
}

}  // namespace

std::uint64_t pdrv_statement_epoch() { return s_epoch; }
void pdrv_bump_statement_epoch() { ++s_epoch; }

PdrvHooks& pdrv_hooks() {
    static PdrvHooks hooks;
    return hooks;
}

int pdrv_parse_running() { return s_owner.load() != std::thread::id{} ? 1 : 0; }

int pdrv_enter_thread() {
    std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    if (s_owner.compare_exchange_strong(none, self)) {
        s_owner_depth = 1;
        return 1;
    }
    if (none == self) {
        ++s_owner_depth;
        return 1;
    }
    err_fail(PDRV_ERR_OTHER_THREAD);
    return 0;
}

void pdrv_leave_thread() {
    if (s_owner.load() != std::this_thread::get_id()) return;
    if (--s_owner_depth <= 0) {
        s_owner_depth = 0;
        s_owner.store(std::thread::id{});
    }
}

void par_set_token_source(const LineArray* lines) {
    s_source = lines;
    g_token_source[0] = ParLineSource{};
    g_token_source[1] = ParLineSource{};
    g_start_state = -1;
    g_parse_options &= ~(STC_PO_HEADER_LINE_PUSHED | 0x10000u | 0x1000u);
    g_parse_flags &= ~(0x2u | 0x400u | 0x4000u | 0x400000u | 0x800000u);
}

const LineArray* par_choose_token_source(FileRecord* file) {
    if (pdrv_hooks().file_source) {
        const LineArray* l = pdrv_hooks().file_source(file);
        if (l != nullptr) return l;
    }
    return file != nullptr ? &file->line_image : nullptr;
}

int par_check_cancel(std::uint16_t interruptible) {
    if (!g_whole_file_parse || !interruptible) return 0;
    PdrvHooks& h = pdrv_hooks();
    if (h.uninterruptible && h.uninterruptible()) return 0;
    if (!h.cancel_requested || !h.cancel_requested()) return 0;
    if (ErrorRecord* r = err_current()) r->stop = 1;
    return 1;
}

void par_resume_position(int token, int* line, int* column) {
    // Step back over tokens without a source position (macro expansions).
    int t = token;
    while (t >= 0 && t < g_parser_token_count && ptkn_at(t)->end_line < 0) --t;
    if (t >= 0 && t < g_parser_token_count) {
        *line = ptkn_at(t)->end_line;
        *column = ptkn_at(t)->end_column + 1;
    }
}

int par_advance_after_statement() {
    if (g_stmt_last_ptoken >= 0 && g_stmt_last_ptoken < g_parser_token_count - 1) {
        g_resume_pending = 1;
        g_resume_token = g_stmt_last_ptoken + 1;
        g_resume_keep_hidden = 0;
        return 1;
    }
    return 0;
}

int par_parse_file(FileRecord* file, int first_line, int first_column, int last_line, std::uint16_t interruptible) {
    TraceScope trace(kTraceFile, __LINE__, 1);
    if (!pdrv_enter_thread()) return 0;
    struct Leave {
        ~Leave() { pdrv_leave_thread(); }
    } leave;
    // Stores of an earlier parse may have been freed and their addresses
    // reused: the run index starts anew. Use-table insertions of the whole
    // parse are gathered and written in one pass when it ends.
    ast_forget_run_index();
    RefInsertionDeferral defer_insertions;

    g_parse_range = {first_line, first_column, last_line, -1};
    g_parse_line = first_line - 1;
    g_resume_pending = 0;
    g_parse_options = 0;
    g_parse_flags = 0;
    g_parse_start_token = -1;
    g_parse_start_offset = -1;

    const int file_index = db_file_index(file);
    const LineArray* lines = par_choose_token_source(file);
    const int count = lines != nullptr ? (last_line < lines->count ? last_line : lines->count) : 0;
    int pos_line = first_line, pos_col = first_column;
    PdrvHooks& hooks = pdrv_hooks();
    plb_forget_loaded_line();
    bool same_line_resume = false;

    for (int step = 0;; ++step) {
        if (par_check_cancel(interruptible)) {
            finish_parse();
            return 1;
        }
        ++s_epoch;
        if (hooks.before_step) hooks.before_step(step);
        if (pos_line >= count) {
            stc_commit_trailing_blank_lines(count);
            if (!settle_error(PDRV_ERR_FINISH_SOURCE)) break;
            lex_reset_tokens();
            lex_reset_comments();
            expr_reset_node_pool();
            finish_parse();
            return 1;
        }
        par_set_token_source(lines);
        par_use_line_source(lines, pos_line, pos_col, count - 1, 0);
        g_par_resume_loaded_line = same_line_resume ? 1 : 0;
        par_clear_lookahead_flags();
        // Going on in an expansion keeps the token array and the pending
        // expansion; the source is read again after the call once it ends.
        const bool in_expansion = step > 0 && expansion_goes_on();
        const std::int32_t kept_tokens = in_expansion ? g_parser_token_count : 0;
        if (!in_expansion) {
            lex_reset_tokens();
            mx_release_pending();
        }
        if (err_raised()) {
            err_fail(PDRV_ERR_TOKEN_RESET);
            break;
        }
        // The comments are reset by the statement step with the tokens.
        g_parse_flags &= ~0x20u;
        g_resume_pending = 0;
        if (!in_expansion) g_stmt_next_token = 0;
        g_gram_stack_top = -1;
        expr_reset_node_pool();
        clear_step_options();
        g_parse_range.first_line = pos_line;
        g_parse_range.first_column = pos_col;
        g_parse_line = pos_line;

        int result = 0;
        par_step_statement();
        if (err_depth() != 0) {
            if (!settle_error(PDRV_ERR_STEP)) break;
            result = -1;
        }
        int new_line = pos_line, new_col = pos_col;
        if (result == 0 && (g_parse_options & GPO_DIRECTIVE_MET)) {
            // Only without the construction's feed (which handles directive
            // lines itself): the line is passed over.
            g_parse_options &= ~GPO_DIRECTIVE_MET;
            gram_consume_terminal();
            par_clear_lookahead_flags();
            int dline = g_parser_token_count > 0 ? ptkn_at(g_parser_token_count - 1)->line : pos_line;
            if (dline < pos_line) dline = pos_line;
            int end_line = dline;
            while (end_line + 1 < count && ends_with_backslash(lines->lines[end_line])) ++end_line;
            new_line = end_line + 1;
            new_col = 0;
        } else {
            if (result == 0 && !(g_parse_options & STC_PO_EXHAUSTED)) {
                set_statement_position();
                result = par_guard_statement();
                if (err_depth() != 0) {
                    if (!settle_error(PDRV_ERR_STATEMENT)) break;
                    result = -1;
                }
            }
            if (g_parse_options & STC_PO_EXHAUSTED) {
                gram_commit_trailing_expansions();
                if (!settle_error(PDRV_ERR_FINISH_SOURCE)) break;
                pos_line = count;
                continue;
            }
            if (result != 1) {
                gram_commit_si_statements();
                if (!settle_error(PDRV_ERR_SENTENCES)) break;
                if (g_parse_options & STC_PO_EXHAUSTED) {
                    pos_line = count;
                    continue;
                }
            }
            par_resume_position(g_stmt_last_token, &new_line, &new_col);
        }
        if (hooks.after_step) hooks.after_step(step);
        // The file table may have moved (a header built by an #include).
        file = file_index > 0 ? &g_file_records[file_index] : file;
        if (in_expansion && g_stmt_last_ptoken < kept_tokens) {
            // Nothing of the expansion was taken: it is given up and the
            // source is read on after the call.
            mx_release_pending();
        } else if (in_expansion || expansion_goes_on()) {
            // Statements from the expansion stand at the call: the source
            // position stays after it.
        } else if (new_line < pos_line || (new_line == pos_line && new_col <= pos_col)) {
            // No progress: step over the line so that the loop always ends.
            new_line = pos_line + 1;
            new_col = 0;
        }
        // The source is the same for every step of this parse: a statement
        // cut inside a line lets the next step go on in the text already read.
        same_line_resume = true;
        pos_line = new_line;
        pos_col = new_col;
    }
    // Error exit.
    mx_release_pending();
    g_macro_lines_active = 0;
    par_reset_options();
    return 0;
}
