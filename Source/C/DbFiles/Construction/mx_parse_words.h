// The parser's option word as the macro expansion and the directive analysis
// use it, declared without the parser's header so that these files can also
// include the database tables' header.
#pragma once

#include <cstdint>

extern std::uint32_t g_parse_options;

// Header-name context of the lexer (bits 24-25).
constexpr std::uint32_t MX_PO_HEADER_CONTEXT_MASK = 0x3000000;
constexpr int MX_PO_HEADER_CONTEXT_SHIFT = 24;
