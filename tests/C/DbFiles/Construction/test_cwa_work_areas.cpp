// Construction work areas: what each pool lends, when it falls back to the
// heap, and how grown areas come back.
#include "../db_test_fixture.h"
#include "cwa_work_areas.h"
#include "expr_pool.h"

namespace {

class CwaTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db_init_work_buffers();
        ASSERT_FALSE(err_raised());
    }
    void TearDown() override {
        db_free_work_buffers();
        DbTest::TearDown();
    }
};

TEST_F(CwaTest, LineTextPoolLendsTwoBuffers) {
    WideBuffer a, b, c;
    ASSERT_EQ(wbuf_init_pooled(&a), 1);
    ASSERT_EQ(wbuf_init_pooled(&b), 1);
    EXPECT_EQ(a.pool_slot, 0);
    EXPECT_EQ(b.pool_slot, 1);
    EXPECT_FALSE(db_borrow_line_text_buffer(&c));
    ASSERT_EQ(wbuf_init_pooled(&c), 1);  // the caller's own buffer
    EXPECT_EQ(c.pool_slot, -1);
    EXPECT_EQ(c.capacity, CWA_LINE_TEXT_SIZE);
    // A lent buffer that grew comes back at its initial size.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(wbuf_append(&a, u"0123456789"), 1);
    EXPECT_GT(a.capacity, CWA_LINE_TEXT_SIZE);
    wbuf_free_pooled(&a);
    EXPECT_EQ(a.text, nullptr);
    EXPECT_EQ(g_line_text_pool[0].capacity, CWA_LINE_TEXT_SIZE);
    EXPECT_EQ(g_construction_state.line_text_in_use[0], 0);
    ASSERT_TRUE(db_borrow_line_text_buffer(&a));
    EXPECT_EQ(a.length, 0);
    EXPECT_EQ(a.text[0], 0);
    wbuf_free_pooled(&a);
    wbuf_free_pooled(&b);
    wbuf_free_pooled(&c);
    EXPECT_FALSE(err_raised());
}

TEST_F(CwaTest, TemporaryTokenListsLendFiveThenTheHeap) {
    TempTokenList* lists[6] = {};
    for (int i = 0; i < 5; ++i) {
        db_borrow_temp_token_list(&lists[i], 10);
        ASSERT_NE(lists[i], nullptr);
        EXPECT_TRUE(db_temp_token_list_is_pooled(lists[i]));
        EXPECT_EQ(lists[i]->pool_slot, i);
    }
    db_borrow_temp_token_list(&lists[5], 10);
    ASSERT_NE(lists[5], nullptr);
    EXPECT_FALSE(db_temp_token_list_is_pooled(lists[5]));
    EXPECT_EQ(lists[5]->capacity, 10);
    db_release_temp_token_list(&lists[5]);
    EXPECT_EQ(lists[5], nullptr);
    // More than the pooled capacity never comes from the pool.
    db_release_temp_token_list(&lists[0]);
    TempTokenList* big = nullptr;
    db_borrow_temp_token_list(&big, 60);
    EXPECT_FALSE(db_temp_token_list_is_pooled(big));
    db_release_temp_token_list(&big);
    // A pooled list grown while lent is cut back when returned.
    db_borrow_temp_token_list(&lists[0], 10);
    ASSERT_EQ(lists[0]->pool_slot, 0);
    lists[0]->count = 3;
    db_grow_temp_token_list(lists[0]);
    db_grow_temp_token_list(lists[0]);
    EXPECT_EQ(lists[0]->capacity, 150);
    db_release_temp_token_list(&lists[0]);
    EXPECT_EQ(g_temp_token_lists[0].capacity, CWA_TEMP_TOKENS);
    EXPECT_EQ(g_temp_token_lists[0].count, 0);
    EXPECT_EQ(g_construction_state.temp_list_in_use[0], 0);
    for (int i = 1; i < 5; ++i) db_release_temp_token_list(&lists[i]);
    EXPECT_FALSE(err_raised());
}

TEST_F(CwaTest, ChainListsIntArrayAndScratchFallBackToPrivateCopies) {
    ChainWorkList a, b, c;
    db_borrow_chain_work_list(&a);
    db_borrow_chain_work_list(&b);
    db_borrow_chain_work_list(&c);
    EXPECT_TRUE(db_chain_work_list_is_pooled(&a));
    EXPECT_TRUE(db_chain_work_list_is_pooled(&b));
    EXPECT_FALSE(db_chain_work_list_is_pooled(&c));
    EXPECT_EQ(c.capacity, CWA_CHAIN_SIZE);
    db_release_chain_work_list(&c);
    db_release_chain_work_list(&b);
    db_release_chain_work_list(&a);
    EXPECT_EQ(g_construction_state.chain_list_in_use[0] + g_construction_state.chain_list_in_use[1], 0);

    IntArray shared, own;
    db_borrow_shared_int_array(&shared);
    db_borrow_shared_int_array(&own);
    EXPECT_EQ(shared.reserved, 1);
    EXPECT_EQ(own.reserved, 0);
    EXPECT_NE(own.items, shared.items);
    for (int i = 0; i < 60; ++i) intarr_append(&shared, i);
    db_release_shared_int_array(&own);
    db_release_shared_int_array(&shared);
    EXPECT_EQ(g_construction_state.state & CWA_SHARED_INT, 0u);
    EXPECT_EQ(g_shared_int_array.capacity, CWA_SHARED_INT_SIZE);

    ScratchPosition* first = nullptr;
    ScratchPosition* second = nullptr;
    int cap = 0;
    db_borrow_scratch(&first, &cap);
    EXPECT_EQ(cap, CWA_SCRATCH_SIZE);
    db_borrow_scratch(&second, &cap);
    EXPECT_NE(second, first);
    db_release_scratch(second);  // a private copy: freed, the shared one stays lent
    EXPECT_NE(g_construction_state.state & CWA_SCRATCH, 0u);
    // The borrower grew the shared array: the grown one is kept.
    auto* grown = static_cast<ScratchPosition*>(db_zrealloc(first, sizeof(ScratchPosition) * 21, sizeof(ScratchPosition) * 41));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(db_release_scratch(grown));
    EXPECT_EQ(g_scratch_positions, grown);
    EXPECT_FALSE(err_raised());
}

TEST_F(CwaTest, ConcatenationBuffersThenTheNodesOwnText) {
    ExprNode n1 = {}, n2 = {}, n3 = {};
    db_lend_concat_buffer(&n1, 4);
    db_lend_concat_buffer(&n2, 4);
    db_lend_concat_buffer(&n3, 4);
    EXPECT_EQ(n1.child_flags, 4);
    EXPECT_EQ(n2.child_flags, 2);
    EXPECT_EQ(n3.child_flags, 0);  // both lent: the node keeps its own text
    std::u16string s = u"\"ab\"";
    std::copy(s.begin(), s.end(), n1.left.text);
    n1.left.text[s.size()] = 0;
    EXPECT_TRUE(ast_concat_string_literal(&n1, u"\"cd\""));
    EXPECT_EQ(std::u16string(n1.left.text), u"\"abcd\"");
    // A heap text is re-allocated on every join.
    n3.child_flags = 32;
    n3.left.text = db_wcsdup(u"\"x\"");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ast_concat_string_literal(&n3, u"\"yz\""));
    EXPECT_EQ(std::u16string(n3.left.text), u"\"xyzyzyz\"");
    ast_release_parse_node(&n3);
    EXPECT_EQ(n3.left.text, nullptr);
    // A parser leaf whose text is its own keeps it.
    ExprNode leaf = {};
    WCHAR own_text[] = u"\"q\"";
    leaf.child_flags = 2;
    leaf.left.text = own_text;
    ast_release_parse_node(&leaf);
    EXPECT_EQ(leaf.left.text, own_text);
    EXPECT_NE(g_construction_state.state & CWA_CONCAT_SECOND, 0u);
    ASSERT_EQ(g_expr_release_node_hook, ast_release_parse_node);
    g_expr_release_node_hook(&n1);
    ast_release_parse_node(&n2);
    EXPECT_EQ(g_construction_state.state & (CWA_CONCAT_FIRST | CWA_CONCAT_SECOND), 0u);
    EXPECT_EQ(n1.left.text, nullptr);
}

TEST_F(CwaTest, LineListsAndCondListAndInitFailure) {
    db_prepare_line_lists(50);
    EXPECT_EQ(g_line_lists.allocated, CWA_LINE_LISTS);
    db_prepare_line_lists(51);
    EXPECT_EQ(g_line_lists.allocated, 51);
    EXPECT_EQ(g_line_lists.used, 51);

    static std::int32_t saved[CWA_COND_LIST_SIZE + 1];
    g_cond_entity_list.entries[0] = 42;
    g_cond_entity_list.count = 1;
    EXPECT_TRUE(db_save_cond_list(saved));
    g_cond_entity_list.count = 0;
    EXPECT_FALSE(db_cond_list_restored());
    db_restore_cond_list(saved);
    EXPECT_TRUE(db_cond_list_restored());
    EXPECT_EQ(g_cond_entity_list.count, 1);
    db_clear_state_bit20();
    EXPECT_FALSE(db_cond_list_restored());

    // The first failing area stops the allocation with its own error.
    db_free_work_buffers();
    g_db_fail_alloc_countdown = 1;  // the formatter slot table
    db_init_work_buffers();
    EXPECT_EQ(top_error(), CWA_ERR_FORMAT_SLOTS);
    EXPECT_EQ(g_temp_token_lists[0].tokens, nullptr);
    err_reset();
}

}  // namespace
