// Object lists: insertion order, renumbering, removal, include pairs and
// scope collection.
#include <algorithm>
#include <string>

#include "../db_test_fixture.h"
#include "nsrch_name_search.h"
#include "obj_lists.h"
#include "olx_line_index.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

namespace {

// A small seeded sequence: next(n) gives a number below n.
struct Lcg {
    std::uint32_t seed;
    int operator()(int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    }
};


class ObjTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        f_ = new_file(u"/src/a.c");
    }
    int add_list(int first, int last, int kind = LocalObjLst) {
        StatementExtent e = {kind, 0, first, first + 1, last, 0, 0};
        return obj_insert_list(&e);
    }
    int add_token(int list, int line) {
        TokenRecord t = test_token(u"t");
        TokenBlock* b = g_current_file->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, list, b->count, line), 0);
        return b->tokens[b->count - 1].number;
    }
    int list_of(int number) { return g_current_file->token_index->entries[number].list; }
};

TEST_F(ObjTest, ListsKeepLineOrderAndIncludePairsGoFirstOnTheirLine) {
    ASSERT_EQ(add_list(1, 2), 13);
    ASSERT_EQ(add_list(1, 2), 14);
    int a = add_list(10, 20);
    int b = add_list(10, 30);
    int early = add_list(5, 6);
    EXPECT_EQ(early, 15);
    FileRecord& f = *g_current_file;
    EXPECT_EQ(f.object_lists[16].last_line, 20);  // the two lists of line 10 in insertion order
    EXPECT_EQ(f.object_lists[17].last_line, 30);
    (void)a;
    (void)b;

    FileRecord* header = nullptr;
    int self = db_current_file_index();
    fl_get_file_record(&header, u"/src/h.h", u"h.h");
    int h = db_file_index(header);
    db_set_current_file_index(self);
    db_services().format.statement_line = [](FileRecord*) { return 10; };
    int inc = obj_add_include_lists(&g_file_records[h], 14);
    ASSERT_EQ(inc, 16);
    const ObjectList& il = g_current_file->object_lists[16];
    EXPECT_EQ(il.kind, IncldFlDbLst);
    EXPECT_EQ(il.file_index, h);
    EXPECT_NE(il.flags & OLF_ANGLE_INCLUDE, 0u);
    EXPECT_EQ(il.first_line, 10);
    EXPECT_EQ(g_current_file->object_lists[17].kind, DummyObjLst);
    EXPECT_EQ(g_current_file->object_lists[18].last_line, 20);
    EXPECT_EQ(g_current_file->object_lists[19].last_line, 30);
}

TEST_F(ObjTest, OpeningASlotRenumbersOnlyTheListsBehindIt) {
    std::vector<int> numbers(40, 0);
    for (int i = 0; i < 27; ++i) ASSERT_EQ(add_list(100 + i, 200), 13 + i);
    ASSERT_EQ(g_current_file->list_count, 40);
    for (int l = 0; l < 40; ++l)
        if (l != OL_IMPLICIT_INCLUDE) numbers[l] = add_token(l, 100 + l);
    g_current_list_index = 20;
    ASSERT_EQ(obj_open_list_slot(15), 1);
    for (int l = 0; l < 40; ++l) {
        if (l == OL_IMPLICIT_INCLUDE) continue;
        SCOPED_TRACE(l);
        EXPECT_EQ(list_of(numbers[l]), l < 15 ? l : l + 1);
        EXPECT_NE(tkn_get_record(g_current_file, numbers[l]), nullptr);
    }
    EXPECT_EQ(g_current_list_index, 21);
    EXPECT_EQ(g_current_file->object_lists[15].kind, 0);
}

TEST_F(ObjTest, RemovingAListFreesExactlyItsNumbers) {
    int l1 = add_list(10, 20);
    int l2 = add_list(30, 40);
    int a = add_token(l1, 11);
    int b = add_token(l1, 12);
    int c = add_token(l2, 31);
    int keep = add_token(0, 1);
    obj_remove_list(l1);
    EXPECT_EQ(tkn_get_record(g_current_file, a), nullptr);
    EXPECT_EQ(tkn_get_record(g_current_file, b), nullptr);
    EXPECT_EQ(list_of(c), l1);
    EXPECT_NE(tkn_get_record(g_current_file, c), nullptr);
    EXPECT_EQ(list_of(keep), 0);
    // The freed numbers come back oldest first.
    EXPECT_EQ(add_token(0, 2), a);
    EXPECT_EQ(add_token(0, 3), b);
}

TEST_F(ObjTest, CoverageAndScopeCollection) {
    int outer = add_list(10, 50);
    int inner = add_list(20, 30);
    ObjectList& in = g_current_file->object_lists[inner];
    in.start_ordinal = 2;
    in.end_ordinal = 1;
    EXPECT_EQ(obj_list_covers_position(&in, 20, 1), 0);  // before its start ordinal
    EXPECT_EQ(obj_list_covers_position(&in, 20, 2), 1);
    EXPECT_EQ(obj_list_covers_position(&in, 25, 9), 1);
    EXPECT_EQ(obj_list_covers_position(&in, 30, 1), 1);
    EXPECT_EQ(obj_list_covers_position(&in, 30, 2), 0);  // after its end ordinal
    EXPECT_EQ(obj_list_covers_position(&in, 31, 0), 0);

    // Lists 0..10 are never collected; list 11 and 12 span nothing here.
    g_current_file->object_lists[11].last_line = 100;
    std::vector<std::int32_t> result(OBJ_COLLECT_MAX);
    std::int32_t count = 0;
    obj_collect_lists_in_range(g_current_file, 1, 25, result.data(), &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(result[0], inner);
    EXPECT_EQ(result[1], outer);
    EXPECT_EQ(result[2], 11);
    EXPECT_NE(g_current_file->object_lists[inner].flags & OLF_COLLECTED, 0u);
    g_current_file->object_lists[outer].flags |= OLF_NOT_COLLECTED;
    obj_collect_lists_in_range(g_current_file, 1, 25, result.data(), &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(g_current_file->object_lists[outer].flags & OLF_COLLECTED, 0u);
}

// The scope collection keeps beside the list array which lists may be scopes
// and which may carry a mark: through insertions, removals and the other
// collections (which mark lists of their own) its answers and marks stay
// those of a walk over every list.
TEST_F(ObjTest, ScopeCollectionFollowsInsertionsRemovalsAndOtherCollections) {
    NsrchHooks saved = nsrch_hooks();
    nsrch_hooks() = NsrchHooks{};
    FileRecord* f = g_current_file;
    Lcg next{12345};
    static EnclosingListSet set;
    std::vector<std::int32_t> result(OBJ_COLLECT_MAX);
    const int kinds[] = {LocalObjLst, PRPObjLst, FunLclLst, PRPObjLst};
    int checked = 0;
    for (int step = 0; step < 800; ++step) {
        int op = next(6);
        int line = next(60);
        if (op <= 1) {
            int first = next(60);
            int li = add_list(first, first + next(20), kinds[next(4)]);
            ASSERT_GE(li, 0);
            if (next(5) == 0) f->object_lists[li].flags |= OLF_NOT_COLLECTED;
        } else if (op == 2 && f->list_count > 15) {
            obj_remove_list(15 + next(f->list_count - 15));
        } else if (op == 3) {
            tkn_collect_cond_entities(f, line, &set);
        } else if (op == 4) {
            std::int32_t count = 0;
            obj_collect_lists_in_range(f, 1, line, result.data(), &count);
        } else {
            int ordinal = next(3);
            tkn_collect_enclosing_entities(f, ordinal, line, &set);
            std::vector<int> expected;
            for (int i = f->list_count - 1; i >= 11; --i) {
                const ObjectList& l = f->object_lists[i];
                if ((l.flags & (OLF_NOT_COLLECTED | OLF_IMPLICIT)) != 0 || l.kind == PRPObjLst) continue;
                if (nsrch_list_covers(&l, line, ordinal) != 0) expected.push_back(i);
            }
            expected.push_back(12);
            ASSERT_EQ(std::vector<int>(set.lists, set.lists + set.count), expected) << "step " << step;
            for (int i = 11; i < f->list_count; ++i) {
                bool marked = (f->object_lists[i].flags & OLF_COLLECTED) != 0;
                bool taken = std::find(expected.begin(), expected.end(), i) != expected.end();
                ASSERT_EQ(marked, taken) << "step " << step << ", list " << i;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
    EXPECT_GT(f->list_count, 40);
    nsrch_hooks() = saved;
}

// The collection of the lists covering a line looks only at the lists whose
// span holds it: through insertions, removals, span changes and the other
// collections, its answer (latest first, at most OBJ_COLLECT_MAX) and the
// marks it leaves stay those of a walk over every list.
namespace {

struct WalkResult {
    std::vector<std::int32_t> taken;
    std::vector<std::uint32_t> flags;
};

WalkResult full_walk(const FileRecord* f, int ordinal, int line) {
    WalkResult r;
    for (int i = 0; i < f->list_count; ++i) r.flags.push_back(f->object_lists[i].flags);
    for (int i = f->list_count - 1; i >= 11 && static_cast<int>(r.taken.size()) < OBJ_COLLECT_MAX; --i) {
        const ObjectList& l = f->object_lists[i];
        bool take = (l.flags & OLF_NOT_COLLECTED) == 0 && obj_list_covers_position(&l, line, ordinal) != 0;
        if (take) r.taken.push_back(i);
        r.flags[i] = take ? (l.flags | OLF_COLLECTED) : (l.flags & ~OLF_COLLECTED);
    }
    return r;
}

void expect_same_as_walk(FileRecord* f, int ordinal, int line, const std::string& where) {
    // The lists a typedef search acts on: includes from their line on, the
    // others while their span holds the line.
    std::vector<std::int32_t> reach;
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        if (l.first_line <= line && (l.kind == IncldFlDbLst || l.last_line >= line)) reach.push_back(i);
    }
    const std::vector<std::int32_t>* got = olx_lists_in_reach(f, line);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(*got, reach) << where;
    WalkResult want = full_walk(f, ordinal, line);
    static std::vector<std::int32_t> result(OBJ_COLLECT_MAX + 1);
    std::int32_t count = 0;
    obj_collect_lists_in_range(f, ordinal, line, result.data(), &count);
    ASSERT_EQ(std::vector<std::int32_t>(result.begin(), result.begin() + count), want.taken) << where;
    for (int i = 0; i < f->list_count; ++i) ASSERT_EQ(f->object_lists[i].flags, want.flags[i]) << where << ", list " << i;
}

// A statement on lines [first, last]: the lists taken at its first line are
// those of the walk, and of them (from 13 up) the ones whose last line lies
// within the statement, and the open-ended ones whose last line is at or
// before `last`, move to last + 1 with the statement's ordinal.
void expect_statement_moves(FileRecord* f, int ordinal, int first, int last, const std::string& where) {
    WalkResult want = full_walk(f, ordinal, first);
    std::vector<std::int32_t> lasts, ends, want_moved;
    for (int i = 0; i < f->list_count; ++i) {
        lasts.push_back(f->object_lists[i].last_line);
        ends.push_back(f->object_lists[i].end_ordinal);
    }
    for (std::int32_t i : want.taken) {
        const ObjectList& l = f->object_lists[i];
        bool open_ended = l.kind == GloblObjLst || l.kind == PRPObjLst ||
                          ((l.kind == IncldFlDbLst || l.kind == DummyObjLst) && (l.flags & 0x10) != 0);
        if (i < 13 || l.last_line > last || (l.last_line < first && !open_ended)) continue;
        lasts[i] = last + 1;
        ends[i] = ordinal;
        want_moved.push_back(i);
    }
    static std::vector<std::int32_t> result(OBJ_COLLECT_MAX + 1), moved(OBJ_COLLECT_MAX + 1);
    std::int32_t count = 0;
    int moved_count = 0;
    obj_collect_and_move_lists(f, ordinal, first, last, result.data(), &count, moved.data(), &moved_count);
    olx_lists_grown_to(f, moved.data(), moved_count, last + 1);
    ASSERT_EQ(std::vector<std::int32_t>(result.begin(), result.begin() + count), want.taken) << where;
    ASSERT_EQ(std::vector<std::int32_t>(moved.begin(), moved.begin() + moved_count), want_moved) << where;
    for (int i = 0; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        ASSERT_EQ(l.flags, want.flags[i]) << where << ", list " << i;
        ASSERT_EQ(l.last_line, lasts[i]) << where << ", list " << i;
        ASSERT_EQ(l.end_ordinal, ends[i]) << where << ", list " << i;
    }
}

}  // namespace

TEST_F(ObjTest, LineCollectionMatchesTheFullWalkThroughEveryChange) {
    NsrchHooks saved = nsrch_hooks();
    nsrch_hooks() = NsrchHooks{};
    int saved_min = g_olx_min_lists;
    g_olx_min_lists = 0;
    FileRecord* f = g_current_file;
    Lcg next{777};
    static EnclosingListSet set;
    const int kinds[] = {LocalObjLst, PRPObjLst, FunLclLst, GloblObjLst, LocalObjLst};
    for (int step = 0; step < 3000; ++step) {
        int op = next(9);
        int line = next(80);
        if (op <= 1) {
            int first = next(80);
            int kind = next(5);
            int li = add_list(first, first + next(25), kinds[kind]);
            ASSERT_GE(li, 0);
            ObjectList& l = f->object_lists[li];
            if (kind == 4) {
                // An include list, as its creator makes one: no store, the
                // kind set before the lines are reported.
                db_free_token_list(l.tokens);
                db_free(l.tokens);
                l.tokens = nullptr;
                l.kind = IncldFlDbLst;
                if (next(2) == 0) l.flags |= 0x10;
                olx_lines_changed(f, li);
            }
            if (next(6) == 0) l.flags |= OLF_NOT_COLLECTED;
            l.start_ordinal = static_cast<std::int16_t>(next(3));
            l.end_ordinal = static_cast<std::int16_t>(next(3));
        } else if (op == 2 && f->list_count > 15) {
            obj_remove_list(15 + next(f->list_count - 15));
        } else if (op == 3 && f->list_count > 11) {
            // A span moved by one of the writers, which report it.
            int li = 11 + next(f->list_count - 11);
            ObjectList& l = f->object_lists[li];
            if (next(3) == 0) l.first_line = next(80);
            l.last_line = l.first_line + next(30) - 3;
            olx_lines_changed(f, li);
        } else if (op == 4) {
            tkn_collect_cond_entities(f, line, &set);
        } else if (op == 5) {
            tkn_collect_enclosing_entities(f, next(3), line, &set);
        } else if (op == 6 && next(2) == 0) {
            expect_statement_moves(f, next(3), line, line + next(3), "statement, step " + std::to_string(step));
        } else {
            // Queries with nothing changed in between, at the same line, a
            // neighbour and anywhere, may be answered from the last answer.
            expect_same_as_walk(f, next(3), line, "step " + std::to_string(step));
            if (next(2) == 0) expect_same_as_walk(f, next(3), line, "again, step " + std::to_string(step));
            expect_same_as_walk(f, next(3), line + next(3) - 1, "near, step " + std::to_string(step));
            expect_same_as_walk(f, next(3), next(90), "any, step " + std::to_string(step));
        }
        if (HasFatalFailure()) break;
    }
    EXPECT_GT(f->list_count, 100);
    // More covering lists than a collection takes: the walk stops at the
    // last one taken and the marks below it stay.
    for (int k = 0; k < OBJ_COLLECT_MAX + 50; ++k) ASSERT_GE(add_list(100 + k % 7, 200, PRPObjLst), 0);
    f->object_lists[20].flags |= OLF_COLLECTED;
    tkn_collect_enclosing_entities(f, 1, 150, &set);
    expect_same_as_walk(f, 1, 150, "cap");
    expect_same_as_walk(f, 1, 30, "after the cap");
    g_olx_min_lists = saved_min;
    nsrch_hooks() = saved;
}

TEST_F(ObjTest, LineIndexAnswersFollowEverySpanChange) {
    // Lists appended in line order (the index takes them in place), spans
    // moved, grown and shrunk, and both kinds of query at lines near and far,
    // each compared with a look at every list.
    int saved_min = g_olx_min_lists;
    g_olx_min_lists = 0;
    FileRecord* f = g_current_file;
    Lcg next{99};
    // Kind 0: the spans that hold the line; 1: include lists open to the
    // end; 2: as 1 without the #define lists.
    auto holding = [&](int line, int kind) {
        std::vector<std::int32_t> want;
        for (int i = f->list_count - 1; i >= 11; --i) {
            const ObjectList& l = f->object_lists[i];
            if (kind == 2 && l.kind == PRPObjLst && i >= 13) continue;
            if (l.first_line <= line && ((kind > 0 && l.kind == IncldFlDbLst) || l.last_line >= line))
                want.push_back(i);
        }
        return want;
    };
    int top = 1;
    int line = 1;
    const int saved_notes = g_olx_max_notes;
    for (int step = 0; step < 6000; ++step) {
        // A while with answers dropped after a few changes outside them.
        g_olx_max_notes = (step / 1000) % 2 == 1 ? 2 : saved_notes;
        int op = next(12);
        if (op == 0) {
            top += next(3);
            // The global and #define lists and the include lists marked 0x10
            // grow with the statements: reported together, their leaves take
            // their spans as open to the end.
            const int kinds[] = {FunLclLst, LocalObjLst, LocalObjLst, PRPObjLst, GloblObjLst};
            int li = add_list(top, top + next(40) - 2, kinds[next(5)]);
            ASSERT_EQ(li, f->list_count - 1);
            if (next(8) == 0) {
                ObjectList& l = f->object_lists[li];
                db_free_token_list(l.tokens);
                db_free(l.tokens);
                l.tokens = nullptr;
                l.kind = IncldFlDbLst;
                if (next(2) == 0) l.flags |= 0x10;
                olx_lines_changed(f, li);
            }
        } else if (op <= 4 && f->list_count > 11) {
            int li = 11 + next(f->list_count - 11);
            ObjectList& l = f->object_lists[li];
            int how = next(4);
            if (how == 0) {
                l.first_line = next(top + 1);
                l.last_line = l.first_line + next(40);
            }
            if (how == 1) l.last_line = line + next(5) - 2;  // closed around the last query
            if (how >= 2) l.last_line = l.first_line + next(60) - 3;
            olx_lines_changed(f, li);
        } else if (op == 5 && f->list_count > 11) {
            // Several lists reported together, as a statement's writer does:
            // most grow to one line at the top end, some move otherwise, and
            // one may come twice or lie under the indexed range.
            std::vector<std::int32_t> moved;
            int to = line + next(4);
            for (int n = next(6); n >= 0; --n) {
                int li = next(3) == 0 && !moved.empty() ? moved.back() : 11 + next(f->list_count - 11);
                ObjectList& l = f->object_lists[li];
                int how = next(5);
                if (how <= 2 && l.last_line < to) l.last_line = to;
                if (how == 3) l.last_line = l.first_line + next(20) - 3;
                if (how == 4) l.first_line = next(top + 1);
                moved.push_back(li);
            }
            if (next(4) == 0) moved.push_back(next(11));
            olx_lines_changed_many(f, moved.data(), static_cast<int>(moved.size()));
        } else {
            int where = next(4);
            line = where <= 1 ? line + next(4) - 1 : where == 2 ? top + next(4) - 2 : next(top + 60);
            int kind = next(3);
            const std::vector<std::int32_t>* got = kind == 0   ? olx_lists_spanning(f, line)
                                                   : kind == 1 ? olx_lists_in_reach(f, line)
                                                               : olx_scopes_in_reach(f, line);
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(*got, holding(line, kind)) << "step " << step << ", line " << line << ", kind " << kind;
        }
    }
    EXPECT_GT(f->list_count, 300);
    g_olx_max_notes = saved_notes;
    g_olx_min_lists = saved_min;
}

TEST_F(ObjTest, UnusableIncludedRecordBindsNothing) {
    FileRecord* header = nullptr;
    int self = db_current_file_index();
    fl_get_file_record(&header, u"/src/h.h", u"h.h");
    header->flags |= FRF_GC_MARK;
    int h = db_file_index(header);
    db_set_current_file_index(self);
    int count = g_current_file->list_count;
    EXPECT_EQ(obj_add_include_lists(&g_file_records[h], 13), -1);
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(g_current_file->object_lists[count].file_index, -1);
    EXPECT_EQ(g_current_file->list_count, count + 1);  // no dummy list behind it
}

TEST_F(ObjTest, IncludeOfAStaleHeaderIsFlagged) {
    int self = db_current_file_index();
    FileRecord* deep = nullptr;
    fl_get_file_record(&deep, u"/src/deep.h", u"deep.h");
    int d = db_file_index(deep);
    g_file_records[d].state |= FRS_DB_STALE;
    FileRecord* mid = new_file(u"/src/mid.h");
    int m = db_file_index(mid);
    ASSERT_GE(obj_add_include_lists(&g_file_records[d], 13), 0);
    db_set_current_file_index(self);
    int inc = obj_add_include_lists(&g_file_records[m], 13);
    ASSERT_GE(inc, 0);
    EXPECT_NE(g_current_file->object_lists[inc].include_flags & OLI_STALE_BELOW, 0u);
    EXPECT_EQ(g_current_file->object_lists[inc].include_flags & OLI_REBUILT, 0u);
}

TEST_F(ObjTest, FunctionListQueries) {
    add_list(1, 2);
    add_list(1, 2);
    EXPECT_EQ(obj_line_before_first_function(5), 1);
    int fn = add_list(10, 20, FunLclLst);
    ASSERT_EQ(fn, 15);
    int n = add_token(fn, 12);
    int outside = add_token(0, 15);
    int far = add_token(0, 40);
    EXPECT_EQ(obj_function_list_of_token(g_current_file, n), fn);
    EXPECT_EQ(obj_function_list_of_token(g_current_file, outside), fn);
    EXPECT_EQ(obj_function_list_of_token(g_current_file, far), -1);
    EXPECT_EQ(obj_line_before_first_function(5), 1);
    EXPECT_EQ(obj_line_before_first_function(10), 0);
}

TEST_F(ObjTest, ChainTargetAndTypeDefiningToken) {
    FileRecord& f = *g_current_file;
    int tag = add_token(0, 1);
    // A pointer to a function: PTR_TO, FN_RETNG(first parameter 77), INT.
    TypeChainTable* t = f.type_chains;
    t->entries[0] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
    t->entries[1] = {DT_FN_RETNG, 0, 0, 77, {0, 0}};
    t->entries[2] = {DT_TYPED_WITH_SU_TAG, TCE_LAST, 0, tag, {0, 0}};
    t->count = 3;
    TokenRecord p = test_token(u"fp", DT_PTR_TO);
    p.link = 0;
    p.flags = TKF_HAS_FUNCTION;
    std::int32_t out = 0;
    EXPECT_EQ(ast_chain_target(&p, &out), 1);
    EXPECT_EQ(out, 77);
    p.flags = 0;
    EXPECT_EQ(ast_chain_target(&p, &out), 0);
    EXPECT_EQ(tkn_type_defining_token(&p, &f), tkn_get_record(&f, tag));
    TokenRecord s = test_token(u"s", DT_TYPED_WITH_SU_TAG);
    s.link = tag;
    EXPECT_EQ(tkn_type_defining_token(&s, &f), tkn_get_record(&f, tag));
    TokenRecord plain = test_token(u"i", DT_INT);
    EXPECT_EQ(tkn_type_defining_token(&plain, &f), nullptr);
}

}  // namespace

namespace {

// int f(int a, void (*cb)(int q), char c) { ... } with the header on line 3:
// the parameters live in list 5 as one run; cb's own parameter q follows
// them in a nested run.
TEST_F(ObjTest, FunctionListTakesCopiesOfTheParameters) {
    FileRecord& f = *g_current_file;
    add_list(1, 2);
    add_list(1, 2);
    TokenBlock* params = f.object_lists[5].tokens;
    auto put = [&](TokenRecord t) {
        EXPECT_EQ(tkn_insert_record(&f, &t, params, 5, params->count, 3), 0);
        return params->tokens[params->count - 1].number;
    };
    TokenRecord a = test_token(u"a");
    a.attributes = 0;
    int na = put(a);
    TokenRecord cb = test_token(u"cb", DT_PTR_TO);
    cb.attributes = 0;
    cb.flags = TKF_HAS_FUNCTION;
    TokenRecord c = test_token(u"c", DT_CHAR);
    TokenRecord q = test_token(u"q");
    int ncb = put(cb);
    int nc = put(c);
    int nq = put(q);
    TypeChainTable* t = f.type_chains;
    t->entries[0] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
    t->entries[1] = {DT_FN_RETNG, 0, 0, nq, {0, 0}};
    t->entries[2] = {DT_VOID, TCE_LAST, 0, 0, {0, 0}};
    t->entries[3] = {DT_FN_RETNG, 0, 0, na, {0, 0}};
    t->entries[4] = {DT_INT, TCE_LAST, 0, 0, {0, 0}};
    t->count = 5;
    tkn_get_record(&f, ncb)->link = 0;
    TokenRecord fn = test_token(u"f", DT_FN_RETNG);
    fn.link = 3;
    fn.flags = TKF_HAS_FUNCTION;
    TokenBlock* globals = f.object_lists[13].tokens;
    ASSERT_EQ(tkn_insert_record(&f, &fn, globals, 13, 0, 3), 0);
    int nf = globals->tokens[0].number;

    // Header line 3: the start, the function name, a, cb, q (cb's own), c.
    LtSlot s = lt_reserve_entries(3, 3, 6, 1);
    ASSERT_NE(s.entry, nullptr);
    LtEntry* e = &f.lt_blocks->blocks[s.block].entries[s.index];
    e[0] = {LT_FUN_DEFN_HDR, LTF_START, 6};
    e[1] = {LT_DECLARED_OBJ, 0, nf};
    e[2] = {LT_PARAMETER, 0, na};
    e[3] = {LT_PARAMETER, 0, ncb};
    e[4] = {LT_PARAMETER, 0, nq};
    e[5] = {LT_PARAMETER, 0, nc};
    f.line_index->lines[3] = s.index;
    f.line_index->line_count = 10;
    f.lt_blocks->blocks[0].last_line = 10;

    int list = obj_add_function_list(LT_FUN_DEFN_HDR, 3, 3, nf);
    ASSERT_GE(list, 15);
    ASSERT_FALSE(err_raised());
    const ObjectList& fl = f.object_lists[list];
    EXPECT_EQ(fl.kind, FunLclLst);
    EXPECT_EQ(fl.first_line, 3);
    EXPECT_EQ(fl.last_line, 4);
    ASSERT_EQ(fl.tokens->count, 3);
    EXPECT_EQ(std::u16string(fl.tokens->tokens[0].name), u"a");
    EXPECT_EQ(std::u16string(fl.tokens->tokens[1].name), u"cb");
    EXPECT_EQ(std::u16string(fl.tokens->tokens[2].name), u"c");
    e = &f.lt_blocks->blocks[s.block].entries[s.index];
    EXPECT_EQ(e[2].value, fl.tokens->tokens[0].number);
    EXPECT_EQ(e[3].value, fl.tokens->tokens[1].number);
    EXPECT_EQ(e[4].value, nq);  // cb's own parameter is left alone
    EXPECT_EQ(e[5].value, fl.tokens->tokens[2].number);
    EXPECT_NE(f.token_index->entries[na].flags & 0x80, 0);
    EXPECT_NE(f.token_index->entries[fl.tokens->tokens[1].number].flags & 0x400, 0);
    EXPECT_EQ(fl.tokens->tokens[2].attributes & TKA_RUN_END, 0);
    // The copies are counted in the list's name hash.
    EXPECT_EQ(fl.tokens->name_runs[tp_first_char_bucket(u'a')][0], 0);
}

}  // namespace
