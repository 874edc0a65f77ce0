// Runs in the global list, long names, re-collection merges, and re-use of a
// pending declaration during an update.
#include <string>

#include "decl_test_fixture.h"
#include "glist_global_list.h"
#include "tfix_typedef.h"

namespace {

bool g_updating = false;

class GlobalListTest : public DeclTest {
protected:
    void SetUp() override {
        DeclTest::SetUp();
        g_updating = false;
        db_services().update.update_mode = [] { return g_updating ? 1 : 0; };
    }
    TokenBlock* global() { return g_current_file->object_lists[4].tokens; }
};

TEST_F(GlobalListTest, AppendedRunsLinkToTheirSourceRecords) {
    TokenRecord run[2] = {test_token(u"h1"), test_token(u"h2")};
    run[0].attributes = 0;
    run[0].number = 40;
    run[1].number = 41;
    int before = global()->count;
    TokenRecord* first = tkn_add_to_global_list(g_current_file, run, -1, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(global()->count, before + 2);
    EXPECT_EQ(global()->tokens[before].link, 40);
    EXPECT_EQ(global()->tokens[before + 1].link, 41);
    EXPECT_NE(global()->tokens[before].flags & TKF_OWNER_LINK, 0u);
    EXPECT_NE(global()->tokens[before + 1].attributes & TKA_RUN_END, 0);
}

TEST_F(GlobalListTest, RunEndsInsideAndAfterARun) {
    TokenRecord head[2] = {test_token(u"a"), test_token(u"b")};
    head[0].attributes = 0;
    tkn_add_to_global_list(g_current_file, head, -1, 1);
    int p = global()->count;  // after the run's end
    TokenRecord after = test_token(u"c");
    ASSERT_NE(tkn_add_to_global_list(g_current_file, &after, p, 2), nullptr);
    EXPECT_EQ(global()->tokens[p - 1].attributes & TKA_RUN_END, 0);
    EXPECT_NE(global()->tokens[p].attributes & TKA_RUN_END, 0);
    // Inside the run (the record before lacks the end mark).
    TokenRecord inside = test_token(u"d");
    ASSERT_NE(tkn_add_to_global_list(g_current_file, &inside, p - 1, 3), nullptr);
    EXPECT_EQ(global()->tokens[p - 1].attributes & TKA_RUN_END, 0);
    EXPECT_EQ(std::u16string(global()->tokens[p - 1].name), u"d");
}

TEST_F(GlobalListTest, NamesLongerThanAnyScratchAreCopiedWhole) {
    std::u16string long_name(12000, u'n');
    long_name.back() = u'!';
    TokenRecord t = test_token(long_name.c_str());
    TokenRecord* r = tkn_add_to_global_list(g_current_file, &t, -1, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r->name), long_name);
}

TEST_F(GlobalListTest, AStaleRecordOfTheSameNameIsMergedDuringAnUpdate) {
    TokenRecord t = test_token(u"m");
    tkn_add_to_global_list(g_current_file, &t, -1, 1);
    int p = global()->count - 1;
    int number = global()->tokens[p].number;
    global()->tokens[p].flags |= TKF_STALE;
    g_updating = true;
    TokenRecord fresh = test_token(u"m", DT_LONG_INT);
    int count = global()->count;
    TokenRecord* r = tkn_add_to_global_list(g_current_file, &fresh, p, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(global()->count, count);
    EXPECT_EQ(r->number, number);
    EXPECT_EQ(r->data_type, DT_LONG_INT);
    EXPECT_EQ(r->flags & TKF_STALE, 0u);
    // A conflicting type is inserted beside the stale record instead.
    global()->tokens[p].flags |= TKF_STALE;
    TokenRecord other = test_token(u"m", DT_TYPED_WITH_SU_TAG);
    other.link = 7;
    r = tkn_add_to_global_list(g_current_file, &other, p, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(global()->count, count + 1);
    EXPECT_NE(r->number, number);
}

TEST_F(GlobalListTest, APendingDeclarationIsReusedDuringAnUpdate) {
    declare("int x;", 1);
    TokenRecord* x = find(u"x");
    int number = x->number;
    x->flags |= TKF_STALE;
    g_updating = true;
    declare("long x;", 5);
    ASSERT_FALSE(err_raised());
    TokenRecord* again = find(u"x");
    EXPECT_EQ(again->number, number);
    EXPECT_EQ(again->data_type, DT_LONG_INT);
    EXPECT_EQ(again->flags & TKF_STALE, 0u);
    EXPECT_EQ(g_current_file->token_index->entries[number].line, 5);
    // A pointer to char is not the same object: a new token after the old.
    again->flags |= TKF_STALE;
    declare("char *x;", 6);
    TokenRecord* ptr = find(u"x");
    EXPECT_NE(ptr->number, number);
    EXPECT_EQ(ptr->data_type, DT_PTR_TO_PRMTV);
    // Outside an update a found token is never re-used.
    g_updating = false;
    tkn_get_record(g_current_file, number)->flags |= TKF_STALE;
    declare("long x;", 7);
    EXPECT_NE(find(u"x")->number, number);
}

}  // namespace

namespace {

TEST_F(GlobalListTest, ALabelTakesOverTheUndeclaredTokenOfItsGoto) {
    TokenRecord goto_target = test_token(u"done", DT_LABEL);
    goto_target.flags = 0x1;
    TokenBlock* b = g_current_file->object_lists[6].tokens;
    ASSERT_EQ(tkn_insert_record(g_current_file, &goto_target, b, 6, b->count, 3), 0);
    int number = g_current_file->object_lists[6].tokens->tokens[b->count - 1].number;
    tfix_index_name(g_current_file->object_lists[6].tokens, b->count - 1,
                    &g_current_file->object_lists[6].tokens->tokens[b->count - 1]);
    ExprNode label = {};
    label.kind = IDFR;
    label.child_flags = 2;
    label.left.text = const_cast<WCHAR*>(u"done");
    TokenRecord* t = rc_add_label(&label, 9, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->number, number);
    EXPECT_EQ(t->flags & 0x1, 0u);
    EXPECT_EQ(g_current_file->token_index->entries[number].line, 9);
    // A second definition is a new token.
    TokenRecord* again = rc_add_label(&label, 12, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->number, number);
}

}  // namespace
