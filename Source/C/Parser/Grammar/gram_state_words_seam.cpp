// The parser's shared state words belong to the lexer library, which reads
// them too; until its definitions are part of the lexer build they live here.
// Remove this file when the lexer defines them.
#include <cstdint>

std::uint32_t g_parse_options;
std::uint32_t g_parse_flags;
std::int32_t g_construction_mode;
