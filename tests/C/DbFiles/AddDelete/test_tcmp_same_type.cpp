// Type comparison after typedef expansion, tags across files, parameters.
#include "decl_test_fixture.h"
#include "tcmp_same_type.h"

namespace {

TEST_F(DeclTest, SameTypeCases) {
    const char* decls[] = {
        "struct S { int a; };",
        "typedef struct S *P1;",
        "typedef struct S *P2;",
        "typedef int Int;",
        "int i1, i2;",
        "unsigned int u;",
        "Int ti;",
        "P1 x;",
        "P2 y;",
        "struct S *z;",
        "char c10[10], c10b[10], c12[12];",
        "int f1(int), g2(int, int), h1v(int, ...), k1(long);",
    };
    int line = 1;
    for (const char* d : decls) {
        SCOPED_TRACE(d);
        declare(d, line++);
        ASSERT_FALSE(err_raised());
    }
    FileRecord* f = g_current_file;
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int mode;
        int names;
        int same;
    } cases[] = {
        {u"i1", u"i2", 0, 0, 1},
        {u"i1", u"u", 0, 0, 0},
        {u"i1", u"ti", 0, 0, 0},     // only one of them has a primitive kind
        {u"x", u"y", 0, 0, 1},       // one struct through two typedef names
        {u"x", u"z", 0, 0, 1},
        {u"c10", u"c10b", 0, 0, 1},
        {u"c10", u"c12", 0, 0, 0},   // array sizes count
        {u"f1", u"g2", 0, 0, 0},     // parameter counts count in token-number mode
        {u"f1", u"g2", 1, 0, 1},     // but not in record mode
        {u"g2", u"h1v", 0, 0, 1},    // an open list takes more parameters
        {u"f1", u"k1", 0, 0, 0},
        {u"x", u"y", 0, 1, 0},       // different names never compare equal
        {u"i1", u"i1", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) + " " +
                     std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b)));
        TokenRecord* a = find(c.a);
        TokenRecord* b = find(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(ast_same_type(f, a, f, b, c.mode, c.names), c.same);
    }
    EXPECT_EQ(ast_same_type(f, nullptr, f, find(u"i1"), 0, 0), 0);
}

TEST_F(DeclTest, MacroNamesCompareByKindAlone) {
    TokenRecord a = test_token(u"A", DT_DEF1_NAME);
    TokenRecord b = test_token(u"B", DT_DEF1_NAME);
    TokenRecord c = test_token(u"C", DT_DEF2_NAME);
    EXPECT_EQ(ast_same_type(g_current_file, &a, g_current_file, &b, 0, 0), 1);
    EXPECT_EQ(ast_same_type(g_current_file, &a, g_current_file, &c, 0, 0), 0);
}

TEST_F(DeclTest, TagsOfTwoFilesAreTheSameOnlyThroughTheirCopyLinks) {
    FileRecord* header = g_current_file;
    int header_index = db_file_index(header);
    declare("struct S { int a; } hs;", 1);
    ASSERT_FALSE(err_raised());
    FileRecord* source = new_file(u"/src/user.c");
    int source_index = db_file_index(source);
    declare("struct S { int a; } copy;", 1);
    ASSERT_FALSE(err_raised());
    FileRecord* other = new_file(u"/src/other.c");
    int other_index = db_file_index(other);
    declare("struct S { int a; } alien;", 1);
    ASSERT_FALSE(err_raised());
    header = &g_file_records[header_index];
    source = &g_file_records[source_index];
    other = &g_file_records[other_index];
    auto tag_in = [](FileRecord* f) -> TokenRecord* {
        for (int l = OL_FIXED_LISTS; l < f->list_count; ++l) {
            TokenBlock* b = f->object_lists[l].tokens;
            for (int i = 0; b && i < b->count; ++i)
                if (b->tokens[i].data_type == DT_STRUCT_TAG) return &b->tokens[i];
        }
        return nullptr;
    };
    TokenRecord* hs = tag_in(header);
    TokenRecord* copy = tag_in(source);
    TokenRecord* alien = tag_in(other);
    ASSERT_TRUE(hs && copy && alien);
    // The copy was imported from the header.
    copy->def_file = static_cast<std::int16_t>(header_index);
    copy->def_token = hs->number;
    EXPECT_EQ(ast_same_tag(header, hs, source, copy, nullptr), 1);
    EXPECT_EQ(ast_same_tag(header, hs, other, alien, nullptr), 0);
    EXPECT_EQ(ast_same_tag(source, copy, source, copy, nullptr), 1);
}

TEST_F(DeclTest, ACycleOfTypedefNamesEndsTheFlattening) {
    declare("typedef int A;", 1);
    declare("typedef A B;", 2);
    declare("B v;", 3);
    ASSERT_FALSE(err_raised());
    TokenRecord* a = find(u"A");
    TokenRecord* b = find(u"B");
    ASSERT_EQ(b->data_type, DT_TD_USING_TD_NAME);
    // A half-edited file: A now names B.
    a->data_type = DT_TD_USING_TD_NAME;
    a->link = b->number;
    FlatTypeList list = {};
    EXPECT_TRUE(ast_build_type_chain_list(g_current_file, find(u"v"), &list, 0));
    ast_give_back_type_list(&list);
    EXPECT_EQ(ast_same_type(g_current_file, find(u"v"), g_current_file, find(u"v"), 0, 0), 1);
}

}  // namespace

namespace {

TEST_F(DeclTest, ResolvingATypedefWhoseChainNamesItselfEnds) {
    declare("struct S { int a; };", 1);
    declare("typedef struct S *P;", 2);
    TokenRecord* p = find(u"P");
    ASSERT_EQ(p->data_type, DT_TD_NAME);
    // Half-edited: the chain's base now names P itself.
    TypeChainEntry& base = g_current_file->type_chains->entries[p->link + 1];
    base.code = DT_TYPED_WITH_TD;
    base.ref = p->number;
    TokenRecord* tag = nullptr;
    int through = 0;
    EXPECT_EQ(ast_resolve_type_token(g_current_file, p, &tag, &through), 0);
    EXPECT_FALSE(ast_is_aggregate_type(g_current_file, p));
    declare("P v;", 3);
    EXPECT_FALSE(err_raised());
}

}  // namespace
