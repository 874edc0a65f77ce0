// The grammar fed by the lexer through the parser's line source: statements
// one after another, literals across lines, typedef marks on parser tokens,
// directive lines and the terminals of every token code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_enums.h"
#include "err_record.h"
#include "gram_lexer_feed.h"
#include "gram_parse.h"
#include "gram_test_source.h"
#include "lex_hooks.h"
#include "lex_lexer.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"

namespace {

struct Commit {
    int line_kind;
    int first, last;
    std::string tree;
};
std::vector<Commit> g_commits;

int record_commit(int line_kind) {
    int first = g_gram_stack_base + 1;
    const ExprNode* n = first <= g_gram_stack_top ? g_parse_node_stack[first] : nullptr;
    g_commits.push_back({line_kind, g_stmt_first_token, g_stmt_last_token, gram_dump(n)});
    return 0;
}

class LexerFeed : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorRecord* rec = nullptr;
        if (!err_current()) {
            err_tls_alloc();
            err_thread_attach(&rec);
        }
        err_reset();
        lex_hooks() = LexHooks{};
        plb_hooks() = PlbHooks{};
        gram_hooks() = GramHooks{};
        g_parse_options = g_parse_flags = 0;
        g_construction_mode = 0;
        g_gram_stack_base = 0;
        ASSERT_EQ(lex_init_buffers(), 1);
        ASSERT_EQ(lex_alloc_token_text(), 1);
        ASSERT_EQ(lex_init_line_buffer(), 1);
        lex_reset_tokens();
        lex_reset_comments();
        expr_reset_node_pool();
        gram_use_compiled_start_states();
        gram_use_lexer_feed();
        gram_hooks().commit = record_commit;
        g_commits.clear();
    }
    void TearDown() override {
        par_clear_lookahead_flags();
        gram_hooks() = GramHooks{};
        plb_hooks() = PlbHooks{};
        gram_typedef_names_clear();
        lex_free_line_buffer();
        lex_free_token_text();
        lex_free_buffers();
        g_par_need_line = g_par_need_line2 = 0;
        err_reset();
    }
    void use_text(std::vector<std::u16string> lines) {
        texts_ = std::move(lines);
        records_.assign(texts_.size(), LineRecord{});
        for (size_t i = 0; i < texts_.size(); ++i) {
            records_[i].text = texts_[i].data();
            records_[i].length = static_cast<std::int32_t>(texts_[i].size());
        }
        array_ = LineArray{};
        array_.lines = records_.data();
        array_.count = array_.capacity = static_cast<std::int32_t>(records_.size());
        std::int32_t last = array_.count - 1;
        par_use_line_source(&array_, 0, 0, last, records_[last].length + 1);
    }
    int parse(int slot) {
        expr_reset_node_pool();
        return gram_run_statement(g_start_state_table[slot]);
    }
    std::vector<std::u16string> texts_;
    std::vector<LineRecord> records_;
    LineArray array_{};
};

}  // namespace

TEST_F(LexerFeed, StatementsFollowOneAnotherAcrossLines) {
    use_text({u"int a, *b;", u"static const char", u"  *name = \"x\";  x = y +", u"  1; return;"});
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(parse(GRAM_SLOT_STATEMENT), 1);
    EXPECT_EQ(parse(GRAM_SLOT_STATEMENT), 1);
    ASSERT_EQ(g_commits.size(), 4u);
    EXPECT_EQ(g_commits[0].line_kind, LT_DECL);
    EXPECT_EQ(g_commits[1].line_kind, LT_DECL);
    EXPECT_EQ(g_commits[2].line_kind, LT_ASGN_STMT);
    EXPECT_EQ(g_commits[2].tree, "ASSIGN_EXPR(DUMMY(x,=),ADD(y,1))");
    EXPECT_EQ(g_commits[3].line_kind, LT_RETURN_STMT);
    // Token ranges follow the parser token array.
    EXPECT_EQ(g_commits[1].first, 6);
    EXPECT_EQ(std::u16string(ptkn_at(g_commits[1].last)->text), u";");
    // The source is exhausted.
    EXPECT_EQ(parse(GRAM_SLOT_STATEMENT), -1);
    EXPECT_EQ(g_gram_terminal, LR_STOP);
}

TEST_F(LexerFeed, StringPiecesOnSeparateLinesBecomeOneString) {
    use_text({u"p = \"ab\"", u"    \"cd\";"});
    EXPECT_EQ(parse(GRAM_SLOT_STATEMENT), 1);
    ASSERT_EQ(g_commits.size(), 1u);
    EXPECT_EQ(g_commits[0].tree, "ASSIGN_EXPR(DUMMY(p,=),\"abcd\")");
}

TEST_F(LexerFeed, TypedefNamesFromTheNameSetAndFromTokenMarks) {
    use_text({u"size_t n; size_t m;"});
    gram_typedef_names_add(u"size_t");
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(g_commits.back().tree, "TYPEDEF_NAME:size_t");
    gram_typedef_names_clear();
    // Without the name: undeclared, and no declaration.
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), -1);
    EXPECT_TRUE(ptkn_at(3)->flags & GPTK_UNDECLARED);

}

TEST_F(LexerFeed, TypedefMarkOnAnEarlierTokenOfTheStatement) {
    // The feed marks the first T it reads as a typedef name; the second T
    // takes the mark of the first one.
    static bool marked;
    marked = false;
    gram_hooks().next_token = [](ExprNode* rec, std::uint16_t* status, std::int32_t* pos) {
        int t = gram_lexer_feed_next(rec, status, pos);
        if (!marked && t == LR_IDFR && std::u16string(gram_text(rec)) == u"T") {
            ptkn_at(rec->first_own)->flags |= GPTK_TYPEDEF_MARK;
            marked = true;
        }
        return t;
    };
    use_text({u"int f(T a, T b);"});
    g_parse_options |= GPO_TYPEDEF_BY_MARKS;
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(err_depth(), 0);

    // Without the marks the names are unknown and the declaration fails.
    marked = true;
    lex_reset_tokens();
    use_text({u"int f(T a, T b);"});
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), -1);
}

TEST_F(LexerFeed, DirectiveLineEndsTheParseWithoutAnError) {
    use_text({u"#define X 1", u"int a;"});
    EXPECT_EQ(parse(GRAM_SLOT_DECLARATION), -1);
    EXPECT_TRUE(g_parse_options & GPO_DIRECTIVE_MET);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_TRUE(g_commits.empty());
}

TEST(GrammarTerminalOfToken, EveryTokenCodeGetsATerminal) {
    struct { int code; int terminal; } cases[] = {
        {CD_DEFINE, LR_IDFR},   {CD_UNDEF, LR_IDFR},       {KY__CDECL, LR__CDECL}, {KY_WHILE, LR_WHILE},
        {PERIOD, LR_PERIOD},    {LSS_THN, LR_L_ANG_BRKT},  {GRT_THN, LR_R_ANG_BRKT}, {INCR_ASGN, LR_INCR_ASGN},
        {IDFR, LR_IDFR},        {STRING, LR_STRING},       {INT_CONST_L_U, LR_INT_CONST},
        {FLOAT_CONST_L_D, LR_FLOAT_CONST}, {ENUM_CONST, LR_ENUM_CONST}, {DBL_HASH, LR_DBL_HASH},
        {OPRTR_defined, LR_UNIDENTFD}, {UNF_STR, LR_UNF_STR}, {UNIDENTFD, LR_UNIDENTFD},
        {ST_CMT_DELIM, LR_ST_CMT_DELIM}, {END_CMT_DELIM, LR_END_CMT_DELIM}, {SPCL_IGNRBL_TKN, LR_UNIDENTFD},
        {0, LR_UNIDENTFD},
    };
    for (auto& c : cases) EXPECT_EQ(gram_terminal_of_token(c.code), c.terminal) << c.code;
}
