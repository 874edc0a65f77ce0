// Typedef names by scope, and the records of the fixed lists.
#include <string>

#include "decl_test_fixture.h"
#include "obj_lists.h"
#include "tfix_typedef.h"

namespace {

TEST_F(DeclTest, ALocalDeclarationHidesAFileLevelTypedefInItsBodyOnly) {
    declare("typedef int T;", 1);
    ASSERT_FALSE(err_raised());
    // A function whose header is line 3 and whose body runs from line 4 to 10.
    StatementExtent fn = {FunLclLst, 0, 3, 4, 10, 1, 1};
    g_stmt_ordinal = 1;
    int fl = obj_insert_list(&fn);
    ASSERT_GE(fl, OL_FIXED_LISTS);
    declare("int T;", 6);
    ASSERT_FALSE(err_raised());
    TokenRecord* local = find(u"T", DT_INT);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(list_of(local), fl);
    struct Case {
        int line;
        bool typedef_name;
    } cases[] = {{2, true}, {3, true}, {4, false}, {5, false}, {6, false}, {9, false}, {12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int dt = tkn_find_identifier_type(u"T", c.line, 1);
        EXPECT_EQ(tfix_is_typedef_like(dt), c.typedef_name);
    }
    // The grammar asks the same question: a declaration outside the body, an
    // expression inside it.
    {
        GramTestSource src("T * a;");
        decl_begin_statement(LT_DECL, 12);
        Parsed p = parse(src);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.first_dump, "TYPEDEF_NAME:T");
    }
    {
        GramTestSource src("T * a;");
        decl_begin_statement(LT_EXPR_STMT, 7);
        Parsed p = parse(src, GRAM_SLOT_STATEMENT);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.first_dump, "MPY(T,a)");
    }
}

TEST_F(DeclTest, NestedScopesAnswerOnlyForTheNameItself) {
    declare("typedef int T;", 1);
    // An outer function body (lines 3-20) holding names of other first
    // characters only, and an inner block (lines 5-15) holding names that
    // share the first character without being the name.
    StatementExtent outer = {FunLclLst, 0, 2, 3, 20, 1, 1};
    g_stmt_ordinal = 1;
    int ol = obj_insert_list(&outer);
    ASSERT_GE(ol, OL_FIXED_LISTS);
    declare("int a, b;", 4);
    StatementExtent inner = {LocalObjLst, 0, 5, 5, 15, 1, 1};
    int il = obj_insert_list(&inner);
    ASSERT_GT(il, ol);
    declare("int Ta, TT, S;", 6);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(list_of(find(u"TT")), il);
    EXPECT_EQ(list_of(find(u"a")), ol);
    struct Case {
        const char16_t* name;
        int line;
        bool typedef_name;
    } cases[] = {{u"T", 8, true}, {u"T", 18, true}, {u"Ta", 8, false}, {u"a", 8, false}, {u"U", 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line));
        int dt = tkn_find_identifier_type(c.name, c.line, 1);
        EXPECT_EQ(tfix_is_typedef_like(dt), c.typedef_name);
    }
    EXPECT_EQ(tkn_find_identifier_type(u"U", 8, 1), -1);
    // The name declared in the inner block hides the typedef there only.
    declare("int T;", 9);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(tkn_find_identifier_type(u"T", 12, 1), DT_INT);
    EXPECT_TRUE(tfix_is_typedef_like(tkn_find_identifier_type(u"T", 18, 1)));
}

TEST_F(DeclTest, DeclarationThroughATypedefNameUsesIt) {
    declare("typedef unsigned long Size;", 1);
    Parsed p = declare("Size n;", 2);
    ASSERT_EQ(p.result, 1);
    ASSERT_FALSE(err_raised());
    TokenRecord* n = find(u"n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->data_type, DT_TYPED_WITH_TD);
    EXPECT_EQ(n->link, find(u"Size")->number);
    bool typedef_entity = false;
    for (int i = 1; i < ech_count(); ++i)
        if (ech_get(i).kind == LT_TYPEDEF_OBJ && ech_get(i).value == n->link) typedef_entity = true;
    EXPECT_TRUE(typedef_entity);
}

TEST_F(DeclTest, UnknownTypeNamesBecomeOneSuspectedTypeRecord) {
    TokenRecord* a = tkn_find_suspected_type_record(g_current_file, 0, u"Mystery", 3);
    ASSERT_NE(a, nullptr);
    int number = a->number;
    EXPECT_EQ(a->data_type, DT_SUSPTD_TYPE);
    EXPECT_EQ(list_of(a), 0);
    TokenRecord* b = tkn_find_suspected_type_record(g_current_file, 0, u"Mystery", 9);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->number, number);
    // A typedef-name specifier with no declaration enters the same record.
    ExprNode name = {};
    name.kind = TYPEDEF_NAME;
    name.child_flags = 2;
    name.left.text = const_cast<WCHAR*>(u"Mystery");
    ExprNode v = {};
    v.kind = IDFR;
    v.child_flags = 2;
    v.left.text = const_cast<WCHAR*>(u"m");
    decl_begin_statement(LT_DECL, 10);
    ast_process_declaration(&name, &v);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(find(u"m")->link, number);
}

TEST_F(DeclTest, ConstantsGoToTheirFixedListsWithTheirKinds) {
    struct Case {
        int list;
        const char16_t* text;
        int code;
        int kind;
    } cases[] = {
        {1, u"\"s\"", STRING, DT_STRING_CONST},
        {1, u"'c'", CHAR_CONST, DT_CHAR_CONST},
        {2, u"1.5", FLOAT_CONST, DT_FLOAT_CONST},
        {2, u"42", INT_CONST, DT_INT_CONST},
        {0, u"undeclared", IDFR, DT_INT},
    };
    for (const Case& c : cases) {
        TokenRecord* r = tkn_find_or_add_fixed_record(g_current_file, c.list, c.text, c.code, 2, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->data_type, c.kind);
        EXPECT_EQ(list_of(r), c.list);
        int number = r->number;
        TokenRecord* again = tkn_find_or_add_fixed_record(g_current_file, c.list, c.text, c.code, 5, 0);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->number, number);
    }
}

TEST_F(DeclTest, NameSearchKeepsRunsSortedAndFindsTheLastLiveRecord) {
    for (const char16_t* n : {u"beta", u"alpha", u"bravo", u"alpha", u"Zed"}) {
        TokenRecord t = test_token(n);
        TokenBlock* b = g_current_file->object_lists[3].tokens;
        int pos = 0;
        int hit = tfix_search_name(g_current_file, b, n, -1, -1, false, &pos);
        if (hit >= 0) pos = hit + 1;
        ASSERT_EQ(tkn_insert_record(g_current_file, &t, b, 3, pos, 1), 0);
        tfix_index_name(g_current_file->object_lists[3].tokens, pos, &g_current_file->object_lists[3].tokens->tokens[pos]);
    }
    TokenBlock* b = g_current_file->object_lists[3].tokens;
    std::vector<std::u16string> order;
    for (int i = 0; i < b->count; ++i) order.push_back(b->tokens[i].name);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Zed", u"alpha", u"alpha", u"beta", u"bravo"}));
    int pos = 0;
    EXPECT_EQ(tfix_search_name(g_current_file, b, u"alpha", -1, -1, false, &pos), 2);
    b->tokens[2].flags |= TKF_DELETED;
    EXPECT_EQ(tfix_search_name(g_current_file, b, u"alpha", -1, -1, false, &pos), 1);
    EXPECT_EQ(tfix_search_name(g_current_file, b, u"gamma", -1, -1, false, &pos), -1);
    EXPECT_EQ(pos, 5);
}

}  // namespace
