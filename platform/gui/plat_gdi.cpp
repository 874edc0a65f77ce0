// Device contexts, drawing objects and the rasteriser. Pixels follow the
// Windows rules: no antialiasing, right and bottom edges excluded, the last
// point of a line not drawn, raster operations on the colour bits.
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "plat_gui_internal.h"

namespace platgui {

// ---------------------------------------------------------------------------
// Objects

enum Kind { K_PEN = OBJ_PEN, K_BRUSH = OBJ_BRUSH, K_FONT = OBJ_FONT, K_BITMAP = OBJ_BITMAP, K_REGION = OBJ_REGION, K_DC = OBJ_DC };

struct GdiObj {
    int kind;
    bool stock = false;
    explicit GdiObj(int k) : kind(k) {}
    virtual ~GdiObj() = default;
};

struct Pen : GdiObj {
    Pen() : GdiObj(K_PEN) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool dc_pen = false;
};

struct Brush : GdiObj {
    Brush() : GdiObj(K_BRUSH) {}
    int style = BS_SOLID;
    COLORREF color = 0;
    QImage pattern;  // BS_PATTERN: RGB32
    bool mono = false;
    bool dc_brush = false;
};

struct FontObj : GdiObj {
    FontObj() : GdiObj(K_FONT) {}
    LOGFONTW lf{};
    RealFont* real = nullptr;
};

struct Bitmap : GdiObj {
    Bitmap() : GdiObj(K_BITMAP) {}
    QImage img;  // RGB32 working image
    int bpp = 32;
    bool dib = false;
    bool topdown = false;
    std::vector<QRgb> palette;  // for bpp <= 8 (mono DDBs too)
    std::unique_ptr<std::uint8_t[]> bits;
    int stride = 0;
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};
    int selected = 0;
    std::unordered_map<QRgb, int> nearest_cache;
};

struct Region : GdiObj {
    Region() : GdiObj(K_REGION) {}
    QRegion rgn;
};

enum DcType { DC_WINDOW, DC_MEMORY, DC_SCREEN };

struct DcState {
    Pen* pen;
    Brush* brush;
    FontObj* font;
    Bitmap* bitmap;
    COLORREF bk = RGB(255, 255, 255);
    COLORREF text = 0;
    int bkmode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT align = 0;
    int fill = ALTERNATE;
    POINT vp{0, 0};
    POINT worg{0, 0};  // window origin (MM_TEXT: logical units are pixels)
    int map_mode = 1;
    int offx() const { return vp.x - worg.x; }
    int offy() const { return vp.y - worg.y; }
    POINT brush_org{0, 0};
    POINT pos{0, 0};
    int arcdir = AD_COUNTERCLOCKWISE;
    bool has_clip = false;
    QRegion clip;  // device coordinates
    COLORREF dc_brush = RGB(255, 255, 255);
    COLORREF dc_pen = 0;
};

struct Dc : GdiObj {
    Dc() : GdiObj(K_DC) {}
    DcType type = DC_MEMORY;
    HWND hwnd = nullptr;
    bool owned = false;  // the private DC of a CS_OWNDC window
    bool whole = false;
    bool has_paint_clip = false;
    QRegion paint_clip;  // client coordinates
    Bitmap* default_bitmap = nullptr;
    DcState st;
    std::vector<DcState> saved;
};

namespace {
std::mutex g_mu;
std::unordered_set<GdiObj*>& live() {
    static auto* s = new std::unordered_set<GdiObj*>;
    return *s;
}
}  // namespace

template <class T>
T* obj_get(const void* h, int kind) {
    if (!h) return nullptr;
    auto* o = static_cast<GdiObj*>(const_cast<void*>(h));
    std::lock_guard<std::mutex> lk(g_mu);
    if (!live().count(o) || o->kind != kind) return nullptr;
    return static_cast<T*>(o);
}

static GdiObj* any_get(const void* h) {
    if (!h) return nullptr;
    auto* o = static_cast<GdiObj*>(const_cast<void*>(h));
    std::lock_guard<std::mutex> lk(g_mu);
    return live().count(o) ? o : nullptr;
}

template <class T>
T* obj_new() {
    T* o = new T;
    std::lock_guard<std::mutex> lk(g_mu);
    live().insert(o);
    return o;
}

static void obj_free(GdiObj* o) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        live().erase(o);
    }
    delete o;
}

static QRgb to_rgb(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
static COLORREF to_colorref(QRgb p) { return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff); }

// ---------------------------------------------------------------------------
// Stock objects and system colours

static const COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(58, 110, 165), RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(236, 233, 216)};

struct Stock {
    GdiObj* objs[20] = {};
    Brush* sys_brushes[31] = {};
    Bitmap* default_bitmap = nullptr;
};

static Stock& stock() {
    static Stock* s = [] {
        auto* st = new Stock;
        auto brush = [](COLORREF c, int style = BS_SOLID) {
            auto* b = obj_new<Brush>();
            b->color = c;
            b->style = style;
            b->stock = true;
            return b;
        };
        auto pen = [](COLORREF c, int style = PS_SOLID) {
            auto* p = obj_new<Pen>();
            p->color = c;
            p->style = style;
            p->stock = true;
            return p;
        };
        st->objs[WHITE_BRUSH] = brush(RGB(255, 255, 255));
        st->objs[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
        st->objs[GRAY_BRUSH] = brush(RGB(128, 128, 128));
        st->objs[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
        st->objs[BLACK_BRUSH] = brush(RGB(0, 0, 0));
        st->objs[NULL_BRUSH] = brush(0, BS_NULL);
        st->objs[WHITE_PEN] = pen(RGB(255, 255, 255));
        st->objs[BLACK_PEN] = pen(RGB(0, 0, 0));
        st->objs[NULL_PEN] = pen(0, PS_NULL);
        auto* dcb = brush(RGB(255, 255, 255));
        dcb->dc_brush = true;
        st->objs[DC_BRUSH] = dcb;
        auto* dcp = pen(0);
        dcp->dc_pen = true;
        st->objs[DC_PEN] = dcp;
        auto font = [](int height, LPCWSTR face, int pitch) {
            auto* f = obj_new<FontObj>();
            f->stock = true;
            f->lf.lfHeight = height;
            f->lf.lfWeight = FW_NORMAL;
            f->lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
            std::u16string fc(face);
            std::copy_n(fc.data(), std::min<std::size_t>(fc.size(), LF_FACESIZE - 1), f->lf.lfFaceName);
            return f;
        };
        st->objs[SYSTEM_FONT] = font(16, u"Arial", VARIABLE_PITCH | FF_SWISS);
        st->objs[DEFAULT_GUI_FONT] = font(-11, u"Arial", VARIABLE_PITCH | FF_SWISS);
        st->objs[ANSI_VAR_FONT] = font(-11, u"Arial", VARIABLE_PITCH | FF_SWISS);
        st->objs[ANSI_FIXED_FONT] = font(-13, u"Courier New", FIXED_PITCH | FF_MODERN);
        st->objs[OEM_FIXED_FONT] = font(-13, u"Courier New", FIXED_PITCH | FF_MODERN);
        st->objs[SYSTEM_FIXED_FONT] = font(-13, u"Courier New", FIXED_PITCH | FF_MODERN);
        st->objs[DEVICE_DEFAULT_FONT] = font(16, u"Arial", VARIABLE_PITCH | FF_SWISS);
        for (int i = 0; i < 31; ++i) st->sys_brushes[i] = brush(kSysColors[i]);
        auto* bm = obj_new<Bitmap>();
        bm->stock = true;
        bm->bpp = 1;
        bm->img = QImage(1, 1, QImage::Format_RGB32);
        bm->img.fill(0xFF000000u);
        bm->palette = {0xFF000000u, 0xFFFFFFFFu};
        st->default_bitmap = bm;
        return st;
    }();
    return *s;
}

// ---------------------------------------------------------------------------
// Palettes

static int nearest_index(const std::vector<QRgb>& pal, QRgb c, std::unordered_map<QRgb, int>* cache) {
    if (cache) {
        auto it = cache->find(c);
        if (it != cache->end()) return it->second;
    }
    int best = 0;
    long bestd = -1;
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    for (std::size_t i = 0; i < pal.size(); ++i) {
        long dr = r - qRed(pal[i]), dg = g - qGreen(pal[i]), db = b - qBlue(pal[i]);
        long d = dr * dr + dg * dg + db * db;
        if (bestd < 0 || d < bestd) {
            bestd = d;
            best = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    if (cache) (*cache)[c] = best;
    return best;
}

// Pixels of palette bitmaps carry their index in the top byte, so raster
// operations can work on indexes as the hardware would (an XOR drawn twice
// restores the index even where the result is not a palette colour).
static QRgb tagged(const std::vector<QRgb>& pal, int idx) {
    QRgb rgb = idx < static_cast<int>(pal.size()) ? (pal[static_cast<std::size_t>(idx)] & 0xFFFFFFu) : 0u;
    return (static_cast<QRgb>(idx & 0xFF) << 24) | rgb;
}

static int index_of(const std::vector<QRgb>& pal, QRgb p, std::unordered_map<QRgb, int>* cache) {
    int idx = static_cast<int>(p >> 24);
    int n = static_cast<int>(pal.size());
    if (idx < n) {
        if (((pal[static_cast<std::size_t>(idx)] ^ p) & 0xFFFFFFu) == 0) return idx;
    } else if (idx != 0xFF && (p & 0xFFFFFFu) == 0) {
        return idx;
    }
    return nearest_index(pal, p | 0xFF000000u, cache);
}

static const std::vector<QRgb>& default_palette(int bpp) {
    static std::vector<QRgb> p1{0xFF000000u, 0xFFFFFFFFu};
    static std::vector<QRgb> p4 = [] {
        static const unsigned v[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        std::vector<QRgb> p;
        for (unsigned c : v) p.push_back(0xFF000000u | c);
        return p;
    }();
    // 8 bits: the 16 standard colours, a 6x6x6 cube and a grey ramp.
    static std::vector<QRgb> p8 = [] {
        std::vector<QRgb> p = p4;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) p.push_back(qRgb(r * 51, g * 51, b * 51));
        while (p.size() < 256) {
            int i = static_cast<int>(p.size()) - 232;
            int v = 8 + i * 10;
            p.push_back(qRgb(v, v, v));
        }
        return p;
    }();
    return bpp == 1 ? p1 : bpp == 4 ? p4 : p8;
}

// ---------------------------------------------------------------------------
// DIB pixel formats

static int dib_stride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

static QRgb read_px(const std::uint8_t* row, int x, int bpp, const std::vector<QRgb>& pal, const DWORD* masks) {
    switch (bpp) {
        case 1: {
            int i = (row[x >> 3] >> (7 - (x & 7))) & 1;
            return i < static_cast<int>(pal.size()) ? pal[i] : 0xFF000000u;
        }
        case 4: {
            int i = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
            return i < static_cast<int>(pal.size()) ? pal[i] : 0xFF000000u;
        }
        case 8: {
            int i = row[x];
            return i < static_cast<int>(pal.size()) ? pal[i] : 0xFF000000u;
        }
        case 16: {
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            if (masks && masks[0] == 0xF800) {
                int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                return qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
            }
            int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            return qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
        }
        case 24:
            return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        case 32:
            return qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    }
    return 0xFF000000u;
}

static void write_px(std::uint8_t* row, int x, int bpp, QRgb c, const std::vector<QRgb>& pal,
                     std::unordered_map<QRgb, int>* cache, const DWORD* masks) {
    switch (bpp) {
        case 1: {
            int i = index_of(pal, c, cache) & 1;
            std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            row[x >> 3] = i ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
            return;
        }
        case 4: {
            int i = index_of(pal, c, cache) & 15;
            std::uint8_t& b = row[x >> 1];
            b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | i) : static_cast<std::uint8_t>((b & 0x0F) | (i << 4));
            return;
        }
        case 8:
            row[x] = static_cast<std::uint8_t>(index_of(pal, c, cache));
            return;
        case 16: {
            unsigned v;
            if (masks && masks[0] == 0xF800)
                v = ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3);
            else
                v = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
            row[2 * x] = static_cast<std::uint8_t>(v & 0xff);
            row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
            return;
        }
        case 24:
            row[3 * x] = static_cast<std::uint8_t>(qBlue(c));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(c));
            row[3 * x + 2] = static_cast<std::uint8_t>(qRed(c));
            return;
        case 32:
            row[4 * x] = static_cast<std::uint8_t>(qBlue(c));
            row[4 * x + 1] = static_cast<std::uint8_t>(qGreen(c));
            row[4 * x + 2] = static_cast<std::uint8_t>(qRed(c));
            row[4 * x + 3] = 0;
            return;
    }
}

static void dib_to_img(Bitmap* b) {
    if (!b->dib || !b->bits) return;
    int w = b->img.width(), h = b->img.height();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = b->bits.get() + static_cast<std::size_t>(b->topdown ? y : h - 1 - y) * b->stride;
        auto* out = reinterpret_cast<QRgb*>(b->img.scanLine(y));
        if (b->bpp <= 8) {
            for (int x = 0; x < w; ++x) {
                int i = b->bpp == 8 ? row[x]
                        : b->bpp == 4 ? ((x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4))
                                      : ((row[x >> 3] >> (7 - (x & 7))) & 1);
                out[x] = tagged(b->palette, i);
            }
        } else {
            for (int x = 0; x < w; ++x) out[x] = read_px(row, x, b->bpp, b->palette, b->masks);
        }
    }
}

static void img_to_dib(Bitmap* b) {
    if (!b->dib || !b->bits) return;
    int w = b->img.width(), h = b->img.height();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b->bits.get() + static_cast<std::size_t>(b->topdown ? y : h - 1 - y) * b->stride;
        const auto* in = reinterpret_cast<const QRgb*>(b->img.constScanLine(y));
        for (int x = 0; x < w; ++x) write_px(row, x, b->bpp, in[x], b->palette, &b->nearest_cache, b->masks);
    }
}

// ---------------------------------------------------------------------------
// Targets: where a DC's pixels are

struct Target {
    QImage* img = nullptr;
    QPoint origin;               // device (0,0) in image coordinates
    std::vector<QRect> clip;     // image coordinates
    QRegion clip_rgn;
    Bitmap* bitmap = nullptr;    // memory DC: the selected bitmap
    Wnd* wnd = nullptr;
    const std::vector<QRgb>* palette = nullptr;  // colours the target can hold
};

static bool target_of(Dc* dc, Target& t) {
    QRegion base;
    if (dc->type == DC_WINDOW) {
        Wnd* w = wnd_get(dc->hwnd);
        if (!w || w->surface.isNull()) return false;
        t.img = &w->surface;
        t.wnd = w;
        QRect client(w->client.left, w->client.top, w->client.right - w->client.left, w->client.bottom - w->client.top);
        if (dc->whole) {
            t.origin = QPoint(0, 0);
            base = QRegion(w->surface.rect());
        } else {
            t.origin = client.topLeft();
            base = QRegion(client);
        }
        if (dc->has_paint_clip) base &= dc->paint_clip.translated(client.topLeft());
        if (wnd_is_locked(w)) base = QRegion();
    } else if (dc->type == DC_SCREEN) {
        QImage& ov = screen_overlay();
        QRect s = screen_rect();
        if (ov.isNull() || ov.size() != s.size()) {
            ov = QImage(std::max(1, s.width()), std::max(1, s.height()), QImage::Format_RGB32);
            ov.fill(0xFF000000u);
        }
        t.img = &ov;
        t.origin = QPoint(-s.left(), -s.top());
        base = QRegion(ov.rect());
    } else {
        Bitmap* b = dc->st.bitmap;
        if (!b || b->img.isNull()) return false;
        t.img = &b->img;
        t.bitmap = b;
        t.origin = QPoint(0, 0);
        base = QRegion(b->img.rect());
        if (b->bpp <= 8) t.palette = &b->palette;
    }
    if (dc->st.has_clip) base &= dc->st.clip.translated(t.origin);
    base &= QRegion(t.img->rect());
    t.clip_rgn = base;
    for (const QRect& r : base) t.clip.push_back(r);
    return true;
}

static void target_begin(Target& t) {
    if (t.bitmap && t.bitmap->dib) dib_to_img(t.bitmap);
}

static void target_end(Target& t) {
    if (t.bitmap && t.bitmap->dib) img_to_dib(t.bitmap);
    if (t.wnd) wnd_surface_changed(t.wnd);
    if (t.img == &screen_overlay()) screen_overlay_changed();
}

// A colour as the target can hold it (nearest palette entry on palette targets).
static QRgb realize(const Target& t, COLORREF c) {
    QRgb q = to_rgb(c);
    if (t.palette && !t.palette->empty()) {
        auto* cache = t.bitmap ? &t.bitmap->nearest_cache : nullptr;
        return tagged(*t.palette, nearest_index(*t.palette, q, cache));
    }
    return q;
}

static std::uint32_t rop2(int code, std::uint32_t p, std::uint32_t d) {
    int idx = std::clamp(code, 1, 16) - 1;
    std::uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        if (!((idx >> i) & 1)) continue;
        std::uint32_t pp = (i & 2) ? p : ~p;
        std::uint32_t dd = (i & 1) ? d : ~d;
        r |= pp & dd;
    }
    return (r & 0xFFFFFFu) | 0xFF000000u;
}

static std::uint32_t rop3(int idx, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!((idx >> i) & 1)) continue;
        std::uint32_t pp = (i & 4) ? p : ~p;
        std::uint32_t ss = (i & 2) ? s : ~s;
        std::uint32_t dd = (i & 1) ? d : ~d;
        r |= pp & ss & dd;
    }
    return (r & 0xFFFFFFu) | 0xFF000000u;
}

// Raster operations on a target: on colour bits, or on palette indexes.
static std::uint32_t apply2(const Target& t, int code, QRgb p, QRgb d) {
    if (!t.palette) return rop2(code, p, d);
    auto* cache = t.bitmap ? &t.bitmap->nearest_cache : nullptr;
    int bpp = t.bitmap ? t.bitmap->bpp : 8;
    std::uint32_t r = rop2(code, static_cast<std::uint32_t>(index_of(*t.palette, p, cache)),
                           static_cast<std::uint32_t>(index_of(*t.palette, d, cache)));
    return tagged(*t.palette, static_cast<int>(r & ((1u << bpp) - 1)));
}

static std::uint32_t apply3(const Target& t, int idx, QRgb p, QRgb s, QRgb d) {
    if (!t.palette) return rop3(idx, p, s, d);
    auto* cache = t.bitmap ? &t.bitmap->nearest_cache : nullptr;
    int bpp = t.bitmap ? t.bitmap->bpp : 8;
    std::uint32_t r = rop3(idx, static_cast<std::uint32_t>(index_of(*t.palette, p, cache)),
                           static_cast<std::uint32_t>(index_of(*t.palette, s, cache)),
                           static_cast<std::uint32_t>(index_of(*t.palette, d, cache)));
    return tagged(*t.palette, static_cast<int>(r & ((1u << bpp) - 1)));
}

// A pen or brush source: a solid colour or an 8x8 pattern.
struct Src {
    bool pattern = false;
    QRgb color = 0;
    const QImage* pat = nullptr;
    bool mono = false;
    QRgb fg = 0, bg = 0;
    QPoint org;
    QRgb at(int x, int y) const {
        if (!pattern) return color;
        int w = pat->width(), h = pat->height();
        int px = ((x - org.x()) % w + w) % w, py = ((y - org.y()) % h + h) % h;
        QRgb c = reinterpret_cast<const QRgb*>(pat->constScanLine(py))[px];
        if (mono) return (c & 0xFFFFFFu) ? bg : fg;
        return c;
    }
};

static bool brush_src(Dc* dc, const Target& t, Brush* b, Src& s) {
    if (!b || b->style == BS_NULL) return false;
    if (b->style == BS_PATTERN && !b->pattern.isNull()) {
        s.pattern = true;
        s.pat = &b->pattern;
        s.mono = b->mono;
        s.fg = realize(t, dc->st.text);
        s.bg = realize(t, dc->st.bk);
        s.org = t.origin + QPoint(dc->st.brush_org.x, dc->st.brush_org.y);
        return true;
    }
    s.color = realize(t, b->dc_brush ? dc->st.dc_brush : b->color);
    return true;
}

// Span and pixel writers with clipping.
struct Canvas {
    const Target& t;
    int rop;
    void span(int y, int x0, int x1, const Src& s) {  // x1 inclusive
        if (x1 < x0) return;
        for (const QRect& r : t.clip) {
            if (y < r.top() || y > r.bottom()) continue;
            int a = std::max(x0, r.left()), b = std::min(x1, r.right());
            if (a > b) continue;
            auto* line = reinterpret_cast<std::uint32_t*>(t.img->scanLine(y));
            for (int x = a; x <= b; ++x) line[x] = apply2(t, rop, s.at(x, y), line[x]);
        }
    }
    void pixel(int x, int y, QRgb c) {
        for (const QRect& r : t.clip) {
            if (r.contains(x, y)) {
                auto* line = reinterpret_cast<std::uint32_t*>(t.img->scanLine(y));
                line[x] = apply2(t, rop, c, line[x]);
                return;
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Lines

// One drawing call's pen work. Wide pens collect the whole figure first and
// then set each covered pixel once, so XOR figures are exact.
struct PenRun {
    Dc* dc;
    Target& t;
    Pen* pen;
    int style_pos = 0;
    std::vector<std::array<int, 4>> wide;  // segments of a pen wider than one pixel
    bool valid() const { return pen && pen->style != PS_NULL; }
    PenRun(Dc* d, Target& tg, Pen* p) : dc(d), t(tg), pen(p) {}
    ~PenRun() { flush(); }
    void flush();
};

void PenRun::flush() {
    if (wide.empty()) return;
    int w = pen->width;
    double half = w / 2.0;
    double shift = (w % 2 == 0) ? 0.5 : 0.0;  // even widths lean up and left
    std::map<int, std::vector<std::pair<int, int>>> rows;
    QRect cb = t.clip_rgn.boundingRect();
    for (const auto& sg : wide) {
        double ax = sg[0] - shift, ay = sg[1] - shift, bx = sg[2] - shift, by = sg[3] - shift;
        auto lo = [](double v, int limit) { return static_cast<int>(std::max(std::floor(v), static_cast<double>(limit))); };
        auto hi = [](double v, int limit) { return static_cast<int>(std::min(std::ceil(v), static_cast<double>(limit))); };
        int y0 = lo(std::min(ay, by) - half, cb.top()), y1 = hi(std::max(ay, by) + half, cb.bottom());
        int x0 = lo(std::min(ax, bx) - half, cb.left()), x1 = hi(std::max(ax, bx) + half, cb.right());
        double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        for (int y = y0; y <= y1; ++y) {
            int first = INT_MAX, last = INT_MIN;
            for (int x = x0; x <= x1; ++x) {
                double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
                double px = ax + t * dx - x, py = ay + t * dy - y;
                if (px * px + py * py < half * half) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
            if (first <= last) rows[y].push_back({first, last});
        }
    }
    wide.clear();
    Canvas cv{t, dc->st.rop2};
    Src src;
    src.color = realize(t, pen->dc_pen ? dc->st.dc_pen : pen->color);
    for (auto& [y, spans] : rows) {
        std::sort(spans.begin(), spans.end());
        int a = spans[0].first, b = spans[0].second;
        for (std::size_t i = 1; i < spans.size(); ++i) {
            if (spans[i].first <= b + 1) {
                b = std::max(b, spans[i].second);
            } else {
                cv.span(y, a, b, src);
                a = spans[i].first;
                b = spans[i].second;
            }
        }
        cv.span(y, a, b, src);
    }
}

static const int* style_pattern(int style, int& count) {
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashdot[] = {9, 6, 3, 6}, dashdotdot[] = {9, 3, 3, 3, 3, 3},
                     alt[] = {1, 1};
    switch (style) {
        case PS_DASH: count = 2; return dash;
        case PS_DOT: count = 2; return dot;
        case PS_DASHDOT: count = 4; return dashdot;
        case PS_DASHDOTDOT: count = 6; return dashdotdot;
        case PS_ALTERNATE: count = 2; return alt;
    }
    count = 0;
    return nullptr;
}

static void plot_pen(PenRun& pr, Canvas& cv, int x, int y, QRgb color, QRgb gap, bool styled) {
    bool on = true;
    if (styled) {
        int n = 0;
        const int* pat = style_pattern(pr.pen->style & PS_STYLE_MASK, n);
        int total = 0;
        for (int i = 0; i < n; ++i) total += pat[i];
        int pos = pr.style_pos % total, seg = 0;
        while (pos >= pat[seg]) pos -= pat[seg++];
        on = (seg % 2) == 0;
        ++pr.style_pos;
    }
    if (!on) {
        if (pr.dc->st.bkmode == OPAQUE) cv.pixel(x, y, gap);
        return;
    }
    cv.pixel(x, y, color);
}

// Draws from (x0,y0) to (x1,y1) in image coordinates, the last point excluded
// unless `last` is set.
static void draw_line(PenRun& pr, int x0, int y0, int x1, int y1, bool last) {
    if (!pr.valid()) return;
    if (pr.pen->width > 1) {  // wide pens are solid whatever their style
        pr.wide.push_back({x0, y0, x1, y1});
        return;
    }
    if (std::max(std::abs(x1 - x0), std::abs(y1 - y0)) > (1 << 15)) {
        // A very long line is cut to the clip area first (a line far outside
        // would otherwise take as long as it is long).
        QRect cb = pr.t.clip_rgn.boundingRect().adjusted(-2, -2, 2, 2);
        double t0 = 0, t1 = 1, dxf = x1 - x0, dyf = y1 - y0;
        auto cut = [&](double p, double q) {
            if (p == 0) return q >= 0;
            double r = q / p;
            if (p < 0) {
                if (r > t1) return false;
                t0 = std::max(t0, r);
            } else {
                if (r < t0) return false;
                t1 = std::min(t1, r);
            }
            return true;
        };
        if (cb.isEmpty() || !cut(-dxf, x0 - cb.left()) || !cut(dxf, cb.right() - x0) || !cut(-dyf, y0 - cb.top()) ||
            !cut(dyf, cb.bottom() - y0))
            return;
        int nx0 = static_cast<int>(std::lround(x0 + t0 * dxf)), ny0 = static_cast<int>(std::lround(y0 + t0 * dyf));
        int nx1 = static_cast<int>(std::lround(x0 + t1 * dxf)), ny1 = static_cast<int>(std::lround(y0 + t1 * dyf));
        if (t1 < 1) last = true;
        x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
    }
    Canvas cv{pr.t, pr.dc->st.rop2};
    QRgb color = realize(pr.t, pr.pen->dc_pen ? pr.dc->st.dc_pen : pr.pen->color);
    QRgb gap = realize(pr.t, pr.dc->st.bk);
    int st = pr.pen->style & PS_STYLE_MASK;
    bool styled = (st == PS_DASH || st == PS_DOT || st == PS_DASHDOT || st == PS_DASHDOTDOT || st == PS_ALTERNATE) &&
                  pr.pen->width <= 1;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    for (;;) {
        if (x == x1 && y == y1) {
            if (last) plot_pen(pr, cv, x, y, color, gap, styled);
            break;
        }
        plot_pen(pr, cv, x, y, color, gap, styled);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// ---------------------------------------------------------------------------
// Filled shapes

// Row spans of a rounded rectangle [l,r) x [t,b) with corner ellipse w x h
// (an ellipse when w = r - l and h = b - t): pixels whose centres lie inside.
static void shape_spans(int l, int t, int r, int b, double ew, double eh, int y_from, int y_to,
                        std::vector<std::pair<int, int>>& spans) {
    spans.clear();
    double a = ew / 2.0, bb = eh / 2.0;
    for (int y = y_from; y < y_to; ++y) {
        double yc = y + 0.5;
        double dy = 0;
        if (yc < t + bb) dy = (t + bb) - yc;
        else if (yc > b - bb) dy = yc - (b - bb);
        double inset = 0;
        if (dy > 0 && bb > 0) {
            double q = 1.0 - (dy * dy) / (bb * bb);
            if (q < 0) {
                spans.push_back({1, 0});
                continue;
            }
            inset = a - a * std::sqrt(q);
        }
        int xl = static_cast<int>(std::ceil(l + inset - 0.5 - 1e-9));
        int xr = static_cast<int>(std::floor(r - inset - 0.5 + 1e-9));
        spans.push_back({xl, xr});
    }
}

static void draw_shape(Dc* dc, Target& t, int l, int top, int r, int b, double ew, double eh) {
    if (l > r) std::swap(l, r);
    if (top > b) std::swap(top, b);
    Pen* pen = dc->st.pen;
    bool has_pen = pen && pen->style != PS_NULL;
    if (!has_pen) {
        // Without a pen the figure is one pixel smaller to the right and below.
        r -= 1;
        b -= 1;
    }
    if (r <= l || b <= top) return;
    int pw = has_pen ? std::max(1, pen->width) : 0;
    int ox = t.origin.x() + dc->st.offx(), oy = t.origin.y() + dc->st.offy();
    // Only the rows and columns that can reach the clip area are worked out.
    QRect cb = t.clip_rgn.boundingRect();
    if (cb.isEmpty()) return;
    int vy0 = std::max(top, cb.top() - oy), vy1 = std::min(b - 1, cb.bottom() - oy);
    int vx0 = cb.left() - ox - pw, vx1 = cb.right() - ox + pw;
    if (vy0 > vy1) return;
    int sy0 = std::max(top, vy0 - pw - 1), sy1 = std::min(b - 1, vy1 + pw + 1);
    std::vector<std::pair<int, int>> sp;
    shape_spans(l, top, r, b, ew, eh, sy0, sy1 + 1, sp);
    auto in = [&](int x, int y) {
        if (y < sy0 || y > sy1) return false;
        auto& s = sp[static_cast<std::size_t>(y - sy0)];
        return x >= s.first && x <= s.second;
    };
    Canvas cv{t, dc->st.rop2};
    Src fill;
    bool has_brush = brush_src(dc, t, dc->st.brush, fill);
    QRgb pc = has_pen ? realize(t, pen->dc_pen ? dc->st.dc_pen : pen->color) : 0;
    int st = has_pen ? (pen->style & PS_STYLE_MASK) : 0;
    bool styled = has_pen && st != PS_SOLID && st != PS_INSIDEFRAME && pw <= 1;
    auto is_edge = [&](int x, int y) {
        return has_pen && (!in(x - pw, y) || !in(x + pw, y) || !in(x, y - pw) || !in(x, y + pw));
    };
    for (int y = vy0; y <= vy1; ++y) {
        auto s = sp[static_cast<std::size_t>(y - sy0)];
        int x = std::max(s.first, vx0), xe = std::min(s.second, vx1);
        while (x <= xe) {
            if (!is_edge(x, y)) {
                int x2 = x;
                while (x2 + 1 <= xe && !is_edge(x2 + 1, y)) ++x2;
                if (has_brush) cv.span(y + oy, x + ox, x2 + ox, fill);
                x = x2 + 1;
            } else {
                if (!styled) cv.pixel(x + ox, y + oy, pc);
                ++x;
            }
        }
    }
    if (styled) {
        // Styled outlines follow the figure's border as lines.
        if (ew == 0 && eh == 0) {
            PenRun pr{dc, t, pen};
            draw_line(pr, l + ox, top + oy, r - 1 + ox, top + oy, false);
            draw_line(pr, r - 1 + ox, top + oy, r - 1 + ox, b - 1 + oy, false);
            draw_line(pr, r - 1 + ox, b - 1 + oy, l + ox, b - 1 + oy, false);
            draw_line(pr, l + ox, b - 1 + oy, l + ox, top + oy, false);
        } else {
            for (int y = vy0; y <= vy1; ++y) {
                auto s = sp[static_cast<std::size_t>(y - sy0)];
                for (int x = std::max(s.first, vx0); x <= std::min(s.second, vx1); ++x)
                    if (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)) cv.pixel(x + ox, y + oy, pc);
            }
        }
    }
}

static void fill_polygon(Dc* dc, Target& t, const std::vector<QPointF>& pts) {
    Src fill;
    if (!brush_src(dc, t, dc->st.brush, fill) || pts.size() < 3) return;
    Canvas cv{t, dc->st.rop2};
    double miny = pts[0].y(), maxy = pts[0].y();
    for (auto& p : pts) miny = std::min(miny, p.y()), maxy = std::max(maxy, p.y());
    QRect cb = t.clip_rgn.boundingRect();
    int y0 = std::max(static_cast<int>(std::max(-1e9, std::floor(miny))), cb.top());
    int y1 = std::min(static_cast<int>(std::min(1e9, std::ceil(maxy))), cb.bottom());
    std::vector<std::pair<double, int>> xs;
    for (int y = y0; y <= y1; ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < pts.size(); ++i) {
            QPointF a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y() == b.y()) continue;
            bool up = a.y() < b.y();
            double lo = up ? a.y() : b.y(), hi = up ? b.y() : a.y();
            if (yc < lo || yc >= hi) continue;
            double x = a.x() + (yc - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            xs.push_back({x, up ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end());
        int wind = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].second;
            bool inside = dc->st.fill == WINDING ? wind != 0 : (i % 2) == 0;
            if (!inside) continue;
            int xl = static_cast<int>(std::max(-1e9, std::ceil(xs[i].first - 0.5)));
            int xr = static_cast<int>(std::min(1e9, std::ceil(xs[i + 1].first - 0.5))) - 1;
            cv.span(y, xl, xr, fill);
        }
    }
}

// ---------------------------------------------------------------------------
// Device contexts

}  // namespace platgui

using namespace platgui;

namespace platgui {

static Dc* dc_new(DcType type) {
    Dc* dc = obj_new<Dc>();
    dc->type = type;
    Stock& s = stock();
    dc->st.pen = static_cast<Pen*>(s.objs[BLACK_PEN]);
    dc->st.brush = static_cast<Brush*>(s.objs[WHITE_BRUSH]);
    dc->st.font = static_cast<FontObj*>(s.objs[SYSTEM_FONT]);
    dc->st.bitmap = nullptr;
    return dc;
}

HDC dc_for_window(Wnd* w, bool whole, const QRegion* paint_clip) {
    // A CS_OWNDC window has one DC for its life: what is selected into it stays.
    if (!whole && w->cls && (w->cls->style & CS_OWNDC)) {
        Dc* own = obj_get<Dc>(w->own_dc, K_DC);
        if (!own) {
            own = dc_new(DC_WINDOW);
            own->hwnd = w->h;
            own->owned = true;
            w->own_dc = reinterpret_cast<HDC>(static_cast<GdiObj*>(own));
        }
        own->has_paint_clip = paint_clip != nullptr;
        own->paint_clip = paint_clip ? *paint_clip : QRegion();
        return w->own_dc;
    }
    Dc* dc = dc_new(DC_WINDOW);
    dc->hwnd = w->h;
    dc->whole = whole;
    if (paint_clip) {
        dc->has_paint_clip = true;
        dc->paint_clip = *paint_clip;
    }
    return reinterpret_cast<HDC>(static_cast<GdiObj*>(dc));
}

static Dc* dc_get(HDC h) { return obj_get<Dc>(h, K_DC); }

}  // namespace platgui

HDC GetDC(HWND h) {
    if (!h) {
        ensure_app();
        return reinterpret_cast<HDC>(static_cast<GdiObj*>(dc_new(DC_SCREEN)));
    }
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    return dc_for_window(w, false, nullptr);
}

HDC GetWindowDC(HWND h) {
    if (!h) return GetDC(nullptr);
    Wnd* w = wnd_get(h);
    if (!w) return nullptr;
    return dc_for_window(w, true, nullptr);
}

int ReleaseDC(HWND, HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc || dc->type == DC_MEMORY) return 0;
    if (!dc->owned) obj_free(dc);
    return 1;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
    Wnd* w = wnd_get(h);
    if (!w || !ps) return nullptr;
    std::memset(ps, 0, sizeof(*ps));
    if (w->nc_dirty) {
        w->nc_dirty = false;
        wnd_call(w, WM_NCPAINT, 1, 0);
        if (!(w = wnd_get(h))) return nullptr;
    }
    QRegion rgn = w->update;
    bool erase = w->erase;
    w->update = QRegion();
    w->erase = false;
    w->internal_paint = false;
    HideCaret(h);
    HDC hdc = dc_for_window(w, false, &rgn);
    ps->hdc = hdc;
    QRect b = rgn.boundingRect();
    ps->rcPaint = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    if (erase) ps->fErase = !SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    return hdc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    Dc* dc = dc_get(ps->hdc);
    if (dc && dc->owned) {
        dc->has_paint_clip = false;
        dc->paint_clip = QRegion();
    } else if (dc) {
        obj_free(dc);
    }
    ShowCaret(h);
    if (Wnd* w = wnd_get(h)) wnd_surface_changed(w);
    return TRUE;
}

HDC CreateCompatibleDC(HDC) {
    ensure_app();
    Dc* dc = dc_new(DC_MEMORY);
    dc->st.bitmap = stock().default_bitmap;
    return reinterpret_cast<HDC>(static_cast<GdiObj*>(dc));
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    if (dc->st.bitmap && !dc->st.bitmap->stock) --dc->st.bitmap->selected;
    obj_free(dc);
    return TRUE;
}

int SaveDC(HDC hdc) {
    Dc* dc = dc_get(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int n) {
    Dc* dc = dc_get(hdc);
    if (!dc || dc->saved.empty()) return FALSE;
    int idx = n < 0 ? static_cast<int>(dc->saved.size()) + n : n - 1;
    if (idx < 0 || idx >= static_cast<int>(dc->saved.size())) return FALSE;
    Bitmap* oldbm = dc->st.bitmap;
    dc->st = dc->saved[static_cast<std::size_t>(idx)];
    dc->saved.resize(static_cast<std::size_t>(idx));
    if (oldbm != dc->st.bitmap) {
        if (oldbm && !oldbm->stock) --oldbm->selected;
        if (dc->st.bitmap && !dc->st.bitmap->stock) ++dc->st.bitmap->selected;
    }
    return TRUE;
}

HWND WindowFromDC(HDC hdc) {
    Dc* dc = dc_get(hdc);
    return dc && dc->type == DC_WINDOW ? dc->hwnd : nullptr;
}

int GetDeviceCaps(HDC hdc, int index) {
    Dc* dc = dc_get(hdc);
    QRect s = screen_rect();
    int bpp = 32;
    if (dc && dc->type == DC_MEMORY && dc->st.bitmap) bpp = dc->st.bitmap->bpp;
    switch (index) {
        case HORZRES: return s.width();
        case VERTRES: return s.height();
        case HORZSIZE: return s.width() * 254 / 960;
        case VERTSIZE: return s.height() * 254 / 960;
        case BITSPIXEL: return bpp;
        case PLANES: return 1;
        case NUMCOLORS: return bpp <= 8 ? (1 << bpp) : -1;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        case SIZEPALETTE: return 0;
        case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800;  // bitblt, bitmaps > 64K, stretchblt
        case PHYSICALWIDTH: return s.width();
        case PHYSICALHEIGHT: return s.height();
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Objects

HGDIOBJ GetStockObject(int i) {
    if (i < 0 || i >= 20) return nullptr;
    ensure_app();
    return reinterpret_cast<HGDIOBJ>(stock().objs[i]);
}

HBRUSH GetSysColorBrush(int i) {
    if (i < 0 || i > 30) return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<GdiObj*>(stock().sys_brushes[i]));
}

COLORREF GetSysColor(int i) { return (i >= 0 && i <= 30) ? kSysColors[i] : 0; }

HPEN CreatePen(int style, int width, COLORREF color) {
    Pen* p = obj_new<Pen>();
    p->style = style & PS_STYLE_MASK;
    p->width = std::max(1, width);
    p->color = color;
    return reinterpret_cast<HPEN>(static_cast<GdiObj*>(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF c) {
    Brush* b = obj_new<Brush>();
    b->color = c;
    return reinterpret_cast<HBRUSH>(static_cast<GdiObj*>(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    if (lb->lbStyle == BS_NULL) return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    return CreateSolidBrush(lb->lbColor);
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    Bitmap* bm = obj_get<Bitmap>(hbm, K_BITMAP);
    if (!bm) return nullptr;
    if (bm->dib) dib_to_img(bm);
    Brush* b = obj_new<Brush>();
    b->style = BS_PATTERN;
    b->pattern = bm->img.copy(0, 0, std::min(bm->img.width(), 8), std::min(bm->img.height(), 8));
    b->mono = bm->bpp == 1;
    return reinterpret_cast<HBRUSH>(static_cast<GdiObj*>(b));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    Dc* dc = dc_get(hdc);
    GdiObj* o = any_get(h);
    if (!dc || !o) return nullptr;
    switch (o->kind) {
        case K_PEN: {
            auto* old = dc->st.pen;
            dc->st.pen = static_cast<Pen*>(o);
            return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(old));
        }
        case K_BRUSH: {
            auto* old = dc->st.brush;
            dc->st.brush = static_cast<Brush*>(o);
            return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(old));
        }
        case K_FONT: {
            auto* old = dc->st.font;
            dc->st.font = static_cast<FontObj*>(o);
            return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(old));
        }
        case K_BITMAP: {
            if (dc->type != DC_MEMORY) return nullptr;
            auto* b = static_cast<Bitmap*>(o);
            if (b->selected > 0 && b != dc->st.bitmap) return nullptr;  // one DC at a time
            auto* old = dc->st.bitmap;
            if (old && !old->stock) --old->selected;
            if (!b->stock) ++b->selected;
            dc->st.bitmap = b;
            return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(old));
        }
        case K_REGION:
            return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(
                SelectClipRgn(hdc, reinterpret_cast<HRGN>(h))));
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ h) {
    GdiObj* o = any_get(h);
    if (!o || o->kind == K_DC) return FALSE;
    if (o->stock) return TRUE;
    if (o->kind == K_BITMAP && static_cast<Bitmap*>(o)->selected > 0) return FALSE;
    obj_free(o);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
    GdiObj* o = any_get(h);
    if (!o) return 0;
    if (o->kind == K_DC) return static_cast<Dc*>(o)->type == DC_MEMORY ? OBJ_MEMDC : OBJ_DC;
    return static_cast<DWORD>(o->kind);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    Dc* dc = dc_get(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(dc->st.pen));
        case OBJ_BRUSH: return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(dc->st.brush));
        case OBJ_FONT: return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(dc->st.font));
        case OBJ_BITMAP: return reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(dc->st.bitmap));
    }
    return nullptr;
}

static void fill_bitmap_info(Bitmap* b, BITMAP* bm) {
    bm->bmType = 0;
    bm->bmWidth = b->img.width();
    bm->bmHeight = b->img.height();
    bm->bmWidthBytes = b->dib ? b->stride : ((b->img.width() * b->bpp + 15) / 16) * 2;
    bm->bmPlanes = 1;
    bm->bmBitsPixel = static_cast<WORD>(b->bpp);
    bm->bmBits = b->dib ? b->bits.get() : nullptr;
}

int GetObjectW(HGDIOBJ h, int size, LPVOID out) {
    GdiObj* o = any_get(h);
    if (!o) return 0;
    switch (o->kind) {
        case K_PEN: {
            if (!out) return sizeof(LOGPEN);
            if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
            auto* p = static_cast<Pen*>(o);
            LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
            std::memcpy(out, &lp, sizeof(lp));
            return sizeof(LOGPEN);
        }
        case K_BRUSH: {
            if (!out) return sizeof(LOGBRUSH);
            if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
            auto* b = static_cast<Brush*>(o);
            LOGBRUSH lb{static_cast<UINT>(b->style), b->color, 0};
            std::memcpy(out, &lb, sizeof(lb));
            return sizeof(LOGBRUSH);
        }
        case K_FONT: {
            if (!out) return sizeof(LOGFONTW);
            int n = std::min<int>(size, sizeof(LOGFONTW));
            std::memcpy(out, &static_cast<FontObj*>(o)->lf, static_cast<std::size_t>(n));
            return n;
        }
        case K_BITMAP: {
            auto* b = static_cast<Bitmap*>(o);
            if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
            if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                fill_bitmap_info(b, &ds.dsBm);
                ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
                ds.dsBmih.biWidth = b->img.width();
                ds.dsBmih.biHeight = b->topdown ? -b->img.height() : b->img.height();
                ds.dsBmih.biPlanes = 1;
                ds.dsBmih.biBitCount = static_cast<WORD>(b->bpp);
                ds.dsBmih.biCompression = b->compression;
                ds.dsBmih.biSizeImage = static_cast<DWORD>(b->stride * b->img.height());
                ds.dsBmih.biClrUsed = static_cast<DWORD>(b->palette.size());
                std::memcpy(ds.dsBitfields, b->masks, sizeof(ds.dsBitfields));
                std::memcpy(out, &ds, sizeof(ds));
                return sizeof(DIBSECTION);
            }
            if (size < static_cast<int>(sizeof(BITMAP))) return 0;
            BITMAP bm{};
            fill_bitmap_info(b, &bm);
            std::memcpy(out, &bm, sizeof(bm));
            return sizeof(BITMAP);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// State

#define DC_OR(ret)              \
    Dc* dc = dc_get(hdc);       \
    if (!dc) return ret;

COLORREF SetBkColor(HDC hdc, COLORREF c) {
    DC_OR(CLR_INVALID);
    COLORREF o = dc->st.bk;
    dc->st.bk = c;
    return o;
}
COLORREF GetBkColor(HDC hdc) {
    DC_OR(CLR_INVALID);
    return dc->st.bk;
}
int SetBkMode(HDC hdc, int m) {
    DC_OR(0);
    int o = dc->st.bkmode;
    if (m == TRANSPARENT || m == OPAQUE) dc->st.bkmode = m;
    return o;
}
int GetBkMode(HDC hdc) {
    DC_OR(0);
    return dc->st.bkmode;
}
COLORREF SetTextColor(HDC hdc, COLORREF c) {
    DC_OR(CLR_INVALID);
    COLORREF o = dc->st.text;
    dc->st.text = c;
    return o;
}
COLORREF GetTextColor(HDC hdc) {
    DC_OR(CLR_INVALID);
    return dc->st.text;
}
int SetROP2(HDC hdc, int r) {
    DC_OR(0);
    int o = dc->st.rop2;
    if (r >= R2_BLACK && r <= R2_WHITE) dc->st.rop2 = r;
    return o;
}
int GetROP2(HDC hdc) {
    DC_OR(0);
    return dc->st.rop2;
}
UINT SetTextAlign(HDC hdc, UINT a) {
    DC_OR(0xFFFFFFFFu);
    UINT o = dc->st.align;
    dc->st.align = a;
    return o;
}
UINT GetTextAlign(HDC hdc) {
    DC_OR(0xFFFFFFFFu);
    return dc->st.align;
}
int SetPolyFillMode(HDC hdc, int m) {
    DC_OR(0);
    int o = dc->st.fill;
    dc->st.fill = m;
    return o;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.vp;
    dc->st.vp = POINT{x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) {
    DC_OR(FALSE);
    if (out) *out = dc->st.vp;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.vp;
    dc->st.vp.x += dx;
    dc->st.vp.y += dy;
    return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.worg;
    dc->st.worg = POINT{x, y};
    return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) {
    DC_OR(FALSE);
    if (out) *out = dc->st.worg;
    return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.worg;
    dc->st.worg.x += dx;
    dc->st.worg.y += dy;
    return TRUE;
}
int SetMapMode(HDC hdc, int mode) {
    DC_OR(0);
    int old = dc->st.map_mode;
    // Screen drawing uses pixels only; other modes belong to printer DCs.
    if (mode != MM_TEXT) return 0;
    dc->st.map_mode = mode;
    return old;
}
int GetMapMode(HDC hdc) {
    DC_OR(0);
    return dc->st.map_mode;
}
BOOL LPtoDP(HDC hdc, LPPOINT pts, int n) {
    DC_OR(FALSE);
    for (int i = 0; i < n; ++i) pts[i].x += dc->st.offx(), pts[i].y += dc->st.offy();
    return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT pts, int n) {
    DC_OR(FALSE);
    for (int i = 0; i < n; ++i) pts[i].x -= dc->st.offx(), pts[i].y -= dc->st.offy();
    return TRUE;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.brush_org;
    dc->st.brush_org = POINT{x, y};
    return TRUE;
}
int SetArcDirection(HDC hdc, int d) {
    DC_OR(0);
    int o = dc->st.arcdir;
    dc->st.arcdir = d;
    return o;
}
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    DC_OR(FALSE);
    if (old) *old = dc->st.pos;
    dc->st.pos = POINT{x, y};
    return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, LPPOINT out) {
    DC_OR(FALSE);
    if (out) *out = dc->st.pos;
    return TRUE;
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
    DC_OR(CLR_INVALID);
    COLORREF o = dc->st.dc_brush;
    dc->st.dc_brush = c;
    return o;
}
COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
    DC_OR(CLR_INVALID);
    COLORREF o = dc->st.dc_pen;
    dc->st.dc_pen = c;
    return o;
}

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
    DC_OR(CLR_INVALID);
    Target t;
    if (!target_of(dc, t)) return c;
    return to_colorref(realize(t, c));
}

// ---------------------------------------------------------------------------
// Drawing

namespace platgui {
struct Draw {
    Dc* dc;
    Target t;
    bool ok;
    explicit Draw(HDC hdc) : dc(dc_get(hdc)), ok(false) {
        if (dc && target_of(dc, t)) {
            ok = true;
            target_begin(t);
        }
    }
    ~Draw() {
        if (ok) target_end(t);
    }
    int dx() const { return t.origin.x() + dc->st.offx(); }
    int dy() const { return t.origin.y() + dc->st.offy(); }
};
}  // namespace platgui

BOOL LineTo(HDC hdc, int x, int y) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (d.ok) {
        PenRun pr{d.dc, d.t, d.dc->st.pen};
        draw_line(pr, d.dc->st.pos.x + d.dx(), d.dc->st.pos.y + d.dy(), x + d.dx(), y + d.dy(), false);
    }
    d.dc->st.pos = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
    Draw d(hdc);
    if (!d.dc || !pts || n < 2) return FALSE;
    if (!d.ok) return TRUE;
    PenRun pr{d.dc, d.t, d.dc->st.pen};
    for (int i = 0; i + 1 < n; ++i)
        draw_line(pr, pts[i].x + d.dx(), pts[i].y + d.dy(), pts[i + 1].x + d.dx(), pts[i + 1].y + d.dy(), false);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD n) {
    Draw d(hdc);
    if (!d.dc || !pts) return FALSE;
    PenRun pr{d.dc, d.t, d.dc->st.pen};
    for (DWORD i = 0; i < n; ++i) {
        if (d.ok)
            draw_line(pr, d.dc->st.pos.x + d.dx(), d.dc->st.pos.y + d.dy(), pts[i].x + d.dx(), pts[i].y + d.dy(), false);
        d.dc->st.pos = pts[i];
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
    Draw d(hdc);
    if (!d.dc || !pts || n < 2) return FALSE;
    if (!d.ok) return TRUE;
    std::vector<QPointF> fp;
    for (int i = 0; i < n; ++i) fp.emplace_back(pts[i].x + d.dx(), pts[i].y + d.dy());
    fill_polygon(d.dc, d.t, fp);
    PenRun pr{d.dc, d.t, d.dc->st.pen};
    for (int i = 0; i < n; ++i) {
        const POINT& a = pts[i];
        const POINT& b = pts[(i + 1) % n];
        draw_line(pr, a.x + d.dx(), a.y + d.dy(), b.x + d.dx(), b.y + d.dy(), false);
    }
    return TRUE;
}

static void bezier_points(const POINT* p, std::vector<POINT>& out) {
    double len = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y) + std::hypot(p[2].x - p[1].x, p[2].y - p[1].y) +
                 std::hypot(p[3].x - p[2].x, p[3].y - p[2].y);
    int steps = std::clamp(static_cast<int>(len / 2), 2, 1000);
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps, u = 1 - t;
        double x = u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x;
        double y = u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
        POINT q{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
        if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
    }
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD n) {
    if (!pts || n < 4 || (n - 1) % 3 != 0) return FALSE;
    std::vector<POINT> poly{pts[0]};
    for (DWORD i = 0; i + 3 < n; i += 3) bezier_points(pts + i, poly);
    return Polyline(hdc, poly.data(), static_cast<int>(poly.size()));
}

BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD n) {
    Dc* dc = dc_get(hdc);
    if (!dc || !pts || n < 3 || n % 3 != 0) return FALSE;
    std::vector<POINT> ctl{dc->st.pos};
    ctl.insert(ctl.end(), pts, pts + n);
    std::vector<POINT> poly;
    for (DWORD i = 0; i + 3 < ctl.size(); i += 3) bezier_points(ctl.data() + i, poly);
    return PolylineTo(hdc, poly.data(), static_cast<DWORD>(poly.size()));
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (d.ok) draw_shape(d.dc, d.t, l, t, r, b, 0, 0);
    return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (d.ok) draw_shape(d.dc, d.t, l, t, r, b, std::min(std::abs(w), std::abs(r - l)), std::min(std::abs(h), std::abs(b - t)));
    return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (d.ok) draw_shape(d.dc, d.t, l, t, r, b, std::abs(r - l), std::abs(b - t));
    return TRUE;
}

static void arc_points(Dc* dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye, std::vector<POINT>& out) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    double rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
    double cx = l + rx, cy = t + ry;
    double a0 = std::atan2(-(ys - cy) * (rx > 0 ? rx : 1), (xs - cx) * (ry > 0 ? ry : 1));
    double a1 = std::atan2(-(ye - cy) * (rx > 0 ? rx : 1), (xe - cx) * (ry > 0 ? ry : 1));
    bool ccw = dc->st.arcdir != AD_CLOCKWISE;
    double sweep = ccw ? a1 - a0 : a0 - a1;
    while (sweep <= 1e-9) sweep += 2 * M_PI;
    int steps = std::clamp(static_cast<int>(sweep * std::max(rx, ry)), 4, 4000);
    for (int i = 0; i <= steps; ++i) {
        double a = a0 + (ccw ? 1 : -1) * sweep * i / steps;
        POINT q{static_cast<LONG>(std::lround(cx + rx * std::cos(a))), static_cast<LONG>(std::lround(cy - ry * std::sin(a)))};
        if (out.empty() || out.back().x != q.x || out.back().y != q.y) out.push_back(q);
    }
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    std::vector<POINT> pts;
    arc_points(dc, l, t, r, b, xs, ys, xe, ye, pts);
    if (pts.size() < 2) return TRUE;
    POINT keep = dc->st.pos;
    Polyline(hdc, pts.data(), static_cast<int>(pts.size()));
    dc->st.pos = keep;
    return TRUE;
}

BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    Dc* dc = dc_get(hdc);
    if (!dc) return FALSE;
    std::vector<POINT> pts;
    arc_points(dc, l, t, r, b, xs, ys, xe, ye, pts);
    if (pts.empty()) return TRUE;
    return PolylineTo(hdc, pts.data(), static_cast<DWORD>(pts.size()));
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    if (!rc) return 0;
    Draw d(hdc);
    if (!d.dc) return 0;
    Brush* b = nullptr;
    auto idx = reinterpret_cast<ULONG_PTR>(hbr);
    if (idx >= 1 && idx <= 31)
        b = stock().sys_brushes[idx - 1];
    else
        b = obj_get<Brush>(hbr, K_BRUSH);
    if (!b) return 0;
    if (!d.ok) return 1;
    Src s;
    if (!brush_src(d.dc, d.t, b, s)) return 1;
    Canvas cv{d.t, R2_COPYPEN};
    int l = std::min(rc->left, rc->right), r = std::max(rc->left, rc->right);
    int t = std::min(rc->top, rc->bottom), bt = std::max(rc->top, rc->bottom);
    QRect cb = d.t.clip_rgn.boundingRect();
    for (int y = std::max(t + d.dy(), cb.top()); y <= std::min(bt - 1 + d.dy(), cb.bottom()); ++y)
        cv.span(y, l + d.dx(), r - 1 + d.dx(), s);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr) {
    if (!rc || rc->right <= rc->left || rc->bottom <= rc->top) return 0;
    RECT a{rc->left, rc->top, rc->right, rc->top + 1}, b{rc->left, rc->bottom - 1, rc->right, rc->bottom},
        c{rc->left, rc->top, rc->left + 1, rc->bottom}, e{rc->right - 1, rc->top, rc->right, rc->bottom};
    FillRect(hdc, &a, hbr);
    FillRect(hdc, &b, hbr);
    FillRect(hdc, &c, hbr);
    FillRect(hdc, &e, hbr);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
    if (!rc) return FALSE;
    return PatBlt(hdc, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, DSTINVERT);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
    Draw d(hdc);
    if (!d.ok) return CLR_INVALID;
    QRgb q = realize(d.t, c);
    int px = x + d.dx(), py = y + d.dy();
    if (!d.t.clip_rgn.contains(QPoint(px, py))) return CLR_INVALID;
    reinterpret_cast<QRgb*>(d.t.img->scanLine(py))[px] = q;
    return to_colorref(q);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Dc* dc = dc_get(hdc);
    Target t;
    if (!dc || !target_of(dc, t)) return CLR_INVALID;
    target_begin(t);
    int px = x + t.origin.x() + dc->st.offx(), py = y + t.origin.y() + dc->st.offy();
    if (!t.img->rect().contains(px, py)) return CLR_INVALID;
    return to_colorref(reinterpret_cast<const QRgb*>(t.img->constScanLine(py))[px]);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (!d.ok) return TRUE;
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    Src s;
    bool has = brush_src(d.dc, d.t, d.dc->st.brush, s);
    int idx = static_cast<int>((rop >> 16) & 0xFF);
    for (const QRect& cr : d.t.clip) {
        QRect r = QRect(x + d.dx(), y + d.dy(), w, h).intersected(cr);
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            auto* line = reinterpret_cast<std::uint32_t*>(d.t.img->scanLine(yy));
            for (int xx = r.left(); xx <= r.right(); ++xx)
                line[xx] = apply3(d.t, idx, has ? s.at(xx, yy) : 0xFF000000u, 0xFF000000u, line[xx]);
        }
    }
    return TRUE;
}

BOOL StretchBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop) {
    int idx = static_cast<int>((rop >> 16) & 0xFF);
    bool uses_src = ((idx >> 2) & 0x33) != (idx & 0x33);
    if (!uses_src) return PatBlt(hdst, x, y, w, h, rop);
    Dc* sdc = dc_get(hsrc);
    if (!sdc) return FALSE;
    Target st;
    if (!target_of(sdc, st)) return FALSE;
    target_begin(st);
    // Source pixels are read from a copy, so overlapping blits are right.
    QImage src = st.img->copy();
    bool src_mono = st.bitmap && st.bitmap->bpp == 1;
    int sox = st.origin.x() + sdc->st.offx(), soy = st.origin.y() + sdc->st.offy();
    Draw d(hdst);
    if (!d.dc) return FALSE;
    if (!d.ok) return TRUE;
    bool dst_mono = d.t.bitmap && d.t.bitmap->bpp == 1;
    Src pat;
    bool has_pat = brush_src(d.dc, d.t, d.dc->st.brush, pat);
    QRgb fg = realize(d.t, d.dc->st.text), bg = realize(d.t, d.dc->st.bk);
    QRgb src_bk = to_rgb(sdc->st.bk);
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
    int dx0 = x + d.dx(), dy0 = y + d.dy();
    int aw = std::abs(w), ah = std::abs(h);
    if (w < 0) dx0 -= aw;
    if (h < 0) dy0 -= ah;
    bool flipx = (w < 0) != (sw < 0), flipy = (h < 0) != (sh < 0);
    int asw = std::abs(sw), ash = std::abs(sh);
    int sx0 = sx + sox - (sw < 0 ? asw : 0), sy0 = sy + soy - (sh < 0 ? ash : 0);
    for (const QRect& cr : d.t.clip) {
        QRect r = QRect(dx0, dy0, aw, ah).intersected(cr);
        for (int yy = r.top(); yy <= r.bottom(); ++yy) {
            int ry = yy - dy0;
            if (flipy) ry = ah - 1 - ry;
            int syy = sy0 + static_cast<int>(static_cast<long long>(ry) * ash / ah);
            auto* line = reinterpret_cast<std::uint32_t*>(d.t.img->scanLine(yy));
            for (int xx = r.left(); xx <= r.right(); ++xx) {
                int rx = xx - dx0;
                if (flipx) rx = aw - 1 - rx;
                int sxx = sx0 + static_cast<int>(static_cast<long long>(rx) * asw / aw);
                QRgb s = 0xFF000000u;
                if (sxx >= 0 && syy >= 0 && sxx < src.width() && syy < src.height())
                    s = reinterpret_cast<const QRgb*>(src.constScanLine(syy))[sxx];
                if (src_mono && !dst_mono)
                    s = (s & 0xFFFFFFu) ? bg : fg;
                else if (dst_mono && !src_mono)
                    s = ((s & 0xFFFFFFu) == (src_bk & 0xFFFFFFu)) ? 0xFFFFFFFFu : 0xFF000000u;
                line[xx] = apply3(d.t, idx, has_pat ? pat.at(xx, yy) : 0xFF000000u, s, line[xx]);
            }
        }
    }
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
    if (!rc) return FALSE;
    RECT r = *rc;
    auto line = [&](COLORREF tl, COLORREF br) {
        HBRUSH a = CreateSolidBrush(tl), b = CreateSolidBrush(br);
        RECT t{r.left, r.top, r.right, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom},
            bo{r.left, r.bottom - 1, r.right, r.bottom}, ri{r.right - 1, r.top, r.right, r.bottom};
        if (flags & BF_TOP) FillRect(hdc, &t, a);
        if (flags & BF_LEFT) FillRect(hdc, &l, a);
        if (flags & BF_BOTTOM) FillRect(hdc, &bo, b);
        if (flags & BF_RIGHT) FillRect(hdc, &ri, b);
        DeleteObject(a);
        DeleteObject(b);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    if (flags & BF_FLAT) {
        if (edge & 0x3) line(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
        if (edge & 0xC) line(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNFACE));
    } else {
        if (edge & BDR_RAISEDOUTER) line(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        else if (edge & BDR_SUNKENOUTER) line(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        if (edge & BDR_RAISEDINNER) line(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        else if (edge & BDR_SUNKENINNER) line(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    if (flags & BF_MIDDLE) FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if (flags & BF_ADJUST) *rc = r;
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rc) {
    if (!rc) return FALSE;
    Draw d(hdc);
    if (!d.ok) return FALSE;
    Canvas cv{d.t, R2_XORPEN};
    QRgb c = 0xFFFFFFFFu;
    if (static_cast<long long>(rc->right) - rc->left > (1 << 20) || static_cast<long long>(rc->bottom) - rc->top > (1 << 20))
        return FALSE;
    for (int x = rc->left; x < rc->right; ++x) {
        if (((x - rc->left) & 1) == 0) {
            cv.pixel(x + d.dx(), rc->top + d.dy(), c);
            cv.pixel(x + d.dx(), rc->bottom - 1 + d.dy(), c);
        }
    }
    for (int y = rc->top + 1; y < rc->bottom - 1; ++y) {
        if (((y - rc->top) & 1) == 0) {
            cv.pixel(rc->left + d.dx(), y + d.dy(), c);
            cv.pixel(rc->right - 1 + d.dx(), y + d.dy(), c);
        }
    }
    return TRUE;
}

static int rgn_kind(const QRegion& r) { return r.isEmpty() ? NULLREGION : r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION; }
static QRect qrect(int l, int t, int r, int b) {
    // Coordinates are kept where widths cannot overflow.
    const int lim = 1 << 28;
    l = std::clamp(l, -lim, lim), t = std::clamp(t, -lim, lim), r = std::clamp(r, -lim, lim), b = std::clamp(b, -lim, lim);
    if (r <= l || b <= t) return QRect();
    return QRect(l, t, r - l, b - t);
}

int ScrollWindowEx(HWND h, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT out_update,
                   UINT flags) {
    Wnd* w = wnd_get(h);
    if (!w) return ERROR;
    QRect client(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
    QRect sr = scroll ? qrect(scroll->left, scroll->top, scroll->right, scroll->bottom) : client;
    sr = sr.intersected(client);
    QRect cr = clip ? qrect(clip->left, clip->top, clip->right, clip->bottom).intersected(client) : client;
    const int lim = 1 << 28;
    dx = std::clamp(dx, -lim, lim);
    dy = std::clamp(dy, -lim, lim);
    QRect dest = sr.translated(dx, dy).intersected(cr);
    QImage& img = w->surface;
    QPoint off(w->client.left, w->client.top);
    if (!dest.isEmpty() && !wnd_is_locked(w)) {
        QImage copy = img.copy(QRect(dest.translated(-dx, -dy).topLeft() + off, dest.size()));
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(dest.topLeft() + off, copy);
    }
    QRegion exposed = QRegion(sr.intersected(cr)) - QRegion(dest);
    // A pending update moves with the pixels.
    QRegion moved = w->update.intersected(sr).translated(dx, dy).intersected(cr);
    w->update = (w->update - QRegion(sr)) + moved;
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND c : w->children) {
            Wnd* cw = wnd_get(c);
            if (!cw) continue;
            QRect crc(cw->rc.left, cw->rc.top, cw->rc.right - cw->rc.left, cw->rc.bottom - cw->rc.top);
            if (sr.intersects(crc)) OffsetRect(&cw->rc, dx, dy);
        }
    }
    if (flags & SW_INVALIDATE) {
        w->update += exposed;
        if (flags & SW_ERASE) w->erase = true;
        wake_thread_of(w);
    }
    if (update) {
        QRect b = exposed.boundingRect();
        if (b.isEmpty()) SetRectRgn(update, 0, 0, 0, 0);
        else SetRectRgn(update, b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    }
    if (out_update) {
        QRect b = exposed.boundingRect();
        *out_update = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    }
    wnd_surface_changed(w);
    return exposed.isEmpty() ? NULLREGION : (exposed.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// ---------------------------------------------------------------------------
// Regions

HRGN CreateRectRgn(int l, int t, int r, int b) {
    Region* g = obj_new<Region>();
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    g->rgn = QRegion(qrect(l, t, r, b));
    return reinterpret_cast<HRGN>(static_cast<GdiObj*>(g));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    Region* d = obj_get<Region>(dst, K_REGION);
    Region* ra = obj_get<Region>(a, K_REGION);
    Region* rb = obj_get<Region>(b, K_REGION);
    if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
    switch (mode) {
        case RGN_AND: d->rgn = ra->rgn & rb->rgn; break;
        case RGN_OR: d->rgn = ra->rgn | rb->rgn; break;
        case RGN_XOR: d->rgn = ra->rgn ^ rb->rgn; break;
        case RGN_DIFF: d->rgn = ra->rgn - rb->rgn; break;
        case RGN_COPY: d->rgn = ra->rgn; break;
        default: return ERROR;
    }
    return rgn_kind(d->rgn);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
    Region* g = obj_get<Region>(h, K_REGION);
    if (!g) return FALSE;
    g->rgn = QRegion(qrect(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)));
    return TRUE;
}

int GetRgnBox(HRGN h, LPRECT rc) {
    Region* g = obj_get<Region>(h, K_REGION);
    if (!g || !rc) return ERROR;
    QRect b = g->rgn.boundingRect();
    *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return rgn_kind(g->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
    Region* g = obj_get<Region>(h, K_REGION);
    return g && g->rgn.contains(QPoint(x, y));
}

int OffsetRgn(HRGN h, int dx, int dy) {
    Region* g = obj_get<Region>(h, K_REGION);
    if (!g) return ERROR;
    g->rgn.translate(dx, dy);
    return rgn_kind(g->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Region* ra = obj_get<Region>(a, K_REGION);
    Region* rb = obj_get<Region>(b, K_REGION);
    return ra && rb && ra->rgn == rb->rgn;
}

int SelectClipRgn(HDC hdc, HRGN h) {
    DC_OR(ERROR);
    if (!h) {
        dc->st.has_clip = false;
        dc->st.clip = QRegion();
        return SIMPLEREGION;
    }
    Region* g = obj_get<Region>(h, K_REGION);
    if (!g) return ERROR;
    dc->st.has_clip = true;
    dc->st.clip = g->rgn;  // device coordinates: the viewport origin does not move it
    return rgn_kind(g->rgn);
}

int GetClipBox(HDC hdc, LPRECT rc) {
    DC_OR(ERROR);
    Target t;
    if (!rc || !target_of(dc, t)) return ERROR;
    QRect b = t.clip_rgn.boundingRect().translated(-t.origin - QPoint(dc->st.offx(), dc->st.offy()));
    *rc = b.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
    return rgn_kind(t.clip_rgn);
}

static QRegion current_clip(Dc* dc) {
    if (dc->st.has_clip) return dc->st.clip;
    return QRegion(-(1 << 24), -(1 << 24), 1 << 25, 1 << 25);
}

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
    DC_OR(ERROR);
    QRegion c = current_clip(dc) & QRegion(qrect(l + dc->st.offx(), t + dc->st.offy(), r + dc->st.offx(), b + dc->st.offy()));
    dc->st.clip = c;
    dc->st.has_clip = true;
    return rgn_kind(c);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
    DC_OR(ERROR);
    QRegion c = current_clip(dc) - QRegion(qrect(l + dc->st.offx(), t + dc->st.offy(), r + dc->st.offx(), b + dc->st.offy()));
    dc->st.clip = c;
    dc->st.has_clip = true;
    return rgn_kind(c);
}

// ---------------------------------------------------------------------------
// Bitmaps

namespace platgui {
static Bitmap* new_ddb(int w, int h, bool mono) {
    Bitmap* b = obj_new<Bitmap>();
    b->img = QImage(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    b->img.fill(mono ? 0xFF000000u : 0xFF000000u);
    b->bpp = mono ? 1 : 32;
    if (mono) b->palette = {0xFF000000u, 0xFFFFFFFFu};
    return b;
}
constexpr long long kMaxPixels = 1LL << 26;
}  // namespace platgui

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
    Dc* dc = dc_get(hdc);
    if (!dc || w < 0 || h < 0 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    ensure_app();
    // As on Windows: compatible with the memory DC's current bitmap, which is
    // the 1x1 monochrome one until another is selected.
    bool mono = (w == 0 || h == 0) || (dc->type == DC_MEMORY && dc->st.bitmap && dc->st.bitmap->bpp == 1);
    if (w == 0 || h == 0) w = h = 1;
    return reinterpret_cast<HBITMAP>(static_cast<GdiObj*>(new_ddb(w, h, mono)));
}

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    if (w <= 0 || h <= 0 || planes != 1 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    ensure_app();
    bool mono = bpp == 1;
    Bitmap* b = new_ddb(w, h, mono);
    if (bits) {
        int stride = ((w * static_cast<int>(bpp) + 15) / 16) * 2;
        const auto* src = static_cast<const std::uint8_t*>(bits);
        static const std::vector<QRgb> none;
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(b->img.scanLine(y));
            const std::uint8_t* row = src + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < w; ++x)
                out[x] = mono ? read_px(row, x, 1, b->palette, nullptr)
                              : (bpp == 32 || bpp == 24 || bpp == 16 ? read_px(row, x, static_cast<int>(bpp), none, nullptr)
                                                                     : 0xFF000000u);
        }
    }
    return reinterpret_cast<HBITMAP>(static_cast<GdiObj*>(b));
}

namespace platgui {

static bool header_ok(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biHeight == 0) return false;
    long long pixels = static_cast<long long>(h.biWidth) * std::llabs(h.biHeight);
    if (pixels > kMaxPixels) return false;
    switch (h.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    return true;
}

static std::vector<QRgb> table_of(const BITMAPINFO* bmi, UINT usage) {
    std::vector<QRgb> pal;
    int bpp = bmi->bmiHeader.biBitCount;
    if (bpp > 8) return pal;
    std::size_t n = bmi->bmiHeader.biClrUsed ? std::min<std::size_t>(bmi->bmiHeader.biClrUsed, 1u << bpp) : (1u << bpp);
    const auto& def = default_palette(8);
    for (std::size_t i = 0; i < n; ++i) {
        if (usage == DIB_PAL_COLORS) {
            const auto* idx = reinterpret_cast<const WORD*>(bmi->bmiColors);
            pal.push_back(def[idx[i] & 0xFF]);
        } else {
            const RGBQUAD& q = bmi->bmiColors[i];
            pal.push_back(qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
        }
    }
    return pal;
}

}  // namespace platgui

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE, DWORD) {
    if (bits) *bits = nullptr;
    if (!bmi || !header_ok(bmi->bmiHeader)) return nullptr;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
        return nullptr;
    ensure_app();
    Bitmap* b = obj_new<Bitmap>();
    b->dib = true;
    b->bpp = h.biBitCount;
    b->topdown = h.biHeight < 0;
    int height = std::abs(h.biHeight);
    b->stride = dib_stride(h.biWidth, b->bpp);
    b->compression = h.biCompression;
    if (h.biCompression == BI_BITFIELDS) {
        const auto* m = reinterpret_cast<const DWORD*>(bmi->bmiColors);
        std::copy_n(m, 3, b->masks);
    } else if (b->bpp == 16) {
        b->masks[0] = 0x7C00;
        b->masks[1] = 0x03E0;
        b->masks[2] = 0x001F;
    }
    b->palette = table_of(bmi, usage);
    std::size_t size = static_cast<std::size_t>(b->stride) * height;
    b->bits.reset(new std::uint8_t[size]());
    b->img = QImage(h.biWidth, height, QImage::Format_RGB32);
    dib_to_img(b);
    if (bits) *bits = b->bits.get();
    return reinterpret_cast<HBITMAP>(static_cast<GdiObj*>(b));
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
    DC_OR(0);
    Bitmap* b = dc->st.bitmap;
    if (!b || !b->dib || b->bpp > 8 || !colors) return 0;
    UINT n = 0;
    for (UINT i = start; i < b->palette.size() && n < count; ++i, ++n) {
        QRgb c = b->palette[i];
        colors[n] = RGBQUAD{static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qRed(c)), 0};
    }
    return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
    DC_OR(0);
    Bitmap* b = dc->st.bitmap;
    if (!b || !b->dib || b->bpp > 8 || !colors) return 0;
    UINT n = 0;
    for (UINT i = start; i < b->palette.size() && n < count; ++i, ++n)
        b->palette[i] = qRgb(colors[n].rgbRed, colors[n].rgbGreen, colors[n].rgbBlue);
    b->nearest_cache.clear();
    dib_to_img(b);
    return n;
}

BOOL GdiFlush() { return TRUE; }

// RLE8: runs of equal bytes, absolute runs, end of line, delta, end of bitmap.
namespace platgui {

static void rle8_encode_row(const std::uint8_t* row, int w, std::vector<std::uint8_t>& out) {
    int x = 0;
    while (x < w) {
        int run = 1;
        while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        // Literal stretch up to the next run of two or more.
        int lit = 1;
        while (x + lit < w && lit < 255) {
            if (x + lit + 1 < w && row[x + lit] == row[x + lit + 1]) break;
            ++lit;
        }
        if (lit < 3) {
            for (int i = 0; i < lit; ++i) {
                out.push_back(1);
                out.push_back(row[x + i]);
            }
        } else {
            out.push_back(0);
            out.push_back(static_cast<std::uint8_t>(lit));
            for (int i = 0; i < lit; ++i) out.push_back(row[x + i]);
            if (lit & 1) out.push_back(0);
        }
        x += lit;
    }
}

static std::vector<std::uint8_t> rle8_encode(const std::vector<std::uint8_t>& idx, int w, int h) {
    // Rows in stored order (bottom-up), as the stream is.
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y) {
        rle8_encode_row(idx.data() + static_cast<std::size_t>(y) * w, w, out);
        if (y + 1 < h) {
            out.push_back(0);
            out.push_back(0);
        }
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

}  // namespace platgui

namespace platgui {
// Decodes an RLE8 stream into w x h indexes (row 0 first in stream order);
// false for a stream that is cut short or writes outside the bitmap.
static bool plat_rle8_decode(const std::uint8_t* data, std::size_t size, int w, int h, std::vector<std::uint8_t>& out) {
    out.assign(static_cast<std::size_t>(w) * h, 0);
    std::size_t i = 0;
    int x = 0, y = 0;
    for (;;) {
        if (i + 1 >= size) return false;
        std::uint8_t a = data[i], b = data[i + 1];
        i += 2;
        if (a > 0) {
            if (y >= h || x + a > w) return false;
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(y) * w + x, a, b);
            x += a;
            continue;
        }
        switch (b) {
            case 0:
                x = 0;
                ++y;
                break;
            case 1:
                return true;
            case 2:
                if (i + 1 >= size) return false;
                x += data[i];
                y += data[i + 1];
                i += 2;
                if (x > w || y > h) return false;
                break;
            default: {
                int n = b;
                if (y >= h || x + n > w || i + static_cast<std::size_t>(n) > size) return false;
                std::copy_n(data + i, n, out.begin() + static_cast<std::ptrdiff_t>(y) * w + x);
                x += n;
                i += static_cast<std::size_t>(n) + (n & 1);
                break;
            }
        }
    }
    return false;
}
}  // namespace platgui

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* bmi, UINT usage) {
    Bitmap* b = obj_get<Bitmap>(hbm, K_BITMAP);
    if (!b || !bmi) return 0;
    if (b->dib) dib_to_img(b);
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    int bw = b->img.width(), bh = b->img.height();
    if (h.biBitCount == 0) {
        h.biWidth = bw;
        h.biHeight = bh;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bpp);
        h.biCompression = (b->dib && b->compression == BI_BITFIELDS) ? BI_BITFIELDS : BI_RGB;
        h.biSizeImage = static_cast<DWORD>(dib_stride(bw, b->bpp) * bh);
        h.biClrUsed = 0;
        return 1;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    if (h.biWidth <= 0 || h.biHeight == 0) return 0;
    bool rle = h.biCompression == BI_RLE8;
    if (rle && bpp != 8) return 0;
    if (!rle && h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
    int ow = h.biWidth, oh = std::abs(h.biHeight);
    bool topdown = h.biHeight < 0;
    if (rle && topdown) return 0;
    // The colour table: the bitmap's own when it has one of this depth.
    std::vector<QRgb> pal;
    if (bpp <= 8) {
        if (static_cast<int>(b->palette.size()) == (1 << bpp) ||
            (b->bpp == bpp && !b->palette.empty()))
            pal = b->palette;
        else
            pal = default_palette(bpp);
        if (usage == DIB_RGB_COLORS) {
            for (std::size_t i = 0; i < pal.size(); ++i)
                bmi->bmiColors[i] = RGBQUAD{static_cast<BYTE>(qBlue(pal[i])), static_cast<BYTE>(qGreen(pal[i])),
                                            static_cast<BYTE>(qRed(pal[i])), 0};
        }
        h.biClrUsed = 0;
    }
    DWORD masks565[3] = {0xF800, 0x07E0, 0x001F};
    const DWORD* masks = (bpp == 16 && h.biCompression == BI_BITFIELDS) ? masks565 : nullptr;
    if (bpp == 16 && h.biCompression == BI_BITFIELDS) {
        auto* m = reinterpret_cast<DWORD*>(bmi->bmiColors);
        std::copy_n(masks565, 3, m);
    }
    int stride = dib_stride(ow, bpp);
    std::unordered_map<QRgb, int> cache;
    auto encode_rows = [&](std::vector<std::uint8_t>& buf) {
        buf.assign(static_cast<std::size_t>(stride) * oh, 0);
        for (int r = 0; r < oh; ++r) {
            int sy = topdown ? r : oh - 1 - r;  // image row of stored row r
            std::uint8_t* row = buf.data() + static_cast<std::size_t>(r) * stride;
            if (sy >= bh) continue;
            const auto* in = reinterpret_cast<const QRgb*>(b->img.constScanLine(sy));
            for (int x = 0; x < ow && x < bw; ++x) write_px(row, x, bpp, in[x], pal, &cache, masks);
        }
    };
    if (rle) {
        std::vector<std::uint8_t> buf;
        encode_rows(buf);
        std::vector<std::uint8_t> idx(static_cast<std::size_t>(ow) * oh);
        for (int r = 0; r < oh; ++r) std::copy_n(buf.data() + static_cast<std::size_t>(r) * stride, ow, idx.begin() + static_cast<std::ptrdiff_t>(r) * ow);
        std::vector<std::uint8_t> enc = rle8_encode(idx, ow, oh);
        if (!bits) {
            h.biSizeImage = static_cast<DWORD>(enc.size());
            return oh;
        }
        // The caller's buffer size is biSizeImage; a short buffer is refused.
        if (h.biSizeImage < enc.size()) return 0;
        std::memcpy(bits, enc.data(), enc.size());
        h.biSizeImage = static_cast<DWORD>(enc.size());
        return oh;
    }
    h.biSizeImage = static_cast<DWORD>(stride * oh);
    if (!bits) return oh;
    if (start >= static_cast<UINT>(oh)) return 0;
    UINT n = std::min<UINT>(lines, static_cast<UINT>(oh) - start);
    std::vector<std::uint8_t> buf;
    encode_rows(buf);
    std::memcpy(bits, buf.data() + static_cast<std::size_t>(start) * stride, static_cast<std::size_t>(n) * stride);
    return static_cast<int>(n);
}

namespace platgui {

// Source pixels of a DIB (any of the formats above) as an RGB32 image.
static bool decode_dib(const void* bits, const BITMAPINFO* bmi, UINT usage, QImage& out) {
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (!header_ok(h) || !bits) return false;
    int w = h.biWidth, hh = std::abs(h.biHeight);
    bool topdown = h.biHeight < 0;
    std::vector<QRgb> pal = table_of(bmi, usage);
    out = QImage(w, hh, QImage::Format_RGB32);
    out.fill(0xFF000000u);
    if (h.biCompression == BI_RLE8) {
        if (h.biBitCount != 8 || topdown || h.biSizeImage == 0) return false;
        std::vector<std::uint8_t> idx;
        if (!plat_rle8_decode(static_cast<const std::uint8_t*>(bits), h.biSizeImage, w, hh, idx)) return false;
        for (int r = 0; r < hh; ++r) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(hh - 1 - r));
            for (int x = 0; x < w; ++x) {
                int i = idx[static_cast<std::size_t>(r) * w + x];
                line[x] = i < static_cast<int>(pal.size()) ? pal[static_cast<std::size_t>(i)] : 0xFF000000u;
            }
        }
        return true;
    }
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (h.biCompression == BI_BITFIELDS) std::copy_n(reinterpret_cast<const DWORD*>(bmi->bmiColors), 3, masks);
    int stride = dib_stride(w, h.biBitCount);
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int r = 0; r < hh; ++r) {
        const std::uint8_t* row = src + static_cast<std::size_t>(r) * stride;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(topdown ? r : hh - 1 - r));
        for (int x = 0; x < w; ++x) line[x] = read_px(row, x, h.biBitCount, pal, masks);
    }
    return true;
}

}  // namespace platgui

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
    Bitmap* b = obj_get<Bitmap>(hbm, K_BITMAP);
    if (!b || !bmi || !bits) return 0;
    QImage src;
    if (!decode_dib(bits, bmi, usage, src)) return 0;
    int hh = src.height();
    if (start >= static_cast<UINT>(hh)) return 0;
    UINT n = std::min<UINT>(lines, static_cast<UINT>(hh) - start);
    bool topdown = bmi->bmiHeader.biHeight < 0;
    if (b->dib) dib_to_img(b);
    bool compressed = bmi->bmiHeader.biCompression == BI_RLE8;
    for (UINT r = compressed ? 0 : start; r < (compressed ? static_cast<UINT>(hh) : start + n); ++r) {
        int sy = topdown ? static_cast<int>(r) : hh - 1 - static_cast<int>(r);
        int dy = topdown ? static_cast<int>(r) : b->img.height() - 1 - static_cast<int>(r);
        if (dy < 0 || dy >= b->img.height()) continue;
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
        auto* out = reinterpret_cast<QRgb*>(b->img.scanLine(dy));
        for (int x = 0; x < std::min(src.width(), b->img.width()); ++x) {
            QRgb c = in[x];
            if (b->bpp <= 8 && !b->palette.empty()) c = tagged(b->palette, nearest_index(b->palette, c, &b->nearest_cache));
            out[x] = c;
        }
    }
    if (b->dib) img_to_dib(b);
    return compressed ? hh : static_cast<int>(n);
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop) {
    if (!bmi || !bits) return 0;
    QImage src;
    if (!decode_dib(bits, bmi, usage, src)) return 0;
    Bitmap* tmp = new_ddb(src.width(), src.height(), false);
    tmp->img = src;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(tmp)));
    // Source coordinates count from the bottom row in a bottom-up DIB.
    int srcy = bmi->bmiHeader.biHeight > 0 ? src.height() - sy - sh : sy;
    BOOL ok = StretchBlt(hdc, x, y, w, h, mem, sx, srcy, sw, sh, rop);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<GdiObj*>(tmp)));
    return ok ? std::abs(sh) : 0;
}

// ---------------------------------------------------------------------------
// Fonts and text

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
    if (!lf) return nullptr;
    ensure_app();
    FontObj* f = obj_new<FontObj>();
    f->lf = *lf;
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(static_cast<GdiObj*>(f));
}

HFONT CreateFontW(int height, int width, int esc, int orient, int weight, DWORD italic, DWORD underline,
                  DWORD strike, DWORD charset, DWORD outp, DWORD clipp, DWORD quality, DWORD pitch, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = esc;
    lf.lfOrientation = orient;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strike != 0);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(outp);
    lf.lfClipPrecision = static_cast<BYTE>(clipp);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
    if (face) {
        std::u16string fc(face);
        std::copy_n(fc.data(), std::min<std::size_t>(fc.size(), LF_FACESIZE - 1), lf.lfFaceName);
    }
    return CreateFontIndirectW(&lf);
}

namespace platgui {
static RealFont* dc_font(Dc* dc) {
    FontObj* f = dc->st.font;
    if (!f) f = static_cast<FontObj*>(stock().objs[SYSTEM_FONT]);
    if (!f->real) f->real = font_realize(f->lf);
    return f->real;
}
}  // namespace platgui

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
    DC_OR(FALSE);
    if (!tm) return FALSE;
    font_metrics(dc_font(dc), tm);
    return TRUE;
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, int* widths) {
    DC_OR(FALSE);
    if (!widths || last < first || last - first > 0x10FFFF) return FALSE;
    RealFont* f = dc_font(dc);
    for (UINT c = first; c <= last; ++c) widths[c - first] = font_char_width(f, static_cast<char32_t>(c));
    return TRUE;
}

BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths) { return GetCharWidthW(hdc, first, last, widths); }

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int n, SIZE* size) {
    DC_OR(FALSE);
    if (!size || n < 0 || (n > 0 && !text)) return FALSE;
    RealFont* f = dc_font(dc);
    TEXTMETRICW tm;
    font_metrics(f, &tm);
    long w = 0;
    for (int i = 0; i < n; ++i) w += font_char_width(f, text[i]);
    size->cx = w;
    size->cy = tm.tmHeight;
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int n, int max_extent, int* fit, int* dx, SIZE* size) {
    DC_OR(FALSE);
    if (n < 0 || (n > 0 && !text)) return FALSE;
    RealFont* f = dc_font(dc);
    TEXTMETRICW tm;
    font_metrics(f, &tm);
    long x = 0;
    int fitted = 0;
    for (int i = 0; i < n; ++i) {
        x += font_char_width(f, text[i]);
        if (dx) dx[i] = static_cast<int>(x);
        if (x <= max_extent) fitted = i + 1;
    }
    if (fit) *fit = fitted;
    if (size) {
        size->cx = x;
        size->cy = tm.tmHeight;
    }
    return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR name) {
    DC_OR(0);
    std::u16string face = font_face_name(dc_font(dc));
    if (!name) return static_cast<int>(face.size()) + 1;
    if (count <= 0) return 0;
    int n = std::min<int>(count - 1, static_cast<int>(face.size()));
    std::copy_n(face.data(), n, name);
    name[n] = 0;
    return n;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx) {
    Draw d(hdc);
    if (!d.dc) return FALSE;
    if (count > 0 && !text) return FALSE;
    Dc* dc = d.dc;
    RealFont* f = dc_font(dc);
    TEXTMETRICW tm;
    font_metrics(f, &tm);
    std::vector<int> adv(count);
    long total = 0;
    for (UINT i = 0; i < count; ++i) {
        adv[i] = dx ? dx[i] : font_char_width(f, text[i]);
        total += adv[i];
    }
    if (dc->st.align & TA_UPDATECP) {
        x = dc->st.pos.x;
        y = dc->st.pos.y;
    }
    UINT ha = dc->st.align & TA_CENTER;
    int left = ha == TA_RIGHT ? x - total : ha == TA_CENTER ? x - total / 2 : x;
    UINT va = dc->st.align & TA_BASELINE;
    int top = va == TA_BASELINE ? y - tm.tmAscent : va == TA_BOTTOM ? y - tm.tmHeight : y;
    if (dc->st.align & TA_UPDATECP) dc->st.pos.x = ha == TA_RIGHT ? x - total : x + total;
    if (!d.ok) return TRUE;
    QRegion clip = d.t.clip_rgn;
    if (rc && (options & ETO_CLIPPED))
        clip &= QRegion(qrect(rc->left, rc->top, rc->right, rc->bottom).translated(d.dx(), d.dy()));
    Canvas cv{d.t, R2_COPYPEN};
    Src bk;
    bk.color = realize(d.t, dc->st.bk);
    QRect cb = d.t.clip_rgn.boundingRect();
    if (rc && (options & ETO_OPAQUE)) {
        for (int yy = std::max(rc->top + d.dy(), cb.top()); yy <= std::min(rc->bottom - 1 + d.dy(), cb.bottom()); ++yy)
            cv.span(yy, rc->left + d.dx(), rc->right - 1 + d.dx(), bk);
    }
    if (count == 0) return TRUE;
    if (dc->st.bkmode == OPAQUE) {
        Target t2 = d.t;
        t2.clip.clear();
        for (const QRect& r : clip) t2.clip.push_back(r);
        Canvas cv2{t2, R2_COPYPEN};
        for (int yy = top; yy < top + tm.tmHeight; ++yy)
            cv2.span(yy + d.dy(), std::max(left + d.dx(), cb.left() - 1), static_cast<int>(std::min<long>(left + total - 1 + d.dx(), cb.right() + 1)), bk);
    }
    font_draw(f, *d.t.img, clip, left + d.dx(), top + tm.tmAscent + d.dy(), reinterpret_cast<const char16_t*>(text),
              static_cast<int>(count), adv.data(), realize(d.t, dc->st.text));
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT fmt) {
    DC_OR(0);
    if (!text || !rc) return 0;
    std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(count));
    RealFont* f = dc_font(dc);
    TEXTMETRICW tm;
    font_metrics(f, &tm);
    int tabw = tm.tmAveCharWidth * ((fmt & DT_TABSTOP) ? static_cast<int>((fmt >> 8) & 0xFF) : 8);
    if (tabw <= 0) tabw = 8 * std::max(1, static_cast<int>(tm.tmAveCharWidth));
    struct Line {
        std::u16string text;
        int underline = -1;
    };
    // Split into lines, removing prefixes.
    std::vector<Line> lines(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (!(fmt & DT_SINGLELINE) && (c == u'\r' || c == u'\n')) {
            if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
            lines.emplace_back();
            continue;
        }
        if (c == u'&' && !(fmt & DT_NOPREFIX)) {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                lines.back().text += u'&';
                ++i;
            } else if (i + 1 < s.size()) {
                if (!(fmt & DT_HIDEPREFIX)) lines.back().underline = static_cast<int>(lines.back().text.size());
            }
            continue;
        }
        lines.back().text += c;
    }
    auto width_of = [&](const std::u16string& t, std::vector<int>* adv) {
        int x = 0;
        if (adv) adv->clear();
        for (char16_t c : t) {
            int a = 0;
            if (c == u'\t' && (fmt & DT_EXPANDTABS))
                a = tabw - (x % tabw);
            else
                a = font_char_width(f, c);
            if (adv) adv->push_back(a);
            x += a;
        }
        return x;
    };
    int boxw = rc->right - rc->left;
    if ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE) && boxw > 0) {
        std::vector<Line> wrapped;
        for (auto& ln : lines) {
            std::u16string rest = ln.text;
            while (!rest.empty()) {
                if (width_of(rest, nullptr) <= boxw) {
                    wrapped.push_back({rest, -1});
                    break;
                }
                std::size_t cut = 0, lastspace = std::u16string::npos;
                for (std::size_t k = 1; k <= rest.size(); ++k) {
                    if (width_of(rest.substr(0, k), nullptr) > boxw) break;
                    cut = k;
                    if (rest[k - 1] == u' ') lastspace = k;
                }
                if (lastspace != std::u16string::npos) cut = lastspace;
                if (cut == 0) cut = 1;
                std::u16string head = rest.substr(0, cut);
                while (!head.empty() && head.back() == u' ') head.pop_back();
                wrapped.push_back({head, -1});
                rest = rest.substr(cut);
                while (!rest.empty() && rest.front() == u' ') rest.erase(rest.begin());
            }
            if (ln.text.empty()) wrapped.push_back({u"", -1});
        }
        lines = wrapped;
    }
    int lh = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    int maxw = 0;
    for (auto& ln : lines) maxw = std::max(maxw, width_of(ln.text, nullptr));
    int total_h = lh * static_cast<int>(lines.size());
    if (fmt & DT_CALCRECT) {
        rc->right = rc->left + maxw;
        rc->bottom = rc->top + total_h;
        return total_h;
    }
    int y = rc->top;
    if (fmt & DT_SINGLELINE) {
        if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - lh) / 2;
        else if (fmt & DT_BOTTOM) y = rc->bottom - lh;
    }
    int saved = SaveDC(hdc);
    if (!(fmt & DT_NOCLIP)) IntersectClipRect(hdc, rc->left, rc->top, rc->right, rc->bottom);
    UINT old_align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    for (auto& ln : lines) {
        std::u16string t = ln.text;
        std::vector<int> adv;
        int w = width_of(t, &adv);
        if ((fmt & DT_END_ELLIPSIS) && w > boxw) {
            int ell = 3 * font_char_width(f, u'.');
            while (!t.empty() && width_of(t, nullptr) + ell > boxw) t.pop_back();
            t += u"...";
            w = width_of(t, &adv);
        }
        int x = rc->left;
        if (fmt & DT_CENTER) x = rc->left + (boxw - w) / 2;
        else if (fmt & DT_RIGHT) x = rc->right - w;
        // Tabs are drawn as the space they take.
        std::u16string shown = t;
        for (auto& c : shown)
            if (c == u'\t') c = u' ';
        ExtTextOutW(hdc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(shown.c_str()), static_cast<UINT>(shown.size()), adv.data());
        if (ln.underline >= 0 && ln.underline < static_cast<int>(adv.size())) {
            int ux = x;
            for (int k = 0; k < ln.underline; ++k) ux += adv[static_cast<std::size_t>(k)];
            HPEN pen = CreatePen(PS_SOLID, 1, dc->st.text);
            HGDIOBJ op = SelectObject(hdc, pen);
            POINT keep;
            MoveToEx(hdc, ux, y + tm.tmAscent + 1, &keep);
            LineTo(hdc, ux + adv[static_cast<std::size_t>(ln.underline)], y + tm.tmAscent + 1);
            MoveToEx(hdc, keep.x, keep.y, nullptr);
            SelectObject(hdc, op);
            DeleteObject(pen);
        }
        y += lh;
    }
    SetTextAlign(hdc, old_align);
    RestoreDC(hdc, saved);
    return total_h;
}

int EnumFontsW(HDC, LPCWSTR face, FONTENUMPROCW proc, LPARAM param) {
    if (!proc) return 0;
    ensure_app();
    return font_enum(face ? std::u16string(face) : std::u16string(), proc, param);
}

int EnumFontFamiliesW(HDC hdc, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
    return EnumFontsW(hdc, family, proc, param);
}

// Internal: used by the window code to fill with a colour.
namespace platgui {
bool gdi_fill_rect_on(Wnd* w, const RECT& rc, COLORREF color) {
    HDC dc = dc_for_window(w, true, nullptr);
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(w->h, dc);
    return true;
}
void dc_release(HDC hdc) { ReleaseDC(nullptr, hdc); }
void dc_free_own(Wnd* w) {
    if (Dc* dc = obj_get<Dc>(w->own_dc, K_DC)) obj_free(dc);
    w->own_dc = nullptr;
}
}  // namespace platgui

// ---------------------------------------------------------------------------
// Images

namespace platgui {
static PlatBitmapLookup g_bitmap_lookup = nullptr;
}

void plat_set_bitmap_lookup(PlatBitmapLookup lookup) { g_bitmap_lookup = lookup; }

HBITMAP plat_bitmap_from_packed_dib(const BYTE* data, std::size_t size, UINT flags) {
    if (!data || size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof(h));
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || !header_ok(h)) return nullptr;
    if (h.biCompression != BI_RGB && h.biCompression != BI_RLE8 && h.biCompression != BI_BITFIELDS) return nullptr;
    std::size_t colours = 0;
    if (h.biBitCount <= 8) colours = h.biClrUsed ? std::min<std::size_t>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
    std::size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
    std::size_t table_end = h.biSize + masks + colours * sizeof(RGBQUAD);
    if (table_end > size) return nullptr;
    std::size_t height = static_cast<std::size_t>(std::abs(h.biHeight));
    std::size_t bits_size = h.biCompression == BI_RLE8 ? size - table_end
                                                       : static_cast<std::size_t>(dib_stride(h.biWidth, h.biBitCount)) * height;
    if (bits_size == 0 || table_end + bits_size > size) return nullptr;
    // A header of the standard size followed by the table, for the calls below.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 12 + 256 * sizeof(RGBQUAD), 0);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader = h;
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    if (h.biCompression == BI_RLE8) bmi->bmiHeader.biSizeImage = static_cast<DWORD>(bits_size);
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), data + h.biSize, masks + colours * sizeof(RGBQUAD));
    if ((flags & LR_LOADMAP3DCOLORS) && colours) {
        // Greys of the classic 3-D scheme become the current system colours.
        auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER) + masks);
        for (std::size_t i = 0; i < colours; ++i) {
            RGBQUAD& q = table[i];
            int idx = -1;
            if (q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue) {
                if (q.rgbRed == 128) idx = COLOR_3DSHADOW;
                else if (q.rgbRed == 192) idx = COLOR_3DFACE;
                else if (q.rgbRed == 223) idx = COLOR_3DLIGHT;
            }
            if (idx >= 0) {
                COLORREF c = GetSysColor(idx);
                q = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
            }
        }
    }
    BITMAPINFO* section_info = bmi;
    std::vector<BYTE> plain;
    if (h.biCompression == BI_RLE8) {
        plain = info;
        section_info = reinterpret_cast<BITMAPINFO*>(plain.data());
        section_info->bmiHeader.biCompression = BI_RGB;
        section_info->bmiHeader.biSizeImage = 0;
    }
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, section_info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm) return nullptr;
    if (SetDIBits(nullptr, bm, 0, static_cast<UINT>(height), data + table_end, bmi, DIB_RGB_COLORS) <= 0) {
        DeleteObject(bm);
        return nullptr;
    }
    return bm;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int, int, UINT flags) {
    if (type != IMAGE_BITMAP || !name) return nullptr;  // icons and cursors come from their own loaders
    ensure_app();
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name)) return nullptr;
        QFile f(QString::fromUtf16(name));
        if (!f.open(QIODevice::ReadOnly)) return nullptr;
        QByteArray all = f.readAll();
        // BITMAPFILEHEADER: "BM", size, reserved, offset of the bits.
        if (all.size() < 14 + static_cast<int>(sizeof(BITMAPINFOHEADER)) || all[0] != 'B' || all[1] != 'M') return nullptr;
        const auto* d = reinterpret_cast<const BYTE*>(all.constData());
        DWORD offset = d[10] | (d[11] << 8) | (d[12] << 16) | (static_cast<DWORD>(d[13]) << 24);
        BITMAPINFOHEADER h;
        std::memcpy(&h, d + 14, sizeof(h));
        std::size_t colours = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << std::min<int>(h.biBitCount, 8))) : 0;
        std::size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
        // The packed form has the bits right after the table; a gap in the file is skipped.
        std::size_t table_end = 14 + h.biSize + masks + colours * sizeof(RGBQUAD);
        if (h.biSize < sizeof(BITMAPINFOHEADER) || offset < table_end || offset > static_cast<DWORD>(all.size()) ||
            table_end > static_cast<std::size_t>(all.size()))
            return nullptr;
        std::vector<BYTE> packed(d + 14, d + table_end);
        packed.insert(packed.end(), d + offset, d + all.size());
        return plat_bitmap_from_packed_dib(packed.data(), packed.size(), flags);
    }
    if (!g_bitmap_lookup) return nullptr;
    const BYTE* data = nullptr;
    std::size_t size = 0;
    if (!g_bitmap_lookup(instance, name, &data, &size)) return nullptr;
    return plat_bitmap_from_packed_dib(data, size, flags);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}
