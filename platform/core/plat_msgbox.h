// Message boxes. In a non-interactive run (tests, batch output) a message box
// returns its default answer, or the next scripted one, and logs its text.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// The process-wide switch. It starts on when the environment variable
// VC_NONINTERACTIVE is set to a non-empty value other than "0".
void plat_set_noninteractive(bool on);
bool plat_is_noninteractive();

// The answer a box of `type` gives by default (its default button).
int plat_msgbox_default_answer(UINT type);

// Tests: answers to give, in order, before falling back to the default.
void plat_msgbox_script(const std::vector<int>& answers);

struct PlatMsgboxLogEntry {
    std::u16string caption;
    std::u16string text;
    UINT type;
    int answer;
};
// Every box shown non-interactively, oldest first.
std::vector<PlatMsgboxLogEntry> plat_msgbox_log();
void plat_msgbox_clear_log();

// The windowing layer installs the interactive implementation.
using PlatMsgboxImpl = int (*)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void plat_set_msgbox_impl(PlatMsgboxImpl impl);
