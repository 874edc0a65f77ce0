// Token-type classes over declared tokens and hand-made chains.
#include "decl_test_fixture.h"
#include "ttc_type_class.h"

namespace {

class TypeClassTest : public DeclTest {
protected:
    // Appends a chain of {code, ref} elements to the file's table; its index.
    int add_chain(std::initializer_list<std::pair<int, int>> elements) {
        TypeChainTable* t = g_current_file->type_chains;
        while (t->count + static_cast<int>(elements.size()) + 1 >= t->capacity) {
            db_grow_type_chains(g_current_file);
            t = g_current_file->type_chains;
        }
        int start = t->count;
        int i = 0;
        for (auto [code, ref] : elements) {
            TypeChainEntry& e = t->entries[t->count++];
            e = TypeChainEntry{};
            e.code = static_cast<std::uint8_t>(code);
            e.ref = ref;
            if (++i == static_cast<int>(elements.size())) e.flags = TCE_LAST;
        }
        return start;
    }
    // A token of `code` and `link` in list `list`.
    TokenRecord* token(int list, const char16_t* name, int code, int link) {
        TokenRecord t = test_token(name, code);
        t.link = link;
        TokenBlock* b = g_current_file->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list, b->count, 1), 0);
        return &g_current_file->object_lists[list].tokens->tokens[g_current_file->object_lists[list].tokens->count - 1];
    }
};

TEST_F(TypeClassTest, ClassesOfDeclaredTokens) {
    const char* decls[] = {"struct S {int a;} s, *ps, as[2];", "enum E {K} e;", "typedef struct S TS;",
                           "typedef int TI;", "TS ts;", "TI ti;", "int i, *pi, f(void);", "union U {int u;} uu;"};
    int line = 1;
    for (const char* d : decls) declare(d, line++);
    ASSERT_FALSE(err_raised());
    struct Case {
        const char16_t* name;
        int code;
        int cls;
    } cases[] = {
        {u"s", -1, TTC_STRUCT_UNION}, {u"ps", -1, TTC_STRUCT_UNION}, {u"as", -1, TTC_STRUCT_UNION},
        {u"e", -1, TTC_ENUM},         {u"K", -1, TTC_BASIC},         {u"S", DT_STRUCT_TAG, TTC_TAG},
        {u"E", DT_ENUM_TAG, TTC_TAG}, {u"TS", -1, TTC_TYPE_NAME},    {u"TI", -1, TTC_TYPE_NAME},
        {u"ts", -1, TTC_STRUCT_UNION}, {u"ti", -1, TTC_BASIC},        {u"i", -1, TTC_BASIC},
        {u"pi", -1, TTC_BASIC},        {u"f", -1, TTC_BASIC},         {u"uu", -1, TTC_STRUCT_UNION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        TokenRecord* t = find(c.name, c.code);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(rc_token_type_class(t, g_current_file), c.cls);
    }
    EXPECT_EQ(rc_token_type_class(nullptr, g_current_file), TTC_BASIC);
}

TEST_F(TypeClassTest, ChainsTypedefsListsAndDirectCodes) {
    TokenRecord* tag = token(3, u"Tag", DT_STRUCT_TAG, -1);
    int tag_no = tag->number;
    int enum_no = token(3, u"En", DT_ENUM_TAG, -1)->number;
    int td_su = token(3, u"TdSu", DT_TD_NAME, add_chain({{DT_PTR_TO, 0}, {DT_TYPED_WITH_SU_TAG, tag_no}}))->number;
    int td_ll = token(3, u"TdLl", DT_TD_NAME, add_chain({{DT_LONG_LONG_INT, 0}}))->number;
    struct Case {
        int list;
        int code;
        int link;
        int cls;
    } cases[] = {
        {3, DT_PTR_TO, add_chain({{DT_PTR_TO, 0}, {DT_TYPED_WITH_SU_TAG, tag_no}}), TTC_STRUCT_UNION},
        {3, DT_PTR_TO, add_chain({{DT_PTR_TO, 0}, {DT_INT, 0}}), TTC_BASIC},
        {3, DT_ARRAY_OF, add_chain({{DT_ARRAY_OF, 3}, {DT_TYPED_WITH_ENUM_TAG, enum_no}}), TTC_ENUM},
        {3, DT_PTR_TO, add_chain({{DT_PTR_TO, 0}}), TTC_BASIC},
        {3, DT_PTR_TO, add_chain({{DT_PTR_TO, 0}, {DT_TYPED_WITH_TD, td_su}}), TTC_STRUCT_UNION},
        {0, DT_FN_RETNG, add_chain({{DT_INT, 0}}), TTC_STRUCT_UNION},
        {0, DT_FN_RETNG, -1, TTC_BASIC},
        {3, DT_TD_NAME, add_chain({{DT_INT, 0}}), TTC_TYPE_NAME},
        {4, DT_TD_NAME, add_chain({{DT_TYPED_WITH_ENUM_TAG, enum_no}}), TTC_ENUM},
        {4, DT_TD_NAME_PRMTV, 0, TTC_BASIC},
        {3, DT_LONG_LONG_INT, 0, TTC_BASIC},
        {3, DT_TYPED_WITH_TD, td_ll, TTC_BASIC},
        {3, DT_PTR_TO, add_chain({{DT_PTR_TO, 0}, {DT_TYPED_WITH_TD, td_ll}}), TTC_STRUCT_UNION},
        {3, DT_STRING_CONST, 0, TTC_CONSTANT},
        {3, DT_LABEL, 0, TTC_LABEL},
        {3, DT_UNDEF_NAME, 0, TTC_MACRO},
        {3, DT_BLANK, 0, TTC_BASIC},
        {3, DT_MACRO_PARAM_NUM, 0, TTC_BASIC},
        {3, DT_BIT_FIELD_OTHER, 0, TTC_BASIC},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        TokenRecord* t = token(c.list, u"t", c.code, c.link);
        EXPECT_EQ(rc_token_type_class(t, g_current_file), c.cls);
    }
}

TEST_F(TypeClassTest, ACycleOfTypedefNamesEnds) {
    TokenRecord* a = token(3, u"A", DT_TD_USING_TD_NAME, 0);
    int na = a->number;
    TokenRecord* b = token(3, u"B", DT_TD_USING_TD_NAME, na);
    int nb = b->number;
    tkn_get_record(g_current_file, na)->link = nb;
    TokenRecord* v = token(3, u"v", DT_TYPED_WITH_TD, na);
    EXPECT_EQ(rc_token_type_class(v, g_current_file), TTC_BASIC);
    EXPECT_EQ(rc_typedef_type_class(g_current_file, na), TTC_BASIC);
    // A chain that names its own typedef.
    TokenRecord* self = token(3, u"Self", DT_TD_NAME, 0);
    int ns = self->number;
    tkn_get_record(g_current_file, ns)->link = add_chain({{DT_PTR_TO, 0}, {DT_TYPED_WITH_TD, ns}});
    TokenRecord* w = token(3, u"w", DT_TYPED_WITH_TD, ns);
    EXPECT_EQ(rc_token_type_class(w, g_current_file), TTC_BASIC);
}

}  // namespace
