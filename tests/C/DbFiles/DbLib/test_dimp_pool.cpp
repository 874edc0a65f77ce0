// The copy-pool path of the import: a header declaration copied to the pool
// with the records its type names, brought into the including file once, a
// full pool, the search of a file's globals and outward, and a member copied
// into the global list at the end of its tag's run.
#include "../name_search_fixture.h"
#include "dimp_install.h"
#include "dimp_pool.h"
#include "dsrch_decl_search.h"
#include "nsrch_name_search.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class DimpPoolTest : public NameSearchTest {
protected:
    int h_ = 0, c_ = 0, inc_ = 0, s_ = 0, t_ = 0, g_ = 0, p_ = 0, gl_ = 0;
    void SetUp() override {
        NameSearchTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        // h.h: struct S {...}; typedef struct S T; T g; struct S *p;
        FileRecord* h = new_file(u"/src/ph.h");
        gl_ = add_list(h, GloblObjLst, 1, 50);
        s_ = add_token(h, gl_, u"S", DT_STRUCT_TAG, 1);
        t_ = add_token(h, gl_, u"T", DT_TD_USING_SU_TAG, 2);
        tkn_get_record(h, t_)->link = s_;
        g_ = add_token(h, gl_, u"g", DT_TYPED_WITH_TD, 3);
        tkn_get_record(h, g_)->link = t_;
        p_ = add_token(h, gl_, u"p", DT_PTR_TO, 4);
        TypeChainTable* tc = h->type_chains;
        while (tc->count + 2 > tc->capacity) db_grow_type_chains(h);
        tc->entries[tc->count] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
        tc->entries[tc->count + 1] = {DT_TYPED_WITH_SU_TAG, TCE_LAST, 0, s_, {0, 0}};
        tkn_get_record(h, p_)->link = tc->count;
        tc->count += 2;
        h_ = db_file_index(h);
        FileRecord* c = new_file(u"/src/pc.c");
        inc_ = add_include(c, h_, 3, 100);
        c_ = db_file_index(c);
        start_search();
    }
    void TearDown() override {
        tkn_reset_copy_pools();
        tkn_reset_search_pools();
        ast_free_ref_buffer();
        g_search_line = 0;
        NameSearchTest::TearDown();
    }
    FileRecord* h() { return &g_file_records[h_]; }
    FileRecord* c() { return &g_file_records[c_]; }
    void start_search() {
        tkn_reset_search_pools();
        tkn_reset_copy_pools();
        dsrch_push_include_path(c_, inc_);
        g_search_line = 10;
    }
    int list_of(int number) { return c()->token_index->entries[number].list; }
};

TEST_F(DimpPoolTest, ADeclarationComesWithTheTypesItNamesAndIsImportedOnce) {
    TokenRecord* pg = tkn_copy_to_pool(h(), tkn_get_record(h(), g_));
    ASSERT_NE(pg, nullptr);
    ASSERT_EQ(tkn_copy_pool_count(), 3);  // g, T, S
    EXPECT_EQ(tkn_copy_pool_holds(h_, g_), 1);
    EXPECT_EQ(tkn_copy_pool_holds(h_, t_), 1);
    EXPECT_EQ(tkn_copy_pool_holds(c_, g_), 0);
    EXPECT_NE(pg->flags & TKF_COPY_POOL, 0u);

    TokenRecord* g = tkn_import_declaration(c(), inc_ + 1, 10, 1, pg, 1);
    ASSERT_NE(g, nullptr);
    int gn = g->number;
    EXPECT_EQ(list_of(gn), inc_ + 1);
    EXPECT_EQ(g->def_file, h_);
    EXPECT_EQ(g->def_token, g_);
    EXPECT_EQ(g->flags & TKF_COPY_POOL, 0u);
    TokenRecord* t = tkn_get_record(c(), g->link);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::u16string(t->name), u"T");
    EXPECT_EQ(t->def_token, t_);
    EXPECT_EQ(t->type_use_count, 1);
    TokenRecord* s = tkn_get_record(c(), t->link);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u16string(s->name), u"S");
    EXPECT_EQ(list_of(s->link), 4);  // the tag's dummy variable
    // The typedef records that g refers to it.
    int rec = ast_find_ref_record(tkn_get_record(c(), g->link), REF_KIND_TAG_TO_DUMMY);
    ASSERT_GE(rec, 0);
    EXPECT_EQ(c()->ref_store->uses->entries[c()->ref_store->records->entries[rec].first_use].value, gn);

    // A second import reuses the copies.
    int count = c()->object_lists[inc_ + 1].tokens->count;
    start_search();
    TokenRecord* pg2 = tkn_copy_to_pool(h(), tkn_get_record(h(), g_));
    ASSERT_NE(pg2, nullptr);
    TokenRecord* again = tkn_import_declaration(c(), inc_ + 1, 10, 1, pg2, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->number, gn);
    EXPECT_EQ(c()->object_lists[inc_ + 1].tokens->count, count);
    // Without insert nothing new is made.
    EXPECT_EQ(tkn_import_declaration(c(), inc_ + 1, 10, 1, pg2, 0)->number, gn);
}

TEST_F(DimpPoolTest, APointerBringsItsChainWithTheTagCopy) {
    TokenRecord* pp = tkn_copy_to_pool(h(), tkn_get_record(h(), p_));
    ASSERT_NE(pp, nullptr);
    TokenRecord* p = tkn_import_declaration(c(), inc_ + 1, 10, 1, pp, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->flags & TKF_DERIVED, 0u);
    const TypeChainTable* tc = c()->type_chains;
    ASSERT_GE(p->link, 0);
    ASSERT_LT(p->link + 1, tc->count);
    EXPECT_EQ(tc->entries[p->link].code, DT_PTR_TO);
    const TypeChainEntry& e = tc->entries[p->link + 1];
    EXPECT_EQ(e.code, DT_TYPED_WITH_SU_TAG);
    TokenRecord* s = tkn_get_record(c(), e.ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::u16string(s->name), u"S");
    EXPECT_EQ(list_of(e.ref), inc_ + 1);
}

TEST_F(DimpPoolTest, AFullPoolFailsTheCopy) {
    TokenRecord* s = tkn_get_record(h(), s_);
    for (int i = 0; i < DIMP_POOL_RECORDS; ++i) ASSERT_NE(tkn_copy_to_pool(h(), s), nullptr);
    EXPECT_EQ(tkn_copy_to_pool(h(), s), nullptr);
    EXPECT_EQ(top_error(), DB_ERR_ALLOC);
    EXPECT_EQ(g_error_in_id, DIMP_OP_POOL_FULL);
    err_reset();
    // A copy whose named record cannot be had gives its record back.
    tkn_reset_copy_pools();
    tkn_get_record(h(), g_)->link = 9999;
    EXPECT_EQ(tkn_copy_to_pool(h(), tkn_get_record(h(), g_)), nullptr);
    EXPECT_EQ(tkn_copy_pool_count(), 0);
}

TEST_F(DimpPoolTest, GlobalsOfAFileAndTheSearchOutward) {
    TokenRecord key = test_token(u"g", DT_TYPED_WITH_TD);
    TokenRecord* found = tkn_search_file_globals(h(), &key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->number, g_);
    TokenRecord none = test_token(u"nothing", DT_INT);
    EXPECT_EQ(tkn_search_file_globals(h(), &none), nullptr);

    // From the including file's list outwards: the header through the include.
    tkn_reset_copy_pools();
    found = tkn_search_outward(c(), inc_ + 1, &key, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->def_file, h_);
    EXPECT_EQ(found->number, g_);
    // An undeclared placeholder of the header resolves to the declaration
    // the including file sees.
    FileRecord* hh = h();
    int u = add_token(hh, 0, u"g", DT_INT, 7);
    tkn_reset_copy_pools();
    start_search();
    TokenRecord* r = tkn_resolve_link_target(hh, tkn_get_record(hh, u));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->number, g_);
}

TEST_F(DimpPoolTest, AMemberAtTheEndOfItsRunTakesTheEndMark) {
    // The current file's global list holds a tag's run: the dummy variable.
    FileRecord* cf = c();
    g_current_file = cf;
    TokenRecord head = test_token(u"S", DT_STRUCT_TAG);
    head.attributes = TKA_RUN_END;
    TokenBlock* b4 = cf->object_lists[4].tokens;
    ASSERT_EQ(tkn_insert_record(cf, &head, b4, 4, b4->count, 3), 0);
    int at = cf->object_lists[4].tokens->count;
    int member = add_token(h(), gl_, u"m", DT_INT, 1);
    int n = tkn_set_object_list_entry(tkn_get_record(h(), member), 3, h_, inc_ + 1, at);
    ASSERT_GT(n, 0);
    b4 = cf->object_lists[4].tokens;
    EXPECT_EQ(list_of(n), 4);
    EXPECT_NE(b4->tokens[at].attributes & TKA_RUN_END, 0);
    EXPECT_EQ(b4->tokens[at - 1].attributes & TKA_RUN_END, 0);
    EXPECT_EQ(b4->tokens[at].def_file, 0);
    EXPECT_EQ(std::u16string(b4->tokens[at].name), u"m");
}

}  // namespace
