#include <string>

#include "db_enums.h"
#include "expr_pool.h"
#include "lex_errors.h"
#include "lexer_fixture.h"
#include "par_state_words.h"

namespace {

TEST_F(LexerTest, TokenArrayGrowsByBlocksAndResetShrinksIt) {
    std::u16string line;
    for (int i = 0; i < 1001; ++i) line += u"t ";
    TextLines t({line});
    codes_of(t);
    ASSERT_EQ(g_parser_token_count, 1001);
    EXPECT_EQ(g_parser_token_capacity, 2000);
    ParserToken* first = ptkn_at(0);
    EXPECT_EQ(narrow(first->text), "t");
    EXPECT_EQ(narrow(ptkn_at(1000)->text), "t");
    EXPECT_EQ(ptkn_at(1000)->column, 2000);
    lex_reset_tokens();
    EXPECT_EQ(g_parser_token_count, 0);
    EXPECT_EQ(g_parser_token_capacity, 1000);
    EXPECT_EQ(first->text, nullptr);
    EXPECT_EQ(first->db_file, -1);
}

TEST_F(LexerTest, TextPoolKeepsEarlierTextsValidAcrossGrowthAndBlocks) {
    // 40 tokens of 1000 characters: the first block grows (its texts are
    // re-pointed) and then a second block opens.
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(u"w" + std::u16string(998, char16_t(u'a' + i % 26)) + u"z");
    TextLines t(lines);
    codes_of(t);
    ASSERT_EQ(g_parser_token_count, 40);
    EXPECT_GE(g_token_pool.current, 1);
    for (int i = 0; i < 40; ++i) {
        std::u16string got(ptkn_at(i)->text);
        EXPECT_EQ(got, lines[i]) << i;
    }
    EXPECT_FALSE(lex_test_raised());
    lex_reset_tokens();
    EXPECT_EQ(g_token_pool.current, 0);
    EXPECT_EQ(g_token_pool.blocks[0].used, 0);
    EXPECT_EQ(g_token_pool.blocks[1].buffer, nullptr);
}

TEST_F(LexerTest, TextPoolOverflowRaisesItsErrors) {
    // Each 20000-character request fills a block of its own.
    for (int i = 0; i < POOL_MAX_BLOCKS; ++i) ASSERT_NE(lex_pool_alloc(20000), nullptr) << i;
    EXPECT_EQ(lex_pool_alloc(20000), nullptr);
    EXPECT_EQ(err_top_id(), LEX_ERR_POOL_FULL);
    err_reset();

    // A token that finds no room fails with 1216 and is not counted.
    TextLines t({std::u16string(20000, u'k')});
    lex_set_source(&t.array, 0, 0, 0, 0);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), -1);
    EXPECT_EQ(g_parser_token_count, 0);
    EXPECT_EQ(err_top_id(), LEX_ERR_NO_TOKEN_TEXT);
    err_reset();
    lex_reset_tokens();
    EXPECT_NE(lex_pool_alloc(10), nullptr);
}

TEST_F(LexerTest, CommentArrayGrowsAndResets) {
    std::vector<std::u16string> lines(1200, u"/**/ x");
    TextLines t(lines);
    codes_of(t);
    EXPECT_EQ(g_comment_count, 1200);
    EXPECT_EQ(g_comment_capacity, 1000 + 150 + 1000);
    EXPECT_EQ(g_comments[1199].prev_token, 1198);
    lex_reset_comments();
    EXPECT_EQ(g_comment_count, 0);
    EXPECT_EQ(g_comment_capacity, 1000);
    EXPECT_EQ(g_comments[999].line, 0);
}

TEST_F(LexerTest, DeepNestingGrowsTheOpenCommentStack) {
    std::u16string text;
    for (int i = 0; i < 40; ++i) text += u"/* ";
    for (int i = 0; i < 40; ++i) text += u"*/ ";
    text += u"x";
    TextLines t({text}, true);
    EXPECT_EQ(codes_of(t), (std::vector<int>{IDFR}));
    EXPECT_EQ(g_comment_count, 40);
    EXPECT_EQ(g_comments[39].depth, 40);
    EXPECT_GT(g_open_comment_capacity, CMNT_STACK_START);
    lex_reset_comments();
    EXPECT_EQ(g_open_comment_capacity, CMNT_STACK_START);
}

class ExprPoolTest : public LexerTest {
protected:
    void SetUp() override {
        LexerTest::SetUp();
        expr_init_node_pool();
    }
    void TearDown() override {
        expr_free_node_pool();
        LexerTest::TearDown();
    }
};

TEST_F(ExprPoolTest, BlocksResetAndLimits) {
    ExprNode* first = expr_new_node(ADD, 0x4, 1, nullptr, nullptr, 2, 3, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, ADD);
    EXPECT_EQ(first->symbol_kind, ADD);
    EXPECT_EQ(first->tail, -1);
    EXPECT_EQ(first->flag_word, 0x4);
    ExprNode* parent = expr_new_node(MPY, 0, 0, first, first, 0, 0, 0);
    EXPECT_EQ(parent->child_flags, EXPR_HAS_LEFT | EXPR_HAS_RIGHT);
    for (int i = 2; i < 1000; ++i) ASSERT_NE(expr_alloc_node(), nullptr);
    EXPECT_EQ(g_expr_pool.current, 0);
    ASSERT_NE(expr_alloc_node(), nullptr);  // the 1001st node
    EXPECT_EQ(g_expr_pool.current, 1);
    expr_reset_node_pool();
    EXPECT_EQ(expr_alloc_node(), first);
    EXPECT_EQ(g_expr_pool.slots[1].block, nullptr);

    for (int i = 1; i < EXPR_POOL_SLOTS * EXPR_BLOCK_NODES; ++i) ASSERT_NE(expr_alloc_node(), nullptr);
    EXPECT_EQ(expr_alloc_node(), nullptr);
    EXPECT_EQ(err_top_id(), EXPR_ERR_NODE_POOL_FULL);
    EXPECT_NE(g_parse_flags & PF_POOL_LIMIT, 0u);
    err_reset();
    expr_reset_node_pool();
    EXPECT_NE(expr_alloc_node(), nullptr);
}

TEST_F(ExprPoolTest, LeavesTextsAndStringMerge) {
    ExprNode* leaf = expr_new_leaf_node(IDFR, 42, 8);
    EXPECT_EQ(leaf->child_flags, 8);
    EXPECT_EQ(leaf->left.token, 42);

    WCHAR a[] = u"\"ab\"";
    WCHAR b[] = u"L\"cd\"";
    ExprNode rec{};
    rec.kind = STRING;
    rec.child_flags = 2;
    rec.left.text = a;
    rec.first_covered = rec.last_covered = 5;
    ExprNode* s1 = expr_node_from_token(&rec);
    ASSERT_NE(s1, nullptr);
    EXPECT_NE(s1->left.text, a);
    rec.left.text = b;
    rec.last_covered = 6;
    ExprNode* s2 = expr_node_from_token(&rec);
    static int released = 0;
    g_expr_release_node_hook = [](ExprNode*) { ++released; };
    ASSERT_EQ(expr_merge_string_node(s1, s2), 1);
    g_expr_release_node_hook = nullptr;
    EXPECT_EQ(narrow(s1->left.text), "\"abcd\"");
    EXPECT_EQ(s1->merged, 1);
    EXPECT_EQ(s1->last_covered, 6);
    EXPECT_EQ(released, 1);

    // A text that does not fit the text pool fails with 30102.
    std::u16string big(40000, u'x');
    rec.left.text = big.data();
    ASSERT_NE(expr_node_from_token(&rec), nullptr);
    EXPECT_EQ(expr_node_from_token(&rec), nullptr);
    EXPECT_EQ(err_top_id(), EXPR_ERR_TEXT_POOL_FULL);
    err_reset();
    expr_reset_node_pool();
    EXPECT_NE(expr_node_from_token(&rec), nullptr);
    // A text that fills the pool to its last unit (its end included) fits;
    // one unit more does not.
    for (int extra : {0, 1}) {
        expr_reset_node_pool();
        std::u16string edge(static_cast<std::size_t>(EXPR_TEXT_POOL - 1 + extra), u'y');
        rec.left.text = edge.data();
        ExprNode* n = expr_node_from_token(&rec);
        if (extra == 0) {
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(std::u16string(n->left.text), edge);
            EXPECT_EQ(g_expr_text_cursor, EXPR_TEXT_POOL);
        } else {
            EXPECT_EQ(n, nullptr);
            EXPECT_EQ(err_top_id(), EXPR_ERR_TEXT_POOL_FULL);
            err_reset();
        }
    }
}

}  // namespace
