// The statement collection over the grammar's own trees: a declaration and
// an expression statement parsed from text, collected from the grammar stack
// at the commit as the line-table append does.
#include <string>
#include <vector>

#include "decl_test_fixture.h"
#include "dimp_install.h"
#include "ech_collect.h"
#include "lta_append.h"
#include "nsrch_name_search.h"
#include "ref_records.h"

namespace {

int g_collect_kind = 0;
int g_collect_line = 1;
int collect_at_commit(int) {
    ech_collect_statement(g_collect_kind, g_collect_line, g_collect_line);
    return 0;
}

class EchGrammarTest : public DeclTest {
protected:
    void SetUp() override {
        DeclTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        ech_collect_hooks() = EchCollectHooks{};
    }
    void TearDown() override {
        ast_free_ref_buffer();
        g_lt_append_state = LtAppendState{};
        g_search_line = 0;
        DeclTest::TearDown();
    }
    int collect(const std::string& text, int kind, int slot, int line = 1) {
        g_collect_line = line;
        GramTestSource src(text);
        decl_install_grammar_hooks();
        gram_hooks().commit = collect_at_commit;
        g_collect_kind = kind;
        g_lt_append_state.current_kind = static_cast<std::uint16_t>(kind);
        db_reset_ref_list();
        return src.parse_slot(slot);
    }
};

TEST_F(EchGrammarTest, ADeclarationIsDeclaredOnceThroughTheCollection) {
    g_lt_append_state.head_item_written = 1;
    ASSERT_EQ(collect("int a, b;", LT_DECL, GRAM_SLOT_DECLARATION), 1);
    ASSERT_FALSE(err_raised());
    TokenRecord* a = find(u"a");
    TokenRecord* b = find(u"b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->data_type, DT_INT);
    // The statement's own entry came from the append: none is added here.
    for (int i = 1; i < ech_count(); ++i) EXPECT_NE(ech_get(i).kind, LT_DECL) << i;
}

TEST_F(EchGrammarTest, AnAssignmentStatementGivesItsMarkedChain) {
    // x = y + 1; with x and y declared at file level.
    ASSERT_EQ(collect("int x, y;", LT_DECL, GRAM_SLOT_DECLARATION), 1);
    int x = find(u"x")->number, y = find(u"y")->number;
    ASSERT_EQ(collect("x = y + 1;", LT_ASGN_STMT, GRAM_SLOT_STATEMENT, 2), 1);
    ASSERT_FALSE(err_raised());
    std::vector<EntityChainEntry> objects;
    for (int i = 1; i < ech_count(); ++i)
        if (ech_get(i).kind == ENTITY_PENDING) objects.push_back(ech_get(i));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].value, x);
    EXPECT_EQ(objects[0].flags & 0x120, 0x120);  // target and modified
    EXPECT_EQ(objects[1].value, y);
    EXPECT_EQ(objects[1].flags & 0x10, 0x10);  // read as the value
    EXPECT_EQ(objects[2].flags & 0x10, 0x10);
}

}  // namespace
