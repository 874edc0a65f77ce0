// Directive analysis: the kind of each directive line, the form checks, the
// header names, the macro-expanded lines, the small predicates.
#include <gtest/gtest.h>

#include <string>

#include "db_enums.h"
#include "dir_analyse.h"
#include "mx_parse_words.h"
#include "test_mx_support.h"

namespace {

class DirAnalyse : public ::testing::Test {
protected:
    void SetUp() override { mxt_setup(); }
    void TearDown() override { mxt_teardown(); }
};

struct DirCase {
    const char* line;
    int kind;
    int line_kind;          // handed on; 0 when none
    const char* header;     // expected header name, or null
};

}  // namespace

TEST_F(DirAnalyse, KindsAndForms) {
    mxt_run({"#define HDR \"b.h\"", "#define EMPTY", "#define L 10", "#define X 1", "#define F(a) a", "#define SYS <sys/b.h>"});
    ASSERT_FALSE(mxt_error());
    std::string params50 = "#define f(";
    for (int i = 0; i < 50; ++i) params50 += (i ? ",p" : "p") + std::to_string(i);
    params50 += ") 0";
    std::string params49 = "#define f(";
    for (int i = 0; i < 49; ++i) params49 += (i ? ",p" : "p") + std::to_string(i);
    params49 += ") 0";
    std::string long_name(300, 'x');
    const DirCase cases[] = {
        {"#", DIR_NULL, LT_NULL_PPD, nullptr},
        {"#else", DIR_ELSE, LT_CC_ELSE, nullptr},
        {"#else x", DIR_INVALID, 0, nullptr},
        {"#endif x y", DIR_ENDIF, LT_CC_ENDIF, nullptr},
        {"#ifdef", DIR_INVALID, 0, nullptr},
        {"#ifdef a b", DIR_INVALID, 0, nullptr},
        {"#ifdef a", DIR_IFDEF, LT_CC_IFDEF, nullptr},
        {"#ifndef a", DIR_IFNDEF, LT_CC_IFNDEF, nullptr},
        {"#undef a", DIR_UNDEF, LT_CC_UNDEF, nullptr},
        {"#define", DIR_INVALID, 0, nullptr},
        {"#define 12 x", DIR_INVALID, 0, nullptr},
        {"#define f(a,b) a", DIR_DEFINE, LT_DEF_2, nullptr},
        {"#define g(a,...) a", DIR_DEFINE, LT_DEF_2, nullptr},
        {"#define h() 1", DIR_DEFINE, LT_DEF_2, nullptr},
        {"#define k(a,) a", DIR_INVALID, 0, nullptr},
        {"#define k(,a) a", DIR_INVALID, 0, nullptr},
        {"#define k(a", DIR_INVALID, 0, nullptr},
        {params50.c_str(), DIR_INVALID, 0, nullptr},
        {params49.c_str(), DIR_DEFINE, LT_DEF_2, nullptr},
        {"#define m (a) a", DIR_DEFINE, LT_DEF_1, nullptr},
        {"#define n(int) int", DIR_DEFINE, LT_DEF_2, nullptr},
        {"#define char short", DIR_DEFINE, LT_DEF_1, nullptr},
        {"#include \"a.h\"", DIR_INCLUDE_QUOTED, LT_INCLDD_FILE1, "a.h"},
        {"#include \"a.h   \"", DIR_INCLUDE_QUOTED, LT_INCLDD_FILE1, "a.h"},
        {"#include \"a.h\" x", DIR_INVALID, 0, nullptr},
        {"#include <sys/a.h>", DIR_INCLUDE_ANGLED, LT_INCLDD_FILE2, "sys/a.h"},
        {"#include <sys/a.h  >", DIR_INCLUDE_ANGLED, LT_INCLDD_FILE2, "sys/a.h"},
        {"#include HDR", DIR_INCLUDE_QUOTED, LT_INCLDD_FILE1, "b.h"},
        {"#include SYS", DIR_INCLUDE_ANGLED, LT_INCLDD_FILE2, "sys/b.h"},
        {"#include X", DIR_INVALID, 0, nullptr},
        {"#include \"a|b.h\"", DIR_INVALID, 0, nullptr},
        {"#if", DIR_INVALID, 0, nullptr},
        {"#if EMPTY", DIR_INVALID, 0, nullptr},
        {"#if X", DIR_IF, LT_CC_IF, nullptr},
        {"#if F(1", DIR_INVALID, 0, nullptr},
        {"#define D F(", DIR_DEFINE, LT_DEF_1, nullptr},
        {"#elif X > 1", DIR_ELIF, LT_CC_ELIF, nullptr},
        {"#line 10", DIR_LINE, LT_LINE_1, nullptr},
        {"#line 10 \"x.c\"", DIR_LINE, LT_LINE_2, "x.c"},
        {"#line L", DIR_LINE, LT_LINE_1, nullptr},
        {"#line Y", DIR_INVALID, 0, nullptr},
        {"#line 10 x", DIR_INVALID, 0, nullptr},
        {"#pragma pack(1)", DIR_PRAGMA, LT_PRAGMA, nullptr},
        {"#error stop here", DIR_ERROR, LT_ERROR, nullptr},
        {"#warning careful", DIR_ERROR, LT_ERROR, nullptr},
        {"#include_next <x.h>", DIR_ERROR, LT_ERROR, nullptr},
        {"#asm", DIR_ERROR, LT_ERROR, nullptr},
        {"#foo", DIR_INVALID, 0, nullptr},
    };
    for (const auto& c : cases) {
        g_parse_options = 0;
        int kind = mxt_analyse(c.line);
        EXPECT_EQ(kind, c.kind) << c.line;
        if (c.line_kind) {
            EXPECT_EQ(g_ppd_line_kind, c.line_kind) << c.line;
        }
        if (c.header) {
            EXPECT_EQ(mxt_narrow(g_ppd_header_name), c.header) << c.line;
        }
        EXPECT_FALSE(mxt_error()) << c.line << " error " << mxt_top_error();
        mxt_clear_error();
    }
    // A bad file name is flagged for the include build.
    g_parse_options = 0;
    EXPECT_EQ(mxt_analyse("#include \"a.h\" x"), DIR_INVALID);
    EXPECT_NE(g_parse_options & DIR_PO_BAD_FILE_NAME, 0u);
    // Names are cut to 256 characters.
    EXPECT_EQ(mxt_analyse("#include \"" + long_name + "\""), DIR_INCLUDE_QUOTED);
    EXPECT_EQ(std::string(mxt_narrow(g_ppd_header_name)).size(), 256u);
}

TEST_F(DirAnalyse, ConditionAndBodyResults) {
    mxt_run({"#define X 3"});
    EXPECT_EQ(mxt_analyse("#if X > 2"), DIR_IF);
    EXPECT_EQ(g_ppd_condition_evaluated, 1);
    EXPECT_EQ(g_ppd_condition_true, 1);
    EXPECT_EQ(mxt_analyse("#elif defined(Y)"), DIR_ELIF);
    EXPECT_EQ(g_ppd_condition_evaluated, 1);
    EXPECT_EQ(g_ppd_condition_true, 0);
    EXPECT_EQ(mxt_analyse("#define K (X * 2 + 1)"), DIR_DEFINE);
    EXPECT_EQ(g_ppd_body_constant, 1);
    EXPECT_EQ(g_ppd_body_value, 7);
    EXPECT_EQ(mxt_analyse("#define W foo + 1"), DIR_DEFINE);
    EXPECT_EQ(g_ppd_body_constant, 0);
}

TEST_F(DirAnalyse, AsmMarkersAndPredicates) {
    EXPECT_EQ(mxt_analyse("#asm"), DIR_ERROR);
    EXPECT_EQ(ppd_is_asm_start(LT_ERROR), 1);
    EXPECT_EQ(ppd_asm_line_flags(LT_ERROR), 0x4000);
    EXPECT_EQ(mxt_analyse("#endasm"), DIR_ERROR);
    EXPECT_EQ(ppd_asm_line_flags(LT_ERROR), 0x8000);
    EXPECT_EQ(mxt_analyse("#pragma asm"), DIR_PRAGMA);
    EXPECT_EQ(ppd_is_asm_start(LT_PRAGMA), 1);
    EXPECT_EQ(ppd_is_asm_end(LT_PRAGMA), 0);
    EXPECT_EQ(ppd_asm_line_flags(LT_DEF_1), 0);

    EXPECT_EQ(ppd_is_extra_directive_word(u"unassert"), 1);
    EXPECT_EQ(ppd_is_extra_directive_word(u"define"), 0);
    const struct {
        const char16_t* name;
        int valid;
    } names[] = {{u"a.h", 1},   {u"", 0},          {u"dir/a.h", 1}, {u"dir\\sub\\a.h", 1}, {u"c:/x/y.h", 1},
                 {u"a//b.h", 1}, {u"a|b.h", 0},     {u"a?.h", 0},    {u"../a.h", 1},        {u"ab:c.h", 0}};
    for (const auto& n : names) EXPECT_EQ(ppd_is_header_name_valid(n.name), n.valid) << mxt_narrow(n.name);
    char16_t quoted[] = u"\"a.h  \"";
    ppd_trim_quoted_name(quoted);
    EXPECT_EQ(mxt_narrow(quoted), "\"a.h\"");
}

TEST_F(DirAnalyse, MarksForTheTokensPanel) {
    extern std::uint32_t g_construction_mode;
    g_construction_mode = 0x1;
    EXPECT_EQ(mxt_analyse("#define A (1)"), DIR_DEFINE);
    std::vector<int> codes;
    for (int i = 0; i < g_directive_mark_count; ++i) codes.push_back(g_directive_marks[i].code);
    EXPECT_EQ(codes, (std::vector<int>{POUND_SGN, CD_DEFINE, IDFR, 116, L_PAR, INT_CONST, R_PAR}));
    EXPECT_EQ(g_directive_marks[0].token, 0);
    EXPECT_EQ(mxt_analyse("#if defined(A)"), DIR_IF);
    codes.clear();
    for (int i = 0; i < g_directive_mark_count; ++i) codes.push_back(g_directive_marks[i].code);
    EXPECT_EQ(codes, (std::vector<int>{POUND_SGN, KY_IF, 117, L_PAR, IDFR, R_PAR}));
    g_construction_mode = 0;
    EXPECT_EQ(mxt_analyse("#define B 1"), DIR_DEFINE);
    EXPECT_EQ(g_directive_mark_count, 0);
}
