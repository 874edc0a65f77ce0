// The end of a scope inside a conditional block and the re-collection of
// function extents over a line range.
#include <vector>

#include "dbm_services.h"
#include "sscan_region.h"
#include "test_lta_support.h"
#include "tkn_access.h"

namespace {

class SscanRegionTest : public LtaTest {
protected:
    void TearDown() override {
        db_services().update = DbUpdateServices{};
        sscan_recollect_hooks() = SscanRecollectHooks{};
        LtaTest::TearDown();
    }
    // 0 int a;   1 #if 0   2 x = 1;   3 y = 2;   4 #else   5 z = 3;   6 #endif   7 w = 4;
    void build() {
        ASSERT_EQ(append(LT_DECL, 0), 0);
        ASSERT_EQ(append_directive(LT_CC_IF, 1, {{INT_CONST, u"0"}}), 0);
        ASSERT_EQ(append(LT_EXPR_STMT, 2), 0);
        ASSERT_EQ(append(LT_EXPR_STMT, 3), 0);
        ASSERT_EQ(append_directive(LT_CC_ELSE, 4), 0);
        ASSERT_EQ(append(LT_EXPR_STMT, 5), 0);
        ASSERT_EQ(append_directive(LT_CC_ENDIF, 6), 0);
        ASSERT_EQ(append(LT_EXPR_STMT, 7), 0);
        g_current_file->line_index->line_count = 7;
    }
    static LtCursor at(int line) {
        LtCursor c = g_empty_lt_cursor;
        c.line = line;
        lt_cursor_walk(&c, LT_WALK_FORWARD, true);
        return c;
    }
    int add_function_list(int first, int last) {
        FileRecord* f = g_current_file;
        while (f->list_count < 15) {
            if (f->list_count >= f->list_capacity) db_grow_object_lists(f);
            f->object_lists[f->list_count] = ObjectList{};
            f->object_lists[f->list_count].kind = GloblObjLst;
            f->object_lists[f->list_count].first_line = 0;
            f->object_lists[f->list_count].last_line = 0;
            ++f->list_count;
        }
        if (f->list_count >= f->list_capacity) db_grow_object_lists(f);
        int li = f->list_count++;
        ObjectList& l = f->object_lists[li];
        l = {};
        l.kind = FunLclLst;
        l.first_line = first;
        l.next_line = first;
        l.last_line = last;
        l.file_index = -1;
        l.tokens = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
        db_init_token_list(l.tokens, 10, 100, 10);
        return li;
    }
};

TEST_F(SscanRegionTest, AScopeInAnOmittedBlockEndsWithTheBlock) {
    build();
    ASSERT_NE(at(1).entry_flags & 0x4000, 0u);  // #if 0 omits its block
    std::int16_t a = -1, b = -1;
    SscanOwner local = {LocalObjLst, 0, 2, -1};
    LtCursor s = at(2);
    EXPECT_EQ(lt_scan_region_end_line(&local, &s, &a, &b), 4);  // at the #else
    // A block scope skips its statements first; the block's end still wins.
    SscanOwner block = {LocalObjLst, 0x8, 2, -1};
    EXPECT_EQ(lt_scan_region_end_line(&block, &s, &a, &b), 4);
    // Outside any omitted block: the file's end.
    LtCursor outside = at(7);
    EXPECT_EQ(lt_scan_region_end_line(&local, &outside, &a, &b), 7);
}

int g_extent_last = 0;
std::vector<int> g_scoped;
std::vector<std::pair<int, int>> g_rescans;
int g_parsing = 0;

TEST_F(SscanRegionTest, FunctionExtentsOfARangeAreRecomputed) {
    build();
    int fn = add_function_list(2, 3);
    FileRecord* f = g_current_file;
    TokenRecord t = test_token(u"local");
    ASSERT_EQ(tkn_insert_record(f, &t, f->object_lists[fn].tokens, fn, 0, 2), 0);
    int other = add_function_list(9, 9);  // starts after the range
    g_scoped.clear();
    g_rescans.clear();
    g_extent_last = 6;
    db_services().update.function_extent = [](int list, int) {
        g_current_file->object_lists[list].last_line = g_extent_last;
    };
    db_services().update.update_token_scope = [](TokenRecord* r, int mode, int, int last) {
        if (mode == 5) g_scoped.push_back(last);
        (void)r;
    };
    sscan_recollect_hooks().rescan_statements = [](int a, int b) { g_rescans.push_back({a, b}); };
    sscan_recollect_hooks().parse_pass_active = [] { return g_parsing; };

    g_parsing = 1;  // nothing while the parser runs
    obj_update_function_extents(0, 5);
    EXPECT_EQ(f->object_lists[fn].last_line, 3);
    g_parsing = 0;
    obj_update_function_extents(0, 5);
    EXPECT_EQ(f->object_lists[fn].last_line, 6);
    EXPECT_EQ(f->object_lists[other].last_line, 9);
    EXPECT_EQ(g_scoped, (std::vector<int>{6}));
    EXPECT_EQ(g_rescans, (std::vector<std::pair<int, int>>{{4, 6}}));

    // The re-collection stores the new end with its ordinal.
    g_scoped.clear();
    g_rescans.clear();
    g_extent_last = 7;
    obj_recollect_functions_in_range(0, 5);
    EXPECT_EQ(f->object_lists[fn].last_line, 7);
    EXPECT_EQ(g_scoped, (std::vector<int>{7}));
    EXPECT_EQ(g_rescans, (std::vector<std::pair<int, int>>{{7, 7}}));
    // Unchanged: nothing moves.
    g_scoped.clear();
    obj_recollect_functions_in_range(0, 5);
    EXPECT_TRUE(g_scoped.empty());
}

}  // namespace
