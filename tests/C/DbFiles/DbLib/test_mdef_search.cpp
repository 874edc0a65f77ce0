// Macro-definition search: visibility by line, #undef, headers, includers and
// the name-table answers.
#include "../name_search_fixture.h"
#include "mdef_macro_search.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"

namespace {

class MdefTest : public NameSearchTest {
protected:
    void TearDown() override {
        tkn_include_stack_free();
        tkn_nametab_free_all();
        g_parse_name_tables = 0;
        NameSearchTest::TearDown();
    }
    // The declaration line of the definition visible at `line`, -1 none.
    int defined_at(const char16_t* name, int line) {
        g_search_line = line;
        FileRecord* file = nullptr;
        TokenRecord* r = mdef_find_definition(name, &file);
        if (r == nullptr) return -1;
        return nsrch_record_line(file, r);
    }
};

TEST_F(MdefTest, DefineAndUndefAreVisibleByLine) {
    FileRecord* f = new_file(u"/src/m.c");
    int prp = add_list(f, PRPObjLst, 1, 100);
    add_token(f, prp, u"A", DT_DEF1_NAME, 5);
    add_token(f, prp, u"A", DT_UNDEF_NAME, 9);
    add_token(f, prp, u"A", DT_DEF2_NAME, 20);
    struct Case {
        int line;
        int expect;
    };
    for (Case c : {Case{3, -1}, {5, -1}, {6, 5}, {7, 5}, {9, 5}, {10, -1}, {12, -1}, {20, -1}, {21, 20}})
        EXPECT_EQ(defined_at(u"A", c.line), c.expect) << c.line;
    EXPECT_EQ(defined_at(u"B", 50), -1);
}

TEST_F(MdefTest, HeadersCountFromTheirIncludeLineAndIncludersAreAsked) {
    FileRecord* h = new_file(u"/src/h.h");
    int hp = add_list(h, PRPObjLst, 1, 10);
    add_token(h, hp, u"B", DT_DEF1_NAME, 1);
    add_token(h, hp, u"C", DT_DEF1_NAME, 2);
    add_token(h, hp, u"C", DT_UNDEF_NAME, 4);
    int hi = db_file_index(h);
    FileRecord* c = new_file(u"/src/c.c");
    int ci = db_file_index(c);
    add_include(c, hi, 3, 100);
    add_include(c, hi, 30, 100);  // included twice: searched once per question
    int cp = add_list(c, PRPObjLst, 1, 100);
    add_token(c, cp, u"C", DT_DEF1_NAME, 40);
    EXPECT_EQ(defined_at(u"B", 2), -1);
    EXPECT_EQ(defined_at(u"B", 10), 1);
    // The header's own #undef wins below its include, the file's own
    // definition below its line.
    EXPECT_EQ(defined_at(u"C", 10), -1);
    EXPECT_EQ(defined_at(u"C", 50), 40);

    // Seen from a header being built below c.c's line 20: c.c's definitions
    // above that line and what it includes are visible.
    FileRecord* g = new_file(u"/src/g.h");
    add_list(g, PRPObjLst, 1, 10);
    ASSERT_TRUE(tkn_include_stack_push(ci, 20));
    EXPECT_EQ(defined_at(u"B", 1), 1);
    EXPECT_EQ(defined_at(u"C", 1), -1);
    g_include_stack.entries[0].end_line = 45;
    EXPECT_EQ(defined_at(u"C", 1), 40);  // c.c's own definition follows the header's #undef
}

TEST_F(MdefTest, NameTableAnswersUntilADefinitionIsAppended) {
    FileRecord* f = new_file(u"/src/t.c");
    int prp = add_list(f, PRPObjLst, 1, 100);
    add_token(f, prp, u"K", DT_DEF1_NAME, 5);
    tkn_nametab_alloc_all();
    g_parse_name_tables = 1;
    EXPECT_EQ(defined_at(u"Q", 10), -1);
    EXPECT_EQ(defined_at(u"K", 10), 5);
    // A definition that appears later is not seen: the table's answers are
    // final while no #define was appended...
    add_token(f, prp, u"Q", DT_DEF1_NAME, 6);
    EXPECT_EQ(defined_at(u"Q", 10), -1);
    // ...and searched again once one was.
    tkn_nametab_after_directive(LT_DEF_1, nullptr);
    EXPECT_EQ(defined_at(u"Q", 10), 6);
}

}  // namespace
