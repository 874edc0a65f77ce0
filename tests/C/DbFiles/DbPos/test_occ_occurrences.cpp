// Occurrences of an object forward and backward, namesakes and object location.
#include "../DbLib/test_sst2_support.h"
#include "epos_entity.h"
#include "occ_occurrences.h"
#include "tkn_access.h"

namespace {

class OccTest : public StmtTest {
protected:
    FileRecord* f_ = nullptr;
    int n_ = -1, m_ = -1, local_ = -1, body_ = -1;

    // 0 int n, m;
    // 1 n = n + m;
    // 2 m = 1;
    // 3 int f(void)
    // 4 {
    // 5     int n;
    // 6     n = 2;
    // 7 }
    void SetUp() override {
        StmtTest::SetUp();
        f_ = build({"int n, m;", "n = n + m;", "m = 1;", "int f(void)", "{", "    int n;", "    n = 2;", "}"},
                   {{0, LT_DECL, 2}, {1, LT_ASGN_STMT, 3}, {2, LT_ASGN_STMT, 1}, {3, LT_FUN_DEFN_HDR},
                    {4, LT_L_BRACE_MATCHED}, {5, LT_DECL, 1}, {6, LT_ASGN_STMT, 1}, {7, LT_R_BRACE_MATCHED}});
        add_include(f_, -1, 0, 0);
        int glob = add_list(f_, GloblObjLst, 0, 7);
        body_ = add_list(f_, FunLclLst, 3, 7);
        n_ = add_token(f_, glob, u"n", DT_INT, 0);
        m_ = add_token(f_, glob, u"m", DT_INT, 0);
        local_ = add_token(f_, body_, u"n", DT_INT, 5);
        LtBlock* b = lt_block_at(0);
        auto set = [&](int line, std::vector<std::pair<int, int>> kv) {
            int i = lt_line_value(line);
            for (std::size_t k = 0; k < kv.size(); ++k)
                b->entries[i + 1 + static_cast<int>(k)] = {static_cast<std::uint8_t>(kv[k].first), 0, kv[k].second};
        };
        set(0, {{LT_DECLARED_OBJ, n_}, {LT_DECLARED_OBJ, m_}});
        set(1, {{LT_OBJ, n_}, {LT_OBJ, n_}, {LT_OBJ, m_}});
        set(2, {{LT_OBJ, m_}});
        set(5, {{LT_DECLARED_OBJ, local_}});
        set(6, {{LT_OBJ, local_}});
        pos_reset_occurrences();
    }
};

TEST_F(OccTest, ForwardFromAPositionAndTheStatementBuffer) {
    OccurrenceAt at;
    ASSERT_EQ(pos_find_occurrences(0, 5, n_, &at, 1), 1);  // past the declaration
    EXPECT_EQ((std::vector<int>{at.line, at.column, at.end_column, at.name_length}), (std::vector<int>{1, 0, 0, 1}));
    ASSERT_EQ(g_occurrences.count, 2);
    EXPECT_EQ(g_occurrences.spans[1].column, 4);
    EXPECT_EQ(g_occurrences.first_line, 1);
    // From the middle of an occurrence: found again.
    pos_reset_occurrences();
    ASSERT_EQ(pos_find_occurrences(1, 4, n_, &at, 1), 1);
    EXPECT_EQ(at.column, 4);
    pos_reset_occurrences();
    ASSERT_EQ(pos_find_occurrences(0, 0, n_, &at, 1), 1);  // the declaration itself
    EXPECT_EQ(at.line, 0);
    EXPECT_EQ(g_occurrences.declaring, 1);
    pos_reset_occurrences();
    EXPECT_EQ(pos_find_occurrences(1, 6, n_, &at, 1), 0);  // none after the last
}

TEST_F(OccTest, BackwardAndScopes) {
    OccurrenceAt at;
    ASSERT_EQ(pos_find_occurrences_backward(1, 4, n_, &at, 1), 1);  // at the start of an occurrence
    EXPECT_EQ((std::vector<int>{at.line, at.column}), (std::vector<int>{1, 0}));
    pos_reset_occurrences();
    ASSERT_EQ(pos_find_occurrences_backward(2, 0, m_, &at, 1), 1);
    EXPECT_EQ((std::vector<int>{at.line, at.column}), (std::vector<int>{1, 8}));
    // The local is sought inside its function only; from before its scope the
    // search starts at the scope.
    pos_reset_occurrences();
    ASSERT_EQ(pos_find_occurrences(0, 0, local_, &at, 1), 1);
    EXPECT_EQ(at.line, 5);
    int s1 = 0, s2 = 0;
    pos_token_scope(local_, &s1, &s2);
    EXPECT_EQ(std::make_pair(s1, s2), std::make_pair(3, 7));
    int file = db_file_index(f_), token = -1;
    pos_reset_occurrences();
    ASSERT_EQ(pos_find_occurrences_at(6, 4, &file, &token, &at, 1, 1), 1);
    EXPECT_EQ(token, local_);
    EXPECT_EQ(at.line, 6);
}

TEST_F(OccTest, NamesakesAndLocation) {
    OccurrenceList l{nullptr, 0, -1, 0};
    pos_collect_occurrences(&l, f_, local_);
    ASSERT_EQ(l.count, 1);  // a local stands alone
    EXPECT_EQ(l.entries[0].token, local_);
    pos_free_occurrence_list(&l);
    int tag = add_token(f_, 15, u"m", DT_STRUCT_TAG, 0);  // another name space
    (void)tag;
    int undecl = add_token(f_, 0, u"m", DT_INT, 2);
    pos_collect_occurrences(&l, f_, m_);
    std::vector<int> got;
    for (int i = 0; i < l.count; ++i) got.push_back(l.entries[i].token);
    EXPECT_EQ(got, (std::vector<int>{undecl}));
    pos_free_occurrence_list(&l);
    int line = -1, column = -1, len = 0;
    std::uint16_t elsewhere = 9;
    ASSERT_EQ(pos_locate_object(db_file_index(f_), m_, &line, &column, &len, &elsewhere), 1);
    EXPECT_EQ((std::vector<int>{line, column, len, elsewhere}), (std::vector<int>{0, 7, 1, 0}));
    EXPECT_EQ(pos_locate_object(-1, m_, &line, &column, &len, &elsewhere), 0);
}

}  // namespace
