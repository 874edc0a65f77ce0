// Struct, union and enum definitions: generated tag names, members and bit
// fields, enumerator offsets, the member limit, headers in a typedef.
#include <string>

#include "decl_test_fixture.h"

namespace {

std::u16string name_of(const TokenRecord* t) { return t != nullptr && t->name != nullptr ? t->name : u""; }

// The members of a tag, from its run in the component list.
std::vector<TokenRecord*> members_of(FileRecord* f, const TokenRecord* tag) {
    std::vector<TokenRecord*> out;
    TokenRecord* head = tkn_get_record(f, tag->link);
    if (head == nullptr) return out;
    const TokenIndexEntry& e = f->token_index->entries[head->number];
    TokenBlock* b = f->object_lists[e.list].tokens;
    for (int i = e.position + 1; i < b->count; ++i) {
        out.push_back(&b->tokens[i]);
        if ((b->tokens[i].attributes & TKA_RUN_END) != 0) break;
    }
    return out;
}

ExprNode leaf(int kind, const char16_t* text) {
    ExprNode n = {};
    n.kind = static_cast<std::uint16_t>(kind);
    n.child_flags = 2;
    n.left.text = const_cast<WCHAR*>(text);
    return n;
}

TEST_F(DeclTest, UnnamedTagsGetGeneratedNamesFromPerFileCounters) {
    declare("struct { int a; } x;", 1);
    declare("struct { int b; } y;", 2);
    declare("union { int c; } z;", 3);
    declare("enum { E0 } w;", 4);
    ASSERT_FALSE(err_raised());
    TokenRecord* x = find(u"x");
    TokenRecord* z = find(u"z");
    TokenRecord* w = find(u"w");
    EXPECT_EQ(name_of(tkn_get_record(g_current_file, x->link)), u"___VantrelC_NoNameStruct1");
    EXPECT_EQ(name_of(tkn_get_record(g_current_file, find(u"y")->link)), u"___VantrelC_NoNameStruct2");
    TokenRecord* u = tkn_get_record(g_current_file, z->link);
    EXPECT_EQ(name_of(u), u"___VantrelC_NoNameStruct3");
    EXPECT_EQ(u->data_type, DT_UNION_TAG);
    TokenRecord* e = tkn_get_record(g_current_file, w->link);
    EXPECT_EQ(name_of(e), u"___VantrelC_NoNameEnum1");
    EXPECT_NE(e->flags & DTW_GENERATED_NAME, 0u);
    // The defined-tag entities of generated names carry their flag.
    int generated = 0;
    for (int i = 1; i < ech_count(); ++i) {
        EntityChainEntry c = ech_get(i);
        if (c.kind == LT_DEFINED_TAG && (static_cast<std::uint32_t>(c.flags) & DEF_GENERATED_TAG) != 0) ++generated;
    }
    EXPECT_EQ(generated, 4);
}

TEST_F(DeclTest, StructBodyEntersTagMembersAndVariable) {
    declare("struct P { int x, y; char *name; } p;");
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = find(u"P", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->flags & (TKF_HAS_FUNCTION | TKF_TYPEDEF_NAME | TKF_DERIVED), 0u);
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(list_of(head), 4);
    EXPECT_EQ(head->flags, TKF_OWNER_LINK);
    EXPECT_EQ(head->link, tag->number);
    std::vector<TokenRecord*> m = members_of(g_current_file, tag);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(name_of(m[0]), u"x");
    EXPECT_EQ(name_of(m[1]), u"y");
    EXPECT_EQ(name_of(m[2]), u"name");
    EXPECT_EQ(m[2]->data_type, DT_PTR_TO_PRMTV);
    EXPECT_EQ(m[0]->flags & TKF_DERIVED, TKF_DERIVED);
    TokenRecord* p = find(u"p");
    EXPECT_EQ(p->data_type, DT_TYPED_WITH_SU_TAG);
    EXPECT_EQ(p->link, tag->number);
    // Member placeholders became component entities with the members' numbers.
    std::vector<int> components;
    for (int i = 1; i < ech_count(); ++i)
        if (ech_get(i).kind == LT_COMPONENT) components.push_back(ech_get(i).value);
    EXPECT_EQ(components, (std::vector<int>{m[0]->number, m[1]->number, m[2]->number}));
}

TEST_F(DeclTest, BitFieldsGetTheirCodesAndWidths) {
    declare("struct B { unsigned int u : 3; int s : 4; char c : 2; unsigned long ul : 5; short sh : 1; int : 2; "
            "int w : WIDTH; } b;");
    ASSERT_FALSE(err_raised());
    std::vector<TokenRecord*> m = members_of(g_current_file, find(u"B", DT_STRUCT_TAG));
    ASSERT_EQ(m.size(), 7u);
    struct Expect {
        const char16_t* name;
        int code;
        int width;
    } expect[] = {
        {u"u", DT_BIT_UNSG, 3}, {u"s", DT_BIT_FIELD, 4},        {u"c", DT_BIT_FIELD_OTHER, 2},
        {u"ul", DT_BIT_FIELD_OTHER, 5}, {u"sh", DT_BIT_FIELD_OTHER, 1}, {u"", DT_BIT_FIELD, 2},
        {u"w", DT_BIT_FIELD, 0},
    };
    for (size_t i = 0; i < m.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(name_of(m[i]), expect[i].name);
        EXPECT_EQ(m[i]->data_type, expect[i].code);
        EXPECT_EQ(m[i]->size, expect[i].width);
    }
    EXPECT_EQ(m[5]->name, nullptr);
    bool macro_width = false;
    for (int i = 1; i < ech_count(); ++i)
        if (ech_get(i).kind == LT_BIT_FIELD) macro_width = true;
    EXPECT_TRUE(macro_width);
}

TEST_F(DeclTest, BitFieldsOfOtherTypesAndWithDerivationsAreRefused) {
    for (const char* text : {"struct F { float f : 3; } v;", "struct G { int *p : 3; } v;",
                             "struct H { long long l : 3; } v;"}) {
        SCOPED_TRACE(text);
        err_reset();
        declare(text);
        EXPECT_EQ(top_error(), DECL_ERR_DECLARATION);
        EXPECT_EQ(find(u"v"), nullptr);
    }
}

TEST_F(DeclTest, EnumeratorsCountFromZeroAndRestartAfterAnExplicitValue) {
    declare("enum E { A, B = 5, C } e;");
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = find(u"E", DT_ENUM_TAG);
    ASSERT_NE(tag, nullptr);
    TokenRecord* a = find(u"A");
    TokenRecord* b = find(u"B");
    TokenRecord* c = find(u"C");
    ASSERT_TRUE(a && b && c);
    for (TokenRecord* t : {a, b, c}) {
        EXPECT_EQ(t->data_type, DT_ENUM_CONST);
        EXPECT_EQ(t->link, tag->number);
    }
    EXPECT_EQ(a->size, 0);
    EXPECT_EQ(b->size, 0);
    EXPECT_NE(b->flags & DTW_EXPLICIT_VALUE, 0u);
    EXPECT_EQ(c->size, 1);
    // Three consecutive member-table entries, the last marked; the tag's link
    // is the first.
    const MemberTable* mt = g_current_file->member_table;
    ASSERT_GE(mt->count, tag->link + 3);
    EXPECT_EQ(mt->entries[tag->link].token, a->number);
    EXPECT_EQ(mt->entries[tag->link + 1].token, b->number);
    EXPECT_EQ(mt->entries[tag->link + 2].token, c->number);
    EXPECT_EQ(mt->entries[tag->link + 1].last_of_list, 0);
    EXPECT_EQ(mt->entries[tag->link + 2].last_of_list, 1);
    EXPECT_EQ(g_enum_value_offset, 0);
}

TEST_F(DeclTest, EnumBodiesOverSeveralStatementsRestartTheirOffsetsAtEachHeader) {
    ExprNode kw = leaf(KY_ENUM, u"enum");
    ExprNode first = leaf(IDFR, u"First");
    ExprNode second = leaf(IDFR, u"Second");
    auto enumerators = [&](const char* text, int line) {
        GramTestSource src(text);
        decl_begin_statement(LT_ENUM_LST, line);
        ExprNode a = leaf(IDFR, nullptr);
        (void)a;
        std::vector<std::u16string> names;
        // "A, B" as the grammar's enumerator list of bare names.
        std::vector<ExprNode> leaves;
        std::string s = text;
        size_t start = 0;
        while (start < s.size()) {
            size_t end = s.find(',', start);
            if (end == std::string::npos) end = s.size();
            std::string n = s.substr(start, end - start);
            names.emplace_back(n.begin(), n.end());
            start = end + 1;
        }
        leaves.reserve(names.size() * 2);
        for (auto& n : names) leaves.push_back(leaf(IDFR, n.c_str()));
        ExprNode* list = &leaves[0];
        for (size_t i = 1; i < names.size(); ++i) {
            ExprNode l = {};
            l.kind = ENUMRTR_LST;
            l.child_flags = EXPR_HAS_LEFT | EXPR_HAS_RIGHT;
            l.left.node = list;
            l.right = &leaves[i];
            leaves.push_back(l);
            list = &leaves.back();
        }
        ast_process_enumerator_statement(list);
    };
    decl_begin_statement(LT_ENUM_LST_HDR, 1);
    ast_process_enum_header(nullptr, &kw, &first);
    enumerators("A,B", 2);
    enumerators("C", 3);
    decl_begin_statement(LT_ENUM_LST_TRLR, 4);
    ast_process_enum_trailer(nullptr, nullptr);
    decl_begin_statement(LT_ENUM_LST_HDR, 5);
    ast_process_enum_header(nullptr, &kw, &second);
    enumerators("D", 6);
    decl_begin_statement(LT_ENUM_LST_TRLR, 7);
    ast_process_enum_trailer(nullptr, nullptr);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(find(u"A")->size, 0);
    EXPECT_EQ(find(u"B")->size, 1);
    EXPECT_EQ(find(u"C")->size, 2);
    EXPECT_EQ(find(u"D")->size, 0);
    // The tag's link names the first statement's enumerators.
    TokenRecord* tag = find(u"First", DT_ENUM_TAG);
    EXPECT_EQ(g_current_file->member_table->entries[tag->link].token, find(u"A")->number);
    EXPECT_EQ(find(u"D")->link, find(u"Second", DT_ENUM_TAG)->number);
}

TEST_F(DeclTest, StructOf501MembersEntersNothing) {
    std::string text = "struct Big {";
    for (int i = 0; i < 501; ++i) text += " int m" + std::to_string(i) + ";";
    text += " } big;";
    Parsed p = declare(text);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(top_error(), DECL_ERR_MEMBERS);
    EXPECT_EQ(find(u"Big"), nullptr);
    EXPECT_EQ(find(u"m0"), nullptr);
    EXPECT_EQ(find(u"big"), nullptr);
    EXPECT_EQ(g_decl_chain_count, 0);
    // 500 members fit.
    err_reset();
    text = "struct Fits {";
    for (int i = 0; i < 500; ++i) text += " int n" + std::to_string(i) + ";";
    text += " } fits;";
    declare(text, 2);
    EXPECT_FALSE(err_raised());
    TokenRecord* tag = find(u"Fits", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(members_of(g_current_file, tag).size(), 500u);
}

TEST_F(DeclTest, StructHeaderInsideATypedefMarksTheTagAndStartsItsMemberList) {
    ExprNode td = leaf(KY_TYPEDEF, u"typedef");
    ExprNode kw = leaf(KY_STRUCT, u"struct");
    ExprNode name = leaf(IDFR, u"Node");
    decl_begin_statement(LT_STRUCT_DCLN_LST_HDR, 1);
    std::int32_t number = -1;
    ast_process_struct_header(&td, &kw, &name, &number);
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = tkn_get_record(g_current_file, number);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->attributes, DTF_TAG_IN_TYPEDEF | DTF_DEFINED);
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->flags & TKF_OWNER_LINK, TKF_OWNER_LINK);
    EXPECT_EQ(head->link, tag->number);
    EXPECT_NE(head->attributes & TKA_RUN_END, 0);
    bool defined = false;
    for (int i = 1; i < ech_count(); ++i)
        if (ech_get(i).kind == LT_DEFINED_TAG && ech_get(i).value == number) defined = true;
    EXPECT_TRUE(defined);
    // Members follow in their own statements; the trailer ends the body and
    // declares the typedef name.
    GramTestSource src("int key;");
    decl_begin_statement(LT_STRUCT_DCLN, 2);
    Parsed p = parse(src, GRAM_SLOT_STRUCT_MEMBER);
    ast_process_member_statement(p.first, p.second);
    ASSERT_FALSE(err_raised());
    ExprNode ref = {};
    ref.kind = STRUCT_OR_UNION_SPCFR;
    ref.child_flags = 8;
    ref.left.token = number;
    ExprNode typedef_kw = leaf(KY_TYPEDEF, u"typedef");
    ExprNode specs = {};
    specs.kind = DECLRTN_SPCFRS;
    specs.child_flags = EXPR_HAS_LEFT | EXPR_HAS_RIGHT;
    specs.left.node = &typedef_kw;
    specs.right = &ref;
    ExprNode alias = leaf(IDFR, u"NodeT");
    decl_begin_statement(LT_STRUCT_DCLN_LST_TRLR, 3);
    ast_process_struct_trailer(&specs, &alias);
    ASSERT_FALSE(err_raised());
    TokenRecord* t = find(u"NodeT");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->data_type, DT_TD_USING_SU_TAG);
    EXPECT_EQ(t->link, number);
    std::vector<TokenRecord*> m = members_of(g_current_file, tkn_get_record(g_current_file, number));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(name_of(m[0]), u"key");
}

TEST_F(DeclTest, EnumTrailerInsideAStructDeclaresMembersAndAtFileLevelVariables) {
    ExprNode skw = leaf(KY_STRUCT, u"struct");
    ExprNode sname = leaf(IDFR, u"Outer");
    ExprNode ekw = leaf(KY_ENUM, u"enum");
    ExprNode ename = leaf(IDFR, u"Mode");
    decl_begin_statement(LT_STRUCT_DCLN_LST_HDR, 1);
    std::int32_t outer = -1;
    ast_process_struct_header(nullptr, &skw, &sname, &outer);
    decl_begin_statement(LT_ENUM_LST_HDR, 2);
    ast_process_enum_header(nullptr, &ekw, &ename);
    TokenRecord* mode_tag = find(u"Mode", DT_ENUM_TAG);
    ASSERT_NE(mode_tag, nullptr);
    ExprNode ref = {};
    ref.kind = ENUM_SPCFR;
    ref.child_flags = 8;
    ref.left.token = mode_tag->number;
    ExprNode field = leaf(IDFR, u"mode");
    decl_begin_statement(LT_ENUM_LST_TRLR, 3);
    ast_process_enum_trailer(&ref, &field);
    ASSERT_FALSE(err_raised());
    TokenRecord* m = find(u"mode");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(list_of(m), 4);
    EXPECT_EQ(m->data_type, DT_TYPED_WITH_ENUM_TAG);
    // At file level the same trailer declares a variable.
    decl_begin_statement(LT_STRUCT_DCLN_LST_TRLR, 4);
    ast_process_struct_trailer(nullptr, nullptr);
    decl_begin_statement(LT_ENUM_LST_HDR, 5);
    ast_process_enum_header(nullptr, &ekw, &sname);
    ExprNode var = leaf(IDFR, u"global_mode");
    decl_begin_statement(LT_ENUM_LST_TRLR, 6);
    ast_process_enum_trailer(&ref, &var);
    ASSERT_FALSE(err_raised());
    TokenRecord* g = find(u"global_mode");
    ASSERT_NE(g, nullptr);
    EXPECT_GE(list_of(g), OL_FIXED_LISTS);
}

}  // namespace
