#include "cfg_text.h"

#include <climits>

#include "plat_codepage.h"

std::size_t cfg_wlen(const char16_t* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

std::string cfg_to_utf8(const char16_t* text) { return plat_wide_to_utf8(std::u16string_view(text ? text : u"")); }
std::string cfg_to_utf8(const std::u16string& text) { return plat_wide_to_utf8(text); }
std::u16string cfg_from_utf8(const std::string& text) { return plat_utf8_to_wide(text); }

std::int32_t cfg_atol(const char16_t* text) {
    if (text == nullptr) return 0;
    const char16_t* p = text;
    while (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f') ++p;
    bool neg = false;
    if (*p == u'+' || *p == u'-') {
        neg = *p == u'-';
        ++p;
    }
    long long v = 0;
    while (*p >= u'0' && *p <= u'9') {
        v = v * 10 + (*p - u'0');
        if (v > static_cast<long long>(INT32_MAX) + 1) v = static_cast<long long>(INT32_MAX) + 1;
        ++p;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return static_cast<std::int32_t>(v);
}

char16_t cfg_fold_char(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

void cfg_fold_in_place(char16_t* text) {
    if (text == nullptr) return;
    for (; *text; ++text) *text = cfg_fold_char(*text);
}

int cfg_compare_nocase(const char16_t* a, const char16_t* b) {
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    for (;; ++a, ++b) {
        char16_t x = cfg_fold_char(*a), y = cfg_fold_char(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool cfg_equal_nocase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (cfg_fold_char(a[i]) != cfg_fold_char(b[i])) return false;
    return true;
}

void cfg_to_posix_separators(std::u16string& path) {
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';
}
