// Structure layout arithmetic, the parser token dump and the line-image dump,
// the accessors, and the parser's creation and release.
#include <cstdio>

#include "dbb_fixture.h"
#include "dbd_dump.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "play_layout.h"

TEST(PlayLayout, StructAndUnionSizes) {
    lay_init_type_sizes();
    struct Case {
        const char* what;
        std::vector<PlayMember> members;
        bool is_union;
        int size;
    };
    const Case cases[] = {
        {"int, char (trailing padding)", {{4, 0, false}, {1, 0, false}}, false, 8},
        {"char, int", {{1, 0, false}, {4, 0, false}}, false, 8},
        {"char, short, char", {{1, 0, false}, {2, 0, false}, {1, 0, false}}, false, 6},
        {"char, char", {{1, 0, false}, {1, 0, false}}, false, 2},
        {"double, char (packing 4)", {{8, 0, false}, {1, 0, false}}, false, 12},
        {"bit-fields 3, 5, 9", {{0, 3, true}, {0, 5, true}, {0, 9, true}}, false, 4},
        {"char, bit-fields, char", {{1, 0, false}, {0, 1, true}, {1, 0, false}}, false, 12},
        {"unknown member counts nothing", {{-1, 0, false}, {2, 0, false}}, false, 2},
        {"empty", {}, false, 0},
        {"union char, double", {{1, 0, false}, {8, 0, false}}, true, 8},
        {"union char[5], int", {{5, 0, false}, {4, 0, false}}, true, 8},
        {"union of chars", {{1, 0, false}, {3, 0, false}}, true, 3},
    };
    for (const Case& c : cases) {
        int n = static_cast<int>(c.members.size());
        int got = c.is_union ? play_union_size(c.members.data(), n) : play_struct_size(c.members.data(), n);
        EXPECT_EQ(got, c.size) << c.what;
    }
    EXPECT_EQ(lay_basic_type_size(DT_DOUBLE), 8);
    EXPECT_EQ(lay_basic_type_size(DT_SHORT_INT_UNSG), 2);
    EXPECT_EQ(lay_basic_type_size(DT_VOID), -1);
    g_layout_sizes.int_size = 2;
    EXPECT_EQ(lay_basic_type_size(DT_INT), 2);
    lay_init_type_sizes();
    EXPECT_EQ(lay_round_to_packing(17), 20);
    EXPECT_EQ(lay_padding(5, 4), 3);
    EXPECT_EQ(lay_padding(5, 2), 1);
}

TEST_F(DbBuildTest, ParserTokenDump) {
    // The token array as a statement left it: a call marked 251..250 and an
    // expansion token outside any call.
    static std::string dump;
    pdrv_hooks().after_step = [](int) {
        if (dump.empty() && g_parser_token_count >= 3) dump = dbg_parser_token_dump();
    };
    std::string path = scratch("dump.c", "#define PAIR(a, b) a + b\nint x = PAIR(1, 2);\n");
    dump.clear();
    ASSERT_NE(open(path), nullptr);
    EXPECT_EQ(dump.substr(0, 8), "0000    ");
    EXPECT_NE(dump.find("     M  PAIR  \n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("     E  1  \n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("0011        int  \n"), std::string::npos) << dump;

    // Marker columns by hand: 0, 251 (opens a call), 0 inside it, 250 (closes),
    // 8 outside any call.
    lex_reset_tokens();
    const std::uint16_t markers[] = {0, 251, 0, 250, 8};
    for (std::uint16_t m : markers) {
        ParserToken* t = ptkn_take_record(0);
        ASSERT_NE(t, nullptr);
        t->text = ptkn_pool_copy(u"t", 1);
        t->marker = m;
    }
    g_gram_stack_top = -1;
    const std::string expected = "0000        t  \n0001     M  t  \n0002     M  t  \n0003     M  t  \n0004     E  t  \n";
    EXPECT_EQ(dbg_parser_token_dump(), expected);
    // The crash path's form writes the same lines.
    std::string dump_path = std::string(VC_TEST_TMP) + "/tokens.txt";
    std::FILE* out = std::fopen(dump_path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    dbg_dump_parser_tokens_fd(fileno(out));
    std::fclose(out);
    std::FILE* in = std::fopen(dump_path.c_str(), "rb");
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, in);
    std::fclose(in);
    EXPECT_EQ(std::string(buf, n), expected);
    lex_reset_tokens();
    dbg_dump_parser_tokens(nullptr);  // no stream: nothing
}

TEST_F(DbBuildTest, LineImageDumpGoesToTheMiscFolder) {
    LineArray image{};
    std::u16string a = u"ab";
    std::u16string b = std::u16string(u"x") + char16_t(30) + char16_t(4) + u"y" + char16_t(31) + u"123z";
    LineRecord lines[2] = {};
    lines[0].text = a.data();
    lines[0].length = static_cast<std::int32_t>(a.size());
    lines[1].text = b.data();
    lines[1].length = static_cast<std::int32_t>(b.size());
    image.lines = lines;
    image.count = 2;
    EXPECT_EQ(dbg_line_image_text(&image), "ab\nx   yz\n");

    FileRecord* f = nullptr;
    ASSERT_NE(open(fixture("c.h"), &f), nullptr);
    f->line_image = image;
    EXPECT_EQ(dbg_dump_line_image(), 1);
    EXPECT_EQ(dbg_dump_line_image_named(f), 1);
    std::FILE* out = std::fopen((std::string(VC_TEST_TMP) + "/file_mem_img.txt").c_str(), "rb");
    ASSERT_NE(out, nullptr);
    char buf[64] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, n), "ab\nx   yz\n");
    std::FILE* named = std::fopen((std::string(VC_TEST_TMP) + "/c.h.tmp").c_str(), "rb");
    EXPECT_NE(named, nullptr);
    if (named) std::fclose(named);
    f->line_image = LineArray{};
}

TEST_F(DbBuildTest, Accessors) {
    FileRecord* f = nullptr;
    ASSERT_NE(open(fixture("c.h"), &f), nullptr);
    int index = db_file_index(f);
    EXPECT_EQ(dbg_file_record(index), f);
    EXPECT_EQ(dbg_file_record(0), nullptr);
    EXPECT_EQ(dbg_file_record(-1), nullptr);
    EXPECT_EQ(dbg_file_record(g_file_count), nullptr);
    EXPECT_EQ(dbg_token_record(nullptr, 1), nullptr);
    EXPECT_EQ(dbg_token_record(f, 0), nullptr);
    EXPECT_EQ(dbg_token_record(f, -1), nullptr);
    EXPECT_EQ(dbg_file_index_entry(index, f->token_index->count), nullptr);
    EXPECT_EQ(dbg_file_index_entry(0, 1), nullptr);
    EXPECT_NE(dbg_current_index_entry(0), nullptr);
}

TEST_F(DbBuildTest, InitFailuresAndReinit) {
    par_free_all();
    for (int n : {1, 2, 5}) {
        err_reset();
        g_pini_fail_table = n;
        EXPECT_EQ(par_init_all(), 0);
        EXPECT_EQ(err_top_id(), PINI_ERR_DATABASE);
        EXPECT_TRUE(error_on_stack(n == 1 ? PINI_ERR_FIRST_TABLE : PINI_ERR_LATER_TABLE));
        EXPECT_EQ(pini_ready(), 0);
        par_free_all();
    }
    g_pini_fail_table = 0;
    err_reset();
    // Owners registered later run in their group; a failing one stops the creation.
    static int created = 0, released = 0;
    pini_register_owner(PINI_GROUP_FORMATTER, [] { return ++created, 1; }, [] { ++released; });
    pini_register_owner(PINI_GROUP_PANEL, [] { return 0; }, nullptr);
    EXPECT_EQ(par_init_all(), 0);
    EXPECT_EQ(err_top_id(), PINI_ERR_PANEL);
    EXPECT_EQ(created, 1);
    par_free_all();
    EXPECT_EQ(released, 1);
    pini_clear_owners();
    err_reset();
    // Free then init again leaves the parser usable.
    ASSERT_EQ(par_init_all(), 1);
    dbd_install();
    const DbdOutline* o = open(fixture("segments.c"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->count(DBD_FUNCTION), 2);
}

// The parser and the database records both define the construction-mode
// word and the statement ordinal; the sanitizer's check of duplicate globals
// is off for this program as for the construction tests.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }
