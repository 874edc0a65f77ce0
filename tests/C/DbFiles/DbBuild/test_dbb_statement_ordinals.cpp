// Every committed statement carries its line and its ordinal there: 1 plus
// the number of entities its line already holds, as the line table numbers
// them. A statement that starts a new line gets 1, whatever the statement
// committed before it left on its own line; statements of a macro expansion
// stand on the line of the call.
#include <map>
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
};

std::vector<Committed> g_committed;
int (*g_append)(int, int) = nullptr;

// Sits in front of the line-table append and notes what each commit hands it.
int noting_append(int kind, int line) {
    if (kind != STC_KIND_BLANK && kind != LT_NULL_MACRO_LINE) g_committed.push_back({kind, line, g_stmt_ordinal});
    return g_append(kind, line);
}

class StatementOrdinalTest : public DbBuildTest {
protected:
    void SetUp() override {
        DbBuildTest::SetUp();
        g_committed.clear();
        g_append = stc_hooks().line_table_append;
        ASSERT_NE(g_append, nullptr);
        stc_hooks().line_table_append = noting_append;
    }
    void TearDown() override {
        stc_hooks().line_table_append = g_append;
        DbBuildTest::TearDown();
    }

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
    for (const DbdStatement& st : o->statement_list)
        EXPECT_NE(dbd_line_kind_name(st.kind), "SI_STMT") << "line " << st.line + 1;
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
    for (const DbdStatement& st : o->statement_list)
        EXPECT_NE(dbd_line_kind_name(st.kind), "SI_STMT") << "line " << st.line + 1;
}
