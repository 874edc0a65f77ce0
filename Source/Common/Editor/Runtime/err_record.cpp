#include "err_record.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "rt_strings.h"
#include "trace_stack.h"
#include "wintypes.h"

int g_err_tls_index = -1;
int g_error_in_id = 0;
int g_err_silent = 0;

__thread ErrorRecord* t_err_record = nullptr;

namespace {

ErrUiHooks g_hooks;

ErrorEntry* sentinel(ErrorRecord* r) { return &r->entries[ERR_SENTINEL_SLOT]; }

int slot_of(const ErrorRecord* r, const ErrorEntry* e) { return static_cast<int>(e - r->entries); }

void set_raised(ErrorRecord* r, int severity) { r->raised = (severity == ERR_SEV_NOTE) ? 0 : 1; }

int msgbox(int caption_id, int text_id, unsigned type, const char16_t* arg = nullptr) {
    if (g_hooks.msgbox_ids) return g_hooks.msgbox_ids(caption_id, text_id, type, arg);
    return rt_msgbox_ids(caption_id, text_id, type, arg);
}

}  // namespace

ErrUiHooks& err_ui_hooks() { return g_hooks; }

ErrIdInfo err_classify(int id) {
    struct Range {
        int lo, hi;
        ErrClass cls;
        const char* module;
    };
    static const Range ranges[] = {
        {0, 200, ERRC_ERROR, "WMGR"},           {201, 1200, ERRC_ALLOCATION, "DB"},
        {1201, 2200, ERRC_ALLOCATION, "PAR"},   {2201, 3200, ERRC_ALLOCATION, "FMTR"},
        {3201, 4200, ERRC_ALLOCATION, "PTKNS"}, {4201, 5200, ERRC_ALLOCATION, "EDTR"},
        {5201, 6200, ERRC_ALLOCATION, "FC"},    {6201, 7200, ERRC_ALLOCATION, "ADL1"},
        {7201, 8200, ERRC_ALLOCATION, "ADL2"},  {10000, 11999, ERRC_GENERAL, "DB"},
        {12000, 13999, ERRC_GENERAL, "PAR"},    {14000, 15999, ERRC_GENERAL, "FMTR"},
        {16000, 17999, ERRC_GENERAL, "PTKNS"},  {18000, 19999, ERRC_GENERAL, "EDTR"},
        {20000, 21999, ERRC_GENERAL, "FC"},     {22000, 23999, ERRC_GENERAL, "ADL1"},
        {24000, 25999, ERRC_GENERAL, "ADL2"},   {30000, 30099, ERRC_LOGICAL, "DB"},
        {30100, 30199, ERRC_LOGICAL, "PAR"},    {30200, 30299, ERRC_LOGICAL, "FRMTR"},
        {30300, 30399, ERRC_LOGICAL, "PTKNS"},  {30400, 30499, ERRC_LOGICAL, "EDTR"},
        {30500, 30599, ERRC_LOGICAL, "FC"},     {30600, 30699, ERRC_LOGICAL, "ADL1"},
        {30700, 30799, ERRC_LOGICAL, "ADL2"},
    };
    for (const Range& r : ranges)
        if (id >= r.lo && id <= r.hi) return {r.cls, r.module};
    return {ERRC_NONE, ""};
}

std::uint16_t err_tls_alloc() {
    // The record pointer lives in a C++ thread-local slot; the index is kept
    // for the code that reports it.
    g_err_tls_index = 0;
    return 1;
}

std::uint16_t err_thread_attach(ErrorRecord** out) {
    ErrorRecord* r = static_cast<ErrorRecord*>(std::calloc(1, sizeof(ErrorRecord)));
    if (r == nullptr) return 0;
    r->top = sentinel(r);
    r->raised = 0;
    if (t_err_record != nullptr) std::free(t_err_record);
    t_err_record = r;
    if (out != nullptr) *out = r;
    // The thread's trace stack is made here too, so the crash path never has
    // to create it.
    trc_init();
    return 1;
}

void err_thread_detach() {
    std::free(t_err_record);
    t_err_record = nullptr;
}

void err_raise(int error_id, int severity, int object) {
    ErrorRecord* r = t_err_record;
    if (r == nullptr) return;
    if (r->top > &r->entries[0]) {
        --r->top;
        r->top->error_id = error_id;
        r->top->severity = severity;
        r->top->object = object;
    }
    set_raised(r, severity);
}

void err_raise_pending(int error_id, int severity, int object) {
    ErrorRecord* r = t_err_record;
    if (r == nullptr) return;
    if (r->pending_code == 0) {
        // An entry with id 0 would end err_handle's walk and hide the entries
        // pushed after it: without a pending code only the site goes on.
        err_raise(error_id, severity, object);
        return;
    }
    if (slot_of(r, r->top) >= 2) {
        --r->top;
        *r->top = {r->pending_code, severity, object};
        --r->top;
        *r->top = {error_id, severity, object};
    }
    set_raised(r, severity);
}

int err_top_id() {
    ErrorRecord* r = t_err_record;
    return r ? r->top->error_id : 0;
}

void err_pop() {
    ErrorRecord* r = t_err_record;
    if (r == nullptr || r->top == sentinel(r)) return;
    r->top->error_id = 0;
    ++r->top;
}

void err_reset() {
    ErrorRecord* r = t_err_record;
    g_error_in_id = 0;
    if (r == nullptr) return;
    std::memset(r->entries, 0, sizeof r->entries);
    r->top = sentinel(r);
    r->raised = 0;
}

int err_depth() {
    ErrorRecord* r = t_err_record;
    return r ? ERR_SENTINEL_SLOT - slot_of(r, r->top) : 0;
}

const ErrorEntry* err_entry_from_top(int i) {
    ErrorRecord* r = t_err_record;
    if (r == nullptr || i < 0 || i >= err_depth()) return nullptr;
    return r->top + i;
}

bool err_check(int site_id) {
    ErrorRecord* r = t_err_record;
    if (r == nullptr) return false;
    if (r->raised == 1) {
        err_raise(site_id, ERR_SEV_FAIL, 0);
        return true;
    }
    if (r->pending_code != 0) {
        err_raise_pending(site_id, ERR_SEV_FAIL, 0);
        return true;
    }
    return false;
}

void err_fail(int site_id, int severity, int object) {
    ErrorRecord* r = t_err_record;
    if (r != nullptr && r->pending_code != 0)
        err_raise_pending(site_id, severity, object);
    else
        err_raise(site_id, severity, object);
}

void err_begin_action() {
    ErrorRecord* r = t_err_record;
    if (r == nullptr) return;
    r->pending_code = 0;
    r->stop = 0;
    r->user_break = 0;
    // One site's own message covers one action only.
    r->message_given = 0;
}

int err_close_document(int window_index) {
    if (g_hooks.close_document) g_hooks.close_document(window_index);
    return 1;
}

int err_run_cleanups() {
    if (err_top_id() != 0) {
        err_fail(ERR_RUN_CLEANUPS_REFUSED);
        return 0;
    }
    int result = g_hooks.cleanup_views ? g_hooks.cleanup_views() : 1;
    if (result != 0 && err_top_id() == 0) return 1;
    err_reset();
    return 0;
}

int err_handle(int /*mode*/) {
    ErrorRecord* r = t_err_record;
    if (r == nullptr) return 2;
    if (err_top_id() == 0) return 0;
    if (r->raised == 0) {
        err_reset();
        return 0;
    }

    r->pending_code = 0;
    int object = 0;
    bool plain = false, close = false, cleanup = false;
    for (int slot = ERR_SENTINEL_SLOT - 1; slot >= 1; --slot) {
        const ErrorEntry& e = r->entries[slot];
        if (e.error_id == 0) break;
        if (e.object != 0) object = e.object;
        switch (e.severity) {
            case ERR_SEV_FAIL: plain = true; break;
            case ERR_SEV_CLOSE:
            case ERR_SEV_CLOSE4:
            case ERR_SEV_CLOSE5: close = true; break;
            case ERR_SEV_CLEANUP: cleanup = true; break;
            case ERR_SEV_FATAL: return 2;
            default: break;
        }
    }

    int window = 0;
    if (object >= 1 && object <= 259 && g_hooks.window_live && g_hooks.window_live(object))
        window = object;
    else if (g_hooks.active_window)
        window = g_hooks.active_window();

    if (window != 0 && g_hooks.editor_rescuable && g_hooks.editor_rescuable(window)) {
        int answer = msgbox(22053, 22052, MB_YESNO | MB_ICONQUESTION);
        if (g_hooks.clear_update_work) g_hooks.clear_update_work();
        if (answer == IDYES && g_hooks.rescue_document) {
            char16_t path[1024] = {0};
            if (g_hooks.rescue_document(window, path, 1024)) msgbox(21691, 21692, MB_OK, path);
        }
    } else if (r->message_given != -1 && (r->flags & ERR_RECORD_FLAG_RESTORE_FAILED) == 0 && r->stop == 0) {
        msgbox(22053, 22054, MB_OK);
    }

    err_reset();
    r->flags &= ~ERR_RECORD_FLAG_RESTORE_FAILED;

    if (close || cleanup) {
        if (close && window != 0 && !err_close_document(window)) return 2;
        if (cleanup && err_run_cleanups() == 0) return 2;
        return 1;
    }
    if (plain) {
        if (window != 0 && !err_close_document(window)) return 2;
        if (err_run_cleanups() == 0) return 2;
        return 1;
    }
    return 1;
}
