// Shared fixture of the project-file, group, session and option-file tests:
// scratch settings and misc folders, an error record, the group readers
// installed, and a way to run one group reader over a text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_format.h"
#include "cfg_platform.h"
#include "doc_line_array.h"
#include "plat_msgbox.h"
#include "prj_body.h"
#include "test_helpers.h"

namespace prjtest {

using h8test::A;
using h8test::U;

class PrjFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = h8test::scratch(std::string("h9_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        cfg_set_folders_for_test(U(dir + "/settings/"), U(dir + "/misc/"));
        plat_msgbox_clear_log();
        plat_msgbox_script({});
        prj_settings_install();
    }
    void TearDown() override {
        prj_settings_uninstall();
        cfg_set_folders_for_test(u"", u"");
        plat_msgbox_script({});
    }
    std::string dir;
    h8test::ErrScope err;
};

// Runs a group reader over `text` (lines split at LF); the reader starts at
// line `start` (the group's GROUP_START line). Returns its result; *end gets
// the index it stopped at.
template <class Reader>
int run_reader(Reader reader, const std::u16string& text, int start = 0, int* end = nullptr) {
    std::vector<std::uint8_t> bytes = h8test::utf16le(text);
    LineArray lines{};
    doc_lines_from_bytes(bytes.data(), bytes.size(), TENC_AUTO, &lines);
    int i = start;
    int r = reader(lines, &i);
    if (end) *end = i;
    cfg_clear_line();
    doc_free_line_array(&lines);
    return r;
}

// Texts of the messages shown since the log was cleared.
inline std::vector<std::u16string> message_texts() {
    std::vector<std::u16string> out;
    for (const PlatMsgboxLogEntry& e : plat_msgbox_log()) out.push_back(e.text);
    return out;
}

inline bool any_message_contains(const std::u16string& part) {
    for (const std::u16string& t : message_texts())
        if (t.find(part) != std::u16string::npos) return true;
    return false;
}

}  // namespace prjtest
