// Standard scroll bars: state, layout, drawing in the non-client area, and
// the tracking loop that sends WM_VSCROLL / WM_HSCROLL.
#include <algorithm>

#include "plat_gui_internal.h"

namespace platgui {

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFFF5C01u;

struct Geom {
    bool vert = true;
    QRect rect;  // window coordinates
    int start = 0, end = 0;  // along the axis
    int track0 = 0, track1 = 0;
    int thumb0 = 0, thumb1 = 0;
    bool thumb = false;
    int span = 0;
};

Wnd::Bar* bar_of(Wnd* w, int bar) {
    if (bar == SB_HORZ) return &w->bars[0];
    if (bar == SB_VERT) return &w->bars[1];
    return nullptr;
}

bool bar_shown(const Wnd* w, int bar) { return (w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0; }

Geom geom(Wnd* w, int bar) {
    Geom g;
    g.vert = bar == SB_VERT;
    const Wnd::Bar& b = w->bars[g.vert ? 1 : 0];
    if (g.vert)
        g.rect = QRect(w->client.right, w->client.top, 17, w->client.bottom - w->client.top);
    else
        g.rect = QRect(w->client.left, w->client.bottom, w->client.right - w->client.left, 17);
    g.start = g.vert ? g.rect.top() : g.rect.left();
    int len = g.vert ? g.rect.height() : g.rect.width();
    g.end = g.start + len;
    int arrow = std::min(17, len / 2);
    g.track0 = g.start + arrow;
    g.track1 = g.end - arrow;
    int track = g.track1 - g.track0;
    g.span = b.max - b.min - std::max(b.page - 1, 0);
    if (g.span > 0 && !b.disabled && track >= 8) {
        int tl = b.page ? std::max(8, static_cast<int>(static_cast<long long>(track) * b.page / (b.max - b.min + 1))) : 17;
        tl = std::min(tl, track);
        int pos = b.tracking ? b.track : b.pos;
        int off = static_cast<int>(static_cast<long long>(pos - b.min) * (track - tl) / g.span);
        g.thumb0 = g.track0 + std::clamp(off, 0, track - tl);
        g.thumb1 = g.thumb0 + tl;
        g.thumb = true;
    }
    return g;
}

int part_at(const Geom& g, int a) {
    if (a < g.track0) return SB_LINEUP;
    if (a >= g.track1) return SB_LINEDOWN;
    if (!g.thumb) return a < (g.track0 + g.track1) / 2 ? SB_PAGEUP : SB_PAGEDOWN;
    if (a < g.thumb0) return SB_PAGEUP;
    if (a >= g.thumb1) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

void redraw_frame(Wnd* w) {
    w->nc_dirty = true;
    wake_thread_of(w);
}

void set_shown(HWND h, Wnd* w, int bar, bool show) {
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (((w->style & bit) != 0) == show) return;
    if (show)
        w->style |= bit;
    else
        w->style &= ~bit;
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void draw_arrow(HDC dc, RECT r, bool vert, bool forward, bool disabled) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    POINT t[3];
    if (vert) {
        int d = forward ? 1 : -1;
        t[0] = POINT{cx - 3, cy - d * 1};
        t[1] = POINT{cx + 3, cy - d * 1};
        t[2] = POINT{cx, cy + d * 2};
    } else {
        int d = forward ? 1 : -1;
        t[0] = POINT{cx - d * 1, cy - 3};
        t[1] = POINT{cx - d * 1, cy + 3};
        t[2] = POINT{cx + d * 2, cy};
    }
    HBRUSH b = GetSysColorBrush(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    HGDIOBJ ob = SelectObject(dc, b);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, t, 3);
    SelectObject(dc, op);
    SelectObject(dc, ob);
}

}  // namespace

void scroll_paint(Wnd* w, HDC dc) {
    for (int bar : {SB_VERT, SB_HORZ}) {
        if (!bar_shown(w, bar)) continue;
        Geom g = geom(w, bar);
        const Wnd::Bar& b = w->bars[bar == SB_VERT ? 1 : 0];
        auto span_rect = [&](int a0, int a1) {
            return g.vert ? RECT{g.rect.left(), a0, g.rect.left() + 17, a1} : RECT{a0, g.rect.top(), a1, g.rect.top() + 17};
        };
        draw_arrow(dc, span_rect(g.start, g.track0), g.vert, false, b.disabled);
        draw_arrow(dc, span_rect(g.track1, g.end), g.vert, true, b.disabled);
        RECT track = span_rect(g.track0, g.track1);
        FillRect(dc, &track, GetSysColorBrush(COLOR_SCROLLBAR));
        if (g.thumb) {
            RECT th = span_rect(g.thumb0, g.thumb1);
            FillRect(dc, &th, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &th, EDGE_RAISED, BF_RECT);
        }
    }
    if (bar_shown(w, SB_VERT) && bar_shown(w, SB_HORZ)) {
        RECT corner{w->client.right, w->client.bottom, w->client.right + 17, w->client.bottom + 17};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void scroll_track_loop(Wnd* w, int bar, POINT pt) {
    HWND h = w->h;
    UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    Wnd::Bar* b = bar_of(w, bar);
    if (!b || b->disabled) return;
    POINT origin = wnd_screen_origin(w);
    auto axis = [&](POINT p) { return bar == SB_VERT ? p.y - origin.y : p.x - origin.x; };
    Geom g = geom(w, bar);
    int code = part_at(g, axis(pt));
    int grab = 0;
    if (code == SB_THUMBTRACK) {
        b->tracking = true;
        b->track = b->pos;
        grab = axis(pt) - g.thumb0;
    } else {
        SendMessageW(h, msg, static_cast<WPARAM>(code), 0);
    }
    ThreadState* ts = ts_current();
    SetCapture(h);
    SetTimer(h, kRepeatTimer, 400, nullptr);
    bool over = true;
    for (;;) {
        MSG m;
        if (!GetMessageW(&m, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (!(w = wnd_get(h)) || ts->capture != h) break;
        b = bar_of(w, bar);
        UINT k = m.message;
        if (k == WM_TIMER && m.hwnd == h && m.wParam == kRepeatTimer) {
            if (code != SB_THUMBTRACK && over) SendMessageW(h, msg, static_cast<WPARAM>(code), 0);
            SetTimer(h, kRepeatTimer, 50, nullptr);
            continue;
        }
        if (k == WM_MOUSEMOVE || k == WM_NCMOUSEMOVE) {
            g = geom(w, bar);
            if (code == SB_THUMBTRACK) {
                int track = g.track1 - g.track0, tl = g.thumb1 - g.thumb0;
                int off = axis(m.pt) - grab - g.track0;
                int pos = b->min;
                if (track > tl && g.span > 0)
                    pos = b->min + static_cast<int>(static_cast<long long>(std::clamp(off, 0, track - tl)) * g.span / (track - tl));
                if (pos != b->track) {
                    b->track = pos;
                    redraw_frame(w);
                    SendMessageW(h, msg, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(pos)), 0);
                }
            } else {
                over = part_at(g, axis(m.pt)) == code;
            }
            continue;
        }
        if (k == WM_LBUTTONUP || k == WM_NCLBUTTONUP) {
            if (code == SB_THUMBTRACK) SendMessageW(h, msg, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(b->track)), 0);
            break;
        }
        if ((k >= WM_MOUSEFIRST && k <= WM_MOUSELAST) || (k >= WM_NCMOUSEMOVE && k <= WM_NCMBUTTONDBLCLK) ||
            (k >= WM_KEYFIRST && k <= WM_KEYLAST))
            continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (!IsWindow(h)) return;
    KillTimer(h, kRepeatTimer);
    if ((w = wnd_get(h))) {
        bar_of(w, bar)->tracking = false;
        redraw_frame(w);
    }
    if (ts->capture == h) ReleaseCapture();
    SendMessageW(h, msg, SB_ENDSCROLL, 0);
}

}  // namespace platgui

using namespace platgui;

int SetScrollInfo(HWND h, int bar, const SCROLLINFO* si, BOOL redraw) {
    Wnd* w = wnd_get(h);
    if (!w || !si) return 0;
    Wnd::Bar* b = bar_of(w, bar);
    if (!b) return 0;
    if (si->fMask & SIF_RANGE) {
        b->min = si->nMin;
        b->max = std::max(si->nMin, si->nMax);
    }
    if (si->fMask & SIF_PAGE) b->page = static_cast<int>(std::min<UINT>(si->nPage, static_cast<UINT>(b->max - b->min + 1)));
    if (si->fMask & SIF_POS) b->pos = si->nPos;
    int top = b->max - std::max(b->page - 1, 0);
    b->pos = std::clamp(b->pos, b->min, std::max(b->min, top));
    // A bar with nothing to scroll goes away, or is disabled when asked to stay.
    bool needed = b->page ? b->page <= b->max - b->min : b->max > b->min;
    if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
        if (si->fMask & SIF_DISABLENOSCROLL) {
            b->disabled = !needed;
            set_shown(h, w, bar, true);
        } else {
            b->disabled = false;
            set_shown(h, w, bar, needed);
        }
    }
    if ((w = wnd_get(h)) && redraw) redraw_frame(w);
    return b->pos;
}

BOOL GetScrollInfo(HWND h, int bar, SCROLLINFO* si) {
    Wnd* w = wnd_get(h);
    if (!w || !si) return FALSE;
    Wnd::Bar* b = bar_of(w, bar);
    if (!b) return FALSE;
    if (si->fMask & SIF_RANGE) {
        si->nMin = b->min;
        si->nMax = b->max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = static_cast<UINT>(b->page);
    if (si->fMask & SIF_POS) si->nPos = b->pos;
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->tracking ? b->track : b->pos;
    return TRUE;
}

int SetScrollPos(HWND h, int bar, int pos, BOOL redraw) {
    Wnd* w = wnd_get(h);
    Wnd::Bar* b = w ? bar_of(w, bar) : nullptr;
    if (!b) return 0;
    int old = b->pos;
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(h, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND h, int bar) {
    Wnd* w = wnd_get(h);
    Wnd::Bar* b = w ? bar_of(w, bar) : nullptr;
    return b ? b->pos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si{sizeof(si), SIF_RANGE, min, max, 0, 0, 0};
    if (!wnd_get(h)) return FALSE;
    SetScrollInfo(h, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, int* min, int* max) {
    Wnd* w = wnd_get(h);
    Wnd::Bar* b = w ? bar_of(w, bar) : nullptr;
    if (!b) return FALSE;
    if (min) *min = b->min;
    if (max) *max = b->max;
    return TRUE;
}

BOOL ShowScrollBar(HWND h, int bar, BOOL show) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    if (bar == SB_VERT || bar == SB_BOTH) set_shown(h, w, SB_VERT, show != FALSE);
    if ((w = wnd_get(h)) && (bar == SB_HORZ || bar == SB_BOTH)) set_shown(h, w, SB_HORZ, show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND h, UINT bar, UINT arrows) {
    Wnd* w = wnd_get(h);
    if (!w) return FALSE;
    for (int b : {SB_HORZ, SB_VERT})
        if (static_cast<UINT>(b) == bar || bar == SB_BOTH) bar_of(w, b)->disabled = arrows == ESB_DISABLE_BOTH;
    redraw_frame(w);
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pv, UINT) {
    switch (action) {
        case SPI_GETWORKAREA: {
            if (!pv) return FALSE;
            QRect s = screen_rect();
            *static_cast<RECT*>(pv) = RECT{s.left(), s.top(), s.right() + 1, s.bottom() + 1};
            return TRUE;
        }
        case SPI_GETWHEELSCROLLLINES:
        case SPI_GETWHEELSCROLLCHARS:
            if (!pv) return FALSE;
            *static_cast<UINT*>(pv) = 3;
            return TRUE;
        case SPI_GETFONTSMOOTHING:
        case SPI_GETDRAGFULLWINDOWS:
            if (!pv) return FALSE;
            *static_cast<BOOL*>(pv) = TRUE;
            return TRUE;
    }
    return FALSE;
}

BOOL SetLayeredWindowAttributes(HWND h, COLORREF, BYTE alpha, DWORD flags) {
    Wnd* w = wnd_get(h);
    if (!w || !(w->exstyle & WS_EX_LAYERED)) return FALSE;
    if (flags & LWA_ALPHA) {
        w->layered_alpha = alpha;
        if (w->widget) w->widget->setWindowOpacity(alpha / 255.0);
    }
    return TRUE;
}
