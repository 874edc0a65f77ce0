// Test support: the pump, scripted Qt input and grabs.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>

#include <chrono>
#include <thread>

#include "plat_gui_internal.h"

using namespace platgui;

int plat_test_pump() {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    return n;
}

int plat_test_pump_for(unsigned ms) {
    int n = 0;
    std::int64_t end = now_ms() + ms;
    while (now_ms() < end) {
        n += plat_test_pump();
        if (GetQueueStatus(QS_ALLINPUT) & 0xFFFF0000u) continue;
        MSG m;
        if (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return n;
}

static QWidget* widget_for(HWND h) {
    Wnd* w = wnd_get(h);
    Wnd* top = w ? wnd_top_of(w) : nullptr;
    return top ? top->widget : nullptr;
}

BOOL plat_test_keys(HWND h, const char* keys) {
    if (!ensure_app() || !keys) return FALSE;
    QWidget* wd = widget_for(h);
    if (!wd) return FALSE;
    QKeySequence seq = QKeySequence::fromString(QString::fromUtf8(keys), QKeySequence::PortableText);
    if (seq.isEmpty()) return FALSE;
    for (int i = 0; i < seq.count(); ++i) {
        QKeyCombination kc = seq[i];
        Qt::KeyboardModifiers mods = kc.keyboardModifiers();
        int key = kc.key();
        Qt::KeyboardModifiers held;
        auto send = [&](QEvent::Type t, int k, Qt::KeyboardModifiers m, const QString& text) {
            QKeyEvent ev(t, k, m, text);
            QCoreApplication::sendEvent(wd, &ev);
        };
        const std::pair<Qt::KeyboardModifier, int> order[] = {
            {Qt::ControlModifier, Qt::Key_Control}, {Qt::AltModifier, Qt::Key_Alt}, {Qt::ShiftModifier, Qt::Key_Shift}};
        for (auto& [mod, mk] : order)
            if (mods & mod) {
                held |= mod;
                send(QEvent::KeyPress, mk, held, QString());
            }
        QString text;
        if (!(mods & (Qt::ControlModifier | Qt::AltModifier)) && ((key >= 0x20 && key < 0x7F) || (key >= 0xA0 && key < 0x250))) {
            QChar c(key);
            text = (mods & Qt::ShiftModifier) ? QString(c.toUpper()) : QString(c.toLower());
        } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            text = QStringLiteral("\r");
        }
        send(QEvent::KeyPress, key, held, text);
        send(QEvent::KeyRelease, key, held, text);
        for (auto it = std::rbegin(order); it != std::rend(order); ++it)
            if (mods & it->first) {
                held &= ~it->first;
                send(QEvent::KeyRelease, it->second, held, QString());
            }
    }
    return TRUE;
}

BOOL plat_test_mouse(PlatTestMouse kind, int x, int y, int button, UINT mods) {
    if (!ensure_app()) return FALSE;
    static Qt::MouseButtons held;
    static HWND pressed_in = nullptr;  // Qt keeps sending to the window a button went down in
    POINT p{x, y};
    HWND target = GetCapture();
    if (!target && held && IsWindow(pressed_in)) target = pressed_in;
    if (!target) target = WindowFromPoint(p);
    if (!held) pressed_in = target;
    QWidget* wd = widget_for(target);
    if (!wd) return FALSE;
    Wnd* top = wnd_top_of(wnd_get(target));
    QPointF local(x - top->rc.left, y - top->rc.top);
    QPointF global(x, y);
    Qt::KeyboardModifiers km;
    if (mods & MK_SHIFT) km |= Qt::ShiftModifier;
    if (mods & MK_CONTROL) km |= Qt::ControlModifier;
    Qt::MouseButton b = button == 2 ? Qt::RightButton : button == 4 ? Qt::MiddleButton : Qt::LeftButton;
    if (kind == PLAT_MOUSE_WHEEL) {
        QWheelEvent ev(local, global, QPoint(), QPoint(0, button), held, km, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(wd, &ev);
        return TRUE;
    }
    QEvent::Type t = QEvent::MouseMove;
    Qt::MouseButton which = Qt::NoButton;
    if (kind == PLAT_MOUSE_DOWN || kind == PLAT_MOUSE_DBLCLK) {
        held |= b;
        which = b;
        t = kind == PLAT_MOUSE_DOWN ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick;
    } else if (kind == PLAT_MOUSE_UP) {
        held &= ~b;
        which = b;
        t = QEvent::MouseButtonRelease;
    }
    QMouseEvent ev(t, local, global, which, held, km);
    QCoreApplication::sendEvent(wd, &ev);
    return TRUE;
}

static PlatImage grab(HWND h, bool shown) {
    PlatImage out;
    Wnd* w = wnd_get(h);
    if (!w) return out;
    QImage img = shown ? shown_image(w, true) : compose(w, 0);
    out.width = img.width();
    out.height = img.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
        std::copy_n(line, out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
    }
    return out;
}

PlatImage plat_test_grab(HWND h) { return grab(h, false); }
PlatImage plat_test_grab_shown(HWND h) { return grab(h, true); }

BOOL plat_test_save_png(const PlatImage& img, const char* path) {
    if (img.width <= 0 || img.height <= 0 || !path) return FALSE;
    QImage q(img.width, img.height, QImage::Format_RGB32);
    for (int y = 0; y < img.height; ++y)
        std::copy_n(img.pixels.begin() + static_cast<std::ptrdiff_t>(y) * img.width, img.width,
                    reinterpret_cast<std::uint32_t*>(q.scanLine(y)));
    return q.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}
