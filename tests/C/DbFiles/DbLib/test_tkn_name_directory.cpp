// The name directory: binary search of a name among the bucket's records and
// the same-name group around the position found.
#include <vector>

#include "../name_search_fixture.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"
#include "tkn_records.h"

namespace {

class NameDirectoryTest : public NameSearchTest {
protected:
    // 0 and the group {first, last} of the name, or 1 and the insertion
    // position as {position, -1}.
    std::pair<int, int> group(FileRecord* f, const char16_t* name, int* found) {
        NameBucket* b = tkn_name_bucket(f, name, 1);
        TokenRecord key = {};
        key.name = const_cast<char16_t*>(name);
        int at = -1;
        *found = tkn_bucket_search(f, &key, b, &at);
        if (*found != 0) return {at, -1};
        int first = -1, last = -1;
        tkn_bucket_group_bounds(b, at, &first, &last);
        EXPECT_LE(first, at);
        EXPECT_GE(last, at);
        return {first, last};
    }
};

// Names of one first character share a bucket; each name's records form one
// group wherever the search lands in it, an absent name answers where it
// would go, and the records of a file that is no longer usable read as absent.
TEST_F(NameDirectoryTest, GroupsOfANameAndAbsentNames) {
    FileRecord* f = new_file(u"/src/names.c");
    int g = add_list(f, GloblObjLst, 1, 100);
    for (int line : {3, 5, 7}) add_token(f, g, u"rb", DT_INT, line);
    add_token(f, g, u"ra", DT_INT, 2);
    for (int line : {4, 6}) add_token(f, g, u"rd", DT_INT, line);
    ASSERT_EQ(tkn_name_bucket(f, u"ra", 1)->count, 6);

    struct Case {
        const char16_t* name;
        int found;
        int first;
        int last;
    };
    const Case cases[] = {
        {u"ra", 0, 0, 0}, {u"rb", 0, 1, 3}, {u"rd", 0, 4, 5},  // present: the group
        {u"r", 1, 0, -1}, {u"rc", 1, 4, -1}, {u"re", 1, 6, -1}, {u"rbb", 1, 4, -1},  // absent: where it goes
    };
    for (const Case& c : cases) {
        int found = -1;
        auto [first, last] = group(f, c.name, &found);
        EXPECT_EQ(found, c.found) << static_cast<int>(c.name[1]);
        EXPECT_EQ(first, c.first) << static_cast<int>(c.name[1]);
        EXPECT_EQ(last, c.last) << static_cast<int>(c.name[1]);
    }

    // A record without a name reads as below every name: met in the middle,
    // it sends the search up, past a name that lies below it. (Records keep
    // their names while numbered; a change of one in place is announced as
    // a change of the bucket, which drops the answers kept for it.)
    NameBucket* b = tkn_name_bucket(f, u"rb", 1);
    TokenRecord* unnamed = tkn_get_record(f, b->entries[2].token);
    WCHAR* saved_name = unnamed->name;
    unnamed->name = nullptr;
    db_name_bucket_changed(b);
    int found = -1;
    EXPECT_EQ(group(f, u"rd", &found), std::make_pair(4, 5));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(group(f, u"ra", &found), std::make_pair(3, -1));
    EXPECT_EQ(found, 1);
    unnamed->name = saved_name;
    db_name_bucket_changed(b);

    // A released file: no record is found, the position is past the end.
    f->state |= FRS_RELEASED;
    EXPECT_EQ(group(f, u"rb", &found), std::make_pair(6, -1));
    EXPECT_EQ(found, 1);
    f->state &= ~FRS_RELEASED;
    EXPECT_EQ(group(f, u"rb", &found), std::make_pair(1, 3));
}

}  // namespace

namespace {

// The group bounds of every position of a bucket whose groups have lengths
// around the four-entry steps of the walk, with the first and last entries
// of the bucket unflagged too (the walk stops at the bucket's ends).
TEST(NameDirectoryBounds, EveryPositionOfGroupsOfManyLengths) {
    for (int tail_flags : {0, 1}) {
        std::vector<NameBucketEntry> entries;
        std::vector<std::pair<int, int>> expected;
        for (int length : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 1, 17}) {
            int first = static_cast<int>(entries.size());
            for (int k = 0; k < length; ++k) {
                std::uint16_t flags = k == 0 ? NB_GROUP_FIRST : NB_GROUP_INNER;
                if (k == length - 1) flags = static_cast<std::uint16_t>((k == 0 ? NB_GROUP_FIRST : 0) | NB_GROUP_LAST);
                entries.push_back({first + k + 1, flags, -1});
            }
            for (int k = 0; k < length; ++k) expected.push_back({first, first + length - 1});
        }
        if (tail_flags == 0) {
            // Unflagged ends: the first group reaches back to 0, the last
            // one on to the bucket's end whatever its flags say.
            entries.front().group_flags = NB_GROUP_INNER;
            entries.back().group_flags = NB_GROUP_INNER;
        }
        NameBucket b = {entries.data(), static_cast<std::int32_t>(entries.size()),
                        static_cast<std::int32_t>(entries.size())};
        for (int p = 0; p < b.count; ++p) {
            int first = -1, last = -1;
            tkn_bucket_group_bounds(&b, p, &first, &last);
            // The one-by-one walk.
            int a = p;
            while (a > 0 && (entries[a].group_flags & NB_GROUP_FIRST) == 0) --a;
            int z = p;
            while (z < b.count - 1 && (entries[z].group_flags & NB_GROUP_LAST) == 0) ++z;
            EXPECT_EQ(first, a) << p;
            EXPECT_EQ(last, z) << p;
            if (tail_flags == 1) {
                EXPECT_EQ(std::make_pair(first, last), expected[p]) << p;
            }
        }
    }
}

}  // namespace

namespace {

// The search one comparison at a time, without anything remembered.
int plain_search(FileRecord* f, const NameBucket* b, const char16_t* name, int* position) {
    int lo = 0, hi = b->count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        const TokenRecord* r = tkn_get_record(f, b->entries[mid].token);
        int cmp = (r == nullptr || r->name == nullptr) ? 1 : db_wcscmp(name, r->name);
        if (cmp == 0) {
            *position = mid;
            return 0;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *position = lo;
    return 1;
}

// A name asked again after its bucket or its records changed gets the
// answer of a search afresh: after an insertion of the name or of another
// name, after a number was freed under an entry that stays, and after the
// name was asked in another file's bucket of the same character.
TEST_F(NameDirectoryTest, ANameAskedAgainAfterChangesAnswersAsAFreshSearch) {
    FileRecord* f = new_file(u"/src/again.c");
    int g = add_list(f, GloblObjLst, 1, 100);
    std::vector<int> rd;
    for (int line : {3, 5, 7}) add_token(f, g, u"rb", DT_INT, line);
    for (int line : {4, 6, 8, 9}) rd.push_back(add_token(f, g, u"rd", DT_INT, line));
    add_token(f, g, u"ra", DT_INT, 2);
    NameBucket* b = tkn_name_bucket(f, u"ra", 1);
    auto expect_fresh = [&](const char16_t* name, const char* when) {
        TokenRecord key = {};
        key.name = const_cast<char16_t*>(name);
        for (int round = 0; round < 2; ++round) {
            int want_pos = -1, got_pos = -2;
            int want = plain_search(f, b, name, &want_pos);
            int got = tkn_bucket_search(f, &key, b, &got_pos);
            EXPECT_EQ(got, want) << when << " " << round;
            EXPECT_EQ(got_pos, want_pos) << when << " " << round;
        }
    };
    expect_fresh(u"rc", "absent");
    add_token(f, g, u"rc", DT_INT, 10);
    expect_fresh(u"rc", "inserted");
    expect_fresh(u"rb", "present");
    add_token(f, g, u"raa", DT_INT, 11);  // another name, before it
    expect_fresh(u"rb", "moved up by another name");
    // Every number of the "rd" records freed, the entries kept: the
    // records read as absent.
    expect_fresh(u"rd", "present");
    for (int n : rd) tkn_free_token_number(n, f);
    expect_fresh(u"rd", "numbers freed");
    expect_fresh(u"re", "after freed entries");
    // The same name in another file's bucket.
    FileRecord* h = new_file(u"/src/other.c");
    int gh = add_list(h, GloblObjLst, 1, 100);
    add_token(h, gh, u"rb", DT_INT, 1);
    TokenRecord key = {};
    key.name = const_cast<char16_t*>(u"rb");
    int at = -1;
    EXPECT_EQ(tkn_bucket_search(h, &key, tkn_name_bucket(h, u"rb", 1), &at), 0);
    EXPECT_EQ(at, 0);
    db_set_current_file_index(db_file_index(f));
    expect_fresh(u"rb", "after the other file");
}

}  // namespace
