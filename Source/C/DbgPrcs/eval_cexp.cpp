// The constant-expression evaluator. The parser is written as recursive
// descent over the C conditional-expression grammar; it counts the entries an
// LR parser of that grammar would hold on its state stack (one per shifted
// symbol or reduced nonterminal, the start state first), so that the nesting
// limit of 150 entries is met exactly where the table-driven form meets it.
#include "eval_cexp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <charconv>
#include <string>

#include "c_literals.h"
#include "dbm_records.h"
#include "tkn_access.h"
#include "db_enums.h"
#include "err_record.h"
#include "expr_pool.h"
#include "ptkn_arrays.h"

CexpEntry* g_cexp_queue = nullptr;
std::int32_t g_cexp_queue_count = 0;
std::int32_t g_cexp_queue_capacity = 0;
std::int32_t g_cexp_queue_pos = 0;
std::int32_t (*g_cexp_terminal_of)(std::int32_t) = cexp_operator_terminal;
std::uint8_t g_cexp_int_mode = 0;

namespace {

bool queue_grow() {
    std::int32_t cap = g_cexp_queue_capacity + CEXP_QUEUE_STEP;
    void* p = std::realloc(g_cexp_queue, sizeof(CexpEntry) * static_cast<std::size_t>(cap));
    if (!p) return false;
    g_cexp_queue = static_cast<CexpEntry*>(p);
    std::memset(g_cexp_queue + g_cexp_queue_capacity, 0, sizeof(CexpEntry) * CEXP_QUEUE_STEP);
    g_cexp_queue_capacity = cap;
    return true;
}

}  // namespace

bool cexp_queue_token(double value, std::int32_t code, std::int16_t kind) {
    if (g_cexp_queue_count >= g_cexp_queue_capacity && !queue_grow()) return false;
    CexpEntry& e = g_cexp_queue[g_cexp_queue_count++];
    e.kind = kind;
    if (kind == 1)
        e.code = code;
    else
        e.value = value;
    return true;
}

bool cexp_queue_init() {
    void* p = std::calloc(CEXP_QUEUE_STEP, sizeof(CexpEntry));
    if (!p) return false;
    std::free(g_cexp_queue);
    g_cexp_queue = static_cast<CexpEntry*>(p);
    g_cexp_queue_capacity = CEXP_QUEUE_STEP;
    g_cexp_queue_count = 0;
    g_cexp_queue_pos = 0;
    return true;
}

void cexp_queue_reset() {
    g_cexp_queue_count = 0;
    g_cexp_queue_pos = 0;
}

void cexp_queue_free() {
    std::free(g_cexp_queue);
    g_cexp_queue = nullptr;
    g_cexp_queue_count = g_cexp_queue_capacity = g_cexp_queue_pos = 0;
}

std::int32_t cexp_operator_terminal(std::int32_t code) {
    switch (code) {
    case LOGI_NEG: return '!';
    case MODULUS: return '%';
    case AMPER: return '&';
    case L_PAR: return '(';
    case R_PAR: return ')';
    case ASTER: return '*';
    case PLUS: return '+';
    case MINUS: return '-';
    case DIVISION: return '/';
    case COLON: return ':';
    case L_ANG_BRKT: return '<';
    case R_ANG_BRKT: return '>';
    case QUESTN_MARK: return '?';
    case BTW_XOR: return '^';
    case BTW_OR: return '|';
    case ONES_COMPL: return '~';
    case UN_EQUAL: return CEXP_T_NE;
    case LOGI_AND: return CEXP_T_AND;
    case LF_SH: return CEXP_T_LSHIFT;
    case L_OR_E: return CEXP_T_LE;
    case EQLITY: return CEXP_T_EQ;
    case GR_OR_E: return CEXP_T_GE;
    case RT_SH: return CEXP_T_RSHIFT;
    case LOGI_OR: return CEXP_T_OR;
    default: return CEXP_T_ERROR;
    }
}

std::int32_t cexp_int32(double v) {
    if (!std::isfinite(v)) return 0;
    double t = std::trunc(v);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

namespace {

// The shift count: the low five bits of the right operand (a count of 32 or
// more, or a negative one, never reaches the machine shift).
unsigned shift_count(double r) { return static_cast<std::uint32_t>(cexp_int32(r)) & 31u; }

double shift_left(double l, double r) {
    std::uint32_t v = static_cast<std::uint32_t>(cexp_int32(l)) << shift_count(r);
    return static_cast<double>(static_cast<std::int32_t>(v));
}

double shift_right(double l, double r) {
    return static_cast<double>(cexp_int32(l) >> shift_count(r));  // sign-filling
}

double multiply(double l, double r) {
    if (!g_cexp_int_mode) return l * r;
    std::uint32_t p = static_cast<std::uint32_t>(cexp_int32(l)) * static_cast<std::uint32_t>(cexp_int32(r));
    return static_cast<double>(static_cast<std::int32_t>(p));
}

double divide(double l, double r) {
    if (!g_cexp_int_mode) return r == 0.0 ? 0.0 : l / r;
    std::int64_t d = cexp_int32(r);
    if (d == 0) return 0.0;
    return static_cast<double>(static_cast<std::int64_t>(cexp_int32(l)) / d);
}

double remainder_of(double l, double r) {
    if (r == 0.0 || !std::isfinite(l) || !std::isfinite(r)) return 0.0;
    return std::fmod(l, r);
}

// Result codes of the descent.
enum Outcome { OK = 0, SYNTAX = -1, OVERFLOW_ = 1 };

class Parser {
public:
    std::int32_t run(double* result) {
        lookahead_ = -1;
        height_ = 0;
        if (!push()) return OVERFLOW_;  // the start state
        double v = 0;
        Outcome o = conditional(height_, &v);
        if (o != OK) return o;
        // `start: expression`, then the accepting state reads the end.
        if (peek() != CEXP_T_END) return SYNTAX;
        *result = v;
        return OK;
    }

private:
    int lookahead_;
    CexpEntry work_{};
    int height_;

    int peek() {
        if (lookahead_ >= 0) return lookahead_;
        if (g_cexp_queue_pos >= g_cexp_queue_count) {
            lookahead_ = CEXP_T_END;
            return lookahead_;
        }
        CexpEntry& e = g_cexp_queue[g_cexp_queue_pos++];
        if (e.kind == 1) {
            e.code = g_cexp_terminal_of ? g_cexp_terminal_of(e.code) : CEXP_T_ERROR;
            lookahead_ = e.code;
        } else {
            work_.value = e.value;
            work_.kind = 0;
            lookahead_ = CEXP_T_VALUE;
        }
        return lookahead_;
    }

    bool push() { return ++height_ <= CEXP_STACK_LIMIT; }
    // Shifts the lookahead at stack height h (h entries below it).
    Outcome shift(int h) {
        height_ = h;
        lookahead_ = -1;
        return push() ? OK : OVERFLOW_;
    }

    // Each nonterminal starts at stack height h and, when it returns OK,
    // occupies the single entry h + 1.
    Outcome conditional(int h, double* out) {
        double c = 0;
        Outcome o = logical_or(h, &c);
        if (o != OK) return o;
        if (peek() != '?') return OK_set(h, out, c);
        if ((o = shift(h + 1)) != OK) return o;
        double a = 0, b = 0;
        if ((o = conditional(h + 2, &a)) != OK) return o;  // expression
        if (peek() != ':') return SYNTAX;
        if ((o = shift(h + 3)) != OK) return o;
        if ((o = conditional(h + 4, &b)) != OK) return o;
        return OK_set(h, out, c != 0.0 ? a : b);
    }

    Outcome OK_set(int h, double* out, double v) {
        height_ = h + 1;
        *out = v;
        return OK;
    }

    using Level = Outcome (Parser::*)(int, double*);

    // One left-associative binary level.
    template <typename Match, typename Apply>
    Outcome binary(int h, double* out, Level next, Match match, Apply apply) {
        double l = 0;
        Outcome o = (this->*next)(h, &l);
        if (o != OK) return o;
        for (;;) {
            int t = peek();
            if (!match(t)) break;
            if ((o = shift(h + 1)) != OK) return o;
            double r = 0;
            if ((o = (this->*next)(h + 2, &r)) != OK) return o;
            l = apply(t, l, r);
            height_ = h + 1;
        }
        return OK_set(h, out, l);
    }

    Outcome logical_or(int h, double* out) {
        return binary(h, out, &Parser::logical_and, [](int t) { return t == CEXP_T_OR; },
                      [](int, double l, double r) { return (l != 0.0 || r != 0.0) ? 1.0 : 0.0; });
    }
    Outcome logical_and(int h, double* out) {
        return binary(h, out, &Parser::inclusive_or, [](int t) { return t == CEXP_T_AND; },
                      [](int, double l, double r) { return (l != 0.0 && r != 0.0) ? 1.0 : 0.0; });
    }
    Outcome inclusive_or(int h, double* out) {
        return binary(h, out, &Parser::exclusive_or, [](int t) { return t == '|'; },
                      [](int, double l, double r) { return static_cast<double>(cexp_int32(l) | cexp_int32(r)); });
    }
    Outcome exclusive_or(int h, double* out) {
        return binary(h, out, &Parser::and_expression, [](int t) { return t == '^'; },
                      [](int, double l, double r) { return static_cast<double>(cexp_int32(l) ^ cexp_int32(r)); });
    }
    Outcome and_expression(int h, double* out) {
        return binary(h, out, &Parser::equality, [](int t) { return t == '&'; },
                      [](int, double l, double r) { return static_cast<double>(cexp_int32(l) & cexp_int32(r)); });
    }
    Outcome equality(int h, double* out) {
        return binary(h, out, &Parser::relational, [](int t) { return t == CEXP_T_EQ || t == CEXP_T_NE; },
                      [](int t, double l, double r) { return ((l == r) == (t == CEXP_T_EQ)) ? 1.0 : 0.0; });
    }
    Outcome relational(int h, double* out) {
        return binary(h, out, &Parser::shift_level,
                      [](int t) { return t == '<' || t == '>' || t == CEXP_T_LE || t == CEXP_T_GE; },
                      [](int t, double l, double r) {
                          bool b = t == '<' ? l < r : t == '>' ? l > r : t == CEXP_T_LE ? l <= r : l >= r;
                          return b ? 1.0 : 0.0;
                      });
    }
    Outcome shift_level(int h, double* out) {
        return binary(h, out, &Parser::additive, [](int t) { return t == CEXP_T_LSHIFT || t == CEXP_T_RSHIFT; },
                      [](int t, double l, double r) { return t == CEXP_T_LSHIFT ? shift_left(l, r) : shift_right(l, r); });
    }
    Outcome additive(int h, double* out) {
        return binary(h, out, &Parser::multiplicative, [](int t) { return t == '+' || t == '-'; },
                      [](int t, double l, double r) { return t == '+' ? l + r : l - r; });
    }
    Outcome multiplicative(int h, double* out) {
        return binary(h, out, &Parser::unary, [](int t) { return t == '*' || t == '/' || t == '%'; },
                      [](int t, double l, double r) {
                          return t == '*' ? multiply(l, r) : t == '/' ? divide(l, r) : remainder_of(l, r);
                      });
    }

    // unary: primary | unary_operator unary
    Outcome unary(int h, double* out) {
        int t = peek();
        if (t == '+' || t == '-' || t == '!' || t == '~') {
            Outcome o = shift(h);  // reduced to unary_operator in place
            if (o != OK) return o;
            double v = 0;
            if ((o = unary(h + 1, &v)) != OK) return o;
            switch (t) {
            case '-': v = -v; break;
            case '!': v = v == 0.0 ? 1.0 : 0.0; break;
            case '~': v = static_cast<double>(~cexp_int32(v)); break;
            default: break;
            }
            return OK_set(h, out, v);
        }
        return primary(h, out);
    }

    Outcome primary(int h, double* out) {
        int t = peek();
        if (t == CEXP_T_VALUE) {
            double v = work_.value;
            Outcome o = shift(h);
            if (o != OK) return o;
            return OK_set(h, out, v);
        }
        if (t != '(') return SYNTAX;
        Outcome o = shift(h);
        if (o != OK) return o;
        double v = 0;
        if ((o = conditional(h + 1, &v)) != OK) return o;
        if (peek() != ')') return SYNTAX;
        if ((o = shift(h + 2)) != OK) return o;
        return OK_set(h, out, v);
    }
};

}  // namespace

std::int32_t cexp_parse(double* result) {
    Parser p;
    double v = 0;
    std::int32_t r = p.run(&v);
    if (r == 0 && result) *result = v;
    return r;
}

double cexp_literal_value(const WCHAR* text) {
    if (!text) return 0;
    if (text[0] == u'L' && text[1] == u'\'') ++text;
    if (numlit_classify(text, nullptr) == -1 && text[0] == u'\'' && text[1] == u'\\' && text[2] && text[3] == u'\'' &&
        text[4] == 0) {
        switch (text[2]) {
        case u'n': return 10;
        case u't': return 9;
        case u'r': return 13;
        case u'a': return 7;
        case u'b': return 8;
        case u'f': return 12;
        case u'v': return 11;
        case u'e': return 27;
        default:
            if (text[2] >= u'0' && text[2] <= u'7') return text[2] - u'0';
            return 0;
        }
    }
    return numlit_float_value(text);
}

bool cexp_eval_parser_tokens(const ExprNode* node, double* result) {
    *result = 0;
    if (!node) return false;
    cexp_queue_reset();
    g_cexp_terminal_of = cexp_operator_terminal;
    for (std::int32_t i = node->first_own; i <= node->last_own; ++i) {
        if (i < 0 || i >= g_parser_token_count) return false;
        const ParserToken* t = ptkn_at(i);
        if (t->marker >= 249 && t->marker <= 254) continue;
        int code = t->code;
        if (code >= CD_UNDEF && code <= KY_WHILE) return false;
        if (code == IDFR) return false;
        if (code >= LOGI_NEG && code <= RT_SH_ASGN) {
            if (!cexp_queue_token(0, code, 1)) return false;
        } else if (code >= INT_CONST && code <= FLOAT_CONST_L_D) {
            if (!cexp_queue_token(cexp_literal_value(t->text), 0, 0)) return false;
        }
    }
    if (cexp_parse(result) == -1) {
        err_reset();
        g_error_in_id = 0;
        return false;
    }
    return true;
}

bool cexp_queue_use_run(FileRecord* file, std::int32_t first) {
    if (!cexp_queue_init()) return false;
    if (file == nullptr || file->ref_store == nullptr || file->ref_store->uses == nullptr) return false;
    const UseTable* u = file->ref_store->uses;
    if (first < 0) return false;
    for (std::int32_t i = first; i < u->count; ++i) {
        const UseEntry& e = u->entries[i];
        bool ok;
        if (e.kind & 0x4) {
            ok = cexp_queue_token(0, e.value & 0xFFFF, 1);
        } else {
            const TokenRecord* t = tkn_get_record(file, e.value);
            if (t == nullptr || (t->data_type != DT_INT_CONST && t->data_type != DT_FLOAT_CONST) || t->name == nullptr)
                return false;
            std::string text;
            for (const WCHAR* p = t->name; *p && *p < 128; ++p) text += static_cast<char>(*p);
            double v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            ok = cexp_queue_token(v, 0, 0);
        }
        if (!ok) return false;
        if (i + 1 >= u->count || (u->entries[i + 1].kind & 0x2)) break;
    }
    return true;
}
