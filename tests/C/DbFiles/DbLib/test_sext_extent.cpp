// Statement extents, brackets and matching highlights.
#include "sext_extent.h"
#include "test_sst2_support.h"

namespace {

class SextTest : public StmtTest {};

TEST_F(SextTest, WholeStatementRanges) {
    // 0 while (x) {     5 } else {          10 do {
    // 1     x--;        6     y();          11     z();
    // 2 }               7 }                 12 } while (c);
    // 3 if (a) {        8 if (b) {
    // 4     x();        9 }
    build({"while (x) {", "    x--;", "}", "if (a) {", "    x();", "} else {", "    y();", "}", "if (b) {", "}",
           "do {", "    z();", "} while (c);"},
          {{0, LT_WHILE_STMT, 1}, {0, LT_L_BRACE_MATCHED}, {1, LT_EXPR_STMT, 1}, {2, LT_R_BRACE_MATCHED},
           {3, LT_IF_STMT, 1}, {3, LT_L_BRACE_MATCHED}, {4, LT_EXPR_STMT, 1}, {5, LT_R_BRACE_MATCHED},
           {5, LT_ELSE_STMT}, {5, LT_L_BRACE_MATCHED}, {6, LT_EXPR_STMT, 1}, {7, LT_R_BRACE_MATCHED},
           {8, LT_IF_STMT, 1}, {8, LT_L_BRACE_MATCHED}, {9, LT_R_BRACE_MATCHED},
           {10, LT_DO_HDR}, {10, LT_L_BRACE_MATCHED}, {11, LT_EXPR_STMT, 1}, {12, LT_R_BRACE_MATCHED},
           {12, LT_WHILE_OF_DO_WHILE, 1}});
    struct Case {
        int first, last, result;
    } cases[] = {{0, 2, 1}, {0, 1, 0}, {3, 7, 1}, {3, 5, 0}, {8, 9, 1}, {10, 12, 1}, {1, 1, 0}};
    for (const Case& c : cases) {
        LtCursor h = g_empty_lt_cursor, e = g_empty_lt_cursor;
        EXPECT_EQ(tks_statement_extent(&image_, c.first, c.last, &h, &e), c.result) << c.first << ".." << c.last;
        if (c.result == 1) EXPECT_EQ(h.line, c.first);
    }
    int a = 0, b = 0;
    tks_while_extent(&image_, at(0), &a, &b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 2));
    tks_if_extent(&image_, at(8), &a, &b);  // no else
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(-1, -1));
    tks_if_extent(&image_, at(5, 2), &a, &b);  // from the else
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, 7));
    tks_do_extent(&image_, at(10), &a, &b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(10, 12));
    tks_for_extent(&image_, at(0), &a, &b);  // not a for
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(-1, -1));
    EXPECT_EQ(tks_if_has_else(&image_, 3, 1), 1);
    EXPECT_EQ(tks_if_has_else(&image_, 8, 1), 0);
}

TEST_F(SextTest, BracketsAndHighlights) {
    // 0 int f(void)
    // 1 {
    // 2     call(a, b);
    // 3 }
    // 4
    // 5 #if X
    // 6 #else
    // 7 #endif
    build({"int f(void)", "{", "    call(a, b);", "}", "", "#if X", "#else", "#endif"},
          {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_EXPR_STMT, 3}, {3, LT_R_BRACE_MATCHED},
           {5, LT_CC_IF}, {6, LT_CC_ELSE}, {7, LT_CC_ENDIF}});
    int sl, sc, el, ec;
    EXPECT_EQ(tks_find_matching_bracket(&image_, u'(', 2, 8, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 4, 2, 15}));
    EXPECT_EQ(tks_find_matching_bracket(&image_, u'<', 2, 8, &sl, &sc, &el, &ec), 0);
    EXPECT_EQ(tks_find_matching_bracket(&image_, u'x', 2, 8, &sl, &sc, &el, &ec), 0);
    EXPECT_EQ(tks_find_matching_bracket(&image_, u'(', 4, 0, &sl, &sc, &el, &ec), 1);  // blank run
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{4, 0, 5, 0}));
    MatchHighlight h[8];
    int code = -1;
    ASSERT_EQ(tks_matching_highlights(&image_, 3, 0, h, &code), 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(h[0].start_line, 1);  // the opening element
    EXPECT_EQ(h[2].start_line, 3);
    EXPECT_EQ(h[4].start_line, -1);
    ASSERT_EQ(tks_matching_highlights(&image_, 7, 2, h, &code), 1);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(h[4].start_line, 5);
    EXPECT_EQ(h[6].start_line, 7);
    EXPECT_EQ(h[0].start_line, -1);
    ASSERT_EQ(tks_matching_highlights(&image_, 5, 1, h, &code), 1);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(h[6].start_line, 6);
    sext_hooks().pairing_endif_mode = [] { return std::uint8_t{1}; };
    EXPECT_EQ(tks_matching_highlights(&image_, 6, 1, h, &code), 0);  // #else while pairing with #endif
    ASSERT_EQ(tks_matching_highlights(&image_, 5, 1, h, &code), 1);
    EXPECT_EQ(h[6].start_line, 7);
    sext_hooks() = SextHooks{};
    EXPECT_EQ(tks_matching_highlights(&image_, 2, 5, h, &code), 0);
    StatementTextRecord* recs = nullptr;
    EXPECT_EQ(tks_statement_tokens_at_line(2, &image_, &recs), 1);
    ASSERT_NE(recs, nullptr);
    EXPECT_EQ(recs[0].start_col, 4);
    db_free(recs);
    EXPECT_EQ(tks_document_end_position(&image_, 2, 3, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 3, 7, 6}));
}

}  // namespace

namespace {

TEST_F(SextTest, LineKindSnapshot) {
    FileRecord* f = build({"a(); b();", "", "// note", "c(1,", "  2);", "M(x);"},
                          {{0, LT_EXPR_STMT}, {0, LT_EXPR_STMT}, {3, LT_EXPR_STMT, 0, 4}, {5, LT_L_BRACE_MATCHED},
                           {5, LT_DECL}, {5, LT_R_BRACE_MATCHED}});
    LtBlock* b = lt_block_at(0);
    for (int k = 1; k <= 3; ++k) b->entries[tks_nth_statement_entry(5, k, b)].flags |= LTF_MACRO_GROUP;
    (void)f;
    tks_line_kind_table() = LineKindTable{};
    ASSERT_EQ(tks_line_kind_snapshot(), 1);
    const auto& t = tks_line_kind_table();
    EXPECT_EQ(t.visited, 6);
    EXPECT_EQ(t.lines[0], (std::vector<int>{LT_EXPR_STMT, LT_EXPR_STMT}));
    EXPECT_EQ(t.lines[1], (std::vector<int>{LPA_BLANK_LINE}));
    EXPECT_EQ(t.lines[2], (std::vector<int>{LPA_COMMENT_LINE}));
    EXPECT_EQ(t.lines[4], (std::vector<int>{LT_CONT_ENTITY}));
    EXPECT_EQ(t.lines[5], (std::vector<int>{SE_MACRO_COMPLEX}));
    EXPECT_EQ(tks_line_kind_snapshot(), 0);  // the table was not empty
    tks_line_kind_table() = LineKindTable{};
}

}  // namespace

namespace {

TEST_F(SextTest, BracketsInTheCommentPart) {
    build({"int f(void)", "{", "    call(a, b); // (x)", "}"},
          {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_EXPR_STMT, 3}, {3, LT_R_BRACE_MATCHED}});
    records_[2].comment_col = 16;
    int sl, sc, el, ec;
    // Without statement markers the statement of the line gives the range.
    ASSERT_EQ(tks_find_matching_bracket(&image_, u'(', 2, 19, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 4, 2, 15}));
    ASSERT_EQ(tks_find_matching_bracket(&image_, u'<', 2, 19, &sl, &sc, &el, &ec), 1);  // a bracket in comments
    sext_hooks().marker_at_position = [](const LineArray*, int, int, int, int, MarkerSpan* out) {
        *out = {LT_EXPR_STMT, 2, 18, 2, 21};
        return 1;
    };
    ASSERT_EQ(tks_find_matching_bracket(&image_, u'(', 2, 19, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 18, 2, 21}));
    sext_hooks().marker_at_position = [](const LineArray*, int, int, int, int, MarkerSpan*) { return 2; };
    ASSERT_EQ(tks_find_matching_bracket(&image_, u')', 2, 19, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ(sl, -1);  // the marker's pair is missing
    sext_hooks() = SextHooks{};
    // A brace in the code part of a statement: the statement; on a brace: the whole file.
    ASSERT_EQ(tks_find_matching_bracket(&image_, u'{', 2, 6, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{2, 4, 2, 15}));
    ASSERT_EQ(tks_find_matching_bracket(&image_, u'{', 1, 0, &sl, &sc, &el, &ec), 1);
    EXPECT_EQ((std::vector<int>{sl, sc, el, ec}), (std::vector<int>{0, 0, 3, 0}));
}

}  // namespace

namespace {

TEST_F(SextTest, RedrawRangesAroundCommentsAndAnEditRegion) {
    // 0 a();  1 // one  2 // two  3 b(  4 ;  5 c();  6 d();
    build({"a();", "// one", "// two", "b(", ";", "c();", "d();"},
          {{0, LT_EXPR_STMT}, {3, LT_SI_STMT}, {4, LT_SI_STMT}, {5, LT_EXPR_STMT}, {6, LT_EXPR_STMT}});
    int sl, sc, el, ec;
    std::uint16_t run = 0;
    tks_comment_run_or_statement_lines(2, &sl, &sc, &el, &ec, &run);
    EXPECT_EQ((std::vector<int>{sl, el, run}), (std::vector<int>{0, 5, 1}));
    db_services().update.edit_region = [](std::int32_t* of, std::int32_t* ol, std::int32_t* nf, std::int32_t* nl) {
        *of = 3;
        *ol = 4;
        *nf = 3;
        *nl = 5;  // one line more than before
        return 1;
    };
    tks_comment_run_or_statement_lines(3, &sl, &sc, &el, &ec, &run);
    EXPECT_EQ((std::vector<int>{sl, el, run}), (std::vector<int>{0, 6, 0}));
    db_services().update.edit_region = nullptr;
}

}  // namespace
