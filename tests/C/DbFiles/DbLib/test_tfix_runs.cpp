// Name search in a long run of a token store: the answer and the insertion
// position are those of a walk from the run's start, while records are
// inserted, marked, moved, renamed and removed between the searches, and
// when the run is out of name order.
#include <string>
#include <vector>

#include "../name_search_fixture.h"
#include "tfix_typedef.h"
#include "tkn_name_directory.h"

namespace {

// The walk over the run, place by place.
int walk(FileRecord* f, const TokenBlock* b, const WCHAR* name, int space, int line_limit, bool skip_stale,
         int* insert) {
    int bucket = tp_first_char_bucket(name[0]);
    int first = b->name_runs[bucket][0];
    int last = b->name_runs[bucket][1];
    if (first < 0 || last < first || last >= b->count) {
        int pos = 0;
        for (int k = bucket - 1; k >= 0; --k) {
            if (b->name_runs[k][1] >= 0) {
                pos = b->name_runs[k][1] + 1;
                break;
            }
        }
        *insert = pos <= b->count ? pos : b->count;
        return -1;
    }
    int found = -1;
    int pos = last + 1;
    for (int i = first; i <= last; ++i) {
        const TokenRecord& t = b->tokens[i];
        int c = t.name != nullptr ? db_wcscmp(t.name, name) : -1;
        if (c > 0) {
            pos = i;
            break;
        }
        if (c != 0) continue;
        pos = i + 1;
        if ((t.flags & TKF_DELETED) || (skip_stale && (t.flags & TKF_STALE))) continue;
        if (space >= 0 && tfix_name_space(t.data_type) != space) continue;
        if (line_limit >= 0 && tfix_token_line(f, t.number) > line_limit) continue;
        found = i;
    }
    *insert = pos;
    return found;
}

class TfixRuns : public NameSearchTest {
protected:
    FileRecord* f = nullptr;
    int li = 0;
    std::vector<std::u16string> probes;

    void SetUp() override {
        NameSearchTest::SetUp();
        f = new_file(u"/src/runs.c");
        li = add_list(f, GloblObjLst, 1, 1000);
        // Sixty names of one first character, some twice, some tags.
        for (int i = 0; i < 60; ++i) {
            std::u16string n = u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                               std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
            add(n, i % 7 == 0 ? DT_STRUCT_TAG : DT_INT, 10 + i);
            if (i % 5 == 0) add(n, DT_INT, 200 + i);
        }
        for (const char16_t* p : {u"s", u"saa", u"sab", u"smb", u"szz", u"szzz", u"sqq", u"sa", u"t", u"r"})
            probes.emplace_back(p);
        for (int i = 0; i < 60; i += 3)
            probes.push_back(u"s" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                             std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    }
    TokenBlock* block() { return f->object_lists[li].tokens; }
    int add(const std::u16string& name, int dt, int line) { return add_token(f, li, name.c_str(), dt, line); }

    // Every probe under every filter gives the walk's answer.
    void expect_as_walk(const char* when) {
        SCOPED_TRACE(when);
        struct Filter {
            int space, line;
            bool skip_stale;
        } filters[] = {{-1, -1, false}, {0, -1, true}, {1, -1, true}, {-1, 100, true}, {0, 30, false}};
        for (int round = 0; round < 2; ++round) {  // the second round answers from what the first checked
            for (const std::u16string& p : probes) {
                for (const Filter& k : filters) {
                    int want_pos = -1, got_pos = -2;
                    int want = walk(f, block(), p.c_str(), k.space, k.line, k.skip_stale, &want_pos);
                    int got = tfix_search_name(f, block(), p.c_str(), k.space, k.line, k.skip_stale, &got_pos);
                    EXPECT_EQ(got, want) << std::string(p.begin(), p.end());
                    EXPECT_EQ(got_pos, want_pos) << std::string(p.begin(), p.end());
                }
            }
        }
    }
    // Code that changes records in place (swaps, renames, removals) marks
    // the block as changed, as these tests do after each such change.
    void changed() { db_token_block_changed(block()); }
    int run_first() { return block()->name_runs[tp_first_char_bucket(u's')][0]; }
    int run_last() { return block()->name_runs[tp_first_char_bucket(u's')][1]; }
};

TEST_F(TfixRuns, InsertionsAndMarksBetweenSearches) {
    expect_as_walk("built");
    add(u"smb", DT_INT, 5);  // one insertion
    expect_as_walk("one inserted");
    add(u"saa", DT_INT, 6);  // at the run's start
    add(u"szzz", DT_INT, 7);  // at its end
    add(u"rr", DT_INT, 8);    // before the run: the run moves
    expect_as_walk("three inserted, run moved");
    for (int i = run_first(); i <= run_last(); i += 4) block()->tokens[i].flags |= TKF_DELETED;
    for (int i = run_first() + 1; i <= run_last(); i += 6) block()->tokens[i].flags |= TKF_STALE;
    expect_as_walk("marked");
}

TEST_F(TfixRuns, RecordsMovedRenamedOrRemovedInPlace) {
    expect_as_walk("built");
    TokenBlock* b = block();
    int a = run_first() + 3, z = run_last() - 2;
    std::swap(b->tokens[a], b->tokens[z]);  // the run leaves name order
    changed();
    expect_as_walk("swapped");
    std::swap(b->tokens[a], b->tokens[z]);
    changed();
    expect_as_walk("swapped back");
    // A name taken from another record: order and identity change, the
    // length stays.
    b->tokens[run_first() + 10].name = b->tokens[run_last()].name;
    changed();
    expect_as_walk("renamed");
    b->tokens[run_first() + 12].name = nullptr;
    changed();
    expect_as_walk("unnamed");
    // One record removed from the middle and one appended at the store's
    // end, counted in the run: the length is unchanged.
    int gone = run_first() + 20;
    for (int i = gone; i + 1 < b->count; ++i) b->tokens[i] = b->tokens[i + 1];
    --b->count;
    --b->name_runs[tp_first_char_bucket(u's')][1];
    changed();
    TokenRecord t = test_token(u"sab");
    ASSERT_EQ(tkn_insert_record(f, &t, b, li, b->count, 40), 0);
    rc_index_token_name(b, b->count - 1, &b->tokens[b->count - 1]);
    expect_as_walk("removed and appended");
}

TEST_F(TfixRuns, OneRemovalAndOneInsertionFollowed) {
    expect_as_walk("built");
    TokenBlock* b = block();
    int bucket = tp_first_char_bucket(u's');
    for (int gone : {run_first() + 5, run_first(), run_last()}) {
        for (int i = gone; i + 1 < b->count; ++i) b->tokens[i] = b->tokens[i + 1];
        --b->count;
        --b->name_runs[bucket][1];
        changed();
        expect_as_walk("removed");
    }
    // An insertion out of order: a late name early in the run.
    TokenRecord t = test_token(u"sz");
    int at = run_first() + 7;
    ASSERT_EQ(tkn_insert_record(f, &t, b, li, at, 40), 0);
    rc_index_token_name(b, at, &b->tokens[at]);
    expect_as_walk("inserted out of order");
}

TEST_F(TfixRuns, NamesWithLongCommonBeginnings) {
    // Names that differ only late, and probes that are their beginnings,
    // their extensions or fall between them.
    li = add_list(f, GloblObjLst, 1, 1000);
    const std::u16string stem = u"sqlite3VdbeMem";
    std::vector<std::u16string> names;
    for (const char16_t* tail : {u"", u"A", u"Aa", u"Ab", u"B", u"Ba", u"Baa", u"Bab", u"Bb", u"C"})
        for (const char16_t* end : {u"", u"x", u"xy", u"y"}) names.push_back(stem + tail + end);
    for (std::size_t i = 0; i < names.size(); ++i) add(names[i], i % 9 == 0 ? DT_STRUCT_TAG : DT_INT, 10 + static_cast<int>(i));
    probes.clear();
    for (const std::u16string& n : names) {
        probes.push_back(n);
        probes.push_back(n + u"z");
        probes.push_back(n.substr(0, n.size() - 1) + u"\u0001");
    }
    for (const char16_t* p : {u"sqlite3", u"sqlite3VdbeMe", u"sqlite3VdbeMem", u"sqlite3VdbeMemZ", u"sqlite3VdbeMem0",
                              u"sqlite3W", u"sqlite3Vdbf", u"s"})
        probes.emplace_back(p);
    expect_as_walk("built");
    // A record renamed to a name outside the store's pool, then the same
    // text inside it again: neither the order nor the answers may be taken
    // from the remembered name.
    static std::u16string outside = stem + u"Bz";
    TokenBlock* b = block();
    const WCHAR* kept = b->tokens[run_first() + 6].name;
    b->tokens[run_first() + 6].name = const_cast<WCHAR*>(outside.c_str());
    changed();
    expect_as_walk("renamed outside the pool");
    b->tokens[run_first() + 6].name = const_cast<WCHAR*>(kept);
    changed();
    expect_as_walk("renamed back");
    add(stem + u"Ab", DT_INT, 50);
    add(stem, DT_INT, 51);
    expect_as_walk("inserted");
}

// The checked runs of a store go with it: its name pool freed (the store
// made anew in place) or the store itself freed leaves nothing of them, and
// the store made anew is searched as a walk does.
TEST_F(TfixRuns, AFreedStoreTakesItsCheckedRunsAlong) {
    expect_as_walk("checked");
    int before = tfix_checked_run_count();
    ASSERT_GT(before, 0);
    TokenBlock* b = block();
    db_free_token_list(b);
    EXPECT_EQ(tfix_checked_run_count(), before - 1);
    db_init_token_list(b, 10, 100, 10);
    for (int i = 0; i < 40; ++i)
        add(u"s" + std::u16string(1, static_cast<char16_t>(u'z' - i % 26)) + std::u16string(1, static_cast<char16_t>(u'a' + i / 26)),
            DT_INT, 20 + i);
    expect_as_walk("made anew");
    EXPECT_EQ(tfix_checked_run_count(), before);
    db_free_token_list(b);
    db_free(b);
    f->object_lists[li].tokens = nullptr;
    EXPECT_EQ(tfix_checked_run_count(), before - 1);
    f->object_lists[li].tokens = b = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
    db_init_token_list(b, 10, 100, 10);
}

}  // namespace
