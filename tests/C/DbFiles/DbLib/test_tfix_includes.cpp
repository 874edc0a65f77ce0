// Typedef names through included headers, table 1 of the global name tables
// and the files that include the current one; the function of a header line.
#include "ntab_name_tables.h"
#include "tkn_access.h"
#include "nsrch_name_search.h"
#include "test_sst2_support.h"
#include "tfix_typedef.h"

namespace {

class TfixIncludes : public StmtTest {
protected:
    void TearDown() override {
        tkn_include_stack_free();
        tkn_nametab_free_all();
        g_parse_name_tables = 0;
        StmtTest::TearDown();
    }
    // h.h: typedef U8 (line 3), an object `count` (line 4), a struct tag
    // `node` (line 5); c.c: file-level lines 1..4, #include "h.h" at line 5,
    // file-level lines 6..100 with its own typedef Local at line 8.
    int header_ = -1;
    FileRecord* build_pair() {
        FileRecord* h = new_file(u"/src/h.h");
        header_ = db_file_index(h);
        int hg = add_list(h, GloblObjLst, 1, 50);
        add_token(h, hg, u"U8", DT_TD_NAME_PRMTV, 3);
        add_token(h, hg, u"count", DT_INT, 4);
        add_token(h, hg, u"node", DT_STRUCT_TAG, 5);
        FileRecord* c = new_file(u"/src/c.c");
        add_list(c, GloblObjLst, 1, 4);
        add_include(c, header_, 5, 100);
        int g2 = add_list(c, GloblObjLst, 6, 100);
        add_token(c, g2, u"Local", DT_TD_NAME_PRMTV, 8);
        return c;
    }
    struct Answer {
        int type;
        int token;
        FileRecord* file;
    };
    static Answer ask(FileRecord* f, const char16_t* name, int line) {
        Answer a = {-1, 0, nullptr};
        a.type = tkn_typedef_name_kind(f, name, line, 1, &a.token, &a.file);
        return a;
    }
};

TEST_F(TfixIncludes, TypedefsOfAHeaderIncludedBeforeTheLine) {
    FileRecord* c = build_pair();
    FileRecord* h = &g_file_records[header_];
    struct Case {
        const char16_t* name;
        int line;
        int type;
        bool typedef_in_header;
    } cases[] = {
        {u"U8", 10, DT_TD_NAME_PRMTV, true},
        {u"U8", 2, -1, false},  // the #include comes later
        {u"count", 10, DT_INT, false},
        {u"node", 10, -1, false},  // tags are not ordinary names
        {u"Local", 10, DT_TD_NAME_PRMTV, false},
        {u"nothing", 10, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name, k.name + std::char_traits<char16_t>::length(k.name)) + " @" +
                     std::to_string(k.line));
        Answer a = ask(c, k.name, k.line);
        EXPECT_EQ(a.type, k.type);
        EXPECT_EQ(a.file == h, k.typedef_in_header);
        if (k.typedef_in_header) {
            ASSERT_NE(tkn_get_record(h, a.token), nullptr);
            EXPECT_EQ(std::u16string(tkn_get_record(h, a.token)->name), k.name);
        }
    }
    EXPECT_FALSE(err_raised());
}

TEST_F(TfixIncludes, TableOneAnswersAndRulesOutAfterTheFirstSearch) {
    FileRecord* c = build_pair();
    tkn_nametab_alloc_all();
    g_parse_name_tables = 1;
    ASSERT_EQ(ask(c, u"U8", 10).type, DT_TD_NAME_PRMTV);
    int pos = -1;
    ASSERT_EQ(tkn_nametab_search(1, u"U8", &pos), 1);
    EXPECT_EQ(g_name_tables[1].entries[pos].file_index, header_);
    // Answered from the table: the header's record is found even with its
    // list no longer searched.
    FileRecord* h = &g_file_records[header_];
    h->object_lists[11].flags |= OLF_IN_OMITTED;
    EXPECT_EQ(ask(c, u"U8", 10).type, DT_TD_NAME_PRMTV);
    h->object_lists[11].flags &= ~OLF_IN_OMITTED;
    // A name no include declares leaves an empty entry: the next question
    // does not search the header again.
    EXPECT_EQ(ask(c, u"Absent", 10).type, -1);
    ASSERT_EQ(tkn_nametab_search(1, u"Absent", &pos), 1);
    EXPECT_LT(g_name_tables[1].entries[pos].file_index, 0);
    add_token(h, 11, u"Absent", DT_TD_NAME, 9);
    EXPECT_EQ(ask(c, u"Absent", 10).type, -1);
    // Found in the file's own scopes after an include scan inserted an entry:
    // the entry goes.
    EXPECT_EQ(ask(c, u"Local", 10).type, DT_TD_NAME_PRMTV);
    EXPECT_EQ(tkn_nametab_search(1, u"Local", &pos), 0);
    EXPECT_FALSE(err_raised());
}

TEST_F(TfixIncludes, IncludersAnswerWithTheirDeclarationsAboveTheInclude) {
    // i.c declares Cfg (typedef, line 2) and Late (typedef, line 30) and
    // includes the header being built at line 10.
    FileRecord* inc = new_file(u"/src/i.c");
    int ii = db_file_index(inc);
    int ig = add_list(inc, GloblObjLst, 1, 40);
    add_token(inc, ig, u"Cfg", DT_TD_NAME, 2);
    add_token(inc, ig, u"Late", DT_TD_NAME, 30);
    FileRecord* g = new_file(u"/src/g.h");
    add_list(g, GloblObjLst, 1, 10);
    ASSERT_TRUE(tkn_include_stack_push(ii, 10));
    FileRecord* found = nullptr;
    TokenRecord* r = tkn_find_name_in_includers(u"Cfg", 0, 3, &found);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(found, inc);
    EXPECT_EQ(tkn_find_name_in_includers(u"Late", 0, 3, &found), nullptr);
    // The typedef query asks the includers last.
    Answer a = ask(g, u"Cfg", 3);
    EXPECT_EQ(a.type, DT_TD_NAME);
    EXPECT_EQ(a.file, inc);
    EXPECT_EQ(ask(g, u"Late", 3).type, -1);
    EXPECT_FALSE(err_raised());
}

TEST_F(TfixIncludes, FunctionOfAHeaderLine) {
    // 0 int count_all(int n)
    // 1 {
    // 2 }
    // 3 int g;
    FileRecord* f = build({"int count_all(int n)", "{", "}", "int g;"},
                          {{0, LT_FUN_DEFN_HDR, 2}, {1, LT_L_BRACE_MATCHED}, {2, LT_R_BRACE_MATCHED}, {3, LT_DECL, 1}});
    int glob = add_list(f, GloblObjLst, 0, 3);
    int fn = add_token(f, glob, u"count_all", DT_FN_RETNG, 0);
    int n = add_token(f, glob, u"n", DT_INT, 0);
    int g = add_token(f, glob, u"g", DT_INT, 3);
    LtBlock* b = lt_block_at(0);
    b->entries[lt_line_value(0) + 1] = {LT_DECLARED_OBJ, 0, fn};
    b->entries[lt_line_value(0) + 2] = {LT_DECLARED_OBJ, 0, n};
    b->entries[lt_line_value(3) + 1] = {LT_DECLARED_OBJ, 0, g};
    EXPECT_EQ(lt_function_name_on_line(0, nullptr), fn);
    EXPECT_EQ(lt_function_name_on_line(0, u"count_all"), fn);
    EXPECT_EQ(lt_function_name_on_line(0, u"other"), -1);
    EXPECT_EQ(lt_function_name_on_line(1, nullptr), -1);
    EXPECT_EQ(lt_function_name_on_line(3, nullptr), -1);  // a declaration, no header
    EXPECT_EQ(lt_function_name_on_line(99, nullptr), -1);
}

}  // namespace
