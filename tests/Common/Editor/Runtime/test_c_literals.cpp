#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "c_literals.h"
#include "err_record.h"

namespace {

std::string narrow(const char16_t* t) {
    std::string s;
    for (; *t; ++t) s += *t < 128 ? static_cast<char>(*t) : '?';
    return s;
}

WCHAR* heap(const char16_t* t) {
    size_t n = std::char_traits<char16_t>::length(t);
    auto* p = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    std::memcpy(p, t, (n + 1) * sizeof(WCHAR));
    return p;
}

class CLiteralsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(err_tls_alloc(), 1);
        ASSERT_EQ(err_thread_attach(&rec), 1);
    }
    void TearDown() override {
        numlit_set_realloc(nullptr);
        err_thread_detach();
    }
    ErrorRecord* rec = nullptr;
};

constexpr int ANY = -99;  // letter case not checked

struct LitCase {
    const char16_t* text;
    int kind;
    int letter_case;
    std::int32_t value;  // numlit_value
    double fvalue;       // numlit_float_value
};

TEST_F(CLiteralsTest, KindsAndValues) {
    const LitCase cases[] = {
        // Decimal, with suffixes in any order and case.
        {u"0", NUMLIT_DECIMAL, ANY, 0, 0},
        {u"12", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12L", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12LU", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12ULL", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12uLL", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12lu", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"12llU", NUMLIT_DECIMAL, ANY, 12, 12},
        {u"2147483647", NUMLIT_DECIMAL, ANY, 2147483647, 2147483647.0},
        {u"4294967295", NUMLIT_DECIMAL, ANY, -1, 4294967295.0},
        {u"4294967296", NUMLIT_DECIMAL, ANY, 0, 4294967296.0},  // low 32 bits
        {u"4294967297ULL", NUMLIT_DECIMAL, ANY, 1, 4294967297.0},
        {u"18446744073709551615u", NUMLIT_DECIMAL, ANY, -1, 18446744073709551615.0},
        {u"18446744073709551616", NUMLIT_DECIMAL, ANY, 2147483647, 18446744073709551616.0},  // past 64 bits
        // Hexadecimal.
        {u"0x1F", NUMLIT_HEX, 1, 31, 31},
        {u"0x1fUL", NUMLIT_HEX, 2, 31, 31},
        {u"0x1fLU", NUMLIT_HEX, 2, 31, 31},
        {u"0X10ull", NUMLIT_HEX, 2, 16, 16},
        {u"0x10", NUMLIT_HEX, 1, 16, 16},
        {u"0x7FFFFFFF", NUMLIT_HEX, 1, 2147483647, 2147483647.0},
        {u"0xFFFFFFFF", NUMLIT_HEX, 1, -1, 4294967295.0},
        {u"0x100000000", NUMLIT_HEX, 1, 0, 4294967296.0},
        {u"0xFFFFFFFFFFFFFFFFULL", NUMLIT_HEX, 1, -1, 18446744073709551615.0},
        // Octal.
        {u"017", NUMLIT_OCTAL, ANY, 15, 15},
        {u"017u", NUMLIT_OCTAL, ANY, 15, 15},
        {u"017LU", NUMLIT_OCTAL, ANY, 15, 15},
        {u"00", NUMLIT_OCTAL, ANY, 0, 0},
        {u"037777777777", NUMLIT_OCTAL, ANY, -1, 4294967295.0},
        {u"0777777777777", NUMLIT_OCTAL, ANY, -1, 68719476735.0},  // twelve digits
        // Character constants.
        {u"'\\x41'", NUMLIT_CHAR_HEX, 1, 65, 65},
        {u"'\\x4f'", NUMLIT_CHAR_HEX, 2, 79, 79},
        {u"'\\101'", NUMLIT_CHAR_OCTAL, ANY, 65, 65},
        {u"'a'", NUMLIT_CHAR_LETTER, ANY, 97, 97},
        {u"'7'", NUMLIT_CHAR_DIGIT, ANY, 55, 55},
        {u"'\\''", NUMLIT_CHAR_ESCAPE, ANY, 39, 39},
        {u"'\\\\'", NUMLIT_CHAR_ESCAPE, ANY, 92, 92},
        {u"' '", NUMLIT_CHAR_OTHER, ANY, 32, 32},
        {u"'\\x4'", NUMLIT_BAD_CHAR, ANY, 0, 0},
        {u"'\\9ab'", NUMLIT_BAD_CHAR, ANY, 0, 0},
        {u"'\\x4g'", NUMLIT_BAD_CHAR, ANY, 0, 0},
        {u"'''", NUMLIT_BAD_CHAR, ANY, 0, 0},
        {u"'\\n'", NUMLIT_NONE, ANY, 0, 0},
        {u"'\\0'", NUMLIT_NONE, ANY, 0, 0},
        // Floating literals: kind 9, no 32-bit value, their value as a double.
        {u"1.5", NUMLIT_FLOAT, ANY, 0, 1.5},
        {u"0.5", NUMLIT_FLOAT, ANY, 0, 0.5},
        {u"1e5", NUMLIT_FLOAT, ANY, 0, 100000.0},
        {u"1.", NUMLIT_FLOAT, ANY, 0, 1.0},
        {u".25f", NUMLIT_FLOAT, ANY, 0, 0.25},
        {u"2.5E-1L", NUMLIT_FLOAT, ANY, 0, 0.25},
        {u"08.5", NUMLIT_FLOAT, ANY, 0, 8.5},
        {u"0x1p3", NUMLIT_FLOAT, ANY, 0, 8.0},
        {u"0x.8P1f", NUMLIT_FLOAT, ANY, 0, 1.0},
        // Not literals.
        {u"", NUMLIT_NONE, ANY, 0, 0},
        {u"x", NUMLIT_NONE, ANY, 0, 0},
        {u"0x", NUMLIT_NONE, ANY, 0, 0},
        {u"0xg", NUMLIT_NONE, ANY, 0, 0},
        {u"1e", NUMLIT_NONE, ANY, 0, 0},
        {u"1e+", NUMLIT_NONE, ANY, 0, 0},
        {u"08", NUMLIT_NONE, ANY, 0, 0},
        {u"09u", NUMLIT_NONE, ANY, 0, 0},
        {u"1.2.3", NUMLIT_NONE, ANY, 0, 0},
        {u"12abc", NUMLIT_NONE, ANY, 0, 0},
        {u"12uu", NUMLIT_NONE, ANY, 0, 0},
        {u"12lul", NUMLIT_NONE, ANY, 0, 0},
        {u"12lL", NUMLIT_NONE, ANY, 0, 0},
        {u"12LLL", NUMLIT_NONE, ANY, 0, 0},
        {u"1.5u", NUMLIT_NONE, ANY, 0, 0},
        {u"0x1.8", NUMLIT_NONE, ANY, 0, 0},  // a hexadecimal float needs its exponent
        {u".", NUMLIT_NONE, ANY, 0, 0},
        {u"-1", NUMLIT_NONE, ANY, 0, 0},
    };
    for (const LitCase& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        std::uint16_t lc = 77;
        EXPECT_EQ(numlit_classify(c.text, &lc), c.kind);
        if (c.letter_case != ANY) {
            EXPECT_EQ(lc, c.letter_case);
        }
        EXPECT_EQ(numlit_value(c.text), c.value);
        EXPECT_DOUBLE_EQ(numlit_float_value(c.text), c.fvalue);
    }
    EXPECT_EQ(numlit_classify(nullptr, nullptr), NUMLIT_NONE);
    EXPECT_EQ(numlit_value(nullptr), 0);
}

TEST_F(CLiteralsTest, SixtyFourBitValues) {
    struct Case {
        const char16_t* text;
        int ok;
        std::uint64_t value;
    };
    const Case cases[] = {
        {u"0xFFFFFFFF", 1, 4294967295ull},
        {u"4294967295u", 1, 4294967295ull},
        {u"0x123456789abcdefULL", 1, 0x123456789abcdefull},
        {u"01777777777777777777777", 1, UINT64_MAX},
        {u"02000000000000000000000", 0, 0},  // past 64 bits
        {u"18446744073709551615", 1, UINT64_MAX},
        {u"18446744073709551616", 0, 0},
        {u"'\\x41'", 1, 65},
        {u"'\\''", 1, 39},
        {u"1.5", 0, 0},
        {u"0x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        std::uint64_t v = 123;
        EXPECT_EQ(numlit_value_u64(c.text, &v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST_F(CLiteralsTest, DigitConversions) {
    EXPECT_EQ(numlit_decimal_value(u"  -42xyz"), -42);
    EXPECT_EQ(numlit_decimal_value(u"+7"), 7);
    EXPECT_EQ(numlit_decimal_value(u"abc"), 0);
    EXPECT_EQ(numlit_decimal_value(u"99999999999999999999999"), 2147483647);
    EXPECT_EQ(numlit_hex_value(u"0xffUL"), 255);
    EXPECT_EQ(numlit_hex_value(u"1F"), 0);  // not beginning with 0
    EXPECT_EQ(numlit_octal_value(u"0777L"), 511);
    EXPECT_EQ(numlit_octal_value(u"7"), 0);
    EXPECT_DOUBLE_EQ(numlit_hex_double(u"0x123456789ABCDEF0123"), static_cast<double>(0x123456789ABCDEF0ull) * 4096 + 0x123);
    EXPECT_DOUBLE_EQ(numlit_octal_double(u"0100000000000000000000000"), 590295810358705651712.0);  // 8^23
    EXPECT_DOUBLE_EQ(numlit_decimal_double(u"-12345678901234"), -12345678901234.0);
    struct D {
        WCHAR c;
        int v;
    };
    for (D d : {D{u'0', 0}, D{u'9', 9}, D{u'A', 10}, D{u'f', 15}, D{u'g', 'g'}, D{u'x', 'x'}})
        EXPECT_EQ(numlit_digit_value(d.c), d.v);
    EXPECT_EQ(numlit_letter_case(u"12"), 1);
    EXPECT_EQ(numlit_letter_case(u"1Ab"), 1);
    EXPECT_EQ(numlit_letter_case(u"1aB"), 2);
    EXPECT_EQ(numlit_letter_case(u"10ul"), 2);
}

TEST_F(CLiteralsTest, StepKeepsTheForm) {
    struct Case {
        const char16_t* text;
        std::int32_t delta;
        const char16_t* want_text;
        std::int32_t want_value;
        int want_result;
    };
    const Case cases[] = {
        {u"0x1f", 1, u"0x20", 32, 1},
        {u"0X1F", 1, u"0X20", 32, 1},
        {u"0x1e", 1, u"0x1f", 31, 1},
        {u"0x19", 1, u"0x1A", 26, 1},  // no letter: upper-case digits
        {u"0x1fUL", 1, u"0x20", 32, 1},  // the suffix is not kept
        {u"0xFFFFFFFF", 1, u"0x100000000", 0, 1},
        {u"0x0", -1, u"0xFFFFFFFF", -1, 1},
        {u"017", 1, u"020", 16, 1},
        {u"017LU", 1, u"020", 16, 1},
        {u"01", -1, u"00", 0, 1},
        {u"9", 1, u"10", 10, 1},
        {u"12L", -20, u"-8", -8, 1},
        {u"4294967295", 1, u"4294967296", 0, 1},
        {u"'a'", 1, u"'b'", 1, 1},
        {u"'&'", 1, u"'\\''", 1, 0},  // kind 8 became 7
        {u"'9'", 1, u"':'", 1, 0},    // kind 6 became 8
        {u"'\\''", 1, u"'('", 1, 0},
        {u"'\\\\'", 0, u"'\\\\'", 0, 1},
        {u"'\\x41'", 1, u"'\\x42'", 1, 1},
        {u"'\\x0a'", 5, u"'\\x0f'", 5, 1},  // keeps two digits and their case
        {u"'\\x09'", 1, u"'\\x0A'", 1, 1},
        {u"'\\101'", 1, u"'\\102'", 1, 1},
        {u"'\\007'", 1, u"'\\010'", 1, 1},  // keeps three digits
        {u"1.5", 3, u"1.5", 3, 1},        // floating: left as it is
        {u"x", 1, u"x", 1, 0},
        {u"'\\x4'", 1, u"'\\x4'", 1, 0},
        {u"'\\xFF'", 1, u"'\\xFF'", 1, 0},  // no longer a constant: text kept
        {u"' '", -1, u"' '", -1, 0},       // a control character: text kept
        {u"0x10", INT32_MIN, u"0x10", 555, 0},
        {u"0xFFFFFFFFFFFFFFFF", 1, u"0xFFFFFFFFFFFFFFFF", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        WCHAR* t = heap(c.text);
        std::int32_t v = 555;
        EXPECT_EQ(numlit_add(&t, c.delta, &v), c.want_result);
        EXPECT_EQ(std::u16string(t), std::u16string(c.want_text));
        EXPECT_EQ(v, c.want_value);
        std::free(t);
    }
    EXPECT_EQ(err_depth(), 0);
}

TEST_F(CLiteralsTest, StepFailingAllocationKeepsTextAndRaises) {
    WCHAR* t = heap(u"0x1f");
    numlit_set_realloc([](void*, size_t) -> void* { return nullptr; });
    std::int32_t v = 0;
    EXPECT_EQ(numlit_add(&t, 1, &v), 0);
    EXPECT_EQ(std::u16string(t), u"0x1f");
    EXPECT_EQ(v, 1);
    EXPECT_EQ(err_top_id(), NUMLIT_ERR_ALLOC);
    EXPECT_EQ(rec->raised, 1);
    err_reset();
    numlit_set_realloc(nullptr);
    std::free(t);
}

}  // namespace
