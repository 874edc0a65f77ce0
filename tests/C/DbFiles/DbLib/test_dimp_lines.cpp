// Declaration lines of copies and members, referrer lines, run ends after a
// deletion, and record marks.
#include "../name_search_fixture.h"
#include "dbk_decl_lines.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class DbkTest : public NameSearchTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        NameSearchTest::SetUp();
        f_ = new_file(u"/src/k.c");
        ast_alloc_ref_buffer();
    }
    void TearDown() override {
        ast_free_ref_buffer();
        dbk_hooks() = DbkHooks{};
        NameSearchTest::TearDown();
    }
    int line(int n) { return f_->token_index->entries[n].line; }
    TokenRecord* rec(int n) { return tkn_get_record(f_, n); }
};

TEST_F(DbkTest, ACopyTakesTheLineOfItsFirstUseOnlyWhileUnused) {
    int inc = add_include(f_, 0, 10, 100);
    int copy = add_token(f_, inc + 1, u"c", DT_INT, 10);
    tkn_fix_list_token_line(rec(copy), 40);
    EXPECT_EQ(line(copy), 40);
    int used = add_token(f_, inc + 1, u"d", DT_INT, 10);
    rec(used)->use_count = 1;
    tkn_fix_list_token_line(rec(used), 40);
    EXPECT_EQ(line(used), 10);
    // A parameter keeps its line; a line note is always taken and cleared.
    int param = add_token(f_, 5, u"p", DT_INT, 3);
    tkn_fix_list_token_line(rec(param), 1);
    EXPECT_EQ(line(param), 3);
    f_->token_index->entries[used].flags |= DBK_LINE_PENDING;
    tkn_fix_list_token_line(rec(used), 60);
    EXPECT_EQ(line(used), 60);
    EXPECT_EQ(f_->token_index->entries[used].flags & DBK_LINE_PENDING, 0);
    // Settling an unused copy puts it back on its list's first line.
    rec(copy)->use_count = 0;
    tkn_settle_declaration_line(rec(copy));
    EXPECT_EQ(line(copy), 10);
}

TEST_F(DbkTest, EarliestReferrerLine) {
    lt_test_set_line_count(100);
    int tag = add_token(f_, 3, u"S", DT_STRUCT_TAG, 30);
    int plain = add_token(f_, 3, u"q", DT_INT, 7);
    EXPECT_EQ(tkn_earliest_referrer_line(plain), -1);
    int a = add_token(f_, 3, u"a", DT_INT, 50);
    int b = add_token(f_, 3, u"b", DT_INT, 20);
    ast_clear_ref_buffer();
    ast_ref_work_append(a, 0);
    ast_ref_slot(rec(tag), REF_KIND_TAG_TO_DUMMY);
    ast_clear_ref_buffer();
    ast_ref_work_append(b, 0);
    ast_ref_slot(rec(tag), REF_KIND_TAG_TO_DUMMY);
    EXPECT_EQ(tkn_earliest_referrer_line(tag), 20);
    int rr = ast_find_ref_record(rec(tag), REF_KIND_TAG_TO_DUMMY);
    ast_release_run(rr, 0);
    ast_release_run(rr, 1);
    EXPECT_EQ(tkn_earliest_referrer_line(tag), 30);  // none left: its own line
}

TEST_F(DbkTest, DeletingTheLastMembersMovesTheRunEnd) {
    TokenBlock* g = f_->object_lists[4].tokens;
    auto put = [&](const char16_t* name, std::uint32_t flags, bool end) {
        TokenRecord t = test_token(name);
        t.flags = flags;
        t.attributes = end ? TKA_RUN_END : 0;
        EXPECT_EQ(tkn_insert_record(f_, &t, g, 4, g->count, 1), 0);
        return g->tokens[g->count - 1].number;
    };
    int head = put(u"H", TKF_OWNER_LINK, false);
    int m1 = put(u"m1", 0, false);
    int m2 = put(u"m2", 0, false);
    int m3 = put(u"m3", 0, true);
    rec(m3)->flags |= TKF_DELETED;
    rec(m2)->flags |= TKF_DELETED;
    tkn_mark_declaration_head(rec(m3));
    EXPECT_TRUE(rec(m1)->attributes & TKA_RUN_END);
    EXPECT_TRUE(rec(m3)->attributes & TKA_RUN_END);
    static int released = 0;
    released = 0;
    dbk_hooks().release_unused_owner = [](FileRecord*, int) { ++released; };
    rec(m1)->flags |= TKF_DELETED;
    tkn_mark_declaration_head(rec(m1));
    EXPECT_TRUE(rec(head)->attributes & TKA_RUN_END);
    EXPECT_EQ(released, 1);
}

TEST_F(DbkTest, MarksAreClearedPerMarkedFile) {
    int t = add_token(f_, 3, u"t", DT_INT, 1);
    tkn_mark_token(f_, rec(t));
    EXPECT_TRUE(rec(t)->flags & TKF_MARKED);
    EXPECT_EQ(f_->search_mark[0], 1);
    tkn_clear_marked_files();
    EXPECT_FALSE(rec(t)->flags & TKF_MARKED);
    EXPECT_EQ(f_->search_mark[0], 0);
}

}  // namespace
