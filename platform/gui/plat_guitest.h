// Test support for the windowing layer: a spy on every message a window
// procedure receives, a pump that runs until the queue is idle, scripted Qt
// input (it goes through the same conversion as real input) and a grab of a
// window's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plat_win.h"

// Called for every message delivered to a window procedure (sent or
// dispatched), before the procedure runs. Null removes the spy.
using PlatMsgSpy = void (*)(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, void* context);
void plat_test_set_spy(PlatMsgSpy spy, void* context);

// Dispatches queued messages (Qt events, posted, input, WM_PAINT and due
// WM_TIMER) until none is left. Returns the number of messages dispatched.
// A WM_QUIT met on the way is put back and stops the pump.
int plat_test_pump();
// Pumps for `ms` milliseconds of real time (timers fall due meanwhile).
int plat_test_pump_for(unsigned ms);

// Scripted keyboard input to the top-level window that holds `hwnd`, as Qt key
// events: `keys` is a key sequence in Qt's portable text ("Ctrl+Shift+S",
// "F10", "Alt+F", "a"). Modifier presses and releases are sent around the key.
BOOL plat_test_keys(HWND hwnd, const char* keys);

// Scripted mouse input, in screen coordinates, as Qt mouse events to the
// top-level window under the point (or holding the capture).
enum PlatTestMouse { PLAT_MOUSE_MOVE, PLAT_MOUSE_DOWN, PLAT_MOUSE_UP, PLAT_MOUSE_DBLCLK, PLAT_MOUSE_WHEEL };
// button: 1 left, 2 right, 4 middle; mods: MK_SHIFT | MK_CONTROL; for the
// wheel, `button` carries the delta (120 per notch).
BOOL plat_test_mouse(PlatTestMouse kind, int x, int y, int button, UINT mods);
// Milliseconds added to the scripted input's time stamps (double clicks).
void plat_test_advance_input_time(unsigned ms);

// The pixels of a window (its whole window rectangle, children composed in),
// as 0xAARRGGBB words, row by row.
struct PlatImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
PlatImage plat_test_grab(HWND hwnd);
// What the Qt window shows: the same with the caret (when shown, whatever its
// blink phase) and the screen overlay of GetDC(nullptr) XOR-ed over it.
PlatImage plat_test_grab_shown(HWND hwnd);
// Writes a grab as a PNG file (for looking at it); TRUE on success.
BOOL plat_test_save_png(const PlatImage& img, const char* path);
