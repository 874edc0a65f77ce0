// Directive lines: the layout of a multi-line definition, the statement test
// of a replacement text and the condition of an #if.
#include "dirl_lines.h"
#include "lex_lexer.h"
#include "par_test_harness.h"
#include "ptkn_tokenize.h"

class DirectiveLineTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        saved = g_dirl_format;
        g_dirl_format = DirlFormatState{};
        g_dirl_format.code_field_width = 20;
        g_dirl_format.code_byte = 5;
        g_dirl_format.field_width = 30;
        dirl_hooks() = DirlHooks{};
    }
    void TearDown() override {
        gram_free_macro_lines();
        g_dirl_format = saved;
        dirl_hooks() = DirlHooks{};
        ParserTest::TearDown();
    }
    // A line's text with its markers written as <code:width>.
    static std::string shown(int line) {
        const std::u16string& t = g_macro_lines.texts[static_cast<size_t>(line)];
        std::string out;
        for (size_t k = 0; k < t.size(); ++k) {
            if (t[k] == DIRL_MARKER && k + 3 < t.size()) {
                out += "<" + std::to_string(dirl_marker_code(&t[k])) + ":" + std::to_string(dirl_marker_width(&t[k])) + ">";
                k += 3;
            } else {
                out.push_back(static_cast<char>(t[k]));
            }
        }
        return out;
    }
    DirlFormatState saved;
};

TEST_F(DirectiveLineTest, TwoLineDefineIsAlignedToItsColumn) {
    HarnessLines lines("#define AB\n  (1 + 2)");
    ASSERT_EQ(gram_copy_macro_lines(&lines.array, 0, 1), 1);
    ASSERT_EQ(gram_format_macro_lines(), 1);
    // Column = code field 20 + base indentation 0 + 2.
    EXPECT_EQ(shown(0), "<5:30>#define AB" + std::string(12, ' ') + "\\");
    EXPECT_EQ(shown(1), "  (1 + 2)<5:-30>");
    EXPECT_EQ(g_macro_lines.array.count, 2);
    EXPECT_EQ(g_macro_lines.records[0].length, static_cast<int>(g_macro_lines.texts[0].size()));

    // A first line that already ends with a backslash keeps its text; a line
    // past the column gets the backslash directly.
    HarnessLines done("#define AB  \\\n  1");
    ASSERT_EQ(gram_copy_macro_lines(&done.array, 0, 1), 1);
    ASSERT_EQ(gram_format_macro_lines(), 1);
    EXPECT_EQ(shown(0), "<5:30>#define AB  \\");
    HarnessLines wide("#define A_VERY_LONG_NAME_X\n  1");
    ASSERT_EQ(gram_copy_macro_lines(&wide.array, 0, 1), 1);
    ASSERT_EQ(gram_format_macro_lines(), 1);
    EXPECT_EQ(shown(0), "<5:30>#define A_VERY_LONG_NAME_X\\");
}

TEST_F(DirectiveLineTest, MarkersAreStrippedAndPutBack) {
    char16_t open[4], close[4], keep[4], copen[4], cclose[4];
    dirl_make_marker(open, 7, 44);
    dirl_make_marker(close, 7, -44);
    dirl_make_marker(keep, 63, 2);
    dirl_make_marker(copen, ':', 9);
    dirl_make_marker(cclose, ':', -9);
    std::u16string l0 = std::u16string(open, 4) + u"#define F(x)" + std::u16string(keep, 4);
    std::u16string l1 = u"  g(x)" + std::u16string(close, 4) + std::u16string(copen, 4) + u"/* c */" +
                        std::u16string(cclose, 4);
    HarnessLines lines("a\nb");
    lines.texts[0] = l0;
    lines.texts[1] = l1;
    for (int i = 0; i < 2; ++i) {
        lines.records[static_cast<size_t>(i)].text = lines.texts[static_cast<size_t>(i)].data();
        lines.records[static_cast<size_t>(i)].length = static_cast<std::int32_t>(lines.texts[static_cast<size_t>(i)].size());
    }
    ASSERT_EQ(gram_copy_macro_lines(&lines.array, 0, 1), 1);
    ASSERT_EQ(gram_format_macro_lines(), 1);
    // The kept marker stays; the others come back with the formatter's
    // current code and width at the remembered places.
    EXPECT_EQ(shown(0), "<5:30>#define F(x)<63:2>" + std::string(10, ' ') + "\\");
    EXPECT_EQ(shown(1), "  g(x)<5:-30><58:30>/* c */<58:-30>");
}

TEST_F(DirectiveLineTest, ReplacementTextWithStatements) {
    std::vector<int> with_if = {IDFR, L_PAR, IDFR, R_PAR, KY_IF, L_PAR, IDFR, R_PAR, IDFR, SEMI_COL};
    std::vector<int> short_one = {KY_IF, L_PAR, IDFR, R_PAR, IDFR, SEMI_COL};
    std::vector<int> no_statement = {IDFR, PLUS, IDFR, PLUS, IDFR, PLUS, IDFR, PLUS, IDFR, PLUS, IDFR};
    stc_log_clear();
    EXPECT_EQ(gram_directive_has_statements(with_if), 1);
    EXPECT_EQ(gram_directive_has_statements(short_one), 0);
    EXPECT_EQ(gram_directive_has_statements(no_statement), 0);
    dirl_hooks().formatter_flag20 = [] { return 1; };
    EXPECT_EQ(gram_directive_has_statements(with_if), 0);
}

TEST_F(DirectiveLineTest, ConditionOfAnIf) {
    HarnessLines lines("#if (A + 1) > 2");
    lex_reset_tokens();
    ASSERT_EQ(lex_tokenize_range(&lines.array, 0, 0, 0, lines.array.lines[0].length + 1), 1);
    long long value = 99;
    EXPECT_EQ(gram_eval_directive_condition(&value), 0);  // no evaluator: no value
    EXPECT_EQ(value, 99);

    static std::vector<std::string> seen;
    dirl_hooks().eval_condition = [](const std::vector<int>&, const std::vector<std::u16string>& texts,
                                     long long* v) {
        seen.clear();
        for (const auto& t : texts) seen.push_back(narrow16(t.c_str()));
        *v = 7;
        return 1;
    };
    EXPECT_EQ(gram_eval_directive_condition(&value), 1);
    EXPECT_EQ(value, 7);
    // A leading parenthesis does not cut the condition at its partner.
    EXPECT_EQ(seen, (std::vector<std::string>{"(", "A", "+", "1", ")", ">", "2"}));
}

namespace {
std::string g_line;
std::vector<std::string> g_out;
int g_indent;
constexpr size_t kCodeField = 14;
}  // namespace

TEST_F(DirectiveLineTest, InvalidSentenceLaidOutTokenByToken) {
    HarnessLines lines("alpha beta gamma, delta;");
    lex_reset_tokens();
    ASSERT_EQ(lex_tokenize_range(&lines.array, 0, 0, 0, lines.array.lines[0].length + 1), 1);
    ASSERT_EQ(g_parser_token_count, 6);
    g_line.clear();
    g_out.clear();
    g_indent = 0;
    DirlHooks& h = dirl_hooks();
    h.start_line = [] { g_line = std::string(static_cast<size_t>(g_indent) * 2, ' '); };
    h.place_token = [](int i, int blank) {
        g_line += narrow16(ptkn_at(i)->text);
        if (blank) g_line += ' ';
        return g_line.size() <= kCodeField ? 1 : 0;
    };
    h.save_position = [] { return static_cast<int>(g_line.size()); };
    h.restore_position = [](int n) { g_line.resize(static_cast<size_t>(n)); };
    h.emit_line = [](int) {
        g_out.push_back(g_line);
        g_line.clear();
        return 0;
    };
    h.indent_level = [](int d) { g_indent += d; };
    g_si_first = 0;
    g_si_last = 5;
    ASSERT_EQ(gram_si_layout(), 1);
    // The token that does not fit goes to a new line, indented once; no
    // blank before a comma or the semicolon.
    EXPECT_EQ(g_out, (std::vector<std::string>{"alpha beta ", "  gamma, delta;"}));
    EXPECT_EQ(g_indent, 0);
}
