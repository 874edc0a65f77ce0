// Token records: numbers, the name-prefix bitmaps and the name directory.
#include <string>
#include <vector>

#include "../db_test_fixture.h"
#include "tkn_access.h"
#include "obj_lists.h"
#include "tkn_name_directory.h"

namespace {

class TknTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        f_ = new_file(u"/src/a.c");
    }
    TokenBlock* list(int i) { return g_current_file->object_lists[i].tokens; }
    int insert(int list_index, const char16_t* name, int position, int line, int data_type = DT_INT) {
        TokenRecord t = test_token(name, data_type);
        TokenBlock* b = list(list_index);
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list_index, position, line), 0);
        return b->tokens[position].number;
    }
};

TEST_F(TknTest, NumbersAreStableHandlesAndReusedOldestFirst) {
    // Number 1 belongs to the component head of list 4.
    int a = insert(0, u"a", 0, 1);
    EXPECT_EQ(a, 2);
    int numbers[8];
    for (int i = 0; i < 8; ++i) numbers[i] = insert(0, u"x", 0, i + 2);  // each at the front
    // The record that was at position 0 keeps its number at its new place.
    TokenRecord* ra = tkn_get_record(g_current_file, a);
    ASSERT_NE(ra, nullptr);
    EXPECT_EQ(std::u16string(ra->name), u"a");
    EXPECT_EQ(g_current_file->token_index->entries[a].position, 8);
    EXPECT_EQ(numbers[5], 8);

    tkn_free_token_number(7, g_current_file);
    tkn_free_token_number(3, g_current_file);
    tkn_free_token_number(3, g_current_file);  // a second release is ignored
    EXPECT_EQ(tkn_get_record(g_current_file, 7), nullptr);
    EXPECT_EQ(g_current_file->token_index->entries[7].line, -1);
    EXPECT_EQ(insert(1, u"p", 0, 1), 7);
    EXPECT_EQ(insert(1, u"q", 0, 1), 3);
    EXPECT_EQ(insert(1, u"r", 0, 1), 11);
}

TEST_F(TknTest, InsertionAnywhereKeepsEveryIndexEntryOnItsRecord) {
    // Front, back and middle insertions into a block of a few hundred
    // records, checked against a plain model after each step: the records
    // keep their order and every number's entry names its record's slot.
    std::vector<std::u16string> model;
    std::vector<int> numbers;
    unsigned seed = 7;
    for (int step = 0; step < 400; ++step) {
        seed = seed * 1103515245u + 12345u;
        int n = static_cast<int>(model.size());
        int pos = (step % 5 == 0) ? 0 : (step % 5 == 1) ? n : static_cast<int>((seed >> 8) % (n + 1));
        std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + step % 26)) +
                              std::u16string(1, static_cast<char16_t>(u'a' + step / 26));
        int number = insert(0, name.c_str(), pos, step + 1);
        model.insert(model.begin() + pos, name);
        numbers.insert(numbers.begin() + pos, number);
        if (step % 50 != 49 && step != 0) continue;
        TokenBlock* b = list(0);
        ASSERT_EQ(b->count, static_cast<int>(model.size()));
        for (int i = 0; i < b->count; ++i) {
            ASSERT_EQ(std::u16string(b->tokens[i].name), model[i]) << "slot " << i;
            ASSERT_EQ(b->tokens[i].number, numbers[i]);
            const TokenIndexEntry& e = g_current_file->token_index->entries[numbers[i]];
            ASSERT_EQ(e.list, 0);
            ASSERT_EQ(e.position, i) << "number " << numbers[i];
            ASSERT_EQ(tkn_get_record(g_current_file, numbers[i]), &b->tokens[i]);
        }
    }
}

TEST_F(TknTest, GetRecordAnswersNullWheneverTheRecordIsOutOfReach) {
    int n = insert(0, u"v", 0, 1);
    int count = g_current_file->token_index->count;
    EXPECT_EQ(n, count - 1);
    EXPECT_NE(tkn_get_record(g_current_file, count - 1), nullptr);
    EXPECT_EQ(tkn_get_record(g_current_file, count), nullptr);
    EXPECT_EQ(tkn_get_record(g_current_file, 0), nullptr);
    EXPECT_EQ(tkn_get_record(g_current_file, -3), nullptr);
    EXPECT_EQ(tkn_get_record(nullptr, n), nullptr);
    // A position past the list's count (a broken entry) gives null too.
    g_current_file->token_index->entries[n].position = 5;
    EXPECT_EQ(tkn_get_record(g_current_file, n), nullptr);
    g_current_file->token_index->entries[n].position = 0;

    struct Unusable {
        const char* why;
        std::function<void(FileRecord*)> apply;
        std::function<void(FileRecord*)> undo;
    };
    std::vector<Unusable> cases = {
        {"released", [](FileRecord* f) { f->state |= FRS_RELEASED; }, [](FileRecord* f) { f->state &= ~FRS_RELEASED; }},
        {"handed to the collector", [](FileRecord* f) { f->flags |= FRF_GC_MARK; },
         [](FileRecord* f) { f->flags &= ~FRF_GC_MARK; }},
        {"no given name",
         [](FileRecord* f) {
             static WCHAR* kept = nullptr;
             kept = f->given_name;
             f->given_name = nullptr;
             f->browse_record = kept;
         },
         [](FileRecord* f) {
             f->given_name = static_cast<WCHAR*>(f->browse_record);
             f->browse_record = nullptr;
         }},
    };
    for (const Unusable& c : cases) {
        SCOPED_TRACE(c.why);
        c.apply(g_current_file);
        EXPECT_EQ(tkn_get_record(g_current_file, n), nullptr);
        EXPECT_EQ(tkn_get_record(g_current_file, 1), nullptr);
        c.undo(g_current_file);
        EXPECT_NE(tkn_get_record(g_current_file, n), nullptr);
    }
}

TEST_F(TknTest, LongNamesGoThroughAHeapCopy) {
    for (int len : {8999, 9000, 12000}) {
        SCOPED_TRACE(len);
        std::u16string name(static_cast<size_t>(len), u'n');
        name[0] = u'z';
        int n = insert(0, name.c_str(), 0, 1);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::u16string(tkn_get_record(g_current_file, n)->name), name);
    }
    // A heap copy that cannot be made inserts nothing and reports failure.
    std::u16string name(9000, u'k');
    TokenRecord t = test_token(name.c_str());
    int count = list(2)->count;
    g_db_fail_alloc_countdown = 1;
    EXPECT_EQ(tkn_insert_record(g_current_file, &t, list(2), 2, 0, 1), 1);
    g_db_fail_alloc_countdown = 0;
    EXPECT_EQ(top_error(), DB_ERR_ALLOC);
    EXPECT_EQ(g_error_in_id, 73);
    EXPECT_EQ(list(2)->count, count);
}

TEST_F(TknTest, InsertionFailureFromGrowthReportsOne) {
    TokenRecord t = test_token(u"grow");
    TokenBlock* b = list(3);
    insert(3, u"a", 0, 1);
    insert(3, u"b", 1, 1);
    ASSERT_EQ(b->count, b->capacity);
    g_db_fail_alloc_countdown = 1;
    EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, 3, 0, 1), 1);
    g_db_fail_alloc_countdown = 0;
    EXPECT_EQ(g_error_in_id, 452);
    EXPECT_EQ(b->count, 2);
}

// Name-prefix bitmaps: a name inserted sets the pairs of its first six
// characters; a probe is refused only when a pair is certainly absent.
TEST_F(TknTest, NamePrefixFilter) {
    insert(0, u"q", 0, 1);
    insert(0, u"ab", 0, 1);
    insert(0, u"abcdefgh", 0, 1);
    insert(0, u"a$b", 0, 1);
    insert(0, u"DEF_X", 0, 1, DT_DEF1_NAME);
    struct Case {
        const char16_t* probe;
        int mode;
        int expected;
    };
    Case cases[] = {
        {u"q", 2, 1},
        {u"ab", 2, 1},
        {u"abcdefgh", 2, 1},
        {u"abcdef_other", 2, 1},  // only the first six characters are kept
        {u"abcdeX", 2, 0},        // third pair differs
        {u"abX", 2, 0},           // second pair: 'X' + blank never entered
        {u"qq", 2, 0},            // "q" was entered with a blank second
        {u"zz", 2, 0},
        {u"a$b", 2, 1},           // no class for '$': the bitmap cannot tell
        {u"$", 2, 1},
        {u"x$", 2, 1},
        {u"\u00e9t\u00e9", 2, 1},  // characters from 128 up always pass
        {u"a{", 2, 1},             // above 'z': passes at once
        {u"DEF_X", 0, 1},
        {u"DEF_X", 2, 0},          // macro names live in their own bitmap
        {u"ab", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.probe, c.probe + std::char_traits<char16_t>::length(c.probe)));
        TokenRecord probe = test_token(c.probe);
        EXPECT_EQ(tkn_name_prefix_may_exist(g_current_file, &probe, c.mode), c.expected);
    }
    TokenRecord none = test_token(nullptr);
    EXPECT_EQ(tkn_name_prefix_may_exist(g_current_file, &none, 2), 0);
    EXPECT_EQ(tkn_name_has_wide_char(u"ab\u0100"), 1);
    EXPECT_EQ(tkn_name_has_wide_char(nullptr), 0);

    // Levels: one character sets level 0 only, with a blank second.
    FileRecord* g = new_file(u"/src/b.c");
    TokenRecord one = test_token(u"m");
    tkn_mark_name_prefix(g, &one, 2);
    const std::uint8_t* bits = g->name_prefix_bits[FR_PREFIX_ORDINARY];
    int set_bytes = 0;
    for (int i = 0; i < DB_PREFIX_BITMAP_BYTES; ++i) set_bytes += bits[i] != 0;
    EXPECT_EQ(set_bytes, 1);
    int cm = tkn_prefix_char_class(u'm');
    int cb = tkn_prefix_char_class(u' ');
    EXPECT_EQ(bits[2 * (cm * 8 + cb / 8)], 0x80 >> (cb % 8));
}

TEST_F(TknTest, SameNamesGroupInLineOrder) {
    // Three declarations of "v": lines 30, 10, then 30 again in a later list.
    StatementExtent e1 = {GloblObjLst, 0, 5, 6, 100, 0, 0};
    StatementExtent e2 = {GloblObjLst, 0, 50, 51, 100, 0, 0};
    StatementExtent filler = {GloblObjLst, 0, 1, 2, 3, 0, 0};
    ASSERT_EQ(obj_insert_list(&filler), 13);
    ASSERT_EQ(obj_insert_list(&filler), 14);
    int l1 = obj_insert_list(&e1);
    int l2 = obj_insert_list(&e2);
    ASSERT_EQ(l1, 15);
    ASSERT_EQ(l2, 16);
    int a = insert(l1, u"v", 0, 30);
    int b = insert(l1, u"v", 0, 10);
    int c = insert(l2, u"v", 0, 30);
    int other = insert(l1, u"w", 0, 1);
    NameBucket* bucket = tkn_name_bucket(g_current_file, u"v", 1);
    ASSERT_NE(bucket, nullptr);
    ASSERT_EQ(bucket->count, 3);
    EXPECT_EQ(bucket->entries[0].token, b);
    EXPECT_EQ(bucket->entries[1].token, a);
    EXPECT_EQ(bucket->entries[2].token, c);
    EXPECT_EQ(bucket->entries[0].group_flags, NB_GROUP_FIRST);
    EXPECT_EQ(bucket->entries[1].group_flags & (NB_GROUP_FIRST | NB_GROUP_LAST), 0);
    EXPECT_EQ(bucket->entries[2].group_flags, NB_GROUP_LAST);
    NameBucket* wb = tkn_name_bucket(g_current_file, u"w", 1);
    ASSERT_EQ(wb->count, 1);
    EXPECT_EQ(wb->entries[0].token, other);
    EXPECT_EQ(wb->entries[0].group_flags, NB_GROUP_FIRST | NB_GROUP_LAST);
    // Registering a number already present changes nothing.
    tkn_register_name_links(g_current_file, tkn_get_record(g_current_file, a));
    EXPECT_EQ(bucket->count, 3);
    // Macro names go to the first half.
    int m = insert(0, u"v", 0, 1, DT_DEF2_NAME);
    NameBucket* mb = tkn_name_bucket(g_current_file, u"v", 0);
    ASSERT_EQ(mb->count, 1);
    EXPECT_EQ(mb->entries[0].token, m);
}

TEST_F(TknTest, TemporaryListsCarryTheirOwnNames) {
    db_alloc_macro_token_list();
    db_alloc_macro_text_pool();
    ASSERT_FALSE(err_raised());
    std::u16string long_name(1500, u'm');
    for (int i = 0; i < 60; ++i) {
        TokenRecord t = test_token(i == 30 ? long_name.c_str() : u"tok");
        ASSERT_EQ(mx_insert_token(&t, &g_macro_token_list, g_macro_token_list.count), 0);
    }
    EXPECT_EQ(g_macro_token_list.count, 60);
    EXPECT_EQ(g_macro_token_list.capacity, 100);
    EXPECT_EQ(std::u16string(g_macro_token_list.tokens[30].name), long_name);
    EXPECT_EQ(std::u16string(g_macro_token_list.tokens[59].name), u"tok");
    // A name taken from the list itself survives the growth of the text area.
    TokenRecord again = g_macro_token_list.tokens[30];
    ASSERT_EQ(mx_insert_token(&again, &g_macro_token_list, 0), 0);
    EXPECT_EQ(std::u16string(g_macro_token_list.tokens[0].name), long_name);
}

}  // namespace

namespace {

// The place of a record among the entries of its name as a plain walk over
// the whole group gives it: the first entry of the same number, else the
// first whose key (line for collected lists, first line for dummy lists, 0
// below the collected lists; entries of lists not collected have none) and
// then list and position come after the record's.
int order_key_of(FileRecord* f, int number, int* list, int* position) {
    const TokenIndexEntry& e = f->token_index->entries[number];
    *list = e.list;
    *position = e.position;
    if (e.list < 0 || e.list >= f->list_count) return -1;
    const ObjectList& l = f->object_lists[e.list];
    if ((l.flags & OLF_NOT_COLLECTED) != 0) return -1;
    if (e.list < OL_FIRST_COLLECTED) return 0;
    return l.kind == DummyObjLst ? l.first_line : e.line;
}

int walked_position(FileRecord* f, const TokenRecord* r, NameBucket* b, int* position) {
    int found = 0;
    if (b->count == 0 || tkn_bucket_search(f, r, b, &found) != 0) {
        *position = b->count == 0 ? 0 : found;
        return 0;
    }
    int first = 0, last = 0;
    tkn_bucket_group_bounds(b, found, &first, &last);
    int rl = 0, rp = 0;
    int rk = r->number > 0 && r->number < f->token_index->count ? order_key_of(f, r->number, &rl, &rp) : -1;
    for (int i = first; i <= last; ++i) {
        int n = b->entries[i].token;
        if (n == r->number) return *position = i, 1;
        if (n <= 0 || n >= f->token_index->count) continue;
        int l = 0, p = 0;
        int k = order_key_of(f, n, &l, &p);
        if (k != -1 && rk != -1 && (k > rk || (k == rk && (l > rl || (l == rl && p > rp))))) return *position = i, 0;
    }
    return *position = last + 1, 0;
}

}  // namespace

TEST_F(TknTest, InsertPlaceInAGroupAgreesWithAWalkOverTheGroup) {
    // Names sharing a bucket, lists of several kinds (some not collected)
    // and probes carrying every number, whether of the group or not.
    StatementExtent filler = {GloblObjLst, 0, 1, 2, 3, 0, 0};
    ASSERT_EQ(obj_insert_list(&filler), 13);
    ASSERT_EQ(obj_insert_list(&filler), 14);
    std::vector<int> lists = {0, 1};
    const int kinds[] = {GloblObjLst, FunLclLst, LocalObjLst, DummyObjLst};
    for (int k = 0; k < 8; ++k) {
        StatementExtent e = {kinds[k % 4], 0, 10 * k + 5, 10 * k + 6, 10 * k + 40, 0, 0};
        int li = obj_insert_list(&e);
        ASSERT_GE(li, OL_FIRST_COLLECTED);
        lists.push_back(li);
    }
    g_current_file->object_lists[lists[4]].flags |= OLF_NOT_COLLECTED;
    g_current_file->object_lists[1].flags |= OLF_NOT_COLLECTED;
    const char16_t* names[] = {u"v", u"va", u"vb", u"w"};
    std::vector<int> numbers;
    unsigned seed = 3;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    int checked = 0;
    for (int step = 0; step < 600; ++step) {
        int li = lists[next(static_cast<int>(lists.size()))];
        TokenBlock* b = list(li);
        numbers.push_back(insert(li, names[next(4)], next(b->count + 1), next(90)));
        // Lines may tie: the list and then the position decide.
        const TokenRecord* some = tkn_get_record(g_current_file, numbers[next(static_cast<int>(numbers.size()))]);
        ASSERT_NE(some, nullptr);
        TokenRecord probe = *some;
        probe.name = const_cast<WCHAR*>(names[next(4)]);
        NameBucket* bucket = tkn_name_bucket(g_current_file, probe.name, 1);
        int want = 0, got = 0;
        int want_hit = walked_position(g_current_file, &probe, bucket, &want);
        int got_hit = tkn_bucket_insert_position(g_current_file, &probe, bucket, &got);
        ASSERT_EQ(got_hit, want_hit) << "step " << step;
        ASSERT_EQ(got, want) << "step " << step;
        checked += want_hit == 0 && want > 0 && want < bucket->count;
    }
    EXPECT_GT(checked, 50);  // places inside the bucket, not only at its ends
}

TEST_F(TknTest, ReleasedNumbersComeBackInReleaseOrderThroughTakesAndGrowth) {
    // Releases and takes interleaved (the free list emptied on the way, the
    // index grown in between) against a plain queue of released numbers.
    std::vector<int> live;
    for (int i = 0; i < 300; ++i) live.push_back(insert(0, u"n", 0, i + 1));
    std::vector<int> queue;
    unsigned seed = 11;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int step = 0; step < 2000; ++step) {
        int what = next(10);
        if (what < 5 && !live.empty()) {
            int k = next(static_cast<int>(live.size()));
            tkn_free_token_number(live[k], g_current_file);
            tkn_free_token_number(live[k], g_current_file);  // ignored the second time
            queue.push_back(live[k]);
            live.erase(live.begin() + k);
        } else {
            int n = tkn_new_token_number(g_current_file, 1, 0, step);
            if (queue.empty()) {
                EXPECT_EQ(n, g_current_file->token_index->count - 1) << "step " << step;
            } else {
                EXPECT_EQ(n, queue.front()) << "step " << step;
                queue.erase(queue.begin());
            }
            live.push_back(n);
        }
    }
    // The list as stored: from the head, in release order, ending in -1.
    const TokenIndex* index = g_current_file->token_index;
    int n = index->free_head;
    for (int want : queue) {
        ASSERT_EQ(n, want);
        n = index->entries[n].position;
    }
    EXPECT_EQ(n, -1);
}

TEST_F(TknTest, RemovedListLeavesNoDirectoryEntryForItsNumbers) {
    // The records of a removed list go with their store; their numbers are
    // released and must leave the name directory too, or the next record
    // under a reused number would sit at the old name's place.
    StatementExtent filler = {GloblObjLst, 0, 1, 2, 3, 0, 0};
    ASSERT_EQ(obj_insert_list(&filler), 13);
    ASSERT_EQ(obj_insert_list(&filler), 14);
    StatementExtent e = {GloblObjLst, 0, 10, 11, 40, 0, 0};
    int gone = obj_insert_list(&e);
    ASSERT_GE(gone, OL_FIRST_COLLECTED);
    std::vector<int> freed;
    for (const char16_t* n : {u"sa", u"sa", u"sd", u"sf"}) freed.push_back(insert(gone, n, 0, 12));
    int kept_c = insert(0, u"sc", 0, 1);
    int kept_e = insert(0, u"se", 0, 2);
    NameBucket* bucket = tkn_name_bucket(g_current_file, u"s", 1);
    ASSERT_NE(bucket, nullptr);
    obj_remove_list(gone);
    auto holds = [&](int number) {
        int k = 0;
        for (int i = 0; i < bucket->count; ++i) k += bucket->entries[i].token == number;
        return k;
    };
    for (int n : freed) EXPECT_EQ(holds(n), 0) << n;
    EXPECT_EQ(holds(kept_c), 1);
    EXPECT_EQ(holds(kept_e), 1);
    // The released numbers come back for other names: each is entered once,
    // in name order.
    std::vector<int> reused;
    for (const char16_t* n : {u"sz", u"sb", u"sy", u"sg"}) reused.push_back(insert(0, n, 0, 3));
    EXPECT_EQ(reused, freed);
    std::u16string previous;
    for (int i = 0; i < bucket->count; ++i) {
        const TokenRecord* r = tkn_get_record(g_current_file, bucket->entries[i].token);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_LE(previous, std::u16string(r->name)) << i;
        previous = r->name;
    }
    for (int n : reused) EXPECT_EQ(holds(n), 1) << n;
    TokenRecord probe = test_token(u"sa");
    int at = 0;
    EXPECT_NE(tkn_bucket_search(g_current_file, &probe, bucket, &at), 0);  // absent
    // A second removal, of records entered after the first: they go too.
    int again = obj_insert_list(&e);
    ASSERT_GE(again, OL_FIRST_COLLECTED);
    std::vector<int> second;
    for (const char16_t* n : {u"sq", u"s", u"sza"}) second.push_back(insert(again, n, 0, 12));
    obj_remove_list(again);
    for (int n : second) EXPECT_EQ(holds(n), 0) << n;
    for (int n : reused) EXPECT_EQ(holds(n), 1) << n;
}
