#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cfg_platform.h"
#include "dbhdr.h"
#include "incpath.h"
#include "settings_options.h"
#include "test_helpers.h"

using namespace h8test;

namespace {

std::string g_unavailable_folder;

class IncPath : public ::testing::Test {
protected:
    ErrScope errs;
    std::string root;
    void SetUp() override {
        root = scratch("incpath");
        cfg_set_folders_for_test(U(root + "/settings/"), U(root + "/misc/"));
        std::filesystem::create_directories(root + "/misc");
        incpath_free_all();
        incpath_hooks() = IncPathHooks{};
        g_unavailable_folder.clear();
        g_opt_data_folder = u"ZA_ZIDI$";
        for (const char* f : {"a/a.h", "a/sub/b.h", "a/sub/a.h", "a/ZA_ZIDI$/hidden.h", "a/za_zidi$/deep/hidden2.h",
                              "a/Inc/Mixed.H", "b/a.h", "b/c.h", "b/sys/types.h", "src/main.c", "src/local.h"})
            write_bytes(root + "/" + f, {'x'});
    }
    void TearDown() override {
        incpath_free_all();
        incpath_hooks() = IncPathHooks{};
        cfg_set_folders_for_test(u"", u"");
    }
    void add_and_scan(std::initializer_list<const char*> folders) {
        for (const char* f : folders) ASSERT_EQ(incpath_add_path(U(root + "/" + f).c_str()), 1);
        ASSERT_EQ(incpath_scan(), 1);
    }
    std::vector<std::string> find(const char* name, int kind, IncSearchResult* out_res = nullptr) {
        IncSearchResult r;
        IncPathLockGuard lock;
        std::u16string includer = U(root + "/src/main.c");
        if (!incpath_find_include(includer.c_str(), kind, U(name).c_str(), &r)) return {"<none>"};
        std::vector<std::string> v;
        for (const auto& f : r.folders) {
            std::string a = A(f);
            v.push_back(a.rfind(root, 0) == 0 ? a.substr(root.size() + 1) : a);
        }
        if (out_res) *out_res = r;
        return v;
    }
    std::string locate(const char* name, int kind) {
        IncSearchResult r;
        IncPathLockGuard lock;
        std::u16string includer = U(root + "/src/main.c");
        if (!incpath_find_include(includer.c_str(), kind, U(name).c_str(), &r)) return "<none>";
        std::u16string full;
        int found = 0;
        if (!incpath_locate(r, U(name).c_str(), &full, &found) || !found) return "<missing>";
        return A(full).substr(root.size() + 1);
    }
};

using V = std::vector<std::string>;

TEST_F(IncPath, SearchOrderQuotedAndAngle) {
    add_and_scan({"a", "b"});
    EXPECT_EQ(find("a.h", 1), (V{"src", "a", "a/sub", "b"}));
    EXPECT_EQ(find("a.h", INCPATH_KIND_ANGLE), (V{"a", "a/sub", "b"}));
    EXPECT_EQ(locate("a.h", 1), "a/a.h");
    EXPECT_EQ(locate("local.h", 1), "src/local.h");
    // Not in any index: the includer folder (quoted only), then every path.
    EXPECT_EQ(find("local.h", INCPATH_KIND_ANGLE), (V{"a", "b"}));
    EXPECT_EQ(find("nothere.h", 1), (V{"src", "a", "b"}));
    EXPECT_EQ(locate("local.h", INCPATH_KIND_ANGLE), "<missing>");
    // The data folder and everything below it are not indexed.
    EXPECT_EQ(find("hidden.h", INCPATH_KIND_ANGLE), (V{"a", "b"}));
    EXPECT_EQ(find("hidden2.h", INCPATH_KIND_ANGLE), (V{"a", "b"}));
    EXPECT_EQ(find("/abs/x.h", 1), (V{"<none>"}));
    EXPECT_EQ(find("sys/", 1), (V{"<none>"}));
}

TEST_F(IncPath, NameWithFolderPartResolvesToTheIncludeRoot) {
    add_and_scan({"a", "b"});
    EXPECT_EQ(find("sys/types.h", INCPATH_KIND_ANGLE), (V{"b"}));
    EXPECT_EQ(locate("sys/types.h", INCPATH_KIND_ANGLE), "b/sys/types.h");
    EXPECT_EQ(locate("SYS\\TYPES.H", INCPATH_KIND_ANGLE), "b/sys/types.h");
}

TEST_F(IncPath, CaseDiffersFromTheDisk) {
    add_and_scan({"a", "b"});
    IncSearchResult r;
    EXPECT_EQ(find("mixed.h", INCPATH_KIND_ANGLE, &r), (V{"a/Inc"}));
    ASSERT_EQ(r.names.size(), 1u);
    EXPECT_EQ(A(r.names[0]), "Mixed.H");
    EXPECT_EQ(locate("mixed.h", INCPATH_KIND_ANGLE), "a/Inc/Mixed.H");
    EXPECT_EQ(locate("inc/MIXED.h", INCPATH_KIND_ANGLE), "a/Inc/Mixed.H");
    EXPECT_EQ(locate("A.H", INCPATH_KIND_ANGLE), "a/a.h");
    // The includer's folder is not indexed: found on disk without regard to case.
    EXPECT_EQ(locate("LOCAL.H", 1), "src/local.h");
}

TEST_F(IncPath, AddPathLimits) {
    for (int i = 0; i < 48; ++i) ASSERT_EQ(incpath_add_path(U(root + "/p" + std::to_string(i)).c_str()), 1);
    std::u16string p259(259, u'x'), p260(260, u'x');
    EXPECT_EQ(incpath_add_path(p260.c_str()), 0);
    EXPECT_EQ(incpath_add_path(p259.c_str()), 1);  // the 49th
    EXPECT_EQ(g_include_path_count, 49);
    EXPECT_EQ(incpath_add_path(u"/fiftieth"), 0);
    EXPECT_EQ(g_include_path_count, 49);
    EXPECT_EQ(g_include_paths[48].pending, 1);
    EXPECT_EQ(g_include_paths[48].order, 48);
}

TEST_F(IncPath, ReorderSwapsListsWithoutRescan) {
    add_and_scan({"a", "b"});
    const int a_files = g_include_paths[0].files.count, b_files = g_include_paths[1].files.count;
    g_include_paths[0].order = 1;
    g_include_paths[1].order = 0;
    std::filesystem::remove_all(root + "/a");  // a rescan would find nothing
    incpath_apply_order();
    EXPECT_EQ(A(g_include_paths[0].path), root + "/b");
    EXPECT_EQ(g_include_paths[0].files.count, b_files);
    EXPECT_EQ(g_include_paths[1].files.count, a_files);
    EXPECT_EQ(find("a.h", INCPATH_KIND_ANGLE), (V{"b", "a", "a/sub"}));
    g_include_paths[0].order = -1;
    incpath_apply_order();
    EXPECT_EQ(g_include_path_count, 1);
    EXPECT_EQ(A(g_include_paths[0].path), root + "/a");
}

TEST_F(IncPath, UnavailableFolderOnlyInFallback) {
    g_unavailable_folder = root + "/b";
    incpath_hooks().folder_unavailable = [](const char16_t* f) { return A(f) == g_unavailable_folder ? 1 : 0; };
    add_and_scan({"a", "b"});
    EXPECT_EQ(g_include_paths[1].unavailable, 1);
    EXPECT_EQ(g_include_paths[0].unavailable, 0);
    EXPECT_EQ(find("c.h", INCPATH_KIND_ANGLE), (V{"a", "b"}));
    EXPECT_EQ(find("a.h", INCPATH_KIND_ANGLE), (V{"a", "a/sub"}));
    EXPECT_EQ(err_depth(), 0);
}

TEST_F(IncPath, LockIsRecursiveAndExcludesOtherThreads) {
    std::atomic<bool> taken{false};
    inc_path_lock();
    inc_path_lock();  // the owner may take it again
    std::thread t([&] {
        inc_path_lock();
        taken = true;
        inc_path_unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());
    inc_path_unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());  // still held once
    inc_path_unlock();
    t.join();
    EXPECT_TRUE(taken.load());
}

// ---- the cache file ----

TEST_F(IncPath, CacheRoundTripAndLoad) {
    add_and_scan({"a", "b"});
    std::string cache = root + "/misc/_include.pth";
    ASSERT_TRUE(std::filesystem::exists(cache));
    std::vector<std::uint8_t> bytes = read_bytes(cache);
    ASSERT_GT(bytes.size(), DBHDR_SIZE + 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[256])), "Zib Hulm Vantrel C Data File");
    EXPECT_EQ(cfg_get_u16(&bytes[DBHDR_SIZE]), 70);
    EXPECT_EQ(cfg_get_u32(&bytes[DBHDR_SIZE + 2]), 2u);
    EXPECT_EQ(cfg_get_u16(&bytes[DBHDR_SIZE + 6]), 71);
    EXPECT_EQ(cfg_get_u32(&bytes[DBHDR_SIZE + 12 + 576]), 0x0Cu);

    IncludeScanContext* ctx = incpath_new_context();
    ASSERT_EQ(incpath_read_cache(ctx), 1);
    ASSERT_EQ(ctx->count, 2);
    EXPECT_EQ(ctx->entries[0].files.count, g_include_paths[0].files.count);
    EXPECT_EQ(ctx->entries[1].folders.count, g_include_paths[1].folders.count);
    EXPECT_EQ(ctx->entries[0].flags & (INCPATH_F_LISTS | INCPATH_F_FRESH), INCPATH_F_LISTS);
    incpath_free_context(ctx);

    // The lists come back from the cache without the folders being read.
    std::filesystem::remove_all(root + "/b");
    for (int i = 0; i < g_include_path_count; ++i) incpath_free_entry_lists(&g_include_paths[i]);
    ASSERT_EQ(incpath_load_cached(), 1);
    EXPECT_EQ(find("sys/types.h", INCPATH_KIND_ANGLE), (V{"b"}));
}

TEST_F(IncPath, DamagedCacheIsAFailedRead) {
    add_and_scan({"a", "b"});
    std::string cache = root + "/misc/_include.pth";
    const std::vector<std::uint8_t> good = read_bytes(cache);
    auto try_read = [&](const std::vector<std::uint8_t>& b) {
        write_bytes(cache, b);
        IncludeScanContext* ctx = incpath_new_context();
        int r = incpath_read_cache(ctx);
        int count = ctx->count;
        incpath_free_context(ctx);
        EXPECT_EQ(err_depth(), 0);
        return r == 1 ? count : (count == 0 ? 0 : -1);
    };
    EXPECT_EQ(try_read(good), 2);
    // Cut short anywhere: never a partial context.
    for (std::size_t n = 0; n < good.size(); n += (n < DBHDR_SIZE ? 97 : 1))
        ASSERT_EQ(try_read(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n))), 0) << n;
    auto patched = [&](std::size_t off, std::uint32_t v, int width) {
        std::vector<std::uint8_t> b = good;
        if (width == 2)
            cfg_put_u16(&b[off], static_cast<std::uint16_t>(v));
        else
            cfg_put_u32(&b[off], v);
        return try_read(b);
    };
    EXPECT_EQ(patched(DBHDR_SIZE + 8, 0, 4), 0);       // count 0: like a missing file
    EXPECT_EQ(patched(DBHDR_SIZE + 8, 51, 4), 0);      // more than 50 records
    EXPECT_EQ(patched(DBHDR_SIZE + 8, 0x7FFFFFFF, 4), 0);
    EXPECT_EQ(patched(DBHDR_SIZE + 6, 72, 2), 0);      // wrong section id
    std::size_t lists = DBHDR_SIZE + 12 + 2 * 580 + 6;
    EXPECT_EQ(patched(lists + 4, 0x40000000, 4), 0);   // characters beyond the file
    EXPECT_EQ(patched(lists + 16, 0x7FFFFFFF, 4), 0);  // entries beyond the file
    {
        std::vector<std::uint8_t> b = good;
        b[DBHDR_OFF_DATA_VERSION] ^= 0x20;  // the case of the text does not count
        EXPECT_EQ(try_read(b), 2);
        b[DBHDR_OFF_DATA_VERSION] = '#';  // another build
        EXPECT_EQ(try_read(b), 0);
    }
    // Random damage: a failed read or a sound one, never an overflow.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> b = good;
        for (int k = 0; k < 4; ++k) {
            std::size_t at = DBHDR_SIZE + rng() % (b.size() - DBHDR_SIZE);
            b[at] = static_cast<std::uint8_t>(rng());
        }
        int r = try_read(b);
        EXPECT_TRUE(r == 0 || r == 2) << round;
    }
}

TEST_F(IncPath, CacheFromAnotherBuildIsScannedInstead) {
    add_and_scan({"a"});
    std::string cache = root + "/misc/_include.pth";
    std::vector<std::uint8_t> b = read_bytes(cache);
    b[DBHDR_OFF_DATA_VERSION] = '#';
    write_bytes(cache, b);
    for (int i = 0; i < g_include_path_count; ++i) incpath_free_entry_lists(&g_include_paths[i]);
    EXPECT_EQ(incpath_load_cached(), 0);
    incpath_start_rule();  // no thread: scans at once and rewrites the cache
    EXPECT_EQ(find("b.h", INCPATH_KIND_ANGLE), (V{"a/sub"}));
    EXPECT_EQ(read_bytes(cache)[DBHDR_OFF_DATA_VERSION], 'V');
}

}  // namespace
