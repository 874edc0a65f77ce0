// Statements at a caret position.
#include "spos_position.h"
#include "sext_extent.h"
#include "test_sst2_support.h"

namespace {

class SposTest : public StmtTest {
protected:
    // x = 1; y = 2;      line 0
    // (blank)            line 1
    // while (a) {        line 2
    //     call(p,        line 3
    //          q); r();  line 4
    //     return 0;      line 5
    // }                  line 6
    // int f(void)        line 7
    // {                  line 8
    // }                  line 9
    void SetUp() override {
        StmtTest::SetUp();
        build({"x = 1; y = 2;", "", "while (a) {", "    call(p,", "         q); r();", "    return 0;", "}",
               "int f(void)", "{", "}"},
              {{0, LT_ASGN_STMT, 1},
               {0, LT_ASGN_STMT, 1},
               {2, LT_WHILE_STMT, 1},
               {2, LT_L_BRACE_MATCHED},
               {3, LT_EXPR_STMT, 3, 4},
               {3, LT_EXPR_STMT, 1},
               {5, LT_RETURN_STMT, 1},
               {6, LT_R_BRACE_MATCHED},
               {7, LT_FUN_DEFN_HDR, 1},
               {8, LT_L_BRACE_MATCHED},
               {9, LT_R_BRACE_MATCHED}});
    }
    struct Got {
        int count;
        int chosen;  // index of the chosen cursor, -1 none
        bool hit;
    };
    Got query(int line, int column) {
        LtCursorList l = g_empty_cursor_list;
        tks_statements_at_position(&image_, line, column, &l, 0, SPOS_MODE_PLAIN);
        Got g{l.count, -1, false};
        for (int i = 0; i < l.count; ++i)
            if ((l.cursors[i].cursor_flags & LTC_CHOSEN) != 0 && g.chosen < 0) {
                g.chosen = i;
                g.hit = (l.cursors[i].cursor_flags & LTC_HIT) != 0;
            }
        tks_free_cursor_list(&l);
        return g;
    }
};

TEST_F(SposTest, CaretOnALineOfTwoStatements) {
    struct Case {
        int line, column, count, chosen;
        bool hit;
    } cases[] = {
        {0, 2, 2, 0, true},    // inside the first
        {0, 6, 2, 1, false},   // on the blank between them
        {0, 13, 2, 1, false},  // after the last
        {0, 7, 2, 1, true},
        {4, 13, 2, 1, true},   // second statement of a two-line group
        {4, 12, 0, -1, false}, // between statements on the group's second line
        {3, 2, 2, 0, false},   // before the first statement on the group's first line
        {1, 0, 0, -1, false},  // blank line
        {5, 13, 1, 0, false},  // end column of a lone statement: chosen, not hit
    };
    for (const Case& c : cases) {
        Got g = query(c.line, c.column);
        EXPECT_EQ(g.count, c.count) << c.line << ":" << c.column;
        EXPECT_EQ(g.chosen, c.chosen) << c.line << ":" << c.column;
        EXPECT_EQ(g.hit, c.hit) << c.line << ":" << c.column;
    }
    LtCursorList l = g_empty_cursor_list;
    tks_statements_at_position(&image_, 0, 2, &l, 0, SPOS_MODE_PLAIN);
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.capacity, 10);
    EXPECT_EQ(l.cursors[0].text_start, 0);
    EXPECT_EQ(l.cursors[0].text_end, 6);
    EXPECT_EQ(l.cursors[1].ordinal, 2);
    EXPECT_EQ(l.cursors[1].kind, LT_ASGN_STMT);
    tks_free_cursor_list(&l);
}

TEST_F(SposTest, ControllingStatement) {
    LtCursorList l = g_empty_cursor_list;
    tks_statements_at_filtered(&image_, 5, 6, &l, nullptr, 0);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.cursors[0].kind, LT_WHILE_STMT);
    EXPECT_EQ(l.cursors[0].line, 2);
    l.count = 0;
    const std::uint16_t sw[] = {LT_SWITCH_STMT, 0};
    tks_statements_at_filtered(&image_, 5, 6, &l, sw, 0);
    EXPECT_EQ(l.count, 0);
    l.count = 0;
    tks_statements_at_filtered(&image_, 7, 2, &l, nullptr, 0);  // a function header
    EXPECT_EQ(l.count, 0);
    l.count = 0;
    const std::uint16_t wh[] = {LT_WHILE_STMT, 0};
    tks_statements_at_filtered(&image_, 5, 6, &l, wh, 1);  // collected: brace pair follows
    EXPECT_EQ(parts(l), (std::vector<std::pair<int, int>>{{LT_WHILE_STMT, 2}, {LT_L_BRACE_MATCHED, 2},
                                                         {LT_R_BRACE_MATCHED, 6}}));
    l.count = 0;
    // From a blank line the statement before it is the start; at the top
    // level nothing controls it.
    tks_statements_at_filtered(&image_, 1, 0, &l, nullptr, 0);
    EXPECT_EQ(l.count, 0);
    tks_free_cursor_list(&l);
}

TEST_F(SposTest, DirectionalSearchAndNearStatements) {
    LtCursorList l = g_empty_cursor_list;
    const std::uint16_t wh[] = {LT_WHILE_STMT, 0};
    tks_enclosing_statements_of_kinds(&image_, 5, 6, wh, &l, 0, 0);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.cursors[0].line, 2);
    l.count = 0;
    const std::uint16_t ret[] = {LT_RETURN_STMT, 0};
    tks_enclosing_statements_of_kinds(&image_, 2, 0, ret, &l, 1, 0);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.cursors[0].line, 5);
    l.count = 0;
    tks_enclosing_statements_of_kinds(&image_, 9, 0, ret, &l, 1, 0);
    EXPECT_EQ(l.count, 0);
    l.count = 0;
    EXPECT_EQ(tks_statements_at_or_near(&image_, 1, 0, 0, &l), 1);  // after y = 2; comes a while
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.cursors[0].kind, LT_WHILE_STMT);
    tks_free_cursor_list(&l);
    LtCursor c;
    tks_hit_statement_at(&image_, 0, 8, 0, SPOS_MODE_PLAIN, &c);
    EXPECT_EQ(c.ordinal, 2);
    tks_hit_statement_at(&image_, 1, 0, 0, SPOS_MODE_PLAIN, &c);
    EXPECT_EQ(c.kind, SE_BOF);
    LtCursor* p = tks_matching_brace_cursor(&image_, 6, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->line, 2);
    EXPECT_EQ(p->text_start, 10);
    EXPECT_EQ(tks_matching_brace_cursor(&image_, 5, 5), nullptr);
}

TEST_F(SposTest, FirstBlockAllocationFailure) {
    LtCursorList l = g_empty_cursor_list;
    g_db_fail_alloc_countdown = 1;
    tks_statements_at_position(&image_, 0, 0, &l, 0, SPOS_MODE_PLAIN);
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(g_error_in_id, SST2_OP_FIRST_BLOCK);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.capacity, 0);
}

}  // namespace

namespace {

int g_ctx_file = -1;

class SposCaseTest : public StmtTest {
protected:
    // 0 void f(int v)
    // 1 {
    // 2     switch (v) {
    // 3     case 1:
    // 4         a();
    // 5         b();
    // 6     case 2: c();
    // 7     }
    // 8     if (v) {
    // 9     } else if (v > 1) {
    // 10        d();
    // 11    }
    // 12 }
    void SetUp() override {
        StmtTest::SetUp();
        FileRecord* f = build({"void f(int v)", "{", "    switch (v) {", "    case 1:", "        a();", "        b();",
                               "    case 2: c();", "    }", "    if (v) {", "    } else if (v > 1) {", "        d();",
                               "    }", "}"},
                              {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_SWITCH_STMT, 1},
                               {2, LT_L_BRACE_MATCHED}, {3, LT_CASE_STMT}, {4, LT_EXPR_STMT, 1}, {5, LT_EXPR_STMT, 1},
                               {6, LT_CASE_STMT}, {6, LT_EXPR_STMT, 1}, {7, LT_R_BRACE_MATCHED}, {8, LT_IF_STMT, 1},
                               {8, LT_L_BRACE_MATCHED}, {9, LT_R_BRACE_MATCHED}, {9, LT_ELSE_STMT},
                               {9, LT_IF_STMT, 1}, {9, LT_L_BRACE_MATCHED}, {10, LT_EXPR_STMT, 1},
                               {11, LT_R_BRACE_MATCHED}, {12, LT_R_BRACE_MATCHED}});
        g_ctx_file = db_file_index(f);
        spos_hooks().context_file = [](void*) { return g_ctx_file; };
    }
    void TearDown() override {
        spos_hooks() = SposHooks{};
        StmtTest::TearDown();
    }
};

TEST_F(SposCaseTest, CaseBodyAtAPosition) {
    int fl, ll, fc, lc;
    ASSERT_EQ(tks_case_body_at(nullptr, 5, 9, &fl, &ll, &fc, &lc), 1);  // inside the body
    EXPECT_EQ((std::vector<int>{fl, fc, ll, lc}), (std::vector<int>{4, 8, 5, 12}));
    ASSERT_EQ(tks_case_body_at(nullptr, 3, 5, &fl, &ll, &fc, &lc), 1);  // on the label
    EXPECT_EQ(fl, 4);
    ASSERT_EQ(tks_case_body_at(nullptr, 6, 4, &fl, &ll, &fc, &lc), 1);  // label and body share a line
    EXPECT_EQ((std::vector<int>{fl, fc, ll, lc}), (std::vector<int>{6, 12, 6, 16}));
    EXPECT_EQ(tks_case_body_at(nullptr, 10, 8, &fl, &ll, &fc, &lc), 0);
    EXPECT_EQ(fl, -1);
    g_ctx_file = -1;  // a document outside the project
    EXPECT_EQ(tks_case_body_at(nullptr, 5, 9, &fl, &ll, &fc, &lc), 0);
}

TEST_F(SposCaseTest, ChainOfEnclosingStatements) {
    std::vector<std::pair<int, int>> got;
    StatementChainSink sink{&got, [](void* o) { static_cast<std::vector<std::pair<int, int>>*>(o)->clear(); },
                            [](void* o, int line, int flags) {
                                static_cast<std::vector<std::pair<int, int>>*>(o)->push_back({line, flags});
                            }};
    tks_enclosing_statement_chain(&image_, 10, 8, &sink, 1);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{10, 0}, {9, 0}, {8, 1}, {0, 0}}));
}

}  // namespace

namespace {

TEST_F(SposCaseTest, SwitchAroundALabelAndRedrawRanges) {
    int sl = -1, sc = -1, el = -1, ec = -1;
    ASSERT_EQ(tks_enclosing_statement_lines(3, 6, nullptr, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 4, 7, 5}));
    EXPECT_EQ(tks_enclosing_statement_lines(4, 9, nullptr, &sl, &sc, &el, &ec), 0);  // not on a label
    std::uint16_t run = 9;
    tks_comment_run_or_statement_lines(4, &sl, &sc, &el, &ec, &run);
    EXPECT_EQ((std::vector<int>{sl, el, run}), (std::vector<int>{4, 4, 0}));
}

}  // namespace
