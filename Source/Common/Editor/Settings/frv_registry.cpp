#include "frv_registry.h"

#include <string>
#include <string_view>

#include "cfg_text.h"
#include "dbhdr.h"
#include "plat_msgbox.h"
#include "prj_groups.h"
#include "settings_options.h"

std::uint16_t g_registry_enabled = 1;

namespace {

constexpr DWORD k_text_chars = 260;

// A string value of at most `max_chars` characters; false when absent.
bool read_text(HKEY key, const char16_t* name, std::u16string* out, DWORD max_chars = k_text_chars) {
    std::u16string buf(max_chars + 1, u'\0');
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(buf.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    buf.resize(bytes / sizeof(char16_t));
    std::size_t nul = buf.find(u'\0');
    if (nul != std::u16string::npos) buf.resize(nul);
    *out = buf;
    return true;
}

bool read_dword(HKEY key, const char16_t* name, DWORD* out) {
    DWORD type = 0, value = 0, bytes = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    *out = value;
    return true;
}

void write_text(HKEY key, const char16_t* name, std::u16string_view text) {
    std::u16string t(text);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.c_str()),
                   static_cast<DWORD>((t.size() + 1) * sizeof(char16_t)));
}

void write_dword(HKEY key, const char16_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::u16string path_value_name(std::int32_t number) { return u"Path #" + cfg_from_utf8(std::to_string(number)); }

HKEY open_key() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, k_frv_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void trim_in_place(char16_t* path) {
    std::size_t n = cfg_wlen(path);
    std::size_t start = 0;
    while (start < n && path[start] == u' ') ++start;
    while (n > start && path[n - 1] == u' ') --n;
    for (std::size_t i = start; i < n; ++i) path[i - start] = path[i];
    path[n - start] = 0;
}

}  // namespace

std::uint16_t reg_find_data_path(HKEY key, const char16_t* path, std::int32_t* slot, std::int32_t* new_count) {
    DWORD stored = 0;
    std::int32_t count = read_dword(key, u"Path List Size", &stored) ? static_cast<std::int32_t>(stored) : 0;
    if (count < 0) count = FRV_PATH_LIST_MAX;  // a damaged size counts as full
    if (count >= FRV_PATH_LIST_MAX) {
        MessageBoxW(nullptr, u"Too many paths in registry,please run Purge Old data file utility", u"Registry Error",
                    MB_OK);
        return 1;
    }
    std::u16string_view want(path == nullptr ? u"" : path);
    std::int32_t free_index = -1;
    std::int32_t found = 0;
    for (std::int32_t i = 0; found < count && i < FRV_PATH_LIST_MAX; ++i) {
        std::u16string value;
        if (read_text(key, path_value_name(i + 1).c_str(), &value)) {
            ++found;
            // Paths compare as the file system does: letter case matters.
            if (value == want) return 1;
        } else if (free_index < 0) {
            free_index = i;
        }
    }
    if (slot != nullptr) *slot = free_index >= 0 ? free_index : count;
    if (new_count != nullptr) *new_count = count + 1;
    return 0;
}

std::uint16_t reg_record_data_path(char16_t* path, HKEY key) {
    if (g_registry_enabled == 0 || path == nullptr) return 0;
    HKEY own = nullptr;
    if (key == nullptr) {
        own = open_key();
        if (own == nullptr) return 0;
        key = own;
    }
    trim_in_place(path);
    std::int32_t slot = 0, new_count = 0;
    if (*path != 0 && !reg_find_data_path(key, path, &slot, &new_count)) {
        write_dword(key, u"Path List Size", static_cast<DWORD>(new_count));
        write_text(key, path_value_name(slot + 1).c_str(), path);
    }
    if (own != nullptr) RegCloseKey(own);
    return 1;
}

std::uint16_t reg_record_data_folder_name(HKEY key, const char16_t* name) {
    if (name == nullptr || *name == 0) return 0;
    std::u16string_view n(name);
    std::u16string old;
    std::u16string value;
    if (read_text(key, u"DFPDirName", &old, 259)) {
        std::size_t start = 0;
        while (start <= old.size()) {
            std::size_t end = old.find(u';', start);
            if (end == std::u16string::npos) end = old.size();
            // Folder names compare as the file system does: letter case matters.
            if (std::u16string_view(old).substr(start, end - start) == n) return 1;
            start = end + 1;
        }
        value = old;
    }
    value += n;
    value += u';';
    if (value.size() > 259) return 1;  // not extended past its limit
    write_text(key, u"DFPDirName", value);
    return 1;
}

int reg_record_first_run() {
    HKEY key = open_key();
    if (key == nullptr) {
        g_registry_enabled = 0;
        return 0;
    }
    std::u16string version = cfg_from_utf8(k_dbhdr_data_version);
    std::u16string stored_version;
    DWORD executed = 0;
    bool first = !read_dword(key, u"Executed", &executed) || executed == 0 ||
                 !read_text(key, u"Version", &stored_version) || stored_version != version;
    if (first) {
        write_text(key, u"Version", version);
        write_text(key, u"File Identification", cfg_from_utf8(k_dbhdr_signature));
        reg_record_data_folder_name(key, g_opt_data_folder.c_str());
        std::u16string data_path = g_opt_misc_dp;
        reg_record_data_path(data_path.data(), key);
        write_dword(key, u"Executed", 1);
    }
    RegCloseKey(key);
    return 1;
}
