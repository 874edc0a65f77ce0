// #include processing: headers built once and bound into their includers,
// the include hierarchy, missing headers, include cycles and path joining.
#include "dbb_fixture.h"
#include "dbm_file_records.h"
#include "inch_hierarchy.h"

namespace {

int index_of(const std::string& path) {
    std::u16string w = dbb_wide(path);
    for (int i = 1; i < g_file_count; ++i)
        if (fr_usable(&g_file_records[i]) && std::u16string(g_file_records[i].source_path) == w) return i;
    return -1;
}

}  // namespace

TEST_F(DbBuildTest, ThreeFileFixture) {
    FileRecord* f = nullptr;
    const DbdOutline* a = open(fixture("a.c"), &f);
    ASSERT_NE(a, nullptr) << err_top_id();
    const int ia = db_file_index(f), ib = index_of(fixture("b.h")), ic = index_of(fixture("c.h"));
    ASSERT_GT(ib, 0);
    ASSERT_GT(ic, 0);
    const DbdOutline* b = dbd_outline(ib);
    const DbdOutline* c = dbd_outline(ic);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);

    EXPECT_EQ(names(a, DBD_FUNCTION), (std::vector<std::string>{"area@7", "main@12"}));
    EXPECT_EQ(names(a, DBD_GLOBAL), (std::vector<std::string>{"origin@5"}));
    EXPECT_EQ(names(b, DBD_TYPEDEF), (std::vector<std::string>{"node_t@9"}));
    EXPECT_EQ(names(b, DBD_TAG), (std::vector<std::string>{"node@6"}));
    EXPECT_EQ(names(b, DBD_PROTOTYPE), (std::vector<std::string>{"area@11"}));
    EXPECT_EQ(names(b, DBD_MACRO), (std::vector<std::string>{"B_H@2"}));
    EXPECT_EQ(names(c, DBD_TAG), (std::vector<std::string>{"shared@6"}));
    EXPECT_EQ(names(c, DBD_GLOBAL), (std::vector<std::string>{"shared_count@11"}));
    EXPECT_EQ(names(c, DBD_MACRO), (std::vector<std::string>{"C_H@2", "SCALE@4"}));

    // Includes as written, with what they resolved to.
    ASSERT_EQ(a->includes.size(), 2u);
    EXPECT_EQ(dbb_narrow(a->includes[0].name), "b.h");
    EXPECT_EQ(a->includes[0].file_index, ib);
    EXPECT_EQ(dbb_narrow(a->includes[1].name), "missing_header.h");
    EXPECT_TRUE(a->includes[1].path.empty());
    EXPECT_EQ(a->includes[1].line, 2);
    ASSERT_EQ(b->includes.size(), 1u);
    EXPECT_EQ(b->includes[0].file_index, ic);

    // The hierarchy below a.c and the missing row.
    std::vector<InchNode> tree = inch_tree(ia);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[1].file, ib);
    EXPECT_EQ(tree[1].depth, 1);
    EXPECT_EQ(tree[2].file, ic);
    EXPECT_EQ(tree[2].depth, 2);
    EXPECT_EQ(inch_parents(ic), std::vector<int>{ib});
    std::vector<InchMissing> missing = inch_missing(ia);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(dbb_narrow(missing[0].name), "missing_header.h");
    EXPECT_EQ(missing[0].line, 2);
    EXPECT_TRUE(inch_missing(ib).empty());
}

// The macro of c.h reaches a.c through b.h: the statement that uses it parses.
TEST_F(DbBuildTest, MacrosOfIncludedHeadersExpand) {
    const DbdOutline* a = open(fixture("a.c"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->invalid_sentences, 0);
    std::string path = scratch("uses_scale.c", "#include \"" + fixture("c.h") + "\"\nint table[SCALE] = {1, 2};\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"table@2"}));
}

// A header that includes itself and two headers that include each other end.
TEST_F(DbBuildTest, IncludeCyclesEnd) {
    scratch("self.h", "#include \"self.h\"\nint in_self;\n");
    scratch("ping.h", "#ifndef PING\n#define PING\n#include \"pong.h\"\nint ping;\n#endif\n");
    scratch("pong.h", "#include \"ping.h\"\nint pong;\n");
    std::string main = scratch("cycle.c", "#include \"self.h\"\n#include \"ping.h\"\nint main_var;\n");
    FileRecord* f = nullptr;
    const DbdOutline* o = open(main, &f);
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"main_var@3"}));
    int self = index_of(std::string(VC_TEST_TMP) + "/self.h");
    ASSERT_GT(self, 0);
    EXPECT_EQ(names(dbd_outline(self), DBD_GLOBAL), (std::vector<std::string>{"in_self@2"}));
    // The walk of the hierarchy ends at the file already on its path.
    std::vector<InchNode> tree = inch_tree(db_file_index(f));
    bool cut = false;
    for (const InchNode& n : tree) cut |= n.file < 0;
    EXPECT_TRUE(cut);
    EXPECT_LT(tree.size(), 10u);
}

TEST_F(DbBuildTest, IncludeFoldersAndAngledNames) {
    std::string dir = std::string(VC_TEST_TMP) + "/incdir";
    ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
    std::ofstream(dir + "/lib.h") << "#define LIB_VALUE 3\nint lib_api(int);\n";
    std::string main = scratch("angled.c", "#include <lib.h>\n#include \"lib.h\"\nint v = LIB_VALUE;\n");
    // Without the folder both are missing.
    const DbdOutline* o = open(main);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->includes.size(), 2u);
    EXPECT_TRUE(o->includes[0].path.empty());
    EXPECT_TRUE(o->includes[1].path.empty());
    par_free_all();
    dbd_release_all();
    ASSERT_EQ(par_init_all(), 1);
    dbd_install();
    dbd_settings().include_dirs.push_back(dbb_wide(dir));
    o = open(main);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->includes.size(), 2u);
    EXPECT_TRUE(o->includes[0].angled);
    EXPECT_EQ(dbb_narrow(o->includes[0].path), dir + "/lib.h");
    EXPECT_EQ(o->includes[1].path, o->includes[0].path);
    EXPECT_EQ(o->invalid_sentences, 0);
}

TEST_F(DbBuildTest, CommandLineDefinitions) {
    dbd_settings().defines.push_back({u"WIDTH", u"16"});
    dbd_settings().defines.push_back({u"ENABLED", u""});
    std::string path = scratch("defs.c", "char line[WIDTH];\nint on = ENABLED;\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"line@1", "on@2"}));
}

// Names that cannot be joined with a folder are never looked up through a
// partial path: they are missing.
TEST_F(DbBuildTest, IncludePathJoining) {
    struct Case {
        std::u16string folder, name;
        bool ok;
        std::u16string joined;
    };
    const std::u16string long_name(5000, u'x');
    const Case cases[] = {
        {u"/src/lib", u"a.h", true, u"/src/lib/a.h"},
        {u"/src/lib/", u"sub/../b.h", true, u"/src/lib/b.h"},
        {u"/src", u"./c.h", true, u"/src/c.h"},
        {u"/src", u"/abs/d.h", true, u"/abs/d.h"},
        {u"/src", u"", false, u""},
        {u"/src", long_name, false, u""},
        {long_name, u"e.h", false, u""},
        {u"/src", std::u16string(u"f\0.h", 4), false, u""},
        {u"", u"g.h", false, u""},
    };
    for (const Case& c : cases) {
        std::u16string out = u"stale";
        EXPECT_EQ(dbd_join_path(c.folder, c.name, &out), c.ok) << dbb_narrow(c.name.substr(0, 20));
        EXPECT_EQ(out, c.joined);
    }
    std::string path = scratch("longinc.c", "#include \"" + std::string(5000, 'y') + ".h\"\nint after;\n");
    const DbdOutline* o = open(path);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->includes.size(), 1u);
    EXPECT_TRUE(o->includes[0].path.empty());
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"after@2"}));
}

// The open call gives the same record again without a second build, and a
// file that cannot be read is an error, not an empty database.
TEST_F(DbBuildTest, OpenCallReusesAndReportsMissingFiles) {
    FileRecord* f1 = nullptr;
    FileRecord* f2 = nullptr;
    ASSERT_NE(open(fixture("c.h"), &f1), nullptr);
    const DbdOutline* first = dbd_outline(db_file_index(f1));
    ASSERT_NE(open(fixture("c.h"), &f2), nullptr);
    EXPECT_EQ(db_file_index(f1), db_file_index(f2));
    EXPECT_EQ(dbd_outline(db_file_index(f2)), first);
    EXPECT_EQ(f2->view_uses, 2);
    err_reset();
    EXPECT_EQ(open(std::string(VC_TEST_TMP) + "/no_such_file.c"), nullptr);
    EXPECT_TRUE(err_depth() > 0);
    EXPECT_EQ(err_top_id(), DOC_ERR_READ_FAILED);
}

// Closing the last view of a file closes the headers only it held; a header
// that a view holds itself stays.
TEST_F(DbBuildTest, ReleaseClosesHeadersOnlyTheFileHeld) {
    FileRecord* c = nullptr;
    ASSERT_NE(open(fixture("c.h"), &c), nullptr);
    const int ic = db_file_index(c);
    FileRecord* a = nullptr;
    ASSERT_NE(open(fixture("a.c"), &a), nullptr);
    const int ia = db_file_index(a), ib = index_of(fixture("b.h"));
    ASSERT_GT(ib, 0);
    EXPECT_EQ(g_file_records[ib].includer_uses, 1);
    fl_release_file_record(&g_file_records[ia], FL_RELEASE_VIEW, 1, 1);
    EXPECT_EQ(dbd_outline(ia), nullptr);
    EXPECT_EQ(dbd_outline(ib), nullptr);   // only a.c held b.h
    EXPECT_NE(dbd_outline(ic), nullptr);   // c.h has a view of its own
    EXPECT_EQ(index_of(fixture("a.c")), -1);
    EXPECT_NE(fl_find_file_record(dbb_wide(fixture("c.h")).c_str()), nullptr);
    EXPECT_EQ(fl_is_open_in_editor(dbb_wide(fixture("c.h")).c_str()), 1);
    fl_release_file_record(&g_file_records[ic], FL_RELEASE_VIEW, 1, 1);
    EXPECT_EQ(dbd_outline(ic), nullptr);
    // Opened again, the file is built anew.
    const DbdOutline* again = open(fixture("a.c"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->count(DBD_FUNCTION), 2);
}

// A header included between statements and not built yet when its includer
// is opened is built before the includer's parse (never inside it): the
// includer's statements, its open braces across the #include and its
// objects come out as when the header was opened first.
TEST_F(DbBuildTest, HeaderBuiltOnDemandEqualsHeaderBuiltFirst) {
    const std::string header =
        "typedef struct pair { int a, b; } pair_t;\n"
        "#define TWICE(x) ((x) * 2)\n"
        "extern pair_t shared;\n"
        "static int helper(pair_t *p) {\n"
        "    return TWICE(p->a);\n"
        "}\n";
    // Two more headers go between the members of a struct and between the
    // statements of a function body: what follows them is read in its place
    // only while the includer's statements before the #include are known.
    auto source = [](const std::string& h) {
        return "int before;\n"                                       // 1
               "struct outer {\n"                                    // 2
               "    int n;\n"                                        // 3
               "#include \"m_" + h + "\"\n"                          // 4
               "    int m;\n"                                        // 5
               "};\n"                                                // 6
               "#include \"" + h + "\"\n"                            // 7
               "pair_t after;\n"                                     // 8
               "int use(pair_t *p) {\n"                              // 9
               "    pair_t local = *p;\n"                            // 10
               "#include \"s_" + h + "\"\n"                          // 11
               "    if (local.a) {\n"                                // 12
               "        return TWICE(local.b) + helper(p);\n"        // 13
               "    }\n"                                             // 14
               "    return before;\n"                                // 15
               "}\n";                                                // 16
    };
    for (const char* h : {"ondemand.h", "first.h"}) {
        scratch(h, header);
        scratch(std::string("m_") + h, "    int extra;\n");
        scratch(std::string("s_") + h, "    local.a += 1;\n");
    }
    const DbdOutline* on_demand = open(scratch("ondemand.c", source("ondemand.h")));
    ASSERT_NE(on_demand, nullptr);
    for (const char* h : {"first.h", "m_first.h", "s_first.h"})
        ASSERT_NE(open(std::string(VC_TEST_TMP) + "/" + h), nullptr) << h;
    const DbdOutline* first = open(scratch("first.c", source("first.h")));
    ASSERT_NE(first, nullptr);

    auto statements = [](const DbdOutline* o) {
        std::vector<std::pair<int, int>> out;
        for (const DbdStatement& s : o->statement_list) out.emplace_back(s.line, s.kind);
        return out;
    };
    EXPECT_EQ(statements(on_demand), statements(first));
    EXPECT_EQ(on_demand->statements, first->statements);
    EXPECT_EQ(on_demand->invalid_sentences, 0);
    EXPECT_EQ(first->invalid_sentences, 0);
    for (int kind = 0; kind < DBD_OBJECT_KINDS; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(names(on_demand, kind), names(first, kind));
    }
    EXPECT_EQ(names(on_demand, DBD_FUNCTION), (std::vector<std::string>{"use@9"}));
    EXPECT_EQ(names(on_demand, DBD_GLOBAL), (std::vector<std::string>{"before@1", "after@8"}));
    // The body goes on after its #include.
    std::vector<std::pair<int, int>> body;
    for (const DbdStatement& s : on_demand->statement_list)
        if (s.line >= 10 && s.line <= 15) body.emplace_back(s.line + 1, s.kind);
    EXPECT_EQ(body, (std::vector<std::pair<int, int>>{{11, LT_INCLDD_FILE1},
                                                      {12, LT_IF_STMT},
                                                      {12, LT_L_BRACE_UNMATCHED},
                                                      {13, LT_RETURN_STMT},
                                                      {14, LT_R_BRACE_UNMATCHED},
                                                      {15, LT_RETURN_STMT},
                                                      {16, LT_R_BRACE_UNMATCHED}}));
    ASSERT_EQ(on_demand->includes.size(), 3u);
    for (const DbdInclude& inc : on_demand->includes) EXPECT_GT(inc.file_index, 0);
}

// An #include whose name is a macro: a name defined before it in the same
// file or on the command line is built before the parse and bound like a
// written name; a name only a header defines cannot be built in time and is
// reported as missing instead of being dropped.
TEST_F(DbBuildTest, IncludeNamedByAMacro) {
    scratch("mac_a.h", "#define A_VALUE 4\nint from_a;\n");
    scratch("mac_b.h", "int from_b;\n");
    scratch("mac_names.h", "#define LATE_H \"mac_late.h\"\n");
    scratch("mac_late.h", "int from_late;\n");
    dbd_settings().defines.push_back({u"CFG_H", u"\"mac_b.h\""});
    std::string main = scratch("mac_main.c",
                               "#define FIRST_H \"mac_a.h\"\n"    // 1
                               "#include FIRST_H\n"               // 2
                               "#include CFG_H\n"                 // 3
                               "#include \"mac_names.h\"\n"       // 4
                               "#include LATE_H\n"                // 5
                               "int table[A_VALUE];\n");          // 6
    FileRecord* f = nullptr;
    const DbdOutline* o = open(main, &f);
    ASSERT_NE(o, nullptr) << err_top_id();
    const int im = db_file_index(f);
    EXPECT_EQ(o->invalid_sentences, 0);
    EXPECT_EQ(names(o, DBD_GLOBAL), (std::vector<std::string>{"table@6"}));
    ASSERT_EQ(o->includes.size(), 4u);
    const std::string dir = std::string(VC_TEST_TMP) + "/";
    const int ia = index_of(dir + "mac_a.h"), ib = index_of(dir + "mac_b.h"), in = index_of(dir + "mac_names.h");
    ASSERT_GT(ia, 0);
    ASSERT_GT(ib, 0);
    EXPECT_EQ(o->includes[0].file_index, ia);
    EXPECT_EQ(o->includes[1].file_index, ib);
    EXPECT_EQ(o->includes[2].file_index, in);
    EXPECT_EQ(dbb_narrow(o->includes[3].name), "mac_late.h");
    EXPECT_TRUE(o->includes[3].path.empty());
    std::vector<InchMissing> missing = inch_missing(im);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(dbb_narrow(missing[0].name), "mac_late.h");
    EXPECT_EQ(missing[0].line, 4);
    std::vector<int> below;
    for (const InchNode& n : inch_tree(im)) below.push_back(n.file);
    EXPECT_EQ(below, (std::vector<int>{im, ia, ib, in}));
}

// A header included inside a function body is built before its includer,
// like any other: its statements stay in its own line table, and nothing of
// its parse (the ordinal of its last statement) reaches the lists that the
// includer's first directive lines open.
TEST_F(DbBuildTest, HeaderIncludedInABodyLeavesTheIncluderAlone) {
    scratch("bi_top.h", "int top_fn(int);\n");
    scratch("bi_body.h", "int p; int q; int r;\n");  // its last statement is the third on its line
    FileRecord* f = nullptr;
    const DbdOutline* o = open(scratch("bi_main.c",
        "#define M 1\n"               // 1
        "#include \"bi_top.h\"\n"      // 2
        "int f(void) {\n"             // 3
        "    int x = M;\n"            // 4
        "#include \"bi_body.h\"\n"     // 5
        "    return x + p;\n"         // 6
        "}\n"), &f);                  // 7
    ASSERT_NE(o, nullptr) << err_top_id();
    ASSERT_EQ(o->includes.size(), 2u);
    EXPECT_GT(o->includes[1].file_index, 0);
    std::vector<std::string> kinds;
    for (const DbdStatement& st : o->statement_list)
        kinds.push_back(std::to_string(st.line + 1) + ":" + dbd_line_kind_name(st.kind));
    EXPECT_EQ(kinds, (std::vector<std::string>{"1:DEF_1", "2:INCLDD_FILE1", "3:FUN_DEFN_HDR", "3:L_BRACE_UNMATCHED",
                                               "4:DECL", "5:INCLDD_FILE1", "6:RETURN_STMT", "7:R_BRACE_UNMATCHED"}));
    const FileRecord& r = g_file_records[db_file_index(f)];
    int lists = 0;
    for (int i = 0; i < r.list_count; ++i) {
        const ObjectList& l = r.object_lists[i];
        if (l.kind != IncldFlDbLst && l.kind != DummyObjLst && l.kind != PRPObjLst) continue;
        if (l.first_line > 4 || l.next_line <= l.first_line) continue;  // not the fixed implicit-include slot
        ++lists;
        EXPECT_EQ(l.start_ordinal, 0) << "list " << i << " kind " << int(l.kind) << " at line " << l.first_line + 1;
        EXPECT_EQ(l.end_ordinal, 1) << "list " << i << " kind " << int(l.kind) << " at line " << l.first_line + 1;
    }
    EXPECT_GE(lists, 3);  // the macro list, the include list and its companion
    std::vector<std::string> header;
    for (const DbdStatement& st : dbd_outline(o->includes[1].file_index)->statement_list)
        header.push_back(std::to_string(st.line + 1) + ":" + dbd_line_kind_name(st.kind));
    EXPECT_EQ(header, (std::vector<std::string>{"1:DECL", "1:DECL", "1:DECL"}));
}
