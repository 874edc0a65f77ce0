// The registry values kept for the data-file cleaner: the numbered data-path
// list, the data-folder names and the first-run values.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dbhdr.h"
#include "frv_registry.h"
#include "plat_msgbox.h"
#include "prj_groups.h"
#include "settings_options.h"
#include "test_helpers.h"

using h8test::A;
using h8test::U;

namespace {

class RegistryValues : public ::testing::Test {
protected:
    HKEY key = nullptr;
    std::string dir;
    void SetUp() override {
        dir = h8test::scratch("frv");
        plat_registry_set_path(U(dir + "/registry.ini"));
        g_registry_enabled = 1;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, k_frv_key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        plat_msgbox_clear_log();
    }
    void TearDown() override {
        RegCloseKey(key);
        plat_registry_set_path(u"");
        g_registry_enabled = 1;
    }
    void set_text(const char16_t* name, const std::u16string& v) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                       static_cast<DWORD>((v.size() + 1) * 2));
    }
    void set_dword(const char16_t* name, DWORD v) {
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    }
    std::string text(const char16_t* name) {
        char16_t buf[300] = {};
        DWORD type = 0, bytes = sizeof buf;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) != ERROR_SUCCESS)
            return "<none>";
        return A(buf);
    }
    long dword(const char16_t* name) {
        DWORD type = 0, v = 0, bytes = 4;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &bytes) != ERROR_SUCCESS) return -1;
        return static_cast<long>(v);
    }
    std::uint16_t record(const std::u16string& path, HKEY k = nullptr) {
        std::u16string p = path;
        return reg_record_data_path(p.data(), k);
    }
};

TEST_F(RegistryValues, DataPathListGrowsAndFillsGaps) {
    // No size yet: entry 1, size 1; blanks at both ends are removed.
    EXPECT_EQ(record(u"  /data/one "), 1);
    EXPECT_EQ(dword(u"Path List Size"), 1);
    EXPECT_EQ(text(u"Path #1"), "/data/one");
    // Present already: nothing written. A path that differs only in letter
    // case is another folder on this file system.
    EXPECT_EQ(record(u"/data/one", key), 1);
    EXPECT_EQ(dword(u"Path List Size"), 1);
    EXPECT_EQ(record(u"/DATA/one", key), 1);
    EXPECT_EQ(dword(u"Path List Size"), 2);
    EXPECT_EQ(text(u"Path #2"), "/DATA/one");
    // Entries 1 and 3 with size 2 (the cleaner removed entry 2): the gap is
    // reused and the size grows by one.
    RegDeleteValueW(key, u"Path #2");
    set_text(u"Path #3", u"/data/three");
    EXPECT_EQ(record(u"/data/new", key), 1);
    EXPECT_EQ(text(u"Path #2"), "/data/new");
    EXPECT_EQ(dword(u"Path List Size"), 3);
    EXPECT_TRUE(plat_msgbox_log().empty());
}

TEST_F(RegistryValues, FullListIsReportedAndNothingAdded) {
    set_dword(u"Path List Size", 80);
    std::int32_t slot = -1, count = -1;
    EXPECT_EQ(reg_find_data_path(key, u"/data/x", &slot, &count), 1);
    ASSERT_EQ(plat_msgbox_log().size(), 1u);
    EXPECT_EQ(A(plat_msgbox_log()[0].caption), "Registry Error");
    EXPECT_EQ(A(plat_msgbox_log()[0].text), "Too many paths in registry,please run Purge Old data file utility");
    EXPECT_EQ(record(u"/data/x", key), 1);
    EXPECT_EQ(text(u"Path #1"), "<none>");
    EXPECT_EQ(dword(u"Path List Size"), 80);
}

TEST_F(RegistryValues, DataFolderNames) {
    EXPECT_EQ(reg_record_data_folder_name(key, u""), 0);
    set_text(u"DFPDirName", u"B;");
    EXPECT_EQ(reg_record_data_folder_name(key, u"A"), 1);
    EXPECT_EQ(text(u"DFPDirName"), "B;A;");
    EXPECT_EQ(reg_record_data_folder_name(key, u"B"), 1);
    EXPECT_EQ(text(u"DFPDirName"), "B;A;");
    // Never extended past 259 characters.
    std::u16string long_name(258, u'n');
    EXPECT_EQ(reg_record_data_folder_name(key, long_name.c_str()), 1);
    EXPECT_EQ(text(u"DFPDirName"), "B;A;");
}

TEST_F(RegistryValues, FirstRunWritesOnce) {
    g_opt_data_folder = u"VCData";
    g_opt_misc_dp = u"/srv/vc ";
    EXPECT_EQ(reg_record_first_run(), 1);
    EXPECT_EQ(text(u"Version"), k_dbhdr_data_version);
    EXPECT_EQ(text(u"File Identification"), k_dbhdr_signature);
    EXPECT_EQ(text(u"DFPDirName"), "VCData;");
    EXPECT_EQ(text(u"Path #1"), "/srv/vc");
    EXPECT_EQ(A(g_opt_misc_dp), "/srv/vc ");  // the option itself is not changed
    // A later run writes nothing.
    set_text(u"File Identification", u"changed");
    g_opt_data_folder = u"Other";
    EXPECT_EQ(reg_record_first_run(), 1);
    EXPECT_EQ(text(u"File Identification"), "changed");
    EXPECT_EQ(text(u"DFPDirName"), "VCData;");
    // A new installation (another version) counts as a first run again.
    set_text(u"Version", u"older");
    EXPECT_EQ(reg_record_first_run(), 1);
    EXPECT_EQ(text(u"Version"), k_dbhdr_data_version);
    EXPECT_EQ(text(u"DFPDirName"), "VCData;Other;");
    g_opt_data_folder.clear();
    g_opt_misc_dp.clear();
}

TEST_F(RegistryValues, UnusableKeyTurnsTheValuesOff) {
    // The store's folder is a file: the key cannot be opened or created.
    std::ofstream(dir + "/blocked") << "x";
    plat_registry_set_path(U(dir + "/blocked/registry.ini"));
    EXPECT_EQ(reg_record_first_run(), 0);
    EXPECT_EQ(g_registry_enabled, 0);
    plat_registry_set_path(U(dir + "/registry.ini"));
    EXPECT_EQ(record(u"/data/z"), 0);
    EXPECT_EQ(text(u"Path #1"), "<none>");
}

}  // namespace
