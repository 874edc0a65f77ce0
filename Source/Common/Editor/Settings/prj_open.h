// Opening and saving the project file (or the default settings file when no
// project is open). What the windows, the browse data, the documenter,
// source control and the re-parse thread do around it reaches this module
// through hooks that those subsystems install; unset hooks do nothing.
#pragma once

#include <cstdint>

constexpr int PRJ_ERR_OPEN_STEP = 18803;
constexpr int PRJ_ERR_CLOSE_WINDOWS = 18619;

struct PrjHooks {
    void (*begin_wait_cursor)() = nullptr;
    void (*end_wait_cursor)() = nullptr;
    void (*status_text)(int string_id) = nullptr;
    void (*load_compiler_response_file)() = nullptr;
    // The project's derived paths (report unless set, static-checker report
    // unless set, dummy header, creation log, companion file, browse file)
    // from a project or settings file path; 0 on failure (error on record).
    int (*make_derived_paths)(const char16_t* base) = nullptr;
    void (*apply_window_colors)() = nullptr;
    void (*update_project_buttons)() = nullptr;
    void (*clear_find_in_files_texts)() = nullptr;
    void (*apply_format_preset)() = nullptr;
    void (*sync_format_options)() = nullptr;
    void (*reset_window_defaults)() = nullptr;
    void (*refresh_after_open)() = nullptr;       // Windows List, toolbar states and find combo
    void (*write_dummy_header)() = nullptr;
    void (*start_reparse_thread)() = nullptr;
    void (*stop_reparse_thread)() = nullptr;
    void (*scc_open_project)(const char16_t* path) = nullptr;
    int (*load_browse_info)(const char16_t* path) = nullptr;  // 0 on failure
    void (*placement_restore_all)() = nullptr;
    void (*menu_update_insert_item)() = nullptr;
    void (*load_documenter_settings)() = nullptr;
    void (*refresh_comment_trail)() = nullptr;
    // Saving.
    void (*save_modified_format_scheme)() = nullptr;
    void (*save_project_report)() = nullptr;
    void (*close_all_windows)() = nullptr;        // the user may stop it (error record's stop)
    void (*clear_graph_marks)() = nullptr;
    std::int16_t (*for_each_editor_window)() = nullptr;  // 0 abandons the save
    void (*save_documenter_settings)() = nullptr;
    void (*save_browse)(int mode) = nullptr;
    void (*free_browse_tables)() = nullptr;
    void (*set_ui_refresh_bits)(std::uint32_t bits) = nullptr;
    int (*app_exiting)() = nullptr;
};
PrjHooks& prj_hooks();

// Set while a project close closes the windows.
extern std::uint8_t g_prj_closing_project;
// Set by callers that save without the read-only question (answered No).
extern std::uint8_t g_prj_suppress_readonly_prompt;

// Opens a project file (null: the default settings file). 1 opened, 0 not
// (the file list is then empty and the settings are at their defaults).
int prj_open_project(const char16_t* path);
// Saves the open project file, or the default settings file without a
// project. Mode 1: the project is being closed; 2: plain save. 1 saved.
int prj_save_project_file(int mode);
