// The statements a file is cut into, with their line kinds, against a
// checked-in list.
#include <fstream>
#include <sstream>

#include "dbb_fixture.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

}  // namespace

TEST_F(DbBuildTest, GoldenSegmentation) {
    const DbdOutline* o = open(fixture("segments.c"));
    ASSERT_NE(o, nullptr) << err_top_id();
    std::vector<std::string> got;
    for (const DbdStatement& s : o->statement_list)
        got.push_back(std::to_string(s.line + 1) + "\t" + dbd_line_kind_name(s.kind));
    std::vector<std::string> expected = read_lines(fixture("segments.expected"));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(o->invalid_sentences, 1);  // the macro line that does not parse
}

TEST_F(DbBuildTest, SegmentationObjects) {
    const DbdOutline* o = open(fixture("segments.c"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(names(o, DBD_FUNCTION), (std::vector<std::string>{"legacy@16", "combine@23"}));
    EXPECT_EQ(names(o, DBD_PROTOTYPE), (std::vector<std::string>{"combine@14"}));
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"origin@7"}));  // not the old-style parameters
    EXPECT_EQ(names(o, DBD_TAG), (std::vector<std::string>{"pair@4", "mode@9"}));
    EXPECT_EQ(names(o, DBD_ENUMERATOR), (std::vector<std::string>{"MODE_A@10", "MODE_B@11"}));
    EXPECT_EQ(names(o, DBD_MACRO), (std::vector<std::string>{"LIMIT@1", "TWICE@2"}));
}

// Declarations by form: what each declarator becomes.
TEST_F(DbBuildTest, DeclaratorForms) {
    std::string path = scratch("forms.c",
                               "typedef unsigned long size_type, *size_ptr;\n"
                               "static const char *name = \"x\", buf[8] = {0};\n"
                               "int (*handler)(int);\n"
                               "extern int count;\n"
                               "struct opaque;\n"
                               "struct opaque *make(void);\n"
                               "void (*signal_like(int sig, void (*fn)(int)))(int);\n"
                               "typedef struct { int a; } anon_t;\n"
                               "enum { ONE = 1 << 0, TWO = (1 << 1) } flags;\n"
                               "void body(void) { int local; static int kept; }\n"
                               "__declspec(dllexport) int exported(void);\n"
                               "__declspec(dllexport) int defined_here(int a) { return a; }\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(names(o, DBD_TYPEDEF), (std::vector<std::string>{"size_type@1", "size_ptr@1", "anon_t@8"}));
    EXPECT_EQ(names(o, DBD_GLOBAL),
              (std::vector<std::string>{"name@2", "buf@2", "handler@3", "count@4", "flags@9"}));
    EXPECT_EQ(names(o, DBD_PROTOTYPE), (std::vector<std::string>{"make@6", "signal_like@7", "exported@11"}));
    EXPECT_EQ(names(o, DBD_ENUMERATOR), (std::vector<std::string>{"ONE@9", "TWO@9"}));
    EXPECT_EQ(names(o, DBD_FUNCTION), (std::vector<std::string>{"body@10", "defined_here@12"}));
    EXPECT_TRUE(names(o, DBD_TAG).empty());  // a declared tag without a body is no definition
}
