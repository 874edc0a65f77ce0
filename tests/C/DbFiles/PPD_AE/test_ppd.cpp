// Directive-affected entities: the list rules, and the region re-parse of a
// function header whose parameter list is chosen by #ifdef, with the line
// texts kept through a failed group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "err_record.h"
#include "ppd_entities.h"
#include "ppd_reparse.h"

namespace {

class PpdListTest : public ::testing::Test {
protected:
    ErrorRecord* rec_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&rec_), 1);
        ppd_alloc_entity_list();
    }
    void TearDown() override {
        ppd_free_entity_list();
        err_reset();
        err_thread_detach();
    }
};

TEST_F(PpdListTest, BracePairingAndBlockEnds) {
    ppd_add_entity(48, 1, 0, 1, 1);
    ppd_add_entity(48, 2, 0, 2, 1);
    ppd_add_entity(49, 3, 0, 3, 1);
    EXPECT_EQ(g_ppd_entities[0].kind, 48);
    EXPECT_EQ(g_ppd_entities[1].kind, 46);
    EXPECT_EQ(g_ppd_entities[1].partner, 2);
    EXPECT_EQ(g_ppd_entities[2].kind, 47);
    EXPECT_EQ(g_ppd_entities[2].partner, 1);
    ppd_reset_entity_list();
    ppd_add_entity(30, 3, 0, 4, 0);
    ppd_add_entity(30, 4, 0, 6, 0);
    ppd_add_entity(30, 8, 0, 9, 0);
    EXPECT_EQ(g_ppd_entities[0].block_end, 6);
    EXPECT_EQ(g_ppd_entities[1].block_end, 6);
    EXPECT_EQ(g_ppd_entities[2].block_end, 9);
    // Growth past the first ten entries keeps them.
    for (int i = 0; i < 25; ++i) ppd_add_entity(30, 20 + i, 0, 20 + i, 0);
    EXPECT_EQ(g_ppd_entity_count, 28);
    EXPECT_EQ(g_ppd_entities[2].first_line, 8);
}

TEST_F(PpdListTest, ReparseNeedStepBackShiftsAndDoWhile) {
    struct Case {
        std::vector<int> kinds;
        int needs;
    } cases[] = {
        {{19, 20}, 1},      // old-style header followed by its declarations
        {{19, 46}, 0},      // followed by a brace alone
        {{19}, 1},          // the last one
        {{50, 46, 33}, 0},  // incorrect statements, braces, else
        {{30}, 1},
    };
    for (const Case& c : cases) {
        ppd_reset_entity_list();
        int line = 0;
        for (int k : c.kinds) ppd_add_entity(k, line, 0, line, 0), line += 2;
        EXPECT_EQ(ppd_has_reparse_entities(), c.needs) << c.kinds.size();
    }
    ppd_reset_entity_list();
    ppd_add_entity(30, 8, 0, 9, 0);
    ppd_add_entity(30, 12, 0, 14, 0);
    std::int32_t i = -1;
    EXPECT_EQ(ppd_step_back(1, &i), 1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(ppd_step_back(0, &i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ppd_step_back(0, &i), 0);
    ppd_lines_inserted(3, 10);
    EXPECT_EQ(g_ppd_entities[0].first_line, 8);
    EXPECT_EQ(g_ppd_entities[1].first_line, 15);
    EXPECT_EQ(g_ppd_entities[1].last_line, 17);
    ppd_reset_entity_list();
    ppd_add_entity(34, 1, 0, 1, 0);
    ppd_add_entity(31, 1, 0, 1, 0);
    g_ppd_current_entity = 0;
    ppd_drop_do_while_entity(40);
    EXPECT_EQ(g_ppd_entity_count, 1);
    EXPECT_EQ(g_ppd_entities[0].kind, 31);
}

// ---------------------------------------------------------------------------

const char16_t* const k_text[] = {
    u"int f(", u"#ifdef WIDE", u"    long a", u"#else", u"    int a", u"#endif", u") {", u"    return 0;", u"}",
};
constexpr int k_lines = 9;

FileRecord g_rec;
int g_finds = 0;
std::vector<std::pair<int, int>> g_groups;
bool g_fail_group = false;
bool g_forget_line = false;

int find_next(FileRecord*, std::int32_t from, std::int32_t* first, std::int32_t* last) {
    ++g_finds;
    if (from > 0) return 0;
    *first = 0;
    *last = 6;
    return 1;
}

// The collection of the region: the header with its parameter list, its
// opening brace, the return statement and the closing brace.
int collect(FileRecord*, std::int32_t) {
    ppd_add_entity(18, 0, 0, 6, 1);
    ppd_add_entity(48, 6, 2, 6, 3);
    ppd_add_entity(30, 7, 4, 7, 13);
    ppd_add_entity(49, 8, 0, 8, 1);
    g_ppd_resume_line = k_lines;
    return 1;
}

int line_index(std::int32_t line) { return (line == 1 || line == 3 || line == 5) ? 0 : 1; }

int reparse(FileRecord* rec, std::int32_t first, std::int32_t last) {
    g_groups.push_back({first, last});
    EXPECT_EQ(rec->formatted_image.count, last - first + 1);
    EXPECT_EQ(rec->line_image.lines[first].text, nullptr);  // erased while re-parsed
    if (g_fail_group) {
        err_raise(30001, 2, 0);
        return 0;
    }
    for (int l = first; l <= last; ++l) {
        if (g_forget_line && l == last) continue;
        LineRecord& dst = rec->line_image.lines[l];
        if (dst.text != nullptr) continue;
        const char16_t* src = rec->formatted_image.lines[l - first].text;
        std::size_t n = std::char_traits<char16_t>::length(src);
        dst.text = static_cast<char16_t*>(std::calloc(n + 1, sizeof(char16_t)));
        std::memcpy(dst.text, src, n * sizeof(char16_t));
        dst.length = static_cast<std::int32_t>(n);
    }
    // The formatter counts the statements the group's parse handled.
    int handled = 0;
    while (handled < g_ppd_entity_count && g_ppd_entities[handled].first_line <= last) ++handled;
    g_ppd_current_entity = g_ppd_resume_entity = handled;
    return 1;
}

class PpdReparseTest : public ::testing::Test {
protected:
    ErrorRecord* er_ = nullptr;
    void SetUp() override {
        ASSERT_EQ(err_thread_attach(&er_), 1);
        ppd_alloc_entity_list();
        std::memset(&g_rec, 0, sizeof g_rec);
        g_rec.flags = FRF_HAS_CONDITIONAL;
        g_rec.line_image.lines = static_cast<LineRecord*>(std::calloc(k_lines + 1, sizeof(LineRecord)));
        g_rec.line_image.count = g_rec.line_image.capacity = k_lines;
        for (int i = 0; i < k_lines; ++i) {
            std::size_t n = std::char_traits<char16_t>::length(k_text[i]);
            g_rec.line_image.lines[i].text = static_cast<char16_t*>(std::calloc(n + 1, sizeof(char16_t)));
            std::memcpy(g_rec.line_image.lines[i].text, k_text[i], n * sizeof(char16_t));
            g_rec.line_image.lines[i].length = static_cast<std::int32_t>(n);
            if (i <= 6) g_rec.line_image.lines[i].flags = PPD_LINE_AFFECTED;
        }
        g_finds = 0;
        g_groups.clear();
        g_fail_group = g_forget_line = false;
        PpdReparseServices& sv = ppd_reparse_services();
        sv.find_next_affected = find_next;
        sv.collect_region = collect;
        sv.line_index_at = line_index;
        sv.reparse_group = reparse;
    }
    void TearDown() override {
        doc_free_line_array(&g_rec.line_image);
        doc_free_line_array(&g_rec.formatted_image);
        ppd_free_entity_list();
        ppd_reparse_services() = PpdReparseServices{};
        err_reset();
        err_thread_detach();
    }
    static void expect_text_intact() {
        for (int i = 0; i < k_lines; ++i) {
            ASSERT_NE(g_rec.line_image.lines[i].text, nullptr) << i;
            EXPECT_EQ(std::u16string(g_rec.line_image.lines[i].text), std::u16string(k_text[i])) << i;
        }
    }
};

TEST_F(PpdReparseTest, AFunctionHeaderChosenByIfdefIsReparsedWithItsBrace) {
    EXPECT_EQ(ppd_update_affected_entities(&g_rec), 1);
    // The header and its opening brace are re-parsed as one group; the
    // next cycle searches on from the return statement, which no directive
    // affects.
    ASSERT_EQ(g_groups.size(), 1u);
    EXPECT_EQ(g_groups[0], std::make_pair(0, 6));
    EXPECT_EQ(g_finds, 2);
    EXPECT_EQ(g_ppd_entities[1].kind, 46);
    expect_text_intact();
    EXPECT_EQ(g_ppd_update_active, 0);
    EXPECT_EQ(g_rec.formatted_image.lines, nullptr);
}

TEST_F(PpdReparseTest, AFailedGroupPutsBackEveryLine) {
    g_fail_group = true;
    EXPECT_EQ(ppd_update_affected_entities(&g_rec), 0);
    EXPECT_TRUE(err_raised());
    expect_text_intact();
}

TEST_F(PpdReparseTest, ALineTheUpdateDidNotWriteBackIsRestoredAndReported) {
    g_forget_line = true;
    EXPECT_EQ(ppd_update_affected_entities(&g_rec), 0);
    EXPECT_TRUE(err_raised());
    expect_text_intact();
}

TEST_F(PpdReparseTest, AFileWithoutConditionalsIsLeftAlone) {
    g_rec.flags = 0;
    EXPECT_EQ(ppd_update_affected_entities(&g_rec), 1);
    EXPECT_EQ(g_finds, 0);
}

}  // namespace
