// Fonts: the faces the program names are mapped to pinned font files loaded
// by path (so fontconfig's choices never matter), and metrics are computed
// from the files' own tables at 96 dpi.
#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "plat_gui_internal.h"

namespace platgui {

namespace {

struct Family {
    const char16_t* name;
    const char* files[4];  // regular, bold, italic, bold italic
    bool fixed;
    BYTE family;
};

const Family kFamilies[] = {
    {u"Liberation Mono",
     {"liberation/LiberationMono-Regular.ttf", "liberation/LiberationMono-Bold.ttf",
      "liberation/LiberationMono-Italic.ttf", "liberation/LiberationMono-BoldItalic.ttf"},
     true,
     FF_MODERN},
    {u"Liberation Sans",
     {"liberation/LiberationSans-Regular.ttf", "liberation/LiberationSans-Bold.ttf",
      "liberation/LiberationSans-Italic.ttf", "liberation/LiberationSans-BoldItalic.ttf"},
     false,
     FF_SWISS},
    {u"Liberation Serif",
     {"liberation/LiberationSerif-Regular.ttf", "liberation/LiberationSerif-Bold.ttf",
      "liberation/LiberationSerif-Italic.ttf", "liberation/LiberationSerif-BoldItalic.ttf"},
     false,
     FF_ROMAN},
    {u"DejaVu Sans Mono",
     {"dejavu/DejaVuSansMono.ttf", "dejavu/DejaVuSansMono-Bold.ttf", "dejavu/DejaVuSansMono-Oblique.ttf",
      "dejavu/DejaVuSansMono-BoldOblique.ttf"},
     true,
     FF_MODERN},
    {u"DejaVu Sans",
     {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSans-Oblique.ttf",
      "dejavu/DejaVuSans-BoldOblique.ttf"},
     false,
     FF_SWISS},
    {u"DejaVu Serif",
     {"dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf", "dejavu/DejaVuSerif-Italic.ttf",
      "dejavu/DejaVuSerif-BoldItalic.ttf"},
     false,
     FF_ROMAN},
};
constexpr int kMono = 0, kSans = 1, kSerif = 2;

// Faces the program names, with the metric-compatible family that stands in.
struct Alias {
    const char16_t* name;
    int family;
    bool listed;  // enumerated as an installed face
};
const Alias kAliases[] = {
    {u"Courier New", kMono, true},   {u"Arial", kSans, true},         {u"Times New Roman", kSerif, true},
    {u"Courier", kMono, false},      {u"Lucida Console", kMono, false}, {u"Consolas", kMono, false},
    {u"Fixedsys", kMono, false},     {u"Terminal", kMono, false},     {u"Monospace", kMono, false},
    {u"Helvetica", kSans, false},    {u"MS Sans Serif", kSans, false}, {u"MS Shell Dlg", kSans, false},
    {u"MS Shell Dlg 2", kSans, false}, {u"System", kSans, false},     {u"Times", kSerif, false},
    {u"MS Serif", kSerif, false},
};

bool ieq(const std::u16string& a, const char16_t* b) {
    std::u16string bb(b);
    if (a.size() != bb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = bb[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

struct FontFile {
    bool ok = false;
    QRawFont raw;
    int upem = 2048;
    int win_asc = 0, win_desc = 0, h_asc = 0, h_desc = 0, line_gap = 0, x_avg = 0, adv_max = 0;
    int nhm = 0;
    QByteArray hmtx;
    std::unordered_map<char32_t, quint32> glyphs;
    quint32 glyph(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        quint32 g = 0;
        if (c >= 0x20 && c != 0x7F) {
            QString s = QString::fromUcs4(&c, 1);
            QList<quint32> gs = raw.glyphIndexesForString(s);
            if (!gs.isEmpty()) g = gs.front();
        }
        glyphs[c] = g;
        return g;
    }
    int advance(quint32 g) const {
        if (nhm <= 0) return upem / 2;
        int i = static_cast<int>(std::min<quint32>(g, static_cast<quint32>(nhm - 1)));
        if (hmtx.size() < (i + 1) * 4) return upem / 2;
        auto* d = reinterpret_cast<const unsigned char*>(hmtx.constData()) + i * 4;
        return (d[0] << 8) | d[1];
    }
};

int be16(const QByteArray& t, int off, bool sign) {
    if (t.size() < off + 2) return 0;
    auto* d = reinterpret_cast<const unsigned char*>(t.constData());
    int v = (d[off] << 8) | d[off + 1];
    return sign ? static_cast<std::int16_t>(v) : v;
}

std::vector<std::string> font_dirs() {
    std::vector<std::string> d;
    if (const char* e = std::getenv("VC_FONT_DIR"); e && *e) d.push_back(e);
    d.push_back("/usr/share/fonts/truetype");
    return d;
}

FontFile* load_file(const char* rel) {
    static auto* cache = new std::map<std::string, std::unique_ptr<FontFile>>;
    auto& slot = (*cache)[rel];
    if (slot) return slot->ok ? slot.get() : nullptr;
    slot = std::make_unique<FontFile>();
    FontFile& f = *slot;
    for (const std::string& dir : font_dirs()) {
        QString path = QString::fromStdString(dir + "/" + rel);
        if (!QFile::exists(path)) continue;
        f.raw = QRawFont(path, 16.0, QFont::PreferNoHinting);
        if (!f.raw.isValid()) continue;
        QByteArray head = f.raw.fontTable("head"), hhea = f.raw.fontTable("hhea"), os2 = f.raw.fontTable("OS/2");
        f.hmtx = f.raw.fontTable("hmtx");
        if (head.size() < 54 || hhea.size() < 36 || os2.size() < 78 || f.hmtx.isEmpty()) continue;
        f.upem = be16(head, 18, false);
        f.h_asc = be16(hhea, 4, true);
        f.h_desc = be16(hhea, 6, true);
        f.line_gap = be16(hhea, 8, true);
        f.adv_max = be16(hhea, 10, false);
        f.nhm = be16(hhea, 34, false);
        f.x_avg = be16(os2, 2, true);
        f.win_asc = be16(os2, 74, false);
        f.win_desc = be16(os2, 76, false);
        if (f.upem <= 0 || f.win_asc + f.win_desc <= 0) continue;
        f.ok = true;
        break;
    }
    return f.ok ? &f : nullptr;
}

}  // namespace

struct RealFont {
    FontFile* file = nullptr;
    int family = kSans;
    std::u16string face;
    double scale = 1.0;
    double xscale = 1.0;
    TEXTMETRICW tm{};
    std::unordered_map<char32_t, int> widths;
    bool aa = false;
    bool underline = false;
    bool strike = false;
    QRawFont sized;
};

static int resolve_family(const LOGFONTW& lf) {
    std::u16string face(lf.lfFaceName);
    for (int i = 0; i < static_cast<int>(std::size(kFamilies)); ++i)
        if (ieq(face, kFamilies[i].name)) return i;
    for (const Alias& a : kAliases)
        if (ieq(face, a.name)) return a.family;
    BYTE pf = lf.lfPitchAndFamily;
    if ((pf & 0x03) == FIXED_PITCH || (pf & 0xF0) == FF_MODERN) return kMono;
    if ((pf & 0xF0) == FF_ROMAN) return kSerif;
    return kSans;
}

// Fonts are shared by every thread that measures or draws text.
static std::recursive_mutex& font_mutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

RealFont* font_realize(const LOGFONTW& lf) {
    std::lock_guard<std::recursive_mutex> lk(font_mutex());
    static auto* cache = new std::map<std::u16string, std::unique_ptr<RealFont>>;
    int fam = resolve_family(lf);
    bool bold = lf.lfWeight >= 600;
    bool italic = lf.lfItalic != 0;
    bool aa = !(lf.lfQuality == NONANTIALIASED_QUALITY || lf.lfQuality == DRAFT_QUALITY);
    std::u16string key = std::u16string(kFamilies[fam].name) + u"|" +
                         std::u16string(reinterpret_cast<const char16_t*>(QString::number(lf.lfHeight).utf16())) +
                         u"|" + std::u16string(reinterpret_cast<const char16_t*>(QString::number(lf.lfWidth).utf16())) +
                         (bold ? u"b" : u"") + (italic ? u"i" : u"") + (lf.lfUnderline ? u"u" : u"") +
                         (lf.lfStrikeOut ? u"s" : u"") + (aa ? u"a" : u"");
    auto& slot = (*cache)[key];
    if (slot) return slot.get();
    slot = std::make_unique<RealFont>();
    RealFont& r = *slot;
    r.family = fam;
    r.face = kFamilies[fam].name;
    r.aa = aa;
    r.underline = lf.lfUnderline != 0;
    r.strike = lf.lfStrikeOut != 0;
    int style = (bold ? 1 : 0) | (italic ? 2 : 0);
    r.file = load_file(kFamilies[fam].files[style]);
    if (!r.file) r.file = load_file(kFamilies[fam].files[0]);
    for (int i = 0; !r.file && i < static_cast<int>(std::size(kFamilies)); ++i) {
        r.file = load_file(kFamilies[i].files[0]);
        if (r.file) r.face = kFamilies[i].name;
    }
    TEXTMETRICW& tm = r.tm;
    int h = lf.lfHeight;
    if (!r.file) {
        // No font file at all: fixed 8 x 16 cells, nothing drawn.
        int cell = h > 0 ? h : h < 0 ? -h + 3 : 16;
        tm.tmHeight = cell;
        tm.tmAscent = cell * 4 / 5;
        tm.tmDescent = cell - tm.tmAscent;
        tm.tmAveCharWidth = tm.tmMaxCharWidth = std::max(1, cell / 2);
    } else {
        FontFile& f = *r.file;
        int cell_units = f.win_asc + f.win_desc;
        if (h > 0)
            r.scale = static_cast<double>(h) / cell_units;
        else if (h < 0)
            r.scale = static_cast<double>(-h) / f.upem;
        else
            r.scale = 16.0 / cell_units;
        tm.tmAscent = static_cast<LONG>(std::lround(f.win_asc * r.scale));
        tm.tmDescent = h > 0 ? h - tm.tmAscent : static_cast<LONG>(std::lround(f.win_desc * r.scale));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        long ppem = std::lround(f.upem * r.scale);
        tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(ppem));
        int gap = f.line_gap - (cell_units - (f.h_asc - f.h_desc));
        tm.tmExternalLeading = std::max<LONG>(0, static_cast<LONG>(std::lround(gap * r.scale)));
        if (lf.lfWidth != 0 && f.x_avg > 0) r.xscale = std::abs(lf.lfWidth) / (f.x_avg * r.scale);
        tm.tmAveCharWidth = static_cast<LONG>(std::lround(f.x_avg * r.scale * r.xscale));
        tm.tmMaxCharWidth = static_cast<LONG>(std::lround(f.adv_max * r.scale * r.xscale));
        r.sized = f.raw;
        r.sized.setPixelSize(f.upem * r.scale);
    }
    tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = italic ? 1 : 0;
    tm.tmUnderlined = r.underline ? 1 : 0;
    tm.tmStruckOut = r.strike ? 1 : 0;
    // The pitch bit is set for variable-pitch fonts.
    tm.tmPitchAndFamily =
        static_cast<BYTE>((kFamilies[fam].fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | kFamilies[fam].family);
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
    return &r;
}

void font_metrics(const RealFont* f, TEXTMETRICW* tm) { *tm = f->tm; }

int font_char_width(RealFont* f, char32_t ch) {
    std::lock_guard<std::recursive_mutex> lk(font_mutex());
    auto it = f->widths.find(ch);
    if (it != f->widths.end()) return it->second;
    int w;
    if (!f->file)
        w = f->tm.tmAveCharWidth;
    else
        w = static_cast<int>(std::lround(f->file->advance(f->file->glyph(ch)) * f->scale * f->xscale));
    f->widths[ch] = w;
    return w;
}

std::u16string font_face_name(const RealFont* f) { return f->face; }
bool font_antialiased(const RealFont* f) { return f->aa; }

void font_draw(RealFont* f, QImage& img, const QRegion& clip, int x, int y, const char16_t* s, int n, const int* adv,
               QRgb color) {
    if (!f->file || n <= 0 || clip.isEmpty()) return;
    std::lock_guard<std::recursive_mutex> lk(font_mutex());
    QVector<quint32> glyphs;
    QVector<QPointF> pos;
    double px = 0;
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        }
        if (c > 0x20) {
            glyphs.push_back(f->file->glyph(c));
            pos.push_back(QPointF(px / f->xscale, 0));
        }
        px += adv[i];
    }
    QPainter p(&img);
    p.setClipRegion(clip);
    p.setRenderHint(QPainter::Antialiasing, f->aa);
    p.setRenderHint(QPainter::TextAntialiasing, f->aa);
    p.setPen(QColor::fromRgb(color));
    p.translate(x, y);
    if (f->xscale != 1.0) p.scale(f->xscale, 1.0);
    if (!glyphs.isEmpty() && !f->aa) {
        // Outlines filled without antialiasing: pixels whose centres are
        // inside, the same on every machine.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgb(color));
        for (int i = 0; i < glyphs.size(); ++i) {
            QPainterPath path = f->sized.pathForGlyph(glyphs[i]);
            path.translate(pos[i]);
            p.drawPath(path);
        }
    } else if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(f->sized);
        run.setGlyphIndexes(glyphs);
        run.setPositions(pos);
        p.drawGlyphRun(QPointF(0, 0), run);
    }
    p.resetTransform();
    if (f->underline || f->strike) {
        int total = 0;
        for (int i = 0; i < n; ++i) total += adv[i];
        p.setRenderHint(QPainter::Antialiasing, false);
        if (f->underline) p.fillRect(QRect(x, y + std::max<LONG>(1, f->tm.tmDescent / 2), total, 1), QColor::fromRgb(color));
        if (f->strike) p.fillRect(QRect(x, y - f->tm.tmAscent / 3, total, 1), QColor::fromRgb(color));
    }
}

int font_enum(const std::u16string& face, FONTENUMPROCW proc, LPARAM param) {
    std::vector<std::u16string> names;
    for (const Alias& a : kAliases)
        if (a.listed) names.push_back(a.name);
    for (const Family& fm : kFamilies) names.push_back(fm.name);
    int last = 1;
    for (const std::u16string& n : names) {
        if (!face.empty() && !ieq(face, n.c_str())) continue;
        LOGFONTW lf{};
        std::copy_n(n.data(), std::min<std::size_t>(n.size(), LF_FACESIZE - 1), lf.lfFaceName);
        lf.lfHeight = 16;
        lf.lfWeight = FW_NORMAL;
        RealFont* rf = font_realize(lf);
        if (!rf->file) continue;  // the file behind this face is missing
        const Family& fam = kFamilies[rf->family];
        lf.lfHeight = rf->tm.tmHeight;
        lf.lfWidth = rf->tm.tmAveCharWidth;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = static_cast<BYTE>((fam.fixed ? FIXED_PITCH : VARIABLE_PITCH) | fam.family);
        last = proc(&lf, &rf->tm, TRUETYPE_FONTTYPE, param);
        if (!last) break;
    }
    return last;
}

}  // namespace platgui
