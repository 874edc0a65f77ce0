#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "containers.h"
#include "err_record.h"
#include "trace_stack.h"

namespace {

void* fail_realloc(void*, size_t) { return nullptr; }

std::u16string str(const WCHAR* t) { return t == nullptr ? std::u16string(u"<null>") : std::u16string(t); }

// Every character from `from` up to the block's capacity is zero.
bool zero_tail(const WideBuffer& b, int from) {
    for (int i = from; i < b.capacity; ++i)
        if (b.text[i] != 0) return false;
    return true;
}

class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(err_tls_alloc(), 1);
        ASSERT_EQ(err_thread_attach(&rec), 1);
    }
    void TearDown() override {
        cont_set_realloc(nullptr);
        wbuf_pool_hooks() = WbufPoolHooks{};
        err_thread_detach();
    }
    std::vector<int> error_ids() {
        std::vector<int> ids;
        for (int i = 0; i < err_depth(); ++i) ids.push_back(err_entry_from_top(i)->error_id);
        return ids;  // newest first
    }
    ErrorRecord* rec = nullptr;
};

// ---------------------------------------------------------------------------
// WideBuffer growth rules
// ---------------------------------------------------------------------------

TEST_F(ContainersTest, WideBufferAppendGrowthRules) {
    struct Case {
        int init_cap;
        const char16_t* first;   // appended first (may fit)
        const char16_t* second;  // appended next
        int want_cap;
        int want_len;
    };
    const std::u16string long300(300, u'x');
    const Case cases[] = {
        {1, u"", u"", 201, 0},            // need 1 is not below capacity 1
        {10, u"abc", u"def", 10, 6},      // need 7 below 10: no growth
        {10, u"abcde", u"fghi", 210, 9},  // need 10 reaches 10: +200
        {10, u"", long300.c_str(), 301 + 0, 300},  // need 301: grows by need - capacity
    };
    for (const Case& c : cases) {
        WideBuffer b;
        ASSERT_EQ(wbuf_init(&b, c.init_cap), 1);
        ASSERT_EQ(wbuf_append(&b, c.first), 1);
        ASSERT_EQ(wbuf_append(&b, c.second), 1);
        EXPECT_EQ(b.capacity, c.want_cap) << "init " << c.init_cap;
        EXPECT_EQ(b.length, c.want_len);
        EXPECT_EQ(str(b.text), str(c.first) + str(c.second));
        EXPECT_TRUE(zero_tail(b, b.length));
        wbuf_free(&b);
    }
}

TEST_F(ContainersTest, WideBufferCharNInsertAndCountedGrowth) {
    WideBuffer b;
    ASSERT_EQ(wbuf_init(&b, 3), 1);
    EXPECT_EQ(wbuf_append_char(&b, u'a'), 1);
    EXPECT_EQ(wbuf_append_char(&b, u'b'), 1);
    EXPECT_EQ(b.capacity, 3);
    EXPECT_EQ(wbuf_append_char(&b, u'c'), 1);  // length + 1 reached 3: +200
    EXPECT_EQ(b.capacity, 203);
    EXPECT_EQ(str(b.text), u"abc");

    // append_n grows in steps of 200 until length + n is below the capacity.
    std::u16string big(450, u'y');
    EXPECT_EQ(wbuf_append_n(&b, big.data(), 450), 1);
    EXPECT_EQ(b.capacity, 603);  // 453 reaches 203 and 403: two steps
    EXPECT_EQ(b.length, 453);
    EXPECT_EQ(b.text[453], 0);
    wbuf_free(&b);

    // insert: grows by 50 for short texts, by len + 1 for 50 or more.
    ASSERT_EQ(wbuf_init(&b, 6), 1);
    wbuf_append(&b, u"abcd");
    EXPECT_EQ(b.capacity, 6);
    EXPECT_EQ(wbuf_insert(&b, u"XY", 1), 1);  // 4 + 2 reaches 6: +50
    EXPECT_EQ(b.capacity, 56);
    EXPECT_EQ(str(b.text), u"aXYbcd");
    std::u16string sixty(60, u'z');
    wbuf_append_n(&b, sixty.data(), 48);  // length 54, capacity 56
    EXPECT_EQ(b.capacity, 56);
    EXPECT_EQ(wbuf_insert(&b, sixty.c_str(), 0), 1);  // 60 or more: + len + 1
    EXPECT_EQ(b.capacity, 56 + 61);
    EXPECT_EQ(b.length, 114);
    EXPECT_EQ(b.text[114], 0);
    wbuf_prepend(&b, u"<");
    EXPECT_EQ(b.text[0], u'<');
    EXPECT_EQ(wbuf_insert(&b, u"q", b.length + 1), 0);  // index past the end
    wbuf_free(&b);

    // insert_n in the middle, counted append stops at the text's end.
    ASSERT_EQ(wbuf_init(&b, 4), 1);
    wbuf_append(&b, u"ad");
    EXPECT_EQ(wbuf_insert_n(&b, u"bcXX", 1, 2), 1);
    EXPECT_EQ(b.capacity, 204);
    EXPECT_EQ(str(b.text), u"abcd");
    wbuf_append_counted(&b, u"efgh", 2);
    EXPECT_EQ(str(b.text), u"abcdef");
    wbuf_append_counted(&b, u"gh", 0);  // below 1: whole text
    wbuf_append_counted(&b, u"ij", 50);  // never past the text's NUL
    EXPECT_EQ(str(b.text), u"abcdefghij");
    EXPECT_EQ(b.length, 10);
    wbuf_free(&b);
}

TEST_F(ContainersTest, WideBufferInitClearReserveShrink) {
    WideBuffer b;
    b.text = nullptr;
    EXPECT_EQ(wbuf_init(&b, 0), 0);
    EXPECT_EQ(b.text, nullptr);
    ASSERT_EQ(wbuf_init(&b, 20), 1);
    EXPECT_EQ(b.pool_slot, -1);
    EXPECT_TRUE(zero_tail(b, 0));
    wbuf_append(&b, u"hello");
    EXPECT_EQ(wbuf_is_empty(&b), 0);
    EXPECT_EQ(wbuf_clear(&b), 1);
    EXPECT_EQ(wbuf_is_empty(&b), 1);
    EXPECT_TRUE(zero_tail(b, 0));
    wbuf_append(&b, u"abc");
    EXPECT_EQ(wbuf_reserve(&b, 0), 0);
    EXPECT_EQ(b.capacity, 20);
    EXPECT_EQ(wbuf_reserve(&b, 500), 1);
    EXPECT_EQ(str(b.text), u"abc");
    EXPECT_TRUE(zero_tail(b, 3));
    EXPECT_EQ(wbuf_shrink(&b), 1);  // 200 or more: a fresh 200, text lost
    EXPECT_EQ(b.capacity, 200);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.text[0], 0);
    wbuf_free(&b);
    EXPECT_EQ(b.text, nullptr);
    EXPECT_EQ(b.capacity, 0);

    // Appending to a buffer that was never allocated allocates it.
    WideBuffer fresh;
    EXPECT_EQ(wbuf_append(&fresh, u"x"), 1);
    EXPECT_EQ(fresh.capacity, 200);
    EXPECT_EQ(wbuf_append(&fresh, nullptr), 0);
    EXPECT_EQ(wbuf_append_list(&fresh, u"a", u"b", nullptr, u"never"), 1);
    EXPECT_EQ(str(fresh.text), u"xab");
    wbuf_free(&fresh);
}

TEST_F(ContainersTest, WideBufferAndTextListFailedGrowthKeepTheBlock) {
    WideBuffer b;
    ASSERT_EQ(wbuf_init(&b, 4), 1);
    wbuf_append_n(&b, u"keep", 3);
    WCHAR* before = b.text;
    cont_set_realloc(fail_realloc);
    EXPECT_EQ(wbuf_append(&b, u"abc"), 0);
    EXPECT_EQ(wbuf_append_char(&b, u'z'), 0);
    EXPECT_EQ(wbuf_append_n(&b, u"zz", 2), 0);
    EXPECT_EQ(wbuf_insert(&b, u"zz", 0), 0);
    EXPECT_EQ(wbuf_add_pooled(&b, u"abc"), 0);
    EXPECT_EQ(b.text, before);
    EXPECT_EQ(b.capacity, 4);
    EXPECT_EQ(b.length, 3);
    EXPECT_EQ(str(b.text), u"kee");
    EXPECT_EQ(err_depth(), 0);  // buffers leave reporting to the caller

    TextList l;
    EXPECT_EQ(txtlist_init(&l), 0);
    cont_set_realloc(nullptr);
    ASSERT_EQ(txtlist_init(&l), 1);
    for (int i = 0; i < 10; ++i) txtlist_add(&l, u"0123456789");
    cont_set_realloc(fail_realloc);
    EXPECT_EQ(txtlist_add(&l, u"x"), -1);  // slots full
    EXPECT_EQ(l.count, 10);
    cont_set_realloc(nullptr);
    wbuf_free(&b);
    txtlist_free(&l);
}

TEST_F(ContainersTest, TextFromTheSameBlockSurvivesGrowth) {
    WideBuffer b;
    ASSERT_EQ(wbuf_init(&b, 7), 1);
    wbuf_append(&b, u"abc");
    EXPECT_EQ(wbuf_append(&b, b.text), 1);  // need 7 reaches 7: the block grows
    EXPECT_EQ(b.capacity, 207);
    EXPECT_EQ(str(b.text), u"abcabc");
    EXPECT_EQ(wbuf_insert(&b, b.text + 4, 1), 1);
    EXPECT_EQ(str(b.text), u"abcbcabc");
    EXPECT_EQ(wbuf_insert_n(&b, b.text, 0, 2), 1);
    EXPECT_EQ(str(b.text), u"ababcbcabc");
    wbuf_append_counted(&b, b.text + 9, 0);
    EXPECT_EQ(str(b.text), u"ababcbcabcc");
    wbuf_free(&b);

    TextList l;
    ASSERT_EQ(txtlist_init(&l), 1);
    txtlist_add(&l, u"first");
    txtlist_add(&l, u"second");
    txtlist_add(&l, u"third");
    EXPECT_EQ(txtlist_replace(&l, txtlist_get(&l, 2), 0), 1);
    EXPECT_EQ(str(txtlist_get(&l, 0)), u"third");
    EXPECT_EQ(str(txtlist_get(&l, 1)), u"second");
    EXPECT_EQ(str(txtlist_get(&l, 2)), u"third");
    std::u16string long_text(300, u'L');
    txtlist_add(&l, long_text.c_str());
    EXPECT_GE(txtlist_add(&l, txtlist_get(&l, 3)), 0);  // the pool grows under it
    EXPECT_EQ(str(txtlist_get(&l, 4)), long_text);
    txtlist_free(&l);
}

TEST_F(ContainersTest, PooledStringsOffsetsAndGrowth) {
    WideBuffer pool;
    ASSERT_EQ(wbuf_init(&pool, 8), 1);
    EXPECT_EQ(wbuf_add_pooled(&pool, u"ab"), 1);
    EXPECT_EQ(pool.length, 3);
    EXPECT_EQ(wbuf_add_pooled(&pool, u"cde"), 4);  // 3 + 3 + 2 = 8 reaches 8: +50
    EXPECT_EQ(pool.capacity, 58);
    EXPECT_EQ(pool.length, 7);
    std::u16string s49(49, u'q');
    EXPECT_EQ(wbuf_add_pooled(&pool, s49.c_str()), 8);  // above 48: grows by len + 2
    EXPECT_EQ(pool.capacity, 58 + 51);
    EXPECT_EQ(wbuf_remove_pooled(&pool, 1), 3);
    EXPECT_EQ(str(pool.text + 1), u"cde");
    EXPECT_EQ(str(pool.text + 5), s49);
    EXPECT_EQ(pool.length, 54);
    EXPECT_TRUE(zero_tail(pool, pool.length));
    EXPECT_EQ(wbuf_remove_pooled(&pool, 5), 50);  // the last string
    EXPECT_EQ(pool.length, 4);
    EXPECT_TRUE(zero_tail(pool, 4));
    EXPECT_EQ(wbuf_remove_pooled(&pool, 900), 0);
    wbuf_free(&pool);
}

// The database builder lends buffers through the hooks.
WideBuffer g_lent;
bool g_lent_busy = false;
std::int16_t borrow_hook(WideBuffer* b) {
    if (g_lent_busy) return 0;
    g_lent_busy = true;
    *b = g_lent;
    b->length = 0;
    b->pool_slot = 1;
    return 1;
}
void give_back_hook(WideBuffer* b) {
    g_lent = *b;
    g_lent.pool_slot = -1;
    wbuf_shrink(&g_lent);
    g_lent_busy = false;
    *b = WideBuffer{};
}

TEST_F(ContainersTest, PooledInitBorrowsAndGivesBack) {
    WideBuffer own;
    EXPECT_EQ(wbuf_init_pooled(&own), 1);  // no lender: an own block of 200
    EXPECT_EQ(own.capacity, 200);
    EXPECT_EQ(own.pool_slot, -1);
    wbuf_free_pooled(&own);
    EXPECT_EQ(own.text, nullptr);
    EXPECT_EQ(wbuf_init_pooled_n(&own, 0), 0);

    ASSERT_EQ(wbuf_init(&g_lent, 200), 1);
    wbuf_pool_hooks().borrow = borrow_hook;
    wbuf_pool_hooks().give_back = give_back_hook;
    WideBuffer a, b, c;
    EXPECT_EQ(wbuf_init_pooled_n(&a, 50), 1);
    EXPECT_EQ(a.pool_slot, 1);
    EXPECT_EQ(wbuf_init_pooled_n(&b, 50), 1);  // lender busy: own block
    EXPECT_EQ(b.pool_slot, -1);
    EXPECT_EQ(b.capacity, 50);
    std::u16string big(700, u'k');
    wbuf_append(&a, big.c_str());
    wbuf_free_pooled(&a);
    EXPECT_EQ(a.text, nullptr);
    EXPECT_EQ(a.pool_slot, -1);
    EXPECT_EQ(g_lent.capacity, 200);  // shrunk on return
    EXPECT_EQ(wbuf_init_pooled_n(&c, 300), 1);  // above 200: never borrowed
    EXPECT_EQ(c.pool_slot, -1);
    EXPECT_FALSE(g_lent_busy);
    wbuf_free_pooled(&b);
    wbuf_free_pooled(&c);
    wbuf_free(&g_lent);
}

// ---------------------------------------------------------------------------
// TextList
// ---------------------------------------------------------------------------

TEST_F(ContainersTest, TextListAddGrowRemoveReplace) {
    TextList l;
    ASSERT_EQ(txtlist_init(&l), 1);
    EXPECT_EQ(l.capacity, 10);
    EXPECT_EQ(l.pool.capacity, 200);
    EXPECT_EQ(txtlist_add(&l, u"alpha"), 0);
    EXPECT_EQ(txtlist_add(&l, u"be"), 1);
    EXPECT_EQ(txtlist_add(&l, u"gamma"), 2);
    EXPECT_EQ(l.offsets[0], 1);
    EXPECT_EQ(l.offsets[1], 7);
    EXPECT_EQ(l.offsets[2], 10);
    EXPECT_EQ(txtlist_get(&l, 3), nullptr);
    EXPECT_EQ(txtlist_get(&l, -1), nullptr);

    // Removing the first lowers the later offsets by its length + 1.
    EXPECT_EQ(txtlist_remove(&l, 0), 1);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.offsets[0], 1);
    EXPECT_EQ(l.offsets[1], 4);
    EXPECT_EQ(str(txtlist_get(&l, 0)), u"be");
    EXPECT_EQ(str(txtlist_get(&l, 1)), u"gamma");
    EXPECT_EQ(txtlist_remove(&l, 2), 0);

    EXPECT_EQ(txtlist_replace(&l, u"BETA-LONGER", 0), 1);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(str(txtlist_get(&l, 0)), u"BETA-LONGER");
    EXPECT_EQ(str(txtlist_get(&l, 1)), u"gamma");
    EXPECT_EQ(txtlist_index_of_offset(&l, l.offsets[1]), 1);
    EXPECT_EQ(txtlist_index_of_offset(&l, -3), -1);
    EXPECT_EQ(txtlist_replace(&l, u"x", 5), 0);

    // The eleventh string grows the slots by 10.
    for (int i = 0; i < 9; ++i) EXPECT_GE(txtlist_add(&l, u"item"), 0);
    EXPECT_EQ(l.count, 11);
    EXPECT_EQ(l.capacity, 20);
    EXPECT_EQ(str(txtlist_get(&l, 10)), u"item");
    EXPECT_EQ(str(txtlist_get(&l, 1)), u"gamma");

    EXPECT_EQ(txtlist_clear(&l), 1);
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.pool.length, 0);
    EXPECT_EQ(txtlist_add(&l, u"again"), 0);
    txtlist_free(&l);
    EXPECT_EQ(l.offsets, nullptr);
    EXPECT_EQ(l.count, 0);
}

TEST_F(ContainersTest, TextListFindAndSortByCase) {
    TextList l;
    ASSERT_EQ(txtlist_init(&l), 1);
    for (const char16_t* t : {u"delta", u"Bravo", u"alpha", u"Charlie", u"\u00e9cole"}) txtlist_add(&l, t);
    EXPECT_EQ(txtlist_find(&l, u"bravo", 1), -1);
    EXPECT_EQ(txtlist_find(&l, u"bravo", 0), 1);
    EXPECT_EQ(txtlist_find(&l, u"\u00c9COLE", 0), 4);
    EXPECT_EQ(txtlist_find(&l, u"zulu", 0), -1);

    txtlist_sort(&l, 0);
    std::vector<std::u16string> got;
    for (int i = 0; i < l.count; ++i) got.push_back(txtlist_get(&l, i));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"alpha", u"Bravo", u"Charlie", u"delta", u"\u00e9cole"}));
    txtlist_sort(&l, 1);
    got.clear();
    for (int i = 0; i < l.count; ++i) got.push_back(txtlist_get(&l, i));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"Bravo", u"Charlie", u"alpha", u"delta", u"\u00e9cole"}));
    txtlist_free(&l);
}

// ---------------------------------------------------------------------------
// IntArray and GrowArray
// ---------------------------------------------------------------------------

TEST_F(ContainersTest, IntArrayGrowsByTenAndKeepsNewSlotsZero) {
    IntArray a;
    a.reserved = 7;
    ASSERT_EQ(intarr_init(&a), 1);
    EXPECT_EQ(a.capacity, 25);
    EXPECT_EQ(a.reserved, 7);
    for (int i = 0; i < 26; ++i) ASSERT_EQ(intarr_append(&a, i * 3), 1);
    EXPECT_EQ(a.capacity, 35);
    EXPECT_EQ(a.count, 26);
    for (int i = 26; i < 35; ++i) EXPECT_EQ(a.items[i], 0);
    EXPECT_EQ(a.items[25], 75);
    EXPECT_EQ(intarr_contains(&a, 72), 1);
    EXPECT_EQ(intarr_contains(&a, 73), 0);
    EXPECT_EQ(intarr_append_unique(&a, 72), 1);
    EXPECT_EQ(a.count, 26);
    EXPECT_EQ(intarr_append_unique(&a, 1000), 1);
    EXPECT_EQ(a.count, 27);
    EXPECT_EQ(intarr_clear(&a), 1);
    EXPECT_EQ(intarr_is_empty(&a), 1);
    intarr_free(&a);
    EXPECT_EQ(a.items, nullptr);

    EXPECT_EQ(intarr_init_n(&a, 0), 1);
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.reserved, 0);
    EXPECT_EQ(intarr_append(&a, 5), 1);  // grows from nothing by 10
    EXPECT_EQ(a.capacity, 10);
    intarr_free(&a);
    EXPECT_EQ(err_depth(), 0);
}

TEST_F(ContainersTest, GrowArrayGrowthSteps) {
    struct Case {
        int capacity;
        int want;
    };
    const Case cases[] = {{0, 25}, {1, 2}, {2, 3}, {4, 5}, {25, 31}, {100, 125}, {101, 126}};
    for (const Case& c : cases) {
        GrowArray g;
        ASSERT_EQ(garr_init_n(&g, c.capacity), 1);
        for (int i = 0; i < c.capacity; ++i) garr_append(&g, i + 1);
        ASSERT_EQ(g.capacity, c.capacity);
        ASSERT_EQ(garr_grow(&g), 1);
        EXPECT_EQ(g.capacity, c.want) << "from " << c.capacity;
        for (int i = c.capacity; i < g.capacity; ++i) EXPECT_EQ(g.items[i], 0);
        for (int i = 0; i < c.capacity; ++i) EXPECT_EQ(g.items[i], i + 1);
        garr_free(&g);
    }
    GrowArray g;
    ASSERT_EQ(garr_init(&g), 1);
    EXPECT_EQ(g.capacity, 25);
    for (int i = 0; i < 26; ++i) garr_append(&g, i);
    EXPECT_EQ(g.capacity, 31);  // 25 + 25/4
    garr_free(&g);
}

TEST_F(ContainersTest, GrowArrayInsertRemoveSortAndPointers) {
    GrowArray g;
    ASSERT_EQ(garr_init_n(&g, 2), 1);
    int x = 0, y = 0;
    garr_append(&g, reinterpret_cast<GrowValue>(&x));
    garr_append(&g, 30);
    EXPECT_EQ(garr_insert(&g, 1, reinterpret_cast<GrowValue>(&y)), 1);  // full: grows by 1
    EXPECT_EQ(g.capacity, 3);
    EXPECT_EQ(reinterpret_cast<int*>(g.items[0]), &x);
    EXPECT_EQ(reinterpret_cast<int*>(g.items[1]), &y);
    EXPECT_EQ(g.items[2], 30);
    EXPECT_EQ(garr_insert(&g, 9, 1), 0);
    EXPECT_EQ(garr_find(&g, 30), 2);
    EXPECT_EQ(garr_contains(&g, reinterpret_cast<GrowValue>(&y)), 1);
    garr_remove_value(&g, reinterpret_cast<GrowValue>(&x));
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.items[1], 30);
    garr_remove_value(&g, 12345);
    EXPECT_EQ(g.count, 2);
    garr_clear(&g);
    for (int v : {5, -3, 40, 0, 12}) garr_append(&g, v);
    garr_sort(&g, [](const void* a, const void* b) {
        GrowValue va = *static_cast<const GrowValue*>(a), vb = *static_cast<const GrowValue*>(b);
        return va < vb ? -1 : va > vb ? 1 : 0;
    });
    std::vector<GrowValue> got(g.items, g.items + g.count);
    EXPECT_EQ(got, (std::vector<GrowValue>{-3, 0, 5, 12, 40}));
    garr_free(&g);
}

TEST_F(ContainersTest, BinarySearchExactAndNearest) {
    IntArray a;
    ASSERT_EQ(intarr_init(&a), 1);
    GrowArray g;
    ASSERT_EQ(garr_init(&g), 1);
    EXPECT_EQ(garr_bsearch(&a, 10, 1), -1);
    EXPECT_EQ(garr_bsearch(&a, 10, 0), -1);
    EXPECT_EQ(garr_bsearch(&g, 10, 0), -1);
    for (int v : {10, 20, 30}) {
        intarr_append(&a, v);
        garr_append(&g, v);
    }
    struct Case {
        int value;
        int exact;
        int near;
    };
    // Not held, nearest mode: the last value below.
    const Case cases[] = {{10, 0, 0}, {20, 1, 1}, {30, 2, 2}, {5, -1, -1}, {15, -1, 0}, {25, -1, 1}, {35, -1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(garr_bsearch(&a, c.value, 1), c.exact) << c.value;
        EXPECT_EQ(garr_bsearch(&a, c.value, 0), c.near) << c.value;
        EXPECT_EQ(garr_bsearch(&g, c.value, 0), c.near) << c.value;
    }
    intarr_free(&a);
    garr_free(&g);
}

TEST_F(ContainersTest, ArrayGrowthFailureRaisesItsErrorAndKeepsTheBlock) {
    IntArray a;
    ASSERT_EQ(intarr_init_n(&a, 2), 1);
    intarr_append(&a, 42);
    intarr_append(&a, 43);
    std::int32_t* block = a.items;
    cont_set_realloc(fail_realloc);
    EXPECT_EQ(intarr_append(&a, 1), 0);
    EXPECT_EQ(a.items, block);
    EXPECT_EQ(a.capacity, 2);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(error_ids(), (std::vector<int>{CONT_ERR_ALLOC, CONT_ERR_ALLOC}));
    EXPECT_EQ(rec->raised, 1);
    err_reset();
    // append_unique reports its own id over the chain; a held value needs no room.
    EXPECT_EQ(intarr_append_unique(&a, 42), 1);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_EQ(intarr_append_unique(&a, 44), 0);
    EXPECT_EQ(error_ids(), (std::vector<int>{CONT_ERR_APPEND_UNIQUE, CONT_ERR_ALLOC, CONT_ERR_ALLOC}));
    err_reset();
    EXPECT_EQ(intarr_init(&a), 0);
    EXPECT_EQ(a.items, block);
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    err_reset();

    cont_set_realloc(nullptr);
    GrowArray g;
    ASSERT_EQ(garr_init_n(&g, 1), 1);
    garr_append(&g, 7);
    GrowValue* gblock = g.items;
    cont_set_realloc(fail_realloc);
    EXPECT_EQ(garr_insert(&g, 0, 9), 0);
    EXPECT_EQ(garr_append(&g, 9), 0);
    EXPECT_EQ(garr_grow(&g), 0);
    EXPECT_EQ(g.items, gblock);
    EXPECT_EQ(g.capacity, 1);
    EXPECT_EQ(g.items[0], 7);
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    EXPECT_EQ(rec->raised, 1);
    err_reset();

    // A pending code goes beneath the id.
    rec->pending_code = 64;
    EXPECT_EQ(garr_init(&g), 0);
    EXPECT_EQ(error_ids(), (std::vector<int>{CONT_ERR_ALLOC, 64}));
    rec->pending_code = 0;
    err_reset();
    cont_set_realloc(nullptr);
    EXPECT_EQ(intarr_init_n(&a, -1), 0);
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    err_reset();
    intarr_free(&a);
    garr_free(&g);
}

// ---------------------------------------------------------------------------
// Heap wide strings
// ---------------------------------------------------------------------------

TEST_F(ContainersTest, HeapWideStrings) {
    WCHAR* s = wcs_append_realloc(nullptr, u"ab");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wcs_append_realloc(s, nullptr), s);
    s = wcs_append_realloc(s, u"cd");
    EXPECT_EQ(str(s), u"abcd");
    std::free(s);

    s = wcs_concat_alloc(u"one", u" ", u"two", nullptr, u"ignored");
    EXPECT_EQ(str(s), u"one two");
    std::free(s);
    s = wcs_concat_alloc(u"", u"");
    EXPECT_EQ(str(s), u"");
    std::free(s);

    s = wcs_dup_n(u"abcdef", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(str(s), u"abc");
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[4], 0);
    std::free(s);
    EXPECT_EQ(wcs_dup_n(u"x", -1), nullptr);
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    EXPECT_EQ(rec->raised, 1);
    err_reset();
    EXPECT_EQ(wcs_dup_n(u"x", 2147483647), nullptr);
    EXPECT_EQ(err_depth(), 1);
    err_reset();

    // Failed allocations keep the old string and raise error 0.
    s = wcs_append_realloc(nullptr, u"old");
    cont_set_realloc(fail_realloc);
    EXPECT_EQ(wcs_append_realloc(s, u"more"), nullptr);
    EXPECT_EQ(str(s), u"old");
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    err_reset();
    EXPECT_EQ(wcs_concat_alloc(u"a", u"b"), nullptr);
    EXPECT_EQ(err_top_id(), CONT_ERR_ALLOC);
    err_reset();
    cont_set_realloc(nullptr);
    std::free(s);

    EXPECT_EQ(wcs_count_lines(u"no feeds"), 0);
    EXPECT_EQ(wcs_count_lines(u"a\nb\r\n\n"), 3);
    EXPECT_EQ(wcs_count_lines(nullptr), 0);
}

TEST_F(ContainersTest, TraceTextAppendsNewestEightTwoToALine) {
    trc_init();
    std::int32_t depth = trc_depth();
    for (int i = 1; i <= 3; ++i) trc_push(1000 + i, 10 * i, 500 + i);
    WideBuffer out;
    ASSERT_EQ(wbuf_init(&out, 4), 1);
    wbuf_append(&out, u">");
    EXPECT_EQ(trc_format_recent(&out), 1);
    EXPECT_EQ(str(out.text), u"> ( $503::@1003::#30 )  ( $502::@1002::#20 )\n ( $501::@1001::#10 )");
    for (int i = 4; i <= 20; ++i) trc_push(1000 + i, i, i);
    wbuf_clear(&out);
    trc_format_recent(&out);
    EXPECT_EQ(wcs_count_lines(out.text), 4);
    EXPECT_EQ(std::u16string(out.text).rfind(u" ( $13::@1013::#13 )  ( $13"), std::u16string::npos);
    EXPECT_NE(std::u16string(out.text).find(u"  ( $13::@1013::#13 )\n"), std::u16string::npos);
    EXPECT_EQ(std::u16string(out.text).find(u"$12::"), std::u16string::npos);
    trc_restore_depth(depth);
    wbuf_free(&out);
}

}  // namespace
