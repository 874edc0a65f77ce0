// Insert positions from the cached ascending run agree with the plain scan
// under insertions told and untold, unnamed and out-of-order records, and
// removals.
#include <deque>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ech_name_order.h"

namespace {

class NameOrderTest : public ::testing::Test {
protected:
    std::deque<std::u16string> texts_;
    std::vector<TokenRecord> recs_;
    std::vector<WCHAR> pool_ = std::vector<WCHAR>(16);
    TokenBlock block_ = {};
    int next_number_ = 1;

    void SetUp() override { ech_name_order_reset(); }
    void TearDown() override { ech_name_order_reset(); }

    WCHAR* text(const std::u16string& s) {
        texts_.push_back(s);
        return const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(texts_.back().c_str()));
    }
    // Mirrors what an insertion does to the block's shape: the record array,
    // the count and the name pool's use.
    void sync(bool moved) {
        if (moved) {
            std::vector<TokenRecord> copy(recs_);
            recs_.swap(copy);
        }
        block_.tokens = recs_.data();
        block_.count = static_cast<int>(recs_.size());
        block_.names = pool_.data();
    }
    void insert_at(int pos, WCHAR* name) {
        TokenRecord t = {};
        t.name = name;
        t.number = next_number_++;
        recs_.insert(recs_.begin() + pos, t);
        if (name != nullptr) block_.names_used += 3;
        sync(false);
    }
    void remove_at(int pos) {
        recs_.erase(recs_.begin() + pos);
        sync(false);
    }
    // Inserts through the cache as the fixed-record lists do.
    int add(WCHAR* name) {
        int expected = ech_name_insert_position_scan(&block_, name);
        int got = ech_name_insert_position(&block_, name);
        EXPECT_EQ(got, expected);
        insert_at(got, name);
        ech_name_order_inserted(&block_, got);
        return got;
    }
    void expect_agree(const std::vector<std::u16string>& probes) {
        for (const auto& p : probes) {
            WCHAR* n = text(p);
            EXPECT_EQ(ech_name_insert_position(&block_, n), ech_name_insert_position_scan(&block_, n))
                << std::string(p.begin(), p.end());
        }
    }
};

TEST_F(NameOrderTest, EmptyBlockAndRunsOfEqualNames) {
    sync(false);
    EXPECT_EQ(ech_name_insert_position(&block_, text(u"x")), 0);
    for (const char16_t* s : {u"5", u"5", u"10", u"5", u"2", u"10", u"", u"99", u"10"}) add(text(s));
    expect_agree({u"", u"0", u"10", u"100", u"5", u"50", u"99", u"999"});
}

TEST_F(NameOrderTest, UnnamedAndOutOfOrderRecordsEndTheRun) {
    for (const char16_t* s : {u"b", u"d", u"f", u"h"}) add(text(s));
    // Another writer puts an unnamed record in the middle: the scan stops
    // there for every name above "d".
    insert_at(2, nullptr);
    expect_agree({u"a", u"b", u"c", u"d", u"e", u"z"});
    add(text(u"c"));
    add(text(u"z"));
    // An out-of-order record at the front: every scan passes it.
    insert_at(0, text(u"m"));
    expect_agree({u"a", u"c", u"m", u"n", u"z"});
    add(text(u"a"));
    add(text(u"n"));
    expect_agree({u"a", u"b", u"n", u"zz"});
}

TEST_F(NameOrderTest, UntoldRemovalsAndReplacementsOfTheSameCount) {
    for (const char16_t* s : {u"a", u"c", u"e", u"g", u"i"}) add(text(s));
    remove_at(0);
    expect_agree({u"a", u"b", u"i", u"j"});
    // One record out, another in: the count is as before.
    remove_at(1);
    insert_at(3, text(u"b"));
    expect_agree({u"a", u"b", u"d", u"h", u"z"});
    add(text(u"f"));
    remove_at(static_cast<int>(recs_.size()) - 1);
    insert_at(static_cast<int>(recs_.size()), nullptr);
    expect_agree({u"a", u"f", u"z"});
}

TEST_F(NameOrderTest, RandomMixOfToldAndUntoldChanges) {
    std::mt19937 rng(11);
    std::vector<WCHAR*> names;
    for (int i = 0; i < 60; ++i) names.push_back(text(std::u16string(1, u'0' + i % 10) + std::u16string(i % 3, u'7')));
    for (int step = 0; step < 3000; ++step) {
        int r = static_cast<int>(rng() % 100);
        WCHAR* n = names[rng() % names.size()];
        if (r < 80 || recs_.empty()) {
            add(n);
        } else if (r < 88) {
            insert_at(static_cast<int>(rng() % (recs_.size() + 1)), r < 84 ? nullptr : n);
        } else if (r < 96) {
            remove_at(static_cast<int>(rng() % recs_.size()));
        } else {
            sync(true);  // the record array moves
        }
    }
}

TEST_F(NameOrderTest, SeveralBlocksShareTheCache) {
    TokenBlock other[10] = {};
    std::vector<TokenRecord> recs[10];
    for (int round = 0; round < 5; ++round)
        for (int k = 0; k < 10; ++k) {
            WCHAR* n = text(std::u16string(1, static_cast<char16_t>(u'a' + (round * 7 + k) % 26)));
            int expected = ech_name_insert_position_scan(&other[k], n);
            int got = ech_name_insert_position(&other[k], n);
            ASSERT_EQ(got, expected);
            TokenRecord t = {};
            t.name = n;
            t.number = round + 1;
            recs[k].insert(recs[k].begin() + got, t);
            other[k].tokens = recs[k].data();
            other[k].count = static_cast<int>(recs[k].size());
            ech_name_order_inserted(&other[k], got);
        }
}

}  // namespace
