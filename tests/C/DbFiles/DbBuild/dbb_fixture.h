// Set-up of the database build tests: the error record, the debug log in the
// test's scratch folder, the parser's tables and the build's hooks; helpers
// that open fixture files and write scratch sources.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dbd_build.h"
#include "dbd_objects.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "pdrv_driver.h"
#include "pgrd_guard.h"
#include "pini_init.h"

inline std::u16string dbb_wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::string dbb_narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

class DbBuildTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    FileRecord* saved_current_ = nullptr;
    bool current_saved_ = false;

    void SetUp() override {
        err_tls_alloc();
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        dbglog_set_misc_folder(VC_TEST_TMP);
        dbd_settings() = DbdSettings{};
        ASSERT_EQ(par_init_all(), 1);
        dbd_install();
    }

    void TearDown() override {
        if (current_saved_) g_current_file = saved_current_;
        pdrv_hooks() = PdrvHooks{};
        g_pgrd_statement_probe = nullptr;
        par_free_all();
        dbd_release_all();
        dbd_uninstall_observers();
        dbglog_set_misc_folder(nullptr);
        err_reset();
        rec_->stop = 0;
        err_thread_detach();
    }

    static std::string fixture(const std::string& name) { return std::string(VC_FIXTURES_DIR) + "/mainroad/" + name; }

    static std::string scratch(const std::string& name, const std::string& text) {
        std::string path = std::string(VC_TEST_TMP) + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Opens the file through the one open call; its outline (null on failure).
    const DbdOutline* open(const std::string& path, FileRecord** out = nullptr) {
        FileRecord* f = nullptr;
        std::u16string w = dbb_wide(path);
        if (!fl_open_file_database(w.c_str(), &f) || f == nullptr) return nullptr;
        if (out) *out = f;
        return dbd_outline(db_file_index(f));
    }

    // Opens a scratch source and makes it the current file until the test
    // ends; null when it cannot be opened.
    FileRecord* open_current(const std::string& name, const std::string& text) {
        FileRecord* f = nullptr;
        if (open(scratch(name, text), &f) == nullptr || f == nullptr) return nullptr;
        if (!current_saved_) saved_current_ = g_current_file;
        current_saved_ = true;
        g_current_file = f;
        return f;
    }

    static std::vector<std::string> names(const DbdOutline* o, int kind) {
        std::vector<std::string> out;
        for (const DbdObject& obj : o->objects)
            if (obj.kind == kind) out.push_back(dbb_narrow(obj.name) + "@" + std::to_string(obj.line + 1));
        return out;
    }

    static bool error_on_stack(int id) {
        for (int i = 0; i < err_depth(); ++i)
            if (const ErrorEntry* e = err_entry_from_top(i); e && e->error_id == id) return true;
        return false;
    }
};

// The named token declared on the line (1-based), searched from the last
// list down and outside include lists, and its list; null when there is
// none. Records carrying any of the skip flags are passed over.
inline const TokenRecord* dbb_declared(FileRecord* f, const std::string& name, int line, std::uint32_t skip_flags,
                                       int* list = nullptr) {
    for (int i = f->list_count - 1; i >= 0; --i) {
        const TokenBlock* b = f->object_lists[i].tokens;
        if (b == nullptr || f->object_lists[i].kind == IncldFlDbLst) continue;
        for (int p = 0; p < b->count; ++p) {
            const TokenRecord& t = b->tokens[p];
            if (t.name == nullptr || (t.flags & skip_flags) != 0 || dbb_narrow(t.name) != name) continue;
            if (t.number > 0 && f->token_index->entries[t.number].line + 1 == line) {
                if (list != nullptr) *list = i;
                return &t;
            }
        }
    }
    return nullptr;
}

// Calls visit(entry) for each line-table entry of the statement that starts
// on the line (1-based) of the current file.
template <class Visit>
void dbb_for_each_line_entry(int line, Visit&& visit) {
    int l = line - 1;
    LtBlock* b = lt_block_at(lt_block_index_of_line(l));
    if (b == nullptr || lt_line_value(l) <= 0) return;
    int end = lt_statement_end_index(l, b);
    for (int i = lt_line_value(l); i < end && i < b->used; ++i) visit(b->entries[i]);
}

// The parser and the database records share words defined once each in the
// lower libraries; the sanitizer's check of duplicate globals stays off as in
// the construction tests.
