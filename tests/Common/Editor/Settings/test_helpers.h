#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cfg_text.h"
#include "err_record.h"

namespace h8test {

inline std::u16string U(const std::string& s) { return cfg_from_utf8(s); }
inline std::string A(const std::u16string& s) { return cfg_to_utf8(s); }

// A scratch folder of its own for one test.
inline std::string scratch(const std::string& name) {
    std::string d = std::string(VC_TEST_TMP) + "/" + name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// UTF-16LE with a byte-order mark.
inline std::vector<std::uint8_t> utf16le(const std::u16string& text, bool bom = true) {
    std::vector<std::uint8_t> b;
    if (bom) b = {0xFF, 0xFE};
    for (char16_t c : text) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

struct ErrScope {
    ErrScope() { err_thread_attach(nullptr); }
    ~ErrScope() { err_thread_detach(); }
};

}  // namespace h8test
