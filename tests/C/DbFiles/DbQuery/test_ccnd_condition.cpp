// Constant conditions at the caret, on parsed files.
#include <vector>

#include "ccnd_condition.h"
#include "db_enums.h"
#include "dbq_fixture.h"
#include "lt_navigation.h"
#include "stc_commit.h"

namespace {

// Every statement cursor of the current file.
std::vector<LtCursor> all_statements() {
    std::vector<LtCursor> out;
    LtCursor c = g_empty_lt_cursor;
    lt_cursor_set_bof(&c);
    for (int guard = 0; guard < 10000; ++guard) {
        lt_cursor_next_entity(&c);
        if (c.kind == SE_EOF) break;
        out.push_back(c);
    }
    return out;
}

// {answer, value} of every if, while, for and do-while condition of the
// current file, in order (value -99 where the answer is 0).
std::vector<std::pair<int, int>> condition_answers() {
    std::vector<std::pair<int, int>> out;
    for (const LtCursor& c : all_statements()) {
        if (c.kind != LT_IF_STMT && c.kind != LT_WHILE_STMT && c.kind != LT_FOR_STMT &&
            c.kind != LT_WHILE_OF_DO_WHILE)
            continue;
        std::int32_t value = -99, node = 0;
        int answer = par_parse_cursor_range(&c, &value, &node);
        out.emplace_back(answer, answer ? value : -99);
        EXPECT_FALSE(err_raised());
    }
    return out;
}

struct CondCase {
    const char* body;
    int kind;
    int answer;
    int value;
};

}  // namespace

TEST_F(DbqTest, ConstantConditionsAtTheCaret) {
    const CondCase cases[] = {
        {"if (0) a = 1;", LT_IF_STMT, 1, 0},
        {"while (1) a++;", LT_WHILE_STMT, 1, 1},
        {"for (;;) break;", LT_FOR_STMT, 1, 1},
        {"for (a = 0; 3 - 3; a++) ;", LT_FOR_STMT, 1, 0},
        {"while (N) a++;", LT_WHILE_STMT, 0, 0},
        {"if (a == 2) a = 0;", LT_IF_STMT, 0, 0},
        {"if ((2 + 3) * 2) a = 1;", LT_IF_STMT, 1, 10},
        {"do a++; while (0);", LT_WHILE_OF_DO_WHILE, 1, 0},
        {"if (\"s\") a = 1;", LT_IF_STMT, 0, 0},
        {"if (sizeof(int)) a = 1;", LT_IF_STMT, 0, 0},
        {"if (7 / 2) a = 1;", LT_IF_STMT, 1, 3},
    };
    int n = 0;
    for (const CondCase& k : cases) {
        std::string text = "#define N 3\nint f(int a)\n{\n    " + std::string(k.body) + "\n    return a;\n}\n";
        ASSERT_NE(open_text("cond" + std::to_string(n++) + ".c", text), nullptr) << k.body;
        bool found = false;
        for (const LtCursor& c : all_statements()) {
            if (c.kind != k.kind) continue;
            found = true;
            std::int32_t value = -99, node = -1;
            EXPECT_EQ(par_parse_cursor_range(&c, &value, &node), k.answer) << k.body;
            if (k.answer) {
                EXPECT_EQ(value, k.value) << k.body;
            }
            EXPECT_FALSE(err_raised()) << k.body;
        }
        EXPECT_TRUE(found) << k.body;
    }
}

TEST_F(DbqTest, SecondConditionOnALineAndNodeKinds) {
    ASSERT_NE(open_text("two.c", "int f(int a)\n{\n    if (a) a = 1; if (0) a = 2;\n    return a;\n}\n"), nullptr);
    std::vector<int> answers;
    for (const LtCursor& c : all_statements()) {
        if (c.kind != LT_IF_STMT) continue;
        std::int32_t value = -1, node = 0;
        answers.push_back(par_parse_cursor_range(&c, &value, &node));
    }
    EXPECT_EQ(answers, (std::vector<int>{0, 1}));
    const int neg[] = {LOGI_NEG, INT_CONST};
    EXPECT_EQ(ccnd_condition_node_kind(neg, 2), LOGI_NEG);
    const int sum[] = {INT_CONST, PLUS, INT_CONST, ASTER, INT_CONST};
    EXPECT_EQ(ccnd_condition_node_kind(sum, 5), ADD);
    const int one[] = {INT_CONST};
    EXPECT_EQ(ccnd_condition_node_kind(one, 1), P_EXPR);
}

TEST_F(DbqTest, CursorOnAnotherStatementAnswersZero) {
    ASSERT_NE(open_text("other.c", "int f(int a)\n{\n    a = 0;\n    return a;\n}\n"), nullptr);
    for (const LtCursor& c : all_statements()) {
        std::int32_t value = 0, node = 0;
        EXPECT_EQ(par_parse_cursor_range(&c, &value, &node), 0);
    }
    EXPECT_EQ(par_parse_cursor_range(nullptr, nullptr, nullptr) , 0);
}

#include "pdrv_condition.h"

TEST_F(DbqTest, ConditionTakenFromTheParseOfTheStatement) {
    ASSERT_NE(open_text("capture.c",
                        "int f(int a)\n{\n    if (!0) a = 1;\n    for (a = 0; ; a++) break;\n    while (1 +\n"
                        "           2) a--;\n    return a;\n}\n"),
              nullptr);
    std::vector<std::pair<int, int>> got;  // {answer, value}
    std::vector<int> kinds;
    for (const LtCursor& c : all_statements()) {
        if (c.kind != LT_IF_STMT && c.kind != LT_FOR_STMT && c.kind != LT_WHILE_STMT) continue;
        std::int32_t value = -99, node = -1;
        int answer = par_parse_cursor_range(&c, &value, &node);
        got.push_back({answer, answer ? value : -99});
        kinds.push_back(node);
        EXPECT_FALSE(err_raised());
        EXPECT_EQ(g_cursor_range_mode, 0);
    }
    // a condition over two lines is read whole
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 3}}));
    EXPECT_EQ(kinds[0], 63);  // a unary operator
    EXPECT_EQ(kinds[1], 0);   // the missing condition has no node
    // a cursor whose ordinal matches no statement of its lines
    LtCursor wrong = all_statements()[2];
    wrong.ordinal = 9;
    std::int32_t value = -99, node = -1;
    EXPECT_EQ(par_parse_cursor_range(&wrong, &value, &node), 0);
    EXPECT_FALSE(err_raised());
}

TEST(PdrvCondition, CollectedTokensStopAtAnIdentifier) {
    EXPECT_EQ(par_collect_condition_tokens(nullptr, 1), 0);
    ASSERT_EQ(pdrv_condition_tokens().size(), 1u);
    EXPECT_EQ(pdrv_condition_tokens()[0].code, INT_CONST);
    EXPECT_EQ(pdrv_condition_tokens()[0].text, u"1");
    EXPECT_EQ(par_collect_condition_tokens(nullptr, 0), 0);
    EXPECT_TRUE(pdrv_condition_tokens().empty());
}

// The statement at the caret is read in its own file's context, whatever the
// file parsed last left behind (here one that ends inside a member list or an
// enumerator list), and asking again gives the same answers.
TEST_F(DbqTest, ConditionsDoNotDependOnTheFileParsedLast) {
    const std::string text =
        "/* asked */\n\nint f(int a)\n{\n\n    if (2 > 1) a = 1;\n    /* x */\n    while (0) a++;\n"
        "    for (;;) break;\n    return a;\n}\n";
    FileRecord* x = open_text("asked.c", text);
    ASSERT_NE(x, nullptr);
    // The parse's statement log went with the parse.
    EXPECT_TRUE(stc_log().empty());
    const int xi = db_file_index(x);
    auto answers = [&] {
        db_set_current_file_index(xi);
        return condition_answers();
    };
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 0}, {1, 1}};
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(answers(), expected);
    const char* last_parsed[] = {"struct open_list {\n    int member;\n", "enum open_enum {\n    E1,\n"};
    int n = 0;
    for (const char* other : last_parsed) {
        SCOPED_TRACE(other);
        ASSERT_NE(open_text("other" + std::to_string(n++) + ".c", other), nullptr);
        EXPECT_EQ(answers(), expected);
        EXPECT_TRUE(stc_log().empty());
    }
}

// The statements of the asked line are parsed from the start states the
// file's own line table gives: a while that closes a do-while is read as such
// (one statement with its ';'), so the conditions behind it on the same line
// are counted right, in a function body, in nested blocks and after a
// structure declaration, whichever file was parsed last (one that ends inside
// a member list included).
TEST_F(DbqTest, ConditionsReadWithTheStartStatesOfTheLineTable) {
    struct Fixture {
        const char* text;
        std::vector<std::pair<int, int>> answers;  // {answer, value} of each condition in order
    };
    const Fixture fixtures[] = {
        {"int f(int a)\n{\n    do a++; while (0); if (0) a = 2;\n    return a;\n}\n", {{1, 0}, {1, 0}}},
        {"int f(int a)\n{\n    if (a) {\n        {\n            do a--; while (1); for (;;) break;\n"
         "        }\n        do { a++; }\n        while (0); while (2) break;\n    }\n    return a;\n}\n",
         {{0, -99}, {1, 1}, {1, 1}, {1, 0}, {1, 2}}},
        {"struct T { int m; };\nint f(int a)\n{\n    struct T t; if (2 - 2) a = 1;\n"
         "    do t.m = a; while (0); while (3) break;\n    return a;\n}\n",
         {{1, 0}, {1, 0}, {1, 3}}},
    };
    const char* last_parsed[] = {nullptr, "struct open_list {\n    int member;\n", "int g(void)\n{\n    do {\n"};
    int n = 0;
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.text);
        FileRecord* asked = open_text("start" + std::to_string(n++) + ".c", fx.text);
        ASSERT_NE(asked, nullptr);
        const int index = db_file_index(asked);
        for (const char* other : last_parsed) {
            if (other != nullptr) ASSERT_NE(open_text("last" + std::to_string(n++) + ".c", other), nullptr);
            db_set_current_file_index(index);
            EXPECT_EQ(condition_answers(), fx.answers) << (other ? other : "asked file parsed last");
            // The parser's cursor is the statement log again after the pass.
            EXPECT_EQ(stc_hooks().cursor_prev_statement, nullptr);
            EXPECT_TRUE(stc_log().empty());
        }
    }
}

// Several statements on the line of the asked condition, the braces and the
// do-while heads among them: each condition of the line is counted in its
// place, whatever precedes it on the line.
TEST_F(DbqTest, ConditionsOfOneLineWithBracesAndDoWhile) {
    struct Case {
        const char* line;
        std::vector<std::pair<int, int>> answers;  // {answer, value} of each condition in order
    };
    const Case cases[] = {
        {"if (a) { do { a++; } while (1); for (;;) break; }", {{0, -99}, {1, 1}, {1, 1}}},
        {"{ do { a--; } while (0); if (2) a = 1; }", {{1, 0}, {1, 2}}},
        {"do { a++; } while (a); for (a = 0; 5; a++) break;", {{0, -99}, {1, 5}}},
        {"if (0) a = 1; else if (2) a = 2; else if (a) a = 3; else { if (4) a = 4; }",
         {{1, 0}, {1, 2}, {0, -99}, {1, 4}}},
        {"if (1) { } else { } while (3) break;", {{1, 1}, {1, 3}}},
        {"{ { if (6) { a = 1; } } while (0) a++; }", {{1, 6}, {1, 0}}},
        {"while (1) { if (a) { } } do { } while (7); if (8) a = 0;", {{1, 1}, {0, -99}, {1, 7}, {1, 8}}},
        {"do { do { a++; } while (0); } while (9); if (1 + 1) a = 0;", {{1, 0}, {1, 9}, {1, 2}}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        std::string text = "int f(int a)\n{\n    " + std::string(k.line) + "\n    return a;\n}\n";
        ASSERT_NE(open_text("oneline" + std::to_string(n++) + ".c", text), nullptr);
        EXPECT_EQ(condition_answers(), k.answers);
    }
}
