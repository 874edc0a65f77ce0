// Builds with the line-chain walks checked: every walk that resumes where an
// earlier walk along the same line stood is repeated from the line's first
// entry, and the two must agree. The inputs put many statements on one line
// in the shapes the writers treat apart: declarations, function bodies,
// macro calls that expand to statements, statements that fail and are
// recovered, comments between statements, and real code.
#include <fstream>
#include <sstream>
#include <string>

#include "dbb_fixture.h"
#include "lt_navigation.h"

namespace {

std::string repeat_numbered(const std::string& before, const std::string& after, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += before + std::to_string(i) + after;
    return out;
}

class ChainWalkTest : public DbBuildTest {
protected:
    void SetUp() override {
        DbBuildTest::SetUp();
        lt_chain_set_checking(true);
    }
    void TearDown() override {
        lt_chain_set_checking(false);
        DbBuildTest::TearDown();
    }
};

}  // namespace

TEST_F(ChainWalkTest, ManyStatementsOnOneLineAgreeWithFullWalks) {
    struct Case {
        const char* name;
        std::string text;
        int min_checked;
    };
    const Case cases[] = {
        {"decls.c", repeat_numbered("int a", "; ", 2000) + "\n", 1000},
        {"mixed.c",
         "#define DECL(x) int x; long x##_l;\n" + repeat_numbered("DECL(m", ") /* c */ ", 500) + "\n" +
             repeat_numbered("static int f", "(int p) { int q = p; if (q) return q; return 0; } ", 300) + "\n",
         500},
        {"broken.c", repeat_numbered("int b", "; int ; ) ; ", 500) + "int end;\n", 1},
        {"members.c", repeat_numbered("struct s", " { int a; char b; long c; } ", 40) +
                          "struct big { " + repeat_numbered("int m", "; ", 3000) + "};\n",
         1000},
        {"split.c", "int s0;\n" + repeat_numbered("struct t", " { int x; char y; } v", 50) + ";\n" +
                        repeat_numbered("int c", " = 1, d", 1500) + " = 2;\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt_chain_set_checking(true);
        ASSERT_NE(open(scratch(c.name, c.text)), nullptr) << err_top_id();
        EXPECT_GE(lt_chain_checked_walks(), c.min_checked);
        EXPECT_EQ(lt_chain_check_failures(), 0);
        err_reset();
    }
}

TEST_F(ChainWalkTest, CorpusFilesAgreeWithFullWalks) {
    for (const char* name : {"lvm.c", "lparser.c", "lstrlib.c"}) {
        SCOPED_TRACE(name);
        std::string path = std::string(VC_CORPUS_DIR) + "/lua-5.4.4/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) GTEST_SKIP() << "corpus missing: " << path;
        std::stringstream text;
        text << in.rdbuf();
        lt_chain_set_checking(true);
        ASSERT_NE(open(scratch(name, text.str())), nullptr) << err_top_id();
        EXPECT_EQ(lt_chain_check_failures(), 0);
        err_reset();
    }
}
