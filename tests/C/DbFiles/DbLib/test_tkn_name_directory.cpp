// The name directory: binary search of a name among the bucket's records and
// the same-name group around the position found.
#include <vector>

#include "../name_search_fixture.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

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
    // it sends the search up, past a name that lies below it.
    NameBucket* b = tkn_name_bucket(f, u"rb", 1);
    TokenRecord* unnamed = tkn_get_record(f, b->entries[2].token);
    WCHAR* saved_name = unnamed->name;
    unnamed->name = nullptr;
    int found = -1;
    EXPECT_EQ(group(f, u"rd", &found), std::make_pair(4, 5));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(group(f, u"ra", &found), std::make_pair(3, -1));
    EXPECT_EQ(found, 1);
    unnamed->name = saved_name;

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
                entries.push_back({first + k + 1, flags});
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
