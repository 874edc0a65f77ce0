// Windows, the message queue, input conversion, timers, painting order and
// the move and size loop.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plat_gdi.h"
#include "plat_guitest.h"
#include "plat_win.h"

namespace {

struct Logged {
    HWND h;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

std::vector<Logged> g_log;

void spy(HWND h, UINT msg, WPARAM wp, LPARAM lp, void*) { g_log.push_back({h, msg, wp, lp}); }

struct SpyScope {
    SpyScope() {
        g_log.clear();
        plat_test_set_spy(spy, nullptr);
    }
    ~SpyScope() { plat_test_set_spy(nullptr, nullptr); }
};

std::vector<Logged> only(std::initializer_list<UINT> msgs) {
    std::vector<Logged> out;
    for (auto& l : g_log)
        for (UINT m : msgs)
            if (l.msg == m) out.push_back(l);
    return out;
}

LRESULT plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); }

ATOM register_class(const char16_t* name, WNDPROC proc, UINT style = 0) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = name;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    WNDCLASSEXW existing;
    if (GetClassInfoExW(nullptr, name, &existing)) return 1;
    return RegisterClassExW(&wc);
}

class WndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat_gui_init());
        register_class(u"TestPlain", plain_proc, CS_DBLCLKS);
    }
    void TearDown() override {
        for (HWND h : made_)
            if (IsWindow(h)) DestroyWindow(h);
        plat_test_pump();
    }
    HWND top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 10, int y = 10, int w = 300, int h = 200) {
        HWND hw = CreateWindowExW(0, u"TestPlain", u"top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(hw);
        return hw;
    }
    std::vector<HWND> made_;
};

// ---------------------------------------------------------------------------

LRESULT create_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        SetWindowLongPtrW(h, 8, 0x1234);
    }
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, CreationPassesParamsAndKeepsWindowData) {
    register_class(u"TestCreate", create_proc);
    int marker = 0;
    SpyScope s;
    HWND h = CreateWindowExW(0, u"TestCreate", u"title", WS_OVERLAPPEDWINDOW, 5, 6, 200, 100, nullptr, nullptr,
                             nullptr, &marker);
    made_.push_back(h);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
    EXPECT_EQ(GetWindowLongPtrW(h, 8), 0x1234);
    EXPECT_EQ(GetWindowLongPtrW(h, 200), 0);  // outside the extra bytes
    auto seq = only({WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE});
    ASSERT_GE(seq.size(), 5u);
    EXPECT_EQ(seq[0].msg, WM_GETMINMAXINFO);
    EXPECT_EQ(seq[1].msg, WM_NCCREATE);
    std::vector<UINT> order;
    for (auto& l : seq) order.push_back(l.msg);
    auto pos = [&](UINT m) { return std::find(order.begin(), order.end(), m) - order.begin(); };
    EXPECT_LT(pos(WM_NCCREATE), pos(WM_CREATE));
    EXPECT_LT(pos(WM_CREATE), pos(WM_SIZE));
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    EXPECT_EQ(wr.left, 5);
    EXPECT_EQ(wr.right - wr.left, 200);
    // Caption 19 + frames 4: the client area is what the metrics say.
    EXPECT_EQ(cr.right, 200 - 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(cr.bottom, 100 - 2 * GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYCAPTION));
    RECT adj{0, 0, cr.right, cr.bottom};
    AdjustWindowRectEx(&adj, WS_OVERLAPPEDWINDOW, FALSE, 0);
    EXPECT_EQ(adj.right - adj.left, 200);
    EXPECT_EQ(adj.bottom - adj.top, 100);
    wchar_t dummy = 0;
    (void)dummy;
    WCHAR buf[16];
    EXPECT_EQ(GetWindowTextW(h, buf, 16), 5);
    EXPECT_EQ(std::u16string(buf), u"title");
}

LRESULT refuse_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) return -1;
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, CreateRefusedOrBadArgumentsGivesNull) {
    register_class(u"TestRefuse", refuse_proc);
    SpyScope s;
    HWND h = CreateWindowExW(0, u"TestRefuse", u"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(only({WM_DESTROY}).empty());
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowExW(0, u"TestPlain", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    HWND stale = top();
    DestroyWindow(stale);
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(SendMessageW(stale, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(stale, WM_USER, 0, 0));
}

TEST_F(WndTest, DestroyOrderParentsThenChildrenThenNcDestroyInside) {
    HWND p = top();
    HWND c = CreateWindowExW(0, u"TestPlain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p, nullptr, nullptr, nullptr);
    SpyScope s;
    DestroyWindow(p);
    auto seq = only({WM_DESTROY, WM_NCDESTROY});
    ASSERT_EQ(seq.size(), 4u);
    EXPECT_TRUE(seq[0].h == p && seq[0].msg == WM_DESTROY);
    EXPECT_TRUE(seq[1].h == c && seq[1].msg == WM_DESTROY);
    EXPECT_TRUE(seq[2].h == c && seq[2].msg == WM_NCDESTROY);
    EXPECT_TRUE(seq[3].h == p && seq[3].msg == WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(c));
}

// ---------------------------------------------------------------------------
// Keyboard

WNDPROC g_old_proc = nullptr;
struct KeySeen {
    UINT msg;
    WPARAM vk;
    bool shift, ctrl, alt;
};
std::vector<KeySeen> g_keys;

LRESULT sub_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_SYSCHAR || m == WM_KEYUP)
        g_keys.push_back({m, wp, (GetKeyState(VK_SHIFT) & 0x8000) != 0, (GetKeyState(VK_CONTROL) & 0x8000) != 0,
                          (GetKeyState(VK_MENU) & 0x8000) != 0});
    return CallWindowProcW(g_old_proc, h, m, wp, lp);
}

TEST_F(WndTest, KeysReachSubclassedChildWithKeyStateOfTheirMessage) {
    HWND p = top();
    HWND c = CreateWindowExW(0, u"TestPlain", u"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p, nullptr, nullptr, nullptr);
    g_old_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub_proc)));
    ASSERT_EQ(g_old_proc, plain_proc);
    SetFocus(c);
    ASSERT_EQ(GetFocus(), c);
    g_keys.clear();
    ASSERT_TRUE(plat_test_keys(c, "Ctrl+Shift+S"));
    // Nothing is seen before the queue is pumped: input is queued.
    EXPECT_TRUE(g_keys.empty());
    plat_test_pump();
    auto it = std::find_if(g_keys.begin(), g_keys.end(), [](const KeySeen& k) { return k.msg == WM_KEYDOWN && k.vk == 'S'; });
    ASSERT_NE(it, g_keys.end());
    EXPECT_TRUE(it->shift);
    EXPECT_TRUE(it->ctrl);
    EXPECT_FALSE(it->alt);
    for (auto& k : g_keys) EXPECT_NE(k.msg, WM_CHAR) << "no characters while Ctrl is down";
    // After the releases the state is up again.
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

    g_keys.clear();
    plat_test_keys(c, "F10");
    plat_test_pump();
    ASSERT_FALSE(g_keys.empty());
    EXPECT_EQ(g_keys[0].msg, WM_SYSKEYDOWN);
    EXPECT_EQ(g_keys[0].vk, static_cast<WPARAM>(VK_F10));

    g_keys.clear();
    plat_test_keys(c, "Alt+F");
    plat_test_pump();
    auto alt_f = std::find_if(g_keys.begin(), g_keys.end(), [](const KeySeen& k) { return k.vk == 'F'; });
    ASSERT_NE(alt_f, g_keys.end());
    EXPECT_EQ(alt_f->msg, WM_SYSKEYDOWN);
    EXPECT_TRUE(alt_f->alt);
    EXPECT_TRUE(std::any_of(g_keys.begin(), g_keys.end(), [](const KeySeen& k) { return k.msg == WM_SYSCHAR && k.vk == 'f'; }));

    g_keys.clear();
    plat_test_keys(c, "Shift+A");
    plat_test_pump();
    auto ch = std::find_if(g_keys.begin(), g_keys.end(), [](const KeySeen& k) { return k.msg == WM_CHAR; });
    ASSERT_NE(ch, g_keys.end());
    EXPECT_EQ(ch->vk, static_cast<WPARAM>('A'));

    // A key of another layout comes with its text.
    g_keys.clear();
    plat_test_keys(c, "\xc3\x84");  // the A-umlaut key
    plat_test_pump();
    ASSERT_FALSE(g_keys.empty());
    EXPECT_EQ(g_keys[0].vk, static_cast<WPARAM>(VK_PACKET));
    ch = std::find_if(g_keys.begin(), g_keys.end(), [](const KeySeen& k) { return k.msg == WM_CHAR; });
    ASSERT_NE(ch, g_keys.end());
    EXPECT_EQ(ch->vk, static_cast<WPARAM>(0xE4));
    SetWindowLongPtrW(c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old_proc));
}

// ---------------------------------------------------------------------------
// Queue priorities

std::atomic<int> g_paints{0};
std::atomic<int> g_timers{0};
LRESULT paint_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        ++g_paints;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_TIMER) {
        ++g_timers;
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, PeekLoopThatDropsInputStillGetsPaintAndTimer) {
    register_class(u"TestPaint", paint_proc);
    HWND h = CreateWindowExW(0, u"TestPaint", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
    made_.push_back(h);
    plat_test_pump();
    g_paints = 0;
    g_timers = 0;
    SetTimer(h, 7, 20, nullptr);
    InvalidateRect(h, nullptr, TRUE);
    plat_test_keys(h, "a");
    PostMessageW(h, WM_USER + 1, 0, 0);
    int posted = 0, input = 0;
    std::vector<UINT> order;
    for (int spin = 0; spin < 400 && (g_timers == 0 || g_paints == 0); ++spin) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            order.push_back(m.message);
            if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)) {
                ++input;
                continue;  // input is dropped
            }
            if (m.message == WM_USER + 1) ++posted;
            DispatchMessageW(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    KillTimer(h, 7);
    EXPECT_EQ(posted, 1);
    EXPECT_GE(input, 1);
    EXPECT_GE(g_paints.load(), 1);
    EXPECT_GE(g_timers.load(), 1);
    // Posted before input, input before paint, paint before timer.
    auto first = [&](UINT m) { return std::find(order.begin(), order.end(), m) - order.begin(); };
    EXPECT_LT(first(WM_USER + 1), first(WM_KEYDOWN));
    EXPECT_LT(first(WM_KEYDOWN), first(WM_PAINT));
    EXPECT_LT(first(WM_PAINT), first(WM_TIMER));
}

std::atomic<int> g_tp_calls{0};
void CALLBACK_tp(HWND, UINT, UINT_PTR, DWORD) { ++g_tp_calls; }

TEST_F(WndTest, ThreadTimerWithProcAndWorkerPost) {
    g_tp_calls = 0;
    UINT_PTR id = SetTimer(nullptr, 0, 10, CALLBACK_tp);
    ASSERT_NE(id, 0u);
    HWND h = top();
    std::thread worker([h] { PostMessageW(h, WM_APP + 3, 42, 0); });
    worker.join();
    bool got_app = false;
    for (int i = 0; i < 200 && (g_tp_calls == 0 || !got_app); ++i) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_APP + 3 && m.wParam == 42) got_app = true;
            DispatchMessageW(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(KillTimer(nullptr, id));
    EXPECT_FALSE(KillTimer(nullptr, id));
    EXPECT_GE(g_tp_calls.load(), 1);
    EXPECT_TRUE(got_app);
}

LRESULT answer_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 9) return static_cast<LRESULT>(wp * 2);
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, SendFromWorkerRunsOnTheWindowsThread) {
    register_class(u"TestAnswer", answer_proc);
    HWND h = CreateWindowExW(0, u"TestAnswer", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(h);
    std::atomic<LRESULT> got{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        got = SendMessageW(h, WM_USER + 9, 21, 0);
        done = true;
    });
    for (int i = 0; i < 2000 && !done; ++i) {
        plat_test_pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_EQ(got.load(), 42);
}

TEST_F(WndTest, GetMessageSleepsUntilAWorkerPostsOrATimerIsDue) {
    HWND h = top(WS_POPUP, 0, 0, 10, 10);
    plat_test_pump();
    std::thread worker([h] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        PostMessageW(h, WM_APP + 5, 7, 0);
    });
    MSG m{};
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    worker.join();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 5));
    EXPECT_EQ(m.wParam, 7u);
    SetTimer(h, 3, 30, nullptr);
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 3u);
    KillTimer(h, 3);
}

TEST_F(WndTest, QuitEndsGetMessage) {
    PostQuitMessage(3);
    MSG m;
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

// ---------------------------------------------------------------------------
// Sizing

RECT g_sizing_in{};
WPARAM g_sizing_edge = 0;
int g_sizing_count = 0;
bool g_enter = false, g_exit = false;
LRESULT sizing_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SIZING) {
        auto* r = reinterpret_cast<RECT*>(lp);
        g_sizing_in = *r;
        g_sizing_edge = wp;
        ++g_sizing_count;
        // Widths snap to multiples of 50.
        r->right = r->left + ((r->right - r->left) / 50) * 50;
        return TRUE;
    }
    if (m == WM_ENTERSIZEMOVE) g_enter = true;
    if (m == WM_EXITSIZEMOVE) g_exit = true;
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, BorderDragSendsSizingAndHonoursRewrittenRect) {
    register_class(u"TestSizing", sizing_proc);
    HWND h = CreateWindowExW(0, u"TestSizing", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    made_.push_back(h);
    plat_test_pump();
    RECT wr;
    GetWindowRect(h, &wr);
    int bx = wr.right - 2, by = (wr.top + wr.bottom) / 2;
    EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(bx, by)), HTRIGHT);
    g_sizing_count = 0;
    g_enter = g_exit = false;
    plat_test_mouse(PLAT_MOUSE_DOWN, bx, by, 1, 0);
    plat_test_mouse(PLAT_MOUSE_MOVE, bx + 37, by + 5, 1, 0);
    plat_test_mouse(PLAT_MOUSE_UP, bx + 37, by + 5, 1, 0);
    plat_test_pump();
    EXPECT_TRUE(g_enter);
    EXPECT_TRUE(g_exit);
    ASSERT_GE(g_sizing_count, 1);
    EXPECT_EQ(g_sizing_edge, static_cast<WPARAM>(WMSZ_RIGHT));
    EXPECT_EQ(g_sizing_in.right - g_sizing_in.left, 337);
    EXPECT_EQ(g_sizing_in.bottom - g_sizing_in.top, 200);  // only the right edge moves
    RECT after;
    GetWindowRect(h, &after);
    EXPECT_EQ(after.right - after.left, 300);  // 337 rewritten to 300
    EXPECT_EQ(after.left, wr.left);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WndTest, CaptionDragMovesAndEscapeCancels) {
    HWND h = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200);
    plat_test_pump();
    RECT wr;
    GetWindowRect(h, &wr);
    int cx = wr.left + 60, cy = wr.top + 12;
    ASSERT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(cx, cy)), HTCAPTION);
    plat_test_mouse(PLAT_MOUSE_DOWN, cx, cy, 1, 0);
    plat_test_mouse(PLAT_MOUSE_MOVE, cx + 15, cy + 25, 1, 0);
    plat_test_mouse(PLAT_MOUSE_UP, cx + 15, cy + 25, 1, 0);
    plat_test_pump();
    RECT moved;
    GetWindowRect(h, &moved);
    EXPECT_EQ(moved.left, wr.left + 15);
    EXPECT_EQ(moved.top, wr.top + 25);
    EXPECT_EQ(moved.right - moved.left, 300);

    plat_test_mouse(PLAT_MOUSE_DOWN, cx + 15, cy + 25, 1, 0);
    plat_test_mouse(PLAT_MOUSE_MOVE, cx + 115, cy + 25, 1, 0);
    plat_test_keys(h, "Esc");
    plat_test_mouse(PLAT_MOUSE_UP, cx + 115, cy + 25, 1, 0);
    plat_test_pump();
    RECT back;
    GetWindowRect(h, &back);
    EXPECT_EQ(back.left, moved.left);
}

// ---------------------------------------------------------------------------
// Mouse

std::vector<UINT> g_mouse_msgs;
LRESULT mouse_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE || m == WM_MOUSEHOVER) g_mouse_msgs.push_back(m);
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, DoubleClicksOnlyForDblClkClasses) {
    register_class(u"TestNoDbl", mouse_proc, 0);
    register_class(u"TestDbl", mouse_proc, CS_DBLCLKS);
    for (const char16_t* cls : {u"TestNoDbl", u"TestDbl"}) {
        HWND h = CreateWindowExW(0, cls, u"", WS_POPUP | WS_VISIBLE, 100, 100, 80, 80, nullptr, nullptr, nullptr, nullptr);
        made_.push_back(h);
        plat_test_pump();
        g_mouse_msgs.clear();
        plat_test_mouse(PLAT_MOUSE_DOWN, 120, 120, 1, 0);
        plat_test_mouse(PLAT_MOUSE_UP, 120, 120, 1, 0);
        plat_test_advance_input_time(50);
        plat_test_mouse(PLAT_MOUSE_DBLCLK, 120, 120, 1, 0);
        plat_test_mouse(PLAT_MOUSE_UP, 120, 120, 1, 0);
        plat_test_advance_input_time(1000);
        plat_test_pump();
        bool dbl = std::count(g_mouse_msgs.begin(), g_mouse_msgs.end(), WM_LBUTTONDBLCLK) == 1;
        EXPECT_EQ(dbl, std::u16string(cls) == u"TestDbl");
        EXPECT_EQ(std::count(g_mouse_msgs.begin(), g_mouse_msgs.end(), WM_LBUTTONDOWN), dbl ? 1 : 2);
        DestroyWindow(h);
    }
}

TEST_F(WndTest, CaptureRoutesMouseAndTrackMouseEventReportsLeave) {
    register_class(u"TestMouse", mouse_proc, 0);
    HWND a = CreateWindowExW(0, u"TestMouse", u"", WS_POPUP | WS_VISIBLE, 300, 300, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExW(0, u"TestMouse", u"", WS_POPUP | WS_VISIBLE, 400, 300, 50, 50, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(a);
    made_.push_back(b);
    plat_test_pump();
    plat_test_mouse(PLAT_MOUSE_MOVE, 310, 310, 0, 0);
    plat_test_pump();
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, a, 0};
    EXPECT_TRUE(TrackMouseEvent(&tme));
    g_mouse_msgs.clear();
    plat_test_mouse(PLAT_MOUSE_MOVE, 410, 310, 0, 0);
    plat_test_pump();
    EXPECT_NE(std::find(g_mouse_msgs.begin(), g_mouse_msgs.end(), WM_MOUSELEAVE), g_mouse_msgs.end());

    SetCapture(a);
    MSG m{};
    plat_test_mouse(PLAT_MOUSE_MOVE, 420, 320, 0, 0);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 120);  // client coordinates of the capturing window
    ReleaseCapture();
    plat_test_pump();
}

TEST_F(WndTest, HoverComesAfterTheMouseRests) {
    register_class(u"TestMouse", mouse_proc, 0);
    HWND a = CreateWindowExW(0, u"TestMouse", u"", WS_POPUP | WS_VISIBLE, 500, 100, 50, 50, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(a);
    plat_test_mouse(PLAT_MOUSE_MOVE, 510, 110, 0, 0);
    plat_test_pump();
    TRACKMOUSEEVENT tme{sizeof(tme), TME_HOVER, a, 30};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    g_mouse_msgs.clear();
    plat_test_pump();
    EXPECT_TRUE(g_mouse_msgs.empty());
    plat_test_pump_for(120);
    EXPECT_EQ(std::count(g_mouse_msgs.begin(), g_mouse_msgs.end(), WM_MOUSEHOVER), 1);
}

std::vector<Logged> g_ctx;
LRESULT ctx_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CONTEXTMENU || m == WM_HELP || m == WM_LBUTTONDOWN) {
        g_ctx.push_back({h, m, wp, lp});
        if (m != WM_LBUTTONDOWN) return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, RightClickAsksForContextMenuAndDisabledChildPassesClicks) {
    register_class(u"TestCtx", ctx_proc);
    HWND p = CreateWindowExW(0, u"TestCtx", u"", WS_POPUP | WS_VISIBLE, 600, 300, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND c = CreateWindowExW(0, u"TestCtx", u"", WS_CHILD | WS_VISIBLE, 10, 10, 30, 30, p, nullptr, nullptr, nullptr);
    made_.push_back(p);
    plat_test_pump();
    g_ctx.clear();
    plat_test_mouse(PLAT_MOUSE_DOWN, 620, 320, 2, 0);
    plat_test_mouse(PLAT_MOUSE_UP, 620, 320, 2, 0);
    plat_test_pump();
    ASSERT_EQ(g_ctx.size(), 1u);
    EXPECT_EQ(g_ctx[0].h, c);
    EXPECT_EQ(g_ctx[0].msg, static_cast<UINT>(WM_CONTEXTMENU));
    EXPECT_EQ(GET_X_LPARAM(g_ctx[0].lp), 620);  // screen coordinates
    EnableWindow(c, FALSE);
    g_ctx.clear();
    plat_test_mouse(PLAT_MOUSE_DOWN, 620, 320, 1, 0);
    plat_test_mouse(PLAT_MOUSE_UP, 620, 320, 1, 0);
    plat_test_pump();
    ASSERT_EQ(g_ctx.size(), 1u);
    EXPECT_EQ(g_ctx[0].h, p);
    EXPECT_EQ(GET_X_LPARAM(g_ctx[0].lp), 20);  // parent's client coordinates
    EnableWindow(c, TRUE);
    SetFocus(c);
    g_ctx.clear();
    plat_test_keys(c, "F1");
    plat_test_pump();
    ASSERT_EQ(g_ctx.size(), 1u);
    EXPECT_EQ(g_ctx[0].msg, static_cast<UINT>(WM_HELP));
}

TEST_F(WndTest, ChildWithSizingFrameIsSizedInParentCoordinates) {
    register_class(u"TestSizing", sizing_proc);
    HWND p = top(WS_POPUP | WS_VISIBLE, 100, 400, 400, 200);
    HWND c = CreateWindowExW(0, u"TestSizing", u"", WS_CHILD | WS_THICKFRAME | WS_VISIBLE, 50, 20, 200, 100, p,
                             nullptr, nullptr, nullptr);
    plat_test_pump();
    RECT wr;
    GetWindowRect(c, &wr);
    EXPECT_EQ(wr.left, 150);
    int bx = wr.left + 1, by = (wr.top + wr.bottom) / 2;
    ASSERT_EQ(SendMessageW(c, WM_NCHITTEST, 0, MAKELPARAM(bx, by)), HTLEFT);
    g_sizing_count = 0;
    plat_test_mouse(PLAT_MOUSE_DOWN, bx, by, 1, 0);
    plat_test_mouse(PLAT_MOUSE_MOVE, bx - 30, by, 1, 0);
    plat_test_mouse(PLAT_MOUSE_UP, bx - 30, by, 1, 0);
    plat_test_pump();
    ASSERT_GE(g_sizing_count, 1);
    EXPECT_EQ(g_sizing_edge, static_cast<WPARAM>(WMSZ_LEFT));
    EXPECT_EQ(g_sizing_in.left, 120);  // screen coordinates
    RECT after;
    GetWindowRect(c, &after);
    EXPECT_EQ(after.left, 120);
    EXPECT_EQ(after.right - after.left, 200);  // 230 rewritten to 200 by the procedure
    POINT origin{after.left, after.top};
    ScreenToClient(p, &origin);
    EXPECT_EQ(origin.x, 20);
}

std::vector<std::pair<int, int>> g_scrolls;
LRESULT scroll_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_VSCROLL) g_scrolls.push_back({LOWORD(wp), static_cast<SHORT>(HIWORD(wp))});
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(WndTest, ScrollBarShowsWhenNeededAndSendsScrollCodes) {
    register_class(u"TestScroll", scroll_proc);
    HWND h = CreateWindowExW(0, u"TestScroll", u"", WS_POPUP | WS_BORDER | WS_VISIBLE, 100, 500, 200, 119, nullptr,
                             nullptr, nullptr, nullptr);
    made_.push_back(h);
    RECT c0;
    GetClientRect(h, &c0);
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
    // The position is kept inside the range less the page.
    EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), 90);
    EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
    RECT c1;
    GetClientRect(h, &c1);
    EXPECT_EQ(c1.right, c0.right - GetSystemMetrics(SM_CXVSCROLL));
    SetScrollPos(h, SB_VERT, 0, TRUE);
    plat_test_pump();
    RECT wr;
    GetWindowRect(h, &wr);
    int x = wr.right - 1 - 8;  // inside the bar, left of the border
    g_scrolls.clear();
    plat_test_mouse(PLAT_MOUSE_DOWN, x, wr.bottom - 1 - 5, 1, 0);  // the down arrow
    plat_test_mouse(PLAT_MOUSE_UP, x, wr.bottom - 1 - 5, 1, 0);
    plat_test_pump();
    ASSERT_EQ(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[0].first, SB_LINEDOWN);
    EXPECT_EQ(g_scrolls[1].first, SB_ENDSCROLL);
    // Drag the thumb from the top of the track to the bottom.
    g_scrolls.clear();
    int thumb_y = wr.top + 1 + 17 + 3;
    plat_test_mouse(PLAT_MOUSE_DOWN, x, thumb_y, 1, 0);
    plat_test_mouse(PLAT_MOUSE_MOVE, x, wr.bottom + 100, 1, 0);
    plat_test_mouse(PLAT_MOUSE_UP, x, wr.bottom + 100, 1, 0);
    plat_test_pump();
    ASSERT_GE(g_scrolls.size(), 3u);
    EXPECT_EQ(g_scrolls[0].first, SB_THUMBTRACK);
    EXPECT_EQ(g_scrolls[0].second, 90);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].first, SB_THUMBPOSITION);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].second, 90);
    EXPECT_EQ(g_scrolls.back().first, SB_ENDSCROLL);
    // Nothing to scroll: the bar goes.
    si = SCROLLINFO{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 5, 10, 0, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(WndTest, FocusAndActivationMessages) {
    HWND a = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND b = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 0, 100, 100);
    SetActiveWindow(a);
    SpyScope s;
    SetActiveWindow(b);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    auto seq = only({WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS, WM_SETFOCUS});
    ASSERT_GE(seq.size(), 5u);
    EXPECT_TRUE(seq[0].h == a && seq[0].msg == WM_NCACTIVATE && seq[0].wp == FALSE);
    EXPECT_TRUE(seq[1].h == a && seq[1].msg == WM_ACTIVATE && LOWORD(seq[1].wp) == WA_INACTIVE);
    EXPECT_TRUE(seq[2].h == b && seq[2].msg == WM_NCACTIVATE && seq[2].wp == TRUE);
    EXPECT_TRUE(seq[3].h == b && seq[3].msg == WM_ACTIVATE && LOWORD(seq[3].wp) == WA_ACTIVE);
    EXPECT_EQ(seq.back().msg, WM_SETFOCUS);
    EXPECT_EQ(seq.back().h, b);
}

TEST_F(WndTest, CaretHideCountIsCumulativeAndTheOverlayShows) {
    HWND h = top(WS_POPUP | WS_VISIBLE, 700, 500, 40, 30);
    plat_test_pump();
    ASSERT_TRUE(CreateCaret(h, nullptr, 2, 10));
    SetCaretPos(5, 5);
    auto caret_drawn = [&] { return (plat_test_grab_shown(h).at(5, 6) & 0xFFFFFF) == 0; };  // white inverted
    EXPECT_FALSE(caret_drawn()) << "a new caret is hidden";
    ShowCaret(h);
    EXPECT_TRUE(caret_drawn());
    HideCaret(h);
    HideCaret(h);
    ShowCaret(h);
    EXPECT_FALSE(caret_drawn()) << "two hides need two shows";
    ShowCaret(h);
    EXPECT_TRUE(caret_drawn());
    EXPECT_EQ(plat_test_grab(h).at(5, 6) & 0xFFFFFF, 0xFFFFFFu) << "the caret is not on the surface";
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 5);
    DestroyCaret();
    EXPECT_FALSE(ShowCaret(h));
    // The screen overlay is XOR-ed over what windows show, and undone by drawing again.
    HDC screen = GetDC(nullptr);
    HGDIOBJ ob = SelectObject(screen, GetStockObject(WHITE_BRUSH));
    PatBlt(screen, 710, 510, 4, 4, PATINVERT);
    EXPECT_EQ(plat_test_grab_shown(h).at(11, 11) & 0xFFFFFF, 0u);
    EXPECT_EQ(plat_test_grab_shown(h).at(20, 20) & 0xFFFFFF, 0xFFFFFFu);
    PatBlt(screen, 710, 510, 4, 4, PATINVERT);
    EXPECT_EQ(plat_test_grab_shown(h).at(11, 11) & 0xFFFFFF, 0xFFFFFFu);
    SelectObject(screen, ob);
    ReleaseDC(nullptr, screen);
}

TEST_F(WndTest, OwnDcKeepsItsStateAcrossGetDc) {
    register_class(u"TestOwnDc", plain_proc, CS_OWNDC);
    HWND h = CreateWindowExW(0, u"TestOwnDc", u"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(h);
    HDC a = GetDC(h);
    SetTextColor(a, RGB(1, 2, 3));
    ReleaseDC(h, a);
    HDC b = GetDC(h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetTextColor(b), RGB(1, 2, 3));
    ReleaseDC(h, b);
}

}  // namespace
