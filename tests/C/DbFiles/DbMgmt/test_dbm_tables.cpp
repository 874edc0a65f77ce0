// File table, record initialisation and table growth.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "../db_test_fixture.h"
#include "tkn_access.h"

namespace {

using DbmTest = DbTest;

// ---------------------------------------------------------------------------
// Growth rules
// ---------------------------------------------------------------------------

struct GrowthCase {
    const char* table;
    std::function<int()> capacity;   // current capacity
    std::function<void()> grow;
    std::vector<int> steps;          // capacities after each growth
};

TEST_F(DbmTest, EveryTableGrowsByItsOwnRule) {
    FileRecord* f = new_file(u"/src/a.c");
    ASSERT_NE(f, nullptr);
    db_alloc_ref_list();
    db_alloc_macro_token_list();
    db_alloc_macro_text_pool();
    ASSERT_FALSE(err_raised());
    ReferenceStore* rs = f->ref_store;
    TokenBlock* block = f->object_lists[0].tokens;
    NameBucket* bucket = &f->name_buckets[3];
    std::vector<GrowthCase> cases = {
        {"token index", [&] { return f->token_index->capacity; }, [&] { db_grow_token_index(f->token_index); },
         {270, 575}},
        {"use table", [&] { return rs->uses->capacity; }, [&] { db_grow_use_table(rs->uses); }, {1043}},
        {"token list", [&] { return block->capacity; }, [&] { db_grow_token_list(block); }, {67, 142}},
        {"name pool", [&] { return block->names_capacity; }, [&] { db_grow_token_text_pool(block); }, {630}},
        {"text pool", [&] { return block->texts_capacity; }, [&] { db_grow_token_text_pool2(block); }, {510}},
        {"type chains", [&] { return f->type_chains->capacity; }, [&] { db_grow_type_chains(f); }, {250, 450}},
        {"member table", [&] { return f->member_table->capacity; }, [&] { db_grow_member_table(f); }, {250}},
        {"ref links", [&] { return rs->links->capacity; }, [&] { db_grow_ref_links(rs->links); }, {76}},
        {"ref records", [&] { return rs->records->capacity; }, [&] { db_grow_ref_records(rs->records); }, {76}},
        {"name index", [&] { return rs->names->capacity; }, [&] { db_grow_name_index(rs->names); }, {330}},
        {"name hash", [&] { return rs->names->slot_capacity; }, [&] { db_grow_name_hash(rs->names); }, {330}},
        {"name files", [&] { return rs->names->file_capacity; }, [&] { db_grow_name_file_array(rs->names); }, {35}},
        {"name text", [&] { return rs->names->text_capacity; }, [&] { db_grow_name_text_pool(rs->names); }, {1000}},
        {"ref list", [&] { return g_ref_list.capacity; }, [&] { db_grow_ref_list(); }, {400}},
        {"short table", [&] { return f->short_capacity; }, [&] { db_grow_short_table(f); }, {300}},
        {"line index", [&] { return f->line_index->capacity; }, [&] { db_grow_line_index(f->line_index); }, {1365}},
        {"macro index", [&] { return rs->macros->index_capacity; }, [&] { db_grow_macro_table(rs->macros); }, {350}},
        {"macro text", [&] { return rs->macros->text_capacity; }, [&] { db_grow_macro_text(rs->macros); },
         {250 + 350 * 15 / 100 + 515}},
        {"name bucket", [&] { return bucket->capacity; }, [&] { db_grow_name_bucket(bucket); }, {35, 75}},
        {"lookup workspace", [&] { return f->lookup_workspace->capacity; }, [&] { db_grow_lookup_workspace(f); },
         {25, 50}},
        {"object lists", [&] { return f->list_capacity; }, [&] { db_grow_object_lists(f); }, {38}},
        {"temp tokens", [&] { return g_macro_token_list.capacity; }, [&] { db_grow_temp_token_list(&g_macro_token_list); },
         {100}},
        {"temp text",
         [&] { return static_cast<int>(g_macro_token_list.text_limit - g_macro_token_list.text_start); },
         [&] { db_grow_temp_text_pool(&g_macro_token_list); }, {2000}},
        {"file table", [&] { return g_file_capacity; }, [&] { db_grow_file_table(); }, {250, 300}},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.table);
        for (int expected : c.steps) {
            c.grow();
            ASSERT_FALSE(err_raised());
            EXPECT_EQ(c.capacity(), expected);
        }
    }
    // The macro text pool grows by 15 percent of the index array's capacity.
    rs->macros->index_capacity = 1000;
    rs->macros->text_capacity = 2000;
    WCHAR* text = static_cast<WCHAR*>(db_zrealloc(rs->macros->text, sizeof(WCHAR) * (250 + 350 * 15 / 100 + 516),
                                                  sizeof(WCHAR) * 2001));
    ASSERT_NE(text, nullptr);
    rs->macros->text = text;
    db_grow_macro_text(rs->macros);
    EXPECT_EQ(rs->macros->text_capacity, 2665);
}

TEST_F(DbmTest, GrowthPastTheSizeLimitFailsAndChangesNothing) {
    FileRecord* f = new_file(u"/src/a.c");
    ReferenceStore* rs = f->ref_store;
    TokenBlock* block = f->object_lists[1].tokens;
    struct Over {
        const char* table;
        std::int32_t* capacity;
        std::int32_t huge;
        std::function<void()> grow;
        int code;
    };
    std::vector<Over> cases = {
        {"type chains", &f->type_chains->capacity, 200000000, [&] { db_grow_type_chains(f); }, 450},
        {"token index", &f->token_index->capacity, 150000000, [&] { db_grow_token_index(f->token_index); }, 451},
        {"token list", &block->capacity, 40000000, [&] { db_grow_token_list(block); }, 452},
        {"text pool", &block->texts_capacity, 1073741700, [&] { db_grow_token_text_pool2(block); }, 457},
        {"use table", &rs->uses->capacity, 180000000, [&] { db_grow_use_table(rs->uses); }, 447},
        {"line index", &f->line_index->capacity, 500000000, [&] { db_grow_line_index(f->line_index); }, 466},
        {"member table", &f->member_table->capacity, 268435400, [&] { db_grow_member_table(f); }, 471},
        {"name bucket", &f->name_buckets[0].capacity, 268435000, [&] { db_grow_name_bucket(&f->name_buckets[0]); },
         474},
        {"file table", &g_file_capacity, 2147483600, [&] { db_grow_file_table(); }, 468},
    };
    for (const Over& c : cases) {
        SCOPED_TRACE(c.table);
        std::int32_t saved = *c.capacity;
        FileRecord* table_before = g_file_records;
        *c.capacity = c.huge;
        err_reset();
        g_error_in_id = 0;
        c.grow();
        EXPECT_TRUE(err_raised());
        EXPECT_EQ(top_error(), DB_ERR_ALLOC);
        EXPECT_EQ(g_error_in_id, c.code);
        EXPECT_EQ(*c.capacity, c.huge);
        EXPECT_EQ(g_file_records, table_before);
        *c.capacity = saved;
    }
    err_reset();
}

TEST_F(DbmTest, NamePoolGrowthRepointsNamesAndKeepsNullNames) {
    FileRecord* f = new_file(u"/src/a.c");
    TokenBlock* block = f->object_lists[0].tokens;
    TokenRecord alpha = test_token(u"alpha");
    TokenRecord unnamed = test_token(nullptr);
    ASSERT_EQ(tkn_insert_record(f, &alpha, block, 0, 0, 1), 0);
    ASSERT_EQ(tkn_insert_record(f, &unnamed, block, 0, 1, 2), 0);
    WCHAR* old_pool = block->names;
    db_grow_token_text_pool(block);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(block->names_capacity, 630);
    EXPECT_EQ(std::u16string(block->tokens[0].name), u"alpha");
    EXPECT_GE(block->tokens[0].name, block->names);
    EXPECT_LT(block->tokens[0].name, block->names + block->names_capacity);
    EXPECT_EQ(block->tokens[1].name, nullptr);
    (void)old_pool;

    // A block without token room cannot carry its offsets: code 455, unchanged.
    TokenBlock empty = {};
    db_init_token_list(&empty, 2, 100, 0);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(empty.texts, nullptr);
    EXPECT_EQ(empty.texts_capacity, 0);
    for (auto& run : empty.name_runs) EXPECT_EQ(run[0], -1);
    empty.capacity = 0;
    db_grow_token_text_pool(&empty);
    EXPECT_EQ(top_error(), DB_ERR_ALLOC);
    EXPECT_EQ(g_error_in_id, 455);
    EXPECT_EQ(empty.names_capacity, 100);
    db_free_token_list(&empty);
    err_reset();
    TokenBlock none = {};
    db_init_token_list(&none, 0, 100, 10);
    EXPECT_EQ(g_error_in_id, 39);
    db_free_token_list(&none);
}

// ---------------------------------------------------------------------------
// A fresh record
// ---------------------------------------------------------------------------

TEST_F(DbmTest, FreshRecordHasItsFixedListsAndEmptyTables) {
    FileRecord* f = new_file(u"/src/a.c");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(db_file_index(f), 1);
    EXPECT_EQ(f->list_count, 13);
    EXPECT_EQ(f->list_capacity, 13);
    for (int i = 0; i <= 9; ++i) {
        EXPECT_EQ(f->object_lists[i].kind, i + 1);
        EXPECT_EQ(f->object_lists[i].flags, 0u);
        ASSERT_NE(f->object_lists[i].tokens, nullptr);
        EXPECT_EQ(f->object_lists[i].tokens->capacity, 2);
        EXPECT_EQ(f->object_lists[i].tokens->names_capacity, 100);
        EXPECT_EQ(f->object_lists[i].tokens->texts_capacity, 10);
    }
    const ObjectList& l10 = f->object_lists[10];
    EXPECT_EQ(l10.kind, IncldFlDbLst);
    EXPECT_EQ(l10.file_index, -1);
    EXPECT_EQ(l10.tokens, nullptr);
    EXPECT_EQ(l10.flags, OLF_IMPLICIT);
    EXPECT_EQ(f->object_lists[11].kind, ImplctPrpLst);
    EXPECT_EQ(f->object_lists[11].flags, OLF_IMPLICIT);
    EXPECT_EQ(f->object_lists[12].kind, ImplctNonPrpObjLst);
    EXPECT_EQ(f->object_lists[12].flags, OLF_IMPLICIT);

    // List 4 starts with the nameless struct tag that heads the components;
    // it took token number 1.
    const TokenBlock* comp = f->object_lists[4].tokens;
    ASSERT_EQ(comp->count, 1);
    EXPECT_EQ(comp->tokens[0].data_type, DT_STRUCT_TAG);
    EXPECT_EQ(comp->tokens[0].name, nullptr);
    EXPECT_EQ(comp->tokens[0].attributes, 0x80);
    EXPECT_EQ(comp->tokens[0].flags, 0x30u);
    EXPECT_EQ(comp->tokens[0].number, 1);
    EXPECT_EQ(tkn_get_record(f, 1), &comp->tokens[0]);
    EXPECT_EQ(f->token_index->count, 2);
    EXPECT_EQ(f->token_index->free_head, -1);

    const ReferenceStore* rs = f->ref_store;
    EXPECT_EQ(rs->links->count, 1);
    EXPECT_EQ(rs->links->free_head, -1);
    EXPECT_EQ(rs->uses->count, 1);
    ASSERT_EQ(rs->records->count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rs->records->entries[i].kind, i);
    EXPECT_EQ(rs->macros->text_capacity, 250);
    EXPECT_EQ(rs->macros->index_capacity, 100);
    EXPECT_EQ(rs->names->file_capacity, 10);
    EXPECT_EQ(rs->names->text_capacity, 500);

    ASSERT_EQ(f->lt_blocks->count, 1);
    EXPECT_EQ(f->lt_blocks->blocks[0].first_line, 0);
    EXPECT_EQ(f->lt_blocks->blocks[0].last_line, 0);
    EXPECT_EQ(f->lt_blocks->blocks[0].capacity, 2000);
    EXPECT_EQ(f->lt_blocks->blocks[0].used, 1);
    EXPECT_EQ(f->line_index->capacity, 1000);
    EXPECT_EQ(f->line_index->line_count, 0);
    EXPECT_EQ(f->short_capacity, 200);
    EXPECT_EQ(f->type_chains->capacity, 50);
    EXPECT_EQ(f->member_table->capacity, 50);
    EXPECT_NE(f->name_prefix_bits[0], nullptr);
    EXPECT_NE(f->name_prefix_bits[1], nullptr);
    EXPECT_NE(f->name_buckets, nullptr);
    EXPECT_EQ(f->token_browse_map, nullptr);
    EXPECT_EQ(f->define_table, nullptr);
    EXPECT_EQ(f->lt_macro_call_mark, -1);
    EXPECT_EQ(f->next_struct_tag_no, 1);
    EXPECT_EQ(f->next_member_owner_no, 1);
    EXPECT_EQ(f->project_index, -1);
    EXPECT_EQ(f->state & (FRS_DB_COMPLETENESS | FRS_SYSTEM_HEADER | FRS_PROJECT_BOUND), 0u);
    for (int m : f->format_marks) EXPECT_EQ(m, -1);

    db_alloc_token_browse_map(f);
    ASSERT_NE(f->token_browse_map, nullptr);
    EXPECT_EQ(f->token_browse_map->capacity, 2);
    EXPECT_EQ(f->token_browse_map->items[1], -1);
}

TEST_F(DbmTest, RecordForLoadLeavesLineTableToTheReader) {
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/src/b.c", u"b.c");
    db_init_file_record_for_load(f);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(f->lt_blocks, nullptr);
    EXPECT_EQ(f->line_index, nullptr);
    EXPECT_EQ(f->short_table, nullptr);
    EXPECT_NE(f->token_index, nullptr);
    EXPECT_NE(f->ref_store, nullptr);
    EXPECT_EQ(f->list_count, 13);
    EXPECT_EQ(f->object_lists[4].tokens->count, 1);
}

TEST_F(DbmTest, StandardHeaderTakesFixedLayoutWithoutReadingOptions) {
    static int layouts = 0, option_reads = 0;
    layouts = option_reads = 0;
    DbFormatServices& fmt = db_services().format;
    fmt.is_standard_header_file = [](const WCHAR* p) { return std::u16string(p).ends_with(u"stdio.h") ? 1 : 0; };
    fmt.init_standard_header_layout = [](FileRecord*) { ++layouts; };
    fmt.read_and_apply_format_options = [](FileRecord*, const LineArray*) {
        ++option_reads;
        return 1;
    };
    FileRecord* h = new_file(u"/usr/include/stdio.h");
    EXPECT_NE(h->state & FRS_SYSTEM_HEADER, 0u);
    FileRecord* c = new_file(u"/src/a.c");
    EXPECT_EQ(c->state & FRS_SYSTEM_HEADER, 0u);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(option_reads, 1);
}

// Every allocation of the initialisation failing in turn: error 202 with an
// operation code, and no loaded record left behind.
TEST_F(DbmTest, AllocationFailureLeavesNoLoadedRecord) {
    int succeeded_at = -1;
    for (int n = 1; n < 200; ++n) {
        err_reset();
        g_error_in_id = 0;
        FileRecord* f = nullptr;
        fl_get_file_record(&f, u"/src/a.c", u"a.c");
        ASSERT_NE(f, nullptr);
        g_db_fail_alloc_countdown = n;
        db_init_file_record(f);
        g_db_fail_alloc_countdown = 0;
        if (!err_raised()) {
            succeeded_at = n;
            break;
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(top_error(), DB_ERR_ALLOC);
        EXPECT_NE(g_error_in_id, 0);
        EXPECT_EQ(g_file_records[1].source_path, nullptr);  // the slot is free again
        EXPECT_EQ(g_file_records[1].object_lists, nullptr);
    }
    EXPECT_GT(succeeded_at, 10);
}

TEST_F(DbmTest, FileTableGrowsInStepsKeepingRecordsAndCurrentFile) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < 260; ++i) paths.push_back(u"/src/f" + std::u16string(1, u'a' + i % 26) + u"_" +
                                                  std::u16string(1, u'a' + i / 26) + u".c");
    for (const auto& p : paths) {
        FileRecord* f = nullptr;
        fl_get_file_record(&f, p.c_str(), p.c_str());
        ASSERT_NE(f, nullptr);
        f->line_count = db_file_index(f);
    }
    EXPECT_EQ(g_file_capacity, 300);
    EXPECT_EQ(g_file_count, 261);
    for (int i = 1; i <= 260; ++i) {
        EXPECT_EQ(g_file_records[i].line_count, i);
        EXPECT_EQ(std::u16string(g_file_records[i].source_path), paths[i - 1]);
    }
    EXPECT_EQ(db_current_file_index(), 260);
    FileRecord* again = nullptr;
    EXPECT_EQ(fl_get_file_record(&again, u"/SRC/FA_A.C", u"x"), 1);  // case-insensitive lookup
    EXPECT_EQ(db_file_index(again), 1);
}

// ---------------------------------------------------------------------------
// The implicit include of the project's dummy header
// ---------------------------------------------------------------------------

TEST_F(DbmTest, NewFileIncludesTheDummyHeader) {
    g_dummy_header_path = u"/proj/dummy.h";
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/src/a.c", u"a.c");
    int a = db_file_index(f);
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    f = &g_file_records[a];
    EXPECT_EQ(db_current_file_index(), a);  // the current file is the one before the call
    ASSERT_EQ(f->list_count, 15);
    int dummy = -1;
    for (int i = 1; i < g_file_count; ++i)
        if (g_file_records[i].source_path != nullptr &&
            std::u16string(g_file_records[i].source_path) == u"/proj/dummy.h")
            dummy = i;
    ASSERT_GT(dummy, 0);
    const ObjectList& inc = f->object_lists[13];
    EXPECT_EQ(inc.kind, IncldFlDbLst);
    EXPECT_EQ(inc.file_index, dummy);
    EXPECT_EQ(inc.first_line, 0);
    EXPECT_NE(inc.include_flags & OLI_BOUND, 0u);
    EXPECT_NE(inc.flags & OLF_QUOTED_INCLUDE, 0u);
    ASSERT_NE(inc.header_name, nullptr);
    EXPECT_EQ(std::u16string(inc.header_name), u"/proj/dummy.h");
    EXPECT_EQ(f->object_lists[14].kind, DummyObjLst);
    EXPECT_NE(f->object_lists[14].tokens, nullptr);
    EXPECT_EQ(f->object_lists[10].file_index, -1);
    EXPECT_EQ(inc_standin_edge_flag(0, a, dummy), 0);
    EXPECT_EQ(inc_standin_edge_flag(1, a, dummy), 0);

    // The dummy header itself: no pair for itself, but its own includer.
    FileRecord* d = &g_file_records[dummy];
    db_set_current_file_index(dummy);
    ASSERT_EQ(db_init_new_file_record(d, nullptr), 1);
    d = &g_file_records[dummy];
    EXPECT_EQ(d->list_count, 13);
    EXPECT_EQ(inc_standin_edge_flag(0, dummy, dummy), 0);
    EXPECT_EQ(inc_standin_edge_flag(1, dummy, dummy), 0);
}

TEST_F(DbmTest, ImplicitIncludeBindingByOpenModeAndInheritance) {
    g_dummy_header_path = u"/proj/dummy.h";
    FileRecord* base = new_file(u"/src/base.h");
    int b = db_file_index(base);

    // Open mode 1 (angle-bracket include): list 10 stays unbound.
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/src/sys.h", u"sys.h");
    int s = db_file_index(f);
    f->state |= (1u << FRS_OPEN_MODE_SHIFT) | FRS_PROJECT_BOUND;
    g_inherit_implicit_include = 1;
    g_inherited_include_index = b;
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    f = &g_file_records[s];
    EXPECT_EQ(f->object_lists[10].file_index, -1);
    EXPECT_EQ(f->list_count, 15);

    // A project-bound ordinary open inherits list 10 with its edges (flag 1).
    fl_get_file_record(&f, u"/src/c.c", u"c.c");
    int c = db_file_index(f);
    f->state |= (4u << FRS_OPEN_MODE_SHIFT) | FRS_PROJECT_BOUND;
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    f = &g_file_records[c];
    EXPECT_EQ(f->object_lists[10].file_index, b);
    EXPECT_NE(f->object_lists[10].include_flags & OLI_BOUND, 0u);
    EXPECT_EQ(std::u16string(f->object_lists[10].header_name), u"/src/base.h");
    EXPECT_EQ(inc_standin_edge_flag(0, c, b), 0);
    EXPECT_EQ(inc_standin_edge_flag(1, c, b), 1);
}

TEST_F(DbmTest, ConditionalBlockStateNames) {
    EXPECT_EQ(std::u16string(lt_conditional_block_state_name(-1)), u"ENCLSNG_CCD");
    EXPECT_EQ(std::u16string(lt_conditional_block_state_name(2)), u"NOT_SET_BLK");
    EXPECT_EQ(lt_conditional_block_state_name(3), nullptr);
}

// Reallocation by small steps keeps the old bytes and clears the new ones,
// also where a growth stays in the room a shrink left with old bytes in it;
// the failure seam counts each growth, moved or not.
TEST_F(DbmTest, ReallocationStepsKeepOldBytesAndClearNewOnes) {
    std::size_t size = 40;
    auto* p = static_cast<unsigned char*>(db_zalloc(size));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, size);
    auto grow = [&](std::size_t to) {
        auto* q = static_cast<unsigned char*>(db_zrealloc(p, size, to));
        ASSERT_NE(q, nullptr);
        for (std::size_t i = 0; i < std::min(size, to); ++i) ASSERT_EQ(q[i], 0xAB) << i;
        for (std::size_t i = size; i < to; ++i) ASSERT_EQ(q[i], 0) << i;
        std::memset(q, 0xAB, to);
        p = q;
        size = to;
    };
    for (std::size_t to : {41, 48, 60, 61, 200, 260, 4000, 4100, 300000, 300100, 20, 4100, 100, 300100}) {
        SCOPED_TRACE(to);
        grow(to);
    }
    g_db_fail_alloc_countdown = 1;
    EXPECT_EQ(db_zrealloc(p, size, size + 1), nullptr);
    g_db_fail_alloc_countdown = 0;
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0xAB) << i;
    db_free(p);
}

// Name comparison gives the sign and difference of the first unit that
// differs (or 0), for names of every length and alignment, whatever
// follows a name's end, and for names that end just before a page that
// cannot be read.
TEST_F(DbmTest, NameComparisonMatchesTheUnitByUnitOrder) {
    auto reference = [](const WCHAR* a, const WCHAR* b) {
        while (*a != 0 && *a == *b) ++a, ++b;
        return static_cast<int>(*a) - static_cast<int>(*b);
    };
    const std::u16string names[] = {u"",         u"a",           u"b",         u"sqlite3",   u"sqlite3V",
                                    u"sqlite3Vd", u"sqlite3Vdbe", u"sqlite3Vdbf", u"sqlite4",   u"\u00e9t\u00e9",
                                    u"\uffffx",   u"x\uffff",     u"\u8000",      u"abcdefghijklmnopq",
                                    u"abcdefghijklmnopr"};
    long page = sysconf(_SC_PAGESIZE);
    auto* area = static_cast<char*>(mmap(nullptr, static_cast<std::size_t>(page) * 2, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, static_cast<std::size_t>(page), PROT_NONE), 0);
    std::memset(area, 0x41, static_cast<std::size_t>(page));
    // A copy of the name ending at the page's end, and one at each offset
    // 0..3 units into a buffer filled with junk after the name.
    auto at_page_end = [&](const std::u16string& n) {
        auto* p = reinterpret_cast<WCHAR*>(area + page) - (n.size() + 1);
        std::memcpy(p, n.c_str(), sizeof(WCHAR) * (n.size() + 1));
        return p;
    };
    for (const auto& x : names) {
        for (const auto& y : names) {
            for (int shift = 0; shift < 4; ++shift) {
                std::u16string buf(static_cast<std::size_t>(shift), u'#');
                buf += y;
                buf += u'\0';
                buf += u"junkjunk";
                const WCHAR* yb = buf.c_str() + shift;
                EXPECT_EQ(db_wcscmp(x.c_str(), yb), reference(x.c_str(), yb));
                EXPECT_EQ(db_wcscmp(yb, x.c_str()), reference(yb, x.c_str()));
            }
            std::u16string xx = x;
            const WCHAR* xe = at_page_end(x);
            EXPECT_EQ(db_wcscmp(xe, y.c_str()), reference(xx.c_str(), y.c_str()));
            EXPECT_EQ(db_wcscmp(y.c_str(), xe), reference(y.c_str(), xx.c_str()));
        }
    }
    EXPECT_EQ(db_wcscmp(nullptr, nullptr), 0);
    EXPECT_LT(db_wcscmp(nullptr, u"a"), 0);
    EXPECT_GT(db_wcscmp(u"a", nullptr), 0);
    munmap(area, static_cast<std::size_t>(page) * 2);
}

}  // namespace
