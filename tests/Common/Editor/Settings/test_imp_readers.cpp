// The readers that need only the project file: HEW, uVision2, Cosmic and
// CrossWorks projects, on small fixture files of each format.
#include <fstream>

#include "test_imp_support.h"

using namespace imptest;
using Strings = std::vector<std::string>;

namespace {

std::string write_text(const std::string& name, const std::string& text) {
    std::string dir = h8test::scratch("imp_" + name);
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(ImportTesters, ExtensionsCompareWithoutCase) {
    struct Case {
        int (*tester)(const char16_t*);
        const char16_t* path;
        int want;
    } cases[] = {
        {prj_hew_is_project_file, u"/p/motor.hwp", 1},   {prj_hew_is_project_file, u"C:\\p\\MOTOR.HWP", 1},
        {prj_hew_is_project_file, u"/p/motor.hwp.bak", 0}, {prj_hew_is_project_file, u"/p.hwp/motor", 0},
        {prj_hew_is_project_file, u"hwp", 0},              {prj_uv2_is_project_file, u"a.uv2", 1},
        {prj_cosmic_is_project_file, u"a.PRJ", 1},         {prj_hzp_is_project_file, u"a.hzp", 1},
        {prj_wpj_is_project_file, u"a.wpj", 1},            {prj_pjt_is_project_file, u"a.pjt", 1},
        {prj_pjt_is_project_file, u"a.mak", 0},            {prj_uv2_is_project_file, u"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.tester(c.path), c.want) << A(c.path);
}

TEST(ImportLists, CandidateSourcesAndUndefines) {
    EXPECT_EQ(prj_is_candidate_source(u"a.c"), 1);
    EXPECT_EQ(prj_is_candidate_source(u"Makefile"), 1);
    EXPECT_EQ(prj_is_candidate_source(u"logo.JPEG"), 0);
    EXPECT_EQ(prj_is_candidate_source(u"run.exe"), 0);
    EXPECT_EQ(prj_is_candidate_source(u""), 0);
    imp_lists_reset();
    for (const char16_t* d : {u"A", u"B=2", u"A", u"C"}) prj_import_add_define(d);
    for (const char16_t* u : {u"A", u"C", u"Z"}) prj_import_add_undefine(u);
    prj_import_apply_undefines();
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"B=2", "A"}));  // only the first equal one goes
    imp_lists_reset();
}

// ---------------------------------------------------------------------------
// HEW
// ---------------------------------------------------------------------------

TEST_F(ImportTest, HewDebugConfiguration) {
    std::string folder = fixture("hew");
    g_pick = u"Debug";
    ASSERT_EQ(prj_import_hew(U(folder + "/motor.hwp").c_str(), 0), 1);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"Debug", "Release"}));
    EXPECT_EQ(items(g_import_lists.files), (Strings{"src/main.c", "src/pwm.c"}));
    // The first define and include lines of the chosen section only.
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"DEBUG", "X=1"}));
    EXPECT_EQ(items(g_import_lists.include_paths),
              (Strings{folder + "/inc", folder + "/Debug/gen", "C:/temp", "C:/Program Files/Renesas/Hew/include",
                       "C:/lib/inc"}));
    EXPECT_EQ(g_hew_section_cursor, 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ImportTest, HewOtherConfigurationAndFolderSettings) {
    g_pick = u"Release";
    ASSERT_EQ(prj_import_hew(U(fixture("hew/motor.hwp")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"NDEBUG"}));
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{std::string(VC_FIXTURES_DIR) + "/import/common"}));

    imp_lists_reset();
    g_hew_import_settings.temp_dir = u"/var/tmp/hew";
    g_hew_import_settings.hew_dir = u"/opt/hew";
    g_pick = u"Debug";
    ASSERT_EQ(prj_import_hew(U(fixture("hew/motor.hwp")).c_str(), 0), 1);
    Strings inc = items(g_import_lists.include_paths);
    ASSERT_EQ(inc.size(), 5u);
    EXPECT_EQ(inc[2], "/var/tmp/hew");
    EXPECT_EQ(inc[3], "/opt/hew/include");
}

TEST_F(ImportTest, HewSilentUsesStoredNameWithoutDialog) {
    g_import_stored_config_name = u"Release";
    ASSERT_EQ(prj_import_hew(U(fixture("hew/motor.hwp")).c_str(), 1), 1);
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_EQ(A(g_import_config_name), "Release");
    EXPECT_EQ(g_import_lists.configurations.count, 0);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"NDEBUG"}));
    // No stored name: the section "[OPTIONS_]".
    imp_lists_reset();
    g_import_stored_config_name.clear();
    ASSERT_EQ(prj_import_hew(U(fixture("hew/motor.hwp")).c_str(), 1), 1);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"NONAME"}));
}

TEST_F(ImportTest, HewWithoutConfigurationsRefusedOnlyInteractively) {
    std::string path = write_text("empty.hwp",
                                  "[PROJECT_DETAILS]\n[INFORMATION]\n[CONFIGURATIONS]\n[BUILD_PHASES]\n"
                                  "[PROJECT_FILES]\n\"a.c\" \"User\"\n[FOLDER]\n");
    EXPECT_EQ(prj_import_hew(U(path).c_str(), 0), 0);
    EXPECT_EQ(boxes(), (Strings{refused()}));
    EXPECT_EQ(g_dialogs, 0);
    plat_msgbox_clear_log();
    EXPECT_EQ(prj_import_hew(U(path).c_str(), 1), 1);
    EXPECT_EQ(items(g_import_lists.files), (Strings{"a.c"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ImportTest, RefusedFilesAndCancel) {
    // Headers out of order.
    std::string bad = write_text("bad.hwp", "[PROJECT_DETAILS]\n[CONFIGURATIONS]\n[INFORMATION]\n[BUILD_PHASES]\n"
                                            "[PROJECT_FILES]\n[FOLDER]\n");
    EXPECT_EQ(prj_import_hew(U(bad).c_str(), 0), 0);
    // A missing file leaves the reader's error on the record.
    EXPECT_EQ(prj_import_cosmic(U(fixture("cosmic/none.prj")).c_str(), 0), 0);
    EXPECT_EQ(err_top_id(), DOC_ERR_READ_FAILED);
    EXPECT_EQ(boxes(), (Strings{refused(), refused()}));
    EXPECT_EQ(prj_import_hew(nullptr, 0), 0);
    // Cancel: no message, nothing read past the configurations.
    plat_msgbox_clear_log();
    g_pick.clear();
    EXPECT_EQ(prj_import_hew(U(fixture("hew/motor.hwp")).c_str(), 0), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(g_import_lists.files.count, 0);
    EXPECT_EQ(g_hew_section_cursor, 0);
}

TEST_F(ImportTest, WithoutDialogTheFirstConfigurationIsTaken) {
    imp_hooks().config_dialog = nullptr;
    ASSERT_EQ(prj_import_uv2(U(fixture("uv2/blinky.Uv2")).c_str(), 0), 1);
    EXPECT_EQ(A(g_import_config_name), "Simulator");
}

// ---------------------------------------------------------------------------
// uVision2
// ---------------------------------------------------------------------------

TEST_F(ImportTest, Uv2TargetsFilesAndOptionsBlock) {
    g_pick = u"Board";
    ASSERT_EQ(prj_import_uv2(U(fixture("uv2/blinky.Uv2")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"Simulator", "Board"}));
    // Files only before the first options block; the picture is dropped.
    EXPECT_EQ(items(g_import_lists.files), (Strings{"./src/main.c", "./src/led.c"}));
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"BOARD"}));
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{"./board"}));

    imp_lists_reset();
    g_pick = u"Simulator";
    ASSERT_EQ(prj_import_uv2(U(fixture("uv2/blinky.Uv2")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"DEBUG", "SIM=1"}));
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{"./inc", "../common/inc"}));
}

TEST_F(ImportTest, Uv2Signature) {
    g_pick = u"T";
    std::string ok = write_text("ok.Uv2", "### uVision2 Project, (C) Keil Software and more\nTarget (T)\nOptions T\n");
    EXPECT_EQ(prj_import_uv2(U(ok).c_str(), 0), 1);
    std::string short_line = write_text("short.Uv2", "### uVision2 Project, (C) Keil\nTarget (T)\n");
    EXPECT_EQ(prj_import_uv2(U(short_line).c_str(), 0), 0);
    // No target before the first options line: refused interactively.
    imp_lists_reset();
    std::string no_target = write_text("nt.Uv2", "### uVision2 Project, (C) Keil Software\nOptions\nTarget (T)\n");
    EXPECT_EQ(prj_import_uv2(U(no_target).c_str(), 0), 0);
    EXPECT_EQ(boxes(), (Strings{refused(), refused()}));
}

// ---------------------------------------------------------------------------
// Cosmic
// ---------------------------------------------------------------------------

TEST_F(ImportTest, CosmicSectionsDefinesAndIncludePaths) {
    g_pick = u"motor - Default";
    ASSERT_EQ(prj_import_cosmic(U(fixture("cosmic/motor.prj")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"motor - Default"}));
    EXPECT_EQ(items(g_import_lists.files), (Strings{"src/main.c", "src/pwm.c", "inc/pwm.h", "doc/readme.txt"}));
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"DEBUG", "RATE=10"}));
    // The "IncPathFilter" line counts like the "IncPath" line.
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{"inc", "../common", "filters"}));
}

TEST_F(ImportTest, CosmicSignatureNeedsElevenLines) {
    std::string path = write_text("short.prj", "[Project]\nDirectory=\nDirectoryFilter=\nIDEAREV=\nIncPath=\n");
    EXPECT_EQ(prj_import_cosmic(U(path).c_str(), 1), 0);
    EXPECT_EQ(boxes(), (Strings{refused()}));
}

// ---------------------------------------------------------------------------
// CrossWorks
// ---------------------------------------------------------------------------

TEST_F(ImportTest, HzpConfigurationsAndQuotedNames) {
    g_pick = u"ARM Debug";
    ASSERT_EQ(prj_import_hzp(U(fixture("hzp/app.hzp")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.configurations), (Strings{"ARM Debug", "ARM Release", "Debug"}));
    EXPECT_EQ(items(g_import_lists.files), (Strings{"src/main.c", "src/uart.c"}));
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"DEBUG", "LEVEL=2", "TRACE"}));
    // Doubled backslashes are one separator.
    EXPECT_EQ(items(g_import_lists.include_paths), (Strings{"inc", "../common/inc"}));

    // "Debug" does not match inside "ARM Debug"; only the first matching line counts.
    imp_lists_reset();
    g_pick = u"Debug";
    ASSERT_EQ(prj_import_hzp(U(fixture("hzp/app.hzp")).c_str(), 0), 1);
    EXPECT_EQ(items(g_import_lists.defines), (Strings{"PLAIN"}));
    EXPECT_EQ(g_import_lists.include_paths.count, 0);
}

}  // namespace
