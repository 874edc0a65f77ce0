// The data-path history "VantrelC.sdp" (the last ten data paths, offered by
// the "Specify Data File Path" dialog), the dialog's decisions, and the
// reactivation of the active document after a command.
#pragma once

#include <cstdint>

#include "grp_history.h"

constexpr int SDP_HISTORY_MAX = 10;
constexpr int SDP_ERR_CANCELLED = 4227;

extern HistoryList g_data_path_history;
extern std::uint8_t g_data_path_dialog_cancelled;

// "VantrelC.sdp" in the settings folder.
const char16_t* sdp_default_path();
// 1 read (the list then holds what the file held up to a damaged line), 0
// when the file cannot be read.
int cfg_read_data_path_history(const char16_t* path);
// Writes the history (saved through a temporary file and a rename).
void cfg_write_data_path_history(const char16_t* path);

// What the dialog layer and the window manager give. The dialog itself is
// run by `run_dialog` once dialogs are available: it returns 1 after OK
// (having called sdp_accept_data_path), 0 after Cancel.
struct SdpHooks {
    int (*run_dialog)() = nullptr;
    void (*enable_ui)(int on) = nullptr;
    void (*reload_project)() = nullptr;
    // The first MDI child's callbacks and refresh, for the reactivation.
    int (*reactivate_active_document)() = nullptr;
};
SdpHooks& sdp_hooks();

// Runs the "Specify Data File Path" dialog. Without a dialog layer (no main
// frame) it returns at once and the data path stays as it was.
void cfg_open_data_path_dialog();
// The dialog's OK: the text (at most 260 characters) is made a full path and
// checked; a usable folder becomes the data path and 1 is returned; else the
// error message is shown and 0 returned (the dialog stays open).
int sdp_accept_data_path(const char16_t* text);
// The dialog's Cancel: sets the cancelled flag and raises error 4227.
void sdp_cancel_dialog();
int wm_reactivate_active_document();
