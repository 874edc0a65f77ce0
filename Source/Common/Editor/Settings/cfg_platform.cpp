#include "cfg_platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "cfg_text.h"
#include "plat_codepage.h"
#include "plat_paths.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_folder_lock;
std::u16string g_settings_override, g_misc_override;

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
    return plat_settings_folder() + u"/";
}

std::u16string cfg_misc_folder() {
    {
        std::lock_guard<std::mutex> g(g_folder_lock);
        if (!g_misc_override.empty()) return g_misc_override;
    }
    return plat_misc_folder() + u"/";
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
    std::u16string p = path;
    plat_ensure_folder(plat_path_folder(p));
    return plat_save_file_atomic(p, data, size) ? 1 : 0;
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

std::u16string cfg_ansi_to_wide(const std::string& bytes) { return plat_ansi_to_wide(bytes); }

std::string cfg_wide_to_ansi(const std::u16string& text) { return plat_wide_to_ansi(text); }
