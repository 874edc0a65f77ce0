// Code-page conversion: the ANSI setting, UTF-8, double-byte pages and the
// Windows calling conventions.

#include <gtest/gtest.h>

#include <string>

#include "plat_codepage.h"
#include "plat_errors.h"

namespace {

TEST(PlatCodePage, Windows1252RoundTripAndUnmappableCharacters) {
    plat_set_ansi_code_page(0);
    EXPECT_EQ(GetACP(), 1252u);
    // Euro, curly quotes, Latin-1 letters and ASCII.
    const std::string ansi = "\x80 \x93x\x94 caf\xe9 \xff!";
    const std::u16string wide = u"\u20ac \u201cx\u201d caf\u00e9 \u00ff!";
    EXPECT_EQ(plat_ansi_to_wide(ansi), wide);
    bool lossy = true;
    EXPECT_EQ(plat_wide_to_ansi(wide, CP_ACP, &lossy), ansi);
    EXPECT_FALSE(lossy);
    // Characters 1252 does not have become '?'; a pair outside the BMP is one character.
    EXPECT_EQ(plat_wide_to_ansi(u"a\u0416b\U0001F600c", CP_ACP, &lossy), "a?b?c");
    EXPECT_TRUE(lossy);
    // The five bytes 1252 leaves undefined keep their value both ways.
    EXPECT_EQ(plat_ansi_to_wide("\x81\x8d\x8f\x90\x9d"), u"\u0081\u008d\u008f\u0090\u009d");
    EXPECT_EQ(plat_wide_to_ansi(u"\u0081\u009d"), "\x81\x9d");
}

TEST(PlatCodePage, TheAnsiCodePageIsASetting) {
    plat_set_ansi_code_page(1251);
    EXPECT_EQ(plat_ansi_to_wide("\xc6"), u"\u0416");
    EXPECT_EQ(plat_wide_to_ansi(u"\u0416\u20ac"), "\xc6\x88");
    EXPECT_EQ(plat_ansi_to_wide("\xc6", 1252), u"\u00c6");  // an explicit page wins
    plat_set_ansi_code_page(1252);
}

TEST(PlatCodePage, Utf8BothWaysWithInvalidInput) {
    const std::u16string wide = u"A\u00e9\u20ac\U0001F600";
    const std::string utf8 = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    EXPECT_EQ(plat_wide_to_utf8(wide), utf8);
    EXPECT_EQ(plat_utf8_to_wide(utf8), wide);
    struct Case {
        const char* bytes;
        std::u16string wide;
    };
    const Case bad[] = {
        {"a\xff" "b", u"a\ufffdb"},         // never valid
        {"\xc0\xaf", u"\ufffd\ufffd"},      // overlong
        {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // encoded surrogate
        {"x\xe2\x82", u"x\ufffd\ufffd"},    // cut short
    };
    for (const Case& c : bad) EXPECT_EQ(plat_utf8_to_wide(c.bytes), c.wide) << c.bytes;
    // A lone surrogate is written as U+FFFD.
    EXPECT_EQ(plat_wide_to_utf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(PlatCodePage, DoubleByteLeadBytesAndConversion) {
    struct Case {
        UINT cp;
        BYTE byte;
        BOOL lead;
    };
    const Case cases[] = {
        {932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE}, {932, 0xE0, TRUE},  {932, 0xFD, FALSE},
        {936, 0x80, FALSE}, {936, 0xFE, TRUE},  {949, 0x81, TRUE},  {950, 0xA4, TRUE},  {1361, 0xD4, FALSE},
        {1361, 0xD8, TRUE}, {1252, 0x81, FALSE}, {932, 0x41, FALSE},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead) << c.cp << " " << int(c.byte);

    ASSERT_TRUE(plat_code_page_supported(932));
    const std::string sjis = "\x93\xfa\x96\x7b a \xb1";  // two kanji, ASCII, a half-width katakana
    const std::u16string wide = u"\u65e5\u672c a \uff71";
    EXPECT_EQ(plat_ansi_to_wide(sjis, 932), wide);
    EXPECT_EQ(plat_wide_to_ansi(wide, 932), sjis);
    // A lead byte at the end, or with a bad trail byte, is not a character.
    EXPECT_EQ(plat_ansi_to_wide("a\x93", 932), u"a\ufffd");
    EXPECT_EQ(plat_ansi_to_wide("\x81\x20", 932), u"\ufffd ");
    EXPECT_TRUE(plat_code_page_supported(936));
    EXPECT_EQ(plat_wide_to_ansi(u"\u4e2d", 936), "\xd6\xd0");
    EXPECT_FALSE(plat_code_page_supported(12345));
}

// Long ASCII runs are widened in blocks: characters beside and across the
// block edges (single bytes, and double-byte pairs whose trail byte is ASCII)
// come out as when each is converted on its own.
TEST(PlatCodePage, AsciiRunsAroundOtherCharacters) {
    struct Piece {
        std::string bytes;
        std::u16string wide;
    };
    const std::string run = "abcdefghijklmnopq";  // longer than two blocks
    const std::u16string wrun = u"abcdefghijklmnopq";
    for (UINT cp : {1252u, 932u}) {
        const Piece odd = cp == 1252 ? Piece{"\xe9", u"\u00e9"} : Piece{"\x96\x7b", u"\u672c"};
        for (std::size_t cut = 0; cut <= run.size(); ++cut) {
            std::string bytes = run.substr(0, cut) + odd.bytes + run.substr(cut) + odd.bytes;
            std::u16string wide = wrun.substr(0, cut) + odd.wide + wrun.substr(cut) + odd.wide;
            EXPECT_EQ(plat_ansi_to_wide(bytes, cp), wide) << cp << " " << cut;
        }
    }
}

TEST(PlatCodePage, WindowsCallingConventions) {
    // -1: NUL-terminated, the terminator is converted too; size 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80x", -1, nullptr, 0), 3);
    WCHAR w[8];
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80x", -1, w, 8), 3);
    EXPECT_EQ(std::u16string(w), u"\u20acx");
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "\x80x", -1, w, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, w, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    char a[8];
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20ac\u0416", 2, a, 8, "#", &used), 2);
    EXPECT_EQ(std::string(a, 2), "\x80#");
    EXPECT_TRUE(used);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, 3, a, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
