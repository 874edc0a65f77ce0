// The names an expression uses are entered on its statement's line whatever
// the statement form and whichever operator stands at the top of the
// expression.
#include <algorithm>
#include <string>
#include <vector>

#include "dbb_fixture.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "tkn_access.h"

namespace {

// The names of the named tokens entered on the statement line (1-based),
// in entry order, statement entries and constants left out.
std::string used_names(FileRecord* f, int line) {
    std::string out;
    dbb_for_each_line_entry(line, [&](const LtEntry& e) {
        if ((e.flags & LTF_START) != 0 || e.value <= 0 || e.value >= f->token_index->count) return;
        if (e.kind < LT_TYPEDEF_OBJ || e.kind > LT_ARR_IDX) return;
        const TokenRecord* t = tkn_get_record(f, e.value);
        if (t == nullptr || t->name == nullptr || t->data_type != DT_INT) return;
        if (!out.empty()) out += ' ';
        out += dbb_narrow(t->name);
    });
    return out;
}

}  // namespace

TEST_F(DbBuildTest, EveryStatementFormEntersTheNamesOfItsExpression) {
    struct Case {
        const char* statement;
        const char* names;
    } cases[] = {
        {"return x;", "x"},
        {"return x + b;", "x b"},
        {"return x * 2;", "x"},
        {"return x & b;", "x b"},
        {"return x + b * c;", "x b c"},
        {"return x * b + c;", "x b c"},
        {"return -x;", "x"},
        {"return (x);", "x"},
        {"return (x + b);", "x b"},
        {"return (long)x + b;", "x b"},
        {"x = a + b;", "x a b"},
        {"x + b;", "x b"},
        {"if (a + b) x = 1;", "a b x"},
        {"if (a & b) x = 1;", "a b x"},
        {"while (a + b) x++;", "a b x"},
        {"switch (a + b) { default: break; }", "a b"},
        {"g(a + b);", "a b"},
        {"return a ? b : c;", "a b c"},
        {"return (a ? b : c);", "a b c"},
        {"return a + b ? x : c;", "a b x c"},
        {"x = a ? b : c;", "x a b c"},
        {"g(a ? b : c);", "a b c"},
        {"if (a ? b : c) x = 1;", "a b c x"},
        {"return (long)(a ? b : c);", "a b c"},
    };
    std::string text = "int g(int);\nint f(int x, int a, int b, int c) {\n";
    for (const Case& c : cases) text += std::string("  ") + c.statement + "\n";
    text += "  return 0;\n}\n";
    FileRecord* f = open_current("expression_uses.c", text);
    ASSERT_NE(f, nullptr);
    int line = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(used_names(f, line), c.names);
        ++line;
    }
}

// A case label defers the correlations of its expression but its statement
// never runs them, and the pool is reset before the next statement: the
// next statement's run must neither read the label's cleared or re-used nodes
// (the sanitizer build poisons them) nor file them as its own.
TEST_F(DbBuildTest, CorrelationsLeftPendingByACaseLabelDoNotReachTheNextStatement) {
    std::string text =
        "int g(int);\n"
        "int f(int x, int a, int b, int c) {\n"
        "  switch (a) {\n"
        "    case (1 << 2) | 1: x = a + b;\n"
        "    case (2 << 4) | 3: g(b == c);\n"
        "    case (3 << 4) | 5:\n"
        "      x = (b << 1) | c;\n"
        "  }\n"
        "  return 0;\n"
        "}\n";
    FileRecord* f = open_current("case_label_deferred.c", text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(used_names(f, 4), "x a b");
    EXPECT_EQ(used_names(f, 5), "b c");
    EXPECT_EQ(used_names(f, 7), "x b c");
}
