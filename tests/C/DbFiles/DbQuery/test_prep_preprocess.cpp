// The Preprocess command on parsed files.
#include <fstream>
#include <iterator>
#include <vector>

#include "dbq_fixture.h"
#include "prep_preprocess.h"

namespace {

std::u16string read_utf16(const std::u16string& path, bool* bom) {
    std::string p(path.begin(), path.end());
    std::ifstream in(p, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *bom = b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE;
    std::u16string out;
    for (std::size_t i = 2; i + 1 < b.size(); i += 2) out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    return out;
}

std::u16string g_opened, g_saved;
int open_hook(const std::u16string& p) {
    g_opened = p;
    return 1;
}
int save_hook(const std::u16string& p) {
    g_saved = p;
    return 1;
}

}  // namespace

TEST_F(DbqTest, PreprocessExpandsMacrosAndKeepsTheRest) {
    FileRecord* f = open_text("pp.c",
                              "#define N 3\n"
                              "#define SQ(x) ((x) * (x))\n"
                              "int a = SQ(N) + 1; int c; /* two\n"
                              "   lines */ int d = \"/*\"; // end\n"
                              "/* a comment */\n"
                              "\n"
                              "int f(int b)\n"
                              "{\n"
                              "\treturn b;\n"
                              "}\n"
                              "int last;");
    ASSERT_NE(f, nullptr);
    g_opened.clear();
    g_saved.clear();
    prep_hooks() = PrepHooks{};
    prep_hooks().open_in_editor = open_hook;
    prep_hooks().save_document = save_hook;
    EXPECT_EQ(ppd_preprocess_file(), PREP_DONE);
    std::u16string out_path = ppd_output_path(f->source_path);
    bool bom = false;
    std::u16string text = read_utf16(out_path, &bom);
    EXPECT_TRUE(bom);
    EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
    EXPECT_EQ(text,
              u"#define N 3\n"
              u"#define SQ(x) ((x) * (x))\n"
              u"int a = ( ( 3 ) * ( 3 ) ) + 1 ; int c ; int d = \"/*\" ; /* two    lines */ // end\n"
              u"\n"
              u"/* a comment */\n"
              u"\n"
              u"int f(int b)\n"
              u"{\n"
              u"\treturn b;\n"
              u"}\n"
              u"int last;\n");
    // The output is opened and saved under its own path, never the source's.
    EXPECT_EQ(g_opened, out_path);
    EXPECT_EQ(g_saved, out_path);
    EXPECT_NE(g_saved, std::u16string(f->source_path));
    prep_hooks() = PrepHooks{};
}

namespace {
int cancel_hook() { return 1; }
}  // namespace

TEST_F(DbqTest, PreprocessCancelledIsNotOpened) {
    FileRecord* f = open_text("cancel.c", "int a;\nint b;\n");
    ASSERT_NE(f, nullptr);
    g_opened.clear();
    prep_hooks() = PrepHooks{};
    prep_hooks().open_in_editor = open_hook;
    prep_hooks().pump = cancel_hook;
    EXPECT_EQ(ppd_preprocess_file(), PREP_CANCELLED);
    EXPECT_TRUE(g_opened.empty());
    prep_hooks() = PrepHooks{};
}

TEST(PrepTabs, TabRuleAndEscapes) {
    PrepLayout l;
    l.tab_size = 4;
    l.blank_width = 8;
    std::u16string out;
    const char16_t at0[] = u"\tx";
    ppd_write_line(l, at0, 2, &out);
    EXPECT_EQ(out, u"\tx");  // a tab at 0 stays a tab
    out.clear();
    const char16_t at8[] = u"a\tb";
    ppd_write_line(l, at8, 3, &out);
    EXPECT_EQ(out, u"a   b");  // at x = 8: three blanks (32 is no multiple of 3)
    out.clear();
    l.blank_width = 9;
    ppd_write_line(l, at8, 3, &out);
    EXPECT_EQ(out, u"a\tb");  // at x = 9: a tab (36 is a multiple of 3)
    out.clear();
    l.blank_width = 8;
    const char16_t esc[] = {u'a', 31, 1, 2, 3, 30, 32, u'b', 0};
    ppd_write_line(l, esc, 8, &out);
    EXPECT_EQ(out, u"a   b");  // marker dropped, position 32 from x 8: three blanks
}

TEST_F(DbqTest, PreprocessWithoutWritableFolderWritesNothing) {
    FileRecord* f = open_text("nofolder.c", "int a;\n");
    ASSERT_NE(f, nullptr);
    WCHAR* saved = f->source_path;
    // a folder that cannot be made: a file stands where it would be
    std::u16string bad = widen(std::string(VC_TEST_TMP) + "/nofolder.c/x.c");
    f->source_path = bad.data();
    EXPECT_EQ(ppd_preprocess_file(), PREP_NOTHING);
    f->source_path = saved;
}

namespace {
int g_closed = 0;
int window_of(const std::u16string& path) { return path.size() > 3 && path.substr(path.size() - 3) == u"pre" ? 7 : 0; }
void close_window(int w) { g_closed = w; }
}  // namespace

TEST_F(DbqTest, PreprocessAgainClosesTheEarlierOutputFirst) {
    FileRecord* f = open_text("again.c", "int a;\n");
    ASSERT_NE(f, nullptr);
    prep_hooks() = PrepHooks{};
    EXPECT_EQ(ppd_preprocess_file(), PREP_DONE);
    g_closed = 0;
    prep_hooks().find_open_document = window_of;
    prep_hooks().close_window = close_window;
    EXPECT_EQ(ppd_preprocess_file(), PREP_DONE);
    EXPECT_EQ(g_closed, 7);
    bool bom = false;
    EXPECT_EQ(read_utf16(ppd_output_path(f->source_path), &bom), u"int a;\n");
    prep_hooks() = PrepHooks{};
}

TEST_F(DbqTest, PreprocessKeepsEveryLineOfTheImage) {
    // a file that ends in blank lines, and one without a final line end
    int n = 0;
    for (const char* text : {"int a;\n\n\n", "int a;\nint b;"}) {
        FileRecord* f = open_text("lines" + std::to_string(n++) + ".c", text);
        ASSERT_NE(f, nullptr);
        prep_hooks() = PrepHooks{};
        EXPECT_EQ(ppd_preprocess_file(), PREP_DONE);
        bool bom = false;
        std::u16string out = read_utf16(ppd_output_path(f->source_path), &bom);
        std::string want = text;
        if (want.back() != '\n') want += '\n';
        EXPECT_EQ(out, std::u16string(want.begin(), want.end()));
    }
}
