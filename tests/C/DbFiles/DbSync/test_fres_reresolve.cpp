// Re-resolving a document's included files after headers moved on disk.
#include <filesystem>
#include <fstream>

#include "../db_test_fixture.h"
#include "db_enums.h"
#include "freload_reload.h"
#include "fres_reresolve.h"
#include "fsync_sync.h"
#include "incpath.h"
#include "obj_lists.h"

namespace {

namespace fs = std::filesystem;

int g_parses = 0;
int fake_parse(FileRecord** ref, const WCHAR*, int, int, const SourceStamp*) {
    ++g_parses;
    return db_init_new_file_record(*ref, nullptr) == 1 ? 1 : 0;
}

class ReresolveTest : public DbTest {
protected:
    fs::path dir_;
    int main_ = 0, old_ = 0, user_ = 0, inc_ = 0;
    void SetUp() override {
        DbTest::SetUp();
        g_parses = 0;
        freload_hooks() = FreloadHooks{};
        freload_hooks().parse = fake_parse;
        fsync_hooks() = FsyncHooks{};
        g_include_path_count = 0;
        dir_ = fs::path(VC_TEST_TMP) / "reresolve";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "old");
        std::ofstream(dir_ / "main.c") << "#include \"defs.h\"\n";
        std::ofstream(dir_ / "old" / "defs.h") << "int old;\n";
        old_ = db_file_index(new_file((dir_ / "old" / "defs.h").u16string().c_str()));
        user_ = db_file_index(new_file((dir_ / "user.c").u16string().c_str()));
        main_ = db_file_index(new_file((dir_ / "main.c").u16string().c_str()));
        // main.c includes "defs.h", bound to old/defs.h when it was built;
        // user.c includes main.c.
        // Lists 13 and 14 hold the dummy header's include pair (unbound
        // here); the #include lines' lists come from 15 on.
        while (g_current_file->list_count < OL_FIRST_COLLECTED)
            ASSERT_EQ(obj_open_list_slot(g_current_file->list_count), 1);
        inc_ = g_current_file->list_count;
        ASSERT_EQ(obj_open_list_slot(inc_), 1);
        ObjectList& l = g_current_file->object_lists[inc_];
        l.kind = IncldFlDbLst;
        l.file_index = old_;
        l.include_flags = OLI_BOUND;
        l.flags = OLF_QUOTED_INCLUDE;
        l.header_name = db_wcsdup(u"defs.h");
        g_file_records[old_].includer_uses = 1;
        inc_add_edge_a(&g_file_records[main_], &g_file_records[old_]);
        inc_add_edge_a(&g_file_records[user_], &g_file_records[main_]);
    }
    void TearDown() override {
        freload_hooks() = FreloadHooks{};
        inc_free_graph_a();
        DbTest::TearDown();
    }
    ObjectList& list() { return g_file_records[main_].object_lists[inc_]; }
};

TEST_F(ReresolveTest, AHeaderNowFoundBesideTheFileIsRebound) {
    std::ofstream(dir_ / "defs.h") << "int fresh;\n";
    fl_reresolve_includes(main_, nullptr);
    EXPECT_FALSE(err_raised());
    int bound = list().file_index;
    ASSERT_NE(bound, old_);
    ASSERT_GT(bound, 0);
    EXPECT_EQ(std::u16string(g_file_records[bound].source_path), (dir_ / "defs.h").u16string());
    EXPECT_EQ(g_parses, 1);
    EXPECT_EQ(list().include_flags & OLI_REBOUND, 0u);
    EXPECT_NE(g_file_records[user_].state & FRS_NEEDS_SYNC, 0u);  // includes the document
    EXPECT_EQ(g_file_records[old_].includer_uses, 0);
}

TEST_F(ReresolveTest, AHeaderFoundNowhereIsBoundToAnEmptyRecordOfItsName) {
    fs::remove(dir_ / "old" / "defs.h");
    fl_reresolve_includes(main_, nullptr);
    EXPECT_FALSE(err_raised());
    int bound = list().file_index;
    ASSERT_GT(bound, 0);
    EXPECT_NE(bound, old_);
    EXPECT_EQ(std::u16string(g_file_records[bound].source_path), u"defs.h");
    EXPECT_EQ(g_file_records[bound].state & FRS_SOURCE_PRESENT, 0u);
    EXPECT_NE(g_file_records[bound].state & FRS_REBUILT, 0u);
    EXPECT_EQ(g_parses, 0);
}

}  // namespace
