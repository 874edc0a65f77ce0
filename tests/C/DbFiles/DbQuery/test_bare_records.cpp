// Every query on a record without tables or lines ends cleanly with nothing.
#include "ccnd_condition.h"
#include "dbchk_checks.h"
#include "dbq_hand_fixture.h"
#include "fold_regions.h"
#include "opc_operators.h"
#include "outl_outline.h"
#include "plink_links.h"
#include "prep_preprocess.h"
#include "prob_problems.h"
#include "sind2_same_indent.h"
#include "uwarn_excess.h"

namespace {
class BareTest : public DbqHandTest {};
}  // namespace

TEST_F(BareTest, EmptyRecordsGiveNothing) {
    FileRecord bare = {};
    FileRecord* before = g_current_file;
    lt_build_fold_regions(&bare);
    EXPECT_EQ(lt_build_file_outline(&bare), 1);
    EXPECT_TRUE(g_outline.items.empty());
    PlinkPublisher pub;
    pos_publish_statement_links(&pub, &bare);
    ProbEditContext ctx = {&bare, &f_->line_image};
    ProblemSpan span;
    std::uint16_t at_start = 0;
    int message = 0;
    EXPECT_EQ(tks_find_next_problem(&ctx, PROB_ANY, 0, 0, &span, &at_start, &message), 0);
    EXPECT_EQ(message, 21689);
    EXPECT_EQ(tks_find_next_problem(&ctx, PROB_UNREFERENCED_LOCAL, 0, 0, &span, &at_start, &message), 0);
    int index = 0, code = 0, token = 0;
    EXPECT_TRUE(dbg_check_lt_buffers(&bare, &index, &code));
    EXPECT_FALSE(dbg_check_file_tables(&bare));
    EXPECT_FALSE(dbg_find_stale_token(&bare, &token));
    dbg_clear_index_visit_marks(&bare);
    EXPECT_EQ(obj_count_live_tokens(&bare, 0), 0);
    EXPECT_EQ(g_current_file, before);

    g_current_file = &bare;
    LtCursor c = g_empty_lt_cursor;
    c.kind = LT_IF_STMT;
    std::int32_t value = 0, node = 0;
    EXPECT_EQ(par_parse_cursor_range(&c, &value, &node), 0);
    OperatorSummary s = {1, 1, 1, 1};
    pos_count_operators(&s);
    EXPECT_EQ(s.operator_occurrences + s.distinct_operands, 0);
    EXPECT_EQ(ppd_preprocess_file(), PREP_NOTHING);
    SindTarget t;
    EXPECT_FALSE(lt_same_indent_down(nullptr, 0, 0, &t));
    g_current_file = before;
    EXPECT_FALSE(err_raised());
}
