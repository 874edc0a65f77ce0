// Synchronising a file's database after one of its headers was edited.
#include <cstdlib>
#include <vector>

#include "../db_test_fixture.h"
#include "db_enums.h"
#include "fsync_sync.h"
#include "obj_lists.h"
#include "tkn_access.h"

namespace {

std::vector<int> g_queued;
std::vector<std::pair<int, int>> g_scopes;
int g_forgotten = -1;
int g_charts = 0;

class SyncTest : public DbTest {
protected:
    FileRecord* header_ = nullptr;
    int header_index_ = 0;
    int inc_ = 0;
    std::int32_t token_ = 0;

    void SetUp() override {
        DbTest::SetUp();
        g_queued.clear();
        g_scopes.clear();
        g_forgotten = -1;
        g_charts = 0;
        fsync_hooks() = FsyncHooks{};
        fsync_hooks().forget_file = [](int h) { g_forgotten = h; };
        fsync_hooks().mark_charts_outdated = [](FileRecord*) { ++g_charts; };
        db_services().update.queue_pending_list = [](int a) { g_queued.push_back(a); };
        db_services().update.update_token_scope = [](TokenRecord*, int, int first, int last) {
            g_scopes.push_back({first, last});
        };
        header_ = new_file(u"/tmp/sync_defs.h");
        header_index_ = db_file_index(header_);
        FileRecord* f = new_file(u"/tmp/sync_main.c");
        f->line_count = 20;
        // "#include "sync_defs.h"" on line 3: the include list and the dummy
        // list of the names it brings, lines 3 to 20.
        inc_ = f->list_count;
        ASSERT_EQ(obj_open_list_slot(inc_), 1);
        ASSERT_EQ(obj_open_list_slot(inc_ + 1), 1);
        f = g_current_file;
        ObjectList& inc = f->object_lists[inc_];
        inc.kind = IncldFlDbLst;
        inc.file_index = header_index_;
        inc.include_flags = OLI_BOUND;
        inc.first_line = inc.last_line = 3;
        ObjectList& dummy = f->object_lists[inc_ + 1];
        dummy.kind = DummyObjLst;
        dummy.first_line = 3;
        dummy.last_line = 21;
        dummy.tokens = static_cast<TokenBlock*>(std::calloc(1, sizeof(TokenBlock)));
        db_init_token_list(dummy.tokens, 4, 64, 0);
        TokenRecord t = test_token(u"limit");
        ASSERT_EQ(tkn_insert_record(f, &t, dummy.tokens, inc_ + 1, 0, 3), 0);
        TokenRecord* rec = &g_current_file->object_lists[inc_ + 1].tokens->tokens[0];
        rec->use_count = 2;
        token_ = rec->number;
        g_current_file->state &= ~(FRS_DB_STALE | FRS_INCLUDE_STAMPS_CHANGED);
    }
    void TearDown() override {
        fsync_hooks() = FsyncHooks{};
        DbTest::TearDown();
    }
    ObjectList& inc() { return g_current_file->object_lists[inc_]; }
};

TEST_F(SyncTest, AnEditedHeaderRescopesFromTheIncludeAndRefreshesTheStamps) {
    // The header was edited and saved: its stamps moved on, and the include
    // was flagged changed when the includers were marked.
    FileRecord& h = g_file_records[header_index_];
    h.source_stamp.fields[0] = 42;
    h.db_file_stamp.fields[0] = 43;
    h.content_hash[0] = 0x5A;
    inc().include_flags |= OLI_CHANGED;
    g_current_file->state |= FRS_NEEDS_SYNC | FRS_EDITED;
    fl_synchronize_file_database(nullptr);
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(g_forgotten, header_index_);
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0], inc_);
    // The header's names are re-scoped from the #include line to the line
    // before the end of the include's span, and marked re-scoped.
    ASSERT_FALSE(g_scopes.empty());
    EXPECT_EQ(g_scopes[0], std::make_pair(3, 20));
    TokenRecord* t = tkn_get_record(g_current_file, token_);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->flags & static_cast<std::uint32_t>(FSYNC_MODE_RESCOPED), 0u);
    EXPECT_EQ(inc().source_stamp.fields[0], 42);
    EXPECT_EQ(inc().db_stamp.fields[0], 43);
    EXPECT_EQ(inc().content_hash[0], 0x5A);
    EXPECT_EQ(inc().include_flags & OLI_CHANGED, 0u);
    const std::uint32_t s = g_current_file->state;
    EXPECT_NE(s & FRS_DB_STALE, 0u);
    EXPECT_NE(s & FRS_INCLUDE_STAMPS_CHANGED, 0u);
    EXPECT_EQ(s & (FRS_NEEDS_SYNC | FRS_EDITED), 0u);
    EXPECT_NE(g_current_file->flags & FRF_RESYNCED, 0u);
    EXPECT_EQ(g_charts, 1);
}

TEST_F(SyncTest, UnchangedHeadersLeaveTheDatabaseAlone) {
    FileRecord& h = g_file_records[header_index_];
    inc().source_stamp = h.source_stamp;
    inc().db_stamp = h.db_file_stamp;
    fl_synchronize_file_database(nullptr);
    EXPECT_TRUE(g_scopes.empty());
    EXPECT_TRUE(g_queued.empty());
    EXPECT_EQ(g_current_file->state & FRS_DB_STALE, 0u);
    EXPECT_EQ(g_charts, 0);
}

TEST_F(SyncTest, AFlaggedIncludeWithEqualStampsStillCountsAsAChange) {
    FileRecord& h = g_file_records[header_index_];
    inc().source_stamp = h.source_stamp;
    inc().db_stamp = h.db_file_stamp;
    inc().include_flags |= OLI_CHANGED;
    g_current_file->state |= FRS_NEEDS_SYNC;
    fl_synchronize_file_database(nullptr);
    EXPECT_NE(g_current_file->state & FRS_DB_STALE, 0u);
    EXPECT_EQ(inc().include_flags & OLI_CHANGED, 0u);
}

}  // namespace
