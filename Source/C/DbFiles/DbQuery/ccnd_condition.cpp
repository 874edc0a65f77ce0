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

bool same_keyword(int a, int b) { return keyword_of(a) != 0 && keyword_of(a) == keyword_of(b); }

// How many statements with the same keyword precede the cursor's on its line.
int keyword_rank(const LtCursor* c) {
    LtCursor w = g_empty_lt_cursor;
    w.line = c->line > 0 ? c->line - 1 : 0;
    lt_cursor_set_bof(&w);
    int rank = 0;
    for (int guard = 0; guard < 1000000; ++guard) {
        lt_cursor_next_entity(&w);
        if (w.kind == SE_EOF || w.line > c->line) break;
        if (w.line < c->line) continue;
        if (w.ordinal >= c->ordinal) break;
        if (same_keyword(w.kind, c->kind)) ++rank;
    }
    return rank;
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

// Reads the head of the rank-th statement with `keyword` in the tokens: the
// condition's tokens, or `missing` for an empty for condition.
bool condition_tokens(const std::vector<DbqToken>& toks, int keyword, int rank, bool is_for,
                      std::vector<DbqToken>* cond, bool* missing) {
    *missing = false;
    std::size_t i = 0;
    int seen = -1;
    for (; i < toks.size(); ++i)
        if (toks[i].code == keyword && ++seen == rank) break;
    if (i >= toks.size() || i + 1 >= toks.size() || toks[i + 1].code != L_PAR) return false;
    int depth = 0, section = 0;
    for (std::size_t k = i + 1; k < toks.size(); ++k) {
        int code = toks[k].code;
        if (code == L_PAR) {
            if (depth++ == 0) continue;
        } else if (code == R_PAR) {
            if (--depth == 0) {
                if (is_for) *missing = section == 2 && cond->empty();
                return !is_for || section == 2;
            }
        } else if (is_for && depth == 1 && code == SEMI_COL) {
            ++section;
            continue;
        }
        if (!is_for || section == 1) cond->push_back(toks[k]);
    }
    return false;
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
    const LineArray* lines = dbq_file_lines(f);
    int keyword = c != nullptr ? keyword_of(c->kind) : 0;
    if (keyword != 0 && lines != nullptr && c->line >= 0 && c->line < lines->count) {
        int last = c->last_line < c->line ? c->line : c->last_line;
        if (last >= lines->count) last = lines->count - 1;
        std::vector<DbqToken> toks, cond;
        bool missing = false;
        if (dbq_lex_lines(lines, c->line, last, false, &toks) &&
            condition_tokens(toks, keyword, keyword_rank(c), c->kind == LT_FOR_STMT, &cond, &missing)) {
            std::vector<int> codes;
            for (const DbqToken& t : cond) codes.push_back(t.code);
            *node_kind = missing ? 0 : ccnd_condition_node_kind(codes.data(), static_cast<int>(codes.size()));
            bool constant = !cond.empty() || missing;
            g_cexp_terminal_of = cexp_operator_terminal;
            cexp_queue_reset();
            if (missing) constant = cexp_queue_token(1.0, 0, 0);
            for (const DbqToken& t : cond) {
                if (!constant) break;
                if (is_constant(t.code))
                    constant = cexp_queue_token(constant_value(t), 0, 0);
                else if (t.code >= TK_FIRST_OPERATOR && t.code <= TK_LAST_OPERATOR)
                    constant = cexp_queue_token(0.0, t.code, 1);
                else
                    constant = false;  // an identifier, a keyword or a string
            }
            double result = 0;
            if (constant && g_cexp_queue_count > 0 && cexp_parse(&result) == 0) {
                if (result > 2147483647.0) result = 2147483647.0;
                if (result < -2147483648.0) result = -2147483648.0;
                *value = static_cast<std::int32_t>(result);
                answer = 1;
            }
            cexp_queue_reset();
        }
    }
    err_reset();
    trc_pop();
    return answer;
}
