// Runs entered behind omitted code are marked; generated tag names ask the
// cleanup to renumber first.
#include <string>

#include "decl_test_fixture.h"
#include "glist_global_list.h"
#include "obj_lists.h"

namespace {

using GlobalListOmitted = DeclTest;

TEST_F(GlobalListOmitted, RunsBehindAnOmittedEntityAreMarked) {
    // Line 1: a declaration in an omitted block; line 3: an #if that opens
    // an omitted block; line 5: an #if that does not; line 7: a declaration.
    ASSERT_NE(lt_test_write_statement(1, LT_DECL, 1, GLIST_ENTRY_IN_OMITTED).entry, nullptr);
    ASSERT_NE(lt_test_write_statement(3, LT_CC_IF, 0, GLIST_ENTRY_OPENS_OMITTED).entry, nullptr);
    ASSERT_NE(lt_test_write_statement(5, LT_CC_IF, 0).entry, nullptr);
    ASSERT_NE(lt_test_write_statement(7, LT_DECL, 1).entry, nullptr);
    lt_test_set_line_count(20);
    struct Case {
        int line;
        bool marked;
    } cases[] = {{0, false}, {2, true}, {4, true}, {6, false}, {8, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::u16string a = u"a" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        std::u16string b = u"b" + std::u16string(1, static_cast<char16_t>(u'0' + n));
        ++n;
        TokenRecord run[2] = {test_token(a.c_str()), test_token(b.c_str())};
        run[0].attributes = 0;
        TokenRecord* first = tkn_add_to_global_list(g_current_file, run, -1, c.line);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((first[0].flags & GLIST_TKF_AFTER_OMITTED) != 0, c.marked);
        EXPECT_EQ((first[1].flags & GLIST_TKF_AFTER_OMITTED) != 0, c.marked);
    }
    EXPECT_FALSE(glist_follows_omitted_entity(nullptr, 2));
    EXPECT_FALSE(glist_follows_omitted_entity(g_current_file, 500));
    EXPECT_FALSE(err_raised());
}

}  // namespace

namespace {

int g_renumber_calls = 0;

TEST_F(DeclTest, GeneratedTagNamesAskTheCleanupToRenumberFirst) {
    g_renumber_calls = 0;
    // The cleanup restarts the struct counter that passed its limit.
    decl_hooks().renumber_generated_names = [](FileRecord* f) {
        ++g_renumber_calls;
        if (f->next_struct_tag_no > 2147482646) f->next_struct_tag_no = 1;
    };
    g_current_file->next_struct_tag_no = 2147482647;
    declare("struct { int a; } x;", 1);
    declare("enum { E0 } w;", 2);
    ASSERT_FALSE(err_raised());
    EXPECT_EQ(g_renumber_calls, 2);
    EXPECT_EQ(std::u16string(tkn_get_record(g_current_file, find(u"x")->link)->name), u"___VantrelC_NoNameStruct1");
    EXPECT_EQ(g_current_file->next_struct_tag_no, 2);
}

}  // namespace

namespace {

int g_scope_calls = 0;

TEST_F(DeclTest, SpansAreRecomputedInTheParsePassExceptUnderLocalOwners) {
    g_scope_calls = 0;
    db_services().update.update_token_scope = [](TokenRecord*, int, int, int) { ++g_scope_calls; };
    glist_hooks().parse_pass_active = [] { return 1; };
    FileRecord* f = g_current_file;
    // An owner in a function's local list, and a run of list 4 it owns.
    StatementExtent ext = {LocalObjLst, 0, 2, 3, 9, 1, 1};
    int local = obj_insert_list(&ext);
    ASSERT_GE(local, OL_FIXED_LISTS);
    TokenRecord o = test_token(u"owner_var");
    TokenBlock* lb = f->object_lists[local].tokens;
    ASSERT_EQ(tkn_insert_record(f, &o, lb, local, lb->count, 3), 0);
    lb = f->object_lists[local].tokens;
    TokenRecord head = test_token(u"h_head");
    head.number = lb->tokens[lb->count - 1].number;
    TokenRecord* h = tkn_add_to_global_list(f, &head, -1, 3);  // appended: no span work
    ASSERT_NE(h, nullptr);
    int hpos = f->token_index->entries[h->number].position;
    EXPECT_EQ(g_scope_calls, 0);
    TokenRecord m = test_token(u"h_member");
    ASSERT_NE(tkn_add_to_global_list(f, &m, hpos + 1, 3), nullptr);
    EXPECT_EQ(g_scope_calls, 0);  // its owner lies in a local list
    TokenRecord free_rec = test_token(u"a_free");
    ASSERT_NE(tkn_add_to_global_list(f, &free_rec, 0, 3), nullptr);
    EXPECT_EQ(g_scope_calls, 1);
    glist_hooks() = GlistHooks{};
    db_services().update.update_token_scope = nullptr;
    EXPECT_FALSE(err_raised());
}

}  // namespace
