// The debug log "dbglog.xml" in the misc folder: session records, technical
// details of caught faults and disaster records, plus the fault guard that
// turns the program's own exceptions into a logged fault.
//
// Every writer opens the log, appends one record and closes it again, so a
// crash after a record leaves it complete on disk. The disaster writer is
// safe to call from a signal handler: it formats into a buffer on its own
// stack, writes with write(2), takes no lock that a faulting thread may hold
// and allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <new>

#include "trace_stack.h"

// Size at which the log is emptied before the next record is written.
constexpr long long DBGLOG_CUT_SIZE = 2619392;

constexpr const char* DBGLOG_PRODUCT_NAME = "Vantrel OLVO for C";
constexpr const char* DBGLOG_FILE_NAME = "dbglog.xml";

// Local time as the log writes it.
struct DbgTime {
    int year, month, day, hour, minute, second;
};

// Faults caught in this session (the crash handler and the fault guards count
// them) and the code of the guard that caught the current fault (110 action
// runner, 106 flowchart creation, 105 tree and graph building, 104 guarded
// opening of a source file, 103 include-path thread and browse data creation,
// 108 re-parse thread, 109 garbage-collection thread, 101 static checker).
extern std::atomic<int> g_gpe_count;
extern std::atomic<int> g_action_fault_code;

// What the log needs of the project database and the frame. Those subsystems
// install their functions when they start; an unset entry means "none". They
// may be called from the crash path, so they must only read state.
struct DbgLogHooks {
    // The open project's path (g_project_path), or null.
    const char16_t* (*project_path)() = nullptr;
    // The source path of the current file record (g_current_file), or null.
    const char16_t* (*current_file_path)() = nullptr;
    // Index of the current project file (g_project_current_file); 0 or less: none.
    int (*project_current_file)() = nullptr;
    // Writes the parser-token dump (db_dump_parser_tokens) to the descriptor.
    void (*dump_parser_tokens)(int fd) = nullptr;
};
DbgLogHooks& dbglog_hooks();

// Start-up: fixes the session start time (local time now, unless one was set),
// the local-time offset used on the crash path and the misc folder.
void dbglog_init();
void dbglog_set_session_start(const DbgTime& t);
DbgTime dbglog_session_start();
// Product version (from the version block; "Unknown Version" by default) and
// the build version that database file headers carry. 8-bit texts.
void dbglog_set_product_version(const char* text);
void dbglog_set_build_version(const char* text);

// The misc folder (UTF-8, no trailing slash): the platform's misc folder
// (plat_misc_folder), fetched at start-up and before every ordinary record
// and kept for the crash path, which must not ask the platform.
// dbglog_set_misc_folder fixes another folder (tests); null or "" returns
// to the platform's.
void dbglog_set_misc_folder(const char* path);
void dbglog_refresh_misc_folder();
const char* dbglog_misc_folder();
// Full path of a file in the misc folder into `out` (NUL-terminated); false
// when it does not fit. Safe on the crash path.
bool dbglog_misc_path(const char* file_name, char* out, std::size_t cap);

// Creates the misc folder when it is missing. Safe on the crash path.
void dbglog_ensure_misc_folder();

// Tests: a fixed clock for "now" (null restores the real clock).
using DbgClockFn = void (*)(DbgTime* out);
void dbglog_set_clock_hook(DbgClockFn fn);
DbgTime dbglog_now();

// Opens the log for appending: cuts it to nothing when it has reached
// DBGLOG_CUT_SIZE, writes the header when it was empty (a file that was just
// cut gets none). Returns a descriptor holding the writers' lock, to be
// closed with close(2), or -1.
int dump_open_log();
// The three product elements.
void dump_write_product_info(int fd);
// Product info, session start and session end; at a normal end of the program.
void dump_write_session_record();
// A TECH_DETAILS record (nothing when `text` is null). 1 when the record was
// written and the log closed cleanly, 0 otherwise.
int dump_write_tech_details(const char16_t* text);
// The disaster record: the screenshot first, then product info, session start,
// TECH_DETAILS, GPE_COUNT, project, file, ERROR_IN, the calling thread's error
// stack (emptied afterwards) and trace stack, the parser-token dump for fault
// codes 103/104 and the session end. Result as dump_write_tech_details.
int dump_write_disaster_record(const char16_t* text);
// The same with an 8-bit text.
int dump_write_disaster_record_8(const char* text);

// The crash handler's report of a processor fault on the calling thread:
// counts the fault and writes a disaster record naming the signal and the
// faulting address (after one with "STK_OVR_FLW" for a stack overflow). Safe
// in a signal handler; it does not end the program.
int dbglog_crash_report(int signo, const void* fault_address, bool stack_overflow = false);

// Installs dbglog_crash_report as the platform crash handler's record writer
// (plat_set_crash_callback); the handler then ends the program with its
// non-zero crash status. Start-up calls it after plat_install_crash_handler.
void dbglog_install_crash_callback();

// Internal-report hook: no observable effect. Kinds 1 and 4 go to the sink,
// which answers 0; other kinds return at once.
int dbg_report_sink(int report_id, int object, const char16_t* source_path, int line);
int dbg_report(int report_id, std::uint16_t kind, int object, const char16_t* source_path, int line);

// The exception that broken invariants throw; fault guards catch it.
class InternalFault : public std::exception {
public:
    explicit InternalFault(int error_id) noexcept : error_id_(error_id) {}
    int error_id() const noexcept { return error_id_; }
    const char* what() const noexcept override { return "internal fault"; }

private:
    int error_id_;
};
[[noreturn]] void dbg_throw_internal_fault(int error_id);

// Which record a guard writes after a caught fault: the guarded steps of the
// parser, the database builder and the batch runners write technical details;
// the worker threads' guards write a disaster record.
enum class DbgGuardRecord { tech_details, disaster };

// Called by dbglog_guard after a caught fault: counts it, sets the fault code,
// writes the record with `code` (" GPE@...") as its text.
void dbglog_guard_caught(const char16_t* code, DbgGuardRecord record, int fault_code);

// Runs fn() under a fault guard: the program's own exceptions (std::bad_alloc
// and InternalFault) are caught, the trace depth saved at the guard is put
// back, the fault is counted and recorded with `code`. Returns true when fn
// ran to its end, false after a caught fault. Other exceptions pass through.
template <class Fn>
bool dbglog_guard(const char16_t* code, Fn&& fn, DbgGuardRecord record = DbgGuardRecord::tech_details,
                  int fault_code = 0) {
    const std::int32_t depth = trc_depth();
    try {
        fn();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const InternalFault&) {
    }
    trc_restore_depth(depth);
    dbglog_guard_caught(code, record, fault_code);
    return false;
}
