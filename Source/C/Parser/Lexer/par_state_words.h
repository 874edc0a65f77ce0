// The parser's shared state words, read and written by the lexer, the parse
// driver, the grammar, the database construction and the formatter.
#pragma once

#include <cstdint>

extern std::uint32_t g_parse_options;
extern std::uint32_t g_parse_flags;
extern std::int32_t g_construction_mode;

// Bits of g_parse_options used by the lexer and the token reader.
constexpr std::uint32_t PO_HIDDEN_TOKENS = 0x4;           // tokens lexed now are hidden
constexpr std::uint32_t PO_LINE_STATUS_MASK = 0xC;        // line-source status bits
constexpr std::uint32_t PO_PENDING_EXPANSION = 0x40;      // a macro expansion waits
constexpr std::uint32_t PO_PUSHED_HEADER_LINE = 0x2000;   // reading the pushed line
constexpr std::uint32_t PO_HEADER_STOP_CHAR = 0x20000;    // bit 17
constexpr int PO_HEADER_CONTEXT_SHIFT = 24;               // bits 24-25
constexpr std::uint32_t PO_HEADER_CONTEXT_MASK = 0x3000000;

// Bits of g_parse_flags.
constexpr std::uint32_t PF_POOL_LIMIT = 0x8000;           // node or text pool exhausted
constexpr std::uint32_t PF_COMMENT_AFTER_BACKSLASHES = 0x800000;

// Bits of g_construction_mode.
constexpr std::int32_t CM_ASSIST_PARSE = 0x1;
constexpr std::int32_t CM_CARET_REACHED = 0x2;
constexpr std::int32_t CM_KEEP_TOKENS = 0x80000;          // bit 19
