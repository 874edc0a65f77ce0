// Name search in one list by the line of the use, name spaces, the scope
// collections and the bounded include stack.
#include "../name_search_fixture.h"
#include "nsrch_name_search.h"

namespace {

class NsrchTest : public NameSearchTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        NameSearchTest::SetUp();
        f_ = new_file(u"/src/s.c");
    }
    void TearDown() override {
        tkn_include_stack_free();
        NameSearchTest::TearDown();
    }
    // The declaration line of the record found, or -1.
    int found_line(int li, const char16_t* name, int line, int space = 0, int data_type = DT_INT) {
        TokenRecord probe = test_token(name, data_type);
        int pos = -1;
        if (tkn_search_name_in_block(f_, li, &probe, f_->object_lists[li].tokens, &pos, line, space, 1) != 0)
            return -1;
        return nsrch_record_line(f_, &f_->object_lists[li].tokens->tokens[pos]);
    }
};

TEST_F(NsrchTest, DeclarationsCountFromTheirLineInFunctionLists) {
    int fn = add_list(f_, FunLclLst, 1, 50);
    add_token(f_, fn, u"a", DT_INT, 20);
    add_token(f_, fn, u"x", DT_INT, 5);
    add_token(f_, fn, u"x", DT_INT, 30);
    add_token(f_, fn, u"y", DT_INT, 6);
    struct Case {
        const char16_t* name;
        int line;
        int expect;
    };
    for (Case c : {Case{u"a", 10, -1}, {u"a", 20, 20}, {u"x", 40, 30}, {u"x", 10, 5}, {u"x", 3, -1},
                   {u"x", 30, 30}, {u"x", -1, 30}, {u"b", 40, -1}, {u"z", 40, -1}})
        EXPECT_EQ(found_line(fn, c.name, c.line), c.expect) << c.line;
    // A deleted record is passed over.
    TokenBlock* b = f_->object_lists[fn].tokens;
    int pos = -1;
    TokenRecord probe = test_token(u"x");
    ASSERT_EQ(tkn_search_name_in_block(f_, fn, &probe, b, &pos, 40, 0, 1), 0);
    b->tokens[pos].flags |= TKF_DELETED;
    EXPECT_EQ(found_line(fn, u"x", 40), 5);
    b->tokens[pos].flags |= TKF_STALE;
    b->tokens[pos].flags &= ~TKF_DELETED;
    EXPECT_EQ(found_line(fn, u"x", 40), 5);  // stale, skipped
}

TEST_F(NsrchTest, FileLevelFindsTheLastLiveDeclarationAndNameSpacesApart) {
    add_token(f_, 12, u"s", DT_STRUCT_TAG, 40);
    add_token(f_, 12, u"s", DT_INT, 50);
    EXPECT_EQ(found_line(12, u"s", 10), 50);
    EXPECT_EQ(found_line(12, u"s", 10, 1, DT_STRUCT_TAG), 40);
    EXPECT_EQ(found_line(12, u"s", 10, 1, DT_ENUM_TAG), -1);
    EXPECT_EQ(tkn_name_space_of_dt(DT_UNION_TAG), 8);
    EXPECT_EQ(tkn_name_space_of_dt(DT_ENUM_TAG), 4);
    EXPECT_EQ(tkn_name_space_of_dt(DT_LABEL), 2);
    EXPECT_EQ(tkn_name_space_of_dt(DT_TD_NAME), 1);
}

TEST_F(NsrchTest, ScopesAreCollectedInnermostFirst) {
    int inc = add_include(f_, 0, 2, 200);
    f_->object_lists[inc].include_flags = 0;
    int outer = add_list(f_, FunLclLst, 10, 40);
    int inner = add_list(f_, LocalObjLst, 15, 20);
    add_list(f_, PRPObjLst, 1, 100);
    static EnclosingListSet set;
    tkn_collect_enclosing_entities(f_, 1, 17, &set);
    // The include of a header not found offers no dummy list.
    EXPECT_EQ(std::vector<int>(set.lists, set.lists + set.count), (std::vector<int>{inner, outer, inc, 12}));
    f_->object_lists[inc].include_flags = OLI_BOUND;
    tkn_collect_enclosing_entities(f_, 1, 30, &set);
    EXPECT_EQ(std::vector<int>(set.lists, set.lists + set.count), (std::vector<int>{outer, inc + 1, inc, 12}));
    EXPECT_EQ(tkn_find_enclosing_function(f_, 30, 1), &f_->object_lists[outer]);
    EXPECT_EQ(tkn_find_enclosing_function(f_, 60, 1), nullptr);
    tkn_collect_cond_entities(f_, 30, &set);
    EXPECT_EQ(set.count, 3);
    EXPECT_EQ(set.lists[set.count - 1], 11);
}

TEST_F(NsrchTest, FunctionListAtALine) {
    while (f_->list_count < 15) add_list(f_, PRPObjLst, 500, 500);
    int a = add_list(f_, FunLclLst, 10, 20);
    int b = add_list(f_, FunLclLst, 30, 40);
    int covers = -1;
    EXPECT_EQ(tkn_function_list_at(f_, 15, 1, &covers), &f_->object_lists[a]);
    EXPECT_EQ(covers, 1);
    EXPECT_EQ(tkn_function_list_at(f_, 25, 1, &covers), &f_->object_lists[b]);
    EXPECT_EQ(covers, 0);
    EXPECT_EQ(tkn_function_list_at(f_, 45, 1, &covers), nullptr);
}

TEST_F(NsrchTest, IncludeStackGrowsAndReportsAFailedGrowth) {
    for (int i = 0; i < 450; ++i) ASSERT_TRUE(tkn_include_stack_push(i, i));
    EXPECT_EQ(g_include_stack.capacity, 600);
    for (int i = 450; i < 600; ++i) ASSERT_TRUE(tkn_include_stack_push(i, i));
    g_db_fail_alloc_countdown = 1;
    EXPECT_FALSE(tkn_include_stack_push(600, 600));
    EXPECT_EQ(top_error(), 202);
    EXPECT_EQ(g_error_in_id, NSRCH_OP_GROW_STACK);
    EXPECT_EQ(g_include_stack.count, 600);
    EXPECT_EQ(g_include_stack.entries[599].file, 599);
}

TEST_F(NsrchTest, StampsMarkEachFileOncePerQuestionAndWrap) {
    tkn_new_search_stamp(0);
    EXPECT_FALSE(tkn_file_stamped(f_, 0));
    tkn_stamp_file(f_, 0);
    EXPECT_TRUE(tkn_file_stamped(f_, 0));
    EXPECT_FALSE(tkn_file_stamped(f_, 1));
    for (int i = 0; i < 1000; ++i) tkn_new_search_stamp(0);
    EXPECT_FALSE(tkn_file_stamped(f_, 0));
}

}  // namespace
