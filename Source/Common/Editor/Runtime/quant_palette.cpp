#include "quant_palette.h"

#include <cstring>

namespace {

// The static colours of an 8-bit display: the first ten and the last ten.
const QuantColor k_static_low[10] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
};
const QuantColor k_static_high[10] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

}  // namespace

void quant_system_palette(QuantPalette* out) {
    int n = 0;
    for (const QuantColor& c : k_static_low) out->entries[n++] = c;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                out->entries[n++] = {static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                     static_cast<std::uint8_t>(b * 51)};
    // Greys between the cube's own grey levels: four in each of its five steps.
    for (int step = 0; step < 5; ++step)
        for (int j = 1; j <= 4; ++j) {
            auto v = static_cast<std::uint8_t>(step * 51 + (j * 51 + 2) / 5);
            out->entries[n++] = {v, v, v};
        }
    for (const QuantColor& c : k_static_high) out->entries[n++] = c;
}

int quant_nearest(const QuantPalette& pal, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int best = 0;
    int best_d = 0x7FFFFFFF;
    for (int i = 0; i < QUANT_PALETTE_SIZE; ++i) {
        const QuantColor& c = pal.entries[i];
        int dr = c.r - r, dg = c.g - g, db = c.b - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

void quant_cache_clear(QuantCache* cache) { std::memset(cache->key, 0, sizeof cache->key); }

void quant_map_image(const QuantPalette& pal, const std::uint32_t* pixels, int width, int height, int stride,
                     std::uint8_t* out, QuantCache* cache) {
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = row[x] & 0xFFFFFFu;
            std::uint32_t key = rgb | 0x1000000u;
            std::uint32_t slot = ((rgb * 2654435761u) >> 20) & (QuantCache::SLOTS - 1);
            if (cache != nullptr && cache->key[slot] == key) {
                dst[x] = cache->index[slot];
                continue;
            }
            auto idx = static_cast<std::uint8_t>(quant_nearest(pal, static_cast<std::uint8_t>(rgb >> 16),
                                                               static_cast<std::uint8_t>(rgb >> 8),
                                                               static_cast<std::uint8_t>(rgb)));
            if (cache != nullptr) {
                cache->key[slot] = key;
                cache->index[slot] = idx;
            }
            dst[x] = idx;
        }
    }
}
