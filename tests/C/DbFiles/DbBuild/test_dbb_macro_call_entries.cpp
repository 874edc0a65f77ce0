// Every macro call in a statement leaves its LT_MACRO_CALL_TOKEN entry on the
// statement's line, whatever the statements before it looked like.
#include <string>
#include <utility>
#include <vector>

#include "db_enums.h"
#include "dbb_fixture.h"
#include "tkn_access.h"

namespace {

// (1-based line, macro name) of every macro-call entry of the file's line
// table, in table order.
std::vector<std::pair<int, std::string>> macro_call_entries(FileRecord* f) {
    std::vector<std::pair<int, std::string>> out;
    for (int b = 0; b < f->lt_blocks->count; ++b) {
        const LtBlock& block = f->lt_blocks->blocks[b];
        for (int k = 1; k < block.used; ++k) {
            if (block.entries[k].kind != LT_MACRO_CALL_TOKEN) continue;
            const TokenRecord* t = tkn_get_record(f, static_cast<int>(block.entries[k].value));
            // The entry's line: the last line of the block whose entries
            // start at or before it.
            int line = -1;
            for (int l = block.first_line; l <= block.last_line && l <= f->line_index->line_count; ++l)
                if (f->line_index->lines[l] > 0 && f->line_index->lines[l] <= k) line = l;
            out.emplace_back(line + 1, t != nullptr ? dbb_narrow(t->name) : std::string("?"));
        }
    }
    return out;
}

}  // namespace

// A long statement with a call late in it must not hide the call at the
// start of a short statement after it.
TEST_F(DbBuildTest, CallEarlyInAShortStatementAfterALongOne) {
    FileRecord* f = open_current("late_early.c",
                                 "#define M(x) ((x) + 1)\n"
                                 "#define N(x) ((x) * 2)\n"
                                 "int f(int y) {\n"
                                 "  int a = 0, b = 0, c = 0, d = 0;\n"
                                 "  a = b + c + d + a + b + N(y);\n"
                                 "  M(y);\n"
                                 "  return 0;\n"
                                 "}\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    EXPECT_EQ(macro_call_entries(f), (std::vector<std::pair<int, std::string>>{{5, "N"}, {6, "M"}}));
}

// The statement forms that hold a macro call; each call is entered once on
// its own line.
TEST_F(DbBuildTest, MacroCallEntriesOfStatementForms) {
    FileRecord* f = open_current("forms.c",
                                 "#define M(x) ((x) + 1)\n"
                                 "#define K 3\n"
                                 "int g(int y) {\n"
                                 "  y = M(y);\n"
                                 "  M(y);\n"
                                 "  if (M(y) > K) y = K;\n"
                                 "  while (y < K) y = M(y);\n"
                                 "  for (y = 0; y < K; y = M(y)) ;\n"
                                 "  switch (M(y)) { case K: break; }\n"
                                 "  int z = M(K);\n"
                                 "  return M(y) + K;\n"
                                 "}\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    EXPECT_EQ(macro_call_entries(f), (std::vector<std::pair<int, std::string>>{{4, "M"},
                                                                               {5, "M"},
                                                                               {6, "M"},
                                                                               {6, "K"},
                                                                               {6, "K"},
                                                                               {7, "K"},
                                                                               {7, "M"},
                                                                               {8, "K"},
                                                                               {8, "M"},
                                                                               {9, "M"},
                                                                               {9, "K"},
                                                                               {10, "M"},
                                                                               {10, "K"},
                                                                               {11, "M"},
                                                                               {11, "K"}}));
}

// A macro defined again: each call's entry names the definition in force at
// the call.
TEST_F(DbBuildTest, CallEntryNamesTheDefinitionInForce) {
    FileRecord* f = open_current("redefined.c",
                                 "#define K 3\n"
                                 "int a = K;\n"
                                 "#undef K\n"
                                 "#define K 4\n"
                                 "int b = K;\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    std::vector<int> definition_lines;
    for (int b = 0; b < f->lt_blocks->count; ++b) {
        const LtBlock& block = f->lt_blocks->blocks[b];
        for (int k = 1; k < block.used; ++k)
            if (block.entries[k].kind == LT_MACRO_CALL_TOKEN)
                definition_lines.push_back(f->token_index->entries[block.entries[k].value].line + 1);
    }
    EXPECT_EQ(definition_lines, (std::vector<int>{1, 4}));
}
