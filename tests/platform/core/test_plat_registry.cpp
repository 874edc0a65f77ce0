// The registry store in registry.ini.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plat_codepage.h"
#include "plat_paths.h"
#include "plat_registry.h"

namespace fs = std::filesystem;

namespace {

const WCHAR kProductKey[] = u"Software\\Zib Hulm\\Vantrel\\C";

// Each test keeps its store in its own scratch settings folder.
class PlatRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(VC_TEST_TMP) / ("reg-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_old_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        ini_ = dir_ / "vantrelc" / "registry.ini";
    }
    void TearDown() override {
        if (had_old_) {
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    void write_ini(const std::string& text) {
        fs::create_directories(ini_.parent_path());
        std::ofstream(ini_, std::ios::binary) << text;
    }
    std::string read_ini() {
        std::ifstream in(ini_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir_, ini_;
    std::string old_;
    bool had_old_ = false;
};

LSTATUS set_sz(HKEY k, const WCHAR* name, const std::u16string& text) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

LSTATUS get_sz(HKEY k, const WCHAR* name, std::u16string& out) {
    WCHAR buf[300];
    DWORD type = 0, size = sizeof buf;
    LSTATUS rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    if (rc == ERROR_SUCCESS) {
        EXPECT_EQ(type, REG_SZ);
        out.assign(buf, size / sizeof(WCHAR) - 1);
    }
    return rc;
}

TEST_F(PlatRegistry, ValuesRoundTripThroughTheFileInTheSettingsFolder) {
    EXPECT_EQ(plat_registry_path(), plat_utf8_to_wide(ini_.string()));
    HKEY missing = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);

    HKEY k = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &k, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    const std::u16string tricky = u"C:\\Data \"x\"\nline2\t\u20ac\U0001F600";
    EXPECT_EQ(set_sz(k, u"Path #1", tricky), ERROR_SUCCESS);
    EXPECT_EQ(set_sz(k, u"DFPDirName", u"B;"), ERROR_SUCCESS);
    DWORD count = 3;
    EXPECT_EQ(RegSetValueExW(k, u"Path List Size", 0, REG_DWORD, reinterpret_cast<BYTE*>(&count), 4), ERROR_SUCCESS);
    EXPECT_EQ(set_sz(k, u"dfpdirname", u"B;A;"), ERROR_SUCCESS);  // names ignore case: replaces
    RegCloseKey(k);
    EXPECT_TRUE(fs::exists(ini_));

    HKEY r = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\ZIB HULM\\Vantrel\\C\\", 0, KEY_READ, &r), ERROR_SUCCESS);
    std::u16string text;
    EXPECT_EQ(get_sz(r, u"Path #1", text), ERROR_SUCCESS);
    EXPECT_EQ(text, tricky);
    EXPECT_EQ(get_sz(r, u"DFPDirName", text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"B;A;");
    DWORD value = 0, type = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(r, u"Path List Size", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(get_sz(r, u"Path #2", text), ERROR_FILE_NOT_FOUND);
    // Size query and a buffer too small.
    WCHAR small[2];
    size = 0;
    EXPECT_EQ(RegQueryValueExW(r, u"DFPDirName", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(r, u"DFPDirName", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    // Opened for reading only: no writes.
    EXPECT_EQ(set_sz(r, u"Version", u"1"), ERROR_ACCESS_DENIED);
    RegCloseKey(r);
    EXPECT_EQ(RegCloseKey(r), ERROR_INVALID_HANDLE);

    // Delete a value, then the key; the parent key stays.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, u"Path #1"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(k, u"Path #1"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(get_sz(k, u"Path #1", text), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Zib Hulm\\Vantrel", 0, KEY_ALL_ACCESS, &parent),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Zib Hulm"), ERROR_ACCESS_DENIED);  // has sub-keys
    EXPECT_EQ(RegDeleteKeyW(parent, u"C"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(parent, u"C", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);
}

TEST_F(PlatRegistry, DamagedFileReadsAsEmptyAndIsKeptAside) {
    const std::string good = "[HKEY_LOCAL_MACHINE\\Software\\X]\n\"Version\"=sz:\"1\"\n";
    const std::string damaged[] = {
        "\"Version\"=sz:\"1\"\n",                                          // value before any key
        good + "garbage line\n",                                           // unknown line
        good + "\"N\"=dword:12\n",                                         // short number
        good + "\"N\"=sz:\"open\n",                                        // unterminated string
        good + "\"N\"=sz:\"bad \\q escape\"\n",                            // unknown escape
        good + "\"N\"=hex(3):0g\n",                                        // bad hex
        "[HKEY_NOWHERE\\Software\\X]\n",                                   // unknown root
        std::string("[HKEY_LOCAL_MACHINE\\Software\\X]\n\"V\"=sz:\"\xff\xfe\"\n"),  // not UTF-8
        std::string("\0\0\0\0", 4),                                        // binary junk
    };
    for (const std::string& text : damaged) {
        write_ini(text);
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(plat_registry_was_damaged());
    }
    write_ini(good);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_FALSE(plat_registry_was_damaged());
    RegCloseKey(k);

    // A write over a damaged file keeps the old file as registry.ini.bad.
    write_ini(good + "garbage line\n");
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(set_sz(k, u"A", u"b"), ERROR_SUCCESS);
    RegCloseKey(k);
    std::ifstream bad(ini_.string() + ".bad", std::ios::binary);
    std::stringstream ss;
    ss << bad.rdbuf();
    EXPECT_EQ(ss.str(), good + "garbage line\n");
    EXPECT_NE(read_ini().find("[HKEY_CURRENT_USER\\Software\\Y]\n\"A\"=sz:\"b\"\n"), std::string::npos);
    EXPECT_FALSE(plat_registry_was_damaged());
}

TEST_F(PlatRegistry, FileFormatIsReadableText) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    DWORD n = 0x50;
    RegSetValueExW(k, u"Path List Size", 0, REG_DWORD, reinterpret_cast<BYTE*>(&n), 4);
    set_sz(k, u"Version", u"2.1 \u00e9");
    const BYTE blob[] = {1, 0xab};
    RegSetValueExW(k, nullptr, 0, REG_BINARY, blob, 2);
    RegCloseKey(k);
    EXPECT_EQ(read_ini(),
              "; VantrelC registry store\n\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Zib Hulm\\Vantrel\\C]\n"
              "\"Path List Size\"=dword:00000050\n"
              "\"Version\"=sz:\"2.1 \xc3\xa9\"\n"
              "@=hex(3):01,ab\n");
}

}  // namespace
