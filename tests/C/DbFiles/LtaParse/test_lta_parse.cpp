// The line table of whole parsed files: statements that a macro call
// produced are marked as one group, directive and comment lines are
// recorded, and the positions derived from the table stay consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "db_enums.h"
#include "dbd_build.h"
#include "dbd_objects.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "lta_append.h"
#include "pini_init.h"

namespace {

struct Stmt {
    int line;  // 1-based
    int kind;
    std::uint32_t flags;
};

class LtaParseTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    int serial_ = 0;
    void SetUp() override {
        err_tls_alloc();
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        dbglog_set_misc_folder(VC_TEST_TMP);
        dbd_settings() = DbdSettings{};
        ASSERT_EQ(par_init_all(), 1);
        dbd_install();
        lta_install_directive_hook();
        std::string tmp = VC_TEST_TMP;
        dbd_settings().include_dirs.push_back(std::u16string(tmp.begin(), tmp.end()));
    }
    void TearDown() override {
        lta_uninstall_directive_hook();
        par_free_all();
        dbd_release_all();
        dbd_uninstall_observers();
        dbglog_set_misc_folder(nullptr);
        err_reset();
        err_thread_detach();
    }

    FileRecord* parse_file(const std::string& file) {
        std::u16string path(file.begin(), file.end());
        FileRecord* f = nullptr;
        if (fl_open_file_database(path.c_str(), &f) != 1) return nullptr;
        db_set_current_file_index(db_file_index(f));
        err_reset();
        return f;
    }
    FileRecord* parse_text(const std::string& text) {
        std::string file = std::string(VC_TEST_TMP) + "/lta" + std::to_string(++serial_) + ".c";
        std::ofstream(file) << text;
        return parse_file(file);
    }

    static std::vector<Stmt> statements(FileRecord* f) {
        std::vector<Stmt> out;
        LtCursor c = g_empty_lt_cursor;
        c.line = 0;
        c.ordinal = 0;
        int n = f->line_index->line_count;
        for (int guard = 0; guard < 100000; ++guard) {
            lt_cursor_next_entity(&c);
            if (c.kind == SE_EOF || c.kind == SE_BOF || c.line > n) break;
            out.push_back({c.line + 1, c.kind, c.entry_flags});
        }
        return out;
    }
};

// The entry kinds of the first statement on a line (1-based), its own entry
// first.
std::vector<int> first_statement_entries(int line) {
    std::vector<int> out;
    int bi = -1;
    int i = lt_first_statement_of_line(line - 1, &bi);
    LtBlock* b = i > 0 ? lt_block_at(bi) : nullptr;
    if (b == nullptr) return out;
    out.push_back(b->entries[i].kind);
    for (int k = i + 1; k < b->used && (b->entries[k].flags & LTF_START) == 0; ++k) out.push_back(b->entries[k].kind);
    return out;
}

// Statements of one line, in order.
std::vector<Stmt> on_line(const std::vector<Stmt>& all, int line) {
    std::vector<Stmt> out;
    for (const Stmt& s : all)
        if (s.line == line) out.push_back(s);
    return out;
}

constexpr std::uint32_t kGroup = 0x4;
constexpr std::uint32_t kFromCall = 0x8;

TEST_F(LtaParseTest, StatementsOfOneMacroCallAreOneGroup) {
    std::ofstream(std::string(VC_TEST_TMP) + "/calls.h") << "#define TWO(a) a = 1; a = 2;\n"
                                                           "#define ONE(a) a = 3\n"
                                                           "#define BLOCK(a) { a = 5; a = 6; }\n";
    FileRecord* f = parse_text(
        "#include \"calls.h\"\n"
        "int x;\n"
        "void g(void) {\n"
        "  TWO(x)\n"
        "  TWO(x)\n"
        "  ONE(x);\n"
        "  x = 4;\n"
        "  BLOCK(x);\n"
        "  x = 7;\n"
        "}\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    std::vector<Stmt> all = statements(f);
    // Each call begins its own group: the first statement carries both
    // flags, the others of the call only the group flag.
    for (int line : {4, 5, 8}) {
        std::vector<Stmt> s = on_line(all, line);
        ASSERT_FALSE(s.empty()) << line;
        EXPECT_EQ(s[0].flags & (kGroup | kFromCall), kGroup | kFromCall) << line;
        for (std::size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].flags & (kGroup | kFromCall), kGroup) << line;
    }
    // The ';' written after the block belongs to its group.
    std::vector<Stmt> block = on_line(all, 8);
    EXPECT_EQ(block.back().kind, LT_NULL_EXPR_STMT);
    // A call that gives one statement is built from a call, not a group;
    // plain statements carry neither flag.
    std::vector<Stmt> one = on_line(all, 6);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].flags & (kGroup | kFromCall), kFromCall);
    for (int line : {7, 9}) {
        std::vector<Stmt> s = on_line(all, line);
        ASSERT_EQ(s.size(), 1u) << line;
        EXPECT_EQ(s[0].flags & (kGroup | kFromCall), 0u) << line;
    }
}

TEST_F(LtaParseTest, DirectiveAndCommentLinesAreRecorded) {
    FileRecord* f = parse_text(
        "#include <stdio.h>\n"
        "#define N 1\n"
        "\n"
        "// note\n"
        "#if 0\n"
        "int a;\n"
        "#else\n"
        "int b;\n"
        "#endif\n"
        "#ifdef UNDEFINED_NAME\n"
        "#pragma inside\n"
        "#endif\n"
        "#pragma pack\n"
        "int c = N; /* end */\n");
    ASSERT_NE(f, nullptr) << err_top_id();
    struct Want {
        int line;
        int kind;
        std::uint32_t set;    // flags that must be there
        std::uint32_t clear;  // flags that must not
    };
    const Want want[] = {
        {1, LT_INCLDD_FILE2, 0, 0x10},
        {2, LT_DEF_1, 0, 0x10},
        {5, LT_CC_IF, 0x5000, 0x2010},  // omits its block; the group is closed
        {6, LT_DECL, 0x10, 0},
        {7, LT_CC_ELSE, 0x8000, 0x4010},
        {8, LT_DECL, 0, 0x10},
        {9, LT_CC_ENDIF, 0, 0x10},
        {10, LT_CC_IFDEF, 0x4000, 0x10},
        {11, LT_PRAGMA, 0x10, 0},
        {12, LT_CC_ENDIF, 0x8000, 0x10},
        {13, LT_PRAGMA, 0, 0x10},
        {14, LT_DECL, 0, 0x10},
    };
    std::vector<Stmt> all = statements(f);
    ASSERT_EQ(all.size(), std::size(want));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].line, want[i].line) << i;
        EXPECT_EQ(all[i].kind, want[i].kind) << "line " << want[i].line;
        EXPECT_EQ(all[i].flags & want[i].set, want[i].set) << "line " << want[i].line;
        EXPECT_EQ(all[i].flags & want[i].clear, 0u) << "line " << want[i].line;
    }
    // A blank line stays blank; a line of comments only is marked.
    EXPECT_EQ(lt_line_value(2), LPA_BLANK_LINE);
    EXPECT_EQ(lt_line_value(3), LPA_COMMENT_LINE);
    EXPECT_GT(lt_line_value(13), 0);
}

// A structure, union or enumeration defined inside a member list: its header
// takes the nested kind (27, 28), the members after its trailer stay members
// of the outer structure, and the outer trailer still ends the outer list.
TEST_F(LtaParseTest, ListsNestedInMemberListsKeepTheOuterList) {
    FileRecord* f = parse_text(
        "struct a {\n"           // 1
        "  struct b {\n"         // 2
        "    int x;\n"           // 3
        "  } inner;\n"           // 4
        "  int y;\n"             // 5
        "  union u {\n"          // 6
        "    struct c {\n"       // 7
        "      int deep;\n"      // 8
        "    } c1;\n"            // 9
        "    long l;\n"          // 10
        "  } u1;\n"              // 11
        "  enum e {\n"           // 12
        "    E1, E2\n"           // 13
        "  } e1;\n"              // 14
        "  struct { int anon; };\n"  // 15
        "  char z;\n"            // 16
        "};\n"                   // 17
        "int after;\n"           // 18
        "struct d { int m; };\n"  // 19
        "int last;\n");          // 20
    ASSERT_NE(f, nullptr) << err_top_id();
    struct Want {
        int line;
        int kind;
    };
    const Want want[] = {
        {1, LT_STRUCT_DCLN_LST_HDR},     {1, LT_L_BRACE_MATCHED},      {2, LT_STRUCT_DCLN_LST_HDR_IS},
        {2, LT_L_BRACE_MATCHED},         {3, LT_STRUCT_DCLN},          {4, LT_R_BRACE_MATCHED},
        {4, LT_STRUCT_DCLN_LST_TRLR},    {5, LT_STRUCT_DCLN},          {6, LT_STRUCT_DCLN_LST_HDR_IS},
        {6, LT_L_BRACE_MATCHED},         {7, LT_STRUCT_DCLN_LST_HDR_IS}, {7, LT_L_BRACE_MATCHED},
        {8, LT_STRUCT_DCLN},             {9, LT_R_BRACE_MATCHED},      {9, LT_STRUCT_DCLN_LST_TRLR},
        {10, LT_STRUCT_DCLN},            {11, LT_R_BRACE_MATCHED},     {11, LT_STRUCT_DCLN_LST_TRLR},
        {12, LT_ENUM_LST_HDR_IS},        {12, LT_L_BRACE_MATCHED},     {13, LT_ENUM_LST},
        {14, LT_R_BRACE_MATCHED},        {14, LT_ENUM_LST_TRLR},       {15, LT_STRUCT_DCLN_LST_HDR_IS},
        {15, LT_L_BRACE_MATCHED},        {15, LT_STRUCT_DCLN},         {15, LT_R_BRACE_MATCHED},
        {15, LT_STRUCT_DCLN_LST_TRLR},   {16, LT_STRUCT_DCLN},         {17, LT_R_BRACE_MATCHED},
        {17, LT_STRUCT_DCLN_LST_TRLR},   {18, LT_DECL},                {19, LT_STRUCT_DCLN_LST_HDR},
        {19, LT_L_BRACE_MATCHED},        {19, LT_STRUCT_DCLN},         {19, LT_R_BRACE_MATCHED},
        {19, LT_STRUCT_DCLN_LST_TRLR},   {20, LT_DECL},
    };
    std::vector<Stmt> all = statements(f);
    ASSERT_EQ(all.size(), std::size(want));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].line, want[i].line) << i;
        EXPECT_EQ(all[i].kind, want[i].kind) << "line " << want[i].line;
    }
    // A nested structure header links to the structure that encloses it.
    auto links = [](int line) {
        std::vector<int> e = first_statement_entries(line);
        return std::count(e.begin(), e.end(), static_cast<int>(LT_STRUCT_TAG_TO_VAR_CRLN));
    };
    for (int line : {2, 6, 7, 15}) EXPECT_EQ(links(line), 1) << "line " << line;
    for (int line : {1, 19}) EXPECT_EQ(links(line), 0) << "line " << line;
    // Only the declarations outside the lists are globals.
    const DbdOutline* o = dbd_outline(db_file_index(f));
    ASSERT_NE(o, nullptr);
    std::vector<std::string> globals;
    for (const DbdObject& obj : o->objects)
        if (obj.kind == DBD_GLOBAL) globals.emplace_back(obj.name.begin(), obj.name.end());
    EXPECT_EQ(globals, (std::vector<std::string>{"after", "last"}));
}

TEST_F(LtaParseTest, RealFileKeepsItsGroupsApart) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    dbd_settings().include_dirs.push_back(std::u16string(dir.begin(), dir.end()));
    FileRecord* f = parse_file(dir + "/lvm.c");
    ASSERT_NE(f, nullptr) << err_top_id();
    int groups = 0, members = 0, directives = 0;
    bool in_group = false;
    for (const Stmt& s : statements(f)) {
        if (s.kind >= LT_NULL_PPD && s.kind <= LT_CC_ENDIF) ++directives;
        bool member = (s.flags & kGroup) != 0;
        if (member && (!in_group || (s.flags & kFromCall) != 0)) ++groups;
        members += member;
        in_group = member;
    }
    std::printf("lvm.c: %d groups, %d grouped statements, %d directive lines\n", groups, members, directives);
    EXPECT_GT(groups, 40);
    EXPECT_GT(members, groups);
    EXPECT_GT(directives, 20);
}

}  // namespace
