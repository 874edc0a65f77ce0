// Declaration-context scans: enclosing tags, member positions, do bodies and
// function declarations.
#include "ltscan_scans.h"
#include "test_sst2_support.h"
#include "tkn_access.h"

namespace {

class LtscanTest : public StmtTest {};

TEST_F(LtscanTest, EnclosingTagsOfNestedMemberLists) {
    // 0 struct outer {
    // 1     int a;
    // 2     struct inner {
    // 3         int b;
    // 4     } in;
    // 5     int c;
    // 6 } v;
    // 7 int x;
    FileRecord* f = build({"struct outer {", "    int a;", "    struct inner {", "        int b;", "    } in;",
                           "    int c;", "} v;", "int x;"},
                          {{0, LT_STRUCT_DCLN_LST_HDR, 1}, {0, LT_L_BRACE_MATCHED}, {1, LT_STRUCT_DCLN, 1},
                           {2, LT_STRUCT_DCLN_LST_HDR_IS, 1}, {2, LT_L_BRACE_MATCHED}, {3, LT_STRUCT_DCLN, 1},
                           {4, LT_R_BRACE_MATCHED}, {4, LT_STRUCT_DCLN_LST_TRLR, 1}, {5, LT_STRUCT_DCLN, 1},
                           {6, LT_R_BRACE_MATCHED}, {6, LT_STRUCT_DCLN_LST_TRLR, 1}, {7, LT_DECL, 1}});
    int outer = add_token(f, 12, u"outer", DT_STRUCT_TAG, 0);
    int inner = add_token(f, 12, u"inner", DT_STRUCT_TAG, 2);
    int a = add_token(f, 4, u"a", DT_INT, 1);
    int b = add_token(f, 4, u"b", DT_INT, 3);
    int c = add_token(f, 4, u"c", DT_INT, 5);
    int in = add_token(f, 4, u"in", DT_STRUCT_TAG, 4);
    TokenBlock* cb = f->object_lists[4].tokens;
    auto own = [&](int member, int tag) {
        TokenRecord* r = tkn_get_record(f, member);
        r->flags |= TKF_OWNER_LINK;
        r->link = tag;
    };
    own(a, outer);
    own(b, inner);
    own(c, outer);
    own(in, outer);
    tkn_get_record(f, outer)->link = a;
    (void)cb;
    LtBlock* blk = lt_block_at(0);
    auto entry = [&](int line, int ordinal, int k, int kind, int value) {
        int i = tks_nth_statement_entry(line, ordinal, blk);
        blk->entries[i + k] = {static_cast<std::uint8_t>(kind), 0, value};
    };
    entry(0, 1, 1, LT_DEFINED_TAG, outer);
    entry(1, 1, 1, LT_COMPONENT, a);
    entry(2, 1, 1, LT_DEFINED_TAG, inner);
    entry(3, 1, 1, LT_COMPONENT, b);
    entry(5, 1, 1, LT_COMPONENT, c);
    entry(4, 2, 1, LT_COMPONENT, in);
    auto tag_at = [&](int line, int ordinal) {
        LtCursor cur = at(line, ordinal);
        TokenRecord* t = lt_find_enclosing_tag(&cur);
        return t != nullptr ? t->number : -1;
    };
    EXPECT_EQ(tag_at(3, 1), inner);
    EXPECT_EQ(tag_at(5, 1), outer);  // the inner block is passed over
    EXPECT_EQ(tag_at(1, 1), outer);
    EXPECT_EQ(tag_at(7, 1), -1);     // outside every list
    EXPECT_EQ(tag_at(4, 2), outer);  // the trailer that declares a member of the outer list
    LtCursor cur = at(5, 1);
    EXPECT_EQ(lt_member_insert_position(cur), f->token_index->entries[in].position + 1);
    cur = at(2, 1);
    EXPECT_EQ(lt_member_insert_position(cur), f->token_index->entries[a].position + 1);
    cur = at(0, 1);
    EXPECT_EQ(lt_member_list_of_tag(&cur, nullptr), -1);  // nothing before the first list
}

TEST_F(LtscanTest, DoBodiesAndFunctionDeclarations) {
    // 0 do x(); while (a);
    // 1 do { y(); } while (b);
    // 2 do x(); y(); while (c);
    // 3 if (d) { z(); } while (e);
    // 4 int v, f(void);
    // 5 int g(void)
    FileRecord* f = build({"do x(); while (a);", "do { y(); } while (b);", "do x(); y(); while (c);",
                           "if (d) { z(); } while (e);", "int v, f(void);", "int g(void)"},
                          {{0, LT_DO_HDR}, {0, LT_EXPR_STMT, 1}, {0, LT_WHILE_OF_DO_WHILE, 1},
                           {1, LT_DO_HDR}, {1, LT_L_BRACE_MATCHED}, {1, LT_EXPR_STMT, 1}, {1, LT_R_BRACE_MATCHED},
                           {1, LT_WHILE_OF_DO_WHILE, 1},
                           {2, LT_DO_HDR}, {2, LT_EXPR_STMT, 1}, {2, LT_EXPR_STMT, 1}, {2, LT_WHILE_OF_DO_WHILE, 1},
                           {3, LT_IF_STMT, 1}, {3, LT_L_BRACE_MATCHED}, {3, LT_EXPR_STMT, 1}, {3, LT_R_BRACE_MATCHED},
                           {3, LT_WHILE_STMT, 1},
                           {4, LT_DECL, 2}, {5, LT_FUN_DEFN_HDR, 1}});
    EXPECT_EQ(lt_follows_do_body(at(0, 3)), 1);
    EXPECT_EQ(lt_follows_do_body(at(1, 5)), 1);
    EXPECT_EQ(lt_follows_do_body(at(2, 4)), 0);
    EXPECT_EQ(lt_follows_do_body(at(3, 5)), 0);
    int v = add_token(f, 12, u"v", DT_INT, 4);
    int fn = add_token(f, 12, u"f", DT_FN_RETNG, 4);
    int g = add_token(f, 12, u"g", DT_FN_RETNG, 5);
    LtBlock* blk = lt_block_at(0);
    int i = lt_line_value(4);
    blk->entries[i + 1] = {LT_DECLARED_OBJ, 0, v};
    blk->entries[i + 2] = {LT_DECLARED_OBJ, 0, fn};
    blk->entries[lt_line_value(5) + 1] = {LT_DECLARED_OBJ, 0, g};
    EXPECT_EQ(lt_declaration_declares_function(at(4)), 1);
    EXPECT_EQ(lt_declaration_declares_function(at(5)), 0);
}

}  // namespace
