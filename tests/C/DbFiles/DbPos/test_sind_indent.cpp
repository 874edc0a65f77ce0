// Statement indentation, measured and derived.
#include "../DbLib/test_sst2_support.h"
#include "sind_indent.h"

namespace {

IndentSettings g_settings;

class SindTest : public StmtTest {
protected:
    // 0 int f(void)        6     case 1:
    // 1 {                  7         y();
    // 2     if (a) {       8     }
    // 3         x();       9     struct s {
    // 4     } else {      10       int m;
    // 5     switch (v) {  11     } w;
    //                     12 }
    void SetUp() override {
        StmtTest::SetUp();
        build({"int f(void)", "{", "    if (a) {", "        x();", "    } else {", "    switch (v) {", "    case 1:",
               "        y();", "    }", "    struct s {", "      int m;", "    } w;", "}"},
              {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_IF_STMT, 1}, {2, LT_L_BRACE_MATCHED},
               {3, LT_EXPR_STMT, 1}, {4, LT_R_BRACE_MATCHED}, {4, LT_ELSE_STMT}, {4, LT_L_BRACE_MATCHED},
               {5, LT_SWITCH_STMT, 1}, {5, LT_L_BRACE_MATCHED}, {6, LT_CASE_STMT, 1}, {7, LT_EXPR_STMT, 1},
               {8, LT_R_BRACE_MATCHED}, {9, LT_STRUCT_DCLN_LST_HDR_IS, 1}, {9, LT_L_BRACE_MATCHED},
               {10, LT_STRUCT_DCLN, 1}, {11, LT_R_BRACE_MATCHED}, {11, LT_STRUCT_DCLN_LST_TRLR, 1},
               {12, LT_R_BRACE_MATCHED}});
        g_settings = IndentSettings{};
        g_settings.member_indent_count = 2;
        sind_hooks() = SindHooks{};
        sind_hooks().settings = [](FileRecord*) -> const IndentSettings* { return &g_settings; };
    }
    void TearDown() override {
        sind_hooks() = SindHooks{};
        StmtTest::TearDown();
    }
    std::pair<int, int> derived(int line, int ordinal = 1, std::uint16_t* follows_out = nullptr) {
        std::uint16_t follows = 9;
        LtCursor prev;
        Indent r = pos_prev_statement_context(at(line, ordinal), &image_, &prev, &follows);
        if (follows_out != nullptr) *follows_out = follows;
        return {r.width, r.level};
    }
};

TEST_F(SindTest, DerivedFromThePreviousStatement) {
    std::uint16_t follows = 0;
    EXPECT_EQ(derived(0), std::make_pair(0, 0));  // the file's first statement
    EXPECT_EQ(derived(3), std::make_pair(8, 2));  // the body after an if's brace
    EXPECT_EQ(derived(4, 2, &follows), std::make_pair(4, 1));  // else after the if's closing brace
    EXPECT_EQ(follows, 1);
    EXPECT_EQ(derived(6), std::make_pair(8, 2));  // case one level deeper than its switch
    EXPECT_EQ(derived(10), std::make_pair(6, 2)); // a member by the member indent
    g_settings.max_level = 1;
    EXPECT_EQ(derived(3), std::make_pair(4, 1));  // never beyond the maximum level
}

TEST_F(SindTest, MeasuredOnTheLine) {
    std::uint16_t comment = 9;
    Indent r = pos_line_indent(&image_, 3, LT_EXPR_STMT, &comment);
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.level, 1);  // the tab width is the unit of a fixed-pitch measure
    EXPECT_EQ(comment, 0);
    texts_[7] = u"\t// note";
    records_[7].text = texts_[7].data();
    records_[7].length = static_cast<int>(texts_[7].size());
    r = pos_line_indent(&image_, 7, LT_EXPR_STMT, &comment);
    EXPECT_EQ(comment, 1);
    EXPECT_EQ(r.width, 0);
    texts_[7] = u"\ty();";
    records_[7].text = texts_[7].data();
    records_[7].length = static_cast<int>(texts_[7].size());
    r = pos_line_indent(&image_, 7, LT_EXPR_STMT, &comment);
    EXPECT_EQ(r.width, 1);  // a tab counts one character
    std::uint16_t follows = 0;
    LtCursor c = at(3);
    r = pos_statement_indent(&c, &image_, &follows);
    EXPECT_EQ(r.width, 8);
    records_[3].flags |= 0x4000000;  // a line whose indentation is not measured
    r = pos_statement_indent(&c, &image_, &follows);
    EXPECT_EQ(r.width, 8);
    EXPECT_EQ(r.level, 2);
}

}  // namespace
