#include "enc_writer.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <mutex>

#include "plat_codepage.h"

namespace {

// One work area for the whole process, allocated once; the lock keeps two
// threads from sharing it at the same time.
unsigned char g_work[ENC_WORK_BYTES];
std::mutex g_work_lock;

std::size_t wide_len(const WCHAR* t) {
    std::size_t n = 0;
    while (t[n] != 0) ++n;
    return n;
}

bool write_all(std::FILE* stream, const void* data, std::size_t size, std::size_t count) {
    return std::fwrite(data, size, count, stream) == count;
}

}  // namespace

int enc_write_bom(std::FILE* stream, int encoding) {
    static const unsigned char le[] = {0xFF, 0xFE};
    static const unsigned char be[] = {0xFE, 0xFF};
    static const unsigned char u8[] = {0xEF, 0xBB, 0xBF};
    const unsigned char* bom = nullptr;
    std::size_t n = 0;
    switch (encoding) {
    case ENC_UTF16LE:
        bom = le, n = sizeof le;
        break;
    case ENC_UTF16BE:
        bom = be, n = sizeof be;
        break;
    case ENC_UTF8:
        bom = u8, n = sizeof u8;
        break;
    default:
        return 1;
    }
    if (stream == nullptr) return 0;
    return write_all(stream, bom, 1, n) ? 1 : 0;
}

int enc_write_text(std::FILE* stream, int encoding, const WCHAR* text) {
    std::size_t n = text == nullptr ? 0 : wide_len(text);
    if (n == 0) return 1;
    if (stream == nullptr) return 0;

    if (encoding == ENC_UTF16LE && std::endian::native == std::endian::little)
        return write_all(stream, text, sizeof(WCHAR), n) ? 1 : 0;

    std::lock_guard<std::mutex> hold(g_work_lock);
    if (encoding == ENC_UTF16LE || encoding == ENC_UTF16BE) {
        if (n > ENC_WORK_BYTES / 2) return 0;
        const bool big = encoding == ENC_UTF16BE;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned hi = text[i] >> 8, lo = text[i] & 0xFF;
            g_work[2 * i] = static_cast<unsigned char>(big ? hi : lo);
            g_work[2 * i + 1] = static_cast<unsigned char>(big ? lo : hi);
        }
        return write_all(stream, g_work, 2, n) ? 1 : 0;
    }

    if (n > 0x7FFFFFFF) return 0;
    UINT cp = encoding == ENC_UTF8 ? CP_UTF8 : CP_ACP;
    int bytes = WideCharToMultiByte(cp, 0, text, static_cast<int>(n), reinterpret_cast<LPSTR>(g_work),
                                    static_cast<int>(ENC_WORK_BYTES), nullptr, nullptr);
    if (bytes <= 0) return 0;
    return write_all(stream, g_work, 1, static_cast<std::size_t>(bytes)) ? 1 : 0;
}

WCHAR* enc_double_to_wide(double value, int digits, WCHAR* out, std::uint32_t capacity) {
    if (out == nullptr || capacity == 0) return out;
    if (digits < 0) digits = 6;
    if (digits > 40) digits = 40;
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::size_t len = r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - buf) : 0;
    if (len > capacity - 1) len = capacity - 1;
    for (std::size_t i = 0; i < len; ++i) out[i] = static_cast<WCHAR>(static_cast<unsigned char>(buf[i]));
    out[len] = 0;
    return out;
}
