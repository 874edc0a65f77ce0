// The registry store: keys and values kept in "registry.ini" in the
// settings folder.
//
// File format (UTF-8 text, one entry per line):
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\Zib Hulm\Vantrel\C]
//   "Version"=sz:"1.0"
//   "Path List Size"=dword:00000002
//   "Blob"=hex(3):01,02,ff
//   @=sz:"the key's default value"
// Strings are quoted with the escapes \\ \" \n \r \t \0 and \uXXXX. A line
// of any other form, bad escapes or numbers, or text that is not UTF-8 make
// the whole file damaged: it then reads as empty and is kept aside as
// "registry.ini.bad" before the next write.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plat_codepage.h"
#include "plat_paths.h"
#include "plat_registry.h"

namespace {

struct RegValue {
    std::u16string name;
    DWORD type;
    std::vector<BYTE> data;  // as RegQueryValueExW returns it
};

struct RegSection {
    std::u16string path;  // "HKEY_LOCAL_MACHINE\Software\..."
    std::vector<RegValue> values;
};

struct RegStore {
    std::vector<RegSection> sections;
};

struct RegKeyObj {
    std::u16string path;
    REGSAM access;
};

struct RegState {
    std::mutex lock;
    std::u16string path_override;
    std::set<RegKeyObj*> keys;
    bool last_damaged = false;
};

RegState& state() {
    static RegState* s = new RegState;
    return *s;
}

const char16_t* root_name(HKEY key) {
    switch (reinterpret_cast<ULONG_PTR>(key)) {
    case 0x80000000u: return u"HKEY_CLASSES_ROOT";
    case 0x80000001u: return u"HKEY_CURRENT_USER";
    case 0x80000002u: return u"HKEY_LOCAL_MACHINE";
    case 0x80000003u: return u"HKEY_USERS";
    default: return nullptr;
    }
}

bool is_root_path(std::u16string_view p) {
    return p == u"HKEY_CLASSES_ROOT" || p == u"HKEY_CURRENT_USER" || p == u"HKEY_LOCAL_MACHINE" || p == u"HKEY_USERS";
}

char16_t fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// "a\\b\" → "a\b"; empty parts dropped.
std::u16string clean_sub_key(LPCWSTR sub) {
    std::u16string out;
    if (sub == nullptr) return out;
    std::u16string part;
    for (const char16_t* p = sub;; ++p) {
        if (*p == u'\\' || *p == 0) {
            if (!part.empty()) {
                if (!out.empty()) out += u'\\';
                out += part;
                part.clear();
            }
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return out;
}

// The key handle's path, or false for a handle that is not open.
bool key_path(HKEY key, std::u16string& path, REGSAM& access) {
    if (const char16_t* r = root_name(key)) {
        path = r;
        access = KEY_ALL_ACCESS;
        return true;
    }
    RegState& s = state();
    auto* obj = reinterpret_cast<RegKeyObj*>(key);
    if (s.keys.count(obj) == 0) return false;
    path = obj->path;
    access = obj->access;
    return true;
}

std::u16string store_path_locked() {
    RegState& s = state();
    if (!s.path_override.empty()) return s.path_override;
    return plat_path_join(plat_settings_folder(), u"registry.ini");
}

// ------------------------------------------------------------ text form

bool valid_utf8(const std::string& s) {
    std::u16string w = plat_utf8_to_wide(s);
    return plat_wide_to_utf8(w) == s;
}

std::string quote(std::u16string_view text) {
    std::u16string out = u"\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
        if (pair) {
            out += c;
            out += text[++i];
        } else if (c == u'\\') {
            out += u"\\\\";
        } else if (c == u'"') {
            out += u"\\\"";
        } else if (c == u'\n') {
            out += u"\\n";
        } else if (c == u'\r') {
            out += u"\\r";
        } else if (c == u'\t') {
            out += u"\\t";
        } else if (c == 0) {
            out += u"\\0";
        } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) {
            static const char16_t hex[] = u"0123456789abcdef";
            out += u"\\u";
            for (int sh = 12; sh >= 0; sh -= 4) out += hex[(c >> sh) & 0xF];
        } else {
            out += c;
        }
    }
    out += u'"';
    return plat_wide_to_utf8(out);
}

int hex_digit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads a quoted string at line[pos]; pos ends after the closing quote.
bool unquote(const std::u16string& line, std::size_t& pos, std::u16string& out) {
    if (pos >= line.size() || line[pos] != u'"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char16_t c = line[pos++];
        if (c == u'"') return true;
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char16_t e = line[pos++];
        switch (e) {
        case u'\\': out += u'\\'; break;
        case u'"': out += u'"'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'0': out += char16_t(0); break;
        case u'u': {
            if (pos + 4 > line.size()) return false;
            unsigned v = 0;
            for (int k = 0; k < 4; ++k) {
                int d = hex_digit(line[pos + k]);
                if (d < 0) return false;
                v = v * 16 + static_cast<unsigned>(d);
            }
            pos += 4;
            out += static_cast<char16_t>(v);
            break;
        }
        default: return false;
        }
    }
    return false;
}

std::vector<BYTE> sz_bytes(const std::u16string& text) {
    std::vector<BYTE> b((text.size() + 1) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        b[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        b[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return b;
}

std::u16string sz_text(const std::vector<BYTE>& b) {
    std::u16string t;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) t += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    if (!t.empty() && t.back() == 0) t.pop_back();
    return t;
}

bool parse_value(const std::u16string& line, RegValue& v) {
    std::size_t pos = 0;
    if (line[0] == u'@') {
        v.name.clear();
        pos = 1;
    } else if (!unquote(line, pos, v.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != u'=') return false;
    ++pos;
    std::u16string rest = line.substr(pos);
    if (rest.rfind(u"sz:", 0) == 0) {
        std::size_t p = 3;
        std::u16string text;
        if (!unquote(rest, p, text) || p != rest.size()) return false;
        v.type = REG_SZ;
        v.data = sz_bytes(text);
        return true;
    }
    if (rest.rfind(u"dword:", 0) == 0) {
        if (rest.size() != 14) return false;
        DWORD d = 0;
        for (std::size_t k = 6; k < 14; ++k) {
            int h = hex_digit(rest[k]);
            if (h < 0) return false;
            d = d * 16 + static_cast<DWORD>(h);
        }
        v.type = REG_DWORD;
        v.data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16), static_cast<BYTE>(d >> 24)};
        return true;
    }
    if (rest.rfind(u"hex(", 0) == 0) {
        std::size_t close = rest.find(u"):");
        if (close == std::u16string::npos || close == 4 || close > 14) return false;
        unsigned long long type = 0;
        for (std::size_t k = 4; k < close; ++k) {
            if (rest[k] < u'0' || rest[k] > u'9') return false;
            type = type * 10 + (rest[k] - u'0');
        }
        if (type > 0xFFFFFFFFull) return false;
        v.type = static_cast<DWORD>(type);
        v.data.clear();
        std::size_t k = close + 2;
        while (k < rest.size()) {
            if (k + 2 > rest.size()) return false;
            int hi = hex_digit(rest[k]), lo = hex_digit(rest[k + 1]);
            if (hi < 0 || lo < 0) return false;
            v.data.push_back(static_cast<BYTE>(hi * 16 + lo));
            k += 2;
            if (k < rest.size()) {
                if (rest[k] != u',' || k + 1 == rest.size()) return false;
                ++k;
            }
        }
        return true;
    }
    return false;
}

// The store in the file; `damaged` when the file exists but is not a valid store.
RegStore load_store(const std::u16string& path, bool& damaged) {
    RegStore store;
    damaged = false;
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb");
    if (f == nullptr) return store;
    std::string bytes;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error || !valid_utf8(bytes) || bytes.find('\0') != std::string::npos) {
        damaged = true;
        return RegStore{};
    }
    std::u16string text = plat_utf8_to_wide(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            if (line.size() < 3 || line.back() != u']') {
                damaged = true;
                break;
            }
            std::u16string p = line.substr(1, line.size() - 2);
            std::size_t bs = p.find(u'\\');
            std::u16string root = bs == std::u16string::npos ? p : p.substr(0, bs);
            if (!is_root_path(root) || (bs != std::u16string::npos && clean_sub_key(p.c_str() + bs + 1) != p.substr(bs + 1))) {
                damaged = true;
                break;
            }
            store.sections.push_back(RegSection{p, {}});
            continue;
        }
        RegValue v;
        if (store.sections.empty() || !parse_value(line, v)) {
            damaged = true;
            break;
        }
        store.sections.back().values.push_back(std::move(v));
    }
    if (damaged) return RegStore{};
    return store;
}

std::string render_store(const RegStore& store) {
    std::string out = "; VantrelC registry store\n";
    for (const RegSection& s : store.sections) {
        out += "\n[" + plat_wide_to_utf8(s.path) + "]\n";
        for (const RegValue& v : s.values) {
            out += v.name.empty() ? std::string("@") : quote(v.name);
            out += '=';
            if (v.type == REG_SZ) {
                out += "sz:" + quote(sz_text(v.data));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                DWORD d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<DWORD>(v.data[3]) << 24);
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08x", d);
                out += std::string("dword:") + hex;
            } else {
                out += "hex(" + std::to_string(v.type) + "):";
                for (std::size_t i = 0; i < v.data.size(); ++i) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, i ? ",%02x" : "%02x", v.data[i]);
                    out += hex;
                }
            }
            out += '\n';
        }
    }
    return out;
}

RegSection* find_section(RegStore& store, std::u16string_view path) {
    for (RegSection& s : store.sections) {
        if (same_name(s.path, path)) return &s;
    }
    return nullptr;
}

bool key_exists(const RegStore& store, std::u16string_view path) {
    if (is_root_path(path)) return true;
    for (const RegSection& s : store.sections) {
        if (same_name(s.path, path)) return true;
        if (s.path.size() > path.size() && s.path[path.size()] == u'\\' &&
            same_name(std::u16string_view(s.path).substr(0, path.size()), path)) {
            return true;
        }
    }
    return false;
}

bool has_sub_keys(const RegStore& store, std::u16string_view path) {
    for (const RegSection& s : store.sections) {
        if (s.path.size() > path.size() && s.path[path.size()] == u'\\' &&
            same_name(std::u16string_view(s.path).substr(0, path.size()), path)) {
            return true;
        }
    }
    return false;
}

// Read-modify-write of the store under the in-process lock (held by the
// caller) and a lock file that other processes of the program also take.
template <typename Change>
LSTATUS modify_store(Change change) {
    RegState& s = state();
    std::u16string path = store_path_locked();
    plat_ensure_folder(plat_path_folder(path));
    std::string lock_path = plat_path_to_native(path) + ".lock";
    int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd >= 0) flock(lock_fd, LOCK_EX);
    bool damaged = false;
    RegStore store = load_store(path, damaged);
    s.last_damaged = damaged;
    LSTATUS rc = change(store);
    bool changed = rc == ERROR_SUCCESS;
    if (changed && damaged) {
        // Keep the damaged file for the user instead of overwriting it.
        std::string native = plat_path_to_native(path);
        std::rename(native.c_str(), (native + ".bad").c_str());
    }
    if (changed) {
        std::string text = render_store(store);
        if (!plat_save_file_atomic(path, text.data(), text.size())) rc = ERROR_WRITE_FAULT;
    }
    if (lock_fd >= 0) {
        flock(lock_fd, LOCK_UN);
        close(lock_fd);
    }
    return rc;
}

RegStore read_store() {
    RegState& s = state();
    bool damaged = false;
    RegStore store = load_store(store_path_locked(), damaged);
    s.last_damaged = damaged;
    return store;
}

// Sentinel result of a change that leaves the file as it is.
constexpr LSTATUS kUnchanged = -1;

HKEY new_key(const std::u16string& path, REGSAM access) {
    auto* obj = new RegKeyObj{path, access};
    state().keys.insert(obj);
    return reinterpret_cast<HKEY>(obj);
}

}  // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                        PHKEY result, DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string base;
    REGSAM base_access;
    if (!key_path(key, base, base_access)) return ERROR_INVALID_HANDLE;
    std::u16string sub = clean_sub_key(sub_key);
    std::u16string full = sub.empty() ? base : base + u'\\' + sub;
    bool created = false;
    LSTATUS rc = modify_store([&](RegStore& store) -> LSTATUS {
        if (key_exists(store, full)) return kUnchanged;
        store.sections.push_back(RegSection{full, {}});
        created = true;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS && rc != kUnchanged) return rc;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new_key(full, access);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string base;
    REGSAM base_access;
    if (!key_path(key, base, base_access)) return ERROR_INVALID_HANDLE;
    std::u16string sub = clean_sub_key(sub_key);
    std::u16string full = sub.empty() ? base : base + u'\\' + sub;
    RegStore store = read_store();
    if (!key_exists(store, full)) return ERROR_FILE_NOT_FOUND;
    *result = new_key(full, access);
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data, DWORD data_bytes) {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string path;
    REGSAM access;
    if (!key_path(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (data == nullptr && data_bytes != 0) return ERROR_INVALID_PARAMETER;
    RegValue v;
    v.name = value_name ? std::u16string(value_name) : std::u16string();
    v.type = type;
    if (type == REG_DWORD) {
        if (data_bytes < 4) return ERROR_INVALID_PARAMETER;
        v.data.assign(data, data + 4);
    } else if (type == REG_SZ) {
        if (data_bytes % 2 != 0) return ERROR_INVALID_PARAMETER;
        std::u16string text;
        for (DWORD i = 0; i + 1 < data_bytes; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        // The stored text ends at its terminator; it is given back terminated.
        std::size_t nul = text.find(char16_t(0));
        if (nul != std::u16string::npos && nul == text.size() - 1) text.pop_back();
        v.data = sz_bytes(text);
    } else {
        v.data.assign(data, data + data_bytes);
    }
    return modify_store([&](RegStore& store) -> LSTATUS {
        RegSection* sec = find_section(store, path);
        if (sec == nullptr) {
            store.sections.push_back(RegSection{path, {}});
            sec = &store.sections.back();
        }
        for (RegValue& old : sec->values) {
            if (same_name(old.name, v.name)) {
                old.type = v.type;
                old.data = v.data;
                return ERROR_SUCCESS;
            }
        }
        sec->values.push_back(v);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD*, DWORD* type, BYTE* data, DWORD* data_bytes) {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string path;
    REGSAM access;
    if (!key_path(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data != nullptr && data_bytes == nullptr) return ERROR_INVALID_PARAMETER;
    RegStore store = read_store();
    RegSection* sec = find_section(store, path);
    if (sec == nullptr) return key_exists(store, path) ? ERROR_FILE_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    std::u16string name = value_name ? std::u16string(value_name) : std::u16string();
    for (const RegValue& v : sec->values) {
        if (!same_name(v.name, name)) continue;
        if (type) *type = v.type;
        DWORD size = static_cast<DWORD>(v.data.size());
        if (data == nullptr) {
            if (data_bytes) *data_bytes = size;
            return ERROR_SUCCESS;
        }
        if (*data_bytes < size) {
            *data_bytes = size;
            return ERROR_MORE_DATA;
        }
        if (size) std::memcpy(data, v.data.data(), size);
        *data_bytes = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR value_name) {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string path;
    REGSAM access;
    if (!key_path(key, path, access)) return ERROR_INVALID_HANDLE;
    if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::u16string name = value_name ? std::u16string(value_name) : std::u16string();
    bool found = false;
    LSTATUS rc = modify_store([&](RegStore& store) -> LSTATUS {
        RegSection* sec = find_section(store, path);
        if (sec == nullptr) return kUnchanged;
        for (std::size_t i = 0; i < sec->values.size(); ++i) {
            if (same_name(sec->values[i].name, name)) {
                sec->values.erase(sec->values.begin() + static_cast<std::ptrdiff_t>(i));
                found = true;
                return ERROR_SUCCESS;
            }
        }
        return kUnchanged;
    });
    if (rc == kUnchanged || (rc == ERROR_SUCCESS && !found)) return ERROR_FILE_NOT_FOUND;
    return rc;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    std::u16string base;
    REGSAM access;
    if (!key_path(key, base, access)) return ERROR_INVALID_HANDLE;
    std::u16string sub = clean_sub_key(sub_key);
    if (sub.empty()) return ERROR_INVALID_PARAMETER;
    std::u16string full = base + u'\\' + sub;
    LSTATUS rc = modify_store([&](RegStore& store) -> LSTATUS {
        if (!key_exists(store, full)) return ERROR_FILE_NOT_FOUND;
        if (has_sub_keys(store, full)) return ERROR_ACCESS_DENIED;
        for (std::size_t i = 0; i < store.sections.size(); ++i) {
            if (same_name(store.sections[i].path, full)) {
                store.sections.erase(store.sections.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        return ERROR_SUCCESS;
    });
    return rc;
}

LSTATUS RegCloseKey(HKEY key) {
    if (root_name(key)) return ERROR_SUCCESS;
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto* obj = reinterpret_cast<RegKeyObj*>(key);
    if (s.keys.erase(obj) == 0) return ERROR_INVALID_HANDLE;
    delete obj;
    return ERROR_SUCCESS;
}

std::u16string plat_registry_path() {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return store_path_locked();
}

void plat_registry_set_path(const std::u16string& path) {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.path_override = path;
}

bool plat_registry_was_damaged() {
    RegState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.last_damaged;
}
