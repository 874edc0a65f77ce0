// Scans over UTF-16 text shared by the line readers.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first unit from `p` on (before `end`) that is below `bound`; `end`
// when there is none. Eight units at a time where SSE2 is at hand.
inline const char16_t* text_find_unit_below(const char16_t* p, const char16_t* end, char16_t bound) {
#if defined(__SSE2__)
    // u < bound exactly when u minus (bound - 1), saturated at 0, is 0.
    const __m128i limit = _mm_set1_epi16(static_cast<short>(bound - 1));
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, limit), zero));
        if (mask != 0) return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
        p += 8;
    }
#endif
    while (p < end && *p >= bound) ++p;
    return p;
}
