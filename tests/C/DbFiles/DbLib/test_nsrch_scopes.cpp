// Scope collection: lists tied to a function judged by the statement being
// appended while a parse runs, or by the line table afterwards; and the
// saved collection of conditional lists while the name tables are in use.
#include <algorithm>
#include <vector>

#include "nsrch_name_search.h"
#include "obj_lists.h"
#include "ntab_name_tables.h"
#include "test_sst2_support.h"

namespace {

int g_kind = 0, g_head = 0, g_parsing = 1, g_definition = 0;
EnclosingListSet g_saved;
const FileRecord* g_saved_file = nullptr;
bool g_saved_valid = false;
int g_saves = 0;

class NsrchScopeTest : public StmtTest {
protected:
    int local_ = -1, body_ = -1;
    void SetUp() override {
        StmtTest::SetUp();
        g_kind = g_head = g_definition = 0;
        g_parsing = 1;
        g_saved_valid = false;
        g_saves = 0;
        NsrchHooks& h = nsrch_hooks();
        h.parse_pass_active = [] { return g_parsing; };
        h.append_state = [](int* k, int* w) {
            *k = g_kind;
            *w = g_head;
        };
        h.is_function_definition = [](const LtCursor*) { return g_definition; };
        // 0 int f(int p)
        // 1 {
        // 2     x = p;
        // 3 }
        FileRecord* f = build({"int f(int p)", "{", "    x = p;", "}"},
                              {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_ASGN_STMT, 2},
                               {3, LT_R_BRACE_MATCHED}});
        local_ = add_list(f, LocalObjLst, 0, 3);
        body_ = add_list(f, FunLclLst, 1, 3);
        f->object_lists[body_].flags |= 0x1;
    }
    void TearDown() override {
        nsrch_hooks() = NsrchHooks{};
        ntab_hooks() = NtabHooks{};
        g_parse_name_tables = 0;
        StmtTest::TearDown();
    }
    std::vector<int> scopes(int line, int statement = 1) {
        static EnclosingListSet set;
        tkn_collect_enclosing_entities(g_current_file, statement, line, &set);
        return std::vector<int>(set.lists, set.lists + set.count);
    }
};

TEST_F(NsrchScopeTest, WhileParsingTheStatementBeingAppendedDecides) {
    EXPECT_EQ(scopes(2), (std::vector<int>{body_, local_, 12}));
    g_kind = LT_FUN_DEFN_HDR;  // a header: the local lists are not yet open
    EXPECT_EQ(scopes(2), (std::vector<int>{body_, 12}));
    g_kind = LT_ASGN_STMT;
    g_head = 1;  // an executable statement whose head is written
    EXPECT_EQ(scopes(2), (std::vector<int>{local_, 12}));
    g_head = 0;
    EXPECT_EQ(scopes(2), (std::vector<int>{body_, local_, 12}));
}

TEST_F(NsrchScopeTest, AfterTheParseTheLineTableDecides) {
    g_parsing = 0;
    EXPECT_EQ(scopes(2), (std::vector<int>{body_, local_, 12}));
    EXPECT_EQ(scopes(0), (std::vector<int>{12}));  // on the header line
    g_definition = 1;  // the statement found counts as a function definition
    EXPECT_EQ(scopes(2), (std::vector<int>{local_, 12}));
    // A line after the last statement of the file has no statement to judge by.
    g_current_file->object_lists[local_].last_line = 9;
    g_current_file->line_index->line_count = 9;
    EXPECT_EQ(scopes(5), (std::vector<int>{12}));
    // Lists not tied to a function are not judged.
    g_current_file->object_lists[local_].kind = GloblObjLst;
    EXPECT_EQ(scopes(5), (std::vector<int>{local_, 12}));
}

TEST_F(NsrchScopeTest, ConditionalListsAreSavedWhileTheNameTablesAreInUse) {
    FileRecord* f = g_current_file;
    int prp = add_list(f, PRPObjLst, 0, 3);
    NsrchHooks& h = nsrch_hooks();
    h.cond_lists_cached = [](const FileRecord* file) { return g_saved_valid && file == g_saved_file ? 1 : 0; };
    h.load_cond_lists = [](EnclosingListSet* out) { *out = g_saved; };
    h.save_cond_lists = [](const FileRecord* file, const EnclosingListSet* set) {
        g_saved = *set;
        g_saved_file = file;
        g_saved_valid = true;
        ++g_saves;
    };
    ntab_hooks().clear_saved_cond_lists = [] { g_saved_valid = false; };
    static EnclosingListSet set;
    auto cond = [&](int line) {
        tkn_collect_cond_entities(f, line, &set);
        return std::vector<int>(set.lists, set.lists + set.count);
    };
    // Without the name tables nothing is saved.
    EXPECT_EQ(cond(1), (std::vector<int>{prp, 11}));
    EXPECT_EQ(g_saves, 0);
    g_parse_name_tables = 1;
    EXPECT_EQ(cond(1), (std::vector<int>{prp, 11}));
    EXPECT_EQ(g_saves, 1);
    // The saved collection answers, with its marks, until the tables are
    // emptied.
    f->object_lists[prp].flags |= OLF_NOT_COLLECTED;
    f->object_lists[prp].flags &= ~OLF_COLLECTED;
    EXPECT_EQ(cond(1), (std::vector<int>{prp, 11}));
    EXPECT_NE(f->object_lists[prp].flags & OLF_COLLECTED, 0u);
    EXPECT_EQ(g_saves, 1);
    tkn_nametab_reset_all();
    EXPECT_EQ(cond(1), (std::vector<int>{11}));
    EXPECT_EQ(g_saves, 2);
    // A saved index the file no longer has is dropped.
    g_saved.lists[0] = 999;
    g_saved.count = 2;
    EXPECT_EQ(cond(1), (std::vector<int>{11}));
}

}  // namespace

namespace {

// The collection for a name's #define stores marks every list as the whole
// collection does and answers the same lists, less the #define lists whose
// store is not given; the whole count comes back. While the name tables are
// in use it does nothing.
TEST_F(NsrchScopeTest, CollectionForSomeDefineStoresMarksAsTheWholeOne) {
    FileRecord* f = g_current_file;
    int a = add_list(f, PRPObjLst, 0, 0);
    int b = add_list(f, PRPObjLst, 1, 1);
    int omitted = add_list(f, PRPObjLst, 1, 1);
    f->object_lists[omitted].flags |= OLF_IN_OMITTED;
    int inc = add_list(f, IncldFlDbLst, 2, 2);
    int c = add_list(f, PRPObjLst, 2, 2);
    int later = add_list(f, PRPObjLst, 3, 3);
    f->object_lists[a].flags |= OLF_NOT_COLLECTED;
    static EnclosingListSet whole, some;
    auto marks = [&] {
        std::vector<std::uint32_t> m;
        for (int i = 0; i < f->list_count; ++i) m.push_back(f->object_lists[i].flags & OLF_COLLECTED);
        return m;
    };
    const TokenBlock* stores[] = {f->object_lists[b].tokens, f->object_lists[later].tokens};
    for (int line : {0, 1, 2, 3}) {
        // Marks left by another collection first.
        for (int i = 0; i < f->list_count; ++i) f->object_lists[i].flags ^= (i % 2) ? OLF_COLLECTED : 0;
        std::vector<std::uint32_t> before;
        for (int i = 0; i < f->list_count; ++i) before.push_back(f->object_lists[i].flags);
        tkn_collect_cond_entities(f, line, &whole);
        std::vector<std::uint32_t> expected = marks();
        std::vector<int> kept;
        for (int k = 0; k < whole.count; ++k)
            if (whole.lists[k] != a && whole.lists[k] != c && whole.lists[k] != omitted) kept.push_back(whole.lists[k]);
        for (int i = 0; i < f->list_count; ++i) f->object_lists[i].flags = before[i];
        EXPECT_EQ(tkn_collect_cond_lists_holding(f, line, stores, 2, &some), whole.count) << line;
        EXPECT_EQ(marks(), expected) << line;
        EXPECT_EQ(std::vector<int>(some.lists, some.lists + some.count), kept) << line;
    }
    EXPECT_EQ(std::vector<int>(whole.lists, whole.lists + whole.count), (std::vector<int>{later, c, inc, b, 11}));
    g_parse_name_tables = 1;
    EXPECT_EQ(tkn_collect_cond_lists_holding(f, 3, stores, 2, &some), -1);
}

}  // namespace

namespace {

// With the scope aid in place the collection for some #define stores answers
// at once and writes its marks late: when asked to, when a slot opens or a
// list goes, and not at all when the scope collection writes them over. Each
// way the lists end with the marks the whole collection leaves.
TEST_F(NsrchScopeTest, LateMarksOfTheCollectionForSomeStoresEndAsTheWholeOnes) {
    FileRecord* f = g_current_file;
    nsrch_hooks().parse_pass_active = nullptr;  // the scope aid is made
    int a = add_list(f, PRPObjLst, 0, 0);
    int b = add_list(f, PRPObjLst, 1, 1);
    int omitted = add_list(f, PRPObjLst, 1, 1);
    f->object_lists[omitted].flags |= OLF_IN_OMITTED;
    int inc = add_list(f, IncldFlDbLst, 2, 2);
    int c = add_list(f, PRPObjLst, 2, 2);
    int later = add_list(f, PRPObjLst, 3, 3);
    f->object_lists[a].flags |= OLF_NOT_COLLECTED;
    const TokenBlock* stores[] = {f->object_lists[b].tokens, f->object_lists[later].tokens};
    auto marks = [&] {
        std::vector<std::uint32_t> m;
        for (int i = 0; i < f->list_count; ++i) m.push_back(f->object_lists[i].flags & OLF_COLLECTED);
        return m;
    };
    auto set_marks = [&](const std::vector<std::uint32_t>& m) {
        for (int i = 0; i < f->list_count; ++i)
            f->object_lists[i].flags = (f->object_lists[i].flags & ~OLF_COLLECTED) | m[i];
    };
    enum Then { Asked, SlotOpened, ListRemoved, Collected };
    for (Then then : {Asked, SlotOpened, ListRemoved, Collected}) {
        for (int line : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "then " << then << " line " << line);
            static EnclosingListSet whole, some, scoped;
            tkn_collect_enclosing_entities(f, 1, line, &scoped);  // makes the aid
            std::vector<std::uint32_t> before = marks();
            tkn_collect_cond_entities(f, line, &whole);
            std::vector<std::uint32_t> expected = marks();
            std::vector<int> kept;
            for (int k = 0; k < whole.count; ++k)
                if (whole.lists[k] != a && whole.lists[k] != c && whole.lists[k] != omitted)
                    kept.push_back(whole.lists[k]);
            set_marks(before);
            tkn_collect_enclosing_entities(f, 1, line, &scoped);
            ASSERT_EQ(marks(), before);
            EXPECT_GT(tkn_collect_cond_lists_holding(f, line, stores, 2, &some), 0);
            EXPECT_EQ(std::vector<int>(some.lists, some.lists + some.count), kept);
            if (then == Asked) {
                nsrch_settle_marks(f);
            } else if (then == SlotOpened) {
                ASSERT_EQ(obj_open_list_slot(c), 1);
                expected.insert(expected.begin() + c, 0u);
            } else if (then == ListRemoved) {
                obj_remove_list(inc + 1);
                expected.erase(expected.begin() + inc + 1);
            } else {
                // The scope collection writes every mark as after the whole one.
                tkn_collect_cond_entities(f, line, &whole);
                tkn_collect_enclosing_entities(f, 1, line, &scoped);
                expected = marks();
                set_marks(before);
                tkn_collect_cond_lists_holding(f, line, stores, 2, &some);
                tkn_collect_enclosing_entities(f, 1, line, &scoped);
            }
            EXPECT_EQ(marks(), expected);
            if (then == SlotOpened) obj_remove_list(c);
            if (then == ListRemoved) {
                ASSERT_EQ(obj_open_list_slot(inc + 1), 1);
                f->object_lists[inc + 1].kind = FunLclLst;  // not a conditional list
                f->object_lists[inc + 1].first_line = 5;
                f->object_lists[inc + 1].last_line = 5;
            }
        }
    }
}

}  // namespace

namespace {

// The lists of the conditional kinds are kept beside the array as slots open
// (given a kind at once, later, or never) and lists go, below and above the
// #define lists; the collections made with them answer and mark as the walk
// over every list does.
TEST_F(NsrchScopeTest, KeptConditionalKindsAnswerAsTheWalkOverEveryList) {
    FileRecord* f = g_current_file;
    nsrch_hooks().parse_pass_active = nullptr;  // the scope aid is made
    int first = add_list(f, PRPObjLst, 0, 0);
    add_list(f, IncldFlDbLst, 1, 1);
    add_list(f, PRPObjLst, 1, 2);
    int last = add_list(f, PRPObjLst, 3, 3);
    static EnclosingListSet set;
    struct Result {
        std::vector<int> lists;
        std::vector<std::uint32_t> marks;
    };
    auto collect = [&](int line, bool holding) {
        const TokenBlock* stores[] = {f->object_lists[first].tokens, f->object_lists[last].tokens};
        if (holding)
            tkn_collect_cond_lists_holding(f, line, stores, 2, &set);
        else
            tkn_collect_cond_entities(f, line, &set);
        nsrch_settle_marks(f);
        Result r{std::vector<int>(set.lists, set.lists + set.count), {}};
        for (int i = 0; i < f->list_count; ++i) r.marks.push_back(f->object_lists[i].flags & OLF_COLLECTED);
        return r;
    };
    // Each step changes the array after a collection made the kept lists;
    // then every collection is made with them, and made again from every
    // list (a new serial leaves nothing kept).
    auto check = [&](const char* step) {
        std::vector<Result> kept;
        for (int line : {0, 1, 2, 3, 9})
            for (bool holding : {false, true}) {
                scopes(line);
                EXPECT_NE(nsrch_marked_lists(f), nullptr) << step;
                kept.push_back(collect(line, holding));
            }
        std::size_t k = 0;
        for (int line : {0, 1, 2, 3, 9})
            for (bool holding : {false, true}) {
                ++g_object_lists_serial;
                Result walked = collect(line, holding);
                EXPECT_EQ(kept[k].lists, walked.lists) << step << " line " << line << " holding " << holding;
                EXPECT_EQ(kept[k].marks, walked.marks) << step << " line " << line << " holding " << holding;
                ++k;
            }
        scopes(2);
        collect(2, false);
    };
    auto open = [&](int at, int kind, int line) {
        EXPECT_EQ(obj_open_list_slot(at), 1);
        ObjectList& l = f->object_lists[at];
        l.kind = static_cast<std::uint8_t>(kind);
        l.first_line = l.next_line = l.last_line = line;
        return at;
    };
    check("made");
    open(first + 1, PRPObjLst, 2);
    last = f->list_count - 1;
    check("#define list opened inside");
    int blank = open(first, EMPTY, 0);
    first = blank + 1;
    check("slot without a kind");
    f->object_lists[blank].kind = IncldFlDbLst;
    open(f->list_count, FunLclLst, 1);
    check("kind given later, a function list opened last");
    obj_remove_list(first + 2);
    last = f->list_count - 2;
    check("list removed");
    open(12, LocalObjLst, 0);
    ++first;
    ++last;
    check("block list opened below every conditional list");
}

}  // namespace

namespace {

// Collecting the lists holding a position replaces the known set of marked
// lists: it ends as the lists taken (also when they are the same as before,
// or fewer, or others), the marks on the lists agree with it, and a
// replacement from a list above 11 keeps the known marks below that list.
TEST_F(NsrchScopeTest, CollectingListsInRangeReplacesTheMarkedSet) {
    FileRecord* f = g_current_file;
    nsrch_hooks().parse_pass_active = nullptr;  // the scope aid is made
    add_list(f, PRPObjLst, 0, 0);
    add_list(f, LocalObjLst, 2, 2);
    int skipped = add_list(f, LocalObjLst, 1, 2);
    f->object_lists[skipped].flags |= OLF_NOT_COLLECTED;
    scopes(2);
    std::int32_t result[OBJ_COLLECT_MAX];
    std::int32_t count = 0;
    for (int line : {2, 2, 1, 0, 3, 9, 2, 1}) {
        obj_collect_lists_in_range(f, 1, line, result, &count);
        const std::vector<std::int32_t>* marked = nsrch_marked_lists(f);
        ASSERT_NE(marked, nullptr) << line;
        EXPECT_EQ(*marked, std::vector<std::int32_t>(result, result + count)) << line;
        for (int i = 11; i < f->list_count; ++i) {
            bool taken = std::find(result, result + count, i) != result + count;
            EXPECT_EQ((f->object_lists[i].flags & OLF_COLLECTED) != 0, taken) << line << " list " << i;
        }
    }
    obj_collect_lists_in_range(f, 1, 2, result, &count);
    std::vector<std::int32_t> before = *nsrch_marked_lists(f);
    int lowest = body_;
    std::vector<std::int32_t> expected;
    for (std::int32_t m : before)
        if (m >= 11 && m < lowest) expected.push_back(m);
    const std::int32_t again[] = {skipped, 12};
    expected.insert(expected.end(), again, again + 2);
    nsrch_marks_replaced(f, lowest, again, 2);
    EXPECT_EQ(*nsrch_marked_lists(f), expected);
    nsrch_marks_replaced(f, 11, again, 2);
    EXPECT_EQ(*nsrch_marked_lists(f), std::vector<std::int32_t>(again, again + 2));
    nsrch_marks_replaced(f, 11, again, 0);
    EXPECT_TRUE(nsrch_marked_lists(f)->empty());
}

}  // namespace
