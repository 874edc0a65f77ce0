#include "cfg_platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "cfg_text.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_folder_lock;
std::u16string g_settings_override, g_misc_override;

std::u16string env_folder(const char* var, const char* fallback_below_home, const char* leaf) {
    std::string base;
    const char* v = std::getenv(var);
    if (v != nullptr && *v == '/') {
        base = v;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "/tmp") + "/" + fallback_below_home;
    }
    if (!base.empty() && base.back() != '/') base += '/';
    base += leaf;
    return cfg_from_utf8(base);
}

// Windows-1252 0x80..0x9F.
const char16_t k_cp1252_high[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

void cfg_set_folders_for_test(const std::u16string& settings, const std::u16string& misc) {
    std::lock_guard<std::mutex> g(g_folder_lock);
    g_settings_override = settings;
    g_misc_override = misc;
}

std::u16string cfg_settings_folder() {
    {
        std::lock_guard<std::mutex> g(g_folder_lock);
        if (!g_settings_override.empty()) return g_settings_override;
    }
    return env_folder("XDG_CONFIG_HOME", ".config", "vantrelc/");
}

std::u16string cfg_misc_folder() {
    {
        std::lock_guard<std::mutex> g(g_folder_lock);
        if (!g_misc_override.empty()) return g_misc_override;
    }
    return env_folder("XDG_DATA_HOME", ".local/share", "vantrelc/misc/");
}

int cfg_read_file_bytes(const char16_t* path, std::vector<std::uint8_t>& out) {
    out.clear();
    if (path == nullptr || *path == 0) return 0;
    std::FILE* f = std::fopen(cfg_to_utf8(path).c_str(), "rb");
    if (f == nullptr) return 0;
    std::uint8_t buf[65536];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.insert(out.end(), buf, buf + n);
        if (n < sizeof buf) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok ? 1 : 0;
}

int cfg_save_file_atomic(const char16_t* path, const void* data, std::size_t size) {
    if (path == nullptr || *path == 0) return 0;
    std::string target = cfg_to_utf8(path);
    fs::path tp(target);
    std::error_code ec;
    if (tp.has_parent_path()) fs::create_directories(tp.parent_path(), ec);
    std::string tmp = target + ".tmp~";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return 0;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        fs::rename(tmp, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(tmp, ec);
    return ok ? 1 : 0;
}

int cfg_append_file(const char16_t* path, const void* data, std::size_t size) {
    if (path == nullptr || *path == 0) return 0;
    std::FILE* f = std::fopen(cfg_to_utf8(path).c_str(), "ab");
    if (f == nullptr) return 0;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

int cfg_remove_file(const char16_t* path) {
    std::error_code ec;
    fs::remove(cfg_to_utf8(path), ec);
    return fs::exists(cfg_to_utf8(path), ec) ? 0 : 1;
}

int cfg_file_exists(const char16_t* path) {
    if (path == nullptr || *path == 0) return 0;
    std::error_code ec;
    return fs::is_regular_file(cfg_to_utf8(path), ec) ? 1 : 0;
}

int cfg_file_mtime_local(const char16_t* path, std::tm* out) {
    if (path == nullptr || *path == 0) return 0;
    std::error_code ec;
    auto ft = fs::last_write_time(cfg_to_utf8(path), ec);
    if (ec) return 0;
    auto st = std::chrono::file_clock::to_sys(ft);
    std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(st));
    return localtime_r(&t, out) != nullptr ? 1 : 0;
}

std::u16string cfg_ansi_to_wide(const std::string& bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c < 0xA0)
            out += k_cp1252_high[c - 0x80];
        else
            out += static_cast<char16_t>(c);
    }
    return out;
}

std::string cfg_wide_to_ansi(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char r = '?';
        for (int i = 0; i < 32; ++i)
            if (k_cp1252_high[i] == c && c != 0xFFFD) r = static_cast<char>(0x80 + i);
        out += r;
    }
    return out;
}
