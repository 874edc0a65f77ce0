// Shared set-up of the database tests: an error record on the thread, the
// file table, the hooks between the database libraries, and helpers that
// write small line tables by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cons_state.h"
#include "dbm_file_records.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "tkn_records.h"

class DbTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;

    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        g_error_in_id = 0;
        db_services() = DbServices{};
        cons_services() = ConsServices{};
        lt_nav_hooks() = LtNavHooks{};
        cons_install_hooks();
        g_dummy_header_path = nullptr;
        g_kept_file_index = -1;
        g_inherit_implicit_include = 0;
        g_inherited_include_index = 0;
        g_construction_mode = 0;
        g_stmt_ordinal = 0;
        g_current_list_index = -1;
        g_import_active = 0;
        g_db_fail_alloc_countdown = 0;
        db_alloc_file_table();
        ASSERT_FALSE(err_raised());
    }

    void TearDown() override {
        db_free_file_table();
        db_free_work_tables();
        g_db_fail_alloc_countdown = 0;
        err_reset();
        err_thread_detach();
    }

    // A record taken for `path` and initialised for a parse; current.
    FileRecord* new_file(const char16_t* path) {
        FileRecord* f = nullptr;
        fl_get_file_record(&f, path, path);
        EXPECT_NE(f, nullptr);
        int index = db_file_index(f);
        EXPECT_EQ(db_init_new_file_record(f, nullptr), 1);
        db_set_current_file_index(index);
        return g_current_file;
    }

    static int top_error() { return err_top_id(); }
};

// Writes a statement of `entities` entity entries at `line` (its start entry
// with kind `kind` and extra flags), reserving the room through the line
// table and setting the line index and line count as the writers do.
// Entity entries carry kind LT_OBJ and the value line * 1000 + i.
inline LtSlot lt_test_write_statement(int line, int kind, int entities, std::uint32_t flags = 0,
                                      int last_line = -1) {
    if (last_line < line) last_line = line;
    FileRecord* f = g_current_file;
    LtSlot s = lt_reserve_entries(line, last_line, 1 + entities, 1);
    if (s.entry == nullptr) return s;
    LtBlock* b = &f->lt_blocks->blocks[s.block];
    b->entries[s.index] = {static_cast<std::uint8_t>(kind), LTF_START | flags, 1 + entities};
    for (int i = 1; i <= entities; ++i)
        b->entries[s.index + i] = {static_cast<std::uint8_t>(LT_OBJ), 0, line * 1000 + i};
    int owner = line;
    while (owner > 0 && f->line_index->lines[owner] == LT_CONT_ENTITY) --owner;
    if (f->line_index->lines[owner] <= 0) f->line_index->lines[owner] = s.index;
    for (int l = line + 1; l <= last_line; ++l) f->line_index->lines[l] = LT_CONT_ENTITY;
    if (last_line > f->line_index->line_count) f->line_index->line_count = last_line;
    if (b->last_line < last_line && s.block == f->lt_blocks->count - 1) b->last_line = last_line;
    return s;
}

// Sets the line count (and the last block's last line) of the current file.
inline void lt_test_set_line_count(int n) {
    FileRecord* f = g_current_file;
    f->line_index->line_count = n;
    LtBlockTable* t = f->lt_blocks;
    if (t->blocks[t->count - 1].last_line < n) t->blocks[t->count - 1].last_line = n;
}

// Every statement of the file, by a forward walk without the directive skip:
// {line, ordinal, kind}.
struct WalkStep {
    int line;
    int ordinal;
    int kind;
    bool operator==(const WalkStep&) const = default;
};
inline std::vector<WalkStep> lt_test_walk_all() {
    std::vector<WalkStep> steps;
    LtCursor c = g_empty_lt_cursor;
    for (int guard = 0; guard < 100000; ++guard) {
        lt_cursor_next_entity(&c);
        if (c.kind == SE_EOF) break;
        steps.push_back({c.line, c.ordinal, c.kind});
    }
    return steps;
}

inline TokenRecord test_token(const char16_t* name, int data_type = DT_INT) {
    TokenRecord t = {};
    t.data_type = static_cast<std::uint8_t>(data_type);
    t.attributes = TKA_RUN_END;
    t.name = const_cast<WCHAR*>(name);
    t.number = -1;
    t.link = -1;
    return t;
}
