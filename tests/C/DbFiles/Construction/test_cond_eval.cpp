// Conditions of directive lines: the flowchart's evaluator over values with
// undefined flags, and the #if/#elif queue of the table-driven evaluator,
// with `defined`, macros and names without definitions.
#include <gtest/gtest.h>

#include <string>

#include "cond_eval.h"
#include "eval_cexp.h"
#include "expr_pool.h"
#include "db_enums.h"
#include "test_mx_support.h"

namespace {

class CondEval : public ::testing::Test {
protected:
    void SetUp() override { mxt_setup(); }
    void TearDown() override { mxt_teardown(); }

    void define(const std::vector<std::string>& lines) {
        mxt_run(lines);
        ASSERT_FALSE(mxt_error()) << mxt_top_error();
    }
    // The flowchart evaluator on "if <expr>"; *ok false when it failed.
    std::int32_t flow(const std::string& expr, bool* ok) {
        std::vector<TokenRecord> t = mxt_tokens("if " + expr, KY_IF);
        *ok = ppd_build_condition_list(t.data(), static_cast<std::int32_t>(t.size()));
        std::int32_t v = ppd_eval_condition_list();
        *ok = *ok && g_condition_failed == 0;
        return v;
    }
    bool db_if(const std::string& expr, bool* ok, double* v = nullptr) {
        std::vector<TokenRecord> t = mxt_tokens("if " + expr, KY_IF);
        return ppd_condition_is_true(t.data(), static_cast<std::int32_t>(t.size()), ok, v);
    }
};

struct FlowCase {
    const char* expr;
    bool ok;
    std::int32_t value;
};

}  // namespace

TEST_F(CondEval, FlowchartEvaluatorValues) {
    const FlowCase cases[] = {
        {"1 || 1/0", true, 1}, {"2 && 3", true, 1}, {"0 || 5", true, 1}, {"-1 < 0", true, 1}, {"-8 >> 1", true, -4},
        {"0x10 + 010", true, 24}, {"5u", true, 5}, {"'a'", true, 97}, {"7 / 2", true, 3}, {"-7 % 3", true, -1},
        // Standard forms beyond one prefix operator and without '?:'.
        {"- -1", true, 1}, {"!!1", true, 1}, {"~-1", true, 0}, {"1 ? 2 : 3 ? 4 : 5", true, 2},
        {"0 ? 2 : 0 ? 4 : 5", true, 5}, {"0 ? 1/0 : 7", true, 7},
        // Defined arithmetic at the edges.
        {"5 / 0", true, 0}, {"5 % 0", true, 0}, {"(-2147483647 - 1) / -1", true, -2147483647 - 1},
        {"2147483647 + 1", true, -2147483647 - 1}, {"1 << 33", true, 2}, {"-1 >> 40", true, -1},
        {"65536 * 65536", true, 0},
        // Syntax errors.
        {"(1", false, 0}, {"1 2", false, 0}, {"1.5", false, 0}, {"1 +", false, 0}, {"\"s\"", false, 0},
        {"1 ? 2", false, 0},
    };
    for (const auto& c : cases) {
        bool ok = false;
        std::int32_t v = flow(c.expr, &ok);
        EXPECT_EQ(ok, c.ok) << c.expr;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.expr;
        }
    }
}

// Names without a definition read 0 but do not decide an operator's result.
TEST_F(CondEval, UndefinedNamesDoNotDecide) {
    define({"#define X 1", "#define EMPTY"});
    bool ok = false;
    EXPECT_EQ(flow("defined(X) && Y", &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(flow("P || Q || R", &ok), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(flow("defined X", &ok), 1);
    EXPECT_EQ(flow("X + 2", &ok), 3);
    EXPECT_EQ(flow("EMPTY", &ok), 1);
    EXPECT_TRUE(ok);
}

TEST_F(CondEval, ElevenPendingValuesAtMost) {
    auto nested = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "1+(";
        s += "1";
        for (int i = 0; i < n; ++i) s += ")";
        return s;
    };
    bool ok = false;
    EXPECT_EQ(flow(nested(10), &ok), 11);
    EXPECT_TRUE(ok);
    flow(nested(11), &ok);
    EXPECT_FALSE(ok);
}

// #ifdef asks whether the name is defined, whatever it expands to.
TEST_F(CondEval, IfdefTestsDefinitionNotValue) {
    define({"#define ZERO 0", "#define EMPTY"});
    struct {
        const char* line;
        int word;
        bool taken;
    } cases[] = {{"ifdef ZERO", CD_IFDEF, true},   {"ifdef EMPTY", CD_IFDEF, true},  {"ifdef NONE", CD_IFDEF, false},
                 {"ifndef ZERO", CD_IFNDEF, false}, {"ifndef NONE", CD_IFNDEF, true}, {"if ZERO", KY_IF, false}};
    for (const auto& c : cases) {
        std::vector<TokenRecord> t = mxt_tokens(c.line, c.word);
        bool ok = false;
        EXPECT_EQ(ppd_flowchart_condition(t.data(), static_cast<std::int32_t>(t.size()), &ok), c.taken) << c.line;
        EXPECT_TRUE(ok) << c.line;
    }
}

TEST_F(CondEval, DatabaseConditionsWithMacros) {
    define({"#define X 3", "#define F(a) (a + 1)", "#define EMPTY", "#define NEG -1", "#define BIG 0xFFFFFFFF"});
    struct {
        const char* expr;
        bool ok;
        bool taken;
    } cases[] = {
        {"defined(X) && X > 2", true, true}, {"defined X && !defined Y", true, true}, {"UNDEFINED", true, false},
        {"UNDEFINED == 0", true, true}, {"F(2) == 3", true, true}, {"F(X) * 2 == 8", true, true},
        {"EMPTY", true, true}, {"NEG", true, true}, {"BIG > 0", true, true}, {"X ? 0 : 1", true, false},
        {"- -X == 3", true, true}, {"!!X", true, true}, {"1 ? 2 : 0 ? 4 : 5", true, true},
        // Not evaluable: a string, an open call, a missing ')'.
        {"\"s\"", false, false}, {"F(1", false, false}, {"defined(X", false, false},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(db_if(c.expr, &ok), c.taken) << c.expr;
        EXPECT_EQ(ok, c.ok) << c.expr;
        EXPECT_FALSE(mxt_error()) << c.expr << " left error " << mxt_top_error();
        mxt_clear_error();
    }
    std::vector<TokenRecord> t = mxt_tokens("if defined(X", KY_IF);
    g_directive_line_flags = 0;
    ppd_eval_condition(t.data(), static_cast<std::int32_t>(t.size()));
    EXPECT_NE(g_directive_line_flags & DLF_DEFINED_UNCLOSED, 0u);
}

TEST_F(CondEval, DeepExpressionsFailWithoutExhaustingTheStack) {
    bool ok = true;
    flow(std::string(2000, '(') + "1" + std::string(2000, ')'), &ok);
    EXPECT_FALSE(ok);
    std::string minus;
    for (int i = 0; i < 2000; ++i) minus += "- ";
    flow(minus + "1", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(flow(std::string(100, '(') + "1" + std::string(100, ')'), &ok), 1);
    EXPECT_TRUE(ok);
}

TEST_F(CondEval, ParserTokenSpansEvaluate) {
    mxt_tokens("(1 + 2) * 3 x");
    ExprNode n{};
    n.first_own = 0;
    n.last_own = 6;
    double v = -1;
    EXPECT_TRUE(cexp_eval_parser_tokens(&n, &v));
    EXPECT_EQ(v, 9);
    n.last_own = 7;  // an identifier ends the walk
    EXPECT_FALSE(cexp_eval_parser_tokens(&n, &v));
    n.first_own = 1;
    n.last_own = 6;  // "1 + 2) * 3": a syntax error, the error record left clean
    EXPECT_FALSE(cexp_eval_parser_tokens(&n, &v));
    EXPECT_FALSE(mxt_error());
    EXPECT_FALSE(cexp_eval_parser_tokens(nullptr, &v));
}
