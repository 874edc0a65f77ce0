// The table generator run on small grammars: conflicts must match the pinned
// list exactly, and a malformed grammar fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct GenResult {
    int status;
    std::string errors;
    std::string report;
    std::string zuro;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

GenResult run_generator(const std::string& name, const std::string& grammar) {
    std::string dir = std::string(VC_TEST_TMP) + "/gen_" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/g.gram") << grammar;
    std::string cmd = std::string("\"") + VC_GRAM_GEN_EXE + "\" \"" + dir + "/g.gram\" \"" + dir + "\" 2> \"" + dir +
                      "/errors.txt\"";
    int rc = std::system(cmd.c_str());
    return {rc, slurp(dir + "/errors.txt"), slurp(dir + "/gram_report.txt"), slurp(dir + "/zuro.cfg")};
}

// A statement grammar with the dangling else.
const char* const kDangling = R"(
%terminal 0 NONE
%terminal 1 IF
%terminal 2 ELSE
%terminal 3 X
%terminal 4 END
%terminal 5 SEMI
%start s
%start-state 0 2 1 after the first statement
1 s : list END
2 list : list stmt
3 list : stmt
4 stmt : IF stmt
5 stmt : IF stmt ELSE stmt
6 stmt : X SEMI
)";

}  // namespace

TEST(GrammarGenerator, UnpinnedConflictFailsAndPinnedOnePasses) {
    GenResult bad = run_generator("unpinned", kDangling);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.errors.find("conflict not in the pinned list: sr ELSE 4"), std::string::npos) << bad.errors;
    EXPECT_NE(bad.report.find("conflicts: 1 shift/reduce, 0 reduce/reduce"), std::string::npos);
    EXPECT_TRUE(bad.zuro.empty());  // nothing but the report is written

    GenResult good = run_generator("pinned", std::string(kDangling) + "%conflict sr ELSE 4\n");
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_NE(good.report.find("  sr ELSE 4  "), std::string::npos);
    // Slot 0 holds a shift state; the other nine are 0.
    std::istringstream z(good.zuro);
    int v = 0, n = 0, zeros = 0;
    while (z >> v) {
        ++n;
        zeros += v == 0;
    }
    EXPECT_EQ(n, 10);
    EXPECT_EQ(zeros, 9);

    // A pinned conflict that is no longer found fails as well.
    GenResult stale = run_generator("stale", std::string(kDangling) + "%conflict sr ELSE 4\n%conflict rr X 5 6\n");
    EXPECT_NE(stale.status, 0);
    EXPECT_NE(stale.errors.find("pinned conflict no longer found: rr X 5 6"), std::string::npos);
}

TEST(GrammarGenerator, ReduceReduceConflictPrefersTheLowerProduction) {
    const char* g = R"(
%terminal 0 NONE
%terminal 1 A
%terminal 2 END
%start s
1 s : x END
2 x : y
3 x : z
4 y : A
5 z : A
%conflict rr END 4 5
)";
    GenResult r = run_generator("rr", g);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.report.find("rr END 4 5  (LR state"), std::string::npos);
    EXPECT_NE(r.report.find(", reduce 4)"), std::string::npos);
}

TEST(GrammarGenerator, MalformedGrammarsFail) {
    const char* cases[] = {
        "%terminal 0 NONE\n%terminal 1 A\n%start s\n1 s : A B\n",              // unknown symbol
        "%terminal 0 NONE\n%terminal 1 A\n%start s\n1 s : A\n1 s : A A\n",     // number given twice
        "%terminal 0 NONE\n%terminal 2 A\n%start s\n1 s : A\n",                // terminal code missing
        "%terminal 0 NONE\n%terminal 1 A\n1 s : A\n",                          // no start symbol
        "%terminal 0 NONE\n%terminal 1 A\n%start s\n1 s : A\n2 t : s\n",       // start symbol on a right side
        "%terminal 0 NONE\n%terminal 1 A\n%start s\n1 s A\n",                  // no colon
    };
    int i = 0;
    for (const char* c : cases) {
        GenResult r = run_generator("bad" + std::to_string(i++), c);
        EXPECT_NE(r.status, 0) << c;
        EXPECT_NE(r.errors.find("vc_grammar_gen:"), std::string::npos) << c;
    }
}
