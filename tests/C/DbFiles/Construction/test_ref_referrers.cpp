// Referrer lists (reference kind 11): each referrer once.
#include "../db_test_fixture.h"
#include "ref_records.h"
#include "ref_referrers.h"
#include "tkn_access.h"

namespace {

class ReferrerTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/t.c");
        ast_alloc_ref_buffer();
    }
    void TearDown() override {
        ast_free_ref_buffer();
        DbTest::TearDown();
    }
    int add(const char16_t* name) {
        TokenRecord t = test_token(name);
        TokenBlock* b = g_current_file->object_lists[3].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, 3, b->count, 1), 0);
        return b->tokens[b->count - 1].number;
    }
    int add_referrers(int token, std::initializer_list<int> numbers) {
        ast_clear_ref_buffer();
        for (int n : numbers) ast_ref_work_append(n, 0);
        return tkn_add_referrers(tkn_get_record(g_current_file, token));
    }
};

TEST_F(ReferrerTest, KnownReferrersAreNotAddedAgain) {
    int tag = add(u"S"), a = add(u"a"), b = add(u"b"), c = add(u"c"), other = add(u"o");
    EXPECT_EQ(add_referrers(tag, {a}), 1);
    // Another record's range after it: adding moves it up.
    ast_clear_ref_buffer();
    ast_ref_work_append(a, 0);
    ast_ref_slot(tkn_get_record(g_current_file, other), REF_KIND_ASSIGNED);
    EXPECT_EQ(add_referrers(tag, {a}), 0);
    EXPECT_EQ(add_referrers(tag, {b, a, c, b}), 2);
    int rec = ast_find_ref_record(tkn_get_record(g_current_file, tag), REF_KIND_TAG_TO_DUMMY);
    const RefRecord& r = g_current_file->ref_store->records->entries[rec];
    ASSERT_EQ(r.count, 3);
    const UseEntry* u = &g_current_file->ref_store->uses->entries[r.first_use];
    EXPECT_EQ(u[0].value, a);
    EXPECT_EQ(u[1].value, b);
    EXPECT_EQ(u[2].value, c);
    int orec = ast_find_ref_record(tkn_get_record(g_current_file, other), REF_KIND_ASSIGNED);
    EXPECT_EQ(g_current_file->ref_store->uses->entries[g_current_file->ref_store->records->entries[orec].first_use].value,
              a);
}

}  // namespace
