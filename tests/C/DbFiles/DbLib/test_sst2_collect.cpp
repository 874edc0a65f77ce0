// Statement structure collection over hand-made line tables.
#include "test_sst2_support.h"

namespace {

// Collects the parts of the statement at (line, ordinal) into a fresh list
// that holds the statement itself first, marked chosen.
std::vector<std::pair<int, int>> collect_from(const LineArray* lines, int line, int ordinal = 1) {
    LtCursorList l = g_empty_cursor_list;
    LtCursor c = tks_cursor_at(line, ordinal);
    c.cursor_flags = LTC_CHOSEN;
    EXPECT_EQ(tks_append_cursor(lines, &c, &l), 1);
    tks_collect_statement(lines, &l);
    auto out = StmtTest::parts(l, 1);
    tks_free_cursor_list(&l);
    return out;
}

using P = std::vector<std::pair<int, int>>;

TEST_F(StmtTest, IfAndElseOnOneLineCollectOnlyTheirOwnBodies) {
    build({"if (a) x = 1; else y = 2;"},
          {{0, LT_IF_STMT, 1}, {0, LT_ASGN_STMT, 1}, {0, LT_ELSE_STMT}, {0, LT_ASGN_STMT, 1}});
    EXPECT_EQ(collect_from(&image_, 0, 1), (P{{LT_ASGN_STMT, 0}}));
    EXPECT_EQ(collect_from(&image_, 0, 3), (P{{LT_ASGN_STMT, 0}}));
}

TEST_F(StmtTest, NestedIfTakesTheElseIntoTheBody) {
    build({"if (a)", "    if (b) x();", "    else y();", "z();"},
          {{0, LT_IF_STMT, 1}, {1, LT_IF_STMT, 1}, {1, LT_EXPR_STMT, 1}, {2, LT_ELSE_STMT}, {2, LT_EXPR_STMT, 1},
           {3, LT_EXPR_STMT, 1}});
    EXPECT_EQ(collect_from(&image_, 0), (P{{LT_IF_STMT, 1}, {LT_EXPR_STMT, 1}, {LT_EXPR_STMT, 2}}));
    // The else statement itself is not appended; its body is.
    EXPECT_EQ(collect_from(&image_, 2, 1), (P{{LT_EXPR_STMT, 2}}));
}

TEST_F(StmtTest, ElseIfChainIsFollowedToItsLastElse) {
    build({"if (a) {", "} else if (b) {", "    x();", "} else {", "    y();", "}"},
          {{0, LT_IF_STMT, 1},
           {0, LT_L_BRACE_MATCHED},
           {1, LT_R_BRACE_MATCHED},
           {1, LT_ELSE_STMT},
           {1, LT_IF_STMT, 1},
           {1, LT_L_BRACE_MATCHED},
           {2, LT_EXPR_STMT, 1},
           {3, LT_R_BRACE_MATCHED},
           {3, LT_ELSE_STMT},
           {3, LT_L_BRACE_MATCHED},
           {4, LT_EXPR_STMT, 1},
           {5, LT_R_BRACE_MATCHED}});
    EXPECT_EQ(collect_from(&image_, 1, 2),
              (P{{LT_IF_STMT, 1}, {LT_L_BRACE_MATCHED, 1}, {LT_R_BRACE_MATCHED, 3}, {LT_L_BRACE_MATCHED, 3},
                 {LT_R_BRACE_MATCHED, 5}}));
    // From the top if: only its own braces.
    EXPECT_EQ(collect_from(&image_, 0), (P{{LT_L_BRACE_MATCHED, 0}, {LT_R_BRACE_MATCHED, 1}}));
}

TEST_F(StmtTest, DoWhileWithAndWithoutBraces) {
    build({"do {", "    x++;", "} while (x < 3);", "do x++; while (x < 3);"},
          {{0, LT_DO_HDR},
           {0, LT_L_BRACE_MATCHED},
           {1, LT_EXPR_STMT, 1},
           {2, LT_R_BRACE_MATCHED},
           {2, LT_WHILE_OF_DO_WHILE, 2},
           {3, LT_DO_HDR},
           {3, LT_EXPR_STMT, 1},
           {3, LT_WHILE_OF_DO_WHILE, 2}});
    EXPECT_EQ(collect_from(&image_, 0),
              (P{{LT_L_BRACE_MATCHED, 0}, {LT_R_BRACE_MATCHED, 2}, {LT_WHILE_OF_DO_WHILE, 2}}));
    EXPECT_EQ(collect_from(&image_, 2, 2), (P{{LT_R_BRACE_MATCHED, 2}, {LT_L_BRACE_MATCHED, 0}, {LT_DO_HDR, 0}}));
    EXPECT_EQ(collect_from(&image_, 3, 1), (P{{LT_EXPR_STMT, 3}, {LT_WHILE_OF_DO_WHILE, 3}}));
    EXPECT_EQ(collect_from(&image_, 3, 3), P{});
}

TEST_F(StmtTest, CaseBodyIsItsFirstAndLastStatement) {
    build({"switch (v) {", "case 1:", "case 2:", "    a();", "    b();", "    break;", "case 3:", "    c();", "}"},
          {{0, LT_SWITCH_STMT, 1},
           {0, LT_L_BRACE_MATCHED},
           {1, LT_CASE_STMT, 1},
           {2, LT_CASE_STMT, 1},
           {3, LT_EXPR_STMT, 1},
           {4, LT_EXPR_STMT, 1},
           {5, LT_BRK_STMT},
           {6, LT_CASE_STMT, 1},
           {7, LT_EXPR_STMT, 1},
           {8, LT_R_BRACE_MATCHED}});
    EXPECT_EQ(collect_from(&image_, 1), (P{{LT_EXPR_STMT, 3}, {LT_BRK_STMT, 5}}));
    EXPECT_EQ(collect_from(&image_, 6), (P{{LT_EXPR_STMT, 7}, {LT_EXPR_STMT, 7}}));
    EXPECT_EQ(collect_from(&image_, 0), (P{{LT_L_BRACE_MATCHED, 0}, {LT_R_BRACE_MATCHED, 8}}));
}

TEST_F(StmtTest, StructListBracesAndSkippedDirectives) {
    build({"struct s", "{", "    int a;", "} v;", "int f(void)", "#if X", "{", "#endif", "}"},
          {{0, LT_STRUCT_DCLN_LST_HDR, 1},
           {1, LT_L_BRACE_MATCHED},
           {2, LT_STRUCT_DCLN, 1},
           {3, LT_R_BRACE_MATCHED},
           {3, LT_STRUCT_DCLN_LST_TRLR, 1},
           {4, LT_FUN_DEFN_HDR, 1},
           {5, LT_CC_IF},
           {6, LT_L_BRACE_MATCHED},
           {7, LT_CC_ENDIF},
           {8, LT_R_BRACE_MATCHED}});
    EXPECT_EQ(collect_from(&image_, 0), (P{{LT_L_BRACE_MATCHED, 1}, {LT_R_BRACE_MATCHED, 3}}));
    EXPECT_EQ(collect_from(&image_, 3, 2), (P{{LT_R_BRACE_MATCHED, 3}, {LT_L_BRACE_MATCHED, 1}}));
    EXPECT_EQ(collect_from(&image_, 4), (P{{LT_L_BRACE_MATCHED, 6}, {LT_R_BRACE_MATCHED, 8}}));
}

TEST_F(StmtTest, UnmatchedBraceOfAFunctionHeader) {
    build({"int f(void)", "{", "    x();", "int g(void)", "{"},
          {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_UNMATCHED}, {2, LT_EXPR_STMT, 1}, {3, LT_FUN_DEFN_HDR, 1},
           {4, LT_L_BRACE_UNMATCHED}});
    EXPECT_EQ(collect_from(&image_, 0), (P{{LT_L_BRACE_UNMATCHED, 1}, {LT_FUN_DEFN_HDR, 3}}));
    EXPECT_EQ(collect_from(&image_, 3), (P{{LT_L_BRACE_UNMATCHED, 4}}));
}

TEST_F(StmtTest, DerivedTextPositionsFollowTheTokens) {
    build({"x = 1; y = (a +", "   b);", "if (c) { z(); }"},
          {{0, LT_ASGN_STMT, 1}, {0, LT_ASGN_STMT, 3, 1}, {2, LT_IF_STMT, 1}, {2, LT_L_BRACE_MATCHED},
           {2, LT_EXPR_STMT, 1}, {2, LT_R_BRACE_MATCHED}});
    EXPECT_EQ(sst2_text_source_is_derived(), 1);
    std::vector<StmtTextRecord> r;
    ASSERT_EQ(sst2_statement_texts(&image_, 0, 1, false, &r), 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].start_col, 0);
    EXPECT_EQ(r[0].end_col, 6);
    EXPECT_EQ(r[1].start_line, 0);
    EXPECT_EQ(r[1].start_col, 7);
    EXPECT_EQ(r[1].end_line, 1);
    EXPECT_EQ(r[1].end_col, 6);
    ASSERT_EQ(sst2_statement_texts(&image_, 2, 2, false, &r), 1);
    ASSERT_EQ(r.size(), 4u);
    std::vector<std::pair<int, int>> cols;
    for (auto& x : r) cols.push_back({x.start_col, x.end_col});
    EXPECT_EQ(cols, (std::vector<std::pair<int, int>>{{0, 6}, {7, 8}, {9, 13}, {14, 15}}));
}

TEST_F(StmtTest, FailedGrowthKeepsWhatWasAppended) {
    build({"while (x) {", "    x--;", "}"},
          {{0, LT_WHILE_STMT, 1}, {0, LT_L_BRACE_MATCHED}, {1, LT_EXPR_STMT, 1}, {2, LT_R_BRACE_MATCHED}});
    LtCursorList l = g_empty_cursor_list;
    ASSERT_EQ(tks_alloc_cursor_list(&l), 1);
    LtCursor c = at(0);
    c.cursor_flags = LTC_CHOSEN;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(tks_append_cursor(&image_, &c, &l), 1);
    g_db_fail_alloc_countdown = 1;
    tks_collect_statement(&image_, &l);
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(g_error_in_id, SST2_OP_GROW);
    EXPECT_EQ(l.count, 10);
    EXPECT_EQ(l.capacity, 10);
    tks_free_cursor_list(&l);
}

}  // namespace

namespace {

TEST_F(StmtTest, NoPositionsDerivedWhileAParseOwnsTheTokens) {
    build({"x = 1; y = 2;"}, {{0, LT_ASGN_STMT}, {0, LT_ASGN_STMT}});
    g_parser_token_count = 0;
    sst2_set_parse_busy_query([] { return 1; });
    std::vector<StmtTextRecord> r;
    ASSERT_EQ(sst2_statement_texts(&image_, 0, 0, false, &r), 1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].start_col, 0);
    EXPECT_EQ(g_parser_token_count, 0);  // the parser's tokens are untouched
    sst2_set_parse_busy_query(nullptr);
    ASSERT_EQ(sst2_statement_texts(&image_, 0, 0, false, &r), 1);
    EXPECT_EQ(r[1].start_col, 7);
}

}  // namespace
