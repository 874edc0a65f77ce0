// Code-page conversion. Each code page is turned once, through iconv, into
// a decoding table (single bytes and, for double-byte pages, every lead and
// trail pair) and the matching encoding table; conversions then only look
// up tables, so they are thread-safe and need no iconv state.

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat_codepage.h"
#include "plat_errors.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kUndefined = 0;  // in the tables: no character (0x00 itself is always defined)

std::atomic<UINT> g_ansi_code_page{1252};

UINT resolve(UINT cp) {
    if (cp == CP_ACP) return g_ansi_code_page.load();
    if (cp == CP_OEMCP) return 437;
    return cp;
}

bool lead_byte(UINT cp, BYTE b) {
    switch (cp) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return false;
    }
}

bool is_double_byte(UINT cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361; }

struct CodePageTable {
    UINT cp = 0;
    bool supported = false;
    char16_t single[256] = {};
    std::vector<char16_t> pairs;  // lead * 256 + trail, double-byte pages only
    // Encoding: 0 = unmappable; else bit 16 set for one byte (low 8 bits),
    // bit 17 set for two bytes (lead in bits 8..15, trail in bits 0..7).
    std::vector<std::uint32_t> encode;
};

// One character from `bytes` through iconv, or kUndefined.
char16_t iconv_one(iconv_t cd, const char* bytes, std::size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes, n);
    char out[16];
    char* ip = in;
    std::size_t il = n;
    char* op = out;
    std::size_t ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return kUndefined;
    // Flush characters that a stateful converter holds back.
    iconv(cd, nullptr, nullptr, &op, &ol);
    std::size_t produced = sizeof out - ol;
    if (produced != 2) return kUndefined;  // nothing, several characters or outside the BMP
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    return c;
}

std::unique_ptr<CodePageTable> build_table(UINT cp) {
    auto t = std::make_unique<CodePageTable>();
    t->cp = cp;
    t->encode.assign(0x10000, 0);
    std::string name = "CP" + std::to_string(cp);
    iconv_t cd = iconv_open("UTF-16LE", name.c_str());
    t->supported = cd != reinterpret_cast<iconv_t>(-1);
    const bool dbcs = is_double_byte(cp);
    for (int b = 0; b < 256; ++b) {
        char16_t c = kUndefined;
        if (b < 0x80) {
            c = static_cast<char16_t>(b);  // every code page here keeps ASCII
        } else if (t->supported && !(dbcs && lead_byte(cp, static_cast<BYTE>(b)))) {
            char byte = static_cast<char>(b);
            c = iconv_one(cd, &byte, 1);
        }
        if (c == kUndefined && b != 0 && !(dbcs && lead_byte(cp, static_cast<BYTE>(b)))) {
            c = static_cast<char16_t>(b);  // undefined byte: the character of the same value
        }
        t->single[b] = c;
    }
    if (dbcs && t->supported) {
        t->pairs.assign(0x10000, kUndefined);
        for (int lead = 0x80; lead < 0x100; ++lead) {
            if (!lead_byte(cp, static_cast<BYTE>(lead))) continue;
            for (int trail = 0x40; trail < 0x100; ++trail) {
                char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                t->pairs[lead * 256 + trail] = iconv_one(cd, two, 2);
            }
        }
    }
    if (t->supported) iconv_close(cd);
    // Encoding tables: double-byte characters first, then single bytes, so a
    // character that has a single-byte form uses it.
    if (dbcs) {
        for (std::size_t i = 0; i < t->pairs.size(); ++i) {
            char16_t c = t->pairs[i];
            if (c != kUndefined && c != kReplacement && t->encode[c] == 0) t->encode[c] = 0x20000u | static_cast<std::uint32_t>(i);
        }
    }
    for (int b = 255; b >= 0; --b) {
        char16_t c = t->single[b];
        if (c == kUndefined && b != 0) continue;
        // Defined bytes win over undefined ones that map to their own value.
        bool defined_elsewhere = (t->encode[c] & 0x10000u) != 0 && c == b;
        if (!defined_elsewhere) t->encode[c] = 0x10000u | static_cast<std::uint32_t>(b);
    }
    // Keep a defined byte's mapping when an undefined byte has the same value.
    for (int b = 0; b < 256; ++b) {
        char16_t c = t->single[b];
        if (c != static_cast<char16_t>(b) && c != kUndefined) t->encode[c] = 0x10000u | static_cast<std::uint32_t>(b);
    }
    return t;
}

const CodePageTable* table_for(UINT cp) {
    static std::mutex lock;
    static auto* tables = new std::map<UINT, std::unique_ptr<CodePageTable>>;
    std::lock_guard<std::mutex> g(lock);
    auto it = tables->find(cp);
    if (it != tables->end()) return it->second.get();
    auto t = build_table(cp);
    const CodePageTable* p = t.get();
    tables->emplace(cp, std::move(t));
    return p;
}

// Decoding; `invalid` counts bytes that were not valid text.
std::u16string decode_ansi(std::string_view bytes, UINT cp, int* invalid) {
    const CodePageTable* t = table_for(cp);
    // Every byte gives at most one unit: the text is written in place and
    // cut to its length at the end.
    std::u16string out(bytes.size(), u'\0');
    char16_t* o = out.data();
    const std::size_t n = bytes.size();
    const char* src = bytes.data();
    for (std::size_t i = 0; i < n; ++i) {
        // Runs of ASCII bytes (most of a source text) are widened sixteen
        // or eight at a time.
#if defined(__SSE2__)
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            if (_mm_movemask_epi8(v) != 0) break;
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            o += 16;
            i += 16;
        }
#endif
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, src + i, 8);
            if (w & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) o[k] = static_cast<char16_t>(static_cast<BYTE>(src[i + k]));
            o += 8;
            i += 8;
        }
        if (i >= n) break;
        BYTE b = static_cast<BYTE>(bytes[i]);
        if (b < 0x80) {
            *o++ = static_cast<char16_t>(b);
        } else if (!t->pairs.empty() && lead_byte(cp, b)) {
            char16_t c = kUndefined;
            if (i + 1 < n) c = t->pairs[b * 256 + static_cast<BYTE>(bytes[i + 1])];
            if (c == kUndefined) {
                *o++ = kReplacement;  // the lead byte alone; the next byte is read on its own
                if (invalid) ++*invalid;
            } else {
                *o++ = c;
                ++i;
            }
        } else if (t->pairs.empty() && lead_byte(cp, b)) {
            *o++ = kReplacement;  // double-byte page that iconv cannot convert
            if (invalid) ++*invalid;
        } else {
            *o++ = t->single[b];
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string encode_ansi(std::u16string_view text, UINT cp, bool* lossy, char default_char) {
    const CodePageTable* t = table_for(cp);
    std::string out;
    out.reserve(text.size());
    bool lost = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            ++i;  // a character outside the BMP: never in these code pages
            out += default_char;
            lost = true;
            continue;
        }
        std::uint32_t e = t->encode[c];
        if (e & 0x10000u) {
            out += static_cast<char>(e & 0xFF);
        } else if (e & 0x20000u) {
            out += static_cast<char>((e >> 8) & 0xFF);
            out += static_cast<char>(e & 0xFF);
        } else {
            out += default_char;
            lost = true;
        }
    }
    if (lossy) *lossy = lost;
    return out;
}

std::u16string decode_utf8(std::string_view s, int* invalid) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto bad = [&]() {
        out += kReplacement;
        if (invalid) ++*invalid;
        ++i;
    };
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        char32_t min;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            bad();
            continue;
        }
        if (i + len > n) {
            bad();
            continue;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            bad();
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

void plat_set_ansi_code_page(UINT code_page) { g_ansi_code_page.store(code_page == 0 ? 1252 : code_page); }

UINT plat_ansi_code_page() { return g_ansi_code_page.load(); }

UINT GetACP() { return g_ansi_code_page.load(); }

bool plat_code_page_supported(UINT code_page) {
    UINT cp = resolve(code_page);
    if (cp == CP_UTF8) return true;
    if (cp == CP_UTF16LE) return false;
    return table_for(cp)->supported;
}

std::u16string plat_ansi_to_wide(std::string_view bytes, UINT code_page) {
    UINT cp = resolve(code_page);
    if (cp == CP_UTF8) return decode_utf8(bytes, nullptr);
    return decode_ansi(bytes, cp, nullptr);
}

std::string plat_wide_to_ansi(std::u16string_view text, UINT code_page, bool* lossy, char default_char) {
    UINT cp = resolve(code_page);
    if (cp == CP_UTF8) {
        if (lossy) *lossy = false;
        return plat_wide_to_utf8(text);
    }
    return encode_ansi(text, cp, lossy, default_char);
}

std::u16string plat_utf8_to_wide(std::string_view bytes) { return decode_utf8(bytes, nullptr); }

std::string plat_wide_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte) { return lead_byte(resolve(code_page), byte) ? TRUE : FALSE; }

BOOL IsDBCSLeadByte(BYTE byte) { return IsDBCSLeadByteEx(CP_ACP, byte); }

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_bytes, LPWSTR dest, int dest_chars) {
    UINT cp = resolve(code_page);
    if (source == nullptr || source_bytes == 0 || source_bytes < -1 || dest_chars < 0 || cp == CP_UTF16LE ||
        (dest == nullptr && dest_chars != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = source_bytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_bytes);
    int invalid = 0;
    std::u16string w = cp == CP_UTF8 ? decode_utf8(std::string_view(source, n), &invalid)
                                     : decode_ansi(std::string_view(source, n), cp, &invalid);
    if ((flags & MB_ERR_INVALID_CHARS) && invalid != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (w.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(w.size());
    if (dest_chars == 0) return needed;
    if (dest_chars < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, w.data(), w.size() * sizeof(char16_t));
    return needed;
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR source, int source_chars, LPSTR dest, int dest_bytes,
                        LPCSTR default_char, BOOL* used_default_char) {
    UINT cp = resolve(code_page);
    if (source == nullptr || source_chars == 0 || source_chars < -1 || dest_bytes < 0 || cp == CP_UTF16LE ||
        (dest == nullptr && dest_bytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n;
    if (source_chars == -1) {
        n = 0;
        while (source[n] != 0) ++n;
        ++n;
    } else {
        n = static_cast<std::size_t>(source_chars);
    }
    std::string out;
    bool lossy = false;
    if (cp == CP_UTF8) {
        out = plat_wide_to_utf8(std::u16string_view(source, n));
    } else {
        char def = (default_char && default_char[0]) ? default_char[0] : '?';
        out = encode_ansi(std::u16string_view(source, n), cp, &lossy, def);
    }
    if (used_default_char) *used_default_char = lossy ? TRUE : FALSE;
    if (out.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(out.size());
    if (dest_bytes == 0) return needed;
    if (dest_bytes < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dest, out.data(), out.size());
    return needed;
}
