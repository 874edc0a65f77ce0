#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfg_text.h"
#include "err_record.h"
#include "lext_page.h"
#include "lext_schemes.h"

namespace {

std::vector<std::string> shown(int kind) {
    std::vector<std::string> v;
    for (const auto& w : lext_page_words(kind)) v.push_back(cfg_to_utf8(w));
    return v;
}
using V = std::vector<std::string>;

class LextPage : public ::testing::Test {
protected:
    void SetUp() override {
        err_thread_attach(nullptr);
        lext_init_keyword_table();
        lext_page_open();
    }
    void TearDown() override {
        lext_free_table();
        err_thread_detach();
    }
};

TEST_F(LextPage, NewSchemeWordsAndCancel) {
    EXPECT_EQ(lext_page_fill_rows(), 5);
    EXPECT_EQ(lext_page_editable(), 0);
    EXPECT_EQ(lext_page_rename(1, u"x"), 0);  // built-in names stay
    int row = lext_page_new_scheme();
    ASSERT_EQ(row, 5);
    EXPECT_EQ(lext_page_editable(), 1);
    EXPECT_EQ(lext_page_add(2, u"near_ptr"), 0);
    EXPECT_EQ(lext_page_add(2, u"far_ptr"), 0);
    EXPECT_EQ(lext_page_add(2, u"int"), 21775);
    EXPECT_EQ(lext_page_add(1, u"far_ptr"), 21772);
    EXPECT_EQ(shown(2), (V{"far_ptr", "near_ptr"}));
    lext_cancel();  // the options dialog cancelled
    EXPECT_EQ(lext_page_fill_rows(), 5);
    EXPECT_EQ(g_lext_scheme_count, 5);
}

TEST_F(LextPage, TenRowsAtMostAndRemoveScheme) {
    for (int i = 0; i < 5; ++i) ASSERT_GE(lext_page_new_scheme(), 0);
    EXPECT_EQ(lext_page_new_scheme(), -1);
    lext_page_rename(7, u"Seven");
    EXPECT_EQ(cfg_to_utf8(g_lext_schemes[g_lext_page_rows[7]].name), "Seven");
    lext_page_select_row(7);
    int now = lext_page_remove_scheme();
    EXPECT_EQ(now, 7);  // the scheme that moved up into the row
    EXPECT_EQ(lext_page_fill_rows(), 9);
    lext_page_select_row(8);
    EXPECT_EQ(lext_page_remove_scheme(), 7);  // the last row: the last scheme left
    EXPECT_EQ(g_lext_page_scheme, g_lext_page_rows[7]);
}

TEST_F(LextPage, RemoveAndModifyWords) {
    lext_page_new_scheme();
    for (const char16_t* w : {u"aa", u"bb", u"cc"}) lext_page_add(3, w);
    EXPECT_EQ(lext_page_remove_word(3, 1), 1);  // the row that moved up stays selected
    EXPECT_EQ(shown(3), (V{"aa", "cc"}));
    EXPECT_EQ(lext_page_remove_word(3, 1), 0);  // the last row: the new last word
    EXPECT_EQ(lext_page_remove_word(3, 0), -1);
    EXPECT_EQ(shown(3), V{});
    lext_page_add(4, u"ONE");
    EXPECT_EQ(lext_page_modify(4, 0, u"TWO=2"), 0);
    EXPECT_EQ(shown(4), V{"TWO=2"});
    EXPECT_EQ(lext_page_modify(4, 0, u"2bad"), 21770);
    EXPECT_EQ(shown(4), V{"TWO=2"});  // refused: the old word stays
    lext_page_toggle(5, 0);
    EXPECT_FALSE(g_lext_schemes[5].flags & LEXT_S_SELECTED);
    EXPECT_EQ(std::u16string(lext_page_message_text(21774)), u"Already present in predefined macros set");
}

}  // namespace
