#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cfg_companion.h"
#include "cfg_format.h"
#include "cfg_platform.h"
#include "test_helpers.h"

using namespace h8test;

namespace {

struct Seen {
    std::vector<std::uint8_t> grid, lists;
    int grid_calls = 0, list_calls = 0, list_resets = 0, clip_loads = 0, clip_empty = 0;
    std::vector<std::uint8_t> clip;
} g_seen;

std::vector<std::uint8_t> body_of(CfgInStream* in) {
    std::vector<std::uint8_t> b(cfg_in_remaining(in));
    cfg_in_read(in, b.data(), b.size());
    return b;
}

std::u16string g_project;

class Companion : public ::testing::Test {
protected:
    ErrScope errs;
    std::string dir;
    void SetUp() override {
        dir = scratch("companion");
        cfg_set_folders_for_test(U(dir + "/settings/"), U(dir + "/misc/"));
        g_seen = Seen{};
        g_project = U(dir + "/demo.sur");
        CfgCompanionHooks& h = cfg_companion_hooks();
        h = CfgCompanionHooks{};
        h.project_path = [] { return g_project.c_str(); };
        h.tp_write_grid_state = [](CfgStream* s) { return cfg_stream_write(s, "GRID", 4); };
        h.tp_write_panel_lists = [](CfgStream* s) { return cfg_stream_write(s, "LISTS!", 6); };
        h.tp_read_grid_state = [](CfgInStream* in) {
            ++g_seen.grid_calls;
            g_seen.grid = body_of(in);
        };
        h.tp_reset_panel_lists = [](CfgInStream* in) {
            if (in == nullptr) {
                ++g_seen.list_resets;
                return 1;
            }
            ++g_seen.list_calls;
            g_seen.lists = body_of(in);
            return 1;
        };
    }
    void TearDown() override {
        cfg_companion_hooks() = CfgCompanionHooks{};
        cfg_set_folders_for_test(u"", u"");
    }
    std::string sbn() { return dir + "/demo.sbn"; }
    // The SECOND_FILE group as the project file would carry it.
    void read_stamp_from_project() {
        CfgStream s;
        ASSERT_TRUE(cfg_write_second_file_group(&s));
        std::u16string text;
        for (std::size_t i = 0; i + 1 < s.bytes.size(); i += 2)
            text += static_cast<char16_t>(s.bytes[i] | (s.bytes[i + 1] << 8));
        std::u16string file = u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t2\n#\tGROUP_END\n"
                              u"#\tGROUP_START\tMISC_CHAR\n#\tGROUP_END\n" + text;
        write_bytes(dir + "/demo.sur", utf16le(file));
        ASSERT_EQ(cfg_read_settings_file(g_project.c_str()), 1);
    }
};

TEST_F(Companion, ChunkFramingIsByteExact) {
    CfgStream s;
    long long start = -1;
    ASSERT_TRUE(cfg_chunk_begin(29, 3, 0, &s, &start));
    EXPECT_EQ(start, 0);
    cfg_stream_write(&s, "abc", 3);
    ASSERT_TRUE(cfg_chunk_end(29, 3, &s, start));
    EXPECT_EQ(s.bytes, (std::vector<std::uint8_t>{29, 0, 3, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(cfg_stream_tell(&s), 11);
}

TEST_F(Companion, WrittenFileIsUsedWhileTheStampMatches) {
    ASSERT_EQ(prj_write_companion_file(), 1);
    EXPECT_EQ(read_bytes(sbn()), (std::vector<std::uint8_t>{1, 0, 29, 0, 3, 0, 4, 0, 0, 0, 'G', 'R', 'I', 'D', 29, 0, 4,
                                                            0, 6, 0, 0, 0, 'L', 'I', 'S', 'T', 'S', '!'}));
    read_stamp_from_project();
    ASSERT_TRUE(g_companion_stamp_set);
    EXPECT_EQ(g_companion_stamp.size(), 15u);  // "MM/DD/YYYYhh:mm"
    EXPECT_EQ(prj_read_companion_file(g_project.c_str()), 1);
    EXPECT_EQ(g_seen.grid, (std::vector<std::uint8_t>{'G', 'R', 'I', 'D'}));
    EXPECT_EQ(g_seen.lists.size(), 6u);
    EXPECT_FALSE(g_companion_stamp_set);

    // Touched since the save: ignored although the content is the same.
    read_stamp_from_project();
    auto t = std::filesystem::last_write_time(sbn());
    std::filesystem::last_write_time(sbn(), t + std::chrono::minutes(3));
    g_seen = Seen{};
    EXPECT_EQ(prj_read_companion_file(g_project.c_str()), 1);
    EXPECT_EQ(g_seen.grid_calls + g_seen.list_calls + g_seen.list_resets, 0);
}

TEST_F(Companion, ShortAndDamagedFiles) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int grid_calls, list_calls, list_resets;
    };
    const Case cases[] = {
        {{1, 0, 29, 0, 3, 0, 2, 0, 0, 0, 'g', 'g', 29, 0, 4, 0, 0, 0, 0, 0}, 1, 0, 1},  // empty second chunk
        {{1, 0, 29, 0, 3, 0, 2, 0, 0, 0, 'g', 'g'}, 1, 0, 0},                          // ends after the first
        {{1, 0, 29, 0, 3, 0, 0x40, 0, 0, 0, 'g', 'g'}, 0, 0, 0},                       // length past the end
        {{1, 0, 29, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'g'}, 0, 0, 0},                   // negative length
        {{2, 0, 29, 0, 3, 0, 1, 0, 0, 0, 'g'}, 0, 0, 0},                               // foreign version
        {{1, 0, 29, 0, 4, 0, 1, 0, 0, 0, 'g'}, 0, 0, 0},                               // lists first
        {{1, 0, 29, 0, 3, 0, 2, 0, 0, 0, 'g', 'g', 29, 0, 4, 0, 9, 0, 0, 0, 'l'}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        write_bytes(sbn(), c.bytes);
        read_stamp_from_project();
        g_seen = Seen{};
        EXPECT_EQ(prj_read_companion_file(g_project.c_str()), 1);
        EXPECT_EQ(g_seen.grid_calls, c.grid_calls);
        EXPECT_EQ(g_seen.list_calls, c.list_calls);
        EXPECT_EQ(g_seen.list_resets, c.list_resets);
        EXPECT_EQ(err_depth(), 0);
    }
}

TEST_F(Companion, NoCompanionFileRecordsAnEmptyStamp) {
    read_stamp_from_project();
    ASSERT_TRUE(g_companion_stamp_set);
    EXPECT_TRUE(g_companion_stamp.empty());
    write_bytes(sbn(), {1, 0, 29, 0, 3, 0, 1, 0, 0, 0, 'g'});
    EXPECT_EQ(prj_read_companion_file(g_project.c_str()), 1);
    EXPECT_EQ(g_seen.grid_calls, 0);
}

TEST_F(Companion, ClipboardFile) {
    CfgCompanionHooks& h = cfg_companion_hooks();
    h.clipboard_exists = [] { return 1; };
    h.write_clipboard_lines = [](CfgStream* s) { return cfg_stream_write(s, "L1L2", 4); };
    h.load_clipboard_buffer = [](CfgInStream* in) {
        if (in == nullptr) {
            ++g_seen.clip_empty;
            return 1;
        }
        ++g_seen.clip_loads;
        g_seen.clip = body_of(in);
        return 1;
    };
    clipstate_save();
    std::string path = dir + "/settings/VantrelC.cpd";
    EXPECT_EQ(read_bytes(path), (std::vector<std::uint8_t>{1, 0, 0, 0, 29, 0, 2, 0, 4, 0, 0, 0, 'L', '1', 'L', '2'}));
    clipstate_load();
    EXPECT_EQ(g_seen.clip_loads, 1);
    EXPECT_EQ(g_seen.clip.size(), 4u);
    h.clipboard_exists = [] { return 0; };
    clipstate_save();  // no buffer: an empty chunk
    clipstate_load();
    EXPECT_EQ(g_seen.clip_empty, 1);
    write_bytes(path, {1, 0, 0, 0, 29, 0, 2, 0, 99, 0, 0, 0, 'x'});  // damaged
    clipstate_load();
    EXPECT_EQ(g_seen.clip_empty, 2);
    // A failed write keeps the file that was there.
    h.clipboard_exists = [] { return 1; };
    h.write_clipboard_lines = [](CfgStream*) { return 0; };
    clipstate_save();
    EXPECT_EQ(err_top_id(), CFG_ERR_CHUNK_IO);
    EXPECT_EQ(read_bytes(path).size(), 13u);
}

}  // namespace
