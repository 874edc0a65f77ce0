#include "test_mx_support.h"

#include <gtest/gtest.h>

#include "../db_test_fixture.h"
#include "def_record.h"
#include "dir_analyse.h"
#include "lex_hooks.h"
#include "lex_lexer.h"
#include "mx_feed.h"
#include "mx_parse_words.h"
#include "plb_line_buffer.h"
#include "ptkn_arrays.h"

namespace {

ErrorRecord* s_rec = nullptr;
std::vector<std::u16string> s_texts;
std::vector<LineRecord> s_records;
LineArray s_array{};

}  // namespace

std::string mxt_narrow(const char16_t* s) {
    std::string out;
    if (s == nullptr) return "<null>";
    for (; *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
    return out;
}

std::u16string mxt_wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string mxt_list_text(const MacroTokenList* list) {
    std::string out;
    for (std::int32_t i = 0; list && i < list->count; ++i) {
        if (i) out += ' ';
        out += mxt_narrow(list->tokens[i].name);
    }
    return out;
}

bool mxt_error() { return err_depth() != 0; }
int mxt_top_error() { return err_top_id(); }
void mxt_clear_error() {
    err_reset();
    g_error_in_id = 0;
}

void mxt_setup() {
    err_tls_alloc();
    ASSERT_EQ(err_thread_attach(&s_rec), 1);
    err_reset();
    g_error_in_id = 0;
    db_services() = DbServices{};
    cons_services() = ConsServices{};
    lt_nav_hooks() = LtNavHooks{};
    cons_install_hooks();
    g_dummy_header_path = nullptr;
    g_kept_file_index = -1;
    g_construction_mode = 0;
    g_stmt_ordinal = 0;
    g_current_list_index = -1;
    g_db_fail_alloc_countdown = 0;
    db_alloc_file_table();
    FileRecord* f = nullptr;
    fl_get_file_record(&f, u"/tmp/mx_test.c", u"mx_test.c");
    ASSERT_NE(f, nullptr);
    int index = db_file_index(f);
    ASSERT_EQ(db_init_new_file_record(f, nullptr), 1);
    db_set_current_file_index(index);
    lex_hooks() = LexHooks{};
    g_parse_options = 0;
    ASSERT_EQ(lex_init_buffers(), 1);
    ASSERT_EQ(lex_alloc_token_text(), 1);
    ASSERT_EQ(lex_reset_comments(), 1);
    mx_hooks() = MxHooks{};
    dir_hooks() = DirHooks{};
    def_hooks() = DefHooks{};
    mx_feed_install();
    ASSERT_FALSE(err_raised());
}

void mxt_teardown() {
    mx_feed_uninstall();
    mx_list_pool_release();
    lex_free_token_text();
    lex_free_buffers();
    db_free_file_table();
    db_free_work_tables();
    s_texts.clear();
    s_records.clear();
    err_reset();
    err_thread_detach();
}

void mxt_set_source(const std::vector<std::string>& lines) {
    s_texts.clear();
    for (const std::string& l : lines) s_texts.push_back(mxt_wide(l));
    s_records.assign(s_texts.size(), LineRecord{});
    for (size_t i = 0; i < s_texts.size(); ++i) {
        s_records[i].text = s_texts[i].data();
        s_records[i].length = static_cast<std::int32_t>(s_texts[i].size());
        s_records[i].comment_col = -1;
    }
    s_array = LineArray{};
    s_array.lines = s_records.data();
    s_array.count = static_cast<std::int32_t>(s_records.size());
    s_array.capacity = s_array.count;
    lex_reset_tokens();
    mx_release_pending();
    std::int32_t last = s_array.count - 1;
    par_use_line_source(&s_array, 0, 0, last, last >= 0 ? s_records[last].length + 1 : 0);
}

std::string mxt_feed_all(std::vector<int>* terminals, std::vector<int>* indexes, int limit) {
    std::string out;
    for (int n = 0; n < limit; ++n) {
        ExprNode node{};
        std::uint16_t status = 0;
        std::int32_t pos[2];
        int t = mx_next_grammar_token(&node, &status, pos);
        if (t == 35 /* end of input */ || t == 107 /* caret */) break;
        if (terminals) terminals->push_back(t);
        if (indexes) indexes->push_back(pos[0]);
        if (!out.empty()) out += ' ';
        out += mxt_narrow(node.left.text);
        if (err_depth() != 0) break;
    }
    return out;
}

std::string mxt_run(const std::vector<std::string>& lines) {
    mxt_set_source(lines);
    return mxt_feed_all();
}

std::vector<TokenRecord> mxt_tokens(const std::string& text, int first_code) {
    static std::vector<std::u16string> texts;
    texts.clear();
    std::vector<TokenRecord> out;
    mxt_set_source({text});
    std::vector<int> codes;
    for (;;) {
        std::int32_t index = -1;
        std::int32_t r = gram_read_token(&g_lex_token, &index);
        if (r <= 0) break;
        texts.push_back(g_lex_token.text);
        codes.push_back(g_lex_token.code);
    }
    texts.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        TokenRecord t{};
        t.data_type = static_cast<std::uint8_t>(i == 0 && first_code ? first_code : codes[i]);
        t.name = texts[i].data();
        t.number = -1;
        out.push_back(t);
    }
    return out;
}

int mxt_analyse(const std::string& line) {
    mxt_set_source({line});
    std::int32_t index = -1;
    if (gram_read_token(&g_lex_token, &index) <= 0) return -100;
    return ppd_analyse_directive();
}

