// The program's folders, path helpers and the atomic file save.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "plat_codepage.h"
#include "plat_errors.h"
#include "plat_paths.h"

namespace {

struct FolderConfig {
    std::mutex lock;
    std::u16string install;
    std::u16string misc;
    std::u16string data;
};

FolderConfig& config() {
    static FolderConfig* c = new FolderConfig;
    return *c;
}

std::u16string strip_trailing_slashes(std::u16string p) {
    while (p.size() > 1 && p.back() == u'/') p.pop_back();
    return p;
}

std::string home_dir() {
    const char* h = std::getenv("HOME");
    if (h && h[0] == '/') return h;
    return "/tmp";
}

// $name when it is set to an absolute path, else $HOME/fallback.
std::u16string xdg_base(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    std::string base = (v && v[0] == '/') ? std::string(v) : home_dir() + "/" + fallback;
    return strip_trailing_slashes(plat_path_from_native(base));
}

std::u16string ensured(const std::u16string& folder) {
    plat_ensure_folder(folder);
    return folder;
}

// The program's own file, or "" when it cannot be read.
std::string exe_path() {
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::string();
        if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::u16string exe_folder() {
    std::string exe = exe_path();
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return u".";
    return plat_path_from_native(slash == 0 ? std::string("/") : exe.substr(0, slash));
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- folders

std::u16string plat_install_folder() {
    {
        FolderConfig& c = config();
        std::lock_guard<std::mutex> g(c.lock);
        if (!c.install.empty()) return c.install;
    }
    return exe_folder();
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module != nullptr || buffer == nullptr) {
        SetLastError(module != nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string exe = exe_path();
    if (exe.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::u16string name = plat_path_from_native(exe);
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() >= size) {
        std::copy(name.begin(), name.begin() + (size - 1), buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}

std::u16string plat_install_data_folder() {
    std::u16string inst = plat_install_folder();
    std::u16string prefix = inst;
    if (plat_path_name(inst) == u"bin") prefix = plat_path_folder(inst);
    if (prefix.empty()) prefix = u"/";
    return plat_path_join(prefix, u"share/vantrelc");
}

std::u16string plat_settings_folder() {
    return ensured(plat_path_join(xdg_base("XDG_CONFIG_HOME", ".config"), u"vantrelc"));
}

std::u16string plat_misc_folder() {
    std::u16string configured;
    {
        FolderConfig& c = config();
        std::lock_guard<std::mutex> g(c.lock);
        configured = c.misc;
    }
    if (!configured.empty()) return ensured(configured);
    return ensured(plat_path_join(xdg_base("XDG_DATA_HOME", ".local/share"), u"vantrelc/misc"));
}

std::u16string plat_data_folder() {
    std::u16string configured;
    {
        FolderConfig& c = config();
        std::lock_guard<std::mutex> g(c.lock);
        configured = c.data;
    }
    if (!configured.empty()) return ensured(configured);
    return ensured(plat_path_join(xdg_base("XDG_DATA_HOME", ".local/share"), u"vantrelc/data"));
}

void plat_set_install_folder(const std::u16string& path) {
    FolderConfig& c = config();
    std::lock_guard<std::mutex> g(c.lock);
    c.install = path.empty() ? path : strip_trailing_slashes(path);
}

void plat_set_misc_folder(const std::u16string& path) {
    FolderConfig& c = config();
    std::lock_guard<std::mutex> g(c.lock);
    c.misc = path.empty() ? path : strip_trailing_slashes(path);
}

void plat_set_data_folder(const std::u16string& path) {
    FolderConfig& c = config();
    std::lock_guard<std::mutex> g(c.lock);
    c.data = path.empty() ? path : strip_trailing_slashes(path);
}

bool plat_ensure_folder(const std::u16string& path) {
    if (path.empty()) return false;
    std::string p = plat_path_to_native(path);
    struct stat st;
    if (stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Create each missing parent in turn.
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- path helpers

bool plat_path_is_absolute(std::u16string_view path) { return !path.empty() && path[0] == u'/'; }

std::u16string plat_path_join(std::u16string_view folder, std::u16string_view name) {
    if (folder.empty() || plat_path_is_absolute(name)) return std::u16string(name);
    if (name.empty()) return std::u16string(folder);
    std::u16string out(folder);
    while (out.size() > 1 && out.back() == u'/') out.pop_back();
    if (out != u"/") out += u'/';
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == u'/') ++skip;
    out.append(name.substr(skip));
    return out;
}

std::u16string plat_path_normalize(std::u16string_view path) {
    const bool absolute = plat_path_is_absolute(path);
    std::vector<std::u16string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find(u'/', i);
        if (j == std::u16string_view::npos) j = path.size();
        std::u16string part(path.substr(i, j - i));
        if (part.empty() || part == u".") {
            // nothing
        } else if (part == u"..") {
            if (!parts.empty() && parts.back() != u"..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::u16string out = absolute ? u"/" : u"";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += u'/';
        out += parts[k];
    }
    if (out.empty()) out = u".";
    return out;
}

std::u16string plat_path_from_foreign(std::u16string_view path) {
    std::u16string out(path);
    for (char16_t& c : out) {
        if (c == u'\\') c = u'/';
    }
    return out;
}

std::u16string plat_path_folder(std::u16string_view path) {
    std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos) return u"";
    if (slash == 0) return u"/";
    return std::u16string(path.substr(0, slash));
}

std::u16string plat_path_name(std::u16string_view path) {
    std::size_t slash = path.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

std::string plat_path_to_native(std::u16string_view path) { return plat_wide_to_utf8(path); }

std::u16string plat_path_from_native(std::string_view path) { return plat_utf8_to_wide(path); }

bool plat_file_exists(const std::u16string& path) {
    struct stat st;
    return stat(plat_path_to_native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool plat_folder_exists(const std::u16string& path) {
    struct stat st;
    return stat(plat_path_to_native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------- atomic save

struct PlatAtomicFile {
    std::string target;  // resolved final path
    std::string temp;
    std::FILE* stream = nullptr;
    mode_t mode = 0;
    bool keep_mode = false;
};

PlatAtomicFile* plat_atomic_open(const std::u16string& path) {
    if (path.empty()) return nullptr;
    auto* f = new PlatAtomicFile;
    f->target = plat_path_to_native(path);
    // Save through a symbolic link: replace the file it names.
    char resolved[PATH_MAX];
    struct stat st;
    if (lstat(f->target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(f->target.c_str(), resolved)) {
        f->target = resolved;
    }
    if (stat(f->target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            delete f;
            return nullptr;
        }
        f->mode = st.st_mode & 07777;
        f->keep_mode = true;
    }
    std::size_t slash = f->target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : f->target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? f->target : f->target.substr(slash + 1);
    std::string templ = folder + "." + name + ".tmpXXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        delete f;
        return nullptr;
    }
    f->temp = buf.data();
    if (f->keep_mode) {
        fchmod(fd, f->mode);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    f->stream = fdopen(fd, "wb");
    if (f->stream == nullptr) {
        close(fd);
        unlink(f->temp.c_str());
        delete f;
        return nullptr;
    }
    return f;
}

std::FILE* plat_atomic_stream(PlatAtomicFile* file) { return file ? file->stream : nullptr; }

bool plat_atomic_commit(PlatAtomicFile* file) {
    if (file == nullptr) return false;
    bool ok = !std::ferror(file->stream) && std::fflush(file->stream) == 0;
    ok = ok && fsync(fileno(file->stream)) == 0;
    ok = (std::fclose(file->stream) == 0) && ok;
    file->stream = nullptr;
    ok = ok && std::rename(file->temp.c_str(), file->target.c_str()) == 0;
    if (!ok) {
        unlink(file->temp.c_str());
    } else {
        // Make the rename itself durable.
        std::size_t slash = file->target.rfind('/');
        std::string folder = slash == std::string::npos ? std::string(".") : file->target.substr(0, slash + 1);
        int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
    }
    delete file;
    return ok;
}

void plat_atomic_abort(PlatAtomicFile* file) {
    if (file == nullptr) return;
    if (file->stream) std::fclose(file->stream);
    unlink(file->temp.c_str());
    delete file;
}

bool plat_save_file_atomic(const std::u16string& path, const void* data, std::size_t size) {
    PlatAtomicFile* f = plat_atomic_open(path);
    if (f == nullptr) return false;
    if (size > 0 && !write_all(fileno(f->stream), data, size)) {
        plat_atomic_abort(f);
        return false;
    }
    return plat_atomic_commit(f);
}
