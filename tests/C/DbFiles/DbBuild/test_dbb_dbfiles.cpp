// Database files through the one open call: a parsed file is written and a
// later run loads it without a parse and with the same tables and outline;
// damaged files and files built under other settings are parsed again;
// dbcheck --data tells which of the two happened.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "../db_table_dump.h"
#include "dbb_fixture.h"
#include "dbf_files.h"
#include "inch_hierarchy.h"
#include "plat_paths.h"

namespace {

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                  static_cast<std::streamsize>(b.size()));
}

std::string read_text(const std::string& path) {
    std::vector<std::uint8_t> b = read_bytes(path);
    return std::string(b.begin(), b.end());
}

int record_of(const std::string& path) {
    std::u16string w = dbb_wide(path);
    for (int i = 1; i < g_file_count; ++i)
        if (fr_usable(&g_file_records[i]) && std::u16string(g_file_records[i].source_path) == w) return i;
    return -1;
}

// Everything the checks read of a file's outline.
std::string outline_text(const DbdOutline* o) {
    if (o == nullptr) return "(none)";
    std::ostringstream s;
    s << o->lines << " " << o->statements << " " << o->invalid_sentences << "\n";
    for (const DbdStatement& st : o->statement_list) s << st.line << ":" << st.kind << " ";
    s << "\n";
    for (const DbdObject& obj : o->objects) s << obj.kind << " " << dbb_narrow(obj.name) << "@" << obj.line << "\n";
    for (const DbdInclude& inc : o->includes)
        s << "inc " << dbb_narrow(inc.name) << " -> " << dbb_narrow(inc.path) << " @" << inc.line << " "
          << (inc.file_index > 0) << " " << inc.angled << "\n";
    return s.str();
}

int s_parse_steps = 0;
void count_step(int) { ++s_parse_steps; }

class DbFilesTest : public DbBuildTest {
protected:
    std::string dir_;

    void SetUp() override {
        DbBuildTest::SetUp();
        dir_ = std::string(VC_TEST_TMP) + "/dbfiles_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/src'").c_str());
        plat_set_data_folder(dbb_wide(dir_ + "/data"));
        for (const char* name : {"a.c", "b.h", "c.h"}) write_source(name, read_text(fixture(name)));
        start();
    }

    void TearDown() override {
        DbBuildTest::TearDown();
        plat_set_data_folder(u"");
        g_dbf_fail_write_beyond = -1;
    }

    // The settings of a run and the step counter of the parse driver.
    void start() {
        dbd_settings().database_files = true;
        pdrv_hooks().after_step = count_step;
        s_parse_steps = 0;
    }

    // A new run of the program: every table freed, the parser set up again.
    void restart() {
        DbBuildTest::TearDown();
        DbBuildTest::SetUp();
        start();
    }

    std::string src(const std::string& name) const { return dir_ + "/src/" + name; }
    void write_source(const std::string& name, const std::string& text) {
        std::ofstream(src(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string db_file(const std::string& name) const {
        return plat_path_to_native(dbf_database_path(dbb_wide(src(name)).c_str(), false));
    }

    // Tables and outline of the three files, in include order.
    std::string state_of_all() {
        std::string out;
        for (const char* name : {"a.c", "b.h", "c.h"}) {
            int i = record_of(src(name));
            out += std::string("== ") + name + "\n";
            if (i <= 0) continue;
            out += outline_text(dbd_outline(i));
            out += tables_of(name);
        }
        return out;
    }

    // The stored tables of a file; the visit mark and the fresh-parse mark
    // belong to the run.
    std::string tables_of(const std::string& name) {
        FileRecord& f = g_file_records[record_of(src(name))];
        const std::uint32_t state = f.state;
        f.state &= ~(FRS_VISITED | FRS_FRESH_PARSE);
        std::string out = db_table_dump(&f);
        f.state = state;
        return out;
    }

    int source_of(const std::string& name) { return dbd_file_source(record_of(src(name))); }
};

}  // namespace

// Parse, write, a new run: the databases load without a parse, their tables
// and outlines equal the parsed ones, and writing again gives the same bytes.
TEST_F(DbFilesTest, RoundTripThroughARealParse) {
    ASSERT_NE(open(src("a.c")), nullptr) << err_top_id();
    EXPECT_EQ(source_of("a.c"), DBD_SOURCE_PARSED);
    EXPECT_EQ(source_of("c.h"), DBD_SOURCE_PARSED);
    EXPECT_GT(s_parse_steps, 0);
    const std::string parsed = state_of_all();
    const std::vector<std::uint8_t> first = read_bytes(db_file("a.c"));
    ASSERT_GT(first.size(), DBF_HEADER_SIZE);
    ASSERT_FALSE(read_bytes(db_file("c.h")).empty());

    restart();
    FileRecord* f = nullptr;
    ASSERT_NE(open(src("a.c"), &f), nullptr) << err_top_id();
    EXPECT_FALSE(err_raised());
    EXPECT_EQ(s_parse_steps, 0);
    for (const char* name : {"a.c", "b.h", "c.h"}) EXPECT_EQ(source_of(name), DBD_SOURCE_LOADED) << name;
    EXPECT_EQ(state_of_all(), parsed);
    // The hierarchy and the missing row come back with the outline.
    EXPECT_EQ(inch_missing(db_file_index(f)).size(), 1u);
    EXPECT_EQ(inch_tree(db_file_index(f)).size(), 3u);
    // The source text is there for the views.
    const LineArray* lines = dbd_source_lines(db_file_index(f));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->count, dbd_outline(db_file_index(f))->lines);

    const int a = db_file_index(f);
    FileRecord* rec = &g_file_records[a];
    rec->state = (rec->state & ~FRS_DB_COMPLETENESS) | (1u << 22);
    ASSERT_EQ(fl_write_database_file(rec, dbd_source_lines(a), rec->source_path), 1) << err_top_id();
    std::vector<std::uint8_t> second = read_bytes(db_file("a.c"));
    ASSERT_EQ(second.size(), first.size());
    // Apart from the source stamp, byte for byte.
    for (std::size_t i = DBF_OFF_SOURCE_STAMP; i < DBF_OFF_SOURCE_STAMP + 36; ++i) second[i] = first[i];
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i], first[i]) << "byte " << i;
}

// Damaged database files, files of another layout and files built under
// other definitions are parsed again, with the same result as the first
// parse; the parse writes a sound file that the next run loads.
TEST_F(DbFilesTest, DamagedFilesAreRejectedAndParsedAgain) {
    ASSERT_NE(open(src("a.c")), nullptr);
    const std::string reference = outline_text(dbd_outline(record_of(src("a.c"))));
    const std::vector<std::uint8_t> good = read_bytes(db_file("a.c"));
    ASSERT_GT(good.size(), DBF_HEADER_SIZE + 64);
    auto dir = [&](int word) { return static_cast<std::size_t>(dbf_dir_get(good.data(), word)); };

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        bool defines = false;
        const char* target = "a.c";
    } cases[] = {
        {"truncated after the header", [](auto& b) { b.resize(DBF_HEADER_SIZE + 10); }},
        {"random body",
         [](auto& b) {
             std::mt19937 rng(7);
             for (std::size_t i = DBF_HEADER_SIZE; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(rng());
         }},
        {"wrong section id", [&](auto& b) { b[dir(DBD_LT_OFF)] ^= 0x5A; }},
        {"object lists overwritten",
         [&](auto& b) {
             for (std::size_t i = dir(DBD_OBJLIST_OFF); i < dir(DBD_OBJLIST_OFF) + 40 && i < b.size(); ++i) b[i] = 0xFF;
         }},
        {"outline group id", [&](auto& b) { b[dir(DBD_RESERVED_OFF)] ^= 0x01; }},
        {"outline group cut short", [&](auto& b) { dbf_dir_set(b.data(), DBD_RESERVED_LEN, 5); }},
        {"empty outline group", [&](auto& b) { dbf_dir_set(b.data(), DBD_RESERVED_LEN, 0); }},
        {"no outline group",
         [&](auto& b) {
             dbf_dir_set(b.data(), DBD_RESERVED_LEN, DBF_ABSENT);
             dbf_dir_set(b.data(), DBD_RESERVED_OFF, DBF_ABSENT);
         }},
        {"outline group past the end", [&](auto& b) { dbf_dir_set(b.data(), DBD_RESERVED_OFF, 0x7FFFFFF0); }},
        {"outline object kind",
         [&](auto& b) {
             // The first object's kind: behind the statements of the group.
             std::size_t p = dir(DBD_RESERVED_OFF) + 6 + 4;
             std::int32_t settings = dbf_get_i32(&b[p]);
             p += 4 + 2 * static_cast<std::size_t>(settings) + 12;
             std::int32_t statements = dbf_get_i32(&b[p]);
             p += 4 + 8 * static_cast<std::size_t>(statements) + 4;
             dbf_put_i32(&b[p], 99);
         }},
        {"other layout text", [](auto& b) { b[768 + 4] ^= 0x20; }},
        {"other definitions", [](auto&) {}, true},
        // A header whose file does not load is parsed, and its includer with it.
        {"damaged header", [](auto& b) { b.resize(DBF_HEADER_SIZE + 100); }, false, "b.h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = read_bytes(db_file(c.target));
        if (std::string(c.target) == "a.c") bytes = good;
        c.damage(bytes);
        write_bytes(db_file(c.target), bytes);
        restart();
        if (c.defines) dbd_settings().defines.push_back({u"EXTRA", u"2"});
        const DbdOutline* o = open(src("a.c"));
        ASSERT_NE(o, nullptr) << err_top_id();
        EXPECT_FALSE(err_raised());
        EXPECT_EQ(source_of("a.c"), DBD_SOURCE_PARSED);
        EXPECT_EQ(source_of(c.target), DBD_SOURCE_PARSED);
        EXPECT_EQ(outline_text(o), reference);
        // The parse wrote a sound file again.
        restart();
        if (c.defines) dbd_settings().defines.push_back({u"EXTRA", u"2"});
        ASSERT_NE(open(src("a.c")), nullptr);
        EXPECT_EQ(source_of("a.c"), DBD_SOURCE_LOADED);
    }
}

// A database file that cannot be written: the open fails with the writer's
// error and DBD_ERR_WRITE on top, hands out the complete record all the same
// (a second open in the run finds it), names every file not written and
// leaves no file that loads; the next run parses those files again, writes
// them and the run after loads them.
TEST_F(DbFilesTest, FailedWritesAreReportedAndParsedAgain) {
    // What the parse built (the tables also hold what writing adds).
    auto outlines = [&] {
        std::string out;
        for (const char* name : {"a.c", "b.h", "c.h"}) out += outline_text(dbd_outline(record_of(src(name))));
        return out;
    };
    ASSERT_NE(open(src("a.c")), nullptr);
    const std::string reference = outlines();
    const std::string outline = outline_text(dbd_outline(record_of(src("a.c"))));
    const std::string data = dir_ + "/data";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int cause;
        std::vector<std::string> failed;
    } cases[] = {
        // The data folder's place taken by a regular file (write permission
        // does not stop a test run as root).
        {"data folder is a file", [&] { std::system(("touch '" + data + "'").c_str()); }, DBF_ERR_PATH,
         {"c.h", "b.h", "a.c"}},
        {"writes cut short", [&] { g_dbf_fail_write_beyond = DBF_HEADER_SIZE + 3000; }, DBF_ERR_WRITE,
         {"c.h", "b.h", "a.c"}},
        // Only a header's file: its place is taken by a folder.
        {"header's file is a folder", [&] { std::system(("mkdir -p '" + db_file("c.h") + "'").c_str()); },
         DBF_ERR_OPEN, {"c.h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + data + "'").c_str());
        restart();
        c.prepare();
        FileRecord* f = nullptr;
        std::u16string path = dbb_wide(src("a.c"));
        EXPECT_EQ(fl_open_file_database(path.c_str(), &f), 0);
        g_dbf_fail_write_beyond = -1;
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(err_top_id(), DBD_ERR_WRITE);
        EXPECT_TRUE(error_on_stack(c.cause));
        std::vector<std::string> failed;
        for (const DbdWriteFailure& w : dbd_write_failures()) {
            failed.push_back(dbb_narrow(w.source).substr(src("").size()));
            EXPECT_EQ(dbb_narrow(w.database), db_file(failed.back()));
            EXPECT_EQ(w.error_id, c.cause);
        }
        EXPECT_EQ(failed, c.failed);
        // The build itself is complete and stays in memory.
        EXPECT_EQ(outlines(), reference);
        for (const std::string& name : c.failed) {
            EXPECT_EQ(g_file_records[record_of(src(name))].state & FRS_DB_PRESENT, 0u) << name;
            // A file left behind carries the failed mark.
            struct stat st;
            if (::stat(db_file(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            std::vector<std::uint8_t> b = read_bytes(db_file(name));
            ASSERT_GT(b.size(), DBHDR_OFF_WRITE_MARK) << name;
            EXPECT_EQ(b[DBHDR_OFF_WRITE_MARK], 232) << name;
        }
        err_reset();
        const DbdOutline* again = open(src("a.c"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(outline_text(again), outline);
        EXPECT_FALSE(err_raised());

        std::system(("test -d '" + data + "' || rm -f '" + data + "'; test -d '" + db_file("c.h") + "' && rmdir '" +
                     db_file("c.h") + "'").c_str());
        restart();
        ASSERT_NE(open(src("a.c")), nullptr) << err_top_id();
        EXPECT_FALSE(err_raised());
        EXPECT_TRUE(dbd_write_failures().empty());
        for (const std::string& name : c.failed) EXPECT_EQ(source_of(name), DBD_SOURCE_PARSED) << name;
        EXPECT_EQ(outline_text(dbd_outline(record_of(src("a.c")))), outline);
        restart();
        ASSERT_NE(open(src("a.c")), nullptr);
        for (const char* name : {"a.c", "b.h", "c.h"}) EXPECT_EQ(source_of(name), DBD_SOURCE_LOADED) << name;
    }
}

// dbcheck --data with database files that cannot be written prints what it
// built, names the failure with its error id on standard error and exits 1;
// a run cut short by the file-size limit leaves files that the next run
// parses again.
TEST_F(DbFilesTest, DbcheckFailsWhenItsFilesCannotBeWritten) {
    auto run = [&](const std::string& prefix, const std::string& data, std::string* err) {
        const std::string err_file = dir_ + "/stderr.txt";
        std::string cmd = prefix + std::string(DBCHECK_BIN) + " --data '" + data + "' '" + src("a.c") + "' '" +
                          src("b.h") + "' 2>'" + err_file + "'";
        std::FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p != nullptr && std::fgets(buf, sizeof buf, p)) out += buf;
        int status = p != nullptr ? pclose(p) : -1;
        *err = read_text(err_file);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    };
    std::string err;
    auto [code, out] = run("", dir_ + "/cli", &err);
    ASSERT_EQ(code, 0) << out << err;
    const std::string counts = out;

    // The data folder's place is taken by a file.
    std::system(("touch '" + dir_ + "/plain'").c_str());
    std::tie(code, out) = run("", dir_ + "/plain", &err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, counts);
    EXPECT_NE(err.find("dbcheck: " + src("a.c") + ": error 10017"), std::string::npos) << err;
    EXPECT_NE(err.find("dbcheck: " + src("c.h") + ": error 10017"), std::string::npos) << err;

    // A size limit of 8 KB (the shell counts 512-byte blocks) cuts every file short.
    std::system(("rm -rf '" + dir_ + "/cli'").c_str());
    std::tie(code, out) = run("ulimit -f 16; trap '' XFSZ; ", dir_ + "/cli", &err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, counts);
    EXPECT_NE(err.find(": error 10017"), std::string::npos) << err;
    std::vector<std::uint8_t> cut = read_bytes(
        dir_ + "/cli" + db_file("a.c").substr((dir_ + "/data").size()));
    ASSERT_GT(cut.size(), static_cast<std::size_t>(DBHDR_OFF_WRITE_MARK));
    EXPECT_LE(cut.size(), 8192u);
    EXPECT_EQ(cut[DBHDR_OFF_WRITE_MARK], 232);
    std::tie(code, out) = run("", dir_ + "/cli", &err);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out, counts);
    std::tie(code, out) = run("", dir_ + "/cli", &err);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out.find("source: parsed"), std::string::npos) << out;
}

// A header that changed since its includers were written is parsed again,
// and so are the files that include it.
TEST_F(DbFilesTest, ChangedHeaderReparsesItsIncluders) {
    ASSERT_NE(open(src("a.c")), nullptr);
    write_source("c.h", read_text(src("c.h")) + "int added_later;\n");
    restart();
    const DbdOutline* o = open(src("a.c"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(source_of("c.h"), DBD_SOURCE_PARSED);
    EXPECT_EQ(source_of("b.h"), DBD_SOURCE_PARSED);
    EXPECT_EQ(source_of("a.c"), DBD_SOURCE_PARSED);
    EXPECT_EQ(names(dbd_outline(record_of(src("c.h"))), DBD_GLOBAL),
              (std::vector<std::string>{"shared_count@11", "added_later@14"}));
}

// dbcheck --data: parsed, then loaded with the same counts, then parsed
// again once the source changed.
TEST_F(DbFilesTest, DbcheckTellsParsedFromLoaded) {
    auto run = [&](const std::string& args) {
        std::string cmd = std::string(DBCHECK_BIN) + " --data '" + dir_ + "/cli' " + args + " 2>&1";
        std::FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p != nullptr && std::fgets(buf, sizeof buf, p)) out += buf;
        int status = p != nullptr ? pclose(p) : -1;
        EXPECT_EQ(WEXITSTATUS(status), 0) << out;
        return out;
    };
    const std::string files = "'" + src("a.c") + "' '" + src("b.h") + "'";
    std::string first = run(files);
    std::string second = run(files);
    EXPECT_NE(first.find("file: " + src("a.c") + "\nsource: parsed\nlines: 17\n"), std::string::npos) << first;
    EXPECT_EQ(second.find("source: parsed"), std::string::npos) << second;
    std::string expected = first;
    for (std::size_t at; (at = expected.find("source: parsed")) != std::string::npos;)
        expected.replace(at, 14, "source: loaded");
    EXPECT_EQ(second, expected);
    EXPECT_EQ(run("--list functions '" + src("a.c") + "'"), "area\t7\nmain\t12\ntotal_files: 1\n");

    write_source("a.c", read_text(src("a.c")) + "int appended;\n");
    std::string third = run("'" + src("a.c") + "'");
    EXPECT_NE(third.find("source: parsed\nlines: 18\n"), std::string::npos) << third;
    EXPECT_NE(third.find("globals: 2\n"), std::string::npos) << third;
    EXPECT_NE(run("'" + src("a.c") + "'").find("source: loaded\nlines: 18\n"), std::string::npos);
}

// A file parsed against loaded headers gives what it gives against parsed
// ones: an empty macro of a header still expands to nothing.
TEST_F(DbFilesTest, ParseAgainstLoadedHeaders) {
    write_source("e.h", "#define EMPTY_MARK /* empty */\n#define ONE 1\n");
    write_source("u.c", "#include \"e.h\"\nEMPTY_MARK int table[ONE] = {1};\n");
    ASSERT_NE(open(src("u.c")), nullptr);
    const std::string parsed_u = outline_text(dbd_outline(record_of(src("u.c"))));
    const std::string parsed_e = tables_of("e.h");
    const std::string parsed_eo = outline_text(dbd_outline(record_of(src("e.h"))));
    std::remove(db_file("u.c").c_str());
    restart();
    const DbdOutline* o = open(src("u.c"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(source_of("e.h"), DBD_SOURCE_LOADED);
    EXPECT_EQ(source_of("u.c"), DBD_SOURCE_PARSED);
    EXPECT_EQ(tables_of("e.h"), parsed_e);
    EXPECT_EQ(outline_text(dbd_outline(record_of(src("e.h")))), parsed_eo);
    EXPECT_TRUE(dbd_macro_name_seen(u"EMPTY_MARK"));
    EXPECT_EQ(outline_text(o), parsed_u);
}
