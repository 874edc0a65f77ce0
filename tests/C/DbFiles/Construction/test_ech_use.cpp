// Use counting of written entries, the referenced mark, and the re-binding of
// macro-argument entries to the objects of the expansion.
#include "../name_search_fixture.h"
#include "ech_chain.h"
#include "lta_append.h"
#include "nsrch_name_search.h"
#include "tkn_access.h"
#include "use_counting.h"

namespace {

class UseTest : public NameSearchTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        NameSearchTest::SetUp();
        f_ = new_file(u"/src/u.c");
        g_lt_append_state = {};
    }
    void TearDown() override {
        g_parse_name_tables = 0;
        g_lt_append_state = {};
        NameSearchTest::TearDown();
    }
    TokenRecord* rec(int n) { return tkn_get_record(f_, n); }
    bool referenced(int n) { return (f_->token_index->entries[n].flags & USE_REFERENCED) != 0; }
};

TEST_F(UseTest, CountedKindsRaiseUsesAndOwnersRaiseTypeUses) {
    int g = add_token(f_, 12, u"g", DT_INT, 1);
    LtEntry obj = {LT_OBJ, 0, g};
    lt_count_entry_use(&obj);
    EXPECT_EQ(rec(g)->use_count, 1);
    EXPECT_TRUE(referenced(g));
    int d = add_token(f_, 12, u"d", DT_INT, 1);
    LtEntry declared = {62, 0, d};  // a declaring entry
    lt_count_entry_use(&declared);
    EXPECT_EQ(rec(d)->use_count, 0);
    EXPECT_TRUE(referenced(d));
    LtEntry owner = {LT_CRLN_OWNER_ID, 0, g};
    lt_count_entry_use(&owner);
    EXPECT_EQ(rec(g)->use_count, 1);
    EXPECT_EQ(rec(g)->type_use_count, 1);
    LtEntry gone = {LT_OBJ, 0, 9999};
    lt_count_entry_use(&gone);  // no record: skipped
}

TEST_F(UseTest, ALocalOnlyAssignedIsNotReferencedInANameTableParse) {
    int fn = add_list(f_, FunLclLst, 1, 50);
    int v = add_token(f_, fn, u"v", DT_INT, 2);
    g_parse_name_tables = 1;
    g_lt_append_state.current_kind = LT_ASGN_STMT;
    LtEntry target = {LT_OBJ, 0x120, v};
    lt_count_entry_use(&target);
    EXPECT_FALSE(referenced(v));
    EXPECT_EQ(rec(v)->use_count, 1);
    g_lt_append_state.current_kind = LT_EXPR_STMT;
    LtEntry read = {LT_OBJ, 0, v};
    lt_count_entry_use(&read);
    EXPECT_TRUE(referenced(v));
}

TEST_F(UseTest, MacroArgumentsMoveToTheObjectsOfTheExpansion) {
    int global = add_token(f_, 12, u"x", DT_INT, 1);
    int other = add_token(f_, 12, u"y", DT_INT, 1);
    int fn = add_list(f_, FunLclLst, 2, 50);
    int local = add_token(f_, fn, u"x", DT_INT, 3);
    // M(x, y, x) at line 5: three argument entries, then the expansion's
    // entries, which name the local x twice and no y.
    LtSlot s = lt_test_write_statement(5, LT_EXPR_STMT, 6);
    ASSERT_NE(s.entry, nullptr);
    LtEntry* e = s.entry;
    e[1] = {LT_MACRO_ARGMNT, 0x42, global};
    e[2] = {LT_MACRO_ARGMNT, 0x44, other};
    e[3] = {LT_MACRO_ARGMNT, 0x48, global};
    e[4] = {LT_OBJ, 0x1, local};
    e[5] = {LT_OBJ, 0x1, other + 1000};
    e[6] = {LT_OBJ, 0x1, local};
    rec(global)->use_count = 2;
    rec(other)->use_count = 1;
    g_search_line = 5;
    lt_recollect_macro_arguments(5);
    EXPECT_EQ(e[1].value, local);
    EXPECT_EQ(e[2].value, other);  // not in the expansion: kept
    EXPECT_EQ(e[3].value, local);
    EXPECT_EQ(rec(global)->use_count, 0);
    EXPECT_TRUE(rec(global)->flags & TKF_MARKED);
    EXPECT_EQ(rec(local)->use_count, 2);
    g_search_line = 0;
}

}  // namespace
