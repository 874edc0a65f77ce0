#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "lext_config.h"
#include "lext_schemes.h"

namespace {

std::string A(const std::u16string& s) { return cfg_to_utf8(s); }
std::u16string U(const std::string& s) { return cfg_from_utf8(s); }

std::vector<std::string> words(int scheme, int kind) {
    std::vector<std::string> v;
    const LextKeywordList* l = lext_list(scheme, kind);
    for (int i = 0; l && i < l->count; ++i)
        if (!(l->entries[i].flags & LEXT_K_REMOVE_PENDING)) v.push_back(A(l->entries[i].text));
    return v;
}

const LextKeyword* find_word(int scheme, int kind, const char16_t* text) {
    const LextKeywordList* l = lext_list(scheme, kind);
    for (int i = 0; l && i < l->count; ++i)
        if (std::u16string(l->entries[i].text) == text) return &l->entries[i];
    return nullptr;
}

class Lext : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        err_thread_attach(nullptr);
        dir = std::string(VC_TEST_TMP) + "/lext";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/settings");
        cfg_set_folders_for_test(U(dir + "/settings/"), U(dir + "/misc/"));
        lext_init_keyword_table();
    }
    void TearDown() override {
        lext_free_table();
        cfg_set_folders_for_test(u"", u"");
        err_thread_detach();
    }
};

using V = std::vector<std::string>;

TEST_F(Lext, BuiltInSchemes) {
    ASSERT_EQ(g_lext_scheme_count, 5);
    EXPECT_EQ(A(g_lext_schemes[0].name), "Microsoft Specific");
    EXPECT_EQ(A(g_lext_schemes[4].name), "Keil and ARM Compiler");
    EXPECT_TRUE(g_lext_schemes[0].flags & LEXT_S_SELECTED);
    EXPECT_TRUE(g_lext_schemes[1].flags & LEXT_S_SELECTED);
    EXPECT_FALSE(g_lext_schemes[2].flags & LEXT_S_SELECTED);
    EXPECT_EQ(lext_list(0, LEXT_OTHERS)->count, 10);
    EXPECT_EQ(lext_list(4, LEXT_OTHERS)->count, 19);
    const LextKeyword* at = find_word(3, LEXT_OTHERS, u"_at_");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(A(at->replacement), "=");
    EXPECT_EQ(at->replacement_code, 78);
    const LextKeyword* attr = find_word(4, LEXT_OTHERS, u"__attribute__");
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->macro_kind, 44);
    EXPECT_EQ(attr->param_count, 1);
    EXPECT_EQ(attr->replacement, nullptr);
    const LextKeyword* xdata = find_word(2, LEXT_MACROS, u"xdata");
    ASSERT_NE(xdata, nullptr);
    EXPECT_EQ(A(xdata->replacement), "const");
    EXPECT_EQ(xdata->flags & LEXT_K_KIND_MASK, LEXT_K_OTHERS);
    EXPECT_EQ(find_word(0, LEXT_MODIFIERS, u"__asm")->replacement, nullptr);
}

TEST_F(Lext, AddWordResults) {
    int s = lext_add_scheme(u"Mine", 1);
    int t = lext_add_scheme(u"Other", 1);
    ASSERT_EQ(s, 5);
    struct Case {
        const char16_t* text;
        int kind;
        int scheme;
        int result;  // -100: any index
    };
    const Case cases[] = {
        {u"", LEXT_TYPES, s, -7},
        {u"int", LEXT_TYPES, s, -6},
        {u"define", LEXT_OTHERS, s, -6},
        {u"while", LEXT_MODIFIERS, s, -6},
        {u"9lives", LEXT_TYPES, s, -1},
        {u"a-b", LEXT_TYPES, s, -1},
        {u"=x", LEXT_TYPES, s, -1},
        {u"u8", LEXT_TYPES, s, 0},
        {u"u8", LEXT_TYPES, s, -2},
        {u"u8", LEXT_OTHERS, s, -2},
        {u"far_ptr", LEXT_MODIFIERS, s, 0},
        {u"far_ptr", LEXT_MACROS, s, -3},
        {u"_spare", LEXT_OTHERS, s, 0},
        {u"_spare", LEXT_TYPES, s, -4},
        {u"NAME=2", LEXT_MACROS, s, 0},
        {u"NAME=2", LEXT_TYPES, s, -5},
        {u"u8", LEXT_TYPES, t, 0},       // the same word in another scheme
        {u"newword", LEXT_TYPES, 0, -7},  // built-in schemes take no words
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(A(c.text));
        EXPECT_EQ(lext_add_word(c.text, c.kind, c.scheme, 1), c.result);
    }
    const LextKeyword* u8 = find_word(s, LEXT_TYPES, u"u8");
    EXPECT_EQ(A(u8->replacement), "int");
    EXPECT_EQ(u8->replacement_code, 42);
    EXPECT_EQ(u8->macro_kind, 43);
    EXPECT_EQ(u8->param_count, -1);
    EXPECT_EQ(u8->flags, LEXT_K_SAVED | LEXT_K_TYPES);
    EXPECT_EQ(find_word(s, LEXT_MACROS, u"NAME=2")->replacement_code, 114);
    EXPECT_EQ(find_word(s, LEXT_OTHERS, u"_spare")->replacement, nullptr);
    // Sorted by text; the result is where the word now stands.
    EXPECT_EQ(lext_add_word(u"zeta", LEXT_TYPES, s, 1), 1);
    EXPECT_EQ(lext_add_word(u"alpha", LEXT_TYPES, s, 1), 0);
    EXPECT_EQ(lext_add_word(u"mid", LEXT_TYPES, s, 0), 1);
    EXPECT_EQ(words(s, LEXT_TYPES), (V{"alpha", "mid", "u8", "zeta"}));
    EXPECT_TRUE(g_lext_schemes[s].flags & LEXT_S_MODIFIED);
}

TEST_F(Lext, WorkingCopyCommitAndCancel) {
    int s = lext_add_scheme(u"Kept", 1);
    lext_add_word(u"one", LEXT_TYPES, s, 1);
    lext_add_word(u"two", LEXT_TYPES, s, 1);
    lext_commit();
    // Remove, rename, add, switch: all undone by a cancel.
    lext_mark_keyword(u"one", LEXT_TYPES, s, 3);
    EXPECT_EQ(words(s, LEXT_TYPES), (V{"two"}));
    lext_rename_scheme(s, u"Renamed");
    EXPECT_EQ(A(g_lext_schemes[s].name), "Renamed");
    lext_add_word(u"three", LEXT_TYPES, s, 0);
    lext_set_scheme_selected(s, 0);
    lext_set_scheme_selected(2, 1);
    int added = lext_add_scheme(u"New Scheme", 0);
    lext_add_word(u"w1", LEXT_OTHERS, added, 0);
    lext_add_word(u"w2", LEXT_OTHERS, added, 0);
    lext_cancel();
    EXPECT_EQ(g_lext_scheme_count, 6);
    EXPECT_EQ(A(g_lext_schemes[s].name), "Kept");
    EXPECT_EQ(words(s, LEXT_TYPES), (V{"one", "two"}));
    EXPECT_TRUE(g_lext_schemes[s].flags & LEXT_S_SELECTED);
    EXPECT_FALSE(g_lext_schemes[2].flags & LEXT_S_SELECTED);
    // Remove and commit: gone for good; a removed scheme too.
    lext_mark_keyword(u"one", LEXT_TYPES, s, 3);
    lext_commit();
    EXPECT_EQ(lext_list(s, LEXT_TYPES)->count, 1);
    lext_mark_scheme(s, 3);
    EXPECT_EQ(lext_mark_scheme(1, 3), 0);  // built-in schemes stay
    lext_commit();
    EXPECT_EQ(g_lext_scheme_count, 5);
}

TEST_F(Lext, PoolsGrowAndCompactWithoutLosingTexts) {
    int s = lext_add_scheme(u"Big", 1);
    std::vector<std::u16string> added;
    for (int i = 0; i < 400; ++i) {
        std::u16string w = u"word_with_a_long_name_" + U(std::to_string(i));
        ASSERT_GE(lext_add_word(w.c_str(), LEXT_OTHERS, s, 1), 0);
        added.push_back(w);
    }
    for (int i = 0; i < 30; ++i) lext_add_scheme(U("scheme number " + std::to_string(i)).c_str(), 1);
    for (int i = 0; i < 400; i += 2) lext_mark_keyword(added[static_cast<std::size_t>(i)].c_str(), LEXT_OTHERS, s, 3);
    lext_commit();
    EXPECT_EQ(lext_list(s, LEXT_OTHERS)->count, 200);
    for (int i = 1; i < 400; i += 2) EXPECT_NE(find_word(s, LEXT_OTHERS, added[static_cast<std::size_t>(i)].c_str()), nullptr);
    EXPECT_EQ(A(g_lext_schemes[s + 30].name), "scheme number 29");
    EXPECT_EQ(A(g_lext_schemes[0].name), "Microsoft Specific");
}

TEST_F(Lext, ConfigRoundTrip) {
    lext_set_scheme_selected(0, 0);
    lext_set_scheme_selected(1, 0);
    lext_set_scheme_selected(2, 1);
    lext_set_scheme_selected(3, 1);
    int s = lext_add_scheme(u"My \"chip\"", 1);
    lext_add_word(u"REG", LEXT_MACROS, s, 1);
    lext_add_word(u"FLAG=3", LEXT_MACROS, s, 1);
    lext_import_predefined_macros(u"DEBUG");  // never written
    lext_commit();
    lext_write_config();
    std::ifstream f(dir + "/settings/l_ext.cfg", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::u16string text;
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0xFF);
    for (std::size_t i = 2; i + 1 < raw.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
    EXPECT_EQ(A(text),
              "*\tSTD_SELECTED\t0\n*\tSTD_SELECTED\t0\n*\tSTD_SELECTED\t1\n*\tSTD_SELECTED\t1\n*\tSTD_SELECTED\t0\n"
              "#\tGROUP_START\tSCHEME\n*\tSCHEME_NAME\t\"My \"chip\"\"\n*\tSELECTED\t1\n"
              "@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n"
              "@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n"
              "@\tENTITY_GROUP_START\n*\tTOKEN_NAME\t\"FLAG=3\"\n*\tTOKEN_NAME\t\"REG\"\n@\tENTITY_GROUP_END\n"
              "#\tGROUP_END\n");

    lext_init_keyword_table();
    ASSERT_EQ(lext_read_config(), 1);
    ASSERT_EQ(g_lext_scheme_count, 6);
    const bool want[5] = {false, false, true, true, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ((g_lext_schemes[i].flags & LEXT_S_SELECTED) != 0, want[i]) << i;
    EXPECT_EQ(A(g_lext_schemes[5].name), "My \"chip\"");
    EXPECT_EQ(words(5, LEXT_MACROS), (V{"FLAG=3", "REG"}));
    EXPECT_EQ(words(5, LEXT_TYPES), V{});
    // What was read is committed: a cancel keeps it.
    lext_cancel();
    EXPECT_EQ(words(5, LEXT_MACROS), (V{"FLAG=3", "REG"}));
}

TEST_F(Lext, ConfigReaderRules) {
    const std::string body =
        "// comment\n*\tSTD_SELECTED\t1\n"
        "#\tGROUP_START\tSCHEME\n*\tTOKEN_NAME\t\"early\"\n*\tSCHEME_NAME\t\"S\"\n*\tSELECTED\t0\n"
        "@\tENTITY_GROUP_START\n*\ttoken_name\t\"lower\"\n*\tTOKEN_NAME\t\"int\"\n@\tENTITY_GROUP_END\n"
        "@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n"
        "@\tENTITY_GROUP_START\n@\tENTITY_GROUP_END\n@\tENTITY_GROUP_START\n*\tTOKEN_NAME\t\"fifth\"\n"
        "@\tENTITY_GROUP_END\n#\tGROUP_END\n"
        "%\tbad line\n*\tSTD_SELECTED\t1\n";
    {
        std::ofstream f(dir + "/settings/l_ext.cfg", std::ios::binary);
        f << body;  // ANSI text is read as well
    }
    EXPECT_EQ(lext_read_config(), 0);  // stopped at the bad line
    EXPECT_EQ(err_depth(), 0);
    ASSERT_EQ(g_lext_scheme_count, 6);
    EXPECT_TRUE(g_lext_schemes[0].flags & LEXT_S_SELECTED);
    EXPECT_TRUE(g_lext_schemes[1].flags & LEXT_S_SELECTED);  // the line after the bad one was not read
    EXPECT_FALSE(g_lext_schemes[5].flags & LEXT_S_SELECTED);
    EXPECT_EQ(words(5, LEXT_TYPES), V{"lower"});
    EXPECT_EQ(words(5, LEXT_OTHERS), V{});
    std::filesystem::remove(dir + "/settings/l_ext.cfg");
    lext_init_keyword_table();
    EXPECT_EQ(lext_read_config(), 0);  // a missing file: built-in schemes only, no error left
    EXPECT_EQ(err_depth(), 0);
    EXPECT_EQ(g_lext_scheme_count, 5);
}

TEST_F(Lext, ImplicitSchemeAndMacroList) {
    lext_import_predefined_macros(u" DEBUG ; LEVEL=2,, 9bad , X");
    ASSERT_EQ(g_lext_scheme_count, 6);
    EXPECT_TRUE(g_lext_schemes[5].flags & LEXT_S_IMPLICIT);
    EXPECT_EQ(A(g_lext_schemes[5].name), "ImplicitForPredefinedMacros");
    EXPECT_EQ(words(5, LEXT_MACROS), (V{"DEBUG", "LEVEL=2", "X"}));
    lext_import_predefined_macros(u"ONLY");
    ASSERT_EQ(g_lext_scheme_count, 6);
    EXPECT_EQ(words(5, LEXT_MACROS), V{"ONLY"});
    lext_import_predefined_macros(u"");
    EXPECT_EQ(g_lext_scheme_count, 5);

    lext_import_predefined_macros(u"LEVEL=2");
    std::map<std::string, std::string> got;
    for (const LextMacro& m : lext_predefined_macros()) got[A(m.name)] = A(m.body);
    EXPECT_EQ(got.at("LEVEL"), "2");
    EXPECT_EQ(got.at("__int64"), "int");
    EXPECT_EQ(got.at("inline"), "");
    EXPECT_EQ(got.count("sfr"), 0u);  // scheme 2 is off
}

// A current file's predefined names, for the installation.
struct FakeName {
    std::u16string text;
    int macro_kind;
    std::uint32_t kind_bits;
    std::uint32_t marks;
};
std::vector<FakeName> g_names;

TEST_F(Lext, InstallMarksNamesOfSwitchedOffSchemes) {
    g_names.clear();
    LextDbHooks& h = lext_db_hooks();
    h = LextDbHooks{};
    h.name_count = [] { return static_cast<int>(g_names.size()); };
    h.find_name = [](const char16_t* t) {
        for (std::size_t i = 0; i < g_names.size(); ++i)
            if (g_names[i].text == t) return static_cast<int>(i);
        return -1;
    };
    h.name_macro_kind = [](int i) { return g_names[static_cast<std::size_t>(i)].macro_kind; };
    h.name_kind_bits = [](int i) { return g_names[static_cast<std::size_t>(i)].kind_bits; };
    h.get_marks = [](int i) { return g_names[static_cast<std::size_t>(i)].marks; };
    h.set_marks = [](int i, std::uint32_t m) { g_names[static_cast<std::size_t>(i)].marks = m; };
    h.install = [](const LextMacro& m) {
        g_names.push_back({m.name, m.macro_kind, m.kind_bits, 0});
        return static_cast<int>(g_names.size()) - 1;
    };
    lext_install_keywords(0);
    const std::size_t all = g_names.size();
    EXPECT_EQ(all, 4u + 9u + 10u + 2u);  // schemes 0 and 1
    lext_set_scheme_selected(1, 0);
    lext_commit();
    lext_install_keywords(0);
    EXPECT_EQ(g_names.size(), all);
    for (const FakeName& n : g_names) {
        bool inline_scheme = n.text == u"inline" || n.text == u"interrupt";
        EXPECT_EQ((n.marks & LEXT_MARK_STALE) != 0, inline_scheme) << A(n.text);
    }
    lext_set_scheme_selected(1, 1);
    lext_commit();
    lext_install_keywords(1);
    for (const FakeName& n : g_names) EXPECT_EQ(n.marks & LEXT_MARK_STALE, 0u) << A(n.text);
    h = LextDbHooks{};
}

}  // namespace
