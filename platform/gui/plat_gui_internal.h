// Private to the windowing layer: window records, per-thread queues and the
// device-context plumbing shared by its .cpp files. May include Qt.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat_gdi.h"
#include "plat_guitest.h"

namespace platgui {

struct WndClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cls_extra = 0;
    int wnd_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menu_name;
    ULONG_PTR menu_id = 0;
    std::vector<BYTE> extra;
    bool system = false;
};

// The Qt window of a top-level window: it shows the composed surfaces and
// turns Qt input into queued messages.
class PlatWidget : public QWidget {
public:
    explicit PlatWidget(HWND h) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), h_(h) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
    }
    HWND hwnd() const { return h_; }
    bool syncing = false;
    bool composing = false;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    HWND h_;
};

struct Wnd {
    HWND h = nullptr;
    WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT rc{};                   // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{};               // client rectangle relative to the window's top-left corner
    std::u16string text;
    LONG_PTR userdata = 0;
    LONG_PTR id = 0;
    std::vector<BYTE> extra;
    HMENU menu = nullptr;
    DWORD tid = 0;
    QImage surface;  // the whole window rectangle
    QRegion update;  // client coordinates
    bool erase = false;
    bool nc_dirty = false;
    bool internal_paint = false;
    bool nc_active = false;
    bool destroying = false;
    bool created = false;
    int show_state = SW_SHOWNORMAL;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    RECT normal_rc{};
    PlatWidget* widget = nullptr;
    // Standard scroll bars.
    struct Bar {
        int min = 0;
        int max = 100;
        int page = 0;
        int pos = 0;
        int track = 0;
        bool tracking = false;
        bool disabled = false;
    } bars[2];  // SB_HORZ, SB_VERT
    BYTE layered_alpha = 255;
    HDC own_dc = nullptr;  // CS_OWNDC
    // MDI client state.
    bool is_mdi_client = false;
    HWND mdi_active = nullptr;
    UINT mdi_first_id = 0;
    HANDLE mdi_window_menu = nullptr;
    bool mdi_maximized = false;
    int mdi_cascade_index = 0;
};

struct ThreadState;

// Window table. Records are owned by the table and go when DestroyWindow
// finishes; a stale handle finds nothing.
Wnd* wnd_get(HWND h);
bool wnd_is_top(const Wnd* w);
Wnd* wnd_top_of(Wnd* w);
POINT wnd_screen_origin(const Wnd* w);         // window's top-left in screen coordinates
POINT wnd_client_screen_origin(const Wnd* w);  // client's top-left in screen coordinates
bool wnd_really_visible(const Wnd* w);
void wnd_surface_changed(Wnd* w);  // schedules a repaint of the Qt window that shows it
LRESULT wnd_call(Wnd* w, UINT msg, WPARAM wp, LPARAM lp);
void wake_thread_of(Wnd* w);
void notify_thread(ThreadState* ts);
bool wnd_is_locked(const Wnd* w);
HWND window_from_point_in(Wnd* top, POINT screen);

// Non-client metrics of a style: the insets of the client rectangle.
RECT nc_insets(DWORD style, DWORD exstyle, bool has_menu, bool is_child);
void nc_paint_default(Wnd* w);
void scroll_paint(Wnd* w, HDC window_dc);
void scroll_track_loop(Wnd* w, int bar, POINT screen_pt);
LRESULT nc_hittest_default(Wnd* w, POINT screen_pt);

// Per-thread state.
struct KeySnap {
    bool valid = false;
    BYTE vk = 0;
    bool down = false;
    BYTE mods = 0;     // bit 0 shift, 1 ctrl, 2 alt
    BYTE buttons = 0;  // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
    char16_t text = 0;
    char16_t text2 = 0;  // the low half of a surrogate pair
    bool alt_alone = false;  // an Alt release with no other key since its press
};
struct QueuedMsg {
    MSG m{};
    KeySnap snap;
};
struct SentMsg {
    HWND h;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result = 0;
    bool done = false;
    struct ThreadState* sender = nullptr;
};
struct Timer {
    HWND h;
    UINT_PTR id;
    UINT interval;
    TIMERPROC proc;
    std::int64_t due;
};
struct Caret {
    HWND h = nullptr;
    int w = 0;
    int hgt = 0;
    int x = 0;
    int y = 0;
    int hide = 1;
};
struct ThreadState {
    DWORD tid = 0;
    bool is_gui_thread = false;
    std::mutex mu;
    std::condition_variable cv;
    std::deque<QueuedMsg> posted;
    std::deque<QueuedMsg> input;
    std::deque<SentMsg*> sent;
    bool quit = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    UINT_PTR next_timer_id = 1;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    BYTE keys[256]{};
    MSG last{};
    KeySnap last_key;
    int in_send = 0;
    Caret caret;
    // Mouse tracking.
    HWND track_hwnd = nullptr;
    DWORD track_flags = 0;
    DWORD hover_time = 400;
    POINT hover_pt{};
    std::int64_t hover_start = 0;
    bool hover_armed = false;
};
ThreadState* ts_current();
void run_sent(ThreadState* ts);
ThreadState* ts_for(DWORD tid);  // null when the thread has no queue
void ts_post_input(ThreadState* ts, const QueuedMsg& q);
std::int64_t now_ms();
DWORD msg_time();  // the time stamp given to new messages (ms, with the test offset)

// Input conversion (Qt events of a top-level widget become queued messages).
void input_key(Wnd* top, bool press, int qt_key, unsigned qt_mods, bool autorepeat, const std::u16string& text);
void input_mouse(Wnd* top, int kind, POINT screen, unsigned qt_buttons_after, unsigned qt_button, unsigned qt_mods,
                 int wheel);
void input_leave(Wnd* top);
void keys_set_async(int vk, bool down);
void mouse_set_pos(POINT p);
int vk_from_qt(int qt_key);

// Activation and focus helpers.
void activate_top(Wnd* top, int how);
void mdi_child_gone(Wnd* client, HWND child);
RECT mdi_icon_slot(Wnd* client, HWND child);
LRESULT mdi_client_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void move_size_loop(Wnd* w, UINT cmd);

// Composition of a top-level window and its children (with the caret).
// with_caret: 0 none, 1 as the blink shows it, 2 whenever it is shown.
QImage compose(Wnd* w, int with_caret);
QImage shown_image(Wnd* w, bool steady_caret);
// The screen overlay of GetDC(nullptr): XOR-combined with what the windows show.
QImage& screen_overlay();
void screen_overlay_changed();
QRect screen_rect();

// Device contexts and objects (plat_gdi.cpp).
HDC dc_for_window(Wnd* w, bool whole_window, const QRegion* paint_clip);
void dc_release(HDC hdc);
void dc_free_own(Wnd* w);
bool gdi_fill_rect_on(Wnd* w, const RECT& window_rc, COLORREF color);

// Fonts (plat_font.cpp): draws UTF-16 text at a baseline position with the
// given font handle onto an image, returns the advance.
struct TextRun;

// Qt application.
bool ensure_app();

}  // namespace platgui

namespace platgui {

// Fonts (plat_font.cpp). A realised font is a pinned font file at a size.
struct RealFont;
RealFont* font_realize(const LOGFONTW& lf);
void font_metrics(const RealFont* f, TEXTMETRICW* tm);
int font_char_width(RealFont* f, char32_t ch);
std::u16string font_face_name(const RealFont* f);
bool font_antialiased(const RealFont* f);
// Draws glyphs with their baseline at `y`, the first one at `x`, each next one
// `adv[i]` pixels further; clip is in image coordinates.
void font_draw(RealFont* f, QImage& img, const QRegion& clip, int x, int y, const char16_t* s, int n,
               const int* adv, QRgb color);
int font_enum(const std::u16string& face, FONTENUMPROCW proc, LPARAM param);

}  // namespace platgui
