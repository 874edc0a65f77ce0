// Global name tables: order, growth, reset and the directive rules.
#include <string>

#include "../db_test_fixture.h"
#include "ntab_name_tables.h"

namespace {

class NtabTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        tkn_nametab_alloc_all();
        ASSERT_FALSE(err_raised());
    }
    void TearDown() override {
        tkn_nametab_free_all();
        DbTest::TearDown();
    }
    int insert(int table, const char16_t* name) {
        GlobalNameEntry* e = nullptr;
        int p = -1;
        return tkn_nametab_insert(name, table, &e, &p);
    }
};

TEST_F(NtabTest, NamesKeepCodeUnitOrderAndRepeatsFindTheSameEntry) {
    GlobalNameEntry* e = nullptr;
    int p = -1;
    EXPECT_EQ(tkn_nametab_insert(u"alpha", 2, &e, &p), 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(e->file_index, -1);
    EXPECT_EQ(e->local_valid, 0);
    tkn_nametab_set_entry(e, 3, 7, 20, 9, 1);
    GlobalNameEntry* again = nullptr;
    EXPECT_EQ(tkn_nametab_insert(u"alpha", 2, &again, &p), 1);
    EXPECT_EQ(again, e);
    for (auto* n : {u"Zeta", u"aB", u"a_b", u"B"}) insert(2, n);
    std::u16string order;
    for (int i = 0; i < g_name_tables[2].used; ++i) order += std::u16string(tkn_nametab_name(2, i)) + u",";
    EXPECT_EQ(order, u"B,Zeta,aB,a_b,alpha,");
    // The entry moved by later insertions keeps its fields.
    int at = -1;
    ASSERT_EQ(tkn_nametab_search(2, u"alpha", &at), 1);
    EXPECT_EQ(g_name_tables[2].entries[at].token_number, 7);
    tkn_nametab_remove_at(0, 2);
    EXPECT_EQ(std::u16string(tkn_nametab_name(2, 0)), u"Zeta");
    EXPECT_EQ(tkn_nametab_search(2, u"B", &at), 0);
    EXPECT_EQ(at, 0);
}

TEST_F(NtabTest, TablesGrowByFiveHundredAndResetShrinksThem) {
    for (int i = 0; i < 998; ++i) {
        std::string digits = std::to_string(100000 + i);
        insert(3, (u"n" + std::u16string(digits.begin(), digits.end())).c_str());
    }
    insert(3, u"yy");
    EXPECT_EQ(g_name_tables[3].used, 999);
    EXPECT_EQ(g_name_tables[3].capacity, 1000);
    insert(3, u"zz");  // the 1000th: used reaches 999 + 1
    EXPECT_EQ(g_name_tables[3].used, 1000);
    EXPECT_EQ(g_name_tables[3].capacity, 1500);
    // A 1500-character name grows a 1000-character pool by 1000 + its length.
    std::u16string big(1500, u'x');
    insert(4, big.c_str());
    EXPECT_EQ(g_name_tables[4].pool_capacity, 3500);
    insert(5, u"kept");
    g_nametab_definitions_seen = 1;
    tkn_nametab_reset_all();
    EXPECT_EQ(g_name_tables[3].capacity, 500);
    EXPECT_EQ(g_name_tables[3].used, 0);
    EXPECT_EQ(g_name_tables[4].pool_capacity, 1000);
    EXPECT_EQ(g_name_tables[5].capacity, 1000);
    EXPECT_EQ(g_nametab_definitions_seen, 0);
    // The shrunk table still works.
    EXPECT_EQ(insert(3, u"again"), 0);
}

TEST_F(NtabTest, DirectivesUpdateOrEmptyTheTables) {
    // An #undef of an unseen name leaves an empty entry and marks definitions.
    tkn_nametab_after_directive(LT_CC_UNDEF, u"GONE");
    std::int32_t f = 0, t = 0, l = 0;
    EXPECT_EQ(tkn_nametab_lookup_macro(u"GONE", &f, &t, &l), 1);
    EXPECT_EQ(f, -1);
    EXPECT_EQ(tkn_nametab_definitions_seen(), 1);
    // An #undef of a known name clears its entry.
    GlobalNameEntry* e = nullptr;
    int p = -1;
    tkn_nametab_insert(u"M", 0, &e, &p);
    tkn_nametab_set_found(2, 5, -1, p, 0);
    tkn_nametab_after_directive(LT_CC_UNDEF, u"M");
    EXPECT_EQ(tkn_nametab_lookup_macro(u"M", &f, &t, &l), 1);
    EXPECT_EQ(t, -1);
    // Every #include form empties all seven tables.
    for (int kind : {LT_INCLDD_FILE1, LT_INCLDD_FILE2, LT_INCLDD_FILE3}) {
        for (int table = 0; table < NTAB_TABLES; ++table) insert(table, u"x");
        tkn_nametab_after_directive(kind, nullptr);
        for (int table = 0; table < NTAB_TABLES; ++table) EXPECT_EQ(g_name_tables[table].used, 0);
    }
    tkn_nametab_after_directive(LT_DEF_1, nullptr);
    EXPECT_EQ(tkn_nametab_definitions_seen(), 1);
}

TEST_F(NtabTest, ForgettingATokenClearsOnlyLocalCopiesOfItsOrigin) {
    GlobalNameEntry* e = nullptr;
    int p = -1;
    for (int table = 0; table < NTAB_TABLES; ++table) {
        tkn_nametab_insert(u"v", table, &e, &p);
        tkn_nametab_set_entry(e, 2, 40, 15, 77, 1);
    }
    TokenRecord macro = test_token(u"v", DT_DEF1_NAME);
    tkn_nametab_forget_token(&macro);
    EXPECT_EQ(g_name_tables[0].entries[0].local_valid, 1);  // table 0 untouched
    EXPECT_EQ(g_name_tables[1].entries[0].local_valid, 0);
    EXPECT_EQ(g_name_tables[2].entries[0].local_valid, 1);
    TokenRecord other = test_token(u"v");
    other.def_token = 41;
    tkn_nametab_forget_token(&other);
    EXPECT_EQ(g_name_tables[2].entries[0].local_valid, 1);
    other.def_token = 40;
    tkn_nametab_forget_token(&other);
    for (int table = 2; table < NTAB_TABLES; ++table) {
        EXPECT_EQ(g_name_tables[table].entries[0].local_valid, 0);
        EXPECT_EQ(g_name_tables[table].entries[0].local_token, -1);
        EXPECT_EQ(g_name_tables[table].entries[0].token_number, 40);
    }
}

TEST(NtabKinds, SoughtKindsChooseTheirTable) {
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_BLANK), 2);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_TD_USING_TD_NAME), 1);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_STRUCT_TAG), 3);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_UNION_TAG), 3);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_ENUM_TAG), 4);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_LABEL), 5);
    EXPECT_EQ(tkn_nametab_table_of_kind(DT_INT), 6);
}

}  // namespace
