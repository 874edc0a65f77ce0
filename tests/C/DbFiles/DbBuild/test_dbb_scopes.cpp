// Scope lists of a parse: each function body gets its own list (its
// parameters and locals, labels), a block with declarations its own block
// list, and the uses inside a function resolve to that function's locals.
#include <initializer_list>
#include <map>

#include "dbb_fixture.h"
#include "lt_blocks.h"
#include "lt_navigation.h"
#include "tkn_access.h"

namespace {

const char* kTwoFunctions =
    "int g;\n"                          // 1
    "\n"                                // 2
    "int f1(int p)\n"                   // 3
    "{\n"                               // 4
    "    int rc = p;\n"                 // 5
    "    {\n"                           // 6
    "        int inner = rc;\n"         // 7
    "        rc = inner + g;\n"         // 8
    "    }\n"                           // 9
    "    if (rc) goto out;\n"           // 10
    "    rc = 2;\n"                     // 11
    "out:\n"                            // 12
    "    return rc;\n"                  // 13
    "}\n"                               // 14
    "\n"                                // 15
    "static int h;\n"                   // 16
    "\n"                                // 17
    "int f2(int q) {\n"                 // 18
    "\n"                                // 19
    "    int rc = q;\n"                 // 20
    "    rc += h; /* a comment */\n"    // 21
    "    int z = rc + h;\n"             // 22
    "    goto out;\n"                   // 23
    "out:\n"                            // 24
    "    return z;\n"                   // 25
    "} int after;\n";                   // 26

struct Use {
    int kind;
    int list;
    int line;  // declaration line, 1-based
};

// The named tokens that the entries of a source line (1-based) refer to,
// by name: the entry kind, the token's list and declaration line.
std::multimap<std::string, Use> line_uses(FileRecord* f, int line) {
    std::multimap<std::string, Use> out;
    dbb_for_each_line_entry(line, [&](const LtEntry& e) {
        if ((e.flags & LTF_START) != 0 || e.value <= 0 || e.value >= f->token_index->count) return;
        const TokenRecord* t = tkn_get_record(f, e.value);
        if (t == nullptr || t->name == nullptr) return;
        const TokenIndexEntry& te = f->token_index->entries[e.value];
        out.emplace(dbb_narrow(t->name), Use{e.kind, te.list, te.line + 1});
    });
    return out;
}

// Where the named token declared on the line (1-based) lies: its list, -1
// when there is none.
int declared_list(FileRecord* f, const std::string& name, int line) {
    int list = -1;
    return dbb_declared(f, name, line, 0x8, &list) != nullptr ? list : -1;
}

// A name declared on a line (1-based) and the list expected to hold it;
// list -2 stands for a file-level list (kind GloblObjLst).
struct ListCase {
    const char* name;
    int line;
    int list;
};

void expect_declared_lists(FileRecord* f, std::initializer_list<ListCase> cases) {
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "@" + std::to_string(c.line));
        int list = declared_list(f, c.name, c.line);
        ASSERT_GE(list, 0);
        if (c.list == -2)
            EXPECT_EQ(f->object_lists[list].kind, GloblObjLst);
        else
            EXPECT_EQ(list, c.list);
    }
}

// A name used on a line (1-based) and the line of the declaration it binds to.
struct BindCase {
    int line;
    const char* name;
    int decl_line;
};

void expect_uses_bound(FileRecord* f, std::initializer_list<BindCase> uses) {
    for (const BindCase& u : uses) {
        SCOPED_TRACE(std::string(u.name) + " used on " + std::to_string(u.line));
        auto found = line_uses(f, u.line);
        auto it = found.find(u.name);
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.line, u.decl_line);
    }
}

// The function body list that starts on the (0-based) line, -1 when none.
int function_list(FileRecord* f, int first_line) {
    int found = -1;
    for (int i = OL_FIXED_LISTS; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == FunLclLst && l.first_line == first_line) found = i;
    }
    return found;
}

}  // namespace

TEST_F(DbBuildTest, FunctionBodyAndBlockLists) {
    FileRecord* f = open_current("scopes_two.c", kTwoFunctions);
    ASSERT_NE(f, nullptr);

    int fn1 = -1, fn2 = -1, block = -1;
    for (int i = OL_FIXED_LISTS; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == FunLclLst && l.first_line == 2) fn1 = i;
        if (l.kind == FunLclLst && l.first_line == 17) fn2 = i;
        if (l.kind == LocalObjLst) block = i;
    }
    ASSERT_GE(fn1, 0);
    ASSERT_GE(fn2, 0);
    ASSERT_GE(block, 0);
    // Extents: the body lists end at their closing braces, the block list
    // runs from its opening to its closing brace.
    EXPECT_EQ(f->object_lists[fn1].last_line, 13);
    EXPECT_EQ(f->object_lists[fn2].last_line, 25);
    EXPECT_EQ(f->object_lists[fn2].end_ordinal, 1);  // "}" is the first statement of its line
    EXPECT_EQ(f->object_lists[block].first_line, 5);
    EXPECT_EQ(f->object_lists[block].last_line, 8);

    expect_declared_lists(f, {
        {"g", 1, -2},  {"f1", 3, -2},  {"p", 3, fn1},  {"rc", 5, fn1}, {"inner", 7, block},
        {"h", 16, -2}, {"f2", 18, -2}, {"q", 18, fn2}, {"rc", 20, fn2},
        {"z", 22, fn2}, {"after", 26, -2},
    });

    // Uses resolve to the declaration of their own function (and block).
    expect_uses_bound(f, {
        {8, "rc", 5}, {8, "inner", 7}, {8, "g", 1}, {10, "rc", 5}, {13, "rc", 5},
        {21, "rc", 20}, {21, "h", 16}, {25, "z", 22},
    });
    // A goto names the label of its own function: one label token in each
    // body list.
    for (int fn : {fn1, fn2}) {
        int goto_line = fn == fn1 ? 10 : 23;
        SCOPED_TRACE("goto on " + std::to_string(goto_line));
        auto found = line_uses(f, goto_line);
        auto it = found.find("out");
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.list, fn);
    }
}

// A function whose closing brace the line table cannot pair (an omitted
// branch inside its initializer) still ends there: the file-level
// declarations after it, and the next function's header, stay outside it.
TEST_F(DbBuildTest, BodyListEndsAtItsBraceAcrossAnOmittedBranch) {
    const char* text =
        "int g(void) {\n"              // 1
        "  static int a[] = {\n"       // 2
        "#ifdef NOT_DEFINED\n"         // 3
        "    1,\n"                     // 4
        "#else\n"                      // 5
        "    2,\n"                     // 6
        "#endif\n"                     // 7
        "  };\n"                       // 8
        "  return a[0];\n"             // 9
        "}\n"                          // 10
        "struct S { int m; };\n"       // 11
        "static struct S *k(void) {\n" // 12
        "  struct S *p = 0;\n"         // 13
        "  return p;\n"                // 14
        "}\n";                         // 15
    FileRecord* f = open_current("scopes_omitted.c", text);
    ASSERT_NE(f, nullptr);
    int fg = function_list(f, 0), fk = function_list(f, 11);
    ASSERT_GE(fg, 0);
    ASSERT_GE(fk, 0);
    EXPECT_EQ(f->object_lists[fg].last_line, 9);
    EXPECT_EQ(f->object_lists[fk].last_line, 14);
    int s = declared_list(f, "S", 11);
    ASSERT_GE(s, 0);
    EXPECT_EQ(f->object_lists[s].kind, GloblObjLst);
    EXPECT_EQ(declared_list(f, "a", 2), fg);
    EXPECT_EQ(declared_list(f, "p", 13), fk);
}

// A function that returns a pointer to a function or to an array is a
// function definition: its parameters and locals go to its own list, not
// to the file level; those of the returned type's parameter list are no
// parameters of it. A pointer to a function stays a plain declaration.
TEST_F(DbBuildTest, FunctionsReturningPointersHaveTheirOwnLists) {
    const char* text =
        "static void (*alloc(int *p, int **q))(void *v) {\n"  // 1
        "  void (*ret)(void *) = 0;\n"                       // 2
        "  return ret;\n"                                    // 3
        "}\n"                                                // 4
        "int (*rows(int n))[3] {\n"                          // 5
        "  int k = n;\n"                                     // 6
        "  return 0;\n"                                      // 7
        "}\n"                                                // 8
        "int (*(*pick)(int c))(void);\n"                     // 9
        "int (*table[2])(void);\n";                          // 10
    FileRecord* f = open_current("scopes_fnptr.c", text);
    ASSERT_NE(f, nullptr);
    int fa = function_list(f, 0), fr = function_list(f, 4);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fr, 0);
    EXPECT_EQ(f->object_lists[fa].last_line, 3);
    EXPECT_EQ(f->object_lists[fr].last_line, 7);
    expect_declared_lists(f, {
        {"alloc", 1, -2}, {"p", 1, fa}, {"q", 1, fa}, {"ret", 2, fa}, {"rows", 5, -2},
        {"n", 5, fr}, {"k", 6, fr}, {"pick", 9, -2}, {"table", 10, -2},
    });
    EXPECT_NE(declared_list(f, "v", 1), fa);
    EXPECT_NE(declared_list(f, "c", 9), fa);
}

// Whether a line lies outside every function body.
TEST_F(DbBuildTest, LineOutsideFunction) {
    FileRecord* f = open_current("scopes_outside.c", kTwoFunctions);
    ASSERT_NE(f, nullptr);
    struct Case {
        int line;  // 1-based
        int outside;
    } cases[] = {{1, 1}, {5, 0}, {7, 0}, {12, 0}, {13, 0}, {16, 1}, {20, 0}, {25, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lt_line_outside_function(c.line - 1), c.outside);
    }
}

// Declarations between #define lines go to the file-level list, never to
// the list that holds the definitions.
TEST_F(DbBuildTest, DeclarationsBetweenDefinesStayOutOfTheDefineList) {
    const char* text =
        "int first;\n"                 // 1
        "#define A 1\n"                // 2
        "int between(void);\n"         // 3
        "static int x = A;\n"          // 4
        "#define B 2\n"                // 5
        "int after;\n"                 // 6
        "#define C 3\n";               // 7
    FileRecord* f = open_current("scopes_defines.c", text);
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        int line;
        int kind;
    } cases[] = {
        {"first", 1, GloblObjLst}, {"A", 2, PRPObjLst},       {"between", 3, GloblObjLst},
        {"x", 4, GloblObjLst},     {"B", 5, PRPObjLst},       {"after", 6, GloblObjLst},
        {"C", 7, PRPObjLst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "@" + std::to_string(c.line));
        int list = declared_list(f, c.name, c.line);
        ASSERT_GE(list, 0);
        EXPECT_EQ(f->object_lists[list].kind, c.kind);
    }
}

// A label statement defines its label: the token the goto made (or the one
// the label makes when it comes first) is declared on the label's line, in
// its function's list, once.
TEST_F(DbBuildTest, LabelStatementDefinesItsLabel) {
    const char* text =
        "int g;\n"                      // 1
        "int f1(void) {\n"              // 2
        "    if (g) goto out;\n"        // 3
        "    g = 1;\n"                  // 4
        "out:\n"                        // 5
        "    return g;\n"               // 6
        "}\n"                           // 7
        "int f2(void) {\n"              // 8
        "again:\n"                      // 9
        "    if (g--) goto again;\n"    // 10
        "    goto missing;\n"           // 11
        "    return 0;\n"               // 12
        "}\n";                          // 13
    FileRecord* f = open_current("scopes_labels.c", text);
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* name;
        int fn_line;     // first line (1-based) of the function whose list holds it
        int decl_line;   // 1-based
        bool undeclared;
    } cases[] = {
        {"out", 2, 5, false},       // goto before the label
        {"again", 8, 9, false},     // label before the goto
        {"missing", 8, 11, true},   // never defined: stays undeclared at the goto
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fn = function_list(f, c.fn_line - 1);
        ASSERT_GE(fn, 0);
        const TokenBlock* b = f->object_lists[fn].tokens;
        ASSERT_NE(b, nullptr);
        int found = 0;
        for (int p = 0; p < b->count; ++p) {
            const TokenRecord& t = b->tokens[p];
            if (t.name == nullptr || dbb_narrow(t.name) != c.name) continue;
            ++found;
            EXPECT_EQ(t.data_type, DT_LABEL);
            EXPECT_EQ((t.flags & 0x1) != 0, c.undeclared);
            EXPECT_EQ(f->token_index->entries[t.number].line + 1, c.decl_line);
        }
        EXPECT_EQ(found, 1);
    }
    // The label line and the goto lines refer to the one token.
    auto label = line_uses(f, 5);
    auto go = line_uses(f, 3);
    ASSERT_EQ(label.count("out"), 1u);
    ASSERT_EQ(go.count("out"), 1u);
    EXPECT_EQ(label.find("out")->second.line, 5);
    EXPECT_EQ(go.find("out")->second.line, 5);
}

// The names of an initializer are used like those of any other expression:
// each gets its use entry, resolved to its declaration.
TEST_F(DbBuildTest, InitializerNamesAreUses) {
    const char* text =
        "int g;\n"                              // 1
        "struct S { int a; int b; };\n"         // 2
        "int f(int p) {\n"                      // 3
        "    int rc = p;\n"                     // 4
        "    int z = rc + g, w = p;\n"          // 5
        "    struct S s = { p, rc };\n"         // 6
        "    int arr[2] = { z, w };\n"          // 7
        "    return s.a + arr[0];\n"            // 8
        "}\n";                                  // 9
    FileRecord* f = open_current("scopes_init.c", text);
    ASSERT_NE(f, nullptr);
    struct UseCase {
        int line;
        const char* name;
        int decl_line;
    } uses[] = {
        {4, "p", 3}, {5, "rc", 4}, {5, "g", 1}, {5, "p", 3}, {6, "p", 3},
        {6, "rc", 4}, {7, "z", 5}, {7, "w", 5},
    };
    for (const UseCase& u : uses) {
        SCOPED_TRACE(std::string(u.name) + " used on " + std::to_string(u.line));
        auto found = line_uses(f, u.line);
        auto range = found.equal_range(u.name);
        bool used = false;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.kind == LT_INITIALIZER && it->second.line == u.decl_line) used = true;
        EXPECT_TRUE(used);
    }
}


// Statements share a line: a use binds to a declaration made by an earlier
// statement of the same line (never to an outer object of that name, never
// left undeclared), and the lists that open and close inside a line record
// the ordinals (from 1) of their opening and closing statements there.
TEST_F(DbBuildTest, SameLineDeclarationThenUse) {
    const char* text =
        "int x;\n"                                                   // 1
        "int g0 = 0; int g1 = g0;\n"                                 // 2
        "int x; int gx = x;\n"                                       // 3
        "int f(void) {\n"                                            // 4
        "    int x; x = 1;\n"                                        // 5
        "    int a = 0; int b = a;\n"                                // 6
        "    return x + b;\n"                                        // 7
        "}\n"                                                        // 8
        "int h(void) { int y = 2; return y; }\n"                     // 9
        "int k(void) { int x = 3; { int z = x; return z; } }\n"      // 10
        "int a; int m(int p) { int q = p + a; return q; }\n";        // 11
    FileRecord* f = open_current("scopes_same_line.c", text);
    ASSERT_NE(f, nullptr);
    // the function list whose header is on the line (1-based)
    auto body_of = [&](int line) { return function_list(f, line - 1); };
    int fn_f = body_of(4), fn_h = body_of(9), fn_k = body_of(10), fn_m = body_of(11), block = -1;
    for (int i = OL_FIXED_LISTS; i < f->list_count; ++i)
        if (f->object_lists[i].kind == LocalObjLst && f->object_lists[i].first_line == 9) block = i;
    ASSERT_GE(fn_f, 0);
    ASSERT_GE(fn_h, 0);
    ASSERT_GE(fn_k, 0);
    ASSERT_GE(fn_m, 0);
    ASSERT_GE(block, 0);

    struct UseCase {
        int line;
        const char* name;
        int kind;       // entry kind of the use
        int decl_line;  // 1-based
        int list;       // -2: a file-level list
    } uses[] = {
        {2, "g0", LT_INITIALIZER, 2, -2},   // file scope, first use of the name
        {3, "x", LT_INITIALIZER, 3, -2},    // file scope, the earlier x of line 1 is not taken
        {5, "x", LT_OBJ, 5, fn_f},              // function: not the file-level x
        {6, "a", LT_INITIALIZER, 6, fn_f},
        {9, "y", LT_OBJ, 9, fn_h},              // statements behind "{" on the header line
        {10, "x", LT_INITIALIZER, 10, fn_k},
        {10, "z", LT_OBJ, 10, block},           // in a block opened mid-line
        {11, "p", LT_INITIALIZER, 11, fn_m},    // a function whose header is not first on its line
        {11, "a", LT_INITIALIZER, 11, -2},
        {11, "q", LT_OBJ, 11, fn_m},
    };
    for (const UseCase& u : uses) {
        SCOPED_TRACE(std::string(u.name) + " used on " + std::to_string(u.line));
        auto found = line_uses(f, u.line);
        auto range = found.equal_range(u.name);
        const Use* use = nullptr;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.kind == u.kind) use = &it->second;
        ASSERT_NE(use, nullptr);
        EXPECT_EQ(use->line, u.decl_line);
        if (u.list == -2)
            EXPECT_EQ(f->object_lists[use->list].kind, GloblObjLst);
        else
            EXPECT_EQ(use->list, u.list);
    }

    // Line 9: header 1, "{" 2, "int y" 3, "return" 4, "}" 5. Line 10: header
    // 1, "{" 2, "int x" 3, "{" 4, "int z" 5, "return" 6, "}" 7, "}" 8. A list
    // whose opening statement is the first of its line starts at 0; line 11:
    // "int a" 1, header 2, "{" 3, "int q" 4, "return" 5, "}" 6.
    struct ListCase {
        int list;
        int first_line, last_line;  // 1-based
        int start, end;
    } lists[] = {
        {fn_f, 4, 8, 0, 1},
        {fn_h, 9, 9, 0, 5},
        {fn_k, 10, 10, 0, 8},
        {block, 10, 10, 4, 7},
        {fn_m, 11, 11, 2, 6},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE("list " + std::to_string(c.list));
        const ObjectList& l = f->object_lists[c.list];
        EXPECT_EQ(l.first_line, c.first_line - 1);
        EXPECT_EQ(l.last_line, c.last_line - 1);
        EXPECT_EQ(l.start_ordinal, c.start);
        EXPECT_EQ(l.end_ordinal, c.end);
    }
}

// A statement that starts on a line the statement before it runs onto
// stands among the entities of that statement's line: a declaration made
// there binds the uses behind it, and a block opened there starts at the
// ordinal of its brace on that line.
TEST_F(DbBuildTest, DeclarationAndBlockOnAContinuationLine) {
    const char* text =
        "int x;\n"                                   // 1
        "int f(int a, int b);\n"                     // 2
        "int g(int a) {\n"                           // 3
        "    f(1,\n"                                 // 4
        "      2); int x; x = 1;\n"                  // 5  entities 2, 3 of line 4
        "    if (a &&\n"                             // 6
        "        x) { int c = a; return c; }\n"      // 7  "{" is entity 2 of line 6, "}" 5
        "    return x;\n"                            // 8
        "}\n";                                       // 9
    FileRecord* f = open_current("scopes_continued.c", text);
    ASSERT_NE(f, nullptr);
    int fn = -1, block = -1;
    for (int i = OL_FIXED_LISTS; i < f->list_count; ++i) {
        if (f->object_lists[i].kind == FunLclLst && f->object_lists[i].first_line == 2) fn = i;
        if (f->object_lists[i].kind == LocalObjLst) block = i;
    }
    ASSERT_GE(fn, 0);
    ASSERT_GE(block, 0);
    // The line table keeps the statements of lines 5 and 7 with lines 4 and 6.
    struct UseCase {
        int line;
        const char* name;
        int decl_line;
        int list;
    } uses[] = {{4, "x", 4, fn}, {6, "c", 6, block}, {8, "x", 4, fn}};
    for (const UseCase& u : uses) {
        SCOPED_TRACE(std::string(u.name) + " used on " + std::to_string(u.line));
        auto found = line_uses(f, u.line);
        auto range = found.equal_range(u.name);
        const Use* use = nullptr;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second.kind == LT_OBJ) use = &it->second;
        ASSERT_NE(use, nullptr);
        EXPECT_EQ(use->line, u.decl_line);
        EXPECT_EQ(use->list, u.list);
    }
    EXPECT_EQ(f->object_lists[block].first_line, 5);
    EXPECT_EQ(f->object_lists[block].start_ordinal, 2);
    EXPECT_EQ(f->object_lists[block].end_ordinal, 5);
}

// An old-style definition: the parameter declarations between the header
// and the body belong to the function's own list, like the identifiers of
// the header, and the uses in the body bind to them, not to a later
// file-level object of the same name.
TEST_F(DbBuildTest, OldStyleParameterDeclarationsBelongToTheFunction) {
    const char* text =
        "int f(a, b)\n"                 // 1
        "int a;\n"                      // 2
        "char *b;\n"                    // 3
        "{\n"                           // 4
        "    int c = a;\n"              // 5
        "    c = c + *b;\n"            // 6
        "}\n"                           // 7
        "int a;\n"                      // 8
        "int g(void) { return a; }\n";  // 9
    FileRecord* f = open_current("scopes_old_style.c", text);
    ASSERT_NE(f, nullptr);
    int fn = function_list(f, 0);
    ASSERT_GE(fn, 0);
    EXPECT_NE(f->object_lists[fn].flags & OLF_OLD_STYLE, 0u);
    EXPECT_EQ(f->object_lists[fn].last_line, 6);
    expect_declared_lists(f, {{"f", 1, -2}, {"a", 2, fn}, {"b", 3, fn}, {"c", 5, fn}, {"a", 8, -2}, {"g", 9, -2}});
    expect_uses_bound(f, {{5, "a", 2}, {6, "b", 3}, {6, "c", 5}, {9, "a", 8}});
}

// An old-style head still waiting for its body (here a name and a
// parenthesised word that an omitted branch leaves) takes no function
// header as a parameter declaration: the function stays at the file level
// with its own list.
TEST_F(DbBuildTest, HeaderAfterAnOldStyleHeadStaysAtFileLevel) {
    const char* text =
        "#ifdef NOT_DEFINED\n"            // 1
        "__declspec(dllexport)\n"         // 2
        "#endif\n"                        // 3
        "int init(int *db, char **pz){\n" // 4
        "  return *db;\n"                 // 5
        "}\n"                             // 6
        "int after;\n";                   // 7
    FileRecord* f = open_current("scopes_old_style_head.c", text);
    ASSERT_NE(f, nullptr);
    int fn = function_list(f, 3);
    ASSERT_GE(fn, 0);
    for (const char* name : {"init", "after"}) {
        SCOPED_TRACE(name);
        int list = declared_list(f, name, std::string(name) == "init" ? 4 : 7);
        ASSERT_GE(list, 0);
        EXPECT_EQ(f->object_lists[list].kind, GloblObjLst);
    }
    EXPECT_EQ(declared_list(f, "db", 4), fn);
    EXPECT_EQ(declared_list(f, "pz", 4), fn);
}
