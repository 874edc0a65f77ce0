// MDI: creation through the client, activation order and next/previous.
#include <gtest/gtest.h>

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
void spy(HWND h, UINT msg, WPARAM wp, LPARAM lp, void*) {
    if (msg == WM_NCACTIVATE || msg == WM_MDIACTIVATE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS)
        g_log.push_back({h, msg, wp, lp});
}

HWND g_client = nullptr;
LRESULT frame_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefFrameProcW(h, g_client, m, wp, lp); }

LPARAM g_seen_param = 0;
LRESULT child_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        auto* mcs = static_cast<MDICREATESTRUCTW*>(cs->lpCreateParams);
        g_seen_param = mcs->lParam;
    }
    return DefMDIChildProcW(h, m, wp, lp);
}

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat_gui_init());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = frame_proc;
        wc.lpszClassName = u"TestFrame";
        WNDCLASSEXW info;
        if (!GetClassInfoExW(nullptr, wc.lpszClassName, &info)) RegisterClassExW(&wc);
        wc.lpfnWndProc = child_proc;
        wc.lpszClassName = u"TestMdiChild";
        if (!GetClassInfoExW(nullptr, wc.lpszClassName, &info)) RegisterClassExW(&wc);
        frame_ = CreateWindowExW(0, u"TestFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, 100};
        RECT rc;
        GetClientRect(frame_, &rc);
        g_client = CreateWindowExW(WS_EX_CLIENTEDGE, u"MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE,
                                   0, 0, rc.right, rc.bottom, frame_, nullptr, nullptr, &ccs);
        ASSERT_NE(g_client, nullptr);
        SetActiveWindow(frame_);
        a_ = create(u"one", 11);
        b_ = create(u"two", 22);
        plat_test_pump();
    }
    void TearDown() override {
        plat_test_set_spy(nullptr, nullptr);
        DestroyWindow(frame_);
        g_client = nullptr;
        plat_test_pump();
    }
    HWND create(const char16_t* title, LPARAM param) {
        MDICREATESTRUCTW mcs{u"TestMdiChild", title, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, param};
        return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }
    HWND active() { return reinterpret_cast<HWND>(SendMessageW(g_client, WM_MDIGETACTIVE, 0, 0)); }
    HWND frame_ = nullptr, a_ = nullptr, b_ = nullptr;
};

TEST_F(MdiTest, CreateActivatesNewestAndPassesCreateParams) {
    ASSERT_NE(a_, nullptr);
    ASSERT_NE(b_, nullptr);
    EXPECT_EQ(g_seen_param, 22);
    EXPECT_EQ(active(), b_);
    EXPECT_EQ(GetParent(a_), g_client);
    EXPECT_EQ(GetWindowLongPtrW(a_, GWLP_ID), 100);
    EXPECT_EQ(GetWindowLongPtrW(b_, GWLP_ID), 101);
    EXPECT_TRUE(GetWindowLongPtrW(b_, GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), b_);  // the active child is on top
}

TEST_F(MdiTest, NextSendsActivationPairsWithOldAndNew) {
    g_log.clear();
    plat_test_set_spy(spy, nullptr);
    SendMessageW(g_client, WM_MDINEXT, 0, 0);
    plat_test_set_spy(nullptr, nullptr);
    EXPECT_EQ(active(), a_);
    std::vector<Logged> act;
    for (auto& l : g_log)
        if (l.msg == WM_NCACTIVATE || l.msg == WM_MDIACTIVATE) act.push_back(l);
    ASSERT_EQ(act.size(), 4u);
    EXPECT_TRUE(act[0].h == b_ && act[0].msg == WM_NCACTIVATE && act[0].wp == FALSE);
    EXPECT_TRUE(act[1].h == b_ && act[1].msg == WM_MDIACTIVATE);
    EXPECT_TRUE(act[2].h == a_ && act[2].msg == WM_NCACTIVATE && act[2].wp == TRUE);
    EXPECT_TRUE(act[3].h == a_ && act[3].msg == WM_MDIACTIVATE);
    for (int i : {1, 3}) {
        EXPECT_EQ(reinterpret_cast<HWND>(act[i].wp), b_) << "wParam is the window losing activation";
        EXPECT_EQ(reinterpret_cast<HWND>(act[i].lp), a_) << "lParam is the window gaining activation";
    }
    // The child left goes to the bottom, so next again comes back to it.
    EXPECT_EQ(GetWindow(g_client, GW_CHILD), a_);
    SendMessageW(g_client, WM_MDINEXT, 0, 0);
    EXPECT_EQ(active(), b_);
    SendMessageW(g_client, WM_MDINEXT, 0, 1);
    EXPECT_EQ(active(), a_);
}

TEST_F(MdiTest, ThreeChildrenCycleThroughAllAndCtrlF6Works) {
    HWND c = create(u"three", 33);
    ASSERT_EQ(active(), c);
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        SendMessageW(g_client, WM_MDINEXT, 0, 0);
        seen.push_back(active());
    }
    EXPECT_EQ(seen, (std::vector<HWND>{b_, a_, c}));
    MSG m{};
    m.hwnd = c;
    m.message = WM_KEYDOWN;
    m.wParam = VK_F6;
    plat_test_keys(c, "Ctrl+F6");
    bool handled = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateMDISysAccel(g_client, &m)) {
            handled = true;
            continue;
        }
        DispatchMessageW(&m);
    }
    EXPECT_TRUE(handled);
    EXPECT_EQ(active(), b_);
}

TEST_F(MdiTest, DestroyingActiveChildActivatesAnotherAndMaximizeCarriesOver) {
    SendMessageW(g_client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(b_), 0);
    BOOL maxed = FALSE;
    SendMessageW(g_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maxed));
    EXPECT_TRUE(maxed);
    EXPECT_TRUE(IsZoomed(b_));
    RECT cr, br;
    GetClientRect(g_client, &cr);
    GetClientRect(b_, &br);
    EXPECT_EQ(br.right, cr.right);  // the maximised child's client fills the MDI client
    SendMessageW(g_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b_), 0);
    EXPECT_FALSE(IsWindow(b_));
    EXPECT_EQ(active(), a_);
    EXPECT_TRUE(IsZoomed(a_));
}

TEST_F(MdiTest, MinimisedChildrenLineUpAtTheBottom) {
    ShowWindow(a_, SW_MINIMIZE);
    ShowWindow(b_, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(a_));
    RECT cr, ra, rb;
    GetClientRect(g_client, &cr);
    GetWindowRect(a_, &ra);
    GetWindowRect(b_, &rb);
    POINT pa{ra.left, ra.top}, pb{rb.left, rb.top};
    ScreenToClient(g_client, &pa);
    ScreenToClient(g_client, &pb);
    EXPECT_EQ(pa.y, cr.bottom - GetSystemMetrics(SM_CYMINIMIZED));
    EXPECT_EQ(pb.y, pa.y);
    EXPECT_EQ(pa.x, 0);
    EXPECT_EQ(pb.x, GetSystemMetrics(SM_CXMINIMIZED));
    ShowWindow(a_, SW_RESTORE);
    EXPECT_FALSE(IsIconic(a_));
    RECT back;
    GetClientRect(a_, &back);
    EXPECT_GT(back.bottom, 0);
}

TEST_F(MdiTest, TileAndCascadeArrangeChildren) {
    SendMessageW(g_client, WM_MDITILE, 0, 0);
    RECT ra, rb;
    GetWindowRect(a_, &ra);
    GetWindowRect(b_, &rb);
    EXPECT_FALSE(ra.left == rb.left && ra.top == rb.top);
    RECT inter;
    EXPECT_FALSE(IntersectRect(&inter, &ra, &rb));
    SendMessageW(g_client, WM_MDICASCADE, 0, 0);
    GetWindowRect(a_, &ra);
    GetWindowRect(b_, &rb);
    EXPECT_GT(rb.top, ra.top);  // the active one is cascaded last, in front
}

}  // namespace
