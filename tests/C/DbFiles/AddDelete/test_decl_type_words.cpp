// Declaration statements: specifier combinations, defined and declared
// objects, declarator ordinals and the statement's entities.
#include <string>

#include "decl_test_fixture.h"

namespace {

TEST_F(DeclTest, SpecifierCombinationsGiveTheirCodesOrTheirErrors) {
    struct Case {
        const char* text;
        int code;       // data type of v, or 0 when the declaration fails
        int operation;  // operation code of error 30001
    } cases[] = {
        {"long long int v;", DT_LONG_LONG_INT, 0},
        {"int long long v;", DT_LONG_LONG_INT, 0},
        {"unsigned long long v;", DT_LONG_LONG_INT_UNSG, 0},
        {"long int v;", DT_LONG_INT, 0},
        {"unsigned long v;", DT_LONG_INT_UNSG, 0},
        {"short v;", DT_SHORT_INT, 0},
        {"unsigned short int v;", DT_SHORT_INT_UNSG, 0},
        {"signed char v;", DT_CHAR_SGND, 0},
        {"unsigned char v;", DT_CHAR_UNSG, 0},
        {"char v;", DT_CHAR, 0},
        {"unsigned v;", DT_INT_UNSG, 0},
        {"signed int v;", DT_INT, 0},
        {"long double v;", DT_LONG_DOUBLE, 0},
        {"volatile const float v;", DT_FLOAT, 0},
        {"long short v;", 0, 18},
        {"short long v;", 0, 18},
        {"long float v;", 0, 16},
        {"short char v;", 0, 16},
        {"unsigned double v;", 0, 16},
        {"signed unsigned v;", 0, 18},
        {"int char v;", 0, 18},
        {"const const int v;", 0, 17},
        {"static extern int v;", 0, 18},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        err_reset();
        g_error_in_id = 0;
        std::string path = "/src/decl" + std::to_string(n++) + ".c";
        new_file(std::u16string(path.begin(), path.end()).c_str());
        Parsed p = declare(c.text);
        ASSERT_EQ(p.result, 1);
        TokenRecord* v = find(u"v");
        if (c.code != 0) {
            EXPECT_FALSE(err_raised());
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->data_type, c.code);
        } else {
            EXPECT_EQ(top_error(), DECL_ERR_DECLARATION);
            EXPECT_EQ(g_error_in_id, c.operation);
            EXPECT_EQ(v, nullptr);
        }
    }
}

TEST_F(DeclTest, QualifiersAndStorageClassesReachTheFlagsByte) {
    declare("static const volatile int v;");
    declare("register int r;");
    TokenRecord* v = find(u"v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attributes & 0x7F, DTF_STATIC | DTF_CONST | DTF_VOLATILE);
    EXPECT_NE(v->attributes & DTF_DEFINED, 0);
    TokenRecord* r = find(u"r");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->attributes & DTF_REGISTER, 0);
}

TEST_F(DeclTest, ExternIsDeclaredOnlyPrototypesAreDeclaredObjectsAreDefined) {
    declare("extern int e;");
    declare("int o;", 2);
    declare("int proto(int x);", 3);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(find(u"e")->attributes & DTF_DEFINED, 0);
    EXPECT_NE(find(u"o")->attributes & DTF_DEFINED, 0);
    TokenRecord* fn = find(u"proto");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->data_type, DT_FN_RETNG);
    EXPECT_EQ(fn->attributes & DTF_DEFINED, 0);
    EXPECT_NE(fn->flags & TKF_HAS_FUNCTION, 0u);
}

TEST_F(DeclTest, FunctionHeaderWithoutSpecifiersIsAnImplicitIntFunction) {
    GramTestSource src("main(void)");
    decl_begin_statement(LT_FUN_DEFN_HDR, 4);
    // The header's declarator, built as the grammar builds it.
    ExprNode name = {};
    name.kind = IDFR;
    name.child_flags = 2;
    name.left.text = const_cast<WCHAR*>(u"main");
    ExprNode voidk = {};
    voidk.kind = KY_VOID;
    voidk.child_flags = 2;
    voidk.left.text = const_cast<WCHAR*>(u"void");
    ExprNode param = {};
    param.kind = PARAM_DECLRTN_1;
    param.child_flags = EXPR_HAS_LEFT;
    param.left.node = &voidk;
    ExprNode list = {};
    list.kind = PARAM_TYPE_LST;
    list.child_flags = EXPR_HAS_LEFT | EXPR_HAS_RIGHT;
    list.left.node = &name;
    list.right = &param;
    TokenRecord* fn = ast_process_function_header(nullptr, &list);
    ASSERT_FALSE(err_raised());
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->data_type, DT_FN_RETNG);
    EXPECT_NE(fn->attributes & DTF_DEFINED, 0);
    EXPECT_EQ(g_decl_stmt.implicit_flags & 0x1, 1u);
    // Its chain ends in the empty base (code 0).
    const TypeChainEntry& e0 = chain(fn->link);
    EXPECT_EQ(e0.code, DT_FN_RETNG);
    EXPECT_EQ(chain(fn->link + 1).code, 0);
    EXPECT_NE(chain(fn->link + 1).flags & TCE_LAST, 0);
}

TEST_F(DeclTest, DeclaratorsOfOneStatementShareTheirListAndOnlyTheInitialisedOneIsMarked) {
    int before = ech_count();
    Parsed p = declare("int a, b = 1, c;", 5);
    ASSERT_EQ(p.result, 1);
    ASSERT_FALSE(err_raised());
    TokenRecord* a = find(u"a");
    TokenRecord* b = find(u"b");
    TokenRecord* c = find(u"c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(list_of(a), list_of(b));
    EXPECT_EQ(list_of(b), list_of(c));
    EXPECT_GE(list_of(a), OL_FIXED_LISTS);
    // Entities: the statement start, then one declared object per declarator;
    // only b's carries the initialised flag.
    std::vector<int> kinds;
    std::vector<std::uint32_t> flags;
    std::vector<int> values;
    for (int e = before; e < ech_count(); ++e) {
        kinds.push_back(ech_get(e).kind);
        flags.push_back(static_cast<std::uint32_t>(ech_get(e).flags));
        values.push_back(ech_get(e).value);
    }
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], LT_DECL);
    std::vector<int> declared;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != LT_DECLARED_OBJ) continue;
        declared.push_back(values[i]);
        bool marked = (flags[i] & DEF_INITIALISED) != 0;
        EXPECT_EQ(marked, values[i] == b->number) << "entity " << i;
    }
    EXPECT_EQ(declared, (std::vector<int>{a->number, b->number, c->number}));
    EXPECT_EQ(g_decl_stmt.declarator_ordinal, 0);
}

TEST_F(DeclTest, WithoutEntitiesDeclarationsAreStillEntered) {
    int before = ech_count();
    GramTestSource src("int quiet, *loud;");
    decl_begin_statement(LT_DECL, 1);
    Parsed p = parse(src);
    g_construction_mode |= 0x1;
    ast_process_declaration(p.first, p.second);
    g_construction_mode &= ~0x1;
    ASSERT_FALSE(err_raised());
    TokenRecord* q = find(u"quiet");
    ASSERT_NE(q, nullptr);
    // The redirected mode enters into the guesser list.
    EXPECT_EQ(list_of(q), 8);
    EXPECT_NE(find(u"loud"), nullptr);
    EXPECT_EQ(ech_count(), before);
}

TEST_F(DeclTest, SpecifierStateSurvivesATypeNameProcessedInBetween) {
    g_spec_state = SpecifierState{};
    g_spec_state.base = DT_DOUBLE;
    g_spec_state.is_long = 1;
    SpecifierState saved;
    ast_save_specifier_state(&saved);
    GramTestSource src("unsigned char x;");
    Parsed p = parse(src);
    TokenRecord base = {};
    ast_process_specifiers(p.first, &base);
    EXPECT_EQ(base.data_type, DT_CHAR_UNSG);
    ast_restore_specifier_state(&saved);
    EXPECT_EQ(g_spec_state.base, DT_DOUBLE);
    EXPECT_EQ(g_spec_state.is_long, 1);
}

}  // namespace

namespace {

TEST_F(DeclTest, VariablesOfATypedefForAStructAreLinkedToTheTypedef) {
    declare("struct S { int a; };", 1);
    declare("typedef struct S TS;", 2);
    int before = ech_count();
    declare("TS v;", 3);
    ASSERT_FALSE(err_raised());
    TokenRecord* ts = find(u"TS");
    std::vector<EntityChainEntry> e;
    for (int i = before; i < ech_count(); ++i) e.push_back(ech_get(i));
    int owner = -1;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].kind == LT_CRLN_OWNER_ID) owner = static_cast<int>(i);
    ASSERT_GE(owner, 0);
    EXPECT_EQ(e[owner].value, ts->number);
    ASSERT_LT(owner + 1, static_cast<int>(e.size()));
    EXPECT_EQ(e[owner + 1].kind, LT_STRUCT_TAG_TO_VAR_CRLN);
    EXPECT_NE(e[owner + 1].value, -1);
    // With the struct tag itself the pair stays unfilled.
    before = ech_count();
    declare("struct S w;", 4);
    ASSERT_FALSE(err_raised());
    for (int i = before; i < ech_count(); ++i) {
        EntityChainEntry x = ech_get(i);
        if (x.kind == LT_CRLN_OWNER_ID || x.kind == LT_STRUCT_TAG_TO_VAR_CRLN) EXPECT_EQ(x.value, -1);
        if (x.kind == LT_REFERRED_TAG) EXPECT_NE(static_cast<std::uint32_t>(x.flags) & DEF_STRUCT_KEYWORD, 0u);
    }
}

}  // namespace

// A name the parser only took for a type (an undeclared word such as a macro
// whose header is missing) gives way to a real type on either side of it; a
// known type name beside a real type is still an error.
TEST_F(DeclTest, AGuessedTypeNameBesideARealTypeIsAWordInFrontOfIt) {
    struct Case {
        const char* text;
        bool guessed;
        int code;  // data type of v, 0 when the declaration fails
    } cases[] = {
        {"API int v;", true, DT_INT},
        {"API unsigned long v;", true, DT_LONG_INT_UNSG},
        {"API char *v;", true, DT_PTR_TO_PRMTV},
        {"API long long v;", true, DT_LONG_LONG_INT},
        {"API v;", true, DT_TYPED_WITH_TD},
        {"API int v;", false, 0},
    };
    int line = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GramTestSource src(c.text);
        src.tokens[0].terminal = LR_TYPEDEF_TOKX;
        if (c.guessed) src.tokens[0].flags |= GPTK_UNDECLARED | GPTK_TYPEDEF_MARK;
        decl_begin_statement(LT_DECL, line, 1);
        Parsed p = parse(src);
        ASSERT_EQ(p.result, 1);
        ast_process_declaration(p.first, p.second);
        if (c.code == 0) {
            EXPECT_TRUE(err_raised());
            err_reset();
            continue;
        }
        ASSERT_FALSE(err_raised());
        const TokenRecord* v = find(u"v");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->data_type, c.code);
        ++line;
    }
}
