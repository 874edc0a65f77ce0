#include "dbglog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "crash_shot.h"
#include "err_record.h"
#include "plat_paths.h"

std::atomic<int> g_gpe_count{0};
std::atomic<int> g_action_fault_code{0};

namespace {

DbgLogHooks g_hooks;

// Texts kept in fixed buffers, so the crash path reads them without
// allocating. The last byte is never written and stays 0.
char g_product_version[128] = "Unknown Version";
char g_build_version[128] = "";
char g_misc_folder[4096] = "";      // the folder the crash path uses
std::atomic<bool> g_misc_override{false};  // set by dbglog_set_misc_folder

DbgTime g_session_start{};
std::atomic<bool> g_session_start_set{false};
std::atomic<long> g_utc_offset{0};  // seconds east of UTC, for the crash path
std::atomic<DbgClockFn> g_clock{nullptr};

void copy_text(char* dst, std::size_t cap, const char* src) {
    std::size_t n = 0;
    if (src != nullptr)
        while (n + 1 < cap && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = '\0';
}

// ---------------------------------------------------------------------------
// Output: a small buffer on the writer's stack, flushed with write(2).

class LogOut {
public:
    explicit LogOut(int fd) : fd_(fd) {}
    ~LogOut() { flush(); }
    LogOut(const LogOut&) = delete;
    LogOut& operator=(const LogOut&) = delete;

    void put(const char* s, std::size_t n) {
        while (n > 0) {
            if (len_ == sizeof buf_) flush();
            std::size_t k = sizeof buf_ - len_;
            if (k > n) k = n;
            std::memcpy(buf_ + len_, s, k);
            len_ += k;
            s += k;
            n -= k;
        }
    }
    void put(const char* s) {
        if (s != nullptr) put(s, std::strlen(s));
    }
    void put_char(char c) { put(&c, 1); }
    void put_int(long long v) {
        char tmp[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            tmp[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) put_char('-');
        while (n > 0) put_char(tmp[--n]);
    }
    // UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
    void put_wide(const char16_t* s) {
        if (s == nullptr) return;
        for (; *s; ++s) {
            char32_t c = *s;
            if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
                ++s;
            } else if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD;
            }
            char b[4];
            int n;
            if (c < 0x80) {
                b[0] = static_cast<char>(c);
                n = 1;
            } else if (c < 0x800) {
                b[0] = static_cast<char>(0xC0 | (c >> 6));
                b[1] = static_cast<char>(0x80 | (c & 0x3F));
                n = 2;
            } else if (c < 0x10000) {
                b[0] = static_cast<char>(0xE0 | (c >> 12));
                b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                b[2] = static_cast<char>(0x80 | (c & 0x3F));
                n = 3;
            } else {
                b[0] = static_cast<char>(0xF0 | (c >> 18));
                b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                b[3] = static_cast<char>(0x80 | (c & 0x3F));
                n = 4;
            }
            put(b, static_cast<std::size_t>(n));
        }
    }
    void flush() {
        std::size_t done = 0;
        while (done < len_) {
            ssize_t w = ::write(fd_, buf_ + done, len_ - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok_ = false;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        len_ = 0;
    }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = true;
    std::size_t len_ = 0;
    char buf_[2048];
};

// One argument of a log format: an integer, an 8-bit text or a wide text.
struct LogArg {
    enum Kind { INT, TEXT, WIDE } kind;
    long long i = 0;
    const char* s = nullptr;
    const char16_t* w = nullptr;
    LogArg(int v) : kind(INT), i(v) {}
    LogArg(const char* v) : kind(TEXT), s(v) {}
    LogArg(const char16_t* v) : kind(WIDE), w(v) {}
};

// Writes `fmt` with its "%d" and "%s" taken from `args` in order.
void put_fmt(LogOut& out, const char* fmt, std::initializer_list<LogArg> args) {
    const LogArg* a = args.begin();
    const LogArg* end = args.end();
    const char* lit = fmt;
    const char* p = fmt;
    while (*p) {
        if (p[0] == '%' && (p[1] == 'd' || p[1] == 's') && a != end) {
            out.put(lit, static_cast<std::size_t>(p - lit));
            if (a->kind == LogArg::INT)
                out.put_int(a->i);
            else if (a->kind == LogArg::TEXT)
                out.put(a->s);
            else
                out.put_wide(a->w);
            ++a;
            p += 2;
            lit = p;
        } else {
            ++p;
        }
    }
    out.put(lit, static_cast<std::size_t>(p - lit));
}

// ---------------------------------------------------------------------------
// Time.

// Days since 1970-01-01 to a civil date.
void civil_from_days(long long z, int* y, int* m, int* d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long dd = doy - (153 * mp + 2) / 5 + 1;
    const long long mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(yoe + era * 400 + (mm <= 2 ? 1 : 0));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

DbgTime time_from_tm(const struct tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Local time through the C library; also refreshes the offset kept for the
// crash path.
DbgTime local_now() {
    if (DbgClockFn fn = g_clock.load()) {
        DbgTime t{};
        fn(&t);
        return t;
    }
    time_t now = ::time(nullptr);
    struct tm tm {};
    if (::localtime_r(&now, &tm) == nullptr) return {};
    g_utc_offset.store(tm.tm_gmtoff);
    return time_from_tm(tm);
}

// Local time without the C library's time-zone lock: the offset taken at the
// last ordinary reading is applied to the system clock.
DbgTime local_now_signal_safe() {
    if (DbgClockFn fn = g_clock.load()) {
        DbgTime t{};
        fn(&t);
        return t;
    }
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long long secs = static_cast<long long>(ts.tv_sec) + g_utc_offset.load();
    long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    long long rem = secs - days * 86400;
    DbgTime t{};
    civil_from_days(days, &t.year, &t.month, &t.day);
    t.hour = static_cast<int>(rem / 3600);
    t.minute = static_cast<int>(rem % 3600 / 60);
    t.second = static_cast<int>(rem % 60);
    return t;
}

// ---------------------------------------------------------------------------
// Folders.

// The platform's default misc folder, "$XDG_DATA_HOME/vantrelc/misc"
// (default "~/.local/share/vantrelc/misc"), found without allocating: the
// crash path's fallback when no ordinary writer has fetched the folder yet.
void default_misc_folder(char* out, std::size_t cap) {
    const char* data = std::getenv("XDG_DATA_HOME");
    out[0] = '\0';
    if (data != nullptr && data[0] == '/') {
        copy_text(out, cap, data);
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') return;
        copy_text(out, cap, home);
        std::size_t n = std::strlen(out);
        copy_text(out + n, cap - n, "/.local/share");
    }
    std::size_t n = std::strlen(out);
    copy_text(out + n, cap - n, "/vantrelc/misc");
}

// Creates the folder and its parents when missing (mkdir only; safe on the
// crash path).
void make_folders(const char* path) {
    char tmp[sizeof g_misc_folder];
    copy_text(tmp, sizeof tmp, path);
    for (char* p = tmp + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(tmp, 0755);
            *p = '/';
        }
    }
    ::mkdir(tmp, 0755);
}

// ---------------------------------------------------------------------------
// The log file.

const char k_header[] =
    "<?xml version='1.0' encoding='utf-8' ?>\n <!--"
    "_____________________________________________________________________________"
    "\n\n \t\tVantrel Olvo Crash Info File \n "
    "_____________________________________________________________________________"
    " --> \n\n<LOG_FILE_HDR>";
static_assert(sizeof("_____________________________________________________________________________") == 78);

// Takes the writers' lock on the log. An ordinary writer waits for it; the
// crash path tries for about a second and then writes anyway (the holder may
// be the very thread that faulted).
void lock_log(int fd, bool crash_path) {
    if (!crash_path) {
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return;
    }
    for (int i = 0; i < 50; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
        struct timespec ts {0, 20 * 1000 * 1000};
        ::nanosleep(&ts, nullptr);
    }
}

int open_log(bool crash_path) {
    if (!crash_path) dbglog_refresh_misc_folder();
    char path[sizeof g_misc_folder + 32];
    if (!dbglog_misc_path(DBGLOG_FILE_NAME, path, sizeof path)) return -1;
    dbglog_ensure_misc_folder();
    int fd = ::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    lock_log(fd, crash_path);
    struct stat st {};
    long long length = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (length >= DBGLOG_CUT_SIZE) {
        if (::ftruncate(fd, 0) != 0) {
            ::close(fd);
            fd = ::open(path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return -1;
            lock_log(fd, crash_path);
        }
    }
    if (length <= 0) {
        LogOut out(fd);
        out.put(k_header, sizeof k_header - 1);
        out.flush();
        if (!out.ok()) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// Closes the log; 1 when everything was written and the close succeeded.
int close_log(int fd, bool written) {
    int rc = ::close(fd);
    return (written && rc == 0) ? 1 : 0;
}

void put_time(LogOut& out, const char* fmt, const DbgTime& t) {
    put_fmt(out, fmt, {t.year, t.month, t.day, t.hour, t.minute, t.second});
}

void put_product_info(LogOut& out) {
    put_fmt(out, "\n<PRODUCT_NAME>%s</PRODUCT_NAME> ", {DBGLOG_PRODUCT_NAME});
    put_fmt(out, "\n<PRODUCT_ID>%s</PRODUCT_ID>", {static_cast<const char*>(g_product_version)});
    put_fmt(out, "\n<DATA_FILE_VERSION>%s</DATA_FILE_VERSION>", {static_cast<const char*>(g_build_version)});
}

void put_session_start(LogOut& out) {
    put_time(out, "\n <SESSION_START_TIME>%d:%d:%d:%d:%d:%d </SESSION_START_TIME>", dbglog_session_start());
}

void put_session_end(LogOut& out, const DbgTime& now) {
    put_time(out, "\n<SESSION_END_TIME>%d:%d:%d:%d:%d:%d</SESSION_END_TIME> ", now);
}

// The disaster record; `text` is wide or 8-bit (one of them, or neither).
int write_disaster(const char16_t* wtext, const char* text) {
    crash_save_screenshot();

    int fd = open_log(true);
    if (fd < 0) return 0;
    bool ok;
    {
        LogOut out(fd);
        put_product_info(out);
        put_session_start(out);
        if (wtext != nullptr) put_fmt(out, "\n<TECH_DETAILS>%s</TECH_DETAILS>", {wtext});
        if (text != nullptr) put_fmt(out, "\n<TECH_DETAILS>%s</TECH_DETAILS>", {text});
        put_fmt(out, "\n<GPE_COUNT>%d</GPE_COUNT>", {g_gpe_count.load()});

        const char16_t* project = g_hooks.project_path ? g_hooks.project_path() : nullptr;
        if (project != nullptr) put_fmt(out, "\n<PROJECT_NAME>%s</PROJECT_NAME>", {project});
        const char16_t* file = g_hooks.current_file_path ? g_hooks.current_file_path() : nullptr;
        if (file != nullptr) {
            put_fmt(out, "\n<FILE_NAME>%s</FILE_NAME>", {file});
            int index = g_hooks.project_current_file ? g_hooks.project_current_file() : 0;
            if (index > 0) put_fmt(out, "\n<FILE_IDX_IN_PRJ>%d</FILE_IDX_IN_PRJ>", {index});
        }

        if (g_error_in_id > 0) {
            put_fmt(out, "\n<ERROR_IN>%d</ERROR_IN>", {g_error_in_id});
            g_error_in_id = 0;
        }

        ErrorRecord* r = err_current();
        if (r != nullptr && r->raised == 1) {
            out.put("\n<ERROR_STK_START>");
            for (const ErrorEntry* e = r->top; e < &r->entries[ERR_SENTINEL_SLOT]; ++e)
                put_fmt(out, "\n<ERR_ID>%d</ERR_ID>", {e->error_id});
            out.put("\n</ERROR_STK_START>");
            r->raised = 0;
            err_reset();
        }

        // The faulting thread's trace stack, newest first.
        out.put("\n\t<ERR_DMP>");
        const TraceStack& t = trc_current();
        for (int i = t.count - 1; i >= 0; --i) {
            const TraceEntry& e = t.stack[i];
            out.put("\n\t\t<DMP_HDR>");
            put_fmt(out, "\n\t\t\t<FU_ID>%d</FU_ID>", {e.func_id});
            put_fmt(out, "\n\t\t\t<FI_ID>%d</FI_ID>", {e.file_id});
            put_fmt(out, "\n\t\t\t<L_NUM>%d</L_NUM>", {e.line});
            out.put("\n\t\t</DMP_HDR>");
        }
        out.put("\n\t</ERR_DMP>");

        int code = g_action_fault_code.load();
        if (code == 103 || code == 104) {
            out.put("\n\t<TP_ARR_DMP>");
            out.flush();
            if (g_hooks.dump_parser_tokens) g_hooks.dump_parser_tokens(fd);
            out.put("\n\t</TP_ARR_DMP>");
        }

        put_session_end(out, local_now_signal_safe());
        out.flush();
        ok = out.ok();
    }
    return close_log(fd, ok);
}

const char* signal_name(int signo) {
    switch (signo) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "SIGNAL";
    }
}

}  // namespace

DbgLogHooks& dbglog_hooks() { return g_hooks; }

void dbglog_init() {
    DbgTime now = local_now();
    if (!g_session_start_set.load()) dbglog_set_session_start(now);
    dbglog_refresh_misc_folder();
}

void dbglog_set_session_start(const DbgTime& t) {
    g_session_start = t;
    g_session_start_set.store(true);
}

DbgTime dbglog_session_start() { return g_session_start; }

void dbglog_set_product_version(const char* text) { copy_text(g_product_version, sizeof g_product_version, text); }

void dbglog_set_build_version(const char* text) { copy_text(g_build_version, sizeof g_build_version, text); }

void dbglog_set_misc_folder(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        g_misc_override.store(false);
        dbglog_refresh_misc_folder();
        return;
    }
    copy_text(g_misc_folder, sizeof g_misc_folder, path);
    std::size_t n = std::strlen(g_misc_folder);
    while (n > 1 && g_misc_folder[n - 1] == '/') g_misc_folder[--n] = '\0';
    g_misc_override.store(true);
}

void dbglog_refresh_misc_folder() {
    if (g_misc_override.load()) return;
    const std::string folder = plat_path_to_native(plat_misc_folder());
    if (folder.empty() || folder.size() + 1 > sizeof g_misc_folder) return;
    if (std::strcmp(folder.c_str(), g_misc_folder) != 0) copy_text(g_misc_folder, sizeof g_misc_folder, folder.c_str());
}

const char* dbglog_misc_folder() {
    if (g_misc_folder[0] == '\0') default_misc_folder(g_misc_folder, sizeof g_misc_folder);
    return g_misc_folder;
}

bool dbglog_misc_path(const char* file_name, char* out, std::size_t cap) {
    const char* folder = dbglog_misc_folder();
    std::size_t a = std::strlen(folder);
    std::size_t b = std::strlen(file_name);
    if (a == 0 || a + 1 + b + 1 > cap) return false;
    std::memcpy(out, folder, a);
    out[a] = '/';
    std::memcpy(out + a + 1, file_name, b + 1);
    return true;
}

void dbglog_ensure_misc_folder() {
    const char* folder = dbglog_misc_folder();
    if (folder[0] != '\0') make_folders(folder);
}

void dbglog_set_clock_hook(DbgClockFn fn) { g_clock.store(fn); }

DbgTime dbglog_now() { return local_now(); }

int dump_open_log() { return open_log(false); }

void dump_write_product_info(int fd) {
    if (fd < 0) return;
    LogOut out(fd);
    put_product_info(out);
}

void dump_write_session_record() {
    int fd = open_log(false);
    if (fd < 0) return;
    bool ok;
    {
        LogOut out(fd);
        put_product_info(out);
        put_session_start(out);
        put_session_end(out, local_now());
        out.flush();
        ok = out.ok();
    }
    close_log(fd, ok);
}

int dump_write_tech_details(const char16_t* text) {
    if (text == nullptr) return 0;
    int fd = open_log(false);
    if (fd < 0) return 0;
    bool ok;
    {
        LogOut out(fd);
        put_fmt(out, "\n<TECH_DETAILS>%s</TECH_DETAILS>", {text});
        out.flush();
        ok = out.ok();
    }
    return close_log(fd, ok);
}

int dump_write_disaster_record(const char16_t* text) { return write_disaster(text, nullptr); }

int dump_write_disaster_record_8(const char* text) { return write_disaster(nullptr, text); }

int dbglog_crash_report(int signo, const void* fault_address, bool stack_overflow) {
    g_gpe_count.fetch_add(1);
    if (stack_overflow) write_disaster(nullptr, "STK_OVR_FLW");
    // " EXCEPTION: SIGSEGV (11) at 0x00007f...."
    char text[96];
    std::size_t n = 0;
    auto add = [&](const char* s) {
        while (*s && n + 1 < sizeof text) text[n++] = *s++;
    };
    add(" EXCEPTION: ");
    add(signal_name(signo));
    add(" (");
    char num[12];
    int k = 0;
    unsigned u = signo < 0 ? 0u : static_cast<unsigned>(signo);
    do {
        num[k++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && k < 11);
    while (k > 0 && n + 1 < sizeof text) text[n++] = num[--k];
    add(") at 0x");
    auto addr = reinterpret_cast<std::uintptr_t>(fault_address);
    for (int shift = static_cast<int>(sizeof addr * 8) - 4; shift >= 0; shift -= 4)
        if (n + 1 < sizeof text) text[n++] = "0123456789abcdef"[(addr >> shift) & 0xF];
    text[n] = '\0';
    return write_disaster(nullptr, text);
}

int dbg_report_sink(int, int, const char16_t*, int) { return 0; }

int dbg_report(int report_id, std::uint16_t kind, int object, const char16_t* source_path, int line) {
    if (kind == 1 || kind == 4) return dbg_report_sink(report_id, object, source_path, line);
    return 0;
}

void dbg_throw_internal_fault(int error_id) { throw InternalFault(error_id); }

void dbglog_guard_caught(const char16_t* code, DbgGuardRecord record, int fault_code) {
    g_gpe_count.fetch_add(1);
    if (fault_code != 0) g_action_fault_code.store(fault_code);
    if (record == DbgGuardRecord::disaster)
        dump_write_disaster_record(code);
    else
        dump_write_tech_details(code);
}
