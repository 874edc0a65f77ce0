// Importing declarations from a header into the including file's lists.
#include "../name_search_fixture.h"
#include "dimp_import.h"
#include "dimp_install.h"
#include "dsrch_decl_search.h"
#include "nsrch_name_search.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class DimpTest : public NameSearchTest {
protected:
    int h_ = 0, c_ = 0, inc_ = 0, s_ = 0, g_ = 0, p_ = 0;
    void SetUp() override {
        NameSearchTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        // h.h: struct S { ... }; extern struct S g; typedef struct S *SP;
        FileRecord* h = new_file(u"/src/h.h");
        int gl = add_list(h, GloblObjLst, 1, 50);
        s_ = add_token(h, gl, u"S", DT_STRUCT_TAG, 1);
        g_ = add_token(h, gl, u"g", DT_TYPED_WITH_SU_TAG, 5);
        tkn_get_record(h, g_)->link = s_;
        p_ = add_token(h, gl, u"SP", DT_TD_NAME, 6);
        TypeChainTable* t = h->type_chains;
        while (t->count + 2 > t->capacity) db_grow_type_chains(h);
        t->entries[t->count] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
        t->entries[t->count + 1] = {DT_TYPED_WITH_SU_TAG, TCE_LAST, 0, s_, {0, 0}};
        tkn_get_record(h, p_)->link = t->count;
        t->count += 2;
        h_ = db_file_index(h);
        FileRecord* c = new_file(u"/src/c.c");
        inc_ = add_include(c, h_, 3, 100);
        c_ = db_file_index(c);
    }
    void TearDown() override {
        ast_free_ref_buffer();
        NameSearchTest::TearDown();
    }
    FileRecord* c() { return &g_file_records[c_]; }
    TokenRecord* import(const char16_t* name, int kind = DT_BLANK) {
        FileRecord* file = nullptr;
        TokenRecord* r = tkn_find_identifier_declaration(name, kind, DSRCH_IMPORT, 10, &file, 1, DSRCH_WITH_INCLUDES);
        if (r != nullptr) EXPECT_EQ(file, c());
        return r;
    }
    int list_of(int number) { return c()->token_index->entries[number].list; }
};

TEST_F(DimpTest, AVariableOfAStructTypeBringsItsTagIntoTheIncludesDummyList) {
    TokenRecord* g = import(u"g");
    ASSERT_NE(g, nullptr);
    int gn = g->number;
    EXPECT_EQ(list_of(gn), inc_ + 1);
    EXPECT_EQ(g->def_file, h_);
    EXPECT_EQ(g->def_token, g_);
    EXPECT_EQ(g->data_type, DT_TYPED_WITH_SU_TAG);
    EXPECT_TRUE(g->flags & TKF_DERIVED);
    TokenRecord* s = tkn_get_record(c(), g->link);
    ASSERT_NE(s, nullptr);
    int sn = s->number;
    EXPECT_EQ(std::u16string(s->name), u"S");
    EXPECT_EQ(list_of(sn), inc_ + 1);
    EXPECT_EQ(s->def_token, s_);
    EXPECT_EQ(s->type_use_count, 1);
    // The tag's dummy variable opens a run in the global list.
    EXPECT_EQ(list_of(s->link), 4);
    // The tag records its referrer under reference kind 11.
    int rec = ast_find_ref_record(s, REF_KIND_TAG_TO_DUMMY);
    ASSERT_GE(rec, 8);
    const RefRecord& rr = c()->ref_store->records->entries[rec];
    ASSERT_EQ(rr.count, 1);
    EXPECT_EQ(c()->ref_store->uses->entries[rr.first_use].value, gn);
    // The copies sit at the line of the include.
    EXPECT_EQ(nsrch_record_line(c(), tkn_get_record(c(), gn)), 3);

    // A second use reuses the copies; the tag is found by its kind.
    TokenRecord* again = import(u"g");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->number, gn);
    TokenRecord* tag = import(u"S", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->number, sn);
    EXPECT_EQ(c()->object_lists[inc_ + 1].tokens->count, 2);
}

TEST_F(DimpTest, ATypedefOfAPointerGetsItsOwnChainNamingTheTagCopy) {
    TokenRecord* sp = import(u"SP");
    ASSERT_NE(sp, nullptr);
    int spn = sp->number;
    EXPECT_TRUE(sp->flags & TKF_TYPEDEF_NAME);
    const TypeChainTable* t = c()->type_chains;
    ASSERT_GE(sp->link, 0);
    ASSERT_LT(sp->link + 1, t->count);
    EXPECT_EQ(t->entries[sp->link].code, DT_PTR_TO);
    const TypeChainEntry& e = t->entries[sp->link + 1];
    EXPECT_EQ(e.code, DT_TYPED_WITH_SU_TAG);
    TokenRecord* s = tkn_get_record(c(), e.ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->def_token, s_);
    EXPECT_EQ(list_of(e.ref), inc_ + 1);
    // The struct imported afterwards through the variable is the same copy.
    TokenRecord* g = import(u"g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->link, e.ref);
    EXPECT_EQ(tkn_get_record(c(), e.ref)->type_use_count, 2);
    EXPECT_NE(spn, g->number);
}

TEST_F(DimpTest, ACopyWhoseOriginWasDeletedIsNotUsedAndIsImportedAgain) {
    TokenRecord* g = import(u"g");
    ASSERT_NE(g, nullptr);
    int first = g->number;
    tkn_get_record(&g_file_records[h_], g_)->flags |= TKF_DELETED;
    EXPECT_EQ(import(u"g"), nullptr);
    tkn_get_record(&g_file_records[h_], g_)->flags &= ~TKF_DELETED;
    // Renumbered origin: the old copy no longer matches it by name.
    EXPECT_EQ(import(u"g")->number, first);
}

}  // namespace

#include "corr_copy.h"

namespace {

TEST_F(DimpTest, ACycleOfTypedefLinksInADamagedHeaderEndsWithoutRunningAway) {
    FileRecord* h = &g_file_records[h_];
    int gl = h->list_count - 1;
    while (h->object_lists[gl].kind != GloblObjLst) --gl;
    int a = add_token(h, gl, u"TA", DT_TD_USING_TD_NAME, 7);
    int b = add_token(h, gl, u"TB", DT_TD_USING_TD_NAME, 8);
    tkn_get_record(h, a)->link = b;
    tkn_get_record(h, b)->link = a;
    db_set_current_file_index(c_);
    FileRecord* file = nullptr;
    // Unusable (the cycle never reaches a type), so nothing is imported.
    EXPECT_EQ(tkn_find_identifier_declaration(u"TA", DT_BLANK, DSRCH_IMPORT, 10, &file, 1, DSRCH_WITH_INCLUDES),
              nullptr);
    // Imported directly, the nesting stops at its depth limit.
    tkn_import_found_declaration(c(), h_, a, 10, inc_ + 1);
    corr_correlate_token(h_, a, c(), inc_ + 1, 0);
    SUCCEED();
}

}  // namespace
