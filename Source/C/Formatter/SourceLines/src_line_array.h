// Lines of one text as the editor keeps them and the lexer reads them: the
// records are the documents' own (LineRecord, LineArray).
#pragma once

#include <cstdint>

#include "doc_line_array.h"

// Bits of LineRecord::flags (the second flag word).
constexpr std::uint32_t LINE_FLAG_CHANGED = 0x1;  // the line changed since the last update
