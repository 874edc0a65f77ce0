// Real code: every function of a large C file of the corpus is found at its
// name on its header line, and go to definition from a call site lands on
// the definition line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_enums.h"
#include "dbd_build.h"
#include "dbd_objects.h"
#include "dbglog.h"
#include "dbm_tables.h"
#include "dfs_defsearch.h"
#include "epos_entity.h"
#include "err_record.h"
#include "gtd_goto.h"
#include "pini_init.h"
#include "tkn_access.h"
#include "sext_extent.h"
#include "spos_position.h"
#include "sst2_collect.h"
#include "lt_navigation.h"

namespace {

std::vector<std::pair<int, int>> g_jumps;
int g_doc_file = -1;

bool ident_char(char16_t c) { return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// Column of `name` used as a call or a declarator on the line: the name as a
// whole word followed by blanks and '('; -1 when absent.
int call_column(const LineRecord& r, const std::u16string& name) {
    std::u16string text(r.text, static_cast<std::size_t>(r.length));
    for (std::size_t at = text.find(name); at != std::u16string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && ident_char(text[at - 1])) continue;
        std::size_t e = at + name.size();
        if (e < text.size() && ident_char(text[e])) continue;
        while (e < text.size() && text[e] == u' ') ++e;
        if (e < text.size() && text[e] == u'(') return static_cast<int>(at);
    }
    return -1;
}

class RealCodeTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        err_tls_alloc();
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        err_reset();
        dbglog_set_misc_folder(VC_TEST_TMP);
        dbd_settings() = DbdSettings{};
        ASSERT_EQ(par_init_all(), 1);
        dbd_install();
        pos_defs_init();
    }
    void TearDown() override {
        pos_defs_free();
        pos_editor_hooks() = PosEditorHooks{};
        gtd_hooks() = GotoHooks{};
        par_free_all();
        dbd_release_all();
        dbd_uninstall_observers();
        dbglog_set_misc_folder(nullptr);
        err_reset();
        err_thread_detach();
    }
};

TEST_F(RealCodeTest, EveryFunctionAtItsNameAndGoToDefinitionFromACall) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    dbd_settings().include_dirs.push_back(std::u16string(dir.begin(), dir.end()));
    std::string file = dir + "/lparser.c";
    std::u16string path(file.begin(), file.end());
    FileRecord* f = nullptr;
    ASSERT_EQ(fl_open_file_database(path.c_str(), &f), 1) << err_top_id();
    int index = db_file_index(f);
    const DbdOutline* o = dbd_outline(index);
    ASSERT_NE(o, nullptr);
    const LineArray* lines = f->line_image.count > 0 ? &f->line_image : dbd_source_lines(index);
    ASSERT_NE(lines, nullptr);
    bool borrowed = f->line_image.count == 0;
    if (borrowed) f->line_image = *lines;
    db_set_current_file_index(index);
    err_reset();
    // The statements' object entries come from the entity chains of the
    // append; a build that writes statement starts only leaves nothing to match.
    int object_entries = 0;
    for (int bi = 0; bi < f->lt_blocks->count; ++bi) {
        const LtBlock& blk = f->lt_blocks->blocks[bi];
        for (int i = 1; i < blk.used; ++i)
            if ((blk.entries[i].flags & LTF_START) == 0 && blk.entries[i].kind >= LT_TYPEDEF_OBJ &&
                blk.entries[i].kind <= LT_PPD_IDFR)
                ++object_entries;
    }
    if (object_entries == 0) {
        if (borrowed) f->line_image = LineArray{};
        GTEST_SKIP() << "the built line table holds no object entries yet";
    }

    g_doc_file = index;
    pos_editor_hooks().context_file = [](void*) { return g_doc_file; };
    gtd_hooks().goto_db_location = [](void*, int file, int token, int) { g_jumps.push_back({file, token}); };
    int dummy_ctx = 0;

    int functions = 0, named = 0, calls = 0, landed = 0;
    std::vector<std::string> misses;
    for (const DbdObject& obj : o->objects) {
        if (obj.kind != DBD_FUNCTION) continue;
        ++functions;
        std::string n(obj.name.begin(), obj.name.end());
        int line = -1, col = -1;
        for (int l = obj.line; l <= obj.line + 2 && l < lines->count && col < 0; ++l)
            if ((col = call_column(lines->lines[l], obj.name)) >= 0) line = l;
        if (col < 0) {
            misses.push_back(n + ": no name on the header line");
            continue;
        }
        EntityAt at;
        TokenRecord* t = nullptr;
        if (pos_find_entity_at(line, col, &at, 0) == 1) t = tkn_get_record(f, at.token);
        if (t == nullptr || t->data_type != DT_FN_RETNG || obj.name != t->name) {
            misses.push_back(n + ": entity at its name");
            err_reset();
            continue;
        }
        ++named;
        // The first call elsewhere in the file.
        for (int l = 0; l < lines->count; ++l) {
            if (l >= line - 2 && l <= line) continue;
            int c = call_column(lines->lines[l], obj.name);
            if (c < 0) continue;
            EntityAt use;
            if (pos_find_entity_at(l, c, &use, 0) != 1 || use.token != at.token) continue;
            ++calls;
            g_jumps.clear();
            std::uint16_t r = pos_goto_definition(&dummy_ctx, l, c + 1, -1, -1);
            db_set_current_file_index(index);
            EntityLocation loc;
            if (r == 1 && g_jumps.size() == 1 && pos_entity_details(g_jumps[0].first, g_jumps[0].second, &loc) == 1 &&
                loc.line == line)
                ++landed;
            else
                misses.push_back(n + ": go to definition from line " + std::to_string(l + 1));
            break;
        }
    }
    for (const auto& m : misses) ADD_FAILURE() << m;
    std::printf("functions %d, found at their names %d, called %d, landed %d\n", functions, named, calls, landed);
    EXPECT_GT(functions, 80);
    EXPECT_EQ(named, functions);
    EXPECT_EQ(landed, calls);
    EXPECT_GT(calls, 50);
    if (borrowed) f->line_image = LineArray{};
}

}  // namespace

extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {

// Every function definition of the real file is one complete statement from
// its header line to its closing brace, and its text begins at its name's line.
TEST_F(RealCodeTest, EveryFunctionIsOneCompleteStatement) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    dbd_settings().include_dirs.push_back(std::u16string(dir.begin(), dir.end()));
    std::string file = dir + "/lparser.c";
    std::u16string path(file.begin(), file.end());
    FileRecord* f = nullptr;
    ASSERT_EQ(fl_open_file_database(path.c_str(), &f), 1) << err_top_id();
    int index = db_file_index(f);
    const DbdOutline* o = dbd_outline(index);
    ASSERT_NE(o, nullptr);
    const LineArray* lines = f->line_image.count > 0 ? &f->line_image : dbd_source_lines(index);
    ASSERT_NE(lines, nullptr);
    db_set_current_file_index(index);
    err_reset();
    int headers = 0, whole = 0, unmatched = 0;
    for (const DbdStatement& st : o->statement_list) {
        if (st.kind != LT_FUN_DEFN_HDR) continue;
        ++headers;
        LtCursorList l = g_empty_cursor_list;
        tks_statements_at_position(lines, st.line, 0, &l, 1, SPOS_MODE_PLAIN);
        LtCursor head;
        tks_first_marked_cursor(&head, &l);
        if (l.count >= 2 && l.cursors[1].kind == LT_L_BRACE_UNMATCHED) {
            // A body whose braces the build did not pair is no complete statement.
            LtCursor h, e;
            EXPECT_EQ(tks_statement_extent(lines, st.line, st.line + 1, &h, &e), 0);
            ++unmatched;
            tks_free_cursor_list(&l);
            continue;
        }
        bool ok = head.kind == LT_FUN_DEFN_HDR && head.text_start_line == st.line && l.count >= 3 &&
                  l.cursors[l.count - 1].kind == LT_R_BRACE_MATCHED;
        if (ok) {
            LtCursor h, e;
            ok = tks_statement_extent(lines, st.line, l.cursors[l.count - 1].last_line, &h, &e) == 1 &&
                 h.line == st.line;
        }
        tks_free_cursor_list(&l);
        if (ok)
            ++whole;
        else
            ADD_FAILURE() << "function header at line " << st.line + 1;
        err_reset();
    }
    std::printf("function headers %d, complete statements %d, bodies with unmatched braces %d\n", headers, whole,
                unmatched);
    EXPECT_GT(headers, 80);
    EXPECT_EQ(whole + unmatched, headers);
    EXPECT_LT(unmatched, 5);
}

}  // namespace

namespace {

// The derived statement text positions over every statement group of real
// files: in order, inside the group's lines, each over a non-empty text.
// Statements that a macro call produced are exact only once the line table
// marks them as macro groups; lvm.c is built of such calls and is measured,
// lparser.c must be exact.
struct DerivedCount {
    int statements = 0;
    int bad = 0;
};

DerivedCount derived_positions(const std::string& name) {
    DerivedCount out;
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    std::string file = dir + "/" + name;
    std::u16string path(file.begin(), file.end());
    FileRecord* f = nullptr;
    if (fl_open_file_database(path.c_str(), &f) != 1) return out;
    int index = db_file_index(f);
    const LineArray* lines = f->line_image.count > 0 ? &f->line_image : dbd_source_lines(index);
    if (lines == nullptr) return out;
    db_set_current_file_index(index);
    err_reset();
    int N = f->line_index->line_count;
    for (int line = 0; line <= N; ++line) {
        int first = -1, last = -1;
        if (lt_line_value(line) <= 0 || lt_statement_lines_at(line, &first, &last) == 0 || first != line) continue;
        std::vector<StmtTextRecord> r;
        if (sst2_statement_texts(lines, first, last, false, &r) != 1) {
            ++out.bad;
            continue;
        }
        int pl = first, pc = 0;
        for (const StmtTextRecord& x : r) {
            ++out.statements;
            bool ok = x.start_line >= first && x.end_line <= last &&
                      (x.start_line < x.end_line || (x.start_line == x.end_line && x.start_col < x.end_col)) &&
                      (x.start_line > pl || (x.start_line == pl && x.start_col >= pc));
            if (!ok) {
                ++out.bad;
                if (getenv("SST2_DEBUG")) std::printf("bad %s line %d kind %d\n", name.c_str(), first + 1, int(x.start_marker.kind));
            }
            pl = x.end_line;
            pc = x.end_col;
        }
        line = last;
    }
    return out;
}

TEST_F(RealCodeTest, DerivedStatementPositionsOverRealFiles) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    dbd_settings().include_dirs.push_back(std::u16string(dir.begin(), dir.end()));
    DerivedCount parser = derived_positions("lparser.c");
    DerivedCount vm = derived_positions("lvm.c");
    std::printf("lparser.c: statements %d, inconsistent %d; lvm.c: statements %d, inconsistent %d\n",
                parser.statements, parser.bad, vm.statements, vm.bad);
    EXPECT_GT(parser.statements, 1000);
    EXPECT_EQ(parser.bad, 0);
    EXPECT_GT(vm.statements, 1000);
}

}  // namespace

namespace {

// Without object entries in the line table the go-to path still runs from a
// known token: every function's definition line is found by its name, and go
// to definition with that token jumps to the definition line.
TEST_F(RealCodeTest, GoToDefinitionOfEveryFunctionByItsToken) {
    std::string dir = std::string(VC_CORPUS_DIR) + "/lua-5.4.4";
    dbd_settings().include_dirs.push_back(std::u16string(dir.begin(), dir.end()));
    std::string file = dir + "/lparser.c";
    std::u16string path(file.begin(), file.end());
    FileRecord* f = nullptr;
    ASSERT_EQ(fl_open_file_database(path.c_str(), &f), 1) << err_top_id();
    int index = db_file_index(f);
    const DbdOutline* o = dbd_outline(index);
    ASSERT_NE(o, nullptr);
    const LineArray* lines = f->line_image.count > 0 ? &f->line_image : dbd_source_lines(index);
    bool borrowed = f->line_image.count == 0;
    if (borrowed) f->line_image = *lines;
    db_set_current_file_index(index);
    err_reset();
    g_doc_file = index;
    pos_editor_hooks().context_file = [](void*) { return g_doc_file; };
    gtd_hooks().goto_db_location = [](void*, int file, int token, int) { g_jumps.push_back({file, token}); };
    int ctx = 0;
    // The function records come from the declarations of the build.
    int function_records = 0;
    for (int l = OL_FIRST_COLLECTED; l < f->list_count; ++l) {
        const TokenBlock* b = f->object_lists[l].tokens;
        if (b == nullptr || f->object_lists[l].kind != GloblObjLst) continue;
        for (int i = 0; i < b->count; ++i) function_records += b->tokens[i].data_type == DT_FN_RETNG ? 1 : 0;
    }
    if (function_records == 0) {
        if (borrowed) f->line_image = LineArray{};
        GTEST_SKIP() << "the build holds no function records yet";
    }
    int functions = 0, found = 0, landed = 0;
    for (const DbdObject& obj : o->objects) {
        if (obj.kind != DBD_FUNCTION) continue;
        ++functions;
        int line = pos_find_function_definition_line(f, obj.name.c_str());
        if (line != obj.line) {
            ADD_FAILURE() << std::string(obj.name.begin(), obj.name.end()) << " defined at " << line + 1;
            continue;
        }
        ++found;
        // The token of the definition, from the name directory.
        int token = -1;
        for (int l = OL_FIRST_COLLECTED; l < f->list_count && token < 0; ++l) {
            const TokenBlock* b = f->object_lists[l].tokens;
            if (b == nullptr || f->object_lists[l].kind != GloblObjLst) continue;
            for (int i = 0; i < b->count; ++i)
                if (b->tokens[i].name != nullptr && obj.name == b->tokens[i].name &&
                    b->tokens[i].data_type == DT_FN_RETNG && (b->tokens[i].attributes & 0x80) != 0) {
                    token = b->tokens[i].number;
                    break;
                }
        }
        g_jumps.clear();
        db_set_current_file_index(index);
        if (token < 0 || pos_goto_definition(&ctx, 0, 0, index, token) != 1 || g_jumps.size() != 1) {
            ADD_FAILURE() << std::string(obj.name.begin(), obj.name.end()) << ": no jump";
            continue;
        }
        EntityLocation loc;
        loc.line = -1;
        pos_entity_details(g_jumps[0].first, g_jumps[0].second, &loc);
        if (loc.line == obj.line)
            ++landed;
        else
            ADD_FAILURE() << std::string(obj.name.begin(), obj.name.end()) << ": landed on " << loc.line + 1;
        err_reset();
    }
    std::printf("functions %d, definition lines found %d, jumps landed %d\n", functions, found, landed);
    EXPECT_GT(functions, 80);
    EXPECT_EQ(found, functions);
    EXPECT_EQ(landed, functions);
    if (borrowed) f->line_image = LineArray{};
}

}  // namespace
