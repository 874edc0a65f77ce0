#include "grp_common.h"

#include <charconv>
#include <string>

bool grp_eq(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

namespace {
char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

bool grp_eq_ascii_nocase(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && ascii_lower(*a) == ascii_lower(*b)) ++a, ++b;
    return ascii_lower(*a) == ascii_lower(*b);
}

double grp_atof(const char16_t* text) {
    if (text == nullptr) return 0.0;
    const char16_t* p = text;
    while (*p == u' ' || *p == u'\t') ++p;
    std::string a;
    for (; *p && *p < 0x80 && a.size() < 64; ++p) a += static_cast<char>(*p);
    const char* b = a.c_str();
    if (*b == '+') ++b;
    double v = 0.0;
    auto r = std::from_chars(b, a.c_str() + a.size(), v);
    if (r.ec != std::errc()) return 0.0;
    return v;
}

void grp_copy_field(char16_t* field, std::size_t max_chars, const char16_t* text) {
    std::size_t n = 0;
    if (text != nullptr)
        for (; n < max_chars && text[n]; ++n) field[n] = text[n];
    field[n] = 0;
}

std::u16string grp_field_text(const char16_t* field) { return field ? std::u16string(field) : std::u16string(); }

int grp_next_line(LineArray lines, int* index) {
    ++*index;
    if (*index >= lines.count) return 0;
    if (!cfg_split_line(lines.lines[*index].text)) return CFG_LINE_BAD;
    return cfg_classify_line();
}
