// The entity at a line and column and its declaration.
#include "../DbLib/test_sst2_support.h"
#include "epos_entity.h"
#include "tkn_access.h"
#include "ptkn_arrays.h"

namespace {

class EposTest : public StmtTest {
protected:
    FileRecord* f_ = nullptr;
    int glob_ = -1, zero_ = -1, limit_ = -1, count_ = -1, total_ = -1, one_ = -1, s_ = -1;

    // 0 int count = 0, total;
    // 1 total = count + 1;
    // 2 puts("a" "b"); count++;
    // 3 #define LIMIT count
    void SetUp() override {
        StmtTest::SetUp();
        f_ = build({"int count = 0, total;", "total = count + 1;", "puts(\"a\" \"b\"); count++;", "#define LIMIT count"},
                   {{0, LT_DECL, 3}, {1, LT_ASGN_STMT, 3}, {2, LT_EXPR_STMT, 1}, {2, LT_EXPR_STMT, 1},
                    {3, LT_DEF_1, 1}});
        glob_ = add_list(f_, GloblObjLst, 0, 3);
        count_ = add_token(f_, 12, u"count", DT_INT, 0);
        total_ = add_token(f_, 12, u"total", DT_INT, 0);
        zero_ = add_token(f_, 2, u"0", DT_INT_CONST, 0);
        one_ = add_token(f_, 2, u"1", DT_INT_CONST, 1);
        s_ = add_token(f_, 1, u"\"a\"", DT_STRING_CONST, 2);
        limit_ = add_token(f_, 3, u"LIMIT", DT_DEF1_NAME, 3);
        set_entries(0, {{LT_DECLARED_OBJ, count_}, {LT_INITIALIZER, zero_}, {LT_DECLARED_OBJ, total_}});
        set_entries(1, {{LT_OBJ, total_}, {LT_OBJ, count_}, {LT_OBJ, one_}});
        set_entries(2, {{LT_OBJ, s_}});
        LtBlock* b = lt_block_at(0);
        int second = tks_nth_statement_entry(2, 2, b);
        b->entries[second + 1] = {LT_OBJ, 0, count_};
        set_entries(3, {{LT_PPD_IDFR, limit_}});
    }
    void set_entries(int line, std::vector<std::pair<int, int>> kv) {
        LtBlock* b = lt_block_at(0);
        int i = lt_line_value(line);
        for (std::size_t k = 0; k < kv.size(); ++k)
            b->entries[i + 1 + static_cast<int>(k)] = {static_cast<std::uint8_t>(kv[k].first), 0, kv[k].second};
    }
    int token_at(int line, int column, std::uint16_t any = 0) {
        EntityAt at;
        return pos_find_entity_at(line, column, &at, any) != 0 ? at.token : -1;
    }
};

TEST_F(EposTest, NameFoundAtItsColumnsAndOnePastItsEnd) {
    // "total = count + 1;": count at columns 8..12.
    EXPECT_EQ(token_at(1, 7), -1);
    for (int c = 8; c <= 13; ++c) EXPECT_EQ(token_at(1, c), count_) << c;
    EXPECT_EQ(token_at(1, 14), -1);
    EXPECT_EQ(token_at(1, 0), total_);
    EXPECT_EQ(token_at(1, 16), one_);
    EntityAt at;
    ASSERT_EQ(pos_find_entity_at(1, 9, &at, 0), 1);
    EXPECT_EQ(at.file, db_file_index(f_));
    EXPECT_EQ((std::vector<int>{at.first_line, at.first_col, at.last_line, at.last_col, at.name_length}),
              (std::vector<int>{1, 8, 1, 12, 5}));
    // Blank or missing lines leave file and token at -1.
    EXPECT_EQ(pos_find_entity_at(9, 0, &at, 0), 0);
    EXPECT_EQ(at.file, -1);
    EXPECT_EQ(at.token, -1);
}

TEST_F(EposTest, StringRunsAndStatementsSharingALine) {
    // puts("a" "b"); count++;  -- the run is one object; puts has no entry.
    EXPECT_EQ(token_at(2, 6), s_);
    EXPECT_EQ(token_at(2, 10), -1);  // on the second literal of the run
    EXPECT_EQ(token_at(2, 16), count_);
}

TEST_F(EposTest, MacroReplacementNamesAVisibleDeclaration) {
    EXPECT_EQ(token_at(3, 15, 1), count_);
    EXPECT_EQ(token_at(3, 8, 1), limit_);  // the macro name has an entry of its own
}

TEST_F(EposTest, DeclarationLocation) {
    EntityLocation loc;
    ASSERT_EQ(pos_entity_details(db_file_index(f_), total_, &loc), 1);
    EXPECT_EQ((std::vector<int>{loc.line, loc.column, loc.name_length, loc.elsewhere}),
              (std::vector<int>{0, 15, 5, 0}));
    EntityLocation at;
    EXPECT_EQ(pos_entity_details_at({1, 9, -1, -1, &at}), 1);
    EXPECT_EQ(at.line, 0);
    EXPECT_EQ(at.column, 4);
    // An unused record of list 0 has no location.
    int undecl = add_token(f_, 0, u"nowhere", DT_SUSPTD_TYPE, 1);
    EXPECT_EQ(pos_entity_details(db_file_index(f_), undecl, &loc), 0);
    EXPECT_EQ(pos_token_has_name(f_, count_, u"count"), 1);
    EXPECT_EQ(pos_token_has_name(f_, count_, u"Count"), 0);
    EXPECT_EQ(pos_token_has_name(f_, -1, u"count"), 0);
}

TEST_F(EposTest, DeclarationInAnotherFileAndFunctionDefinitionLine) {
    FileRecord* h = build({"int shared;", "int run(void)", "{", "}"},
                          {{0, LT_DECL, 1}, {1, LT_FUN_DEFN_HDR, 1}, {2, LT_L_BRACE_MATCHED}, {3, LT_R_BRACE_MATCHED}},
                          u"/src/h.c");
    int hg = add_list(h, GloblObjLst, 0, 3);
    int shared = add_token(h, hg, u"shared", DT_INT, 0);
    int run = add_token(h, hg, u"run", DT_FN_RETNG, 1);
    tkn_get_record(h, run)->attributes |= 0x80;
    EXPECT_EQ(pos_find_function_definition_line(h, u"run"), 1);
    EXPECT_EQ(pos_find_function_definition_line(h, u"shared"), -1);
    int hi = db_file_index(h);
    db_set_current_file_index(db_file_index(f_));
    // A copy in list 12 stands for the header's record.
    int copy = add_token(f_, 12, u"shared", DT_INT, 0);
    TokenRecord* c = tkn_get_record(f_, copy);
    c->def_file = static_cast<std::int16_t>(hi);
    c->def_token = shared;
    EntityLocation loc;
    ASSERT_EQ(pos_entity_details(db_file_index(f_), copy, &loc), 1);
    EXPECT_EQ(loc.elsewhere, 1);
    EXPECT_EQ(loc.decl_file, hi);
    EXPECT_EQ(loc.decl_token, shared);
}

}  // namespace

namespace {

TEST_F(EposTest, AffectedAreaLexesOnlyItsFlaggedLines) {
    int saved = f_->line_index->lines[1];
    f_->line_index->lines[1] = LT_AE_START;
    records_[2].flags |= 0x4000000;
    ASSERT_EQ(pos_lex_statement(1, 2, &image_), 1);
    ASSERT_GT(g_parser_token_count, 0);
    for (int i = 0; i < g_parser_token_count; ++i) EXPECT_EQ(ptkn_at(i)->line, 2);
    f_->line_index->lines[1] = saved;
    ASSERT_EQ(pos_lex_statement(1, 2, &image_), 1);
    EXPECT_EQ(ptkn_at(0)->line, 1);
    records_[2].flags = 0;
}

}  // namespace
