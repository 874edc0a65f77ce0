// Every query over real files of the corpus (copied to the scratch folder so
// that the Preprocess output lands there): no failure, sound results.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ccnd_condition.h"
#include "db_enums.h"
#include "dbq_common.h"
#include "dbq_fixture.h"
#include "doc_line_array.h"
#include "fold_regions.h"
#include "opc_operators.h"
#include "outl_outline.h"
#include "plink_links.h"
#include "prep_preprocess.h"
#include "prob_problems.h"
#include "sind2_same_indent.h"

namespace {

void count_link(void* context, int, const SourceLink& link) {
    EXPECT_LE(link.start_col, link.end_col);
    ++*static_cast<int*>(context);
}

}  // namespace

TEST_F(DbqTest, AllQueriesOverCorpusFiles) {
    for (const char* name : {"lcode.c", "lapi.c", "lstrlib.c"}) {
        std::ifstream in(std::string(VC_CORPUS_DIR) + "/lua-5.4.4/" + name, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FileRecord* f = open_text(name, text);
        ASSERT_NE(f, nullptr) << name;
        doc_free_line_array(&f->line_image);
        ASSERT_EQ(doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), TENC_UTF8,
                                       &f->line_image),
                  1);
        std::vector<LtCursor> statements = dbq_all_statements();
        EXPECT_GT(statements.size(), 100u) << name;

        lt_build_fold_regions(f);
        int open = 0;
        for (int l = 0; l < f->line_image.count; ++l) {
            int m = fold_mark_of_line(f, l);
            if (m == FOLD_FIRST) ++open;
            if (m == FOLD_LAST) --open;
            EXPECT_GE(open, 0) << name << " line " << l;
        }
        EXPECT_EQ(open, 0) << name;

        g_outline.show_bits = 0x7F;
        lt_build_file_outline(f);
        int functions = 0;
        for (const OutlineItem& it : g_outline.items) {
            EXPECT_LE(it.first_line, it.last_line);
            if (it.kind == OUTL_FUNCTION) ++functions;
        }
        EXPECT_GT(functions, 5) << name;

        OperatorSummary sum = {};
        pos_count_operators(&sum);
        EXPECT_GT(sum.operator_occurrences, 100) << name;
        EXPECT_LE(sum.distinct_operators, OPC_COUNTERS);

        int links = 0;
        PlinkPublisher pub;
        pub.text_image = &f->line_image;
        pub.add_link = count_link;
        pub.context = &links;
        pos_publish_statement_links(&pub, f);

        int constants = 0;
        for (const LtCursor& c : statements) {
            if (c.kind != LT_IF_STMT && c.kind != LT_WHILE_STMT && c.kind != LT_FOR_STMT &&
                c.kind != LT_WHILE_OF_DO_WHILE)
                continue;
            std::int32_t value = 0, node = 0;
            constants += par_parse_cursor_range(&c, &value, &node);
        }
        EXPECT_FALSE(err_raised());

        ProbEditContext ctx = {f, &f->line_image};
        for (int line = 0; line < f->line_image.count; line += 97) {
            ProblemSpan span;
            std::uint16_t at_start = 0;
            int message = 0;
            tks_find_next_problem(&ctx, PROB_ANY, line, 0, &span, &at_start, &message);
            EXPECT_NE(prob_message_text(message), nullptr);
            SindTarget t;
            lt_same_indent_up(&f->line_image, line, 0, &t);
            lt_same_indent_down(&f->line_image, line, 0, &t);
        }
        prep_hooks() = PrepHooks{};
        EXPECT_EQ(ppd_preprocess_file(), PREP_DONE) << name;
        EXPECT_FALSE(err_raised());
        err_reset();
        doc_free_line_array(&f->line_image);
    }
}
