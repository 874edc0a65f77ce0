// Line-table navigation: entity steps, line and entry queries, counts.
#include "../db_test_fixture.h"
#include "tkn_access.h"

namespace {

// Lines:
//  0  a(); b(); c();      three entities on one line
//  1  (blank)
//  2  call(x,             one statement over lines 2..4
//  5  /* comment */
//  6  {                   a brace alone
//  7  d();
//  8  }
class NavTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/a.c");
        lt_test_write_statement(0, LT_EXPR_STMT, 1, LTF_MORE_ON_LINE);
        lt_test_write_statement(0, LT_EXPR_STMT, 1, LTF_MORE_ON_LINE);
        lt_test_write_statement(0, LT_EXPR_STMT, 2);
        lt_test_write_statement(2, LT_EXPR_STMT, 3, 0, 4);
        lt_test_write_statement(6, LT_L_BRACE_MATCHED, 0);
        lt_test_write_statement(7, LT_EXPR_STMT, 1);
        lt_test_write_statement(8, LT_R_BRACE_MATCHED, 0);
        g_current_file->line_index->lines[5] = LPA_COMMENT_LINE;
        ASSERT_FALSE(err_raised());
    }
    static LtCursor at(int line, int ordinal = 0) {
        LtCursor c = g_empty_lt_cursor;
        c.line = line;
        c.ordinal = ordinal;
        return c;
    }
};

TEST_F(NavTest, EntityStepsOnAndAcrossLines) {
    LtCursor c = at(0, 1);
    lt_cursor_next_entity(&c);
    EXPECT_EQ(c.line, 0);
    EXPECT_EQ(c.ordinal, 2);
    c = at(2, 1);
    lt_cursor_prev_entity(&c);  // last entity of the previous statement line
    EXPECT_EQ(c.line, 0);
    EXPECT_EQ(c.ordinal, 3);
    EXPECT_EQ(c.last_line, 0);
    c = at(7, 1);
    lt_cursor_prev_entity(&c);
    EXPECT_EQ(c.line, 6);
    EXPECT_EQ(c.kind, LT_L_BRACE_MATCHED);
    c = at(3);  // continuation line: on to the next statement line
    lt_cursor_next_entity(&c);
    EXPECT_EQ(c.line, 6);
    c = at(8, 1);
    lt_cursor_next_entity(&c);
    EXPECT_EQ(c.kind, SE_EOF);
    EXPECT_EQ(c.line, 13);
    EXPECT_EQ(c.last_line, 13);
    EXPECT_EQ(c.ordinal, 0);
    c = at(0, 1);
    lt_cursor_prev_entity(&c);
    EXPECT_EQ(c.kind, SE_BOF);
    c = at(0, 3);
    lt_cursor_prev_entity(&c);
    EXPECT_EQ(c.ordinal, 2);
    c = at(20);  // beyond the line count
    lt_cursor_prev_entity(&c);
    EXPECT_EQ(c.line, 8);
    EXPECT_EQ(c.kind, LT_R_BRACE_MATCHED);
}

// A cursor set on an entity by line and ordinal stands where the walk puts it.
TEST_F(NavTest, CursorSetOnAnEntity) {
    LtCursor walked = at(2, 1);
    lt_cursor_prev_entity(&walked);  // entity 3 of line 0
    LtCursor set = g_empty_lt_cursor;
    ASSERT_EQ(lt_cursor_on_entity(&set, 0, 3), 1);
    EXPECT_EQ(set.line, walked.line);
    EXPECT_EQ(set.ordinal, walked.ordinal);
    EXPECT_EQ(set.kind, walked.kind);
    EXPECT_EQ(set.block, walked.block);
    EXPECT_EQ(set.entry_index, walked.entry_index);
    ASSERT_EQ(lt_cursor_on_entity(&set, 3, 1), 1);  // a continuation line: its statement's entity
    EXPECT_EQ(set.line, 2);
    EXPECT_EQ(set.last_line, 4);
    const LtCursor before = set;
    for (auto [line, ordinal] : {std::pair{0, 4}, {0, 0}, {1, 1}, {5, 1}, {-1, 1}, {20, 1}}) {
        EXPECT_EQ(lt_cursor_on_entity(&set, line, ordinal), 0) << line << " " << ordinal;
        EXPECT_EQ(set.line, before.line);
        EXPECT_EQ(set.ordinal, before.ordinal);
    }
}

TEST_F(NavTest, LineQueries) {
    int first = -1, last = -1;
    EXPECT_EQ(lt_statement_lines(5, &first, &last), 0);  // a comment line
    EXPECT_EQ(first, -1);
    EXPECT_EQ(lt_statement_lines(3, &first, &last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(lt_next_statement_lines(0, &first, &last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(lt_prev_statement_lines(6, &first, &last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(lt_prev_statement_lines(0, &first, &last), 0);
    EXPECT_EQ(lt_statement_last_line(2), 4);
    EXPECT_EQ(lt_line_entity_count(7), 2);
    EXPECT_EQ(lt_line_entity_count(1), 1);
    EXPECT_EQ(lt_line_entity_count(0), 4);
    EXPECT_EQ(lt_statement_entity_count(0), 3);
    EXPECT_TRUE(lt_line_has_code(g_current_file, 1) == false);
    EXPECT_EQ(lt_first_entry_of_line(g_current_file, 5), nullptr);
    LtEntry* e = lt_first_entry_of_line(g_current_file, 4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, LT_EXPR_STMT);
    EXPECT_EQ(e->value, 4);
}

TEST_F(NavTest, EntryQueriesAndCounts) {
    LtBlock* b = lt_block_at(0);
    int first_of_0 = lt_line_value(0);
    EXPECT_EQ(lt_nth_entity_index(1, b, first_of_0, false), first_of_0);
    EXPECT_EQ(lt_nth_entity_index(1, b, first_of_0, true), first_of_0 + 2);
    EXPECT_EQ(lt_nth_entity_index(3, b, first_of_0, true), -1);
    EXPECT_EQ(lt_nth_entity_index(0, b, first_of_0, false), -1);
    EXPECT_EQ(lt_statement_end_index(0, b), lt_line_value(2));
    int count = 0;
    LtEntry* last = lt_last_entity_of_statement(0, b, &count);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(last->value, 3);
    EXPECT_EQ(lt_entity_ordinal(0, first_of_0 + 5, 0), 3);
    EXPECT_EQ(lt_entity_start_entry(b, first_of_0 + 3), first_of_0 + 2);
    EXPECT_EQ(lt_line_of_entry(0, lt_line_value(7) + 1), 7);
    EXPECT_EQ(lt_line_of_entry(0, lt_line_value(6)), 6);
    EXPECT_EQ(lt_line_of_entry(0, first_of_0 + 4), 0);
    // Braces are not counted.
    EXPECT_EQ(lt_count_statements(g_current_file), 5);
}

TEST_F(NavTest, OnlyBracesAndCommentsCountNothing) {
    FileRecord* g = new_file(u"/src/b.c");
    lt_test_write_statement(0, LT_L_BRACE_MATCHED, 0);
    lt_test_write_statement(2, LT_R_BRACE_MATCHED, 0);
    g->line_index->lines[1] = LPA_COMMENT_LINE;
    EXPECT_EQ(lt_count_statements(g), 0);
    // The current file is restored after counting another file.
    db_set_current_file_index(1);
    EXPECT_EQ(lt_count_statements(g), 0);
    EXPECT_EQ(db_current_file_index(), 1);
}

TEST_F(NavTest, SettingContinuationLinesMovesListEnds) {
    FileRecord* f = g_current_file;
    while (f->list_capacity < 16) db_grow_object_lists(f);
    f->list_count = 16;  // lists 13 and 14 stay empty
    ObjectList& tail = f->object_lists[15];
    tail.first_line = 7;
    tail.last_line = 9;
    tail.next_line = 9;
    lt_set_line_index_range(9, 10, LT_CONT_ENTITY);
    EXPECT_EQ(tail.last_line, 11);
    EXPECT_EQ(tail.next_line, 11);
    EXPECT_EQ(f->line_index->lines[10], LT_CONT_ENTITY);
    tail.flags |= OLF_NOT_COLLECTED;
    lt_set_line_index_range(11, 12, LT_CONT_ENTITY);
    EXPECT_EQ(tail.last_line, 11);
}

}  // namespace
