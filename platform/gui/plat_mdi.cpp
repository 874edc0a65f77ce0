// The MDI client window and the default processing of frames and MDI
// children: creation, activation order, next/previous, maximise, tile and
// cascade, and the system keys of the children.
#include <algorithm>

#include "plat_gui_internal.h"

namespace platgui {

static std::vector<HWND> mdi_children(Wnd* client) {
    std::vector<HWND> v;
    for (HWND c : client->children) {
        Wnd* w = wnd_get(c);
        if (w && (w->exstyle & WS_EX_MDICHILD) && !w->destroying) v.push_back(c);
    }
    return v;
}

static void mdi_activate(Wnd* client, HWND child) {
    HWND old = client->mdi_active;
    if (old == child) return;
    HWND ch = client->h;
    ThreadState* ts = ts_current();
    bool focus_inside = ts->focus && (ts->focus == ch || IsChild(ch, ts->focus));
    if (Wnd* ow = wnd_get(old)) {
        wnd_call(ow, WM_NCACTIVATE, FALSE, 0);
        if ((ow = wnd_get(old))) wnd_call(ow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    }
    if (!(client = wnd_get(ch))) return;
    client->mdi_active = child;
    Wnd* nw = wnd_get(child);
    if (!nw) return;
    if (client->mdi_maximized) {
        // The maximised state moves to the new child.
        if (wnd_get(old)) ShowWindow(old, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
        if (!(client = wnd_get(ch))) return;
        client->mdi_maximized = true;
        client->mdi_active = child;
    }
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!(nw = wnd_get(child))) return;
    if (!(nw->style & WS_VISIBLE)) ShowWindow(child, SW_SHOWNA);
    if (!(nw = wnd_get(child))) return;
    wnd_call(nw, WM_NCACTIVATE, TRUE, 0);
    if (!(nw = wnd_get(child))) return;
    wnd_call(nw, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
    if (!wnd_get(child)) return;
    Wnd* top = wnd_top_of(wnd_get(ch));
    if (focus_inside || (top && ts->active == top->h && !ts->focus)) SetFocus(child);
}

void mdi_child_gone(Wnd* client, HWND child) {
    if (client->mdi_active != child) return;
    HWND next = nullptr;
    for (HWND c : mdi_children(client))
        if (c != child && !IsIconic(c)) {
            next = c;
            break;
        }
    if (!next)
        for (HWND c : mdi_children(client))
            if (c != child) {
                next = c;
                break;
            }
    bool was_max = client->mdi_maximized;
    HWND ch = client->h;
    if (Wnd* ow = wnd_get(child)) {
        wnd_call(ow, WM_NCACTIVATE, FALSE, 0);
        if ((ow = wnd_get(child))) wnd_call(ow, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), reinterpret_cast<LPARAM>(next));
    }
    if (!(client = wnd_get(ch))) return;
    client->mdi_active = nullptr;
    client->mdi_maximized = was_max && next;
    if (next) mdi_activate(client, next);
}

// Minimised children line up along the bottom of the client, left to right.
RECT mdi_icon_slot(Wnd* client, HWND child) {
    RECT rc;
    GetClientRect(client->h, &rc);
    const int w = GetSystemMetrics(SM_CXMINIMIZED), h = GetSystemMetrics(SM_CYMINIMIZED);
    int per_row = std::max(1, static_cast<int>(rc.right / w));
    std::vector<RECT> taken;
    for (HWND c : mdi_children(client)) {
        if (c == child || !IsIconic(c)) continue;
        RECT r;
        GetWindowRect(c, &r);
        POINT o{r.left, r.top};
        ScreenToClient(client->h, &o);
        taken.push_back(RECT{o.x, o.y, o.x + w, o.y + h});
    }
    for (int i = 0;; ++i) {
        RECT slot{(i % per_row) * w, rc.bottom - (i / per_row + 1) * h, 0, 0};
        slot.right = slot.left + w;
        slot.bottom = slot.top + h;
        bool used = std::any_of(taken.begin(), taken.end(),
                                [&](const RECT& t) { return t.left == slot.left && t.top == slot.top; });
        if (!used || i > 1000) return slot;
    }
}

static void mdi_maximize(Wnd* client, HWND child) {
    HWND ch = client->h;
    if (client->mdi_active != child) mdi_activate(client, child);
    if (!(client = wnd_get(ch))) return;
    client->mdi_maximized = true;
    ShowWindow(child, SW_SHOWMAXIMIZED);
}

static void mdi_restore(Wnd* client, HWND child) {
    client->mdi_maximized = false;
    ShowWindow(child, SW_RESTORE);
}

static void mdi_cascade(Wnd* client) {
    std::vector<HWND> kids = mdi_children(client);
    RECT rc;
    GetClientRect(client->h, &rc);
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    int w = std::max(100, static_cast<int>(rc.right * 2 / 3)), h = std::max(60, static_cast<int>(rc.bottom * 2 / 3));
    client->mdi_maximized = false;
    int i = 0;
    // The bottom of the z-order goes first, so the active child ends on top.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (IsIconic(*it)) continue;
        if (IsZoomed(*it)) ShowWindow(*it, SW_RESTORE);
        SetWindowPos(*it, nullptr, i * step, i * step, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        ++i;
    }
}

static void mdi_tile(Wnd* client, bool horizontal) {
    std::vector<HWND> kids;
    for (HWND c : mdi_children(client))
        if (!IsIconic(c)) kids.push_back(c);
    if (kids.empty()) return;
    RECT rc;
    GetClientRect(client->h, &rc);
    client->mdi_maximized = false;
    int n = static_cast<int>(kids.size());
    int cols = 1;
    while (cols * cols < n) ++cols;
    int rows = (n + cols - 1) / cols;
    if (horizontal) std::swap(cols, rows);
    int i = 0;
    for (HWND c : kids) {
        if (IsZoomed(c)) ShowWindow(c, SW_RESTORE);
        int col = horizontal ? i % cols : i / rows, row = horizontal ? i / cols : i % rows;
        int x0 = rc.right * col / cols, x1 = rc.right * (col + 1) / cols;
        int y0 = rc.bottom * row / rows, y1 = rc.bottom * (row + 1) / rows;
        SetWindowPos(c, nullptr, x0, y0, x1 - x0, y1 - y0, SWP_NOZORDER | SWP_NOACTIVATE);
        ++i;
    }
}

LRESULT mdi_client_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = wnd_get(h);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE:
            w->is_mdi_client = true;
            return DefWindowProcW(h, msg, wp, lp);
        case WM_CREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            if (cs && cs->lpCreateParams) {
                auto* ccs = static_cast<CLIENTCREATESTRUCT*>(cs->lpCreateParams);
                w->mdi_first_id = ccs->idFirstChild;
                w->mdi_window_menu = ccs->hWindowMenu;
            }
            return 0;
        }
        case WM_MDICREATE: {
            auto* mcs = reinterpret_cast<MDICREATESTRUCTW*>(lp);
            if (!mcs || !mcs->szClass) return 0;
            DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                          WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
            bool maximize = w->mdi_maximized || (style & WS_MAXIMIZE);
            style &= ~(WS_VISIBLE | WS_MAXIMIZE);
            int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
            RECT rc;
            GetClientRect(h, &rc);
            if (x == CW_USEDEFAULT) {
                int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
                int i = w->mdi_cascade_index++ % 8;
                x = y = i * step;
            }
            if (cx == CW_USEDEFAULT || cx <= 0) cx = std::max(100, static_cast<int>(rc.right * 3 / 4));
            if (cy == CW_USEDEFAULT || cy <= 0) cy = std::max(60, static_cast<int>(rc.bottom * 3 / 4));
            UINT id = w->mdi_first_id + static_cast<UINT>(mdi_children(w).size());
            HWND child = CreateWindowExW(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, h,
                                         reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)),
                                         static_cast<HINSTANCE>(mcs->hOwner), mcs);
            if (!child || !(w = wnd_get(h))) return 0;
            ShowWindow(child, SW_SHOWNA);
            if (!(w = wnd_get(h)) || !wnd_get(child)) return 0;
            if (maximize) {
                w->mdi_maximized = true;
                ShowWindow(child, SW_SHOWMAXIMIZED);
                if (!(w = wnd_get(h))) return 0;
            }
            mdi_activate(w, child);
            return reinterpret_cast<LRESULT>(child);
        }
        case WM_MDIDESTROY: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (IsChild(h, child)) DestroyWindow(child);
            return 0;
        }
        case WM_MDIACTIVATE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (IsChild(h, child)) mdi_activate(w, child);
            return 0;
        }
        case WM_MDIGETACTIVE:
            if (lp) *reinterpret_cast<BOOL*>(lp) = w->mdi_maximized && w->mdi_active;
            return reinterpret_cast<LRESULT>(w->mdi_active);
        case WM_MDINEXT: {
            std::vector<HWND> kids = mdi_children(w);
            if (kids.size() < 2) return 0;
            HWND from = wp ? reinterpret_cast<HWND>(wp) : w->mdi_active;
            if (!from) from = kids.front();
            auto it = std::find(kids.begin(), kids.end(), from);
            if (it == kids.end()) return 0;
            if (lp == 0) {
                // Next: the child behind; the one left goes to the bottom.
                HWND next = (it + 1 == kids.end()) ? kids.front() : *(it + 1);
                mdi_activate(w, next);
                if (wnd_get(from)) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            } else {
                // Previous: the child at the bottom comes to the top.
                mdi_activate(w, kids.back());
            }
            return 0;
        }
        case WM_MDIMAXIMIZE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (IsChild(h, child)) mdi_maximize(w, child);
            return 0;
        }
        case WM_MDIRESTORE: {
            HWND child = reinterpret_cast<HWND>(wp);
            if (IsChild(h, child)) mdi_restore(w, child);
            return 0;
        }
        case WM_MDICASCADE:
            mdi_cascade(w);
            return TRUE;
        case WM_MDITILE:
            mdi_tile(w, (wp & 1) != 0);
            return TRUE;
        case WM_MDIICONARRANGE: {
            std::vector<HWND> icons;
            for (HWND c : mdi_children(w))
                if (IsIconic(c)) icons.push_back(c);
            for (HWND c : icons) SetWindowPos(c, nullptr, -10000, -10000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            for (HWND c : icons) {
                if (!(w = wnd_get(h))) return 0;
                RECT slot = mdi_icon_slot(w, c);
                SetWindowPos(c, nullptr, slot.left, slot.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        }
        case WM_MDISETMENU:
        case WM_MDIREFRESHMENU:
            return 0;
        case WM_SIZE:
            if (w->mdi_maximized && w->mdi_active) {
                HWND a = w->mdi_active;
                ShowWindow(a, SW_RESTORE);
                if ((w = wnd_get(h))) {
                    w->mdi_maximized = true;
                    ShowWindow(a, SW_SHOWMAXIMIZED);
                }
            }
            return DefWindowProcW(h, msg, wp, lp);
        case WM_SETFOCUS:
            if (w->mdi_active && !IsIconic(w->mdi_active)) SetFocus(w->mdi_active);
            return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

static Wnd* client_of(HWND child) {
    Wnd* w = wnd_get(child);
    if (!w || wnd_is_top(w)) return nullptr;
    Wnd* p = wnd_get(w->parent);
    return (p && p->is_mdi_client) ? p : nullptr;
}

}  // namespace platgui

using namespace platgui;

LRESULT DefMDIChildProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* client = client_of(h);
    if (!client) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case WM_CHILDACTIVATE:
            if (client->mdi_active != h) mdi_activate(client, h);
            return 0;
        case WM_SETFOCUS:
            if (client->mdi_active != h) mdi_activate(client, h);
            return 0;
        case WM_CLOSE:
            SendMessageW(client->h, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
            return 0;
        case WM_SYSCOMMAND:
            switch (wp & 0xFFF0u) {
                case SC_MAXIMIZE:
                    SendMessageW(client->h, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(h), 0);
                    return 0;
                case SC_RESTORE:
                    SendMessageW(client->h, WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0);
                    return 0;
                case SC_NEXTWINDOW:
                    SendMessageW(client->h, WM_MDINEXT, reinterpret_cast<WPARAM>(h), 0);
                    return 0;
                case SC_PREVWINDOW:
                    SendMessageW(client->h, WM_MDINEXT, reinterpret_cast<WPARAM>(h), 1);
                    return 0;
                case SC_CLOSE:
                    SendMessageW(h, WM_CLOSE, 0, 0);
                    return 0;
            }
            break;
        case WM_SIZE:
        case WM_MOVE:
        case WM_GETMINMAXINFO:
            break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT DefFrameProcW(HWND h, HWND mdi_client, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* client = wnd_get(mdi_client);
    if (client && client->is_mdi_client) {
        switch (msg) {
            case WM_COMMAND: {
                UINT id = LOWORD(wp);
                if (id >= client->mdi_first_id && client->mdi_first_id) {
                    for (HWND c : mdi_children(client)) {
                        Wnd* cw = wnd_get(c);
                        if (cw && static_cast<UINT>(cw->id) == id) {
                            SendMessageW(mdi_client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(c), 0);
                            if (IsIconic(c)) ShowWindow(c, SW_RESTORE);
                            return 0;
                        }
                    }
                }
                break;
            }
            case WM_SETFOCUS:
                SetFocus(mdi_client);
                return 0;
            case WM_SIZE: {
                RECT rc;
                GetClientRect(h, &rc);
                MoveWindow(mdi_client, 0, 0, rc.right, rc.bottom, TRUE);
                break;
            }
        }
    }
    return DefWindowProcW(h, msg, wp, lp);
}

BOOL TranslateMDISysAccel(HWND mdi_client, LPMSG msg) {
    Wnd* client = wnd_get(mdi_client);
    if (!client || !client->is_mdi_client || !msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
    HWND active = client->mdi_active;
    if (!active) return FALSE;
    UINT cmd = 0;
    switch (msg->wParam) {
        case VK_F4:
            cmd = SC_CLOSE;
            break;
        case VK_F6:
        case VK_TAB:
            cmd = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
            break;
        default:
            return FALSE;
    }
    SendMessageW(active, WM_SYSCOMMAND, cmd, 0);
    return TRUE;
}
