#include "ccnd_condition.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dbq_common.h"
#include "err_record.h"
#include "eval_cexp.h"
#include "lt_navigation.h"
#include "pdrv_condition.h"
#include "trace_stack.h"

namespace {

int keyword_of(int kind) {
    switch (kind) {
    case LT_IF_STMT: return KY_IF;
    case LT_WHILE_STMT:
    case LT_WHILE_OF_DO_WHILE: return KY_WHILE;
    case LT_FOR_STMT: return KY_FOR;
    default: return 0;
    }
}

int precedence(int code) {
    switch (code) {
    case COMMA: return 1;
    case QUESTN_MARK: return 3;
    case LOGI_OR: return 4;
    case LOGI_AND: return 5;
    case BTW_OR: return 6;
    case BTW_XOR: return 7;
    case AMPER: return 8;
    case EQLITY: case UN_EQUAL: return 9;
    case LSS_THN: case GRT_THN: case L_OR_E: case GR_OR_E: return 10;
    case LF_SH: case RT_SH: return 11;
    case PLUS: case MINUS: return 12;
    case ASTER: case DIVISION: case MODULUS: return 13;
    default: return 0;
    }
}

int node_of_operator(int code) {
    switch (code) {
    case COMMA: return EXPR_LIST;
    case QUESTN_MARK: return COND_EXPR;
    case LOGI_OR: return LOG_OR;
    case LOGI_AND: return LOG_AND;
    case BTW_OR: return OR_OPER;
    case BTW_XOR: return XOR_OPER;
    case AMPER: return AND_OPER;
    case EQLITY: return EQUAL;
    case UN_EQUAL: return NEQUAL;
    case LSS_THN: return LESS;
    case GRT_THN: return GTR;
    case L_OR_E: return LESS_EQ;
    case GR_OR_E: return GTR_EQ;
    case LF_SH: return LSHIFT;
    case RT_SH: return RSHIFT;
    case PLUS: return ADD;
    case MINUS: return SUB;
    case ASTER: return MPY;
    case DIVISION: return DIV_OP;
    case MODULUS: return MOD_OP;
    default: return 0;
    }
}

bool is_operand_code(int code) {
    return code == IDFR || (code >= STRING && code <= ENUM_CONST) || code == R_PAR || code == R_BRKT;
}

bool is_constant(int code) { return code == CHAR_CONST || (code >= INT_CONST && code <= FLOAT_CONST_L_D); }

double constant_value(const DbqToken& t) {
    if (t.code >= FLOAT_CONST && t.code <= FLOAT_CONST_L_D) {
        std::string s(t.text.begin(), t.text.end());
        return std::strtod(s.c_str(), nullptr);
    }
    std::u16string z = t.text;
    return cexp_literal_value(z.c_str());
}

}  // namespace

std::int32_t ccnd_condition_node_kind(const int* codes, int count) {
    if (count <= 0) return 0;
    int depth = 0, best = 0, best_prec = 100;
    for (int i = 0; i < count; ++i) {
        int code = codes[i];
        if (code == L_PAR || code == L_BRKT) { ++depth; continue; }
        if (code == R_PAR || code == R_BRKT) { --depth; continue; }
        if (depth != 0) continue;
        int p = precedence(code);
        if (p == 0) continue;
        if (i == 0 || !is_operand_code(codes[i - 1])) continue;  // a unary use
        // the lowest precedence wins; among equals the rightmost (left-assoc.)
        if (p < best_prec || (p == best_prec && p != 3)) {
            best_prec = p;
            best = code;
        }
    }
    if (best != 0) return node_of_operator(best);
    if (codes[0] == LOGI_NEG || codes[0] == MINUS || codes[0] == PLUS || codes[0] == ONES_COMPL ||
        codes[0] == ASTER || codes[0] == AMPER)
        return LOGI_NEG;
    return P_EXPR;
}

std::uint16_t par_parse_cursor_range(const LtCursor* c, std::int32_t* value, std::int32_t* node_kind) {
    trc_push(0x3128, __LINE__, 1);
    std::uint16_t answer = 0;
    std::int32_t local_value = 0, local_node = 0;
    if (value == nullptr) value = &local_value;
    if (node_kind == nullptr) node_kind = &local_node;
    *node_kind = 0;
    FileRecord* f = g_current_file;
    if (c != nullptr && keyword_of(c->kind) != 0 && f != nullptr && c->line >= 0 &&
        pdrv_parse_condition_range(f, c) == 1 && g_cursor_captured) {
        *node_kind = g_cursor_captured_kind;
        const std::vector<PdrvConditionToken>& cond = pdrv_condition_tokens();
        bool constant = !cond.empty();
        g_cexp_terminal_of = cexp_operator_terminal;
        cexp_queue_reset();
        for (const PdrvConditionToken& t : cond) {
            if (!constant) break;
            if (is_constant(t.code))
                constant = cexp_queue_token(constant_value({t.code, t.text, 0}), 0, 0);
            else if (t.code >= TK_FIRST_OPERATOR && t.code <= TK_LAST_OPERATOR)
                constant = cexp_queue_token(0.0, t.code, 1);
            else
                constant = false;  // a keyword or a string
        }
        double result = 0;
        if (constant && g_cexp_queue_count > 0 && cexp_parse(&result) == 0) {
            if (result > 2147483647.0) result = 2147483647.0;
            if (result < -2147483648.0) result = -2147483648.0;
            *value = static_cast<std::int32_t>(result);
            answer = 1;
        }
        cexp_queue_reset();
        pdrv_condition_tokens().clear();
    }
    g_cursor_range_mode = 0;
    err_reset();
    trc_pop();
    return answer;
}
