// The #if constant-expression evaluator: values and precedence, the integer
// mode, defined arithmetic at the edges, syntax errors, the nesting limit and
// agreement with the C preprocessor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "db_enums.h"
#include "eval_cexp.h"
#include "eval_test_support.h"

namespace {

struct ValueCase {
    const char* text;
    double value;
};

double value_of(const std::string& text, bool int_mode) {
    double v = -12345;
    int r = eval_text(text, &v, int_mode);
    EXPECT_EQ(r, 0) << text;
    return v;
}

}  // namespace

TEST(CexpEval, ValuesInIntegerMode) {
    const ValueCase cases[] = {
        {"1 - 2 - 3", -4}, {"2 * 3 + 4", 10}, {"1 + 2 * 3", 7}, {"1 < 2 < 3", 1}, {"3 > 2 > 1", 0},
        {"1 | 2 ^ 3 & 4", 3}, {"0 || 1 && 0", 0}, {"1 ? 2 : 3", 2}, {"1 ? 0 ? 7 : 8 : 9", 8},
        {"1 ? 2 : (0 ? 4 : 5)", 2}, {"-2", -2}, {"2 + -3", -1}, {"2 * -3", -6}, {"-(-2)", 2},
        {"7 / 2", 3}, {"7 / 2 * 2", 6}, {"-7 % 3", -1}, {"-16 >> 2", -4}, {"~0", -1},
        {"0x10 + 010", 24}, {"'a'", 97}, {"2 && 3", 1}, {"0 || 5", 1}, {"5 == 5", 1}, {"5 != 5", 0},
        {"4 <= 4", 1}, {"4 >= 5", 0}, {"(1 + 2) * 3", 9}, {"100000 * 100000", 1410065408},
    };
    for (const auto& c : cases) EXPECT_EQ(value_of(c.text, true), c.value) << c.text;
}

TEST(CexpEval, FloatingModeKeepsFractions) {
    EXPECT_EQ(value_of("7 / 2", false), 3.5);
    EXPECT_EQ(value_of("7 / 2 * 2", false), 7);
    EXPECT_EQ(value_of("4.5 * 2", false), 9);
    EXPECT_EQ(value_of("4.5 * 2", true), 8);
}

// Standard C forms that a one-operator unary rule and a logical-or third
// operand would reject.
TEST(CexpEval, AcceptsChainedUnaryAndConditionalOperators) {
    const ValueCase cases[] = {
        {"- -1", 1}, {"!!0", 0}, {"!!7", 1}, {"-!1", 0}, {"~-1", 0}, {"- - -2", -2}, {"+-+3", -3},
        {"1 ? 2 : 0 ? 4 : 5", 2}, {"0 ? 2 : 0 ? 4 : 5", 5}, {"0 ? 2 : 1 ? 4 : 5", 4},
        {"1 ? 2 : 3 ? 4 : 5 ? 6 : 7", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(value_of(c.text, true), c.value) << c.text;
}

// Division by zero, the quotient of the smallest value by -1, wrapping
// products and any shift count: defined results, no fault (checked under the
// sanitizers as well).
TEST(CexpEval, EdgeArithmeticIsDefined) {
    const ValueCase cases[] = {
        {"5 / 0", 0}, {"5 % 0", 0}, {"0 / 0", 0},
        {"(-2147483647 - 1) / -1", 2147483648.0},
        {"2147483647 * 2", -2}, {"65536 * 65536", 0},
        {"1 << 33", 2}, {"1 << 32", 1}, {"1 << 31", -2147483648.0}, {"1 << -1", -2147483648.0},
        {"-1 >> 40", -1}, {"-1 << 31", -2147483648.0}, {"0x7fffffff << 1", -2},
        {"~2147483647", -2147483648.0}, {"-(-2147483647 - 1)", 2147483648.0},
        {"2147483647 + 1", 2147483648.0},
    };
    for (const auto& c : cases) EXPECT_EQ(value_of(c.text, true), c.value) << c.text;
    EXPECT_EQ(cexp_int32(1e300), 0);
    EXPECT_EQ(cexp_int32(INFINITY), 0);
    EXPECT_EQ(cexp_int32(NAN), 0);
    EXPECT_EQ(cexp_int32(4294967297.0), 1);
    EXPECT_EQ(cexp_int32(-4294967297.0), -1);
}

TEST(CexpEval, SyntaxErrorsLeaveTheResult) {
    const char* bad[] = {"", "(1", "1)", "1 , 2", "1 +", "* 2", "1 2", "()", "1 ? 2", "1 : 2", "1 = 2", "[1]"};
    for (const char* t : bad) {
        double v = 42;
        EXPECT_EQ(eval_text(t, &v, true), -1) << t;
        EXPECT_EQ(v, 42) << t;
    }
}

TEST(CexpEval, NestingLimitOfTheStateStack) {
    auto nested = [](int n, const std::string& inner) {
        return std::string(static_cast<size_t>(n), '(') + inner + std::string(static_cast<size_t>(n), ')');
    };
    double v = 0;
    EXPECT_EQ(eval_text(nested(147, "5"), &v, true), 0);
    EXPECT_EQ(v, 5);
    v = 42;
    EXPECT_EQ(eval_text(nested(148, "5"), &v, true), 1);
    EXPECT_EQ(v, 42);
    // A pending binary operator holds two entries, a unary operator one.
    EXPECT_EQ(eval_text(nested(146, "1 + 2"), &v, true), 0);
    EXPECT_EQ(eval_text(nested(147, "1 + 2"), &v, true), 1);
    EXPECT_EQ(eval_text(nested(147, "-5"), &v, true), 0);
    EXPECT_EQ(eval_text(nested(148, "-5"), &v, true), 1);
}

TEST(CexpEval, QueueGrowsAndParsesFromTheReadPosition) {
    cexp_queue_free();
    EXPECT_TRUE(eval_queue_text("1 + 1 + 1 + 1 + 1 + 1 + 1 + 1"));  // 15 entries
    EXPECT_GE(g_cexp_queue_capacity, 15);
    EXPECT_EQ(g_cexp_queue_capacity % CEXP_QUEUE_STEP, 0);
    double v = 0;
    g_cexp_int_mode = 1;
    EXPECT_EQ(cexp_parse(&v), 0);
    EXPECT_EQ(v, 8);
    g_cexp_int_mode = 0;
    EXPECT_EQ(cexp_operator_terminal(COMMA), CEXP_T_ERROR);
    EXPECT_EQ(cexp_operator_terminal(LOGI_OR), CEXP_T_OR);
    EXPECT_TRUE(cexp_queue_init());
    EXPECT_EQ(g_cexp_queue_capacity, CEXP_QUEUE_STEP);
    cexp_queue_free();
    EXPECT_EQ(g_cexp_queue, nullptr);
}

// The truth of each expression, as the #if line takes its branch, agrees
// with the system's C preprocessor.
TEST(CexpEval, IfTruthAgreesWithThePreprocessor) {
    const std::vector<std::string> exprs = {
        "0", "1", "-1", "2 - 2", "1 - 2 - 3", "2 * 3 + 4 == 10", "1 + 2 * 3 == 7", "1 < 2 < 3", "3 > 2 > 1",
        "(1 | 2 ^ 3 & 4) == 3", "0 || 1 && 0", "1 ? 0 ? 7 : 8 : 9", "1 ? 2 : 0 ? 4 : 5", "0 ? 2 : 0 ? 4 : 5",
        "0 ? 1 : 0 ? 1 : 0", "- -1", "!!0", "!!7", "~-1", "-!1", "~0", "7 / 2 == 3", "7 / 2 * 2 == 6",
        "-7 % 3 == -1", "-16 >> 2 == -4", "5 % 3 == 2", "0x10 + 010 == 24", "'a' == 97", "'\\n' == 10", "'\\0' == 0",
        "(2 || 0) == 1", "(0 && 1) == 0", "1 == 1 != 0", "(3 & 5) == 1", "(3 | 5) == 7", "(3 ^ 5) == 6",
        "(1 << 4) == 16", "(256 >> 4) == 16", "1 << 33", "2147483647 + 1 > 0", "0x100000000 != 0",
        "0xFFFFFFFF > 0", "-2147483647 - 1 < 0", "((((((((((1))))))))))", "-(3) == -3", "+3 == 3",
        "10 / 3 * 3 + 10 % 3 == 10", "1 ? 2 : 3 ? 4 : 5", "(1 ? 0 : 1) == 0",
    };
    std::vector<int> taken;
    std::string why;
    if (!eval_run_cpp(exprs, &taken, &why)) GTEST_SKIP() << "C preprocessor not run: " << why;
    for (size_t i = 0; i < exprs.size(); ++i) {
        double v = 0;
        ASSERT_EQ(eval_text(exprs[i], &v, true), 0) << exprs[i];
        ASSERT_NE(taken[i], -1) << "no preprocessor answer for " << exprs[i];
        EXPECT_EQ(cexp_condition_true(v) ? 1 : 0, taken[i]) << exprs[i] << " = " << v;
    }
}
