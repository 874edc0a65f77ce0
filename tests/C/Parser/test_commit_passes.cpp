// The commit in the passes around the construction: update stop and
// straddle, range re-format, assist parse, null macro lines and the
// keep-as-written decision.
#include "par_test_harness.h"
#include "plb_line_buffer.h"
#include "ptkn_tokenize.h"

namespace {
struct Seen {
    std::vector<int> appended;
    int stop_kind = -1;
    int stop_extra = -1;
    int widened = 0;
    int panel_end = -1;
};
Seen g_seen;
}  // namespace

class CommitPassTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        g_seen = Seen{};
        stc_hooks() = StcHooks{};
        stc_log_clear();
        stc_hooks().line_table_append = [](int kind, int) {
            g_seen.appended.push_back(kind);
            return 0;
        };
    }
    void TearDown() override {
        stc_hooks() = StcHooks{};
        g_construction_mode = 0;
        g_token_source[0] = ParLineSource{};
        ParserTest::TearDown();
    }
    // Lexes the text into the parser token array and makes it the source.
    void lex(HarnessLines& lines) {
        lex_reset_tokens();
        ASSERT_EQ(lex_tokenize_range(&lines.array, 0, 0, lines.array.count - 1,
                                     lines.array.lines[lines.array.count - 1].length + 1),
                  1);
        g_token_source[0] = ParLineSource{};
        g_token_source[0].lines = &lines.array;
    }
    static void range(int first, int last) {
        g_stmt_first_token = g_stmt_first_ptoken = first;
        g_stmt_last_token = g_stmt_last_ptoken = last;
        g_stmt_line = stc_token_line(first);
        g_stmt_ordinal = 0;
    }
};

TEST_F(CommitPassTest, NullMacroLineBeforeTheNextStatement) {
    ParseRun run("EMPTY\nx = 1;", true);
    EXPECT_EQ(run.summary(), (std::vector<std::string>{"0:NULL_MACRO_LINE", "1:ASGN_STMT"}));
}

TEST_F(CommitPassTest, UpdatePassStopsAndStraddles) {
    HarnessLines lines("x =\n  1;\ny;");
    lex(lines);
    StcHooks& h = stc_hooks();
    h.update_active = [] { return 1; };
    h.update_region_last_line = [] { return 0; };
    h.update_stop = [](int kind, int extra) {
        g_seen.stop_kind = kind;
        g_seen.stop_extra = extra;
    };
    h.update_widen_region = [](int lines) { g_seen.widened += lines; };

    // A statement that straddles the region's end: a definition widens it ...
    range(0, 3);
    EXPECT_EQ(stc_commit_statement(LT_DEF_1), 0);
    EXPECT_EQ(g_seen.widened, 1);
    EXPECT_EQ(g_seen.appended, std::vector<int>{LT_DEF_1});
    // ... any other kind stops the update with the recoverable error.
    range(0, 3);
    EXPECT_EQ(stc_commit_statement(LT_ASGN_STMT), -1);
    EXPECT_EQ(err_top_id(), STC_ERR_RECOVERABLE);
    EXPECT_NE(g_parse_options & STC_PO_UPDATE_STRADDLE, 0u);
    EXPECT_EQ(g_seen.stop_kind, LT_ASGN_STMT);
    EXPECT_EQ(g_seen.stop_extra, 1);
    err_reset();
    g_parse_options = 0;
    // A statement behind the region ends the parse without a commit.
    range(4, 5);
    EXPECT_EQ(stc_commit_statement(LT_EXPR_STMT), 0);
    EXPECT_NE(g_parse_options & STC_PO_EXHAUSTED, 0u);
    EXPECT_EQ(g_seen.appended.size(), 1u);
    g_parse_options = 0;
}

TEST_F(CommitPassTest, RangeReformatAndAssistParse) {
    HarnessLines lines("x;");
    lex(lines);
    StcHooks& h = stc_hooks();
    h.formatter_range_reformat = [] { return 1; };
    h.formatter_range_kind = [] { return static_cast<int>(LT_ENUM_LST); };
    range(0, 1);
    EXPECT_EQ(stc_commit_statement(LT_DEF_1_INCMPLT), 0);
    EXPECT_EQ(stc_commit_statement(LT_NULL_MACRO_LINE), 0);
    EXPECT_TRUE(g_seen.appended.empty());
    EXPECT_EQ(stc_commit_statement(LT_ENUM_LST_HDR), 0);
    EXPECT_EQ(g_seen.appended, std::vector<int>{LT_ENUM_LST});

    h = StcHooks{};
    h.line_table_append = [](int kind, int) {
        g_seen.appended.push_back(kind);
        return 0;
    };
    h.tokens_panel_statement_end = [](int last) {
        g_seen.panel_end = last;
        return 0;
    };
    g_seen.appended.clear();
    g_construction_mode = GCM_ASSIST;
    range(0, 1);
    EXPECT_EQ(stc_commit_statement(LT_SI_STMT), 0);
    EXPECT_EQ(g_seen.panel_end, 1);
    EXPECT_EQ(stc_commit_statement(LT_EXPR_STMT), 0);
    EXPECT_NE(g_construction_mode & 0x8000, 0);
    EXPECT_TRUE(g_seen.appended.empty());  // an assist parse appends nothing
}

TEST_F(CommitPassTest, KeepAsWritten) {
    StcHooks& h = stc_hooks();
    h.format_state_keep_option = [] { return 1; };
    static int prev_kind;
    static std::uint32_t prev_flags;
    h.cursor_prev_entity = [](StcCursor* c) {
        c->kind = prev_kind;
        c->flags = prev_flags;
        c->line_flags = 0;
    };
    h.cursor_prev_statement = [](StcCursor* c) { c->kind = STC_CURSOR_START; };
    // A statement behind a kept #pragma line.
    prev_kind = LT_PRAGMA;
    prev_flags = STC_EF_DIRECTIVE_LINE;
    g_parse_flags = 0;
    EXPECT_EQ(gram_keep_as_written(LT_ASGN_STMT, 0), 4);
    EXPECT_EQ(g_parse_flags & (STC_PF_KEEP | STC_PF_KEEP_DIRECTIVE | STC_PF_KEEP_MARK),
              STC_PF_KEEP | STC_PF_KEEP_DIRECTIVE | STC_PF_KEEP_MARK);
    // A brace behind a continued statement is kept through the brace rules.
    prev_kind = LT_EXPR_STMT;
    prev_flags = STC_EF_CONTINUED;
    g_parse_flags = 0;
    EXPECT_EQ(gram_keep_as_written(LT_L_BRACE_UNMATCHED, 0), 0);
    EXPECT_NE(g_parse_flags & STC_PF_KEEP_CONTINUED, 0u);
    EXPECT_NE(g_parse_flags & STC_PF_KEEP, 0u);
    // Nothing special before: nothing kept.
    prev_flags = 0;
    g_parse_flags = 0;
    EXPECT_EQ(gram_keep_as_written(LT_ASGN_STMT, 0), 0);
    EXPECT_EQ(g_parse_flags & STC_PF_KEEP, 0u);
    g_parse_flags = 0;
}

namespace {
struct GroupProbe {
    int group_line = -1, group_first = -1, group_last = -1;
    std::vector<std::pair<int, int>> places;  // {line, place} of the marked records
};
GroupProbe g_probe;
}  // namespace

TEST_F(CommitPassTest, BlankLineWalkAndPendingCommentGroup) {
    const std::string text = "a = 0;\n\n/* one */\n// two\n\nx = 1;";
    struct Case {
        bool group;
        int group_line, group_first, group_last;
        std::vector<std::string> commits;
        std::vector<std::pair<int, int>> places;
    };
    const Case cases[] = {
        // without a group every line without code is committed and its
        // comment records lie outside
        {false, -1, -1, -1, {"0:ASGN_STMT", "1:BLANK", "2:BLANK", "3:BLANK", "4:BLANK", "5:ASGN_STMT"}, {{2, 2}, {3, 2}}},
        // a group from line 3 keeps lines 3 and 4; the record on line 2
        // (no token of the step before it) lies inside the group's range
        {true, 3, -1, 10, {"0:ASGN_STMT", "1:BLANK", "2:BLANK", "5:ASGN_STMT"}, {{2, 1}}},
        // the same record outside a range that begins later
        {true, 3, 0, 10, {"0:ASGN_STMT", "1:BLANK", "2:BLANK", "5:ASGN_STMT"}, {{2, 2}}},
        // a group that starts at the statement keeps nothing back
        {true, 5, -1, 10, {"0:ASGN_STMT", "1:BLANK", "2:BLANK", "3:BLANK", "4:BLANK", "5:ASGN_STMT"}, {{2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group_line);
        g_probe = GroupProbe{c.group_line, c.group_first, c.group_last, {}};
        ParseRun run(text, false, false);
        if (c.group)
            stc_hooks().formatter_pending_comment_group = [](int* line, int* first, int* last) {
                *line = g_probe.group_line;
                *first = g_probe.group_first;
                *last = g_probe.group_last;
                return 1;
            };
        stc_hooks().formatter_statement = [](int kind) {
            if (kind != STC_KIND_BLANK || !g_stc_comment_line) return 0;
            for (int i = 0; i < g_comment_count; ++i) {
                std::uint32_t place = (g_comments[i].flags & STC_CMNT_GROUP_MASK) >> STC_CMNT_GROUP_SHIFT;
                if (place != 0 && g_comments[i].line == g_stmt_blank_line + 1)
                    g_probe.places.push_back({g_comments[i].line, static_cast<int>(place)});
            }
            return 0;
        };
        run.run();
        EXPECT_EQ(run.summary(), c.commits);
        EXPECT_EQ(g_probe.places, c.places);
    }
}

namespace {
std::vector<std::pair<int, bool>> g_si_marks;  // {line, inline-assembler mark} per sentence
}

TEST_F(CommitPassTest, InlineAssemblerSentenceIsMarked) {
    g_si_marks.clear();
    ParseRun run("asm volatile (\"nop\");\nFOO(x) if (y) z();\nasm (\"nop\");", false, false);
    stc_hooks().formatter_statement = [](int kind) {
        if (kind == LT_SI_STMT) g_si_marks.push_back({g_stmt_line, (g_si_state & INV_STATE_INLINE_ASM) != 0});
        return 0;
    };
    run.run();
    // only `asm` followed by the keyword marks its sentence; the mark does not
    // carry over to the next one
    ASSERT_FALSE(g_si_marks.empty());
    EXPECT_EQ(g_si_marks.front(), (std::pair<int, bool>{0, true}));
    for (std::size_t i = 1; i < g_si_marks.size(); ++i) EXPECT_FALSE(g_si_marks[i].second) << g_si_marks[i].first;
    EXPECT_EQ(g_si_state & INV_STATE_INLINE_ASM, 0);
    EXPECT_TRUE(run.uncovered_lines().empty());
}

// The ordinal a further entity of a line gets (1 plus the count of the line's
// entities) is answered from an index over the log; it must equal the
// backward scan of the log: the entries of the line behind the last entry
// below it, also where stray lines (header tokens, -2) break the source
// order.
TEST_F(CommitPassTest, EntityCountMatchesTheLogScan) {
    auto scan = [](int line) {
        int n = 1;
        const auto& log = stc_log();
        for (size_t i = log.size(); i-- > 0;) {
            if (log[i].line < line) break;
            if (log[i].line == line) ++n;
        }
        return n;
    };
    const std::vector<std::vector<int>> cases = {
        {},
        {0, 0, 1, 1, 1, 3},
        {0, 1, 1, -2, 3, 3},
        {5, 5, 2, 5, 7, -2, -2, 7},
        {4, 9, 4, 0x3fffffff, 4, -1, 2},
        {3, -2147483647, 3, 0x7fffffff, 3},
        {2, 2, 1, 2, 2, 3, 2, 2, 1, 1, 2},
    };
    const std::vector<int> probes = {-2147483647, -3, -2, -1, 0, 1, 2, 3, 4, 5, 7, 9, 0x3fffffff, 0x7fffffff};
    for (const std::vector<int>& lines : cases) {
        stc_log_clear();
        for (size_t i = 0; i <= lines.size(); ++i) {
            for (int probe : probes) EXPECT_EQ(stc_entity_count(probe), scan(probe)) << "line " << probe << " after " << i;
            if (i == lines.size()) break;
            g_stmt_first_token = g_stmt_last_token = g_stmt_first_ptoken = g_stmt_last_ptoken = -1;
            g_stmt_line = lines[i];
            ASSERT_EQ(stc_commit_statement(STC_KIND_BLANK), 0);
        }
        EXPECT_EQ(stc_log().size(), lines.size());
    }
    stc_log_clear();
    EXPECT_EQ(stc_entity_count(3), 1);
}

// The step back to the enclosing '{' is answered from brace sums over the
// log; it must stop where the statement-by-statement walk stops, from every
// position, with matched and unmatched braces and blank lines in between.
TEST_F(CommitPassTest, EnclosingOpenBraceMatchesTheWalk) {
    auto walk = [](StcCursor c) {
        int depth = 0;
        for (;;) {
            stc_cursor_prev_statement(&c);
            if (c.kind == STC_CURSOR_START) return -1;
            if (c.kind == LT_R_BRACE_MATCHED) ++depth;
            else if (c.kind == LT_L_BRACE_MATCHED || c.kind == LT_L_BRACE_UNMATCHED) {
                if (depth == 0) return c.pos;
                --depth;
            }
        }
    };
    const int L = LT_L_BRACE_UNMATCHED, R = LT_R_BRACE_UNMATCHED, S = LT_EXPR_STMT, B = STC_KIND_BLANK;
    const std::vector<std::vector<int>> cases = {
        {S, L, S, R, S},
        {L, S, L, B, S, R, S, L, S},
        {R, L, R, R, L, L, B, R, S, L, S, R},
        {L, L, L, R, R, R, L, R},
        {S, B, S},
    };
    for (const std::vector<int>& kinds : cases) {
        stc_log_clear();
        int line = 0;
        for (int k : kinds) {
            g_stmt_first_token = g_stmt_last_token = g_stmt_first_ptoken = g_stmt_last_ptoken = -1;
            g_stmt_line = line++;
            g_stmt_ordinal = 0;
            ASSERT_EQ(stc_commit_statement(k), 0);
        }
        ASSERT_EQ(stc_log().size(), kinds.size());
        for (int pos = 0; pos <= static_cast<int>(kinds.size()); ++pos) {
            StcCursor c;
            c.pos = pos;
            int expected = walk(c);
            ASSERT_EQ(stc_cursor_to_enclosing_open_brace(&c), expected >= 0 ? 1 : 0) << "from " << pos;
            EXPECT_EQ(c.pos, expected) << "from " << pos;
            EXPECT_EQ(c.kind, expected >= 0 ? stc_log()[static_cast<size_t>(expected)].kind : STC_CURSOR_START);
        }
    }
    // With cursor hooks the log is not the cursor's: the caller walks.
    stc_hooks().cursor_prev_statement = [](StcCursor* c) { c->kind = STC_CURSOR_START; };
    StcCursor c;
    c.pos = 0;
    EXPECT_EQ(stc_cursor_to_enclosing_open_brace(&c), -1);
    EXPECT_EQ(c.pos, 0);
}
