// Wiring of the line-table append into the parser's statement commit.
#include "gram_parse.h"
#include "lta_append.h"
#include "ptkn_arrays.h"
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

void lta_install_commit_hook() {
    stc_hooks().line_table_append = lta_commit_hook;
    lta_hooks().statement_last_line = lta_statement_last_line;
}
