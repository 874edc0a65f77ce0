#include "opc_operators.h"

#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "pred_codes.h"
#include "tkn_access.h"

std::uint16_t pos_is_counted_statement(int kind) {
    switch (kind) {
    case LT_ASGN_STMT: case LT_EXPR_STMT: case LT_IF_STMT: case LT_WHILE_STMT: case LT_FOR_STMT:
    case LT_SWITCH_STMT: case LT_CASE_STMT: case LT_WHILE_OF_DO_WHILE: case LT_RETURN_STMT:
        return 1;
    default:
        return 0;
    }
}

std::uint16_t pos_is_define_or_include(int kind) { return kind >= LT_DEF_1 && kind <= LT_INCLDD_FILE3 ? 1 : 0; }

std::uint16_t pos_is_counted_operator(int code) {
    if (code < TK_FIRST_OPERATOR || code > TK_LAST_OPERATOR) return 0;
    switch (code) {
    case POUND_SGN: case L_PAR: case R_PAR: case COMMA: case COLON: case SEMI_COL: case R_BRKT:
    case L_BRACE: case R_BRACE: case DBL_HASH: case ELLIPSIS:
        return 0;
    default:
        return 1;
    }
}

std::uint16_t pred_token_counts_as_operand(FileRecord* f, int number) {
    TokenRecord* r = tkn_get_record(f, number);
    if (r == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return 0;
    if (pred_dt_is_non_object_name(r->data_type)) return 0;
    int list = f->token_index->entries[number].list;
    if (list < 0 || list >= f->list_count) return 0;
    switch (f->object_lists[list].kind) {
    case UndeclUndef: case StrCnstObjLst: case NumCnstObjLst: case DummyObjLst: case GloblObjLst:
    case LocalObjLst: case FunLclLst:
        return 1;
    case ComponntLst:
        return (r->flags & TKF_OWNER_LINK) == 0 ? 1 : 0;
    default:
        return 0;
    }
}

void pos_summarise_operator_counts(FileRecord* f, const std::int32_t* counters, int count, OperatorSummary* s) {
    for (int i = 0; i < count; ++i) {
        if (counters[i] > 0) {
            ++s->distinct_operators;
            s->operator_occurrences += counters[i];
        }
    }
    if (f == nullptr || f->token_index == nullptr) return;
    for (int n = 1; n < f->token_index->count; ++n) {
        TokenRecord* r = tkn_get_record(f, n);
        if (r == nullptr || (r->flags & (TKF_STALE | TKF_DELETED))) continue;
        if (r->use_count <= 0 || !pred_token_counts_as_operand(f, n)) continue;
        ++s->distinct_operands;
        s->operand_occurrences += r->use_count;
    }
}

void pos_count_operators(OperatorSummary* summary) {
    *summary = OperatorSummary{};
    FileRecord* f = g_current_file;
    if (f == nullptr || (f->state & 0x6)) return;
    std::int32_t counters[OPC_COUNTERS] = {};
    std::vector<DbqStatementTokens> statements;
    if (!dbq_statement_tokens(&statements)) return;
    for (const DbqStatementTokens& st : statements) {
        if (!pos_is_counted_statement(st.cursor.kind)) continue;
        for (const DbqToken& t : st.tokens)
            if (pos_is_counted_operator(t.code)) ++counters[t.code - TK_FIRST_OPERATOR];
    }
    pos_summarise_operator_counts(f, counters, OPC_COUNTERS, summary);
}
