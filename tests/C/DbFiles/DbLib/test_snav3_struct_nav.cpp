// The formatter's structural step back, the construct standing at a line and
// the construct of an else, do, break or closing brace.
#include "snav3_struct_nav.h"
#include "test_sst2_support.h"

namespace {

class Snav3Test : public StmtTest {
protected:
    void SetUp() override {
        StmtTest::SetUp();
        g_case_label_stop = 0;
        // 0 void f(void)        6     switch (x) {     12     else
        // 1 {                   7     case 1:          13         y = 2;
        // 2     do {            8         break;       14     {
        // 3         x = 1;      9     }                15         y--;
        // 4     }               10    if (x)           16     }
        // 5     while (x);      11        y = 1;       17 }
        build({"void f(void)", "{", "    do {", "        x = 1;", "    }", "    while (x);", "    switch (x) {",
               "    case 1:", "        break;", "    }", "    if (x)", "        y = 1;", "    else", "        y = 2;",
               "    {", "        y--;", "    }", "}"},
              {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_DO_HDR}, {2, LT_L_BRACE_MATCHED},
               {3, LT_ASGN_STMT, 1}, {4, LT_R_BRACE_MATCHED}, {5, LT_WHILE_OF_DO_WHILE, 1},
               {6, LT_SWITCH_STMT, 1}, {6, LT_L_BRACE_MATCHED}, {7, LT_CASE_STMT, 1}, {8, LT_BRK_STMT},
               {9, LT_R_BRACE_MATCHED}, {10, LT_IF_STMT, 1}, {11, LT_ASGN_STMT, 1}, {12, LT_ELSE_STMT},
               {13, LT_ASGN_STMT, 1}, {14, LT_L_BRACE_MATCHED}, {15, LT_EXPR_STMT, 1}, {16, LT_R_BRACE_MATCHED},
               {17, LT_R_BRACE_MATCHED}});
    }
    void TearDown() override {
        g_case_label_stop = 0;
        snav3_hooks() = Snav3Hooks{};
        StmtTest::TearDown();
    }
};

TEST_F(Snav3Test, ConstructAtALine) {
    struct Case {
        int line, result, first, last;
        std::uint32_t flag;
    } cases[] = {
        {5, 1, 2, 5, SNAV_EXT_LOOP},       // the while of a do: from the do
        {6, 1, 6, 9, SNAV_EXT_SWITCH},     // to the switch's closing brace
        {7, 1, 7, -1, SNAV_EXT_CASE},      // a case label: no last line
        {10, 1, 10, 13, SNAV_EXT_IF},      // with its else
        {12, 1, 10, 13, SNAV_EXT_IF},      // from the else
        {14, 1, 14, 16, SNAV_EXT_COMPOUND},
        {15, 1, 14, 16, SNAV_EXT_COMPOUND},  // a statement inside: its block
        {1, 0, -1, -1, 0},                 // a function body is no construct
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int first = -2, last = -2, inner_first = -1, inner_last = -1;
        std::uint32_t flags = 0;
        EXPECT_EQ(lt_statement_extent_at_line(nullptr, &image_, c.line, &first, &last, &inner_first, &inner_last,
                                              &flags),
                  c.result);
        if (c.result != 1) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(flags & (SNAV_EXT_LOOP | SNAV_EXT_SWITCH | SNAV_EXT_CASE | SNAV_EXT_IF | SNAV_EXT_COMPOUND), c.flag);
        if (c.flag == SNAV_EXT_CASE) EXPECT_EQ(inner_first, 6);  // the switch around the label
    }
    // Without the text, the ends are found by braces alone.
    int first = 0, last = 0, a = 0, b = 0;
    std::uint32_t flags = 0;
    EXPECT_EQ(lt_statement_extent_at_line(nullptr, nullptr, 2, &first, &last, &a, &b, &flags), 1);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(2, 5));
}

TEST_F(Snav3Test, FormatterStepBack) {
    struct Case {
        int line, stop, answer_line, answer_kind, level;
    } cases[] = {
        {8, 0, 6, LT_SWITCH_STMT, 1},  // a case body belongs to its switch
        {8, 1, 7, LT_CASE_STMT, 1},    // unless the walk stops at the label
        {10, 0, 6, LT_SWITCH_STMT, 0}, // after a braced switch: the switch
        {3, 0, 2, LT_DO_HDR, 1},       // first in a braced body: its header
        {13, 0, 12, LT_ELSE_STMT, 1},  // the body of an else
        {2, 0, 0, LT_FUN_DEFN_HDR, 1},     // first in a function body: the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        g_case_label_stop = static_cast<std::uint16_t>(c.stop);
        LtCursor cur = at(c.line);
        std::uint16_t level = 9;
        lt_cursor_prev_in_structure_fmt(&cur, &level);
        EXPECT_EQ(cur.line, c.answer_line);
        EXPECT_EQ(cur.kind, c.answer_kind);
        EXPECT_EQ(level, c.level);
    }
}

TEST_F(Snav3Test, ConstructOfElseDoBreakAndClosingBrace) {
    struct Case {
        int line, column, result, answer_line, answer_kind;
    } cases[] = {
        {12, 4, 1, 10, LT_IF_STMT},      // else: its if
        {2, 4, 1, 2, LT_DO_HDR},         // do with its while
        {8, 8, 1, 7, LT_CASE_STMT},      // break: the case it leaves
        {9, 4, 1, 6, LT_SWITCH_STMT},    // closing brace: the header before its block
        {16, 4, 0, 0, 0},                // the brace of a plain block
        {3, 8, 0, 0, 0},                 // an assignment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LtCursor out = g_empty_lt_cursor;
        EXPECT_EQ(lt_construct_at_position(&image_, c.line, c.column, &out), c.result);
        if (c.result != 1) continue;
        EXPECT_EQ(out.line, c.answer_line);
        EXPECT_EQ(out.kind, c.answer_kind);
    }
}

}  // namespace
