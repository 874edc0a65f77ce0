// Problem navigation below the caret over a hand-written line table.
#include <string>

#include "dbq_hand_fixture.h"
#include "prob_problems.h"
#include "tkn_access.h"

namespace {

struct Result {
    int found;
    int message;
    int line;
    int col;
    int at_start;
};

class ProbTest : public DbqHandTest {
protected:
    ProbEditContext ctx_;
    CommentDelimiter delim_ = {1, 3, 0, 1};
    void SetUp() override {
        DbqHandTest::SetUp();
        set_text(
            "int f(void)\n"                    // 0
            "{\n"                              // 1
            "    a = undefined_x + 1;\n"       // 2
            "    @@@ bad stuff\n"              // 3
            "    }\n"                          // 4
            "}\n");                            // 5
        int a = token(3, u"a");
        int u = token(0, u"undefined_x");
        int line_macro = token(0, u"__LINE__");
        statements({{0, LT_FUN_DEFN_HDR, -1}, {1, LT_L_BRACE_MATCHED, -1}});
        LtSlot s = lt_test_write_statement(2, LT_ASGN_STMT, 3);
        LtBlock* b = &f_->lt_blocks->blocks[s.block];
        b->entries[s.index + 1] = {LT_OBJ, 0, line_macro};
        b->entries[s.index + 2] = {LT_OBJ, 0, a};
        b->entries[s.index + 3] = {LT_OBJ, 0, u};
        statements({{3, LT_SI_STMT, -1}, {4, LT_R_BRACE_UNMATCHED, -1}, {5, LT_R_BRACE_MATCHED, -1}});
        ctx_ = {f_, &f_->line_image};
    }
    int token(int list, const char16_t* name) {
        TokenRecord t = test_token(name);
        TokenBlock* b = f_->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, list, b->count, 2), 0);
        return b->tokens[b->count - 1].number;
    }
    Result find(int code, int line, int col, const ProbEditContext* ctx) {
        ProblemSpan span;
        std::uint16_t at_start = 9;
        int message = 0;
        int found = tks_find_next_problem(ctx, code, line, col, &span, &at_start, &message);
        return {found, message, found ? span.start_line : -1, found ? span.start_col : -1, found ? at_start : -1};
    }
};

bool operator==(const Result& a, const Result& b) {
    return a.found == b.found && a.message == b.message && a.line == b.line && a.col == b.col &&
           a.at_start == b.at_start;
}
void PrintTo(const Result& r, std::ostream* os) {
    *os << "{" << r.found << "," << r.message << "," << r.line << "," << r.col << "," << r.at_start << "}";
}

}  // namespace

TEST_F(ProbTest, EachKindOfProblemWithItsMessage) {
    struct Case {
        int code, line, col;
        Result want;
    } cases[] = {
        {PROB_UNDECLARED, 0, 0, {1, 21682, 2, 8, 0}},   // __LINE__ is never reported
        {PROB_UNDECLARED, 2, 10, {0, 21685, -1, -1, -1}},
        {PROB_SYNTAX, 0, 0, {1, 21674, 3, 4, 1}},
        {PROB_SYNTAX, 3, 2, {0, 21675, -1, -1, -1}},      // the statement at the caret is passed over
        {PROB_UNMATCHED, 0, 0, {1, 21678, 4, 4, 1}},
        {PROB_ANY, 0, 0, {1, 21682, 2, 8, 0}},           // the undeclared object comes first
        {PROB_ANY, 3, 0, {1, 21678, 4, 4, 1}},
        {PROB_ANY, 5, 0, {0, 21689, -1, -1, -1}},
        {PROB_UNREFERENCED_LOCAL, 0, 0, {0, 21688, -1, -1, -1}},
        {132, 0, 0, {0, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(c.code, c.line, c.col, &ctx_), c.want) << c.code << " at " << c.line << ":" << c.col;
    // the visited marks are cleared again
    for (int i = 1; i < f_->token_index->count; ++i) EXPECT_EQ(f_->token_index->entries[i].flags & 1, 0);
}

TEST_F(ProbTest, UnmatchedCommentDelimiterComesFirst) {
    f_->comment_delims = &delim_;
    f_->comment_delim_count = 1;
    EXPECT_EQ(find(PROB_UNMATCHED, 0, 0, &ctx_), (Result{1, 21679, 1, 3, 1}));
    EXPECT_EQ(find(PROB_ANY, 0, 0, &ctx_), (Result{1, 21679, 1, 3, 1}));
    f_->comment_delims = nullptr;
    f_->comment_delim_count = 0;
    EXPECT_EQ(find(PROB_UNMATCHED, 0, 0, &ctx_), (Result{1, 21678, 4, 4, 1}));
    // without the saved list the delimiters come from the lines: an opening
    // that never closes
    set_text("int f(void)\n{ /* open\n    a = undefined_x + 1;\n    @@@ bad\n    }\n}\n");
    EXPECT_EQ(find(PROB_UNMATCHED, 0, 0, &ctx_), (Result{1, 21679, 1, 2, 1}));
    EXPECT_EQ(find(PROB_UNMATCHED, 1, 5, &ctx_), (Result{1, 21678, 4, 4, 1}));
}

TEST_F(ProbTest, WithoutAnEditorNothingIsFound) {
    EXPECT_EQ(find(PROB_ANY, 0, 0, nullptr), (Result{0, 21681, -1, -1, -1}));
    EXPECT_EQ(find(PROB_UNMATCHED, 0, 0, nullptr), (Result{0, 21683, -1, -1, -1}));
    EXPECT_EQ(std::u16string(prob_message_text(21682)), u" Found an Undeclared and Undefined object. ");
    EXPECT_EQ(prob_message_text(21690), nullptr);
}

TEST(ProbNames, PredefinedMacroNames) {
    for (const char16_t* n : {u"__DATE__", u"__FILE__", u"__LINE__", u"__STDC__", u"__TIME__", u"__TIMESTAMP__"})
        EXPECT_EQ(tks_is_predefined_macro_name(n), 1);
    EXPECT_EQ(tks_is_predefined_macro_name(u"__line__"), 0);
    EXPECT_EQ(tks_is_predefined_macro_name(u"__FUNCTION__"), 0);
    EXPECT_EQ(tks_is_predefined_macro_name(nullptr), 0);
}

#include <cstdlib>

#include "obj_lists.h"

TEST_F(ProbTest, UnreferencedLocalVariable) {
    while (f_->list_count <= OL_FIRST_COLLECTED) ASSERT_EQ(obj_open_list_slot(f_->list_count), 1);
    ObjectList& l = f_->object_lists[OL_FIRST_COLLECTED];
    l.kind = FunLclLst;
    l.first_line = 0;
    l.last_line = 5;
    l.tokens = static_cast<TokenBlock*>(std::calloc(1, sizeof(TokenBlock)));
    ASSERT_NE(l.tokens, nullptr);
    db_init_token_list(l.tokens, 4, 50, 0);
    auto local = [&](const char16_t* name, int line, int uses) {
        TokenRecord t = test_token(name);
        TokenBlock* b = l.tokens;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, OL_FIRST_COLLECTED, b->count, line), 0);
        b->tokens[b->count - 1].use_count = uses;
    };
    local(u"a", 2, 3);       // used
    local(u"stuff", 3, 0);   // unreferenced, on line 3 after "bad "
    EXPECT_EQ(find(PROB_UNREFERENCED_LOCAL, 0, 0, &ctx_), (Result{1, 21687, 3, 12, 0}));
    EXPECT_EQ(find(PROB_UNREFERENCED_LOCAL, 3, 13, &ctx_), (Result{0, 21688, -1, -1, -1}));
}

TEST_F(ProbTest, ClosingOutsideACommentIsUnmatched) {
    set_text("int f(void)\n{\n    a = undefined_x + 1; /* \"*/\n    @@@ bad \"*/\"\n    } */\n}\n");
    EXPECT_EQ(find(PROB_UNMATCHED, 0, 0, &ctx_), (Result{1, 21678, 4, 4, 1}));
    EXPECT_EQ(find(PROB_UNMATCHED, 4, 5, &ctx_), (Result{1, 21679, 4, 6, 1}));
}

namespace {
class ProbIncludeTest : public DbqHandTest {
protected:
    // A dummy list beginning on `line`, with tokens whose flags are given.
    void dummy_list(int line, std::initializer_list<std::uint32_t> token_flags) {
        ASSERT_EQ(obj_open_list_slot(f_->list_count), 1);
        int index = f_->list_count - 1;
        ObjectList& l = f_->object_lists[index];
        l.kind = DummyObjLst;
        l.first_line = line;
        l.last_line = line;
        l.tokens = static_cast<TokenBlock*>(std::calloc(1, sizeof(TokenBlock)));
        ASSERT_NE(l.tokens, nullptr);
        db_init_token_list(l.tokens, 4, 50, 0);
        for (std::uint32_t flags : token_flags) {
            TokenRecord t = test_token(u"used_name");
            ASSERT_EQ(tkn_insert_record(f_, &t, l.tokens, index, l.tokens->count, line), 0);
            l.tokens->tokens[l.tokens->count - 1].flags |= flags;
        }
    }
};
}  // namespace

TEST_F(ProbIncludeTest, IncludeOfWhichNothingIsUsed) {
    set_text(
        "#include <used.h>\n"       // 0
        "  #include <dead.h>\n"     // 1
        "#include <empty.h>\n"      // 2
        "#include <nolist.h>\n"     // 3
        "int x;\n");                // 4
    statements({{0, LT_INCLDD_FILE2, -1}, {1, LT_INCLDD_FILE2, -1}, {2, LT_INCLDD_FILE2, -1},
                {3, LT_INCLDD_FILE2, -1}, {4, LT_DECL, -1}});
    while (f_->list_count < OL_FIRST_COLLECTED) ASSERT_EQ(obj_open_list_slot(f_->list_count), 1);
    dummy_list(0, {0, TKF_DELETED});            // one name still used
    dummy_list(1, {TKF_DELETED, TKF_DELETED});  // every name deleted
    dummy_list(2, {});                          // nothing taken at all
    ProbEditContext ctx{f_, &f_->line_image};
    ProblemSpan span;
    std::uint16_t at_start = 9;
    int message = 0;
    ASSERT_EQ(tks_find_next_problem(&ctx, PROB_UNREFERENCED_LOCAL, 0, 0, &span, &at_start, &message), 1);
    EXPECT_EQ(message, 21687);
    EXPECT_EQ(span.start_line, 1);
    EXPECT_EQ(span.start_col, 2);
    EXPECT_EQ(span.end_col, 19);
    // the caret inside the include still finds it; past its end the next one
    ASSERT_EQ(tks_next_unreferenced_local_below(&ctx, 1, 10, &span, 1), 1);
    EXPECT_EQ(span.start_line, 1);
    ASSERT_EQ(tks_next_unreferenced_local_below(&ctx, 1, 20, &span, 1), 1);
    EXPECT_EQ(span.start_line, 2);
    // an include without a dummy list is not judged
    EXPECT_EQ(tks_next_unreferenced_local_below(&ctx, 3, 0, &span, 1), 0);
}
