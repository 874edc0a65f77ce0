// Declaration statements handed on by kind with the symbols of their rule:
// function headers, list headers, members, enumerators and trailers.
#include <string>

#include "decl_statements.h"
#include "decl_test_fixture.h"
#include "ech_collect.h"

namespace {

ExprNode sym_leaf(int kind, const char16_t* text) {
    ExprNode n = {};
    n.kind = static_cast<std::uint16_t>(kind);
    n.symbol_kind = static_cast<std::uint16_t>(kind);
    n.child_flags = 2;
    n.left.text = const_cast<WCHAR*>(text);
    n.first_covered = -1;
    return n;
}

EchSymbols symbols(std::initializer_list<const ExprNode*> nodes) {
    EchSymbols s = {};
    for (const ExprNode* n : nodes) s.nodes[s.count++] = n;
    return s;
}

class DeclStatements : public DeclTest {
protected:
    ExprNode lbrace_ = sym_leaf(L_BRACE, u"{");
    ExprNode rbrace_ = sym_leaf(R_BRACE, u"}");
    ExprNode semi_ = sym_leaf(SEMI_COL, u";");
    // The specifiers and the declarator of a parsed declaration, with the
    // symbols the head detector sees for a function head.
    Parsed head_ = {};
    ExprNode spec_ = {};
    ExprNode decl_ = {};
    void parse_head(const std::string& text) {
        GramTestSource src(text);
        head_ = parse(src);
        ASSERT_EQ(head_.result, 1);
        spec_ = *head_.first;
        spec_.symbol_kind = DECLRTN_SPCFRS;
        decl_ = *head_.second;
        decl_.symbol_kind = DECLRTR;
    }
};

TEST_F(DeclStatements, FunctionHeadersWithAndWithoutSpecifiers) {
    parse_head("long count_all(int n);");
    EchSymbols s = symbols({&spec_, &decl_, &lbrace_});
    decl_declare_statement_at(LT_FUN_DEFN_HDR, &s, 3);
    ASSERT_FALSE(err_raised());
    TokenRecord* f = find(u"count_all");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->data_type, DT_FN_RETNG);
    EXPECT_EQ(g_decl_stmt.line, 3);
    EXPECT_EQ(g_decl_stmt.kind, LT_FUN_DEFN_HDR);

    parse_head("int implicit_one(void);");
    EchSymbols bare = symbols({&decl_, &lbrace_});
    decl_declare_statement_at(LT_FUN_DEFN_HDR, &bare, 8);
    ASSERT_FALSE(err_raised());
    EXPECT_NE(find(u"implicit_one"), nullptr);

    // A head without a declarator is an error of the statement.
    EchSymbols none = symbols({&lbrace_});
    decl_declare_statement_at(LT_FUN_DEFN_HDR, &none, 9);
    EXPECT_TRUE(err_raised());
}

TEST_F(DeclStatements, StructHeaderMembersAndEnumListsByStatement) {
    ExprNode td = sym_leaf(KY_TYPEDEF, u"typedef");
    ExprNode skw = sym_leaf(KY_STRUCT, u"struct");
    ExprNode sname = sym_leaf(IDFR, u"Node");
    EchSymbols h = symbols({&td, &skw, &sname, &lbrace_});
    decl_declare_statement_at(LT_STRUCT_DCLN_LST_HDR, &h, 1);
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = find(u"Node", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->attributes, DTF_TAG_IN_TYPEDEF | DTF_DEFINED);

    GramTestSource src("int key;");
    decl_begin_statement(LT_STRUCT_DCLN, 2);
    Parsed m = parse(src, GRAM_SLOT_STRUCT_MEMBER);
    ASSERT_EQ(m.result, 1);
    EchSymbols ms = symbols({m.first, m.second, &semi_});
    decl_declare_statement_at(LT_STRUCT_DCLN, &ms, 2);
    ASSERT_FALSE(err_raised());
    TokenRecord* key = find(u"key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(list_of(key), 4);
    EchSymbols trailer = symbols({&rbrace_, &semi_});
    decl_declare_statement_at(LT_STRUCT_DCLN_LST_TRLR, &trailer, 3);
    ASSERT_FALSE(err_raised());

    ExprNode ekw = sym_leaf(KY_ENUM, u"enum");
    ExprNode ename = sym_leaf(IDFR, u"Mode");
    EchSymbols eh = symbols({&ekw, &ename, &lbrace_});
    decl_declare_statement_at(LT_ENUM_LST_HDR, &eh, 5);
    ASSERT_FALSE(err_raised());
    ASSERT_NE(find(u"Mode", DT_ENUM_TAG), nullptr);
    ExprNode a = sym_leaf(IDFR, u"ON");
    ExprNode b = sym_leaf(IDFR, u"OFF");
    ExprNode list = {};
    list.kind = ENUMRTR_LST;
    list.symbol_kind = ENUMRTR_LST;
    list.child_flags = EXPR_HAS_LEFT | EXPR_HAS_RIGHT;
    list.left.node = &a;
    list.right = &b;
    list.first_covered = -1;
    EchSymbols es = symbols({&list, &rbrace_});
    decl_declare_statement_at(LT_ENUM_LST, &es, 6);
    ASSERT_FALSE(err_raised());
    ASSERT_NE(find(u"ON"), nullptr);
    EXPECT_EQ(find(u"ON")->data_type, DT_ENUM_CONST);
    EXPECT_EQ(find(u"OFF")->size, 1);

    // A struct keyword under an enum header kind is refused.
    EchSymbols wrong = symbols({&skw, &sname, &lbrace_});
    decl_declare_statement_at(LT_ENUM_LST_HDR, &wrong, 7);
    EXPECT_TRUE(err_raised());
}

TEST_F(DeclStatements, OtherKindsAndMissingSymbolsDoNothing) {
    EchSymbols empty = {};
    decl_declare_statement(LT_IF_STMT, &empty);
    decl_declare_statement(LT_FUN_DEFN_HDR, nullptr);
    EXPECT_FALSE(err_raised());
}

}  // namespace
