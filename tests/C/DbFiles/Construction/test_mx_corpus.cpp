// Every source and header of the corpus through the token feed: directive
// lines analysed, the file's own macros recorded and expanded, every token
// delivered, no error left behind.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "test_mx_support.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

}  // namespace

TEST(MxCorpus, LuaSourcesFeedWithoutErrors) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) GTEST_SKIP() << "corpus not found at " << dir;
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && (n.ends_with(".c") || n.ends_with(".h"))) files.push_back(n);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::string& n : files) {
        mxt_setup();
        std::vector<std::string> lines = read_lines(dir + "/" + n);
        std::vector<int> terms;
        std::string out;
        mxt_set_source(lines);
        out = mxt_feed_all(&terms);
        EXPECT_FALSE(mxt_error()) << n << ": error " << mxt_top_error() << " after " << terms.size() << " tokens";
        if (n.ends_with(".c")) {
            EXPECT_FALSE(terms.empty()) << n;
        }
        mxt_teardown();
    }
}
