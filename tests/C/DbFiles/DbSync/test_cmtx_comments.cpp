// Comment texts of declared objects: given texts, marked comments over
// several lines, blanks and included-file lists.
#include <string>

#include "../db_test_fixture.h"
#include "cmtx_comments.h"
#include "db_enums.h"
#include "lt_blocks.h"
#include "tkn_access.h"

namespace {

std::uint32_t g_options = 0;

class CommentTest : public DbTest {
protected:
    std::int32_t tok[3] = {0, 0, 0};
    void SetUp() override {
        DbTest::SetUp();
        g_options = 0;
        cmtx_hooks() = CmtxHooks{};
        cmtx_hooks().format_options = [] { return g_options; };
        new_file(u"/tmp/cmtx.c");
        const char16_t* names[3] = {u"a", u"b", u"c"};
        for (int i = 0; i < 3; ++i) {
            TokenRecord t = test_token(names[i]);
            TokenBlock* b = g_current_file->object_lists[0].tokens;
            ASSERT_EQ(tkn_insert_record(g_current_file, &t, b, 0, b->count, 2), 0);
            b = g_current_file->object_lists[0].tokens;
            tok[i] = b->tokens[b->count - 1].number;
        }
        // "int a, b, c;" starting on line 2: a declaration with three declared
        // objects.
        LtSlot s = lt_test_write_statement(2, LT_DECL, 3, 0, 4);  // lines 2 to 4
        ASSERT_NE(s.entry, nullptr);
        LtBlock* blk = &g_current_file->lt_blocks->blocks[s.block];
        for (int i = 0; i < 3; ++i) blk->entries[s.index + 1 + i] = {static_cast<std::uint8_t>(LT_DECLARED_OBJ), 0, tok[i]};
        if (g_current_file->line_count < 6) g_current_file->line_count = 6;
    }
    void TearDown() override {
        doc_free_line_array(&g_current_file->formatted_image);
        cmtx_hooks() = CmtxHooks{};
        DbTest::TearDown();
    }
    std::u16string comment(int i) {
        TokenRecord* t = tkn_get_record(g_current_file, tok[i]);
        if (t == nullptr || t->text_length == 0) return u"";
        TokenBlock* b = g_current_file->object_lists[0].tokens;
        return std::u16string(b->texts + t->text_offset);
    }
    // Formatted lines: the comment at the comment column after a position escape.
    void set_lines(const std::vector<std::u16string>& texts) {
        LineArray& a = g_current_file->formatted_image;
        doc_free_line_array(&a);
        a.lines = static_cast<LineRecord*>(std::calloc(texts.size() + 1, sizeof(LineRecord)));
        a.count = a.capacity = static_cast<std::int32_t>(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            a.lines[i].text = static_cast<char16_t*>(std::calloc(texts[i].size() + 1, sizeof(char16_t)));
            std::copy(texts[i].begin(), texts[i].end(), a.lines[i].text);
            a.lines[i].length = static_cast<std::int32_t>(texts[i].size());
            a.lines[i].comment_col = -1;
        }
    }
    static std::u16string at_comment(const std::u16string& body) {
        return std::u16string(u"code") + CMTX_POSITION + char16_t(1) + u"/*" + body + u"*/";
    }
    static std::u16string start_marker() { return {CMTX_MARKER, char16_t(CMTX_OBJECT_COMMENT), 1, 1}; }
    static std::u16string end_marker() { return {CMTX_MARKER, char16_t(CMTX_OBJECT_COMMENT), 0xFFFF, 0xFFFF}; }
};

TEST_F(CommentTest, AGivenTextGoesToTheNthObjectOnly) {
    const char16_t* text = u"  the counter  ";
    obj_set_declaration_comment(2, 1, text, 0, 14);
    EXPECT_EQ(comment(0), u"");
    EXPECT_EQ(comment(1), u"the counter");
    EXPECT_EQ(comment(2), u"");
    obj_set_declaration_comment(2, 3, text, 0, 14);  // no fourth object: nothing
    EXPECT_FALSE(err_raised());
}

TEST_F(CommentTest, BlankTextsClearUnlessBlanksAreKept) {
    obj_set_declaration_comment(2, 0, u"x y z", 0, 4);
    EXPECT_EQ(comment(0), u"x y z");
    obj_set_declaration_comment(2, 0, u"    ", 0, 3);
    EXPECT_EQ(comment(0), u"");
    g_options = CMTX_KEEP_BLANKS;
    obj_set_declaration_comment(2, 0, u"    ", 0, 3);
    EXPECT_EQ(comment(0), u"    ");
}

TEST_F(CommentTest, AMarkedCommentOverThreeLinesIsJoined) {
    set_lines({u"", u"", at_comment(start_marker() + u" part   one "), at_comment(u"\t_two "),
               at_comment(u" three> " + end_marker()), u""});
    obj_take_declaration_comments(2);
    EXPECT_EQ(comment(0), u"part one_two three");
    EXPECT_EQ(comment(1), u"");  // one marker pair: the first object only
}

TEST_F(CommentTest, CommentSpanOfALine) {
    set_lines({at_comment(u" note "), u"no comment", std::u16string(u"x") + CMTX_POSITION + char16_t(9) + u"/* y */"});
    int a = 0, b = 0;
    obj_line_comment_span(&g_current_file->formatted_image, 0, &a, &b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 13);
    obj_line_comment_span(&g_current_file->formatted_image, 1, &a, &b);
    EXPECT_EQ(a, -1);
    obj_line_comment_span(&g_current_file->formatted_image, 2, &a, &b);  // another column
    EXPECT_EQ(a, -1);
}

}  // namespace
