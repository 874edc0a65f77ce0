// Type sizes and packing used to lay out structures and objects. Kept by the
// project file (group "bts_object_size") and used by the structure layout.
#pragma once

#include <cstdint>

struct LayoutSizes {
    std::int32_t word;
    std::int32_t char_size;
    std::int32_t short_size;
    std::int32_t int_size;
    std::int32_t long_size;
    std::int32_t float_size;
    std::int32_t double_size;
    std::int32_t long_double_size;
    std::int32_t packing;
    std::uint16_t word16;
    std::uint16_t ignore_pack_pragmas;
    std::int32_t frame_factor;
};

constexpr LayoutSizes k_layout_size_defaults = {4, 1, 2, 4, 4, 4, 8, 8, 4, 0, 1, 1};

extern LayoutSizes g_layout_sizes;
