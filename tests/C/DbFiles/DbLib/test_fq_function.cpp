// Function and include queries at a line.
#include "fq_function.h"
#include "tkn_access.h"
#include "test_sst2_support.h"

namespace {

class FqTest : public StmtTest {};

TEST_F(FqTest, FunctionNameTextAndParts) {
    // 0 int count_all(int n)
    // 1 {
    // 2     return n;
    // 3 }
    // 4 int g;
    FileRecord* f = build({"int count_all(int n)", "{", "    return n;", "}", "int g;"},
                          {{0, LT_FUN_DEFN_HDR, 1}, {1, LT_L_BRACE_MATCHED}, {2, LT_RETURN_STMT, 1},
                           {3, LT_R_BRACE_MATCHED}, {4, LT_DECL, 1}});
    int glob = add_list(f, GloblObjLst, 0, 4);
    int fn = add_token(f, glob, u"count_all", DT_FN_RETNG, 0);
    int g = add_token(f, glob, u"g", DT_INT, 4);
    int body = add_list(f, FunLclLst, 0, 3);
    (void)body;
    LtBlock* b = lt_block_at(0);
    b->entries[lt_line_value(0) + 1] = {LT_DECLARED_OBJ, 0, fn};
    b->entries[lt_line_value(4) + 1] = {LT_DECLARED_OBJ, 0, g};
    // The declaration text in the block's second pool.
    TokenBlock* tb = f->object_lists[glob].tokens;
    TokenRecord* rec = tkn_get_record(f, fn);
    ASSERT_NE(rec, nullptr);
    const char16_t text[] = u"int count_all(int n)";
    while (tb->texts_capacity < tb->texts_used + 21) db_grow_token_text_pool2(tb);
    rec = tkn_get_record(f, fn);
    rec->text_offset = tb->texts_used;
    rec->text_length = 20;
    for (int i = 0; i < 20; ++i) tb->texts[tb->texts_used + i] = text[i];
    tb->texts_used += 20;

    WCHAR* name = tks_function_name_at_line(0);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), u"count_all");
    db_free(name);
    EXPECT_EQ(tks_function_name_at_line(1), nullptr);  // its brace
    EXPECT_EQ(tks_function_name_at_line(4), nullptr);  // a plain declaration
    WCHAR* t = tks_function_text_at_line(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::u16string(t), u"int count_all(int n)");
    db_free(t);
    EXPECT_EQ(tks_function_text_at_line(2), nullptr);

    fq_hooks().matching_partner = [](void*, int line, int, int* pl, int* pc) {
        *pl = line - 2;
        *pc = 0;
        return 1;
    };
    int hl = -1, hc = -1, cl = -1, cc = -1, pl = -1, pc = -1;
    ASSERT_EQ(tks_function_parts_at_line(f, nullptr, 2, &hl, &hc, &cl, &cc, &pl, &pc), 1);
    EXPECT_EQ((std::vector<int>{hl, hc, cl, cc, pl, pc}), (std::vector<int>{0, 0, 3, 0, 1, 0}));
    fq_hooks() = FqHooks{};
    hl = -7;
    EXPECT_EQ(tks_function_parts_at_line(f, nullptr, 4, &hl, &hc, &cl, &cc, &pl, &pc), 0);
    EXPECT_EQ(hl, -7);
}

TEST_F(FqTest, IncludedFileAtLine) {
    FileRecord* h = build({"int h;"}, {{0, LT_DECL, 1}}, u"/src/h.h");
    int hi = db_file_index(h);
    FileRecord* f = build({"#include \"h.h\"", "#include \"gone.h\"", "int x;"},
                          {{0, LT_INCLDD_FILE1, 1}, {1, LT_INCLDD_FILE1, 1}, {2, LT_DECL, 1}});
    add_include(f, hi, 0, 2);  // the implicit include pair (lists 13 and 14) is not looked at
    add_include(f, hi, 0, 2);
    int second = add_include(f, hi, 1, 2);
    f->object_lists[second].flags |= OLF_NOT_COLLECTED;
    const WCHAR* p = tks_included_file_at_line(f, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::u16string(p), u"/src/h.h");
    EXPECT_EQ(tks_included_file_at_line(f, 1), nullptr);
    EXPECT_EQ(tks_included_file_at_line(f, 2), nullptr);
    f->object_lists[15].file_index = -1;  // not bound
    EXPECT_EQ(tks_included_file_at_line(f, 0), nullptr);
}

}  // namespace
