// The readers that follow a second file (Watcom target files, Tasking make
// files), the Eclipse folder collection and the RAD Studio group choice.
#include <filesystem>
#include <fstream>

#include "test_imp_support.h"

using namespace imptest;
using Strings = std::vector<std::string>;

namespace {

class DependentImport : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        hist_free(&g_wpj_target_list);
    }
    void TearDown() override {
        hist_free(&g_wpj_target_list);
        ImportTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Watcom
// ---------------------------------------------------------------------------

TEST_F(DependentImport, WatcomTargetChosenByWholeBaseName) {
    std::string folder = fixture("wpj");
    g_pick = u"hello";
    ASSERT_EQ(prj_import_wpj(U(folder + "/hello.wpj").c_str(), 0), 1);
    // Targets after "VComponent" are not listed.
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"hello2", "hello"}));
    EXPECT_EQ(items(g_wpj_target_list), (Strings{folder + "/hello2.tgt", folder + "/hello.tgt"}));
    // hello.tgt, not hello2.tgt that is listed first and holds "hello" too.
    // Wildcard names are passed over; the others are made absolute in the
    // target file's folder.
    EXPECT_EQ(items(g_import_lists.files), (Strings{folder + "/src/hello.c", folder + "/util.c"}));
    // A,B=2,DEBUG less the undefinition A.
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"B=2", "DEBUG"}));
    EXPECT_EQ(g_import_lists.undefines.count, 0);
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{"inc", "../common/h"}));

    imp_lists_reset();
    g_pick = u"hello2";
    ASSERT_EQ(prj_import_wpj(U(folder + "/hello.wpj").c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.files), (Strings{folder + "/hello2.c"}));
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"H2"}));
}

TEST_F(DependentImport, WatcomSilentNeedsAnEarlierListing) {
    std::u16string path = U(fixture("wpj/hello.wpj"));
    g_import_stored_config_name = u"hello";
    EXPECT_EQ(prj_import_wpj(path.c_str(), 1), 0);
    EXPECT_TRUE(boxes().empty());
    g_pick = u"hello2";
    ASSERT_EQ(prj_import_wpj(path.c_str(), 0), 1);
    imp_lists_reset();
    EXPECT_EQ(prj_import_wpj(path.c_str(), 1), 1);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"B=2", "DEBUG"}));
}

TEST_F(DependentImport, WatcomMissingTargetFile) {
    std::string dir = h8test::scratch("imp_wpj_missing");
    std::ofstream(dir + "/p.wpj", std::ios::binary)
        << "40\nprojectIdent\n0\nVpeMain\n1\nWRect\n0\n0\n0\n0\n2\nMProject\nWFileName\n30\nmissing.tgt\n";
    g_pick = u"missing";
    EXPECT_EQ(prj_import_wpj(U(dir + "/p.wpj").c_str(), 0), 0);
    EXPECT_EQ(boxes(), (Strings{"Import Project Error / Unable to Import project. Dependent .tgt file not found"}));
    // A project whose marker lines come too late is refused.
    plat_msgbox_clear_log();
    std::ofstream(dir + "/late.wpj", std::ios::binary)
        << "40\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nprojectIdent\nVpeMain\nMProject\n";
    EXPECT_EQ(prj_import_wpj(U(dir + "/late.wpj").c_str(), 0), 0);
    EXPECT_EQ(boxes(), (Strings{refused()}));
}

// ---------------------------------------------------------------------------
// Tasking
// ---------------------------------------------------------------------------

TEST_F(DependentImport, TaskingFilesAndCompilerLine) {
    g_pick = u"ctrl - Default";
    ASSERT_EQ(prj_import_pjt(U(fixture("pjt/ctrl.pjt")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"ctrl - Default"}));
    EXPECT_EQ(items(g_import_lists.files), (Strings{"src/main.c", "src/io.c", "inc/io.h"}));
    // Only the first compiler line is read.
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"DEBUG", "LEVEL=3"}));
    // Quotes taken off; relative paths expanded by the macro whose name
    // they hold, each macro line by its own name.
    EXPECT_EQ(items(g_import_lists.include_paths),
              (Strings{"C:/TASKING/include", "C:/proj/shared inc/sub", "D:/libs common/h", "plain"}));
}

TEST_F(DependentImport, TaskingMakeFileMissingOrUnreadable) {
    std::string dir = h8test::scratch("imp_pjt");
    std::filesystem::copy_file(fixture("pjt/ctrl.pjt"), dir + "/ctrl.pjt");
    g_import_stored_config_name = u"x";
    EXPECT_EQ(prj_import_pjt(U(dir + "/ctrl.pjt").c_str(), 1), 0);
    EXPECT_EQ(boxes(), (Strings{"Import Project Error / Unable to Import project. Dependent .mak file not found"}));
    EXPECT_EQ(g_import_lists.files.count, 3);  // appended before the failure: kept

    // A make file that opens but cannot be read: the files alone, success.
    imp_lists_reset();
    plat_msgbox_clear_log();
    std::filesystem::create_directory(dir + "/ctrl.mak");
    EXPECT_EQ(prj_import_pjt(U(dir + "/ctrl.pjt").c_str(), 1), 1);
    EXPECT_EQ(g_import_lists.files.count, 3);
    EXPECT_EQ(g_import_lists.defines.count, 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(err_raised());
}

TEST_F(DependentImport, TaskingSignatureIsTheFirstLine) {
    std::string dir = h8test::scratch("imp_pjt_sig");
    std::ofstream(dir + "/a.pjt", std::ios::binary)
        << "\n;Codewright Project File (do not remove or modify this line)\n[Files]\na.c\n";
    EXPECT_EQ(prj_import_pjt(U(dir + "/a.pjt").c_str(), 1), 0);
    EXPECT_EQ(boxes(), (Strings{refused()}));
}

// ---------------------------------------------------------------------------
// Eclipse folder collection, RAD Studio groups, folder of a path
// ---------------------------------------------------------------------------

TEST_F(DependentImport, EclipseFolderLeavesOutConfigurationFolders) {
    std::string folder = fixture("eclipse");
    prj_import_add_configuration(u"Debug");
    prj_import_add_configuration(u"Release");
    prj_eclipse_collect_folder_files(U(folder + "/.cproject").c_str());
    // Debug/, Release/ and DebugTools/ (its name begins with Debug) are left
    // out, and so are the project files and hidden folders.
    EXPECT_EQ(items(g_import_lists.files), (Strings{folder + "/readme.txt", folder + "/src/main.c", folder + "/src/util.h"}));

    struct Case {
        const char16_t* file;
        int want;
    } cases[] = {
        {u"/p/src/a.c", 1},     {u"/p/Debug/a.c", 0}, {u"/p/Release/x/a.c", 0}, {u"/p/a.project", 0},
        {u"/p/b.cproject", 0},  {u"/p/Debugger.c", 1}, {u"/q/Debug/a.c", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(prj_eclipse_file_wanted(c.file, u"/p/"), c.want) << A(c.file);
}

TEST_F(DependentImport, RadStudioGroupsOfTheChosenConfiguration) {
    hist_free(&g_cbproj_condition_list);
    prj_cbproj_remember_condition(u"'$(Config)'=='Debug' or '$(Cfg_1)'!=''");
    prj_cbproj_remember_condition(u"'$(Config)'=='Release' or '$(Cfg_2)'!=''");
    g_import_config_name = u"Debug";
    struct Case {
        const char16_t* condition;
        int want;
    } cases[] = {
        {u"'$(Base)'!=''", 1},  {u"'$(Cfg_1)'!=''", 1},   {u"'$(Cfg_2)'!=''", 0},
        {u"'$(Config)'=='Debug' or '$(Cfg_1)'!=''", 0},    {u"'$(Platform)'=='Win32'", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(prj_cbproj_group_applies(c.condition), c.want) << A(c.condition);
    g_import_config_name = u"Release";
    EXPECT_EQ(prj_cbproj_group_applies(u"'$(Cfg_2)'!=''"), 1);
    EXPECT_EQ(prj_cbproj_group_applies(u"'$(Cfg_1)'!=''"), 0);
    hist_free(&g_cbproj_condition_list);
}

TEST(ImportFolderOfPath, TextBeforeTheLastSeparator) {
    std::u16string out;
    prj_folder_of_path(&out, u"/a/b/c.wpj");
    EXPECT_EQ(A(out), "/a/b");
    prj_folder_of_path(&out, u"C:\\w\\p.wpj");
    EXPECT_EQ(A(out), "C:\\w");
    prj_folder_of_path(&out, u"p.wpj");
    EXPECT_EQ(A(out), std::filesystem::current_path().string());
}

}  // namespace
