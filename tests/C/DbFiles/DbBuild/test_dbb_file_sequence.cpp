// A file's database does not depend on the file built before it in the same
// run: a file that ends inside a struct body, an enum list or a function body
// leaves nothing open for the next file's statements.
#include <sstream>

#include "../db_table_dump.h"
#include "dbb_fixture.h"

namespace {

// Uses struct, enum and function bodies whose trailers and members would be
// taken differently inside a body left open.
const char* const kFollower =
    "int a;\n"
    "enum G { M1 = a } g = M1;\n"
    "int h = M1 + a;\n"
    "struct T { int m; struct U { int n; } u; } t = { 1 };\n"
    "int k(int p) { struct T q; return p + q.m; }\n"
    "typedef enum { Z1, Z2 } ZE;\n"
    "enum { Y1, Y2 } y = Y2;\n";

std::string statement_kinds(const DbdOutline* o) {
    std::ostringstream s;
    for (const DbdStatement& st : o->statement_list) s << st.line + 1 << " " << dbd_line_kind_name(st.kind) << "\n";
    return s.str();
}

class FileSequenceTest : public DbBuildTest {
protected:
    struct Result {
        std::string kinds;
        std::string objects;
        std::string tables;
    };

    // A new run: every table freed, the parser set up again.
    void restart() {
        DbBuildTest::TearDown();
        DbBuildTest::SetUp();
    }

    // Builds `before` and then the follower in one run; the follower's
    // statement kinds, objects and stored tables.
    Result follower_after(const std::string& before) {
        restart();
        Result r;
        const DbdOutline* first = open(scratch("seq_before.c", before));
        EXPECT_NE(first, nullptr) << err_top_id();
        err_reset();
        FileRecord* f = nullptr;
        const DbdOutline* o = open(scratch("seq_follower.c", kFollower), &f);
        EXPECT_NE(o, nullptr) << err_top_id();
        if (o == nullptr || f == nullptr) return r;
        r.kinds = statement_kinds(o);
        std::ostringstream objects;
        for (const DbdObject& obj : o->objects) objects << obj.kind << " " << dbb_narrow(obj.name) << "@" << obj.line + 1 << "\n";
        r.objects = objects.str();
        FileRecord& rec = g_file_records[db_file_index(f)];
        const std::uint32_t state = rec.state;
        rec.state &= ~(FRS_VISITED | FRS_FRESH_PARSE);
        r.tables = db_table_dump(&rec);
        rec.state = state;
        return r;
    }
};

}  // namespace

TEST_F(FileSequenceTest, FollowerIsBuiltAsAfterACompleteFile) {
    // The follower built alone: the enum trailer on line 2 is one statement
    // of its own, no struct member initializer.
    restart();
    const DbdOutline* alone = open(scratch("seq_follower.c", kFollower));
    ASSERT_NE(alone, nullptr) << err_top_id();
    const std::string alone_kinds = statement_kinds(alone);
    EXPECT_NE(alone_kinds.find("2 ENUM_LST_TRLR\n3 DECL\n"), std::string::npos) << alone_kinds;
    EXPECT_EQ(alone_kinds.find("SI_STMT"), std::string::npos) << alone_kinds;

    // The same record index in every run: a complete file goes first.
    const Result reference = follower_after("int z0;\n");
    EXPECT_EQ(reference.kinds, alone_kinds);
    ASSERT_FALSE(reference.tables.empty());

    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"unterminated struct", "struct s0 { int a; }"},
        {"open struct body", "struct s1 { int a;\n  int b;\n"},
        {"struct nested in an open struct", "struct s2 { int a; struct s3 { int b;\n"},
        {"enum nested in an open struct", "struct s4 { enum E4 { Q1, Q2\n"},
        {"open enum list", "enum E0 { X1 = 1, X2"},
        {"open function body", "int f0(void) { int x = 1;\n  if (x) {"},
    };
    for (const auto& c : cases) {
        const Result r = follower_after(c.text);
        EXPECT_EQ(r.kinds, reference.kinds) << c.what;
        EXPECT_EQ(r.objects, reference.objects) << c.what;
        EXPECT_EQ(r.tables, reference.tables) << c.what;
    }
}
