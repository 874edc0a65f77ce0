#include "xrf_info.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cfg_text.h"
#include "plat_paths.h"

namespace {

int put_number(std::FILE* f, std::int32_t value, const char* tail) {
    if (value < 0) value = XRF_NEGATIVE;
    return std::fprintf(f, "%10d%s", static_cast<int>(value), tail) > 0;
}

int xrf_write_header(std::FILE* f) {
    return std::fprintf(f, "%s \n", k_xrf_ident) > 0 && put_number(f, XRF_ROWS, " ") &&
           put_number(f, XRF_ROWS, " ") && put_number(f, XRF_COLUMNS, " \n");
}

int xrf_write_row_index(std::FILE* f, std::int32_t row) { return put_number(f, row, " \n"); }

int xrf_write_entry(std::FILE* f, std::int32_t column, std::int32_t value) {
    return put_number(f, column, " ") && put_number(f, value, " \n");
}

// One decimal integer after white space; false at the end of the file, for
// anything that is not a number and for values beyond 32 bits.
bool read_int(std::FILE* f, std::int32_t* out) {
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) c = std::fgetc(f);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = std::fgetc(f);
    }
    if (c == EOF || !std::isdigit(c)) return false;
    long long v = 0;
    while (c != EOF && std::isdigit(c)) {
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) return false;
        c = std::fgetc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

std::string narrow(const char16_t* text) { return text == nullptr ? std::string() : cfg_to_utf8(text); }

bool is_write_mode(const std::string& mode) { return !mode.empty() && mode[0] == 'w'; }

}  // namespace

int xrf_write_stream(std::FILE* stream, const std::int32_t* table) {
    bool ok = stream != nullptr && table != nullptr && xrf_write_header(stream);
    for (std::int32_t i = 0; ok && i < XRF_ROWS; ++i) {
        ok = xrf_write_row_index(stream, i);
        for (std::int32_t j = 0; ok && j < XRF_COLUMNS; ++j) ok = xrf_write_entry(stream, j, table[i * XRF_COLUMNS + j]);
    }
    if (ok) ok = std::fflush(stream) == 0 && !std::ferror(stream);
    if (!ok) std::fputs("Error writing into \"xrfinfo.kel\" File. \n", stderr);
    return ok ? 1 : 0;
}

int xrf_write_file(const char16_t* path, const char16_t* mode, const std::int32_t* table) {
    if (path == nullptr || *path == 0) return 0;
    std::string m = narrow(mode);
    if (is_write_mode(m)) {
        // The old file stays whole until the new one is completely written.
        PlatAtomicFile* file = plat_atomic_open(path);
        if (file == nullptr) return 0;
        if (!xrf_write_stream(plat_atomic_stream(file), table)) {
            plat_atomic_abort(file);
            return 0;
        }
        return plat_atomic_commit(file) ? 1 : 0;
    }
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), m.c_str());
    if (f == nullptr) return 0;
    int ok = xrf_write_stream(f, table);
    if (std::fclose(f) != 0) ok = 0;
    return ok;
}

int xrf_check_header(std::FILE* stream) {
    if (stream == nullptr) return 0;
    char line[200];
    if (std::fgets(line, sizeof line, stream) == nullptr) return 0;
    std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    while (n > 0 && line[n - 1] == ' ') --n;
    if (n != std::strlen(k_xrf_ident) || std::memcmp(line, k_xrf_ident, n) != 0) return 0;
    std::int32_t a = 0, b = 0, c = 0;
    if (!read_int(stream, &a) || !read_int(stream, &b) || !read_int(stream, &c)) return 0;
    return a == XRF_ROWS && b == XRF_ROWS && c == XRF_COLUMNS;
}

int xrf_read_stream(std::FILE* stream, std::int32_t* table) {
    bool ok = table != nullptr && xrf_check_header(stream);
    for (std::int32_t i = 0; ok && i < XRF_ROWS; ++i) {
        std::int32_t row = -1;
        ok = read_int(stream, &row) && row == i;
        for (std::int32_t j = 0; ok && j < XRF_COLUMNS; ++j) {
            std::int32_t column = -1, value = 0;
            ok = read_int(stream, &column) && column == j && read_int(stream, &value);
            if (ok) table[i * XRF_COLUMNS + j] = value < 0 ? XRF_NEGATIVE : value;
        }
    }
    if (!ok) std::fputs("Error Reading from \"xrfinfo.kel\" File. \n", stderr);
    return ok ? 1 : 0;
}

int xrf_read_file(const char16_t* path, const char16_t* mode, std::int32_t* table) {
    if (path == nullptr || table == nullptr) return 0;
    std::string m = narrow(mode);
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), m.empty() ? "r" : m.c_str());
    if (f == nullptr) return 0;
    std::memset(table, 0, sizeof(std::int32_t) * XRF_ENTRIES);
    int ok = xrf_read_stream(f, table);
    if (!ok) std::memset(table, 0, sizeof(std::int32_t) * XRF_ENTRIES);
    std::fclose(f);
    return ok;
}
