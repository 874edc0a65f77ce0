#include <cstring>

#include "db_enums.h"
#include "lexer_fixture.h"

namespace {

struct CodeCase {
    const char* text;
    std::vector<int> codes;
    std::vector<std::string> spellings;  // empty: not checked
};

TEST_F(LexerTest, TokenCodesOfOperatorsNumbersWordsAndStrings) {
    const CodeCase cases[] = {
        {"a<<=b", {IDFR, LF_SH_ASGN, IDFR}, {}},
        {"a<<b", {IDFR, LF_SH, IDFR}, {}},
        {"x->y", {IDFR, STRUCT_PTR_OP, IDFR}, {}},
        {"...", {ELLIPSIS}, {}},
        {"..", {PERIOD, PERIOD}, {}},
        {"a>>=b>=c>>d", {IDFR, RT_SH_ASGN, IDFR, GR_OR_E, IDFR, RT_SH, IDFR}, {}},
        {"!=##%=&&&=*=++ +=---=/=<===|=||^=", {UN_EQUAL, DBL_HASH, MODULO_ASGN, LOGI_AND, BTW_AND_ASGN, MULT_ASGN,
                                               INCR_BY_ONE, INCR_ASGN, DECR_BY_ONE, DECR_ASGN, DIV_ASGN, L_OR_E,
                                               EQLITY, BTW_OR_ASGN, LOGI_OR, BTW_XOR_ASGN}, {}},
        {"{}[]();,:?~#", {L_BRACE, R_BRACE, L_BRKT, R_BRKT, L_PAR, R_PAR, SEMI_COL, COMMA, COLON, QUESTN_MARK,
                          ONES_COMPL, POUND_SGN}, {}},
        {"0x1FUL", {INT_CONST_L_U}, {"0x1FUL"}},
        {"10i64", {INT_CONST}, {"10i64"}},
        {"10ULL", {INT_CONST_L_U}, {"10ULL"}},
        {"10ui64", {INT_CONST_U}, {"10ui64"}},
        {"7LU 7lu 7u 7l 7LL", {INT_CONST_L_U, INT_CONST_L_U, INT_CONST_U, INT_CONST_L, INT_CONST_L}, {}},
        {"1.5f", {FLOAT_CONST}, {}},
        {"1.5", {FLOAT_CONST_D}, {}},
        {"1.5L", {FLOAT_CONST_L_D}, {}},
        {"1e+5", {FLOAT_CONST_D}, {"1e+5"}},
        {"1e5-2", {FLOAT_CONST_D, MINUS, INT_CONST}, {"1e5", "-", "2"}},
        {".5", {FLOAT_CONST_D}, {".5"}},
        {"012f", {INT_CONST, IDFR}, {"012", "f"}},
        {"0f", {INT_CONST}, {"0f"}},
        {"1.5u", {FLOAT_CONST_D, IDFR}, {"1.5", "u"}},
        {"123abc", {INT_CONST, IDFR}, {"123", "abc"}},
        {"abc.5", {IDFR}, {"abc.5"}},
        {"9x", {INT_CONST, IDFR}, {"9", "x"}},
        {"1.5e3f", {FLOAT_CONST}, {"1.5e3f"}},
        {"0xABCDEFp", {INT_CONST, IDFR}, {"0xABCDEF", "p"}},
        {"0b101", {INT_CONST}, {"0b101"}},
        {"while whilex _x $y @pragma", {KY_WHILE, IDFR, IDFR, IDFR, SPCL_IGNRBL_TKN}, {}},
        {"_cdecl __far near", {KY__CDECL, IDFR, KY_NEAR}, {}},
        {"include if", {IDFR, KY_IF}, {}},
        {"\"ab\\\"c\" L\"w\" 'x' L'y'", {STRING, STRING, CHAR_CONST, CHAR_CONST}, {"\"ab\\\"c\"", "L\"w\"", "'x'", "L'y'"}},
        {"x = \"open to the end  ", {IDFR, EQLS, UNF_STR}, {"x", "=", "\"open to the end  "}},
        {"'a", {UNF_STR}, {"'a"}},
        {"\"ends with backslash\\", {UNF_STR}, {}},
        {"a`b", {IDFR, UNIDENTFD, IDFR}, {}},
        {"\\", {UNIDENTFD}, {}},
    };
    for (const CodeCase& c : cases) {
        TextLines t({u16(c.text)});
        EXPECT_EQ(codes_of(t), c.codes) << c.text;
        if (!c.spellings.empty()) {
            EXPECT_EQ(texts_of(), c.spellings) << c.text;
        }
        EXPECT_FALSE(lex_test_raised()) << c.text;
    }
}

// Every word of the keyword table reads as its keyword; the same word with a
// unit more or less, or its first letter capitalised, is a plain name.
TEST_F(LexerTest, EveryKeywordAndItsNearMissesAreClassified) {
    for (const LexWordEntry& k : k_lex_keywords) {
        std::u16string w(k.spelling);
        std::u16string upper = w;
        upper[0] = (upper[0] >= u'a' && upper[0] <= u'z') ? static_cast<char16_t>(upper[0] - 32) : u'Q';
        TextLines t({w + u" " + w + u"x " + w.substr(0, w.size() - 1) + u"_ " + upper});
        const std::vector<int> want = {k.code, IDFR, IDFR, IDFR};
        EXPECT_EQ(codes_of(t), want) << std::string(w.begin(), w.end());
        EXPECT_FALSE(lex_test_raised());
    }
}

TEST_F(LexerTest, WideStringClassAndNonAsciiCharacters) {
    TextLines t({u"L\"x\""});
    codes_of(t);
    EXPECT_EQ(g_lex_token.link, TC_STRING | TC_WIDE);

    // Letters above 127 continue a word but never begin one; other characters
    // from 128 up are one UNIDENTFD token each.
    TextLines u({u"na\u00EFve \u00E9t\u00E9 \u00A7 \u20AC"});
    EXPECT_EQ(codes_of(u), (std::vector<int>{IDFR, UNIDENTFD, IDFR, UNIDENTFD, UNIDENTFD}));
    EXPECT_EQ(ptkn_at(0)->width, 5);
}

TEST_F(LexerTest, PositionsWidthsAndSpaceFlag) {
    wmw_install_fixed_metrics(7);
    TextLines t({u"  int  x;", u"", u"\treturn"});
    codes_of(t);
    ASSERT_EQ(g_parser_token_count, 4);
    const ParserToken* x = ptkn_at(1);
    EXPECT_EQ(x->line, 0);
    EXPECT_EQ(x->column, 7);
    EXPECT_EQ(x->end_column, 7);
    EXPECT_EQ(x->width, 7);
    const ParserToken* r = ptkn_at(3);
    EXPECT_EQ(r->line, 2);
    EXPECT_EQ(r->column, 1);
    EXPECT_EQ(r->end_column, 6);
    EXPECT_EQ(r->width, 42);
    EXPECT_EQ(r->db_file, -1);
    EXPECT_EQ(r->db_token, -1);
    EXPECT_EQ(g_lex_token.flags & LEX_TKF_SPACE_BEFORE, LEX_TKF_SPACE_BEFORE);
}

TEST_F(LexerTest, JoinedLinesAndEscapesMapToSourcePositions) {
    // A code-31 escape (4 units) is counted in columns; a code-30 escape
    // reads as two blanks; a trailing backslash joins the next line.
    std::u16string esc = std::u16string(u"a ") + char16_t(31) + u"xyz" + u"bb" + char16_t(30) + u"\x05" + u"c \\  ";
    TextLines t({esc, u"  dd"});
    codes_of(t);
    ASSERT_EQ(texts_of(), (std::vector<std::string>{"a", "bb", "c", "\\", "dd"}));
    EXPECT_EQ(ptkn_at(1)->column, 6);   // after the 4 escape units
    EXPECT_EQ(ptkn_at(2)->column, 10);
    EXPECT_EQ(ptkn_at(4)->line, 1);
    EXPECT_EQ(ptkn_at(4)->column, 2);

    // A string continued by a backslash spans the joined lines.
    TextLines s({u"s = \"ab\\", u"cd\";"});
    EXPECT_EQ(codes_of(s), (std::vector<int>{IDFR, EQLS, STRING, SEMI_COL}));
    EXPECT_EQ(ptkn_at(2)->line, 0);
    EXPECT_EQ(ptkn_at(2)->end_line, 1);
    EXPECT_EQ(ptkn_at(2)->end_column, 2);
}

TEST_F(LexerTest, RangeEndsModesAndLongTokens) {
    TextLines empty({});
    lex_set_source(&empty.array, 0, 0, -1, 0);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 0);

    TextLines blanks({u"", u"   ", u""});
    lex_set_source(&blanks.array, 0, 0, 2, 0);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 0);

    TextLines one({u"a", u"b"});
    lex_reset_tokens();
    lex_set_source(&one.array, 0, 0, 1, 1);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LINE), 1);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LINE), -1);
    EXPECT_FALSE(lex_test_raised());

    std::u16string big(300, u'q');
    TextLines longtok({big + u" r"});
    codes_of(longtok);
    ASSERT_EQ(g_parser_token_count, 2);
    EXPECT_EQ(std::char_traits<char16_t>::length(ptkn_at(0)->text), 300u);
    EXPECT_GE(g_lex_token.text_capacity, 301);

    // The range's last token is dropped when it starts at the last column.
    TextLines r({u"ab cd ef"});
    lex_reset_tokens();
    lex_tokenize_range(&r.array, 0, 0, 0, 6);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"ab", "cd"}));
    lex_reset_tokens();
    lex_tokenize_range(&r.array, 0, 0, 0, 5);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"ab", "cd"}));
    lex_reset_tokens();
    lex_tokenize_range(&r.array, 0, 3, 0, 7);
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"cd", "ef"}));
}

TEST_F(LexerTest, TokenListDirectivesHeaderNamesAndJoinedStrings) {
    LexTokenList list;
    TextLines inc({u"#include <my dir/file.h  >"});
    lex_reset_tokens();
    ASSERT_EQ(lex_tokenize_to_token_list(&inc.array, 0, 0, 0, 100, &list), 1);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.entries[0].code, CD_INCLUDE);
    EXPECT_EQ(list.entries[1].code, L_ANG_BRKT);
    EXPECT_EQ(narrow(ltl_text(&list, 2)), "my dir/file.h");
    EXPECT_EQ(list.entries[2].code, IDFR);
    EXPECT_EQ(list.entries[3].code, R_ANG_BRKT);

    // A character that cannot stand in a file name stops the header name.
    TextLines bad({u"#include <a*b.h>"});
    lex_reset_tokens();
    g_parse_options = 0;
    ASSERT_EQ(lex_tokenize_to_token_list(&bad.array, 0, 0, 0, 100, &list), 1);
    EXPECT_EQ(narrow(ltl_text(&list, 2)), "a");
    EXPECT_EQ(g_lex_header_special, 1);
    EXPECT_NE(g_parse_options & PO_HEADER_STOP_CHAR, 0u);
    g_parse_options = 0;

    // The token limit ends the run.
    TextLines many({u"a b c d e"});
    lex_reset_tokens();
    g_lex_token_limit_on = 1;
    g_lex_token_limit = 3;
    EXPECT_EQ(lex_tokenize_to_token_list(&many.array, 0, 0, 0, 100, &list), 0);
    EXPECT_EQ(list.count, 3);
    g_lex_token_limit_on = 0;

    TextLines dir({u"# if X", u"#pragma once"});
    lex_reset_tokens();
    ASSERT_EQ(lex_tokenize_to_token_list(&dir.array, 0, 0, 1, 100, &list), 1);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.entries[0].code, KY_IF);
    EXPECT_EQ(list.entries[2].code, CD_PRAGMA);
    EXPECT_EQ(list.entries[3].code, IDFR);

    TextLines strs({u"x = \"ab\" \"cd\" L\"ef\";"});
    lex_reset_tokens();
    ASSERT_EQ(lex_tokenize_to_token_list(&strs.array, 0, 0, 0, 100, &list), 1);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(narrow(ltl_text(&list, 2)), "\"abcdef\"");
    EXPECT_EQ(list.entries[3].code, SEMI_COL);
    ltl_free(&list);
}

TEST_F(LexerTest, WideTextAndDbTokens) {
    lex_append_db_token(&g_lex_token, 8);
    EXPECT_EQ(g_parser_token_count, 0);

    std::u16string text = u"int a;\n/* c */ b\nlast";
    lex_tokenize_wide_text(text.data(), static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(texts_of(), (std::vector<std::string>{"int", "a", ";", "b", "last"}));
    EXPECT_EQ(ptkn_at(3)->column, 15);  // columns are offsets in the whole text
    EXPECT_EQ(g_comment_count, 1);

    lex_tokenize_wide_text(u"", 0);
    EXPECT_EQ(g_parser_token_count, 0);
    EXPECT_EQ(g_comment_count, 0);

    lex_tokenize_wide_text(u"x", 1);
    ASSERT_EQ(g_parser_token_count, 1);
    LexTokenRecord r;
    WCHAR t[] = u"yy";
    r.text = t;
    r.code = IDFR;
    lex_append_db_token(&r, 8);
    ASSERT_EQ(g_parser_token_count, 2);
    EXPECT_EQ(ptkn_at(1)->line, -2);
    EXPECT_EQ(ptkn_at(1)->marker, 8);
    EXPECT_EQ(narrow(ptkn_at(1)->text), "yy");
}

TEST_F(LexerTest, JoinedTextRelexesWithoutTouchingTheRange) {
    TextLines t({u"a b", u"c"});
    lex_reset_tokens();
    lex_set_source(&t.array, 0, 0, 1, 1);
    ASSERT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 1);
    LexTokenList list;
    LexTokenRecord r;
    WCHAR p[] = u"p";
    WCHAR q[] = u"+=";
    r.text = p;
    ltl_insert(&r, &list, 0);
    r.text = q;
    ltl_insert(&r, &list, 1);
    lex_save_source();
    ASSERT_EQ(lex_set_joined_text(&list), 1);
    std::int32_t count = g_parser_token_count;
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LINE), 1);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LINE), 2);
    EXPECT_EQ(g_lex_token.code, INCR_ASGN);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LINE), -1);
    EXPECT_EQ(g_parser_token_count, count);
    lex_restore_source();
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 1);
    EXPECT_EQ(narrow(g_lex_token.text), "b");
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_STREAM), 1);
    EXPECT_EQ(narrow(g_lex_token.text), "c");
    ltl_free(&list);
}

TEST_F(LexerTest, LookAheadModeStopsAtCodeAndBlankLines) {
    TextLines t({u"x", u"   /* far comment */", u"  y"});
    lex_reset_tokens();
    lex_set_source(&t.array, 0, 1, 2, 3);
    // A comment indented by 3 blanks of 8 pixels reaches 24: it is consumed.
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LOOKAHEAD), -2);
    EXPECT_EQ(g_comment_count, 1);
    EXPECT_EQ(g_parser_token_count, 0);

    TextLines b({u"x", u"", u"y"});
    lex_set_source(&b.array, 0, 1, 2, 1);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LOOKAHEAD), -2);
    EXPECT_EQ(g_lex_line_map.entries[0].line, 1);

    TextLines c({u"x", u"/* near */"});
    lex_reset_comments();
    lex_set_source(&c.array, 0, 1, 1, 1);
    EXPECT_EQ(lex_next_token(&g_lex_token, LEX_MODE_LOOKAHEAD), -2);
    EXPECT_EQ(g_comment_count, 0);
}

}  // namespace

#include <fstream>
#include <sstream>

namespace {

// Real C code: every token classifies, nothing is left unterminated and the
// comments land in the comment array.
TEST_F(LexerTest, RealSourceFileTokenizesCleanly) {
    std::ifstream in(std::string(VC_CORPUS_DIR) + "/lua-5.4.4/lparser.c", std::ios::binary);
    if (!in) GTEST_SKIP() << "corpus not present";
    std::vector<std::u16string> lines;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(u16(l.c_str()));
    }
    TextLines t(lines);
    std::vector<int> codes = codes_of(t);
    EXPECT_FALSE(lex_test_raised());
    EXPECT_GT(codes.size(), 10000u);
    int keywords = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        // The backslash of a continued line stays in the text as a token.
        if (codes[i] == UNIDENTFD) {
            EXPECT_EQ(narrow(ptkn_at(static_cast<int>(i))->text), "\\");
        }
        EXPECT_NE(codes[i], UNF_STR) << ptkn_at(static_cast<int>(i))->line;
        if (codes[i] >= KY__CDECL && codes[i] <= KY_WHILE) ++keywords;
    }
    EXPECT_GT(keywords, 500);
    EXPECT_GT(g_comment_count, 100);
    // Tokens come in source order.
    for (int i = 1; i < g_parser_token_count; ++i) {
        const ParserToken* a = ptkn_at(i - 1);
        const ParserToken* b = ptkn_at(i);
        EXPECT_TRUE(a->line < b->line || (a->line == b->line && a->column < b->column)) << i;
    }
}

}  // namespace
