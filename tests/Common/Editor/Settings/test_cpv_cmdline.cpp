// The compiler command-line preview: layouts of the switch-per-item kinds,
// the list forms of kinds 17 and 27 and the joined definitions of kind 11.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cfg_platform.h"
#include "cpv_cmdline.h"
#include "incpath.h"
#include "test_helpers.h"

using h8test::A;
using h8test::U;

namespace {

class CmdlinePreview : public ::testing::Test {
protected:
    void SetUp() override {
        cfg_set_folders_for_test(u"", u"/var/misc/");
        incpath_free_all();
    }
    void TearDown() override {
        cfg_cmdline_free();
        incpath_free_all();
        cfg_set_folders_for_test(u"", u"");
    }
    static CompilerSettings settings(const char16_t* name, const char16_t* defs, std::int16_t short_paths = 0) {
        CompilerSettings s{};
        std::memcpy(s.name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
        std::memcpy(s.executable, u"/opt/cc/bin/cc", sizeof(u"/opt/cc/bin/cc"));
        s.definitions = defs;
        s.use_short_paths = short_paths;
        return s;
    }
    static std::string preview(const CompilerSettings& s, const char16_t* options, const char16_t* file) {
        cfg_cmdline_build(&s, options, file);
        return A(cfg_cmdline_compose());
    }
};

TEST_F(CmdlinePreview, Kind1OneItemPerLine) {
    incpath_add_path(u"/opt/inc");
    CompilerSettings s = settings(u"Microsoft Visual C++", u"A; B");
    EXPECT_EQ(preview(s, u"/c", u"main.c"),
              "/opt/cc/bin/cc\r\n/c\r\n-I \"/opt/inc\"\r\n-DA\r\n-DB\r\n-Fo\"/var/misc/outs.obj\"\r\nmain.c");
    EXPECT_EQ(g_cmdline_kind, 1);
}

TEST_F(CmdlinePreview, Kind17ListForms) {
    incpath_add_path(u"/src/x");
    incpath_add_path(u"/src/y");
    CompilerSettings s = settings(u"KEIL C51", u"A,B");
    EXPECT_EQ(preview(s, u"", u"main.c"),
              "/opt/cc/bin/cc\r\nINCDIR( /src/x ,\r\n/src/y)\r\nDEFINE( A, B)\r\nOBJECT( \"/var/misc/outs.obj\")\r\n"
              "main.c");
    // An empty sequence still gives the lone INCDIR line; kind 1 gives nothing.
    incpath_free_all();
    EXPECT_EQ(preview(s, u"", nullptr), "/opt/cc/bin/cc\r\nINCDIR( )\r\nDEFINE( A, B)\r\nOBJECT( \"/var/misc/outs.obj\")\r\n"
                                        "[ File Name ]");
    // Changing the compiler and building again shows the new switches.
    s = settings(u"not a known compiler", u"");
    EXPECT_EQ(preview(s, u"", u"m.c"), "/opt/cc/bin/cc\r\n-Fo\"/var/misc/outs.obj\"\r\nm.c");
}

TEST_F(CmdlinePreview, SubfoldersAndKind27) {
    incpath_add_path(u"/src/x");
    StringList& folders = g_include_paths[0].folders;
    strlist_append(&folders, u"/src/x");
    strlist_append(&folders, u"/src/x/sub");
    CompilerSettings s = settings(u"Renesas for SuperH family", u"A;B");
    EXPECT_EQ(preview(s, u"-cpu=sh2", u"m.c"),
              "/opt/cc/bin/cc\r\n-cpu=sh2\r\n-include= /src/x ,\r\n/src/x/sub\r\n-define= A, B\r\n"
              "-object= \"/var/misc/outs.obj\"\r\nm.c");
}

TEST_F(CmdlinePreview, Kind11JoinsDefinitionsOnlyAfterOptions) {
    incpath_add_path(u"/src/x");
    CompilerSettings s = settings(u"Dynamic C 9.52", u"A,B");
    EXPECT_EQ(preview(s, u"", u"m.c"), "/opt/cc/bin/cc\r\nm.c");
    EXPECT_EQ(preview(s, u"-opt", u"m.c"), "/opt/cc/bin/cc\r\nm.c-opt\r\n-d A;B");
}

TEST_F(CmdlinePreview, ShortPathsShowThePathUnchanged) {
    incpath_add_path(u"/no/such/folder");
    CompilerSettings s = settings(u"Watcom C", u"X", 1);
    EXPECT_EQ(preview(s, u"", u"m.c"),
              "/opt/cc/bin/cc\r\n-i \"/no/such/folder\"\r\n-dX\r\n-fo\"/var/misc/outs.obj\"\r\nm.c");
    // No executable: no first line.
    s.executable[0] = 0;
    EXPECT_EQ(preview(s, u"", u"m.c"), "-i \"/no/such/folder\"\r\n-dX\r\n-fo\"/var/misc/outs.obj\"\r\nm.c");
}

TEST(CompilerKinds, NamesAndSplitting) {
    EXPECT_EQ(cc_compiler_kind(u"KEIL C51"), 17);
    EXPECT_EQ(cc_compiler_kind(u"Wind River 5.7.0.0"), 33);
    EXPECT_EQ(cc_compiler_kind(u"keil c51"), 1);  // exact names only
    for (int k = 1; k <= CC_KIND_COUNT; ++k) {
        EXPECT_EQ(g_compiler_switches[k - 1].kind, k);
        EXPECT_EQ(cc_compiler_kind(k_compiler_names[k - 1]), k);
    }
    StringList items{};
    EXPECT_EQ(cc_split_list(&items, u" A , B=1;;C "), 1);
    ASSERT_EQ(items.count, 3);
    EXPECT_EQ(A(strlist_at(&items, 0)), "A");
    EXPECT_EQ(A(strlist_at(&items, 1)), "B=1");
    EXPECT_EQ(A(strlist_at(&items, 2)), "C");
    strlist_free(&items);
}

}  // namespace
