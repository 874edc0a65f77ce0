// Random declarations: whatever the grammar accepts, declaration processing
// ends without a crash, enters or refuses, and leaves its work areas empty.
#include <random>
#include <string>

#include "decl_test_fixture.h"

namespace {

TEST_F(DeclTest, RandomDeclarationsEndCleanly) {
    const char* words[] = {"int", "char", "long", "short", "unsigned", "signed", "const", "volatile", "static",
                           "extern", "typedef", "struct", "union", "enum", "T", "S", "x", "y", "*", "*", "(", ")",
                           "[", "]", "3", "{", "}", ";", ",", "=", ":", "...", "void", "far", "near", "0"};
    std::mt19937 rng(1313);
    int accepted = 0;
    declare("typedef int T;", 1);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int n = 2 + static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) {
            text += words[rng() % (sizeof words / sizeof words[0])];
            text += ' ';
        }
        text += ";";
        SCOPED_TRACE(text);
        err_reset();
        Parsed p = declare(text, 2 + round);
        if (p.result == 1) ++accepted;
        if (err_raised()) {
            int id = top_error();
            EXPECT_TRUE(id == DECL_ERR_DECLARATION || id == DECL_ERR_CHAIN || id == DECL_ERR_NO_ENTITY ||
                        id == DECL_ERR_PARAMETERS || id == DECL_ERR_MEMBERS || id == GRAM_ERR_RUN ||
                        id == GRAM_ERR_LIST_KEYWORD)
                << id;
        }
        EXPECT_EQ(g_decl_chain_count, 0);
        EXPECT_EQ(g_param_work_start, 0);
    }
    EXPECT_GT(accepted, 10);
}

}  // namespace
