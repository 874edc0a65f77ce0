// Run-length encoding of 8-bit bitmaps (bitmap compression code 1): encoded
// runs {count, index}, absolute runs {0, n >= 3, n indices, padded to an even
// length}, end of line {0, 0}, end of bitmap {0, 1} and delta {0, 2, dx, dy}.
// Rows are taken and given in the bitmap's own order (bottom row first).
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that rle8_encode may need at most for an image of this size, or 0
// when the size is not a valid image size.
std::size_t rle8_max_size(int width, int height);

// Encodes width x height indices (row after row) into `out`. Returns the
// encoded length, or 0 when `cap` is too small or the size is invalid. Every
// row ends with an end of line; the image ends with an end of bitmap.
std::size_t rle8_encode(const std::uint8_t* indices, int width, int height, std::uint8_t* out, std::size_t cap);

// Decodes `size` bytes into width x height indices (pixels not reached stay
// 0). False on malformed data: a run past the end of a row or of the image,
// a truncated code, or data that ends without an end of bitmap.
bool rle8_decode(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* out);
