// The generated tables: the generator's report, the pinned conflicts, the
// table invariants the driver relies on, and the start-state file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool list_has(int state, int terminal) {
    for (int i = g_gram_state_index[state]; g_gram_entry_terminal[i] != 0; ++i)
        if (g_gram_entry_terminal[i] == terminal) return true;
    return false;
}

bool is_list_state(int s) { return s >= GRAM_FIRST_SHIFT_STATE && s <= GRAM_LAST_LOOKAHEAD_STATE; }

int reduce_state_of(int production) {
    for (int r = GRAM_FIRST_REDUCE_STATE; r <= GRAM_LAST_REDUCE_STATE; ++r)
        if (g_gram_production[r] == production) return r;
    return -1;
}

}  // namespace

TEST(GrammarTables, ReportCountsProductionsStatesAndConflicts) {
    std::string rep = read_file(std::string(VC_GRAM_GEN_DIR) + "/gram_report.txt");
    ASSERT_FALSE(rep.empty());
    EXPECT_NE(rep.find("productions: 254\n"), std::string::npos);
    EXPECT_NE(rep.find("nonterminals: 69\n"), std::string::npos);
    EXPECT_NE(rep.find("terminals: 113\n"), std::string::npos);
    EXPECT_NE(rep.find("table states: " + std::to_string(GRAM_STATE_COUNT)), std::string::npos);
    EXPECT_NE(rep.find("conflicts: 17 shift/reduce, 23 reduce/reduce\n"), std::string::npos);
    EXPECT_EQ(GRAM_SR_CONFLICTS, 17);
    EXPECT_EQ(GRAM_RR_CONFLICTS, 23);
}

TEST(GrammarTables, ResolvedConflictsArePinned) {
    // Dangling else; ( or [ after a declarator that follows a modifier list;
    // one modifier after a modifier list. Shift wins, and 141 over 142.
    std::multiset<std::string> expected = {"sr LR_ELSE 110"};
    for (const char* p : {"65", "66", "153", "164", "138", "138", "165", "165"}) {
        expected.insert(std::string("sr LR_L_PAR ") + p);
        expected.insert(std::string("sr LR_L_BRKT ") + p);
    }
    for (const char* t : {"LR_L_PAR", "LR_R_PAR", "LR_ASTER", "LR_COMMA", "LR_IDFR", "LR_L_BRKT", "LR__CDECL",
                          "LR__CS", "LR__DS", "LR__ES", "LR__FAR", "LR__HUGE", "LR__INTERRUPT", "LR__NEAR",
                          "LR__PASCAL", "LR__SEG", "LR__SS", "LR_CDECL", "LR_FAR", "LR_HUGE", "LR_INTERRUPT",
                          "LR_NEAR", "LR_PASCAL"})
        expected.insert(std::string("rr ") + t + " 141 142");
    std::multiset<std::string> found;
    for (int i = 0; g_gram_conflicts[i]; ++i) found.insert(g_gram_conflicts[i]);
    EXPECT_EQ(found, expected);
}

TEST(GrammarTables, ProductionsAndReduceStates) {
    std::set<int> numbers;
    for (int r = GRAM_FIRST_REDUCE_STATE; r <= GRAM_LAST_REDUCE_STATE; ++r) {
        numbers.insert(g_gram_production[r]);
        EXPECT_GE(g_gram_rhs_length[r], 1);
        EXPECT_LE(g_gram_rhs_length[r], 9);
    }
    EXPECT_EQ(numbers.size(), 254u);
    EXPECT_EQ(*numbers.begin(), 7);
    EXPECT_EQ(*numbers.rbegin(), 260);
    EXPECT_EQ(g_gram_rhs_length[reduce_state_of(244)], 1);
    EXPECT_EQ(g_gram_rhs_length[reduce_state_of(68)], 7);
    EXPECT_EQ(g_gram_rhs_length[reduce_state_of(84)], 9);

    // Reducing the start production stops the loop: its goto list is the
    // single default pair leading to state 0.
    int start = reduce_state_of(GRAM_START_PRODUCTION);
    ASSERT_GT(start, 0);
    EXPECT_EQ(GRAM_START_PRODUCTION, 106);
    EXPECT_EQ(g_gram_goto_from[g_gram_state_index[start]], 0);
    EXPECT_EQ(g_gram_goto_to[g_gram_state_index[start]], 0);
}

TEST(GrammarTables, TypedefStatesAreExactlyTheStatesListingTheTypedefTerminal) {
    int count = 0;
    for (int s = 0; s < GRAM_STATE_COUNT; ++s) {
        int expect = is_list_state(s) && list_has(s, LR_TYPEDEF_TOKX) ? 1 : 0;
        EXPECT_EQ(g_gram_typedef_state[s], expect) << "state " << s;
        count += expect;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(g_gram_typedef_state[GRAM_BOTTOM_STATE], 1);
    EXPECT_EQ(g_gram_typedef_state[g_gram_compiled_start_states[GRAM_SLOT_DECLARATION]], 1);
}

TEST(GrammarTables, EntriesStayInRangeAndSevenTerminalsAreInNoList) {
    for (int s = GRAM_FIRST_SHIFT_STATE; s <= GRAM_LAST_LOOKAHEAD_STATE; ++s) {
        int i = g_gram_state_index[s];
        for (; g_gram_entry_terminal[i] != 0; ++i) {
            ASSERT_LT(i, GRAM_ENTRY_COUNT);
            EXPECT_GT(g_gram_entry_next[i], 0);
            EXPECT_LT(g_gram_entry_next[i], GRAM_STATE_COUNT);
        }
        if (s <= GRAM_LAST_SHIFT_STATE)
            EXPECT_EQ(g_gram_entry_next[i], 0) << "shift state " << s;
        else
            EXPECT_TRUE(g_gram_entry_next[i] >= GRAM_FIRST_REDUCE_STATE &&
                        g_gram_entry_next[i] <= GRAM_LAST_REDUCE_STATE)
                << "look-ahead default of " << s;
        for (int t : {LR_EOL, LR_AT_CURSOR, LR_UNF_STR, LR_UNIDENTFD, LR_ST_CMT_DELIM, LR_END_CMT_DELIM, LR_DBL_HASH})
            EXPECT_FALSE(list_has(s, t)) << "state " << s << " terminal " << t;
    }
    for (int r = GRAM_FIRST_REDUCE_STATE; r <= GRAM_LAST_REDUCE_STATE; ++r) {
        int i = g_gram_state_index[r];
        while (g_gram_goto_from[i] != 0) {
            EXPECT_TRUE(g_gram_goto_from[i] >= GRAM_FIRST_SHIFT_STATE && g_gram_goto_from[i] <= GRAM_LAST_SHIFT_STATE);
            ++i;
        }
        ASSERT_LT(i, GRAM_GOTO_COUNT);
    }
    // The terminal codes of the tables are the ones of the enumerations.
    EXPECT_STREQ(g_gram_terminal_name[LR_TYPEDEF_TOKX], "LR_TYPEDEF_TOKX");
    EXPECT_STREQ(g_gram_terminal_name[LR_STOP], "LR_STOP");
    EXPECT_STREQ(g_gram_terminal_name[LR_DBL_HASH], "LR_DBL_HASH");
    EXPECT_STREQ(g_gram_terminal_name[LR_R_BRACE], "LR_R_BRACE");
}

class ZuroCfg : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorRecord* rec = nullptr;
        if (!err_current()) {
            err_tls_alloc();
            err_thread_attach(&rec);
        }
        err_reset();
        dir_ = std::string(VC_TEST_TMP) + "/zuro";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void write(const std::string& text) { std::ofstream(dir_ + "/zuro.cfg", std::ios::binary) << text; }
    std::string dir_;
};

TEST_F(ZuroCfg, GeneratedFileHoldsTheCompiledStartStates) {
    std::string text = read_file(std::string(VC_GRAM_GEN_DIR) + "/zuro.cfg");
    std::string expect;
    for (int v : g_gram_compiled_start_states) expect += std::to_string(v) + " ";
    EXPECT_EQ(text, expect);
    for (int slot = 0; slot < 6; ++slot) EXPECT_GE(g_gram_compiled_start_states[slot], GRAM_FIRST_SHIFT_STATE);
    for (int slot = 6; slot < 10; ++slot) EXPECT_EQ(g_gram_compiled_start_states[slot], 0);
}

TEST_F(ZuroCfg, ReadChecksTheFileAndFallsBackToCompiledValues) {
    auto expect_compiled = [] {
        for (int i = 0; i < GRAM_START_SLOTS; ++i) EXPECT_EQ(g_start_state_table[i], g_gram_compiled_start_states[i]);
    };
    // Missing file.
    EXPECT_EQ(par_read_zuro_cfg(dir_.c_str()), 0);
    expect_compiled();
    EXPECT_EQ(err_depth(), 0);
    // The generated file.
    write(read_file(std::string(VC_GRAM_GEN_DIR) + "/zuro.cfg"));
    EXPECT_EQ(par_read_zuro_cfg(dir_.c_str()), 1);
    expect_compiled();
    // Values of another automaton, and a truncated file.
    write("273 319 285 344 296 357 0 0 0 0 ");
    EXPECT_EQ(par_read_zuro_cfg(dir_.c_str()), 0);
    expect_compiled();
    write("12");
    EXPECT_EQ(par_read_zuro_cfg(dir_.c_str()), 0);
    expect_compiled();
    EXPECT_EQ(err_depth(), 0);
}

TEST_F(ZuroCfg, OverlongMiscFolderRaises1257) {
    std::string folder(252, 'a');
    folder[0] = '/';
    EXPECT_EQ(par_read_zuro_cfg(folder.c_str()), -1);
    EXPECT_EQ(err_top_id(), 1257);
    for (int i = 0; i < GRAM_START_SLOTS; ++i) EXPECT_EQ(g_start_state_table[i], g_gram_compiled_start_states[i]);
    err_reset();
    std::string shorter(250, 'a');
    shorter[0] = '/';
    EXPECT_EQ(par_read_zuro_cfg(shorter.c_str()), 0);  // 250 + "/zuro.cfg" = 259 characters
    EXPECT_EQ(err_depth(), 0);
}
