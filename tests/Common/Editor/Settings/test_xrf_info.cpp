// The test-path info file: its layout, the round trip and the refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "xrf_info.h"

using h8test::U;

namespace {

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l)) out.push_back(l);
    return out;
}

class XrfInfo : public ::testing::Test {
protected:
    std::string dir;
    std::string path;
    std::vector<std::int32_t> table = std::vector<std::int32_t>(XRF_ENTRIES, 0);
    void SetUp() override {
        dir = h8test::scratch("xrf");
        path = dir + "/xrfinfo.kel";
    }
    int write() { return xrf_write_file(U(path).c_str(), u"wb", table.data()); }
    int read(std::vector<std::int32_t>& into) { return xrf_read_file(U(path).c_str(), u"r+", into.data()); }
    // The file with line `index` (0-based) replaced.
    void patch_line(std::size_t index, const std::string& text) {
        std::vector<std::string> lines = file_lines(path);
        lines.at(index) = text;
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines) f << l << '\n';
    }
};

TEST_F(XrfInfo, LayoutOfAZeroTable) {
    ASSERT_EQ(write(), 1);
    std::string bytes;
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        bytes = ss.str();
    }
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    std::vector<std::string> lines = file_lines(path);
    ASSERT_EQ(lines.size(), 20012u);
    EXPECT_EQ(lines[0], "ZibHulm,Vantrel C,1.1,2001 ");
    EXPECT_EQ(lines[1], "        10         10       2000 ");
    EXPECT_EQ(lines[2], "         0 ");
    EXPECT_EQ(lines[3], "         0          0 ");
    EXPECT_EQ(lines[2002], "      1999          0 ");
    EXPECT_EQ(lines[2003], "         1 ");
    EXPECT_EQ(lines[20011], "      1999          0 ");
}

TEST_F(XrfInfo, RoundTripWithNegativeEntries) {
    for (int i = 0; i < XRF_ENTRIES; ++i) table[i] = (i * 7919) % 100000;
    table[5] = -3;
    table[XRF_ENTRIES - 1] = 2147483647;
    ASSERT_EQ(write(), 1);
    EXPECT_EQ(file_lines(path)[2 + 5 + 1], "         5 2147483647 ");
    std::vector<std::int32_t> back(XRF_ENTRIES, 77);
    ASSERT_EQ(read(back), 1);
    std::vector<std::int32_t> want = table;
    want[5] = XRF_NEGATIVE;
    EXPECT_EQ(back, want);
}

TEST_F(XrfInfo, RefusedFilesComeBackZero) {
    ASSERT_EQ(write(), 1);
    struct Case {
        std::size_t line;
        const char* text;
    } cases[] = {
        {0, "ZibHulm,Vantrel C,1.0,2001 "},       // identification
        {1, "        10         10       1999 "},  // dimensions
        {2 + 2 * 2001, "         3 "},            // rows 0, 1, 3
        {2 + 1 + 17, "        18          0 "},   // a column out of order
        {2 + 1 + 17, "        17          x "},   // not a number
    };
    for (const Case& c : cases) {
        ASSERT_EQ(write(), 1);
        patch_line(c.line, c.text);
        std::vector<std::int32_t> back(XRF_ENTRIES, 5);
        EXPECT_EQ(read(back), 0) << c.text;
        EXPECT_EQ(back, std::vector<std::int32_t>(XRF_ENTRIES, 0)) << c.text;
    }
    // A cut file.
    ASSERT_EQ(write(), 1);
    std::filesystem::resize_file(path, 5000);
    std::vector<std::int32_t> back(XRF_ENTRIES, 5);
    EXPECT_EQ(read(back), 0);
}

TEST_F(XrfInfo, MissingFileLeavesTheTable) {
    std::vector<std::int32_t> back(XRF_ENTRIES, 5);
    EXPECT_EQ(xrf_read_file(U(dir + "/none.kel").c_str(), u"r+", back.data()), 0);
    EXPECT_EQ(back, std::vector<std::int32_t>(XRF_ENTRIES, 5));
    // A folder that does not exist cannot be written into.
    EXPECT_EQ(xrf_write_file(U(dir + "/no/such/xrfinfo.kel").c_str(), u"wb", table.data()), 0);
}

}  // namespace
