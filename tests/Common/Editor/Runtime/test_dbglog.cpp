#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "crash_shot.h"
#include "dbglog.h"
#include "err_record.h"
#include "plat_crash.h"
#include "plat_paths.h"
#include "trace_stack.h"

namespace fs = std::filesystem;

namespace {

const DbgTime k_start{2026, 3, 4, 5, 6, 7};
const DbgTime k_now{2026, 12, 17, 21, 8, 9};

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// The log's fixed texts, written out from the record formats.
std::string header() {
    return "<?xml version='1.0' encoding='utf-8' ?>\n <!--" + std::string(77, '_') +
           "\n\n \t\tVantrel Olvo Crash Info File \n " + std::string(77, '_') + " --> \n\n<LOG_FILE_HDR>";
}
std::string product_info() {
    return fmt("\n<PRODUCT_NAME>%s</PRODUCT_NAME> ", "Vantrel OLVO for C") +
           fmt("\n<PRODUCT_ID>%s</PRODUCT_ID>", "7.2.0.1") +
           fmt("\n<DATA_FILE_VERSION>%s</DATA_FILE_VERSION>", "B1021");
}
std::string session_start() {
    return fmt("\n <SESSION_START_TIME>%d:%d:%d:%d:%d:%d </SESSION_START_TIME>", k_start.year, k_start.month,
               k_start.day, k_start.hour, k_start.minute, k_start.second);
}
std::string session_end() {
    return fmt("\n<SESSION_END_TIME>%d:%d:%d:%d:%d:%d</SESSION_END_TIME> ", k_now.year, k_now.month, k_now.day,
               k_now.hour, k_now.minute, k_now.second);
}
std::string trace_entry(int func, int file, int line) {
    return "\n\t\t<DMP_HDR>" + fmt("\n\t\t\t<FU_ID>%d</FU_ID>", func) + fmt("\n\t\t\t<FI_ID>%d</FI_ID>", file) +
           fmt("\n\t\t\t<L_NUM>%d</L_NUM>", line) + "\n\t\t</DMP_HDR>";
}

struct Fake {
    const char16_t* project = nullptr;
    const char16_t* file = nullptr;
    int file_index = 0;
};
Fake g_fake;

class DbgLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(VC_TEST_TMP) / "dbglog" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(folder);
        dbglog_set_misc_folder(folder.c_str());
        dbglog_set_clock_hook([](DbgTime* t) { *t = k_now; });
        dbglog_set_session_start(k_start);
        dbglog_set_product_version("7.2.0.1");
        dbglog_set_build_version("B1021");
        g_fake = Fake{};
        DbgLogHooks& h = dbglog_hooks();
        h = DbgLogHooks{};
        h.project_path = [] { return g_fake.project; };
        h.current_file_path = [] { return g_fake.file; };
        h.project_current_file = [] { return g_fake.file_index; };
        g_gpe_count = 0;
        g_action_fault_code = 0;
        g_error_in_id = 0;
        ASSERT_EQ(err_thread_attach(&rec), 1);
        trc_init();
        trc_current().count = 0;
        crash_shot_set_capture_hook(nullptr);
    }
    void TearDown() override {
        dbglog_hooks() = DbgLogHooks{};
        dbglog_set_clock_hook(nullptr);
        trc_current().count = 0;
        err_thread_detach();
    }
    std::string folder_str() const { return folder.string(); }
    fs::path log_path() const { return folder / "dbglog.xml"; }
    std::string log() const {
        std::ifstream in(log_path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void write_log(const std::string& bytes) {
        fs::create_directories(folder);
        std::ofstream(log_path(), std::ios::binary) << bytes;
    }

    fs::path folder;
    ErrorRecord* rec = nullptr;
};

TEST_F(DbgLogTest, SessionRecordStartsTheLogWithItsHeaderAndAppendsAfterIt) {
    dump_write_session_record();
    const std::string record = product_info() + session_start() + session_end();
    EXPECT_EQ(log(), header() + record);

    dump_write_session_record();
    EXPECT_EQ(log(), header() + record + record);
}

TEST_F(DbgLogTest, TechDetailsAreOneElementInUtf8) {
    EXPECT_EQ(dump_write_tech_details(u" GPE@PRS_FILE"), 1);
    EXPECT_EQ(dump_write_tech_details(nullptr), 0);
    EXPECT_EQ(dump_write_tech_details(u"caf\u00e9 \u20ac \U0001F600"), 1);
    EXPECT_EQ(log(), header() + "\n<TECH_DETAILS> GPE@PRS_FILE</TECH_DETAILS>" +
                         "\n<TECH_DETAILS>caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80</TECH_DETAILS>");
}

TEST_F(DbgLogTest, SizeCutEmptiesTheLogAndTheNextRecordHasNoHeader) {
    const std::string tech = "\n<TECH_DETAILS>x</TECH_DETAILS>";
    struct Case {
        long long size;
        bool cut;
    };
    for (const Case& c : {Case{0, false}, Case{DBGLOG_CUT_SIZE - 1, false}, Case{DBGLOG_CUT_SIZE, true},
                          Case{DBGLOG_CUT_SIZE + 5000, true}}) {
        SCOPED_TRACE(c.size);
        const std::string old(static_cast<std::size_t>(c.size), 'a');
        write_log(old);
        ASSERT_EQ(dump_write_tech_details(u"x"), 1);
        if (c.cut)
            EXPECT_EQ(log(), tech);
        else if (c.size == 0)
            EXPECT_EQ(log(), header() + tech);
        else
            EXPECT_TRUE(log() == old + tech);
    }
}

TEST_F(DbgLogTest, LogThatCannotBeOpenedIsSkipped) {
    fs::create_directories(log_path());  // a folder where the file should be
    EXPECT_EQ(dump_write_tech_details(u"x"), 0);
    EXPECT_EQ(dump_write_disaster_record(u"x"), 0);
    dump_write_session_record();
    EXPECT_TRUE(fs::is_directory(log_path()));
}

TEST_F(DbgLogTest, DisasterRecordWithNothingToReportHoldsTheFixedElements) {
    EXPECT_EQ(dump_write_disaster_record(nullptr), 1);
    EXPECT_EQ(log(), header() + product_info() + session_start() + "\n<GPE_COUNT>0</GPE_COUNT>" +
                         "\n\t<ERR_DMP>\n\t</ERR_DMP>" + session_end());
}

TEST_F(DbgLogTest, DisasterRecordReportsProjectFileErrorsAndTraceNewestFirst) {
    g_fake.project = u"/home/u/proj/demo.sur";
    g_fake.file = u"/home/u/proj/main.c";
    g_fake.file_index = 3;
    g_gpe_count = 2;
    g_error_in_id = 66;
    err_raise(12001, 0, 0);
    err_raise(12002, 0, 0);
    err_raise(12003, 0, 0);
    trc_push(1002, 40, 100001);
    trc_push(1003, 50, 100002);

    EXPECT_EQ(dump_write_disaster_record(u" GPE@PRJ_R_THRD"), 1);
    EXPECT_EQ(log(), header() + product_info() + session_start() +
                         "\n<TECH_DETAILS> GPE@PRJ_R_THRD</TECH_DETAILS>\n<GPE_COUNT>2</GPE_COUNT>" +
                         "\n<PROJECT_NAME>/home/u/proj/demo.sur</PROJECT_NAME>" +
                         "\n<FILE_NAME>/home/u/proj/main.c</FILE_NAME>\n<FILE_IDX_IN_PRJ>3</FILE_IDX_IN_PRJ>" +
                         "\n<ERROR_IN>66</ERROR_IN>" +
                         "\n<ERROR_STK_START>\n<ERR_ID>12003</ERR_ID>\n<ERR_ID>12002</ERR_ID>"
                         "\n<ERR_ID>12001</ERR_ID>\n</ERROR_STK_START>" +
                         "\n\t<ERR_DMP>" + trace_entry(100002, 1003, 50) + trace_entry(100001, 1002, 40) +
                         "\n\t</ERR_DMP>" + session_end());
    // The record empties the error stack and clears the operation code.
    EXPECT_EQ(err_top_id(), 0);
    EXPECT_EQ(rec->raised, 0);
    EXPECT_EQ(g_error_in_id, 0);
}

TEST_F(DbgLogTest, DisasterRecordOmitsOptionalElementsByTheirConditions) {
    // File index 0 is not written; a stack whose newest entry is a note
    // (raised 0) is not dumped and stays; parser tokens only for 103 and 104.
    g_fake.file = u"a.c";
    g_fake.file_index = 0;
    err_raise(12001, 0, 0);
    err_raise(12002, 1, 0);
    dbglog_hooks().dump_parser_tokens = [](int fd) {
        const char text[] = "\n0000     E  int";
        ASSERT_EQ(::write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    };
    for (int code : {0, 103, 104, 110}) {
        SCOPED_TRACE(code);
        fs::remove(log_path());
        g_action_fault_code = code;
        ASSERT_EQ(dump_write_disaster_record(nullptr), 1);
        const std::string tokens =
            (code == 103 || code == 104) ? "\n\t<TP_ARR_DMP>\n0000     E  int\n\t</TP_ARR_DMP>" : "";
        EXPECT_EQ(log(), header() + product_info() + session_start() + "\n<GPE_COUNT>0</GPE_COUNT>" +
                             "\n<FILE_NAME>a.c</FILE_NAME>" + "\n\t<ERR_DMP>\n\t</ERR_DMP>" + tokens +
                             session_end());
    }
    EXPECT_EQ(err_top_id(), 12002);
}

TEST_F(DbgLogTest, GuardCatchesTheProgramsOwnExceptionsAndRestoresTheTraceDepth) {
    trc_push(1002, 1, 7);
    struct Case {
        const char16_t* code;
        int kind;  // 0 runs through, 1 bad_alloc, 2 internal fault
    };
    int faults = 0;
    std::string expected = header();
    for (const Case& c : {Case{u" GPE@A", 0}, Case{u" GPE@B", 1}, Case{u" GPE@C", 2}}) {
        bool ran = dbglog_guard(c.code, [&] {
            trc_push(1009, 2, 8);  // left on the stack by the fault
            trc_push(1009, 3, 9);
            if (c.kind == 1) throw std::bad_alloc();
            if (c.kind == 2) dbg_throw_internal_fault(30111);
            trc_pop();
            trc_pop();
        });
        EXPECT_EQ(ran, c.kind == 0);
        EXPECT_EQ(trc_depth(), 1);
        if (c.kind != 0) {
            ++faults;
            std::string code(c.code, c.code + std::char_traits<char16_t>::length(c.code));
            expected += "\n<TECH_DETAILS>" + code + "</TECH_DETAILS>";
        }
    }
    EXPECT_EQ(g_gpe_count.load(), faults);
    EXPECT_EQ(log(), expected);

    // Other exceptions are not the guard's.
    EXPECT_THROW(dbglog_guard(u" GPE@D", [] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST_F(DbgLogTest, ThreadGuardWritesADisasterRecordWithItsFaultCode) {
    bool ran = dbglog_guard(
        u" GPE@INC_THRD", [] { throw std::bad_alloc(); }, DbgGuardRecord::disaster, 103);
    EXPECT_FALSE(ran);
    EXPECT_EQ(g_action_fault_code.load(), 103);
    EXPECT_EQ(log(), header() + product_info() + session_start() +
                         "\n<TECH_DETAILS> GPE@INC_THRD</TECH_DETAILS>\n<GPE_COUNT>1</GPE_COUNT>" +
                         "\n\t<ERR_DMP>\n\t</ERR_DMP>\n\t<TP_ARR_DMP>\n\t</TP_ARR_DMP>" + session_end());
}

TEST_F(DbgLogTest, CrashReportNamesTheSignalAndAddress) {
    trc_push(1010, 20, 200);
    EXPECT_EQ(dbglog_crash_report(SIGSEGV, reinterpret_cast<void*>(0x10), false), 1);
    EXPECT_EQ(g_gpe_count.load(), 1);
    EXPECT_EQ(log(), header() + product_info() + session_start() +
                         "\n<TECH_DETAILS> EXCEPTION: SIGSEGV (11) at 0x0000000000000010</TECH_DETAILS>" +
                         "\n<GPE_COUNT>1</GPE_COUNT>\n\t<ERR_DMP>" + trace_entry(200, 1010, 20) + "\n\t</ERR_DMP>" +
                         session_end());

    // A stack overflow is recorded first as such.
    fs::remove(log_path());
    EXPECT_EQ(dbglog_crash_report(SIGSEGV, nullptr, true), 1);
    const std::string l = log();
    const auto a = l.find("<TECH_DETAILS>STK_OVR_FLW</TECH_DETAILS>");
    const auto b = l.find("<TECH_DETAILS> EXCEPTION: SIGSEGV");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
}

TEST_F(DbgLogTest, RealClockGivesTheLocalTime) {
    dbglog_set_clock_hook(nullptr);
    dbglog_init();
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(dump_write_disaster_record(nullptr), 1);
    const std::string l = log();
    const auto at = l.find("<SESSION_END_TIME>");
    ASSERT_NE(at, std::string::npos);
    DbgTime t{};
    ASSERT_EQ(std::sscanf(l.c_str() + at, "<SESSION_END_TIME>%d:%d:%d:%d:%d:%d", &t.year, &t.month, &t.day, &t.hour,
                          &t.minute, &t.second),
              6);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    const std::time_t written = std::mktime(&tm);
    EXPECT_LE(std::llabs(static_cast<long long>(written - before)), 2);
}

TEST_F(DbgLogTest, LogGoesToThePlatformsMiscFolderUnlessAnotherIsSet) {
    const fs::path platform_misc = folder / "configured";
    plat_set_misc_folder(plat_path_from_native(platform_misc.string()));
    dbglog_set_misc_folder(nullptr);
    EXPECT_EQ(dump_write_tech_details(u"x"), 1);
    EXPECT_TRUE(fs::exists(platform_misc / "dbglog.xml"));
    plat_set_misc_folder(u"");
}

TEST_F(DbgLogTest, DbgReportHasNoEffect) {
    for (int kind : {0, 1, 3, 4, 9}) EXPECT_EQ(dbg_report(13001, static_cast<std::uint16_t>(kind), 0, u"x.c", 10), 0);
    EXPECT_FALSE(fs::exists(log_path()));
}

// A real processor fault in a child process: the platform crash handler
// calls the log's callback, which writes the disaster record with the
// faulting thread's trace stack and error stack; the child then ends with the
// handler's non-zero status.
__attribute__((no_sanitize("address", "undefined"))) __attribute__((noinline)) void store_to_bad_address() {
    int* volatile p = reinterpret_cast<int*>(16);
    *p = 42;
}

void fault_in_child(const std::string& folder) {
    dbglog_set_misc_folder(folder.c_str());
    ErrorRecord* r = nullptr;
    err_thread_attach(&r);
    err_raise(20011, 0, 0);
    g_error_in_id = 42;
    trc_init();
    trc_push(1077, 12, 177001);
    dbglog_install_crash_callback();
    if (!plat_install_crash_handler()) _exit(99);
    store_to_bad_address();
    _exit(0);
}

TEST_F(DbgLogTest, RealFaultInAChildWritesTheRecordAndExitsNonZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::create_directories(folder);
    const std::string f = folder.string();
    EXPECT_EXIT(fault_in_child(f), ::testing::ExitedWithCode(PLAT_CRASH_EXIT_CODE), "");
    EXPECT_EQ(log(), header() + product_info() + session_start() +
                         "\n<TECH_DETAILS> EXCEPTION: SIGSEGV (11) at 0x0000000000000010</TECH_DETAILS>" +
                         "\n<GPE_COUNT>1</GPE_COUNT>\n<ERROR_IN>42</ERROR_IN>" +
                         "\n<ERROR_STK_START>\n<ERR_ID>20011</ERR_ID>\n</ERROR_STK_START>" + "\n\t<ERR_DMP>" +
                         trace_entry(177001, 1077, 12) + "\n\t</ERR_DMP>" + session_end());
}

}  // namespace
