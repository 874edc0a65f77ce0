// Declarators: type chains of pointers, arrays and functions, parameter runs,
// typedef names, modifiers, the chain limit and the own-struct check.
#include <string>

#include "decl_test_fixture.h"
#include "tcmp_same_type.h"

namespace {

// The codes of a token's chain in the file's table, up to its end element.
std::vector<int> chain_codes(FileRecord* f, int start) {
    std::vector<int> codes;
    for (int i = start; i >= 0 && i < f->type_chains->count; ++i) {
        codes.push_back(f->type_chains->entries[i].code);
        if ((f->type_chains->entries[i].flags & TCE_LAST) != 0) break;
    }
    return codes;
}

TEST_F(DeclTest, DeclaratorsGiveTheirTypesAndChains) {
    declare("struct S { int a; };", 1);
    struct Case {
        const char* text;
        const char16_t* name;
        int code;
        std::vector<int> chain;  // empty: no chain
    } cases[] = {
        {"int *p1;", u"p1", DT_PTR_TO_PRMTV, {}},
        {"struct S *p2;", u"p2", DT_PTR_TO, {DT_TYPED_WITH_SU_TAG}},
        {"int a3[10];", u"a3", DT_ARRAY_OF, {DT_ARRAY_OF, DT_INT}},
        {"int *a4[3];", u"a4", DT_ARRAY_OF, {DT_ARRAY_OF, DT_PTR_TO, DT_INT}},
        {"int (*a5)[3];", u"a5", DT_PTR_TO, {DT_ARRAY_OF, DT_INT}},
        {"int * const * p6;", u"p6", DT_PTR_TO, {DT_PTR_TO, DT_INT}},
        {"int (*fp7)(void);", u"fp7", DT_PTR_TO, {DT_FN_RETNG, DT_INT}},
        {"char **f8(int n);", u"f8", DT_FN_RETNG, {DT_FN_RETNG, DT_PTR_TO, DT_PTR_TO, DT_CHAR}},
        {"typedef int *P9;", u"P9", DT_TD_NAME, {DT_PTR_TO, DT_INT}},
        {"typedef int T10;", u"T10", DT_TD_NAME_PRMTV, {}},
        {"typedef struct S T11;", u"T11", DT_TD_USING_SU_TAG, {}},
    };
    int line = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        declare(c.text, line++);
        ASSERT_FALSE(err_raised());
        TokenRecord* t = find(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->data_type, c.code);
        if (!c.chain.empty()) EXPECT_EQ(chain_codes(g_current_file, t->link), c.chain);
    }
    TokenRecord* p1 = find(u"p1");
    EXPECT_EQ(tcmp_packed_code(p1->link), DT_INT);
    TokenRecord* p2 = find(u"p2");
    TokenRecord* s = find(u"S", DT_STRUCT_TAG);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(chain(p2->link).ref, s->number);
    EXPECT_EQ(chain(find(u"a3")->link).ref, 10);
    // The const pointer is the outer level.
    TokenRecord* p6 = find(u"p6");
    EXPECT_NE(chain(p6->link).flags & DTF_CONST, 0);
    EXPECT_EQ(find(u"T11")->link, s->number);
    EXPECT_EQ(tcmp_packed_code(find(u"T10")->link), DT_INT);
    EXPECT_EQ(g_decl_chain_count, 0);
}

TEST_F(DeclTest, ArraySizesAreDecimalConstantsOnly) {
    declare("int a[0x10];");
    declare("int b[N];", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(chain(find(u"a")->link).ref, 0);
    EXPECT_EQ(chain(find(u"b")->link).ref, 0);
    // The size's entity is an array-size entity behind the crossing pair.
    bool size_entity = false;
    for (int e = 1; e < ech_count(); ++e)
        if (ech_get(e).kind == LT_ARRAY_SIZE) size_entity = true;
    EXPECT_TRUE(size_entity);
}

TEST_F(DeclTest, PrototypeWithEllipsisEntersOneUnnamedVariadicParameter) {
    int before = ech_count();
    declare("int f(int, ...);");
    ASSERT_FALSE(err_raised());
    TokenRecord* f = find(u"f");
    ASSERT_NE(f, nullptr);
    const TypeChainEntry& fn = chain(f->link);
    ASSERT_EQ(fn.code, DT_FN_RETNG);
    TokenRecord* p = tkn_get_record(g_current_file, fn.ref);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(list_of(p), 5);
    EXPECT_EQ(p->name, nullptr);
    EXPECT_EQ(p->data_type, DT_INT);
    EXPECT_EQ(p->attributes & (DTF_VARIADIC | TKA_RUN_END), DTF_VARIADIC | TKA_RUN_END);
    bool unnamed_entity = false;
    for (int e = before; e < ech_count(); ++e) {
        EntityChainEntry x = ech_get(e);
        if (x.kind == LT_PARAMETER && x.value == p->number)
            unnamed_entity = (static_cast<std::uint32_t>(x.flags) & DEF_UNNAMED_PARAMETER) != 0;
    }
    EXPECT_TRUE(unnamed_entity);
}

TEST_F(DeclTest, EmptyAndVoidParameterLists) {
    declare("int g();");
    declare("int h(void);", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(chain(find(u"g")->link).ref, -1);
    TokenRecord* v = tkn_get_record(g_current_file, chain(find(u"h")->link).ref);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->data_type, DT_VOID);
    EXPECT_EQ(v->name, nullptr);
}

TEST_F(DeclTest, OldStyleIdentifierListBecomesAParameterRun) {
    declare("int k(a, b);");
    ASSERT_FALSE(err_raised());
    TokenRecord* a = tkn_get_record(g_current_file, chain(find(u"k")->link).ref);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::u16string(a->name), u"a");
    TokenRecord* b = tkn_get_record(g_current_file, a->number + 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::u16string(b->name), u"b");
    EXPECT_NE(b->attributes & TKA_RUN_END, 0);
}

// The parameter and member work slots are emptied only as far as they were
// written; a shorter list after a longer one must still find them empty.
TEST_F(DeclTest, WorkSlotsAreEmptyPastWhatAStatementWrote) {
    auto empty_from = [](const TokenRecord* slots, int from, int count) {
        for (int i = from; i < count; ++i) {
            const TokenRecord& t = slots[i];
            if (t.name != nullptr || t.data_type != 0 || t.attributes != 0 || t.flags != 0 || t.number != 0 ||
                t.link != 0)
                return i;
        }
        return -1;
    };
    declare("int f(int a, long b, int (*cb)(int x, char *y, double z), char c, ...);");
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(empty_from(g_param_work_tokens, 0, DECL_PARAM_TOKENS + 1), -1);
    declare("int g(double d);", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(empty_from(g_param_work_tokens, 0, DECL_PARAM_TOKENS + 1), -1);
    TokenRecord* d = tkn_get_record(g_current_file, chain(find(u"g")->link).ref);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->attributes & TKA_RUN_END, 0);
    EXPECT_EQ(d->attributes & DTF_VARIADIC, 0);

    declare("struct big { int a; int b; char *c; long d; double e; };", 3);
    ASSERT_FALSE(err_raised());
    declare("struct small { int only; };", 4);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(empty_from(g_member_work_tokens, 1, DECL_MEMBER_TOKENS + 1), -1);
    ASSERT_NE(g_member_work_tokens[0].name, nullptr);
    EXPECT_EQ(std::u16string(g_member_work_tokens[0].name), u"only");
    EXPECT_NE(g_member_work_tokens[0].attributes & TKA_RUN_END, 0);
}

TEST_F(DeclTest, MorePointerLevelsThanTheWorkChainHoldsRaiseAChainError) {
    // The grammar's stack holds 100 levels: the declarator is built by hand.
    std::vector<ExprNode> nodes(2 * 201 + 4);
    auto declarator = [&](int levels, const char16_t* name) {
        ExprNode* inner = nullptr;
        int k = 0;
        for (int i = 0; i < levels; ++i) {
            ExprNode& star = nodes[k++];
            star = ExprNode{};
            star.kind = DUMMY;
            ExprNode& ptr = nodes[k++];
            ptr = ExprNode{};
            ptr.kind = POINTER;
            ptr.child_flags = EXPR_HAS_LEFT | (inner ? EXPR_HAS_RIGHT : 0);
            ptr.left.node = &star;
            ptr.right = inner;
            inner = &ptr;
        }
        ExprNode& id = nodes[k++];
        id = ExprNode{};
        id.kind = IDFR;
        id.child_flags = 2;
        id.left.text = const_cast<WCHAR*>(name);
        ExprNode& d = nodes[k++];
        d = ExprNode{};
        d.kind = DECLRTR;
        d.child_flags = EXPR_HAS_LEFT | EXPR_HAS_RIGHT;
        d.left.node = inner;
        d.right = &id;
        return &d;
    };
    ExprNode int_kw = {};
    int_kw.kind = KY_INT;
    int_kw.child_flags = 2;
    int_kw.left.text = const_cast<WCHAR*>(u"int");
    decl_begin_statement(LT_DECL, 1);
    ast_process_declaration(&int_kw, declarator(201, u"deep"));
    EXPECT_EQ(top_error(), DECL_ERR_CHAIN);
    EXPECT_EQ(g_error_in_id, 20);
    EXPECT_EQ(find(u"deep"), nullptr);
    EXPECT_EQ(g_decl_chain_count, 0);
    // 200 levels and the base fit.
    err_reset();
    decl_begin_statement(LT_DECL, 2);
    ast_process_declaration(&int_kw, declarator(200, u"fits"));
    EXPECT_FALSE(err_raised());
    TokenRecord* fits = find(u"fits");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->data_type, DT_PTR_TO);
    EXPECT_EQ(chain_codes(g_current_file, fits->link).size(), 200u);
}

TEST_F(DeclTest, OnlyTheFirstMemoryModelOfADeclaratorCounts) {
    declare("int far near *p;");
    ASSERT_FALSE(err_raised());
    TokenRecord* p = find(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type_attr & 0x0C, 4);
}

// A struct body spread over statements: the header by hand (the statement
// recognition is not the grammar's), the members through the grammar.
class OwnStructTest : public DeclTest {
protected:
    ExprNode keyword_ = {};
    ExprNode tag_ = {};
    int open_struct(const char16_t* name, int line) {
        keyword_.kind = KY_STRUCT;
        keyword_.child_flags = 2;
        keyword_.left.text = const_cast<WCHAR*>(u"struct");
        tag_.kind = IDFR;
        tag_.child_flags = 2;
        tag_.left.text = const_cast<WCHAR*>(name);
        decl_begin_statement(LT_STRUCT_DCLN_LST_HDR, line);
        std::int32_t number = -1;
        ast_process_struct_header(nullptr, &keyword_, &tag_, &number);
        return number;
    }
    void member(const char* text, int line) {
        GramTestSource src(text);
        decl_begin_statement(LT_STRUCT_DCLN, line);
        Parsed p = parse(src, GRAM_SLOT_STRUCT_MEMBER);
        ASSERT_EQ(p.result, 1);
        ast_process_member_statement(p.first, p.second);
    }
};

TEST_F(OwnStructTest, AStructCannotContainItselfExceptThroughAPointer) {
    int s = open_struct(u"S", 1);
    ASSERT_GT(s, 0);
    member("struct S *next;", 2);
    EXPECT_FALSE(err_raised());
    for (const char* bad : {"struct S s;", "struct S a[2];"}) {
        SCOPED_TRACE(bad);
        err_reset();
        member(bad, 3);
        EXPECT_EQ(top_error(), DECL_ERR_DECLARATION);
    }
    err_reset();
    member("int value;", 4);
    ASSERT_FALSE(err_raised());
    // The component list holds the head and the two entered members in order.
    TokenRecord* tag = tkn_get_record(g_current_file, s);
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->flags, TKF_OWNER_LINK);
    EXPECT_EQ(head->link, s);
    const TokenBlock* b = g_current_file->object_lists[4].tokens;
    int hp = g_current_file->token_index->entries[head->number].position;
    ASSERT_LT(hp + 2, b->count);
    EXPECT_EQ(std::u16string(b->tokens[hp + 1].name), u"next");
    EXPECT_EQ(b->tokens[hp + 1].data_type, DT_PTR_TO);
    EXPECT_EQ(std::u16string(b->tokens[hp + 2].name), u"value");
    EXPECT_NE(b->tokens[hp + 2].attributes & TKA_RUN_END, 0);
    EXPECT_EQ(b->tokens[hp + 1].attributes & TKA_RUN_END, 0);
}

}  // namespace
