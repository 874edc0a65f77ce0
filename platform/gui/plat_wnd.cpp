// Windows, classes, the per-thread message queues, timers, focus and
// activation, default message processing and the move and size loop.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include "plat_gui_internal.h"

#if defined(__SANITIZE_ADDRESS__)
// The system font configuration keeps a few blocks for the whole run, which
// the leak checker would report at exit in every program with windows.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace platgui {

void caret_blink();
static bool g_blink_on = true;

// ---------------------------------------------------------------------------
// Qt application

bool ensure_app() {
    if (QCoreApplication::instance() != nullptr) return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char arg0[] = "vantrelc";
    static char* argv[] = {arg0, nullptr};
    // Kept for the whole run: widgets and fonts outlive every static.
    new QApplication(argc, argv);
    if (QScreen* scr = QGuiApplication::primaryScreen()) {
        QObject::connect(scr, &QScreen::geometryChanged, [](const QRect& g) {
            PostMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, MAKELPARAM(g.width(), g.height()));
        });
    }
    auto* blink = new QTimer;
    blink->setInterval(static_cast<int>(GetCaretBlinkTime()));
    QObject::connect(blink, &QTimer::timeout, [] { caret_blink(); });
    blink->start();
    return true;
}

// The offscreen platform (tests) has no window manager to raise or grab.
static bool offscreen() {
    static int v = -1;
    if (v < 0) v = QGuiApplication::platformName() == QLatin1String("offscreen") ? 1 : 0;
    return v == 1;
}

// ---------------------------------------------------------------------------
// Time

std::int64_t now_ms() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

static std::int64_t g_time_offset = 0;
DWORD msg_time() { return static_cast<DWORD>(now_ms() + g_time_offset + 1000); }

}  // namespace platgui

void plat_test_advance_input_time(unsigned ms) { platgui::g_time_offset += ms; }

namespace platgui {

// ---------------------------------------------------------------------------
// Window table and thread states

namespace {

struct Tables {
    std::mutex mu;
    std::unordered_map<std::uintptr_t, std::unique_ptr<Wnd>> wnds;
    std::vector<std::unique_ptr<Wnd>> graveyard;  // destroyed records (a caller may still hold one)
    std::uintptr_t next_handle = 0x10000;
    std::map<DWORD, std::unique_ptr<ThreadState>> threads;
    std::vector<std::unique_ptr<WndClass>> classes;
    ATOM next_atom = 0xC000;
    std::vector<HWND> tops;  // top-level windows, z-order topmost first
    PlatMsgSpy spy = nullptr;
    void* spy_ctx = nullptr;
    HWND locked = nullptr;
};

Tables& T() {
    static Tables* t = new Tables;
    return *t;
}

DWORD current_tid() { return static_cast<DWORD>(syscall(SYS_gettid)); }

std::uintptr_t key_of(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

}  // namespace

Wnd* wnd_get(HWND h) {
    if (h == nullptr) return nullptr;
    auto& t = T();
    std::lock_guard<std::mutex> lk(t.mu);
    auto it = t.wnds.find(key_of(h));
    return it == t.wnds.end() ? nullptr : it->second.get();
}

ThreadState* ts_current() {
    thread_local ThreadState* mine = nullptr;
    if (mine) return mine;
    auto& t = T();
    std::lock_guard<std::mutex> lk(t.mu);
    DWORD tid = current_tid();
    auto& slot = t.threads[tid];
    if (!slot) {
        slot = std::make_unique<ThreadState>();
        slot->tid = tid;
        slot->is_gui_thread = (tid == static_cast<DWORD>(getpid()));
    }
    mine = slot.get();
    return mine;
}

ThreadState* ts_for(DWORD tid) {
    auto& t = T();
    std::lock_guard<std::mutex> lk(t.mu);
    auto it = t.threads.find(tid);
    return it == t.threads.end() ? nullptr : it->second.get();
}

bool wnd_is_top(const Wnd* w) { return (w->style & WS_CHILD) == 0 || w->parent == nullptr; }

Wnd* wnd_top_of(Wnd* w) {
    while (w && !wnd_is_top(w)) w = wnd_get(w->parent);
    return w;
}

POINT wnd_screen_origin(const Wnd* w) {
    POINT p{w->rc.left, w->rc.top};
    if (!wnd_is_top(w)) {
        if (Wnd* p2 = wnd_get(w->parent)) {
            POINT o = wnd_client_screen_origin(p2);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

POINT wnd_client_screen_origin(const Wnd* w) {
    POINT p = wnd_screen_origin(w);
    return POINT{p.x + w->client.left, p.y + w->client.top};
}

bool wnd_really_visible(const Wnd* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (wnd_is_top(w)) return true;
        w = wnd_get(w->parent);
    }
    return false;
}

QRect screen_rect() {
    if (ensure_app()) {
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry();
    }
    return QRect(0, 0, 1024, 768);
}

// ---------------------------------------------------------------------------
// The Qt window of a top-level window

// What the Qt window shows: the composed surfaces, the caret and the screen
// overlay XOR-ed over them.
QImage shown_image(Wnd* w, bool steady_caret) {
    QImage img = compose(w, steady_caret ? 2 : 1);
    QImage& ov = screen_overlay();
    if (!ov.isNull()) {
        POINT o = wnd_screen_origin(w);
        QRect s = screen_rect();
        for (int y = 0; y < img.height(); ++y) {
            int sy = y + o.y - s.top();
            if (sy < 0 || sy >= ov.height()) continue;
            auto* d = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
            auto* src = reinterpret_cast<const std::uint32_t*>(ov.constScanLine(sy));
            for (int x = 0; x < img.width(); ++x) {
                int sx = x + o.x - s.left();
                if (sx >= 0 && sx < ov.width()) d[x] ^= (src[sx] & 0xFFFFFFu);
            }
        }
    }
    return img;
}

void PlatWidget::paintEvent(QPaintEvent*) {
    Wnd* w = wnd_get(h_);
    if (!w) return;
    QImage img = shown_image(w, false);
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void wnd_surface_changed(Wnd* w) {
    Wnd* top = wnd_top_of(w);
    if (top && top->widget) top->widget->update();
}

// ---------------------------------------------------------------------------
// Spy and the call of a window procedure

LRESULT wnd_call(Wnd* w, UINT msg, WPARAM wp, LPARAM lp) {
    auto& t = T();
    if (t.spy) t.spy(w->h, msg, wp, lp, t.spy_ctx);
    WNDPROC proc = w->proc;
    if (!proc) return DefWindowProcW(w->h, msg, wp, lp);
    return proc(w->h, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Non-client metrics

RECT nc_insets(DWORD style, DWORD exstyle, bool has_menu, bool is_child) {
    RECT r{0, 0, 0, 0};
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exstyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    r.left = r.right = r.top = r.bottom = frame;
    if ((style & WS_CAPTION) == WS_CAPTION) r.top += (exstyle & WS_EX_TOOLWINDOW) ? 15 : 19;
    if (has_menu && !is_child) r.top += 19;
    int edge = 0;
    if (exstyle & WS_EX_CLIENTEDGE) edge += 2;
    if (exstyle & WS_EX_STATICEDGE) edge += 1;
    r.left += edge;
    r.right += edge;
    r.top += edge;
    r.bottom += edge;
    if (style & WS_VSCROLL) r.right += 17;
    if (style & WS_HSCROLL) r.bottom += 17;
    return r;
}

static void recalc_client(Wnd* w) {
    int wdt = w->rc.right - w->rc.left, hgt = w->rc.bottom - w->rc.top;
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = RECT{0, 0, wdt, hgt};
    if (w->created) {
        wnd_call(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&p.rgrc[0]));
    } else {
        RECT in = nc_insets(w->style, w->exstyle, w->menu != nullptr, !wnd_is_top(w));
        p.rgrc[0] = RECT{in.left, in.top, wdt - in.right, hgt - in.bottom};
    }
    RECT c = p.rgrc[0];
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    w->client = c;
}

static void resize_surface(Wnd* w) {
    int wdt = std::max(0, static_cast<int>(w->rc.right - w->rc.left));
    int hgt = std::max(0, static_cast<int>(w->rc.bottom - w->rc.top));
    if (w->surface.width() == wdt && w->surface.height() == hgt) return;
    QImage n(std::max(wdt, 1), std::max(hgt, 1), QImage::Format_RGB32);
    n.fill(0xFFFFFFFFu);
    if (!w->surface.isNull()) {
        QPainter p(&n);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, w->surface);
    }
    w->surface = n;
}

// ---------------------------------------------------------------------------
// Classes

static WndClass* find_class(LPCWSTR name) {
    auto& t = T();
    for (auto& c : t.classes) {
        if (IS_INTRESOURCE(name)) {
            if (c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))) return c.get();
        } else {
            std::u16string n(name);
            if (c->name.size() == n.size() &&
                std::equal(n.begin(), n.end(), c->name.begin(), [](char16_t a, char16_t b) {
                    auto lo = [](char16_t ch) { return (ch >= 'A' && ch <= 'Z') ? char16_t(ch + 32) : ch; };
                    return lo(a) == lo(b);
                }))
                return c.get();
        }
    }
    return nullptr;
}

static void register_system_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto c = std::make_unique<WndClass>();
    c->name = u"MDICLIENT";
    c->atom = T().next_atom++;
    c->proc = mdi_client_proc;
    c->system = true;
    c->background = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_APPWORKSPACE + 1));
    T().classes.push_back(std::move(c));
}

}  // namespace platgui

using namespace platgui;

BOOL plat_gui_init() {
    if (!ensure_app()) return FALSE;
    register_system_classes();
    ts_current();
    return TRUE;
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    plat_gui_init();
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (!IS_INTRESOURCE(wc->lpszClassName) && find_class(wc->lpszClassName)) return 0;
    auto c = std::make_unique<WndClass>();
    c->name = IS_INTRESOURCE(wc->lpszClassName) ? std::u16string() : std::u16string(wc->lpszClassName);
    c->atom = T().next_atom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cls_extra = std::max(0, wc->cbClsExtra);
    c->wnd_extra = std::max(0, wc->cbWndExtra);
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName) {
        if (IS_INTRESOURCE(wc->lpszMenuName))
            c->menu_id = reinterpret_cast<ULONG_PTR>(wc->lpszMenuName);
        else
            c->menu_name = wc->lpszMenuName;
    }
    c->extra.assign(static_cast<std::size_t>(c->cls_extra), 0);
    ATOM a = c->atom;
    T().classes.push_back(std::move(c));
    return a;
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
    auto& t = T();
    WndClass* c = find_class(name);
    if (!c || c->system) return FALSE;
    {
        std::lock_guard<std::mutex> lk(t.mu);
        for (auto& [k, w] : t.wnds)
            if (w->cls == c) return FALSE;
    }
    for (auto it = t.classes.begin(); it != t.classes.end(); ++it)
        if (it->get() == c) {
            t.classes.erase(it);
            break;
        }
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR name, WNDCLASSEXW* out) {
    plat_gui_init();
    WndClass* c = find_class(name);
    if (!c || !out) return FALSE;
    std::memset(out, 0, sizeof(*out));
    out->cbSize = sizeof(*out);
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->cls_extra;
    out->cbWndExtra = c->wnd_extra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszClassName = c->name.c_str();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Creation and destruction

namespace platgui {

static void link_child(Wnd* parent, HWND child, bool at_bottom) {
    auto& v = parent->children;
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
    if (at_bottom)
        v.push_back(child);
    else
        v.insert(v.begin(), child);
}

static void unlink(Wnd* w) {
    if (!wnd_is_top(w)) {
        if (Wnd* p = wnd_get(w->parent)) {
            auto& v = p->children;
            v.erase(std::remove(v.begin(), v.end(), w->h), v.end());
        }
    } else {
        auto& v = T().tops;
        v.erase(std::remove(v.begin(), v.end(), w->h), v.end());
    }
}

static void sync_widget_geometry(Wnd* w) {
    if (!w->widget) return;
    w->widget->syncing = true;
    w->widget->setGeometry(w->rc.left, w->rc.top, std::max(1, static_cast<int>(w->rc.right - w->rc.left)),
                           std::max(1, static_cast<int>(w->rc.bottom - w->rc.top)));
    w->widget->syncing = false;
}

}  // namespace platgui

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    if (!plat_gui_init()) return nullptr;
    WndClass* cls = class_name ? find_class(class_name) : nullptr;
    if (!cls) return nullptr;
    Wnd* pw = nullptr;
    if (parent == HWND_MESSAGE) parent = nullptr;
    if (parent) {
        pw = wnd_get(parent);
        if (!pw) return nullptr;
    }
    if ((style & WS_CHILD) && !pw) return nullptr;
    ThreadState* ts = ts_current();

    auto holder = std::make_unique<Wnd>();
    Wnd* w = holder.get();
    {
        auto& t = T();
        std::lock_guard<std::mutex> lk(t.mu);
        w->h = reinterpret_cast<HWND>(t.next_handle);
        t.next_handle += 4;
        t.wnds[key_of(w->h)] = std::move(holder);
    }
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exstyle = ex_style;
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
        w->owner = pw ? wnd_top_of(pw)->h : nullptr;
        w->menu = menu;
        if ((style & WS_CAPTION) == WS_CAPTION) w->style |= WS_CLIPSIBLINGS;
    }
    w->tid = ts->tid;
    w->extra.assign(static_cast<std::size_t>(cls->wnd_extra), 0);
    if (window_name) w->text = window_name;

    QRect scr = screen_rect();
    if (x == CW_USEDEFAULT) {
        static int cascade = 0;
        if (style & WS_CHILD) {
            x = y = 0;
        } else {
            x = 26 * (cascade % 8);
            y = 26 * (cascade % 8);
            ++cascade;
        }
    }
    if (width == CW_USEDEFAULT) {
        width = (style & WS_CHILD) ? 0 : scr.width() * 3 / 4;
        height = (style & WS_CHILD) ? 0 : scr.height() * 3 / 4;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    if (style & WS_CHILD) {
        link_child(pw, w->h, false);
    } else {
        T().tops.insert(T().tops.begin(), w->h);
    }

    CREATESTRUCTW cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;

    if (!(style & WS_CHILD) && ((style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION)) {
        MINMAXINFO mmi{};
        mmi.ptMaxSize = POINT{scr.width(), scr.height()};
        mmi.ptMaxTrackSize = POINT{scr.width() + 8, scr.height() + 8};
        mmi.ptMinTrackSize = POINT{112, 27};
        wnd_call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!wnd_get(w->h)) return nullptr;
        cs.cx = std::clamp(cs.cx, static_cast<int>(mmi.ptMinTrackSize.x), static_cast<int>(mmi.ptMaxTrackSize.x));
        cs.cy = std::clamp(cs.cy, static_cast<int>(mmi.ptMinTrackSize.y), static_cast<int>(mmi.ptMaxTrackSize.y));
    }
    w->rc = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    w->normal_rc = w->rc;
    recalc_client(w);
    resize_surface(w);

    // Qt windows live on the application's thread; a top-level window made on
    // another thread keeps its surface and messages but shows nothing.
    if (wnd_is_top(w) && ensure_app() && QCoreApplication::instance()->thread() == QThread::currentThread()) {
        w->widget = new PlatWidget(w->h);
        sync_widget_geometry(w);
        QString title = QString::fromUtf16(w->text.data(), static_cast<qsizetype>(w->text.size()));
        w->widget->setWindowTitle(title);
    }

    if (!wnd_call(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(w->h);
        return nullptr;
    }
    if (!wnd_get(w->h)) return nullptr;
    w->created = true;
    recalc_client(w);
    if (wnd_call(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(w->h);
        return nullptr;
    }
    if (!wnd_get(w->h)) return nullptr;
    HWND h = w->h;
    wnd_call(w, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
    if (!(w = wnd_get(h))) return nullptr;
    wnd_call(w, WM_MOVE, 0, MAKELPARAM(w->rc.left + w->client.left, w->rc.top + w->client.top));
    if (!(w = wnd_get(h))) return nullptr;
    if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY)) {
        if (Wnd* p = wnd_get(parent))
            wnd_call(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(h));
    }
    if (!(w = wnd_get(h))) return nullptr;
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINIMIZED);
    if (style & WS_VISIBLE) {
        if (Wnd* w2 = wnd_get(h)) {
            if (!(w2->style & WS_VISIBLE)) ShowWindow(h, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
        }
    }
    return wnd_get(h) ? h : nullptr;
}

namespace platgui {

static void kill_timers_of(HWND h) {
    // Never hold the table lock while taking a queue's lock: queue code asks
    // the table with its own lock held.
    std::vector<ThreadState*> all;
    {
        auto& t = T();
        std::lock_guard<std::mutex> lk(t.mu);
        for (auto& [tid, ts] : t.threads) all.push_back(ts.get());
    }
    for (ThreadState* ts : all) {
        std::lock_guard<std::mutex> lk2(ts->mu);
        auto& v = ts->timers;
        v.erase(std::remove_if(v.begin(), v.end(), [h](const Timer& tm) { return tm.h == h; }), v.end());
    }
}

static void send_destroy(Wnd* w) {
    HWND h = w->h;
    wnd_call(w, WM_DESTROY, 0, 0);
    w = wnd_get(h);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Wnd* cw = wnd_get(c)) {
            cw->destroying = true;
            send_destroy(cw);
        }
}

static void final_free(Wnd* w) {
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (Wnd* cw = wnd_get(c)) final_free(cw);
    HWND h = w->h;
    wnd_call(w, WM_NCDESTROY, 0, 0);
    w = wnd_get(h);
    if (!w) return;
    kill_timers_of(h);
    ThreadState* ts = ts_for(w->tid);
    if (ts) {
        if (ts->focus == h) ts->focus = nullptr;
        if (ts->active == h) ts->active = nullptr;
        if (ts->capture == h) ts->capture = nullptr;
        if (ts->track_hwnd == h) ts->track_hwnd = nullptr;
        if (ts->caret.h == h) ts->caret = Caret{};
        std::lock_guard<std::mutex> lk(ts->mu);
        for (auto& q : ts->posted)
            if (q.m.hwnd == h) q.m.message = WM_NULL, q.m.hwnd = nullptr;
        for (auto& q : ts->input)
            if (q.m.hwnd == h) q.m.message = WM_NULL, q.m.hwnd = nullptr;
    }
    if (T().locked == h) T().locked = nullptr;
    unlink(w);
    if (w->widget) {
        w->widget->hide();
        w->widget->deleteLater();
        w->widget = nullptr;
    }
    dc_free_own(w);
    w->surface = QImage();
    w->update = QRegion();
    auto& t = T();
    std::lock_guard<std::mutex> lk(t.mu);
    auto it = t.wnds.find(key_of(h));
    if (it != t.wnds.end()) {
        t.graveyard.push_back(std::move(it->second));
        t.wnds.erase(it);
    }
}

}  // namespace platgui

BOOL DestroyWindow(HWND h) {
    Wnd* w = wnd_get(h);
    if (!w || w->destroying) return w ? TRUE : FALSE;
    w->destroying = true;
    ThreadState* ts = ts_current();
    // Owned top-level windows go first.
    std::vector<HWND> owned;
    for (HWND t : T().tops)
        if (Wnd* o = wnd_get(t); o && o->owner == h) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
    w = wnd_get(h);
    if (!w) return TRUE;
    if (!wnd_is_top(w) && !(w->exstyle & WS_EX_NOPARENTNOTIFY)) {
        if (Wnd* p = wnd_get(w->parent))
            wnd_call(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(h));
    }
    if (!(w = wnd_get(h))) return TRUE;
    bool was_visible = w->style & WS_VISIBLE;
    if (was_visible) {
        ShowWindow(h, SW_HIDE);
        if (!(w = wnd_get(h))) return TRUE;
    }
    // Focus and activation leave the window and its children.
    if (ts->focus && (ts->focus == h || IsChild(h, ts->focus))) {
        HWND p = wnd_is_top(w) ? nullptr : w->parent;
        ts->focus = nullptr;
        if (p && wnd_get(p) && !wnd_get(p)->destroying) SetFocus(p);
    }
    if (ts->capture && (ts->capture == h || IsChild(h, ts->capture))) ReleaseCapture();
    if (!wnd_is_top(w)) {
        if (Wnd* p = wnd_get(w->parent); p && p->is_mdi_client) mdi_child_gone(p, h);
    }
    if (!(w = wnd_get(h))) return TRUE;
    if (ts->active == h) {
        ts->active = nullptr;
        HWND next = w->owner;
        if (!next) {
            for (HWND t : T().tops) {
                Wnd* o = wnd_get(t);
                if (t != h && o && (o->style & WS_VISIBLE) && !o->destroying && o->tid == ts->tid) {
                    next = t;
                    break;
                }
            }
        }
        if (next && wnd_get(next)) SetActiveWindow(next);
    }
    if (!(w = wnd_get(h))) return TRUE;
    send_destroy(w);
    if (!(w = wnd_get(h))) return TRUE;
    final_free(w);
    return TRUE;
}

BOOL IsWindow(HWND h) { return wnd_get(h) != nullptr; }
BOOL IsWindowVisible(HWND h) {
    Wnd* w = wnd_get(h);
    return w && wnd_really_visible(w);
}
BOOL IsWindowEnabled(HWND h) {
    Wnd* w = wnd_get(h);
    return w && !(w->style & WS_DISABLED);
}
BOOL IsChild(HWND parent, HWND h) {
    Wnd* w = wnd_get(h);
    while (w && !wnd_is_top(w)) {
        if (w->parent == parent) return TRUE;
        w = wnd_get(w->parent);
    }
    return FALSE;
}
BOOL IsIconic(HWND h) {
    Wnd* w = wnd_get(h);
    return w && w->show_state == SW_SHOWMINIMIZED;
}
BOOL IsZoomed(HWND h) {
    Wnd* w = wnd_get(h);
    return w && w->show_state == SW_SHOWMAXIMIZED;
}

// ---------------------------------------------------------------------------
// Painting state

namespace platgui {

static void invalidate_wnd(Wnd* w, const QRegion& client_rgn, bool erase, bool children) {
    if (!w) return;
    QRect cr(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
    QRegion r = client_rgn.intersected(cr);
    if (!r.isEmpty()) {
        w->update += r;
        if (erase) w->erase = true;
        wake_thread_of(w);
    }
    if (children) {
        for (HWND c : w->children) {
            Wnd* cw = wnd_get(c);
            if (!cw || !(cw->style & WS_VISIBLE)) continue;
            QRect crc(cw->rc.left, cw->rc.top, cw->rc.right - cw->rc.left, cw->rc.bottom - cw->rc.top);
            QRegion sub = client_rgn.intersected(crc);
            if (sub.isEmpty()) continue;
            sub.translate(-cw->rc.left - cw->client.left, -cw->rc.top - cw->client.top);
            cw->nc_dirty = true;
            invalidate_wnd(cw, sub, erase, true);
        }
    }
}

void wake_thread_of(Wnd* w) {
    if (ThreadState* ts = ts_for(w->tid)) notify_thread(ts);
}

void notify_thread(ThreadState* ts) {
    ts->cv.notify_all();
    if (ts->is_gui_thread && ts != ts_current()) {
        if (QCoreApplication* app = QCoreApplication::instance())
            if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
    }
}

}  // namespace platgui

// A rectangle as Qt's, with coordinates kept where widths cannot overflow.
static QRect safe_rect(const RECT& r) {
    const int lim = 1 << 28;
    int l = std::clamp(static_cast<int>(r.left), -lim, lim), t = std::clamp(static_cast<int>(r.top), -lim, lim);
    int rr = std::clamp(static_cast<int>(r.right), -lim, lim), b = std::clamp(static_cast<int>(r.bottom), -lim, lim);
    if (rr <= l || b <= t) return QRect();
    return QRect(l, t, rr - l, b - t);
}

BOOL InvalidateRect(HWND h, const RECT* rc, BOOL erase) {
    if (!h) {
        for (HWND t : std::vector<HWND>(T().tops)) InvalidateRect(t, nullptr, erase);
        return TRUE;
    }
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    QRegion r = rc ? QRegion(safe_rect(*rc))
                   : QRegion(QRect(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top));
    bool clipchildren = (w->style & WS_CLIPCHILDREN) != 0;
    invalidate_wnd(w, r, erase, !clipchildren);
    return TRUE;
}

BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
    if (!rgn) return InvalidateRect(h, nullptr, erase);
    RECT box;
    GetRgnBox(rgn, &box);
    return InvalidateRect(h, &box, erase);
}

BOOL ValidateRect(HWND h, const RECT* rc) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    if (!rc) {
        w->update = QRegion();
        w->erase = false;
        w->internal_paint = false;
    } else {
        w->update -= QRegion(safe_rect(*rc));
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT rc, BOOL erase) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    QRect b = w->update.boundingRect();
    if (rc) {
        if (b.isEmpty())
            *rc = RECT{0, 0, 0, 0};
        else
            *rc = RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    }
    if (erase && w->erase && !b.isEmpty()) {
        // The background is erased by BeginPaint; asking here only reports.
    }
    return b.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND h) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    if (!w->update.isEmpty() || w->internal_paint) {
        if (wnd_really_visible(w)) wnd_call(w, WM_PAINT, 0, 0);
    }
    if (!(w = wnd_get(h))) return TRUE;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) UpdateWindow(c);
    return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* rc, HRGN rgn, UINT flags) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    if (flags & RDW_INVALIDATE) {
        if (rgn)
            InvalidateRgn(h, rgn, (flags & RDW_ERASE) != 0);
        else
            InvalidateRect(h, rc, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN)
            for (HWND c : std::vector<HWND>(w->children)) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
        if (flags & RDW_FRAME) w->nc_dirty = true;
    }
    if (flags & RDW_INTERNALPAINT) w->internal_paint = true;
    if (flags & RDW_VALIDATE) ValidateRect(h, rc);
    if (flags & RDW_UPDATENOW) UpdateWindow(h);
    if (flags & RDW_ERASENOW) UpdateWindow(h);
    return TRUE;
}

BOOL LockWindowUpdate(HWND h) {
    auto& t = T();
    if (h) {
        if (t.locked) return FALSE;
        if (!wnd_get(h)) return FALSE;
        t.locked = h;
        return TRUE;
    }
    HWND was = t.locked;
    t.locked = nullptr;
    if (was) InvalidateRect(was, nullptr, TRUE);
    return TRUE;
}

namespace platgui {
bool wnd_is_locked(const Wnd* w) {
    HWND l = T().locked;
    if (!l) return false;
    return w->h == l || IsChild(l, w->h);
}
}  // namespace platgui

// ---------------------------------------------------------------------------
// Geometry

namespace platgui {

static QRect qr(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

static void expose_parent(Wnd* w, const RECT& old_rc) {
    // The parent repaints what the window uncovered.
    if (wnd_is_top(w)) return;
    Wnd* p = wnd_get(w->parent);
    if (!p) return;
    QRegion uncovered = QRegion(qr(old_rc)) - QRegion(qr(w->rc));
    if (!uncovered.isEmpty()) invalidate_wnd(p, uncovered, true, false);
    wnd_surface_changed(p);
}

}  // namespace platgui

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    WINDOWPOS wp{h, after, x, y, cx, cy, flags};
    if (flags & SWP_NOMOVE) {
        wp.x = w->rc.left;
        wp.y = w->rc.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rc.right - w->rc.left;
        wp.cy = w->rc.bottom - w->rc.top;
    }
    bool visible_change = (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0;
    bool size_move = !((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE));
    if (!(flags & SWP_NOSENDCHANGING) && (size_move || !(flags & SWP_NOZORDER) || visible_change ||
                                           (flags & SWP_FRAMECHANGED))) {
        wnd_call(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = wnd_get(h))) return FALSE;
    }
    RECT old = w->rc;
    RECT old_client = w->client;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    if (!(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE)) {
        w->rc = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    }
    bool moved = old.left != w->rc.left || old.top != w->rc.top;
    bool sized = (old.right - old.left) != (w->rc.right - w->rc.left) ||
                 (old.bottom - old.top) != (w->rc.bottom - w->rc.top);
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        recalc_client(w);
        resize_surface(w);
        w->nc_dirty = true;
    }
    if (!(wp.flags & SWP_NOZORDER)) {
        HWND ia = wp.hwndInsertAfter;
        std::vector<HWND>* list = nullptr;
        if (wnd_is_top(w))
            list = &T().tops;
        else if (Wnd* p = wnd_get(w->parent))
            list = &p->children;
        if (list) {
            list->erase(std::remove(list->begin(), list->end(), h), list->end());
            if (ia == HWND_TOP || ia == HWND_TOPMOST || ia == HWND_NOTOPMOST)
                list->insert(list->begin(), h);
            else if (ia == HWND_BOTTOM)
                list->push_back(h);
            else {
                auto it = std::find(list->begin(), list->end(), ia);
                if (it == list->end())
                    list->insert(list->begin(), h);
                else
                    list->insert(it + 1, h);
            }
            if (w->widget && ia != HWND_BOTTOM && (w->style & WS_VISIBLE) && !offscreen()) w->widget->raise();
        }
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (w->widget) {
        sync_widget_geometry(w);
        if (wp.flags & SWP_SHOWWINDOW) w->widget->show();
        if (wp.flags & SWP_HIDEWINDOW) w->widget->hide();
    }
    if (!(wp.flags & SWP_NOREDRAW)) {
        if (sized || (wp.flags & SWP_SHOWWINDOW) || (wp.flags & SWP_FRAMECHANGED)) {
            bool whole = (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) ||
                         (w->cls->style & (CS_HREDRAW | CS_VREDRAW)) || (wp.flags & SWP_NOCOPYBITS);
            int ncw = w->client.right - w->client.left, nch = w->client.bottom - w->client.top;
            QRegion r;
            if (whole || old_client.left != w->client.left || old_client.top != w->client.top)
                r = QRegion(0, 0, ncw, nch);
            else
                r = QRegion(0, 0, ncw, nch) - QRegion(0, 0, old_client.right - old_client.left,
                                                       old_client.bottom - old_client.top);
            w->nc_dirty = true;
            invalidate_wnd(w, r, true, whole);
        }
        if (moved || sized || (wp.flags & SWP_HIDEWINDOW)) expose_parent(w, old);
        if ((wp.flags & SWP_HIDEWINDOW) && !wnd_is_top(w)) {
            if (Wnd* p = wnd_get(w->parent)) invalidate_wnd(p, QRegion(qr(old)), true, false);
        }
    }
    wnd_surface_changed(w);
    if (!(wp.flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE)) {
        if (wnd_is_top(w)) {
            if (ts_current()->active != h && w->show_state != SW_SHOWMINIMIZED) activate_top(w, WA_ACTIVE);
        } else {
            wnd_call(w, WM_CHILDACTIVATE, 0, 0);
        }
        if (!(w = wnd_get(h))) return TRUE;
    }
    bool send_changed = !(flags & SWP_NOSENDCHANGING) || moved || sized;
    if (send_changed && (size_move || visible_change || !(wp.flags & SWP_NOZORDER) || (wp.flags & SWP_FRAMECHANGED))) {
        WINDOWPOS done = wp;
        if (!moved) done.flags |= SWP_NOMOVE;
        if (!sized) done.flags |= SWP_NOSIZE;
        wnd_call(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    }
    return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int wdt, int hgt, BOOL repaint) {
    return SetWindowPos(h, nullptr, x, y, wdt, hgt, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL ShowWindow(HWND h, int cmd) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    ThreadState* ts = ts_current();
    UINT flags = SWP_NOZORDER | SWP_NOSIZE | SWP_NOMOVE;
    RECT target = w->rc;
    int new_state = w->show_state;
    bool activate = false;
    switch (cmd) {
        case SW_HIDE:
            if (!was) return FALSE;
            flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            new_state = SW_SHOWMINIMIZED;
            flags |= SWP_SHOWWINDOW;
            break;
        case SW_SHOWMAXIMIZED:
            new_state = SW_SHOWMAXIMIZED;
            flags |= SWP_SHOWWINDOW;
            activate = true;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            if (w->show_state != SW_SHOWNORMAL) new_state = SW_SHOWNORMAL;
            flags |= SWP_SHOWWINDOW;
            activate = true;
            break;
        case SW_SHOW:
            flags |= SWP_SHOWWINDOW;
            activate = true;
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
            break;
        default:
            flags |= SWP_SHOWWINDOW;
            break;
    }
    if (new_state != w->show_state) {
        if (w->show_state == SW_SHOWNORMAL) w->normal_rc = w->rc;
        if (new_state == SW_SHOWMAXIMIZED) {
            RECT area;
            if (wnd_is_top(w)) {
                QRect s = screen_rect();
                area = RECT{s.left(), s.top(), s.right() + 1, s.bottom() + 1};
            } else {
                GetClientRect(w->parent, &area);
            }
            RECT in = nc_insets(w->style, w->exstyle, w->menu != nullptr, !wnd_is_top(w));
            if (!wnd_is_top(w)) {
                area.left -= in.left;
                area.top -= in.top;
                area.right += in.right;
                area.bottom += in.bottom;
            }
            target = area;
            w->style |= WS_MAXIMIZE;
            w->style &= ~WS_MINIMIZE;
        } else if (new_state == SW_SHOWMINIMIZED) {
            target = RECT{w->normal_rc.left, w->normal_rc.top, w->normal_rc.left + 160, w->normal_rc.top + 24};
            if (!wnd_is_top(w))
                if (Wnd* p = wnd_get(w->parent); p && p->is_mdi_client) target = mdi_icon_slot(p, h);
            w->style |= WS_MINIMIZE;
            w->style &= ~WS_MAXIMIZE;
        } else {
            target = w->normal_rc;
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        }
        w->show_state = new_state;
        flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
        flags |= SWP_FRAMECHANGED;
    }
    if ((flags & SWP_SHOWWINDOW) && was) flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_SHOWWINDOW) && !was) wnd_call(w, WM_SHOWWINDOW, TRUE, 0);
    if ((flags & SWP_HIDEWINDOW)) wnd_call(w, WM_SHOWWINDOW, FALSE, 0);
    if (!(w = wnd_get(h))) return was;
    SetWindowPos(h, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
    if (!(w = wnd_get(h))) return was;
    if (activate && wnd_is_top(w) && !(w->style & WS_CHILD) && ts->active != h && new_state != SW_SHOWMINIMIZED)
        SetActiveWindow(h);
    if (cmd == SW_HIDE && ts->active == h) {
        for (HWND t : T().tops) {
            Wnd* o = wnd_get(t);
            if (t != h && o && (o->style & WS_VISIBLE)) {
                SetActiveWindow(t);
                break;
            }
        }
    }
    return was;
}

BOOL GetWindowRect(HWND h, LPRECT rc) {
    Wnd* w = wnd_get(h);
    if (!w || !rc) return FALSE;
    POINT o = wnd_screen_origin(w);
    *rc = RECT{o.x, o.y, o.x + (w->rc.right - w->rc.left), o.y + (w->rc.bottom - w->rc.top)};
    return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rc) {
    if (h == GetDesktopWindow()) {
        QRect s = screen_rect();
        *rc = RECT{0, 0, s.width(), s.height()};
        return TRUE;
    }
    Wnd* w = wnd_get(h);
    if (!w || !rc) return FALSE;
    *rc = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT pt) {
    Wnd* w = wnd_get(h);
    if (!w || !pt) return FALSE;
    POINT o = wnd_client_screen_origin(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT pt) {
    Wnd* w = wnd_get(h);
    if (!w || !pt) return FALSE;
    POINT o = wnd_client_screen_origin(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Wnd* w = wnd_get(from);
        if (!w) return 0;
        a = wnd_client_screen_origin(w);
    }
    if (to) {
        Wnd* w = wnd_get(to);
        if (!w) return 0;
        b = wnd_client_screen_origin(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL GetWindowPlacement(HWND h, WINDOWPLACEMENT* wp) {
    Wnd* w = wnd_get(h);
    if (!w || !wp) return FALSE;
    wp->length = sizeof(WINDOWPLACEMENT);
    wp->flags = 0;
    wp->showCmd = (w->style & WS_VISIBLE) ? static_cast<UINT>(w->show_state) : SW_HIDE;
    if (w->show_state == SW_SHOWNORMAL && !(w->style & WS_VISIBLE)) wp->showCmd = SW_HIDE;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    wp->rcNormalPosition = (w->show_state == SW_SHOWNORMAL) ? w->rc : w->normal_rc;
    return TRUE;
}

BOOL SetWindowPlacement(HWND h, const WINDOWPLACEMENT* wp) {
    Wnd* w = wnd_get(h);
    if (!w || !wp) return FALSE;
    w->normal_rc = wp->rcNormalPosition;
    if (w->show_state == SW_SHOWNORMAL)
        SetWindowPos(h, nullptr, wp->rcNormalPosition.left, wp->rcNormalPosition.top,
                     wp->rcNormalPosition.right - wp->rcNormalPosition.left,
                     wp->rcNormalPosition.bottom - wp->rcNormalPosition.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(h, static_cast<int>(wp->showCmd));
    return TRUE;
}

BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD ex_style) {
    if (!rc) return FALSE;
    RECT in = nc_insets(style, ex_style, menu != FALSE, (style & WS_CHILD) != 0);
    in.right -= (style & WS_VSCROLL) ? 17 : 0;
    in.bottom -= (style & WS_HSCROLL) ? 17 : 0;
    rc->left -= in.left;
    rc->top -= in.top;
    rc->right += in.right;
    rc->bottom += in.bottom;
    return TRUE;
}

HWND SetParent(HWND h, HWND np) {
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    Wnd* pw = np ? wnd_get(np) : nullptr;
    if (np && !pw) return nullptr;
    HWND old = wnd_is_top(w) ? nullptr : w->parent;
    RECT scr;
    GetWindowRect(h, &scr);
    unlink(w);
    if (pw) {
        w->parent = np;
        w->style |= WS_CHILD;
        w->style &= ~WS_POPUP;
        link_child(pw, h, false);
        POINT o = wnd_client_screen_origin(pw);
        w->rc = RECT{scr.left - o.x, scr.top - o.y, scr.right - o.x, scr.bottom - o.y};
        if (w->widget) {
            w->widget->hide();
            w->widget->deleteLater();
            w->widget = nullptr;
        }
        wnd_surface_changed(pw);
    } else {
        w->parent = nullptr;
        w->style &= ~WS_CHILD;
        w->rc = scr;
        T().tops.insert(T().tops.begin(), h);
        if (!w->widget && ensure_app()) {
            w->widget = new PlatWidget(h);
            sync_widget_geometry(w);
            if (w->style & WS_VISIBLE) w->widget->show();
        }
    }
    if (old) {
        if (Wnd* op = wnd_get(old)) {
            wnd_surface_changed(op);
            invalidate_wnd(op, QRegion(0, 0, 1 << 20, 1 << 20), true, false);
        }
    }
    InvalidateRect(h, nullptr, TRUE);
    return old ? old : GetDesktopWindow();
}

HWND GetParent(HWND h) {
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent;
    return w->owner;
}

HWND GetAncestor(HWND h, UINT flags) {
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    if (flags == GA_PARENT) return wnd_is_top(w) ? GetDesktopWindow() : w->parent;
    Wnd* top = wnd_top_of(w);
    if (flags == GA_ROOTOWNER) {
        while (top && top->owner) {
            Wnd* o = wnd_get(top->owner);
            if (!o) break;
            top = o;
        }
    }
    return top ? top->h : nullptr;
}

HWND GetWindow(HWND h, UINT cmd) {
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->owner;
    const std::vector<HWND>* list = nullptr;
    if (wnd_is_top(w))
        list = &T().tops;
    else if (Wnd* p = wnd_get(w->parent))
        list = &p->children;
    if (!list || list->empty()) return nullptr;
    auto it = std::find(list->begin(), list->end(), h);
    switch (cmd) {
        case GW_HWNDFIRST:
            return list->front();
        case GW_HWNDLAST:
            return list->back();
        case GW_HWNDNEXT:
            return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
        case GW_HWNDPREV:
            return (it == list->begin() || it == list->end()) ? nullptr : *(it - 1);
    }
    return nullptr;
}

HWND GetTopWindow(HWND h) {
    if (!h) return T().tops.empty() ? nullptr : T().tops.front();
    return GetWindow(h, GW_CHILD);
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x0010)); }

BOOL EnableWindow(HWND h, BOOL enable) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) != 0;
    if (enable && was_disabled) {
        w->style &= ~WS_DISABLED;
        wnd_call(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        wnd_call(w, WM_CANCELMODE, 0, 0);
        if (!(w = wnd_get(h))) return was_disabled;
        w->style |= WS_DISABLED;
        ThreadState* ts = ts_current();
        if (ts->focus == h || IsChild(h, ts->focus)) SetFocus(nullptr);
        if (ts->capture == h) ReleaseCapture();
        if ((w = wnd_get(h))) wnd_call(w, WM_ENABLE, FALSE, 0);
    }
    return was_disabled;
}

HWND FindWindowExW(HWND parent, HWND after, LPCWSTR class_name, LPCWSTR window_name) {
    std::vector<HWND> list;
    if (parent && parent != GetDesktopWindow()) {
        Wnd* p = wnd_get(parent);
        if (!p) return nullptr;
        list = p->children;
    } else {
        list = T().tops;
    }
    bool started = after == nullptr;
    WndClass* cls = class_name ? find_class(class_name) : nullptr;
    if (class_name && !cls) return nullptr;
    for (HWND c : list) {
        if (!started) {
            if (c == after) started = true;
            continue;
        }
        Wnd* w = wnd_get(c);
        if (!w) continue;
        if (cls && w->cls != cls) continue;
        if (window_name && w->text != std::u16string(window_name)) continue;
        return c;
    }
    return nullptr;
}

static bool enum_children(HWND parent, WNDENUMPROC proc, LPARAM param) {
    Wnd* p = wnd_get(parent);
    if (!p) return true;
    std::vector<HWND> kids = p->children;
    for (HWND c : kids) {
        if (!wnd_get(c)) continue;
        if (!proc(c, param)) return false;
        if (!enum_children(c, proc, param)) return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    if (!proc) return FALSE;
    if (!parent) {
        for (HWND t : std::vector<HWND>(T().tops))
            if (!proc(t, param)) return TRUE;
        return TRUE;
    }
    enum_children(parent, proc, param);
    return TRUE;
}

BOOL EnumThreadWindows(DWORD tid, WNDENUMPROC proc, LPARAM param) {
    for (HWND t : std::vector<HWND>(T().tops)) {
        Wnd* w = wnd_get(t);
        if (w && w->tid == tid && !proc(t, param)) break;
    }
    return TRUE;
}

BOOL SetWindowTextW(HWND h, LPCWSTR text) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    return static_cast<BOOL>(SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")));
}

int GetWindowTextW(HWND h, LPWSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    buf[0] = 0;
    if (!wnd_get(h)) return 0;
    return static_cast<int>(SendMessageW(h, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLengthW(HWND h) {
    if (!wnd_get(h)) return 0;
    return static_cast<int>(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0));
}

int GetClassNameW(HWND h, LPWSTR buf, int max) {
    Wnd* w = wnd_get(h);
    if (!w || !buf || max <= 0) return 0;
    int n = std::min<int>(max - 1, static_cast<int>(w->cls->name.size()));
    std::copy_n(w->cls->name.data(), n, buf);
    buf[n] = 0;
    return n;
}

namespace platgui {
static HWND child_at(Wnd* w, POINT client_pt, bool skip_disabled) {
    for (HWND c : w->children) {
        Wnd* cw = wnd_get(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        if (client_pt.x >= cw->rc.left && client_pt.x < cw->rc.right && client_pt.y >= cw->rc.top &&
            client_pt.y < cw->rc.bottom) {
            if (skip_disabled && (cw->style & WS_DISABLED)) return c;
            POINT sub{client_pt.x - cw->rc.left - cw->client.left, client_pt.y - cw->rc.top - cw->client.top};
            bool in_client = sub.x >= 0 && sub.y >= 0 && sub.x < cw->client.right - cw->client.left &&
                             sub.y < cw->client.bottom - cw->client.top;
            if (in_client) {
                HWND deeper = child_at(cw, sub, skip_disabled);
                if (deeper) return deeper;
            }
            return c;
        }
    }
    return nullptr;
}

HWND window_from_point_in(Wnd* top, POINT screen) {
    POINT o = wnd_client_screen_origin(top);
    POINT cp{screen.x - o.x, screen.y - o.y};
    bool in_client = cp.x >= 0 && cp.y >= 0 && cp.x < top->client.right - top->client.left &&
                     cp.y < top->client.bottom - top->client.top;
    if (in_client) {
        HWND c = child_at(top, cp, true);
        if (c) return c;
    }
    return top->h;
}
}  // namespace platgui

HWND WindowFromPoint(POINT pt) {
    for (HWND t : T().tops) {
        Wnd* w = wnd_get(t);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        if (pt.x >= w->rc.left && pt.x < w->rc.right && pt.y >= w->rc.top && pt.y < w->rc.bottom)
            return window_from_point_in(w, pt);
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Wnd* w = wnd_get(parent);
    if (!w) return nullptr;
    if (pt.x < 0 || pt.y < 0 || pt.x >= w->client.right - w->client.left ||
        pt.y >= w->client.bottom - w->client.top)
        return nullptr;
    for (HWND c : w->children) {
        Wnd* cw = wnd_get(c);
        if (cw && pt.x >= cw->rc.left && pt.x < cw->rc.right && pt.y >= cw->rc.top && pt.y < cw->rc.bottom) return c;
    }
    return parent;
}

DWORD GetWindowThreadProcessId(HWND h, DWORD* pid) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    if (pid) *pid = static_cast<DWORD>(getpid());
    return w->tid;
}

HMENU GetMenu(HWND h) {
    Wnd* w = wnd_get(h);
    return w && wnd_is_top(w) ? w->menu : nullptr;
}

BOOL SetMenu(HWND h, HMENU menu) {
    Wnd* w = wnd_get(h);
    if (!w || !wnd_is_top(w)) return FALSE;
    w->menu = menu;
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    return TRUE;
}

BOOL DrawMenuBar(HWND h) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    w->nc_dirty = true;
    wake_thread_of(w);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Window data

LONG_PTR GetWindowLongPtrW(HWND h, int index) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->cls->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(wnd_is_top(w) ? w->owner : w->parent);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(static_cast<LONG>(w->exstyle));
        case GWLP_USERDATA:
            return w->userdata;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof(v));
        return v;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof(v));
        return v;
    }
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtrW(h, index);
    switch (index) {
        case GWLP_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HWNDPARENT:
            if (wnd_is_top(w)) w->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWLP_ID:
            w->id = value;
            return old;
        case GWL_STYLE: {
            DWORD vis = w->style & WS_VISIBLE;
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | vis;
            return old;
        }
        case GWL_EXSTYLE:
            w->exstyle = static_cast<DWORD>(value);
            return old;
        case GWLP_USERDATA:
            w->userdata = value;
            return old;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(w->extra.data() + index, &value, sizeof(value));
        return old;
    }
    if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        LONG v = static_cast<LONG>(value);
        std::memcpy(w->extra.data() + index, &v, sizeof(v));
        return old;
    }
    return 0;
}

LONG GetWindowLongW(HWND h, int index) { return static_cast<LONG>(GetWindowLongPtrW(h, index)); }
LONG SetWindowLongW(HWND h, int index, LONG value) { return static_cast<LONG>(SetWindowLongPtrW(h, index, value)); }

ULONG_PTR GetClassLongPtrW(HWND h, int index) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    switch (index) {
        case GCLP_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(w->cls->background);
        case GCLP_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
        case GCL_STYLE:
            return w->cls->style;
        case GCLP_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    }
    return 0;
}

ULONG_PTR SetClassLongPtrW(HWND h, int index, LONG_PTR value) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    ULONG_PTR old = GetClassLongPtrW(h, index);
    switch (index) {
        case GCLP_HBRBACKGROUND:
            w->cls->background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            w->cls->cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCL_STYLE:
            w->cls->style = static_cast<UINT>(value);
            break;
        case GCLP_WNDPROC:
            w->cls->proc = reinterpret_cast<WNDPROC>(value);
            break;
    }
    return old;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (!proc) return 0;
    return proc(h, msg, wp, lp);
}

// ---------------------------------------------------------------------------
// Sending and posting

LRESULT SendMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (h == HWND_BROADCAST) {
        for (HWND t : std::vector<HWND>(T().tops)) SendMessageW(t, msg, wp, lp);
        return 0;
    }
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    ThreadState* me = ts_current();
    if (w->tid == me->tid) {
        ++me->in_send;
        LRESULT r = wnd_call(w, msg, wp, lp);
        --me->in_send;
        return r;
    }
    // Another thread's window: the call runs on that thread while this one
    // keeps answering messages sent to it.
    ThreadState* other = ts_for(w->tid);
    if (!other) return 0;
    SentMsg sm{h, msg, wp, lp};
    sm.sender = me;
    {
        std::lock_guard<std::mutex> lk(other->mu);
        other->sent.push_back(&sm);
    }
    notify_thread(other);
    for (;;) {
        run_sent(me);
        {
            std::unique_lock<std::mutex> lk(me->mu);
            if (sm.done) break;
            if (me->sent.empty()) me->cv.wait_for(lk, std::chrono::milliseconds(5));
            if (sm.done) break;
        }
        if (!IsWindow(h)) {
            std::lock_guard<std::mutex> lk(other->mu);
            auto& q = other->sent;
            auto it = std::find(q.begin(), q.end(), &sm);
            if (it != q.end()) {
                q.erase(it);  // never taken: the window went first
                break;
            }
        }
    }
    return sm.result;
}

BOOL InSendMessage() { return ts_current()->in_send > 0; }

BOOL PostMessageW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (h == nullptr) return PostThreadMessageW(ts_current()->tid, msg, wp, lp);
    if (h == HWND_BROADCAST) {
        for (HWND t : std::vector<HWND>(T().tops)) PostMessageW(t, msg, wp, lp);
        return TRUE;
    }
    ThreadState* ts = nullptr;
    {
        Wnd* w = wnd_get(h);
        if (!w) return FALSE;
        ts = ts_for(w->tid);
    }
    if (!ts) return FALSE;
    QueuedMsg q;
    q.m = MSG{h, msg, wp, lp, msg_time(), {}};
    GetCursorPos(&q.m.pt);
    {
        std::lock_guard<std::mutex> lk(ts->mu);
        ts->posted.push_back(q);
    }
    notify_thread(ts);
    return TRUE;
}

BOOL PostThreadMessageW(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
    ThreadState* ts = ts_for(tid);
    if (!ts) return FALSE;
    QueuedMsg q;
    q.m = MSG{nullptr, msg, wp, lp, msg_time(), {}};
    {
        std::lock_guard<std::mutex> lk(ts->mu);
        ts->posted.push_back(q);
    }
    notify_thread(ts);
    return TRUE;
}

void PostQuitMessage(int code) {
    ThreadState* ts = ts_current();
    std::lock_guard<std::mutex> lk(ts->mu);
    ts->quit = true;
    ts->quit_code = code;
    notify_thread(ts);
}

namespace platgui {
void ts_post_input(ThreadState* ts, const QueuedMsg& q) {
    {
        std::lock_guard<std::mutex> lk(ts->mu);
        ts->input.push_back(q);
    }
    notify_thread(ts);
}
}  // namespace platgui

DWORD GetMessageTime() { return ts_current()->last.time; }
DWORD GetMessagePos() {
    POINT p = ts_current()->last.pt;
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// ---------------------------------------------------------------------------
// Retrieval

namespace platgui {

static bool filter_ok(const MSG& m, HWND hf, UINT fmin, UINT fmax) {
    if (hf == reinterpret_cast<HWND>(-1)) {
        if (m.hwnd != nullptr) return false;
    } else if (hf) {
        if (m.hwnd != hf && !IsChild(hf, m.hwnd)) return false;
    }
    if (fmin == 0 && fmax == 0) return true;
    if (fmax < fmin) return true;
    return m.message >= fmin && m.message <= fmax;
}

static void apply_snap(ThreadState* ts, const QueuedMsg& q) {
    const KeySnap& s = q.snap;
    if (!s.valid) return;
    auto set = [&](int vk, bool down) {
        if (down)
            ts->keys[vk] |= 0x80;
        else
            ts->keys[vk] &= ~0x80;
    };
    if (s.vk) {
        bool was = ts->keys[s.vk] & 0x80;
        if (s.down && !was) ts->keys[s.vk] ^= 0x01;
        set(s.vk, s.down);
    }
    set(VK_SHIFT, s.mods & 1);
    set(VK_CONTROL, s.mods & 2);
    set(VK_MENU, s.mods & 4);
    if (!(s.mods & 1)) set(VK_LSHIFT, false), set(VK_RSHIFT, false);
    else if (!(ts->keys[VK_LSHIFT] & 0x80) && !(ts->keys[VK_RSHIFT] & 0x80)) set(VK_LSHIFT, true);
    if (!(s.mods & 2)) set(VK_LCONTROL, false), set(VK_RCONTROL, false);
    else if (!(ts->keys[VK_LCONTROL] & 0x80) && !(ts->keys[VK_RCONTROL] & 0x80)) set(VK_LCONTROL, true);
    if (!(s.mods & 4)) set(VK_LMENU, false), set(VK_RMENU, false);
    else if (!(ts->keys[VK_LMENU] & 0x80) && !(ts->keys[VK_RMENU] & 0x80)) set(VK_LMENU, true);
    set(VK_LBUTTON, s.buttons & MK_LBUTTON);
    set(VK_RBUTTON, s.buttons & MK_RBUTTON);
    set(VK_MBUTTON, s.buttons & MK_MBUTTON);
    if (q.m.message == WM_KEYDOWN || q.m.message == WM_SYSKEYDOWN || q.m.message == WM_KEYUP ||
        q.m.message == WM_SYSKEYUP)
        ts->last_key = s;
}

static Wnd* find_paint(Wnd* w, HWND hf) {
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    bool in_filter = !hf || hf == w->h || IsChild(hf, w->h);
    if (in_filter && (!w->update.isEmpty() || w->internal_paint || w->nc_dirty)) return w;
    for (HWND c : w->children)
        if (Wnd* r = find_paint(wnd_get(c), hf)) return r;
    return nullptr;
}

static void check_hover(ThreadState* ts) {
    if (!ts->track_hwnd || !(ts->track_flags & TME_HOVER) || !ts->hover_armed) return;
    if (now_ms() - ts->hover_start < static_cast<std::int64_t>(ts->hover_time)) return;
    ts->hover_armed = false;
    ts->track_flags &= ~TME_HOVER;
    POINT p = ts->hover_pt;
    ScreenToClient(ts->track_hwnd, &p);
    PostMessageW(ts->track_hwnd, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y));
}

void run_sent(ThreadState* ts) {
    for (;;) {
        SentMsg* sm = nullptr;
        {
            std::lock_guard<std::mutex> lk(ts->mu);
            if (ts->sent.empty()) return;
            sm = ts->sent.front();
            ts->sent.pop_front();
        }
        Wnd* w = wnd_get(sm->h);
        ++ts->in_send;
        LRESULT r = w ? wnd_call(w, sm->msg, sm->wp, sm->lp) : 0;
        --ts->in_send;
        ThreadState* sender = sm->sender;
        {
            std::lock_guard<std::mutex> lk(sender->mu);
            sm->result = r;
            sm->done = true;
        }
        notify_thread(sender);
    }
}

// One pass over the sources; true with *out filled when a message was found.
static bool take_message(ThreadState* ts, MSG* out, HWND hf, UINT fmin, UINT fmax, UINT remove) {
    if (ts->is_gui_thread && QCoreApplication::instance()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    run_sent(ts);
    check_hover(ts);
    {
        std::unique_lock<std::mutex> lk(ts->mu);
        for (auto* queue : {&ts->posted, &ts->input}) {
            for (auto it = queue->begin(); it != queue->end(); ++it) {
                if (it->m.message == WM_NULL && it->m.hwnd == nullptr && queue == &ts->input) {
                    continue;
                }
                if (!filter_ok(it->m, hf, fmin, fmax)) continue;
                *out = it->m;
                if (remove & PM_REMOVE) {
                    QueuedMsg q = *it;
                    queue->erase(it);
                    lk.unlock();
                    apply_snap(ts, q);
                }
                return true;
            }
        }
        if (ts->quit && (hf == nullptr || hf == reinterpret_cast<HWND>(-1))) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(ts->quit_code), 0, msg_time(), {}};
            if (remove & PM_REMOVE) ts->quit = false;
            return true;
        }
    }
    bool paint_ok = (fmin == 0 && fmax == 0) || (WM_PAINT >= fmin && WM_PAINT <= fmax);
    if (paint_ok) {
        for (HWND t : std::vector<HWND>(T().tops)) {
            Wnd* tw = wnd_get(t);
            if (!tw || tw->tid != ts->tid) continue;
            if (Wnd* pw = find_paint(tw, hf)) {
                if (pw->update.isEmpty() && !pw->internal_paint && pw->nc_dirty) {
                    // Only the frame needs drawing: done here, no WM_PAINT.
                    pw->nc_dirty = false;
                    wnd_call(pw, WM_NCPAINT, 1, 0);
                    return take_message(ts, out, hf, fmin, fmax, remove);
                }
                *out = MSG{pw->h, WM_PAINT, 0, 0, msg_time(), {}};
                GetCursorPos(&out->pt);
                return true;
            }
        }
    }
    bool timer_ok = (fmin == 0 && fmax == 0) || (WM_TIMER >= fmin && WM_TIMER <= fmax);
    if (timer_ok) {
        std::int64_t now = now_ms();
        std::lock_guard<std::mutex> lk(ts->mu);
        for (auto& tm : ts->timers) {
            if (tm.due > now) continue;
            MSG m{tm.h, WM_TIMER, tm.id, reinterpret_cast<LPARAM>(tm.proc), msg_time(), {}};
            if (!filter_ok(m, hf, fmin, fmax)) continue;
            *out = m;
            if (remove & PM_REMOVE) tm.due = now + std::max<UINT>(tm.interval, 1);
            return true;
        }
    }
    return false;
}

static void wait_for_work(ThreadState* ts) {
    std::int64_t timeout = 1000;
    {
        std::lock_guard<std::mutex> lk(ts->mu);
        std::int64_t now = now_ms();
        for (auto& tm : ts->timers) timeout = std::min(timeout, std::max<std::int64_t>(0, tm.due - now));
    }
    if (ts->track_hwnd && (ts->track_flags & TME_HOVER)) timeout = std::min<std::int64_t>(timeout, 10);
    if (ts->is_gui_thread && QCoreApplication::instance()) {
        // The application's thread sleeps in Qt's dispatcher, so window-system
        // events wake it at once; other threads wake it through notify_thread.
        {
            std::lock_guard<std::mutex> lk(ts->mu);
            if (!ts->posted.empty() || !ts->input.empty() || !ts->sent.empty() || ts->quit) return;
        }
        static QTimer* alarm = [] {
            auto* t = new QTimer;
            t->setSingleShot(true);
            QObject::connect(t, &QTimer::timeout, [] {});
            return t;
        }();
        alarm->start(static_cast<int>(std::max<std::int64_t>(timeout, 0)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        alarm->stop();
        return;
    }
    std::unique_lock<std::mutex> lk(ts->mu);
    if (!ts->posted.empty() || !ts->input.empty() || !ts->sent.empty() || ts->quit) return;
    ts->cv.wait_for(lk, std::chrono::milliseconds(timeout));
}

}  // namespace platgui

BOOL PeekMessageW(LPMSG msg, HWND hf, UINT fmin, UINT fmax, UINT remove) {
    ThreadState* ts = ts_current();
    MSG m{};
    if (!take_message(ts, &m, hf, fmin, fmax, remove)) return FALSE;
    if (msg) *msg = m;
    if (remove & PM_REMOVE) ts->last = m;
    return TRUE;
}

BOOL GetMessageW(LPMSG msg, HWND hf, UINT fmin, UINT fmax) {
    ThreadState* ts = ts_current();
    MSG m{};
    while (!take_message(ts, &m, hf, fmin, fmax, PM_REMOVE)) wait_for_work(ts);
    ts->last = m;
    if (msg) *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
    ThreadState* ts = ts_current();
    MSG m;
    while (!take_message(ts, &m, nullptr, 0, 0, PM_NOREMOVE)) wait_for_work(ts);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    ThreadState* ts = ts_current();
    if (ts->is_gui_thread && QCoreApplication::instance()) QCoreApplication::processEvents();
    DWORD st = 0;
    {
        std::lock_guard<std::mutex> lk(ts->mu);
        if (!ts->posted.empty()) st |= QS_POSTMESSAGE;
        for (auto& q : ts->input) {
            if (q.m.message >= WM_KEYFIRST && q.m.message <= WM_KEYLAST) st |= QS_KEY;
            else if (q.m.message == WM_MOUSEMOVE || q.m.message == WM_NCMOUSEMOVE) st |= QS_MOUSEMOVE;
            else st |= QS_MOUSEBUTTON;
        }
        if (!ts->sent.empty()) st |= QS_SENDMESSAGE;
        std::int64_t now = now_ms();
        for (auto& tm : ts->timers)
            if (tm.due <= now) st |= QS_TIMER;
    }
    for (HWND t : T().tops) {
        Wnd* w = wnd_get(t);
        if (w && w->tid == ts->tid && find_paint(w, nullptr)) st |= QS_PAINT;
    }
    st &= flags;
    return (st << 16) | st;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    Wnd* w = wnd_get(msg->hwnd);
    if (!w) return 0;
    if (msg->message == WM_PAINT) {
        HWND h = w->h;
        LRESULT r = wnd_call(w, WM_PAINT, 0, 0);
        // A procedure that ignores WM_PAINT would be asked again and again.
        if (Wnd* w2 = wnd_get(h)) {
            if (!w2->update.isEmpty() || w2->internal_paint) {
                w2->update = QRegion();
                w2->internal_paint = false;
            }
        }
        return r;
    }
    return wnd_call(w, msg->message, msg->wParam, msg->lParam);
}

// ---------------------------------------------------------------------------
// Timers

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT ms, TIMERPROC proc) {
    ThreadState* ts = nullptr;
    if (h) {
        Wnd* w = wnd_get(h);
        if (!w) return 0;
        ts = ts_for(w->tid);
    } else {
        ts = ts_current();
    }
    if (!ts) return 0;
    std::lock_guard<std::mutex> lk(ts->mu);
    if (!h) {
        // A thread timer: a fresh id unless `id` names one of them.
        bool found = false;
        for (auto& tm : ts->timers)
            if (!tm.h && tm.id == id && id) found = true;
        if (!found) id = ts->next_timer_id++;
    }
    ms = std::max<UINT>(ms, 10);
    for (auto& tm : ts->timers) {
        if (tm.h == h && tm.id == id) {
            tm.interval = ms;
            tm.proc = proc;
            tm.due = now_ms() + ms;
            return h ? 1 : id;
        }
    }
    ts->timers.push_back(Timer{h, id, ms, proc, now_ms() + ms});
    notify_thread(ts);
    return h ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
    ThreadState* ts = nullptr;
    if (h) {
        Wnd* w = wnd_get(h);
        if (!w) return FALSE;
        ts = ts_for(w->tid);
    } else {
        ts = ts_current();
    }
    if (!ts) return FALSE;
    std::lock_guard<std::mutex> lk(ts->mu);
    auto& v = ts->timers;
    auto it = std::find_if(v.begin(), v.end(), [&](const Timer& t) { return t.h == h && t.id == id; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    // A WM_TIMER already taken but not dispatched is not recalled.
    return TRUE;
}

// ---------------------------------------------------------------------------
// Activation, focus and capture

namespace platgui {

void activate_top(Wnd* top, int how) {
    ThreadState* ts = ts_current();
    HWND nh = top ? top->h : nullptr;
    HWND old = ts->active;
    if (old == nh) return;
    Wnd* ow = wnd_get(old);
    if (ow) {
        if (!wnd_call(ow, WM_NCACTIVATE, FALSE, 0)) {
            // The old window refused: it stays active.
            if (wnd_get(old)) return;
        }
        if ((ow = wnd_get(old))) wnd_call(ow, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)),
                                          reinterpret_cast<LPARAM>(nh));
    }
    bool app_was_active = old != nullptr;
    ts->active = nh;
    if (!top) {
        if (ow && wnd_get(old)) wnd_call(wnd_get(old), WM_ACTIVATEAPP, FALSE, 0);
        if (ts->focus) {
            HWND f = ts->focus;
            ts->focus = nullptr;
            if (Wnd* fw = wnd_get(f)) wnd_call(fw, WM_KILLFOCUS, 0, 0);
        }
        return;
    }
    if (!app_was_active) wnd_call(top, WM_ACTIVATEAPP, TRUE, 0);
    if (!wnd_get(nh)) return;
    if (top->style & WS_VISIBLE) SetWindowPos(nh, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!(top = wnd_get(nh))) return;
    wnd_call(top, WM_NCACTIVATE, TRUE, 0);
    if (!(top = wnd_get(nh))) return;
    wnd_call(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(nh)), reinterpret_cast<LPARAM>(old));
    if (top->widget && !offscreen()) top->widget->activateWindow();
}

}  // namespace platgui

HWND SetActiveWindow(HWND h) {
    ThreadState* ts = ts_current();
    HWND old = ts->active;
    Wnd* w = h ? wnd_get(h) : nullptr;
    if (h && !w) return nullptr;
    if (w) w = wnd_top_of(w);
    activate_top(w, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() { return ts_current()->active; }
BOOL SetForegroundWindow(HWND h) { return SetActiveWindow(h) != nullptr || GetActiveWindow() == h; }
HWND GetForegroundWindow() { return ts_current()->active; }

HWND SetFocus(HWND h) {
    ThreadState* ts = ts_current();
    HWND old = ts->focus;
    if (h == old) return old;
    Wnd* w = nullptr;
    if (h) {
        w = wnd_get(h);
        if (!w || (w->style & WS_DISABLED)) return nullptr;
        Wnd* top = wnd_top_of(w);
        if (top && ts->active != top->h) {
            activate_top(top, WA_ACTIVE);
            if (ts->focus == h) return old;  // activation already moved the focus here
            old = ts->focus;
        }
        if (!wnd_get(h)) return nullptr;
    }
    ts->focus = h;
    if (Wnd* ow = wnd_get(old)) wnd_call(ow, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    if (ts->focus != h) return old;
    if ((w = wnd_get(h))) wnd_call(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return ts_current()->focus; }

HWND SetCapture(HWND h) {
    ThreadState* ts = ts_current();
    HWND old = ts->capture;
    if (old == h) return old;
    ts->capture = h;
    if (Wnd* ow = wnd_get(old)) wnd_call(ow, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    Wnd* w = wnd_get(h);
    if (w) {
        Wnd* top = wnd_top_of(w);
        if (top && top->widget && !offscreen()) top->widget->grabMouse();
    }
    return old;
}

BOOL ReleaseCapture() {
    ThreadState* ts = ts_current();
    HWND old = ts->capture;
    if (!old) return TRUE;
    ts->capture = nullptr;
    if (Wnd* ow = wnd_get(old)) {
        Wnd* top = wnd_top_of(ow);
        if (top && top->widget && !offscreen()) top->widget->releaseMouse();
        wnd_call(ow, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

HWND GetCapture() { return ts_current()->capture; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme) return FALSE;
    ThreadState* ts = ts_current();
    if (tme->dwFlags & TME_QUERY) {
        tme->hwndTrack = ts->track_hwnd;
        tme->dwFlags = ts->track_hwnd ? ts->track_flags : 0;
        tme->dwHoverTime = ts->hover_time;
        return TRUE;
    }
    if (tme->dwFlags & TME_CANCEL) {
        if (ts->track_hwnd == tme->hwndTrack) {
            ts->track_flags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
            if (!(ts->track_flags & (TME_HOVER | TME_LEAVE))) ts->track_hwnd = nullptr;
        }
        return TRUE;
    }
    if (!wnd_get(tme->hwndTrack)) return FALSE;
    POINT p;
    GetCursorPos(&p);
    if (WindowFromPoint(p) != tme->hwndTrack) {
        // Not under the mouse: the leave notice comes at once.
        if (tme->dwFlags & TME_LEAVE) PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    if (ts->track_hwnd != tme->hwndTrack) ts->track_flags = 0;
    ts->track_hwnd = tme->hwndTrack;
    ts->track_flags |= tme->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
    if (tme->dwFlags & TME_HOVER) {
        ts->hover_time = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
        ts->hover_pt = p;
        ts->hover_start = now_ms();
        ts->hover_armed = true;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Default processing

namespace platgui {

static void erase_background(Wnd* w, HDC hdc) {
    HBRUSH br = w->cls->background;
    if (!br) return;
    RECT rc;
    GetClientRect(w->h, &rc);
    if (reinterpret_cast<ULONG_PTR>(br) <= 31) br = GetSysColorBrush(static_cast<int>(reinterpret_cast<ULONG_PTR>(br)) - 1);
    FillRect(hdc, &rc, br);
}

static LRESULT sys_command(Wnd* w, WPARAM wp, LPARAM lp) {
    UINT cmd = static_cast<UINT>(wp) & 0xFFF0u;
    HWND h = w->h;
    switch (cmd) {
        case SC_SIZE:
        case SC_MOVE:
            if (w->show_state == SW_SHOWMAXIMIZED) return 0;  // a maximised window stays put
            move_size_loop(w, static_cast<UINT>(wp));
            return 0;
        case SC_CLOSE:
            PostMessageW(h, WM_CLOSE, 0, 0);
            return 0;
        case SC_VSCROLL:
        case SC_HSCROLL:
            scroll_track_loop(w, cmd == SC_VSCROLL ? SB_VERT : SB_HORZ, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case SC_MINIMIZE:
            ShowWindow(h, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(h, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(h, SW_RESTORE);
            return 0;
    }
    (void)lp;
    return 0;
}

}  // namespace platgui

LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs && cs->lpszName) w->text = cs->lpszName;
            return TRUE;
        }
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(lp);
            RECT in = nc_insets(w->style, w->exstyle, w->menu != nullptr && wnd_is_top(w), !wnd_is_top(w));
            if (w->show_state == SW_SHOWMINIMIZED) {
                r->right = r->left;
                r->bottom = r->top;
                return 0;
            }
            r->left += in.left;
            r->top += in.top;
            r->right -= in.right;
            r->bottom -= in.bottom;
            return 0;
        }
        case WM_NCHITTEST: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            return nc_hittest_default(w, p);
        }
        case WM_NCPAINT:
            nc_paint_default(w);
            return 0;
        case WM_NCACTIVATE:
            w->nc_active = wp != 0;
            if (lp != -1) {
                w->nc_dirty = true;
                wake_thread_of(w);
            }
            return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !IsIconic(h)) {
                ThreadState* ts = ts_current();
                if (!ts->focus || (ts->focus != h && !IsChild(h, ts->focus))) SetFocus(h);
            }
            return 0;
        case WM_MOUSEACTIVATE: {
            if (!wnd_is_top(w)) {
                LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wp, lp);
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_SETCURSOR: {
            if (!wnd_is_top(w)) {
                if (SendMessageW(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
            }
            int hit = static_cast<SHORT>(LOWORD(lp));
            switch (hit) {
                case HTLEFT:
                case HTRIGHT:
                    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
                    return TRUE;
                case HTTOP:
                case HTBOTTOM:
                    SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
                    return TRUE;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT:
                    SetCursor(LoadCursorW(nullptr, IDC_SIZENWSE));
                    return TRUE;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                    SetCursor(LoadCursorW(nullptr, IDC_SIZENESW));
                    return TRUE;
                case HTCLIENT:
                    if (reinterpret_cast<HWND>(wp) == h && w->cls->cursor) {
                        SetCursor(w->cls->cursor);
                        return TRUE;
                    }
                    if (reinterpret_cast<HWND>(wp) == h) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                    return FALSE;
                default:
                    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                    return FALSE;
            }
        }
        case WM_NCLBUTTONDOWN: {
            int hit = static_cast<int>(wp);
            if (hit == HTCAPTION) {
                SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
            } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
                SendMessageW(h, WM_SYSCOMMAND, SC_SIZE | static_cast<UINT>(hit - HTLEFT + WMSZ_LEFT), lp);
            } else if (hit == HTCLOSE) {
                SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, lp);
            } else if (hit == HTMAXBUTTON) {
                SendMessageW(h, WM_SYSCOMMAND, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE, lp);
            } else if (hit == HTMINBUTTON) {
                SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, lp);
            } else if (hit == HTVSCROLL) {
                SendMessageW(h, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lp);
            } else if (hit == HTHSCROLL) {
                SendMessageW(h, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lp);
            }
            return 0;
        }
        case WM_NCLBUTTONDBLCLK:
            if (wp == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
                SendMessageW(h, WM_SYSCOMMAND, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE, lp);
            return 0;
        case WM_SYSCOMMAND:
            return sys_command(w, wp, lp);
        case WM_CLOSE:
            DestroyWindow(h);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            erase_background(w, reinterpret_cast<HDC>(wp));
            return w->cls->background ? 1 : 0;
        }
        case WM_SETTEXT: {
            auto* t = reinterpret_cast<LPCWSTR>(lp);
            w->text = t ? t : u"";
            if (w->widget)
                w->widget->setWindowTitle(QString::fromUtf16(w->text.data(), static_cast<qsizetype>(w->text.size())));
            if ((w->style & WS_CAPTION) == WS_CAPTION) {
                w->nc_dirty = true;
                wake_thread_of(w);
            }
            return TRUE;
        }
        case WM_GETTEXT: {
            auto* buf = reinterpret_cast<LPWSTR>(lp);
            int max = static_cast<int>(wp);
            if (!buf || max <= 0) return 0;
            int n = std::min<int>(max - 1, static_cast<int>(w->text.size()));
            std::copy_n(w->text.data(), n, buf);
            buf[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->text.size());
        case WM_WINDOWPOSCHANGING: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            if (wnd_is_top(w) && !(pos->flags & SWP_NOSIZE) &&
                ((w->style & WS_THICKFRAME) || (w->style & WS_CAPTION) == WS_CAPTION) &&
                w->show_state == SW_SHOWNORMAL) {
                QRect s = screen_rect();
                MINMAXINFO mmi{};
                mmi.ptMaxSize = POINT{s.width(), s.height()};
                mmi.ptMaxTrackSize = POINT{s.width() + 8, s.height() + 8};
                mmi.ptMinTrackSize = POINT{112, 27};
                wnd_call(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                pos->cx = std::clamp(pos->cx, static_cast<int>(mmi.ptMinTrackSize.x),
                                     std::max(static_cast<int>(mmi.ptMinTrackSize.x), static_cast<int>(mmi.ptMaxTrackSize.x)));
                pos->cy = std::clamp(pos->cy, static_cast<int>(mmi.ptMinTrackSize.y),
                                     std::max(static_cast<int>(mmi.ptMinTrackSize.y), static_cast<int>(mmi.ptMaxTrackSize.y)));
            }
            return 0;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            if (!(pos->flags & SWP_NOMOVE))
                wnd_call(w, WM_MOVE, 0, MAKELPARAM(w->rc.left + w->client.left, w->rc.top + w->client.top));
            if (!(w = wnd_get(h))) return 0;
            if (!(pos->flags & SWP_NOSIZE) || (pos->flags & SWP_FRAMECHANGED)) {
                WPARAM kind = w->show_state == SW_SHOWMAXIMIZED   ? SIZE_MAXIMIZED
                              : w->show_state == SW_SHOWMINIMIZED ? SIZE_MINIMIZED
                                                                  : SIZE_RESTORED;
                wnd_call(w, WM_SIZE, kind,
                         MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
            }
            return 0;
        }
        case WM_CHILDACTIVATE:
            return 0;
        case WM_CONTEXTMENU:
            if (!wnd_is_top(w)) return SendMessageW(w->parent, WM_CONTEXTMENU, wp, lp);
            return 0;
        case WM_MOUSEWHEEL:
            if (!wnd_is_top(w)) return SendMessageW(w->parent, WM_MOUSEWHEEL, wp, lp);
            return 0;
        case WM_SYSKEYDOWN:
            if (wp == VK_F4 && (GetKeyState(VK_MENU) & 0x8000) && wnd_is_top(w)) {
                SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            if (wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000))
                SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
            return 0;
        case WM_SYSKEYUP:
            // Alt or F10 alone asks for the menu bar.
            if (((wp == VK_MENU && ts_current()->last_key.alt_alone) ||
                 (wp == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000))) &&
                !(GetKeyState(VK_CONTROL) & 0x8000)) {
                Wnd* top = wnd_top_of(w);
                if (top) SendMessageW(top->h, WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            return 0;
        case WM_SYSCHAR:
            if (wp != VK_SPACE && !(w->style & WS_CHILD) && (GetKeyState(VK_MENU) & 0x8000))
                SendMessageW(h, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_F1 && !(GetKeyState(VK_CONTROL) & 0x8000)) {
                HELPINFO hi{};
                hi.cbSize = sizeof(hi);
                hi.iContextType = HELPINFO_WINDOW;
                hi.iCtrlId = static_cast<int>(w->id);
                hi.hItemHandle = h;
                GetCursorPos(&hi.MousePos);
                SendMessageW(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
            }
            return 0;
        case WM_KEYUP:
            if (wp == VK_APPS) SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
            return 0;
        case WM_RBUTTONUP: {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &p);
            SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_HELP:
            if (!wnd_is_top(w)) return SendMessageW(w->parent, WM_HELP, wp, lp);
            return 0;
        case WM_CANCELMODE:
            if (ts_current()->capture == h) ReleaseCapture();
            return 0;
        case WM_GETMINMAXINFO:
        case WM_SHOWWINDOW:
            return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Move and size loop

namespace platgui {

void move_size_loop(Wnd* w, UINT cmd) {
    HWND h = w->h;
    ThreadState* ts = ts_current();
    bool sizing = (cmd & 0xFFF0u) == SC_SIZE;
    int edge = static_cast<int>(cmd & 0x0Fu);
    if (!sizing) edge = 0;
    RECT orig;
    GetWindowRect(h, &orig);
    POINT start = ts->last.pt;
    wnd_call(w, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(h);
    bool cancelled = false;
    POINT parent_origin{0, 0};
    if (Wnd* ww = wnd_get(h); ww && !wnd_is_top(ww))
        if (Wnd* p = wnd_get(ww->parent)) parent_origin = wnd_client_screen_origin(p);
    for (;;) {
        MSG m;
        if (!GetMessageW(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!wnd_get(h) || ts->capture != h) break;
        UINT k = m.message;
        if (k == WM_MOUSEMOVE || k == WM_NCMOUSEMOVE) {
            int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
            RECT r = orig;
            if (!sizing) {
                OffsetRect(&r, dx, dy);
            } else {
                if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
                if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
                if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
                if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.bottom += dy;
                MINMAXINFO mmi{};
                QRect s = screen_rect();
                mmi.ptMaxTrackSize = POINT{s.width() + 8, s.height() + 8};
                mmi.ptMinTrackSize = POINT{112, 27};
                wnd_call(wnd_get(h), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (!wnd_get(h)) break;
                auto clampw = [&](LONG& moving, LONG fixed, bool moving_is_low, LONG mn, LONG mx) {
                    LONG size = moving_is_low ? fixed - moving : moving - fixed;
                    LONG c = std::clamp(size, mn, std::max(mn, mx));
                    moving = moving_is_low ? fixed - c : fixed + c;
                };
                bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
                bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
                if (left) clampw(r.left, r.right, true, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
                else clampw(r.right, r.left, false, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
                if (top) clampw(r.top, r.bottom, true, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
                else clampw(r.bottom, r.top, false, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
            }
            Wnd* cw = wnd_get(h);
            if (!cw) break;
            wnd_call(cw, sizing ? WM_SIZING : WM_MOVING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&r));
            if (!wnd_get(h)) break;
            SetWindowPos(h, nullptr, r.left - parent_origin.x, r.top - parent_origin.y, r.right - r.left,
                         r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE | (sizing ? 0u : SWP_NOSIZE));
            continue;
        }
        if (k == WM_LBUTTONUP || k == WM_NCLBUTTONUP) break;
        if (k == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            cancelled = true;
            break;
        }
        if (k == WM_KEYDOWN || k == WM_KEYUP || k == WM_CHAR || (k >= WM_MOUSEFIRST && k <= WM_MOUSELAST) ||
            (k >= WM_NCMOUSEMOVE && k <= WM_NCMBUTTONDBLCLK))
            continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (cancelled && wnd_get(h)) {
        SetWindowPos(h, nullptr, orig.left - parent_origin.x, orig.top - parent_origin.y, orig.right - orig.left,
                     orig.bottom - orig.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (ts->capture == h) ReleaseCapture();
    if (Wnd* ww = wnd_get(h)) wnd_call(ww, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platgui

// ---------------------------------------------------------------------------
// Caret

namespace platgui {
static void caret_changed(ThreadState* ts) {
    g_blink_on = true;  // a caret that moves or appears is seen at once
    if (Wnd* w = wnd_get(ts->caret.h)) wnd_surface_changed(w);
}

void caret_blink() {
    g_blink_on = !g_blink_on;
    ThreadState* ts = ts_current();
    if (Wnd* w = wnd_get(ts->caret.h); w && ts->caret.hide == 0) wnd_surface_changed(w);
}
}  // namespace platgui

BOOL CreateCaret(HWND h, HANDLE, int width, int height) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    ThreadState* ts = ts_current();
    caret_changed(ts);
    ts->caret = Caret{h, width > 0 ? width : 1, height > 0 ? height : 16, 0, 0, 1};
    return TRUE;
}

BOOL DestroyCaret() {
    ThreadState* ts = ts_current();
    if (!ts->caret.h) return FALSE;
    caret_changed(ts);
    ts->caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND h) {
    ThreadState* ts = ts_current();
    if (!ts->caret.h || (h && h != ts->caret.h)) return FALSE;
    if (ts->caret.hide > 0) --ts->caret.hide;
    caret_changed(ts);
    return TRUE;
}

BOOL HideCaret(HWND h) {
    ThreadState* ts = ts_current();
    if (!ts->caret.h || (h && h != ts->caret.h)) return FALSE;
    ++ts->caret.hide;
    caret_changed(ts);
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    ThreadState* ts = ts_current();
    if (!ts->caret.h) return FALSE;
    ts->caret.x = x;
    ts->caret.y = y;
    caret_changed(ts);
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
    ThreadState* ts = ts_current();
    if (!ts->caret.h || !pt) return FALSE;
    *pt = POINT{ts->caret.x, ts->caret.y};
    return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

// ---------------------------------------------------------------------------
// Composition

namespace platgui {

static void compose_into(QImage& dst, Wnd* w, QPoint at, const QRect& clip, int with_caret) {
    if (w->surface.isNull()) return;
    QPainter p(&dst);
    p.setClipRect(clip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(at, w->surface);
    p.end();
    QRect client(at.x() + w->client.left, at.y() + w->client.top, w->client.right - w->client.left,
                 w->client.bottom - w->client.top);
    QRect cclip = clip.intersected(client);
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        Wnd* c = wnd_get(*it);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        QPoint cat(client.left() + c->rc.left, client.top() + c->rc.top);
        QRect crect(cat, QSize(c->rc.right - c->rc.left, c->rc.bottom - c->rc.top));
        compose_into(dst, c, cat, cclip.intersected(crect), with_caret);
    }
    if (with_caret) {
        ThreadState* ts = ts_for(w->tid);
        if (ts && ts->caret.h == w->h && ts->caret.hide == 0 && (with_caret == 2 || g_blink_on)) {
            QRect cr(client.left() + ts->caret.x, client.top() + ts->caret.y, ts->caret.w, ts->caret.hgt);
            cr = cr.intersected(cclip).intersected(dst.rect());
            for (int y = cr.top(); y <= cr.bottom(); ++y) {
                auto* line = reinterpret_cast<std::uint32_t*>(dst.scanLine(y));
                for (int x = cr.left(); x <= cr.right(); ++x) line[x] ^= 0x00FFFFFFu;
            }
        }
    }
}

QImage compose(Wnd* w, int with_caret) {
    int wdt = std::max(1, static_cast<int>(w->rc.right - w->rc.left));
    int hgt = std::max(1, static_cast<int>(w->rc.bottom - w->rc.top));
    QImage img(wdt, hgt, QImage::Format_RGB32);
    img.fill(0xFFFFFFFFu);
    compose_into(img, w, QPoint(0, 0), img.rect(), with_caret);
    return img;
}

QImage& screen_overlay() {
    static QImage* img = new QImage;
    return *img;
}

void screen_overlay_changed() {
    for (HWND t : T().tops)
        if (Wnd* w = wnd_get(t); w && w->widget) w->widget->update();
}

}  // namespace platgui

// ---------------------------------------------------------------------------
// Metrics and small helpers

int GetSystemMetrics(int index) {
    QRect s = screen_rect();
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXMAXIMIZED:
            return s.width();
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
        case SM_CYMAXIMIZED:
            return s.height();
        case SM_CYFULLSCREEN:
            return s.height() - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return 17;
        case SM_CYCAPTION:
        case SM_CYMENU:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYSMCAPTION:
            return 15;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 18;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return 112;
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return 27;
        case SM_CXMAXTRACK:
            return s.width() + 8;
        case SM_CYMAXTRACK:
            return s.height() + 8;
        case SM_CXMINIMIZED:
            return 160;
        case SM_CYMINIMIZED:
            return 24;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CMONITORS:
            return 1;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 13;
        case SM_XVIRTUALSCREEN:
            return s.left();
        case SM_YVIRTUALSCREEN:
            return s.top();
    }
    return 0;
}

UINT GetDoubleClickTime() { return 500; }

void plat_test_set_spy(PlatMsgSpy spy, void* ctx) {
    T().spy = spy;
    T().spy_ctx = ctx;
}

BOOL SetRect(LPRECT rc, int l, int t, int r, int b) {
    if (!rc) return FALSE;
    *rc = RECT{l, t, r, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL PtInRect(const RECT* rc, POINT p) {
    return rc && p.x >= rc->left && p.x < rc->right && p.y >= rc->top && p.y < rc->bottom;
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}
BOOL InflateRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (r.left >= r.right || r.top >= r.bottom) {
        *d = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *d = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
    } else if (IsRectEmpty(b)) {
        *d = *a;
    } else {
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
int MulDiv(int n, int num, int den) {
    if (den == 0) return -1;
    long long p = static_cast<long long>(n) * num;
    long long half = (den > 0 ? den : -den) / 2;
    long long r = ((p >= 0) == (den > 0)) ? (p + ((p >= 0) ? half : -half)) / den : (p - ((p >= 0) ? half : -half)) / den;
    if (r > 0x7fffffffLL || r < -0x7fffffffLL - 1) return -1;
    return static_cast<int>(r);
}

