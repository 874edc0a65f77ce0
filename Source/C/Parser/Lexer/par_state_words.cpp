#include "par_state_words.h"

std::uint32_t g_parse_options = 0;
std::uint32_t g_parse_flags = 0;
std::int32_t g_construction_mode = 0;
