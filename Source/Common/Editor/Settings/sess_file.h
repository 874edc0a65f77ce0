// The binary session settings "VantrelC.cfg": values that belong to the
// program rather than to a project (the project open at exit, six dialog
// histories, the main frame's placement, list sizes and switches), one
// fixed sequence of little-endian fields with version 106.
#pragma once

#include <cstdint>
#include <string>

#include "cfg_stream.h"
#include "grp_history.h"

constexpr std::int32_t SESS_VERSION = 106;
constexpr int SESS_HISTORY_LISTS = 6;

struct SessionSettings {
    std::u16string project_path;         // 2: empty when no project was open
    std::int32_t refresh_rate;           // 4
    std::uint8_t reserved5;              // 5
    std::uint8_t quick_browse_buttons;   // 6
    std::uint8_t quick_edit_buttons;     // 7
    std::int32_t windows_menu_entries;   // 8
    std::int32_t recent_files;           // 9
    std::int32_t recent_projects;        // 10
    std::int32_t recent_functions;       // 11
    std::uint8_t documents_maximised;    // 12
    std::uint8_t windows_list_in_bar;    // 13
    std::int32_t frame[4];               // 14: left, top, right, bottom
    std::uint8_t frame_maximised;        // 15
    std::uint8_t reload_last_project;    // 16
    std::uint8_t reopen_files;           // 17
    std::uint16_t reserved18;            // 18
    std::int32_t reserved19;             // 19
    std::int32_t reserved20;             // 20
    std::uint8_t scc_support;            // 21
    std::u16string tool_menu_text;       // 22
    std::u16string tool_command;         // 23
    std::u16string tool_arguments;       // 24
    std::uint16_t unix_line_ends;        // 25: bit 1 of g_options_flags2
    std::int32_t system_screen_font;     // 26
    std::int32_t add_files_view_style;   // 27
    std::int32_t bottom_tabs_with_text;  // 28
};
extern SessionSettings g_session;
// Recent project files, recent project folders, "Create New Project" names
// and locations, "New File" list, "Project Configuration" list.
extern HistoryList g_session_histories[SESS_HISTORY_LISTS];

struct SessHooks {
    // Screen size and desktop work area in pixels (default 1280 x 1024, the
    // whole screen).
    void (*screen_size)(std::int32_t* width, std::int32_t* height) = nullptr;
    void (*work_area)(std::int32_t rect[4]) = nullptr;
};
SessHooks& sess_hooks();

// "VantrelC.cfg" in the settings folder.
std::u16string sess_default_path();
// Puts every field at its value for an absent file; empties the six lists.
void sess_set_absent_values();
// Writes the file (through a temporary file and a rename: a write that
// cannot complete leaves the previous file as it was).
void cfg_write_session_file(const char16_t* path);
// Reads the file: 1 when it opened with version 106 (fields after a cut keep
// their absent values), 0 when every field took its absent value.
int cfg_read_session_file(const char16_t* path);
// The six lists, written or read in order. 1 done, 0 failed (reading then
// leaves all six lists empty).
std::int16_t cfg_session_history_lists_write(CfgStream* s);
std::int16_t cfg_session_history_lists_read(CfgInStream* in);
