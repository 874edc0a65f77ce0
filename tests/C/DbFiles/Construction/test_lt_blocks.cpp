// Line-table blocks: reservations with holes, growth, spills, splits and the
// block limit.
#include "../db_test_fixture.h"

namespace {

class LtBlockTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        f_ = new_file(u"/src/a.c");
    }
    LtBlockTable* table() { return g_current_file->lt_blocks; }
    int lv(int line) { return g_current_file->line_index->lines[line]; }

    // Every statement line's first entry is a start whose value and entities
    // still say which line wrote them.
    void expect_intact(int lines, int entities) {
        for (int l = 0; l < lines; ++l) {
            SCOPED_TRACE(l);
            LtBlock* b = lt_find_block_of_line(l);
            ASSERT_NE(b, nullptr);
            ASSERT_GT(lv(l), 0);
            const LtEntry& s = b->entries[lv(l)];
            EXPECT_EQ(s.flags & LTF_START, LTF_START);
            EXPECT_EQ(s.value, 1 + entities);
            EXPECT_EQ(b->entries[lv(l) + 1].value, l * 1000 + 1);
            EXPECT_EQ(b->entries[lv(l) + entities].value, l * 1000 + entities);
        }
    }
};

TEST_F(LtBlockTest, FirstReservationOfANewFileGoesToEntryOne) {
    LtSlot s = lt_test_write_statement(0, LT_DECL, 2);
    ASSERT_NE(s.entry, nullptr);
    EXPECT_EQ(s.block, 0);
    EXPECT_EQ(s.index, 1);
    for (int l = 1; l < 50; ++l) lt_test_write_statement(l, LT_DECL, 3);
    EXPECT_EQ(table()->count, 1);
    EXPECT_EQ(table()->blocks[0].used, 1 + 3 + 49 * 4);
    expect_intact(1, 2);
}

TEST_F(LtBlockTest, InsertionInsideTheBlockMovesLaterLines) {
    for (int l = 0; l < 5; ++l)
        if (l != 2) lt_test_write_statement(l, LT_DECL, 2);
    int before3 = lv(3);
    lt_test_write_statement(2, LT_DECL, 2);
    EXPECT_EQ(lv(2), before3);
    EXPECT_EQ(lv(3), before3 + 3);
    expect_intact(5, 2);
    // Beyond the recorded line count the room goes to the end of the used part.
    int used = table()->blocks[0].used;
    LtSlot s = lt_reserve_entries(20, 20, 2, 1);
    EXPECT_EQ(s.index, used);
}

TEST_F(LtBlockTest, ContinuationLineAtTheEndAttachesToItsOwner) {
    lt_test_write_statement(0, LT_DECL, 1);
    lt_test_write_statement(1, LT_DECL, 1, 0, 3);  // lines 2 and 3 continue line 1
    ASSERT_EQ(lv(3), LT_CONT_ENTITY);
    int end_of_1 = lv(1) + 2;
    LtSlot s = lt_reserve_entries(3, 3, 1, 1);
    EXPECT_EQ(s.index, end_of_1);
}

// Holes left where line 1's statement was: the next reservation at line 0
// reuses them when they are long enough.
TEST_F(LtBlockTest, HolesAreReusedWholeOrInPart) {
    struct Case {
        int hole;
        int request;
        bool reused;
        int remainder;
    };
    for (Case c : {Case{4, 4, true, 0}, Case{6, 4, true, 2}, Case{3, 4, false, 0}}) {
        SCOPED_TRACE(c.hole);
        TearDown();
        SetUp();
        lt_test_write_statement(0, LT_DECL, 1);
        lt_test_write_statement(1, LT_DECL, c.hole - 1);
        lt_test_write_statement(2, LT_DECL, 1);
        int hole_at = lv(1);
        int used = table()->blocks[0].used;
        add_hole_out_entries(0, hole_at, 0, hole_at + c.hole - 1);
        g_current_file->line_index->lines[1] = 0;
        EXPECT_EQ(table()->blocks[0].entries[hole_at].kind, LINE_TKN_HOLE);
        EXPECT_EQ(table()->blocks[0].entries[hole_at].value, c.hole);
        LtSlot s = lt_reserve_entries(0, 0, c.request, 1);
        ASSERT_NE(s.entry, nullptr);
        EXPECT_EQ(s.index, hole_at);
        if (c.reused) {
            EXPECT_EQ(table()->blocks[0].used, used);
            if (c.remainder > 0) {
                const LtEntry& rest = table()->blocks[0].entries[hole_at + c.request];
                EXPECT_EQ(rest.kind, LINE_TKN_HOLE);
                EXPECT_EQ(rest.value, c.remainder);
            }
        } else {
            EXPECT_EQ(table()->blocks[0].used, used + c.request);
            EXPECT_EQ(table()->blocks[0].entries[hole_at + c.request].kind, LINE_TKN_HOLE);
        }
        EXPECT_EQ(table()->blocks[0].entries[lv(2)].value, 2);  // line 2 still found
    }
}

TEST_F(LtBlockTest, AdjacentHolesAreUsedAsOne) {
    lt_test_write_statement(0, LT_DECL, 1);
    lt_test_write_statement(1, LT_DECL, 1);
    lt_test_write_statement(2, LT_DECL, 2);
    lt_test_write_statement(3, LT_DECL, 1);
    int at = lv(1);
    // Two separate hole runs of 2 and 3 entries, side by side.
    LtBlock& b = table()->blocks[0];
    b.entries[at] = {LINE_TKN_HOLE, 0, 2};
    b.entries[at + 1] = {LINE_TKN_HOLE, 0, 0};
    b.entries[at + 2] = {LINE_TKN_HOLE, 0, 3};
    b.entries[at + 3] = {LINE_TKN_HOLE, 0, 0};
    b.entries[at + 4] = {LINE_TKN_HOLE, 0, 0};
    g_current_file->line_index->lines[1] = 0;
    g_current_file->line_index->lines[2] = 0;
    int used = b.used;
    LtSlot s = lt_reserve_entries(0, 0, 5, 1);
    EXPECT_EQ(s.index, at);
    EXPECT_EQ(table()->blocks[0].used, used);
    expect_intact(1, 1);
}

TEST_F(LtBlockTest, HoleReachingTheEndIsCutOff) {
    lt_test_write_statement(0, LT_DECL, 1);
    lt_test_write_statement(1, LT_DECL, 3);
    int at = lv(1);
    add_hole_out_entries(0, at, 0, at + 3);
    EXPECT_EQ(table()->blocks[0].used, at);
}

// Growth of one block past 16000 entries spills into a new block; every
// statement stays reachable and unchanged.
TEST_F(LtBlockTest, FullBlockSpillsIntoANewBlock) {
    const int kLines = 300;
    const int kEntities = 59;
    for (int l = 0; l < kLines; ++l) ASSERT_NE(lt_test_write_statement(l, LT_DECL, kEntities).entry, nullptr);
    ASSERT_FALSE(err_raised());
    EXPECT_GE(table()->count, 2);
    for (int i = 1; i < table()->count; ++i)
        EXPECT_EQ(table()->blocks[i].first_line, table()->blocks[i - 1].last_line + 1);
    expect_intact(kLines, kEntities);
    EXPECT_EQ(lt_test_walk_all().size(), static_cast<size_t>(kLines));
    // A statement inserted in the first block after the spill keeps the order.
    g_current_file->line_index->lines[3] = 0;
    add_hole_out_entries(0, lv(2) + 1 + kEntities, 0, lv(4) - 1);
    ASSERT_NE(lt_test_write_statement(3, LT_EXPR_STMT, 200).entry, nullptr);
    ASSERT_FALSE(err_raised());
    std::vector<WalkStep> steps = lt_test_walk_all();
    ASSERT_EQ(steps.size(), static_cast<size_t>(kLines));
    EXPECT_EQ(steps[3], (WalkStep{3, 1, LT_EXPR_STMT}));
    EXPECT_EQ(steps[4], (WalkStep{4, 1, LT_DECL}));
}

// Growth by small steps: each step's capacity is the one asked for (the spill
// decisions read it), the block keeps its entries and every new entry reads
// zero, whether the step needed a new allocation or not.
TEST_F(LtBlockTest, GrowthStepsKeepEntriesAndClearTheNewOnes) {
    LtBlock& b = table()->blocks[0];
    int cap = b.capacity;
    for (int i = 1; i <= cap; ++i) b.entries[i] = {LT_OBJ, 0, i};
    for (int step : {1, 7, 300, 2, 5000, 1, 9000}) {
        SCOPED_TRACE(step);
        int to = cap + step;
        ASSERT_EQ(lt_grow_block(0, to), 1);
        EXPECT_EQ(b.capacity, to);
        for (int i = 1; i <= cap; ++i) ASSERT_EQ(b.entries[i].value, i);
        for (int i = cap + 1; i <= to; ++i) {
            ASSERT_EQ(b.entries[i].value, 0);
            ASSERT_EQ(b.entries[i].kind, 0);
            ASSERT_EQ(b.entries[i].flags, 0u);
        }
        for (int i = cap + 1; i <= to; ++i) b.entries[i] = {LT_OBJ, 0, i};
        cap = to;
    }
    // Asking for less is no change.
    ASSERT_EQ(lt_grow_block(0, 10), 1);
    EXPECT_EQ(b.capacity, cap);
}

// A reservation in a full block whose tail is long is split at entry 8000.
TEST_F(LtBlockTest, LongTailIsSplitAtEntry8000) {
    // Lines 0..157 but 5 hold statements of 100 entries, one after the other.
    LtBlock& b = table()->blocks[0];
    ASSERT_EQ(lt_grow_block(0, 15750), 1);
    int at = 1;
    for (int l = 0; l <= 157; ++l) {
        if (l == 5) continue;
        b.entries[at] = {LT_DECL, LTF_START, 100};
        for (int i = 1; i < 100; ++i) b.entries[at + i] = {LT_OBJ, 0, l * 1000 + i};
        g_current_file->line_index->lines[l] = at;
        at += 100;
    }
    b.used = at;
    b.last_line = 157;
    g_current_file->line_index->line_count = 157;
    ASSERT_EQ(b.used, 15701);
    LtSlot s = lt_test_write_statement(5, LT_DECL, 99);
    ASSERT_NE(s.entry, nullptr);
    ASSERT_FALSE(err_raised());
    ASSERT_EQ(table()->count, 2);
    EXPECT_EQ(s.block, 0);
    EXPECT_EQ(s.index, 501);
    EXPECT_EQ(table()->blocks[1].first_line, 81);
    EXPECT_EQ(table()->blocks[0].last_line, 80);
    EXPECT_EQ(lv(81), 1);
    expect_intact(158, 99);
    EXPECT_EQ(lt_test_walk_all().size(), 158u);
}

// The 101st block: error 10022 and nothing written.
TEST_F(LtBlockTest, HundredBlocksIsTheLimit) {
    LtBlockTable* t = table();
    // Blocks 0..98 hold one line each, block 99 lines 99..: fill them by hand.
    t->blocks[0].last_line = 0;
    for (int i = 1; i < 100; ++i) {
        ASSERT_EQ(lt_insert_block(i - 1, 4), i);
        t->blocks[i].first_line = i;
        t->blocks[i].last_line = i;
    }
    ASSERT_EQ(t->count, 100);
    EXPECT_EQ(lt_insert_block(99, 10), -1);
    EXPECT_EQ(top_error(), LT_ERR_TOO_MANY_BLOCKS);
    EXPECT_EQ(g_error_in_id, 550);
    EXPECT_EQ(t->count, 100);
    err_reset();

    // A reservation that needs a new block reports the same. Block 99 holds
    // line 99 (7800 entries) and line 100 (7850 entries) and is full.
    LtBlock& last = t->blocks[99];
    last.last_line = 100;
    ASSERT_EQ(lt_grow_block(99, 15750), 1);
    last.entries[1] = {LT_DECL, LTF_START, 7800};
    last.entries[7801] = {LT_DECL, LTF_START, 7850};
    last.used = 1 + 7800 + 7850;
    g_current_file->line_index->lines[99] = 1;
    g_current_file->line_index->lines[100] = 7801;
    g_current_file->line_index->line_count = 100;
    int used = last.used;
    LtSlot s = lt_reserve_entries(100, 100, 100, 1);
    EXPECT_EQ(s.entry, nullptr);
    EXPECT_EQ(top_error(), LT_ERR_TOO_MANY_BLOCKS);
    EXPECT_EQ(t->count, 100);
    EXPECT_EQ(t->blocks[99].used, used);
    EXPECT_EQ(lv(100), 7801);
}

TEST_F(LtBlockTest, SameReservationWithRoomForABlockMovesTheLineOut) {
    LtBlockTable* t = table();
    LtBlock& b = t->blocks[0];
    ASSERT_EQ(lt_grow_block(0, 15750), 1);
    b.last_line = 1;
    b.entries[1] = {LT_DECL, LTF_START, 7800};
    b.entries[7801] = {LT_DECL, LTF_START, 7850};
    b.used = 1 + 7800 + 7850;
    g_current_file->line_index->lines[0] = 1;
    g_current_file->line_index->lines[1] = 7801;
    g_current_file->line_index->line_count = 1;
    LtSlot s = lt_reserve_entries(1, 1, 100, 1);
    ASSERT_NE(s.entry, nullptr);
    EXPECT_EQ(t->count, 2);
    EXPECT_EQ(s.block, 1);
    EXPECT_EQ(s.index, 7851);
    EXPECT_EQ(t->blocks[0].last_line, 0);
    EXPECT_EQ(t->blocks[1].first_line, 1);
    EXPECT_EQ(lv(1), 1);
    EXPECT_EQ(t->blocks[1].entries[1].value, 7850);
}

TEST_F(LtBlockTest, BrokenChainIsReported) {
    lt_test_write_statement(0, LT_DECL, 2);
    // A statement start claiming more entries than the block holds.
    table()->blocks[0].entries[1].value = 500;
    LtSlot s = lt_reserve_entries(0, 0, 1, 1);
    EXPECT_EQ(s.entry, nullptr);
    EXPECT_EQ(top_error(), LT_ERR_BROKEN_CHAIN);
    EXPECT_EQ(g_error_in_id, 551);
}

TEST_F(LtBlockTest, TrimRangeToLinesWithEntries) {
    lt_test_write_statement(2, LT_DECL, 1, 0, 3);
    lt_test_write_statement(6, LT_DECL, 1);
    g_current_file->line_index->lines[4] = LPA_COMMENT_LINE;
    g_current_file->line_index->lines[5] = LT_AE_START;
    lt_test_set_line_count(8);
    int first = 3, last = 8, fb = -1, lb = -1;
    EXPECT_EQ(lt_trim_range_to_blocks(&first, &last, &fb, &lb), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 6);
    EXPECT_EQ(fb, 0);
    first = 4;
    last = 5;
    EXPECT_EQ(lt_trim_range_to_blocks(&first, &last, &fb, &lb), 0);
    EXPECT_EQ(first, 4);
}

// An insertion moves the values of every later line with entries by the
// room taken; blank, comment and continuation lines keep theirs.
TEST_F(LtBlockTest, InsertionMovesOnlyTheValuesOfLinesWithEntries) {
    const int kLines = 45;
    for (int l = 0; l < kLines; ++l)
        if (l != 1 && l % 5 != 3) lt_test_write_statement(l, LT_DECL, 2, 0, l % 7 == 4 ? l + 1 : l);
    for (int l = 0; l < kLines; ++l)
        if (l % 5 == 3 && lv(l) == 0) g_current_file->line_index->lines[l] = (l % 2) ? LPA_COMMENT_LINE : LT_AE_START;
    std::vector<int> before(kLines + 1);
    for (int l = 0; l <= kLines; ++l) before[l] = lv(l);
    std::uint32_t serial = g_line_marker_serial;
    lt_test_write_statement(1, LT_DECL, 4);
    ASSERT_FALSE(err_raised());
    for (int l = 2; l <= kLines; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(lv(l), before[l] > 0 ? before[l] + 5 : before[l]);
    }
    EXPECT_EQ(g_line_marker_serial, serial);  // no passed-over line changed
    LtBlock* b = lt_find_block_of_line(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entries[lv(1)].value, 5);
    EXPECT_EQ(b->entries[lv(1) + 1].value, 1001);
    EXPECT_EQ(b->entries[lv(2)].value, 3);
    EXPECT_EQ(b->entries[lv(2) + 1].value, 2001);
}

// The line of an entry: the first line of the block whose value reaches the
// entry (at least 1), else the last line with entries, else the line before
// the block. Compared with that plain reading over blocks of every length
// around the sixteen-line steps of the scan, with unordered values, marker
// lines and a block reaching past the line count.
TEST_F(LtBlockTest, LineAtEntryFindsTheFirstLineReachingTheEntry) {
    LineIndex* li = g_current_file->line_index;
    while (li->capacity < 200) db_grow_line_index(li);
    const int kMarkers[] = {LPA_BLANK_LINE, LT_CONT_ENTITY, LPA_COMMENT_LINE, LT_AE_START, LT_AE_CONT_ENTITY};
    auto reference = [&](const LtBlock& b, int entry) {
        int lo = std::max(b.first_line, 0);
        int hi = std::min({b.last_line, li->line_count, li->capacity});
        for (int l = lo; l <= hi; ++l)
            if (li->lines[l] >= std::max(entry, 1)) return l;
        for (int l = hi; l >= lo; --l)
            if (li->lines[l] > 0) return l;
        return b.first_line - 1;
    };
    LtBlock& b = table()->blocks[0];
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int first : {0, 3, 17}) {
        for (int length = 1; length <= 40; ++length) {
            SCOPED_TRACE(testing::Message() << "first " << first << " length " << length);
            b.first_line = first;
            b.last_line = first + length - 1;
            li->line_count = (length % 5 == 0) ? first + length / 2 : first + length + 3;
            for (int l = 0; l < 100; ++l) {
                int r = static_cast<int>(next() % 8);
                li->lines[l] = (r < 3) ? kMarkers[next() % 5] : static_cast<int>(next() % 300) + 1;
            }
            for (int entry : {-3, 0, 1, 2, 50, 150, 299, 300, 301, 1000})
                EXPECT_EQ(lt_line_at_entry(0, entry), reference(b, entry)) << "entry " << entry;
            // Only markers: the line before the block.
            for (int l = first; l < first + length; ++l) li->lines[l] = kMarkers[l % 5];
            EXPECT_EQ(lt_line_at_entry(0, 5), reference(b, 5));
        }
    }
}

// The block of a line, while the ranges are in order, is found by bisection:
// it is the first block holding the line that the plain walk finds, after
// spills, splits, new blocks, absorbed blocks and removed blocks, for lines
// inside, between and past the blocks.
TEST_F(LtBlockTest, BlockOfALineIsTheFirstHoldingItThroughEveryChange) {
    LtBlockTable* t = table();
    auto expect_same = [&](const char* step) {
        SCOPED_TRACE(step);
        int last = t->blocks[t->count - 1].last_line;
        for (int l = -2; l <= last + 3; ++l) {
            int scan = lt_first_block_holding_scan(l);
            if (scan >= 0) {
                EXPECT_EQ(lt_block_index(lt_find_block_of_line(l)), scan) << "line " << l;
            }
        }
    };
    const int kEntities = 59;
    for (int l = 0; l < 300; ++l) ASSERT_NE(lt_test_write_statement(l, LT_DECL, kEntities).entry, nullptr);
    ASSERT_GE(t->count, 2);
    EXPECT_TRUE(lt_block_ranges_in_order());
    expect_same("spilled");
    // A long statement in the middle splits its block.
    g_current_file->line_index->lines[3] = 0;
    add_hole_out_entries(0, lv(2) + 1 + kEntities, 0, lv(4) - 1);
    ASSERT_NE(lt_test_write_statement(3, LT_EXPR_STMT, 9000).entry, nullptr);
    ASSERT_FALSE(err_raised());
    EXPECT_TRUE(lt_block_ranges_in_order());
    expect_same("split");
    // A block reaching over the next ones absorbs them or trims the one it
    // reaches into.
    int count = t->count;
    ASSERT_GE(count, 3);
    int reach = t->blocks[1].last_line + 2;
    ASSERT_EQ(lt_absorb_blocks_within(0, reach), 1);
    EXPECT_LT(t->count, count);
    EXPECT_EQ(t->blocks[1].first_line, reach + 1);
    EXPECT_TRUE(lt_block_ranges_in_order());
    expect_same("absorbed");
    // Lines past every block: none holds them.
    int past = t->blocks[t->count - 1].last_line + 1;
    EXPECT_EQ(lt_first_block_holding_scan(past), -1);
    // A new empty block (line 0 to 0) after the first: out of order, every
    // block is walked and the first holding line 0 stays block 0.
    ASSERT_EQ(lt_insert_block(0, 10), 1);
    EXPECT_FALSE(lt_block_ranges_in_order());
    EXPECT_EQ(lt_block_index(lt_find_block_of_line(0)), 0);
    expect_same("empty block");
    // Merging the holes of an emptied block removes it: in order again.
    add_merge_holes(1, 0, 1, 1);
    EXPECT_TRUE(lt_block_ranges_in_order());
    expect_same("removed");
}

// A line that no block holds: the block of the entity before it, found by
// the walk back over marker lines, or without the walk when the answer is
// the last block. Compared with the walk itself for every line up to past
// the line count, with marker runs, continuation lines, lines without
// entries and lines of earlier blocks before the line.
TEST_F(LtBlockTest, BlockOfALineNoBlockHoldsFollowsTheEntityBeforeIt) {
    LtBlockTable* t = table();
    LineIndex* li = g_current_file->line_index;
    auto walked = [&](int line) -> LtBlock* {
        int hit = lt_first_block_holding_scan(line);
        if (hit >= 0) return &t->blocks[hit];
        LtCursor c = g_empty_lt_cursor;
        c.line = line;
        lt_cursor_prev_entity(&c);
        if (c.kind == SE_BOF) {
            LtBlock* lastb = &t->blocks[t->count - 1];
            return (line >= lastb->last_line) ? lastb : &t->blocks[0];
        }
        hit = lt_first_block_holding_scan(c.line);
        return hit >= 0 ? &t->blocks[hit] : nullptr;
    };
    auto expect_same = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int l = 0; l <= li->line_count + 10; ++l) EXPECT_EQ(lt_find_block_of_line(l), walked(l)) << "line " << l;
    };
    const int kMarkers[] = {LPA_BLANK_LINE, LPA_COMMENT_LINE, LT_AE_START, LT_AE_CONT_ENTITY};
    for (int l = 0; l < 300; ++l) ASSERT_NE(lt_test_write_statement(l, LT_DECL, 59).entry, nullptr);
    ASSERT_GE(t->count, 2);
    ASSERT_TRUE(lt_block_ranges_in_order());
    expect_same("statements only");
    // Lines past the last block: markers, a continuation run, a line without
    // entries, then markers again, longer than the walk's run is told.
    while (li->capacity < 500) db_grow_line_index(li);
    int end = t->blocks[t->count - 1].last_line;
    for (int l = end + 1; l <= end + 120; ++l) li->lines[l] = kMarkers[l % 4];
    li->lines[end + 10] = 0;
    li->lines[end + 11] = LT_CONT_ENTITY;
    li->lines[end + 12] = LT_CONT_ENTITY;
    li->line_count = end + 120;
    expect_same("past the last block");
    // A statement on the last line with entries before the line count.
    ASSERT_NE(lt_test_write_statement(end + 60, LT_DECL, 3).entry, nullptr);
    expect_same("a statement among the markers");
    // A new empty last block (line 0 to 0): out of order, the walk decides.
    int count = t->count;
    ASSERT_EQ(lt_insert_block(count - 1, 10), count);
    EXPECT_FALSE(lt_block_ranges_in_order());
    expect_same("blocks out of order");
}

}  // namespace

// The walks along one line's statement chain resume where the previous walk
// stood; every change of the entries before that point (holes, insertions
// before the line, a reused hole, growth past the spill size) makes them
// walk from the start again. Checking repeats each resumed walk from the
// start and counts the differences.
TEST_F(LtBlockTest, ChainWalksOfALongLineFollowEveryChange) {
    lt_chain_set_checking(true);
    const int kEntities = 3;
    auto write_on_line = [&](int line, int n) {
        for (int k = 0; k < n; ++k) {
            LtSlot s = lt_test_write_statement(line, LT_DECL, kEntities, LTF_MORE_ON_LINE);
            ASSERT_NE(s.entry, nullptr);
        }
    };
    auto expect_walks_end_at_used = [&](int line) {
        LtBlock* b = lt_find_block_of_line(line);
        ASSERT_NE(b, nullptr);
        int bi = lt_block_index(b);
        EXPECT_EQ(lt_line_entries_end(bi, line), b->used);
        EXPECT_EQ(lt_statement_end_index(line, b), b->used);
        int count = 0;
        EXPECT_NE(lt_last_entity_of_statement(line, b, &count), nullptr);
        EXPECT_EQ(lt_statement_entity_count(line), count);
    };
    ASSERT_NE(lt_test_write_statement(0, LT_DECL, kEntities).entry, nullptr);
    write_on_line(1, 400);
    ASSERT_FALSE(err_raised());
    expect_walks_end_at_used(1);
    LtBlock* b = &table()->blocks[0];
    int first = lv(1);
    // A statement in the middle of the chain becomes a hole: the walks pass
    // it one entry at a time (lt_line_entries_end) or by its length.
    int mid = first + 200 * (1 + kEntities);
    add_hole_out_entries(0, mid, 0, mid + kEntities);
    write_on_line(1, 5);
    expect_walks_end_at_used(1);
    // The last ten statements become a hole that is cut off: the chain ends
    // before the points the walks stood at.
    b = &table()->blocks[0];
    int tail = b->used - 10 * (1 + kEntities);
    add_hole_out_entries(0, tail, 0, b->used - 1);
    EXPECT_EQ(b->used, tail);
    expect_walks_end_at_used(1);
    write_on_line(1, 5);
    expect_walks_end_at_used(1);
    // A statement inserted on the line before moves the whole chain.
    ASSERT_NE(lt_test_write_statement(0, LT_DECL, 7, LTF_MORE_ON_LINE).entry, nullptr);
    EXPECT_NE(lv(1), first);
    expect_walks_end_at_used(1);
    // The line grows past the spill size: the block grows with it.
    write_on_line(1, 4200);
    ASSERT_FALSE(err_raised());
    expect_walks_end_at_used(1);
    ASSERT_NE(lt_test_write_statement(2, LT_DECL, kEntities).entry, nullptr);
    ASSERT_FALSE(err_raised());
    // The cursor steps through the line entity by entity.
    std::vector<WalkStep> steps = lt_test_walk_all();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), (WalkStep{2, 1, LT_DECL}));
    EXPECT_EQ(steps[steps.size() - 2].line, 1);
    EXPECT_EQ(steps[steps.size() - 2].ordinal, lt_statement_entity_count(1));
    EXPECT_GT(lt_chain_checked_walks(), 1000);
    EXPECT_EQ(lt_chain_check_failures(), 0);
    lt_chain_set_checking(false);
}
