// The queries over databases built by parsing a file (the line image is the
// file's text, as the editor hands it over).
#include <string>

#include "dbq_fixture.h"
#include "doc_line_array.h"
#include "fold_regions.h"
#include "outl_outline.h"

namespace {

class ParsedTest : public DbqTest {
protected:
    FileRecord* open_with_image(const std::string& name, const std::string& text) {
        FileRecord* f = open_text(name, text);
        if (f == nullptr) return nullptr;
        doc_free_line_array(&f->line_image);
        EXPECT_EQ(doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), TENC_UTF8,
                                       &f->line_image),
                  1);
        return f;
    }
    std::string marks(FileRecord* f) {
        std::string s;
        for (int l = 0; l < f->line_image.count; ++l) s += static_cast<char>('0' + fold_mark_of_line(f, l));
        return s;
    }
};

const char* const kSource =
    "int g;\n"                 // 0
    "int f(int a)\n"           // 1
    "{\n"                      // 2
    "    if (a) {\n"           // 3
    "        a = 2;\n"         // 4
    "    }\n"                  // 5
    "    return a;\n"          // 6
    "}\n"                      // 7
    "int h(void) { return 1; }\n";  // 8

}  // namespace

TEST_F(ParsedTest, FoldMarksOfFunctionBodiesAndBlocks) {
    FileRecord* f = open_with_image("fold.c", kSource);
    ASSERT_NE(f, nullptr);
    lt_build_fold_regions(f);
    EXPECT_EQ(marks(f), "001123230");  // a one-line body has no region
    doc_free_line_array(&f->line_image);
}

TEST_F(ParsedTest, OutlineOfFunctionsAndDeclarations) {
    FileRecord* f = open_with_image("outline.c", kSource);
    ASSERT_NE(f, nullptr);
    g_outline.show_bits = 0x7F;
    lt_build_file_outline(f);
    ASSERT_EQ(g_outline.items.size(), 3u);
    EXPECT_EQ(lt_outline_label(0), u"Declarations");
    EXPECT_EQ(lt_outline_label(1), u"f");
    EXPECT_EQ(g_outline.items[1].first_line, 1);
    EXPECT_EQ(g_outline.items[1].last_line, 7);
    EXPECT_EQ(lt_outline_label(2), u"h");
    EXPECT_EQ(g_outline.items[2].last_line, 8);
    doc_free_line_array(&f->line_image);
}
