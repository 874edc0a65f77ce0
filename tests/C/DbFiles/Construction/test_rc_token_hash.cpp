// Name hash of a token store and type-chain copies.
#include "../db_test_fixture.h"
#include "rc_token_hash.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

namespace {

class HashTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/a.c");
    }
};

TEST_F(HashTest, NameHashSlotsWidenAndShift) {
    TokenBlock b = {};
    db_init_token_list(&b, 4, 50, 0);
    int lower = tp_first_char_bucket(u'B');
    int bucket = tp_first_char_bucket(u'm');
    int upper = tp_first_char_bucket(u'x');
    b.name_runs[lower][0] = b.name_runs[lower][1] = 2;
    b.name_runs[upper][0] = 9;
    b.name_runs[upper][1] = 12;
    TokenRecord m = test_token(u"m1");
    rc_index_token_name(&b, 7, &m);
    EXPECT_EQ(b.name_runs[bucket][0], 7);
    EXPECT_EQ(b.name_runs[bucket][1], 7);
    EXPECT_EQ(b.name_runs[upper][0], 10);
    EXPECT_EQ(b.name_runs[upper][1], 13);
    EXPECT_EQ(b.name_runs[lower][1], 2);
    EXPECT_EQ(b.name_runs[bucket + 1][0], -1);  // empty slots stay empty
    rc_index_token_name(&b, 8, &m);
    EXPECT_EQ(b.name_runs[bucket][1], 8);
    TokenRecord empty = test_token(u"");
    TokenRecord none = test_token(nullptr);
    rc_index_token_name(&b, 0, &empty);
    rc_index_token_name(&b, 0, &none);
    EXPECT_EQ(b.name_runs[upper][0], 11);
    db_free_token_list(&b);
}

TEST_F(HashTest, ChainCopiesReportFunctions) {
    FileRecord* f = g_current_file;
    // A typedef of a function type, and a typedef of that typedef.
    TokenRecord td = test_token(u"fn_t", DT_TD_NAME);
    TypeChainEntry fn_chain[] = {{DT_FN_RETNG, 0, 0, -1, {0, 0}}, {DT_INT, TCE_LAST, 0, 0, {0, 0}}};
    std::uint16_t has = 9;
    td.link = rc_copy_type_chain(f, fn_chain, &has);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(td.link, 0);
    TokenBlock* b0 = f->object_lists[0].tokens;
    ASSERT_EQ(tkn_insert_record(f, &td, b0, 0, 0, 1), 0);
    int td_number = b0->tokens[0].number;
    TokenRecord td2 = test_token(u"fn2_t", DT_TD_NAME);
    TypeChainEntry td2_chain[] = {{DT_TYPED_WITH_TD, TCE_LAST, 0, td_number, {0, 0}}};
    td2.link = rc_copy_type_chain(f, td2_chain, &has);
    EXPECT_EQ(has, 1);
    ASSERT_EQ(tkn_insert_record(f, &td2, b0, 0, 0, 1), 0);
    int td2_number = b0->tokens[0].number;

    TypeChainEntry direct[] = {{DT_PTR_TO, 0, 0, 0, {0, 0}}, {DT_FN_RETNG, 0, 0, -1, {0, 0}},
                               {DT_INT, TCE_LAST, 0, 0, {0, 0}}};
    TypeChainEntry via_td[] = {{DT_PTR_TO, 0, 0, 0, {0, 0}}, {DT_TYPED_WITH_TD, TCE_LAST, 0, td_number, {0, 0}}};
    TypeChainEntry two_levels[] = {{DT_PTR_TO, 0, 0, 0, {0, 0}},
                                   {DT_TYPED_WITH_TD, TCE_LAST, 0, td2_number, {0, 0}}};
    int s1 = rc_copy_type_chain(f, direct, &has);
    EXPECT_EQ(has, 1);
    int s2 = rc_copy_type_chain(f, direct, &has);
    EXPECT_EQ(s2, s1 + 3);  // a second copy is a second chain
    rc_copy_type_chain(f, via_td, &has);
    EXPECT_EQ(has, 1);
    rc_copy_type_chain(f, two_levels, &has);
    EXPECT_EQ(has, 0);  // only one level of typedef is looked into
    EXPECT_EQ(rc_copy_type_chain(f, nullptr, &has), 0);
    EXPECT_EQ(has, 0);

    // Copies past the table's capacity grow it.
    int before = f->type_chains->count;
    for (int i = 0; i < 40; ++i) rc_copy_type_chain(f, direct, &has);
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(f->type_chains->count, before + 120);
    EXPECT_EQ(f->type_chains->capacity, 250);
    // A chain that lies in the table itself is copied whole across a growth.
    f->type_chains->capacity = f->type_chains->count;
    int again = rc_copy_type_chain(f, &f->type_chains->entries[s1], &has);
    EXPECT_EQ(f->type_chains->entries[again + 1].code, DT_FN_RETNG);
    EXPECT_EQ(f->type_chains->entries[again + 2].flags, TCE_LAST);
}

TEST_F(HashTest, FlattenedTypes) {
    FileRecord* f = g_current_file;
    TokenBlock* b0 = f->object_lists[0].tokens;
    TokenRecord prim = test_token(u"p", DT_PTR_TO_PRMTV);
    prim.link = DT_CHAR | (0x3 << 8) | (0x4 << 16);
    ASSERT_EQ(tkn_insert_record(f, &prim, b0, 0, 0, 1), 0);
    TypeElementList list = {};
    ASSERT_TRUE(ast_type_list_init(&list));
    ast_flatten_token_type(f, &b0->tokens[0], &list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.items[0].code, DT_PTR_TO);
    EXPECT_EQ(list.items[1].code, DT_CHAR);
    EXPECT_EQ(list.items[1].flags, 3);
    EXPECT_EQ(list.items[1].carried, 4);

    // A chain of typedefs ends in the primitive of the last one.
    TokenRecord last = test_token(u"u8", DT_TD_NAME_PRMTV);
    last.link = DT_CHAR_UNSG;
    ASSERT_EQ(tkn_insert_record(f, &last, b0, 0, 0, 1), 0);
    int n_last = b0->tokens[0].number;
    TokenRecord mid = test_token(u"byte", DT_TD_USING_TD_NAME);
    mid.link = n_last;
    ASSERT_EQ(tkn_insert_record(f, &mid, b0, 0, 0, 1), 0);
    int n_mid = b0->tokens[0].number;
    TokenRecord var = test_token(u"v", DT_TYPED_WITH_TD);
    var.link = n_mid;
    ASSERT_EQ(tkn_insert_record(f, &var, b0, 0, 0, 1), 0);
    list.count = 0;
    ast_flatten_token_type(f, &b0->tokens[0], &list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.items[0].code, DT_CHAR_UNSG);
    TypeElementList built = {};
    ast_build_type_chain_list(f, &b0->tokens[0], &built, 0);
    ASSERT_EQ(built.count, 1);
    EXPECT_EQ(built.items[0].code, DT_CHAR_UNSG);
    ast_type_list_free(&built);

    // A typedef naming itself (a half-edited file) still ends.
    TokenRecord* self = tkn_get_record(f, n_mid);
    self->link = n_mid;
    list.count = 0;
    ast_flatten_token_type(f, self, &list);
    EXPECT_EQ(list.count, 0);
    ast_type_list_free(&list);
}

}  // namespace
