// Entry points that run deep database or parser code under a fault guard:
// a fault caught below them leaves the program usable (the project database
// reset where it may be inconsistent, the user told) and the call answers a
// failure instead of ending the process.
#pragma once

#include <cstdint>

// What the guarded calls and their recovery need of the layers above.
struct DbEntryHooks {
    // fl_create_cross_file_data (index, ignored, mode): u16 result.
    std::uint16_t (*create_cross_file_data)(std::int32_t index, std::uint16_t ignored, std::uint16_t mode) = nullptr;
    // The tree builder of a graph kind (gr_tree_builders) and the abandon of
    // a half-built tree (gr_abandon_tree_build).
    void (*build_tree)(int graph_kind) = nullptr;
    void (*abandon_tree_build)() = nullptr;
    // The "Internal Error" dialog (err_ask_internal_error).
    void (*ask_internal_error)() = nullptr;
    // Saves the project file (prj_save_project_file (2)).
    void (*save_project_file)() = nullptr;
    // cmpl_show_popup_at_caret.
    int (*language_help)(int kind) = nullptr;
    // Opening a file in an editor window (doc_open_in_editor) and in text
    // mode (doc_open_in_text_mode); the format-check bit around it
    // (prj_open_format_check / prj_restore_format_check); g_parse_active.
    std::uint16_t (*open_in_editor)(const char16_t* path, void* position, std::uint16_t mode) = nullptr;
    std::uint16_t (*open_in_text_mode)(const char16_t* path, void* position, std::uint16_t mode) = nullptr;
    int (*format_check)(const char16_t* path) = nullptr;
    void (*restore_format_check)(int saved) = nullptr;
    int (*parse_active)() = nullptr;
    // Sets the frame's g_in_fault_recovery (the next completed action
    // clears it).
    void (*enter_fault_recovery)() = nullptr;
};
DbEntryHooks& dbent_hooks();

// Recovering handlers run so far (tests and the debug log).
extern int g_dbent_recoveries;

// The question "open in Text Mode?" and the final message of a failed open.
constexpr int DBENT_ASK_TEXT_MODE = 1;
std::uint16_t fl_open_source_file_in_editor(const char16_t* path, void* position, std::uint16_t mode);
std::uint16_t fl_create_browse_data(std::int32_t index, std::uint16_t ignored, std::uint16_t mode);
void fl_run_tree_command(int action_code);
// The graph kind of a tree command; -1 for codes outside the table.
int fl_tree_command_kind(int action_code);
void prj_reparse_file(std::int32_t index);
int fl_language_help_at(int kind);
