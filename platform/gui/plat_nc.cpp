// Non-client areas drawn by the layer: frames, sizing borders, captions with
// the close box, the menu-bar strip and scroll-bar gutters; hit-testing.
#include <algorithm>

#include "plat_gui_internal.h"

namespace platgui {

static int caption_height(const Wnd* w) {
    if ((w->style & WS_CAPTION) != WS_CAPTION) return 0;
    return (w->exstyle & WS_EX_TOOLWINDOW) ? 15 : 19;
}

static int frame_width(const Wnd* w) {
    if (w->style & WS_THICKFRAME) return 4;
    if ((w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_DLGFRAME) || (w->exstyle & WS_EX_DLGMODALFRAME))
        return 3;
    if (w->style & WS_BORDER) return 1;
    return 0;
}

LRESULT nc_hittest_default(Wnd* w, POINT p) {
    RECT wr;
    GetWindowRect(w->h, &wr);
    if (!PtInRect(&wr, p)) return HTNOWHERE;
    int x = p.x - wr.left, y = p.y - wr.top;
    int wdt = wr.right - wr.left, hgt = wr.bottom - wr.top;
    if (x >= w->client.left && x < w->client.right && y >= w->client.top && y < w->client.bottom) return HTCLIENT;
    int fw = frame_width(w);
    if ((w->style & WS_THICKFRAME) && w->show_state == SW_SHOWNORMAL) {
        const int corner = 16;
        bool l = x < fw, r = x >= wdt - fw, t = y < fw, b = y >= hgt - fw;
        if (t || b || l || r) {
            bool nearl = x < corner, nearr = x >= wdt - corner, neart = y < corner, nearb = y >= hgt - corner;
            if (t) return nearl ? HTTOPLEFT : nearr ? HTTOPRIGHT : HTTOP;
            if (b) return nearl ? HTBOTTOMLEFT : nearr ? HTBOTTOMRIGHT : HTBOTTOM;
            if (l) return neart ? HTTOPLEFT : nearb ? HTBOTTOMLEFT : HTLEFT;
            return neart ? HTTOPRIGHT : nearb ? HTBOTTOMRIGHT : HTRIGHT;
        }
    }
    int ch = caption_height(w);
    if (ch && y >= fw && y < fw + ch - 1) {
        int bsz = ch - 4;
        int right = wdt - fw - 2;
        if ((w->style & WS_SYSMENU) && x >= right - bsz && x < right) return HTCLOSE;
        if (w->style & WS_MAXIMIZEBOX) {
            right -= bsz + 2;
            if (x >= right - bsz && x < right) return HTMAXBUTTON;
        }
        if (w->style & WS_MINIMIZEBOX) {
            right -= bsz;
            if (x >= right - bsz && x < right) return HTMINBUTTON;
        }
        if ((w->style & WS_SYSMENU) && x < fw + ch) return HTSYSMENU;
        return HTCAPTION;
    }
    if (w->menu && wnd_is_top(w) && y >= fw + ch && y < fw + ch + 19) return HTMENU;
    if ((w->style & WS_VSCROLL) && x >= w->client.right && y >= w->client.top && y < w->client.bottom)
        return HTVSCROLL;
    if ((w->style & WS_HSCROLL) && y >= w->client.bottom && x >= w->client.left && x < w->client.right)
        return HTHSCROLL;
    return HTBORDER;
}

void nc_paint_default(Wnd* w) {
    if (w->surface.isNull()) return;
    int wdt = w->rc.right - w->rc.left, hgt = w->rc.bottom - w->rc.top;
    if (wdt <= 0 || hgt <= 0) return;
    if (w->client.left == 0 && w->client.top == 0 && w->client.right == wdt && w->client.bottom == hgt) return;
    HDC dc = GetWindowDC(w->h);
    if (!dc) return;
    // Everything outside the client area.
    HRGN outside = CreateRectRgn(0, 0, wdt, hgt);
    HRGN inside = CreateRectRgn(w->client.left, w->client.top, w->client.right, w->client.bottom);
    CombineRgn(outside, outside, inside, RGN_DIFF);
    SelectClipRgn(dc, outside);
    DeleteObject(inside);
    DeleteObject(outside);
    RECT r{0, 0, wdt, hgt};
    int fw = frame_width(w);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (fw >= 3)
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    else if (fw == 1)
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    int ch = caption_height(w);
    if (ch) {
        RECT cap{fw, fw, wdt - fw, fw + ch - 1};
        bool active = w->nc_active;
        FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        HFONT f = CreateFontW(-(ch - 7), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0,
                              u"Arial");
        HGDIOBJ of = SelectObject(dc, f);
        RECT tr{cap.left + 4, cap.top, cap.right - 3 * ch, cap.bottom};
        DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, of);
        DeleteObject(f);
        if (w->style & WS_SYSMENU) {
            int bsz = ch - 4;
            RECT b{wdt - fw - 2 - bsz, fw + 2, wdt - fw - 2, fw + 2 + bsz - 1};
            FillRect(dc, &b, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(dc, &b, EDGE_RAISED, BF_RECT);
            HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
            HGDIOBJ op = SelectObject(dc, pen);
            MoveToEx(dc, b.left + 4, b.top + 3, nullptr);
            LineTo(dc, b.right - 4, b.bottom - 3);
            MoveToEx(dc, b.right - 5, b.top + 3, nullptr);
            LineTo(dc, b.left + 3, b.bottom - 3);
            SelectObject(dc, op);
            DeleteObject(pen);
        }
    }
    if (w->menu && wnd_is_top(w)) {
        RECT m{fw, fw + ch, wdt - fw, fw + ch + 19};
        FillRect(dc, &m, GetSysColorBrush(COLOR_MENU));
    }
    scroll_paint(w, dc);
    if (w->exstyle & WS_EX_CLIENTEDGE) {
        int sb = (w->style & WS_VSCROLL) ? 17 : 0, sbh = (w->style & WS_HSCROLL) ? 17 : 0;
        RECT e{w->client.left - 2, w->client.top - 2, w->client.right + 2 + sb, w->client.bottom + 2 + sbh};
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
    }
    ReleaseDC(w->h, dc);
}

}  // namespace platgui
