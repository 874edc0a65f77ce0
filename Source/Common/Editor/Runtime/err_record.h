// Per-thread error record: failures are reported by pushing entries on the
// calling thread's stack and tested by the caller after each call.
#pragma once

#include <cstdint>

struct ErrorEntry {
    std::int32_t error_id;  // site or error number; 0 marks a free slot
    std::int32_t severity;  // reaction asked of err_handle
    std::int32_t object;    // window id (1..259) of the window concerned, or 0
};

constexpr int ERR_STACK_SLOTS = 256;
constexpr int ERR_SENTINEL_SLOT = ERR_STACK_SLOTS - 1;

struct ErrorRecord {
    ErrorEntry entries[ERR_STACK_SLOTS];  // grows downwards; slot 255 is the sentinel
    ErrorEntry* top;                      // newest entry; the sentinel when empty
    std::int32_t raised;                  // 1 when the newest push had a severity other than 1
    std::int32_t message_given;           // -1 while a site's own message covers the error
    std::int32_t start_error_id;          // set by start-up, read by nobody
    std::int32_t flags;                   // bit 1 (2): a restore callback failed; bit 2 (4): start-up error
    std::int32_t stop;                    // 1: the operation is abandoned without a message
    std::int32_t pending_code;            // soft-failure code, or 0
    std::int32_t user_break;              // 1: the user asked to cancel
};

// Severities.
enum : int {
    ERR_SEV_FAIL = 0,
    ERR_SEV_NOTE = 1,
    ERR_SEV_CLOSE = 2,
    ERR_SEV_CLEANUP = 3,
    ERR_SEV_CLOSE4 = 4,
    ERR_SEV_CLOSE5 = 5,
    ERR_SEV_FATAL = 6,
};

constexpr int ERR_RECORD_FLAG_RESTORE_FAILED = 2;
constexpr int ERR_RECORD_FLAG_STARTUP_ERROR = 4;
constexpr int ERR_RUN_CLEANUPS_REFUSED = 3;  // pushed by err_run_cleanups on a non-empty stack

// Error-id classes and modules, by fixed ranges.
enum ErrClass { ERRC_NONE, ERRC_ERROR, ERRC_ALLOCATION, ERRC_GENERAL, ERRC_LOGICAL };
struct ErrIdInfo {
    ErrClass cls;
    const char* module;  // "WMGR", "DB", "PAR", ...; "" outside the table
};
ErrIdInfo err_classify(int error_id);

// Process-wide companions.
extern int g_err_tls_index;
extern int g_error_in_id;
extern int g_err_silent;

// Thread attachment.
std::uint16_t err_tls_alloc();
std::uint16_t err_thread_attach(ErrorRecord** out);
void err_thread_detach();

// The calling thread's record. A plain `__thread` pointer (constant
// initialisation, no wrapper call), so the checks below inline to one load;
// an `extern thread_local` read from other files trips a false "null pointer"
// report of the undefined-behaviour sanitizer with g++ 12.
extern __thread ErrorRecord* t_err_record;
inline ErrorRecord* err_current() { return t_err_record; }

// True when the calling thread's record has `raised` set (the short check).
inline bool err_raised() {
    ErrorRecord* r = t_err_record;
    return r != nullptr && r->raised != 0;
}

void err_raise(int error_id, int severity, int object);
void err_raise_pending(int error_id, int severity, int object);
int err_top_id();
void err_pop();
void err_reset();

// Number of entries on the stack (0 when empty or without a record).
int err_depth();
// The entry `i` places below the newest (0 = newest); null past the oldest.
const ErrorEntry* err_entry_from_top(int i);

// Full check after a call: when raised, push `site_id` and return true; when a
// pending code is set, push `site_id` through err_raise_pending and return
// true; otherwise false.
bool err_check(int site_id);

// A function failing on its own: pushes `site_id` through err_raise_pending
// when a pending code is set, else through err_raise.
void err_fail(int site_id, int severity = ERR_SEV_FAIL, int object = 0);

// Clears the per-action words (pending_code, stop, user_break and
// message_given) at the start of every action.
void err_begin_action();

int err_handle(int mode);
int err_close_document(int window_index);
int err_run_cleanups();

// What err_handle needs of the window manager, the editor, the frame and the
// action layer. Those subsystems install their functions when they start; an
// unset entry means "no such window / nothing to do".
struct ErrUiHooks {
    // 1 when `window_id` (1..259) names a live window-table slot.
    int (*window_live)(int window_id) = nullptr;
    // Active window-manager window id, or 0.
    int (*active_window)() = nullptr;
    // 1 when the window is an editor window whose document has unsaved
    // changes, no failed-save mark and a file record (rescue question).
    int (*editor_rescuable)(int window_id) = nullptr;
    // Clears the incremental update's work arrays.
    void (*clear_update_work)() = nullptr;
    // Writes the window's document as bare UTF-16 text; fills `path` (at most
    // `cap` units, terminated) and returns 1, or 0 on failure.
    int (*rescue_document)(int window_id, char16_t* path, int cap) = nullptr;
    // Steps of err_close_document past clearing the editor context: closes
    // the document's view and the window. Returns 1.
    int (*close_document)(int window_id) = nullptr;
    // Steps 2-3 of err_run_cleanups: unwind the input-context stack and
    // re-lay out the current view; returns the last call's result.
    int (*cleanup_views)() = nullptr;
    // Message box by string ids (the frame's app_msgbox_ids); `arg` replaces
    // "%s" in the text when not null. Returns the answer (IDOK, IDYES, ...).
    int (*msgbox_ids)(int caption_id, int text_id, unsigned type, const char16_t* arg) = nullptr;
};
ErrUiHooks& err_ui_hooks();
