// Initializer values in the built database: each value's names and
// operators form a group of the reference record (kind 15) of the object or
// member it initialises, and the value's correlation pair names that token
// and the group.
#include <map>
#include <string>
#include <vector>

#include "dbb_fixture.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

// The named token declared on the line (1-based), null when there is none.
const TokenRecord* declared(FileRecord* f, const std::string& name, int line) {
    return dbb_declared(f, name, line, 0x9);
}

// The groups of the token's initializer record by their offset, each spelt
// as its entries: a token's name, or "op" for an operator.
std::map<int, std::string> initializer_groups(FileRecord* f, const TokenRecord* t) {
    std::map<int, std::string> out;
    const ReferenceStore* s = f->ref_store;
    for (int link = t->first_ref, guard = 0; link > 0 && link < s->links->count && guard < 100;
         link = s->links->entries[link].next, ++guard) {
        const RefRecord& r = s->records->entries[s->links->entries[link].record];
        if (r.kind != REF_KIND_INITIALIZER) continue;
        int group = -1;
        for (int k = 0; k < r.count; ++k) {
            const UseEntry& u = s->uses->entries[r.first_use + k];
            if ((use_flags(u) & REF_USE_RUN_START) != 0) group = k;
            std::string& text = out[group];
            if (!text.empty()) text += ' ';
            if ((use_flags(u) & REF_USE_CODE) != 0) {
                text += "op";
            } else {
                const TokenRecord* v = tkn_get_record(f, u.value);
                text += v != nullptr && v->name != nullptr ? dbb_narrow(v->name) : "?";
            }
        }
    }
    return out;
}

// The correlation entries of the initializer values on a line (1-based), in
// order: the owners (bound tokens) and the group offsets. An owner that
// repeats the declared object just before it is not written.
struct Pairs {
    std::vector<int> owners;
    std::vector<int> groups;
};
Pairs initializer_pairs(int line) {
    Pairs out;
    dbb_for_each_line_entry(line, [&](const LtEntry& e) {
        if (e.kind == LT_CRLN_OWNER_ID) out.owners.push_back(e.value);
        if (e.kind == LT_INITIALIZER_CRLN) out.groups.push_back(e.value);
    });
    return out;
}

TEST_F(DbBuildTest, InitializerValuesAreFiledAsGroupsOfTheirToken) {
    const char* text =
        "int a, b;\n"                           // 1
        "struct P { int x; int y; };\n"         // 2
        "int v = a + b;\n"                      // 3
        "int arr[3] = { a, b, a };\n"           // 4
        "struct P p = { b, a * b };\n"          // 5
        "struct P q = { a * b, a };\n";         // 6
    FileRecord* f = open_current("init_groups.c", text);
    ASSERT_NE(f, nullptr);
    const TokenRecord* v = declared(f, "v", 3);
    const TokenRecord* arr = declared(f, "arr", 4);
    const TokenRecord* x = declared(f, "x", 2);
    const TokenRecord* y = declared(f, "y", 2);
    ASSERT_TRUE(v && arr && x && y);
    int an = arr->number, xn = x->number, yn = y->number;

    EXPECT_EQ(initializer_groups(f, v), (std::map<int, std::string>{{0, "a op b"}}));
    EXPECT_EQ(initializer_pairs(3).groups, (std::vector<int>{0}));
    // The second a shares the first one's group.
    EXPECT_EQ(initializer_groups(f, arr), (std::map<int, std::string>{{0, "a"}, {1, "b"}}));
    EXPECT_EQ(initializer_pairs(4).owners, (std::vector<int>{an, an, an}));
    EXPECT_EQ(initializer_pairs(4).groups, (std::vector<int>{0, 1, 0}));
    // Brace values go to the members they initialise.
    EXPECT_EQ(initializer_groups(f, x), (std::map<int, std::string>{{0, "b"}, {1, "a op b"}}));
    EXPECT_EQ(initializer_groups(f, y), (std::map<int, std::string>{{0, "a op b"}, {3, "a"}}));
    EXPECT_EQ(initializer_pairs(5).owners, (std::vector<int>{xn, yn}));
    EXPECT_EQ(initializer_pairs(5).groups, (std::vector<int>{0, 0}));
    EXPECT_EQ(initializer_pairs(6).owners, (std::vector<int>{xn, yn}));
    EXPECT_EQ(initializer_pairs(6).groups, (std::vector<int>{1, 3}));
}

// Enumerator values are filed like initializer values: the constant's
// initializer record holds the value's group and the value's pair names the
// constant; a bare enumerator has neither. Both the enum of a declaration and
// an enumerator statement of its own bind them.
TEST_F(DbBuildTest, EnumeratorValuesAreFiledAsGroupsOfTheirConstant) {
    const char* text =
        "int a, b;\n"                                   // 1
        "enum E { K1 = a + b, K2, K3 = a };\n"         // 2
        "enum F {\n"                                   // 3
        "    L1 = b * a,\n"                            // 4
        "    L2\n"                                     // 5
        "};\n"                                         // 6
        "enum G { M1 = a } g = M1;\n";                 // 7
    FileRecord* f = nullptr;
    ASSERT_NE(open(scratch("enum_groups.c", text), &f), nullptr);
    FileRecord* saved = g_current_file;
    g_current_file = f;
    struct Case {
        const char* name;
        int line;
        std::map<int, std::string> groups;
    };
    const Case cases[] = {
        {"K1", 2, {{0, "a op b"}}}, {"K2", 2, {}}, {"K3", 2, {{0, "a"}}},
        {"L1", 4, {{0, "b op a"}}}, {"L2", 4, {}}, {"M1", 7, {{0, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenRecord* t = declared(f, c.name, c.line);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(initializer_groups(f, t), c.groups);
    }
    const TokenRecord* k1 = declared(f, "K1", 2);
    const TokenRecord* k3 = declared(f, "K3", 2);
    const TokenRecord* l1 = declared(f, "L1", 4);
    ASSERT_TRUE(k1 && k3 && l1);
    int k1n = k1->number, k3n = k3->number, l1n = l1->number;
    EXPECT_EQ(initializer_pairs(2).owners, (std::vector<int>{k1n, k3n}));
    EXPECT_EQ(initializer_pairs(2).groups, (std::vector<int>{0, 0}));
    EXPECT_EQ(initializer_pairs(4).owners, (std::vector<int>{l1n}));
    EXPECT_EQ(initializer_pairs(4).groups, (std::vector<int>{0}));
    g_current_file = saved;
}

}  // namespace
