// Macros on the main road: a call that expands to several statements keeps
// every statement (and so the braces pair), and macros defined in the parsed
// file itself expand as those of its headers do.
#include "dbb_fixture.h"

namespace {

// The line kinds of the statements on one line (0-based), in order.
std::vector<std::string> kinds_on(const DbdOutline* o, int line) {
    std::vector<std::string> out;
    for (const DbdStatement& s : o->statement_list)
        if (s.line == line) out.push_back(dbd_line_kind_name(s.kind));
    return out;
}

}  // namespace

// One call gives an opening brace, two declarations and the closing brace;
// the function after it is still a function at file scope.
TEST_F(DbBuildTest, CallOfSeveralStatementsKeepsThemAll) {
    std::string path = scratch("multi_stmt.c",
                               "#define SWAP(a, b) { int t_ = a; int u_ = b; a = u_; b = t_; }\n"
                               "void f(int x, int y) {\n"
                               "  SWAP(x, y);\n"
                               "  x = y;\n"
                               "}\n"
                               "int g(void) { return 1; }\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(kinds_on(o, 2), (std::vector<std::string>{"L_BRACE_UNMATCHED", "DECL", "DECL", "ASGN_STMT", "ASGN_STMT",
                                                        "R_BRACE_UNMATCHED", "NULL_EXPR_STMT"}));
    EXPECT_EQ(kinds_on(o, 3), std::vector<std::string>{"ASGN_STMT"});
    EXPECT_EQ(names(o, DBD_FUNCTION), (std::vector<std::string>{"f@2", "g@6"}));
    // The function's body closes on line 5: the braces pair.
    int depth = 0;
    for (const DbdStatement& s : o->statement_list) {
        depth += dbd_line_kind_name(s.kind) == "L_BRACE_UNMATCHED";
        depth -= dbd_line_kind_name(s.kind) == "R_BRACE_UNMATCHED";
        if (s.line == 4) EXPECT_EQ(depth, 0);
    }
}

// Two statements from one call, the second ending the expansion, and a call
// whose expansion ends inside a statement that the source completes.
TEST_F(DbBuildTest, ExpansionEndsInsideOrAtAStatement) {
    std::string path = scratch("multi_stmt2.c",
                               "#define TWO x = 1; y = 2\n"
                               "#define HALF x = 1; y =\n"
                               "void f(int x, int y) {\n"
                               "  TWO;\n"
                               "  HALF 3;\n"
                               "  x = y;\n"
                               "}\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    int assignments = 0;
    for (const DbdStatement& s : o->statement_list) {
        EXPECT_NE(dbd_line_kind_name(s.kind), "NULL_EXPR_STMT");
        EXPECT_NE(dbd_line_kind_name(s.kind), "EXPR_STMT");
        assignments += dbd_line_kind_name(s.kind) == "ASGN_STMT";
    }
    EXPECT_EQ(assignments, 5);
    EXPECT_EQ(kinds_on(o, 4), (std::vector<std::string>{"ASGN_STMT", "ASGN_STMT"}));
    EXPECT_EQ(kinds_on(o, 5), std::vector<std::string>{"ASGN_STMT"});
}
