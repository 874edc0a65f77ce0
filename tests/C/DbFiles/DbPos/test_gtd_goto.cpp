// Go to definition across the files of a folder, with the editor behind
// hooks: a file whose database is current on disk but not loaded is opened
// by the search and the caret placed on the definition.
#include <filesystem>
#include <fstream>
#include <memory>

#include "../DbLib/test_sst2_support.h"
#include "dbf_files.h"
#include "dfs_defsearch.h"
#include "epos_entity.h"
#include "gtd_goto.h"
#include "plat_msgbox.h"
#include "plat_paths.h"
#include "rc_token_hash.h"
#include "tkn_access.h"

namespace {

struct FakeCtx {
    int file;
};

struct Editor {
    std::vector<std::unique_ptr<FakeCtx>> contexts;
    std::vector<LineArray> loaded;
    std::vector<int> statuses;
    struct Jump {
        FakeCtx* ctx;
        int line, column;
    };
    std::vector<Jump> carets;
    std::vector<std::pair<int, int>> db_jumps;  // {file, token}
    std::vector<std::u16string> history;
};
Editor* g_ed = nullptr;

class GotoTest : public StmtTest {
protected:
    std::u16string dir_;
    Editor ed_;

    void SetUp() override {
        StmtTest::SetUp();
        dir_ = plat_path_from_native(std::string(VC_TEST_TMP) + "/gtd");
        std::error_code ec;
        std::filesystem::remove_all(plat_path_to_native(dir_), ec);
        plat_ensure_folder(dir_ + u"/src");
        plat_set_data_folder(dir_ + u"/data");
        dbf_services() = DbfServices{};
        dbf_services().index_token_name = rc_index_token_name;
        pos_defs_init();
        g_ed = &ed_;
        install_editor();
        plat_msgbox_clear_log();
    }
    void TearDown() override {
        for (int i = 1; i < g_file_count; ++i) g_file_records[i].line_image = LineArray{};
        for (auto& l : ed_.loaded) doc_free_line_array(&l);
        pos_defs_free();
        pos_editor_hooks() = PosEditorHooks{};
        gtd_hooks() = GotoHooks{};
        dbf_services() = DbfServices{};
        g_ed = nullptr;
        StmtTest::TearDown();
    }

    static FakeCtx* make_ctx(int file) {
        g_ed->contexts.push_back(std::make_unique<FakeCtx>(FakeCtx{file}));
        return g_ed->contexts.back().get();
    }

    static void install_editor() {
        pos_editor_hooks().context_file = [](void* c) { return static_cast<FakeCtx*>(c)->file; };
        pos_editor_hooks().document_of_path = [](const WCHAR* path) -> void* {
            for (auto& c : g_ed->contexts)
                if (db_wcscmp(g_file_records[c->file].source_path, path) == 0) return c.get();
            return nullptr;
        };
        // Opening a document loads its file's database from its database file.
        pos_editor_hooks().open_or_activate = [](const WCHAR* folder, const WCHAR* name) -> void* {
            std::u16string path = std::u16string(folder) + u"/" + name;
            for (auto& c : g_ed->contexts)
                if (path == g_file_records[c->file].source_path) return c.get();
            int saved = db_current_file_index();
            FileRecord* rec = nullptr;
            fl_get_file_record(&rec, path.c_str(), path.c_str());
            int index = db_file_index(rec);
            db_init_file_record_for_load(rec);
            LineArray lines = {};
            int ok = fl_load_database_file(&g_file_records[index], dbf_database_path(path.c_str(), false).c_str(),
                                           DBF_PURPOSE_EDIT, &lines);
            db_set_current_file_index(saved);
            if (ok == 0) return nullptr;
            g_ed->loaded.push_back(lines);
            g_file_records[index].line_image = lines;
            g_file_records[index].view_uses = 1;
            return make_ctx(index);
        };
        gtd_hooks().goto_position = [](void* c, int line, int column) {
            g_ed->carets.push_back({static_cast<FakeCtx*>(c), line, column});
            return 1;
        };
        gtd_hooks().goto_db_location = [](void*, int file, int token, int) { g_ed->db_jumps.push_back({file, token}); };
        gtd_hooks().status = [](int id) { g_ed->statuses.push_back(id); };
        gtd_hooks().function_history_add = [](const WCHAR* name, const WCHAR* path) {
            g_ed->history.push_back(std::u16string(name) + u"@" + path);
        };
    }

    static void write_text(const std::u16string& path, const std::vector<const char*>& lines) {
        std::ofstream o(plat_path_to_native(path), std::ios::binary);
        for (const char* l : lines) o << l << "\n";
    }

    // b.c defines `helper` and `twice`; its database is written and the file
    // table emptied, as in a later run of the program.
    void write_definitions_file() {
        std::vector<const char*> text = {"int helper(int n)", "{", "    return n;", "}"};
        std::u16string path = dir_ + u"/src/b.c";
        write_text(path, text);
        FileRecord* b = build(text,
                              {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_RETURN_STMT, 1},
                               {3, LT_R_BRACE_MATCHED}},
                              path.c_str());
        add_include(b, -1, 0, 0);  // the implicit include pair holds lists 13 and 14
        int g = add_list(b, GloblObjLst, 0, 3);
        int helper = add_token(b, g, u"helper", DT_FN_RETNG, 0);
        tkn_get_record(b, helper)->attributes |= 0x80;
        lt_block_at(0)->entries[lt_line_value(0) + 1] = {LT_DECLARED_OBJ, 0, helper};
        b->state = (b->state & ~FRS_DB_COMPLETENESS) | (1u << 22);
        ASSERT_EQ(fl_write_database_file(b, &image_, path.c_str()), 1) << err_top_id() << " " << g_error_in_id;
        for (int i : built_) g_file_records[i].line_image = LineArray{};
        built_.clear();
        db_free_file_table();
        db_alloc_file_table();
    }

    // a.c declares `helper` and `counter` and uses both.
    FakeCtx* open_user_file(int* helper, int* counter) {
        std::vector<const char*> text = {"int helper(int n);", "extern int counter;", "int main(void)", "{",
                                         "    return helper(counter);", "}"};
        std::u16string path = dir_ + u"/src/a.c";
        write_text(path, text);
        FileRecord* a = build(text,
                              {{0, LT_DECL, 1}, {1, LT_DECL, 1}, {2, LT_FUN_DEFN_HDR, 1}, {3, LT_L_BRACE_MATCHED},
                               {4, LT_RETURN_STMT, 2}, {5, LT_R_BRACE_MATCHED}},
                              path.c_str());
        add_include(a, -1, 0, 0);
        int g = add_list(a, GloblObjLst, 0, 5);
        *helper = add_token(a, g, u"helper", DT_FN_RETNG, 0);
        *counter = add_token(a, g, u"counter", DT_INT, 1);
        // Declared here, defined elsewhere (or nowhere).
        tkn_get_record(a, *helper)->attributes = 0;
        tkn_get_record(a, *counter)->attributes = 0x08;
        int main_fn = add_token(a, g, u"main", DT_FN_RETNG, 2);
        tkn_get_record(a, main_fn)->attributes |= 0x80;
        LtBlock* blk = lt_block_at(0);
        blk->entries[lt_line_value(0) + 1] = {LT_DECLARED_OBJ, 0, *helper};
        blk->entries[lt_line_value(1) + 1] = {LT_DECLARED_OBJ, 0, *counter};
        blk->entries[lt_line_value(2) + 1] = {LT_DECLARED_OBJ, 0, main_fn};
        blk->entries[lt_line_value(4) + 1] = {LT_OBJ, 0, *helper};
        blk->entries[lt_line_value(4) + 2] = {LT_OBJ, 0, *counter};
        a->view_uses = 1;
        return make_ctx(db_file_index(a));
    }
};

TEST_F(GotoTest, DefinitionInAFileWhoseDatabaseIsOnDiskButNotLoaded) {
    write_definitions_file();
    int helper = -1, counter = -1;
    FakeCtx* a = open_user_file(&helper, &counter);
    int a_index = a->file;
    // "    return helper(counter);": helper at columns 11..16.
    ASSERT_EQ(pos_goto_definition(a, 4, 13, -1, -1), 1);
    ASSERT_EQ(ed_.carets.size(), 1u);
    FakeCtx* b = ed_.carets[0].ctx;
    ASSERT_NE(b, a);
    EXPECT_EQ(std::u16string(g_file_records[b->file].source_path), dir_ + u"/src/b.c");
    EXPECT_EQ(ed_.carets[0].line, 0);
    EXPECT_EQ(ed_.carets[0].column, 4);
    EXPECT_EQ(db_current_file_index(), b->file);
    ASSERT_EQ(ed_.history.size(), 1u);
    EXPECT_EQ(ed_.history[0], u"helper@" + dir_ + u"/src/b.c");
    EXPECT_TRUE(ed_.db_jumps.empty());
    EXPECT_EQ(g_def_search.key_kind, DEFKEY_FUNCTION_DECLARED);
    EXPECT_EQ(g_def_search.flags & 0x1, 0x1u);
    EXPECT_FALSE(err_raised());
    // The file opened by the search carries the mark.
    bool opened = false;
    for (int i = 0; i < g_def_search.count; ++i)
        if (g_def_search.files[i].file_index == b->file) opened = (g_def_search.files[i].flags & DSF_OPENED_BY_SEARCH) != 0;
    EXPECT_TRUE(opened);
    // A second time the file is loaded: found again without a second open.
    db_set_current_file_index(a_index);
    std::size_t contexts = ed_.contexts.size();
    ASSERT_EQ(pos_goto_definition(a, 4, 13, -1, -1), 1);
    EXPECT_EQ(ed_.contexts.size(), contexts);
    EXPECT_EQ(ed_.carets.back().ctx, b);
    // Next definition from the definition reached: there is no other one.
    static FakeCtx* s_active = nullptr;
    s_active = b;
    gtd_hooks().active_context = [] { return static_cast<void*>(s_active); };
    gtd_hooks().caret = [](void*, int* line, int* column) {
        *line = 0;
        *column = 5;
        return 1;
    };
    ed_.statuses.clear();
    EXPECT_EQ(pos_goto_next_definition(), 1);
    ASSERT_FALSE(ed_.statuses.empty());
    EXPECT_EQ(ed_.statuses.back(), GTD_ST_NO_MORE_DEFS);
    // Next definition on an object that is not a function.
    s_active = a;
    gtd_hooks().caret = [](void*, int* line, int* column) {
        *line = 4;
        *column = 20;
        return 1;
    };
    EXPECT_EQ(pos_goto_next_definition(), 0);
    EXPECT_EQ(ed_.statuses.back(), GTD_ST_NOTHING_MORE);
    // Go to prototype from the definition: the declaration in a.c.
    gtd_hooks().document_flags = [](void*) { return std::uint32_t{0x2}; };
    std::size_t before = ed_.carets.size();
    ASSERT_EQ(pos_goto_prototype(b, 0, 5), 1);
    ASSERT_EQ(ed_.carets.size(), before + 1);
    EXPECT_EQ(ed_.carets.back().ctx, a);
    EXPECT_EQ(ed_.carets.back().line, 0);
    EXPECT_EQ(ed_.carets.back().column, 4);
    EXPECT_EQ(pos_goto_prototype(a, 4, 20), 0);  // a variable
    EXPECT_EQ(ed_.statuses.back(), GTD_ST_NO_PROTOTYPE_FOR);
}

TEST_F(GotoTest, GlobalWithoutDefinitionAsksTheQuestion) {
    write_definitions_file();
    int helper = -1, counter = -1;
    FakeCtx* a = open_user_file(&helper, &counter);
    plat_msgbox_script({IDNO});
    EXPECT_EQ(pos_goto_definition(a, 4, 20, -1, -1), 0);  // on counter
    auto log = plat_msgbox_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].text.find(u"'counter' could not be found"), std::u16string::npos);
    ASSERT_FALSE(ed_.statuses.empty());
    EXPECT_EQ(ed_.statuses.back(), GTD_ST_NO_DEFINITION);
    EXPECT_TRUE(ed_.db_jumps.empty());
    plat_msgbox_script({IDYES});
    EXPECT_EQ(pos_goto_definition(a, 4, 20, -1, -1), 1);
    ASSERT_EQ(ed_.db_jumps.size(), 1u);
    EXPECT_EQ(ed_.db_jumps[0].second, counter);
    EXPECT_EQ(g_def_search.key_kind, DEFKEY_OTHER);
    // The caret on a blank spot: "place the cursor" and nothing else.
    ed_.statuses.clear();
    EXPECT_EQ(pos_goto_definition(a, 3, 0, -1, -1), 0);
    EXPECT_EQ(ed_.statuses, std::vector<int>{GTD_ST_PLACE_CURSOR});
    // A function defined in the current file: a direct jump.
    ed_.statuses.clear();
    EXPECT_EQ(pos_goto_definition(a, 2, 6, -1, -1), 1);
    EXPECT_TRUE(ed_.statuses.empty());
    EXPECT_EQ(ed_.db_jumps.size(), 2u);
}

TEST_F(GotoTest, PassEndsAfterOneWrapWhenNoFileCanBeReached) {
    write_definitions_file();
    int helper = -1, counter = -1;
    FakeCtx* a = open_user_file(&helper, &counter);
    // The definitions file cannot be opened: the pass goes round once.
    pos_editor_hooks().open_or_activate = [](const WCHAR*, const WCHAR*) -> void* { return nullptr; };
    g_def_search.key = db_wcsdup(u"nothing_here");
    g_def_search.key_kind = DEFKEY_OTHER;
    g_def_search.mode = DEFMODE_DEFINITIONS;
    pos_defs_reset();
    g_def_search.folder = pos_defs_add_name((dir_ + u"/src").c_str());
    pos_defs_collect_folder_files();
    ASSERT_EQ(g_def_search.count, 1);
    pos_defs_register_loaded_files();
    EXPECT_EQ(g_def_search.count, 2);
    pos_defs_order_files(u"a.c");
    EXPECT_EQ(std::u16string(pos_defs_name(g_def_search.files[0].name)), u"a.c");
    void* found = nullptr;
    EXPECT_EQ(pos_defs_search_files(&found, nullptr), 0);
    EXPECT_EQ(g_def_search.cursor, 0);
    for (int i = 0; i < g_def_search.count; ++i) EXPECT_EQ(g_def_search.files[i].flags & DSF_PASS_START, 0u);
    // A match in a file whose document cannot be opened ends the pass too.
    db_free(g_def_search.key);
    g_def_search.key = db_wcsdup(u"helper");
    g_def_search.key_kind = DEFKEY_FUNCTION_DECLARED;
    EXPECT_EQ(pos_defs_search_files(&found, nullptr), 0);
    EXPECT_EQ(found, nullptr);
    for (int i = 0; i < g_def_search.count; ++i) EXPECT_EQ(g_def_search.files[i].flags & DSF_PASS_START, 0u);
    (void)a;
}

}  // namespace
