#include "c_literals.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "err_record.h"

namespace {

NumlitReallocFn g_realloc = nullptr;

bool is_dec(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool is_oct(WCHAR c) { return c >= u'0' && c <= u'7'; }
bool is_hex(WCHAR c) { return is_dec(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool is_letter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool is_space(WCHAR c) { return c == u' ' || (c >= 9 && c <= 13); }

std::int32_t text_len(const WCHAR* t) {
    std::int32_t n = 0;
    while (t[n] != 0) ++n;
    return n;
}

// The low 32 bits of a value, as C converts it to a 32-bit int.
std::int32_t low32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// A C integer suffix over [p, end): u/U and l/L/ll/LL, each at most once, in
// either order; "ll" must keep one case.
bool int_suffix_ok(const WCHAR* p, const WCHAR* end) {
    bool u = false, l = false;
    while (p < end) {
        if (*p == u'u' || *p == u'U') {
            if (u) return false;
            u = true;
            ++p;
        } else if (*p == u'l' || *p == u'L') {
            if (l) return false;
            l = true;
            p += (p + 1 < end && p[1] == p[0]) ? 2 : 1;
        } else {
            return false;
        }
    }
    return true;
}

bool float_suffix_ok(const WCHAR* p, const WCHAR* end) {
    if (p == end) return true;
    return end - p == 1 && (*p == u'f' || *p == u'F' || *p == u'l' || *p == u'L');
}

// A decimal floating literal over [0, n): digits with a point and/or an
// exponent, then an optional f/F/l/L.
bool decimal_float_ok(const WCHAR* t, std::int32_t n) {
    std::int32_t i = 0, digits = 0;
    while (i < n && is_dec(t[i])) ++i, ++digits;
    bool point = false;
    if (i < n && t[i] == u'.') {
        point = true;
        ++i;
        while (i < n && is_dec(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    bool exponent = false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        std::int32_t e = 0;
        while (i < n && is_dec(t[i])) ++i, ++e;
        if (e == 0) return false;
        exponent = true;
    }
    if (!point && !exponent) return false;
    return float_suffix_ok(t + i, t + n);
}

// A hexadecimal floating literal over [0, n) (after 0x): hex digits, an
// optional point, and a binary exponent that C requires.
bool hex_float_ok(const WCHAR* t, std::int32_t n) {
    std::int32_t i = 2, digits = 0;
    while (i < n && is_hex(t[i])) ++i, ++digits;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && is_hex(t[i])) ++i, ++digits;
    }
    if (digits == 0 || i >= n || (t[i] != u'p' && t[i] != u'P')) return false;
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    std::int32_t e = 0;
    while (i < n && is_dec(t[i])) ++i, ++e;
    if (e == 0) return false;
    return float_suffix_ok(t + i, t + n);
}

std::int32_t classify_char(const WCHAR* t, std::int32_t n, std::uint16_t* letter_case) {
    if (n == 3) {
        if (t[2] != u'\'') return NUMLIT_NONE;
        WCHAR c = t[1];
        // A bare quote, backslash or line end cannot stand alone.
        if (c == u'\'' || c == u'\\' || c == u'\n' || c == u'\r') return NUMLIT_BAD_CHAR;
        if (is_letter(c)) return NUMLIT_CHAR_LETTER;
        if (is_dec(c)) return NUMLIT_CHAR_DIGIT;
        return NUMLIT_CHAR_OTHER;
    }
    if (n == 4) {
        if (t[3] == u'\'' && t[1] == u'\\' &&
            (t[2] == u'\\' || t[2] == u'\'' || t[2] == u'"' || t[2] == u'?'))
            return NUMLIT_CHAR_ESCAPE;
        return NUMLIT_NONE;
    }
    if (n == 6 && t[1] == u'\\' && t[5] == u'\'') {
        if (t[2] == u'x' || t[2] == u'X') {
            if (!is_hex(t[3]) || !is_hex(t[4])) return NUMLIT_BAD_CHAR;
            if (letter_case != nullptr) *letter_case = static_cast<std::uint16_t>(numlit_letter_case(t + 3));
            return NUMLIT_CHAR_HEX;
        }
        for (int i = 2; i < 5; ++i)
            if (!is_oct(t[i])) return NUMLIT_BAD_CHAR;
        return NUMLIT_CHAR_OCTAL;
    }
    return NUMLIT_BAD_CHAR;
}

std::int32_t classify(const WCHAR* t, std::uint16_t* letter_case) {
    if (t == nullptr) return NUMLIT_NONE;
    std::int32_t n = text_len(t);
    if (n == 0) return NUMLIT_NONE;
    if (t[0] == u'\'') return classify_char(t, n, letter_case);

    if (t[0] == u'0' && n >= 2 && (t[1] == u'x' || t[1] == u'X')) {
        if (letter_case != nullptr) *letter_case = static_cast<std::uint16_t>(numlit_letter_case(t + 2));
        std::int32_t i = 2;
        while (i < n && is_hex(t[i])) ++i;
        if (i < n && (t[i] == u'.' || t[i] == u'p' || t[i] == u'P'))
            return hex_float_ok(t, n) ? NUMLIT_FLOAT : NUMLIT_NONE;
        if (i == 2) return NUMLIT_NONE;  // "0x" without digits
        return int_suffix_ok(t + i, t + n) ? NUMLIT_HEX : NUMLIT_NONE;
    }

    if (!is_dec(t[0]) && t[0] != u'.') return NUMLIT_NONE;
    std::int32_t i = 0;
    while (i < n && is_dec(t[i])) ++i;
    if (t[0] == u'.' || (i < n && (t[i] == u'.' || t[i] == u'e' || t[i] == u'E')))
        return decimal_float_ok(t, n) ? NUMLIT_FLOAT : NUMLIT_NONE;
    if (t[0] == u'0') {
        if (n == 1) return NUMLIT_DECIMAL;
        for (std::int32_t k = 1; k < i; ++k)
            if (!is_oct(t[k])) return NUMLIT_NONE;  // 08, 0129
        return int_suffix_ok(t + i, t + n) ? NUMLIT_OCTAL : NUMLIT_NONE;
    }
    return int_suffix_ok(t + i, t + n) ? NUMLIT_DECIMAL : NUMLIT_NONE;
}

// Accumulates digits of `base` over [p, end) into a 64-bit value; false when
// the value leaves 64 bits.
bool accumulate(const WCHAR* p, const WCHAR* end, unsigned base, std::uint64_t* out) {
    std::uint64_t v = 0;
    for (; p < end; ++p) {
        std::uint64_t d = static_cast<std::uint64_t>(numlit_digit_value(*p));
        if (v > (UINT64_MAX - d) / base) return false;
        v = v * base + d;
    }
    *out = v;
    return true;
}

double accumulate_double(const WCHAR* p, const WCHAR* end, unsigned base) {
    double v = 0;
    for (; p < end; ++p) v = v * base + numlit_digit_value(*p);
    return v;
}

// The digit span of a hexadecimal text: after a leading "0x"/"0X", trailing
// non-digits (a suffix) dropped, up to the first non-digit that remains.
bool hex_span(const WCHAR* t, const WCHAR** b, const WCHAR** e) {
    if (t == nullptr || t[0] != u'0') return false;
    const WCHAR* p = t;
    if (p[1] == u'x' || p[1] == u'X') p += 2;
    const WCHAR* q = p;
    while (is_hex(*q)) ++q;
    *b = p;
    *e = q;
    return true;
}

bool octal_span(const WCHAR* t, const WCHAR** b, const WCHAR** e) {
    if (t == nullptr || t[0] != u'0') return false;
    const WCHAR* p = t + 1;
    const WCHAR* q = p;
    while (is_oct(*q)) ++q;
    *b = p;
    *e = q;
    return true;
}

// Decimal: white space, sign, digits up to the first non-digit.
bool decimal_parse(const WCHAR* t, bool* negative, std::uint64_t* v, double* d) {
    if (t == nullptr) return false;
    while (is_space(*t)) ++t;
    *negative = false;
    if (*t == u'+' || *t == u'-') *negative = *t++ == u'-';
    const WCHAR* e = t;
    while (is_dec(*e)) ++e;
    if (d != nullptr) *d = accumulate_double(t, e, 10);
    return accumulate(t, e, 10, v);
}

// The exact value of an integer or character literal of a known kind.
bool literal_u64(const WCHAR* t, std::int32_t kind, std::uint64_t* v) {
    const WCHAR *b, *e;
    switch (kind) {
    case NUMLIT_DECIMAL: {
        bool neg;
        return decimal_parse(t, &neg, v, nullptr);
    }
    case NUMLIT_HEX:
        return hex_span(t, &b, &e) && accumulate(b, e, 16, v);
    case NUMLIT_OCTAL:
        return octal_span(t, &b, &e) && accumulate(b, e, 8, v);
    case NUMLIT_CHAR_HEX:
        return accumulate(t + 3, t + 5, 16, v);
    case NUMLIT_CHAR_OCTAL:
        return accumulate(t + 2, t + 5, 8, v);
    case NUMLIT_CHAR_LETTER:
    case NUMLIT_CHAR_DIGIT:
    case NUMLIT_CHAR_OTHER:
        *v = t[1];
        return true;
    case NUMLIT_CHAR_ESCAPE:
        *v = t[2];
        return true;
    default:
        return false;
    }
}

// A floating literal as C reads it (independent of the C library's locale).
double float_literal_value(const WCHAR* t) {
    std::string s;
    for (std::int32_t i = 0; t[i] != 0; ++i) s += static_cast<char>(t[i]);
    if (!s.empty() && (s.back() == 'f' || s.back() == 'F' || s.back() == 'l' || s.back() == 'L')) s.pop_back();
    double d = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    std::chars_format fmt = std::chars_format::general;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        first += 2;
        fmt = std::chars_format::hex;
    }
    auto r = std::from_chars(first, last, d, fmt);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: C gives infinity or zero.
        return std::strtod(s.c_str(), nullptr);
    }
    return r.ec == std::errc() ? d : 0.0;
}

std::u16string digits_of(std::uint64_t v, unsigned base, bool upper, std::size_t min_width) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do {
        out.insert(out.begin(), static_cast<char16_t>(set[v % base]));
        v /= base;
    } while (v != 0);
    while (out.size() < min_width) out.insert(out.begin(), u'0');
    return out;
}

// The value written back for a stepped hexadecimal or octal number: exact
// when not negative, else its 32-bit two's complement.
bool stepped_value(std::uint64_t v, std::int32_t delta, std::uint64_t* out) {
    __int128 r = static_cast<__int128>(v) + delta;
    if (r > static_cast<__int128>(UINT64_MAX)) return false;
    if (r < 0) {
        *out = static_cast<std::uint32_t>(static_cast<std::int32_t>(r));
        return true;
    }
    *out = static_cast<std::uint64_t>(r);
    return true;
}

bool plain_char_ok(std::int64_t c) {
    return c >= 0x20 && c <= 0xFFFF && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
}

bool escaped_char(std::int64_t c) { return c == u'\\' || c == u'\'' || c == u'"' || c == u'?'; }

// Builds the stepped text; false when the literal cannot be stepped.
bool step_text(const WCHAR* t, std::int32_t kind, std::uint16_t letter_case, std::int32_t delta, std::u16string* out,
               std::int32_t* value_out) {
    std::uint64_t v = 0, nv = 0;
    switch (kind) {
    case NUMLIT_DECIMAL: {
        if (!literal_u64(t, kind, &v)) return false;
        __int128 r = static_cast<__int128>(v) + delta;
        if (r > static_cast<__int128>(UINT64_MAX)) return false;
        *out = r < 0 ? u"-" + digits_of(static_cast<std::uint64_t>(-r), 10, true, 1)
                     : digits_of(static_cast<std::uint64_t>(r), 10, true, 1);
        *value_out = low32(static_cast<std::uint64_t>(r));
        return true;
    }
    case NUMLIT_HEX:
        if (!literal_u64(t, kind, &v) || !stepped_value(v, delta, &nv)) return false;
        *out = std::u16string(t, 2) + digits_of(nv, 16, letter_case != NUMLIT_CASE_LOWER, 1);
        *value_out = low32(nv);
        return true;
    case NUMLIT_OCTAL:
        if (!literal_u64(t, kind, &v) || !stepped_value(v, delta, &nv)) return false;
        *out = u"0" + digits_of(nv, 8, true, 1);
        *value_out = low32(nv);
        return true;
    case NUMLIT_CHAR_HEX:
        // The escape keeps its two-digit width.
        if (!literal_u64(t, kind, &v) || !stepped_value(v, delta, &nv)) return false;
        *out = std::u16string(t, 3) + digits_of(nv, 16, letter_case != NUMLIT_CASE_LOWER, 2) + u"'";
        *value_out = delta;
        return true;
    case NUMLIT_CHAR_OCTAL:
        if (!literal_u64(t, kind, &v) || !stepped_value(v, delta, &nv)) return false;
        *out = u"'\\" + digits_of(nv, 8, true, 3) + u"'";
        *value_out = delta;
        return true;
    case NUMLIT_CHAR_ESCAPE:
    case NUMLIT_CHAR_LETTER:
    case NUMLIT_CHAR_DIGIT:
    case NUMLIT_CHAR_OTHER: {
        std::int64_t c = static_cast<std::int64_t>(kind == NUMLIT_CHAR_ESCAPE ? t[2] : t[1]) + delta;
        *value_out = delta;
        if (escaped_char(c)) {
            *out = u"'\\";
            *out += static_cast<char16_t>(c);
            *out += u'\'';
            return true;
        }
        if (!plain_char_ok(c)) return false;
        *out = u"'";
        *out += static_cast<char16_t>(c);
        *out += u'\'';
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

void numlit_set_realloc(NumlitReallocFn fn) { g_realloc = fn; }

std::int32_t numlit_digit_value(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return c;
}

std::int16_t numlit_letter_case(const WCHAR* text) {
    if (text == nullptr) return NUMLIT_CASE_UPPER;
    for (; *text != 0; ++text) {
        if (*text >= u'A' && *text <= u'Z') return NUMLIT_CASE_UPPER;
        if (*text >= u'a' && *text <= u'z') return NUMLIT_CASE_LOWER;
    }
    return NUMLIT_CASE_UPPER;
}

std::int32_t numlit_classify(const WCHAR* text, std::uint16_t* letter_case) {
    try {
        return classify(text, letter_case);
    } catch (...) {
        return NUMLIT_NONE;
    }
}

std::int32_t numlit_decimal_value(const WCHAR* text) {
    try {
        bool neg = false;
        std::uint64_t v = 0;
        if (text == nullptr) return 0;
        if (!decimal_parse(text, &neg, &v, nullptr)) return INT32_MAX;
        return low32(neg ? 0 - v : v);
    } catch (...) {
        return 0;
    }
}

std::int32_t numlit_hex_value(const WCHAR* text) {
    try {
        const WCHAR *b, *e;
        std::uint64_t v = 0;
        if (!hex_span(text, &b, &e)) return 0;
        return accumulate(b, e, 16, &v) ? low32(v) : INT32_MAX;
    } catch (...) {
        return 0;
    }
}

std::int32_t numlit_octal_value(const WCHAR* text) {
    try {
        const WCHAR *b, *e;
        std::uint64_t v = 0;
        if (!octal_span(text, &b, &e)) return 0;
        return accumulate(b, e, 8, &v) ? low32(v) : INT32_MAX;
    } catch (...) {
        return 0;
    }
}

double numlit_decimal_double(const WCHAR* text) {
    try {
        bool neg = false;
        std::uint64_t v = 0;
        double d = 0;
        if (text == nullptr) return 0;
        decimal_parse(text, &neg, &v, &d);
        return neg ? -d : d;
    } catch (...) {
        return 0;
    }
}

double numlit_hex_double(const WCHAR* text) {
    try {
        const WCHAR *b, *e;
        return hex_span(text, &b, &e) ? accumulate_double(b, e, 16) : 0.0;
    } catch (...) {
        return 0;
    }
}

double numlit_octal_double(const WCHAR* text) {
    try {
        const WCHAR *b, *e;
        return octal_span(text, &b, &e) ? accumulate_double(b, e, 8) : 0.0;
    } catch (...) {
        return 0;
    }
}

std::int32_t numlit_value(const WCHAR* text) {
    try {
        std::int32_t kind = classify(text, nullptr);
        std::uint64_t v = 0;
        switch (kind) {
        case NUMLIT_DECIMAL:
            return numlit_decimal_value(text);
        case NUMLIT_HEX:
            return numlit_hex_value(text);
        case NUMLIT_OCTAL:
            return numlit_octal_value(text);
        case NUMLIT_FLOAT:
        case NUMLIT_NONE:
        case NUMLIT_BAD_CHAR:
            return 0;
        default:
            return literal_u64(text, kind, &v) ? low32(v) : 0;
        }
    } catch (...) {
        return 0;
    }
}

std::uint16_t numlit_value_u64(const WCHAR* text, std::uint64_t* value_out) {
    std::uint64_t v = 0;
    bool ok = false;
    try {
        std::int32_t kind = classify(text, nullptr);
        ok = kind != NUMLIT_FLOAT && literal_u64(text, kind, &v);
    } catch (...) {
        ok = false;
    }
    if (value_out != nullptr) *value_out = ok ? v : 0;
    return ok ? 1 : 0;
}

double numlit_float_value(const WCHAR* text) {
    try {
        std::int32_t kind = classify(text, nullptr);
        std::uint64_t v = 0;
        switch (kind) {
        case NUMLIT_DECIMAL:
            return numlit_decimal_double(text);
        case NUMLIT_HEX:
            return numlit_hex_double(text);
        case NUMLIT_OCTAL:
            return numlit_octal_double(text);
        case NUMLIT_FLOAT:
            return float_literal_value(text);
        case NUMLIT_NONE:
        case NUMLIT_BAD_CHAR:
            return 0;
        default:
            return literal_u64(text, kind, &v) ? static_cast<double>(v) : 0.0;
        }
    } catch (...) {
        return 0;
    }
}

std::uint16_t numlit_add(WCHAR** text, std::int32_t delta, std::int32_t* value_out) {
    std::int32_t dummy = 0;
    if (value_out == nullptr) value_out = &dummy;
    if (delta == INT32_MIN || text == nullptr || *text == nullptr) return 0;
    try {
        std::uint16_t letter_case = NUMLIT_CASE_UPPER;
        std::int32_t kind = classify(*text, &letter_case);
        if (kind == NUMLIT_FLOAT) {
            *value_out = delta;
            return 1;
        }
        std::u16string stepped;
        std::int32_t value = delta;
        if (kind < 0 || !step_text(*text, kind, letter_case, delta, &stepped, &value)) {
            *value_out = delta;
            return 0;
        }
        // A character constant is rewritten only into another well-formed one.
        std::int32_t new_kind = kind >= NUMLIT_CHAR_HEX ? classify(stepped.c_str(), nullptr) : kind;
        if (new_kind < 0) {
            *value_out = delta;
            return 0;
        }
        void* (*re)(void*, std::size_t) = g_realloc != nullptr ? g_realloc : std::realloc;
        auto* p = static_cast<WCHAR*>(re(*text, (stepped.size() + 1) * sizeof(WCHAR)));
        if (p == nullptr) {
            err_fail(NUMLIT_ERR_ALLOC);
            *value_out = delta;
            return 0;
        }
        std::memcpy(p, stepped.c_str(), (stepped.size() + 1) * sizeof(WCHAR));
        *text = p;
        *value_out = value;
        return new_kind == kind ? 1 : 0;
    } catch (...) {
        err_fail(NUMLIT_ERR_ALLOC);
        *value_out = delta;
        return 0;
    }
}
