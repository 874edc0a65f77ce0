// The statement cursor over omitted conditional blocks and the directive
// queries.
#include "../db_test_fixture.h"
#include "lt_cursor.h"

namespace {

// Line layout of the fixture:
//  0  int a; int b;       two statements on one line
//  1  (blank)
//  2  call(x,             one statement over lines 2..4
//  5  /* comment */
//  6  #if A               opens an omitted block (0x4000)
//  7  int omitted;        0x10
//  8  #if B               nested inside the omitted block (0x10)
//  9  int deeper;         0x10
// 10  #endif              0x10
// 11  #else               closes the omitted block (0x8000)
// 12  int kept;
// 13  #endif
// 14  int last;
class CursorTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/a.c");
        lt_test_write_statement(0, LT_DECL, 1, LTF_MORE_ON_LINE);
        // Second statement of line 0 right behind the first.
        lt_test_write_statement(0, LT_DECL, 2);
        lt_test_write_statement(2, LT_EXPR_STMT, 3, 0, 4);
        lt_test_write_statement(6, LT_CC_IF, 1, LTF_OPENS_OMITTED);
        lt_test_write_statement(7, LT_DECL, 1, LTF_OMITTED);
        lt_test_write_statement(8, LT_CC_IF, 1, LTF_OMITTED);
        lt_test_write_statement(9, LT_DECL, 1, LTF_OMITTED);
        lt_test_write_statement(10, LT_CC_ENDIF, 0, LTF_OMITTED);
        lt_test_write_statement(11, LT_CC_ELSE, 0, LTF_CLOSES_OMITTED);
        lt_test_write_statement(12, LT_DECL, 1);
        lt_test_write_statement(13, LT_CC_ENDIF, 0);
        lt_test_write_statement(14, LT_DECL, 1);
        g_current_file->line_index->lines[5] = LPA_COMMENT_LINE;
        ASSERT_FALSE(err_raised());
    }
    static LtCursor at(int line, int ordinal = 0) {
        LtCursor c = g_empty_lt_cursor;
        c.line = line;
        c.ordinal = ordinal;
        return c;
    }
    static WalkStep step_of(const LtCursor& c) { return {c.line, c.ordinal, c.kind}; }
};

TEST_F(CursorTest, ForwardStatementStepsSkipTheOmittedBlock) {
    LtCursor c = at(0);
    std::vector<WalkStep> steps;
    for (int i = 0; i < 20; ++i) {
        lt_cursor_next_statement(&c);
        steps.push_back(step_of(c));
        if (c.kind == SE_EOF) break;
    }
    std::vector<WalkStep> expected = {
        {0, 1, LT_DECL}, {0, 2, LT_DECL},     {2, 1, LT_EXPR_STMT}, {6, 1, LT_CC_IF},
        {11, 1, LT_CC_ELSE}, {12, 1, LT_DECL}, {13, 1, LT_CC_ENDIF}, {14, 1, LT_DECL},
        {19, 0, SE_EOF},
    };
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(c.last_line, 19);  // line count 14 plus 5
}

TEST_F(CursorTest, EntityStepsVisitEveryStatement) {
    std::vector<WalkStep> all = lt_test_walk_all();
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all[4], (WalkStep{7, 1, LT_DECL}));
    EXPECT_EQ(all[6], (WalkStep{9, 1, LT_DECL}));
}

TEST_F(CursorTest, BackwardStepsReturnToTheOpeningDirective) {
    LtCursor c = at(14, 1);
    std::vector<WalkStep> steps;
    for (int i = 0; i < 20; ++i) {
        lt_cursor_prev_statement(&c);
        steps.push_back(step_of(c));
        if (c.kind == SE_BOF) break;
    }
    std::vector<WalkStep> expected = {
        {13, 1, LT_CC_ENDIF}, {12, 1, LT_DECL}, {11, 1, LT_CC_ELSE}, {6, 1, LT_CC_IF},
        {2, 1, LT_EXPR_STMT}, {0, 2, LT_DECL},  {0, 1, LT_DECL},     {0, 0, SE_BOF},
    };
    EXPECT_EQ(steps, expected);
    // Without the directive skip the #else steps back into the block.
    LtCursor e = at(11, 1);
    lt_cursor_prev_entity(&e);
    EXPECT_EQ(step_of(e), (WalkStep{10, 1, LT_CC_ENDIF}));
}

TEST_F(CursorTest, LinesOfMultiLineStatementsAndTheFileEnds) {
    LtCursor c = at(3);  // a continuation line: on to the next statement line
    lt_cursor_next_statement(&c);
    EXPECT_EQ(step_of(c), (WalkStep{6, 1, LT_CC_IF}));
    c = at(6, 1);
    lt_cursor_prev_statement(&c);
    EXPECT_EQ(step_of(c), (WalkStep{2, 1, LT_EXPR_STMT}));
    EXPECT_EQ(c.last_line, 4);
    c = at(40);  // beyond the line count: the last statement of the file
    lt_cursor_prev_statement(&c);
    EXPECT_EQ(step_of(c), (WalkStep{14, 1, LT_DECL}));
    c = at(0, 1);
    lt_cursor_prev_statement(&c);
    EXPECT_EQ(c.kind, SE_BOF);
    EXPECT_EQ(c.line, 0);
    EXPECT_EQ(c.last_line, 0);
    EXPECT_EQ(c.block, -1);
}

TEST_F(CursorTest, DirectiveQueries) {
    LtCursor c = at(9);
    ASSERT_EQ(lt_cursor_enclosing_directive(&c), 1);
    EXPECT_EQ(step_of(c), (WalkStep{8, 1, LT_CC_IF}));  // the innermost opening directive
    c = at(12);
    ASSERT_EQ(lt_cursor_enclosing_directive(&c), 1);
    EXPECT_EQ(c.line, 11);
    c = at(11);
    ASSERT_EQ(lt_cursor_enclosing_directive(&c), 1);
    EXPECT_EQ(c.line, 6);
    c = at(3);
    EXPECT_EQ(lt_cursor_enclosing_directive(&c), 0);
    EXPECT_EQ(c.line, 3);

    c = at(6);  // the nested #if .. #endif is one unit for the branch search
    ASSERT_EQ(lt_cursor_to_next_branch_directive(&c), 1);
    EXPECT_EQ(c.line, 11);

    c = at(2);
    ASSERT_EQ(lt_next_directive_line(&c), 1);
    EXPECT_EQ(c.line, 6);
    c = at(40);
    ASSERT_EQ(lt_prev_directive_line(&c), 1);
    EXPECT_EQ(c.line, 13);
    c = at(6);
    EXPECT_EQ(lt_prev_directive_line(&c), 0);

    EXPECT_EQ(lt_line_in_marked_region(7), 1);
    EXPECT_EQ(lt_line_in_marked_region(9), 1);
    EXPECT_EQ(lt_line_in_marked_region(12), 0);
    EXPECT_EQ(lt_line_in_marked_region(14), 0);
    EXPECT_EQ(lt_line_in_marked_region(3), 0);

    c = at(8, 1);
    c.kind = LT_CC_IF;
    EXPECT_EQ(lt_directive_in_omitted_block(&c), 1);
    c = at(13, 1);
    c.kind = LT_CC_ENDIF;
    EXPECT_EQ(lt_directive_in_omitted_block(&c), 0);

    int first = -1, end = -1;
    EXPECT_EQ(lt_line_after_conditional_block(9, &first, &end), 1);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(end, 10);
    end = -1;
    lt_conditional_block_end_line(9, &end);
    EXPECT_EQ(end, 11);
    lt_conditional_block_end_line(14, &end);
    EXPECT_EQ(end, 14);
    first = end = -1;
    EXPECT_EQ(lt_line_after_conditional_block(14, &first, &end), 0);
    EXPECT_EQ(first, -1);
}

// The directive scans over a table of several blocks give what a scan asking
// lt_first_statement_of_line for every line gives, and so they do when the
// blocks overlap (a table the scans do not bisect).
TEST_F(CursorTest, DirectiveScansOverSeveralBlocksMatchTheLineByLineScan) {
    new_file(u"/src/b.c");
    const int kLines = 700;
    for (int l = 0; l < kLines; ++l) {
        int kind = LT_DECL;
        if (l % 40 == 5) kind = LT_CC_IF;
        if (l % 40 == 25) kind = LT_CC_ELSE;
        if (l % 40 == 35) kind = LT_CC_ENDIF;
        if (l == 100) kind = LT_CC_IFDEF;  // left open
        if (l % 7 == 3) continue;          // blank lines
        ASSERT_NE(lt_test_write_statement(l, kind, 59).entry, nullptr);
    }
    ASSERT_FALSE(err_raised());
    ASSERT_GE(g_current_file->lt_blocks->count, 2);
    auto first_of = [](int line, int* bi) { return lt_first_statement_of_line(line, bi); };
    auto kind_at = [](int bi, int i) { return static_cast<int>(lt_block_at(bi)->entries[i].kind); };
    auto reference_enclosing = [&](int from) {
        int N = g_current_file->line_index->line_count;
        int depth = 0;
        for (int line = (from < N ? from : N) - 1; line >= 0; --line) {
            int bi = -1;
            int i = first_of(line, &bi);
            if (i < 0) continue;
            int k = kind_at(bi, i);
            if (k == LT_CC_ENDIF) {
                ++depth;
            } else if ((k == LT_CC_ELIF || k == LT_CC_ELSE) && depth == 0) {
                return line;
            } else if (k >= LT_CC_IF && k <= LT_CC_IFNDEF) {
                if (depth == 0) return line;
                --depth;
            }
        }
        return -1;
    };
    auto reference_directive = [&](int from, int step) {
        int N = g_current_file->line_index->line_count;
        int line = step > 0 ? from + 1 : (from > N ? N : from - 1);
        for (; line >= 0 && line <= N; line += step) {
            int bi = -1;
            int i = first_of(line, &bi);
            if (i >= 0 && kind_at(bi, i) >= LT_CC_IF && kind_at(bi, i) <= LT_CC_ENDIF) return line;
        }
        return -1;
    };
    auto check_all = [&] {
        for (int l = 0; l <= kLines + 2; ++l) {
            SCOPED_TRACE(l);
            LtCursor c = at(l);
            EXPECT_EQ(lt_cursor_enclosing_directive(&c) != 0 ? c.line : -1, reference_enclosing(l));
            c = at(l);
            EXPECT_EQ(lt_next_directive_line(&c) != 0 ? c.line : -1, reference_directive(l, 1));
            c = at(l);
            EXPECT_EQ(lt_prev_directive_line(&c) != 0 ? c.line : -1, reference_directive(l, -1));
        }
    };
    check_all();
    // Overlapping blocks: the second block also claims the first one's last
    // lines.
    LtBlockTable* t = g_current_file->lt_blocks;
    t->blocks[1].first_line -= 30;
    check_all();
}

TEST_F(CursorTest, OpenEditRegionIsJumpedInCaretContextMode) {
    db_services().update.edit_region = [](std::int32_t* of, std::int32_t* ol, std::int32_t* nf, std::int32_t* nl) {
        *of = 2;
        *ol = 7;
        *nf = 2;
        *nl = 7;
        return 1;
    };
    LtCursor c = at(0, 2);
    lt_cursor_next_statement(&c);
    EXPECT_EQ(step_of(c), (WalkStep{2, 1, LT_EXPR_STMT}));  // mode bit 0 off: no jump
    g_construction_mode = 1;
    c = at(0, 2);
    lt_cursor_next_statement(&c);
    EXPECT_EQ(c.line, 8);
    c = at(12, 1);
    lt_cursor_prev_statement(&c);
    EXPECT_EQ(step_of(c), (WalkStep{0, 2, LT_DECL}));
    g_construction_mode = 0;
}

}  // namespace
