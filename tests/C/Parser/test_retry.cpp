// Statement retry: typedef-name guesses and the second start state.
#include "par_test_harness.h"

class RetryTest : public ParserTest {
protected:
    // Index of the first parser token with this text, or -1.
    static int token(const char* text) {
        for (int i = 0; i < g_parser_token_count; ++i)
            if (narrow16(ptkn_at(i)->text) == text) return i;
        return -1;
    }
};

TEST_F(RetryTest, UndeclaredTypeNameIsGuessedOnce) {
    ParseRun run("T x;", false, false);
    EXPECT_EQ(run.parse_one(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(g_rty_parse_count, 2);  // the failed parse and one guess
    ASSERT_EQ(run.commits.size(), 1u);
    EXPECT_EQ(run.commits[0].kind, LT_DECL);
    int t = token("T");
    ASSERT_GE(t, 0);
    EXPECT_NE(ptkn_at(t)->flags & RTY_TYPEDEF_MARK, 0u);  // kept for the database side
    EXPECT_NE(ptkn_at(t)->flags & RTY_GUESSED, 0u);
    EXPECT_EQ(ptkn_at(token("x"))->flags & RTY_TYPEDEF_MARK, 0u);
}

TEST_F(RetryTest, ProductOfUndeclaredNameBecomesPointerDeclaration) {
    ParseRun run("a * b;", false, false);
    EXPECT_EQ(run.parse_one(GRAM_SLOT_DECLARATION), 1);
    ASSERT_EQ(run.commits.size(), 1u);
    EXPECT_EQ(run.commits[0].kind, LT_DECL);
    EXPECT_NE(ptkn_at(token("a"))->flags & RTY_TYPEDEF_MARK, 0u);
    EXPECT_EQ(ptkn_at(token("b"))->flags & RTY_TYPEDEF_MARK, 0u);
    EXPECT_TRUE(run.commits[0].pointer);  // the declarator of b is a pointer
}

TEST_F(RetryTest, OperatorsRuleOutGuessesAndStatementsAreRetried) {
    // After '=' no name is a type: the declaration state fails, the statement
    // state accepts an assignment.
    ParseRun run("x = y;", false, false);
    EXPECT_EQ(run.parse_one(GRAM_SLOT_DECLARATION), 1);
    ASSERT_EQ(run.commits.size(), 1u);
    EXPECT_EQ(run.commits[0].kind, LT_ASGN_STMT);
    EXPECT_EQ(ptkn_at(token("y"))->flags & (RTY_TYPEDEF_MARK | RTY_GUESSED), 0u);

    // A statement that parses in neither state is given up with its guesses cleared.
    ParseRun bad("a b c d;", false, false);
    EXPECT_EQ(bad.parse_one(GRAM_SLOT_STATEMENT), -1);
    EXPECT_TRUE(bad.commits.empty());
    for (int i = 0; i < g_parser_token_count; ++i)
        EXPECT_EQ(ptkn_at(i)->flags & (RTY_TYPEDEF_MARK | RTY_GUESSED | RTY_RULED_OUT | RTY_WITHDRAWN), 0u) << i;
}

TEST_F(RetryTest, RecoverableErrorIds) {
    const struct {
        int id;
        int recoverable;
    } cases[] = {{30000, 1}, {30001, 1}, {30099, 1}, {30100, 0}, {30102, 1}, {30103, 1}, {30111, 1}, {12045, 0}};
    for (const auto& c : cases) {
        err_reset();
        err_raise(c.id, 1, 0);
        err_raise(12045, 1, 0);  // the oldest entry decides
        EXPECT_EQ(par_error_is_recoverable(), c.recoverable) << c.id;
    }
    err_reset();
    EXPECT_EQ(par_error_is_recoverable(), 0);
}
