#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err_record.h"
#include "imp_lists.h"
#include "imp_readers.h"
#include "plat_msgbox.h"
#include "prj_groups.h"
#include "test_helpers.h"

namespace imptest {

using h8test::A;
using h8test::U;

inline std::vector<std::string> items(const StringList& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count; ++i) out.push_back(A(strlist_at(&list, i)));
    return out;
}
inline std::vector<std::string> items(const HistoryList& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.count; ++i) out.push_back(A(hist_at(&list, i)));
    return out;
}
inline std::string fixture(const std::string& rel) { return std::string(VC_FIXTURES_DIR) + "/import/" + rel; }

// The configuration that the stand-in "Project Configuration" dialog picks;
// empty: Cancel.
inline std::u16string g_pick;
inline int g_dialogs = 0;

class ImportTest : public ::testing::Test {
protected:
    h8test::ErrScope errs;
    void SetUp() override {
        imp_lists_reset();
        hew_import_settings_reset();
        g_import_stored_config_name.clear();
        g_pick.clear();
        g_dialogs = 0;
        imp_hooks().config_dialog = [] {
            ++g_dialogs;
            if (g_pick.empty()) {
                hist_free(&g_import_lists.configurations);
                return;
            }
            g_import_config_name = g_pick;
            g_import_config_accepted = 1;
        };
        plat_msgbox_clear_log();
    }
    void TearDown() override {
        imp_hooks() = ImpHooks{};
        imp_lists_reset();
        g_import_stored_config_name.clear();
    }
    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& e : plat_msgbox_log()) out.push_back(A(e.caption) + " / " + A(e.text));
        return out;
    }
    static std::string refused() { return "Import Project Error / Invalid project file."; }
};

}  // namespace imptest
