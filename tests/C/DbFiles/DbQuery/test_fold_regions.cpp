// Fold marks over hand-written line tables.
#include <vector>

#include "dbq_hand_fixture.h"
#include "fold_regions.h"
#include "tkn_access.h"

namespace {

class FoldTest : public DbqHandTest {
protected:
    std::string marks() {
        std::string s;
        for (int l = 0; l < f_->line_image.count; ++l) s += static_cast<char>('0' + fold_mark_of_line(f_, l));
        return s;
    }
};

std::string lines(int n) { return std::string(static_cast<std::size_t>(n), '\n'); }

}  // namespace

TEST_F(FoldTest, CommentRunsOfFourLinesOrMore) {
    set_text(lines(12));
    comment_lines(0, 2);  // three lines: no region
    comment_lines(4, 7);  // four lines
    statements({{11, LT_DECL, -1}});
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks(), "000012230000");
}

TEST_F(FoldTest, FunctionBodyAndNestedBlock) {
    set_text(lines(10));
    statements({{0, LT_FUN_DEFN_HDR, -1, LTF_MORE_ON_LINE},
                {0, LT_L_BRACE_MATCHED, -1},
                {1, LT_IF_STMT, -1},
                {2, LT_L_BRACE_MATCHED, -1},
                {3, LT_ASGN_STMT, -1},
                {4, LT_R_BRACE_MATCHED, -1},
                {5, LT_RETURN_STMT, -1},
                {6, LT_R_BRACE_MATCHED, -1}});
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks().substr(0, 8), "12123230");
}

TEST_F(FoldTest, IncludeRunsAndBlankLines) {
    // 0,1,2 / blank 3 / 4,5: one run from 0 to 5.
    set_text(lines(14));
    statements({{0, LT_INCLDD_FILE2, -1},
                {1, LT_INCLDD_FILE2, -1},
                {2, LT_INCLDD_FILE1, -1},
                {4, LT_INCLDD_FILE1, -1},
                {5, LT_INCLDD_FILE1, -1},
                {8, LT_INCLDD_FILE1, -1},  // two blank lines end the run
                {9, LT_INCLDD_FILE1, -1},
                {10, LT_INCLDD_FILE1, -1}});
    lt_build_fold_regions(f_);
    std::string m = marks();
    EXPECT_EQ(m.substr(0, 6), "000000");  // different kinds at 2: run 0..1 only (too short)
    EXPECT_EQ(m.substr(8, 3), "000");

    set_text(lines(10));
}

TEST_F(FoldTest, FiveIncludesFold) {
    set_text(lines(10));
    statements({{0, LT_INCLDD_FILE1, -1},
                {1, LT_INCLDD_FILE1, -1},
                {2, LT_INCLDD_FILE1, -1},
                {4, LT_INCLDD_FILE1, -1},
                {5, LT_INCLDD_FILE1, -1},
                {8, LT_DECL, -1}});
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks().substr(0, 9), "122223000");
}

TEST_F(FoldTest, DeclarationRunsOutsideAndInsideFunctions) {
    set_text(lines(12));
    statements({{0, LT_DECL, -1}, {1, LT_DECL, -1}, {2, LT_DECL, -1}, {3, LT_DECL, -1}, {4, LT_DECL, -1},
                {7, LT_DECL, -1}, {8, LT_DECL, -1}, {9, LT_DECL, -1}, {10, LT_DECL, 10}});
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks().substr(0, 11), "12223" "00" "0000");  // 5 lines fold, 4 do not
}

TEST_F(FoldTest, ConditionalBranches) {
    set_text(lines(10));
    statements({{0, LT_CC_IF, -1}, {1, LT_DECL, -1}, {2, LT_DECL, -1}, {3, LT_CC_ELSE, -1},
                {4, LT_DECL, -1}, {5, LT_DECL, -1}, {6, LT_CC_ENDIF, -1}});
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks().substr(0, 8), "12312230");
}

TEST_F(FoldTest, DisabledOrUnusableFilesKeepTheirMarks) {
    set_text(lines(8));
    comment_lines(0, 5);
    std::uint32_t bits = 0x80;
    fold_hooks().stchk_option_bits = &bits;
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks(), std::string(static_cast<std::size_t>(f_->line_image.count), '0'));
    fold_hooks() = FoldHooks{};
    lt_build_fold_regions(nullptr);  // reported, nothing else
    lt_build_fold_regions(f_);
    EXPECT_EQ(marks().substr(0, 7), "1222230");
    // An unbalanced range is not recorded over an existing region.
    lt_mark_fold_region(f_, 3, 7);
    EXPECT_EQ(marks().substr(0, 7), "1222230");
}

TEST_F(FoldTest, TokensNamingFunctions) {
    auto add = [&](int list, const char16_t* name, int dt, int link = -1) {
        TokenRecord t = test_token(name, dt);
        TokenBlock* b = f_->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, list, b->count, 1), 0);
        TokenRecord& r = b->tokens[b->count - 1];
        r.link = link;
        r.attributes = 0;
        return r.number;
    };
    int fn = add(3, u"fn", DT_FN_RETNG);
    EXPECT_EQ(lt_token_is_function(f_, fn), 1);
    int undeclared_fn = add(0, u"u", DT_FN_RETNG);
    EXPECT_EQ(lt_token_is_function(f_, undeclared_fn), 0);  // list 0
    int var = add(3, u"v", DT_INT);
    EXPECT_EQ(lt_token_is_function(f_, var), 0);
    // a typedef name whose chain is a function type, reached through a second typedef
    TypeChainEntry entry = {DT_FN_RETNG, 0, 0, 0, {0, 0}};
    TypeChainTable* chains = f_->type_chains;
    ASSERT_NE(chains, nullptr);
    TypeChainEntry* saved = chains->entries;
    int saved_count = chains->count;
    chains->entries = &entry;
    chains->count = 1;
    int td = add(3, u"fn_t", DT_TD_NAME, 0);
    int td2 = add(3, u"fn2_t", DT_TD_USING_TD_NAME, td);
    int obj = add(3, u"handler", DT_TYPED_WITH_TD, td2);
    tkn_get_record(f_, obj)->flags |= TKF_HAS_FUNCTION;
    EXPECT_EQ(lt_token_is_function(f_, obj), 1);
    entry.flags = 0x80;
    EXPECT_EQ(lt_token_is_function(f_, obj), 0);
    chains->entries = saved;
    chains->count = saved_count;
}
