// The missing-include log "IncludeLog.txt" in the misc folder: every
// #include whose file cannot be found, grouped by the including file, under
// a header naming the project, the operation and the include paths. The
// same file is the missing-include report.
#pragma once

#include <string>

// Operation codes with a text of their own in the header.
constexpr int INCLOG_OP_REPORT_FILE = 20868;
constexpr int INCLOG_OP_REPORT_PROJECT = 20869;

struct IncLogHooks {
    const char16_t* (*project_path)() = nullptr;  // null without a project
    int (*prj_opt_bit12)() = nullptr;             // a new log for each operation
    void (*prj_clear_missing_include)() = nullptr;
    void (*prj_mark_missing_include)(int index) = nullptr;
    int (*prj_find_file)(const char16_t* path) = nullptr;  // -1 when not a project file
    // The report: collect the project's or the active file's missing
    // includes (through inclog_set_includer / inclog_add_missing).
    void (*collect_project)() = nullptr;
    int (*active_document)() = nullptr;
    void (*collect_current_file)() = nullptr;
    // Opens the log in the program associated with text files: 1 started,
    // 0 failed to start, -1 no such program.
    int (*launch_viewer)(const char16_t* path) = nullptr;
};
IncLogHooks& inclog_hooks();

// The log's path, or empty when it cannot be formed (the log is then skipped).
std::u16string inclog_path();
void inclog_init();
void inclog_discard();
void inclog_begin(int operation);
void inclog_set_includer(const char16_t* path);
void inclog_add_missing(const char16_t* key, const char16_t* shown);
void inclog_finish();
void inclog_open(int whole_project);

// A predicate of the project window that always answers 1.
int prjwin_always_true();
