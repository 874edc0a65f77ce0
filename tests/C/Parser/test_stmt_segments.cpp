// Committed (line, line kind) sequences and form codes for small inputs, as a
// recording line-table consumer sees them.
#include <algorithm>

#include "par_test_harness.h"
#include "lex_errors.h"
#include "plb_line_buffer.h"

using Seq = std::vector<std::string>;

class SegmentTest : public ParserTest {};

TEST_F(SegmentTest, HeadsAndSimpleStatements) {
    struct Case {
        const char* text;
        Seq expected;
    };
    const Case cases[] = {
        {"if (a)\n  b = 1;", {"0:IF_STMT", "1:ASGN_STMT"}},
        {"while (x) x--;", {"0:WHILE_STMT", "0:EXPR_STMT"}},
        {"switch (x) {\ndefault :\n  break;\n}",
         {"0:SWITCH_STMT", "0:L_BRACE_UNMATCHED", "1:DEFLBL_STMT", "2:BRK_STMT", "3:R_BRACE_UNMATCHED"}},
        {"case 1 :\nlabel :\n  goto label;",
         {"0:CASE_STMT", "1:LABEL_STMT", "2:GOTO_STMT"}},
        {"do\n  x++;\nwhile (x);", {"0:DO_HDR", "1:EXPR_STMT", "2:WHILE_OF_DO_WHILE"}},
        {"if (a) x = 1; else y = 2;",
         {"0:IF_STMT", "0:ASGN_STMT", "0:ELSE_STMT", "0:ASGN_STMT"}},
        {"\n/* comment */\n\nx = 1;", {"0:BLANK", "1:BLANK", "2:BLANK", "3:ASGN_STMT"}},
        {"/* two\n   lines */\nreturn;\n\n", {"0:BLANK", "1:BLANK", "2:RETURN_STMT", "3:BLANK", "4:BLANK"}},
    };
    for (const Case& c : cases) {
        ParseRun run(c.text);
        EXPECT_TRUE(run.finished) << c.text;
        EXPECT_EQ(run.stalls, 0) << c.text;
        EXPECT_EQ(run.summary(), c.expected) << c.text;
    }
}

TEST_F(SegmentTest, ForHeadsCarryTheirForm) {
    struct Case {
        const char* text;
        int form;
    };
    const Case cases[] = {
        {"for (;;) ;", 18},          {"for (i = 0; i < n; i++) f();", 11}, {"for (; i < n;) f();", 16},
        {"for (i = 0;;) f();", 14},  {"for (;; i++) f();", 17},            {"for (i = 0; i < n;) f();", 12},
        {"for (i = 0;; i++) f();", 13}, {"for (; i < n; i++) f();", 15},
    };
    for (const Case& c : cases) {
        ParseRun run(c.text);
        ASSERT_GE(run.commits.size(), 2u) << c.text;
        EXPECT_EQ(run.commits[0].kind, LT_FOR_STMT) << c.text;
        EXPECT_EQ(run.commits[0].for_form, c.form) << c.text;
        EXPECT_NE(run.commits[1].kind, LT_SI_STMT) << c.text;
    }
}

TEST_F(SegmentTest, FunctionHeadAndItsBrace) {
    ParseRun run("int f(void) {\n  return 0;\n}");
    EXPECT_EQ(run.summary(), (Seq{"0:FUN_DEFN_HDR", "0:L_BRACE_UNMATCHED", "1:RETURN_STMT", "2:R_BRACE_UNMATCHED"}));
    EXPECT_EQ(run.commits[0].fun_form, 4);
    EXPECT_EQ(run.commits[0].text, "int f ( void )");
    EXPECT_EQ(run.commits[1].text, "{");

    // Without specifiers the head is form 8; with static and a pointer result it is still a definition.
    ParseRun bare("main() {\n}");
    EXPECT_EQ(bare.summary(), (Seq{"0:FUN_DEFN_HDR", "0:L_BRACE_UNMATCHED", "1:R_BRACE_UNMATCHED"}));
    EXPECT_EQ(bare.commits[0].fun_form, 8);
    ParseRun ptr("static char *name(int a, long b) {\n}");
    EXPECT_EQ(ptr.commits[0].kind, LT_FUN_DEFN_HDR);
    EXPECT_EQ(ptr.commits[0].fun_form, 4);

    // A typedef or a pointer to a function is no function head.
    ParseRun td("typedef int (*fp)(void);");
    EXPECT_EQ(td.summary(), (Seq{"0:DECL"}));
}

TEST_F(SegmentTest, OldStyleHeadWithParameterDeclarations) {
    ParseRun run("int f(a, b)\nint a;\nlong b;\n{\n}");
    ASSERT_GE(run.commits.size(), 1u);
    EXPECT_EQ(run.commits[0].kind, LT_OFH);
    EXPECT_EQ(run.commits[0].fun_form, 2);
    EXPECT_EQ(run.commits[0].text, "int f ( a , b )");
    EXPECT_EQ(run.summary(), (Seq{"0:OFH", "1:DECL", "2:DECL", "3:L_BRACE_UNMATCHED", "4:R_BRACE_UNMATCHED"}));
}

TEST_F(SegmentTest, StructAndEnumListHeaders) {
    ParseRun run("static struct tag {\n  int a;\n  char *b;\n} s;");
    EXPECT_EQ(run.summary(), (Seq{"0:STRUCT_DCLN_LST_HDR", "0:L_BRACE_UNMATCHED", "1:STRUCT_DCLN", "2:STRUCT_DCLN",
                                  "3:R_BRACE_UNMATCHED", "3:STRUCT_DCLN_LST_TRLR"}));
    EXPECT_EQ(run.commits[0].struct_kind, 7);
    EXPECT_EQ(run.commits[0].text, "static struct tag");
    EXPECT_EQ(run.commits.back().text, "s ;");

    ParseRun anon("struct {\n  int a;\n};");
    ASSERT_FALSE(anon.commits.empty());
    EXPECT_EQ(anon.commits[0].kind, LT_STRUCT_DCLN_LST_HDR);
    EXPECT_EQ(anon.commits[0].struct_kind, 8);
    EXPECT_EQ(anon.commits.back().kind, LT_STRUCT_DCLN_LST_TRLR);

    ParseRun en("enum color {\n  RED, GREEN\n};");
    EXPECT_EQ(en.summary(), (Seq{"0:ENUM_LST_HDR", "0:L_BRACE_UNMATCHED", "1:ENUM_LST", "2:R_BRACE_UNMATCHED",
                                 "2:ENUM_LST_TRLR"}));
    EXPECT_EQ(en.commits[0].enum_kind, 10);
    EXPECT_EQ(en.commits[2].text, "RED , GREEN");

    // Something other than qualifiers before the keyword: no header.
    ParseRun expr("x = (struct tag {");
    for (const Commit& c : expr.commits) EXPECT_NE(c.kind, LT_STRUCT_DCLN_LST_HDR);
}

// Heads whose deciding symbols sit at unusual stack heights: a trailing comma
// of an enumeration, qualifiers before a list keyword, a label inside an
// expression-heavy block and nested loop heads.
TEST_F(SegmentTest, HeadsAtTheEdgesOfTheirRows) {
    struct Case {
        const char* text;
        Seq expected;
    };
    const Case cases[] = {
        {"enum {\n  A, B,\n};", {"0:ENUM_LST_HDR", "0:L_BRACE_UNMATCHED", "1:ENUM_LST", "2:R_BRACE_UNMATCHED",
                                  "2:ENUM_LST_TRLR"}},
        {"const volatile struct {\n  int a;\n} v;", {"0:STRUCT_DCLN_LST_HDR", "0:L_BRACE_UNMATCHED", "1:STRUCT_DCLN",
                                                     "2:R_BRACE_UNMATCHED", "2:STRUCT_DCLN_LST_TRLR"}},
        {"{\n  f(g(a, (b)), c);\n  out :\n  x = (y);\n}", {"0:L_BRACE_UNMATCHED", "1:EXPR_STMT", "2:LABEL_STMT",
                                                      "3:ASGN_STMT", "4:R_BRACE_UNMATCHED"}},
        {"while (f(a))\n  for (;;)\n    if ((x))\n      ;",
         {"0:WHILE_STMT", "1:FOR_STMT", "2:IF_STMT", "3:NULL_EXPR_STMT"}},
    };
    for (const Case& c : cases) {
        ParseRun run(c.text);
        EXPECT_TRUE(run.finished) << c.text;
        EXPECT_EQ(run.summary(), c.expected) << c.text;
    }
}

TEST_F(SegmentTest, InvalidSentenceBeforeAnIf) {
    ParseRun run("FOO(x) if (y) z();");
    EXPECT_EQ(run.summary(), (Seq{"0:SI_STMT", "0:IF_STMT", "0:EXPR_STMT"}));
    EXPECT_EQ(run.commits[0].text, "FOO ( x )");
    EXPECT_EQ(run.commits[1].text, "if ( y )");
    EXPECT_EQ(run.commits[2].text, "z ( ) ;");
}

TEST_F(SegmentTest, UnparseableTextAtTheEndIsOneSentence) {
    ParseRun run("x = 1;\nfoo bar baz");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.summary(), (Seq{"0:ASGN_STMT", "1:SI_STMT"}));
    EXPECT_EQ(run.commits[1].text, "foo bar baz");
}

TEST_F(SegmentTest, MacroExpandingToABrace) {
    ParseRun run("void f(void)\nBEGIN_BLOCK\n  x = 1;\n}", true);
    EXPECT_EQ(run.summary(), (Seq{"0:FUN_DEFN_HDR", "1:L_BRACE_UNMATCHED", "2:ASGN_STMT", "3:R_BRACE_UNMATCHED"}));
    for (const Commit& c : run.commits) EXPECT_NE(c.kind, LT_SI_STMT);
}

TEST_F(SegmentTest, ExpansionRunWithABraceIsSplit) {
    // A run taken as invalid sentences: the brace is committed on its own
    // with the call's tokens and no empty sentence is made.
    ParseRun none("");
    none.commits.clear();
    lex_reset_tokens();
    auto add = [](const char16_t* text, int code, std::uint16_t marker, std::uint32_t flags) {
        ParserToken* t = ptkn_take_record(LEX_ERR_TOKEN_ARRAY_GROW);
        ASSERT_NE(t, nullptr);
        int len = 0;
        while (text[len]) ++len;
        t->text = ptkn_pool_copy(text, len);
        t->code = static_cast<std::uint16_t>(code);
        t->marker = marker;
        t->flags = flags;
        t->line = t->end_line = 0;
        t->column = 0;
        t->end_column = len - 1;
    };
    add(u"BEGIN_BLOCK", IDFR, 254, PTKN_HIDDEN);
    add(u"{", L_BRACE, 253, 0);
    stc_hooks().line_table_append = [](int kind, int) {
        static_cast<void>(kind);
        return 0;
    };
    stc_log_clear();
    ASSERT_EQ(gram_commit_expansion_run(0, 0), 0);
    ASSERT_EQ(stc_log().size(), 1u);
    EXPECT_EQ(stc_log()[0].kind, LT_L_BRACE_UNMATCHED);
    EXPECT_EQ(g_stmt_first_token, 0);
    EXPECT_EQ(g_stmt_last_token, 1);

    // A run 'x = 1; }' gives the sentence and then the brace.
    lex_reset_tokens();
    stc_log_clear();
    add(u"END", IDFR, 254, PTKN_HIDDEN);
    add(u"x", IDFR, 1, 0);
    add(u"=", EQLS, 16, 0);
    add(u"1", INT_CONST, 16, 0);
    add(u";", SEMI_COL, 16, 0);
    add(u"}", R_BRACE, 253, 0);
    ASSERT_EQ(gram_commit_expansion_run(0, 0), 0);
    ASSERT_EQ(stc_log().size(), 2u);
    EXPECT_EQ(stc_log()[0].kind, LT_SI_STMT);
    EXPECT_EQ(stc_log()[1].kind, LT_R_BRACE_UNMATCHED);
    stc_hooks() = StcHooks{};
}

TEST_F(SegmentTest, DirectiveLinesAndTwoLineDefine) {
    ParseRun run("#define MAX(a, b) \\\n  ((a) > (b))\nint x;\n#if 0\n#endif");
    EXPECT_EQ(run.summary(), (Seq{"0:DEF_2", "2:DECL", "3:CC_IF", "4:CC_ENDIF"}));
    EXPECT_EQ(run.commits[0].end_line, 1);
    EXPECT_TRUE(run.uncovered_lines().empty());
}

TEST_F(SegmentTest, StartStatesFollowTheRecordedStatements) {
    // Inside a function body statements start from the statement state
    // after a statement, and member lines of a struct from the member state.
    ParseRun run("void f(void) {\n  int a;\n  a = 1;\n  if (a) {\n    a++;\n  }\n}\nstruct s {\n  int m;\n} v;");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.stalls, 0);
    for (const Commit& c : run.commits) EXPECT_NE(c.kind, LT_SI_STMT) << c.line;
    EXPECT_TRUE(run.uncovered_lines().empty());
}

// A directive line between two statements says nothing of the context: the
// member after it is a member, the while after it still closes the do.
TEST_F(SegmentTest, DirectiveLinesDoNotChangeTheNextStatementsStartState) {
    struct Case {
        const char* directive;
        Seq summary;
    };
    const Case cases[] = {
        {"#define W 3", {"2:DEF_1"}},
        {"#define F(x) \\\n  (x)", {"2:DEF_2"}},
        {"#include \"m.h\"", {"2:INCLDD_FILE1"}},
        {"#undef W", {"2:CC_UNDEF"}},
        {"#pragma pack", {"2:PRAGMA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        std::string d = c.directive;
        int extra = static_cast<int>(std::count(d.begin(), d.end(), '\n'));
        ParseRun run("struct s {\n  int n;\n" + d + "\n  int m;\n} v;");
        Seq want{"0:STRUCT_DCLN_LST_HDR", "0:L_BRACE_UNMATCHED", "1:STRUCT_DCLN"};
        want.insert(want.end(), c.summary.begin(), c.summary.end());
        want.push_back(std::to_string(3 + extra) + ":STRUCT_DCLN");
        want.push_back(std::to_string(4 + extra) + ":R_BRACE_UNMATCHED");
        want.push_back(std::to_string(4 + extra) + ":STRUCT_DCLN_LST_TRLR");
        EXPECT_EQ(run.summary(), want);

        ParseRun loop("void f(int a) {\n  do {\n    a--;\n  }\n" + d + "\n  while (a);\n}");
        bool closes = false;
        for (const Commit& k : loop.commits) closes |= k.kind == LT_WHILE_OF_DO_WHILE;
        EXPECT_TRUE(closes);
        EXPECT_TRUE(loop.uncovered_lines().empty());
    }
}

// After the trailer of a list at block or file level the next line is no
// member, whatever brace encloses the list: a function body, or the open
// brace of an extern "C" block.
TEST_F(SegmentTest, LineAfterAListTrailerOutsideAStructIsNoMember) {
    ParseRun local("void f(void) {\n  struct s {\n    int a;\n  };\n  int x;\n  x = 1;\n}");
    EXPECT_EQ(local.summary(), (Seq{"0:FUN_DEFN_HDR", "0:L_BRACE_UNMATCHED", "1:STRUCT_DCLN_LST_HDR",
                                    "1:L_BRACE_UNMATCHED", "2:STRUCT_DCLN", "3:R_BRACE_UNMATCHED",
                                    "3:STRUCT_DCLN_LST_TRLR", "4:DECL", "5:ASGN_STMT", "6:R_BRACE_UNMATCHED"}));

    ParseRun block("extern \"C\" {\nenum e {\n  A\n};\n#define X 1\nint f(void);\nint g(void);");
    Seq all = block.summary();
    ASSERT_GE(all.size(), 3u);
    Seq tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (Seq{"4:DEF_1", "5:DECL", "6:DECL"}));
}

// The statement log notes a list header with the kind the line table
// recorded: after the trailer of a list nested in a member list the next line
// is a member of the outer list, and the outer trailer ends the outer list.
// Without a line table (a parse with no append) the parser's own member-list
// state gives the nested header its kind (27) all the same.
TEST_F(SegmentTest, MembersFollowTheTrailerOfANestedList) {
    static int headers = 0;
    const char* text = "struct a {\n  struct b {\n    int x;\n  } inner;\n  int y;\n};\nint z;";
    for (bool recorded : {true, false}) {
        SCOPED_TRACE(recorded);
        headers = 0;
        ParseRun run(text, false, false);
        // Every header but the first is nested.
        if (recorded)
            stc_hooks().recorded_kind = [](int kind) { return headers++ == 0 ? kind : LT_STRUCT_DCLN_LST_HDR_IS; };
        run.run();
        Seq all = run.summary();
        ASSERT_EQ(all.size(), 11u);
        EXPECT_EQ(all[7], "4:STRUCT_DCLN");
        EXPECT_EQ(Seq(all.begin() + 8, all.end()), (Seq{"5:R_BRACE_UNMATCHED", "5:STRUCT_DCLN_LST_TRLR", "6:DECL"}));
    }
    // The log's header kinds without a line table: a union, a struct and an
    // enum nested in member lists, the outer struct and a struct in a
    // function body are not.
    ParseRun nested("struct a {\n  union u {\n    struct b { int x; } s;\n    int y;\n  } v;\n"
                    "  enum e { A, B } k;\n  int z;\n};\nvoid f(void) { struct c { int w; } q; }");
    std::vector<std::pair<int, int>> headers_logged;  // line, kind
    for (const StcLogEntry& e : stc_log())
        if (e.kind >= LT_STRUCT_DCLN_LST_HDR && e.kind <= LT_ENUM_LST_HDR_IS && e.kind != LT_STRUCT_DCLN &&
            e.kind != LT_STRUCT_DCLN_LST_TRLR && e.kind != LT_ENUM_LST && e.kind != LT_ENUM_LST_TRLR)
            headers_logged.push_back({e.line, e.kind});
    EXPECT_EQ(headers_logged, (std::vector<std::pair<int, int>>{{0, LT_STRUCT_DCLN_LST_HDR},
                                                                {1, LT_STRUCT_DCLN_LST_HDR_IS},
                                                                {2, LT_STRUCT_DCLN_LST_HDR_IS},
                                                                {5, LT_ENUM_LST_HDR_IS},
                                                                {8, LT_STRUCT_DCLN_LST_HDR}}));
    Seq all = nested.summary();
    EXPECT_NE(std::find(all.begin(), all.end(), "6:STRUCT_DCLN"), all.end());
}

TEST_F(SegmentTest, MultiLineSentenceWholeOrCutAfterFiveLines) {
    const char* text = "x = (a +\n b +\n c +\n d +\n e +\n f +\n g +\n h) j;";
    ParseRun whole(text);
    ASSERT_FALSE(whole.commits.empty());
    EXPECT_EQ(whole.commits[0].kind, LT_SI_STMT);
    EXPECT_EQ(whole.commits[0].line, 0);
    EXPECT_EQ(whole.commits[0].end_line, 7);  // the whole range is one sentence
    EXPECT_TRUE(whole.uncovered_lines().empty());

    ParseRun cut(text, false, false);
    inv_hooks().file_line_allowance = [] { return 1; };
    cut.run();
    inv_hooks() = InvHooks{};
    ASSERT_FALSE(cut.commits.empty());
    EXPECT_EQ(cut.commits[0].kind, LT_SI_STMT);
    EXPECT_EQ(cut.commits[0].end_line, 5);  // cut before the first token past five lines
    EXPECT_TRUE(cut.finished);
    EXPECT_TRUE(cut.uncovered_lines().empty());
}

TEST_F(SegmentTest, ListHeaderLineTexts) {
    EXPECT_EQ(par_header_text(1u << 5, 28, u"Point"), u"const struct Point");
    EXPECT_EQ(par_header_text((1u << 2) | (1u << 6), 29, u"U"), u"static volatile union U");
    EXPECT_EQ(par_header_text(0, 30, u"E"), u"enum E");

    // The line table's tag gives the trailer's header line; without one the
    // push fails with its own error and leaves the source alone.
    ParseRun run("struct Point {\n  int x;\n} p;", false, false);
    sst_hooks().enclosing_tag = [](int, std::uint32_t* flags, int* kind, std::u16string* name) {
        *flags = 1u << 5;
        *kind = 28;
        *name = u"Point";
        return 1;
    };
    run.run();
    EXPECT_EQ(g_header_text, u"const struct Point");
    EXPECT_EQ(run.commits.back().kind, LT_STRUCT_DCLN_LST_TRLR);
    EXPECT_EQ(run.commits.back().text, "p ;");
    sst_hooks().enclosing_tag = [](int, std::uint32_t*, int*, std::u16string*) { return 0; };
    const ParLineSource before = g_token_source[0];
    EXPECT_EQ(par_push_list_header_line(LT_STRUCT_DCLN_LST_HDR, 0), 0);
    EXPECT_EQ(err_top_id(), SST_ERR_NO_TAG);
    EXPECT_EQ(g_token_source[0].lines, before.lines);
    err_reset();
    // A hook that knows no tag here leaves the generic text, without an error.
    sst_hooks().enclosing_tag = [](int, std::uint32_t*, int*, std::u16string*) { return -1; };
    g_parse_options = 0;
    EXPECT_EQ(par_push_list_header_line(LT_ENUM_LST_HDR, 0), 1);
    EXPECT_EQ(g_header_text, u"enum rts_etag");
    EXPECT_FALSE(err_raised());
    g_token_source[0] = before;
    // Copied definition lines use the generic text.
    g_macro_lines_active = 1;
    EXPECT_EQ(par_push_list_header_line(LT_STRUCT_DCLN_LST_HDR, 0), 1);
    EXPECT_EQ(g_header_text, u"struct rts_stag");
    g_macro_lines_active = 0;
    g_parse_options = 0;
    sst_hooks() = SstHooks{};
}

TEST_F(SegmentTest, OldStyleHeadWithoutBodyStopsWithRecoverableError) {
    ParseRun run("f(a, b)\n{", false, false);
    sth_hooks().next_statement_kind = [] { return static_cast<int>(LT_FUN_DEFN_HDR); };
    EXPECT_EQ(run.parse_one(GRAM_SLOT_DECLARATION), -1);
    EXPECT_EQ(par_error_is_recoverable(), 1);
    EXPECT_TRUE(run.commits.empty());
    err_reset();
    sth_hooks() = SthHooks{};
    ParseRun ok("f(a, b)\n{");
    ASSERT_FALSE(ok.commits.empty());
    EXPECT_EQ(ok.commits[0].kind, LT_OFH);
    EXPECT_EQ(ok.commits[0].fun_form, 8);
}
