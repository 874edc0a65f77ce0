// Token deletion: refusals, name groups, list rules, tags with their members,
// degraded users and parameter runs.
#include "decl_test_fixture.h"
#include "scl_scope_changes.h"
#include "tdel_delete.h"
#include "tkn_name_directory.h"

namespace {

class DeleteTest : public DeclTest {
protected:
    void SetUp() override {
        DeclTest::SetUp();
        scl_clear(1);
        scl_hooks() = SclHooks{};
        tdel_hooks() = TdelHooks{};
    }
    void TearDown() override {
        scl_clear(1);
        DeclTest::TearDown();
    }
    TokenRecord* token(int list, const char16_t* name, int code = DT_INT) {
        TokenRecord t = test_token(name, code);
        TokenBlock* b = g_current_file->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list, b->count, 1), 0);
        b = g_current_file->object_lists[list].tokens;
        return &b->tokens[b->count - 1];
    }
    std::vector<TokenRecord*> members(TokenRecord* tag) {
        std::vector<TokenRecord*> out;
        TokenRecord* head = tkn_get_record(g_current_file, tag->link);
        const TokenIndexEntry& e = g_current_file->token_index->entries[head->number];
        TokenBlock* b = g_current_file->object_lists[e.list].tokens;
        for (int i = e.position + 1; i < b->count; ++i) {
            out.push_back(&b->tokens[i]);
            if (b->tokens[i].attributes & TKA_RUN_END) break;
        }
        return out;
    }
};

TEST_F(DeleteTest, DeletionIsRefusedWithoutTheMarkOrWithTheHiddenTagMark) {
    TokenRecord* t = token(3, u"keep");
    rc_mark_token_deleted(t);
    EXPECT_EQ(t->flags & TKF_DELETED, 0u);
    t->flags |= TKF_MARKED | TDF_HIDDEN_TAG;
    rc_mark_token_deleted(t);
    EXPECT_EQ(t->flags & TKF_DELETED, 0u);
    t->flags &= ~TDF_HIDDEN_TAG;
    rc_mark_token_deleted(t);
    EXPECT_NE(t->flags & TKF_DELETED, 0u);
    std::uint32_t flags = t->flags;
    rc_mark_token_deleted(t);  // already deleted: nothing changes
    EXPECT_EQ(t->flags, flags);
}

TEST_F(DeleteTest, UnregisteringKeepsTheNameGroupMarks) {
    int numbers[3];
    for (int& n : numbers) n = token(3, u"dup")->number;
    NameBucket* b = tkn_name_bucket(g_current_file, u"dup", 1);
    ASSERT_NE(b, nullptr);
    int before = b->count;
    tkn_unregister_name(tkn_get_record(g_current_file, numbers[0]));
    ASSERT_EQ(b->count, before - 1);
    int pos = 0;
    ASSERT_EQ(tkn_bucket_find_token(g_current_file, tkn_get_record(g_current_file, numbers[1]), b, &pos), 1);
    EXPECT_NE(b->entries[pos].group_flags & NB_GROUP_FIRST, 0);
    EXPECT_EQ(tkn_bucket_find_token(g_current_file, tkn_get_record(g_current_file, numbers[0]), b, &pos), 0);
    // A group of one goes without mark moves.
    int single = token(3, u"solo")->number;
    NameBucket* sb = tkn_name_bucket(g_current_file, u"solo", 1);
    int sc = sb->count;
    tkn_unregister_name(tkn_get_record(g_current_file, single));
    EXPECT_EQ(sb->count, sc - 1);
}

TEST_F(DeleteTest, UnreferencedLocalsOnlyLoseTheirPendingMarkListThreeTokensAreDeleted) {
    declare("int local;", 1);
    TokenRecord* local = find(u"local");
    local->flags |= TKF_STALE | TKF_MARKED;
    EXPECT_EQ(rc_drop_if_unreferenced(local), 1);
    EXPECT_EQ(local->flags & (TKF_STALE | TKF_DELETED), 0u);
    TokenRecord* si = token(3, u"si");
    si->flags |= TKF_MARKED;
    EXPECT_EQ(rc_drop_if_unreferenced(si), 1);
    EXPECT_NE(si->flags & TKF_DELETED, 0u);
    TokenRecord* used = token(3, u"used");
    used->use_count = 1;
    EXPECT_EQ(rc_drop_if_unreferenced(used), 0);
}

TEST_F(DeleteTest, DeletingATagDeletesItsHeadAndItsUnreferencedPendingMembers) {
    declare("struct S { int a; int b; } s;");
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = find(u"S", DT_STRUCT_TAG);
    std::vector<TokenRecord*> m = members(tag);
    ASSERT_EQ(m.size(), 2u);
    for (TokenRecord* x : m) x->flags |= TKF_STALE;
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    tag->flags |= TKF_MARKED;
    rc_mark_token_deleted(tag);
    EXPECT_NE(tag->flags & TKF_DELETED, 0u);
    EXPECT_NE(head->flags & TKF_DELETED, 0u);
    for (TokenRecord* x : m) EXPECT_NE(x->flags & TKF_DELETED, 0u);
}

TEST_F(DeleteTest, AReferencedMemberSurvivesAndIsLoggedAsRemoved) {
    declare("struct S { int a; int b; } s;");
    TokenRecord* tag = find(u"S", DT_STRUCT_TAG);
    std::vector<TokenRecord*> m = members(tag);
    m[0]->use_count = 2;
    m[1]->flags |= TKF_STALE;
    int a = m[0]->number;
    tag->flags |= TKF_MARKED;
    rc_mark_token_deleted(tag);
    TokenRecord* ra = tkn_get_record(g_current_file, a);
    EXPECT_EQ(ra->flags & TKF_DELETED, 0u);
    EXPECT_NE(ra->flags & TKF_STALE, 0u);
    EXPECT_NE(m[1]->flags & TKF_DELETED, 0u);
    EXPECT_NE(tag->flags & TKF_DELETED, 0u);
    ASSERT_EQ(g_scope_changes.count, 1);
    EXPECT_EQ(g_scope_changes.entries[0].token, a);
    EXPECT_EQ(g_scope_changes.entries[0].kind, 3);
}

TEST_F(DeleteTest, ATagWithoutMembersDegradesTheVariablesTypedWithIt) {
    declare("struct Gone { int a; };");
    TokenRecord* tag = find(u"Gone", DT_STRUCT_TAG);
    for (TokenRecord* x : members(tag)) x->flags |= TKF_STALE;
    TokenRecord* user = token(0, u"user", DT_TYPED_WITH_SU_TAG);
    user->link = tag->number;
    user->use_count = 1;
    TokenRecord* guess = token(0, u"guess", DT_SUSPTD_TYPE_USING_SU_TAG);
    guess->link = tag->number;
    tag->flags |= TKF_MARKED | TDF_DEGRADES_USERS;
    rc_mark_token_deleted(tag);
    EXPECT_EQ(user->data_type, DT_INT);
    EXPECT_EQ(user->link, 0);
    EXPECT_EQ(guess->data_type, DT_SUSPTD_TYPE);
}

TEST_F(DeleteTest, DeletingAPrototypeWipesItsParameterRunToTheDeletedFlag) {
    declare("int proto(int a, char *b);");
    TokenRecord* f = find(u"proto");
    ASSERT_NE(f, nullptr);
    int first = g_current_file->type_chains->entries[f->link].ref;
    TokenRecord* a = tkn_get_record(g_current_file, first);
    ASSERT_NE(a, nullptr);
    a->flags |= 0x400 | 0x1;
    f->flags |= TKF_MARKED;
    rc_mark_token_deleted(f);
    EXPECT_EQ(a->flags, TKF_DELETED);
    EXPECT_EQ(tkn_get_record(g_current_file, first + 1)->flags, TKF_DELETED);
}

TEST_F(DeleteTest, UnreferencedNestedTagsAreDeletedWithTheirOuterTag) {
    declare("struct In { int x; };", 1);
    declare("struct Out { struct In in; };", 2);
    TokenRecord* in = find(u"In", DT_STRUCT_TAG);
    TokenRecord* out = find(u"Out", DT_STRUCT_TAG);
    in->flags |= TKF_STALE;
    out->flags |= TKF_STALE;
    EXPECT_EQ(rc_tag_is_unreferenced(out), 1);
    rc_delete_unreferenced_tag(out);
    EXPECT_NE(out->flags & TKF_DELETED, 0u);
    EXPECT_NE(in->flags & TKF_DELETED, 0u);
    // A referenced inner member keeps the outer tag referenced.
    declare("struct In2 { int y; };", 3);
    declare("struct Out2 { struct In2 in; };", 4);
    TokenRecord* out2 = find(u"Out2", DT_STRUCT_TAG);
    members(out2)[0]->use_count = 1;
    EXPECT_EQ(rc_tag_is_unreferenced(out2), 0);
}

TEST_F(DeleteTest, FilteringKeepsTheFlaggedLists) {
    ObjectList lists[4] = {};
    lists[1].flags = 0x2000;
    lists[3].flags = 0x2000;
    std::int32_t indexes[4] = {0, 1, 2, 3};
    std::int32_t count = 4;
    EXPECT_EQ(tkn_filter_flagged_lists(indexes, &count, lists), 2);
    EXPECT_EQ(indexes[0], 1);
    EXPECT_EQ(indexes[1], 3);
}

}  // namespace

namespace {

TEST_F(DeleteTest, ReleasingThroughACycleOfTypedefNamesEnds) {
    TokenRecord* a = token(0, u"A", DT_TD_USING_TD_NAME);
    int na = a->number;
    TokenRecord* b = token(0, u"B", DT_TD_USING_TD_NAME);
    int nb = b->number;
    tkn_get_record(g_current_file, na)->link = nb;
    tkn_get_record(g_current_file, nb)->link = na;
    TokenRecord* x = token(0, u"x", DT_TYPED_WITH_TD);
    x->link = na;
    TokenRecord* referred = nullptr;
    rc_release_type_use(x, &referred);
    EXPECT_EQ(referred, tkn_get_record(g_current_file, na));
    EXPECT_NE(tkn_get_record(g_current_file, na)->flags & TKF_DELETED, 0u);
    EXPECT_NE(tkn_get_record(g_current_file, nb)->flags & TKF_DELETED, 0u);
}

}  // namespace
