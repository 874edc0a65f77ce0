// Copies of header declarations in the including file: typedef and tag
// chains, reuse, undeclared names, function-pointer parameters and members.
#include "../name_search_fixture.h"
#include "corr_copy.h"
#include "dimp_install.h"
#include "nidx_name_index.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class CorrTest : public NameSearchTest {
protected:
    int h_ = 0, c_ = 0, dummy_ = 0;
    int s_ = 0, t_ = 0, v_ = 0, g_ = 0, u_ = 0, fp_ = 0, m1_ = 0, m2_ = 0;
    void SetUp() override {
        NameSearchTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        ast_alloc_word_buffer();
        FileRecord* h = new_file(u"/src/types.h");
        int gl = add_list(h, GloblObjLst, 1, 50);
        s_ = add_token(h, gl, u"S", DT_STRUCT_TAG, 1);
        TokenBlock* l4 = h->object_lists[4].tokens;
        auto put4 = [&](const char16_t* name, std::uint32_t flags, bool end, int link) {
            TokenRecord r = test_token(name);
            r.flags = flags;
            r.attributes = end ? TKA_RUN_END : 0;
            r.link = link;
            EXPECT_EQ(tkn_insert_record(h, &r, l4, 4, l4->count, 1), 0);
            l4 = h->object_lists[4].tokens;
            return l4->tokens[l4->count - 1].number;
        };
        int header = put4(u"S", TKF_OWNER_LINK, false, s_);
        m1_ = put4(u"m1", 0, false, -1);
        m2_ = put4(u"m2", 0, true, -1);
        tkn_get_record(h, s_)->link = header;
        t_ = add_token(h, gl, u"T", DT_TD_USING_SU_TAG, 2);
        tkn_get_record(h, t_)->link = s_;
        v_ = add_token(h, gl, u"v", DT_TYPED_WITH_TD, 3);
        tkn_get_record(h, v_)->link = t_;
        g_ = add_token(h, gl, u"g", DT_TYPED_WITH_SU_TAG, 4);
        tkn_get_record(h, g_)->link = s_;
        u_ = add_token(h, 0, u"undeclared_thing", DT_INT, 5);
        // int (*fp)(int a, int b);
        int pa = add_token(h, 5, u"a", DT_INT, 6);
        int pb = add_token(h, 5, u"b", DT_INT, 6);
        tkn_get_record(h, pa)->attributes = 0;
        (void)pb;
        fp_ = add_token(h, gl, u"fp", DT_PTR_TO, 6);
        TypeChainTable* tc = h->type_chains;
        while (tc->count + 2 > tc->capacity) db_grow_type_chains(h);
        tc->entries[tc->count] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
        tc->entries[tc->count + 1] = {DT_FN_RETNG, TCE_LAST, 0, pa, {0, 0}};
        tkn_get_record(h, fp_)->link = tc->count;
        tc->count += 2;
        h_ = db_file_index(h);
        FileRecord* c = new_file(u"/src/main.c");
        dummy_ = add_include(c, h_, 3, 100) + 1;
        c_ = db_file_index(c);
    }
    void TearDown() override {
        ast_free_ref_buffer();
        ast_free_word_buffer();
        NameSearchTest::TearDown();
    }
    FileRecord* c() { return &g_file_records[c_]; }
    int list_of(int n) { return c()->token_index->entries[n].list; }
};

TEST_F(CorrTest, ATypedefdStructVariableBringsItsTypedefAndTag) {
    int v = corr_correlate_token(h_, v_, c(), dummy_, 0);
    ASSERT_GT(v, 0);
    TokenRecord* vr = tkn_get_record(c(), v);
    EXPECT_EQ(list_of(v), dummy_);
    EXPECT_EQ(vr->def_file, h_);
    EXPECT_EQ(vr->def_token, v_);
    EXPECT_TRUE(vr->flags & TKF_DERIVED);
    TokenRecord* t = tkn_get_record(c(), vr->link);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->def_token, t_);
    EXPECT_TRUE(t->flags & TKF_TYPEDEF_NAME);
    TokenRecord* s = tkn_get_record(c(), t->link);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->def_token, s_);
    EXPECT_EQ(list_of(s->link), 4);
    // The same declaration again: the same copy.
    EXPECT_EQ(corr_correlate_token(h_, v_, c(), dummy_, 0), v);
    EXPECT_EQ(corr_correlate_token(h_, t_, c(), dummy_, 0), t->number);
}

TEST_F(CorrTest, AnUndeclaredNameLandsOnceInListZero) {
    int a = corr_correlate_token(h_, u_, c(), dummy_, 0);
    ASSERT_GT(a, 0);
    EXPECT_EQ(list_of(a), 0);
    EXPECT_EQ(corr_correlate_token(h_, u_, c(), dummy_, 0), a);
    EXPECT_EQ(c()->object_lists[0].tokens->count, 1);
}

TEST_F(CorrTest, AFunctionPointerCopiesItsParametersIntoListFive) {
    int fp = corr_correlate_token(h_, fp_, c(), dummy_, 0);
    ASSERT_GT(fp, 0);
    TokenRecord* r = tkn_get_record(c(), fp);
    EXPECT_TRUE(r->flags & TKF_HAS_FUNCTION);
    const TypeChainEntry& fn = c()->type_chains->entries[r->link + 1];
    EXPECT_EQ(fn.code, DT_FN_RETNG);
    ASSERT_GT(fn.ref, 0);
    EXPECT_EQ(list_of(fn.ref), 5);
    EXPECT_EQ(c()->object_lists[5].tokens->count, 2);
}

TEST_F(CorrTest, MembersOfACopiedTagAreCompletedOnce) {
    int g = corr_correlate_token(h_, g_, c(), dummy_, 0);
    ASSERT_GT(g, 0);
    corr_complete_members(h_, g_, c_, g, dummy_);
    corr_complete_members(h_, g_, c_, g, dummy_);
    TokenRecord* s = tkn_get_record(c(), tkn_get_record(c(), g)->link);
    ASSERT_NE(s, nullptr);
    int hp = c()->token_index->entries[s->link].position;
    const TokenBlock* l4 = c()->object_lists[4].tokens;
    ASSERT_GE(l4->count, hp + 3);
    EXPECT_EQ(std::u16string(l4->tokens[hp + 1].name), u"m1");
    EXPECT_EQ(std::u16string(l4->tokens[hp + 2].name), u"m2");
    EXPECT_FALSE(l4->tokens[hp + 1].attributes & TKA_RUN_END);
    EXPECT_TRUE(l4->tokens[hp + 2].attributes & TKA_RUN_END);
    EXPECT_EQ(l4->tokens[hp + 2].def_token, m2_);
    EXPECT_EQ(l4->count, hp + 3);
    corr_clear_completed_marks(c());
    EXPECT_FALSE(l4->tokens[hp].flags & CORR_TAG_COMPLETE);
}

}  // namespace

namespace {

// A copied run that already holds members (met by member accesses, out of
// order): the origin's members are merged in its order, a found member moved
// to its place with the origin's number, a missing one copied in, and the run
// end stays at the run's end.
TEST_F(CorrTest, MembersMergeIntoAnExistingRunInTheOriginsOrder) {
    int g = corr_correlate_token(h_, g_, c(), dummy_, 0);
    ASSERT_GT(g, 0);
    TokenRecord* s = tkn_get_record(c(), tkn_get_record(c(), g)->link);
    ASSERT_NE(s, nullptr);
    int head = s->link;
    // The copied run holds m2 and an implicit member zz (flag 1).
    FileRecord* cf = c();
    int hp = cf->token_index->entries[head].position;
    TokenBlock* l4 = cf->object_lists[4].tokens;
    l4->tokens[hp].attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
    TokenRecord m2 = test_token(u"m2");
    m2.attributes = 0;
    ASSERT_EQ(tkn_insert_record(cf, &m2, l4, 4, hp + 1, 3), 0);
    TokenRecord zz = test_token(u"zz");
    zz.flags = 0x1;
    zz.attributes = TKA_RUN_END;
    l4 = cf->object_lists[4].tokens;
    ASSERT_EQ(tkn_insert_record(cf, &zz, l4, 4, hp + 2, 3), 0);

    corr_complete_members(h_, g_, c_, g, dummy_);
    l4 = cf->object_lists[4].tokens;
    hp = cf->token_index->entries[head].position;
    std::vector<std::u16string> names;
    for (int p = hp + 1; p < l4->count; ++p) {
        names.push_back(l4->tokens[p].name);
        if (l4->tokens[p].attributes & TKA_RUN_END) break;
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"m1", u"m2", u"zz"}));
    EXPECT_EQ(l4->tokens[hp + 1].def_token, m1_);
    EXPECT_EQ(l4->tokens[hp + 2].def_token, m2_);
    EXPECT_TRUE(l4->tokens[hp + 3].attributes & TKA_RUN_END);
    EXPECT_FALSE(l4->tokens[hp + 2].attributes & TKA_RUN_END);
    // Every record's index entry names its place.
    for (int p = hp; p <= hp + 3; ++p) EXPECT_EQ(cf->token_index->entries[l4->tokens[p].number].position, p);
}

TEST_F(CorrTest, SwappedMembersKeepTheRunEndInItsPlace) {
    FileRecord* cf = c();
    TokenBlock* l4 = cf->object_lists[4].tokens;
    int base = l4->count;
    TokenRecord head = test_token(u"H");
    head.attributes = 0;
    head.flags = TKF_OWNER_LINK;
    ASSERT_EQ(tkn_insert_record(cf, &head, l4, 4, base, 1), 0);
    TokenRecord a = test_token(u"a");
    a.attributes = 0;
    l4 = cf->object_lists[4].tokens;
    ASSERT_EQ(tkn_insert_record(cf, &a, l4, 4, base + 1, 1), 0);
    TokenRecord b = test_token(u"b");  // ends the run
    l4 = cf->object_lists[4].tokens;
    ASSERT_EQ(tkn_insert_record(cf, &b, l4, 4, base + 2, 1), 0);
    l4 = cf->object_lists[4].tokens;
    int an = l4->tokens[base + 1].number, bn = l4->tokens[base + 2].number;
    corr_swap_members(cf, an, bn);
    EXPECT_EQ(std::u16string(l4->tokens[base + 1].name), u"b");
    EXPECT_EQ(std::u16string(l4->tokens[base + 2].name), u"a");
    EXPECT_EQ(cf->token_index->entries[an].position, base + 2);
    EXPECT_EQ(cf->token_index->entries[bn].position, base + 1);
    EXPECT_FALSE(l4->tokens[base + 1].attributes & TKA_RUN_END);
    EXPECT_TRUE(l4->tokens[base + 2].attributes & TKA_RUN_END);
    // A deleted record at the run's end gives the mark back to the live one.
    l4->tokens[base + 1].flags |= TKF_DELETED;
    corr_swap_members(cf, an, bn);
    EXPECT_TRUE(l4->tokens[base + 1].attributes & TKA_RUN_END);
    EXPECT_FALSE(l4->tokens[base + 2].attributes & TKA_RUN_END);
}

}  // namespace
