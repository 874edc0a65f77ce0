// Macros on the main road: a call that expands to several statements keeps
// every statement (and so the braces pair), and macros defined in the parsed
// file itself expand as those of its headers do.
#include <algorithm>

#include "dbb_fixture.h"
#include "lt_navigation.h"
#include "sst2_collect.h"

namespace {

// The line kinds of the statements on one line (0-based), in order.
std::vector<std::string> kinds_on(const DbdOutline* o, int line) {
    std::vector<std::string> out;
    for (const DbdStatement& s : o->statement_list)
        if (s.line == line) out.push_back(dbd_line_kind_name(s.kind));
    return out;
}

}  // namespace

// One call gives an opening brace, two declarations and the closing brace;
// the function after it is still a function at file scope.
TEST_F(DbBuildTest, CallOfSeveralStatementsKeepsThemAll) {
    std::string path = scratch("multi_stmt.c",
                               "#define SWAP(a, b) { int t_ = a; int u_ = b; a = u_; b = t_; }\n"
                               "void f(int x, int y) {\n"
                               "  SWAP(x, y);\n"
                               "  x = y;\n"
                               "}\n"
                               "int g(void) { return 1; }\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(kinds_on(o, 2), (std::vector<std::string>{"L_BRACE_UNMATCHED", "DECL", "DECL", "ASGN_STMT", "ASGN_STMT",
                                                        "R_BRACE_UNMATCHED", "NULL_EXPR_STMT"}));
    EXPECT_EQ(kinds_on(o, 3), std::vector<std::string>{"ASGN_STMT"});
    EXPECT_EQ(names(o, DBD_FUNCTION), (std::vector<std::string>{"f@2", "g@6"}));
    // The function's body closes on line 5: the braces pair.
    int depth = 0;
    for (const DbdStatement& s : o->statement_list) {
        depth += dbd_line_kind_name(s.kind) == "L_BRACE_UNMATCHED";
        depth -= dbd_line_kind_name(s.kind) == "R_BRACE_UNMATCHED";
        if (s.line == 4) EXPECT_EQ(depth, 0);
    }
}

// Two statements from one call, the second ending the expansion, and a call
// whose expansion ends inside a statement that the source completes.
TEST_F(DbBuildTest, ExpansionEndsInsideOrAtAStatement) {
    std::string path = scratch("multi_stmt2.c",
                               "#define TWO x = 1; y = 2\n"
                               "#define HALF x = 1; y =\n"
                               "void f(int x, int y) {\n"
                               "  TWO;\n"
                               "  HALF 3;\n"
                               "  x = y;\n"
                               "}\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    int assignments = 0;
    for (const DbdStatement& s : o->statement_list) {
        EXPECT_NE(dbd_line_kind_name(s.kind), "NULL_EXPR_STMT");
        EXPECT_NE(dbd_line_kind_name(s.kind), "EXPR_STMT");
        assignments += dbd_line_kind_name(s.kind) == "ASGN_STMT";
    }
    EXPECT_EQ(assignments, 5);
    EXPECT_EQ(kinds_on(o, 4), (std::vector<std::string>{"ASGN_STMT", "ASGN_STMT"}));
    EXPECT_EQ(kinds_on(o, 5), std::vector<std::string>{"ASGN_STMT"});
}

// Directive lines reach the line table through the append's hand-over and
// are counted once in the outline.
TEST_F(DbBuildTest, DirectiveLinesAreCommittedAndCountedOnce) {
    std::string path = scratch("directives.c",
                               "#define ONE 1\n"
                               "#define TWO(x) ((x) + 1)\n"
                               "#if ONE\n"
                               "int a;\n"
                               "#endif\n"
                               "#undef ONE\n");
    FileRecord* f = nullptr;
    const DbdOutline* o = open(path, &f);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->statements, static_cast<int>(o->statement_list.size()));
    std::vector<std::string> all;
    for (const DbdStatement& s : o->statement_list) all.push_back(std::to_string(s.line) + dbd_line_kind_name(s.kind));
    EXPECT_EQ(all, (std::vector<std::string>{"0DEF_1", "1DEF_2", "2CC_IF", "3DECL", "4CC_ENDIF", "5CC_UNDEF"}));
    EXPECT_EQ(names(o, DBD_MACRO), (std::vector<std::string>{"ONE@1", "TWO@2"}));
    db_set_current_file_index(db_file_index(f));
    for (int line : {0, 1, 2, 4, 5}) {
        int first = -1, last = -1;
        EXPECT_EQ(lt_statement_lines_at(line, &first, &last), 1) << line;
        EXPECT_EQ(first, line);
    }
}

// Macros defined in the parsed file expand from the line after their
// definition on, in function bodies too, and not after their #undef.
TEST_F(DbBuildTest, MacrosOfTheParsedFileExpand) {
    std::string path = scratch("own_macros.c",
                               "#define N 3\n"
                               "int a[N];\n"
                               "#define BLK { x = 1; }\n"
                               "#define SQ(v) ((v) * (v))\n"
                               "int x;\n"
                               "void f(void) {\n"
                               "  x = SQ(N);\n"
                               "  BLK\n"
                               "}\n"
                               "#undef N\n"
                               "int N;\n"
                               "int b = W;\n"
                               "#define W 2\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(kinds_on(o, 6), std::vector<std::string>{"ASGN_STMT"});
    EXPECT_EQ(kinds_on(o, 7), (std::vector<std::string>{"L_BRACE_UNMATCHED", "ASGN_STMT", "R_BRACE_UNMATCHED"}));
    // After the #undef the name is a plain name again; W is no macro before
    // its definition.
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"a@2", "x@5", "N@11", "b@12"}));
}

// A definition in a branch that is left out stays a macro of the file but
// expands only inside that branch; an #undef there holds only there too.
TEST_F(DbBuildTest, DefinitionsOfAnOmittedBranchHoldOnlyInsideIt) {
    std::string path = scratch("omitted_defs.c",
                               "#define sp(L) ((void)0)\n"          // 1
                               "#ifdef NOT_DEFINED\n"               // 2
                               "#define f(a) { int q = (a); }\n"    // 3
                               "#undef sp\n"                        // 4
                               "\n"                                 // 5
                               "static void sp(int L) { f(L); }\n"  // 6
                               "#elif defined(NOT_DEFINED_EITHER)\n" // 7
                               "#define h 4\n"                      // 8
                               "#else\n"                            // 9
                               "#define h 3\n"                      // 10
                               "#endif\n"                           // 11
                               "int g(int x) {\n"                   // 12
                               "  f(1);\n"                          // 13
                               "  x = h;\n"                         // 14
                               "  sp(x);\n"                         // 15
                               "  return x;\n"                      // 16
                               "}\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    // Inside the branch sp is undefined and f expands.
    EXPECT_EQ(kinds_on(o, 5), (std::vector<std::string>{"FUN_DEFN_HDR", "L_BRACE_UNMATCHED", "L_BRACE_UNMATCHED",
                                                        "DECL", "R_BRACE_UNMATCHED", "NULL_EXPR_STMT",
                                                        "R_BRACE_UNMATCHED"}));
    // After it f is a plain call, h is the one of the #else branch (one
    // list of the file holds each definition), and sp is the macro again.
    EXPECT_EQ(kinds_on(o, 12), std::vector<std::string>{"EXPR_STMT"});
    EXPECT_EQ(kinds_on(o, 13), std::vector<std::string>{"ASGN_STMT"});
    EXPECT_EQ(names(o, DBD_FUNCTION), (std::vector<std::string>{"sp@6", "g@12"}));
    std::vector<std::string> macros = names(o, DBD_MACRO);
    for (const char* m : {"sp@1", "f@3", "h@8", "h@10"})
        EXPECT_NE(std::find(macros.begin(), macros.end(), m), macros.end()) << m;
}

// A statement built from one macro call alone has one position record over
// the call: the label of `vmcase(1) {` and a call whose expansion ends with
// its own ';' before the source's.
TEST_F(DbBuildTest, CallStatementsHaveOneRecordOverTheCall) {
    std::string path = scratch("call_records.c",
                               "#define vmcase(l) L_##l:\n"
                               "#define CALL(v) g(v);\n"
                               "void g(int);\n"
                               "void f(int x) {\n"
                               "  switch (x) {\n"
                               "    vmcase(1) { g(1); break; }\n"
                               "  }\n"
                               "  CALL(x);\n"
                               "}\n");
    FileRecord* f = nullptr;
    ASSERT_NE(open(path, &f), nullptr) << err_top_id();
    const int index = db_file_index(f);
    db_set_current_file_index(index);
    const LineArray* lines = f->line_image.count > 0 ? &f->line_image : dbd_source_lines(index);
    ASSERT_NE(lines, nullptr);
    struct Case {
        int line;
        std::vector<std::pair<int, int>> spans;  // start and end column of each record
    };
    const Case cases[] = {
        {5, {{4, 13}, {14, 15}, {16, 21}, {22, 28}, {29, 30}}},
        {7, {{2, 9}, {9, 10}}},
    };
    for (const Case& c : cases) {
        std::vector<StmtTextRecord> r;
        ASSERT_EQ(sst2_statement_texts(lines, c.line, c.line, false, &r), 1);
        std::vector<std::pair<int, int>> got;
        for (const StmtTextRecord& x : r) {
            EXPECT_EQ(x.start_line, c.line);
            EXPECT_EQ(x.end_line, c.line);
            got.push_back({x.start_col, x.end_col});
        }
        EXPECT_EQ(got, c.spans) << "line " << c.line;
    }
}

// The set of defined names grows several times over a file of many
// definitions: each name stays found, names that only share a prefix or a
// longer spelling do not.
TEST_F(DbBuildTest, ManyMacroNamesAreAllSeen) {
    std::string text;
    const int n = 5000;
    for (int i = 0; i < n; ++i) text += "#define M" + std::to_string(i) + " " + std::to_string(i % 7 + 1) + "\n";
    text += "int a[M0];\nint b[M4999];\n";
    const DbdOutline* o = open(scratch("many_macros.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->invalid_sentences, 0);
    for (int i = 0; i < n; ++i) {
        std::u16string name = u"M";
        for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
        ASSERT_TRUE(dbd_macro_name_seen(name.c_str())) << i;
        ASSERT_FALSE(dbd_macro_name_seen((name + u"_").c_str())) << i;
    }
    EXPECT_FALSE(dbd_macro_name_seen(u"M"));
    EXPECT_FALSE(dbd_macro_name_seen(u"M5000"));
    EXPECT_FALSE(dbd_macro_name_seen(u""));
    EXPECT_FALSE(dbd_macro_name_seen(nullptr));
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"a@5001", "b@5002"}));
}

// A statement that begins with a macro call spread over two lines (at file
// scope and in a function body) stands on the call's line: the open-ended
// lists (the globals, each #define's list, the include and dummy lists)
// still grow over it to the end of the file, and the names they hold stay
// visible after it.
TEST_F(DbBuildTest, TwoLineCallKeepsOpenListsGrowing) {
    scratch("two_line_inc.h", "int from_header;\n");
    FileRecord* f = open_current("two_line_call.c",
                                 "#include \"two_line_inc.h\"\n"
                                 "#define DECL(t, n) t n\n"
                                 "#define CHECK(c, m) ((void)((c) || fail(m)))\n"
                                 "#define LIMIT 10\n"
                                 "int fail(const char *m);\n"
                                 "DECL(int,\n"
                                 "     g1);\n"
                                 "int f(int x) {\n"
                                 "  int t = x;\n"
                                 "  CHECK(t < LIMIT,\n"
                                 "        \"inside\");\n"
                                 "  return g1 + LIMIT;\n"
                                 "}\n"
                                 "int g2 = LIMIT;\n"
                                 "int h(void) { return g1 + g2 + from_header + LIMIT; }\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    const DbdOutline* o = dbd_outline(db_file_index(f));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->invalid_sentences, 0);
    // Both calls stand on their first line (0-based 5 and 9).
    EXPECT_EQ(kinds_on(o, 5), std::vector<std::string>{"DECL"});
    EXPECT_EQ(kinds_on(o, 6), std::vector<std::string>{});
    EXPECT_EQ(kinds_on(o, 9), std::vector<std::string>{"EXPR_STMT"});
    EXPECT_EQ(kinds_on(o, 10), std::vector<std::string>{});
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"g1@6", "g2@14"}));
    const int last = 14;  // the file's last line, 0-based
    int open_lists = 0;
    for (int i = 0; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        bool open_ended = l.kind == GloblObjLst || l.kind == PRPObjLst ||
                          ((l.kind == IncldFlDbLst || l.kind == DummyObjLst) && (l.flags & 0x10) != 0);
        if (!open_ended || (l.flags & OLF_NOT_COLLECTED) != 0) continue;
        ++open_lists;
        EXPECT_GE(l.last_line, last) << "list " << i << " kind " << static_cast<int>(l.kind) << " from line " << l.first_line;
    }
    EXPECT_GE(open_lists, 4);  // the globals, the #define list, the include and its dummy list
}
