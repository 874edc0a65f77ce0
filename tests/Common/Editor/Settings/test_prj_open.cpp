// Opening a project file: the corrections of the file records, the groups a
// project must hold, names joined to the project's folder, the data path and
// program paths a project names, and saving safely.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "grp_desktop.h"
#include "grp_history.h"
#include "incpath.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "prj_open.h"
#include "settings_options.h"
#include "test_prj_support.h"

using namespace prjtest;

namespace {

const std::u16string k_head =
    u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t2\n#\tGROUP_END\n"
    u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_NEW_CMPILR_NAME\t\"GNU C\"\n#\tGROUP_END\n";
const std::u16string k_desktop = u"#\tGROUP_START\tDTP_FL_GROUP\n#\tGROUP_END\n";

std::u16string record(const std::u16string& name, const std::u16string& keys) {
    return u"@\tENTITY_GROUP_START\n*\tFILE_NAME\t\"" + name + u"\"\n" + keys + u"@\tENTITY_GROUP_END\n";
}

class PrjOpen : public PrjFixture {
protected:
    void SetUp() override {
        PrjFixture::SetUp();
        proj = dir + "/proj";
        std::filesystem::create_directories(proj);
        path = U(proj + "/p.sur");
        // The data path of the user's own settings; project files that name
        // the same one are not asked about.
        g_opt_misc_dp = U(dir + "/data");
        std::filesystem::create_directories(dir + "/data");
        g_opt_source_extensions = u"*.c;";
        g_opt_header_extensions = u"*.h;";
    }
    void TearDown() override {
        prj_clear_files();
        g_project_path.clear();
        wm_placements_free();
        incpath_free_all();
        chmod(A(path).c_str(), 0644);
        PrjFixture::TearDown();
    }
    void write_project(const std::u16string& body) { h8test::write_bytes(A(path), h8test::utf16le(body)); }

    std::string proj;
    std::u16string path;
};

}  // namespace

TEST_F(PrjOpen, SourceFileRecordsAreCorrectedAndDuplicatesRemoved) {
    std::u16string files =
        u"#\tGROUP_START\tSOURCE_FILES\n" +
        record(u"a.c", u"*\tSFTYP\t0\n*\tSFNL\t-5\n*\tSFSZ\t-3\n*\tDBUTD\t2\n*\tXFD\t1\n*\tSFBINFO\t1\n") +
        record(u"b.h", u"*\tSFTYP\t16\n*\tDBP\t7\n*\tDBUTD\t1\n*\tXFD\t0\n*\tSFBINFO\t1\n*\tPRJ_MSNG_INC\t3\n") +
        record(u"sub\\c.c", u"*\tsftyp\t4\n*\tsfnl\t12\n*\tSFSL\t-9\n*\tDBUTD\t1\n*\tXFD\t1\n*\tSFBINFO\t1\n"
                            u"*\tSFDT\t1700000000\n") +
        record(u"./a.c", u"*\tSFSZ\t5\n") + u"#\tGROUP_END\n";
    write_project(k_head + files + k_desktop + u"#\tFILE_END\n");
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    ASSERT_EQ(g_project_files.size(), 3u);
    const ProjectFileEntry& a = g_project_files[0];
    const ProjectFileEntry& b = g_project_files[1];
    const ProjectFileEntry& c = g_project_files[2];
    EXPECT_EQ(a.name, U(proj + "/a.c"));
    EXPECT_EQ(b.name, U(proj + "/b.h"));
    EXPECT_EQ(c.name, U(proj + "/sub/c.c"));
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(a.sfnl, -1);
    EXPECT_EQ(a.sfsz, 0);
    EXPECT_EQ((a.flags >> PRJ_F_DBUTD_SHIFT) & 3u, 0u);
    EXPECT_EQ((a.flags >> PRJ_F_SFBINFO_SHIFT) & 3u, 0u);
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.flags & PRJ_F_DBP, 0u);
    EXPECT_EQ((b.flags >> PRJ_F_SFBINFO_SHIFT) & 3u, 0u);
    EXPECT_NE(b.flags & PRJ_F_MISSING_INC, 0u);
    EXPECT_EQ(c.kind, 4);
    EXPECT_EQ(c.sfnl, 12);
    EXPECT_EQ(c.sfsl, -1);
    EXPECT_EQ((c.flags >> PRJ_F_SFBINFO_SHIFT) & 3u, 1u);
    std::time_t t = 1700000000;
    std::tm want{};
    localtime_r(&t, &want);
    EXPECT_EQ(c.stamp.tm_year, want.tm_year);
    EXPECT_EQ(c.stamp.tm_hour, want.tm_hour);
    EXPECT_EQ(c.db_index, -1);
    EXPECT_EQ(g_project_kind4_count, 1);
    EXPECT_EQ(g_project_options & (PRJ_OPT_OPENING | PRJ_OPT_ADD_FAILED), 0u);
}

TEST_F(PrjOpen, ProjectWithoutARequiredGroupIsNotOpened) {
    std::u16string files = u"#\tGROUP_START\tSOURCE_FILES\n" + record(u"a.c", u"") + u"#\tGROUP_END\n";
    write_project(k_head + files + u"#\tFILE_END\n");  // no DTP_FL_GROUP
    EXPECT_EQ(prj_open_project(path.c_str()), 0);
    EXPECT_TRUE(g_project_files.empty());
    EXPECT_EQ(prj_project_path(), nullptr);
}

TEST_F(PrjOpen, NameThatCannotBeJoinedIsRefusedAndReported) {
    std::u16string long_name(300, u'n');
    std::u16string files = u"#\tGROUP_START\tSOURCE_FILES\n" + record(long_name + u".c", u"") +
                           record(u"../up/../../x.c", u"") + record(u"ok.c", u"") + u"#\tGROUP_END\n";
    write_project(k_head + files + k_desktop + u"#\tFILE_END\n");
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    ASSERT_EQ(g_project_files.size(), 2u);
    EXPECT_EQ(g_project_files[0].name, U(proj + "/ok.c"));
    EXPECT_EQ(g_project_files[1].name, U(std::filesystem::path(dir).parent_path().string() + "/x.c"));
    EXPECT_TRUE(any_message_contains(u"Could not open all files."));
}

TEST_F(PrjOpen, OldGroupsPwcoAndVizerazAreReadOver) {
    std::u16string body = k_head + u"#\tGROUP_START\tSOURCE_FILES\n#\tGROUP_END\n" + k_desktop +
                          u"#\tGROUP_START\tPWCO_GROUP\n*\tOLD_KEY\t3\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tVIZERAZ_GROUP\n@\tENTITY_GROUP_START\n*\tDOC_KEY\t1\n@\tENTITY_GROUP_END\n"
                          u"@\tENTITY_GROUP_START\n*\tDOC_KEY\t\"x\"\n@\tENTITY_GROUP_END\n#\tGROUP_END\n#\tFILE_END\n";
    write_project(body);
    EXPECT_EQ(prj_open_project(path.c_str()), 1);
}

TEST_F(PrjOpen, UncRelativeJoin) {
    struct Case {
        const char16_t* base;
        const char16_t* rel;
        int capacity;
        int ok;
        const char16_t* out;
    } cases[] = {
        {u"//server/share/proj", u"../lib/a.h", 260, 1, u"//server/share/lib/a.h"},
        {u"//server/share/proj", u"..\\lib\\a.h", 260, 1, u"//server/share/lib/a.h"},
        {u"//server/share/proj", u"./src/a.c", 260, 1, u"//server/share/proj/src/a.c"},
        {u"//server/share/proj", u"src/a.c", 260, 1, u"//server/share/proj/src/a.c"},
        {u"//server/share/proj", u"src/a.c", 24, 0, nullptr},
        {u"//s", u"../../../../a.c", 260, 0, nullptr},
        {u"", u"a.c", 260, 0, nullptr},
        {u"//server/share", u"", 260, 0, nullptr},
    };
    for (const Case& c : cases) {
        char16_t buf[260];
        EXPECT_EQ(prj_join_unc_relative_path(c.base, c.rel, buf, c.capacity), c.ok) << A(c.rel) << " " << c.capacity;
        if (c.ok) {
            EXPECT_EQ(std::u16string(buf), c.out);
        }
    }
    // A relative file name of a project on a share resolves there.
    EXPECT_EQ(prj_resolve_name(u"//server/share/proj/p.sur", u"..\\lib\\a.h"), u"//server/share/lib/a.h");
    EXPECT_EQ(prj_resolve_name(u"/home/u/p/p.sur", u"/abs/x.c"), u"/abs/x.c");
    EXPECT_EQ(prj_resolve_name(u"/home/u/p/p.sur", u"\\\\server\\share\\a.c"), u"//server/share/a.c");
    EXPECT_EQ(prj_resolve_name(u"/home/u/p/p.sur", u"../q/./x.c"), u"/home/u/q/x.c");
}

TEST_F(PrjOpen, ReadOnlyProjectIsOverwrittenOnlyWithConsent) {
    write_project(k_head + u"#\tGROUP_START\tSOURCE_FILES\n#\tGROUP_END\n" + k_desktop + u"#\tFILE_END\n");
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    ASSERT_EQ(prj_save_project_file(2), 1);
    std::vector<std::uint8_t> saved = h8test::read_bytes(A(path));
    ASSERT_EQ(chmod(A(path).c_str(), 0444), 0);
    g_opt_misc_sss = u"changed";
    g_project_options |= PRJ_OPT_CHANGED;
    plat_msgbox_clear_log();

    EXPECT_EQ(prj_save_project_file(2), 0);  // a run without a user answers No
    EXPECT_EQ(h8test::read_bytes(A(path)), saved);
    EXPECT_TRUE(any_message_contains(u" File is READ ONLY ! Save anyway ?"));
    EXPECT_FALSE(any_message_contains(u"Unable to Save Project File."));
    EXPECT_NE(g_project_options & PRJ_OPT_CHANGED, 0u);

    plat_msgbox_script({IDYES});
    EXPECT_EQ(prj_save_project_file(2), 1);
    EXPECT_NE(h8test::read_bytes(A(path)), saved);
    struct stat st {};
    ASSERT_EQ(stat(A(path).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(g_project_options & PRJ_OPT_CHANGED, 0u);
}

TEST_F(PrjOpen, FailedSaveLeavesTheOldFileWhole) {
    write_project(k_head + u"#\tGROUP_START\tSOURCE_FILES\n#\tGROUP_END\n" + k_desktop + u"#\tFILE_END\n");
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    ASSERT_EQ(prj_save_project_file(2), 1);
    std::vector<std::uint8_t> saved = h8test::read_bytes(A(path));
    prj_register_group_writer(u"FMT_GROUP", [](CfgStream*, const char16_t*) { return 0; });
    g_opt_misc_sss = u"changed";
    EXPECT_EQ(prj_save_project_file(2), 0);
    prj_register_group_writer(u"FMT_GROUP", nullptr);
    EXPECT_EQ(h8test::read_bytes(A(path)), saved);
    EXPECT_TRUE(any_message_contains(u"Unable to Save Project File."));
    EXPECT_EQ(prj_open_project(path.c_str()), 1);
}

TEST_F(PrjOpen, DataPathNamedByAProjectIsShownBeforeItIsUsed) {
    std::u16string body = u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t2\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_DP\t\"dbs\"\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tSOURCE_FILES\n#\tGROUP_END\n" +
                          k_desktop + u"#\tFILE_END\n";
    write_project(body);
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    EXPECT_TRUE(any_message_contains(U(proj + "/dbs")));
    EXPECT_FALSE(std::filesystem::exists(proj + "/dbs"));  // declined: nothing created there
    EXPECT_NE(g_opt_misc_dp, U(proj + "/dbs"));

    g_opt_misc_dp = U(dir + "/data");
    plat_msgbox_script({IDYES});
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    EXPECT_EQ(g_opt_misc_dp, U(proj + "/dbs"));  // relative: joined to the project's folder
    EXPECT_TRUE(std::filesystem::is_directory(proj + "/dbs"));
}

TEST_F(PrjOpen, ProgramPathNamedByAProjectIsConfirmedBeforeItRuns) {
    std::u16string body = u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t2\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tMISC_CHAR\n*\tMISC_NEW_CMPILR_NAME\t\"cc\"\n"
                          u"*\tMISC_CMPILR_PATH\t\"/opt/tool/cc\"\n#\tGROUP_END\n"
                          u"#\tGROUP_START\tSOURCE_FILES\n#\tGROUP_END\n" +
                          k_desktop + u"#\tFILE_END\n";
    write_project(body);
    ASSERT_EQ(prj_open_project(path.c_str()), 1);
    EXPECT_EQ(g_opt_compiler_path, u"/opt/tool/cc");
    EXPECT_EQ(prj_confirm_program_path(g_opt_compiler_path.c_str()), 0);
    EXPECT_TRUE(any_message_contains(u"/opt/tool/cc"));
    plat_msgbox_script({IDYES});
    EXPECT_EQ(prj_confirm_program_path(g_opt_compiler_path.c_str()), 1);
    plat_msgbox_clear_log();
    EXPECT_EQ(prj_confirm_program_path(g_opt_compiler_path.c_str()), 1);
    EXPECT_TRUE(message_texts().empty());
}

TEST_F(PrjOpen, DefaultSettingsFileReadsOverItsFileList) {
    g_project_path.clear();
    ASSERT_EQ(prj_save_project_file(2), 1);
    std::u16string def = cfg_default_settings_path();
    ASSERT_TRUE(std::filesystem::exists(A(def)));
    ASSERT_EQ(prj_open_project(nullptr), 1);
    EXPECT_EQ(prj_project_path(), nullptr);
    // A file list in the default settings file is read over.
    std::u16string body = k_head + u"#\tGROUP_START\tSOURCE_FILES\n" + record(u"/x/a.c", u"") + u"#\tGROUP_END\n" +
                          k_desktop + u"#\tFILE_END\n";
    h8test::write_bytes(A(def), h8test::utf16le(body));
    ASSERT_EQ(prj_open_project(nullptr), 1);
    EXPECT_TRUE(g_project_files.empty());
}
