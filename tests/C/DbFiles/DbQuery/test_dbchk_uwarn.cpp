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
    NameBucketEntry extra[1] = {{0, 3, -1}};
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

#include <cstdlib>
#include <tuple>

#include "dbm_tables.h"
#include "obj_lists.h"
#include "ref_records.h"

namespace {

// A struct tag in list 0, its run head in list 4 and two members, and a
// variable of list 11 typed with the tag.
class DbchkListTest : public DbchkTest {
protected:
    int tag = 0, head = 0, m1 = 0, m2 = 0, var = 0;
    void SetUp() override {
        DbchkTest::SetUp();
        insert(4, u"first_slot");  // the component list is checked from its second token
        tag = insert(0, u"S", 1);
        tkn_get_record(f_, tag)->data_type = DT_STRUCT_TAG;
        tkn_get_record(f_, tag)->use_count = 1;
        head = insert(4, u"S", 1);
        m1 = insert(4, u"a", 2);
        m2 = insert(4, u"b", 3);
        TokenRecord* h = tkn_get_record(f_, head);
        h->data_type = DT_STRUCT_TAG;
        h->flags |= TKF_OWNER_LINK;
        h->link = tag;
        tkn_get_record(f_, tag)->link = head;
        // the run: head and first member open, the last member ends it
        tkn_get_record(f_, head)->attributes &= ~TKA_RUN_END;
        tkn_get_record(f_, m1)->attributes &= ~TKA_RUN_END;
        tkn_get_record(f_, m2)->attributes |= TKA_RUN_END;
        var = insert(11, u"v", 5);
        tkn_get_record(f_, var)->data_type = DT_TYPED_WITH_SU_TAG;
        tkn_get_record(f_, var)->link = tag;
    }
    // {passed, code, token} of the whole walk
    std::tuple<bool, int, int> all() {
        int token = -1, code = -1;
        bool ok = dbg_check_all_lists(f_, &token, &code);
        return {ok, ok ? -1 : code, ok ? -1 : token};
    }
    int add_chain(std::initializer_list<TypeChainEntry> entries) {
        TypeChainTable* t = f_->type_chains;
        while (t->count + static_cast<int>(entries.size()) > t->capacity) db_grow_type_chains(f_);
        int first = t->count;
        for (const TypeChainEntry& e : entries) t->entries[t->count++] = e;
        t->entries[t->count - 1].flags |= TCE_LAST;
        return first;
    }
};

}  // namespace

TEST_F(DbchkListTest, ListsTagsAndComponentRuns) {
    EXPECT_EQ(all(), std::make_tuple(true, -1, -1));
    // members out of declaration order
    f_->token_index->entries[m2].line = 1;
    EXPECT_EQ(all(), std::make_tuple(false, 9, m2));
    f_->token_index->entries[m2].line = 3;
    // the tag deleted: its run head (list 4 comes first) and the variable
    // typed with it
    tkn_get_record(f_, tag)->flags |= TKF_DELETED;
    EXPECT_EQ(all(), std::make_tuple(false, 5, head));
    int token = -1, code = -1;
    dbg_clear_index_visit_marks(f_);
    EXPECT_FALSE(dbg_check_list_tokens(f_, 11, &token, &code));
    EXPECT_EQ(std::make_pair(code, token), std::make_pair(5, var));
    tkn_get_record(f_, tag)->flags &= ~TKF_DELETED;
    // an undeclared token nothing uses
    tkn_get_record(f_, tag)->use_count = 0;
    EXPECT_EQ(all(), std::make_tuple(false, 1, tag));
    tkn_get_record(f_, tag)->use_count = 1;
    // a deleted head whose members live on
    tkn_get_record(f_, head)->flags |= TKF_DELETED;
    dbg_clear_index_visit_marks(f_);
    EXPECT_FALSE(dbg_check_list_tokens(f_, 4, &token, &code));
    EXPECT_EQ(code, 12);
    tkn_get_record(f_, m1)->flags |= TKF_DELETED;
    tkn_get_record(f_, m2)->flags |= TKF_DELETED;
    dbg_clear_index_visit_marks(f_);
    EXPECT_TRUE(dbg_check_list_tokens(f_, 4, &token, &code));
    // a deleted head of an empty run leaves the tokens behind it alone
    tkn_get_record(f_, head)->attributes |= TKA_RUN_END;
    tkn_get_record(f_, m1)->flags &= ~TKF_DELETED;
    tkn_get_record(f_, m1)->attributes |= TKA_RUN_END;
    dbg_clear_index_visit_marks(f_);
    EXPECT_TRUE(dbg_check_list_tokens(f_, 4, &token, &code));
    tkn_get_record(f_, head)->attributes &= ~TKA_RUN_END;
    tkn_get_record(f_, m1)->attributes &= ~TKA_RUN_END;
    // the tag's header gone: no component header
    tkn_get_record(f_, tag)->link = 0;
    dbg_clear_index_visit_marks(f_);
    EXPECT_FALSE(dbg_check_token_type(f_, tag, &code, &token));
    EXPECT_EQ(code, 7);
    // a run head copied from another file
    dbg_clear_index_visit_marks(f_);
    tkn_get_record(f_, tag)->link = head;
    tkn_get_record(f_, head)->flags &= ~TKF_DELETED;
    tkn_get_record(f_, m1)->flags &= ~TKF_DELETED;
    tkn_get_record(f_, m2)->flags &= ~TKF_DELETED;
    tkn_get_record(f_, head)->def_file = 1;
    tkn_get_record(f_, head)->def_token = 7;
    EXPECT_FALSE(dbg_check_list_tokens(f_, 4, &token, &code));
    EXPECT_EQ(std::make_pair(code, token), std::make_pair(16, head));
}

TEST_F(DbchkListTest, TypeChainsAndParameterLists) {
    int td = insert(11, u"T", 4);
    tkn_get_record(f_, td)->data_type = DT_TD_NAME_PRMTV;
    int p = insert(11, u"p", 6);
    tkn_get_record(f_, p)->data_type = DT_PTR_TO;
    tkn_get_record(f_, p)->link = add_chain({{DT_PTR_TO, 0, 0, 0, {}}, {DT_TYPED_WITH_TD, 0, 0, td, {}}});
    int q = insert(11, u"q", 7);  // a pointer to a basic type passes
    tkn_get_record(f_, q)->data_type = DT_PTR_TO;
    tkn_get_record(f_, q)->link = add_chain({{DT_PTR_TO, 0, 0, 0, {}}, {DT_INT, 0, 0, 0, {}}});
    int par = insert(5, u"x", 8);
    tkn_get_record(f_, par)->attributes |= TKA_RUN_END;
    int fn = insert(11, u"fn", 8);
    tkn_get_record(f_, fn)->data_type = DT_FN_RETNG;
    int fchain = add_chain({{DT_FN_RETNG, 0, 0, par, {}}, {DT_TYPED_WITH_TD, 0, 0, td, {}}});
    tkn_get_record(f_, fn)->link = fchain;
    EXPECT_EQ(all(), std::make_tuple(true, -1, -1));
    // the base named by the chain deleted
    tkn_get_record(f_, td)->flags |= TKF_DELETED;
    EXPECT_EQ(all(), std::make_tuple(false, 5, p));
    tkn_get_record(f_, td)->flags &= ~TKF_DELETED;
    // a parameter list whose first token is missing
    f_->type_chains->entries[fchain].ref = 9999;
    EXPECT_EQ(all(), std::make_tuple(false, 10, 9999));
}

TEST_F(DbchkListTest, DummyListTokensStandForTheirOrigin) {
    FileRecord* other = new_file(u"/src/b.h");
    TokenBlock* ob = other->object_lists[11].tokens;
    TokenRecord o = test_token(u"origin");
    ASSERT_EQ(tkn_insert_record(other, &o, ob, 11, ob->count, 1), 0);
    int origin = ob->tokens[ob->count - 1].number;
    db_set_current_file_index(db_file_index(f_));
    ASSERT_EQ(obj_open_list_slot(f_->list_count), 1);
    int dl = f_->list_count - 1;
    ObjectList& l = f_->object_lists[dl];
    l.kind = DummyObjLst;
    l.tokens = static_cast<TokenBlock*>(std::calloc(1, sizeof(TokenBlock)));
    db_init_token_list(l.tokens, 4, 50, 0);
    int copy = insert(dl, u"origin", 1);
    TokenRecord* c = tkn_get_record(f_, copy);
    c->def_file = static_cast<std::int16_t>(db_file_index(other));
    c->def_token = origin;
    int token = -1, code = -1;
    EXPECT_TRUE(dbg_check_list_tokens(f_, dl, &token, &code));
    struct Case {
        int def_token;
        const char16_t* origin_name;
        std::int16_t text_length;
        int code;
    };
    const Case cases[] = {{origin, u"other", 0, 0}, {9999, u"origin", 0, 4}, {origin, u"origin", 3, 2}};
    for (const Case& k : cases) {
        dbg_clear_index_visit_marks(f_);
        c = tkn_get_record(f_, copy);
        c->def_token = k.def_token;
        c->text_length = k.text_length;
        WCHAR* name = tkn_get_record(other, origin)->name;
        std::u16string keep = name;
        std::u16string(k.origin_name).copy(name, keep.size());
        EXPECT_FALSE(dbg_check_list_tokens(f_, dl, &token, &code));
        EXPECT_EQ(code, k.code);
        keep.copy(name, keep.size());
    }
}

TEST_F(DbchkListTest, RecountMarksUsesInScopeAndFirstUseLines) {
    ObjectList& l11 = f_->object_lists[11];
    l11.first_line = 0;
    l11.last_line = 1;
    LtSlot s = lt_test_write_statement(0, LT_DECL, 1);
    f_->lt_blocks->blocks[s.block].entries[s.index + 1] = {LT_DECLARED_OBJ, 0, var};
    s = lt_test_write_statement(2, LT_EXPR_STMT, 1);  // a use beyond the list's lines
    f_->lt_blocks->blocks[s.block].entries[s.index + 1] = {LT_OBJ, 0, var};
    lt_test_set_line_count(3);
    f_->token_index->entries[var].line = 0;
    dbg_reset_use_recount(f_);
    dbg_recount_uses(f_, 0, 2);
    int token = -1;
    EXPECT_EQ(f_->token_index->entries[var].flags & 0x8, 0);
    EXPECT_FALSE(dbg_find_unused_unmarked_token(f_, &token));
    EXPECT_EQ(token, var);
    EXPECT_TRUE(dbg_check_first_use_lines(f_, &token));
    f_->token_index->entries[var].line = 1;
    EXPECT_FALSE(dbg_check_first_use_lines(f_, &token));
    EXPECT_EQ(token, var);
    int line = -1;
    EXPECT_FALSE(dbg_check_declaration_lines(f_, &token, &line));
    EXPECT_EQ(token, var);
    EXPECT_EQ(line, 0);
    f_->token_index->entries[var].line = 0;
    // within the list's lines the mark is set
    l11.last_line = 2;
    dbg_reset_use_recount(f_);
    dbg_recount_uses(f_, 0, 2);
    EXPECT_NE(f_->token_index->entries[var].flags & 0x8, 0);
    // the pending count is compared with the virtual recount
    tkn_get_record(f_, tag)->use_count = 0;  // the only other counted token
    tkn_get_record(f_, var)->use_count = 1;
    EXPECT_TRUE(dbg_compare_use_counts(f_, &token));
    tkn_get_record(f_, var)->type_use_count = 1;
    EXPECT_FALSE(dbg_compare_use_counts(f_, &token));
    EXPECT_EQ(token, var);
}

TEST_F(DbchkListTest, ReferencesNameLiveTokens) {
    ReferenceStore* rs = f_->ref_store;
    ASSERT_NE(rs, nullptr);
    while (rs->records->count + 9 > rs->records->capacity) db_grow_ref_records(rs->records);
    while (rs->uses->count + 2 > rs->uses->capacity) db_grow_use_table(rs->uses);
    while (rs->links->count + 2 > rs->links->capacity) db_grow_ref_links(rs->links);
    if (rs->links->count == 0) rs->links->count = 1;  // link 0 ends a chain
    while (rs->records->count < 8) rs->records->entries[rs->records->count++] = {0, 0, 0};
    // a kind-1 record of the variable holding one run: {m1}
    int rec = rs->records->count++;
    int use = rs->uses->count;
    rs->uses->entries[rs->uses->count++] = {1, REF_USE_RUN_START, m1};
    rs->records->entries[rec] = {1, 1, use};
    int link = rs->links->count++;
    rs->links->entries[link] = {rec, 0};
    tkn_get_record(f_, var)->first_ref = link;
    // the if-condition entry of line 4 names the run through its owner
    LtSlot s = lt_test_write_statement(4, LT_IF_STMT, 2);
    f_->lt_blocks->blocks[s.block].entries[s.index + 1] = {LT_CRLN_OWNER_ID, 0, var};
    f_->lt_blocks->blocks[s.block].entries[s.index + 2] = {LT_FIRST_CRLN_KIND, 0, 0};
    lt_test_set_line_count(5);
    int token = -1, line = -1, kind = -1;
    EXPECT_TRUE(dbg_check_token_references(f_, &token));
    EXPECT_TRUE(dbg_check_crossing_references(f_, 0, 5, &token, &line, &kind));
    tkn_get_record(f_, m1)->flags |= TKF_DELETED;
    EXPECT_FALSE(dbg_check_token_references(f_, &token));
    EXPECT_EQ(token, var);
    EXPECT_FALSE(dbg_check_crossing_references(f_, 0, 5, &token, &line, &kind));
    EXPECT_EQ(token, m1);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(kind, LT_FIRST_CRLN_KIND);
    // outside the range nothing is looked at
    EXPECT_TRUE(dbg_check_crossing_references(f_, 0, 3, &token, &line, &kind));
    // a re-scoped use entry fails as well
    tkn_get_record(f_, m1)->flags &= ~TKF_DELETED;
    rs->uses->entries[use].kind |= REF_USE_RESCOPED;
    EXPECT_FALSE(dbg_check_token_references(f_, &token));
}

TEST_F(DbchkListTest, ListScopes) {
    LtSlot s = lt_test_write_statement(0, LT_FUN_DEFN_HDR, 0);
    (void)s;
    lt_test_write_statement(1, LT_L_BRACE_MATCHED, 0);
    lt_test_write_statement(2, LT_L_BRACE_MATCHED, 0);
    lt_test_write_statement(3, LT_R_BRACE_MATCHED, 0);
    lt_test_write_statement(4, LT_R_BRACE_MATCHED, 0);
    lt_test_set_line_count(5);
    auto open = [&](int kind, int first, int last) {
        EXPECT_EQ(obj_open_list_slot(f_->list_count), 1);
        ObjectList& l = f_->object_lists[f_->list_count - 1];
        l.kind = static_cast<std::uint8_t>(kind);
        l.first_line = first;
        l.last_line = last;
        return f_->list_count - 1;
    };
    open(GloblObjLst, 0, f_->line_index->line_count + 1);
    open(FunLclLst, 0, 4);
    int local = open(LocalObjLst, 2, 3);
    int list = -1;
    EXPECT_TRUE(dbg_check_list_scopes(f_, &list));
    f_->object_lists[local].last_line = 4;
    EXPECT_FALSE(dbg_check_list_scopes(f_, &list));
    EXPECT_EQ(list, local);
    f_->object_lists[local].last_line = 3;
    f_->object_lists[local].first_line = 5;  // no statement opens it there
    EXPECT_FALSE(dbg_check_list_scopes(f_, &list));
}

TEST_F(DbchkListTest, VirtualCountsFromTagToDummyReferences) {
    ReferenceStore* rs = f_->ref_store;
    while (rs->records->count + 2 > rs->records->capacity) db_grow_ref_records(rs->records);
    while (rs->uses->count + 3 > rs->uses->capacity) db_grow_use_table(rs->uses);
    while (rs->links->count + 3 > rs->links->capacity) db_grow_ref_links(rs->links);
    if (rs->links->count == 0) rs->links->count = 1;
    int use = rs->uses->count;
    rs->uses->entries[rs->uses->count++] = {1, REF_USE_RUN_START, m1};
    rs->uses->entries[rs->uses->count++] = {1, REF_USE_RUN_START | REF_USE_RELEASED, m2};
    rs->uses->entries[rs->uses->count++] = {1, REF_USE_RUN_START, m2};
    int tag_to_dummy = rs->records->count++;
    rs->records->entries[tag_to_dummy] = {REF_KIND_TAG_TO_DUMMY, 2, use};
    int other = rs->records->count++;
    rs->records->entries[other] = {REF_KIND_IF, 1, use + 2};
    int l1 = rs->links->count++, l2 = rs->links->count++;
    rs->links->entries[l1] = {other, l2};
    rs->links->entries[l2] = {tag_to_dummy, 0};
    tkn_get_record(f_, tag)->first_ref = l1;
    dbg_reset_use_recount(f_);
    dbg_add_virtual_counts(f_);
    EXPECT_EQ(f_->token_index->parallel[tag].words[1], 1);  // the released use is not counted
    EXPECT_EQ(f_->token_index->parallel[var].words[1], 0);
}
