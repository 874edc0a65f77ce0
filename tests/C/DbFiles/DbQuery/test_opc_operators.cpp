// Operator counts on parsed files; operand counts on hand-filled token lists.
#include "db_enums.h"
#include "dbq_fixture.h"
#include "dbq_hand_fixture.h"
#include "opc_operators.h"
#include "tkn_access.h"

TEST_F(DbqTest, OperatorCountsOfCountedStatements) {
    ASSERT_NE(open_text("ops.c",
                        "int a[4], b, c;\n"
                        "int f(int i)\n"
                        "{\n"
                        "    int d = b + c;\n"
                        "    a[i] = (b) + (c);\n"
                        "    return d + 1;\n"
                        "}\n"),
              nullptr);
    OperatorSummary s = {};
    pos_count_operators(&s);
    // [ = + in the assignment, + in the return; nothing for the declaration.
    EXPECT_EQ(s.distinct_operators, 3);
    EXPECT_EQ(s.operator_occurrences, 4);
}

TEST_F(DbqTest, StatementsSharingALineAreCountedApart) {
    ASSERT_NE(open_text("line.c",
                        "int f(int i)\n"
                        "{\n"
                        "    int d = i * 2; if (i < 3) d = -d; for (i = 0; i < 3; i++) d += i;\n"
                        "    return d;\n"
                        "}\n"),
              nullptr);
    OperatorSummary s = {};
    pos_count_operators(&s);
    // < (if), = and - (assignment), = < ++ (for head), += : the * of the
    // declaration is not counted.
    EXPECT_EQ(s.operator_occurrences, 7);
    EXPECT_EQ(s.distinct_operators, 5);
    g_current_file->state |= 0x4;  // an excluded open mode
    pos_count_operators(&s);
    EXPECT_EQ(s.operator_occurrences + s.distinct_operators + s.distinct_operands + s.operand_occurrences, 0);
    g_current_file->state &= ~0x4u;
}

TEST(OpcCodes, CountedOperatorsAndStatements) {
    EXPECT_EQ(pos_is_counted_operator(L_BRKT), 1);
    EXPECT_EQ(pos_is_counted_operator(R_BRKT), 0);
    EXPECT_EQ(pos_is_counted_operator(L_PAR), 0);
    EXPECT_EQ(pos_is_counted_operator(EQLS), 1);
    EXPECT_EQ(pos_is_counted_operator(IDFR), 0);
    EXPECT_EQ(pos_is_counted_statement(LT_DECL), 0);
    EXPECT_EQ(pos_is_counted_statement(LT_RETURN_STMT), 1);
    EXPECT_EQ(pos_is_define_or_include(LT_INCLDD_FILE3), 1);
    EXPECT_EQ(pos_is_define_or_include(LT_LINE_1), 0);
}

namespace {
class OpcHandTest : public DbqHandTest {};
}  // namespace

TEST_F(OpcHandTest, OperandsByUseCount) {
    auto add = [&](int list, const char16_t* name, int uses, int dt = DT_INT) {
        TokenRecord t = test_token(name, dt);
        TokenBlock* b = f_->object_lists[list].tokens;
        EXPECT_EQ(tkn_insert_record(f_, &t, b, list, b->count, 1), 0);
        b->tokens[b->count - 1].use_count = uses;
        return b->tokens[b->count - 1].number;
    };
    add(0, u"v", 5);                 // undeclared variable used five times
    add(2, u"2", 2);                 // a numeric constant used twice
    add(0, u"unused", 0);
    int dead = add(0, u"gone", 4);
    tkn_get_record(f_, dead)->flags |= TKF_DELETED;
    add(0, u"T", 3, DT_TD_NAME);     // a type name is no operand
    add(7, u"ext", 3);               // language-extension list: not an operand list
    std::int32_t counters[OPC_COUNTERS] = {};
    counters[PLUS - LOGI_NEG] = 2;
    counters[EQLS - LOGI_NEG] = 1;
    OperatorSummary s = {};
    pos_summarise_operator_counts(f_, counters, OPC_COUNTERS, &s);
    EXPECT_EQ(s.distinct_operators, 2);
    EXPECT_EQ(s.operator_occurrences, 3);
    EXPECT_EQ(s.distinct_operands, 2);
    EXPECT_EQ(s.operand_occurrences, 7);
}
