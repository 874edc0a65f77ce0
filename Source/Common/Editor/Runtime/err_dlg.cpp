#include "err_dlg.h"

#include "plat_codepage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include "dbglog.h"
#include "err_record.h"
#include "plat_msgbox.h"
#include "plat_sync.h"
#include "plat_thread.h"
#include "rt_strings.h"
#include "trace_stack.h"
#include "wintypes.h"

int g_batch_run_active = 0;

namespace {

ErrDlgHooks g_hooks;
int g_always_continue = 0;  // used while the frame has not installed its option word

std::u16string g_support_mail = u"support@vantrelc.invalid";
std::u16string g_support_web = u"https://vantrelc.invalid/support";

std::mutex g_recovery_mutex;
std::deque<std::u16string> g_recovery_list;  // oldest first

const char16_t k_recovery_caption[] = u"Error Recovery";
const char16_t k_recovery_text[] =
    u"~ might have become unstable. Please perform the Reparse-all action to generate Data-files again. Do you "
    u"want to perform the Reparse-all action now?";
const char16_t k_rescue_caption[] = u"~ Error";
const char16_t k_rescue_text[] =
    u"~ has to close because its project data stays unstable.\nDo you want to save rescue copies of the "
    u"documents with unsaved changes?";
const char16_t k_critical_caption[] = u"Critical Error";
const char16_t k_internal_caption[] = u"Internal Error";
const char16_t k_internal_text[] =
    u"Vantrel OLVO has recovered from an internal error.\nTo resolve this issue, please send the bug report to "
    u"Zib Hulm.\nTo continue working click 'Continue'.";

int always_continue() { return g_hooks.always_continue ? g_hooks.always_continue() : g_always_continue; }

void set_always_continue(int on) {
    if (g_hooks.set_always_continue)
        g_hooks.set_always_continue(on);
    else
        g_always_continue = on ? 1 : 0;
}

void exit_program(int code) {
    if (g_hooks.exit_program) {
        g_hooks.exit_program(code);
        return;
    }
    std::exit(code);
}

// app_msgbox_text: the product name replaces '~'; shown on the main thread
// only, other threads get the default answer.
int msgbox_text(const char16_t* caption, const char16_t* text, unsigned type) {
    if (!rt_is_main_thread()) return plat_msgbox_default_answer(type);
    auto expand = [](const char16_t* s) {
        std::u16string out;
        for (; *s; ++s) {
            if (*s == u'~')
                out += rt_product_name();
            else
                out += *s;
        }
        return out;
    };
    std::u16string c = expand(caption), t = expand(text);
    return MessageBoxW(nullptr, t.c_str(), c.c_str(), type);
}

const char16_t* current_project_path() {
    const char16_t* p = nullptr;
    if (g_hooks.project_path)
        p = g_hooks.project_path();
    else if (dbglog_hooks().project_path)
        p = dbglog_hooks().project_path();
    return p != nullptr ? p : u"";
}

// Runs dialog 789 or 800 to its end through the dialog procedure. The dialog
// is this action's own message about the error: err_handle adds no general
// message after it (the mark is cleared when the next action begins).
int run_error_dialog(int dialog_id) {
    if (ErrorRecord* r = err_current()) r->message_given = -1;
    ErrDlgState st;
    st.dialog_id = dialog_id;
    err_dialog_proc(st, ERR_DLG_EV_INIT, 0);
    const char16_t* caption = dialog_id == ERR_DLG_CRITICAL ? k_critical_caption : k_internal_caption;
    const char16_t* text = dialog_id == ERR_DLG_CRITICAL ? st.details.c_str() : k_internal_text;
    while (!st.ended) {
        int button;
        if (g_hooks.run_dialog) {
            int check = st.check;
            button = g_hooks.run_dialog(dialog_id, caption, text, dialog_id == ERR_DLG_INTERNAL ? &check : nullptr);
            if (dialog_id == ERR_DLG_INTERNAL && check != st.check) {
                st.check = check;
                err_dialog_proc(st, ERR_DLG_EV_COMMAND, ERR_DLG_ALWAYS_CONTINUE);
            }
        } else {
            button = MessageBoxW(nullptr, text, caption, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONERROR);
        }
        err_dialog_proc(st, ERR_DLG_EV_COMMAND, button == ERR_DLG_BTN_SEND ? ERR_DLG_BTN_SEND : ERR_DLG_BTN_CLOSE);
    }
    err_dialog_proc(st, ERR_DLG_EV_DESTROY, 0);
    return st.end_code;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Percent-encodes UTF-8 bytes: only unreserved characters (and `keep`) stay.
std::string percent_encode(const std::string& bytes, const char* keep = "") {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        bool kept = unreserved(c);
        for (const char* k = keep; !kept && *k; ++k) kept = (c == static_cast<unsigned char>(*k));
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string to_utf8(const std::u16string& s) { return plat_wide_to_utf8(s); }

// The end of the debug log (its last 64 KiB, from the first whole line on),
// read under a shared lock; empty when it cannot be read. The mail link
// holds far less than that, and only its newest lines.
std::string read_log_tail() {
    constexpr off_t k_tail = 64 * 1024;
    char path[4200];
    std::string data;
    dbglog_refresh_misc_folder();
    if (!dbglog_misc_path(DBGLOG_FILE_NAME, path, sizeof path)) return data;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    ::flock(fd, LOCK_SH);
    struct stat st {};
    bool cut = ::fstat(fd, &st) == 0 && st.st_size > k_tail && ::lseek(fd, st.st_size - k_tail, SEEK_SET) >= 0;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        if (data.size() > static_cast<std::size_t>(k_tail)) break;
    }
    ::close(fd);
    if (cut) {
        std::size_t nl = data.find('\n');
        data.erase(0, nl == std::string::npos ? data.size() : nl + 1);
    }
    return data;
}

}  // namespace

ErrDlgHooks& err_dlg_hooks() { return g_hooks; }

void err_dlg_set_support_addresses(const std::u16string& mail, const std::u16string& web) {
    g_support_mail = mail;
    g_support_web = web;
}
const std::u16string& err_dlg_support_mail() { return g_support_mail; }
const std::u16string& err_dlg_support_web() { return g_support_web; }

void err_recovery_list_clear() {
    std::lock_guard<std::mutex> lock(g_recovery_mutex);
    g_recovery_list.clear();
}

int err_recovery_list_count() {
    std::lock_guard<std::mutex> lock(g_recovery_mutex);
    return static_cast<int>(g_recovery_list.size());
}

int err_offer_recovery() {
    const std::u16string project = current_project_path();
    bool tried;
    {
        std::lock_guard<std::mutex> lock(g_recovery_mutex);
        tried = false;
        for (auto it = g_recovery_list.rbegin(); it != g_recovery_list.rend(); ++it)
            if (*it == project) {
                tried = true;
                break;
            }
    }
    if (tried) {
        // The re-parse did not help: the program cannot go on, but the user's
        // unsaved work is offered a rescue before it ends.
        err_show_critical_error();
        int unsaved = g_hooks.unsaved_documents ? g_hooks.unsaved_documents() : 0;
        if (unsaved > 0 && g_hooks.rescue_open_documents &&
            msgbox_text(k_rescue_caption, k_rescue_text, MB_YESNO | MB_ICONQUESTION) == IDYES)
            g_hooks.rescue_open_documents();
        exit_program(ERR_EXIT_UNSTABLE);
        return 0;
    }

    if (msgbox_text(k_recovery_caption, k_recovery_text, MB_YESNO | MB_ICONQUESTION) != IDYES) return 1;

    {
        std::lock_guard<std::mutex> lock(g_recovery_mutex);
        g_recovery_list.push_back(project);
        if (static_cast<int>(g_recovery_list.size()) >= ERR_RECOVERY_LIST_MAX) g_recovery_list.pop_front();
    }
    return g_hooks.act_execute ? g_hooks.act_execute(ERR_ACTION_REPARSE_ALL, 0, 0) : 0;
}

int err_show_critical_error() {
    run_error_dialog(ERR_DLG_CRITICAL);
    return 1;
}

int err_ask_internal_error() {
    if (g_err_silent) return 0;
    if (always_continue()) return 1;
    return run_error_dialog(ERR_DLG_INTERNAL);
}

std::u16string err_dlg_bug_details() {
    std::u16string s =
        u"Unexpected error occurred during the current operation.\nSorry for the inconvenience.\nPlease send bug "
        u"report to ";
    s += g_support_web;
    s += u".\n\nBug Details::\n";
    s += trc_format_recent_text();
    return s;
}

int err_dialog_proc(ErrDlgState& st, ErrDlgEvent event, int control) {
    switch (event) {
        case ERR_DLG_EV_INIT:
            st.details = err_dlg_bug_details();
            st.check = always_continue() ? 1 : 0;
            st.ended = false;
            st.end_code = 0;
            return 1;
        case ERR_DLG_EV_COMMAND:
            if (control == ERR_DLG_BTN_SEND) {
                if (err_mail_bug_report_async() == 0) err_mail_bug_report();
                return 1;
            }
            if (control == ERR_DLG_BTN_CLOSE) {
                st.ended = true;
                st.end_code = ERR_DLG_BTN_CLOSE;
                if (g_hooks.app_exiting && g_hooks.app_exiting()) exit_program(0);
                return 1;
            }
            if (control == ERR_DLG_ALWAYS_CONTINUE && st.dialog_id == ERR_DLG_INTERNAL) {
                set_always_continue(st.check);
                return 1;
            }
            return 0;
        case ERR_DLG_EV_DESTROY:
            return 1;
    }
    return 0;
}

namespace {

struct MailJob {
    int (*send)();
};

DWORD mail_thread(LPVOID param) {
    auto* job = static_cast<MailJob*>(param);
    int (*send)() = job->send;
    delete job;
    return static_cast<DWORD>(send());
}

}  // namespace

std::uint8_t err_mail_bug_report_async() {
    // Without the system's mail interface there is nothing to start; the
    // caller then falls back to the mail link.
    int (*send)() = g_hooks.send_crash_mail;
    if (send == nullptr) return 0;
    auto* job = new (std::nothrow) MailJob{send};
    if (job == nullptr) return 0;
    HANDLE thread = CreateThread(nullptr, 0, mail_thread, job, 0, nullptr);
    if (thread == nullptr) {
        delete job;
        return 0;
    }
    CloseHandle(thread);
    Sleep(100);
    return 1;
}

std::u16string err_mail_build_link(const std::string& log) {
    // Non-empty lines of the log, newest last; the newest are kept whole
    // within the cap, and a mark shows that older ones were left out.
    std::deque<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(percent_encode(line));
        start = end + 1;
    }
    static const std::string k_break = "%0D%0A";
    static const std::string k_cut = percent_encode("[...]") + k_break;
    std::deque<std::string> kept;
    std::size_t used = 0;
    bool cut = false;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::size_t need = it->size() + (kept.empty() ? 0 : k_break.size());
        std::size_t reserve = (it + 1 != lines.rend()) ? k_cut.size() : 0;
        if (used + need + reserve > ERR_MAIL_BODY_CAP) {
            if (kept.empty()) {
                // Even the newest line is too long: its start, cut between escapes.
                std::size_t room = ERR_MAIL_BODY_CAP - k_cut.size();
                std::size_t n = room;
                while (n > 0 && n < it->size() && ((*it)[n - 1] == '%' || (n >= 2 && (*it)[n - 2] == '%'))) --n;
                kept.push_front(it->substr(0, n));
                used = n;
            }
            cut = true;
            break;
        }
        kept.push_front(*it);
        used += need;
    }
    std::string body = cut ? k_cut : std::string();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) body += k_break;
        body += kept[i];
    }
    std::string link = "mailto:" + percent_encode(to_utf8(g_support_mail), "@") +
                       "?subject=" + percent_encode("Vantrel Bug report ") + "&body=" + body;
    return std::u16string(link.begin(), link.end());
}

std::uint8_t err_mail_bug_report() {
    std::u16string link = err_mail_build_link(read_log_tail());
    int result = g_hooks.shell_open ? g_hooks.shell_open(link.c_str()) : 0;
    if (result <= 32) rt_msgbox_ids(20075, 20202, MB_OK);
    return 1;
}

void err_enter_silent_mode() {
    g_err_silent = 1;
    g_batch_run_active = 1;
}

void err_leave_silent_mode() {
    g_err_silent = 0;
    g_batch_run_active = 0;
}
