// The usability decision of a loaded file's database, case by case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "dbf_files.h"
#include "dbf_format.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "freload_usable.h"

namespace {

namespace fs = std::filesystem;

enum DbKind { NO_DB, GOOD_DB, PARTIAL_DB, BAD_DB };

struct Case {
    const char* name;
    bool had_source, source_now, db_present, foreign;
    DbKind db;
    bool db_same, src_same, header_same;
    int views;
    int decision;
};

class UsableTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        dir_ = fs::path(VC_TEST_TMP) / "usable";
        fs::create_directories(dir_);
        src_ = (dir_ / "unit.c").u16string();
    }
    void TearDown() override {
        err_reset();
        err_thread_detach();
    }
    void write_source(bool present) {
        fs::remove(fs::path(src_));
        if (!present) return;
        std::FILE* f = std::fopen(fs::path(src_).c_str(), "wb");
        std::fputs("int x;\n", f);
        std::fclose(f);
    }
    // The database file; returns its stamp and fills the header's source stamp.
    void write_db(DbKind kind, const SourceStamp& header_stamp) {
        std::u16string p = dbf_database_path(src_.c_str(), true);
        ASSERT_FALSE(p.empty());
        fs::remove(fs::path(p));
        if (kind == NO_DB) return;
        std::uint8_t h[DBF_HEADER_SIZE] = {};
        db_fill_file_header(h);
        std::uint32_t state = kind == PARTIAL_DB ? 1u : 2u;
        dbf_put_i32(h + DBF_OFF_STATE, static_cast<std::int32_t>(state));
        for (int i = 0; i < 9; ++i) dbf_put_i32(h + DBF_OFF_SOURCE_STAMP + 4 * i, header_stamp.fields[i]);
        if (kind == BAD_DB) std::memset(h + 256, 'x', 16);  // another build's signature
        std::FILE* f = std::fopen(fs::path(p).c_str(), "wb");
        std::fwrite(h, 1, sizeof h, f);
        std::fclose(f);
    }
    fs::path dir_;
    std::u16string src_;
};

SourceStamp shifted(SourceStamp s) {
    s.fields[5] -= 3;  // three years earlier
    return s;
}

TEST_F(UsableTest, DecisionTable) {
    const Case cases[] = {
        // had, now, dbp, foreign, db, db_same, src_same, hdr_same, views, decision
        {"current", true, true, true, false, GOOD_DB, true, true, true, 0, FRL_CURRENT},
        {"source changed", true, true, true, false, GOOD_DB, true, false, true, 0, FRL_PARSE},
        {"db file changed", true, true, true, false, GOOD_DB, false, true, true, 0, FRL_PARSE},
        {"foreign db", true, true, true, true, GOOD_DB, true, true, true, 0, FRL_PARSE},
        {"db not acceptable", true, true, true, false, BAD_DB, true, true, true, 0, FRL_PARSE},
        {"view wants complete", true, true, true, false, PARTIAL_DB, true, true, true, 1, FRL_PARSE},
        {"partial ok without view", true, true, true, false, PARTIAL_DB, true, true, true, 0, FRL_CURRENT},
        {"source deleted, db kept", true, false, true, false, GOOD_DB, true, false, true, 0, FRL_CURRENT},
        {"source deleted, db changed", true, false, true, false, GOOD_DB, false, false, true, 0, FRL_READ},
        {"source deleted, header differs", true, false, true, false, GOOD_DB, true, false, false, 0, FRL_READ},
        {"source deleted, no db", true, false, true, false, NO_DB, true, false, true, 0, FRL_NOTHING},
        {"source deleted, db absent before", true, false, false, false, GOOD_DB, true, false, true, 0,
         FRL_NOTHING},
        {"new source, good db", false, true, false, false, GOOD_DB, true, false, true, 0, FRL_READ},
        {"new source, bad db", false, true, false, false, BAD_DB, true, false, true, 0, FRL_PARSE},
        {"no source, db current", false, false, true, false, GOOD_DB, true, false, true, 0, FRL_CURRENT},
        {"no source, db changed", false, false, true, false, GOOD_DB, false, false, true, 0, FRL_READ},
        {"no source, db bad", false, false, true, false, BAD_DB, true, false, true, 0, FRL_NOTHING},
        {"no source, foreign good", false, false, true, true, GOOD_DB, true, false, true, 0, FRL_READ},
        {"no source, nothing", false, false, false, false, NO_DB, true, false, true, 0, FRL_NOTHING},
    };
    for (const Case& c : cases) {
        write_source(c.source_now);
        SourceStamp now_src{};
        if (c.source_now) ASSERT_EQ(util_file_mod_time(src_.c_str(), &now_src), 0);
        FileRecord rec{};
        rec.source_path = src_.data();
        rec.source_stamp = c.src_same && c.source_now ? now_src : shifted(now_src);
        SourceStamp header_stamp = c.header_same ? rec.source_stamp : shifted(rec.source_stamp);
        write_db(c.db, header_stamp);
        SourceStamp db_stamp{};
        util_file_mod_time(dbf_database_path(src_.c_str(), false).c_str(), &db_stamp);
        rec.db_file_stamp = c.db_same ? db_stamp : shifted(db_stamp);
        rec.state = (c.had_source ? FRS_SOURCE_PRESENT : 0u) | (c.db_present ? FRS_DB_PRESENT : 0u) |
                    (c.foreign ? FRS_DB_FOREIGN : 0u);
        rec.view_uses = c.views;
        FlUsability u;
        int r = fl_database_usable(&rec, &u);
        EXPECT_EQ(u.decision, c.decision) << c.name;
        EXPECT_EQ(r, c.decision == FRL_CURRENT ? 1 : 0) << c.name;
        EXPECT_EQ(u.source_present, c.source_now ? 1 : 0) << c.name;
        EXPECT_FALSE(err_raised()) << c.name;
        EXPECT_FALSE(u.db_path.empty()) << c.name;
    }
}

TEST_F(UsableTest, ARelativePathHasNoDatabasePath) {
    FileRecord rec{};
    std::u16string rel = u"relative.c";
    rec.source_path = rel.data();
    FlUsability u;
    EXPECT_EQ(fl_database_usable(&rec, &u), 0);
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(err_top_id(), DBF_ERR_PATH);
    EXPECT_EQ(u.decision, FRL_NOTHING);
}

}  // namespace
