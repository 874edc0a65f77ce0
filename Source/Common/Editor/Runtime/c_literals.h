// C numeric and character literals: classify the text of a literal as the
// parser stored it, convert it to a value, and step it by a delta while
// keeping its form (the next value of an enumeration constant).
//
// Integer literals follow C: decimal, octal and hexadecimal digits with the
// suffixes u/U and l/L/ll/LL in either order; values are exact up to 64 bits.
// The 32-bit conversions give the low 32 bits of that value (as C converts it
// to a 32-bit int), so 0xFFFFFFFF gives -1 there and 4294967295 through
// numlit_value_u64 and numlit_float_value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wintypes.h"

// Literal kinds (result of numlit_classify).
enum NumlitKind : std::int32_t {
    NUMLIT_BAD_CHAR = -2,     // malformed character constant: '\x4', '\9ab'
    NUMLIT_NONE = -1,         // not a literal: x, 08, 0x, 1e, 1.2.3
    NUMLIT_DECIMAL = 0,       // 12, 12L, 12ULL, also 0 alone
    NUMLIT_HEX = 1,           // 0x1F, 0x1fUL, 0x1fLU
    NUMLIT_OCTAL = 2,         // 017, 017u, 017LU
    NUMLIT_CHAR_HEX = 3,      // '\x41'
    NUMLIT_CHAR_OCTAL = 4,    // '\101'
    NUMLIT_CHAR_LETTER = 5,   // 'a'
    NUMLIT_CHAR_DIGIT = 6,    // '7'
    NUMLIT_CHAR_ESCAPE = 7,   // '\\', '\'', '\"', '\?'
    NUMLIT_CHAR_OTHER = 8,    // ' '
    NUMLIT_FLOAT = 9,         // 1.5, 0.5, 1e5, .5f, 0x1p3
};

// Letter case of hexadecimal digits: upper (or no letter) / lower.
constexpr std::uint16_t NUMLIT_CASE_UPPER = 1;
constexpr std::uint16_t NUMLIT_CASE_LOWER = 2;

// Error id pushed on the thread's error record when memory cannot be had.
constexpr int NUMLIT_ERR_ALLOC = 0;

// The kind; for hexadecimal literals and hexadecimal escapes also the letter
// case (letter_case may be null).
std::int32_t numlit_classify(const WCHAR* text, std::uint16_t* letter_case);

// The value of an integer or character literal as a 32-bit int; 0 for
// floating literals and texts that are not literals.
std::int32_t numlit_value(const WCHAR* text);

// The exact value of an integer or character literal; 1 when the text is one
// and its value fits in 64 bits, else 0 (value_out 0).
std::uint16_t numlit_value_u64(const WCHAR* text, std::uint64_t* value_out);

// The value as a double: integers exactly (up to double precision, no
// 32-bit limit), character constants by their code, floating literals as C
// reads them; 0 for texts that are not literals.
double numlit_float_value(const WCHAR* text);

// Digit conversions. Decimal: leading white space, an optional sign, digits
// up to the first non-digit. Hexadecimal: an optional 0x/0X after a leading
// 0, trailing non-digits (a suffix) dropped. Octal: the leading 0 skipped,
// trailing non-octal characters dropped. The 32-bit forms give the low 32
// bits of the value, 2147483647 when it does not fit in 64 bits.
std::int32_t numlit_decimal_value(const WCHAR* text);
std::int32_t numlit_hex_value(const WCHAR* text);
std::int32_t numlit_octal_value(const WCHAR* text);
double numlit_decimal_double(const WCHAR* text);
double numlit_hex_double(const WCHAR* text);
double numlit_octal_double(const WCHAR* text);

// 0-9 for '0'-'9', 10-15 for 'A'-'F'/'a'-'f', the character code otherwise.
std::int32_t numlit_digit_value(WCHAR c);

// 1 when the first letter of text is upper case or there is none, 2 when
// it is lower case.
std::int16_t numlit_letter_case(const WCHAR* text);

// Adds delta to the literal in *text, a malloc'd string that is
// reallocated. Integers are rewritten in their own base and prefix (the
// suffix is not kept), character constants as character constants.
// value_out gets the new value (the low 32 bits) for integers and delta
// otherwise. Result 1 when the literal was stepped (or is floating, which is
// left as it is); 0 for texts that are not literals, for a character constant
// whose kind changed, for a value that leaves 64 bits, for a delta of
// -2147483648, and when memory cannot be had (error 0 raised, text kept).
std::uint16_t numlit_add(WCHAR** text, std::int32_t delta, std::int32_t* value_out);

// The reallocation numlit_add uses; tests install one that fails. Null
// restores the C library's realloc.
using NumlitReallocFn = void* (*)(void*, std::size_t);
void numlit_set_realloc(NumlitReallocFn fn);
