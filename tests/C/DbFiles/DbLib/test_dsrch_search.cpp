// Identifier declaration search: scopes by line, headers by the line of
// their include, name spaces, the name tables and the bounded include path.
#include <vector>

#include "../name_search_fixture.h"
#include "dimp_install.h"
#include "dsrch_decl_search.h"
#include "nsrch_name_search.h"
#include "obj_lists.h"
#include "ntab_name_tables.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class DsrchTest : public NameSearchTest {
protected:
    // `rc` at file level (line 1) and in each of n function lists (the k-th
    // spanning lines 100+10k..105+10k, its `rc` on the first body line), after
    // filler lists up to 15; the locals' token numbers.
    static std::vector<int> rc_in_functions(FileRecord* c, int n) {
        add_token(c, 12, u"rc", DT_INT, 1);
        while (c->list_count < 15) add_list(c, FunLclLst, 5000, 5001);
        std::vector<int> locals;
        for (int k = 0; k < n; ++k) {
            int fn = add_list(c, FunLclLst, 100 + 10 * k, 105 + 10 * k);
            locals.push_back(add_token(c, fn, u"rc", DT_INT, 101 + 10 * k));
        }
        return locals;
    }
    void SetUp() override {
        NameSearchTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        g_search_line = 0;
    }
    void TearDown() override {
        ast_free_ref_buffer();
        tkn_nametab_free_all();
        g_parse_name_tables = 0;
        NameSearchTest::TearDown();
    }
    // {file index, declaration line} of the declaration found, {-1, -1} none.
    std::pair<int, int> find(const char16_t* name, int line, int kind = DT_BLANK, int mode = DSRCH_LOOKUP) {
        FileRecord* file = nullptr;
        TokenRecord* r = tkn_find_identifier_declaration(name, kind, mode, line, &file, 1, DSRCH_WITH_INCLUDES);
        if (r == nullptr) return {-1, -1};
        return {db_file_index(file), nsrch_record_line(file, r)};
    }
    int header(const char16_t* path, const char16_t* name, int line) {
        FileRecord* h = new_file(path);
        int g = add_list(h, GloblObjLst, 1, 50);
        add_token(h, g, name, DT_INT, line);
        return db_file_index(h);
    }
};

TEST_F(DsrchTest, ANameInTwoHeadersResolvesByTheLineOfTheUse) {
    int h1 = header(u"/src/one.h", u"v", 4);
    int h2 = header(u"/src/two.h", u"v", 7);
    FileRecord* c = new_file(u"/src/main.c");
    add_include(c, h1, 3, 100);
    add_include(c, h2, 9, 100);
    EXPECT_EQ(find(u"v", 20), std::make_pair(h2, 7));
    EXPECT_EQ(find(u"v", 5), std::make_pair(h1, 4));
    EXPECT_EQ(find(u"v", 2), std::make_pair(-1, -1));
    EXPECT_EQ(find(u"w", 20), std::make_pair(-1, -1));
    EXPECT_EQ(g_search_line, 0);  // restored
}

TEST_F(DsrchTest, LocalsHideFileLevelNamesFromTheirLineAndNameSpacesStayApart) {
    FileRecord* c = new_file(u"/src/l.c");
    int ci = db_file_index(c);
    add_token(c, 12, u"n", DT_INT, 2);
    add_token(c, 12, u"s", DT_STRUCT_TAG, 3);
    int fn = add_list(c, FunLclLst, 10, 40);
    add_token(c, fn, u"n", DT_INT, 12);
    add_token(c, fn, u"s", DT_INT, 13);
    EXPECT_EQ(find(u"n", 20), std::make_pair(ci, 12));
    EXPECT_EQ(find(u"n", 11), std::make_pair(ci, 2));
    EXPECT_EQ(find(u"n", 50), std::make_pair(ci, 2));
    EXPECT_EQ(find(u"s", 20), std::make_pair(ci, 13));
    EXPECT_EQ(find(u"s", 20, DT_STRUCT_TAG), std::make_pair(ci, 3));
}

TEST_F(DsrchTest, NestedHeadersAreSearchedOnceAndTheTablesRememberAbsence) {
    int inner = header(u"/src/inner.h", u"deep", 1);
    FileRecord* mid = new_file(u"/src/mid.h");
    add_include(mid, inner, 1, 50);
    int mi = db_file_index(mid);
    FileRecord* c = new_file(u"/src/n.c");
    add_include(c, mi, 2, 100);
    add_include(c, inner, 3, 100);  // also directly
    EXPECT_EQ(find(u"deep", 10), std::make_pair(inner, 1));

    tkn_nametab_alloc_all();
    g_parse_name_tables = 1;
    EXPECT_EQ(find(u"gone", 10), std::make_pair(-1, -1));
    // Declared afterwards: the table still records the absence...
    FileRecord* h = &g_file_records[inner];
    int g = h->list_count - 1;
    while (h->object_lists[g].kind != GloblObjLst) --g;
    add_token(h, g, u"gone", DT_INT, 2);
    db_set_current_file_index(db_file_index(c));
    EXPECT_EQ(find(u"gone", 10), std::make_pair(-1, -1));
    // ...until an #include line empties the tables.
    tkn_nametab_after_directive(LT_INCLDD_FILE1, nullptr);
    EXPECT_EQ(find(u"gone", 10), std::make_pair(inner, 2));
    EXPECT_EQ(find(u"gone", 10), std::make_pair(inner, 2));  // answered by the table
}

TEST_F(DsrchTest, AFullIncludePathRaisesInsteadOfWritingPastItsEnd) {
    for (int i = 0; i < DSRCH_PATH_MAX; ++i) ASSERT_TRUE(dsrch_push_include_path(i, i));
    EXPECT_FALSE(dsrch_push_include_path(1, 1));
    EXPECT_EQ(top_error(), 202);
    EXPECT_EQ(g_error_in_id, DSRCH_OP_SEARCH);
    EXPECT_EQ(g_include_path_depth, DSRCH_PATH_MAX);
    tkn_reset_search_pools();
    EXPECT_EQ(g_include_path_depth, 0);
}

}  // namespace

namespace {

int g_test_ordinal = 1;

TEST_F(DsrchTest, TwoDeclarationsOnOneLineCountByTheirStatementOrder) {
    FileRecord* c = new_file(u"/src/same.c");
    int ci = db_file_index(c);
    int x = add_token(c, 12, u"x", DT_INT, 7);
    int y = add_token(c, 12, u"y", DT_INT, 7);
    // Line 7: "int x; int y;" - two statements, each declaring its object.
    LtSlot s1 = lt_test_write_statement(7, LT_DECL, 1, LTF_MORE_ON_LINE);
    ASSERT_NE(s1.entry, nullptr);
    s1.entry[1] = {LT_DECLARED_OBJ, 0, x};
    LtSlot s2 = lt_reserve_entries(7, 7, 2, 1);
    ASSERT_NE(s2.entry, nullptr);
    s2.entry[0] = {LT_DECL, LTF_START, 2};
    s2.entry[1] = {LT_DECLARED_OBJ, 0, y};
    lt_test_set_line_count(10);
    dsrch_hooks().statement_ordinal = [] { return g_test_ordinal; };
    g_test_ordinal = 2;  // collecting the second statement of line 7
    EXPECT_EQ(find(u"x", 7), std::make_pair(ci, 7));
    EXPECT_EQ(find(u"y", 7), std::make_pair(-1, -1));
    g_test_ordinal = 1;
    EXPECT_EQ(find(u"x", 7), std::make_pair(-1, -1));
    EXPECT_EQ(find(u"x", 8), std::make_pair(ci, 7));
}

}  // namespace

namespace {

// The declaration handlers' form of the search: own scopes of a given file at
// (line, ordinal), tags in one name space, an open list covering its last
// line, the fixed declaration list last, and no header searched.
TEST_F(DsrchTest, FileScopedFormSearchesOwnScopesThenTheFixedList) {
    int h = header(u"/src/h.h", u"hdr", 1);
    FileRecord* c = new_file(u"/src/f.c");
    add_include(c, h, 1, 100);
    add_token(c, 12, u"g", DT_INT, 2);
    add_token(c, 12, u"e", DT_ENUM_TAG, 3);
    int fn = add_list(c, FunLclLst, 10, 30);
    c->object_lists[fn].end_ordinal = 0;  // still open
    add_token(c, fn, u"g", DT_INT, 11);
    add_token(c, 3, u"fixed", DT_INT, 1);
    auto line_of = [&](TokenRecord* r) { return r ? nsrch_record_line(c, r) : -1; };

    struct Case {
        const char16_t* name;
        int space, line, ordinal, want_line;
    } cases[] = {
        {u"g", 0, 20, 1, 11},    // the local hides the file-level name
        {u"g", 0, 30, 5, 11},    // the open list covers its last line
        {u"g", 0, 9, 1, 2},      // before the function
        {u"g", 0, 1, 1, -1},     // before any declaration
        {u"e", 1, 20, 1, 3},     // enumeration tags are tags
        {u"e", 0, 20, 1, -1},    // but not ordinary names
        {u"g", 1, 20, 1, -1},
        {u"fixed", 0, 20, 1, 1}, // the fixed list answers last
        {u"hdr", 0, 20, 1, -1},  // headers are not searched
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name, k.name + std::char_traits<char16_t>::length(k.name)));
        EXPECT_EQ(line_of(tkn_find_identifier_declaration(c, k.name, k.space, k.line, k.ordinal)), k.want_line);
    }
    EXPECT_EQ(tkn_find_identifier_declaration(nullptr, u"g", 0, 20, 1), nullptr);
    EXPECT_EQ(g_search_line, 0);
}

}  // namespace

namespace {

// Several declarations of one name in one list: the candidates are taken
// from the top of the scope stack, whose order within a list follows the
// positions while the lines rise with the bucket order and the one-by-one
// insertion otherwise (the file-level list keeps its bucket in position
// order, whatever the lines). Deleted candidates are passed over.
TEST_F(DsrchTest, SameNameDeclarationsOfOneListAreTakenInStackOrder) {
    FileRecord* c = new_file(u"/src/order.c");
    // File level: positions 0, 1, 2 at lines 5, 3, 4.
    int g5 = add_token(c, 12, u"v", DT_INT, 5);
    int g3 = add_token(c, 12, u"v", DT_INT, 3);
    int g4 = add_token(c, 12, u"v", DT_INT, 4);
    // A function: positions 0, 1 at lines 12, 11 (the bucket orders the
    // lists from 15 on by line).
    while (c->list_count < 15) add_list(c, FunLclLst, 100, 200);
    int fn = add_list(c, FunLclLst, 10, 40);
    int f12 = add_token(c, fn, u"w", DT_INT, 12);
    int f11 = add_token(c, fn, u"w", DT_INT, 11);
    auto line_of = [&](const char16_t* name) { return find(name, 20).second; };
    auto drop = [&](int number) { tkn_get_record(c, number)->flags |= TKF_DELETED; };

    EXPECT_EQ(line_of(u"v"), 5);
    drop(g5);
    EXPECT_EQ(line_of(u"v"), 4);
    drop(g4);
    EXPECT_EQ(line_of(u"v"), 3);
    drop(g3);
    EXPECT_EQ(line_of(u"v"), -1);

    EXPECT_EQ(line_of(u"w"), 11);
    drop(f11);
    EXPECT_EQ(line_of(u"w"), 12);
    drop(f12);
    EXPECT_EQ(line_of(u"w"), -1);
}

}  // namespace

namespace {


// A name declared in many functions: the search of a long group takes only
// the candidates of the lists that enclose the use, whichever function that
// is, and falls back to the file level outside them or when the local one is
// deleted.
TEST_F(DsrchTest, ANameDeclaredInManyFunctionsResolvesToTheEnclosingOne) {
    FileRecord* c = new_file(u"/src/many.c");
    int ci = db_file_index(c);
    constexpr int kFunctions = 70;
    std::vector<int> locals = rc_in_functions(c, kFunctions);
    for (int k : {0, 1, 35, kFunctions - 1}) {
        EXPECT_EQ(find(u"rc", 103 + 10 * k), std::make_pair(ci, 101 + 10 * k)) << k;
        EXPECT_EQ(find(u"rc", 107 + 10 * k), std::make_pair(ci, 1)) << k;
    }
    EXPECT_EQ(find(u"rc", 50), std::make_pair(ci, 1));
    tkn_get_record(c, locals[35])->flags |= TKF_DELETED;
    EXPECT_EQ(find(u"rc", 453), std::make_pair(ci, 1));
    EXPECT_EQ(find(u"rc", 463), std::make_pair(ci, 461));
}

// The long group's entries know their lists: a list slot opened before the
// functions' lists moves every one of them up, and the search still takes
// the enclosing function's declaration, as it does for records inserted
// afterwards.
TEST_F(DsrchTest, ALongGroupFollowsListsMovedByAnOpenedSlot) {
    FileRecord* c = new_file(u"/src/moved.c");
    int ci = db_file_index(c);
    constexpr int kFunctions = 60;
    rc_in_functions(c, kFunctions);
    auto expect_enclosing = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int k : {0, 7, 30, kFunctions - 1}) {
            EXPECT_EQ(find(u"rc", 103 + 10 * k), std::make_pair(ci, 101 + 10 * k)) << k;
            EXPECT_EQ(find(u"rc", 107 + 10 * k), std::make_pair(ci, 1)) << k;
        }
    };
    expect_enclosing("built");
    for (int at : {15, 15 + kFunctions / 2}) {
        ASSERT_EQ(obj_open_list_slot(at), 1);
        ObjectList& l = c->object_lists[at];
        l.kind = FunLclLst;
        l.first_line = l.next_line = 9000;
        l.last_line = 9001;
        l.file_index = -1;
        expect_enclosing("slot opened");
    }
    int fn = add_list(c, FunLclLst, 2000, 2005);
    add_token(c, fn, u"rc", DT_INT, 2001);
    EXPECT_EQ(find(u"rc", 2003), std::make_pair(ci, 2001));
    expect_enclosing("one more function");
}

// The index of a long group answers as the scan of the whole group does
// through every kind of change between searches: another name entering the
// bucket (the group moves), the group growing, a record deleted, a list slot
// opened (every list number moves) and a second long name of the bucket.
TEST_F(DsrchTest, ALongGroupsIndexAnswersAsTheScanThroughChanges) {
    FileRecord* c = new_file(u"/src/index.c");
    int ci = db_file_index(c);
    constexpr int kFunctions = 64;
    std::vector<int> locals = rc_in_functions(c, kFunctions);
    for (int k = 0; k < kFunctions; ++k) add_token(c, 15 + k, u"ra", DT_INT, 102 + 10 * k);
    dsrch_check_group_index(true);
    auto expect_enclosing = [&](const char* when, const char16_t* name, int offset) {
        SCOPED_TRACE(when);
        for (int k : {0, 9, 31, kFunctions - 1}) {
            EXPECT_EQ(find(name, 103 + 10 * k), std::make_pair(ci, 101 + offset + 10 * k)) << k;
            EXPECT_EQ(find(name, 103 + 10 * k), std::make_pair(ci, 101 + offset + 10 * k)) << k;
        }
    };
    expect_enclosing("built", u"rc", 0);
    expect_enclosing("second name", u"ra", 1);
    add_token(c, 15, u"r0", DT_INT, 104);
    expect_enclosing("another name before the group", u"rc", 0);
    add_token(c, 40, u"rc", DT_INT, 354);
    EXPECT_EQ(find(u"rc", 355), std::make_pair(ci, 354));
    expect_enclosing("the group grown", u"rc", 0);
    int early = add_list(c, FunLclLst, 50, 55);
    add_token(c, early, u"rc", DT_INT, 51);
    EXPECT_EQ(find(u"rc", 52), std::make_pair(ci, 51));
    int fn = add_list(c, FunLclLst, 5000, 5005);
    add_token(c, fn, u"rc", DT_INT, 5001);
    EXPECT_EQ(find(u"rc", 5002), std::make_pair(ci, 5001));
    expect_enclosing("grown at both ends", u"rc", 0);
    tkn_get_record(c, locals[9])->flags |= TKF_DELETED;
    EXPECT_EQ(find(u"rc", 193), std::make_pair(ci, 1));
    ASSERT_EQ(obj_open_list_slot(20), 1);
    ObjectList& l = c->object_lists[20];
    l.kind = FunLclLst;
    l.first_line = l.next_line = 9000;
    l.last_line = 9001;
    l.file_index = -1;
    EXPECT_EQ(find(u"rc", 193), std::make_pair(ci, 1));
    EXPECT_EQ(find(u"rc", 103), std::make_pair(ci, 101));
    EXPECT_EQ(find(u"ra", 103 + 10 * 50), std::make_pair(ci, 102 + 10 * 50));
    int checked = 0, mismatches = 0;
    dsrch_group_index_checks(&checked, &mismatches);
    dsrch_check_group_index(false);
    EXPECT_GT(checked, 20);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
