// Token parts and initializer matching through declarations with
// initializers.
#include <string>

#include "decl_test_fixture.h"
#include "corr_copy.h"
#include "obj_lists.h"
#include "tpart_parts.h"

namespace {

class PartsTest : public DeclTest {
protected:
    void SetUp() override {
        DeclTest::SetUp();
        rc_alloc_token_parts();
        rc_alloc_init_exprs();
    }
    void TearDown() override {
        rc_free_token_parts();
        rc_free_init_exprs();
        DeclTest::TearDown();
    }
    // The token each value of the last initializer was bound to (0: none),
    // in the order of the values.
    static std::vector<int> bindings() {
        std::vector<int> out;
        for (int i = 0; i < g_init_exprs.count; ++i)
            if (g_init_exprs.entries[i].kind == IE_VALUE) out.push_back(g_init_exprs.entries[i].bound_token);
        return out;
    }
    int member(const char16_t* name) {
        // Members live in the component list.
        TokenBlock* b = g_current_file->object_lists[4].tokens;
        int found = 0;
        for (int i = 0; i < b->count; ++i)
            if (b->tokens[i].name && std::u16string(b->tokens[i].name) == name && !(b->tokens[i].flags & TKF_OWNER_LINK))
                found = b->tokens[i].number;
        return found;
    }
    // "O3 I I C" style summary of the parts list.
    static std::string parts() {
        std::string s;
        for (int i = 0; i < g_token_parts.count; ++i) {
            const TokenPart& p = g_token_parts.parts[i];
            if (!s.empty()) s += ' ';
            if (p.kind == TP_ITEM) {
                s += 'I';
            } else {
                s += p.kind == TP_OPEN ? 'O' : 'C';
                s += static_cast<char>('0' + p.cls);
                if (p.kind == TP_OPEN && p.cls == TP_ARRAY) s += '[' + std::to_string(p.value) + ']';
                if (p.char_array) s += '*';
            }
        }
        return s;
    }
};

TEST_F(PartsTest, StructValuesBindToTheirMembers) {
    declare("struct P {int x, y;} p = {1, 2};");
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O3 I I C3");
    EXPECT_EQ(bindings(), (std::vector<int>{member(u"x"), member(u"y")}));
    EXPECT_NE(g_token_parts.parts[3].brace_flags & 0x2, 0u);
}

TEST_F(PartsTest, NestedBracesAndBraceElision) {
    declare("struct P {int x, y;};", 1);
    declare("struct Q {struct P a; int z;} q = {{1, 2}, 3};", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O3 O3 I I C3 I C3");
    std::vector<int> braced = bindings();
    EXPECT_EQ(braced, (std::vector<int>{member(u"x"), member(u"y"), member(u"z")}));
    declare("struct Q r = {4, 5, 6};", 3);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(bindings(), braced);
    // The inner braces end the inner struct early: z takes the 8.
    declare("struct Q s = {{7}, 8};", 4);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(bindings(), (std::vector<int>{member(u"x"), member(u"z")}));
}

TEST_F(PartsTest, ArraysSizedAndUnsized) {
    declare("int u[] = {1, 2, 3};", 1);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O1[-1] I C1");
    EXPECT_EQ(g_token_parts.parts[0].iterations, 3);
    int u = find(u"u")->number;
    EXPECT_EQ(bindings(), (std::vector<int>{u, u, u}));

    declare("int two[2] = {1, 2, 3};", 2);
    ASSERT_FALSE(err_raised());
    int two = find(u"two")->number;
    EXPECT_EQ(bindings(), (std::vector<int>{two, two, 0}));

    declare("int m[2][2] = {1, 2, 3, 4};", 3);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O1[2] O1[2] I C1 C1");
    int m = find(u"m")->number;
    EXPECT_EQ(bindings(), (std::vector<int>{m, m, m, m}));

    declare("int rows[2][2] = {{1}, {2, 3}};", 4);
    ASSERT_FALSE(err_raised());
    int rows = find(u"rows")->number;
    EXPECT_EQ(bindings(), (std::vector<int>{rows, rows, rows}));
}

TEST_F(PartsTest, OnlyTheInnermostCharacterArrayIsMarked) {
    declare("char names[2][8] = {\"a\", \"b\"};", 1);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O1[2] O1[8]* I C1 C1");
    declare("char *ptrs[3] = {0};", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O1[3] I C1");
}

TEST_F(PartsTest, AScalarInBracesWithoutItsClosingBraceIsAnError) {
    declare("struct P {int x, y;};", 1);
    TokenRecord* tag = find(u"P", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    declare("int v;", 2);
    rc_collect_token_parts(g_current_file, find(u"v"), 1);
    ExprNode one = {};
    one.kind = INT_CONST;
    one.child_flags = 2;
    one.left.text = const_cast<WCHAR*>(u"1");
    rc_clear_init_exprs();
    rc_append_init_expr(nullptr, IE_OPEN);
    rc_append_init_expr(&one, IE_VALUE);
    g_init_exprs.cursor = 0;
    g_init_exprs.end = g_init_exprs.count;
    rc_match_initializer();
    EXPECT_EQ(top_error(), DECL_ERR_DECLARATION);
    EXPECT_EQ(g_error_in_id, 36);
}

TEST_F(PartsTest, UnionTakesOneValueForItsFirstMember) {
    declare("union U {int i; char c;};", 1);
    declare("struct W {union U u; int after;} w = {1, 2};", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O3 O4 I I C4 I C3");
    EXPECT_EQ(bindings(), (std::vector<int>{member(u"i"), member(u"after")}));
}

TEST_F(PartsTest, DeletedMembersLeaveOnlyTheStructsOwnParts) {
    declare("struct E {int unused;};", 1);
    TokenRecord* tag = find(u"E", DT_STRUCT_TAG);
    // Without members (all deleted) the struct lays out nothing.
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    const TokenIndexEntry& e = g_current_file->token_index->entries[head->number];
    g_current_file->object_lists[4].tokens->tokens[e.position + 1].flags |= TKF_DELETED;
    declare("struct E e;", 2);
    rc_collect_token_parts(g_current_file, find(u"e"), 1);
    EXPECT_EQ(parts(), "O3 C3");
}

}  // namespace

namespace {

TEST_F(PartsTest, ValuesOfAScalarInitializerBindToTheObject) {
    declare("int s = 5;", 1);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(bindings(), (std::vector<int>{find(u"s")->number}));
    // A pointer initialised with braces is no aggregate either.
    declare("char *p = {0};", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(bindings(), (std::vector<int>{find(u"p")->number}));
}

}  // namespace

namespace {

TEST_F(PartsTest, ATagCopiedFromAnotherFileHasItsMembersImportedOnce) {
    declare("struct In {int z;};", 1);
    declare("struct S {int a; char b[4]; struct In in;};", 2);
    ASSERT_FALSE(err_raised());
    int origin = db_file_index(g_current_file);
    int tag = find(u"S", DT_STRUCT_TAG)->number;
    // c.c knows S only as a copy in a dummy list, without its members.
    FileRecord* c = new_file(u"/src/c.c");
    StatementExtent extent = {DummyObjLst, 0, 1, 1, 50, 1, 1};
    int dummy = obj_insert_list(&extent);
    ASSERT_GE(dummy, OL_FIXED_LISTS);
    int copy = corr_correlate_token(origin, tag, c, dummy, 1);
    ASSERT_GT(copy, 0);
    TokenRecord v = test_token(u"v", DT_TYPED_WITH_SU_TAG);
    v.link = copy;
    TokenBlock* b = c->object_lists[3].tokens;
    ASSERT_EQ(tkn_insert_record(c, &v, b, 3, b->count, 5), 0);
    TokenRecord* vr = &c->object_lists[3].tokens->tokens[c->object_lists[3].tokens->count - 1];
    int vn = vr->number;
    rc_collect_token_parts(c, vr, 1);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(parts(), "O3 I O1[4]* I C1 O3 I C3 C3");
    // Every item is a member record of c.c whose origin is a member of S or In.
    for (int i = 0; i < g_token_parts.count; ++i) {
        const TokenPart& p = g_token_parts.parts[i];
        if (p.kind != TP_ITEM) continue;
        EXPECT_EQ(p.file, db_file_index(c));
        const TokenRecord* m = tkn_get_record(c, p.token);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->def_file, origin);
    }
    // The inner member's type names a copy of In in c.c.
    const TokenRecord* in = nullptr;
    for (int i = 0; i < g_token_parts.count; ++i) {
        const TokenPart& p = g_token_parts.parts[i];
        if (p.kind == TP_OPEN && p.cls == TP_STRUCT && i > 0) in = tkn_get_record(c, p.token);
    }
    ASSERT_NE(in, nullptr);
    const TokenRecord* in_tag = tkn_get_record(c, in->link);
    ASSERT_NE(in_tag, nullptr);
    EXPECT_EQ(std::u16string(in_tag->name), u"In");
    // Imported once: a second layout finds the members in place.
    EXPECT_EQ(tpart_import_dummy_tag_members(c, copy), 0);
    rc_collect_token_parts(c, tkn_get_record(c, vn), 1);
    EXPECT_EQ(parts(), "O3 I O1[4]* I C1 O3 I C3 C3");
    EXPECT_EQ(tpart_import_dummy_tag_members(c, vn), 0);  // not a tag
}

}  // namespace
