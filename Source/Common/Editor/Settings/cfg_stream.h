// Output and input streams of the settings files and the small binary state
// files. An output stream collects the file in memory and is committed by a
// temporary file and a rename, so a failed save never leaves a truncated or
// half-written file behind. An input stream reads a file held whole in
// memory and never reads past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum CfgStreamMode : int {
    CFG_STREAM_BINARY = 0,     // bytes as written; wide text as UTF-16LE
    CFG_STREAM_ANSI_TEXT = 1,  // wide text converted to the ANSI code page, LF written as CR LF
};

struct CfgStream {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    int mode = CFG_STREAM_BINARY;
    bool error = false;
    // Tests: writes fail once the stream would grow beyond this size (-1: never).
    long long fail_beyond = -1;
};

// Writes `size` bytes at the position; 1, or 0 (and the error mark) on failure.
int cfg_stream_write(CfgStream* s, const void* data, std::size_t size);
int cfg_stream_write_u16(CfgStream* s, std::uint16_t v);
int cfg_stream_write_i16(CfgStream* s, std::int16_t v);
int cfg_stream_write_i32(CfgStream* s, std::int32_t v);
int cfg_stream_write_u32(CfgStream* s, std::uint32_t v);
// Wide text in the stream's mode (UTF-16LE units, or ANSI with CR LF).
int cfg_stream_write_wide(CfgStream* s, const char16_t* text, std::size_t length);
int cfg_stream_write_wide(CfgStream* s, const std::u16string& text);
// Byte-order mark FF FE.
int cfg_stream_write_bom(CfgStream* s);
long long cfg_stream_tell(const CfgStream* s);
int cfg_stream_seek(CfgStream* s, long long pos);
int cfg_stream_seek_end(CfgStream* s);
// Saves the stream's bytes to `path` through a temporary file and a rename.
// Nothing is written when the stream had an error. 1 or 0.
int cfg_stream_commit(const CfgStream* s, const char16_t* path);

struct CfgInStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::vector<std::uint8_t> storage;  // owned bytes when opened from a file
};

// Reads the whole file into the stream; 1, or 0 when it cannot be read.
int cfg_in_open(CfgInStream* in, const char16_t* path);
void cfg_in_from_bytes(CfgInStream* in, const std::uint8_t* data, std::size_t size);
// Reads exactly `size` bytes, or nothing: 1 or 0.
int cfg_in_read(CfgInStream* in, void* out, std::size_t size);
int cfg_in_read_u16(CfgInStream* in, std::uint16_t* v);
int cfg_in_read_i16(CfgInStream* in, std::int16_t* v);
int cfg_in_read_i32(CfgInStream* in, std::int32_t* v);
int cfg_in_read_u32(CfgInStream* in, std::uint32_t* v);
std::size_t cfg_in_remaining(const CfgInStream* in);
// A stream over the next `size` bytes of `in` (which is moved past them);
// 0 when fewer bytes remain.
int cfg_in_sub(CfgInStream* in, std::size_t size, CfgInStream* out);

// Little-endian helpers over byte buffers.
inline void cfg_put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void cfg_put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t cfg_get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t cfg_get_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
