// The dialogs that follow a fault: the Critical Error dialog (the program then
// ends), the Internal Error dialog (the program goes on), the re-parse offer
// when an action left the browse data busy, and the bug report by mail. A
// silent mode keeps the Internal Error dialog away while batch output runs.
//
// Until the window manager shows the dialogs, they are message boxes through
// the platform's MessageBoxW (OK = "Send Bug Report", Cancel = "Abort" or
// "Continue", Cancel the default), which a non-interactive run answers with
// the default or a scripted answer and logs.
#pragma once

#include <cstdint>
#include <string>

// Dialog and control ids.
constexpr int ERR_DLG_CRITICAL = 789;
constexpr int ERR_DLG_INTERNAL = 800;
constexpr int ERR_DLG_BTN_SEND = 1;
constexpr int ERR_DLG_BTN_CLOSE = 2;  // "Abort" / "Continue", also Escape and the close box
constexpr int ERR_DLG_DETAILS = 1902;
constexpr int ERR_DLG_ALWAYS_CONTINUE = 2051;

// Action run after an accepted re-parse offer: re-parse all project files.
constexpr int ERR_ACTION_REPARSE_ALL = 9054;
// Recovery list: project paths for which the re-parse was accepted.
constexpr int ERR_RECOVERY_LIST_MAX = 10;
// Exit status when the program ends because its data stays unstable.
constexpr int ERR_EXIT_UNSTABLE = 1;
// Longest body (in characters, after percent-encoding) of the mail link.
constexpr std::size_t ERR_MAIL_BODY_CAP = 1800;

// Set together with g_err_silent while batch output runs.
extern int g_batch_run_active;

// What the dialogs need of the window manager, the frame, the action layer
// and the editor. Those subsystems install their functions when they start.
struct ErrDlgHooks {
    // Shows dialog `dialog_id` modally over the main frame with `caption` and
    // `text` (the bug details for 789, the fixed text for 800). `check` is the
    // state of check box 2051 (dialog 800; null for 789), read and written.
    // Returns the button that ended it: 1 or 2. Unset: a message box.
    int (*run_dialog)(int dialog_id, const char16_t* caption, const char16_t* text, int* check) = nullptr;
    // Option bit 29 of g_options_flags: always continue after recoverable
    // errors. Unset: a flag kept here.
    int (*always_continue)() = nullptr;
    void (*set_always_continue)(int on) = nullptr;
    // The open project's path, or null. Unset: the debug log's hook.
    const char16_t* (*project_path)() = nullptr;
    // act_execute(action, key, mode) of the action layer.
    int (*act_execute)(int action, int key, int mode) = nullptr;
    // app_send_crash_mail: sends the log, the settings file and the
    // screenshot through the system's mail interface; 1 when sent.
    int (*send_crash_mail)() = nullptr;
    // Opens a link with the desktop's opener; above 32 on success.
    int (*shell_open)(const char16_t* link) = nullptr;
    // Number of open documents with unsaved changes, and saving rescue copies
    // of them as recovery files (never over the user's files); the latter
    // answers the number saved, or -1.
    int (*unsaved_documents)() = nullptr;
    int (*rescue_open_documents)() = nullptr;
    // g_app_exiting: 1 once the user has confirmed Exit.
    int (*app_exiting)() = nullptr;
    // Ends the program with `code`. Unset: std::exit. Tests install one that
    // returns, so the callers go on past it.
    void (*exit_program)(int code) = nullptr;
};
ErrDlgHooks& err_dlg_hooks();

// Support addresses (settings): the mail address of bug reports and the web
// address named in the bug details.
void err_dlg_set_support_addresses(const std::u16string& mail, const std::u16string& web);
const std::u16string& err_dlg_support_mail();
const std::u16string& err_dlg_support_web();

// The re-parse offer after an action that left the browse data busy. A
// project whose re-parse was already accepted in this session is not offered
// again: the Critical Error dialog is shown, rescue copies of the open
// documents are offered and the program ends with ERR_EXIT_UNSTABLE.
int err_offer_recovery();
// Forgets the recovery list (tests).
void err_recovery_list_clear();
int err_recovery_list_count();

// Dialog 789; 1 when it has closed.
int err_show_critical_error();
// 0 in silent mode; 1 when "always continue" is set; else dialog 800's end
// code (2 for Continue, Escape or the close box).
int err_ask_internal_error();

// The dialog procedure of both dialogs, driven by events.
enum ErrDlgEvent { ERR_DLG_EV_INIT, ERR_DLG_EV_COMMAND, ERR_DLG_EV_DESTROY };
struct ErrDlgState {
    int dialog_id = 0;
    std::u16string details;  // the bug details (control 1902)
    int check = 0;           // check box 2051
    bool ended = false;
    int end_code = 0;
};
int err_dialog_proc(ErrDlgState& st, ErrDlgEvent event, int control);
// The bug details: the request to send a report and the newest trace entries.
std::u16string err_dlg_bug_details();

// Starts the mail thread (app_send_crash_mail); 1 when started, 0 when it
// could not be (also when no mail interface is installed).
std::uint8_t err_mail_bug_report_async();
// Fallback: a mailto: link with the newest lines of the debug log as its
// percent-encoded, capped body, opened with the desktop's opener. Returns 1.
std::uint8_t err_mail_bug_report();
// The link err_mail_bug_report opens for the log text `log` (tests).
std::u16string err_mail_build_link(const std::string& log);

void err_enter_silent_mode();
void err_leave_silent_mode();
