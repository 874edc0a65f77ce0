#include "crash_shot.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "dbglog.h"
#include "rle8_codec.h"

namespace {

std::atomic<CrashShotCaptureFn> g_capture{nullptr};

constexpr std::size_t k_info_size = 40;
constexpr std::size_t k_file_header_size = 14;
constexpr int k_max_side = 16384;

void* map_block(std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void put_u16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void crash_shot_set_capture_hook(CrashShotCaptureFn fn) { g_capture.store(fn); }

void crash_dib_free(CrashDib* dib) {
    if (dib->data != nullptr) ::munmap(dib->data, dib->mapped);
    *dib = CrashDib{};
}

int crash_capture_window(CrashShotImage* out) {
    CrashShotCaptureFn fn = g_capture.load();
    if (fn == nullptr) return 0;
    CrashShotImage img;
    if (fn(&img) == 0) return 0;
    if (img.pixels == nullptr || img.width <= 0 || img.height <= 0 || img.stride < img.width) return 0;
    *out = img;
    return 1;
}

int crash_system_palette(QuantPalette* out) {
    quant_system_palette(out);
    return 1;
}

bool crash_bitmap_to_dib(const CrashShotImage& image, std::uint16_t bits, int compression, const QuantPalette& pal,
                         CrashDib* out) {
    *out = CrashDib{};
    bool rle;
    if ((bits == 0 || bits == 8) && compression == CRASH_BI_RLE8)
        rle = true;
    else if (bits == 8 && compression == CRASH_BI_RGB)
        rle = false;
    else
        return false;
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || image.width > k_max_side ||
        image.height > k_max_side || image.stride < image.width)
        return false;

    const std::size_t w = static_cast<std::size_t>(image.width);
    const std::size_t h = static_cast<std::size_t>(image.height);
    const std::size_t table = 4 * QUANT_PALETTE_SIZE;

    // Work area: the indices, bottom row first, then the colour cache.
    const std::size_t cache_at = (w * h + 7) & ~static_cast<std::size_t>(7);
    const std::size_t work_size = cache_at + sizeof(QuantCache);
    auto* work = static_cast<std::uint8_t*>(map_block(work_size));
    if (work == nullptr) return false;
    std::uint8_t* indices = work;
    auto* cache = reinterpret_cast<QuantCache*>(work + cache_at);
    quant_cache_clear(cache);
    quant_map_image(pal, image.pixels, image.width, image.height, image.stride, indices, cache);

    const std::size_t row_bytes = (8 * w + 31) / 32 * 4;
    const std::size_t pixel_cap = rle ? rle8_max_size(image.width, image.height) : row_bytes * h;
    const std::size_t block_cap = k_info_size + table + pixel_cap;
    auto* block = static_cast<std::uint8_t*>(map_block(block_cap));
    if (block == nullptr) {
        ::munmap(work, work_size);
        return false;
    }

    std::uint8_t* pixels = block + k_info_size + table;
    std::size_t image_size;
    if (rle) {
        image_size = rle8_encode(indices, image.width, image.height, pixels, pixel_cap);
    } else {
        for (std::size_t y = 0; y < h; ++y) std::memcpy(pixels + y * row_bytes, indices + y * w, w);
        image_size = row_bytes * h;
    }
    ::munmap(work, work_size);
    if (image_size == 0) {
        ::munmap(block, block_cap);
        return false;
    }

    // Information header, little-endian, field by field.
    std::uint8_t* p = block;
    put_u32(p + 0, k_info_size);
    put_u32(p + 4, static_cast<std::uint32_t>(image.width));
    put_u32(p + 8, static_cast<std::uint32_t>(image.height));  // positive: bottom row first
    put_u16(p + 12, 1);                                         // planes
    put_u16(p + 14, 8);                                         // bits per pixel
    put_u32(p + 16, rle ? CRASH_BI_RLE8 : CRASH_BI_RGB);
    put_u32(p + 20, static_cast<std::uint32_t>(image_size));
    put_u32(p + 24, 3780);  // 96 dpi in pixels per metre
    put_u32(p + 28, 3780);
    put_u32(p + 32, 0);  // colours used: all 256
    put_u32(p + 36, 0);  // colours important: all
    for (int i = 0; i < QUANT_PALETTE_SIZE; ++i) {
        std::uint8_t* e = block + k_info_size + 4 * static_cast<std::size_t>(i);
        e[0] = pal.entries[i].b;
        e[1] = pal.entries[i].g;
        e[2] = pal.entries[i].r;
        e[3] = 0;
    }
    out->data = block;
    out->size = k_info_size + table + image_size;
    out->mapped = block_cap;
    return true;
}

std::uint16_t crash_write_bmp(const CrashDib& block, const char* path) {
    if (block.data == nullptr || block.size < k_info_size || get_u32(block.data) != k_info_size) return 0;
    const std::uint8_t* info = block.data;
    std::uint32_t bits = get_u16(info + 14);
    std::uint32_t used = get_u32(info + 32);
    std::uint32_t colours = used != 0 ? used : bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    std::uint32_t offset = static_cast<std::uint32_t>(k_file_header_size + k_info_size) + 4 * colours;
    if (offset > k_file_header_size + block.size) return 0;

    std::uint8_t header[k_file_header_size];
    header[0] = 'B';
    header[1] = 'M';
    put_u32(header + 2, static_cast<std::uint32_t>(k_file_header_size + block.size));
    put_u16(header + 6, 0);
    put_u16(header + 8, 0);
    put_u32(header + 10, offset);

    char tmp[4200];
    std::size_t n = std::strlen(path);
    if (n + 5 > sizeof tmp) return 0;
    std::memcpy(tmp, path, n);
    std::memcpy(tmp + n, ".tmp", 5);
    int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    bool ok = write_all(fd, header, sizeof header) && write_all(fd, block.data, block.size);
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(tmp, path) != 0) {
        ::unlink(tmp);
        return 0;
    }
    return 1;
}

int crash_save_screenshot() {
    CrashShotImage image;
    if (!crash_capture_window(&image)) return 0;
    char path[4200];
    if (!dbglog_misc_path(CRASH_SHOT_FILE_NAME, path, sizeof path)) return 0;
    dbglog_ensure_misc_folder();
    QuantPalette pal;
    if (!crash_system_palette(&pal)) return 0;
    CrashDib dib;
    if (!crash_bitmap_to_dib(image, 0, CRASH_BI_RLE8, pal, &dib)) return 0;
    std::uint16_t written = crash_write_bmp(dib, path);
    crash_dib_free(&dib);
    return written;
}
