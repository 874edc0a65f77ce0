// The statement scan that tells which scope owns a statement, the forward
// skip over a scope, and the structural climbs used by both.
#include "../name_search_fixture.h"
#include "lt_navigation.h"
#include "snav2_struct_nav.h"
#include "sscan_statement_scan.h"

namespace {

class ScanTest : public NameSearchTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        NameSearchTest::SetUp();
        f_ = new_file(u"/src/scan.c");
        sscan_install_hooks();
        const int kinds[] = {0,
                             LT_DEF_1,                 // 1
                             LT_DECL,                  // 2 global
                             LT_FUN_DEFN_HDR,          // 3
                             LT_L_BRACE_MATCHED,       // 4
                             LT_DECL,                  // 5 function level
                             LT_L_BRACE_MATCHED,       // 6
                             LT_DECL,                  // 7 nested block
                             LT_R_BRACE_MATCHED,       // 8
                             LT_R_BRACE_MATCHED,       // 9
                             LT_STRUCT_DCLN_LST_HDR,   // 10
                             LT_L_BRACE_MATCHED,       // 11
                             LT_STRUCT_DCLN,           // 12 member
                             LT_STRUCT_DCLN_LST_TRLR,  // 13
                             LT_CC_IF,                 // 14
                             LT_DECL,                  // 15
                             LT_CC_IFDEF,              // 16
                             LT_CC_ENDIF,              // 17
                             LT_CC_ELSE,               // 18
                             LT_CC_ENDIF};             // 19
        for (int line = 1; line <= 19; ++line) {
            bool brace = kinds[line] == LT_L_BRACE_MATCHED || kinds[line] == LT_R_BRACE_MATCHED;
            ASSERT_NE(lt_test_write_statement(line, kinds[line], brace ? 0 : 1).entry, nullptr);
        }
        lt_test_set_line_count(19);
    }
    LtCursor at(int line) {
        LtCursor c = g_empty_lt_cursor;
        int b = -1;
        int i = lt_first_statement_of_line(line, &b);
        lt_cursor_place(&c, line, line, 1, b, i);
        return c;
    }
    StatementExtent scan(int line, int mode = 0) {
        LtCursor c = at(line);
        StatementExtent e{};
        lt_scan_statement(&c, &c, &e, mode);
        return e;
    }
};

TEST_F(ScanTest, OwnersOfDeclarationsDefinesAndMembers) {
    StatementExtent def = scan(1);
    EXPECT_EQ(def.kind, PRPObjLst);
    EXPECT_EQ(def.flags, 16u);
    EXPECT_EQ(def.last_line, 20);
    StatementExtent global = scan(2);
    EXPECT_EQ(global.kind, GloblObjLst);
    EXPECT_EQ(global.flags & 0x10, 0x10u);
    EXPECT_EQ(global.last_line, 20);
    // Right after a function's brace without a function list: kind 18 from
    // the header's line to the function's closing brace.
    StatementExtent fn = scan(5);
    EXPECT_EQ(fn.kind, FunLclLst);
    EXPECT_EQ(fn.first_line, 3);
    EXPECT_EQ(fn.last_line, 9);
    StatementExtent block = scan(7);
    EXPECT_EQ(block.kind, LocalObjLst);
    EXPECT_EQ(block.flags & (SSCAN_BLOCK | SSCAN_LOCAL), SSCAN_BLOCK | SSCAN_LOCAL);
    EXPECT_EQ(block.first_line, 7);
    EXPECT_EQ(block.last_line, 8);
    EXPECT_EQ(scan(12).kind, ComponntLst);
    // With the function's list present it is the owner (flag 8).
    int list = add_list(f_, FunLclLst, 3, 9);
    LtCursor c = at(5);
    StatementExtent e{};
    EXPECT_EQ(lt_scan_statement_ex(&c, &c, &e, 0, nullptr), list);
    EXPECT_EQ(e.kind, FunLclLst);
}

TEST_F(ScanTest, SkipsAndBraceClimbs) {
    LtCursor c = at(5);
    lt_skip_statement(&c);
    EXPECT_EQ(c.line, 9);
    c = at(2);
    lt_skip_statement(&c);
    EXPECT_EQ(c.kind, LT_FUN_DEFN_HDR);
    c = at(7);
    lt_cursor_to_enclosing_close_brace(&c);
    EXPECT_EQ(c.line, 8);
    c = at(5);
    lt_cursor_to_enclosing_close_brace(&c);
    EXPECT_EQ(c.line, 9);
    c = at(5);
    lt_cursor_to_block_head(&c);
    EXPECT_EQ(c.line, 3);
    c = at(7);
    lt_cursor_next_control(&c);
    EXPECT_EQ(c.line, 8);
    EXPECT_EQ(c.kind, LT_R_BRACE_MATCHED);
    c = at(7);
    lt_cursor_to_enclosing_head(&c);
    EXPECT_EQ(c.line, 6);
}

TEST_F(ScanTest, ConditionalDirectiveLevels) {
    LtCursor c = at(15);
    ASSERT_EQ(lt_cursor_to_enclosing_if_directive(&c), 1);
    EXPECT_EQ(c.line, 14);
    c = at(18);
    ASSERT_EQ(lt_cursor_to_enclosing_if_directive(&c), 1);
    EXPECT_EQ(c.line, 14);  // the inner #if..#endif is passed over
    c = at(14);
    ASSERT_EQ(lt_cursor_to_matching_endif(&c), 1);
    EXPECT_EQ(c.line, 19);
    c = at(16);
    ASSERT_EQ(lt_cursor_to_matching_endif(&c), 1);
    EXPECT_EQ(c.line, 17);
    c = at(2);
    EXPECT_EQ(lt_cursor_to_enclosing_if_directive(&c), 0);
}

TEST_F(ScanTest, EnclosingLocalListPrefersTheOutermost) {
    while (f_->list_count < 15) add_list(f_, PRPObjLst, 100, 100);  // collected lists start at 15
    int fn = add_list(f_, FunLclLst, 3, 9);
    add_list(f_, LocalObjLst, 6, 8);
    int list = -1;
    LtCursor inside = at(7);
    ASSERT_EQ(lt_enclosing_local_list(&inside, &list), 1);
    EXPECT_EQ(list, fn);
    LtCursor outside = at(12);
    EXPECT_EQ(lt_enclosing_local_list(&outside, &list), 0);
}

}  // namespace

namespace {

TEST_F(ScanTest, RegionEndOfAFunctionBody) {
    LtCursor start = at(3);
    StatementExtent e{};
    LtCursor head = g_empty_lt_cursor, marker = g_empty_lt_cursor;
    EXPECT_EQ(lt_find_region_end(&start, 5, &e, &head, &marker), -1);
    EXPECT_EQ(head.line, 9);
    EXPECT_EQ(head.kind, LT_R_BRACE_MATCHED);
    EXPECT_EQ(e.kind, SSCAN_NO_KIND);
    EXPECT_EQ(marker.kind, 0);
    // Type 7 passes braces and declarations up to the end of the file.
    start = at(2);
    lt_find_region_end(&start, 7, &e, &head, &marker);
    EXPECT_EQ(head.kind, SE_EOF);
}

}  // namespace
