// Statement queries of the Tokens Panel.
#include "test_sst2_support.h"
#include "tkn_access.h"
#include "tpq_panel_queries.h"

namespace {

class TpqTest : public StmtTest {};

TEST_F(TpqTest, StepsToIfStatementsAndObjectQuestions) {
    // 0 if (a) x();
    // 1 y = s.m;
    // 2 if (b) z(a);
    FileRecord* f = build({"if (a) x();", "y = s.m;", "if (b) z(a);"},
                          {{0, LT_IF_STMT, 1}, {0, LT_EXPR_STMT, 1}, {1, LT_ASGN_STMT, 3}, {2, LT_IF_STMT, 1},
                           {2, LT_EXPR_STMT, 2}});
    LtCursor c = at(0, 1);
    EXPECT_EQ(tks_cursor_step_if(&c, 1), 1);
    EXPECT_EQ(c.line, 2);
    EXPECT_EQ(c.ordinal, 1);
    EXPECT_EQ(tks_cursor_step_if(&c, 1), 0);  // from the last if
    EXPECT_EQ(c.kind, SE_EOF);
    c = at(2, 1);
    EXPECT_EQ(tks_cursor_step_if(&c, 0), 1);
    EXPECT_EQ(c.line, 0);
    EXPECT_EQ(tks_cursor_step_if(&c, 0), 0);  // from the first
    EXPECT_EQ(c.kind, SE_BOF);
    c = g_empty_lt_cursor;
    c.line = 1;
    EXPECT_EQ(tks_cursor_step_if(&c, 1), 1);
    EXPECT_EQ(c.line, 2);

    add_include(f, -1, 0, 0);
    int a = add_token(f, 12, u"a", DT_INT, 0);
    int dummy = add_include(f, -1, 0, 2) + 1;
    int hdr = add_token(f, dummy, u"z", DT_FN_RETNG, 0);
    int mem = add_token(f, 4, u"m", DT_INT, 0);
    LtBlock* b = lt_block_at(0);
    int i = tks_nth_statement_entry(2, 2, b);
    b->entries[i + 1] = {LT_OBJ, 0, hdr};
    b->entries[i + 2] = {LT_OBJ, 0, a};
    int j = lt_line_value(1);
    b->entries[j + 3] = {LT_MEMBER, 0, mem};
    EXPECT_EQ(tks_statement_uses_no_dummy_object(at(2, 2)), 0);
    b->entries[i + 1] = {LT_OBJ, 0, a};
    EXPECT_EQ(tks_statement_uses_no_dummy_object(at(2, 2)), 1);  // only a global of the file
    LtCursor l1 = at(1);
    EXPECT_EQ(tks_statement_has_member(&l1), 1);
    LtCursor l0 = at(0, 2);
    EXPECT_EQ(tks_statement_has_member(&l0), 0);
    LtCursor l2 = at(2, 2);
    EXPECT_EQ(tks_statement_first_object(&l2), a);

    // A token used twice in one statement gives one cursor.
    LtCursorList list = g_empty_cursor_list;
    tks_statements_using_token(db_file_index(f), a, &list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.cursors[0].line, 2);
    EXPECT_EQ(list.cursors[0].kind, LT_EXPR_STMT);
    tks_free_cursor_list(&list);
}

TEST_F(TpqTest, UpperCaseIntNames) {
    FileRecord* f = build({"x;"}, {{0, LT_EXPR_STMT}});
    add_token(f, 0, u"MAX_LEN", DT_INT, 0);
    add_token(f, 0, u"bufSize", DT_INT, 0);
    add_token(f, 0, u"NAME", DT_CHAR, 0);
    int stale = add_token(f, 0, u"OLD", DT_INT, 0);
    tkn_get_record(f, stale)->flags |= TKF_STALE;
    NameRefList l{};
    tks_name_list_of_upper_ints(&l);
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(std::u16string(l.entries[0].name), u"MAX_LEN");
    EXPECT_EQ(l.capacity, 20);
    db_free(l.entries);
    g_db_fail_alloc_countdown = 1;
    NameRefList bad{};
    EXPECT_EQ(tks_name_list_init(&bad), 0);
    EXPECT_EQ(bad.capacity, 0);
    EXPECT_EQ(g_error_in_id, TPQ_OP_INIT);
}

}  // namespace
