#include "db_enums.h"
#include "lexer_fixture.h"

namespace {

class CommentTest : public LexerTest {
protected:
    // Tokenizes the lines with the classification list that the update would
    // build for the nesting option.
    void scan(const TextLines& t, bool nested) {
        cdl_build_default(&list, &t.array, nested ? 1 : 0);
        lex_hooks().file_comment_list = [] { return static_cast<const CommentDelimList*>(&g_list_for_test); };
        g_list_for_test = list;
        codes_of(t);
    }
    void TearDown() override {
        cdl_free(&list);
        g_list_for_test = CommentDelimList{};
        LexerTest::TearDown();
    }
    CommentDelimList list;
    static CommentDelimList g_list_for_test;
};
CommentDelimList CommentTest::g_list_for_test;

std::uint32_t form(const CommentRecord& c) { return c.flags & CMNT_FORM_MASK; }

TEST_F(CommentTest, NestedCommentsWithNestingOnAndOff) {
    TextLines t({u"a /* x /* y */", u" z */ b"});
    scan(t, true);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(g_comment_count, 2);
    EXPECT_EQ(g_comments[0].depth, 1);
    EXPECT_EQ(form(g_comments[0]), CMNT_FORM_LATER_LINE);
    EXPECT_EQ(g_comments[0].end_line, 1);
    EXPECT_EQ(g_comments[0].end_column, 4);
    EXPECT_EQ(g_comments[1].depth, 2);
    EXPECT_EQ(form(g_comments[1]), CMNT_FORM_SAME_LINE);
    EXPECT_EQ(g_comments[0].prev_token, 0);

    // Nesting off: the first closer ends the comment; the second is stray.
    scan(t, false);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"a", "z", "b"}));
    ASSERT_EQ(g_comment_count, 2);
    EXPECT_EQ(g_comments[0].end_line, 0);
    EXPECT_EQ(g_comments[0].end_column, 13);
    EXPECT_EQ(form(g_comments[1]), CMNT_FORM_STRAY_CLOSER);
    EXPECT_EQ(g_comments[1].line, 1);
    EXPECT_EQ(g_comments[1].column, 3);
    EXPECT_EQ(g_comments[1].end_column, 4);
}

TEST_F(CommentTest, LineCommentBits) {
    struct Case {
        const char16_t* text;
        std::uint32_t bits;
    } cases[] = {
        {u"x; // ends */ here", CMNT_LINE_COMMENT | CMNT_LINE_HAS_DELIM | CMNT_LINE_HAS_CLOSER},
        {u"x; // opens /* here", CMNT_LINE_COMMENT | CMNT_LINE_HAS_DELIM},
        {u"x; // plain", CMNT_LINE_COMMENT},
    };
    for (const Case& c : cases) {
        TextLines t({c.text, u"y"});
        scan(t, true);
        EXPECT_EQ(texts_of(), (std::vector<std::string>{"x", ";", "y"}));
        ASSERT_EQ(g_comment_count, 1);
        EXPECT_EQ(g_comments[0].flags & 0x700, c.bits) << narrow(c.text);
        EXPECT_EQ(g_comments[0].end_column, static_cast<int>(std::char_traits<char16_t>::length(c.text)) - 1);
        EXPECT_EQ(g_comments[0].prev_token, 1);
    }
}

// Lone '*' and '/' units inside a comment are text; a closer ends it at any
// place of the line, its last unit included.
TEST_F(CommentTest, StarsAndSlashesInsideAComment) {
    struct Case {
        std::vector<std::u16string> lines;
        std::vector<std::string> tokens;
        int end_line;
        int end_column;
    } cases[] = {
        {{u"a /** x * / y **/ b"}, {"a", "b"}, 0, 16},
        {{u"a /* x */", u"b"}, {"a", "b"}, 0, 8},
        {{u"a /* x *", u"/ b */ c"}, {"a", "c"}, 1, 5},
        {{u"/*/ x /*/ y"}, {"y"}, 0, 8},
    };
    for (const Case& c : cases) {
        TextLines t(c.lines);
        scan(t, false);
        EXPECT_EQ(texts_of(), c.tokens) << narrow(c.lines[0].c_str());
        ASSERT_EQ(g_comment_count, 1) << narrow(c.lines[0].c_str());
        EXPECT_EQ(g_comments[0].end_line, c.end_line) << narrow(c.lines[0].c_str());
        EXPECT_EQ(g_comments[0].end_column, c.end_column) << narrow(c.lines[0].c_str());
    }
}

TEST_F(CommentTest, OpenerSplitAcrossJoinedLinesIsNoComment) {
    // "/\" + "*": the two characters come from two physical lines.
    TextLines t({u"a /\\", u"* b"});
    scan(t, true);
    EXPECT_EQ(g_comment_count, 0);
    EXPECT_EQ(codes_of(t), (std::vector<int>{IDFR, DIVISION, UNIDENTFD, ASTER, IDFR}));
}

TEST_F(CommentTest, UnterminatedStrayAndSpecialOpeners) {
    TextLines open({u"a /* never", u"closed", u"b c"});
    scan(open, true);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"a"}));
    ASSERT_EQ(g_comment_count, 1);
    EXPECT_EQ(g_comments[0].end_line, 0);
    EXPECT_EQ(g_comments[0].end_column, 0);
    EXPECT_EQ(form(g_comments[0]), 0u);
    EXPECT_FALSE(lex_test_raised());

    // An opener classified 2 passes the rest of its line over, still
    // recording a line comment on it.
    TextLines t({u"/* skip me // note", u"next"});
    CommentDelimEntry e[] = {{0, 0, 0, 2}};
    g_list_for_test = {e, 1, 1};
    lex_hooks().file_comment_list = [] { return static_cast<const CommentDelimList*>(&g_list_for_test); };
    codes_of(t);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"next"}));
    ASSERT_EQ(g_comment_count, 1);
    EXPECT_EQ(g_comments[0].flags & CMNT_LINE_COMMENT, CMNT_LINE_COMMENT);

    // Classified 1: the comment ends at its own opener.
    TextLines u({u"a /* b"});
    CommentDelimEntry f[] = {{0, 2, 0, 1}};
    g_list_for_test = {f, 1, 1};
    codes_of(u);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(g_comment_count, 1);
    EXPECT_EQ(form(g_comments[0]), CMNT_FORM_AT_OPENER);
    EXPECT_EQ(g_comments[0].end_column, 3);
    g_list_for_test = CommentDelimList{};
}

TEST_F(CommentTest, DelimiterModeAndCommentBeforeToken) {
    TextLines t({u"a /* b */ c // d"});
    g_lex_comment_delims = 1;
    EXPECT_EQ(codes_of(t), (std::vector<int>{IDFR, ST_CMT_DELIM, IDFR, END_CMT_DELIM, IDFR, ST_CMT_DELIM, IDFR}));
    g_lex_comment_delims = 0;
    EXPECT_EQ(g_comment_count, 0);

    TextLines u({u"x;", u"  /* c */ y; z"});
    lex_reset_tokens();
    lex_reset_comments();
    // Asked while the token's line is the lexer's current line.
    lex_set_source(&u.array, 0, 0, 1, 100);
    for (int i = 0; i < 5; ++i) ASSERT_GT(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 0);
    EXPECT_EQ(lex_comment_before_token(2), 1);
    EXPECT_EQ(lex_comment_before_token(4), 0);
    EXPECT_EQ(lex_comment_before_token(1), 0);
}

}  // namespace
