// Start-up wiring of declarations and macro recording, and the deletion of a
// macro token whose recording failed.
#include "decl_test_fixture.h"
#include "def_line_entities.h"
#include "def_record.h"
#include "dmh_install.h"
#include "decl_statements.h"
#include "ech_collect.h"
#include "ptkn_arrays.h"

#include <iterator>
#include <vector>
#include "gram_parse.h"
#include "lta_append.h"
#include "mx_feed.h"
#include "scl_scope_changes.h"
#include "sst_start.h"
#include "decl_process.h"
#include "tdel_delete.h"
#include "tkn_name_directory.h"

namespace {

class DmhInstall : public DeclTest {
protected:
    GramHooks saved_gram_;
    void SetUp() override {
        DeclTest::SetUp();
        saved_gram_ = gram_hooks();
        def_hooks() = DefHooks{};
        lta_hooks() = LtaHooks{};
        tdel_hooks() = TdelHooks{};
        scl_clear(1);
    }
    void TearDown() override {
        mx_feed_uninstall();
        gram_hooks() = saved_gram_;
        def_hooks() = DefHooks{};
        lta_hooks() = LtaHooks{};
        ech_collect_hooks() = EchCollectHooks{};
        db_services().update.update_token_scope = nullptr;
        scl_clear(1);
        sst_hooks().enclosing_tag = nullptr;
        DeclTest::TearDown();
    }
    TokenRecord* token(int list, const char16_t* name, int code) {
        TokenRecord t = test_token(name, code);
        TokenBlock* b = g_current_file->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list, b->count, 1), 0);
        b = g_current_file->object_lists[list].tokens;
        return &b->tokens[b->count - 1];
    }
};

int own_type_query(const ExprNode*) { return 42; }

TEST_F(DmhInstall, EveryHookIsFilledOnceAndAnEarlierTypeQueryIsKept) {
    decl_hooks() = DeclHooks{};
    gram_hooks().identifier_type = own_type_query;
    // A feed already in place (the statement-resume reading in front of the
    // macro feed) is not replaced.
    int (*own_feed)(ExprNode*, std::uint16_t*, std::int32_t*) = [](ExprNode*, std::uint16_t*, std::int32_t*) {
        return 0;
    };
    gram_hooks().next_token = own_feed;
    decl_macro_install_hooks();
    decl_macro_install_hooks();
    const DeclHooks& d = decl_hooks();
    EXPECT_NE(d.add_declared_object, nullptr);
    EXPECT_NE(d.add_parameter_run, nullptr);
    EXPECT_NE(d.bind_initializer, nullptr);
    EXPECT_NE(d.ref_tag_to_object, nullptr);
    EXPECT_NE(d.record_node_macro_calls, nullptr);
    EXPECT_NE(d.record_macro_calls_between, nullptr);
    EXPECT_EQ(ech_collect_hooks().declare_statement, decl_declare_statement);
    EXPECT_EQ(gram_hooks().identifier_type, own_type_query);
    EXPECT_EQ(gram_hooks().next_token, own_feed);
    EXPECT_EQ(def_hooks().mark_token_deleted, dmh_delete_macro_token);
    EXPECT_EQ(def_hooks().store_entities, def_keep_line_entities);
    EXPECT_EQ(lta_hooks().write_by_handler, def_write_line_entities);
    EXPECT_NE(db_services().update.update_token_scope, nullptr);
    EXPECT_EQ(sst_hooks().enclosing_tag, dmh_enclosing_tag);
    // Installed twice, the writer does not forward to itself.
    EXPECT_EQ(lta_hooks().write_by_handler(LT_INCLDD_FILE1, 0, 0), 0);
    // Without a query of its own the grammar gets the declarations' one.
    gram_hooks().identifier_type = nullptr;
    decl_macro_install_hooks();
    EXPECT_NE(gram_hooks().identifier_type, nullptr);
}

// The header words of a resumed member list come from the open tag: typedef
// and qualifiers kept, no open tag leaves the parser's generic header.
TEST_F(DmhInstall, EnclosingTagGivesTheHeaderWordsOfTheOpenTag) {
    std::uint32_t flags = 0;
    int kind = 0;
    std::u16string name;
    EXPECT_EQ(dmh_enclosing_tag(0, &flags, &kind, &name), -1);
    auto leaf = [](int k, const char16_t* text) {
        ExprNode n = {};
        n.kind = static_cast<std::uint16_t>(k);
        n.child_flags = 2;
        n.left.text = const_cast<WCHAR*>(text);
        return n;
    };
    ExprNode td = leaf(KY_TYPEDEF, u"typedef");
    ExprNode kw = leaf(KY_STRUCT, u"struct");
    ExprNode tag_name = leaf(IDFR, u"Node");
    decl_begin_statement(LT_STRUCT_DCLN_LST_HDR, 1);
    std::int32_t number = -1;
    ast_process_struct_header(&td, &kw, &tag_name, &number);
    ASSERT_FALSE(err_raised());
    ASSERT_EQ(decl_open_tag(), number);
    ASSERT_EQ(dmh_enclosing_tag(1, &flags, &kind, &name), 1);
    EXPECT_EQ(kind, DT_STRUCT_TAG);
    EXPECT_EQ(name, u"Node");
    EXPECT_NE(flags & DTF_TAG_IN_TYPEDEF, 0u);
    EXPECT_EQ(par_header_text(flags, kind, name).rfind(u"typedef", 0), 0u);
    decl_pop_open_tag();
    EXPECT_EQ(dmh_enclosing_tag(2, &flags, &kind, &name), -1);
}

TEST_F(DmhInstall, AFailedMacroTokenIsDeletedWithItsName) {
    for (int code : {DT_DEF1_NAME, DT_DEF2_NAME}) {
        SCOPED_TRACE(code);
        TokenRecord* t = token(5, code == DT_DEF1_NAME ? u"OBJ" : u"FN", code);
        ASSERT_EQ(t->flags & TKF_DELETED, 0u);
        dmh_delete_macro_token(g_current_file, t);
        EXPECT_NE(t->flags & TKF_DELETED, 0u);
    }
    dmh_delete_macro_token(g_current_file, nullptr);
}

}  // namespace

namespace {

TEST_F(DeclTest, TypeWordOrDeclaredNameAtALine) {
    declare("typedef int T;", 1);
    declare("int v;", 2);
    ASSERT_FALSE(err_raised());
    struct Tok {
        int code;
        const char16_t* text;
        int expected;
    };
    const Tok toks[] = {
        {KY_UNSIGNED, u"unsigned", 1}, {KY_STATIC, u"static", 1}, {KY_VOLATILE, u"volatile", 1},
        {KY_STRUCT, u"struct", 1},     {KY_IF, u"if", 0},         {KY_RETURN, u"return", 0},
        {IDFR, u"T", 1},               {IDFR, u"v", 1},           {IDFR, u"undeclared", 0},
    };
    std::vector<ParserToken> storage(std::size(toks));
    std::vector<std::u16string> texts;
    texts.reserve(std::size(toks));
    std::vector<ParserToken*> array;
    for (std::size_t i = 0; i < std::size(toks); ++i) {
        texts.emplace_back(toks[i].text);
        storage[i] = ParserToken{};
        storage[i].code = static_cast<std::uint16_t>(toks[i].code);
        storage[i].text = texts.back().data();
        array.push_back(&storage[i]);
    }
    ParserToken** saved = g_parser_tokens;
    std::int32_t saved_count = g_parser_token_count;
    g_parser_tokens = array.data();
    g_parser_token_count = static_cast<std::int32_t>(array.size());
    for (std::size_t i = 0; i < std::size(toks); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tkn_type_word_or_declared_at(static_cast<int>(i), 5), toks[i].expected);
    }
    // Before its declaration line the typedef does not count.
    EXPECT_EQ(tkn_type_word_or_declared_at(6, 0), 0);
    EXPECT_EQ(tkn_type_word_or_declared_at(-1, 5), 0);
    EXPECT_EQ(tkn_type_word_or_declared_at(static_cast<int>(array.size()), 5), 0);
    g_parser_tokens = saved;
    g_parser_token_count = saved_count;
    EXPECT_FALSE(err_raised());
}

}  // namespace
