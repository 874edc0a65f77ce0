// The grammar parsing through the token feed: statements read their
// terminals from the macro expansion, and directive lines are handed to the
// directive analysis between them.
#include <gtest/gtest.h>

#include <vector>

#include "db_enums.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "mx_feed.h"
#include "test_mx_support.h"

namespace {

std::vector<int> s_commits;

int record_commit(int line_kind) {
    s_commits.push_back(line_kind);
    return 0;
}

class MxGrammar : public ::testing::Test {
protected:
    void SetUp() override {
        mxt_setup();
        gram_hooks().commit = record_commit;
        par_clear_lookahead_flags();
        expr_reset_node_pool();
        gram_use_compiled_start_states();
        g_parse_flags = 0;
        g_gram_stack_base = 0;
        s_commits.clear();
    }
    void TearDown() override {
        GramHooks keep{};
        gram_hooks() = keep;
        gram_typedef_names_clear();
        par_clear_lookahead_flags();
        mxt_teardown();
    }
    int parse(int slot) { return gram_run_statement(g_start_state_table[slot]); }
};

}  // namespace

TEST_F(MxGrammar, EmptyMacroBeforeADeclaration) {
    mxt_set_source({"#define EMPTY", "EMPTY int x;"});
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1);
    EXPECT_FALSE(mxt_error()) << mxt_top_error();
    ASSERT_EQ(s_commits.size(), 1u);
    EXPECT_EQ(s_commits[0], LT_DECL);
}

TEST_F(MxGrammar, DeclarationsWithExpandedInitializersAndTypes) {
    mxt_set_source({"#define F(x) x+1", "#define T unsigned long", "#define DECL(t, n) t n", "static T y = F(F(2));",
                    "DECL(int, z) = 3;", "int w;"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1) << "statement " << i;
        EXPECT_FALSE(mxt_error()) << mxt_top_error();
        expr_reset_node_pool();
    }
    EXPECT_EQ(s_commits, (std::vector<int>{LT_DECL, LT_DECL, LT_DECL}));
}
