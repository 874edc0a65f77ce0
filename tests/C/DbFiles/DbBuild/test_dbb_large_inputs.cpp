// Inputs whose shape once made the build slow beyond use: long runs of blank
// and comment lines, and many statements on one source line. The tests check
// that they build with the right objects and lines.
#include <string>
#include <vector>

#include "dbb_fixture.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST_F(DbBuildTest, LongRunsOfBlankAndCommentLines) {
    // 200,000 blank lines between two declarations, a run of comment lines,
    // and a trailing run.
    std::string text = repeat("\n", 1000) + "int a;\n" + repeat("\n", 200000) + "int b;\n" +
                       repeat("/* note */\n", 2000) + "int c;\n" + repeat("\n", 5000);
    const DbdOutline* o = open(scratch("blank_runs.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->statements, 3);
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"a@1001", "b@201002", "c@203003"}));
    std::vector<int> lines;
    for (const DbdStatement& s : o->statement_list) lines.push_back(s.line + 1);
    EXPECT_EQ(lines, (std::vector<int>{1001, 201002, 203003}));
}

TEST_F(DbBuildTest, ManyStatementsOnOneLine) {
    // The same declarations on one line (with comments between some of them)
    // and one per line give the same objects.
    const int n = 3000;
    std::string one_line, per_line;
    std::vector<std::string> on_one, on_many;
    for (int i = 0; i < n; ++i) {
        std::string decl = "int v" + std::to_string(i) + (i % 3 == 0 ? "[2];" : ";");
        one_line += decl + (i % 100 == 0 ? " /* c */ " : " ");
        per_line += decl + "\n";
        on_one.push_back("v" + std::to_string(i) + "@2");
        on_many.push_back("v" + std::to_string(i) + "@" + std::to_string(i + 1));
    }
    const DbdOutline* o = open(scratch("one_line.c", "int first;\n" + one_line + "\nint last;\n"));
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(o->statements, n + 2);
    EXPECT_EQ(o->invalid_sentences, 0);
    std::vector<std::string> globals = names(o, DBD_GLOBAL);
    ASSERT_EQ(globals.size(), static_cast<std::size_t>(n + 2));
    EXPECT_EQ(globals.front(), "first@1");
    EXPECT_EQ(globals.back(), "last@3");
    EXPECT_EQ(std::vector<std::string>(globals.begin() + 1, globals.end() - 1), on_one);

    const DbdOutline* p = open(scratch("per_line.c", per_line));
    ASSERT_NE(p, nullptr) << err_top_id();
    EXPECT_EQ(p->statements, n);
    EXPECT_EQ(names(p, DBD_GLOBAL), on_many);
}

// Directive lines inside a statement reach the line table before the
// statement does; once enough of them fill a block, the next block starts on
// a line that the statement later takes over as a continuation line. The
// statement must settle those blocks: the file builds, and every block
// starts where the one before it ends, on a line of its own.
TEST_F(DbBuildTest, LongInitializerWithDirectiveLinesInside) {
    FileRecord* f = nullptr;
    const DbdOutline* o = open(fixture("syscall_table.c"), &f);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_FALSE(error_on_stack(10009));
    EXPECT_EQ(names(o, DBD_FUNCTION), std::vector<std::string>{"main@644"});
    EXPECT_EQ(names(o, DBD_MACRO).size(), 83u);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->lt_blocks, nullptr);
    ASSERT_NE(f->line_index, nullptr);
    const LtBlockTable& t = *f->lt_blocks;
    for (int i = 1; i < t.count; ++i) {
        EXPECT_EQ(t.blocks[i].first_line, t.blocks[i - 1].last_line + 1) << "block " << i;
        EXPECT_NE(f->line_index->lines[t.blocks[i].first_line], LT_CONT_ENTITY) << "block " << i;
    }
}
