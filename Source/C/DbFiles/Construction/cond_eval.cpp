#include "cond_eval.h"

#include <cstring>
#include <initializer_list>

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "eval_cexp.h"

MacroTokenList* g_condition_list = nullptr;
std::int32_t g_condition_pos = -1;
std::int32_t g_condition_values[COND_STACK];
std::uint16_t g_condition_undefined[COND_STACK];
std::int32_t g_condition_top = -1;
std::uint16_t g_condition_failed = 0;
std::uint16_t g_condition_taken = 0;
std::uint32_t g_directive_line_flags = 0;

namespace {

bool is_name_code(int code) { return code == IDFR || (code >= CD_UNDEF && code <= KY_WHILE); }

bool text_is(const TokenRecord& t, const char16_t* s) { return t.name != nullptr && db_wcscmp(t.name, s) == 0; }

bool append_const(MacroTokenList* l, const char16_t* text, bool undefined) {
    if (!mx_list_append(l, INT_CONST, text, 0)) return false;
    if (undefined) l->tokens[l->count - 1].attributes = COND_UNDEFINED;
    return true;
}

}  // namespace

int ppd_is_defined_name(const TokenRecord* token) {
    g_condition_taken = 0;
    if (token == nullptr || token->name == nullptr) return 0;
    MxDefinition d;
    return mx_lookup_definition(token->name, &d) ? 1 : 0;
}

void ppd_clear_condition_taken() { g_condition_taken = 0; }

bool ppd_build_condition_list(const TokenRecord* tokens, std::int32_t count) {
    std::uint16_t saved_taken = g_condition_taken;
    mx_list_free(g_condition_list);
    g_condition_list = mx_list_new(count);
    bool ok = g_condition_list != nullptr;
    MacroTokenList* l = g_condition_list;
    for (std::int32_t i = 1; ok && i < count; ++i) {
        const TokenRecord& t = tokens[i];
        if (is_name_code(t.data_type) && text_is(t, u"defined")) {
            std::int32_t n = i + 1;
            bool paren = n < count && tokens[n].data_type == L_PAR;
            std::int32_t name = paren ? n + 1 : n;
            if (name >= count || !is_name_code(tokens[name].data_type)) continue;  // "defined" dropped
            ok = append_const(l, ppd_is_defined_name(&tokens[name]) ? u"1" : u"0",
                              !ppd_is_defined_name(&tokens[name]));
            if (paren) {
                if (name + 1 >= count || tokens[name + 1].data_type != R_PAR) {
                    g_directive_line_flags |= DLF_DEFINED_UNCLOSED;
                    break;
                }
                i = name + 1;
            } else {
                i = name;
            }
            continue;
        }
        if (is_name_code(t.data_type)) {
            if (!ppd_is_defined_name(&t)) {
                ok = append_const(l, u"0", true);
                continue;
            }
            MacroTokenList* one = mx_list_new(1);
            ok = one != nullptr && mx_list_append(one, t.data_type, t.name, 0) && mx_expand_list(one, 0);
            if (ok && one->count == 0) ok = append_const(l, u"1", true);
            for (std::int32_t k = 0; ok && one && k < one->count; ++k) {
                const TokenRecord& e = one->tokens[k];
                ok = is_name_code(e.data_type) ? append_const(l, u"0", true)
                                               : mx_list_append(l, e.data_type, e.name, 0);
            }
            mx_list_free(one);
            continue;
        }
        ok = mx_list_append(l, t.data_type, t.name, 0);
        if (ok) l->tokens[l->count - 1].attributes = t.attributes;
    }
    g_condition_taken = saved_taken;
    if (!ok) {
        mx_list_free(g_condition_list);
        g_condition_list = nullptr;
    }
    return ok;
}

bool ppd_copy_condition_list(const MacroTokenList* list) {
    mx_list_free(g_condition_list);
    g_condition_list = mx_list_new(list ? list->count : 0);
    if (g_condition_list == nullptr) return false;
    for (std::int32_t i = 0; list && i < list->count; ++i) {
        const TokenRecord& t = list->tokens[i];
        if (!mx_list_append(g_condition_list, t.data_type, t.name, 0)) {
            mx_list_free(g_condition_list);
            g_condition_list = nullptr;
            return false;
        }
        g_condition_list->tokens[i].attributes = t.attributes;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The evaluator
// ---------------------------------------------------------------------------

namespace {

int next_code() {
    std::int32_t n = g_condition_pos + 1;
    if (g_condition_list == nullptr || n >= g_condition_list->count) return -1;
    return g_condition_list->tokens[n].data_type;
}

void consume() { ++g_condition_pos; }

bool fail() {
    g_condition_failed = 1;
    return false;
}

bool push(std::int32_t v, bool undefined) {
    if (g_condition_top + 1 >= COND_STACK) return fail();
    ++g_condition_top;
    g_condition_values[g_condition_top] = v;
    g_condition_undefined[g_condition_top] = undefined ? 1 : 0;
    return true;
}

std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::int32_t apply(int op, std::int32_t l, std::int32_t r) {
    unsigned count = static_cast<std::uint32_t>(r) & 31u;
    switch (op) {
    case LOGI_OR: return (l != 0 || r != 0) ? 1 : 0;
    case LOGI_AND: return (l != 0 && r != 0) ? 1 : 0;
    case BTW_OR: return l | r;
    case BTW_XOR: return l ^ r;
    case AMPER: return l & r;
    case EQLITY: return l == r ? 1 : 0;
    case UN_EQUAL: return l != r ? 1 : 0;
    case L_ANG_BRKT: return l < r ? 1 : 0;
    case R_ANG_BRKT: return l > r ? 1 : 0;
    case L_OR_E: return l <= r ? 1 : 0;
    case GR_OR_E: return l >= r ? 1 : 0;
    case LF_SH: return wrap(static_cast<std::int64_t>(static_cast<std::uint32_t>(l) << count));
    case RT_SH: return l >> count;
    case PLUS: return wrap(static_cast<std::int64_t>(l) + r);
    case MINUS: return wrap(static_cast<std::int64_t>(l) - r);
    case ASTER: return wrap(static_cast<std::int64_t>(l) * r);
    case DIVISION: return r == 0 ? 0 : wrap(static_cast<std::int64_t>(l) / r);
    case MODULUS: return r == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(l) % r);
    default: return 0;
    }
}

// Combines the two top entries with `op`.
void combine(int op) {
    std::int32_t r = g_condition_values[g_condition_top];
    bool ru = g_condition_undefined[g_condition_top] != 0;
    --g_condition_top;
    std::int32_t& l = g_condition_values[g_condition_top];
    std::uint16_t& lu = g_condition_undefined[g_condition_top];
    if (lu && ru) {
        l = 1;
    } else if (lu) {
        l = r;
    } else if (ru) {
        lu = 1;
    } else {
        l = apply(op, l, r);
    }
}

bool cond_conditional(bool skip);

// Nesting of parentheses, prefix operators and conditional operators; a
// deeper expression fails instead of exhausting the stack.
constexpr int kCondMaxNesting = 256;
int s_nesting = 0;

struct NestingGuard {
    bool ok;
    NestingGuard() : ok(++s_nesting <= kCondMaxNesting) {}
    ~NestingGuard() { --s_nesting; }
};

bool cond_primary(bool skip) {
    int c = next_code();
    if (c == L_PAR) {
        consume();
        NestingGuard guard;
        if (!guard.ok) return fail();
        if (!cond_conditional(skip)) return false;
        if (next_code() != R_PAR) return fail();
        consume();
        return true;
    }
    if (c >= CHAR_CONST && c <= INT_CONST_L_U) {
        consume();
        if (skip) return true;
        const TokenRecord& t = g_condition_list->tokens[g_condition_pos];
        double v = cexp_literal_value(t.name);
        return push(cexp_int32(v), (t.attributes & COND_UNDEFINED) != 0);
    }
    return fail();
}

bool cond_unary(bool skip) {
    int c = next_code();
    if (c == PLUS || c == MINUS || c == LOGI_NEG || c == ONES_COMPL) {
        consume();
        NestingGuard guard;
        if (!guard.ok) return fail();
        if (!cond_unary(skip)) return false;
        if (skip) return true;
        std::int32_t& v = g_condition_values[g_condition_top];
        if (c == MINUS) v = wrap(-static_cast<std::int64_t>(v));
        if (c == LOGI_NEG) v = v == 0 ? 1 : 0;
        if (c == ONES_COMPL) v = ~v;
        return true;
    }
    return cond_primary(skip);
}

using Level = bool (*)(bool);

bool binary(bool skip, Level next, std::initializer_list<int> ops) {
    if (!next(skip)) return false;
    for (;;) {
        int c = next_code();
        bool match = false;
        for (int o : ops) match = match || o == c;
        if (!match) return true;
        consume();
        if (next_code() < 0) return fail();
        if (!next(skip)) return false;
        if (!skip) combine(c);
    }
}

bool cond_multiplicative(bool s) { return binary(s, cond_unary, {ASTER, DIVISION, MODULUS}); }
bool cond_additive(bool s) { return binary(s, cond_multiplicative, {PLUS, MINUS}); }
bool cond_shift(bool s) { return binary(s, cond_additive, {LF_SH, RT_SH}); }
bool cond_relational(bool s) { return binary(s, cond_shift, {L_ANG_BRKT, R_ANG_BRKT, L_OR_E, GR_OR_E}); }
bool cond_equality(bool s) { return binary(s, cond_relational, {EQLITY, UN_EQUAL}); }
bool cond_bitand(bool s) { return binary(s, cond_equality, {AMPER}); }
bool cond_bitxor(bool s) { return binary(s, cond_bitand, {BTW_XOR}); }
bool cond_bitor(bool s) { return binary(s, cond_bitxor, {BTW_OR}); }

// `&&` and `||`: once the left value decides, the rest is parsed but not
// computed; a decided or combined value reads 1 or 0.
bool logical(bool skip, Level next, int op) {
    if (!next(skip)) return false;
    bool any = false;
    while (next_code() == op) {
        consume();
        if (next_code() < 0) return fail();
        bool decided = !skip && ((op == LOGI_OR) == (g_condition_values[g_condition_top] != 0));
        if (!skip && !decided) {
            if (!next(false)) return false;
            combine(op);
        } else {
            if (!next(true)) return false;
        }
        any = true;
        if (decided) skip = true;
    }
    if (any && g_condition_top >= 0 && !g_condition_undefined[g_condition_top])
        g_condition_values[g_condition_top] = g_condition_values[g_condition_top] != 0 ? 1 : 0;
    return true;
}

bool cond_and(bool s) { return logical(s, cond_bitor, LOGI_AND); }
bool cond_or(bool s) { return logical(s, cond_and, LOGI_OR); }

// `c ? a : b`; the branch that is not taken is parsed without computing.
bool cond_conditional(bool skip) {
    if (!cond_or(skip)) return false;
    if (next_code() != QUESTN_MARK) return true;
    consume();
    NestingGuard guard;
    if (!guard.ok) return fail();
    bool known = !skip && !g_condition_undefined[g_condition_top];
    bool take_first = known && g_condition_values[g_condition_top] != 0;
    bool c_undefined = !skip && g_condition_undefined[g_condition_top];
    if (!skip) --g_condition_top;  // the condition's value is used up
    bool skip_a = skip || (known && !take_first);
    bool skip_b = skip || (known && take_first);
    if (!cond_conditional(skip_a)) return false;
    if (next_code() != COLON) return fail();
    consume();
    if (!cond_conditional(skip_b)) return false;
    if (c_undefined) {
        // Both branches were computed; an undefined condition decides nothing.
        --g_condition_top;
        g_condition_undefined[g_condition_top] = 1;
    }
    return true;
}

}  // namespace

std::int32_t ppd_eval_condition_list() {
    s_nesting = 0;
    g_condition_pos = -1;
    g_condition_failed = 0;
    g_condition_top = -1;
    bool ok = g_condition_list != nullptr && cond_conditional(false);
    if (ok && next_code() >= 0) ok = fail();
    std::int32_t v = 0;
    if (ok && g_condition_top >= 0) v = g_condition_values[g_condition_top];
    if (!ok) g_condition_failed = 1;
    g_condition_top = -1;
    mx_list_free(g_condition_list);
    g_condition_list = nullptr;
    return ok ? v : 0;
}

bool ppd_flowchart_condition(const TokenRecord* tokens, std::int32_t count, bool* ok) {
    *ok = false;
    if (tokens == nullptr || count < 1) return false;
    int word = tokens[0].data_type;
    if (word == CD_IFDEF || word == CD_IFNDEF) {
        // Whether the name is defined, whatever its definition's value.
        if (count != 2 || !is_name_code(tokens[1].data_type)) return false;
        *ok = true;
        bool d = ppd_is_defined_name(&tokens[1]) != 0;
        return word == CD_IFDEF ? d : !d;
    }
    if (!ppd_build_condition_list(tokens, count)) {
        err_reset();
        return false;
    }
    std::int32_t v = ppd_eval_condition_list();
    if (g_condition_failed) return false;
    *ok = true;
    return v != 0;
}

// ---------------------------------------------------------------------------
// The queue of the table-driven evaluator
// ---------------------------------------------------------------------------

int ppd_eval_condition(const TokenRecord* tokens, std::int32_t count) {
    cexp_queue_reset();
    g_cexp_terminal_of = cexp_operator_terminal;
    MacroTokenList* work = mx_list_new(count);
    if (work == nullptr) return 0;
    bool ok = true;
    for (std::int32_t i = 0; ok && i < count; ++i) {
        const TokenRecord& t = tokens[i];
        if (i == 0 && (t.data_type == KY_IF || t.data_type == CD_ELIF)) continue;
        if (is_name_code(t.data_type) && text_is(t, u"defined")) {
            std::int32_t n = i + 1;
            bool paren = n < count && tokens[n].data_type == L_PAR;
            std::int32_t name = paren ? n + 1 : n;
            if (name >= count || !is_name_code(tokens[name].data_type)) {
                g_directive_line_flags |= DLF_DEFINED_UNCLOSED;
                ok = false;
                break;
            }
            ok = mx_list_append(work, INT_CONST, ppd_is_defined_name(&tokens[name]) ? u"1" : u"0", 0);
            if (paren) {
                if (name + 1 >= count || tokens[name + 1].data_type != R_PAR) {
                    g_directive_line_flags |= DLF_DEFINED_UNCLOSED;
                    ok = false;
                    break;
                }
                i = name + 1;
            } else {
                i = name;
            }
            continue;
        }
        ok = mx_list_append(work, t.data_type, t.name, t.flags & MXF_SPACE_BEFORE);
    }
    if (ok) {
        ok = mx_expand_list(work, MX_CONDITION);
        // A call left open at the end of the line makes the condition
        // unusable, not the statement.
        if (!ok && err_top_id() == MX_ERR_PARSE) {
            err_reset();
            g_error_in_id = 0;
        }
    }
    for (std::int32_t i = 0; ok && i < work->count; ++i) {
        const TokenRecord& t = work->tokens[i];
        int c = t.data_type;
        if (c >= LOGI_NEG && c <= RT_SH_ASGN)
            ok = cexp_queue_token(0, c, 1);
        else if (c >= CHAR_CONST && c <= FLOAT_CONST_L_D)
            ok = cexp_queue_token(cexp_literal_value(t.name), 0, 0);
        else
            ok = false;
    }
    mx_list_free(work);
    return ok ? 1 : 0;
}

bool ppd_condition_is_true(const TokenRecord* tokens, std::int32_t count, bool* ok, double* value) {
    *ok = false;
    if (!ppd_eval_condition(tokens, count)) return false;
    double v = 0;
    g_cexp_int_mode = 1;
    std::int32_t r = cexp_parse(&v);
    g_cexp_int_mode = 0;
    if (r != 0) return false;
    *ok = true;
    if (value) *value = v;
    return cexp_condition_true(v);
}

bool ppd_eval_token_run(const TokenRecord* tokens, std::int32_t count, double* value) {
    cexp_queue_reset();
    g_cexp_terminal_of = cexp_operator_terminal;
    if (count <= 0) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        int c = tokens[i].data_type;
        bool ok;
        if (c >= LOGI_NEG && c <= RT_SH_ASGN)
            ok = cexp_queue_token(0, c, 1);
        else if (c >= CHAR_CONST && c <= FLOAT_CONST_L_D)
            ok = cexp_queue_token(cexp_literal_value(tokens[i].name), 0, 0);
        else
            ok = false;
        if (!ok) return false;
    }
    double v = 0;
    g_cexp_int_mode = 1;
    std::int32_t r = cexp_parse(&v);
    g_cexp_int_mode = 0;
    if (r != 0) return false;
    if (value) *value = v;
    return true;
}
