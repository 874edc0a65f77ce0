// Same-indent navigation over hand-written line tables and their text.
#include "dbq_hand_fixture.h"
#include "sind2_same_indent.h"

namespace {

class SindTest : public DbqHandTest {
protected:
    void SetUp() override {
        DbqHandTest::SetUp();
        sind2_hooks() = SameIndentHooks{};
        set_text(
            "void f(int x)\n"        // 0
            "{\n"                    // 1
            "    a = 1;\n"           // 2
            "\n"                     // 3
            "    b = 2;\n"           // 4
            "    c = 3;\n"           // 5
            "    if (x)\n"           // 6
            "    {\n"                // 7
            "        d = 4;\n"       // 8
            "    }\n"                // 9
            "    switch (x)\n"       // 10
            "    {\n"                // 11
            "    case 1:\n"          // 12
            "        e = 5;\n"       // 13
            "        break;\n"       // 14
            "    case 2:\n"          // 15
            "        e = 6;\n"       // 16
            "    }\n"                // 17
            "    return;\n"          // 18
            "}\n");                  // 19
        statements({{0, LT_FUN_DEFN_HDR, -1}, {1, LT_L_BRACE_MATCHED, -1}, {2, LT_ASGN_STMT, -1},
                    {4, LT_ASGN_STMT, -1}, {5, LT_ASGN_STMT, -1}, {6, LT_IF_STMT, -1},
                    {7, LT_L_BRACE_MATCHED, -1}, {8, LT_ASGN_STMT, -1}, {9, LT_R_BRACE_MATCHED, -1},
                    {10, LT_SWITCH_STMT, -1}, {11, LT_L_BRACE_MATCHED, -1}, {12, LT_CASE_STMT, -1},
                    {13, LT_ASGN_STMT, -1}, {14, LT_BRK_STMT, -1}, {15, LT_CASE_STMT, -1},
                    {16, LT_ASGN_STMT, -1}, {17, LT_R_BRACE_MATCHED, -1}, {18, LT_RETURN_STMT, -1},
                    {19, LT_R_BRACE_MATCHED, -1}});
    }
    int up(int line) {
        SindTarget t;
        return lt_same_indent_up(&f_->line_image, line, 4, &t) ? t.line : -1;
    }
    int down(int line) {
        SindTarget t;
        return lt_same_indent_down(&f_->line_image, line, 4, &t) ? t.line : -1;
    }
};

int g_goto_line = -1;
int record_goto(SindEditContext*, int line, int) {
    g_goto_line = line;
    return 1;
}
int g_syncs = 0;
int sync_ok(SindEditContext*) {
    ++g_syncs;
    return 1;
}
int sync_fails(SindEditContext*) { return 0; }

}  // namespace

TEST_F(SindTest, TargetsByStatementKind) {
    EXPECT_EQ(up(5), 2);     // from the third assignment to the first; the blank line does not matter
    EXPECT_EQ(down(2), 6);   // down the run of plain statements to the control statement that ends it
    EXPECT_EQ(down(4), 6);
    EXPECT_EQ(down(6), 10);  // past the braced body to the next statement at the if's level
    EXPECT_EQ(up(10), 6);    // the previous statement at the level, a block's head for its brace
    EXPECT_EQ(up(9), 6);     // a closing brace goes to the head of its block
    EXPECT_EQ(down(12), 15); // from a case label to the next case
    EXPECT_EQ(down(10), 18);
    EXPECT_EQ(down(18), 18); // the block closes after the return: the caret stays
    EXPECT_EQ(down(3), 4);   // a blank line: the adjacent statement
    EXPECT_EQ(up(3), 2);
}

TEST_F(SindTest, ShallowerStatementEndsTheWalk) {
    // a shallower statement right above leaves the caret on the statement
    EXPECT_EQ(up(8), 8);
    EXPECT_EQ(up(2), 2);
    EXPECT_EQ(up(16), 13);   // case labels between are passed
    EXPECT_EQ(up(13), 13);
}

TEST_F(SindTest, CommandSyncsMovesAndRestoresTheCurrentFile) {
    SindEditContext ctx;
    ctx.file = f_;
    ctx.lines = &f_->line_image;
    ctx.caret_line = 5;
    ctx.caret_column = 4;
    ctx.edit_pending = true;
    ctx.sync_database = sync_ok;
    ctx.goto_position = record_goto;
    g_syncs = 0;
    g_goto_line = -1;
    FileRecord* before = g_current_file;
    EXPECT_EQ(lt_goto_same_indent(&ctx, SIND_UP), 1);
    EXPECT_EQ(g_syncs, 1);
    EXPECT_EQ(g_goto_line, 2);
    EXPECT_EQ(g_current_file, before);
    ctx.sync_database = sync_fails;
    EXPECT_EQ(lt_goto_same_indent(&ctx, SIND_UP), 0);
    EXPECT_EQ(err_top_id(), SIND_ERR_SYNC);
    err_reset();
    EXPECT_EQ(g_current_file, before);
}
