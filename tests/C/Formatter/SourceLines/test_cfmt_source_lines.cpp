#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfmt_source_lines.h"
#include "err_record.h"

namespace {

class SourceLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(err_tls_alloc(), 1);
        ASSERT_EQ(err_thread_attach(&rec), 1);
        err_reset();
        ASSERT_EQ(cfmt_reader_init(), 1);
    }
    void TearDown() override {
        cfmt_reader_free();
        err_reset();
        err_thread_detach();
    }
    void use(std::vector<std::u16string> lines) {
        texts = std::move(lines);
        records.assign(texts.size(), LineRecord{});
        for (size_t i = 0; i < texts.size(); ++i) {
            records[i].text = texts[i].data();
            records[i].length = static_cast<std::int32_t>(texts[i].size());
        }
        array.lines = records.data();
        array.count = static_cast<std::int32_t>(records.size());
        g_lex_lines = &array;
        g_lex_line = 0;
        g_lex_line_limit = array.count;
    }
    std::u16string next() {
        int n = cfmt_next_source_line();
        return n > 0 ? std::u16string(g_lex_text, static_cast<size_t>(n)) : std::u16string();
    }
    ErrorRecord* rec = nullptr;
    std::vector<std::u16string> texts;
    std::vector<LineRecord> records;
    LineArray array{};
};

TEST_F(SourceLinesTest, JoinsAtTrailingBackslashAndMapsPositions) {
    std::u16string esc = std::u16string(u"ab") + char16_t(31) + u"xyz" + u"c \\ " + char16_t(31) + u"123";
    use({esc, u"de", u"f", u""});
    EXPECT_EQ(next(), u"abc \\ de\n");  // blanks after the backslash stay
    EXPECT_EQ(g_lex_line_map.count, 2);
    std::int32_t col = 0;
    std::int32_t line = 0;
    cfmt_map_stripped_position(2, &col, &line);  // 'c' after the escape
    EXPECT_EQ(line, 0);
    EXPECT_EQ(col, 6);
    cfmt_map_stripped_position(6, &col, &line);  // 'd' on the joined line
    EXPECT_EQ(line, 1);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(cfmt_unmap_stripped_position(6), 2);
    EXPECT_EQ(cfmt_unmap_stripped_position(1), 1);
    EXPECT_EQ(next(), u"f\n");
    EXPECT_EQ(next(), u"\n");
    EXPECT_EQ(cfmt_next_source_line(), 0);
}

TEST_F(SourceLinesTest, PositionEscapesGrowthAndBadLines) {
    std::u16string pos = std::u16string(u"a") + char16_t(30) + char16_t(0x123) + u"b";
    std::u16string longline(1000, u'z');
    use({pos, longline});
    EXPECT_EQ(next(), u"a  b\n");
    EXPECT_EQ(next().size(), 1001u);
    EXPECT_GE(g_lex_text_capacity, 1001);
    EXPECT_EQ((g_lex_text_capacity - 150) % 200, 0);

    use({u"ok"});
    records[0].length = -3;
    EXPECT_EQ(cfmt_next_source_line(), -1);
    EXPECT_EQ(err_top_id(), CFMT_ERR_BAD_LINE);
}

// Runs without control units are copied whole; a control unit at any place
// of a long line is seen, and units above 0x7FFF are no control units.
TEST_F(SourceLinesTest, ControlUnitsAnywhereInALongLine) {
    const std::u16string plain = std::u16string(u"ab") + char16_t(0x8000) + char16_t(0xFFFF) + u"cdefghijklmnopqrst";
    for (std::size_t at = 0; at <= plain.size(); ++at) {
        std::u16string line = plain;
        line.insert(at, std::u16string(1, char16_t(30)) + char16_t(0x41) + char16_t(0) + u"\n");
        std::u16string expected = plain;
        expected.insert(at, u"    ");  // the escape's two blanks, NUL and line feed as blanks
        use({line});
        EXPECT_EQ(next(), expected + u"\n") << at;
    }
}

// The quick answer for a plain line agrees with the full mapping, and there
// is none for joined lines or lines with escapes taken out.
TEST_F(SourceLinesTest, PlainPositionsAgreeWithTheFullMapping) {
    const std::u16string esc = std::u16string(u"ab") + char16_t(31) + u"xyz" + u"cd";
    struct Case {
        std::vector<std::u16string> lines;
        std::int32_t first;  // the line read
        bool plain;
    } cases[] = {
        {{u"", u"int x;"}, 1, true},
        {{u"int x;"}, 0, true},
        {{u"a \\", u"b"}, 0, false},
        {{esc}, 0, false},
    };
    for (const Case& c : cases) {
        use(c.lines);
        g_lex_line = c.first;
        int n = cfmt_next_source_line();
        ASSERT_GT(n, 0);
        for (std::int32_t off = -1; off <= n; ++off) {
            std::int32_t col = 0, line = 0, pcol = 99, pline = 99;
            cfmt_map_stripped_position(off, &col, &line);
            bool plain = cfmt_map_plain_position(off, &pcol, &pline);
            EXPECT_EQ(plain, c.plain && off >= 0) << off;
            if (plain) {
                EXPECT_EQ(pcol, col) << off;
                EXPECT_EQ(pline, line) << off;
            }
        }
    }
}

}  // namespace
