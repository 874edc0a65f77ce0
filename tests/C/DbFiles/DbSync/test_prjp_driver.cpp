// The project-file driver on a small project: the creation log, failures,
// conversion of a missing source and the records' project indexes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bgref_refresh.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "plat_codepage.h"
#include "prj_files.h"
#include "prjp_driver.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

std::u16string at_dir(const char* name) { return (g_dir / name).u16string(); }

FileRecord* make_record(const std::u16string& path, bool present) {
    FileRecord* f = nullptr;
    fl_get_file_record(&f, path.c_str(), path.c_str());
    if (f == nullptr) return nullptr;
    if (f->object_lists == nullptr) db_init_new_file_record(f, nullptr);
    if (present) f->state |= FRS_SOURCE_PRESENT;
    return f;
}

// Stands in for the database build: a.c includes b.h and the missing
// missing.h, b.h includes missing.h again and the missing gone.h; c.c fails.
int fake_parse(const WCHAR* path, FileRecord** out) {
    std::u16string p = path;
    *out = nullptr;
    if (p == at_dir("c.c")) {
        err_raise(12170, 2, 0);
        return 0;
    }
    FileRecord* f = make_record(p, true);
    int fi = db_file_index(f);
    if (p == at_dir("a.c")) {
        int b = db_file_index(make_record(at_dir("b.h"), true));
        int m = db_file_index(make_record(at_dir("missing.h"), false));
        int g = db_file_index(make_record(at_dir("gone.h"), false));
        inc_add_edge_a(&g_file_records[fi], &g_file_records[b]);
        inc_add_edge_a(&g_file_records[fi], &g_file_records[m]);
        inc_add_edge_a(&g_file_records[b], &g_file_records[m]);
        inc_add_edge_a(&g_file_records[b], &g_file_records[g]);
    }
    f = &g_file_records[fi];
    ++f->view_uses;
    g_current_file = f;
    *out = f;
    return 1;
}

std::string read_log() {
    std::ifstream in(fs::path(g_creation_log_path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProjectDriverTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        g_dir = fs::path(VC_TEST_TMP) / "prjp";
        fs::remove_all(g_dir);
        fs::create_directories(g_dir);
        for (const char* n : {"a.c", "b.h", "c.c", "n.c"}) std::ofstream(g_dir / n) << "int v;\n";
        g_creation_log_path = (g_dir / "proj_data_file_creation.rep").u16string();
        g_project_path = at_dir("proj.prj");
        g_project_files.clear();
        for (const char* n : {"a.c", "c.c", "n.c", "d.c"}) {
            ProjectFileEntry e{};
            e.name = at_dir(n);
            e.db_index = e.view_index = -1;
            e.kind = 1;
            g_project_files.push_back(e);
        }
        g_project_files[2].kind = 1 | PFK_NO_PARSE;
        prjp_hooks() = PrjpHooks{};
        prjp_hooks().parse_file = fake_parse;
        db_alloc_file_table();
    }
    void TearDown() override {
        db_free_file_table();
        inc_free_graph_a();
        g_project_files.clear();
        g_project_path.clear();
        g_creation_log_path.clear();
        prjp_hooks() = PrjpHooks{};
        err_reset();
        err_thread_detach();
    }
};

TEST_F(ProjectDriverTest, CreationLogOfASmallProject) {
    FileRecord* out = nullptr;
    EXPECT_EQ(fl_parse_project_file(0, 0, &out, 1), 1);
    EXPECT_EQ(out, nullptr);  // mode 1 releases it
    EXPECT_EQ(fl_find_file_record(at_dir("a.c").c_str()), nullptr);
    EXPECT_EQ(fl_parse_project_file(1, 0, &out, 0), 0);  // the build fails
    EXPECT_EQ(fl_parse_project_file(2, 0, &out, 0), 0);  // never parsed, nothing logged
    EXPECT_EQ(fl_parse_project_file(3, 0, &out, 0), 0);  // source gone: nothing logged
    auto ansi = [](const std::u16string& s) { return plat_wide_to_ansi(s); };
    std::string expected = "\r\n Parsing " + ansi(at_dir("a.c")) + "  \r\n" + "\r\n\t" + ansi(at_dir("missing.h")) +
                           "\r\n\t" + ansi(at_dir("gone.h")) + "\r\n Parsing " + ansi(at_dir("c.c")) + "  \r\n" +
                           " \r\n File " + ansi(at_dir("c.c")) + "  could not be Parsed.";
    EXPECT_EQ(read_log(), expected);
    EXPECT_EQ(pfe_browse_state(g_project_files[1].flags), 0);
    EXPECT_EQ(fl_find_file_record(at_dir("c.c").c_str()), nullptr);  // the failed record is given back
    err_reset();
}

TEST_F(ProjectDriverTest, KeptAndHandedOutRecords) {
    FileRecord* out = nullptr;
    EXPECT_EQ(fl_parse_project_file(0, 0, &out, 2), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(g_project_files[0].flags & PFE_DB_KEPT, 0u);
    EXPECT_EQ(out->view_uses, 1);
}

TEST_F(ProjectDriverTest, ConvertingAMissingSourceFailsAndKeepsNoRecord) {
    std::u16string gone = at_dir("nowhere.c");
    EXPECT_EQ(fl_convert_file(gone.c_str(), 1, u"nowhere.c", 1), 0);
    EXPECT_EQ(fl_find_file_record(gone.c_str()), nullptr);
    EXPECT_EQ(fl_ensure_file_database(gone.c_str(), u"nowhere.c", 1), 0);
    EXPECT_EQ(fl_find_file_record(gone.c_str()), nullptr);
    // A readable source is built and released.
    std::u16string a = at_dir("a.c");
    EXPECT_EQ(fl_convert_file(a.c_str(), 1, u"a.c", 1), 1);
    EXPECT_EQ(fl_find_file_record(a.c_str()), nullptr);
    err_reset();
}

TEST_F(ProjectDriverTest, ProjectIndexesAfterSortAndRemoval) {
    FileRecord* a = make_record(at_dir("a.c"), true);
    FileRecord* n = make_record(at_dir("n.c"), true);
    FileRecord* x = make_record(at_dir("x.c"), true);
    const int ia = db_file_index(a), in = db_file_index(n), ix = db_file_index(x);
    for (int i : {ia, in, ix}) g_file_records[i].state |= FRS_PROJECT_BOUND;
    g_file_records[ia].project_index = 3;
    g_file_records[in].project_index = 1;
    g_file_records[ix].project_index = 2;
    fl_rebind_project_indexes();
    EXPECT_EQ(g_file_records[ia].project_index, 0);  // entry 0 is a real entry
    EXPECT_NE(g_file_records[ia].state & FRS_PROJECT_BOUND, 0u);
    EXPECT_EQ(g_file_records[in].project_index, 2);
    EXPECT_EQ(g_file_records[ix].project_index, -1);  // not in the list: unbound
    EXPECT_EQ(g_file_records[ix].state & FRS_PROJECT_BOUND, 0u);
    // Entry 0 removed: its record is unbound, the ones above move down.
    fl_shift_project_indexes(0);
    EXPECT_EQ(g_file_records[ia].project_index, -1);
    EXPECT_EQ(g_file_records[ia].state & FRS_PROJECT_BOUND, 0u);
    EXPECT_EQ(g_file_records[in].project_index, 1);
}

}  // namespace
