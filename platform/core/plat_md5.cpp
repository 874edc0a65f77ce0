#include "plat_md5.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

#include "plat_paths.h"

namespace {

struct Md5Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Md5Context() { EVP_MD_CTX_free(ctx); }
    bool begin() { return ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1; }
    bool add(const void* data, std::size_t size) { return EVP_DigestUpdate(ctx, data, size) == 1; }
    bool end(std::uint8_t out[PLAT_MD5_SIZE]) {
        unsigned int n = 0;
        return EVP_DigestFinal_ex(ctx, out, &n) == 1 && n == PLAT_MD5_SIZE;
    }
};

}  // namespace

bool plat_md5(const void* data, std::size_t size, std::uint8_t out[PLAT_MD5_SIZE]) {
    Md5Context c;
    if (!c.begin() || (size > 0 && !c.add(data, size)) || !c.end(out)) {
        std::memset(out, 0, PLAT_MD5_SIZE);
        return false;
    }
    return true;
}

bool plat_md5_file(const std::u16string& path, std::uint8_t out[PLAT_MD5_SIZE]) {
    std::memset(out, 0, PLAT_MD5_SIZE);
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb");
    if (f == nullptr) return false;
    Md5Context c;
    bool ok = c.begin();
    unsigned char buffer[65536];
    while (ok) {
        std::size_t n = std::fread(buffer, 1, sizeof(buffer), f);
        if (n > 0) ok = c.add(buffer, n);
        if (n < sizeof(buffer)) {
            if (std::ferror(f)) ok = false;
            break;
        }
    }
    std::fclose(f);
    if (!ok || !c.end(out)) {
        std::memset(out, 0, PLAT_MD5_SIZE);
        return false;
    }
    return true;
}
