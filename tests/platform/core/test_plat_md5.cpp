// MD5 digests against the reference test vectors, and of files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plat_md5.h"
#include "plat_paths.h"

namespace {

std::string hex(const std::uint8_t* d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < PLAT_MD5_SIZE; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

TEST(PlatMd5, ReferenceVectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        std::uint8_t d[PLAT_MD5_SIZE];
        ASSERT_TRUE(plat_md5(c.text, std::string(c.text).size(), d));
        EXPECT_EQ(hex(d), c.digest) << c.text;
    }
}

TEST(PlatMd5, FileDigestEqualsBytesDigestAndMissingFileFails) {
    std::string path = std::string(VC_TEST_TMP) + "/md5.bin";
    std::string content(200000, 'x');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    std::uint8_t a[PLAT_MD5_SIZE], b[PLAT_MD5_SIZE];
    ASSERT_TRUE(plat_md5(content.data(), content.size(), a));
    ASSERT_TRUE(plat_md5_file(plat_path_from_native(path), b));
    EXPECT_EQ(hex(a), hex(b));
    EXPECT_FALSE(plat_md5_file(plat_path_from_native(std::string(VC_TEST_TMP) + "/none.bin"), b));
    EXPECT_EQ(hex(b), std::string(32, '0'));
}

}  // namespace
