// Object links for the source publisher over hand-written line tables.
#include <vector>

#include "dbq_hand_fixture.h"
#include "plink_links.h"
#include "tkn_access.h"

namespace {

struct Got {
    int line;
    SourceLink link;
};

void collect(void* context, int line, const SourceLink& link) {
    static_cast<std::vector<Got>*>(context)->push_back({line, link});
}

class PlinkTest : public DbqHandTest {
protected:
    std::vector<Got> got_;
    PlinkPublisher pub_;
    void SetUp() override {
        DbqHandTest::SetUp();
        pub_.add_link = collect;
        pub_.context = &got_;
    }
    int token(int list, const char16_t* name, int line, int dt = DT_INT) {
        TokenRecord t = test_token(name, dt);
        TokenBlock* b = f_->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, list, b->count, line), 0);
        return b->tokens[b->count - 1].number;
    }
    // A statement whose entities name the given tokens.
    void statement(int line, int kind, std::vector<int> tokens, std::uint32_t flags = 0) {
        LtSlot s = lt_test_write_statement(line, kind, static_cast<int>(tokens.size()), flags);
        LtBlock* b = &f_->lt_blocks->blocks[s.block];
        for (std::size_t i = 0; i < tokens.size(); ++i)
            b->entries[s.index + 1 + i] = {LT_OBJ, 0, tokens[i]};
    }
};

}  // namespace

TEST_F(PlinkTest, NamesAreLinkedAtTheirPlaceLeftToRight) {
    set_text("x = \"x y\" ? x : y;\nxy = x + x;\n");
    int x = token(0, u"x", 5);
    int y = token(0, u"y", 5);
    int xy = token(0, u"xy", 5);
    statement(0, LT_ASGN_STMT, {x, x, y});
    statement(1, LT_ASGN_STMT, {xy, x, x});
    pub_.text_image = &f_->line_image;
    pos_publish_statement_links(&pub_, f_);
    ASSERT_EQ(got_.size(), 6u);
    // not inside the string literal
    EXPECT_EQ(got_[0].link.start_col, 0);
    EXPECT_EQ(got_[1].link.start_col, 12);
    EXPECT_EQ(got_[2].link.start_col, 16);
    EXPECT_EQ(got_[2].link.target, y);
    // "x" is not matched inside "xy"; two x on one line left to right
    EXPECT_EQ(got_[3].link.start_col, 0);
    EXPECT_EQ(got_[3].link.end_col, 1);
    EXPECT_EQ(got_[4].link.start_col, 5);
    EXPECT_EQ(got_[5].link.start_col, 9);
    EXPECT_EQ(got_[5].line, 1);
    EXPECT_EQ(got_[0].link.flags & SLF_UNDECLARED, SLF_UNDECLARED);
}

TEST_F(PlinkTest, DeclarationFlagsAndLinkableKinds) {
    set_text("int g;\n#define M g\n");
    // a global list is not there in a fresh record: use list 4's neighbour 3
    int g = token(3, u"g", 0);
    statement(0, LT_DECL, {g});
    statement(1, LT_DEF_1, {g});
    pub_.text_image = &f_->line_image;
    pos_publish_statement_links(&pub_, f_);
    ASSERT_EQ(got_.size(), 1u);  // the macro definition line gets none
    EXPECT_EQ(got_[0].link.flags & SLF_DECLARED, SLF_DECLARED);
    EXPECT_TRUE(pos_statement_is_linkable(LT_INCLDD_FILE1, 0));
    EXPECT_FALSE(pos_statement_is_linkable(LT_DEF_2, 0));
    EXPECT_FALSE(pos_statement_is_linkable(LT_BRK_STMT, 0));
    EXPECT_TRUE(pos_statement_is_linkable(LT_BRK_STMT, LTF_MORE_ON_LINE));
    EXPECT_TRUE(pos_statement_is_linkable(LT_RETURN_STMT, 0));
}

TEST_F(PlinkTest, IncludeWithoutLoadedDatabaseHasNoTarget) {
    set_text("#include \"other.h\"\n");
    statement(0, LT_INCLDD_FILE1, {});
    pub_.text_image = &f_->line_image;
    pos_publish_statement_links(&pub_, f_);
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0].link.target, -1);
    EXPECT_EQ(got_[0].link.flags, SLF_INCLUDE);
    EXPECT_EQ(got_[0].link.start_col, 10);
    EXPECT_EQ(got_[0].link.end_col, 16);
}

namespace {
int cancel_now(void*) { return 1; }
}  // namespace

TEST_F(PlinkTest, CancelStopsTheWalk) {
    set_text("a;\n");
    statement(0, LT_EXPR_STMT, {token(0, u"a", 0)});
    pub_.text_image = &f_->line_image;
    pub_.pump = cancel_now;
    pos_publish_statement_links(&pub_, f_);
    EXPECT_TRUE(got_.empty());
}

TEST(PlinkText, WholeWordsOutsideLiterals) {
    EXPECT_EQ(pos_find_name_in_text_line(u"ab a_ a1 _a a", 0, u"a"), 12);
    EXPECT_EQ(pos_find_name_in_text_line(u"'a' \"a\\\"a\" a", 0, u"a"), 11);
    EXPECT_EQ(pos_find_name_in_text_line(u"a a", 1, u"a"), 2);
    EXPECT_EQ(pos_find_name_in_text_line(u"abc", 0, u"b"), -1);
}
