// GDI on memory DCs: golden pixels, raster operations, palettes, RLE8, clips.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plat_gdi.h"
#include "plat_guitest.h"

namespace {

// A 16-colour table; the golden pictures print each index as a character.
const RGBQUAD kPal[16] = {
    {255, 255, 255, 0}, {0, 0, 0, 0},     {0, 0, 255, 0},     {0, 255, 0, 0},   {255, 0, 0, 0},   {0, 255, 255, 0},
    {255, 0, 255, 0},   {255, 255, 0, 0}, {128, 128, 128, 0}, {0, 0, 128, 0},   {0, 128, 0, 0},   {128, 0, 0, 0},
    {192, 192, 192, 0}, {64, 64, 64, 0},  {0, 128, 128, 0},   {128, 0, 128, 0}};
const char kGlyph[] = ".#RGBYMCs123456789";

struct Bmi8 {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
};

Bmi8 make_bmi(int w, int h) {
    Bmi8 b{};
    b.h.biSize = sizeof(BITMAPINFOHEADER);
    b.h.biWidth = w;
    b.h.biHeight = h;
    b.h.biPlanes = 1;
    b.h.biBitCount = 8;
    b.h.biCompression = BI_RGB;
    b.h.biClrUsed = 16;
    std::memcpy(b.colors, kPal, sizeof(kPal));
    return b;
}

struct Canvas8 {
    int w, h;
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    Canvas8(int w_, int h_) : w(w_), h(h_) {
        Bmi8 b = make_bmi(w, h);
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        old = SelectObject(dc, bm);
        RECT all{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        DeleteObject(white);
    }
    ~Canvas8() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // GetDIBits as text rows, top row first.
    std::vector<std::string> picture() {
        Bmi8 b = make_bmi(w, h);
        int stride = (w + 3) & ~3;
        std::vector<BYTE> buf(static_cast<std::size_t>(stride) * h);
        SelectObject(dc, old);
        int lines = GetDIBits(dc, bm, 0, static_cast<UINT>(h), buf.data(), reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS);
        SelectObject(dc, bm);
        EXPECT_EQ(lines, h);
        std::vector<std::string> rows;
        for (int y = h - 1; y >= 0; --y) {
            std::string r;
            for (int x = 0; x < w; ++x) {
                BYTE i = buf[static_cast<std::size_t>(y) * stride + x];
                r += i < 16 ? kGlyph[i] : '?';
            }
            rows.push_back(r);
        }
        return rows;
    }
    std::vector<BYTE> raw() const { return std::vector<BYTE>(bits, bits + static_cast<std::size_t>((w + 3) & ~3) * h); }
};

void print(const std::vector<std::string>& rows) {
    if (!std::getenv("VC_PRINT_GOLDEN")) return;
    for (auto& r : rows) std::printf("        \"%s\",\n", r.c_str());
}

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plat_gui_init()); }
};

TEST_F(GdiTest, RectanglePolylineRoundRectGoldenPixels) {
    Canvas8 c(24, 14);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ op = SelectObject(c.dc, pen);
    HGDIOBJ ob = SelectObject(c.dc, red);
    Rectangle(c.dc, 1, 1, 7, 6);  // right and bottom edges excluded
    POINT zig[] = {{9, 1}, {12, 4}, {15, 1}, {15, 5}};
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(c.dc, blue);
    Polyline(c.dc, zig, 4);  // the last point is not drawn
    SelectObject(c.dc, pen);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(c.dc, green);
    RoundRect(c.dc, 2, 7, 22, 14, 6, 6);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Rectangle(c.dc, 18, 1, 22, 5);  // no pen: one pixel smaller right and below
    SelectObject(c.dc, op);
    SelectObject(c.dc, ob);
    DeleteObject(pen);
    DeleteObject(blue);
    DeleteObject(red);
    DeleteObject(green);
    auto pic = c.picture();
    print(pic);
    const std::vector<std::string> golden = {
        "........................",
        ".######..B.....B..GGG...",
        ".#RRRR#...B...BB..GGG...",
        ".#RRRR#....B.B.B..GGG...",
        ".#RRRR#.....B..B........",
        ".######.................",
        "........................",
        "...##################...",
        "..#GGGGGGGGGGGGGGGGGG#..",
        "..#GGGGGGGGGGGGGGGGGG#..",
        "..#GGGGGGGGGGGGGGGGGG#..",
        "..#GGGGGGGGGGGGGGGGGG#..",
        "..#GGGGGGGGGGGGGGGGGG#..",
        "...##################...",
    };
    EXPECT_EQ(pic, golden);
}

TEST_F(GdiTest, XorDrawnTwiceRestoresTheBytes) {
    Canvas8 c(20, 12);
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{3, 2, 15, 9};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    std::vector<BYTE> before = c.raw();
    // On a palette bitmap the operation works on indexes: grey is index 8.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HGDIOBJ op = SelectObject(c.dc, pen);
    SetROP2(c.dc, R2_XORPEN);
    POINT pts[] = {{0, 0}, {19, 11}, {0, 11}, {19, 0}};
    Polyline(c.dc, pts, 4);
    EXPECT_NE(c.raw(), before);
    EXPECT_EQ(c.bits[(11 - 0) * 20 + 0], 8);  // white (0) xor 8 at the start point (top left)
    Polyline(c.dc, pts, 4);
    EXPECT_EQ(c.raw(), before);
    SelectObject(c.dc, op);
    DeleteObject(pen);
    // PATINVERT with a brush, twice.
    HBRUSH gray = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ ob = SelectObject(c.dc, gray);
    PatBlt(c.dc, 2, 2, 10, 6, PATINVERT);
    PatBlt(c.dc, 2, 2, 10, 6, PATINVERT);
    EXPECT_EQ(c.raw(), before);
    SelectObject(c.dc, ob);
    DeleteObject(gray);
}

TEST_F(GdiTest, WideXorPenCoversEachPixelOnce) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 64, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ ob = SelectObject(dc, bm);
    auto* px = static_cast<std::uint32_t*>(bits);
    std::vector<std::uint32_t> before(px, px + 64 * 40);
    // A bar as one vertical line of a wide pen, XOR-ed and clipped to its area.
    HPEN pen = CreatePen(PS_SOLID, 24, RGB(255, 255, 255));
    HGDIOBJ op = SelectObject(dc, pen);
    SetROP2(dc, R2_XORPEN);
    IntersectClipRect(dc, 0, 5, 64, 35);
    MoveToEx(dc, 32, 0, nullptr);
    LineTo(dc, 32, 40);
    int changed_row = 0;
    for (int x = 0; x < 64; ++x) changed_row += (px[20 * 64 + x] & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(changed_row, 24);
    EXPECT_EQ(px[20 * 64 + 20] & 0xFFFFFF, 0xFFFFFFu);  // 32 - 12
    EXPECT_EQ(px[20 * 64 + 43] & 0xFFFFFF, 0xFFFFFFu);  // 32 + 11
    EXPECT_EQ(px[2 * 64 + 32] & 0xFFFFFF, 0u);  // outside the clip
    MoveToEx(dc, 32, 0, nullptr);
    LineTo(dc, 32, 40);
    EXPECT_EQ(std::vector<std::uint32_t>(px, px + 64 * 40), before);
    // A wide polyline XOR-ed: its joints are not inverted twice.
    SelectClipRgn(dc, nullptr);
    POINT pts[] = {{5, 5}, {30, 5}, {30, 30}};
    Polyline(dc, pts, 3);
    EXPECT_EQ(px[5 * 64 + 30] & 0xFFFFFF, 0xFFFFFFu);
    Polyline(dc, pts, 3);
    EXPECT_EQ(std::vector<std::uint32_t>(px, px + 64 * 40), before);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(GdiTest, HugeFiguresAreClippedNotWalked) {
    // Figures far larger than the bitmap finish at once and draw what shows.
    Canvas8 c(16, 8);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ ob = SelectObject(c.dc, red);
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    Rectangle(c.dc, -1000000000, -1000000000, 1000000000, 1000000000);
    EXPECT_EQ(c.bits[0], 2);
    Ellipse(c.dc, -2000000, -2000000, 2000000, 2000000);
    RECT huge{-2000000000, -2000000000, 2000000000, 2000000000};
    FillRect(c.dc, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(c.bits[0], 0);
    MoveToEx(c.dc, -1000000000, 4, nullptr);
    LineTo(c.dc, 1000000000, 4);
    EXPECT_EQ(c.bits[(7 - 4) * 16 + 8], 1);
    HGDIOBJ op = SelectObject(c.dc, wide);
    MoveToEx(c.dc, 2, -1000000000, nullptr);
    LineTo(c.dc, 2, 1000000000);
    EXPECT_EQ(c.bits[(7 - 1) * 16 + 3], 1);
    POINT tri[] = {{-100000000, -100000000}, {100000000, 0}, {0, 100000000}};
    Polygon(c.dc, tri, 3);
    HRGN all = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    RECT box;
    EXPECT_EQ(GetRgnBox(all, &box), SIMPLEREGION);
    DeleteObject(all);
    SelectObject(c.dc, op);
    SelectObject(c.dc, ob);
    DeleteObject(wide);
    DeleteObject(red);
}

TEST_F(GdiTest, ScreenOverlayInvertsAndRestores) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetPixel(screen, 5, 5), RGB(0, 0, 0));
    HGDIOBJ ob = SelectObject(screen, GetStockObject(WHITE_BRUSH));
    PatBlt(screen, 0, 0, 20, 20, PATINVERT);
    EXPECT_EQ(GetPixel(screen, 5, 5), RGB(255, 255, 255));
    PatBlt(screen, 0, 0, 20, 20, PATINVERT);
    EXPECT_EQ(GetPixel(screen, 5, 5), RGB(0, 0, 0));
    SelectObject(screen, ob);
    ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, OffPaletteColourReadsBackAsNearestIndex) {
    Canvas8 c(8, 4);
    HBRUSH b = CreateSolidBrush(RGB(250, 12, 3));  // near red, index 2
    RECT r{0, 0, 4, 4};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    EXPECT_EQ(c.bits[0], 2);
    EXPECT_EQ(c.bits[3], 2);
    EXPECT_EQ(c.bits[4], 0);
    EXPECT_EQ(GetNearestColor(c.dc, RGB(250, 12, 3)), RGB(255, 0, 0));
    EXPECT_EQ(GetNearestColor(c.dc, RGB(100, 110, 120)), RGB(128, 128, 128));
    // The program writes the bits directly; drawing reads them back.
    c.bits[5] = 4;  // blue
    EXPECT_EQ(GetPixel(c.dc, 5, 3), RGB(0, 0, 255));  // bottom-up: byte 5 is in the last row
}

TEST_F(GdiTest, Rle8RoundTripAndHandWrittenStream) {
    Canvas8 c(21, 9);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH mag = CreateSolidBrush(RGB(255, 0, 255));
    SelectObject(c.dc, pen);
    SelectObject(c.dc, mag);
    Ellipse(c.dc, 1, 1, 20, 9);
    for (int x = 0; x < 21; x += 2) SetPixel(c.dc, x, 0, RGB(0, 128, 0));
    SelectObject(c.dc, GetStockObject(BLACK_PEN));
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pen);
    DeleteObject(mag);
    std::vector<BYTE> original = c.raw();

    Bmi8 b = make_bmi(21, 9);
    b.h.biCompression = BI_RLE8;
    SelectObject(c.dc, c.old);
    ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 9, nullptr, reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS), 9);
    DWORD size = b.h.biSizeImage;
    ASSERT_GT(size, 0u);
    EXPECT_LT(size, original.size());  // long runs compress
    std::vector<BYTE> stream(size);
    b.h.biSizeImage = size - 1;  // a buffer one byte short is refused
    EXPECT_EQ(GetDIBits(c.dc, c.bm, 0, 9, stream.data(), reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS), 0);
    b.h.biSizeImage = size;
    ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 9, stream.data(), reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS), 9);
    SelectObject(c.dc, c.bm);
    EXPECT_EQ(stream[size - 2], 0);
    EXPECT_EQ(stream[size - 1], 1);  // end of bitmap

    Canvas8 d(21, 9);
    SelectObject(d.dc, d.old);
    EXPECT_EQ(SetDIBits(d.dc, d.bm, 0, 9, stream.data(), reinterpret_cast<BITMAPINFO*>(&b), DIB_RGB_COLORS), 9);
    SelectObject(d.dc, d.bm);
    EXPECT_EQ(d.raw(), original);

    // Hand-written: a run, an absolute stretch, a delta, end of line, end.
    const BYTE hand[] = {3, 1, 0, 3, 2, 3, 4, 0, 0, 2, 1, 1, 1, 5, 0, 0, 2, 7, 0, 1};
    Bmi8 hb = make_bmi(8, 3);
    hb.h.biCompression = BI_RLE8;
    hb.h.biSizeImage = sizeof(hand);
    Canvas8 e(8, 3);
    SelectObject(e.dc, e.old);
    ASSERT_EQ(SetDIBits(e.dc, e.bm, 0, 3, hand, reinterpret_cast<BITMAPINFO*>(&hb), DIB_RGB_COLORS), 3);
    SelectObject(e.dc, e.bm);
    // Stored rows (bottom first): row 0 "###RGB..", row 1 ".......M" after the delta
    // of (1, 1) from x 6, row 2 "RR......".
    std::vector<BYTE> want = {1, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 7, 7, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(e.raw(), want);

    // Damaged streams: cut short, or running past the row.
    const BYTE cut[] = {3, 1, 0, 5, 1, 2};
    const BYTE over[] = {9, 1, 0, 1};
    for (auto [data, n] : {std::pair<const BYTE*, DWORD>{cut, sizeof(cut)}, {over, sizeof(over)}}) {
        hb.h.biSizeImage = n;
        SelectObject(e.dc, e.old);
        EXPECT_EQ(SetDIBits(e.dc, e.bm, 0, 3, data, reinterpret_cast<BITMAPINFO*>(&hb), DIB_RGB_COLORS), 0);
        SelectObject(e.dc, e.bm);
        EXPECT_EQ(e.raw(), want);
    }
}

TEST_F(GdiTest, BlitsPatternsAndClipping) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    auto px = [&](int x, int y) { return static_cast<std::uint32_t*>(bits)[y * 16 + x] & 0xFFFFFF; };
    // 8x8 monochrome checker pattern: 0 bits take the text colour, 1 bits the background.
    const WORD checker[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH pat = CreatePatternBrush(mono);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    RECT all{0, 0, 16, 8};
    FillRect(dc, &all, pat);
    EXPECT_EQ(px(0, 0), 0xFF0000u);  // bit 0 of 0x55 at x 0 is 0: text colour
    EXPECT_EQ(px(1, 0), 0x0000FFu);
    EXPECT_EQ(px(0, 1), 0x0000FFu);
    // Clip to a rectangle, then fill everything black.
    HRGN rgn = CreateRectRgn(2, 2, 5, 4);
    SelectClipRgn(dc, rgn);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectClipRgn(dc, nullptr);
    DeleteObject(rgn);
    EXPECT_EQ(px(2, 2), 0u);
    EXPECT_EQ(px(4, 3), 0u);
    EXPECT_NE(px(5, 3), 0u);
    EXPECT_NE(px(2, 4), 0u);
    // SRCCOPY from one part to another, then SRCINVERT twice restores.
    BitBlt(dc, 8, 0, 4, 4, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(px(8, 0), px(0, 0));
    EXPECT_EQ(px(10, 2), px(2, 2));
    std::vector<std::uint32_t> snap(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + 128);
    BitBlt(dc, 4, 4, 8, 4, dc, 0, 0, SRCINVERT);
    BitBlt(dc, 4, 4, 8, 4, dc, 0, 0, SRCINVERT);
    EXPECT_EQ(std::vector<std::uint32_t>(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + 128), snap);
    // The viewport origin moves drawing.
    SetViewportOrgEx(dc, 3, 1, nullptr);
    SetPixel(dc, 0, 0, RGB(0, 255, 0));
    EXPECT_EQ(px(3, 1), 0x00FF00u);
    // The window origin moves the other way.
    SetWindowOrgEx(dc, 2, 0, nullptr);
    SetPixel(dc, 2, 1, RGB(0, 0, 255));
    EXPECT_EQ(px(3, 2), 0x0000FFu);
    POINT lp{2, 1};
    LPtoDP(dc, &lp, 1);
    EXPECT_EQ(lp.x, 3);
    EXPECT_EQ(lp.y, 2);
    SelectObject(dc, old);
    DeleteObject(pat);
    DeleteObject(mono);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST_F(GdiTest, TransparentBlitThroughAMonochromeMask) {
    HDC screen = GetDC(nullptr);
    auto make = [&](int w, COLORREF fill, HDC* dc_out) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP b = CreateCompatibleBitmap(screen, w, 1);
        SelectObject(dc, b);
        for (int x = 0; x < w; ++x) SetPixel(dc, x, 0, fill);
        *dc_out = dc;
        return b;
    };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), yellow = RGB(255, 255, 0);
    HDC src, dst;
    HBITMAP sb = make(4, red, &src), db = make(4, yellow, &dst);
    SetPixel(src, 1, 0, green);
    SetPixel(src, 3, 0, blue);
    // The mask: white where the source has the transparent colour.
    HDC mdc = CreateCompatibleDC(screen);
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
    SelectObject(mdc, mask);
    SetBkColor(src, red);
    BitBlt(mdc, 0, 0, 4, 1, src, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mdc, 1, 0), RGB(0, 0, 0));
    // Cut the opaque pixels out of the destination, then paint them in.
    SetBkColor(dst, RGB(255, 255, 255));
    SetTextColor(dst, RGB(0, 0, 0));
    BitBlt(dst, 0, 0, 4, 1, mdc, 0, 0, SRCAND);
    SetBkColor(src, RGB(255, 255, 255));
    SetTextColor(src, RGB(0, 0, 0));
    BitBlt(src, 0, 0, 4, 1, mdc, 0, 0, 0x00220326u);  // source AND NOT mask
    BitBlt(dst, 0, 0, 4, 1, src, 0, 0, SRCPAINT);
    EXPECT_EQ(GetPixel(dst, 0, 0), yellow);
    EXPECT_EQ(GetPixel(dst, 1, 0), green);
    EXPECT_EQ(GetPixel(dst, 2, 0), yellow);
    EXPECT_EQ(GetPixel(dst, 3, 0), blue);
    for (HDC d : {src, dst, mdc}) DeleteDC(d);
    for (HBITMAP b : {sb, db, mask}) DeleteObject(b);
    ReleaseDC(nullptr, screen);
}

std::vector<BYTE> packed_dib() {
    // 4 x 2, 8 bits, three colours, bottom-up: bottom row 0 1 2 0, top row 2 2 1 1.
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, 2, 1, 8, BI_RGB, 0, 0, 0, 3, 0};
    std::vector<BYTE> d(sizeof(h));
    std::memcpy(d.data(), &h, sizeof(h));
    const RGBQUAD table[3] = {{192, 192, 192, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
    d.insert(d.end(), reinterpret_cast<const BYTE*>(table), reinterpret_cast<const BYTE*>(table) + sizeof(table));
    const BYTE bits[8] = {0, 1, 2, 0, 2, 2, 1, 1};
    d.insert(d.end(), bits, bits + 8);
    return d;
}

const std::vector<BYTE>* g_resource = nullptr;
bool lookup(HINSTANCE, LPCWSTR name, const BYTE** data, std::size_t* size) {
    if (!IS_INTRESOURCE(name) || reinterpret_cast<ULONG_PTR>(name) != 140 || !g_resource) return false;
    *data = g_resource->data();
    *size = g_resource->size();
    return true;
}

TEST_F(GdiTest, BitmapsLoadFromResourcesAndFilesAndRefuseDamage) {
    std::vector<BYTE> res = packed_dib();
    g_resource = &res;
    plat_set_bitmap_lookup(lookup);
    HBITMAP bm = LoadBitmapW(nullptr, MAKEINTRESOURCEW(140));
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(141)), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));  // top row starts with index 2 (blue)
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));  // bottom row, index 1 (red)
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(192, 192, 192));
    SelectObject(dc, old);
    DeleteObject(bm);
    // Grey 192 becomes the 3-D face colour when asked.
    bm = static_cast<HBITMAP>(LoadImageW(nullptr, MAKEINTRESOURCEW(140), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    ASSERT_NE(bm, nullptr);
    old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 1), GetSysColor(COLOR_3DFACE));
    SelectObject(dc, old);
    DeleteObject(bm);
    // Cut short anywhere: no bitmap.
    for (std::size_t n : {std::size_t{10}, sizeof(BITMAPINFOHEADER) + 5, res.size() - 1}) {
        std::vector<BYTE> cut(res.begin(), res.begin() + static_cast<std::ptrdiff_t>(n));
        g_resource = &cut;
        EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(140)), nullptr) << n;
    }
    g_resource = nullptr;
    plat_set_bitmap_lookup(nullptr);
    // The same as a .bmp file.
    std::vector<BYTE> file = {'B', 'M'};
    DWORD total = static_cast<DWORD>(14 + res.size()), offset = static_cast<DWORD>(14 + sizeof(BITMAPINFOHEADER) + 12);
    for (DWORD v : {total, 0u, offset})
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<BYTE>(v >> (8 * i)));
    file.insert(file.end(), res.begin(), res.end());
    std::string path = std::string(VC_TEST_TMP) + "/three.bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    std::u16string wpath(path.begin(), path.end());
    bm = static_cast<HBITMAP>(LoadImageW(nullptr, wpath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 0, 0));  // top row ends with index 1
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteObject(bm);
    std::u16string missing = wpath + u".none";
    EXPECT_EQ(LoadImageW(nullptr, missing.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    DeleteDC(dc);
}

TEST_F(GdiTest, CompatibleBitmapOfFreshMemoryDcIsMonochrome) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP m = CreateCompatibleBitmap(dc, 10, 10);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(m, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmBitsPixel, 1);
    HDC screen = GetDC(nullptr);
    HBITMAP c = CreateCompatibleBitmap(screen, 10, 10);
    GetObjectW(c, sizeof(info), &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    ReleaseDC(nullptr, screen);
    // A bitmap may be selected into one DC at a time and not deleted while there.
    HGDIOBJ old = SelectObject(dc, c);
    HDC dc2 = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc2, c), nullptr);
    EXPECT_FALSE(DeleteObject(c));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(c));
    DeleteObject(m);
    DeleteDC(dc);
    DeleteDC(dc2);
    // Bad headers are refused.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 0, 5, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    bi.bmiHeader.biWidth = 100000;
    bi.bmiHeader.biHeight = 100000;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

LRESULT paint_red(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(GdiTest, WindowSurfaceKeepsDrawingAndPaintsOnlyTheUpdate) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = paint_red;
    wc.lpszClassName = u"TestPaintRed";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, u"TestPaintRed", u"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
    plat_test_pump();
    PlatImage img = plat_test_grab(h);
    ASSERT_EQ(img.width, 40);
    EXPECT_EQ(img.at(10, 10) & 0xFFFFFF, 0xFF0000u);
    // Drawing outside WM_PAINT stays on the surface.
    HDC dc = GetDC(h);
    RECT r{0, 0, 40, 30};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(h, dc);
    RECT part{0, 0, 5, 5};
    InvalidateRect(h, &part, FALSE);
    plat_test_pump();
    img = plat_test_grab(h);
    EXPECT_EQ(img.at(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.at(10, 10) & 0xFFFFFF, 0xFFFFFFu);
    DestroyWindow(h);
}

TEST_F(GdiTest, GetDIBitsFormatsAndHeaderQuery) {
    HDC dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(screen, 5, 2);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bm);
    SetPixel(dc, 0, 0, RGB(10, 20, 30));
    SetPixel(dc, 4, 1, RGB(200, 100, 50));
    SelectObject(dc, old);
    BITMAPINFO q{};
    q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(dc, bm, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
    EXPECT_EQ(q.bmiHeader.biWidth, 5);
    EXPECT_EQ(q.bmiHeader.biHeight, 2);
    EXPECT_EQ(q.bmiHeader.biBitCount, 32);
    // 24 bits, bottom-up rows padded to four bytes.
    BITMAPINFO b24{};
    b24.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> out(16 * 2, 0xEE);
    ASSERT_EQ(GetDIBits(dc, bm, 0, 2, out.data(), &b24, DIB_RGB_COLORS), 2);
    EXPECT_EQ(b24.bmiHeader.biSizeImage, 32u);
    // Row 0 of the data is the bottom row: pixel (4,1) is its last pixel.
    EXPECT_EQ(out[12], 50);
    EXPECT_EQ(out[13], 100);
    EXPECT_EQ(out[14], 200);
    EXPECT_EQ(out[16 + 0], 30);  // top row, pixel (0,0), blue first
    EXPECT_EQ(out[16 + 2], 10);
    // 1 bit: a black and white table is written, the pixels take the nearest.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } b1{};
    b1.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, -2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> mono(8, 0);
    ASSERT_EQ(GetDIBits(dc, bm, 0, 2, mono.data(), reinterpret_cast<BITMAPINFO*>(&b1), DIB_RGB_COLORS), 2);
    EXPECT_EQ(b1.c[1].rgbRed, 255);
    EXPECT_EQ(mono[0] & 0x80, 0);  // (0,0) is dark
    EXPECT_EQ(mono[4] & 0x08, 0x08 & mono[4]);
    DeleteObject(bm);
    DeleteDC(dc);
}

LRESULT stripes(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

TEST_F(GdiTest, ScrollWindowMovesPixelsAndReportsTheUncoveredBand) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = stripes;
    wc.lpszClassName = u"TestStripes";
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, u"TestStripes", u"", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
    plat_test_pump();
    HDC dc = GetDC(h);
    RECT band{0, 10, 30, 12};
    FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(h, dc);
    RECT upd{};
    EXPECT_EQ(ScrollWindowEx(h, 0, -5, nullptr, nullptr, nullptr, &upd, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(upd.top, 25);
    EXPECT_EQ(upd.bottom, 30);
    PlatImage img = plat_test_grab(h);
    EXPECT_EQ(img.at(3, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.at(3, 10) & 0xFFFFFF, 0xFFFFFFu);
    RECT pending;
    EXPECT_TRUE(GetUpdateRect(h, &pending, FALSE));
    EXPECT_EQ(pending.top, 25);
    // While locked, drawing does not reach the window.
    LockWindowUpdate(h);
    dc = GetDC(h);
    RECT all{0, 0, 30, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(h, dc);
    EXPECT_EQ(plat_test_grab(h).at(3, 20) & 0xFFFFFF, 0xFFFFFFu);
    LockWindowUpdate(nullptr);
    DestroyWindow(h);
}

}  // namespace
