#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "db_enums.h"
#include "lex_errors.h"
#include "lexer_fixture.h"
#include "plb_line_buffer.h"
#include "pred_codes.h"

namespace {

struct SetCase {
    std::uint16_t (*fn)(int);
    std::vector<int> yes;
    std::vector<int> no;
};

TEST(Predicates, CodeSets) {
    const SetCase cases[] = {
        {pred_dt_is_arithmetic, {4, 5, 6, 8, 17, 18, 21}, {7, 3, 22, 0, -1, 300}},
        {pred_dt_is_suspected_type, {31, 39}, {30, 40}},
        {pred_dt_is_non_object_name, {3, 28, 31, 33, 34, 38, 41, 43, 44}, {32, 42, 45, 13}},
        {pred_dt_names_no_storage, {0, 3, 22, 24, 28, 37, 45}, {1, 25, 26, 27, 32, 35, 36}},
        {pred_dt_is_constant_or_macro, {3, 22, 24, 43, 44, 140}, {25, 42, 139}},
        {pred_dt_is_simple_type, {1, 3, 16, 19, 21, 27}, {2, 7, 17, 18, 22}},
        {pred_node_is_panel_skip_kind, {150, 151, 153, 174}, {152, 160, 175}},
        {pred_lt_is_formatter_break, {23, 26, 31, 32, 33, 40, 46, 48}, {47, 49, 30}},
        {pred_lt_is_declaration_line, {2, 3, 18, 28}, {1, 4, 29}},
        {pred_lt_is_crossing_line, {82, 96}, {81, 97}},
        {pred_lt_entity_is_reference, {55, 57, 61, 64, 66, 69, 76, 79}, {56, 62, 65, 70, 80}},
        {pred_lt_is_conditional_open, {12, 13, 14}, {11, 15}},
        {pred_tkn_is_call_or_model_keyword, {12, 22, 26, 36, 40, 43, 45, 46}, {23, 44, 47}},
        {pred_tkn_is_numeric_constant, {114, 120}, {113, 121}},
        {pred_tkn_is_spaced_operator, {65, 66, 78, 88, 107, 109, 110}, {67, 71, 73, 89, 98, 108}},
        {pred_tkn_is_arith_operator_or_assign, {65, 69, 70, 72, 74, 78}, {66, 71, 73}},
        {pred_tkn_is_compound_assignment, {90, 92, 93, 95, 97, 99, 105, 106, 109, 110}, {91, 94, 96, 98}},
        {pred_tkn_is_declaration_keyword, {KY_CONST, KY_AUTO, KY_VOID, KY_UNSIGNED}, {KY_TYPEDEF, KY_VOLATILE, KY_IF}},
    };
    int row = 0;
    for (const SetCase& c : cases) {
        for (int v : c.yes) EXPECT_EQ(c.fn(v), 1) << "row " << row << " value " << v;
        for (int v : c.no) EXPECT_EQ(c.fn(v), 0) << "row " << row << " value " << v;
        ++row;
    }
}

TEST(Predicates, LineTableEntriesAndDatabaseTokens) {
    EXPECT_EQ(pred_lt_entry_is_token(LT_OBJ, 0), 1);
    EXPECT_EQ(pred_lt_entry_is_token(LT_OBJ, LT_FLAG_STATEMENT_START), 0);
    EXPECT_EQ(pred_lt_entry_is_token(LT_IN_DBL_QUTS, 0), 0);
    EXPECT_EQ(pred_lt_entry_is_token(LT_IF_CRLN, 0), 0);
    EXPECT_EQ(pred_lt_directive_marked(LT_PRAGMA, LT_FLAG_STATEMENT_START | LT_FLAG_PRAGMA_MARK), 1);
    EXPECT_EQ(pred_lt_directive_marked(LT_PRAGMA, LT_FLAG_STATEMENT_START | LT_FLAG_DIRECTIVE_MARK), 0);
    EXPECT_EQ(pred_lt_directive_marked(LT_DEF_1, LT_FLAG_STATEMENT_START | LT_FLAG_DIRECTIVE_MARK), 1);
    int kinds[] = {LT_DECL, LT_DECLARED_OBJ, LT_INITIALIZER, LT_DECL};
    std::uint32_t flags[] = {LT_FLAG_STATEMENT_START, 0, 0, LT_FLAG_STATEMENT_START};
    EXPECT_EQ(pred_lt_statement_has_initializer(kinds, flags, 4), 1);
    EXPECT_EQ(pred_lt_statement_has_initializer(kinds, flags, 2), 0);

    PredTokenView t{0, UndeclUndef, 0, 0, DT_INT};
    EXPECT_EQ(pred_token_is_undeclared(t), 1);
    t.token_flags = 0x20;
    EXPECT_EQ(pred_token_is_undeclared(t), 0);
    t = {4, SIObjLst, 0, 0x2, DT_INT};
    EXPECT_EQ(pred_token_is_undeclared(t), 1);
    t = {16, DummyObjLst, 0x10, 0, DT_INT};
    EXPECT_EQ(pred_token_is_global(t), 1);
    EXPECT_EQ(pred_token_is_storage_object(t), 1);
    t = {17, ComponntLst, 0, 0x10, DT_INT};
    EXPECT_EQ(pred_token_is_storage_object(t), 0);
    EXPECT_EQ(pred_token_is_regular(&t), 0);
    EXPECT_EQ(pred_token_is_regular(nullptr), 0);
    t = {18, GloblObjLst, 0, 0, DT_TD_NAME};
    EXPECT_EQ(pred_token_is_storage_object(t), 0);
    std::uint32_t deleted[] = {0x100, 0x108};
    EXPECT_EQ(pred_list_all_deleted(deleted, 2), 1);
    EXPECT_EQ(pred_list_all_deleted(nullptr, 0), 1);
}

TEST_F(LexerTest, TokenArrayPredicates) {
    TextLines t({u"#pragma asm"});
    codes_of(t);
    EXPECT_EQ(pred_is_asm_line(), 1);
    EXPECT_EQ(pred_is_endasm_line(), 0);

    // An expansion run between the second token and the last.
    lex_reset_tokens();
    TextLines p({u"# pragma"});
    codes_of(p);
    LexTokenRecord r;
    WCHAR m[] = u"M";
    WCHAR a[] = u"asm";
    r.text = m;
    lex_append_db_token(&r, 254);
    lex_append_db_token(&r, 1);
    lex_append_db_token(&r, 253);
    r.text = a;
    lex_append_db_token(&r, 0);
    ASSERT_EQ(g_parser_token_count, 6);
    EXPECT_EQ(pred_next_real_token(1), 5);
    EXPECT_EQ(pred_is_asm_line(), 1);
    EXPECT_EQ(pred_next_real_token(5), -1);

    TextLines d({u"#define F(x)"});
    lex_reset_tokens();
    lex_set_source(&d.array, 0, 0, 0, 100);
    g_lex_after_hash = 0;
    for (int i = 0; i < 4; ++i) {
        g_lex_after_hash = (i == 1);
        ASSERT_GT(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 0);
    }
    g_lex_after_hash = 0;
    EXPECT_EQ(pred_is_function_like_define(), 1);
    TextLines e({u"#define F (x)"});
    lex_reset_tokens();
    lex_set_source(&e.array, 0, 0, 0, 100);
    for (int i = 0; i < 4; ++i) {
        g_lex_after_hash = (i == 1);
        ASSERT_GT(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 0);
    }
    g_lex_after_hash = 0;
    EXPECT_EQ(pred_is_function_like_define(), 0);
    EXPECT_EQ(pred_token_is_extra_directive_word(2), 0);
    TextLines w({u"#warning x"});
    codes_of(w);
    EXPECT_EQ(pred_token_is_extra_directive_word(1), 1);
}

class LineBufferTest : public LexerTest {
protected:
    void SetUp() override {
        LexerTest::SetUp();
        ASSERT_EQ(lex_init_line_buffer(), 1);
        plb_hooks() = PlbHooks{};
    }
    void TearDown() override {
        lex_free_line_buffer();
        plb_hooks() = PlbHooks{};
        g_par_need_line = g_par_need_line2 = 0;
        LexerTest::TearDown();
    }
    std::vector<std::string> read_all() {
        std::vector<std::string> out;
        for (int guard = 0; guard < 1000; ++guard) {
            std::int32_t idx = -1;
            std::int32_t r = gram_read_token(&g_lex_token, &idx);
            if (r <= 0) break;
            out.push_back(narrow(ptkn_at(idx)->text));
        }
        return out;
    }
};

TEST_F(LineBufferTest, CursorLinesAndReading) {
    TextLines doc({u"int a; int b;", u"long c;", u"char d; x"});
    ASSERT_EQ(lex_load_cursor_lines(&doc.array, 0, 7, 0, 13), 1);
    ASSERT_EQ(g_par_line_count, 1);
    EXPECT_EQ(std::u16string(g_par_line_buffer[0].text, g_par_line_buffer[0].length), u"int b;");
    lex_reset_tokens();
    par_use_line_buffer();
    EXPECT_EQ(read_all(), (std::vector<std::string>{"int", "b", ";"}));

    // Across lines the last column is kept.
    ASSERT_EQ(lex_load_cursor_lines(&doc.array, 0, 7, 2, 6), 1);
    ASSERT_EQ(g_par_line_count, 3);
    EXPECT_EQ(g_par_line_buffer[2].length, 7);
    lex_reset_tokens();
    par_use_line_buffer();
    EXPECT_EQ(read_all(), (std::vector<std::string>{"int", "b", ";", "long", "c", ";", "char", "d", ";"}));

    // Capacity grows to exactly the lines needed.
    std::vector<std::u16string> many(8, u"q;");
    TextLines big(many);
    ASSERT_EQ(lex_load_cursor_lines(&big.array, 0, 0, 7, 1), 1);
    EXPECT_EQ(g_par_line_capacity, 8);
}

TEST_F(LineBufferTest, PushedLineReturnsToTheSavedSource) {
    TextLines main_src({u"a b"});
    TextLines header({u"h"});
    lex_reset_tokens();
    par_use_line_source(&header.array, 0, 0, 0, 0);
    g_token_source[1].lines = &main_src.array;
    g_token_source[1].line = 0;
    g_token_source[1].column = 2;
    g_token_source[1].last_line = 0;
    g_par_need_line2 = 1;
    EXPECT_EQ(read_all(), (std::vector<std::string>{"h", "b"}));
    EXPECT_EQ(g_parse_options & PO_PUSHED_HEADER_LINE, 0u);
}

TEST_F(LineBufferTest, CaretTracking) {
    TextLines doc({u"foo(bar);"});
    g_construction_mode = CM_ASSIST_PARSE;
    g_par_caret_line = 0;
    g_par_caret_column = 5;  // inside "bar"
    lex_reset_tokens();
    par_use_line_source(&doc.array, 0, 0, 0, 0);
    std::int32_t idx = -1;
    ASSERT_GT(gram_read_token(&g_lex_token, &idx), 0);
    ASSERT_GT(gram_read_token(&g_lex_token, &idx), 0);
    ASSERT_GT(gram_read_token(&g_lex_token, &idx), 0);  // bar: before the caret
    EXPECT_EQ(g_construction_mode & CM_CARET_REACHED, 0);
    ASSERT_GT(gram_read_token(&g_lex_token, &idx), 0);  // ')' marks the caret
    EXPECT_NE(g_construction_mode & CM_CARET_REACHED, 0);
    EXPECT_EQ(g_par_caret_token_code, R_PAR);

    // A caret at the end of the text: no token follows, the caret is reached.
    g_construction_mode = CM_ASSIST_PARSE;
    g_par_caret_column = 9;
    lex_reset_tokens();
    par_use_line_source(&doc.array, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i) ASSERT_GT(gram_read_token(&g_lex_token, &idx), 0);
    EXPECT_EQ(g_construction_mode & CM_CARET_REACHED, 0);
    EXPECT_EQ(gram_read_token(&g_lex_token, &idx), 0);
    EXPECT_NE(g_construction_mode & CM_CARET_REACHED, 0);
    g_construction_mode = 0;
}

TEST_F(LineBufferTest, DirectiveLinesGoToTheHandler) {
    TextLines doc({u"#define X 1"});
    static int handled = 0;
    plb_hooks().handle_directive = [] { return ++handled > 1 ? -1 : 7; };
    lex_reset_tokens();
    par_use_line_source(&doc.array, 0, 0, 0, 0);
    EXPECT_EQ(gram_read_statement_tokens(), 7);
    lex_reset_tokens();
    par_use_line_source(&doc.array, 0, 0, 0, 0);
    EXPECT_EQ(gram_read_statement_tokens(), -1);
    EXPECT_EQ(err_top_id(), PLB_ERR_DIRECTIVE);
    err_reset();
}

// Random and truncated input: the lexer ends every range, reports no error
// and keeps every token inside its line.
TEST_F(LexerTest, ArbitraryInputNeverBreaksTheLexer) {
    std::mt19937 rng(12345);
    const char16_t alphabet[] = u"ab_1.9xXeE+-/*\\\"'<>#@$ \t\r\n\x1e\x1f{}();:L0u`\u00e9\u20ac\u3000";
    const int alpha_n = static_cast<int>(std::size(alphabet)) - 1;
    std::string corpus_text;
    {
        std::ifstream in(std::string(VC_CORPUS_DIR) + "/lua-5.4.4/lparser.c", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        corpus_text = ss.str().substr(0, 6000);
    }
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::u16string> lines(1 + rng() % 4);
        if (round % 3 == 0 && !corpus_text.empty()) {
            // A truncated piece of real code.
            size_t from = rng() % corpus_text.size();
            size_t len = rng() % 200;
            std::string piece = corpus_text.substr(from, len);
            size_t li = 0;
            for (char ch : piece) {
                if (ch == '\n') {
                    if (li + 1 < lines.size()) ++li;
                    continue;
                }
                lines[li].push_back(static_cast<unsigned char>(ch));
            }
        } else {
            for (auto& l : lines) {
                int n = rng() % 40;
                for (int i = 0; i < n; ++i) l.push_back(alphabet[rng() % alpha_n]);
            }
        }
        TextLines t(lines, round % 2 == 0);
        bool delims = round % 7 == 0;
        g_lex_comment_delims = delims ? 1 : 0;
        g_lex_word_mode = round % 11 == 0 ? 1 : 0;
        lex_reset_tokens();
        lex_reset_comments();
        ASSERT_EQ(lex_tokenize_range(&t.array, 0, static_cast<int>(rng() % 3), t.last_line(), 1000), 1) << round;
        ASSERT_FALSE(lex_test_raised()) << round;
        for (int i = 0; i < g_parser_token_count; ++i) {
            const ParserToken* p = ptkn_at(i);
            ASSERT_NE(p->text, nullptr);
            ASSERT_GT(std::char_traits<char16_t>::length(p->text), 0u);
            ASSERT_GE(p->line, 0);
            ASSERT_LT(p->end_line, t.array.count);
            ASSERT_LE(p->end_column, static_cast<int>(t.texts[p->end_line].size()) + 4) << round;
        }
        // The same text one line at a time and in look-ahead mode.
        std::u16string joined;
        for (auto& l : lines) joined += l + u"\n";
        lex_tokenize_wide_text(joined.data(), static_cast<std::int32_t>(joined.size()));
        ASSERT_FALSE(lex_test_raised()) << round;
        lex_set_source(&t.array, 0, 0, t.last_line(), 0);
        for (int k = 0; k < 20 && lex_next_token(&g_lex_token, LEX_MODE_LOOKAHEAD) == -2; ++k) {
        }
        ASSERT_FALSE(lex_test_raised()) << round;
    }
    g_lex_comment_delims = 0;
    g_lex_word_mode = 0;
}

}  // namespace
