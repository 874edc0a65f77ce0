// Consistency checks and the excess-undeclared warning over databases filled
// through the data model's insertion functions.
#include <string>

#include "../db_test_fixture.h"
#include "dbchk_checks.h"
#include "plat_msgbox.h"
#include "tkn_access.h"
#include "uwarn_excess.h"

namespace {

class DbchkTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        plat_set_noninteractive(true);
        f_ = new_file(u"/src/a.c");
        f_->loaded_parts |= FRP_TABLES;
    }
    int insert(int list_index, const char16_t* name, int line = 1) {
        TokenRecord t = test_token(name);
        TokenBlock* b = f_->object_lists[list_index].tokens;
        int pos = b->count;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, list_index, pos, line), 0);
        return b->tokens[pos].number;
    }
};

}  // namespace

TEST_F(DbchkTest, LineTableEntitiesMustNameLiveTokens) {
    int live = insert(0, u"alive");
    int dead = insert(0, u"dead");
    LtSlot s = lt_test_write_statement(0, LT_EXPR_STMT, 3);
    LtBlock* b = &f_->lt_blocks->blocks[s.block];
    b->entries[s.index + 1] = {LT_OBJ, 0, live};
    b->entries[s.index + 2] = {LT_FLAGS, 0, 9999};  // never examined
    b->entries[s.index + 3] = {LT_OBJ, 0, live};
    lt_test_set_line_count(1);
    EXPECT_FALSE(dbg_check_lt_blocks());
    EXPECT_FALSE(err_raised());

    tkn_get_record(f_, dead)->flags |= TKF_DELETED;
    b->entries[s.index + 3] = {LT_OBJ, 0, dead};
    EXPECT_FALSE(dbg_check_lt_blocks());
    EXPECT_EQ(err_top_id(), DBCHK_ERR_LT_TOKEN);
    EXPECT_EQ(err_current()->top->severity, 2);
    err_reset();

    b->entries[s.index + 3] = {LT_CRLN_OWNER_ID, 0, 777};  // a missing token
    EXPECT_FALSE(dbg_check_lt_blocks());
    EXPECT_EQ(err_top_id(), DBCHK_ERR_LT_OWNER_TOKEN);
    err_reset();
}

TEST_F(DbchkTest, BlockRangesMustBeContiguous) {
    LtBlockTable* t = f_->lt_blocks;
    lt_test_set_line_count(20);
    t->count = 2;
    t->blocks[0].first_line = 0;
    t->blocks[0].last_line = 9;
    t->blocks[1].first_line = 10;
    t->blocks[1].last_line = 20;
    int index = -1, code = -1;
    EXPECT_TRUE(dbg_check_lt_buffers(f_, &index, &code));
    t->blocks[1].first_line = 11;
    EXPECT_FALSE(dbg_check_lt_buffers(f_, &index, &code));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(code, 14);
    EXPECT_STREQ(g_dbg_check_messages[code], "INVALID RNG FOR CUR BUF");
    t->blocks[1].first_line = 10;
    f_->line_index->lines[10] = LT_CONT_ENTITY;
    EXPECT_FALSE(dbg_check_lt_buffers(f_, &index, &code));
    EXPECT_EQ(code, 15);
    t->blocks[0].first_line = 1;
    EXPECT_FALSE(dbg_check_lt_buffers(f_, &index, &code));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(code, 13);
    t->count = 1;
    t->blocks[0].first_line = 0;
}

TEST_F(DbchkTest, BucketsAndStaleTokens) {
    int a = insert(0, u"a");
    int bucket = -1, token = -1;
    EXPECT_FALSE(dbg_check_name_bucket_table(f_, 0, &bucket, &token));
    // A bucket entry with token number 0 has no record.
    NameBucket& nb = f_->name_buckets[DB_NAME_BUCKETS + 7];
    NameBucketEntry extra[1] = {{0, 3}};
    NameBucketEntry* saved = nb.entries;
    int saved_count = nb.count;
    nb.entries = extra;
    nb.count = 1;
    EXPECT_FALSE(dbg_check_name_bucket_table(f_, 0, &bucket, &token));
    EXPECT_TRUE(dbg_check_name_bucket_table(f_, 1, &bucket, &token));
    EXPECT_EQ(bucket, 7);
    EXPECT_EQ(token, 0);
    EXPECT_TRUE(dbg_check_file_tables(f_));
    nb.entries = saved;
    nb.count = saved_count;

    EXPECT_FALSE(dbg_find_stale_token(f_, &token));
    tkn_get_record(f_, a)->flags |= TKF_STALE;
    EXPECT_TRUE(dbg_find_stale_token(f_, &token));
    EXPECT_EQ(token, a);
    tkn_get_record(f_, a)->flags |= TKF_DELETED;  // removal and deleted: passes
    EXPECT_FALSE(dbg_find_stale_token(f_, &token));

    f_->loaded_parts &= static_cast<std::uint16_t>(~FRP_TABLES);
    EXPECT_FALSE(dbg_check_file_tables(f_));
}

TEST_F(DbchkTest, StaleDummyTokenWithFlagOnePasses) {
    f_->object_lists[0].kind = DummyObjLst;
    int a = insert(0, u"d");
    tkn_get_record(f_, a)->flags |= TKF_STALE | 0x1;
    int token = 0;
    EXPECT_FALSE(dbg_find_stale_token(f_, &token));
    f_->object_lists[0].kind = UndeclUndef;
    EXPECT_TRUE(dbg_find_stale_token(f_, &token));
}

TEST_F(DbchkTest, IndexMarksAreClearedFromEntryTwo) {
    insert(0, u"a");
    insert(0, u"b");
    TokenIndex* ti = f_->token_index;
    for (int i = 1; i < ti->count; ++i) ti->entries[i].flags |= 0x31;
    dbg_clear_index_visit_marks(f_);
    EXPECT_EQ(ti->entries[1].flags & 0x31, 0x31);
    EXPECT_EQ(ti->entries[2].flags & 0x31, 0x30);
    dbg_clear_index_update_marks(f_);
    EXPECT_EQ(ti->entries[ti->count - 1].flags & 0x31, 0);
}

namespace {
int g_warnings = 0;
std::u16string g_warning_text;
int g_warning_answer = 0;
int record_warning(int kind, const std::u16string& text) {
    EXPECT_EQ(kind, 0);
    ++g_warnings;
    g_warning_text = text;
    return g_warning_answer;
}
}  // namespace

TEST_F(DbchkTest, ExcessUndeclaredThreshold) {
    std::uint32_t options = UWARN_OPTION_BIT;
    uwarn_hooks() = UwarnHooks{&options, record_warning};
    g_warnings = 0;
    g_warning_answer = 0;
    // 50 named tokens, all undeclared: the total must exceed 50.
    for (int i = 0; i < 50; ++i) insert(0, u"u");
    EXPECT_EQ(obj_count_live_tokens(f_, 0), 50);
    EXPECT_EQ(obj_check_excess_undeclared(f_), 1);
    EXPECT_EQ(g_warnings, 0);

    // 100 counted tokens: 40 suspect give nothing, 41 warn.
    EXPECT_FALSE(uwarn_is_excess(40, 100));
    EXPECT_TRUE(uwarn_is_excess(41, 100));
    EXPECT_FALSE(uwarn_is_excess(51, 50));
    for (int i = 0; i < 10; ++i) tkn_get_record(f_, f_->object_lists[0].tokens->tokens[i].number)->flags |= TKF_DELETED;
    for (int i = 0; i < 5; ++i) tkn_get_record(f_, f_->object_lists[0].tokens->tokens[10 + i].number)->flags |= TKF_STALE;
    EXPECT_EQ(obj_count_live_tokens(f_, 0), 35);
    for (int i = 0; i < 5; ++i) insert(3, u"s");  // syntactically incorrect: 40 suspect
    for (int i = 0; i < 60; ++i) insert(1, u"\"str\"");
    // Included-file and macro lists never count.
    f_->object_lists[2].kind = PRPObjLst;
    for (int i = 0; i < 30; ++i) insert(2, u"M");
    EXPECT_EQ(obj_check_excess_undeclared(f_), 1);
    EXPECT_EQ(g_warnings, 0);
    insert(3, u"s");  // 41 of 101
    g_warning_answer = 1;
    EXPECT_EQ(obj_check_excess_undeclared(f_), 1);
    EXPECT_EQ(g_warnings, 1);
    EXPECT_EQ(g_warning_text, u"\nToo many undeclared/syntactically incorrect statements found in :/src/a.c");
    EXPECT_EQ(options & UWARN_OPTION_BIT, 0u);  // "Do not show this dialog again."
    EXPECT_EQ(obj_check_excess_undeclared(f_), 1);
    EXPECT_EQ(g_warnings, 1);
    f_->object_lists[2].kind = NumCnstObjLst;
    EXPECT_EQ(uwarn_message(u"/a/very/long/path/x.c")[0], u'T');
    uwarn_hooks() = UwarnHooks{};
}

TEST_F(DbchkTest, RecountDuplicatesRunsAndFreeSlots) {
    int a = insert(0, u"a");
    int b = insert(0, u"b");
    LtSlot s = lt_test_write_statement(0, LT_EXPR_STMT, 3);
    LtBlock* blk = &f_->lt_blocks->blocks[s.block];
    blk->entries[s.index + 1] = {LT_DECLARED_OBJ, 0, a};  // sets the first line, counts no use
    blk->entries[s.index + 2] = {LT_OBJ, 0, a};
    blk->entries[s.index + 3] = {LT_OBJ, 0, b};
    lt_test_set_line_count(1);
    dbg_reset_use_recount(f_);
    dbg_recount_uses(f_, 0, 1);
    EXPECT_EQ(f_->token_index->parallel[a].words[0], 1);
    EXPECT_EQ(f_->token_index->parallel[a].words[2], 0);
    int token = 0, list = -1;
    tkn_get_record(f_, a)->use_count = 1;
    tkn_get_record(f_, b)->use_count = 1;
    EXPECT_TRUE(dbg_compare_use_counts(f_, &token));
    tkn_get_record(f_, b)->use_count = 2;
    EXPECT_FALSE(dbg_compare_use_counts(f_, &token));
    EXPECT_EQ(token, b);

    EXPECT_TRUE(dbg_find_duplicate_name(f_, &token, &list));
    int a2 = insert(0, u"a");
    // neighbours in the sorted list: move the copy next to the first "a"
    TokenBlock* tb = f_->object_lists[0].tokens;
    if (tb->tokens[1].number != a2) std::swap(tb->tokens[1], tb->tokens[2]);
    EXPECT_FALSE(dbg_find_duplicate_name(f_, &token, &list));
    EXPECT_EQ(list, 0);

    EXPECT_TRUE(dbg_check_si_runs(f_, &token));
    dbg_mark_free_index_slots(f_);
}
