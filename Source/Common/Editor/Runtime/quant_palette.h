// Colour quantiser of the crash screenshot: a fixed 256-colour palette (the
// 20 static colours of an 8-bit display, a 6x6x6 colour cube and a grey ramp)
// and a nearest-colour mapping of 32-bit pixels onto it. Nothing here
// allocates, so it serves on the crash path.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int QUANT_PALETTE_SIZE = 256;

struct QuantColor {
    std::uint8_t r, g, b;
};

struct QuantPalette {
    QuantColor entries[QUANT_PALETTE_SIZE];
};

// The system palette: entries 0-9 and 246-255 hold the static colours,
// 10-225 the colour cube (levels 0, 51, ..., 255), 226-245 greys between the cube's grey levels.
void quant_system_palette(QuantPalette* out);

// Index of the entry nearest to (r, g, b) by squared distance in RGB; the
// lowest index wins a tie.
int quant_nearest(const QuantPalette& pal, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A small cache of colours already mapped (screens hold few colours).
struct QuantCache {
    static constexpr int SLOTS = 4096;
    std::uint32_t key[SLOTS];  // 0x01RRGGBB when used, 0 when free
    std::uint8_t index[SLOTS];
};
void quant_cache_clear(QuantCache* cache);

// Maps a 32-bit image (0xAARRGGBB per pixel, alpha ignored; `stride` in
// pixels) to palette indices, rows from the bottom up as a bitmap stores
// them: out[(height - 1 - y) * width + x].
void quant_map_image(const QuantPalette& pal, const std::uint32_t* pixels, int width, int height, int stride,
                     std::uint8_t* out, QuantCache* cache);
