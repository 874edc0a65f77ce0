// Database files: round trip, header bytes, failed writes, the up-to-date
// check, corrupt files, define groups and the in-place update.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../db_table_dump.h"
#include "../db_test_fixture.h"
#include "dbf_files.h"
#include "plat_md5.h"
#include "plat_paths.h"
#include "obj_lists.h"
#include "rc_token_hash.h"

namespace {

std::string native(const std::u16string& p) { return plat_path_to_native(p); }

std::vector<std::uint8_t> read_bytes(const std::u16string& path) {
    std::vector<std::uint8_t> out;
    std::FILE* f = std::fopen(native(path).c_str(), "rb");
    if (f == nullptr) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return out;
}

void write_bytes(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(native(path).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void write_text(const std::u16string& path, const std::string& text) {
    write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void set_mtime(const std::u16string& path, std::time_t t) {
    struct utimbuf u = {t, t};
    ASSERT_EQ(::utime(native(path).c_str(), &u), 0);
}

std::string dump(const FileRecord* f) { return db_table_dump(f); }

class DbfTest : public DbTest {
public:
    std::u16string dir_;
    std::u16string source_;
    LineArray lines_ = {};

    void SetUp() override {
        DbTest::SetUp();
        dir_ = plat_path_from_native(std::string(VC_TEST_TMP) + "/dbf");
        plat_ensure_folder(dir_ + u"/src");
        plat_set_data_folder(dir_ + u"/data");
        source_ = dir_ + u"/src/sample.c";
        dbf_services() = DbfServices{};
        dbf_services().index_token_name = rc_index_token_name;
        g_dbf_fail_write_beyond = -1;
    }
    void TearDown() override {
        doc_free_line_array(&lines_);
        g_dbf_fail_write_beyond = -1;
        DbTest::TearDown();
    }

    static void set_completeness(FileRecord* f, int v) { f->state = (f->state & ~FRS_DB_COMPLETENESS) | (v << 22); }

    // A parsed-looking record: tokens, type chains, members, a line table
    // with a #define group, references and a name index, built through the
    // data model's own insertion functions.
    FileRecord* build(const std::string& text = "#define A 1\n#define B 2\n\nint x;\nint y;\n") {
        write_text(source_, text);
        doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), TENC_ANSI, &lines_);
        FileRecord* f = new_file(source_.c_str());
        TokenBlock* b0 = f->object_lists[0].tokens;
        TokenRecord a = test_token(u"A", DT_DEF1_NAME);
        TokenRecord bb = test_token(u"B", DT_DEF1_NAME);
        EXPECT_EQ(tkn_insert_record(f, &a, b0, 0, b0->count, 1), 0);
        EXPECT_EQ(tkn_insert_record(f, &bb, b0, 0, b0->count, 2), 0);
        TokenBlock* b3 = f->object_lists[3].tokens;
        TokenRecord x = test_token(u"x");
        TokenRecord y = test_token(u"y");
        TokenRecord unnamed = test_token(nullptr);
        unnamed.type_use_count = -1;
        EXPECT_EQ(tkn_insert_record(f, &x, b3, 3, b3->count, 4), 0);
        EXPECT_EQ(tkn_insert_record(f, &y, b3, 3, b3->count, 5), 0);
        EXPECT_EQ(tkn_insert_record(f, &unnamed, b3, 3, b3->count, 5), 0);
        f = g_current_file;
        f->type_chains->entries[0] = {DT_INT, TCE_LAST, 3, 77, {1, 2}};
        f->type_chains->count = 1;
        f->member_table->entries[0] = {5, 1};
        f->member_table->count = 1;
        const char16_t shorts[] = u"p\0q";
        std::memcpy(f->short_table, shorts, sizeof(char16_t) * 3);
        f->short_count = 3;
        lt_test_write_statement(1, LT_DEF_1, 1);
        lt_test_write_statement(2, LT_DEF_1, 1);
        f->line_index->lines[3] = LPA_BLANK_LINE;
        lt_test_write_statement(4, LT_DECL, 1);
        lt_test_write_statement(5, LT_DECL, 2);
        lt_test_set_line_count(5);
        ReferenceStore* s = f->ref_store;
        s->links->entries[1] = {3, 0};
        s->links->count = 2;
        s->uses->entries[1] = {1, 2, 3};
        s->uses->count = 2;
        s->records->entries[3] = {3, 1, 1};
        const char16_t mt[] = u"AB";
        std::memcpy(s->macros->text, mt, 4);
        s->macros->text_used = 2;
        s->macros->index[0] = 1;
        s->macros->index_count = 1;
        const char16_t nt[] = u"x\0y";
        std::memcpy(s->names->text, nt, 6);
        s->names->text_used = 3;
        s->names->entries[0] = {0, 0, 1, 4};
        s->names->parallel[0] = {7, 8};
        s->names->count = 1;
        s->names->slots[0] = {3, 0};
        s->names->slot_count = 1;
        s->names->stored_count = 9;
        f->next_ctag_no = 4;
        f->written_stamp = {{1, 2, 3, 4, 5, 6, 0, 0, 0}};
        set_completeness(f, 1);
        return f;
    }

    std::u16string db_path() { return dbf_database_path(source_.c_str(), false); }

    // A fresh run of the program: the file table empty, a record for the
    // source prepared for loading.
    FileRecord* reset_and_prepare() {
        db_free_file_table();
        db_alloc_file_table();
        FileRecord* f = nullptr;
        fl_get_file_record(&f, source_.c_str(), source_.c_str());
        int index = db_file_index(f);
        db_init_file_record_for_load(f);
        return &g_file_records[index];
    }
};

TEST_F(DbfTest, NameRuleUnderTheDataFolder) {
    struct Case {
        const char16_t* source;
        std::u16string expected;
    } cases[] = {
        {u"/home/u/src/a.c", dir_ + u"/data/DRV/home/u/src/a.c$"},
        {u"/home/u/src/Makefile", dir_ + u"/data/DRV/home/u/src/Makefile.$"},
        {u"/home/u/src/../../../../etc/x.h", dir_ + u"/data/DRV/etc/x.h$"},
        {u"relative/a.c", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(dbf_database_path(c.source, false), c.expected);
}

TEST_F(DbfTest, RoundTripLoadsWithoutParseAndRewritesTheSameBytes) {
    FileRecord* f = build();
    ASSERT_FALSE(err_raised());
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    f = g_current_file;
    ASSERT_FALSE(err_raised());
    std::string before = dump(f);
    std::vector<std::uint8_t> first = read_bytes(db_path());
    ASSERT_GT(first.size(), DBF_HEADER_SIZE);

    FileRecord* g = reset_and_prepare();
    DbfCurrentResult r;
    fl_check_database_current(source_.c_str(), db_path().c_str(), false, TENC_AUTO, &r);
    EXPECT_EQ(r.current, 1);
    EXPECT_EQ(r.note, 1);
    LineArray loaded = {};
    ASSERT_EQ(fl_load_database_file(g, db_path().c_str(), DBF_PURPOSE_EDIT, &loaded), 1)
        << err_top_id() << " " << g_error_in_id;
    g = &g_file_records[1];
    EXPECT_EQ(dump(g), before);
    ASSERT_EQ(loaded.count, lines_.count);
    EXPECT_EQ(std::u16string(loaded.lines[0].text), u"#define A 1");
    EXPECT_EQ(std::u16string(loaded.lines[4].text), u"int y;");

    // The same database written again gives the same bytes.
    set_completeness(g, 1);
    ASSERT_EQ(fl_write_database_file(g, &loaded, source_.c_str()), 1);
    doc_free_line_array(&loaded);
    std::vector<std::uint8_t> second = read_bytes(db_path());
    ASSERT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first);
}

TEST_F(DbfTest, HeaderFixedBytesAndDirectory) {
    FileRecord* f = build();
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    std::vector<std::uint8_t> h = read_bytes(db_path());
    ASSERT_GT(h.size(), DBF_HEADER_SIZE + 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(&h[256]), "Zib Hulm Vantrel C Data File");
    EXPECT_STREQ(reinterpret_cast<const char*>(&h[768]), "VantrelC database file, layout 2");
    EXPECT_EQ(cfg_get_u16(&h[1024]), 31);
    EXPECT_EQ(h[1026], 231);
    EXPECT_EQ(cfg_get_u32(&h[1027]), 512u);
    EXPECT_EQ(h[1031], 0);
    EXPECT_EQ(cfg_get_u32(&h[1340]), 1u);
    EXPECT_EQ(cfg_get_u32(&h[1352]), 1000u);
    EXPECT_EQ(cfg_get_u32(&h[1420]), 1000u);
    EXPECT_EQ(cfg_get_u32(&h[1424]), 1000u);
    EXPECT_EQ(cfg_get_u32(&h[1444]), 5u);       // lines
    EXPECT_EQ(cfg_get_u32(&h[1448]), 4u);       // statements
    EXPECT_EQ(dbf_get_i32(&h[1452]), -1);       // not a project file
    EXPECT_EQ(cfg_get_u32(&h[2032]) & 7u, 2u);  // complete
    std::int32_t triple[3];
    ASSERT_EQ(db_read_header_triple(db_path().c_str(), triple), 1);
    EXPECT_EQ(triple[0], 5);
    EXPECT_EQ(triple[1], 4);
    EXPECT_EQ(triple[2], -1);
    std::uint8_t md5[PLAT_MD5_SIZE];
    plat_md5_file(source_, md5);
    EXPECT_EQ(std::memcmp(&h[1308], md5, 16), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(h.begin() + 1324, h.begin() + 1340), std::vector<std::uint8_t>(16, 0));
    // Line image prefix, and its length L.
    std::int32_t L = dbf_get_i32(&h[2036 + 4]);
    EXPECT_EQ(cfg_get_u16(&h[2036]), 31);
    EXPECT_EQ(cfg_get_u16(&h[2038]), 1);
    EXPECT_EQ(dbf_get_i32(&h[1348]), L);
    EXPECT_EQ(dbf_get_i32(&h[1360]), 2036 + 8 + 1 + L);  // format options follow the image
    // No references: the referenced-file group is a 6-byte section 27 of count 0, last in the file.
    EXPECT_EQ(dbf_get_i32(&h[1412]), 6);
    EXPECT_EQ(dbf_get_i32(&h[1416]) + 6, static_cast<std::int32_t>(h.size()));
    EXPECT_EQ(dbf_get_i32(&h[1344]), static_cast<std::int32_t>(h.size()) - (2036 + 8 + 1 + L));
    EXPECT_EQ(dbf_get_i32(&h[1368]), dbf_get_i32(&h[1376]));  // tables group opens with the object lists
    // Define group of the two #define lines.
    FileRecord* g = g_current_file;
    ASSERT_EQ(g->define_count, 2);
    EXPECT_EQ(g->define_table[0].group_first, 1);
    EXPECT_EQ(g->define_table[1].group_first, 0);
}

TEST_F(DbfTest, FailedWriteLeavesTheFailedMarkAndReadersReject) {
    FileRecord* f = build();
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    long long full = static_cast<long long>(read_bytes(db_path()).size());
    for (long long limit : {2036LL + 20, full / 2, full - 3}) {
        err_reset();
        f = g_current_file;
        set_completeness(f, 1);
        g_dbf_fail_write_beyond = limit;
        EXPECT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 0) << limit;
        g_dbf_fail_write_beyond = -1;
        EXPECT_TRUE(err_raised());
        std::vector<std::uint8_t> h = read_bytes(db_path());
        ASSERT_GE(h.size(), DBF_HEADER_SIZE);
        EXPECT_EQ(h[1026], 232) << limit;
        EXPECT_EQ(cfg_get_u32(&h[2032]) & 7u, 3u) << limit;
        int note = 0;
        EXPECT_EQ(db_read_file_header(db_path().c_str(), &note, nullptr), 0);
        err_reset();
        DbfCurrentResult r;
        fl_check_database_current(source_.c_str(), db_path().c_str(), false, TENC_AUTO, &r);
        EXPECT_EQ(r.db_accepted, 0);
        EXPECT_EQ(r.current, 0);
    }
}

// A write that the file-size limit cuts short (in a child process, with the
// limit's signal ignored) fails with the error raised and leaves a file that
// carries the failed mark; when even the mark cannot be written (the limit
// falls before it), the file is removed.
TEST_F(DbfTest, WriteCutShortByTheSizeLimit) {
    FileRecord* f = build();
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    const long long full = static_cast<long long>(read_bytes(db_path()).size());
    ASSERT_GT(full, 6000);
    for (long long limit : {1024LL, 3000LL, full / 2, full - 100}) {
        SCOPED_TRACE(limit);
        std::fflush(nullptr);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
            err_reset();
            FileRecord* g = g_current_file;
            set_completeness(g, 1);
            int written = fl_write_database_file(g, &lines_, source_.c_str());
            ::_exit(written != 0 ? 1 : !err_raised() ? 2 : (g->state & FRS_DB_PRESENT) != 0 ? 4 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<std::uint8_t> h = read_bytes(db_path());
        if (limit < DBHDR_OFF_MARK + 8) {
            EXPECT_TRUE(h.empty()) << h.size();
        } else {
            ASSERT_GT(h.size(), static_cast<std::size_t>(DBHDR_OFF_WRITE_MARK));
            EXPECT_LE(static_cast<long long>(h.size()), limit);
            EXPECT_EQ(h[DBHDR_OFF_WRITE_MARK], 232);
            if (h.size() >= DBF_HEADER_SIZE) EXPECT_EQ(cfg_get_u32(&h[2032]) & 7u, 3u);
        }
        DbfCurrentResult r;
        fl_check_database_current(source_.c_str(), db_path().c_str(), false, TENC_AUTO, &r);
        EXPECT_EQ(r.current, 0);
        err_reset();
    }
}

int g_font_answer = 2;
int font_check(const std::uint8_t*, int) { return g_font_answer; }

TEST_F(DbfTest, UpToDateTable) {
    std::string text = "int x;\n";
    struct Case {
        const char* what;
        std::function<void(DbfTest*)> change;
        int encoding;
        int current;
    };
    std::vector<Case> cases = {
        {"unchanged", [](DbfTest*) {}, TENC_AUTO, 1},
        {"touched, same bytes", [](DbfTest* t) { set_mtime(t->source_, 1000000000); }, TENC_AUTO, 1},
        {"changed bytes", [](DbfTest* t) {
             write_text(t->source_, "int y;\n");
             set_mtime(t->source_, 1000000000);
         }, TENC_AUTO, 0},
        {"other encoding asked", [](DbfTest*) {}, TENC_UTF8, 0},
        {"same encoding asked", [](DbfTest*) {}, TENC_ANSI, 1},
        {"completeness 1", [](DbfTest* t) {
             auto b = read_bytes(t->db_path());
             cfg_put_u32(&b[2032], (cfg_get_u32(&b[2032]) & ~7u) | 1u);
             write_bytes(t->db_path(), b);
         }, TENC_AUTO, 0},
        {"placeholder", [](DbfTest* t) {
             auto b = read_bytes(t->db_path());
             cfg_put_u32(&b[2032], cfg_get_u32(&b[2032]) & ~7u);
             write_bytes(t->db_path(), b);
         }, TENC_AUTO, 0},
        {"written by a build of another layout", [](DbfTest* t) {
             auto b = read_bytes(t->db_path());
             b[768 + 30] = '9';
             write_bytes(t->db_path(), b);
         }, TENC_AUTO, 0},
        {"font metrics changed", [](DbfTest*) { g_font_answer = 3; }, TENC_AUTO, 0},
        {"no source", [](DbfTest* t) { std::remove(native(t->source_).c_str()); }, TENC_AUTO, 0},
    };
    for (const auto& c : cases) {
        db_free_file_table();
        db_alloc_file_table();
        g_font_answer = 2;
        dbf_services().font_check = font_check;
        write_text(source_, text);
        set_mtime(source_, 900000000);
        FileRecord* f = new_file(source_.c_str());
        set_completeness(f, 1);
        ASSERT_EQ(fl_write_database_file(f, nullptr, source_.c_str()), 1) << c.what;
        c.change(this);
        DbfCurrentResult r;
        fl_check_database_current(source_.c_str(), db_path().c_str(), false, c.encoding, &r);
        EXPECT_EQ(r.current, c.current) << c.what;
        EXPECT_FALSE(err_raised()) << c.what;
    }
    // Without a database path only the source is looked at.
    DbfCurrentResult r;
    write_text(source_, text);
    fl_check_database_current(source_.c_str(), nullptr, false, TENC_AUTO, &r);
    EXPECT_EQ(r.source_found, 1);
    EXPECT_EQ(r.current, 0);
}

TEST_F(DbfTest, CorruptFilesAreRejectedWithoutReadingOutOfBounds) {
    FileRecord* f = build();
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    const std::vector<std::uint8_t> good = read_bytes(db_path());
    std::int32_t lt = dbf_get_i32(&good[1400]);
    std::int32_t objlists = dbf_get_i32(&good[1368]);
    std::int32_t lists = dbf_get_i32(&good[objlists + 4]);
    // The first token record of list 3 (tokens of lists 0.. come first: 2 in list 0).
    std::size_t token2 = static_cast<std::size_t>(objlists) + 24 + static_cast<std::size_t>(lists) * 142 + 2 * 51;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    std::vector<Case> cases = {
        {"truncated after the header", [](auto& b) { b.resize(2036 + 3); }},
        {"truncated in the body", [](auto& b) { b.resize(b.size() - 40); }},
        {"wrong section id", [&](auto& b) { cfg_put_u16(&b[lt], 12); }},
        {"block count 101", [&](auto& b) { cfg_put_u32(&b[lt + 2], 101); }},
        {"block entries past the end", [&](auto& b) { cfg_put_u32(&b[lt + 6 + 12], 0x7FFFFFF0); }},
        {"name offset past its pool", [&](auto& b) { cfg_put_u32(&b[token2 + 3], 500); }},
        {"list count past the file", [&](auto& b) { cfg_put_u32(&b[objlists + 4], 0x10000000); }},
        {"directory offset past the end", [&](auto& b) { cfg_put_u32(&b[1400], 0x7FFFFF00); }},
        {"line image length", [&](auto& b) { cfg_put_u32(&b[2036 + 4], 3); }},
    };
    std::mt19937 rng(1234);
    for (int i = 0; i < 60; ++i) {
        cases.push_back({"random bytes", [&rng](auto& b) {
                             std::uniform_int_distribution<std::size_t> at(2036, b.size() - 1);
                             for (int k = 0; k < 8; ++k) b[at(rng)] = static_cast<std::uint8_t>(rng());
                         }});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::vector<std::uint8_t> bad = good;
        c.damage(bad);
        write_bytes(db_path(), bad);
        err_reset();
        FileRecord* g = reset_and_prepare();
        int loaded = fl_load_database_file(g, db_path().c_str(), DBF_PURPOSE_EDIT, nullptr);
        // Every structural damage is refused; random damage may hit words
        // that only change values, which then load as they stand.
        if (i < 9) {
            EXPECT_EQ(loaded, 0) << c.what;
        }
        if (loaded == 0) {
            EXPECT_TRUE(err_raised()) << c.what;
            // The caller parses instead: the record starts again from scratch.
            err_reset();
            g = &g_file_records[1];
            db_free_file_record_tables(g, 0);
            g->state &= ~FRS_RELEASED;
            EXPECT_EQ(db_init_new_file_record(g, nullptr), 1) << c.what;
        }
    }
}

TEST_F(DbfTest, DefineGroups) {
    struct Case {
        const char* what;
        std::function<void()> fill;
        std::vector<std::pair<int, int>> expected;  // {token, first}
    };
    std::vector<Case> cases = {
        {"no defines", [] { lt_test_write_statement(1, LT_DECL, 1); }, {}},
        {"last statement only", [] {
             lt_test_write_statement(1, LT_DECL, 1);
             lt_test_write_statement(2, LT_DEF_1, 1);
         }, {}},
        {"two adjacent then blank", [] {
             lt_test_write_statement(1, LT_DEF_1, 1);
             lt_test_write_statement(2, LT_DEF_2, 1);
             g_current_file->line_index->lines[3] = LPA_BLANK_LINE;
             lt_test_write_statement(4, LT_DECL, 1);
         }, {{1001, 1}, {2001, 0}}},
        {"define after a blank line", [] {
             lt_test_write_statement(1, LT_DEF_1, 1);
             g_current_file->line_index->lines[2] = LPA_BLANK_LINE;
             lt_test_write_statement(3, LT_DEF_1, 1);
         }, {{1001, 1}}},
    };
    for (const auto& c : cases) {
        db_free_file_table();
        db_alloc_file_table();
        FileRecord* f = new_file(source_.c_str());
        c.fill();
        f = g_current_file;
        db_collect_define_entries(f);
        std::vector<std::pair<int, int>> got;
        for (int i = 0; i < f->define_count; ++i) got.push_back({f->define_table[i].token, f->define_table[i].group_first});
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(DbfTest, InPlaceUpdateRewritesSameSizeGroupsAndInvalidatesOnGrowth) {
    FileRecord* f = build();
    ASSERT_EQ(fl_write_database_file(f, &lines_, source_.c_str()), 1);
    f = g_current_file;
    // Only flags change: the file is rewritten and still loads.
    f->object_lists[3].tokens->tokens[0].flags |= TKF_MARKED;
    f->state |= FRS_DB_UPDATE_MARK;
    db_update_database_files();
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(f->state & FRS_DB_UPDATE_MARK, 0u);
    EXPECT_EQ(db_read_file_header(db_path().c_str(), nullptr, nullptr), 1);
    FileRecord* g = reset_and_prepare();
    ASSERT_EQ(fl_load_database_file(g, db_path().c_str(), DBF_PURPOSE_EDIT, nullptr), 1);
    EXPECT_NE(dump(&g_file_records[1]).find("4096"), std::string::npos);

    // A grown object-list block would overwrite the next group: the file is
    // invalidated instead.
    g = &g_file_records[1];
    TokenBlock* b3 = g->object_lists[3].tokens;
    TokenRecord z = test_token(u"z");
    db_set_current_file_index(1);
    ASSERT_EQ(tkn_insert_record(g, &z, b3, 3, b3->count, 5), 0);
    g->state |= FRS_DB_UPDATE_MARK;
    db_update_database_files();
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(db_read_file_header(db_path().c_str(), nullptr, nullptr), 0);
}

}  // namespace

namespace {

// A header and a file that includes it and refers to its token; written in
// one run, loaded in another where the header has another file index.
TEST_F(DbfTest, IncludedAndReferencedFilesAreBoundOnLoad) {
    std::u16string header = dir_ + u"/src/h.h";
    write_text(header, "int T;\n");
    write_text(source_, "#include \"h.h\"\nint U;\n");
    FileRecord* h = new_file(header.c_str());
    TokenBlock* hb = h->object_lists[3].tokens;
    TokenRecord t = test_token(u"T");
    ASSERT_EQ(tkn_insert_record(h, &t, hb, 3, 0, 1), 0);
    h = g_current_file;
    int h_old = db_file_index(h);
    int t_number = h->object_lists[3].tokens->tokens[0].number;
    set_completeness(h, 1);
    ASSERT_EQ(fl_write_database_file(h, nullptr, header.c_str()), 1);

    FileRecord* m = new_file(source_.c_str());
    int inc = obj_add_include_lists(&g_file_records[h_old], 13);
    ASSERT_GE(inc, OL_FIXED_LISTS);
    m = g_current_file;
    ASSERT_EQ(m->object_lists[inc + 1].kind, DummyObjLst);
    TokenRecord copy = test_token(u"T");
    copy.def_file = static_cast<std::int16_t>(h_old);
    copy.def_token = t_number;
    TokenBlock* db = m->object_lists[inc + 1].tokens;
    ASSERT_EQ(tkn_insert_record(m, &copy, db, inc + 1, db->count, 1), 0);
    TokenBlock* b11 = g_current_file->object_lists[11].tokens;
    ASSERT_EQ(tkn_insert_record(g_current_file, &copy, b11, 11, b11->count, 1), 0);
    m = g_current_file;
    NameIndex* ni = m->ref_store->names;
    ni->files[0] = h_old;
    ni->files[1] = 77;  // a slot beyond the table
    ni->file_count = 2;
    set_completeness(m, 1);
    ASSERT_EQ(fl_write_database_file(m, nullptr, source_.c_str()), 1) << err_top_id() << " " << g_error_in_id;
    EXPECT_EQ(g_path_map.items[h_old], 0);
    EXPECT_EQ(g_file_records[db_file_index(m)].ref_store->names->files[1], -1);

    // Another run: an unrelated file takes the first slot.
    db_free_file_table();
    db_alloc_file_table();
    FileRecord* other = new_file(u"/elsewhere/other.c");
    ASSERT_NE(other, nullptr);
    auto prepare = [](const std::u16string& path) {
        FileRecord* f = nullptr;
        fl_get_file_record(&f, path.c_str(), path.c_str());
        int index = db_file_index(f);
        db_init_file_record_for_load(f);
        return index;
    };
    int h_new = prepare(header);
    ASSERT_NE(h_new, h_old);
    ASSERT_EQ(fl_load_database_file(&g_file_records[h_new], dbf_database_path(header.c_str(), false).c_str(),
                                    DBF_PURPOSE_EDIT, nullptr),
              1);
    int m_new = prepare(source_);
    ASSERT_EQ(fl_load_database_file(&g_file_records[m_new], db_path().c_str(), DBF_PURPOSE_EDIT, nullptr), 1)
        << err_top_id() << " " << g_error_in_id;
    FileRecord* lm = &g_file_records[m_new];
    const ObjectList& l = lm->object_lists[inc];
    EXPECT_EQ(l.file_index, h_new);
    EXPECT_NE(l.include_flags & OLI_BOUND, 0u);
    ASSERT_NE(l.header_name, nullptr);
    EXPECT_EQ(std::u16string(l.header_name), header);
    EXPECT_EQ(lm->object_lists[inc + 1].tokens->tokens[0].def_file, h_new);
    EXPECT_EQ(lm->object_lists[inc + 1].tokens->tokens[0].def_token, t_number);
    EXPECT_EQ(lm->object_lists[11].tokens->tokens[0].def_file, h_new);
    EXPECT_EQ(lm->ref_store->names->files[0], h_new);
    EXPECT_EQ(lm->ref_store->names->files[1], -1);
    EXPECT_EQ(inc_standin_edge_flag(0, m_new, h_new), 0);

    // A header that is not loaded cannot be bound: the stored database is
    // abandoned (the caller parses instead).
    db_free_file_table();
    db_alloc_file_table();
    int alone = prepare(source_);
    err_reset();
    EXPECT_EQ(fl_load_database_file(&g_file_records[alone], db_path().c_str(), DBF_PURPOSE_EDIT, nullptr), 0);
    EXPECT_TRUE(err_raised());
    EXPECT_EQ(g_error_in_id, 332);
}

}  // namespace
