// Qt input becomes queued keyboard and mouse messages with virtual-key codes;
// key state as of the message being handled; TranslateMessage; cursors.
#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "plat_gui_internal.h"

namespace platgui {

namespace {
std::atomic<BYTE> g_async[256];
POINT g_mouse{0, 0};
HCURSOR g_cursor = nullptr;
int g_cursor_count = 0;

struct ClickMemo {
    HWND h = nullptr;
    UINT msg = 0;
    DWORD time = 0;
    POINT pt{};
    bool nc = false;
} g_last_click;
}  // namespace

void keys_set_async(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    BYTE v = g_async[vk].load();
    if (down && !(v & 0x80)) v ^= 0x01;
    v = down ? (v | 0x80) : (v & ~0x80);
    g_async[vk].store(v);
}

void mouse_set_pos(POINT p) { g_mouse = p; }

int vk_from_qt(int k) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Pause: return VK_PAUSE;
        case Qt::Key_Print: return VK_SNAPSHOT;
        case Qt::Key_Clear: return VK_CLEAR;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return VK_MENU;
        case Qt::Key_Meta: return VK_LWIN;
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_NumLock: return VK_NUMLOCK;
        case Qt::Key_ScrollLock: return VK_SCROLL;
        case Qt::Key_Menu: return VK_APPS;
        case Qt::Key_Help: return VK_HELP;
        case Qt::Key_Space: return VK_SPACE;
        // Punctuation, as on a US layout; shifted symbols give their key.
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return VK_OEM_1;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less: return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater: return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question: return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return VK_OEM_7;
        case Qt::Key_Exclam: return '1';
        case Qt::Key_At: return '2';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
    }
    return 0;
}

static bool vk_extended(int vk) {
    switch (vk) {
        case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
        case VK_RCONTROL: case VK_RMENU: case VK_SNAPSHOT:
            return true;
    }
    return false;
}

static BYTE mods_of(unsigned qm) {
    BYTE m = 0;
    if (qm & Qt::ShiftModifier) m |= 1;
    if (qm & Qt::ControlModifier) m |= 2;
    if (qm & Qt::AltModifier) m |= 4;
    return m;
}

static BYTE buttons_of(unsigned qb) {
    BYTE b = 0;
    if (qb & Qt::LeftButton) b |= MK_LBUTTON;
    if (qb & Qt::RightButton) b |= MK_RBUTTON;
    if (qb & Qt::MiddleButton) b |= MK_MBUTTON;
    return b;
}

static BYTE g_buttons = 0;
static BYTE g_mods = 0;
static bool g_alt_alone = false;

void input_key(Wnd* top, bool press, int qt_key, unsigned qt_mods, bool autorepeat, const std::u16string& text) {
    int vk = vk_from_qt(qt_key);
    // Keys of other layouts that give text arrive as VK_PACKET with their text.
    if (!vk && !text.empty()) vk = VK_PACKET;
    if (!vk) return;
    BYTE mods = mods_of(qt_mods);
    // The modifier's own press or release is part of the state it leaves.
    if (vk == VK_SHIFT) mods = press ? (mods | 1) : (mods & ~1);
    if (vk == VK_CONTROL) mods = press ? (mods | 2) : (mods & ~2);
    if (vk == VK_MENU) mods = press ? (mods | 4) : (mods & ~4);
    g_mods = mods;
    bool was_down = g_async[vk].load() & 0x80;
    bool alt_alone = false;
    if (press) {
        if (vk == VK_MENU) {
            if (!was_down) g_alt_alone = true;
        } else {
            g_alt_alone = false;
        }
    } else if (vk == VK_MENU) {
        alt_alone = g_alt_alone;
        g_alt_alone = false;
    }
    keys_set_async(vk, press);
    keys_set_async(VK_SHIFT, mods & 1);
    keys_set_async(VK_CONTROL, mods & 2);
    keys_set_async(VK_MENU, mods & 4);
    ThreadState* ts = ts_for(top->tid);
    if (!ts) return;
    // Keys go to the focus window, whichever Qt window the key came through.
    Wnd* tw = wnd_get(ts->focus);
    bool alt = (mods & 4) != 0;
    bool ctrl = (mods & 2) != 0;
    bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
    if (!tw) {
        // No focus: keys go to the active window as system keys.
        tw = ts->active ? wnd_get(ts->active) : top;
        sys = true;
    }
    if (!tw) return;
    UINT msg = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lp = 1;
    if (vk_extended(vk)) lp |= 1u << 24;
    if (alt) lp |= 1u << 29;
    if (press && (was_down || autorepeat)) lp |= 1u << 30;
    if (!press) lp |= (1u << 30) | (1u << 31);
    QueuedMsg q;
    q.m = MSG{tw->h, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp), msg_time(), g_mouse};
    q.snap.valid = true;
    q.snap.vk = static_cast<BYTE>(vk);
    q.snap.down = press;
    q.snap.mods = mods;
    q.snap.buttons = g_buttons;
    q.snap.text = (text.size() == 1 || text.size() == 2) ? text[0] : 0;
    q.snap.text2 = text.size() == 2 ? text[1] : 0;
    q.snap.alt_alone = alt_alone;
    ts_post_input(ts, q);
}

static bool class_dblclks(Wnd* w) { return w && w->cls && (w->cls->style & CS_DBLCLKS); }

void input_mouse(Wnd* top, int kind, POINT screen, unsigned qt_buttons_after, unsigned qt_button, unsigned qt_mods,
                 int wheel) {
    ThreadState* ts = ts_for(top->tid);
    if (!ts) return;
    g_mouse = screen;
    BYTE before = g_buttons;
    g_buttons = buttons_of(qt_buttons_after);
    g_mods = mods_of(qt_mods);
    keys_set_async(VK_LBUTTON, g_buttons & MK_LBUTTON);
    keys_set_async(VK_RBUTTON, g_buttons & MK_RBUTTON);
    keys_set_async(VK_MBUTTON, g_buttons & MK_MBUTTON);
    keys_set_async(VK_SHIFT, g_mods & 1);
    keys_set_async(VK_CONTROL, g_mods & 2);
    keys_set_async(VK_MENU, g_mods & 4);
    (void)before;
    WPARAM keys = g_buttons;
    if (g_mods & 1) keys |= MK_SHIFT;
    if (g_mods & 2) keys |= MK_CONTROL;

    QueuedMsg q;
    q.snap.valid = true;
    q.snap.mods = g_mods;
    q.snap.buttons = g_buttons;
    q.m.time = msg_time();
    q.m.pt = screen;

    if (kind == PLAT_MOUSE_WHEEL) {
        HWND f = ts->focus ? ts->focus : ts->active;
        if (!f) return;
        q.m.hwnd = f;
        q.m.message = WM_MOUSEWHEEL;
        q.m.wParam = MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(static_cast<SHORT>(wheel)));
        q.m.lParam = MAKELPARAM(screen.x, screen.y);
        ts_post_input(ts, q);
        return;
    }

    HWND target = nullptr;
    LRESULT hit = HTCLIENT;
    if (ts->capture) {
        target = ts->capture;
    } else {
        target = window_from_point_in(top, screen);
        Wnd* tw = wnd_get(target);
        if (!tw) return;
        hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        if (hit == HTTRANSPARENT && !wnd_is_top(tw)) {
            target = tw->parent;
            hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
        }
        if (!wnd_get(target)) return;
    }
    Wnd* tw = wnd_get(target);
    if (!tw) return;
    // Disabled windows get no mouse input: a disabled child's parent does.
    while (tw && (tw->style & WS_DISABLED) && !ts->capture) {
        if (wnd_is_top(tw)) return;
        target = tw->parent;
        tw = wnd_get(target);
        hit = HTCLIENT;
    }
    if (!tw) return;

    // Mouse tracking: the window the mouse left hears of it.
    if (ts->track_hwnd && (ts->track_flags & TME_LEAVE) && target != ts->track_hwnd) {
        PostMessageW(ts->track_hwnd, WM_MOUSELEAVE, 0, 0);
        ts->track_flags &= ~TME_LEAVE;
        if (!(ts->track_flags & TME_HOVER)) ts->track_hwnd = nullptr;
    }
    if (ts->track_hwnd == target && (ts->track_flags & TME_HOVER) && kind == PLAT_MOUSE_MOVE) {
        if (std::abs(screen.x - ts->hover_pt.x) > 2 || std::abs(screen.y - ts->hover_pt.y) > 2) {
            ts->hover_pt = screen;
            ts->hover_start = now_ms();
        }
    }

    UINT msg = WM_MOUSEMOVE;
    int button = 0;
    if (kind == PLAT_MOUSE_DOWN || kind == PLAT_MOUSE_DBLCLK || kind == PLAT_MOUSE_UP) {
        button = (qt_button & Qt::LeftButton) ? 0 : (qt_button & Qt::RightButton) ? 1 : 2;
        static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        msg = (kind == PLAT_MOUSE_UP) ? ups[button] : downs[button];
    }
    bool nc = hit != HTCLIENT && !ts->capture;

    if (msg == WM_MOUSEMOVE && !ts->capture) {
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(hit)), nc ? WM_NCMOUSEMOVE : WM_MOUSEMOVE));
    }

    bool is_down = (kind == PLAT_MOUSE_DOWN || kind == PLAT_MOUSE_DBLCLK);
    if (is_down) g_alt_alone = false;
    if (is_down) {
        // Activation by the click.
        Wnd* tt = wnd_top_of(tw);
        if (tt && !ts->capture) {
            LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(tt->h),
                                      MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(hit)), msg));
            if (!wnd_get(target)) return;
            if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && ts->active != tt->h) activate_top(tt, WA_CLICKACTIVE);
            // A click in an MDI child that is not the active one activates it.
            for (Wnd* a = wnd_get(target); a && !wnd_is_top(a); a = wnd_get(a->parent)) {
                Wnd* p = wnd_get(a->parent);
                if (p && p->is_mdi_client) {
                    if (p->mdi_active != a->h) SendMessageW(p->h, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a->h), 0);
                    break;
                }
            }
            if (!wnd_get(target)) return;
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
        }
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(hit)), msg));
        if (!wnd_get(target)) return;
        // Double clicks are made here, by time and distance, and only for
        // classes that ask for them (the frame always gets them).
        DWORD t = q.m.time;
        bool dbl = g_last_click.h == target && g_last_click.msg == msg && g_last_click.nc == nc &&
                   t - g_last_click.time <= GetDoubleClickTime() &&
                   std::abs(screen.x - g_last_click.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(screen.y - g_last_click.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl && (nc || class_dblclks(tw))) {
            msg += 2;  // WM_xBUTTONDBLCLK
            g_last_click = ClickMemo{};
        } else {
            g_last_click = ClickMemo{target, msg, t, screen, nc};
        }
    }
    if (nc) msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    q.m.hwnd = target;
    q.m.message = msg;
    if (nc) {
        q.m.wParam = static_cast<WPARAM>(hit);
        q.m.lParam = MAKELPARAM(screen.x, screen.y);
    } else {
        POINT cp = screen;
        ScreenToClient(target, &cp);
        q.m.wParam = keys;
        q.m.lParam = MAKELPARAM(cp.x, cp.y);
    }
    // Consecutive moves to the same window are merged.
    if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) {
        std::lock_guard<std::mutex> lk(ts->mu);
        if (!ts->input.empty()) {
            QueuedMsg& last = ts->input.back();
            if (last.m.message == msg && last.m.hwnd == target && last.m.wParam == q.m.wParam) {
                last = q;
                ts->cv.notify_all();
                return;
            }
        }
    }
    ts_post_input(ts, q);
}

void input_leave(Wnd* top) {
    ThreadState* ts = ts_for(top->tid);
    if (!ts || !ts->track_hwnd || !(ts->track_flags & TME_LEAVE)) return;
    Wnd* tw = wnd_get(ts->track_hwnd);
    if (tw && wnd_top_of(tw) == top && !ts->capture) {
        PostMessageW(ts->track_hwnd, WM_MOUSELEAVE, 0, 0);
        ts->track_flags &= ~TME_LEAVE;
        if (!(ts->track_flags & TME_HOVER)) ts->track_hwnd = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The widget's events

bool PlatWidget::event(QEvent* e) {
    Wnd* w = wnd_get(h_);
    if (!w) return QWidget::event(e);
    auto screen_of = [&](QPointF local) {
        return POINT{static_cast<LONG>(w->rc.left + static_cast<int>(std::floor(local.x()))),
                     static_cast<LONG>(w->rc.top + static_cast<int>(std::floor(local.y())))};
    };
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(e);
            QString t = ke->text();
            std::u16string text(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
            input_key(w, e->type() == QEvent::KeyPress, ke->key(), static_cast<unsigned>(ke->modifiers().toInt()),
                      ke->isAutoRepeat(), text);
            return true;
        }
        case QEvent::InputMethod: {
            auto* ie = static_cast<QInputMethodEvent*>(e);
            ThreadState* ts = ts_for(w->tid);
            HWND target = ts && ts->focus ? ts->focus : h_;
            bool pre = !ie->preeditString().isEmpty();
            if (pre && !composing) {
                composing = true;
                PostMessageW(target, WM_IME_STARTCOMPOSITION, 0, 0);
            }
            QString commit = ie->commitString();
            if (!commit.isEmpty() || (!pre && composing)) {
                if (composing) PostMessageW(target, WM_IME_ENDCOMPOSITION, 0, 0);
                composing = false;
                for (QChar c : commit) PostMessageW(target, WM_CHAR, c.unicode(), 1);
            }
            e->accept();
            return true;
        }
        case QEvent::ShortcutOverride:
            e->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            int kind = e->type() == QEvent::MouseMove            ? PLAT_MOUSE_MOVE
                       : e->type() == QEvent::MouseButtonRelease ? PLAT_MOUSE_UP
                                                                 : PLAT_MOUSE_DOWN;
            input_mouse(w, kind, screen_of(me->position()), static_cast<unsigned>(me->buttons().toInt()),
                        static_cast<unsigned>(me->button()), static_cast<unsigned>(me->modifiers().toInt()), 0);
            return true;
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(e);
            input_mouse(w, PLAT_MOUSE_WHEEL, screen_of(we->position()), static_cast<unsigned>(we->buttons().toInt()), 0,
                        static_cast<unsigned>(we->modifiers().toInt()), we->angleDelta().y());
            return true;
        }
        case QEvent::Leave:
            input_leave(w);
            return true;
        case QEvent::Close:
            e->ignore();
            PostMessageW(h_, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case QEvent::Move:
        case QEvent::Resize: {
            if (syncing || !isVisible()) break;
            QRect g = geometry();
            if (g.x() != w->rc.left || g.y() != w->rc.top || g.width() != w->rc.right - w->rc.left ||
                g.height() != w->rc.bottom - w->rc.top) {
                syncing = true;
                SetWindowPos(h_, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
                syncing = false;
            }
            break;
        }
        default:
            break;
    }
    return QWidget::event(e);
}

}  // namespace platgui

using namespace platgui;

SHORT GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    BYTE v = ts_current()->keys[vk];
    return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    BYTE v = g_async[vk].load();
    return static_cast<SHORT>((v & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return FALSE;
    std::memcpy(state, ts_current()->keys, 256);
    return TRUE;
}

BOOL GetCursorPos(LPPOINT pt) {
    if (!pt) return FALSE;
    *pt = g_mouse;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    g_mouse = POINT{x, y};
    if (ensure_app()) QCursor::setPos(x, y);
    return TRUE;
}

// The character a key gives, from the key and the shift state, for keys that
// came without text (scripted or synthesised messages).
static char16_t char_of_vk(int vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? char16_t(vk) : char16_t(vk + 32);
    if (vk >= '0' && vk <= '9') {
        static const char16_t shifted[] = u")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : char16_t(vk);
    }
    switch (vk) {
        case VK_SPACE: return u' ';
        case VK_RETURN: return u'\r';
        case VK_TAB: return u'\t';
        case VK_BACK: return 8;
        case VK_ESCAPE: return 27;
        case VK_OEM_1: return shift ? u':' : u';';
        case VK_OEM_PLUS: return shift ? u'+' : u'=';
        case VK_OEM_COMMA: return shift ? u'<' : u',';
        case VK_OEM_MINUS: return shift ? u'_' : u'-';
        case VK_OEM_PERIOD: return shift ? u'>' : u'.';
        case VK_OEM_2: return shift ? u'?' : u'/';
        case VK_OEM_3: return shift ? u'~' : u'`';
        case VK_OEM_4: return shift ? u'{' : u'[';
        case VK_OEM_5: return shift ? u'|' : u'\\';
        case VK_OEM_6: return shift ? u'}' : u']';
        case VK_OEM_7: return shift ? u'"' : u'\'';
    }
    return 0;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    ThreadState* ts = ts_current();
    int vk = static_cast<int>(msg->wParam);
    bool ctrl = (ts->keys[VK_CONTROL] & 0x80) != 0;
    bool shift = (ts->keys[VK_SHIFT] & 0x80) != 0;
    // No characters while Ctrl is down: Ctrl combinations are commands.
    if (ctrl) return FALSE;
    if (vk == VK_F10 || vk == VK_MENU || vk == VK_SHIFT || vk == VK_CONTROL) return FALSE;
    char16_t ch = 0, ch2 = 0;
    if (ts->last_key.valid && ts->last_key.vk == vk && ts->last_key.down && ts->last_key.text) {
        ch = ts->last_key.text;
        ch2 = ts->last_key.text2;
    } else {
        ch = char_of_vk(vk, shift);
    }
    if (!ch) return FALSE;
    if (msg->message == WM_SYSKEYDOWN && ch >= u'A' && ch <= u'Z' && !shift) ch = char16_t(ch + 32);
    UINT cm = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    QueuedMsg q;
    q.m = MSG{msg->hwnd, cm, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt};
    std::lock_guard<std::mutex> lk(ts->mu);
    if (ch2) {
        QueuedMsg q2 = q;
        q2.m.wParam = ch2;
        ts->posted.push_front(q2);
    }
    ts->posted.push_front(q);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Cursors

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        auto id = reinterpret_cast<ULONG_PTR>(name);
        if (!instance && id >= 32512 && id <= 32651) return reinterpret_cast<HCURSOR>(id);
        // The program's own cursor resources are looked up by the resource
        // loader; until one is installed they show as the arrow.
        return reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(32512));
    }
    return reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(32512));
}

static Qt::CursorShape shape_of(HCURSOR c) {
    switch (reinterpret_cast<ULONG_PTR>(c)) {
        case 32513: return Qt::IBeamCursor;
        case 32514: return Qt::WaitCursor;
        case 32515: return Qt::CrossCursor;
        case 32516: return Qt::UpArrowCursor;
        case 32642: return Qt::SizeFDiagCursor;
        case 32643: return Qt::SizeBDiagCursor;
        case 32644: return Qt::SizeHorCursor;
        case 32645: return Qt::SizeVerCursor;
        case 32646: return Qt::SizeAllCursor;
        case 32648: return Qt::ForbiddenCursor;
        case 32649: return Qt::PointingHandCursor;
        case 32650: return Qt::BusyCursor;
        case 32651: return Qt::WhatsThisCursor;
    }
    return Qt::ArrowCursor;
}

HCURSOR SetCursor(HCURSOR c) {
    HCURSOR old = g_cursor;
    g_cursor = c;
    if (old != c) {
        HWND h = WindowFromPoint(g_mouse);
        if (Wnd* w = wnd_get(h)) {
            Wnd* top = wnd_top_of(w);
            if (top && top->widget) {
                if (!c || g_cursor_count < 0)
                    top->widget->setCursor(Qt::BlankCursor);
                else
                    top->widget->setCursor(shape_of(c));
            }
        }
    }
    return old;
}

HCURSOR GetCursor() { return g_cursor; }

int ShowCursor(BOOL show) {
    g_cursor_count += show ? 1 : -1;
    return g_cursor_count;
}
