#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crash_shot.h"
#include "dbglog.h"
#include "err_record.h"
#include "quant_palette.h"
#include "rle8_codec.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Bytes& idx, int w, int h) {
    Bytes out(rle8_max_size(w, h));
    std::size_t n = rle8_encode(idx.data(), w, h, out.data(), out.size());
    out.resize(n);
    return out;
}

TEST(Rle8, EncodesRunsAbsoluteRunsAndLineEnds) {
    // A run of four, then five indices without a run of three: one absolute
    // run padded to an even length; a short row end is left to single runs.
    EXPECT_EQ(encode({5, 5, 5, 5, 1, 2, 3, 9, 9}, 9, 1), (Bytes{4, 5, 0, 5, 1, 2, 3, 9, 9, 0, 0, 0, 0, 1}));
    EXPECT_EQ(encode({7, 7, 7, 1, 2}, 5, 1), (Bytes{3, 7, 1, 1, 1, 2, 0, 0, 0, 1}));
    // Two rows of two different indices: single runs (an absolute run needs 3).
    EXPECT_EQ(encode({1, 2, 3, 3}, 2, 2), (Bytes{1, 1, 1, 2, 0, 0, 2, 3, 0, 0, 0, 1}));
}

TEST(Rle8, RoundTripsAndStaysWithinTheBound) {
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        int w, h;
        std::uint8_t (*pixel)(int x, int y, std::mt19937& rng);
    };
    const Case cases[] = {
        {"uniform", 300, 3, [](int, int, std::mt19937&) -> std::uint8_t { return 42; }},
        {"width 1", 1, 5, [](int, int y, std::mt19937&) -> std::uint8_t { return static_cast<std::uint8_t>(y); }},
        {"alternating", 601, 2,
         [](int x, int, std::mt19937&) -> std::uint8_t { return static_cast<std::uint8_t>(x & 1); }},
        {"noise", 257, 7,
         [](int, int, std::mt19937& r) -> std::uint8_t { return static_cast<std::uint8_t>(r() & 0xFF); }},
        {"short runs", 500, 4,  // a, b, c c c, d, e, f f f ...: the costliest mix
         [](int x, int, std::mt19937&) -> std::uint8_t {
             int p = x % 5;
             return static_cast<std::uint8_t>(p < 2 ? x : x - p + 2);
         }},
        {"odd literals", 260, 3,
         [](int x, int y, std::mt19937&) -> std::uint8_t { return static_cast<std::uint8_t>((x / 4 + y) % 3 ? x : 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes idx(static_cast<std::size_t>(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) idx[static_cast<std::size_t>(y * c.w + x)] = c.pixel(x, y, rng);
        Bytes enc = encode(idx, c.w, c.h);
        ASSERT_FALSE(enc.empty());
        EXPECT_LE(enc.size(), rle8_max_size(c.w, c.h));
        Bytes back(idx.size(), 0xEE);
        ASSERT_TRUE(rle8_decode(enc.data(), enc.size(), c.w, c.h, back.data()));
        EXPECT_EQ(back, idx);
    }
}

TEST(Rle8, EncoderRefusesATooSmallBufferAndDecoderRejectsMalformedData) {
    const Bytes idx(100, 3);
    Bytes out(3);
    EXPECT_EQ(rle8_encode(idx.data(), 100, 1, out.data(), out.size()), 0u);
    EXPECT_EQ(rle8_max_size(0, 5), 0u);

    Bytes pix(8);
    const Bytes bad[] = {
        {5, 1, 0, 1},           // run past the row end (width 4)
        {0, 4, 1, 2},           // truncated absolute run
        {2, 1, 0, 0},           // no end of bitmap
        {0, 0, 0, 0, 1, 1, 0, 1},  // a row past the image (height 2)
    };
    for (const Bytes& b : bad) EXPECT_FALSE(rle8_decode(b.data(), b.size(), 4, 2, pix.data()));
    // Delta moves the position; pixels not reached stay 0.
    const Bytes delta = {0, 2, 2, 1, 2, 7, 0, 1};
    ASSERT_TRUE(rle8_decode(delta.data(), delta.size(), 4, 2, pix.data()));
    EXPECT_EQ(pix, (Bytes{0, 0, 0, 0, 0, 0, 7, 7}));
}

int brute_nearest(const QuantPalette& pal, int r, int g, int b) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < QUANT_PALETTE_SIZE; ++i) {
        const QuantColor& c = pal.entries[i];
        int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

TEST(Quant, MapsASmallImageToTheNearestColoursBottomRowFirst) {
    QuantPalette pal;
    quant_system_palette(&pal);
    // The static colours, the cube and the greys are all there.
    EXPECT_EQ(pal.entries[0].r, 0);
    EXPECT_EQ(pal.entries[255].r, 255);
    EXPECT_EQ(pal.entries[255].b, 255);
    EXPECT_EQ(pal.entries[7].g, 192);
    EXPECT_EQ(pal.entries[10 + 5 * 36 + 0 * 6 + 5].r, 255);  // cube (255, 0, 255)

    const std::uint32_t px[2][3] = {
        {0xFF000000u, 0x00FFFFFFu, 0xFFC0C0C0u},  // black, white (alpha ignored), silver
        {0xFF3366CCu, 0xFF808081u, 0xFF0A0B0Cu},  // a cube colour, nearly grey, nearly black
    };
    std::uint8_t out[6];
    QuantCache cache;
    quant_cache_clear(&cache);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass is served by the cache
        quant_map_image(pal, &px[0][0], 3, 2, 3, out, &cache);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                std::uint32_t c = px[y][x];
                int want = brute_nearest(pal, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
                EXPECT_EQ(out[(1 - y) * 3 + x], want) << x << "," << y;
            }
    }
    // Exact palette colours come back as themselves.
    const QuantColor silver = pal.entries[out[3 + 2]];
    EXPECT_EQ(silver.r, 192);
    const QuantColor cube = pal.entries[out[0]];
    EXPECT_EQ(cube.r, 0x33);
    EXPECT_EQ(cube.g, 0x66);
    EXPECT_EQ(cube.b, 0xCC);
}

// ---------------------------------------------------------------------------
// The screenshot file.

struct Window {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0, stride = 0;
    int shown = 1;
};
Window g_window;

int capture(CrashShotImage* out) {
    if (!g_window.shown) return 0;
    out->pixels = g_window.pixels.data();
    out->width = g_window.w;
    out->height = g_window.h;
    out->stride = g_window.stride;
    return 1;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

class CrashShotTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(VC_TEST_TMP) / "crash_shot" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        dbglog_set_misc_folder(folder.c_str());
        g_window = Window{};
        // A 5 x 3 window (stride 6): a red title row, a grey body, a blue corner.
        g_window.w = 5;
        g_window.h = 3;
        g_window.stride = 6;
        g_window.pixels.assign(18, 0xFFDEADBEu);  // padding beyond the width
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                g_window.pixels[static_cast<std::size_t>(y * 6 + x)] =
                    y == 0 ? 0xFFFF0000u : (x == 4 && y == 2 ? 0xFF0000FFu : 0xFFC0C0C0u);
        crash_shot_set_capture_hook(nullptr);
    }
    void TearDown() override { crash_shot_set_capture_hook(nullptr); }
    fs::path shot() const { return folder / "crashinfo.bmp"; }
    std::string read_shot() const {
        std::ifstream in(shot(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path folder;
};

TEST_F(CrashShotTest, NoFileWithoutAWindowPicture) {
    struct Case {
        const char* name;
        bool hook;
        int shown, w, h;
    };
    for (const Case& c : {Case{"no hook", false, 1, 5, 3}, Case{"no window", true, 0, 5, 3},
                          Case{"empty width", true, 1, 0, 3}, Case{"empty height", true, 1, 5, 0}}) {
        SCOPED_TRACE(c.name);
        crash_shot_set_capture_hook(c.hook ? capture : nullptr);
        g_window.shown = c.shown;
        g_window.w = c.w;
        g_window.h = c.h;
        EXPECT_EQ(crash_save_screenshot(), 0);
        EXPECT_FALSE(fs::exists(shot()));
    }
}

TEST_F(CrashShotTest, WritesAnRle8BitmapOfTheWindow) {
    crash_shot_set_capture_hook(capture);
    ASSERT_EQ(crash_save_screenshot(), 1);
    const std::string b = read_shot();
    ASSERT_GE(b.size(), 14u + 40 + 1024);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 6), 0u);                // both reserved words
    EXPECT_EQ(u32(b, 10), 14u + 40 + 1024);  // offset of the pixels
    EXPECT_EQ(u32(b, 14), 40u);              // information header size
    EXPECT_EQ(u32(b, 18), 5u);
    EXPECT_EQ(u32(b, 22), 3u);  // bottom row first
    EXPECT_EQ(b[28], 8);        // bits per pixel
    EXPECT_EQ(u32(b, 30), 1u);  // compression: RLE8
    EXPECT_EQ(u32(b, 34), b.size() - (14 + 40 + 1024));
    EXPECT_EQ(u32(b, 46), 0u);  // colours used: 0 = all 256

    QuantPalette pal;
    quant_system_palette(&pal);
    for (int i = 0; i < 256; ++i) {
        const std::size_t at = 54 + 4 * static_cast<std::size_t>(i);
        ASSERT_EQ(static_cast<unsigned char>(b[at]), pal.entries[i].b);
        ASSERT_EQ(static_cast<unsigned char>(b[at + 1]), pal.entries[i].g);
        ASSERT_EQ(static_cast<unsigned char>(b[at + 2]), pal.entries[i].r);
    }

    std::vector<std::uint8_t> idx(15);
    const auto* data = reinterpret_cast<const std::uint8_t*>(b.data()) + 1078;
    ASSERT_TRUE(rle8_decode(data, b.size() - 1078, 5, 3, idx.data()));
    auto colour_at = [&](int x, int y) {  // y counted from the top
        const QuantColor& c = pal.entries[idx[static_cast<std::size_t>((2 - y) * 5 + x)]];
        return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    };
    EXPECT_EQ(colour_at(0, 0), 0xFF0000u);
    EXPECT_EQ(colour_at(4, 0), 0xFF0000u);
    EXPECT_EQ(colour_at(2, 1), 0xC0C0C0u);
    EXPECT_EQ(colour_at(4, 2), 0x0000FFu);
    EXPECT_FALSE(fs::exists(folder / "crashinfo.bmp.tmp"));
}

TEST_F(CrashShotTest, ReplacesAnOldPicture) {
    fs::create_directories(folder);
    std::ofstream(shot(), std::ios::binary) << std::string(5000, 'x');
    crash_shot_set_capture_hook(capture);
    ASSERT_EQ(crash_save_screenshot(), 1);
    const std::string b = read_shot();
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(u32(b, 2), b.size());
}

TEST_F(CrashShotTest, ConversionMakesOnlyTheEightBitForms) {
    CrashShotImage img{g_window.pixels.data(), 5, 3, 6};
    QuantPalette pal;
    quant_system_palette(&pal);
    struct Case {
        std::uint16_t bits;
        int compression;
        bool made;
    };
    for (const Case& c : {Case{0, 1, true}, Case{8, 1, true}, Case{8, 0, true}, Case{0, 2, false},
                          Case{4, 2, false}, Case{1, 0, false}, Case{24, 0, false}, Case{8, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.bits << "/" << c.compression);
        CrashDib dib;
        EXPECT_EQ(crash_bitmap_to_dib(img, c.bits, c.compression, pal, &dib), c.made);
        if (c.made && c.compression == 0) {
            EXPECT_EQ(dib.size, 40u + 1024 + 8 * 3);  // rows padded to 4 bytes
        }
        crash_dib_free(&dib);
    }
    // A block that is not a 40-byte-header bitmap is not written.
    std::uint8_t junk[64] = {12};
    CrashDib bad{junk, sizeof junk, 0};
    fs::create_directories(folder);
    EXPECT_EQ(crash_write_bmp(bad, shot().c_str()), 0);
    EXPECT_FALSE(fs::exists(shot()));
}

TEST_F(CrashShotTest, DisasterRecordSavesThePictureEvenWhenTheLogCannotBeOpened) {
    ErrorRecord* rec = nullptr;
    ASSERT_EQ(err_thread_attach(&rec), 1);
    crash_shot_set_capture_hook(capture);
    fs::create_directories(folder / "dbglog.xml");  // the log cannot be opened
    EXPECT_EQ(dump_write_disaster_record(u" GPE@GC_THRD"), 0);
    EXPECT_TRUE(fs::exists(shot()));
    err_thread_detach();
}

}  // namespace
