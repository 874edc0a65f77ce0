#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "enc_writer.h"
#include "plat_codepage.h"

namespace {

using Bytes = std::vector<unsigned>;

Bytes read_back(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    Bytes out;
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<unsigned>(c));
    return out;
}

// The bytes written for `text` in `encoding`, with or without its mark.
Bytes written(int encoding, bool bom, const char16_t* text, int* result = nullptr) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (bom) {
        EXPECT_EQ(enc_write_bom(f, encoding), 1);
    }
    int r = enc_write_text(f, encoding, text);
    if (result != nullptr) *result = r;
    Bytes b = read_back(f);
    std::fclose(f);
    return b;
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class EncWriterTest : public ::testing::Test {
protected:
    void TearDown() override { plat_set_ansi_code_page(0); }
};

TEST_F(EncWriterTest, BytesPerEncodingWithAndWithoutMark) {
    // "a€😀é": U+0061, U+20AC, U+1F600 (D83D DE00), U+00E9.
    const char16_t* text = u"a\u20ac\U0001F600\u00e9";
    struct Case {
        int encoding;
        Bytes bom;
        Bytes body;
    };
    const Case cases[] = {
        {ENC_UTF16LE, {0xFF, 0xFE}, {0x61, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00}},
        {ENC_UTF16BE, {0xFE, 0xFF}, {0x00, 0x61, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0xE9}},
        {ENC_UTF8, {0xEF, 0xBB, 0xBF}, {0x61, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9}},
        // Windows-1252: € is 0x80; a character outside the code page becomes '?'.
        {0, {}, {0x61, 0x80, 0x3F, 0xE9}},
        {4, {}, {0x61, 0x80, 0x3F, 0xE9}},
        {-1, {}, {0x61, 0x80, 0x3F, 0xE9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        int r = 0;
        EXPECT_EQ(written(c.encoding, false, text, &r), c.body);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(written(c.encoding, true, text, &r), cat(c.bom, c.body));
        EXPECT_EQ(r, 1);
    }
}

TEST_F(EncWriterTest, PlainTextAndEmptyText) {
    EXPECT_EQ(written(ENC_UTF16BE, false, u"abc"), (Bytes{0x00, 0x61, 0x00, 0x62, 0x00, 0x63}));
    EXPECT_EQ(written(ENC_UTF16LE, false, u"abc"), (Bytes{0x61, 0x00, 0x62, 0x00, 0x63, 0x00}));
    EXPECT_EQ(written(ENC_UTF8, false, u"abc"), (Bytes{0x61, 0x62, 0x63}));
    EXPECT_EQ(written(0, false, u"abc"), (Bytes{0x61, 0x62, 0x63}));
    for (int enc : {0, 1, 2, 3, 9}) {
        int r = 0;
        EXPECT_TRUE(written(enc, false, u"", &r).empty());
        EXPECT_EQ(r, 1);
        EXPECT_TRUE(written(enc, false, nullptr, &r).empty());
        EXPECT_EQ(r, 1);
    }
    // Encodings without a mark write none and succeed.
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(enc_write_bom(f, 0), 1);
    EXPECT_EQ(enc_write_bom(f, 7), 1);
    EXPECT_TRUE(read_back(f).empty());
    std::fclose(f);
}

TEST_F(EncWriterTest, AnsiFollowsTheCodePageSetting) {
    if (!plat_code_page_supported(1251)) GTEST_SKIP() << "code page 1251 not available";
    plat_set_ansi_code_page(1251);
    EXPECT_EQ(written(0, false, u"\u0416\u20ac\u00e9"), (Bytes{0xC6, 0x88, 0x3F}));
    plat_set_ansi_code_page(0);
    EXPECT_EQ(written(0, false, u"\u0416\u20ac\u00e9"), (Bytes{0x3F, 0x80, 0xE9}));
}

TEST_F(EncWriterTest, FailuresReturnZero) {
    // A stream that cannot be written.
    std::FILE* ro = std::fopen("/dev/null", "rb");
    ASSERT_NE(ro, nullptr);
    for (int enc : {0, 1, 2, 3}) {
        EXPECT_EQ(enc_write_text(ro, enc, u"abc"), 0) << enc;
        if (enc != 0) {
            EXPECT_EQ(enc_write_bom(ro, enc), 0) << enc;
        }
    }
    std::fclose(ro);
    EXPECT_EQ(enc_write_text(nullptr, ENC_UTF8, u"abc"), 0);

    // Texts whose converted bytes do not fit the work area.
    std::u16string big_be(ENC_WORK_BYTES / 2 + 1, u'x');
    std::u16string big_u8(ENC_WORK_BYTES / 3 + 1, u'\u20ac');
    int r = 1;
    EXPECT_TRUE(written(ENC_UTF16BE, false, big_be.c_str(), &r).empty());
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(written(ENC_UTF8, false, big_u8.c_str(), &r).empty());
    EXPECT_EQ(r, 0);
    // The largest UTF-16BE text that fits is written whole.
    big_be.pop_back();
    EXPECT_EQ(written(ENC_UTF16BE, false, big_be.c_str(), &r).size(), ENC_WORK_BYTES);
    EXPECT_EQ(r, 1);
}

TEST_F(EncWriterTest, DoubleToWide) {
    struct Case {
        double value;
        int digits;
        std::uint32_t capacity;
        const char16_t* want;
    };
    const Case cases[] = {
        {12.5, 5, 32, u"12.5"},
        {1.0, 5, 32, u"1"},
        {-3.14159265, 5, 32, u"-3.1416"},
        {100000.0, 5, 32, u"1e+05"},
        {12345.0, 5, 32, u"12345"},
        {0.0001, 5, 32, u"0.0001"},
        {0.00001234, 5, 32, u"1.234e-05"},
        {12.5, 5, 3, u"12"},  // ended after capacity - 1
    };
    for (const Case& c : cases) {
        WCHAR out[32] = {u'#'};
        EXPECT_EQ(enc_double_to_wide(c.value, c.digits, out, c.capacity), out);
        EXPECT_EQ(std::u16string(out), std::u16string(c.want)) << c.value;
    }
}

}  // namespace
