// Macro expansion through the grammar's token feed: object-like and
// function-like macros, rescanning and its guard, stringizing, pasting,
// variadic arguments, arguments read from later lines, errors.
#include <gtest/gtest.h>

#include "db_enums.h"
#include "dir_analyse.h"
#include "mx_feed.h"
#include "ptkn_arrays.h"
#include "test_mx_support.h"

namespace {

class MxExpand : public ::testing::Test {
protected:
    void SetUp() override { mxt_setup(); }
    void TearDown() override { mxt_teardown(); }
};

struct ExpandCase {
    std::vector<std::string> lines;
    const char* expected;
};

}  // namespace

TEST_F(MxExpand, ExpandsAsTheCPreprocessorDoes) {
    const ExpandCase cases[] = {
        // Arguments are expanded before they are substituted.
        {{"#define F(x) x+1", "F(F(2))"}, "2 + 1 + 1"},
        // Mutual recursion stops where the first name repeats.
        {{"#define A B", "#define B A", "A B"}, "A B"},
        {{"#define X X+1", "X"}, "X + 1"},
        // A function-like name without '(' stays a name; a later call expands.
        {{"#define G(x) [x]", "G + G(1)"}, "G + [ 1 ]"},
        {{"#define G(x) [x]", "#define H G", "H(2) H"}, "[ 2 ] G"},
        // The argument list continues on the next lines.
        {{"#define SUB(a,b) a-b", "SUB(1,", "  2) ;"}, "1 - 2 ;"},
        {{"#define SUB(a,b) a-b", "SUB", "(4, 3)"}, "4 - 3"},
        // Stringizing: one blank where the argument had white space, quotes
        // and backslashes of literals escaped.
        {{"#define S(x) #x", "S(unsigned int)"}, "\"unsigned int\""},
        {{"#define S(x) #x", "S(  a  +  b  )"}, "\"a + b\""},
        {{"#define S(x) #x", "S(\"a\\\"b\")"}, "\"\\\"a\\\\\\\"b\\\"\""},
        {{"#define S(x) #x", "#define XS(x) S(x)", "#define ONE 1", "S(ONE) XS(ONE)"}, "\"ONE\" \"1\""},
        // Pasting joins only the two adjacent tokens, with arguments as written.
        {{"#define CAT(a,b) a##b", "CAT(x, y) CAT(1, 2)"}, "xy 12"},
        {{"#define CAT(a,b) a##b", "CAT(1 2, 3 4)"}, "1 23 4"},
        {{"#define CAT(a,b) a##b", "#define ONE 1", "CAT(ONE, 2)"}, "ONE2"},
        {{"#define CAT(a,b) a##b", "#define XCAT(a,b) CAT(a,b)", "#define ONE 1", "XCAT(ONE, 2)"}, "12"},
        {{"#define CAT(a,b) a##b", "CAT(, y) CAT(x, ) [CAT(,)]"}, "y x [ ]"},
        {{"#define CAT(a,b) a##b", "#define xy done", "CAT(x, y)"}, "done"},
        // A paste that would open a comment is not made.
        {{"#define CAT(a,b) a##b", "CAT(/, *)"}, "/ ## *"},
        // Variadic macros: the last parameter takes the remaining arguments.
        {{"#define LOG(fmt, ...) f(fmt, __VA_ARGS__)", "LOG(\"x\", a, b)"}, "f ( \"x\" , a , b )"},
        {{"#define LOG(fmt, ...) f(fmt, __VA_ARGS__)", "LOG(\"x\")"}, "f ( \"x\" , )"},
        {{"#define V(...) [__VA_ARGS__]", "V() V(1, (2, 3), 4)"}, "[ ] [ 1 , ( 2 , 3 ) , 4 ]"},
        // An empty parameter list and an empty argument.
        {{"#define Z() 0", "#define E(x) [x]", "Z() E()"}, "0 [ ]"},
        // Continued lines: the backslash is no token.
        {{"#define A 1 \\", " + 2", "A"}, "1 + 2"},
        {{"int x = 1 + \\", "2;"}, "int x = 1 + 2 ;"},
        {{"#define F(x) [x]", "F \\", "(3)"}, "[ 3 ]"},
        // A call left open on a directive line spoils only that line.
        {{"#define F(a) a", "#if F(1", "#endif", "int x;"}, "int x ;"},
        // Keywords as macro names.
        {{"#define const", "const int x;"}, "int x ;"},
        // Rescanning guards: a name is hidden inside its own expansion, a
        // call's result keeps only what its name and its ')' both hid.
        {{"#define f(a) a*g", "#define g(a) f(a)", "f(2)(9)"}, "2 * 9 * g"},
        {{"#define x 3", "#define f(a) f(x * (a))", "#undef x", "#define x 2", "#define g f", "#define z z[0]",
          "#define h g(~", "#define m(a) a(w)", "#define w 0,1", "#define t(a) a",
          "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);", "g(x+(3,4)-w) | h 5) & m", "(f)^m(m);"},
         "f ( 2 * ( y + 1 ) ) + f ( 2 * ( f ( 2 * ( z [ 0 ] ) ) ) ) % f ( 2 * ( 0 ) ) + t ( 1 ) ; "
         "f ( 2 * ( 2 + ( 3 , 4 ) - 0 , 1 ) ) | f ( 2 * ( ~ 5 ) ) & f ( 2 * ( 0 , 1 ) ) ^ m ( 0 , 1 ) ;"},
        {{"#define AA BB", "#define BB(x) x AA CC", "#define CC(y) AA(y) BB", "AA(1)(2)(3)"}, "1 BB 2 BB CC 3 BB CC"},
    };
    for (const auto& c : cases) {
        std::string got = mxt_run(c.lines);
        EXPECT_FALSE(mxt_error()) << c.lines.back() << " error " << mxt_top_error();
        mxt_clear_error();
        EXPECT_EQ(got, c.expected) << c.lines.back();
        mxt_teardown();
        mxt_setup();
    }
}

TEST_F(MxExpand, PastedTokensAreReclassified) {
    std::vector<int> terms;
    mxt_set_source({"#define CAT(a,b) a##b", "CAT(x, 1) CAT(1, 2) CAT(+, =) CAT(<, <)"});
    EXPECT_EQ(mxt_feed_all(&terms), "x1 12 += <<");
    ASSERT_EQ(terms.size(), 4u);
    EXPECT_EQ(terms[0], LR_IDFR);
    EXPECT_EQ(terms[1], LR_INT_CONST);
    EXPECT_EQ(terms[2], LR_INCR_ASGN);
    EXPECT_EQ(terms[3], LR_LF_SH);
}

TEST_F(MxExpand, ManyArgumentsNeverPassTheArgumentTable) {
    std::string call = "V(";
    for (int i = 0; i < 60; ++i) call += (i ? ", " : "") + std::to_string(i);
    call += ")";
    EXPECT_EQ(mxt_run({"#define V(a, ...) a", call}), "0");
    EXPECT_FALSE(mxt_error());
    // Sixty arguments to a two-parameter macro: a mismatch, reported.
    std::string call2 = "T" + call.substr(1);
    mxt_run({"#define T(a, b) a", call2});
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
}

TEST_F(MxExpand, ArgumentCountMismatchAndOpenCallAreErrors) {
    std::vector<int> terms;
    mxt_set_source({"#define TWO(a,b) a", "TWO(1,2,3)"});
    mxt_feed_all(&terms);
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
    ASSERT_FALSE(terms.empty());
    EXPECT_EQ(terms[0], LR_IDFR);
    mxt_clear_error();
    mxt_run({"#define TWO(a,b) a", "TWO(1,"});
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
}

// The parser token array keeps the call with its markers and then the
// expansion tokens with theirs.
TEST_F(MxExpand, CallAndExpansionMarkers) {
    std::vector<int> idx;
    mxt_set_source({"#define EMPTY", "#define F(x) x+1", "EMPTY a F(2) ;"});
    EXPECT_EQ(mxt_feed_all(nullptr, &idx), "a 2 + 1 ;");
    // Find the tokens by text.
    int empty = -1, call_first = -1, call_last = -1;
    for (int i = 0; i < g_parser_token_count; ++i) {
        std::string t = mxt_narrow(ptkn_at(i)->text);
        if (t == "EMPTY" && ptkn_at(i)->line == 2) empty = i;
        if (t == "F" && ptkn_at(i)->line == 2) call_first = i;
        if (t == ")" && ptkn_at(i)->line == 2) call_last = i;
    }
    ASSERT_GE(empty, 0);
    ASSERT_GE(call_first, 0);
    EXPECT_EQ(ptkn_at(empty)->marker, MXM_EMPTY_ONE);
    EXPECT_EQ(ptkn_at(call_first)->marker, MXM_CALL_FIRST);
    EXPECT_EQ(ptkn_at(call_last)->marker, MXM_CALL_LAST);
    EXPECT_EQ(ptkn_at(call_first)->db_word, 3);
    ASSERT_EQ(idx.size(), 5u);
    EXPECT_EQ(ptkn_at(idx[1])->marker, MXM_FIRST);
    EXPECT_EQ(ptkn_at(idx[2])->marker, MXM_MIDDLE);
    EXPECT_EQ(ptkn_at(idx[3])->marker, MXM_LAST);
    std::int32_t first = -2, last = -2;
    mx_expansion_call_bounds(idx[2], &first, &last);
    EXPECT_EQ(first, call_first);
}

// Folded constants keep their value; short or negative ones keep their tokens.
TEST_F(MxExpand, FoldedConstantKeepsItsValue) {
    std::vector<int> terms;
    mxt_set_source({"#define K 1+2+3+4", "#define P (1+2)", "#define N (1-5-1)", "K P N"});
    EXPECT_EQ(mxt_feed_all(&terms), "10 ( 1 + 2 ) ( 1 - 5 - 1 )");
    ASSERT_FALSE(terms.empty());
    EXPECT_EQ(terms[0], LR_INT_CONST);
}

TEST_F(MxExpand, UndefStopsTheExpansion) {
    EXPECT_EQ(mxt_run({"#define A 1", "A", "#undef A", "A", "#define A 2", "A"}), "1 A 2");
}

TEST_F(MxExpand, ClassifiesTexts) {
    struct {
        const char16_t* text;
        int code;
    } cases[] = {{u"abc", IDFR}, {u"int", KY_INT}, {u"12", INT_CONST}, {u"12u", INT_CONST_U}, {u"12UL", INT_CONST_L_U},
                 {u"0x1fL", INT_CONST_L}, {u"1.5", FLOAT_CONST}, {u"1e3", FLOAT_CONST}, {u"\"s\"", STRING},
                 {u"'c'", CHAR_CONST}, {u"<<=", LF_SH_ASGN}, {u"->", STRUCT_PTR_OP}, {u"@", UNIDENTFD}, {u"a-b", UNIDENTFD}};
    for (const auto& c : cases) EXPECT_EQ(mx_classify_text(c.text), c.code) << mxt_narrow(c.text);
}

TEST_F(MxExpand, InterruptAttributesAreDropped) {
    const ExpandCase cases[] = {
        {{"interrupt [ 0x10 ] void isr(void);"}, "void isr ( void ) ;"},
        {{"interrupt 5 int x;"}, "int x ;"},
        {{"_interrupt [ x"}, "[ x"},
        {{"interrupt [ a b c d e f g h i j ] int y;"}, "int y ;"},
        {{"int interrupt;"}, "int interrupt ;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mxt_run(c.lines), c.expected) << c.lines.back();
        EXPECT_FALSE(mxt_error()) << c.lines.back();
        mxt_teardown();
        mxt_setup();
    }
    // Ten tokens are dropped; the eleventh ends the attribute with an error.
    mxt_run({"interrupt [ a b c d e f g h i j k"});
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
}

// Hostile texts end with an error instead of exhausting the stack or memory.
TEST_F(MxExpand, DeepOrHugeExpansionsAreRefused) {
    std::string deep = "F(";
    for (int i = 0; i < 400; ++i) deep += "F(";
    deep += "1";
    for (int i = 0; i < 401; ++i) deep += ")";
    mxt_run({"#define F(x) x", deep});
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
    mxt_clear_error();

    // Ten to the sixth power of tokens from six definitions.
    std::vector<std::string> lines = {"#define X0 0 0 0 0 0 0 0 0 0 0"};
    for (int i = 1; i <= 6; ++i) {
        std::string body;
        for (int k = 0; k < 10; ++k) body += " X" + std::to_string(i - 1);
        lines.push_back("#define X" + std::to_string(i) + body);
    }
    lines.push_back("X6");
    mxt_run(lines);
    EXPECT_TRUE(mxt_error());
    EXPECT_EQ(mxt_top_error(), MX_ERR_PARSE);
    mxt_clear_error();
    // Below the limits the same forms expand.
    EXPECT_EQ(mxt_run({"#define F(x) x", "F(F(F(F(7))))"}), "7");
}

// The call of an expansion token: the nearest call opener before it, and the
// nearest call closer on the way there.
TEST_F(MxExpand, CallBoundsOfATokenFromItsMarkers) {
    struct Case {
        std::vector<std::uint16_t> markers;  // the last token is asked about
        std::int32_t first;
        std::int32_t last;
    };
    const Case cases[] = {
        {{MXM_CALL_FIRST, 0, MXM_CALL_LAST, MXM_FIRST, MXM_MIDDLE, MXM_LAST}, 0, 2},
        {{MXM_CALL_ONE, MXM_ONLY}, 0, 0},
        {{MXM_CALL_FIRST, MXM_CALL_LAST, MXM_FIRST, MXM_CALL_ONE, MXM_ONLY}, 3, 3},
        {{MXM_CALL_FIRST, 0, MXM_CALL_LAST, MXM_CALL_LAST, MXM_MIDDLE}, 0, 3},
        {{MXM_CALL_LAST, MXM_CALL_FIRST, MXM_FIRST}, 1, -1},
        {{MXM_FIRST, MXM_MIDDLE}, -1, -1},
        {{MXM_CALL_LAST, MXM_MIDDLE}, -1, 0},
        {{MXM_EMPTY_FIRST, MXM_EMPTY_LAST, MXM_EMPTY_ONE, MXM_FIRST}, -1, -1},
    };
    for (const Case& c : cases) {
        lex_reset_tokens();
        for (std::uint16_t m : c.markers) {
            ParserToken* t = ptkn_take_record(0);
            ASSERT_NE(t, nullptr);
            t->marker = m;
        }
        std::int32_t first = 7, last = 7;
        mx_expansion_call_bounds(g_parser_token_count - 1, &first, &last);
        EXPECT_EQ(first, c.first) << c.markers.size();
        EXPECT_EQ(last, c.last) << c.markers.size();
    }
    lex_reset_tokens();
}

// A list keeps its texts in chunks of its own: many texts, a text longer
// than a chunk, deleted tokens and a pooled list used again all read back
// as appended.
TEST_F(MxExpand, ListTextsSurviveGrowthDeletionAndReuse) {
    const std::u16string long_text(5000, u'x');
    for (int round = 0; round < 3; ++round) {
        MacroTokenList* l = mx_list_new(1);
        ASSERT_NE(l, nullptr);
        std::vector<std::u16string> expected;
        for (int i = 0; i < 3000; ++i) {
            std::u16string t = i == 1500 ? long_text : mxt_wide("t" + std::to_string(i * (round + 1)));
            ASSERT_TRUE(mx_list_append(l, IDFR, t.c_str(), 0));
            expected.push_back(t);
        }
        ASSERT_TRUE(mx_list_append(l, IDFR, nullptr, 0));  // no text: an empty one
        expected.push_back(u"");
        mx_list_delete(l, 10, 20);
        expected.erase(expected.begin() + 10, expected.begin() + 30);
        ASSERT_EQ(l->count, static_cast<std::int32_t>(expected.size()));
        for (std::int32_t i = 0; i < l->count; ++i) {
            EXPECT_EQ(std::u16string(l->tokens[i].name), expected[static_cast<std::size_t>(i)]) << i;
            EXPECT_TRUE(l->tokens[i].flags & MXF_OWNED);
        }
        mx_list_free(l);
    }
}

namespace {
int s_statements = 0;
// A parser stand-in: takes terminals up to and including ';'.
int take_statement() {
    ++s_statements;
    for (int i = 0; i < 100; ++i) {
        ExprNode n{};
        std::uint16_t status = 0;
        std::int32_t pos[2];
        int t = mx_next_grammar_token(&n, &status, pos);
        if (t == LR_SEMI_COL || t == LR_STOP) break;
    }
    return 1;
}
}  // namespace

TEST_F(MxExpand, DrainFeedsTheRestOfAnExpansionStatementByStatement) {
    mxt_set_source({"#define STMTS a; b; c;", "STMTS d;"});
    ExprNode n{};
    std::uint16_t status = 0;
    std::int32_t pos[2];
    EXPECT_EQ(mx_next_grammar_token(&n, &status, pos), LR_IDFR);  // "a" starts the feeding
    EXPECT_EQ(g_expansion_feeding, 1);
    s_statements = 0;
    mx_feed_hooks().parse_next_statement = take_statement;
    mx_drain_pending_expansion();
    mx_feed_hooks() = MxFeedHooks{};
    EXPECT_EQ(s_statements, 3);
    EXPECT_EQ(g_expansion_feeding, 0);
    EXPECT_EQ(g_pending_expansion, nullptr);
    EXPECT_EQ(mxt_feed_all(), "d ;");
}

namespace {
int index_of(const char* text, int from = 0) {
    for (int i = from; i < g_parser_token_count; ++i)
        if (mxt_narrow(ptkn_at(i)->text) == text) return i;
    return -1;
}
}  // namespace

TEST_F(MxExpand, ReplayGivesExpansionsInPlaceOfTheirCalls) {
    mxt_set_source({"#define F(x) x+1", "#define E", "a F(2) E b;"});
    EXPECT_EQ(mxt_feed_all(), "a 2 + 1 b ;");
    int a = index_of("a");
    ASSERT_GE(a, 0);
    g_mx_replay = {1, a, 0};
    std::string got;
    std::vector<std::pair<int, int>> positions;
    for (int n = 0; n < 20; ++n) {
        ExprNode node{};
        std::uint16_t status = 0;
        std::int32_t pos[2];
        int t = mx_next_grammar_token(&node, &status, pos);
        if (t == LR_STOP) break;
        got += (got.empty() ? "" : " ") + mxt_narrow(node.left.text);
        positions.push_back({pos[0], pos[1]});
    }
    EXPECT_EQ(got, "a 2 + 1 b ;");
    EXPECT_EQ(g_mx_replay.active, 0);
    int f = index_of("F", a);
    ASSERT_EQ(positions.size(), 6u);
    EXPECT_EQ(positions[0], (std::pair<int, int>{a, -1}));
    EXPECT_EQ(positions[1].first, f);  // an expansion token names its call
    EXPECT_EQ(positions[1].second, 1);
}

TEST_F(MxExpand, ReplayWindowDeliversTheReadTokensThenTheCaret) {
    mxt_set_source({"#define F(x) x+1", "a F(2) ;"});
    EXPECT_EQ(mxt_feed_all(), "a 2 + 1 ;");
    extern std::int32_t g_construction_mode;
    int a = index_of("a");
    g_construction_mode = 0x1;
    mx_open_replay_window(a);
    std::string got;
    int last = 0;
    for (int n = 0; n < 30; ++n) {
        ExprNode node{};
        std::uint16_t status = 0;
        std::int32_t pos[2];
        last = mx_next_grammar_token(&node, &status, pos);
        if (last == LR_AT_CURSOR || last == LR_STOP) break;
        got += (got.empty() ? "" : " ") + mxt_narrow(node.left.text);
    }
    EXPECT_EQ(last, LR_AT_CURSOR);
    EXPECT_EQ(got.substr(0, 9), "a F ( 2 )");
    EXPECT_NE(g_construction_mode & 0x2, 0);
    EXPECT_EQ(g_construction_mode & MX_CM_WINDOW, 0);
    g_construction_mode = 0;
}

TEST_F(MxExpand, PartialParseDropsAnOpenCallAndStopsAtTheCaret) {
    extern std::int32_t g_construction_mode;
    extern std::int32_t g_par_caret_line;
    extern std::int32_t g_par_caret_column;
    // An open call at the end of the edited text: no error, the name stays.
    g_construction_mode = 0x1;
    g_par_caret_line = 1000;
    g_par_caret_column = 0;
    mxt_set_source({"#define F(a,b) a", "x F(1"});
    EXPECT_EQ(mxt_feed_all(), "x F");
    EXPECT_FALSE(mxt_error()) << mxt_top_error();
    // The caret inside a call's argument list: the call's tokens reach the
    // grammar unexpanded, then the caret.
    mxt_teardown();
    mxt_setup();
    g_construction_mode = 0x1;
    g_par_caret_line = 1;
    g_par_caret_column = 7;
    std::vector<int> terms;
    mxt_set_source({"#define F(a,b) a", "x F(1, 2) ;"});
    std::string got = mxt_feed_all(&terms);
    EXPECT_EQ(got.substr(0, 9), "x F ( 1 ,") << got;
    EXPECT_FALSE(mxt_error()) << mxt_top_error();
    g_construction_mode = 0;
}

TEST_F(MxExpand, DirectiveLinesCanBeLeftToTheParser) {
    g_mx_feed_handles_directives = 0;
    mxt_set_source({"#define A 7", "A;"});
    ExprNode n{};
    std::uint16_t status = 0;
    std::int32_t pos[2];
    EXPECT_EQ(mx_next_grammar_token(&n, &status, pos), LR_POUND_SGN);
    EXPECT_EQ(status & 1, 1);
    EXPECT_EQ(ppd_handle_directive(), 1);  // the parser's part
    g_mx_feed_handles_directives = 1;
    EXPECT_EQ(mxt_feed_all(), "7 ;");
}

namespace {

std::vector<std::string> g_asked;
TokenRecord* counting_find(const WCHAR* name, FileRecord** file) {
    g_asked.push_back(mxt_narrow(name));
    return tkn_find_definition_standin(name, file);
}

}  // namespace

// A call read from the source asks for its name once: the detection's answer
// serves the expansion. The names of the #define bodies are asked on the
// directive lines; names met in an expansion once per expansion.
TEST_F(MxExpand, ACallFromTheSourceAsksForItsNameOnce) {
    struct Case {
        std::vector<std::string> lines;
        const char* expected;
        std::vector<std::string> asked;
    } cases[] = {
        {{"#define A B", "#define B 1", "A ;"}, "1 ;", {"B", "A", "B"}},
        {{"#define F(x) G(x)", "#define G(y) [y]", "F(F(2))"}, "[ [ 2 ] ]", {"G", "x", "y", "F", "G"}},
        {{"#define F(x) x", "F + 1"}, "F + 1", {"x", "F"}},  // no call
        {{"#define A A", "A"}, "A", {"A", "A"}},
    };
    for (const auto& c : cases) {
        g_asked.clear();
        mx_hooks().find_definition = counting_find;
        std::string got = mxt_run(c.lines);
        EXPECT_FALSE(mxt_error()) << c.lines.back();
        EXPECT_EQ(got, c.expected) << c.lines.back();
        std::vector<std::string> names;
        for (const std::string& n : g_asked)
            if (n != "+" && n != ";") names.push_back(n);
        EXPECT_EQ(names, c.asked) << c.lines.back();
        mx_hooks().find_definition = nullptr;
        mxt_teardown();
        mxt_setup();
    }
}
