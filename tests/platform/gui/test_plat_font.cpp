// Fonts: faces resolve to the pinned files, metrics are fixed numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "plat_gdi.h"
#include "plat_guitest.h"

namespace {

struct FontScope {
    HDC dc;
    HFONT f;
    HGDIOBJ old;
    FontScope(int height, const char16_t* face, int weight = FW_NORMAL, DWORD pitch = 0) {
        dc = GetDC(nullptr);
        f = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        NONANTIALIASED_QUALITY, pitch, face);
        old = SelectObject(dc, f);
    }
    ~FontScope() {
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(nullptr, dc);
    }
    std::u16string face() {
        WCHAR buf[64];
        GetTextFaceW(dc, 64, buf);
        return buf;
    }
    std::vector<int> widths() {
        std::vector<int> w(256);
        EXPECT_TRUE(GetCharWidthW(dc, 0, 255, w.data()));
        return w;
    }
};

void print_table(const char* name, const std::vector<int>& w) {
    if (!std::getenv("VC_PRINT_GOLDEN")) return;
    std::printf("%s:\n", name);
    for (int i = 0; i < 256; ++i) std::printf("%d,%s", w[static_cast<std::size_t>(i)], (i % 32) == 31 ? "\n" : " ");
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat_gui_init()); }
};

TEST_F(FontTest, CourierNew15ResolvesToPinnedMonoFace) {
    FontScope s(15, u"Courier New");
    EXPECT_EQ(s.face(), u"Liberation Mono");
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(s.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 15);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 15);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit is clear for fixed pitch";
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);
    std::vector<int> w = s.widths();
    print_table("courier15", w);
    const std::vector<int> golden(256, 8);
    EXPECT_EQ(w, golden);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"main()", 6, &sz));
    EXPECT_EQ(sz.cx, 48);
    EXPECT_EQ(sz.cy, 15);
}

TEST_F(FontTest, Arial15WidthsMatchCommittedTable) {
    FontScope s(15, u"Arial");
    EXPECT_EQ(s.face(), u"Liberation Sans");
    TEXTMETRICW tm{};
    GetTextMetricsW(s.dc, &tm);
    EXPECT_EQ(tm.tmHeight, 15);
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit is set for variable pitch";
    std::vector<int> w = s.widths();
    print_table("arial15", w);
    const std::vector<int> golden = {
#include "golden_arial15.inc"
    };
    EXPECT_EQ(w, golden);
}

TEST_F(FontTest, HeightsWeightsAndFallbacks) {
    // Negative heights are character heights: the cell is taller.
    {
        FontScope s(-15, u"Courier New");
        TEXTMETRICW tm{};
        GetTextMetricsW(s.dc, &tm);
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 15);
        EXPECT_GT(tm.tmHeight, 15);
    }
    {
        FontScope s(16, u"Times New Roman", FW_BOLD);
        EXPECT_EQ(s.face(), u"Liberation Serif");
        TEXTMETRICW tm{};
        GetTextMetricsW(s.dc, &tm);
        EXPECT_EQ(tm.tmHeight, 16);
        EXPECT_EQ(tm.tmWeight, FW_BOLD);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_ROMAN);
    }
    {
        // An unknown face follows its pitch and family.
        FontScope s(14, u"No Such Face", FW_NORMAL, FIXED_PITCH | FF_MODERN);
        EXPECT_EQ(s.face(), u"Liberation Mono");
        FontScope t(14, u"No Such Face");
        EXPECT_EQ(t.face(), u"Liberation Sans");
    }
}

int enum_proc(const LOGFONTW* lf, const TEXTMETRICW*, DWORD type, LPARAM param) {
    auto* names = reinterpret_cast<std::vector<std::u16string>*>(param);
    names->push_back(lf->lfFaceName);
    EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    return 1;
}

TEST_F(FontTest, EnumerationListsTheFacesTheProgramNames) {
    std::vector<std::u16string> names;
    EnumFontsW(nullptr, nullptr, enum_proc, reinterpret_cast<LPARAM>(&names));
    for (const char16_t* want : {u"Courier New", u"Arial", u"Times New Roman", u"Liberation Mono", u"DejaVu Sans Mono"})
        EXPECT_NE(std::find(names.begin(), names.end(), std::u16string(want)), names.end()) << "missing face";
    names.clear();
    EnumFontsW(nullptr, u"courier new", enum_proc, reinterpret_cast<LPARAM>(&names));
    ASSERT_EQ(names.size(), 1u);
}

TEST_F(FontTest, TextDrawsInsideItsCellAndDrawTextMeasures) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ ob = SelectObject(dc, bm);
    RECT all{0, 0, 64, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT f = CreateFontW(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, u"Courier New");
    HGDIOBJ of = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutW(dc, 2, 2, u"IW", 2);
    auto* px = static_cast<std::uint32_t*>(bits);
    int dark_in = 0, dark_out = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            bool dark = (px[y * 64 + x] & 0xFFFFFF) != 0xFFFFFF;
            bool inside = x >= 2 && x < 18 && y >= 2 && y < 17;
            (inside ? dark_in : dark_out) += dark;
        }
    EXPECT_GT(dark_in, 10);
    EXPECT_EQ(dark_out, 0);
    // Non-antialiased: only black and white.
    for (int i = 0; i < 64 * 20; ++i) {
        std::uint32_t c = px[i] & 0xFFFFFF;
        EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << i;
        if (!(c == 0 || c == 0xFFFFFF)) break;
    }
    RECT r{0, 0, 0, 0};
    int h = DrawTextW(dc, u"&File\tX", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(r.right, 64 + 8);  // "File" to the tab stop at 8 characters, then "X"
    SelectObject(dc, of);
    SelectObject(dc, ob);
    DeleteObject(f);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(FontTest, WorkersMeasureTheSameAsTheMainThread) {
    auto measure = [] {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT f = CreateFontW(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, NONANTIALIASED_QUALITY, 0, u"Arial");
        HGDIOBJ old = SelectObject(dc, f);
        long total = 0;
        for (int i = 0; i < 200; ++i) {
            SIZE sz{};
            GetTextExtentPoint32W(dc, u"static int counter = 0;", 23, &sz);
            total += sz.cx;
        }
        SelectObject(dc, old);
        DeleteObject(f);
        DeleteDC(dc);
        return total;
    };
    long here = measure();
    long a = 0, b = 0;
    std::thread ta([&] { a = measure(); });
    std::thread tb([&] { b = measure(); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, here);
    EXPECT_EQ(b, here);
}

}  // namespace
