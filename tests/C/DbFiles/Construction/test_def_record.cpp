// Recording #define and #undef: the macro name in a macro list, the body in
// the reference store, the parameters in the short-text table, the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../db_test_fixture.h"
#include "def_record.h"
#include "nidx_name_index.h"
#include "test_mx_support.h"

namespace {

class DefRecord : public ::testing::Test {
protected:
    void SetUp() override { mxt_setup(); }
    void TearDown() override { mxt_teardown(); }

    // The latest token of `name` (any macro data type) and its list.
    static TokenRecord* find(const char16_t* name, int* list = nullptr) {
        FileRecord* f = g_current_file;
        TokenRecord* best = nullptr;
        for (int li = 0; li < f->list_count; ++li) {
            TokenBlock* b = f->object_lists[li].tokens;
            if (f->object_lists[li].kind == IncldFlDbLst || b == nullptr) continue;
            for (int i = 0; i < b->count; ++i) {
                TokenRecord* t = &b->tokens[i];
                if (t->name && db_wcscmp(t->name, name) == 0 && tkn_is_macro_name_type(t->data_type)) {
                    best = t;
                    if (list) *list = li;
                }
            }
        }
        return best;
    }

    // The body's use entries as {kind, value} and the stored texts.
    static std::vector<std::pair<int, int>> uses(const TokenRecord* t, std::vector<std::string>* texts = nullptr) {
        std::vector<std::pair<int, int>> out;
        std::int32_t count = 0, record = 0;
        std::uint16_t kind = 0;
        FileRecord* f = g_current_file;
        const RefRecord* r = tkn_find_macro_definition(f, t, &count, &record, &kind);
        if (r == nullptr) return out;
        for (int i = 0; i < r->count; ++i) {
            const UseEntry& u = f->ref_store->uses->entries[r->first_use + i];
            out.push_back({static_cast<int>(u.kind), u.value});
            if (texts && u.kind == 128) {
                const MacroTable* m = f->ref_store->macros;
                texts->push_back(mxt_narrow(m->text + m->index[u.value] + 1));
            }
        }
        return out;
    }

    // Fills the directive list by hand (the analysis would reject the form).
    static void directive_list(const std::vector<std::pair<int, const char16_t*>>& tokens) {
        if (g_macro_token_list.tokens == nullptr) {
            db_alloc_macro_token_list();
            db_alloc_macro_text_pool();
        }
        g_macro_token_list.count = 0;
        for (const auto& [code, text] : tokens) {
            TokenRecord t = test_token(text, code);
            ASSERT_EQ(mx_insert_token(&t, &g_macro_token_list, g_macro_token_list.count), 0);
        }
    }
};

}  // namespace

TEST_F(DefRecord, ObjectLikeBodyInTheReferenceStore) {
    int before = g_current_file->ref_store->macros->index_count;
    mxt_run({"#define A x + 1"});
    ASSERT_FALSE(mxt_error()) << mxt_top_error();
    TokenRecord* a = find(u"A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->data_type, DT_DEF1_NAME);
    std::int32_t count = 0, record = 0;
    std::uint16_t kind = 0;
    ASSERT_NE(tkn_find_macro_definition(g_current_file, a, &count, &record, &kind), nullptr);
    EXPECT_EQ(kind, 8);
    EXPECT_EQ(count, 3);
    std::vector<std::string> texts;
    auto u = uses(a, &texts);
    ASSERT_EQ(u.size(), 3u);
    for (auto& e : u) EXPECT_EQ(e.first, 128);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "+", "1"}));
    EXPECT_EQ(g_current_file->ref_store->macros->index_count, before + 3);
}

TEST_F(DefRecord, FunctionLikeParametersAndBody) {
    mxt_run({"#define G(a, b) b 7 a", "#define V(x, ...) x __VA_ARGS__"});
    ASSERT_FALSE(mxt_error()) << mxt_top_error();
    TokenRecord* g = find(u"G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->data_type, DT_DEF2_NAME);
    EXPECT_EQ(g->type_name_ref, 2);
    std::vector<std::string> texts;
    auto u = uses(g, &texts);
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0], (std::pair<int, int>{64, 2}));
    EXPECT_EQ(u[1].first, 128);
    EXPECT_EQ(u[2], (std::pair<int, int>{64, 1}));
    EXPECT_EQ(texts, (std::vector<std::string>{"7"}));
    const WCHAR* names = g_current_file->short_table + g->link;
    EXPECT_EQ(mxt_narrow(names), "a");
    EXPECT_EQ(mxt_narrow(names + 2), "b");
    TokenRecord* v = find(u"V");
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->flags & DEF_TKF_VARIADIC, 0u);
    EXPECT_EQ(v->type_name_ref, 2);
    auto vu = uses(v);
    ASSERT_EQ(vu.size(), 2u);
    EXPECT_EQ(vu[1], (std::pair<int, int>{64, 2}));
}

TEST_F(DefRecord, ConsecutiveDefinitionsShareTheirList) {
    mxt_run({"#define A 1", "#define B 2"});
    int la = -1, lb = -1;
    ASSERT_NE(find(u"A", &la), nullptr);
    ASSERT_NE(find(u"B", &lb), nullptr);
    EXPECT_EQ(la, lb);
    const ObjectList& l = g_current_file->object_lists[la];
    EXPECT_EQ(l.kind, PRPObjLst);
    EXPECT_EQ(l.first_line, 0);
    EXPECT_EQ(l.next_line, 2);
    EXPECT_EQ(l.last_line, 2);
}

TEST_F(DefRecord, KeywordMacroMarksFileAndList) {
    mxt_run({"#define int long"});
    ASSERT_FALSE(mxt_error());
    int li = -1;
    ASSERT_NE(find(u"int", &li), nullptr);
    EXPECT_NE(g_current_file->state & FRS_KEYWORD_MACRO, 0u);
    EXPECT_NE(g_current_file->object_lists[li].flags & OLF_KEYWORD_MACRO, 0u);
    EXPECT_EQ(mxt_run({"int x;"}), "long x ;");
}

TEST_F(DefRecord, UndefEntersANameWithoutBody) {
    mxt_run({"#define A 1", "#undef A"});
    TokenRecord* u = find(u"A");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->data_type, DT_UNDEF_NAME);
    EXPECT_EQ(u->first_ref, 0);
    FileRecord* f = nullptr;
    EXPECT_EQ(tkn_find_definition_standin(u"A", &f), nullptr);
}

TEST_F(DefRecord, MalformedParameterListsAreErrors) {
    std::vector<std::pair<int, const char16_t*>> comma_end = {
        {CD_DEFINE, u"define"}, {IDFR, u"F"}, {L_PAR, u"("}, {IDFR, u"a"}, {COMMA, u","}, {R_PAR, u")"}};
    directive_list(comma_end);
    EXPECT_EQ(ppd_record_function_macro(), -1);
    EXPECT_EQ(mxt_top_error(), DEF_ERR_PARAMS);
    EXPECT_EQ(g_error_in_id, DEF_OP_PARAMS);
    TokenRecord* f = find(u"F");
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->flags & TKF_DELETED, 0u);
    EXPECT_NE(f->flags & TKF_MARKED, 0u);
    mxt_clear_error();

    std::vector<std::u16string> names;
    for (int i = 0; i < 50; ++i) names.push_back(mxt_wide("p" + std::to_string(i)));
    std::vector<std::pair<int, const char16_t*>> fifty = {{CD_DEFINE, u"define"}, {IDFR, u"H"}, {L_PAR, u"("}};
    for (int i = 0; i < 50; ++i) {
        if (i) fifty.push_back({COMMA, u","});
        fifty.push_back({IDFR, names[static_cast<size_t>(i)].c_str()});
    }
    fifty.push_back({R_PAR, u")"});
    directive_list(fifty);
    EXPECT_EQ(ppd_record_function_macro(), -1);
    EXPECT_EQ(mxt_top_error(), DEF_ERR_PARAMS);
    mxt_clear_error();
    EXPECT_EQ(mxt_run({"H"}), "H");  // a deleted definition is not expanded
}

namespace {

TEST_F(DefRecord, MultiWordMacroNamesEnterTheNameIndex) {
    mxt_run({"#define BUFFER_SIZE 10", "#define MAX_LEN(a) a"});
    ASSERT_FALSE(mxt_error()) << mxt_top_error();
    for (const char16_t* word : {u"BUFFER", u"MAX"}) {
        int pos = -1;
        EXPECT_EQ(ast_find_name(g_current_file, word, &pos), 0);
    }
    int pos = -1;
    EXPECT_EQ(ast_find_name(g_current_file, u"SIZE", &pos), 1);  // only first words are entries
}

}  // namespace
