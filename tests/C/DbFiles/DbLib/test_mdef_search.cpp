// Macro-definition search: visibility by line, #undef, headers, includers and
// the name-table answers.
#include <string>
#include <vector>

#include "../name_search_fixture.h"
#include "mdef_macro_search.h"
#include "obj_lists.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"
#include "tkn_access.h"

namespace {

class MdefTest : public NameSearchTest {
protected:
    void TearDown() override {
        tkn_include_stack_free();
        tkn_nametab_free_all();
        g_parse_name_tables = 0;
        g_search_line = 0;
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

// The #define lists searched for a name follow the records entered after the
// first question: into the newest list, into an older one, a second list of
// the name, a list opened later, a deleted record, and new tables for the
// same file record.
TEST_F(MdefTest, DefineListsFollowRecordsEnteredAfterTheFirstQuestion) {
    FileRecord* f = new_file(u"/src/many.c");
    int prp[8];
    for (int k = 0; k < 8; ++k) prp[k] = add_list(f, PRPObjLst, 10 * k + 1, 10 * k + 9);
    add_token(f, prp[0], u"OLD", DT_DEF1_NAME, 2);
    EXPECT_EQ(defined_at(u"OLD", 100), 2);
    EXPECT_EQ(defined_at(u"LATE", 100), -1);
    EXPECT_EQ(defined_at(u"NEW", 100), -1);
    add_token(f, prp[1], u"LATE", DT_DEF1_NAME, 12);
    int fresh = add_token(f, prp[7], u"NEW", DT_DEF1_NAME, 72);
    add_token(f, prp[5], u"OLD", DT_UNDEF_NAME, 52);
    struct Case {
        const char16_t* name;
        int line, expect;
    } cases[] = {{u"LATE", 100, 12}, {u"NEW", 73, 72}, {u"NEW", 72, -1}, {u"OLD", 50, 2}, {u"OLD", 60, -1}};
    for (const Case& c : cases) EXPECT_EQ(defined_at(c.name, c.line), c.expect) << c.line;

    int later = add_list(f, PRPObjLst, 90, 99);
    add_token(f, later, u"LATE", DT_UNDEF_NAME, 95);
    EXPECT_EQ(defined_at(u"LATE", 95), 12);
    EXPECT_EQ(defined_at(u"LATE", 100), -1);
    tkn_get_record(f, fresh)->flags |= TKF_DELETED;
    EXPECT_EQ(defined_at(u"NEW", 100), -1);

    int index = db_file_index(f);
    db_free_file_record_tables(f, 0);
    ASSERT_EQ(db_init_new_file_record(&g_file_records[index], nullptr), 1);
    db_set_current_file_index(index);
    f = g_current_file;
    int again = add_list(f, PRPObjLst, 1, 9);
    EXPECT_EQ(defined_at(u"OLD", 100), -1);
    add_token(f, again, u"OLD", DT_DEF2_NAME, 4);
    EXPECT_EQ(defined_at(u"OLD", 100), 4);
    EXPECT_EQ(defined_at(u"LATE", 100), -1);
}

// Hundreds of names over several #define lists (names that begin alike, a
// name in two lists, an #undef in a later list): each is found where its
// latest record above the line is a definition.
TEST_F(MdefTest, ManyNamesOverManyDefineLists) {
    FileRecord* f = new_file(u"/src/names.c");
    constexpr int kLists = 10, kNames = 300;
    int prp[kLists];
    for (int k = 0; k < kLists; ++k) prp[k] = add_list(f, PRPObjLst, 100 * k + 1, 100 * k + 99);
    struct Record {
        int line;
        bool undef;
    };
    std::vector<std::vector<Record>> records(kNames);
    std::vector<std::u16string> names;
    for (int n = 0; n < kNames; ++n) {
        std::string text = "M" + std::to_string(n);
        names.emplace_back(text.begin(), text.end());
    }
    auto add = [&](int n, int k, int line, bool undef) {
        add_token(f, prp[k], names[n].c_str(), undef ? DT_UNDEF_NAME : DT_DEF1_NAME, line);
        records[n].push_back({line, undef});
    };
    for (int n = 0; n < kNames; ++n) add(n, n % kLists, 100 * (n % kLists) + 2 + n / kLists, false);
    EXPECT_EQ(defined_at(u"M1", 1000), 102);  // the index is made here
    for (int n = 0; n < kNames; n += 7) add(n, (n + 3) % kLists, 100 * ((n + 3) % kLists) + 50, n % 2 == 0);
    for (int n = 0; n < kNames; ++n) {
        for (int line : {1, 150, 351, 552, 1000}) {
            int expect = -1, latest = -1;
            for (const Record& r : records[n])
                if (r.line < line && r.line > latest) {
                    latest = r.line;
                    expect = r.undef ? -1 : r.line;
                }
            EXPECT_EQ(defined_at(names[n].c_str(), line), expect) << n << " at " << line;
        }
    }
    EXPECT_EQ(defined_at(u"M", 1000), -1);
    EXPECT_EQ(defined_at(u"M3000", 1000), -1);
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

// A header's lists change after a question was asked through its include:
// a slot opened below its #define list and another list removed (the header
// keeps as many lists), then a #define list added. The next questions see
// the header as it is.
TEST_F(MdefTest, AnIncludedHeaderIsSearchedAsItIsAfterItsListsChange) {
    FileRecord* h = new_file(u"/src/changing.h");
    int hi = db_file_index(h);
    int defines = add_list(h, PRPObjLst, 1, 10);
    add_token(h, defines, u"X", DT_DEF1_NAME, 2);
    add_list(h, FunLclLst, 20, 30);
    FileRecord* c = new_file(u"/src/user.c");
    int ci = db_file_index(c);
    add_include(c, hi, 5, 100);
    EXPECT_EQ(defined_at(u"X", 50), 2);
    EXPECT_EQ(defined_at(u"Y", 50), -1);

    db_set_current_file_index(hi);
    h = g_current_file;
    int count = h->list_count;
    ASSERT_EQ(obj_open_list_slot(defines), 1);  // the #define list moves up
    obj_remove_list(h->list_count - 1);
    ASSERT_EQ(h->list_count, count);
    db_set_current_file_index(ci);
    EXPECT_EQ(defined_at(u"X", 50), 2);

    int later = add_list(&g_file_records[hi], PRPObjLst, 40, 41);
    add_token(&g_file_records[hi], later, u"Y", DT_DEF1_NAME, 40);
    EXPECT_EQ(defined_at(u"Y", 50), 40);
}

// In an included header the latest list that holds the name answers, be it
// a #define list or what an include below it brings: a header included
// after the header's own #define of the name wins, one included before it
// does not.
TEST_F(MdefTest, InAnIncludedHeaderTheLatestListHoldingTheNameAnswers) {
    FileRecord* inner = new_file(u"/src/inner.h");
    int ii = db_file_index(inner);
    int inner_defines = add_list(inner, PRPObjLst, 1, 5);
    add_token(inner, inner_defines, u"EARLY", DT_DEF1_NAME, 1);
    add_token(inner, inner_defines, u"LATE", DT_DEF1_NAME, 2);
    FileRecord* h = new_file(u"/src/outer.h");
    int hi = db_file_index(h);
    add_include(h, ii, 1, 50);
    int defines = add_list(h, PRPObjLst, 10, 19);
    add_token(h, defines, u"EARLY", DT_DEF1_NAME, 11);
    add_token(h, defines, u"LATE", DT_DEF1_NAME, 12);
    add_token(h, defines, u"OWN", DT_DEF1_NAME, 13);
    add_include(h, ii, 20, 50);  // again: searched once per question, from here
    int other = add_list(h, PRPObjLst, 30, 39);
    add_token(h, other, u"OTHER", DT_DEF1_NAME, 31);
    new_file(u"/src/main.c");
    add_include(g_current_file, hi, 5, 100);
    EXPECT_EQ(defined_at(u"EARLY", 60), 1);
    EXPECT_EQ(defined_at(u"LATE", 60), 2);
    EXPECT_EQ(defined_at(u"OWN", 60), 13);
    EXPECT_EQ(defined_at(u"OTHER", 60), 31);
    EXPECT_EQ(defined_at(u"NONE", 60), -1);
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

#include "dimp_install.h"
#include "nidx_name_index.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class MdefReaderTest : public MdefTest {
protected:
    int h_ = 0, c_ = 0, inc_ = 0, def_ = 0;
    void SetUp() override {
        MdefTest::SetUp();
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        ast_alloc_word_buffer();
        FileRecord* h = new_file(u"/src/m.h");
        while (h->list_count < 15) add_list(h, LocalObjLst, 1000, 1000);
        int prp = add_list(h, PRPObjLst, 1, 20);
        def_ = add_token(h, prp, u"LIMIT", DT_DEF1_NAME, 2);
        h_ = db_file_index(h);
        FileRecord* c = new_file(u"/src/m.c");
        while (c->list_count < 15) add_list(c, PRPObjLst, 1000, 1000);  // lists walked from 15 on
        inc_ = add_include(c, h_, 5, 100);
        int own = add_list(c, PRPObjLst, 1, 100);
        add_token(c, own, u"OWN", DT_DEF1_NAME, 8);
        add_token(c, own, u"OWN", DT_UNDEF_NAME, 12);
        c_ = db_file_index(c);
    }
    void TearDown() override {
        ast_free_ref_buffer();
        ast_free_word_buffer();
        MdefTest::TearDown();
    }
};

TEST_F(MdefReaderTest, ReadersGetTheHeaderRecordOrItsCopy) {
    FileRecord* file = nullptr;
    TokenRecord* r = tkn_find_declaration(u"LIMIT", 0, 10, &file, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(db_file_index(file), h_);
    EXPECT_EQ(r->number, def_);
    EXPECT_EQ(tkn_find_declaration(u"LIMIT", 0, 4, &file, 1), nullptr);  // before the #include
    TokenRecord* copy = tkn_find_declaration(u"LIMIT", 1, 10, &file, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(db_file_index(file), c_);
    int number = copy->number;
    FileRecord* c = &g_file_records[c_];
    EXPECT_EQ(c->token_index->entries[number].list, inc_ + 1);
    EXPECT_EQ(copy->def_file, h_);
    EXPECT_EQ(copy->def_token, def_);
    EXPECT_EQ(tkn_find_declaration(u"LIMIT", 1, 10, &file, 1)->number, number);
    // The file's own lines count at and before the line.
    EXPECT_NE(tkn_find_declaration(u"OWN", 0, 8, &file, 1), nullptr);
    EXPECT_NE(tkn_find_declaration(u"OWN", 0, 11, &file, 1), nullptr);
    EXPECT_EQ(tkn_find_declaration(u"OWN", 0, 12, &file, 1), nullptr);
}

TEST_F(MdefReaderTest, KeywordSpelledNamesAreSoughtOnlyWhereSuchDefinitionsExist) {
    FileRecord* c = &g_file_records[c_];
    int prp = add_list(c, PRPObjLst, 1, 100);
    add_token(c, prp, u"interrupt", DT_DEF1_NAME, 3);
    TokenRecord probe = test_token(u"interrupt", KY_INTERRUPT);
    g_search_line = 10;
    MdefAnswer a;
    EXPECT_EQ(tkn_find_definition_of_token(&probe, &a), 0);
    c->state |= 0x10000000;
    c->object_lists[prp].flags |= 0x10000;
    EXPECT_EQ(tkn_find_definition_of_token(&probe, &a), 1);
}

TEST_F(MdefReaderTest, NamesInMacroBodies) {
    // LIMIT's body is "MAX + 1": one reference record of kind 8 whose use
    // entries index the macro text table.
    FileRecord* h = &g_file_records[h_];
    db_set_current_file_index(h_);
    ReferenceStore* s = h->ref_store;
    MacroTable* mt = s->macros;
    auto store_word = [&](const char16_t* w, int code) {
        int off = mt->text_used;
        mt->text[mt->text_used++] = static_cast<WCHAR>(code);
        for (const char16_t* p = w; *p; ++p) mt->text[mt->text_used++] = *p;
        mt->text[mt->text_used++] = 0;
        mt->index[mt->index_count] = off;
        return mt->index_count++;
    };
    ast_clear_ref_buffer();
    ast_ref_work_append(1, 0);
    int rec = ast_find_ref_record(tkn_get_record(h, def_), 8);
    ASSERT_GE(rec, 8);
    for (auto w : {u"MAX", u"+", u"1"}) {
        UseTable* u = s->uses;
        u->entries[u->count] = UseEntry{0, 0x80, store_word(w, IDFR)};
        ++u->count;
        ++s->records->entries[rec].count;
    }
    db_set_current_file_index(c_);
    EXPECT_EQ(tkn_name_in_macro_bodies(u"MAX", &g_file_records[c_], 1), 1);
    EXPECT_EQ(tkn_name_in_macro_bodies(u"MIN", &g_file_records[c_], 1), 0);
}

}  // namespace

namespace {

int g_reject_prefix = 0;

class MdefPlainTest : public MdefTest {
protected:
    void TearDown() override {
        g_parse_flags = 0;
        mdef_hooks() = MdefHooks{};
        MdefTest::TearDown();
    }
};

// The plain search: own definitions before the line, copies in the dummy
// list after an include answered by their origin, the header itself not
// entered; the prefix filter and the switches that choose it.
TEST_F(MdefPlainTest, PlainSearchOverTheConditionalLists) {
    FileRecord* h = new_file(u"/src/p.h");
    int hp = add_list(h, PRPObjLst, 1, 10);
    int origin = add_token(h, hp, u"H", DT_DEF1_NAME, 1);
    add_token(h, hp, u"ONLY_IN_HEADER", DT_DEF1_NAME, 2);
    int hi = db_file_index(h);
    FileRecord* c = new_file(u"/src/p.c");
    int inc = add_include(c, hi, 3, 100);
    int copy = add_token(c, inc + 1, u"H", DT_DEF1_NAME, 3);
    tkn_get_record(c, copy)->def_file = hi;
    tkn_get_record(c, copy)->def_token = origin;
    int cp = add_list(c, PRPObjLst, 1, 100);
    add_token(c, cp, u"A", DT_DEF1_NAME, 5);
    add_token(c, cp, u"A", DT_UNDEF_NAME, 9);

    EXPECT_EQ(tkn_macro_search_is_plain(), 0);
    g_parse_flags = 0x10;
    EXPECT_EQ(tkn_macro_search_is_plain(), 1);
    struct Case {
        const char16_t* name;
        int line, expect;
    } cases[] = {
        {u"A", 5, -1}, {u"A", 7, 5}, {u"A", 12, -1},  // own lines, the #undef
        {u"H", 10, 1},                                // the copy's origin in the header
        {u"ONLY_IN_HEADER", 10, -1},                  // headers are not entered
    };
    for (const Case& k : cases) EXPECT_EQ(defined_at(k.name, k.line), k.expect) << k.line;
    // The full search enters the header.
    g_parse_flags = 0x10 | 0x200;
    EXPECT_EQ(tkn_macro_search_is_plain(), 0);
    EXPECT_EQ(defined_at(u"ONLY_IN_HEADER", 10), 2);
    // A parse pass without the name tables chooses it too.
    g_parse_flags = 0;
    mdef_hooks().parse_pass_active = [] { return 1; };
    EXPECT_EQ(tkn_macro_search_is_plain(), 1);
    g_parse_name_tables = 1;
    EXPECT_EQ(tkn_macro_search_is_plain(), 0);
    g_parse_name_tables = 0;

    // A name the prefix bitmap rejects is not searched in the file's lists.
    g_parse_flags = 0;
    mdef_hooks() = MdefHooks{};
    mdef_hooks().name_prefix_may_exist = [](FileRecord*, const TokenRecord*, int) { return 1 - g_reject_prefix; };
    ASSERT_NE(c->name_prefix_bits[1], nullptr);
    g_reject_prefix = 1;
    EXPECT_EQ(defined_at(u"A", 7), -1);
    FileRecord* file = nullptr;
    EXPECT_EQ(tkn_find_declaration(u"A", 0, 7, &file, 1), nullptr);
    g_reject_prefix = 0;
    EXPECT_EQ(defined_at(u"A", 7), 5);
}

}  // namespace
