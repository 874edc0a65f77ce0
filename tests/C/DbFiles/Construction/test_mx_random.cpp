// Random directive and code lines built from macro-prone fragments: the
// feed always ends, and a failure is always a reported error, never a fault
// (this test is meant for the sanitizer build as much as for the plain one).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mx_macro.h"
#include "test_mx_support.h"

TEST(MxRandom, RandomMacroTextsEndCleanly) {
    const char* fragments[] = {"#define ", "#undef ", "#if ", "#ifdef ", "#elif ", "#endif", "#include ", "#line ",
                               "F", "G", "H", "X", "F(", "G(", "(", ")", ",", "##", "#", "...", "__VA_ARGS__",
                               "1", "0x1f", "'c'", "\"s\"", "+", "-", "<<", "?", ":", "defined", ";", " ", "\\",
                               "/*", "*/", "a", "b", "<", ">", "int", "const"};
    const int n = static_cast<int>(sizeof fragments / sizeof fragments[0]);
    std::mt19937 rng(20261217);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> lines;
        int line_count = 1 + static_cast<int>(rng() % 8);
        for (int l = 0; l < line_count; ++l) {
            std::string line;
            int parts = static_cast<int>(rng() % 10);
            for (int p = 0; p < parts; ++p) line += fragments[rng() % n];
            lines.push_back(line);
        }
        mxt_setup();
        std::vector<int> terms;
        mxt_set_source(lines);
        mxt_feed_all(&terms, nullptr, 20000);
        EXPECT_LT(terms.size(), 20000u) << "round " << round;
        if (mxt_error()) {
            int id = mxt_top_error();
            EXPECT_TRUE(id == MX_ERR_PARSE || id == 30001) << "round " << round << " error " << id;
        }
        mxt_teardown();
    }
}
