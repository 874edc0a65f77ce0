// Every input ends, nothing crashes, and every line is committed as
// something: the fixtures, real code and random token streams.
#include <dirent.h>

#include <fstream>
#include <random>
#include <sstream>

#include "par_test_harness.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    std::string out;
    for (char c : s)
        if (c != '\r') out.push_back(c);
    return out;
}

std::vector<std::string> c_files(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && (n.compare(n.size() - 2, 2, ".c") == 0 || n.compare(n.size() - 2, 2, ".h") == 0))
            out.push_back(dir + "/" + n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class RobustTest : public ParserTest {};

TEST_F(RobustTest, FixtureSegmentation) {
    ParseRun run(read_file(std::string(VC_FIXTURES_DIR) + "/parser/mixed.c"));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.errors, 0);
    EXPECT_EQ(run.stalls, 0);
    EXPECT_EQ(run.uncovered_lines(), std::vector<int>{});
    int invalid = 0;
    for (const Commit& c : run.commits) invalid += c.kind == LT_SI_STMT;
    // Only 'FOO(bar)' does not parse (FOO is an unknown macro).
    EXPECT_EQ(invalid, 1);
    std::vector<std::string> s = run.summary();
    auto has = [&](const std::string& x) { return std::find(s.begin(), s.end(), x) != s.end(); };
    EXPECT_TRUE(has("5:STRUCT_DCLN_LST_HDR"));
    EXPECT_TRUE(has("10:STRUCT_DCLN_LST_TRLR"));
    EXPECT_TRUE(has("12:ENUM_LST"));
    EXPECT_TRUE(has("16:OFH"));
    EXPECT_TRUE(has("23:FUN_DEFN_HDR"));
    EXPECT_TRUE(has("35:WHILE_OF_DO_WHILE"));
    EXPECT_TRUE(has("40:DEFLBL_STMT"));
    EXPECT_TRUE(has("47:SI_STMT"));
    EXPECT_TRUE(has("47:IF_STMT"));
    EXPECT_TRUE(has("43:LABEL_STMT"));
}

TEST_F(RobustTest, RealCodeEndsWithEveryLineCommitted) {
    std::vector<std::string> files = c_files(std::string(VC_CORPUS_DIR) + "/lua-5.4.4");
    if (files.empty()) GTEST_SKIP() << "no corpus at " << VC_CORPUS_DIR;
    long statements = 0, invalid = 0;
    for (const std::string& f : files) {
        ParseRun run(read_file(f));
        EXPECT_TRUE(run.finished) << f;
        EXPECT_EQ(run.errors, 0) << f;
        EXPECT_EQ(run.stalls, 0) << f;
        EXPECT_EQ(run.uncovered_lines(), std::vector<int>{}) << f;
        for (const Commit& c : run.commits) {
            if (c.kind == STC_KIND_BLANK) continue;
            ++statements;
            invalid += c.kind == LT_SI_STMT;
        }
    }
    // Without macro expansion the macro-heavy code leaves some sentences;
    // most statements still parse.
    EXPECT_GT(statements, 10000);
    EXPECT_LT(invalid * 4, statements);
    RecordProperty("statements", static_cast<int>(statements));
    RecordProperty("invalid_sentences", static_cast<int>(invalid));
}

TEST_F(RobustTest, RandomTokenStreamsEnd) {
    static const char* const vocab[] = {
        "int", "char", "x", "y", "T", "f", "(", ")", "{", "}", ";", ",", "=", "+", "*", "&", "if", "else",
        "for", "while", "do", "switch", "case", "default", ":", "return", "break", "struct", "enum", "union",
        "typedef", "static", "[", "]", "1", "\"s\"", "'c'", "?", "->", ".", "...", "goto", "/* c */", "\n",
        "\n", "\n", "#define M 1\n", "\\\n", "\"open", "/* open",
    };
    const int n_vocab = static_cast<int>(sizeof(vocab) / sizeof(vocab[0]));
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int len = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) {
            text += vocab[rng() % n_vocab];
            text += ' ';
        }
        ParseRun run(text);
        EXPECT_TRUE(run.finished) << text;
        EXPECT_EQ(run.errors, 0) << text;
        EXPECT_EQ(run.uncovered_lines(), std::vector<int>{}) << text;
        if (HasFailure()) break;
    }
}

TEST_F(RobustTest, DISABLED_Dump) {
    const char* path = std::getenv("VC_DUMP_FILE");
    if (!path) return;
    ParseRun run(read_file(path));
    for (const Commit& c : run.commits) std::printf("%d-%d %s | %s\n", c.line, c.end_line, kind_name(c.kind).c_str(), c.text.c_str());
    std::printf("finished %d errors %d stalls %d\n", run.finished, run.errors, run.stalls);
}
