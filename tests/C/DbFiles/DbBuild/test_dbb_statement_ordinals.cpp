// Every committed statement carries its line and its ordinal there: 1 plus
// the number of entities its line already holds, as the line table numbers
// them. A statement that starts a new line gets 1, whatever the statement
// committed before it left on its own line; statements of a macro expansion
// stand on the line of the call.
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbb_fixture.h"
#include "db_enums.h"
#include "gram_parse.h"
#include "stc_commit.h"

namespace {

struct Committed {
    int kind;
    int line;  // 0-based
    int ordinal;
    int table_ordinal;  // the ordinal the line table gives the statement, 0 when exempt
};

std::vector<Committed> g_committed;
std::vector<Committed> g_every;  // every commit but blank lines, in commit order
int (*g_append)(int, int) = nullptr;

// Statement lines of the line table whose later statements the commit
// numbers differently on purpose: a statement behind the expansion lines
// committed before it keeps the ordinal taken before them, and invalid
// sentences that run on from one another are one entity there.
std::set<int> g_exempt_lines;

// The statement line of the line table that holds the line, -1.
int table_owner(int line) {
    int first = 0, last = 0;
    return lt_statement_lines(line, &first, &last) != 0 ? first : -1;
}

// Sits in front of the line-table append and notes what each commit hands
// it, with the ordinal the line table gives the statement it appends.
int noting_append(int kind, int line) {
    int owner = table_owner(line);
    if (kind != STC_KIND_BLANK) g_every.push_back({kind, line, g_stmt_ordinal, lt_line_entity_count(line)});
    if (kind == LT_NULL_MACRO_LINE || (kind == LT_SI_STMT && lt_line_value(line) == LT_CONT_ENTITY)) {
        g_exempt_lines.insert(owner >= 0 ? owner : line);
    } else if (kind != STC_KIND_BLANK) {
        bool exempt = g_exempt_lines.count(owner >= 0 ? owner : line) != 0;
        g_committed.push_back({kind, line, g_stmt_ordinal, exempt ? 0 : lt_line_entity_count(line)});
    }
    return g_append(kind, line);
}

class StatementOrdinalTest : public DbBuildTest {
protected:
    void SetUp() override {
        DbBuildTest::SetUp();
        g_committed.clear();
        g_every.clear();
        g_exempt_lines.clear();
        g_append = stc_hooks().line_table_append;
        ASSERT_NE(g_append, nullptr);
        stc_hooks().line_table_append = noting_append;
    }
    void TearDown() override {
        stc_hooks().line_table_append = g_append;
        DbBuildTest::TearDown();
    }

    // No statement of the outline is an invalid sentence.
    static void expect_no_invalid_sentence(const DbdOutline* o) {
        for (const DbdStatement& st : o->statement_list)
            EXPECT_NE(dbd_line_kind_name(st.kind), "SI_STMT") << "line " << st.line + 1;
    }

    // Whether the file exists (the corpus may be absent).
    static bool readable(const std::string& path) { return std::ifstream(path).good(); }

    // The ordinals committed on a line (1-based), in commit order.
    static std::vector<int> ordinals_on(int line) {
        std::vector<int> out;
        for (const Committed& c : g_committed)
            if (c.line == line - 1) out.push_back(c.ordinal);
        return out;
    }
};

}  // namespace

TEST_F(StatementOrdinalTest, EachStatementCountsTheEntitiesBeforeItOnItsLine) {
    const char* text =
        "#define TWO(a) a = 1; a = 2;\n"  // 1
        "int g; int h;\n"                 // 2  two on one line
        "void f(void) { int x;\n"         // 3  header, brace, first statement
        "    x = 1;\n"                    // 4  first after the brace's line
        "    if (x) x = 3;\n"             // 5  head and its statement
        "#if 1\n"                         // 6
        "    x = 4;\n"                    // 7  after a directive
        "#endif\n"                        // 8
        "    TWO(x)\n"                    // 9  two from one expansion
        "    { x = 5; }\n"                // 10
        "}\n"                             // 11
        "void k(void)\n"                  // 12
        "{\n"                             // 13
        "    int y;\n"                    // 14 first after a brace alone
        "    y = 2; y = 3;\n"             // 15
        "}\n";                            // 16
    const DbdOutline* o = open(scratch("so_lines.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    const std::map<int, std::vector<int>> expected = {
        {2, {1, 2}},  {3, {1, 2, 3}}, {4, {1}}, {5, {1, 2}}, {7, {1}},  {9, {1, 2}},
        {10, {1, 2, 3}}, {11, {1}},   {12, {1}}, {13, {1}},   {14, {1}}, {15, {1, 2}}, {16, {1}},
    };
    for (const auto& [line, ordinals] : expected) EXPECT_EQ(ordinals_on(line), ordinals) << "line " << line;
    expect_no_invalid_sentence(o);
}

TEST_F(StatementOrdinalTest, BracesOfAnExpansionStandOnTheCallLine) {
    // The braces come from the expansion: they stand on the call's line
    // behind what it already holds, and the block they open is closed there,
    // so the typedef after the function is not taken into it.
    const char* text =
        "#define BLOCK(v) { v = 1; v = 2; }\n"  // 1
        "void f(void) {\n"                      // 2
        "    int a;\n"                          // 3
        "    a = 0; BLOCK(a)\n"                 // 4
        "}\n"                                   // 5
        "typedef int T;\n"                      // 6
        "T t;\n";                               // 7
    const DbdOutline* o = open(scratch("so_braces.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(ordinals_on(4), (std::vector<int>{1, 2, 3, 4, 5}));
    expect_no_invalid_sentence(o);
}


// A statement that starts on a line the statement before it runs onto
// belongs to that statement's line: the line table numbers it among that
// line's entities, and so does the commit.
TEST_F(StatementOrdinalTest, StatementsOnAContinuationLineCountOnTheirStatementLine) {
    const char* text =
        "int f(int a, int b);\n"                  // 1
        "int g(void) {\n"                         // 2
        "    f(1,\n"                              // 3
        "      2); int x; x = 1;\n"               // 4  second to fourth of line 3
        "    if (x &&\n"                          // 5
        "        x > 1) { x = 2; }\n"             // 6  second to fourth of line 5
        "    f(x,\n"                              // 7
        "      f(x,\n"                            // 8
        "        3)); x = 4;\n"                   // 9  the chain runs back to line 7
        "    return x;\n"                         // 10
        "}\n";                                    // 11
    const DbdOutline* o = open(scratch("so_continued.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    const std::map<int, std::vector<int>> expected = {
        {3, {1}}, {4, {2, 3}}, {5, {1}}, {6, {2, 3, 4}}, {7, {1}}, {9, {2}}, {10, {1}},
    };
    for (const auto& [line, ordinals] : expected) EXPECT_EQ(ordinals_on(line), ordinals) << "line " << line;
    for (const Committed& c : g_committed) EXPECT_EQ(c.ordinal, c.table_ordinal) << "line " << c.line + 1;
}

// Directive lines inside a statement or between statements: the macro
// calls before them are logged once, by the statement that follows; the calls
// inside the statement belong to it and are no null macro lines; so nothing
// is left on the statement's line that its ordinal did not count.
TEST_F(StatementOrdinalTest, DirectivesInsideAStatementLeaveItsCallsToIt) {
    const char* text =
        "#define EMPTY\n"                 // 1
        "#define PRIV static\n"           // 2
        "#define ZERO 0\n"                // 3
        "EMPTY\n"                         // 4  before a statement that holds directives
        "PRIV EMPTY int s[] = {\n"        // 5  two calls before two directives
        "#ifdef X\n"                      // 6
        "  1,\n"                          // 7
        "#endif\n"                        // 8
        "#ifndef Y\n"                     // 9
        "  2,\n"                          // 10
        "#endif\n"                        // 11
        "  3 };\n"                        // 12
        "int f(int x) {\n"                // 13
        "  if (x == ZERO\n"               // 14 a condition across #if lines
        "#if 1\n"                         // 15
        "      && x > 1\n"                // 16
        "#endif\n"                        // 17
        "     ) {\n"                      // 18 '{' on the condition's last line
        "    return 1;\n"                 // 19
        "  }\n"                           // 20
        "  return 0;\n"                   // 21
        "}\n"                             // 22
        "EMPTY\n"                         // 23 before directives between statements
        "#ifdef Z\n"                      // 24
        "#endif\n"                        // 25
        "int g;\n";                       // 26
    const DbdOutline* o = open(scratch("so_directives.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    std::map<int, int> null_lines;  // 1-based line -> null macro lines logged there
    for (const Committed& c : g_every) {
        if (c.kind == LT_NULL_MACRO_LINE) {
            ++null_lines[c.line + 1];
            continue;
        }
        EXPECT_EQ(c.ordinal, c.table_ordinal) << "line " << c.line + 1 << " kind " << c.kind;
    }
    EXPECT_EQ(null_lines, (std::map<int, int>{{4, 1}, {23, 1}}));
    EXPECT_EQ(ordinals_on(5), (std::vector<int>{1}));
    EXPECT_EQ(ordinals_on(14), (std::vector<int>{1}));
    EXPECT_EQ(ordinals_on(18), (std::vector<int>{2}));  // joined to the if's line
    expect_no_invalid_sentence(o);
}

// Over real code the commit gives every statement the ordinal that the line
// table gives it (but for the cases the commit numbers on purpose).
TEST_F(StatementOrdinalTest, OrdinalsAgreeWithTheLineTableOnRealCode) {
    const std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4/";
    int files = 0, checked = 0;
    for (const char* name : {"lapi.c", "lcode.c", "ldebug.c", "lparser.c", "lstrlib.c", "ltable.c"}) {
        if (!readable(dir + name)) continue;
        ++files;
        g_committed.clear();
        g_exempt_lines.clear();
        ASSERT_NE(open(dir + name), nullptr) << name << ": " << err_top_id();
        int mismatches = 0;
        for (const Committed& c : g_committed) {
            if (c.table_ordinal == 0) continue;
            ++checked;
            if (c.ordinal != c.table_ordinal && ++mismatches <= 5)
                ADD_FAILURE() << name << " line " << c.line + 1 << " kind " << c.kind << ": " << c.ordinal << " vs "
                              << c.table_ordinal;
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
    if (files == 0) GTEST_SKIP() << "no corpus at " << VC_CORPUS_DIR;
    EXPECT_GT(checked, 1000);
}
