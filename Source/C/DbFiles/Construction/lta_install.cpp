// Wiring of the line-table append into the parser's statement commit.
#include "gram_parse.h"
#include "lta_append.h"
#include "def_record.h"
#include "dir_analyse.h"
#include "lt_navigation.h"
#include "ptkn_arrays.h"
#include "snav_struct_nav.h"
#include "stc_commit.h"

int lta_statement_last_line(int stmt_line) {
    // The end line of the statement's last token that has a source position
    // (tokens of macro expansions have none).
    for (int i = g_stmt_last_token; i >= 0 && i >= g_stmt_first_token; --i) {
        int line = stc_token_end_line(i);
        if (line >= 0) return line > stmt_line ? line : stmt_line;
    }
    return stmt_line;
}

int lta_statement_first_line(int stmt_line) {
    int first = g_stmt_first_token;
    if (g_parser_tokens == nullptr || first <= 0 || first >= g_parser_token_count) return stmt_line;
    for (int i = first; i <= g_stmt_last_token && i < g_parser_token_count; ++i)
        if (ptkn_at(i)->line >= 0) return stmt_line;
    // Every token comes from an expansion: a statement that begins an
    // expansion stands on the line of its call.
    int m = ptkn_at(first)->marker;
    int call = first - 1;
    int cm = ptkn_at(call)->marker;
    if ((m != 1 && m != 8) || cm < 249 || cm > 254) return stmt_line;
    if (cm == 253 || cm == 250)
        while (call > 0 && ptkn_at(call)->marker != 254 && ptkn_at(call)->marker != 251) --call;
    int line = ptkn_at(call)->line;
    return line >= 0 ? line : stmt_line;
}

int lta_commit_directive_line(int line_kind) {
    int first = g_ppd_first_token;
    if (line_kind < LT_NULL_PPD || line_kind > LT_CC_ENDIF || g_parser_tokens == nullptr || first < 0 ||
        first >= g_parser_token_count)
        return 0;
    int last = g_ppd_last_token;
    if (last < first || last >= g_parser_token_count) last = first;
    std::int32_t saved[7] = {g_stmt_first_token, g_stmt_last_token, g_stmt_first_ptoken, g_stmt_last_ptoken,
                             g_stmt_line,        g_stmt_ordinal,    g_stmt_next_token};
    g_stmt_first_token = g_stmt_first_ptoken = first;
    g_stmt_last_token = g_stmt_last_ptoken = last;
    g_stmt_line = ptkn_at(first)->line >= 0 ? ptkn_at(first)->line : saved[4];
    g_stmt_ordinal = stc_entity_count(g_stmt_line);
    // The expansion runs before the directive are left to the statement the
    // directive interrupts or precedes: that commit logs the runs before the
    // statement once, and those inside it stay the statement's own (logged
    // here they came again with every directive, on the statement's line).
    g_stmt_next_token = first;
    g_lta_directive_line = 1;
    int r = stc_commit_statement(line_kind);
    g_lta_directive_line = 0;
    g_stmt_first_token = saved[0];
    g_stmt_last_token = saved[1];
    g_stmt_first_ptoken = saved[2];
    g_stmt_last_ptoken = saved[3];
    g_stmt_line = saved[4];
    g_stmt_ordinal = saved[5];
    g_stmt_next_token = saved[6];
    return r;
}

namespace {
int (*s_next_hand_terminal)(int) = nullptr;

// The #define and #undef recorders as the directive analysis runs them when
// no hand-over is installed.
int record_directive_line(int line_kind) {
    if (line_kind != LT_DEF_1 && line_kind != LT_DEF_2 && line_kind != LT_CC_UNDEF) return 0;
    g_def_constant_body = g_ppd_body_constant;
    if (g_ppd_first_token >= 0 && g_ppd_first_token < g_parser_token_count) {
        g_def_first_line = ptkn_at(g_ppd_first_token)->line;
        int last = (g_ppd_last_token >= g_ppd_first_token && g_ppd_last_token < g_parser_token_count)
                       ? g_ppd_last_token
                       : g_ppd_first_token;
        g_def_last_line = ptkn_at(last)->end_line;
        if (g_def_last_line < g_def_first_line) g_def_last_line = g_def_first_line;
    }
    int r = 0;
    if (line_kind == LT_DEF_1) r = ppd_record_object_macro();
    if (line_kind == LT_DEF_2) r = ppd_record_function_macro();
    if (line_kind == LT_CC_UNDEF) r = ppd_record_undef();
    return r < 0 ? -1 : 0;
}

int hand_directive_line(int line_kind) {
    // The hand-over installed before (recorders, observers) runs first: a
    // #define's entities wait for the line's append.
    int r = s_next_hand_terminal != nullptr ? s_next_hand_terminal(line_kind) : record_directive_line(line_kind);
    if (r < 0) return r;
    return lta_commit_directive_line(line_kind);
}
}  // namespace

void lta_install_directive_hook() {
    DirHooks& d = dir_hooks();
    if (d.hand_terminal == hand_directive_line) return;
    s_next_hand_terminal = d.hand_terminal;
    d.hand_terminal = hand_directive_line;
}

void lta_uninstall_directive_hook() {
    DirHooks& d = dir_hooks();
    if (d.hand_terminal != hand_directive_line) return;
    d.hand_terminal = s_next_hand_terminal;
    s_next_hand_terminal = nullptr;
}

namespace {
int fmt_sequence_check() {
    auto* f = lta_hooks().fmt_sequence_check;
    return f != nullptr ? f() : 0;
}
}  // namespace

void lta_install_commit_hook() {
    stc_hooks().line_table_append = lta_commit_hook;
    g_snav_fmt_sequence_check = fmt_sequence_check;
    lta_install_directive_hook();
    lta_hooks().statement_last_line = lta_statement_last_line;
    // A list header nested in a member list is recorded with its _IS kind,
    // in the line table and in the commit's statement log.
    stc_hooks().recorded_kind = lta_recorded_kind;
    lta_hooks().struct_decl_outside_component_list = [](const LtCursor* header) {
        return static_cast<int>(lt_struct_decl_outside_component_list(header));
    };
}
