// Line-table entries of #define and #undef lines: the recorders' entities
// wait for the append and become the line's statement chain.
#include <vector>

#include "def_line_entities.h"
#include "def_record.h"
#include "lt_blocks.h"
#include "test_lta_support.h"

namespace {

struct Entry {
    int kind;
    int value;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << "{" << e.kind << "," << e.value << "}"; }

int s_forwarded = 0;
int forward_writer(int kind, int, int) {
    s_forwarded = kind;
    return 0;
}

class DefLineEntities : public LtaTest {
protected:
    void SetUp() override {
        LtaTest::SetUp();
        def_hooks() = DefHooks{};
        def_drop_pending_entities();
        s_forwarded = 0;
        lta_hooks().write_by_handler = forward_writer;
        def_install_line_table_hooks();
    }
    void TearDown() override {
        def_hooks() = DefHooks{};
        def_drop_pending_entities();
        LtaTest::TearDown();
    }
    // The entries of the statement written last.
    static std::vector<Entry> written() {
        std::vector<Entry> out;
        const StwWritten& w = g_stw_last_written;
        LtBlock* b = lt_block_at(w.block);
        if (b == nullptr || w.index < 0) return out;
        int n = b->entries[w.index].value;
        for (int i = w.index; i < w.index + n && i < b->used; ++i)
            out.push_back({b->entries[i].kind, i == w.index ? 0 : b->entries[i].value});
        return out;
    }
};

TEST_F(DefLineEntities, RecordedEntitiesBecomeTheLinesStatement) {
    struct Case {
        int kind;
        std::vector<std::int32_t> kinds, values;
    };
    const Case cases[] = {
        {LT_DEF_1, {LT_DEF_1, LT_PPD_IDFR}, {0, 7}},
        {LT_DEF_2, {LT_DEF_2, LT_PPD_IDFR, LT_DEF_2_ARG, LT_DEF_2_ARG}, {0, 9, 0, 2}},
        {LT_CC_UNDEF, {LT_CC_UNDEF, LT_PPD_IDFR}, {0, 11}},
    };
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The recorder stores through its hook, as at the directive hand-over.
        ASSERT_NE(def_hooks().store_entities, nullptr);
        def_hooks().store_entities(c.kinds.data(), c.values.data(), static_cast<int>(c.kinds.size()), line, line);
        EXPECT_EQ(def_pending_entity_count(), static_cast<int>(c.kinds.size()));
        if (c.kind == LT_CC_UNDEF) {
            directive().clear();
            directive().push_back(token_of(IDFR, u"undef"));
            directive().push_back(token_of(IDFR, u"X"));
        }
        ASSERT_EQ(append(c.kind, line), 0);
        std::vector<Entry> expected;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) expected.push_back({c.kinds[i], i == 0 ? 0 : c.values[i]});
        EXPECT_EQ(written(), expected);
        EXPECT_EQ(def_pending_entity_count(), 0);
        EXPECT_EQ(s_forwarded, 0);
        ++line;
    }
    std::vector<LtaStep> s = walk();
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].kind, LT_DEF_1);
}

TEST_F(DefLineEntities, EntitiesOfAnotherLineOrKindAreNotWritten) {
    const std::int32_t kinds[] = {LT_DEF_1, LT_PPD_IDFR};
    const std::int32_t values[] = {0, 7};
    // Kept for line 4, the append writes line 2: a single statement.
    def_keep_line_entities(kinds, values, 2, 4, 4);
    ASSERT_EQ(append(LT_DEF_1, 2), 0);
    EXPECT_EQ(written(), (std::vector<Entry>{{LT_DEF_1, 0}}));
    EXPECT_EQ(def_pending_entity_count(), 0);
    // An #undef line does not take a #define's entities.
    def_keep_line_entities(kinds, values, 2, 3, 3);
    directive().clear();
    directive().push_back(token_of(IDFR, u"undef"));
    directive().push_back(token_of(IDFR, u"X"));
    ASSERT_EQ(append(LT_CC_UNDEF, 3), 0);
    EXPECT_EQ(written(), (std::vector<Entry>{{LT_CC_UNDEF, 0}}));
}

TEST_F(DefLineEntities, OtherKindsGoToTheEarlierWriterAndInstallingTwiceKeepsTheChain) {
    def_install_line_table_hooks();
    ASSERT_EQ(append(LT_INCLDD_FILE1, 0), 0);
    EXPECT_EQ(s_forwarded, LT_INCLDD_FILE1);
    EXPECT_EQ(written(), (std::vector<Entry>{{LT_INCLDD_FILE1, 0}}));
}

}  // namespace
