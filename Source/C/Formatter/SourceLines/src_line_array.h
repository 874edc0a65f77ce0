// Lines of one text as the editor keeps them and the lexer reads them.
#pragma once

#include <cstdint>

#include "wintypes.h"

// Bits of LineRecord::line_flags.
constexpr std::uint32_t LINE_FLAG_CHANGED = 0x1;  // the line changed since the last update

struct LineRecord {
    WCHAR* text = nullptr;               // the line's text, without its terminator
    std::int32_t length = 0;             // characters of text
    std::int32_t comment_column = -1;    // start of the comment part, -1 when none
    std::uint32_t lex_state = 0;         // lexical state bits of the line
    std::uint32_t line_flags = 0;        // LINE_FLAG_* bits
};

struct LineArray {
    LineRecord* lines = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t* line_starts = nullptr;
    std::uint8_t nested_comments = 0;    // 1: block comments nest in this text
};
