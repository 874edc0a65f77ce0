// #define bodies taken as code by the parser's body parser, the include
// context's end line, and the lines the feed notes for the directive re-parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_enums.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "dir_analyse.h"
#include "mx_macro.h"
#include "nsrch_name_search.h"
#include "ptkn_arrays.h"
#include "test_mx_support.h"

namespace {

struct BodyOffer {
    int calls = 0;
    std::string first_text;
    int set_flag = 0;
    bool accept = true;
};
BodyOffer s_offer;
int s_first_step = 0;

int offer(int start, int set_flag) {
    ++s_offer.calls;
    s_offer.set_flag = set_flag;
    s_offer.first_text = start < g_parser_token_count ? mxt_narrow(ptkn_at(start)->text) : "";
    return s_offer.accept ? 1 : 0;
}

class DirMacroBody : public ::testing::Test {
protected:
    void SetUp() override {
        mxt_setup();
        s_offer = BodyOffer{};
        s_first_step = 0;
        dir_hooks().try_macro_body = offer;
        dir_hooks().first_statement_step = [] { return s_first_step; };
    }
    void TearDown() override {
        dir_hooks().try_macro_body = nullptr;
        dir_hooks().first_statement_step = nullptr;
        mx_hooks().note_token_line = nullptr;
        mxt_teardown();
    }
};

TEST_F(DirMacroBody, AcceptedBodiesMakeIncompleteDefinitions) {
    struct Case {
        const char* line;
        bool accept;
        int first_step;
        int line_kind;
        int offers;
        const char* first;
    } cases[] = {
        {"#define BEGIN {", true, 0, LT_DEF_1_INCMPLT, 1, "{"},
        {"#define LOOP(n) for (;n;) {", true, 0, LT_DEF_2_INCMPLT, 1, "for"},
        {"#define ONE 1", false, 0, LT_DEF_1, 1, "1"},
        {"#define EMPTY", true, 0, LT_DEF_1, 0, ""},          // nothing to offer
        {"#define STEP {", true, 1, LT_DEF_1, 0, ""},         // the first-statement step has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        s_offer = BodyOffer{};
        s_offer.accept = c.accept;
        s_first_step = c.first_step;
        EXPECT_EQ(mxt_analyse(c.line), DIR_DEFINE);
        EXPECT_EQ(g_ppd_line_kind, c.line_kind);
        EXPECT_EQ(s_offer.calls, c.offers);
        EXPECT_EQ(s_offer.first_text, c.first);
        if (c.offers > 0) EXPECT_EQ(s_offer.set_flag, 1);
        if (c.line_kind == LT_DEF_1_INCMPLT || c.line_kind == LT_DEF_2_INCMPLT) {
            // The line's statement ends at the body's first token.
            ASSERT_GE(g_ppd_last_token, 0);
            EXPECT_EQ(mxt_narrow(ptkn_at(g_ppd_last_token)->text), c.first);
        }
    }
}

TEST_F(DirMacroBody, IncludeContextEndsAboveTheIncludeLine) {
    EXPECT_EQ(ppd_include_context_end(10, 1), 9);
    EXPECT_EQ(ppd_include_context_end(10, 0), 9);
    EXPECT_EQ(ppd_include_context_end(10, 2), 10);  // statements before it on its line count
    EXPECT_EQ(ppd_include_context_end(0, 1), 0);
}

std::vector<int> s_noted;

TEST_F(DirMacroBody, NamesLookedUpAsMacroCallsNoteTheirLines) {
    s_noted.clear();
    mx_hooks().note_token_line = [](int line) { s_noted.push_back(line); };
    mxt_run({"#define A 1", "int x = A;", "int y = 2;"});
    ASSERT_FALSE(mxt_error());
    // Every name of the code lines was a candidate: int, x, A on line 1, int,
    // y on line 2.
    EXPECT_EQ(s_noted, (std::vector<int>{1, 1, 1, 2, 2}));
}

}  // namespace

namespace {

int s_end_line_seen = -100;

TEST_F(DirMacroBody, AnIncludeNotesItsLineInTheIncludeStack) {
    ASSERT_TRUE(tkn_include_stack_push(db_file_index(g_current_file), -1));
    s_end_line_seen = -100;
    auto* saved = g_ppd_include_file;
    g_ppd_include_file = [](const WCHAR*, int) {
        s_end_line_seen = g_include_stack.entries[g_include_stack.count - 1].end_line;
        return 0;
    };
    mxt_run({"int a;", "", "#include \"x.h\"", "int b;"});
    g_ppd_include_file = saved;
    tkn_include_stack_free();
    EXPECT_EQ(s_end_line_seen, 1);
}

}  // namespace

namespace {

// Adjacent literals are joined after expansion (by the grammar's terminal
// fetch), as in C: a macro argument keeps them apart, so stringizing shows
// both.
TEST(MxAdjacentLiterals, StayApartThroughExpansion) {
    mxt_setup();
    std::string out = mxt_run({"#define S(x) #x", "#define ID(x) x", "char *a = S(\"p\" \"q\");",
                               "char *b = ID(\"p\"  \"q\");"});
    EXPECT_FALSE(mxt_error());
    EXPECT_EQ(out, "char * a = \"\\\"p\\\" \\\"q\\\"\" ; char * b = \"p\" \"q\" ;");
    mxt_teardown();
}

}  // namespace
