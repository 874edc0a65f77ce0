// The name directory: binary search of a name among the bucket's records and
// the same-name group around the position found.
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
