// Conditional lines: the flags of #if, #ifdef, #ifndef, #elif, #else and
// #endif and of the statements in the blocks they omit.
#include <algorithm>

#include "test_lta_support.h"

namespace {

constexpr std::uint32_t S = LTF_START;
constexpr std::uint32_t O = LTF_OMITTED;

using StwTest = LtaTest;

TEST_F(StwTest, FileLevelIfZeroElseEndif) {
    ASSERT_EQ(append_directive(LT_CC_IF, 0, {{INT_CONST, u"0"}}), 0);
    ASSERT_EQ(append(LT_ASGN_STMT, 1), 0);
    ASSERT_EQ(append_directive(LT_CC_ELSE, 2), 0);
    ASSERT_EQ(append(LT_EXPR_STMT, 3), 0);
    ASSERT_EQ(append_directive(LT_CC_ENDIF, 4), 0);
    std::vector<LtaStep> expected = {
        {0, 1, LT_CC_IF, S | 0x4000 | 0x1000},  // outermost, omits its block; 0x2000 gone at #endif
        {1, 1, LT_ASGN_STMT, S | O},
        {2, 1, LT_CC_ELSE, S | 0x8000},  // the block before was omitted
        {3, 1, LT_EXPR_STMT, S},
        {4, 1, LT_CC_ENDIF, S | 0x1000},
    };
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(g_in_omitted_block, 0);
    EXPECT_EQ(g_cond_stack.top, -1);
    // The cursor queries read the same marks.
    EXPECT_EQ(lt_line_in_marked_region(1), 1);
    EXPECT_EQ(lt_line_in_marked_region(3), 0);
}

TEST_F(StwTest, GroupIsOpenUntilItsEndif) {
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"1"}});
    EXPECT_EQ(walk()[0].flags, S | 0x3000);
    append(LT_EXPR_STMT, 1);
    append_directive(LT_CC_ENDIF, 2);
    EXPECT_EQ(walk()[0].flags, S | 0x1000);
    EXPECT_EQ(walk()[1].flags, S);
}

// How the condition of a file-level #if, #ifdef or #ifndef decides the flags
// of the directive (group still open) and of the statement after it.
TEST_F(StwTest, ConditionsDecideTheBlock) {
    struct Case {
        const char* what;
        int kind;
        std::vector<std::pair<int, const char16_t*>> operands;
        std::uint32_t directive_flags;
        std::uint32_t statement_flags;
    };
    const std::vector<Case> cases = {
        {"true", LT_CC_IF, {{INT_CONST, u"2"}}, 0x3000, 0},
        {"negative is true", LT_CC_IF, {{MINUS, u"-"}, {INT_CONST, u"1"}}, 0x3000, 0},
        {"undefined name reads 0", LT_CC_IF, {{IDFR, u"NOT_A_MACRO"}}, 0x7000, O},
        {"name compared", LT_CC_IF, {{IDFR, u"X"}, {EQLITY, u"=="}, {INT_CONST, u"0"}}, 0x3000, 0},
        {"defined of an undefined name", LT_CC_IF, {{IDFR, u"defined"}, {IDFR, u"X"}}, 0x7000, O},
        {"syntax error is undecided", LT_CC_IF, {{INT_CONST, u"1"}, {PLUS, u"+"}}, 0x800, 0},
        {"empty condition is undecided", LT_CC_IF, {}, 0x800, 0},
        {"defined ( name )", LT_CC_IF, {{LOGI_NEG, u"!"}, {IDFR, u"defined"}, {L_PAR, u"("}, {IDFR, u"X"}, {R_PAR, u")"}}, 0x3000, 0},
        {"#ifdef undefined", LT_CC_IFDEF, {{IDFR, u"X"}}, 0x7000, O},
        {"#ifndef undefined", LT_CC_IFNDEF, {{IDFR, u"X"}}, 0x3000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(append_directive(c.kind, 0, c.operands), 0);
        ASSERT_EQ(append(LT_EXPR_STMT, 1), 0);
        std::vector<LtaStep> steps = walk();
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0].flags, S | c.directive_flags);
        EXPECT_EQ(steps[1].flags, S | c.statement_flags);
        EXPECT_FALSE(err_raised());
    }
}

TEST_F(StwTest, ElifChainsPickOneBranch) {
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"0"}});
    append(LT_EXPR_STMT, 1);
    append_directive(LT_CC_ELIF, 2, {{INT_CONST, u"1"}});
    append(LT_EXPR_STMT, 3);
    append_directive(LT_CC_ELIF, 4, {{INT_CONST, u"1"}});
    append(LT_EXPR_STMT, 5);
    append_directive(LT_CC_ELSE, 6);
    append(LT_EXPR_STMT, 7);
    append_directive(LT_CC_ENDIF, 8);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[1].flags, S | O);
    EXPECT_EQ(s[2].flags, S | 0x8000);           // taken: the block before was omitted
    EXPECT_EQ(s[3].flags, S);
    EXPECT_EQ(s[4].flags, S | 0x4000);           // an earlier branch was taken
    EXPECT_EQ(s[5].flags, S | O);
    EXPECT_EQ(s[6].flags, S | 0xC000);           // omitted before and after
    EXPECT_EQ(s[7].flags, S | O);
    EXPECT_EQ(s[8].flags, S | 0x8000 | 0x1000);  // closes an omitted block
}

TEST_F(StwTest, NestedGroupsInAnOmittedBlockAreOmittedWithoutEvaluation) {
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"0"}});
    append_directive(LT_CC_IF, 1, {{INT_CONST, u"1"}});
    append(LT_EXPR_STMT, 2);
    append_directive(LT_PRAGMA, 3);
    append_directive(LT_CC_ELSE, 4);
    append(LT_EXPR_STMT, 5);
    append_directive(LT_CC_ENDIF, 6);
    append_directive(LT_CC_ENDIF, 7);
    append(LT_EXPR_STMT, 8);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 9u);
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].flags & (O | 0x4000 | 0x8000 | 0x800), O);
    }
    EXPECT_EQ(s[7].flags, S | 0x8000 | 0x1000);  // the outer #endif; the inner one lost 0x1000
    EXPECT_EQ(s[6].flags & 0x1000, 0u);
    EXPECT_EQ(s[8].flags, S);
    EXPECT_EQ(g_in_omitted_block, 0);
}

TEST_F(StwTest, BranchDirectivesWithoutAnOpenGroup) {
    append_directive(LT_CC_ENDIF, 0);
    append_directive(LT_CC_ELSE, 1);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].flags, S | 0x800 | 0x3000);
    EXPECT_EQ(s[1].flags, S | 0x800);
    EXPECT_EQ(g_cond_stack.top, 0);  // the stray #else counts as a branch entry
}

TEST_F(StwTest, UndecidedGroupKeepsItsBranchesCompiled) {
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"1"}, {ASTER, u"*"}});
    append(LT_EXPR_STMT, 1);
    append_directive(LT_CC_ELSE, 2);
    append(LT_EXPR_STMT, 3);
    append_directive(LT_CC_ENDIF, 4);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].flags, S | 0x800);
    EXPECT_EQ(s[1].flags, S);
    EXPECT_EQ(s[2].flags, S | 0x800);
    EXPECT_EQ(s[3].flags, S);
    EXPECT_EQ(s[4].flags & 0x800, 0x800u);
}

// While the update re-collects lines, the enclosing state comes from the
// directives already in the line table, and the stacks are left alone.
TEST_F(StwTest, UpdateReadsTheEnclosingStateFromTheLineTable) {
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"0"}});
    append_directive(LT_CC_ELSE, 2);
    append_directive(LT_CC_ENDIF, 4);
    db_services().update.update_mode = [] { return 1; };
    ASSERT_EQ(append_directive(LT_PRAGMA, 1), 0);
    ASSERT_EQ(append_directive(LT_CC_IFDEF, 3, {{IDFR, u"X"}}), 0);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[1].line, 1);
    EXPECT_EQ(s[1].flags, S | O);                 // inside the omitted #if 0 block
    EXPECT_EQ(s[3].line, 3);
    EXPECT_EQ(s[3].flags, S | 0x2000 | 0x4000);   // nested: no 0x1000; X undefined
    EXPECT_EQ(g_cond_stack.top, -1);
    db_services().update.update_mode = nullptr;
}

// The line image follows the line table: omitted lines, directive lines and
// the parser state of a statement.
TEST_F(StwTest, LineImageMarks) {
    static std::vector<std::pair<int, std::uint32_t>> second;
    second.clear();
    lta_hooks().line_second_flags = [](int line, std::uint32_t set, std::uint32_t) { second.push_back({line, set}); };
    std::vector<LineRecord> records(6, LineRecord{});
    g_current_file->line_image.lines = records.data();
    g_current_file->line_image.count = 6;
    append_directive(LT_CC_IF, 0, {{INT_CONST, u"0"}});
    append(LT_EXPR_STMT, 1);
    append_directive(LT_CC_ENDIF, 3);
    append(LT_EXPR_STMT, 4);
    for (int line = 0; line <= 4; ++line) lt_mark_line_states(line);
    EXPECT_EQ(records[0].flags, 0u);
    EXPECT_EQ(records[1].flags, LTA_LINE_OMITTED);
    EXPECT_EQ(records[2].flags, LTA_LINE_OMITTED);  // a blank line in the omitted block
    EXPECT_EQ(records[3].flags, 0u);
    EXPECT_EQ(records[4].flags, 0u);
    EXPECT_NE(std::find(second.begin(), second.end(), std::pair<int, std::uint32_t>{0, LTA_LINE2_DIRECTIVE}),
              second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), std::pair<int, std::uint32_t>{3, LTA_LINE2_DIRECTIVE}),
              second.end());
    // A parser state pending at the statement of line 4.
    g_parse_flags = LTA_PF_CONTINUED | LTA_PF_MARK_PREVIOUS;
    lt_mark_line_states(4);
    EXPECT_EQ(records[4].flags, LTA_LINE_CONTINUED);
    EXPECT_EQ(second.back(), (std::pair<int, std::uint32_t>{4, LTA_LINE2_MARK_PREVIOUS}));
    EXPECT_EQ(g_parse_flags & LTA_PF_MARK_PREVIOUS, 0u);
    g_current_file->line_image = LineArray{};
}

}  // namespace
