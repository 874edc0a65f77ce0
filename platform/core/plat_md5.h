// MD5 digests of byte runs and files (content hashes of source files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t PLAT_MD5_SIZE = 16;

// Digest of `size` bytes; true on success.
bool plat_md5(const void* data, std::size_t size, std::uint8_t out[PLAT_MD5_SIZE]);
// Digest of a file's bytes, read in pieces; false when the file cannot be
// opened or read.
bool plat_md5_file(const std::u16string& path, std::uint8_t out[PLAT_MD5_SIZE]);
