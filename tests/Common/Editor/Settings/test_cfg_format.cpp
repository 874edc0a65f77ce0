#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cfg_format.h"
#include "cfg_platform.h"
#include "test_helpers.h"

using namespace h8test;

namespace {

std::u16string str(const char16_t* p) { return p ? std::u16string(p) : std::u16string(u"<null>"); }

TEST(CfgWriter, SettingsBodyIsByteExact) {
    CfgStream s;
    ASSERT_EQ(cfg_write_settings_body(&s, nullptr, nullptr), 1);
    const std::u16string text =
        u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t2\n#\tGROUP_END\n#\tFILE_END\n";
    EXPECT_EQ(s.bytes, utf16le(text));
    const std::vector<std::uint8_t> head = {0xFF, 0xFE, 0x23, 0x00, 0x09, 0x00, 0x46, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), s.bytes.begin()));
}

TEST(CfgWriter, PrimitivesFormatTheirLines) {
    CfgStream s;
    ASSERT_TRUE(cfg_write_key_string(&s, u"PATH", u"/usr/include"));
    ASSERT_TRUE(cfg_write_key_string(&s, u"MISC_SSS", nullptr));
    ASSERT_TRUE(cfg_write_key_int(&s, u"INC_SD", -7));
    ASSERT_TRUE(cfg_write_key_long(&s, u"L", 2147483647));
    ASSERT_TRUE(cfg_write_key_float(&s, u"F", 1.5f));
    ASSERT_TRUE(cfg_write_line(&s, u"@", u"ENTITY_GROUP_START", nullptr));
    EXPECT_EQ(s.bytes, utf16le(u"*\tPATH\t\"/usr/include\"\n*\tMISC_SSS\t\"\"\n*\tINC_SD\t-7\n*\tL\t2147483647\n"
                               u"*\tF\t1.500000\n@\tENTITY_GROUP_START\n",
                               false));
}

TEST(CfgWriter, AnsiTextModeWritesCrLf) {
    CfgStream s;
    s.mode = CFG_STREAM_ANSI_TEXT;
    ASSERT_TRUE(cfg_write_key_string(&s, u"K", u"caf\u00e9"));
    const std::string want = "*\tK\t\"caf\xe9\"\r\n";
    EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.end()), want);
}

TEST(CfgWriter, FailedStreamStopsAndLeavesOldFile) {
    std::string dir = scratch("failed_save");
    std::u16string path = U(dir + "/p.sur");
    write_bytes(dir + "/p.sur", {1, 2, 3});
    auto writer = [](CfgStream* s, void*) -> int {
        s->fail_beyond = static_cast<long long>(s->bytes.size()) + 10;
        return cfg_write_key_string(s, u"KEY", u"a long value that does not fit");
    };
    EXPECT_EQ(cfg_save_settings_file(path.c_str(), writer, nullptr), 0);
    EXPECT_EQ(read_bytes(dir + "/p.sur"), (std::vector<std::uint8_t>{1, 2, 3}));
}

struct SplitCase {
    const char16_t* line;
    int split;
    int kind;
    const char16_t* prefix;
    const char16_t* key;
    const char16_t* value;
};

TEST(CfgSplit, LineTable) {
    const SplitCase cases[] = {
        {u"*\tKEY\t\"\"", 1, CFG_LINE_KEY, u"*", u"KEY", u""},
        {u"*\tKEY\t\"say \"hi\" now\"", 1, CFG_LINE_KEY, u"*", u"KEY", u"say \"hi\" now"},
        {u"*\tKEY\t\"with blanks inside\"", 1, CFG_LINE_KEY, u"*", u"KEY", u"with blanks inside"},
        {u"*\tKEY\t\"abc\" ", 0, 0, nullptr, nullptr, nullptr},
        {u"*\tKEY\t\"", 0, 0, nullptr, nullptr, nullptr},
        {u"*\tKEY\t\"abc", 0, 0, nullptr, nullptr, nullptr},
        {u"*\tKEY\t1\textra", 0, 0, nullptr, nullptr, nullptr},
        {u"*   KEY     5", 1, CFG_LINE_KEY, u"*", u"KEY", u"5"},
        {u"*\tKEY", 1, CFG_LINE_KEY, u"*", u"KEY", nullptr},
        {u"//\ta comment of many words", 1, CFG_LINE_COMMENT, u"//", u"a", u"comment"},
        {u"//", 1, CFG_LINE_COMMENT, u"//", nullptr, nullptr},
        {u"//comment", 1, CFG_LINE_BAD, u"//comment", nullptr, nullptr},
        {u"#\tGROUP_START\tFILE_INFO", 1, CFG_LINE_STRUCTURE, u"#", u"GROUP_START", u"FILE_INFO"},
        {u"#", 1, CFG_LINE_BAD, u"#", nullptr, nullptr},
        {u"@\tENTITY_GROUP_END", 1, CFG_LINE_ENTITY, u"@", u"ENTITY_GROUP_END", nullptr},
        {u"%\tKEY\t1", 1, CFG_LINE_BAD, u"%", u"KEY", u"1"},
        {u"", 1, CFG_LINE_EMPTY, nullptr, nullptr, nullptr},
        {u" \t  ", 1, CFG_LINE_EMPTY, nullptr, nullptr, nullptr},
        {u"\"quoted first\"", 1, CFG_LINE_BAD, u"quoted first", nullptr, nullptr},
    };
    for (const SplitCase& c : cases) {
        std::u16string buf = c.line;
        SCOPED_TRACE(A(buf));
        ASSERT_EQ(cfg_split_line(buf.data()), c.split);
        if (!c.split) continue;
        EXPECT_EQ(cfg_classify_line(), c.kind);
        EXPECT_EQ(str(g_cfg_line.prefix), str(c.prefix));
        EXPECT_EQ(str(g_cfg_line.key), str(c.key));
        EXPECT_EQ(str(g_cfg_line.value), str(c.value));
    }
}

TEST(CfgSplit, StructureTests) {
    std::u16string a = u"#\tFILE_START", b = u"#\tFILE_START\tX", c = u"#\tGROUP_END", d = u"@\tSUB_GROUP_END",
                   e = u"#\tGROUP_END\tX";
    cfg_split_line(a.data());
    EXPECT_EQ(cfg_is_file_start(), 1);
    cfg_split_line(b.data());
    EXPECT_EQ(cfg_is_file_start(), 0);
    cfg_split_line(c.data());
    EXPECT_EQ(cfg_group_end_kind(), CFG_GROUP_END);
    cfg_split_line(d.data());
    EXPECT_EQ(cfg_group_end_kind(), CFG_SUB_GROUP_END);
    cfg_split_line(e.data());
    EXPECT_EQ(cfg_group_end_kind(), 0);
}

// ---- the file reader ----

int g_flg_reads = 0, g_scc_reads = 0;
int count_flg(LineArray lines, int* index) {
    ++g_flg_reads;
    return cfg_skip_group(lines, index);
}
int count_scc(LineArray lines, int* index) {
    ++g_scc_reads;
    return cfg_skip_group(lines, index);
}

class CfgReader : public ::testing::Test {
protected:
    ErrScope errs;
    std::string dir;
    void SetUp() override {
        dir = scratch("reader");
        g_flg_reads = g_scc_reads = 0;
        cfg_register_group_reader(34, count_flg);
        cfg_register_group_reader(41, count_scc);
    }
    void TearDown() override {
        cfg_register_group_reader(34, nullptr);
        cfg_register_group_reader(41, nullptr);
        g_cfg_file_v2 = 1;
    }
    int read_text(const std::u16string& body, bool bom = true) {
        write_bytes(dir + "/t.sur", utf16le(body, bom));
        std::u16string p = U(dir + "/t.sur");
        return cfg_read_settings_file(p.c_str());
    }
    static std::u16string head(int version = 2) {
        return u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n*\tVERSION\t" +
               std::u16string(1, static_cast<char16_t>(u'0' + version)) +
               u"\n#\tGROUP_END\n#\tGROUP_START\tMISC_CHAR\n#\tGROUP_END\n";
    }
};

TEST_F(CfgReader, EmptyFilesReadAndSetNothing) {
    EXPECT_EQ(read_text(u""), 1);
    EXPECT_EQ(read_text(u"// only a comment\n\n   \n// another\n"), 1);
    EXPECT_EQ(g_flg_reads + g_scc_reads, 0);
}

TEST_F(CfgReader, RulesTable) {
    struct Case {
        std::u16string body;
        int result;
    };
    const std::u16string ok = head();
    const Case cases[] = {
        {ok + u"#\tFILE_END\n", 1},
        {ok, 1},  // no FILE_END
        {ok + u"#\tGROUP_START\tFLG_GROUP\n*\tECF_AS\t1\n", 0},  // last group open
        {ok + u"*\tECF_AS\t1\n", 0},                             // key line between groups
        {u"#\tGROUP_START\tFILE_INFO\n#\tGROUP_END\n", 0},       // structure line before FILE_START
        {u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t2\n*\tVERSION\t2\n#\tGROUP_END\n", 0},
        {u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tVERSION\t2\n#\tGROUP_END\n", 0},
        {u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\n#\tGROUP_END\n", 0},
        {u"#\tFILE_START\n#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n", 0},  // before FILE_INFO
        {u"#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n#\tGROUP_END\n"
         u"#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n",
         0},  // before MISC_CHAR
        {ok + u"#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n", 0},
        {ok + u"#\tGROUP_START\tSSHL_GROUP\n#\tGROUP_END\n#\tGROUP_START\tSSHL_GROUP\n#\tGROUP_END\n", 1},
        {ok + u"#\tGROUP_START\tCLP_GROUP\n#\tGROUP_END\n", 0},
        {ok + u"#\tGROUP_START\tTOKEN\n#\tGROUP_END\n", 0},
        {ok + u"#\tGROUP_START\tNO_SUCH_GROUP\n#\tGROUP_END\n", 0},
        {ok + u"#\tGROUP_START\tfile_info\n#\tGROUP_END\n", 0},
        {ok + u"#\tFILE_END\n#\tFILE_START\n#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n#\tFILE_END\n", 1},
        {ok + u"#\tFILE_END\n#\tFILE_START\n#\tGROUP_START\tFILE_INFO\n*\tFILE_ID\t1\n#\tGROUP_END\n", 0},
        {ok + u"#\tGROUP_START\tFLG_GROUP\n#\tSUB_GROUP_START\tX\n#\tGROUP_END\n", 0},  // nested group
        {ok + u"#\tGROUP_START\tFTCO_GROUP\n*\tA\t1\n@\tENTITY_GROUP_START\n#\tGROUP_END\n", 1},
        {ok + u"#\tGROUP_START\tGSSHL_GROUP\n*\tA\t\"x\n#\tGROUP_END\n", 0},  // malformed line inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.body));
        EXPECT_EQ(read_text(c.body), c.result);
    }
}

TEST_F(CfgReader, VersionOneReadsOverOptionalGroups) {
    const std::u16string groups =
        u"#\tGROUP_START\tFLG_GROUP\n#\tGROUP_END\n#\tGROUP_START\tSOURCE_CODE_CONTROL_GROUP\n#\tGROUP_END\n";
    ASSERT_EQ(read_text(head(1) + groups), 1);
    EXPECT_EQ(g_cfg_file_v2, 0);
    EXPECT_EQ(g_flg_reads, 0);
    EXPECT_EQ(g_scc_reads, 1);
    ASSERT_EQ(read_text(head(2) + groups), 1);
    EXPECT_EQ(g_cfg_file_v2, 1);
    EXPECT_EQ(g_flg_reads, 1);
    EXPECT_EQ(g_scc_reads, 2);
    EXPECT_EQ(cfg_group_was_read(u"FLG_GROUP"), 1);
    EXPECT_EQ(cfg_group_was_read(u"INCLUDE_PATH"), 0);
}

TEST_F(CfgReader, OtherEncodingsReadTheSame) {
    std::string utf8 = "\xEF\xBB\xBF#\tFILE_START\r\n#\tGROUP_START\tFILE_INFO\r\n*\tFILE_ID\t1\r\n*\tVERSION\t2\r\n"
                       "#\tGROUP_END\r\n#\tGROUP_START\tMISC_CHAR\r\n#\tGROUP_END\r\n#\tGROUP_START\tFLG_GROUP\r\n"
                       "#\tGROUP_END\r\n";
    write_bytes(dir + "/u8.sur", std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
    std::u16string p = U(dir + "/u8.sur");
    EXPECT_EQ(cfg_read_settings_file(p.c_str()), 1);
    EXPECT_EQ(g_flg_reads, 1);
}

TEST_F(CfgReader, MissingFileFailsWithReadError) {
    std::u16string p = U(dir + "/none.sur");
    EXPECT_EQ(cfg_read_settings_file(p.c_str()), 0);
    EXPECT_EQ(err_top_id(), DOC_ERR_READ_FAILED);
}

TEST_F(CfgReader, SavedFileReadsBack) {
    std::u16string p = U(dir + "/saved.sur");
    auto groups = [](CfgStream* s, void*) -> int {
        return cfg_write_group_start(s, u"MISC_CHAR") && cfg_write_group_end(s) &&
               cfg_write_group_start(s, u"FLG_GROUP") && cfg_write_key_int(s, u"ECF_AS", 1) && cfg_write_group_end(s);
    };
    ASSERT_EQ(cfg_save_settings_file(p.c_str(), groups, nullptr), 1);
    EXPECT_EQ(cfg_read_settings_file(p.c_str()), 1);
    EXPECT_EQ(g_flg_reads, 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/saved.sur.tmp~"));
}

}  // namespace
