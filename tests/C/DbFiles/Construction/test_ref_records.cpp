// Reference records: runs filed once and shared by count, array sizes, fixed
// records, insertion inside the use table and record reuse.
#include <vector>

#include "../db_test_fixture.h"
#include "ref_records.h"
#include "ref_store_compare.h"
#include "tkn_access.h"

namespace {

class RefTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/r.c");
        ast_alloc_ref_buffer();
        ASSERT_FALSE(err_raised());
    }
    void TearDown() override {
        ast_free_ref_buffer();
        DbTest::TearDown();
    }
    int add(const char16_t* name, int data_type = DT_INT) {
        TokenRecord t = test_token(name, data_type);
        TokenBlock* b = g_current_file->object_lists[3].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, 3, b->count, 1), 0);
        return b->tokens[b->count - 1].number;
    }
    TokenRecord* rec(int n) { return tkn_get_record(g_current_file, n); }
    // Work buffer from a list: token numbers, or -code for punctuation.
    void work(std::vector<int> items) {
        ast_clear_ref_buffer();
        for (int v : items) ASSERT_TRUE(ast_ref_work_append(v > 0 ? v : -1, v > 0 ? 0 : -v));
    }
    int file(int token, int kind, std::vector<int> items) {
        work(items);
        return ast_ref_slot(token ? rec(token) : nullptr, kind);
    }
    ReferenceStore* rs() { return g_current_file->ref_store; }
    int record_of(int token, int kind) { return ast_find_ref_record(rec(token), kind); }
    UseEntry use(int record, int run, int k) {
        int at = ast_run_start(g_current_file, record, run);
        EXPECT_GE(at, 0);
        return rs()->uses->entries[at + k];
    }
};

TEST_F(RefTest, EqualExpressionsShareOneRunAndCountItsSharers) {
    int a = add(u"a"), i = add(u"i"), one = add(u"1", DT_INT_CONST);
    // a[i] twice, then a[i+1].
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {i}), 0);
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {i}), 0);
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {i, -PLUS, one}), 1);
    int r = record_of(a, REF_KIND_ARRAY);
    ASSERT_GE(r, 8);
    EXPECT_EQ(rs()->records->entries[r].count, 4);
    EXPECT_EQ(use_share(use(r, 0, 0)), 2);
    EXPECT_EQ(use_flags(use(r, 0, 0)), REF_USE_RUN_START);
    EXPECT_EQ(use_share(use(r, 1, 0)), 1);
    EXPECT_EQ(use_flags(use(r, 1, 1)), REF_USE_CODE);
    EXPECT_EQ(use(r, 1, 1).value, PLUS);
    EXPECT_EQ(ast_run_length(g_current_file, r, ast_run_start(g_current_file, r, 1)), 3);
    // A code never equals a token of the same value.
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {-i}), 4);
    // A released run is skipped by the search.
    ast_release_run(r, 0);
    ast_release_run(r, 0);
    EXPECT_TRUE(use_flags(use(r, 0, 0)) & REF_USE_RELEASED);
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {i}), 5);
}

TEST_F(RefTest, ArraySizeRunIsFlaggedAndSharedByLaterIndexes) {
    int a = add(u"a"), n = add(u"N");
    int run = file(a, REF_KIND_ARRAY, {n});
    ast_mark_array_size_run(rec(a)->first_ref, run);
    int r = record_of(a, REF_KIND_ARRAY);
    EXPECT_EQ(use_flags(use(r, run, 0)), REF_USE_RUN_START | REF_USE_ARRAY_SIZE);
    // a[N] later: flags other than the code flag are not compared.
    EXPECT_EQ(file(a, REF_KIND_ARRAY, {n}), run);
    EXPECT_EQ(use_share(use(r, run, 0)), 2);
}

TEST_F(RefTest, FixedRecordsNeedNoOwnerAndRecordsStayContiguous) {
    int p = add(u"p"), q = add(u"q"), x = add(u"x"), y = add(u"y");
    EXPECT_EQ(file(0, REF_KIND_IF, {p, -LOGI_AND, q}), 0);
    EXPECT_EQ(rs()->records->entries[1].count, 3);
    // Interleaved filing: x's record is made first, then y's, then x grows;
    // y's range moves up and keeps its entries.
    file(x, REF_KIND_ASSIGNED, {p});
    file(y, REF_KIND_ASSIGNED, {q});
    int rx = record_of(x, REF_KIND_ASSIGNED), ry = record_of(y, REF_KIND_ASSIGNED);
    int y_first = rs()->records->entries[ry].first_use;
    EXPECT_EQ(file(x, REF_KIND_ASSIGNED, {q}), 1);
    EXPECT_EQ(rs()->records->entries[ry].first_use, y_first + 1);
    EXPECT_EQ(use(ry, 0, 0).value, q);
    EXPECT_EQ(use(rx, 1, 0).value, q);
    EXPECT_EQ(use(rx, 0, 0).value, p);
    // The fixed if record got further entries too: it was filed before and
    // lies below, untouched.
    EXPECT_EQ(use(1, 0, 0).value, p);
    // Records of different kinds on one token form a chain.
    file(x, REF_KIND_CALL_ARGS, {y});
    EXPECT_EQ(record_of(x, REF_KIND_ASSIGNED), rx);
    EXPECT_NE(record_of(x, REF_KIND_CALL_ARGS), rx);
}

TEST_F(RefTest, FreedRecordIsReusedAndEmptyWorkFilesNothing) {
    int a = add(u"a"), b = add(u"b");
    file(a, REF_KIND_ARRAY, {b});
    int r = record_of(a, REF_KIND_ARRAY);
    ast_free_ref_record(r);
    int r2 = record_of(a, REF_KIND_ASSIGNED);
    EXPECT_EQ(r2, r);
    // Freed again after later records were taken: the search for a free
    // record still finds it below them.
    int c = add(u"c");
    file(c, REF_KIND_ARRAY, {b});
    EXPECT_GT(record_of(c, REF_KIND_CALL_ARGS), r);
    ast_free_ref_record(r2);
    EXPECT_EQ(record_of(c, REF_KIND_ASSIGNED), r2);
    ast_clear_ref_buffer();
    EXPECT_EQ(ast_ref_slot(rec(a), REF_KIND_ARRAY), -1);
}

TEST_F(RefTest, WorkBufferGrowsByFiftyAndUseTableGrowsOnDemand) {
    int a = add(u"a"), v = add(u"v");
    ast_clear_ref_buffer();
    for (int k = 0; k < 130; ++k) ASSERT_TRUE(ast_ref_work_append(k % 2 ? v : -1, PLUS));
    EXPECT_EQ(g_ref_work.capacity, 150);
    EXPECT_EQ(g_ref_work.cursor, g_ref_work.entries + 130);
    EXPECT_EQ(ast_ref_slot(rec(a), REF_KIND_ASSIGNED), 0);
    EXPECT_GT(rs()->uses->capacity, 131);
    // A failing growth raises 202 and writes nothing.
    int before = rs()->uses->count;
    ast_clear_ref_buffer();
    for (int k = 0; k < 2000; ++k) ASSERT_TRUE(ast_ref_work_append(v, 0));
    g_db_fail_alloc_countdown = 1;
    EXPECT_EQ(ast_ref_slot(rec(a), REF_KIND_ARRAY), -1);
    EXPECT_EQ(top_error(), 202);
    EXPECT_EQ(rs()->uses->count, before);
}

// A clear leaves every entry of the buffer zero, however far earlier runs
// reached: after a long run, a short one, and the long one's tail.
TEST_F(RefTest, ClearZeroesEveryEntryAfterRunsOfAnyLength) {
    int v = add(u"v");
    auto all_zero = [] {
        for (int i = 0; i <= g_ref_work.capacity; ++i) {
            const RefWorkEntry& w = g_ref_work.entries[i];
            if (w.flags != 0 || w.code != 0 || w.token != 0) return false;
        }
        return true;
    };
    for (int length : {300, 3, 0, 120, 301}) {
        SCOPED_TRACE(length);
        for (int k = 0; k < length; ++k) ASSERT_TRUE(ast_ref_work_append(k % 3 ? v : -1, PLUS));
        for (int k = 0; k < length; ++k) g_ref_work.entries[k].flags = 0x5;
        ast_clear_ref_buffer();
        EXPECT_EQ(g_ref_work.count, 0);
        EXPECT_EQ(g_ref_work.cursor, g_ref_work.entries);
        EXPECT_TRUE(all_zero());
    }
    EXPECT_EQ(g_ref_work.capacity, 350);
}

TEST(RefKinds, LineTableKindsMapToReferenceKinds) {
    EXPECT_EQ(ast_ref_kind_of_lt_kind(82), 1);
    EXPECT_EQ(ast_ref_kind_of_lt_kind(96), 15);
    EXPECT_EQ(ast_ref_kind_of_lt_kind(97), 0);
    EXPECT_EQ(ast_ref_kind_of_lt_kind(80), -1);
}

}  // namespace

#include "ref_correlate.h"

namespace {

TEST_F(RefTest, AFixedRunFollowsAStatementWhoseKindChanged) {
    int p = add(u"p"), q = add(u"q");
    int run = file(0, REF_KIND_IF, {p, -LOGI_AND, q});
    LtEntry e = {static_cast<std::uint8_t>(81 + REF_KIND_IF), 0, run};
    ast_refile_fixed_run(&e, REF_KIND_WHILE);
    EXPECT_EQ(e.kind, 81 + REF_KIND_WHILE);
    int at = ast_run_start(g_current_file, REF_KIND_WHILE, e.value);
    ASSERT_GE(at, 0);
    EXPECT_EQ(ast_run_length(g_current_file, REF_KIND_WHILE, at), 3);
    EXPECT_EQ(rs()->uses->entries[at + 2].value, q);
    int old = ast_run_start(g_current_file, REF_KIND_IF, run);
    EXPECT_TRUE(use_flags(rs()->uses->entries[old]) & REF_USE_RELEASED);
}

}  // namespace

#include <random>

namespace {

// The first live run of the record equal to the work buffer, found by
// walking every run: the answer the run index must give.
int linear_equal_run(int record) {
    const ReferenceStore* s = g_current_file->ref_store;
    const RefRecord& r = s->records->entries[record];
    const UseEntry* e = s->uses->entries;
    int end = r.first_use + r.count;
    for (int at = r.first_use; at < end;) {
        int len = 1;
        while (at + len < end && !(use_flags(e[at + len]) & REF_USE_RUN_START)) ++len;
        bool equal = !(use_flags(e[at]) & REF_USE_RELEASED) && len == g_ref_work.count;
        for (int k = 0; equal && k < len; ++k) {
            const RefWorkEntry& w = g_ref_work.entries[k];
            equal = w.token != -1 ? !(use_flags(e[at + k]) & REF_USE_CODE) && e[at + k].value == w.token
                                  : (use_flags(e[at + k]) & REF_USE_CODE) && (e[at + k].value & 0xFFFF) == w.code;
        }
        if (equal) return at - r.first_use;
        at += len;
    }
    return -1;
}

// Filing into the fixed records, mixed with filing that moves them, released
// runs, runs changed in place, table growth and a second file, always gives
// the run the walk over all runs finds (or a new run at the record's end).
TEST_F(RefTest, FixedRecordSearchAgreesWithAWalkOverAllRuns) {
    FileRecord* first = g_current_file;
    int one = db_file_index(first);
    std::vector<int> tokens = {add(u"a"), add(u"b"), add(u"c")};
    int owner = add(u"o"), owner2 = add(u"o2");
    FileRecord* second = new_file(u"/src/s.c");
    int two = db_file_index(second);
    db_set_current_file_index(one);
    // A run changed in place is found by its new content.
    EXPECT_EQ(file(0, REF_KIND_IF, {tokens[0]}), 0);
    EXPECT_EQ(file(0, REF_KIND_IF, {tokens[1]}), 1);
    rs()->uses->entries[rs()->records->entries[REF_KIND_IF].first_use].value = tokens[1];
    ast_forget_run_index();
    EXPECT_EQ(file(0, REF_KIND_IF, {tokens[1]}), 0);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int shared = 0;
    for (int step = 0; step < 4000; ++step) {
        int op = pick(20);
        if (op == 0) {
            db_set_current_file_index(g_current_file == first ? two : one);
            continue;
        }
        std::vector<int> items;
        for (int n = 1 + pick(3); n > 0; --n) items.push_back(pick(5) < 3 ? tokens[pick(3)] : -(PLUS + pick(2)));
        if (g_current_file == second) {
            // Token numbers of the first file stand as plain values here.
            work(items);
            ASSERT_GE(ast_ref_slot(nullptr, 1 + pick(2)), 0);
            continue;
        }
        if (op <= 3) {
            // A per-token record grows and shifts the records after it.
            ASSERT_GE(file(pick(2) ? owner : owner2, REF_KIND_ASSIGNED, items), 0);
            continue;
        }
        int record = pick(8);
        const RefRecord& r = rs()->records->entries[record];
        if ((op == 4 || op == 5) && r.count > 0) {
            int run = pick(r.count);
            if (ast_run_start(g_current_file, record, run) >= 0) ast_release_run(record, run);
            continue;
        }
        if (op == 6 && r.count > 0) {
            // A token of a run is replaced in place, as the re-collection of
            // macro arguments does.
            UseEntry& u = rs()->uses->entries[r.first_use + pick(r.count)];
            if (!(use_flags(u) & REF_USE_CODE)) {
                u.value = tokens[pick(3)];
                ast_forget_run_index();
            }
            continue;
        }
        work(items);
        int count = r.count;
        int expected = linear_equal_run(record);
        if (expected >= 0) ++shared;
        ASSERT_EQ(ast_ref_slot(nullptr, record), expected >= 0 ? expected : count) << "step " << step;
    }
    EXPECT_GT(shared, 400);
    EXPECT_GT(rs()->uses->capacity, 1000);
}


// The same for the assigned-value and initializer records of a few owners,
// which grow past the size from which they are searched through an index:
// mixed with released runs, runs changed in place, records freed (the owner
// gets a new one), filing that moves them and deferrals opened and closed.
TEST_F(RefTest, OwnerRecordSearchAgreesWithAWalkOverAllRuns) {
    std::vector<int> tokens = {add(u"a"), add(u"b"), add(u"c")};
    std::vector<int> owners = {add(u"o1"), add(u"o2"), add(u"o3")};
    std::mt19937 rng(3);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    bool deferred = false;
    int shared = 0, large = 0;
    for (int step = 0; step < 6000; ++step) {
        int op = pick(40);
        int owner = owners[pick(3)];
        int kind = pick(2) ? REF_KIND_ASSIGNED : REF_KIND_INITIALIZER;
        std::vector<int> items;
        for (int n = 1 + pick(3); n > 0; --n) items.push_back(pick(5) < 3 ? tokens[pick(3)] : -(PLUS + pick(2)));
        if (op == 0) {
            if (deferred) ast_close_insertion_deferral(); else ast_open_insertion_deferral();
            deferred = !deferred;
            continue;
        }
        ast_settle_deferred_insertions();
        int record = record_of(owner, kind);
        ASSERT_GE(record, 8);
        const RefRecord& r = rs()->records->entries[record];
        if (op <= 3 && r.count > 0) {
            int run = pick(r.count);
            if (ast_run_start(g_current_file, record, run) >= 0) ast_release_run(record, run);
            continue;
        }
        if (op == 4 && r.count > 0) {
            UseEntry& u = rs()->uses->entries[r.first_use + pick(r.count)];
            if (!(use_flags(u) & REF_USE_CODE)) {
                u.value = tokens[pick(3)];
                ast_forget_run_index();
            }
            continue;
        }
        if (op == 5 && pick(4) == 0) {
            ast_free_ref_record(record);
            continue;
        }
        if (op <= 8) {
            ASSERT_GE(file(0, pick(8), items), 0);
            continue;
        }
        work(items);
        int count = r.count;
        if (count >= 40) ++large;
        int expected = linear_equal_run(record);
        if (expected >= 0) ++shared;
        ASSERT_EQ(ast_ref_slot(rec(owner), kind), expected >= 0 ? expected : count) << "step " << step;
    }
    if (deferred) ast_close_insertion_deferral();
    EXPECT_GT(shared, 1000);
    EXPECT_GT(large, 1000);
}
}  // namespace

#include "ref_referrers.h"

namespace {

// One sequence of filings, releases, record reuse and referrer lists is
// applied to two files, the second with deferred insertions (closed and
// opened again now and then): the run indexes and, once settled, the record
// and use tables are the same.
TEST_F(RefTest, DeferredInsertionsLeaveTheTablesAsInsertionsDo) {
    const char16_t* names[] = {u"a", u"b", u"c", u"o1", u"o2", u"o3"};
    std::vector<int> results[2];
    FileRecord* files[2] = {g_current_file, nullptr};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) files[1] = new_file(u"/src/deferred.c");
        std::vector<int> t;
        for (const char16_t* n : names) t.push_back(add(n));
        std::mt19937 rng(11);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        if (pass == 1) ast_open_insertion_deferral();
        for (int step = 0; step < 3000; ++step) {
            int op = pick(40);
            std::vector<int> items;
            for (int n = 1 + pick(3); n > 0; --n) items.push_back(pick(5) < 3 ? t[pick(3)] : -(PLUS + pick(2)));
            int owner = t[3 + pick(3)];
            if (op < 6) {
                results[pass].push_back(file(owner, REF_KIND_ASSIGNED, items));
            } else if (op < 8) {
                work({t[pick(3)], t[pick(3)]});
                results[pass].push_back(tkn_add_referrers(rec(owner)));
            } else if (op < 10) {
                int record = pick(8);
                int run = pick(24);
                ast_release_run(record, run);
                results[pass].push_back(ast_run_start(g_current_file, record, run));
            } else if (op == 10) {
                int r = record_of(owner, REF_KIND_ASSIGNED);
                if (pick(2) == 0) ast_free_ref_record(r);
            } else if (op == 11) {
                if (pass == 1) {
                    ast_close_insertion_deferral();
                    ast_open_insertion_deferral();
                }
            } else if (op < 15) {
                // Array sizes are flagged in the record's copy while it waits.
                int run = file(owner, op == 12 ? REF_KIND_ARRAY : REF_KIND_TAG_TO_VAR, items);
                results[pass].push_back(run);
                if (op == 12 && run >= 0) ast_mark_array_size_run(rec(owner)->first_ref, run);
            } else {
                results[pass].push_back(file(0, pick(8), items));
            }
        }
        if (pass == 1) ast_close_insertion_deferral();
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (std::size_t i = 0; i < results[0].size(); ++i) ASSERT_EQ(results[0][i], results[1][i]) << "result " << i;
    const ReferenceStore* a = files[0]->ref_store;
    const ReferenceStore* b = files[1]->ref_store;
    ASSERT_EQ(ref_store_difference(a, b), "");
    EXPECT_GT(a->uses->count, 2000);
}

}  // namespace

namespace {

// Record starts at and after the position move by n, those before and the
// excepted record's stay: every table length around the four-record blocks
// of the shift, starts on both sides of the position and every exception.
// An insertion inside the record that ends the use table moves the same
// starts whether every record is looked at or only those without entries,
// while records are added at the table's end, get entries, are freed and
// taken again, and the run index generation changes.
TEST_F(RefTest, ShiftInsideTheLastRecordMovesWhatTheFullShiftMoves) {
    RefRecordTable* t = rs()->records;
    UseTable* u = rs()->uses;
    while (u->capacity < 30000) {
        db_grow_use_table(u);
        ASSERT_FALSE(err_raised());
    }
    std::mt19937 rng(13);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto add_record = [&](int count) {
        while (t->count >= t->capacity) db_grow_ref_records(t);
        t->entries[t->count] = {REF_KIND_ASSIGNED, count, u->count};
        u->count += count;
        return t->count++;
    };
    int last = -1;
    for (int i = 0; i < 40; ++i) last = add_record(pick(3) == 0 ? 0 : 1 + pick(4));
    last = add_record(3);
    std::vector<int> owners;
    int shifts = 0, moved = 0;
    for (int step = 0; step < 3000; ++step) {
        int op = pick(12);
        if (op == 0) {
            add_record(0);
        } else if (op == 1) {
            last = add_record(1 + pick(4));
        } else if (op == 2) {
            int k = 1 + pick(3);
            t->entries[last].count += k;
            u->count += k;
        } else if (op == 3) {
            int i = 8 + pick(t->count - 8);
            if (i != last) ast_free_ref_record(i);
        } else if (op == 4) {
            // A token with a record of one kind asks for another: a free
            // record is taken, empty, at the table's end.
            int token = add(u"x");
            ASSERT_GE(ast_find_ref_record(rec(token), REF_KIND_ARRAY), 0);
            ASSERT_GE(ast_find_ref_record(rec(token), REF_KIND_INITIALIZER), 0);
            last = -1;
            for (int i = 0; i < t->count; ++i)
                if (t->entries[i].count > 0 && t->entries[i].first_use + t->entries[i].count == u->count) last = i;
            if (last < 0) last = add_record(2);
        } else if (op == 5) {
            ast_forget_run_index();
        } else {
            const RefRecord& l = t->entries[last];
            if (l.count < 2) continue;
            int pos = l.first_use + 1 + pick(l.count - 1);
            int n = 1 + pick(3);
            std::vector<RefRecord> want(t->entries, t->entries + t->count);
            for (int i = 0; i < t->count; ++i)
                if (i != last && want[i].first_use >= pos) {
                    want[i].first_use += n;
                    ++moved;
                }
            ast_shift_use_ranges_in_last(g_current_file, pos, n, last);
            ++shifts;
            for (int i = 0; i < t->count; ++i) {
                ASSERT_EQ(t->entries[i].first_use, want[i].first_use) << "step " << step << ", record " << i;
                ASSERT_EQ(t->entries[i].count, want[i].count);
            }
            t->entries[last].count += n;
            u->count += n;
        }
    }
    EXPECT_GT(shifts, 1000);
    EXPECT_GT(moved, 1000);
}

TEST_F(RefTest, UseRangeShiftMovesTheStartsFromThePositionOn) {
    RefRecordTable* t = rs()->records;
    while (t->capacity < 16) {
        db_grow_ref_records(t);
        ASSERT_FALSE(err_raised());
    }
    int saved_count = t->count;
    std::vector<RefRecord> saved(t->entries, t->entries + saved_count);
    for (int count = 0; count <= 11; ++count) {
        for (int except = -1; except <= count; ++except) {
            std::vector<RefRecord> before;
            for (int i = 0; i < count; ++i) {
                RefRecord r = {static_cast<std::int16_t>(i % 3), 7 * i + 1, (i * 37) % 23};
                t->entries[i] = r;
                before.push_back(r);
            }
            t->count = count;
            ast_shift_use_ranges(g_current_file, 11, 5, except);
            for (int i = 0; i < count; ++i) {
                int start = before[i].first_use;
                int want = i == except || start < 11 ? start : start + 5;
                ASSERT_EQ(t->entries[i].first_use, want) << count << " records, except " << except << ", #" << i;
                ASSERT_EQ(t->entries[i].count, before[i].count);
                ASSERT_EQ(t->entries[i].kind, before[i].kind);
            }
        }
    }
    t->count = saved_count;
    std::copy(saved.begin(), saved.end(), t->entries);
}

}  // namespace
