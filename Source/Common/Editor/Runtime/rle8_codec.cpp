#include "rle8_codec.h"

#include <cstring>

namespace {

constexpr int k_max_run = 255;

int run_length(const std::uint8_t* row, int from, int width) {
    int n = 1;
    while (from + n < width && n < k_max_run && row[from + n] == row[from]) ++n;
    return n;
}

}  // namespace

std::size_t rle8_max_size(int width, int height) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
    // Every code costs at most two bytes per index it covers (a single run is
    // 2 bytes for 1 index, an absolute run of n >= 3 at most n + 3 <= 2n);
    // then the end of line per row and the end of bitmap.
    std::size_t per_row = 2 * static_cast<std::size_t>(width) + 2;
    return per_row * static_cast<std::size_t>(height) + 2;
}

std::size_t rle8_encode(const std::uint8_t* indices, int width, int height, std::uint8_t* out, std::size_t cap) {
    if (rle8_max_size(width, height) == 0) return 0;
    std::size_t n = 0;
    auto room = [&](std::size_t k) { return n + k <= cap; };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int x = 0;
        while (x < width) {
            int run = run_length(row, x, width);
            if (run >= 3) {
                if (!room(2)) return 0;
                out[n++] = static_cast<std::uint8_t>(run);
                out[n++] = row[x];
                x += run;
                continue;
            }
            // Gather indices that do not repeat three times into one absolute run.
            int end = x;
            while (end < width) {
                int r = run_length(row, end, width);
                if (r >= 3 || end - x + r > k_max_run) break;
                end += r;
            }
            int len = end - x;
            if (len >= 3) {
                std::size_t padded = static_cast<std::size_t>(len + (len & 1));
                if (!room(2 + padded)) return 0;
                out[n++] = 0;
                out[n++] = static_cast<std::uint8_t>(len);
                std::memcpy(out + n, row + x, static_cast<std::size_t>(len));
                n += static_cast<std::size_t>(len);
                if (len & 1) out[n++] = 0;
                x = end;
            } else {
                // One or two indices: an absolute run must be three long.
                while (x < end) {
                    int r = run_length(row, x, end);
                    if (!room(2)) return 0;
                    out[n++] = static_cast<std::uint8_t>(r);
                    out[n++] = row[x];
                    x += r;
                }
            }
        }
        if (!room(2)) return 0;
        out[n++] = 0;
        out[n++] = 0;
    }
    if (!room(2)) return 0;
    out[n++] = 0;
    out[n++] = 1;
    return n;
}

bool rle8_decode(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* out) {
    if (width <= 0 || height <= 0) return false;
    std::memset(out, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    long x = 0, y = 0;
    std::size_t i = 0;
    while (i + 1 < size) {
        std::uint8_t a = data[i++];
        std::uint8_t b = data[i++];
        if (a != 0) {
            if (y >= height || x + a > width) return false;
            std::memset(out + y * width + x, b, a);
            x += a;
            continue;
        }
        switch (b) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return true;
            case 2: {  // delta
                if (i + 2 > size) return false;
                x += data[i++];
                y += data[i++];
                if (x > width || y > height) return false;
                break;
            }
            default: {  // absolute run
                std::size_t len = b;
                std::size_t padded = len + (len & 1);
                if (i + len > size || y >= height || x + static_cast<long>(len) > width) return false;
                std::memcpy(out + y * width + x, data + i, len);
                x += static_cast<long>(len);
                i += padded;
                break;
            }
        }
    }
    return false;
}
