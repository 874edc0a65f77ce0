// Cancel between statements, faults inside a statement and inside the
// construction of a file, real code and random input: the build ends with
// the stated result and the program goes on.
#include <dirent.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "dbb_fixture.h"
#include "pwf_whole_file.h"

namespace {

int s_steps = 0;
int s_cancel_at = -1;
int cancel_after_steps() { return s_steps >= s_cancel_at ? 1 : 0; }
void count_step(int) { ++s_steps; }

int s_fault_at = -1;
bool s_bad_alloc = false;
void fault_at_step() {
    if (++s_steps == s_fault_at) {
        if (s_bad_alloc) throw std::bad_alloc();
        throw InternalFault(777);
    }
}
void fault_in_construct(int step) {
    if (step == 3) throw InternalFault(778);
}

std::string read_log() {
    std::FILE* f = std::fopen((std::string(VC_TEST_TMP) + "/dbglog.xml").c_str(), "rb");
    if (f == nullptr) return "";
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

}  // namespace

TEST_F(DbBuildTest, CancelBetweenStatements) {
    const DbdOutline* full = open(fixture("segments.c"));
    ASSERT_NE(full, nullptr);
    const int all = full->statements;
    par_free_all();
    dbd_release_all();
    ASSERT_EQ(par_init_all(), 1);
    dbd_install();

    s_steps = 0;
    s_cancel_at = 10;
    pdrv_hooks().before_step = count_step;
    pdrv_hooks().cancel_requested = cancel_after_steps;
    FileRecord* f = nullptr;
    const DbdOutline* part = open(fixture("segments.c"), &f);
    ASSERT_NE(part, nullptr);  // a cancel is no error
    EXPECT_EQ(rec_->stop, 1);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_GT(part->statements, 0);
    EXPECT_LT(part->statements, all);
    EXPECT_EQ(par_whole_file_parse_active(), 0);
    EXPECT_EQ(g_parse_nesting, 0);

    // An operation that must not be interrupted is not cancelled.
    rec_->stop = 0;
    pdrv_hooks().uninterruptible = [] { return 1; };
    par_free_all();
    dbd_release_all();
    ASSERT_EQ(par_init_all(), 1);
    dbd_install();
    pdrv_hooks().before_step = count_step;
    pdrv_hooks().cancel_requested = cancel_after_steps;
    pdrv_hooks().uninterruptible = [] { return 1; };
    s_steps = 0;
    const DbdOutline* whole = open(fixture("segments.c"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(rec_->stop, 0);
    EXPECT_EQ(whole->statements, all);
}

TEST_F(DbBuildTest, FaultInsideAStatement) {
    for (bool bad_alloc : {false, true}) {
        s_steps = 0;
        s_fault_at = 5;
        s_bad_alloc = bad_alloc;
        g_pgrd_statement_probe = fault_at_step;
        g_in_fault_recovery = 0;
        std::remove((std::string(VC_TEST_TMP) + "/dbglog.xml").c_str());
        err_reset();
        EXPECT_EQ(open(fixture("segments.c")), nullptr);
        EXPECT_TRUE(error_on_stack(PGRD_ERR_STATEMENT));
        EXPECT_TRUE(error_on_stack(12042));
        EXPECT_EQ(err_top_id(), DBD_ERR_BUILD);
        EXPECT_EQ(g_in_fault_recovery, 1);
        EXPECT_NE(read_log().find("GPE@PR_AN_ENT"), std::string::npos);
        EXPECT_EQ(g_parse_nesting, 0);
        EXPECT_EQ(trc_depth(), 0);
    }
    // The program goes on: the next build succeeds.
    g_pgrd_statement_probe = nullptr;
    err_reset();
    const DbdOutline* o = open(fixture("c.h"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->count(DBD_MACRO), 2);
}

TEST_F(DbBuildTest, FaultInsideTheConstructionOfAFile) {
    pdrv_hooks().before_step = fault_in_construct;
    g_in_fault_recovery = 0;
    std::remove((std::string(VC_TEST_TMP) + "/dbglog.xml").c_str());
    EXPECT_EQ(open(fixture("c.h")), nullptr);
    EXPECT_TRUE(error_on_stack(PGRD_ERR_CONSTRUCT));
    EXPECT_EQ(g_in_fault_recovery, 1);
    EXPECT_NE(read_log().find("GPE@PFCON:"), std::string::npos);
    EXPECT_EQ(trc_depth(), 0);
    // The faulted parse has ended: no parse stays active or nested.
    EXPECT_EQ(g_parse_nesting, 0);
    EXPECT_EQ(par_whole_file_parse_active(), 0);
    pdrv_hooks().before_step = nullptr;
    err_reset();
    EXPECT_NE(open(fixture("segments.c")), nullptr);
}

// The parser's state is process-wide: a second thread is refused while a
// parse runs on another.
TEST_F(DbBuildTest, SecondThreadIsRefused) {
    ASSERT_EQ(pdrv_enter_thread(), 1);
    int result = -1, error = 0;
    std::thread other([&] {
        ErrorRecord* r = nullptr;
        err_thread_attach(&r);
        result = par_parse_file(g_current_file, 0, 0, 0, 0);
        error = err_top_id();
        err_reset();
        err_thread_detach();
    });
    other.join();
    pdrv_leave_thread();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, PDRV_ERR_OTHER_THREAD);
}

// Every file of the Lua sources builds without an error; statements that do
// not parse stay rare.
TEST_F(DbBuildTest, RealCodeBuilds) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> files;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 2 && n.substr(n.size() - 2) == ".c") files.push_back(n);
    }
    closedir(d);
    ASSERT_GT(files.size(), 20u);
    long statements = 0, invalid = 0, functions = 0;
    for (const std::string& n : files) {
        err_reset();
        const DbdOutline* o = open(dir + "/" + n);
        ASSERT_NE(o, nullptr) << n << ": " << err_top_id();
        statements += o->statements;
        invalid += o->invalid_sentences;
        functions += o->count(DBD_FUNCTION);
    }
    EXPECT_GT(functions, 900);
    EXPECT_LT(invalid * 100, statements * 5) << invalid << " of " << statements;
}

// Random bytes and random C-like token soup: no crash, and every line counted.
TEST_F(DbBuildTest, RandomInput) {
    std::mt19937 rng(17);
    static const char* const words[] = {"int", "struct", "{", "}", "(", ")", ";", "x", "#define", "#include",
                                        "\"", "'", "/*", "*/", "\\", "enum", ",", "=", "typedef", "\n",
                                        "#if", "#endif", "[", "]", "do", "while", "case", ":", "?", "0x1f"};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        int n = 50 + static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            if (round % 2)
                text.push_back(static_cast<char>(rng() % 256));
            else
                text += std::string(words[rng() % (sizeof words / sizeof *words)]) + " ";
        }
        std::string path = scratch("random" + std::to_string(round) + ".c", text);
        err_reset();
        rec_->stop = 0;
        const DbdOutline* o = open(path);
        if (o != nullptr) EXPECT_GT(o->lines, 0);
    }
}

// The test driver prints the counts of the project's fixtures.
TEST_F(DbBuildTest, DbcheckPrintsCounts) {
    std::string cmd = std::string(DBCHECK_BIN) + " " + fixture("a.c") + " " + fixture("segments.c") + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    std::string expected_a = "file: " + fixture("a.c") +
                             "\nlines: 17\nstatements: 13\ninvalid_sentences: 0\nfunctions: 2\nprototypes: 0\n"
                             "globals: 1\ntypedefs: 0\ntags: 0\nenumerators: 0\nmacros: 0\nincludes: 1\n"
                             "missing_includes: 1\n";
    EXPECT_NE(out.find(expected_a), std::string::npos) << out;
    EXPECT_NE(out.find("invalid_sentences: 1\nfunctions: 2\nprototypes: 1\nglobals: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("total_files: 2\n"), std::string::npos);

    cmd = std::string(DBCHECK_BIN) + " --list enumerators " + fixture("segments.c") + " 2>&1";
    p = popen(cmd.c_str(), "r");
    out.clear();
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    EXPECT_EQ(out, "MODE_A\t10\nMODE_B\t11\ntotal_files: 1\n");

    cmd = std::string(DBCHECK_BIN) + " " + std::string(VC_TEST_TMP) + "/absent.c 2>&1";
    p = popen(cmd.c_str(), "r");
    out.clear();
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(out.find("error 4251"), std::string::npos) << out;
}
