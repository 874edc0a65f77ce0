#include "doc_line_array.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "text_scan.h"

namespace {

bool append_line(LineArray* a, const char16_t* s, std::size_t n) {
    if (a->count >= a->capacity) {
        std::int32_t cap = a->capacity < 16 ? 16 : a->capacity * 2;
        auto* p = static_cast<LineRecord*>(std::realloc(a->lines, sizeof(LineRecord) * static_cast<std::size_t>(cap)));
        if (p == nullptr) return false;
        a->lines = p;
        a->capacity = cap;
    }
    auto* t = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (t == nullptr) return false;
    if (n) std::memcpy(t, s, n * sizeof(char16_t));
    t[n] = 0;
    a->lines[a->count] = {t, static_cast<std::int32_t>(n), -1, 0, 0};
    ++a->count;
    return true;
}

std::u16string decode(const std::uint8_t* d, std::size_t n, std::int32_t enc) {
    std::u16string text;
    if (enc == TENC_AUTO) {
        if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
            enc = TENC_UTF16LE;
            d += 2, n -= 2;
        } else if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) {
            enc = TENC_UTF16BE;
            d += 2, n -= 2;
        } else if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) {
            enc = TENC_UTF8;
            d += 3, n -= 3;
        } else {
            enc = TENC_ANSI;
        }
    }
    switch (enc) {
        case TENC_UTF16LE:
        case TENC_UTF16BE:
            text.reserve(n / 2);
            for (std::size_t i = 0; i + 1 < n; i += 2)
                text += enc == TENC_UTF16LE ? static_cast<char16_t>(d[i] | (d[i + 1] << 8))
                                            : static_cast<char16_t>((d[i] << 8) | d[i + 1]);
            break;
        case TENC_UTF8:
            text = cfg_from_utf8(std::string(reinterpret_cast<const char*>(d), n));
            break;
        default:
            text = cfg_ansi_to_wide(std::string(reinterpret_cast<const char*>(d), n));
            break;
    }
    return text;
}

}  // namespace

int doc_lines_from_bytes(const std::uint8_t* data, std::size_t size, std::int32_t encoding, LineArray* out) {
    std::memset(out, 0, sizeof *out);
    std::u16string text = decode(data, size, encoding);
    // One pass: a NUL inside a line would cut it short for every reader, so
    // it is kept out of the lines as a blank; line ends cut the lines.
    char16_t* d = text.data();
    const std::size_t n = text.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        i = static_cast<std::size_t>(text_find_unit_below(d + i, d + n, u'\r' + 1) - d);
        if (i >= n) break;
        const char16_t c = d[i];
        if (c == 0) {
            d[i] = u' ';
        } else if (c == u'\r' || c == u'\n') {
            if (!append_line(out, d + start, i - start)) {
                doc_free_line_array(out);
                return 0;
            }
            if (c == u'\r' && i + 1 < n && d[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < text.size() && !append_line(out, text.data() + start, text.size() - start)) {
        doc_free_line_array(out);
        return 0;
    }
    return 1;
}

int doc_read_text_file(const char16_t* path, LineArray* out, std::int16_t create_if_missing, std::int32_t encoding,
                       std::int32_t /*flags*/) {
    std::memset(out, 0, sizeof *out);
    std::vector<std::uint8_t> bytes;
    if (!cfg_read_file_bytes(path, bytes)) {
        if (create_if_missing == 1) return append_line(out, u"", 0) ? 1 : 0;
        err_fail(DOC_ERR_READ_FAILED);
        return 0;
    }
    return doc_lines_from_bytes(bytes.data(), bytes.size(), encoding, out);
}

void doc_free_line_array(LineArray* lines) {
    if (lines == nullptr) return;
    for (std::int32_t i = 0; i < lines->count; ++i) std::free(lines->lines[i].text);
    std::free(lines->lines);
    std::free(lines->line_starts);
    std::memset(lines, 0, sizeof *lines);
}
