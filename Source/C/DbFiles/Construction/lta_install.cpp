// Wiring of the line-table append into the parser's statement commit.
#include "gram_parse.h"
#include "lta_append.h"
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

void lta_install_commit_hook() {
    stc_hooks().line_table_append = lta_commit_hook;
    lta_hooks().statement_last_line = lta_statement_last_line;
}
