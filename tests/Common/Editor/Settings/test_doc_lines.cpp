// Splitting a text into lines: every line-end form, NULs read as blanks,
// control units anywhere in long lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_text.h"
#include "doc_line_array.h"

namespace {

std::vector<std::u16string> split(const std::string& bytes) {
    LineArray a{};
    EXPECT_EQ(doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), TENC_ANSI, &a), 1);
    std::vector<std::u16string> out;
    for (std::int32_t i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.lines[i].text[a.lines[i].length], 0);
        out.emplace_back(a.lines[i].text, static_cast<std::size_t>(a.lines[i].length));
    }
    doc_free_line_array(&a);
    return out;
}

}  // namespace

TEST(DocLines, LineEndsAndNulsAtEveryPosition) {
    using Lines = std::vector<std::u16string>;
    EXPECT_EQ(split(""), Lines{});
    EXPECT_EQ(split("a\nb\r\nc\rd"), (Lines{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(split("a\n\n\r\r\n"), (Lines{u"a", u"", u"", u""}));
    // Control units other than the line ends stay; a NUL becomes a blank.
    const std::string body = "abcdefghijklmnopqrstu";
    const std::u16string wbody = u"abcdefghijklmnopqrstu";
    for (std::size_t at = 0; at <= body.size(); ++at) {
        std::string s = body;
        s.insert(at, std::string("\t\0\x0b", 3));
        std::u16string w = wbody;
        w.insert(at, u"\t \x0b");
        std::string two = s + "\r\n" + body.substr(0, at) + "\n";
        EXPECT_EQ(split(two), (Lines{w, wbody.substr(0, at)})) << at;
    }
}
