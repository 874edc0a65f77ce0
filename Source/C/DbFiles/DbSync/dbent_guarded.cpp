// Guarded entry points.
#include "dbent_guarded.h"

#include <new>

#include "dbglog.h"
#include "dbrst_reset.h"
#include "plat_msgbox.h"
#include "err_record.h"
#include "prj_files.h"
#include "prj_reparse.h"
#include "trace_stack.h"

int g_dbent_recoveries = 0;

namespace {
DbEntryHooks g_hooks;

struct TraceDepth {
    int depth;
    TraceDepth() : depth(trc_depth()) {}
    void restore() const { trc_restore_depth(depth); }
};

void enter_recovery() {
    ++g_dbent_recoveries;
    if (g_hooks.enter_fault_recovery) g_hooks.enter_fault_recovery();
}

void ask_internal_error() {
    if (g_hooks.ask_internal_error) g_hooks.ask_internal_error();
}
void save_if_changed() {
    if ((g_project_options & PRJ_OPT_CHANGED) != 0 && g_hooks.save_project_file) g_hooks.save_project_file();
}
}  // namespace

DbEntryHooks& dbent_hooks() { return g_hooks; }

std::uint16_t fl_create_browse_data(std::int32_t index, std::uint16_t ignored, std::uint16_t mode) {
    TraceDepth t;
    try {
        return g_hooks.create_cross_file_data ? g_hooks.create_cross_file_data(index, ignored, mode) : 0;
    } catch (...) {
        g_action_fault_code.store(103);
        fl_reset_database_for_recovery();
        ask_internal_error();
        t.restore();
        save_if_changed();
        g_action_fault_code.store(0);
        enter_recovery();
        return 0;
    }
}

std::uint16_t fl_open_source_file_in_editor(const char16_t* path, void* position, std::uint16_t mode) {
    TraceDepth t;
    const int saved = g_hooks.format_check ? g_hooks.format_check(path) : 0;
    auto restore = [&] {
        if (g_hooks.restore_format_check) g_hooks.restore_format_check(saved);
    };
    auto open = [&](std::uint16_t (*fn)(const char16_t*, void*, std::uint16_t), void* pos) -> std::uint16_t {
        return fn != nullptr ? fn(path, pos, mode) : 0;
    };
    bool ask_text_mode = false;
    try {
        std::uint16_t r = open(g_hooks.open_in_editor, position);
        restore();
        return r;
    } catch (...) {
        g_action_fault_code.store(104);
        fl_reset_database_for_recovery();
        t.restore();
        ask_internal_error();
        save_if_changed();
        g_action_fault_code.store(0);
        enter_recovery();
        ask_text_mode = g_hooks.parse_active != nullptr && g_hooks.parse_active() != 0;
    }
    if (!ask_text_mode) {
        try {
            std::uint16_t r = open(g_hooks.open_in_editor, nullptr);
            restore();
            return r;
        } catch (...) {
            fl_reset_database_for_recovery();
            t.restore();
            enter_recovery();
        }
    }
    int answer = MessageBoxW(nullptr,
                             u"Due to some internal error, unable to open the file in the desired mode! \nDo you "
                             u"want to open the file in Text Mode?",
                             u"Internal Error ", MB_OKCANCEL | MB_ICONWARNING);
    if (answer == IDOK) {
        try {
            std::uint16_t r = open(g_hooks.open_in_text_mode, nullptr);
            restore();
            return r;
        } catch (...) {
            fl_reset_database_for_recovery();
            t.restore();
            MessageBoxW(nullptr, u"Due to some internal error, unable to open the current file! \nSorry for the "
                                 u"inconvenience. ",
                        u"Internal Error ", MB_OK | MB_ICONERROR);
            enter_recovery();
        }
    }
    g_action_fault_code.store(0);
    restore();
    return 0;
}

int fl_tree_command_kind(int action_code) {
    switch (action_code) {
        case 5656: return 0;
        case 5658: return 4;
        case 5665: return 5;
        case 5666: return 6;
        case 5667: return 8;
        case 5668: return 9;
        case 5669: return 10;
        case 5670: return 11;
        default: return -1;
    }
}

void fl_run_tree_command(int action_code) {
    int kind = fl_tree_command_kind(action_code);
    if (kind < 0 || g_hooks.build_tree == nullptr) return;
    TraceDepth t;
    try {
        g_hooks.build_tree(kind);
    } catch (...) {
        g_action_fault_code.store(105);
        ask_internal_error();
        if (g_hooks.abandon_tree_build) g_hooks.abandon_tree_build();
        t.restore();
        g_action_fault_code.store(0);
        enter_recovery();
    }
}

void prj_reparse_file(std::int32_t index) {
    try {
        prj_r_parse_file_locked(index);
    } catch (...) {
        // The next refresh must find the semaphore free.
        prj_r_release_if_held();
    }
}

int fl_language_help_at(int kind) {
    try {
        return g_hooks.language_help ? g_hooks.language_help(kind) : 0;
    } catch (...) {
        return 0;
    }
}
