// The line-table append: statements sharing a line, continuation lines,
// braces and else, the entity chain written per statement, the parser-state
// bits, failures.
#include <new>

#include "dbm_services.h"
#include "gram_parse.h"
#include "obj_lists.h"
#include "ptkn_arrays.h"
#include "stc_commit.h"
#include "tkn_access.h"
#include "tkn_records.h"
#include "test_lta_support.h"
#include "sst_start.h"

namespace {

constexpr std::uint32_t S = LTF_START;

using LtaAppendTest = LtaTest;

TEST_F(LtaAppendTest, StatementsOnOneLineAreChained) {
    ASSERT_EQ(append(LT_EXPR_STMT, 0), 0);
    ASSERT_EQ(append(LT_ASGN_STMT, 0), 0);
    ASSERT_EQ(append(LT_BRK_STMT, 0), 0);
    ASSERT_EQ(append(LT_EXPR_STMT, 1), 0);
    std::vector<LtaStep> expected = {
        {0, 1, LT_EXPR_STMT, S | LTF_MORE_ON_LINE},
        {0, 2, LT_ASGN_STMT, S | LTF_MORE_ON_LINE},
        {0, 3, LT_BRK_STMT, S},
        {1, 1, LT_EXPR_STMT, S},
    };
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(lv(0), 1);
    EXPECT_EQ(lv(1), 4);
    LtCursor c = g_empty_lt_cursor;
    for (int i = 0; i < 3; ++i) lt_cursor_next_entity(&c);
    EXPECT_EQ(lt_count_range_statements(&c), 3);
}

TEST_F(LtaAppendTest, ContinuationLineJoinsItsOwnersChain) {
    // A declaration over lines 0..2 declares `a`; a second declaration starts
    // on line 2 and declares `b`, first recorded at that line.
    TokenRecord a = test_token(u"a");
    TokenRecord b = test_token(u"b");
    TokenBlock* list0 = g_current_file->object_lists[0].tokens;
    ASSERT_EQ(tkn_insert_record(g_current_file, &a, list0, 0, 0, 0), 0);
    ASSERT_EQ(tkn_insert_record(g_current_file, &b, list0, 0, 1, 2), 0);
    static int numbers[2];
    numbers[0] = list0->tokens[0].number;
    numbers[1] = list0->tokens[1].number;
    static int which = 0;
    which = 0;
    lta_hooks().collect = [](int, int, int) { lt_entity_append(ENTITY_PENDING, 0, numbers[which++], nullptr); };
    ASSERT_EQ(append(LT_DECL, 0, 2), 0);
    ASSERT_EQ(lv(2), LT_CONT_ENTITY);
    ASSERT_EQ(append(LT_DECL, 2, 3), 0);
    std::vector<LtaStep> expected = {
        {0, 1, LT_DECL, S | LTF_MORE_ON_LINE},
        {0, 2, LT_DECL, S},
    };
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(lv(2), LT_CONT_ENTITY);
    EXPECT_EQ(lv(3), LT_CONT_ENTITY);
    EXPECT_EQ(g_current_file->line_index->line_count, 3);
    // Both declarations are written as declared objects; `b` moved to the owner line.
    const LtBlock& blk = g_current_file->lt_blocks->blocks[0];
    EXPECT_EQ(blk.entries[2].kind, LT_DECLARED_OBJ);
    EXPECT_EQ(blk.entries[4].kind, LT_DECLARED_OBJ);
    EXPECT_EQ(blk.entries[4].value, numbers[1]);
    EXPECT_EQ(g_current_file->token_index->entries[numbers[1]].line, 0);
}

TEST_F(LtaAppendTest, UnmatchedOpenBraceClosedLater) {
    append(LT_L_BRACE_UNMATCHED, 0);
    append(LT_L_BRACE_UNMATCHED, 1);
    append(LT_EXPR_STMT, 2);
    append(LT_R_BRACE_UNMATCHED, 3);
    append(LT_EXPR_STMT, 4);
    append(LT_R_BRACE_UNMATCHED, 5);
    append(LT_R_BRACE_UNMATCHED, 6);  // nothing left to close
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(s[0].kind, LT_L_BRACE_MATCHED);
    EXPECT_EQ(s[1].kind, LT_L_BRACE_MATCHED);
    EXPECT_EQ(s[3].kind, LT_R_BRACE_MATCHED);
    EXPECT_EQ(s[5].kind, LT_R_BRACE_MATCHED);
    EXPECT_EQ(s[6].kind, LT_R_BRACE_UNMATCHED);
    // The pairs found again by the climb.
    LtCursor c = g_empty_lt_cursor;
    for (int i = 0; i < 5; ++i) lt_cursor_next_entity(&c);  // the statement on line 4
    lt_cursor_to_enclosing_open_brace(&c);
    EXPECT_EQ(c.line, 0);
}

// During an update the right brace looks for its open brace only from the
// edit region's new first line on (in the block that holds that line).
TEST_F(LtaAppendTest, UpdateBoundsTheOpenBraceWalk) {
    append(LT_L_BRACE_UNMATCHED, 0);
    append(LT_EXPR_STMT, 1);
    append(LT_L_BRACE_UNMATCHED, 2);
    append(LT_EXPR_STMT, 3);
    static std::int32_t s_new_first = 0;
    db_services().update.update_mode = [] { return 1; };
    db_services().update.edit_region = [](std::int32_t* of, std::int32_t* ol, std::int32_t* nf, std::int32_t* nl) {
        *of = *nf = s_new_first;
        *ol = *nl = 10;
        return 1;
    };
    auto from = [](int line) {
        LtCursor c = g_empty_lt_cursor;
        c.line = line;
        c.ordinal = 1;
        return c;
    };
    struct Case {
        int new_first;
        int start;
        std::uint16_t found;
        int line;
    };
    const Case cases[] = {
        {0, 4, 1, 2},   // the whole file is in the region
        {2, 4, 1, 2},   // the brace on the region's first line
        {3, 4, 0, -1},  // both braces lie above the region
        {3, 2, 0, -1},  // a start above the region
    };
    for (const Case& k : cases) {
        s_new_first = k.new_first;
        LtCursor c = from(k.start);
        EXPECT_EQ(lt_cursor_to_unmatched_open_brace(&c), k.found) << k.new_first << "/" << k.start;
        if (k.found) EXPECT_EQ(c.line, k.line);
    }
    // The formatter's sequence check walks the whole table.
    g_snav_fmt_sequence_check = [] { return 1; };
    s_new_first = 3;
    LtCursor c = from(4);
    EXPECT_EQ(lt_cursor_to_unmatched_open_brace(&c), 1);
    EXPECT_EQ(c.line, 2);
    g_snav_fmt_sequence_check = nullptr;
    db_services().update = DbUpdateServices{};
}

TEST_F(LtaAppendTest, BracesOnOneLine) {
    append(LT_L_BRACE_UNMATCHED, 0);
    append(LT_EXPR_STMT, 0);
    append(LT_R_BRACE_UNMATCHED, 0);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].kind, LT_L_BRACE_MATCHED);
    EXPECT_EQ(s[2].kind, LT_R_BRACE_MATCHED);
}

TEST_F(LtaAppendTest, ElseFollowsACompletedIfOrIsUnmatched) {
    struct Case {
        const char* what;
        std::vector<int> before;  // one statement per line
        int expected;
    };
    const std::vector<Case> cases = {
        {"if x; else", {LT_IF_STMT, LT_EXPR_STMT}, LT_ELSE_STMT},
        {"if { } else", {LT_IF_STMT, LT_L_BRACE_UNMATCHED, LT_EXPR_STMT, LT_R_BRACE_UNMATCHED}, LT_ELSE_STMT},
        {"if while x; else", {LT_IF_STMT, LT_WHILE_STMT, LT_EXPR_STMT}, LT_ELSE_STMT},
        {"x; else", {LT_EXPR_STMT}, LT_UNMATCHED_ELSE},
        {"else first", {}, LT_UNMATCHED_ELSE},
        {"if else", {LT_IF_STMT}, LT_UNMATCHED_ELSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        int line = 0;
        for (int k : c.before) ASSERT_EQ(append(k, line++), 0);
        ASSERT_EQ(append(LT_ELSE_STMT, line), 0);
        EXPECT_EQ(walk().back().kind, c.expected);
    }
}

TEST_F(LtaAppendTest, ChainEntriesAreWrittenAfterTheStatementStart) {
    // A macro call heads the statement; the if's correlation placeholder was
    // never filled, so it is dropped.
    lta_hooks().head_macro_calls = [] { return lt_entity_append(LT_MACRO_CALL_TOKEN, 0x40, 7, nullptr); };
    lta_hooks().collect = [](int, int, int) { lt_entity_append(ENTITY_PENDING, 0x40, 9, nullptr); };
    ASSERT_EQ(append(LT_IF_STMT, 0), 0);
    const LtBlock& b = g_current_file->lt_blocks->blocks[0];
    EXPECT_EQ(b.used, 4);  // 0, the macro call, the start, one object: the dropped room is cut off
    EXPECT_EQ(b.entries[1].kind, LT_MACRO_CALL_TOKEN);
    EXPECT_EQ(b.entries[1].flags, 0u);
    EXPECT_EQ(b.entries[2].kind, LT_IF_STMT);
    EXPECT_EQ(b.entries[2].flags, S | 0x8);  // built from a macro call
    EXPECT_EQ(b.entries[2].value, 2);
    EXPECT_EQ(b.entries[3].kind, LT_OBJ);
    EXPECT_EQ(b.entries[3].value, 9);
    EXPECT_EQ(ech_count(), 1);  // the chain is emptied after the statement
    // A declaration's own entry is in its chain; a pending entry without a
    // token is dropped, one with a token becomes a declared object.
    lta_hooks().head_macro_calls = nullptr;
    lta_hooks().collect = [](int, int, int) {
        lt_entity_append(ENTITY_PENDING, 0, -1, nullptr);
        lt_entity_append(ENTITY_PENDING, 0, 11, nullptr);
    };
    ASSERT_EQ(append(LT_DECL, 1), 0);
    EXPECT_EQ(b.used, 6);
    EXPECT_EQ(b.entries[4].kind, LT_DECL);
    EXPECT_EQ(b.entries[4].value, 2);
    EXPECT_EQ(b.entries[5].kind, LT_DECLARED_OBJ);
    EXPECT_EQ(b.entries[5].value, 11);
}

// The parser's member-list word: a declaration parsed among the members of a
// structure is appended as a member declaration; a list header that the
// append does not write (a replay, a formatting-only parse) is recorded as
// nested by it, one the append writes keeps the line table's kind.
TEST_F(LtaAppendTest, DeclarationInAMemberListIsAMemberDeclaration) {
    struct WordReset {
        ~WordReset() { g_stmt_in_struct_list = 0; }
    } reset;
    g_stmt_in_struct_list = 1;
    append(LT_DECL, 0);
    append(LT_DECL, 1);
    g_stmt_in_struct_list = 0;
    append(LT_EXPR_STMT, 2);
    append(LT_DECL, 3);
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].kind, LT_STRUCT_DCLN);
    EXPECT_EQ(s[1].kind, LT_STRUCT_DCLN);
    EXPECT_EQ(s[3].kind, LT_DECL);

    struct Case {
        const char* how;
        bool member;
        int kind;
        int recorded;
    };
    const Case cases[] = {
        {"replay", true, LT_STRUCT_DCLN_LST_HDR, LT_STRUCT_DCLN_LST_HDR_IS},
        {"replay", true, LT_ENUM_LST_HDR, LT_ENUM_LST_HDR_IS},
        {"replay", false, LT_STRUCT_DCLN_LST_HDR, LT_STRUCT_DCLN_LST_HDR},
        {"formatting", true, LT_STRUCT_DCLN_LST_HDR, LT_STRUCT_DCLN_LST_HDR_IS},
        {"formatting", true, LT_ENUM_LST_HDR, LT_ENUM_LST_HDR_IS},
        {"formatting", false, LT_ENUM_LST_HDR, LT_ENUM_LST_HDR},
        {"written", true, LT_STRUCT_DCLN_LST_HDR, LT_STRUCT_DCLN_LST_HDR},  // the line table says: outside
        {"written", true, LT_DECL, LT_DECL},
    };
    int line = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.kind) + (c.member ? " member" : ""));
        lta_hooks() = LtaHooks{};
        lta_hooks().directive_tokens = current_directive;
        std::uint8_t same_line = 0;
        std::uint8_t* saved_same_line = lta_parser_words().same_line;
        if (std::string(c.how) == "replay") {
            lta_hooks().replay_active = [] { return 1; };
            lta_hooks().replay_statement = [](int, int, int) {};
        } else if (std::string(c.how) == "formatting") {
            same_line = 1;
            lta_parser_words().same_line = &same_line;
        }
        g_stmt_in_struct_list = c.member ? 1 : 0;
        ASSERT_EQ(append(c.kind, line++), 0);
        lta_parser_words().same_line = saved_same_line;
        EXPECT_EQ(lta_recorded_kind(c.kind), c.recorded);
    }
}

// The parser state that the parser reads back when it resumes in the middle
// of a file is stored exactly.
TEST_F(LtaAppendTest, ParserStateBitsAreStoredExactly) {
    struct Case {
        std::uint32_t parse_flags;
        std::uint32_t parse_options;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, S},
        {0x4, 0, S | 0x20000},
        {0x1000, 0, S | 0x20},
        {0x1000, 0x1000, S | 0x20 | 0x40000000},
        {0, 0x1000, S},
        {0x2000, 0, S | 0x40000},
        {0x4 | 0x1000 | 0x2000, 0x1000, S | 0x20000 | 0x20 | 0x40000 | 0x40000000},
    };
    int line = 0;
    for (const Case& c : cases) {
        g_parse_flags = c.parse_flags;
        g_parse_options = c.parse_options;
        ASSERT_EQ(append(LT_EXPR_STMT, line++), 0);
    }
    std::vector<LtaStep> s = walk();
    ASSERT_EQ(s.size(), std::size(cases));
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].flags, cases[i].expected);
    }
    EXPECT_EQ(g_parse_options & LTA_PO_IN_APPEND, 0u);
}

TEST_F(LtaAppendTest, UndefNeedsExactlyOneName) {
    directive() = {token_of(CD_UNDEF, u"undef"), token_of(IDFR, u"A"), token_of(IDFR, u"B")};
    EXPECT_EQ(append(LT_CC_UNDEF, 0), -1);
    EXPECT_EQ(top_error(), LTA_ERR_RECOVERABLE);
    EXPECT_EQ(g_error_in_id, LTA_OP_UNDEF);
    EXPECT_EQ(g_current_file->lt_blocks->blocks[0].used, 1);
    err_reset();
    directive() = {token_of(CD_UNDEF, u"undef"), token_of(IDFR, u"A")};
    EXPECT_EQ(append(LT_CC_UNDEF, 0), 0);
    EXPECT_EQ(walk().size(), 1u);
}

TEST_F(LtaAppendTest, BrokenBlockTableStopsTheAppend) {
    append(LT_EXPR_STMT, 0);
    LtBlockTable* t = g_current_file->lt_blocks;
    ASSERT_EQ(lta_check_block_table(), -1);
    // A second block that does not start after the first one's last line.
    ASSERT_GE(lt_insert_block(0, 10), 0);
    t->blocks[1].first_line = 7;
    t->blocks[1].last_line = 9;
    EXPECT_EQ(lta_check_block_table(), 1);
    EXPECT_EQ(append(LT_EXPR_STMT, 1), -1);
    EXPECT_EQ(top_error(), LT_ERR_BROKEN_CHAIN);
}

// Every way a block breaks the chain, in each of three blocks and two at a
// time: the first broken block is reported.
TEST_F(LtaAppendTest, BlockTableCheckReportsTheFirstBrokenBlock) {
    append(LT_EXPR_STMT, 0);
    LtBlockTable* t = g_current_file->lt_blocks;
    LineIndex* li = g_current_file->line_index;
    while (li->capacity < 40) db_grow_line_index(li);
    ASSERT_GE(lt_insert_block(0, 10), 0);
    ASSERT_GE(lt_insert_block(1, 10), 0);
    auto heal = [&] {
        const int firsts[] = {0, 10, 20}, lasts[] = {9, 19, 29};
        for (int i = 0; i < 3; ++i) {
            t->blocks[i].first_line = firsts[i];
            t->blocks[i].last_line = lasts[i];
            t->blocks[i].used = 1;
        }
        for (int l = 0; l <= 30; ++l) li->lines[l] = 0;
        li->line_count = 30;
    };
    using Break = void (*)(LtBlockTable*, LineIndex*, int);
    const Break breaks[] = {
        [](LtBlockTable* t, LineIndex*, int i) { t->blocks[i].used = 0; },
        [](LtBlockTable* t, LineIndex*, int i) { t->blocks[i].used = t->blocks[i].capacity + 2; },
        [](LtBlockTable* t, LineIndex*, int i) { t->blocks[i].last_line = t->blocks[i].first_line - 1; },
        [](LtBlockTable* t, LineIndex*, int i) { t->blocks[i].first_line += 1; },
        [](LtBlockTable* t, LineIndex* li, int i) { li->lines[t->blocks[i].first_line] = LT_CONT_ENTITY; },
    };
    // Only blocks after the first: its own first line is line 0 (a
    // continuation value there is not looked at).
    const int expected_first[][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {-1, 1, 2}};
    heal();
    ASSERT_EQ(lta_check_block_table(), -1);
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "break " << k << " block " << i);
            heal();
            breaks[k](t, li, i);
            EXPECT_EQ(lta_check_block_table(), expected_first[k][i]);
            // A later block broken too changes nothing; an earlier one wins.
            if (i < 2) {
                breaks[(k + 1) % 4](t, li, 2);
                EXPECT_EQ(lta_check_block_table(), expected_first[k][i] >= 0 ? expected_first[k][i] : 2);
            }
        }
    }
    // A block that stays as it was while the one before it ends earlier or
    // later; checks in a row see every change since the one before.
    heal();
    ASSERT_EQ(lta_check_block_table(), -1);
    t->blocks[1].last_line = 18;
    EXPECT_EQ(lta_check_block_table(), 2);
    t->blocks[1].last_line = 19;
    EXPECT_EQ(lta_check_block_table(), -1);
    li->lines[10] = LT_CONT_ENTITY;
    EXPECT_EQ(lta_check_block_table(), 1);
    li->lines[10] = 0;
    EXPECT_EQ(lta_check_block_table(), -1);
    t->count = 2;
    EXPECT_EQ(lta_check_block_table(), -1);
    t->count = 3;
    t->blocks[2].used = 0;
    EXPECT_EQ(lta_check_block_table(), 2);
    // A continuation line past the line count or the index is not read.
    heal();
    li->lines[20] = LT_CONT_ENTITY;
    li->line_count = 19;
    EXPECT_EQ(lta_check_block_table(), -1);
    heal();
    LtEntry* saved = t->blocks[1].entries;
    t->blocks[1].entries = nullptr;
    EXPECT_EQ(lta_check_block_table(), 1);
    t->blocks[1].entries = saved;
    heal();
    EXPECT_EQ(lta_check_block_table(), -1);
}

TEST_F(LtaAppendTest, FailedAppendLeavesTheLineTableAsItWas) {
    append(LT_EXPR_STMT, 0);
    const LtBlock& b = g_current_file->lt_blocks->blocks[0];
    const int used = b.used;
    // A collector that fails: nothing is written, the chain is emptied.
    // A failed macro expansion: the parser resumes at the positions it left.
    lta_hooks().collect = [](int, int, int) {
        lt_entity_append(ENTITY_PENDING, 0, 5, nullptr);
        lt_set_resume_positions(3, 4);
        err_fail(LTA_ERR_RECOVERABLE);
    };
    EXPECT_EQ(append(LT_EXPR_STMT, 1), -1);
    EXPECT_EQ(lta_parser_words().resume_positions[0], 3);
    EXPECT_EQ(lta_parser_words().resume_positions[1], 4);
    EXPECT_NE(g_parse_flags & LTA_PF_RESUME, 0u);
    EXPECT_EQ(b.used, used);
    EXPECT_EQ(ech_count(), 1);
    EXPECT_EQ(lv(1), 0);
    err_reset();
    // The line index cannot grow for a statement far below the last line.
    lta_hooks().collect = nullptr;
    const int far = g_current_file->line_index->capacity + 10;
    g_db_fail_alloc_countdown = 1;
    EXPECT_EQ(append(LT_EXPR_STMT, far), -1);
    EXPECT_EQ(top_error(), DB_ERR_ALLOC);
    EXPECT_EQ(b.used, used);
    g_db_fail_alloc_countdown = 0;
    err_reset();
    EXPECT_EQ(append(LT_EXPR_STMT, far), 0);
    EXPECT_EQ(walk().back().line, far);
}

// The tokens a failed statement entered are deleted when nothing uses them
// and their list lets them go; the others stay.
TEST_F(LtaAppendTest, FailedStatementDropsItsUnusedTokens) {
    static std::vector<int> numbers;
    numbers.clear();
    FileRecord* f = g_current_file;
    auto add = [&](int list, const char16_t* name, int data_type, std::uint32_t flags, int uses) {
        TokenBlock* b = f->object_lists[list].tokens;
        TokenRecord t = test_token(name, data_type);
        t.flags = flags;
        EXPECT_EQ(tkn_insert_record(f, &t, b, list, b->count, 1), 0);
        b->tokens[b->count - 1].use_count = uses;
        numbers.push_back(b->tokens[b->count - 1].number);
    };
    add(2, u"12", DT_INT_CONST, 0, 0);     // an unused constant: dropped
    add(2, u"13", DT_INT_CONST, 0, 1);     // used: kept
    add(4, u"name", DT_INT, 0, 0);         // list 4 without flag 1: kept
    add(4, u"fresh", DT_INT, 0x1, 0);      // list 4 with flag 1: dropped
    lta_hooks().collect = [](int, int, int) {
        for (int n : numbers) lt_entity_append(LT_OBJ, 0, n, nullptr);
        err_fail(LTA_ERR_RECOVERABLE);
    };
    EXPECT_EQ(append(LT_EXPR_STMT, 0), -1);
    err_reset();
    const bool want[] = {true, false, false, true};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        TokenRecord* t = tkn_get_record(f, numbers[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ((t->flags & TKF_DELETED) != 0, want[i]) << i;
    }
}

TEST_F(LtaAppendTest, FaultInsideTheAppendIsCaughtByTheGuard) {
    lta_hooks().collect = [](int, int, int) { throw std::bad_alloc(); };
    EXPECT_EQ(lta_guarded_append(LT_EXPR_STMT, 0, 0), -1);
    EXPECT_EQ(top_error(), LTA_ERR_GUARD);
    err_reset();
    lta_hooks().collect = nullptr;
    lt_reset_append_state();
    EXPECT_EQ(lta_commit_hook(LT_EXPR_STMT, 0), 0);
    // Installed into the statement commit, the hook appends.
    lta_install_commit_hook();
    ASSERT_NE(stc_hooks().line_table_append, nullptr);
    EXPECT_EQ(stc_hooks().line_table_append(LT_EXPR_STMT, 1), 0);
    EXPECT_EQ(walk().size(), 2u);
    stc_hooks() = StcHooks{};
}

TEST_F(LtaAppendTest, MacroGroupStatementsCountOnlyWithTheirOwnCall) {
    append(LT_EXPR_STMT, 0);
    append(LT_EXPR_STMT, 0);
    append(LT_EXPR_STMT, 0);
    LtBlock& b = g_current_file->lt_blocks->blocks[0];
    b.entries[2].flags |= LTF_MACRO_GROUP;  // the second statement: one of a macro's several
    LtCursor c = g_empty_lt_cursor;
    for (int i = 0; i < 3; ++i) lt_cursor_next_entity(&c);
    EXPECT_EQ(lt_count_range_statements(&c), 2);
    b.entries[2].flags |= 0x8;
    EXPECT_EQ(lt_count_range_statements(&c), 3);
}

TEST_F(LtaAppendTest, LinesWithoutParsingOnlyExtendTheRange) {
    append(LT_EXPR_STMT, 0);
    append(LTA_KIND_LINES_ONLY, 1, 4);
    EXPECT_EQ(g_current_file->line_index->line_count, 4);
    EXPECT_EQ(lv(1), 0);
    EXPECT_EQ(lv(2), LT_CONT_ENTITY);
    // A line that already holds statements keeps its chain as it is.
    append(LTA_KIND_LINES_ONLY, 0, 0);
    EXPECT_EQ(walk().front().flags, S);
}

// A long run of mixed statements: shared lines, statements starting on
// continuation lines, braces, else, conditional groups and chains of varying
// length, enough to make the table grow, spill and split its blocks.
TEST_F(LtaAppendTest, LongMixedRunKeepsTheTableSound) {
    static unsigned seed;
    seed = 12345;
    auto next = [] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    static int entities;
    lta_hooks().collect = [](int, int, int) {
        for (int i = 0; i < entities; ++i) lt_entity_append(ENTITY_PENDING, 0, 1000 + i, nullptr);
    };
    const int kinds[] = {LT_EXPR_STMT, LT_ASGN_STMT, LT_DECL, LT_IF_STMT, LT_ELSE_STMT, LT_L_BRACE_UNMATCHED,
                         LT_R_BRACE_UNMATCHED, LT_RETURN_STMT, LT_CC_IF, LT_CC_ELSE, LT_CC_ENDIF, LT_PRAGMA};
    int line = 0;
    int last = 0;
    int written = 0;
    for (int i = 0; i < 8000; ++i) {
        int choice = static_cast<int>(next() % 10);
        int first = line;
        if (choice < 2 && i > 0) {
            first = line;  // another statement on the same line
        } else if (choice < 3 && i > 0) {
            first = last;  // starts on the previous statement's last line
        } else {
            first = last + 1 + ((next() % 4 == 0) ? 1 : 0);  // some blank lines stay between
        }
        int kind = kinds[next() % std::size(kinds)];
        bool directive = kind >= LT_LINE_1 && kind <= LT_CC_ENDIF;
        if (directive) first = last + 2;  // a directive line stands alone
        int span = (!directive && next() % 5 == 0) ? static_cast<int>(next() % 3) : 0;
        entities = static_cast<int>(next() % 9);
        int r = directive ? append_directive(kind, first, {{INT_CONST, (next() % 2) ? u"1" : u"0"}})
                          : append(kind, first, first + span);
        ASSERT_EQ(r, 0) << "statement " << i;
        ASSERT_EQ(lta_check_block_table(), -1) << "statement " << i;
        ++written;
        line = first;
        if (first + span > last) last = first + span;
        while (line > 0 && lv(line) == LT_CONT_ENTITY) --line;
    }
    EXPECT_GT(g_current_file->lt_blocks->count, 1);
    // Statements collected again into the blank lines, last to first and
    // first to last, as an update fills an edited region.
    std::vector<int> blanks;
    for (int l = 1; l < last; ++l)
        if (lv(l) == 0) blanks.push_back(l);
    ASSERT_GT(blanks.size(), 100u);
    for (std::size_t k = 0; k < blanks.size(); ++k) {
        int l = (k % 2 == 0) ? blanks[blanks.size() - 1 - k / 2] : blanks[k / 2];
        if (lv(l) != 0) continue;
        entities = static_cast<int>(next() % 9);
        g_in_omitted_block = 0;
        ASSERT_EQ(append(LT_EXPR_STMT, l), 0) << "line " << l;
        ASSERT_EQ(lta_check_block_table(), -1) << "line " << l;
        ++written;
    }
    std::vector<LtaStep> s = walk();
    EXPECT_EQ(static_cast<int>(s.size()), written);
    for (std::size_t k = 1; k < s.size(); ++k) ASSERT_LE(s[k - 1].line, s[k].line);
}

TEST_F(LtaAppendTest, ListsThatCoverTheStatementGrowWithIt) {
    FileRecord* f = g_current_file;
    StatementExtent e = {GloblObjLst, 0, 0, 1, 4, 0, 0};
    int global = obj_insert_list(&e);
    ASSERT_GE(global, 0);
    StatementExtent body = {FunLclLst, 0, 20, 21, 25, 0, 0};
    int local = obj_insert_list(&body);
    ASSERT_GE(local, 0);
    append(LT_EXPR_STMT, 3, 5);
    EXPECT_EQ(f->object_lists[0].last_line, 6);
    EXPECT_EQ(f->object_lists[12].last_line, 6);
    EXPECT_EQ(f->object_lists[4].last_line, 0);  // not one of the lists that follow the text
    EXPECT_EQ(f->object_lists[global].last_line, 6);
    append(LT_EXPR_STMT, 6);
    EXPECT_EQ(f->object_lists[global].last_line, 7);
    // A function body list ending on the statement's lines is extended; one
    // ending later keeps its end.
    append(LT_EXPR_STMT, 22);
    EXPECT_EQ(f->object_lists[local].last_line, 25);
    append(LT_EXPR_STMT, 25, 26);
    EXPECT_EQ(f->object_lists[local].last_line, 27);
}

// Which written entries the token hooks see: labels bind only their macro
// entries, a goto counts all and binds only macro entries, others both.
TEST_F(LtaAppendTest, EntryHooksByStatementKind) {
    static std::vector<int> settled, counted;
    lta_hooks().settle_entry_token = [](LtEntry* e) { settled.push_back(e->kind); };
    lta_hooks().count_entry_use = [](LtEntry* e) { counted.push_back(e->kind); };
    lta_hooks().collect = [](int, int, int) {
        lt_entity_append(LT_MACRO_CALL_TOKEN, 0x40, 3, nullptr);
        lt_entity_append(ENTITY_PENDING, 0, 4, nullptr);
    };
    struct Case {
        int kind;
        std::vector<int> settled;
        std::vector<int> counted;
    };
    const Case cases[] = {
        {LT_LABEL_STMT, {LT_MACRO_CALL_TOKEN}, {LT_MACRO_CALL_TOKEN}},
        {LT_GOTO_STMT, {LT_MACRO_CALL_TOKEN}, {LT_MACRO_CALL_TOKEN, LT_OBJ}},
        {LT_EXPR_STMT, {LT_MACRO_CALL_TOKEN, LT_OBJ}, {LT_MACRO_CALL_TOKEN, LT_OBJ}},
    };
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        settled.clear();
        counted.clear();
        ASSERT_EQ(append(c.kind, line++), 0);
        EXPECT_EQ(settled, c.settled);
        EXPECT_EQ(counted, c.counted);
    }
}

TEST_F(LtaAppendTest, DeclarationOfAFunctionIsNoted) {
    TokenRecord fn = test_token(u"f", DT_FN_RETNG);
    TokenRecord var = test_token(u"v", DT_INT);
    TokenBlock* list0 = g_current_file->object_lists[0].tokens;
    ASSERT_EQ(tkn_insert_record(g_current_file, &fn, list0, 0, 0, 0), 0);
    ASSERT_EQ(tkn_insert_record(g_current_file, &var, list0, 0, 1, 0), 0);
    static int declared;
    lta_hooks().collect = [](int, int, int) { lt_entity_append(LT_DECLARED_OBJ, 0, declared, nullptr); };
    declared = list0->tokens[1].number;
    append(LT_DECL, 0);
    EXPECT_EQ(g_lt_append_state.declares_function, 0);
    declared = list0->tokens[0].number;
    append(LT_DECL, 1);
    EXPECT_EQ(g_lt_append_state.declares_function, 1);
    append(LT_EXPR_STMT, 2);
    EXPECT_EQ(g_lt_append_state.declares_function, 0);
}

TEST_F(LtaAppendTest, ParserTokenMarks) {
    ASSERT_EQ(ptkn_create_arrays(), 1);
    // markers: 0 lexed, 1 / 16 / 2 ignorable expansion tokens, 249 a hidden
    // special token
    const std::uint16_t markers[] = {0, 1, 16, 2, 249, 8};
    const std::uint16_t codes[] = {IDFR, IDFR, IDFR, IDFR, SPCL_IGNRBL_TKN, IDFR};
    for (int i = 0; i < 6; ++i) {
        ParserToken* t = ptkn_take_record(0);
        ASSERT_NE(t, nullptr);
        t->marker = markers[i];
        t->code = codes[i];
        t->flags = 0;
    }
    EXPECT_EQ(prs_last_significant_token(3), 0);
    EXPECT_EQ(prs_last_significant_token(5), 4);
    EXPECT_EQ(prs_last_significant_token(6), 6);  // outside the array: unchanged
    EXPECT_EQ(prs_last_significant_token(-1), -1);
    const int saved_first = g_stmt_first_ptoken, saved_last = g_stmt_last_ptoken;
    g_stmt_first_ptoken = 0;
    g_stmt_last_ptoken = 5;
    lt_hide_special_token_marks();
    EXPECT_EQ(ptkn_at(4)->marker, 0);
    EXPECT_EQ(ptkn_at(4)->flags, 0x10u);
    EXPECT_EQ(ptkn_at(1)->marker, 1);
    lt_restore_special_token_marks();
    EXPECT_EQ(ptkn_at(4)->marker, 249);
    EXPECT_EQ(ptkn_at(4)->flags, 0u);
    g_stmt_first_ptoken = saved_first;
    g_stmt_last_ptoken = saved_last;
    ptkn_free_arrays();
}

}  // namespace

namespace {

// An expression that starts with a macro call, seen through the wrappers
// around its leftmost operand; a call further right does not count.
TEST_F(LtaAppendTest, ExpressionStartingWithAMacroCall) {
    ASSERT_EQ(ptkn_create_arrays(), 1);
    // 0 '(' 1 '(' 2 int 3 ')' 4 M (one-token call) 5 first expansion token
    // 6 '+' 7 N (call) 8 its expansion 9 ')'
    const std::uint16_t markers[] = {0, 0, 0, 0, 252, 8, 0, 252, 8, 0};
    for (std::uint16_t m : markers) {
        ParserToken* t = ptkn_take_record(0);
        ASSERT_NE(t, nullptr);
        t->marker = m;
        t->flags = 0;
    }
    auto node = [](int kind, int first, ExprNode* l, ExprNode* r) {
        ExprNode n = {};
        n.kind = static_cast<std::uint16_t>(kind);
        n.first_covered = first;
        n.tail = -1;
        n.left.node = l;
        n.right = r;
        n.child_flags = static_cast<std::uint16_t>((l ? EXPR_HAS_LEFT : 0) | (r ? EXPR_HAS_RIGHT : 0));
        return n;
    };
    ExprNode m = node(IDFR, 5, nullptr, nullptr);      // the expansion of M
    ExprNode n = node(IDFR, 8, nullptr, nullptr);      // the expansion of N
    ExprNode plus = node(ADD, 5, &m, &n);          // M + N
    ExprNode type = node(TYPE_NAME, 2, nullptr, nullptr);
    ExprNode cast = node(CAST, 1, &type, &plus);       // (int) M + N
    ExprNode paren = node(P_EXPR, 0, &cast, nullptr);  // ((int) M + N)
    ExprNode plain = node(IDFR, 6, nullptr, nullptr);
    ExprNode later = node(ADD, 6, &plain, &n);     // x + N
    EXPECT_EQ(lt_node_macro_marker(&paren), 1);
    EXPECT_EQ(lt_node_macro_marker(&m), 1);
    EXPECT_EQ(lt_node_macro_marker(&later), 0);
    EXPECT_EQ(lt_node_macro_marker(nullptr), 0);
    ptkn_free_arrays();
}

}  // namespace
