// The context word of a caret position.
#include "../DbLib/test_sst2_support.h"
#include "ctxw_context.h"
#include "tkn_access.h"

namespace {

int g_active_file = -1;

class CtxwTest : public StmtTest {
protected:
    FileRecord* f_ = nullptr;
    int body_ = -1, local_ = -1, run_ = -1, ext_ = -1, seven_ = -1;

    // 0 #include "h.h"
    // 1 int run(void)
    // 2 {
    // 3     int total;
    // 4
    // 5     total = ext(7);
    // 6 }
    void SetUp() override {
        StmtTest::SetUp();
        f_ = build({"#include \"h.h\"", "int run(void)", "{", "    int total;", "", "    total = ext(7);", "}"},
                   {{0, LT_INCLDD_FILE1, 1}, {1, LT_FUN_DEFN_HDR, 1}, {2, LT_L_BRACE_MATCHED}, {3, LT_DECL, 1},
                    {5, LT_ASGN_STMT, 3}, {6, LT_R_BRACE_MATCHED}});
        add_include(f_, -1, 0, 0);
        int dummy_inc = add_include(f_, -1, 0, 6);
        int glob = add_list(f_, GloblObjLst, 1, 6);
        body_ = add_list(f_, FunLclLst, 1, 6);
        run_ = add_token(f_, glob, u"run", DT_FN_RETNG, 1);
        local_ = add_token(f_, body_, u"total", DT_INT, 3);
        ext_ = add_token(f_, dummy_inc + 1, u"ext", DT_FN_RETNG, 0);
        tkn_get_record(f_, ext_)->attributes = 0;
        seven_ = add_token(f_, 2, u"7", DT_INT_CONST, 5);
        LtBlock* b = lt_block_at(0);
        b->entries[lt_line_value(1) + 1] = {LT_DECLARED_OBJ, 0, run_};
        b->entries[lt_line_value(3) + 1] = {LT_DECLARED_OBJ, 0, local_};
        b->entries[lt_line_value(5) + 1] = {LT_OBJ, 0, local_};
        b->entries[lt_line_value(5) + 2] = {LT_OBJ, 0, ext_};
        b->entries[lt_line_value(5) + 3] = {LT_OBJ, 0, seven_};
        f_->state |= FRS_PROJECT_BOUND;
        g_active_file = db_file_index(f_);
        ctxw_hooks() = CtxwHooks{};
        ctxw_hooks().active_document_file = [] { return g_active_file; };
    }
    void TearDown() override {
        ctxw_hooks() = CtxwHooks{};
        db_free(g_caret_function_name);
        g_caret_function_name = nullptr;
        StmtTest::TearDown();
    }
    static std::uint32_t object_bits(std::uint32_t w) {
        return w & ~(POS_CTX_IN_FUNCTION | POS_CTX_CALL_TREE | POS_CTX_DELETE_SENTENCE | POS_CTX_COPY_SENTENCE);
    }
};

TEST_F(CtxwTest, ObjectBitsByWhatStandsAtTheCaret) {
    struct Case {
        int line, column;
        std::uint32_t bits;
    } cases[] = {
        // A local of type int in a file bound to the project.
        {5, 5, POS_CTX_OBJECT | POS_CTX_MODIFIABLE | POS_CTX_DATA_DEPENDENCY | POS_CTX_SHOW_DECLARATION |
                   POS_CTX_SHOW_DEFINITION},
        // A function called here and declared in an included header.
        {5, 13, POS_CTX_FUNCTION | POS_CTX_OBJECT | POS_CTX_SHOW_DECLARATION | POS_CTX_SHOW_DEFINITION |
                    POS_CTX_FUNCTION_LINK},
        // The function's name on its definition line.
        {1, 5, POS_CTX_FUNCTION | POS_CTX_OBJECT | POS_CTX_FUNCTION_LINK},
        // A numeric constant: neither an object nor modifiable.
        {5, 17, 0},
    };
    for (const Case& c : cases) {
        pos_clear_context();
        EXPECT_EQ(pos_classify_position(c.line, c.column), 1) << c.line << ":" << c.column;
        EXPECT_EQ(object_bits(g_pos_context), c.bits) << c.line << ":" << c.column;
    }
    EXPECT_EQ(pos_classify_position(5, 5), 1);
    EXPECT_EQ(g_pos_context & (POS_CTX_IN_FUNCTION | POS_CTX_CALL_TREE), POS_CTX_IN_FUNCTION | POS_CTX_CALL_TREE);
    EXPECT_EQ(g_pos_context & POS_CTX_COPY_SENTENCE, POS_CTX_COPY_SENTENCE);
}

TEST_F(CtxwTest, BlankLinesIncludesBlockCommentsAndOutsideDocuments) {
    EXPECT_EQ(pos_classify_position(4, 0), 1);
    EXPECT_EQ(g_pos_context, POS_CTX_IN_FUNCTION | POS_CTX_CALL_TREE);
    EXPECT_EQ(pos_classify_position(0, 2), 0);  // the include line holds no object at the column
    EXPECT_EQ(g_pos_context & POS_CTX_OPEN_INCLUDE, POS_CTX_OPEN_INCLUDE);
    ctxw_hooks().caret_in_block_comment = [](int, int) { return 1; };
    pos_classify_position(5, 5);
    EXPECT_EQ(g_pos_context & (POS_CTX_DELETE_SENTENCE | POS_CTX_COPY_SENTENCE), 0u);
    ctxw_hooks().caret_in_block_comment = nullptr;
    g_pos_context = 0x1234;
    g_active_file = -1;
    EXPECT_EQ(pos_classify_position(5, 5), 0);
    EXPECT_EQ(g_pos_context, 0x1234u);
}

TEST_F(CtxwTest, CaretFunction) {
    ctxw_hooks().context_caret = [](void*, int* file, int* line, int* column) {
        *file = g_active_file;
        *line = 5;
        *column = 5;
        return 1;
    };
    pos_update_caret_function(nullptr);
    EXPECT_EQ(g_caret_function_list, body_);
    ASSERT_NE(g_caret_function_name, nullptr);
    EXPECT_EQ(std::u16string(g_caret_function_name), u"run");
}

}  // namespace
