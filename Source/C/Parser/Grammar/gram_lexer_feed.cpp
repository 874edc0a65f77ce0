#include "gram_lexer_feed.h"

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"

int gram_terminal_of_token(int code) {
    if (code >= TK_FIRST_DIRECTIVE && code <= TK_LAST_DIRECTIVE) return LR_IDFR;
    int t = db_token_terminal(code);
    if (t > 0) return t;
    switch (code) {
    case UNF_STR: return LR_UNF_STR;
    case ST_CMT_DELIM: return LR_ST_CMT_DELIM;
    case END_CMT_DELIM: return LR_END_CMT_DELIM;
    default: return LR_UNIDENTFD;
    }
}

int gram_lexer_feed_next(ExprNode* record, std::uint16_t* status, std::int32_t* position) {
    std::int32_t index = -1;
    std::int32_t r = gram_read_token(&g_lex_token, &index);
    if (err_raised()) return LR_IDFR;
    if (r <= 0 || index < 0 || index >= g_parser_token_count) return LR_STOP;
    const ParserToken* t = ptkn_at(index);
    record->kind = record->symbol_kind = t->code;
    record->child_flags = 2;
    record->left.text = t->text;
    record->first_covered = record->last_covered = record->first_own = record->last_own = index;
    record->flag_word = static_cast<std::uint16_t>(t->flags);
    if (t->code == POUND_SGN && (index == 0 || ptkn_at(index - 1)->end_line != t->line)) *status |= 1;
    position[0] = t->line;
    position[1] = t->column;
    return gram_terminal_of_token(t->code);
}

void gram_use_lexer_feed() {
    gram_hooks().next_token = gram_lexer_feed_next;
    plb_hooks().clear_lookahead = par_clear_lookahead_flags;
}
