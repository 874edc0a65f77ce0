// The file outline over hand-written line tables and their line images.
#include <string>
#include <vector>

#include "dbq_hand_fixture.h"
#include "outl_outline.h"

namespace {

class OutlineTest : public DbqHandTest {
protected:
    void SetUp() override {
        DbqHandTest::SetUp();
        g_outline.show_bits = 0x7F;
        g_outline.sorted = 0;
        outline_hooks() = OutlineHooks{};
    }
    void TearDown() override {
        outline_hooks() = OutlineHooks{};
        g_outline.show_bits = 0x7F;
        DbqHandTest::TearDown();
    }
    std::vector<std::u16string> labels() {
        std::vector<std::u16string> out;
        for (std::size_t i = 0; i < g_outline.items.size(); ++i) out.push_back(lt_outline_label(static_cast<int>(i)));
        return out;
    }
    void sample() {
        set_text(
            "#include <a.h>\n"                         // 0
            "#include <b.h>\n"                         // 1
            "/* File Outline Item : Helpers */\n"      // 2
            "int g;\n"                                 // 3
            "int h;\n"                                 // 4
            "#define X 1\n"                            // 5
            "void f(void)\n"                           // 6
            "{\n"                                      // 7
            "}\n"                                      // 8
            "#if A\t// first\n"                        // 9
            "int k;\n"                                 // 10
            "#endif\n"                                 // 11
            "#if B\n"                                  // 12
            "void m(int a) { }\n"                      // 13
            "#endif\n");                               // 14
        comment_lines(2, 2);
        statements({{0, LT_INCLDD_FILE2, -1}, {1, LT_INCLDD_FILE2, -1}, {3, LT_DECL, -1}, {4, LT_DECL, -1},
                    {5, LT_DEF_1, -1}, {6, LT_FUN_DEFN_HDR, -1}, {7, LT_L_BRACE_MATCHED, -1},
                    {8, LT_R_BRACE_MATCHED, -1}, {9, LT_CC_IF, -1}, {10, LT_DECL, -1}, {11, LT_CC_ENDIF, -1},
                    {12, LT_CC_IF, -1}, {13, LT_FUN_DEFN_HDR, -1, LTF_MORE_ON_LINE},
                    {13, LT_L_BRACE_MATCHED, -1, LTF_MORE_ON_LINE}, {13, LT_R_BRACE_MATCHED, -1},
                    {14, LT_CC_ENDIF, -1}});
    }
};

}  // namespace

TEST_F(OutlineTest, EntriesGroupsFunctionsAndDirectives) {
    sample();
    EXPECT_EQ(lt_build_file_outline(f_), 1);
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"#includes", u"Helpers", u"Declarations", u"#defines", u"f",
                                                     u"#if A", u"Declarations", u"#endif", u"#if B", u"m",
                                                     u"#endif"}));
    const std::vector<OutlineItem>& it = g_outline.items;
    EXPECT_EQ(it[0].first_line, 0);
    EXPECT_EQ(it[0].last_line, 1);
    EXPECT_EQ(it[1].kind, OUTL_MARKED_COMMENT);
    EXPECT_EQ(it[1].end_line, 2);
    EXPECT_EQ(it[2].last_line, 4);
    EXPECT_EQ(it[4].kind, OUTL_FUNCTION);
    EXPECT_EQ(it[4].first_line, 6);
    EXPECT_EQ(it[4].last_line, 8);
    EXPECT_EQ(it[5].end_line, 10);  // a directive ends after its last line
    // the function inside #if B carries its region, the #endif the outer one
    EXPECT_EQ(it[9].region, it[8].region);
    EXPECT_NE(it[9].region, 0);
    EXPECT_EQ(it[10].region, 0);
}

TEST_F(OutlineTest, EmptyConditionalBlocksDisappear) {
    sample();
    g_outline.show_bits = static_cast<std::uint8_t>(0x7F & ~0x2);  // no declaration groups
    lt_build_file_outline(f_);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"#includes", u"Helpers", u"#defines", u"f", u"#if B", u"m",
                                                     u"#endif"}));
}

TEST_F(OutlineTest, FilterByPrefixInAnyCase) {
    sample();
    lt_build_file_outline(f_);
    lt_outline_filter(u"#I");
    std::vector<std::u16string> got;
    for (int i : g_outline.visible) got.push_back(lt_outline_label(i));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"#includes", u"#if A", u"#if B"}));
    EXPECT_FALSE(g_outline.filter_active);
    lt_outline_filter(u"lar");  // only inside a label: dropped
    EXPECT_TRUE(g_outline.visible.empty());
    lt_outline_filter(nullptr);
    EXPECT_EQ(g_outline.visible.size(), g_outline.items.size());
    // item lines of the #if B entry: its own and those of its region up to the #endif
    g_outline.filter_active = false;
    lt_outline_collect_item_lines(8);
    std::vector<int> lines;
    for (const OutlineItemLine& l : g_outline.item_lines) lines.push_back(l.line);
    EXPECT_EQ(lines, (std::vector<int>{12, 13, 14}));
}

TEST_F(OutlineTest, MarkerMatching) {
    struct Case {
        const char16_t* line;
        bool match;
        const char16_t* label;
    } cases[] = {
        {u"/* File Outline Item : Setup */", true, u"Setup"},
        {u"  /*  file   OUTLINE\titem   :  Two  words  */", true, u"Two words"},
        {u"/* File Outline Item: tight */", false, u""},
        {u"/* File Outline Item : */", true, u""},
        {u"/* Other comment */", false, u""},
    };
    for (const Case& c : cases) {
        int column = -1;
        std::u16string line = c.line;
        EXPECT_EQ(lt_outline_match_marker(line, &column), c.match);
        if (c.match) {
            EXPECT_EQ(lt_outline_comment_text(line, column, OUTL_MARKED_COMMENT), c.label);
        }
    }
    EXPECT_EQ(lt_outline_comment_text(u"/***** Title  */", 2, OUTL_COMMENT), u"Title");
}

namespace {
int comments_on(const FileRecord*) { return 1; }
}  // namespace

TEST_F(OutlineTest, PlainCommentsOnlyWhenShown) {
    set_text(
        "/* File Outline Item : */\n"  // 0
        "int z;\n"                     // 1
        "/* Counters */\n"             // 2
        "int a;\n"                     // 3
        "/*\n"                         // 4
        " * Later part\n"              // 5
        " */\n"                        // 6
        "int b;\n");                   // 7
    comment_lines(0, 0);
    comment_lines(2, 2);
    comment_lines(4, 6);
    statements({{1, LT_DECL, -1}, {3, LT_DECL, -1}, {7, LT_DECL, -1}});
    lt_build_file_outline(f_);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"File Outline Item", u"Declarations"}));
    EXPECT_EQ(g_outline.items[1].last_line, 7);
    outline_hooks().comments_shown = comments_on;
    lt_build_file_outline(f_);
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"File Outline Item", u"Declarations", u"Counters",
                                                     u"Declarations", u"Later part", u"Declarations"}));
    // a comment's region takes in the group that follows it
    EXPECT_EQ(g_outline.items[2].end_line, 3);
    EXPECT_EQ(g_outline.items[4].first_line, 4);
    EXPECT_EQ(g_outline.items[4].end_line, 7);
}

TEST_F(OutlineTest, SortedFunctionsByName) {
    set_text("void beta(void) { }\nvoid Alpha(void) { }\n");
    statements({{0, LT_FUN_DEFN_HDR, -1, LTF_MORE_ON_LINE}, {0, LT_L_BRACE_MATCHED, -1, LTF_MORE_ON_LINE},
                {0, LT_R_BRACE_MATCHED, -1}, {1, LT_FUN_DEFN_HDR, -1, LTF_MORE_ON_LINE},
                {1, LT_L_BRACE_MATCHED, -1, LTF_MORE_ON_LINE}, {1, LT_R_BRACE_MATCHED, -1}});
    g_outline.sorted = 1;
    lt_build_file_outline(f_);
    g_outline.sorted = 0;
    EXPECT_EQ(labels(), (std::vector<std::u16string>{u"Alpha", u"beta"}));
}

TEST_F(OutlineTest, EntryLinesReportAnEntryOffStatementStarts) {
    sample();
    lt_build_file_outline(f_);
    lt_outline_reset_item_lines(-1);
    lt_outline_item_lines(0, OUTL_INCLUDES);  // the #include group begins on a statement
    EXPECT_EQ(g_outline.inconsistent_entries, 0);
    // a declaration group said to begin on the comment line: the first
    // statement from there lies on line 3
    ASSERT_EQ(lt_outline_add_item(OUTL_DECLARATIONS, 2, 4, 4, u"decls"), 1);
    int item = static_cast<int>(g_outline.items.size()) - 1;
    lt_outline_reset_item_lines(-1);
    lt_outline_item_lines(item, OUTL_DECLARATIONS);
    EXPECT_EQ(g_outline.inconsistent_entries, 1);
    std::vector<int> lines;
    for (const OutlineItemLine& l : g_outline.item_lines) lines.push_back(l.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4}));
}

TEST_F(OutlineTest, VisibleListKeptByHand) {
    sample();
    lt_build_file_outline(f_);
    lt_outline_visible_free();
    EXPECT_TRUE(g_outline.visible.empty());
    EXPECT_EQ(g_outline.visible.capacity(), 0u);
    lt_outline_visible_reserve(3);
    EXPECT_GE(g_outline.visible.capacity(), 3u);
    lt_outline_visible_append(4);
    lt_outline_visible_append(1);
    g_outline.filter_active = true;
    lt_outline_collect_item_lines(0);  // visible position 0 is the function entry
    ASSERT_FALSE(g_outline.item_lines.empty());
    EXPECT_EQ(g_outline.item_lines[0].item, 4);
    lt_outline_filter_prefix(u"#i");
    EXPECT_FALSE(g_outline.filter_active);
    EXPECT_EQ(g_outline.visible.size(), 3u);
    lt_outline_filter_all();
    EXPECT_EQ(g_outline.visible.size(), g_outline.items.size());
}
