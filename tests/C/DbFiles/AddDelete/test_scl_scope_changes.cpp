// The scope-change list: derived spans, merges, splits, order and growth.
#include "decl_test_fixture.h"
#include "obj_lists.h"
#include "scl_scope_changes.h"

namespace {

class ScopeChangeTest : public DeclTest {
protected:
    void SetUp() override {
        DeclTest::SetUp();
        scl_clear(1);
        g_scl_update_flags = 0;
        scl_hooks() = SclHooks{};
        lt_test_set_line_count(100);
    }
    void TearDown() override {
        scl_clear(1);
        scl_hooks() = SclHooks{};
        DeclTest::TearDown();
    }
    // A token declared at `line` in list `list`.
    TokenRecord* token(int list, const char16_t* name, int line, int code = DT_INT) {
        TokenRecord t = test_token(name, code);
        TokenBlock* b = g_current_file->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list, b->count, line), 0);
        b = g_current_file->object_lists[list].tokens;
        return &b->tokens[b->count - 1];
    }
    int file_list() {
        StatementExtent e = {GloblObjLst, 0, 1, 1, 100, 1, 1};
        return obj_insert_list(&e);
    }
    static const ScopeChangeEntry& at(int i) { return g_scope_changes.entries[i]; }
};

TEST_F(ScopeChangeTest, RemovedDeclarationSpansFromItsLineToTheEndOfTheFile) {
    TokenRecord* t = token(file_list(), u"gone", 20);
    rc_update_token_scope(t, 3, -1, -1);
    ASSERT_EQ(g_scope_changes.count, 1);
    EXPECT_EQ(at(0).kind, 3);
    EXPECT_EQ(at(0).old_first, 20);
    EXPECT_EQ(at(0).old_last, 100);
    EXPECT_EQ(at(0).cls, SCL_OBJECT_CLASS);
    EXPECT_EQ(at(0).pending, 1);
}

TEST_F(ScopeChangeTest, DeclaredAgainTurnsARemovalIntoBothSpans) {
    TokenRecord* t = token(file_list(), u"moved", 20);
    rc_update_token_scope(t, 3, -1, -1);
    rc_update_token_scope(t, 5, 30, 60);
    ASSERT_EQ(g_scope_changes.count, 1);
    EXPECT_EQ(at(0).kind, 4);
    EXPECT_EQ(at(0).old_first, 20);
    EXPECT_EQ(at(0).old_last, 100);
    EXPECT_EQ(at(0).new_first, 30);
    EXPECT_EQ(at(0).new_last, 60);
}

TEST_F(ScopeChangeTest, RemovalAfterARemovedOccurrenceSplits) {
    TokenRecord* t = token(file_list(), u"split", 10);
    rc_update_token_scope(t, 2, 15, 18);
    EXPECT_NE(g_current_file->token_index->entries[t->number].flags & 0x20, 0);
    rc_update_token_scope(t, 3, 12, 40);
    ASSERT_EQ(g_scope_changes.count, 2);
    EXPECT_EQ(at(0).kind, 3);
    EXPECT_EQ(at(0).old_first, 12);
    EXPECT_EQ(at(0).old_last, 40);
    EXPECT_EQ(at(1).kind, 2);
    EXPECT_EQ(at(1).old_first, 15);
    EXPECT_EQ(at(1).old_last, 18);
}

TEST_F(ScopeChangeTest, RescopesMergeAndSortByTokenNumber) {
    int l = file_list();
    TokenRecord* a = token(l, u"a", 1);
    rc_update_token_scope(a, 1, 10, 12);
    rc_update_token_scope(a, 1, 20, 25);
    ASSERT_EQ(g_scope_changes.count, 1);
    EXPECT_EQ(at(0).old_first, 10);
    EXPECT_EQ(at(0).old_last, 100);  // the list ends later
    scl_clear();
    std::vector<TokenRecord*> t;
    for (int i = 0; i < 8; ++i) t.push_back(token(l, u"n", 1));
    int n7 = t[7]->number, n3 = t[3]->number, n5 = t[5]->number, n1 = t[1]->number;
    rc_update_token_scope(tkn_get_record(g_current_file, n7), 1, 2, 3);
    rc_update_token_scope(tkn_get_record(g_current_file, n3), 1, 2, 3);
    rc_update_token_scope(tkn_get_record(g_current_file, n1), 3, 2, 3);
    rc_update_token_scope(tkn_get_record(g_current_file, n5), 1, 2, 3);
    ASSERT_EQ(g_scope_changes.count, 4);
    EXPECT_EQ(at(0).token, n1);  // the leading run of removals
    EXPECT_EQ(at(1).token, n3);
    EXPECT_EQ(at(2).token, n5);
    EXPECT_EQ(at(3).token, n7);
}

TEST_F(ScopeChangeTest, MacroNamesGoToTheirOwnSection) {
    int l = file_list();
    TokenRecord* obj = token(l, u"obj", 3);
    int obj_no = obj->number;
    rc_update_token_scope(obj, 3, -1, -1);
    TokenRecord* mac = token(l, u"MAC", 4, DT_DEF1_NAME);
    g_current_file->object_lists[l].kind = PRPObjLst;
    rc_update_token_scope(mac, 3, -1, -1);
    ASSERT_EQ(g_scope_changes.count, 2);
    EXPECT_EQ(g_scope_changes.macro_count, 1);
    EXPECT_EQ(at(0).cls, SCL_MACRO_CLASS);
    EXPECT_EQ(at(1).token, obj_no);
}

TEST_F(ScopeChangeTest, EntriesUpToTheCurrentOneAreNotMergedInto) {
    int l = file_list();
    std::vector<int> numbers;
    for (int i = 0; i < 5; ++i) numbers.push_back(token(l, u"t", 2)->number);
    for (int n : numbers) rc_update_token_scope(tkn_get_record(g_current_file, n), 3, 2, 5);
    g_scope_changes.current = 4;
    rc_update_token_scope(tkn_get_record(g_current_file, numbers[2]), 3, 2, 5);
    ASSERT_EQ(g_scope_changes.count, 6);
    EXPECT_EQ(at(5).token, numbers[2]);
}

TEST_F(ScopeChangeTest, LastLineAloneLogsBothSpans) {
    TokenRecord* t = token(file_list(), u"x", 7);
    rc_update_token_scope(t, 3, -1, 30);
    ASSERT_EQ(g_scope_changes.count, 1);
    EXPECT_EQ(at(0).kind, 4);
    EXPECT_EQ(at(0).old_first, 7);
    EXPECT_EQ(at(0).old_last, 100);
    EXPECT_EQ(at(0).new_first, 7);
    EXPECT_EQ(at(0).new_last, 30);
}

TEST_F(ScopeChangeTest, ListsGrowInTheirSteps) {
    int l = file_list();
    for (int i = 0; i < 101; ++i) rc_update_token_scope(token(l, u"g", 1), 8, 1, 2);
    EXPECT_EQ(g_scope_changes.count, 101);
    EXPECT_EQ(g_scope_changes.capacity, 200);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(add_queue_pending_include_list(i), 1);
    EXPECT_EQ(g_pending_include_lists.capacity, 10);
    EXPECT_EQ(add_queue_pending_include_list(10), 1);
    EXPECT_EQ(g_pending_include_lists.capacity, 20);
    EXPECT_EQ(g_pending_include_lists.count, 11);
}

TEST_F(ScopeChangeTest, NothingIsLoggedWhileSuppressed) {
    scl_hooks().suppressed = [] { return 1; };
    rc_update_token_scope(token(file_list(), u"q", 1), 3, -1, -1);
    EXPECT_EQ(g_scope_changes.count, 0);
}

}  // namespace
