// Reloading a file's database: parse or read by the usability decision,
// counts and mode kept, headers only it held closed and swept.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../db_test_fixture.h"
#include "dbf_files.h"
#include "dbf_format.h"
#include "freload_reload.h"

namespace {

namespace fs = std::filesystem;

int g_parses = 0, g_loads = 0, g_purpose = 0;
bool g_parse_fails = false;

int fake_parse(FileRecord** ref, const WCHAR*, int purpose, int, const SourceStamp*) {
    ++g_parses;
    g_purpose = purpose;
    if (g_parse_fails) {
        err_raise(12170, 2, 0);
        return 0;
    }
    return db_init_new_file_record(*ref, nullptr) == 1 ? 1 : 0;
}
int fake_load(FileRecord* rec, const WCHAR*, int purpose) {
    ++g_loads;
    g_purpose = purpose;
    db_init_file_record_for_load(rec);
    return 1;
}

class ReloadTest : public DbTest {
protected:
    std::u16string src_;
    int index_ = 0, header_ = 0;
    void SetUp() override {
        DbTest::SetUp();
        g_parses = g_loads = g_purpose = 0;
        g_parse_fails = false;
        freload_hooks() = FreloadHooks{};
        freload_hooks().parse = fake_parse;
        freload_hooks().load = fake_load;
        fs::path dir = fs::path(VC_TEST_TMP) / "reload";
        fs::create_directories(dir);
        src_ = (dir / "main.c").u16string();
        std::ofstream(fs::path(src_)) << "int main;\n";
        FileRecord* h = new_file(u"/tmp/reload_only.h");
        header_ = db_file_index(h);
        FileRecord* f = new_file(src_.c_str());
        index_ = db_file_index(f);
        f = &g_file_records[index_];
        f->view_uses = 1;
        f->project_uses = 2;
        f->state |= FRS_SOURCE_PRESENT | (2u << FRS_OPEN_MODE_SHIFT);
        f->source_stamp.fields[5] = 1;  // an old stamp: the source changed since
        g_file_records[header_].includer_uses = 1;
        inc_add_edge_a(&g_file_records[index_], &g_file_records[header_]);
    }
    void TearDown() override {
        freload_hooks() = FreloadHooks{};
        DbTest::TearDown();
    }
};

TEST_F(ReloadTest, AChangedSourceIsParsedAgainKeepingCountsAndMode) {
    FileRecord* f = &g_file_records[index_];
    EXPECT_EQ(fl_reload_file_database(&f), 1);
    EXPECT_EQ(g_parses, 1);
    EXPECT_EQ(g_loads, 0);
    EXPECT_EQ(g_purpose, 543);
    EXPECT_EQ(f, &g_file_records[index_]);
    EXPECT_EQ(f->view_uses, 1);
    EXPECT_EQ(f->project_uses, 2);
    EXPECT_EQ(fr_open_mode(f), 2);
    EXPECT_NE(f->state & FRS_SOURCE_PRESENT, 0u);
    EXPECT_NE(f->object_lists, nullptr);
    // The header only this file held was closed, and no released record is
    // left behind.
    for (int i = 1; i < g_file_count; ++i) EXPECT_EQ(g_file_records[i].state & FRS_RELEASED, 0u) << i;
    EXPECT_EQ(g_file_records[header_].source_path, nullptr);
}

TEST_F(ReloadTest, ADeletedSourceWithAnUnchangedDatabaseIsReadAgain) {
    // The stored database: acceptable and at the stamp the record recorded.
    std::u16string db = dbf_database_path(src_.c_str(), true);
    std::uint8_t h[DBF_HEADER_SIZE] = {};
    db_fill_file_header(h);
    dbf_put_i32(h + DBF_OFF_STATE, 2);
    FileRecord* f = &g_file_records[index_];
    for (int i = 0; i < 9; ++i) dbf_put_i32(h + DBF_OFF_SOURCE_STAMP + 4 * i, f->source_stamp.fields[i]);
    std::FILE* out = std::fopen(fs::path(db).c_str(), "wb");
    std::fwrite(h, 1, sizeof h, out);
    std::fclose(out);
    util_file_mod_time(db.c_str(), &f->db_file_stamp);
    f->state |= FRS_DB_PRESENT;
    fs::remove(fs::path(src_));
    EXPECT_EQ(fl_reload_file_database(&f), 1);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(g_parses, 0);
    EXPECT_EQ(f->state & FRS_SOURCE_PRESENT, 0u);
    EXPECT_NE(f->state & FRS_DB_PRESENT, 0u);
}

TEST_F(ReloadTest, AFailedParseKeepsCountsAndMode) {
    g_parse_fails = true;
    FileRecord* f = &g_file_records[index_];
    EXPECT_EQ(fl_reload_file_database(&f), 0);
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(f->view_uses, 1);
    EXPECT_EQ(f->project_uses, 2);
    EXPECT_EQ(fr_open_mode(f), 2);
    err_reset();
}

TEST_F(ReloadTest, PurposeFromTheCountsBeforeTheReload) {
    EXPECT_EQ(fl_reload_purpose(1, 1, 1), 543);
    EXPECT_EQ(fl_reload_purpose(0, 1, 1), 2063);
    EXPECT_EQ(fl_reload_purpose(0, 0, 1), 268);
    EXPECT_EQ(fl_reload_purpose(0, 0, 0), 1036);
}

}  // namespace
