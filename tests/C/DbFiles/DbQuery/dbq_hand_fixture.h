// Hand-written line tables for the query tests: a DbTest file whose line
// image has `n` lines of text and whose statements are written one by one.
#pragma once

#include <string>

#include "../db_test_fixture.h"
#include "doc_line_array.h"
#include "pini_init.h"

class DbqHandTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    void SetUp() override {
        DbTest::SetUp();
        db_free_file_table();  // the parser's tables bring their own file table
        ASSERT_EQ(par_init_all(), 1);
        f_ = new_file(u"/src/hand.c");
    }
    void TearDown() override {
        if (f_ != nullptr) doc_free_line_array(&f_->line_image);
        par_free_all();
        DbTest::TearDown();
    }
    // The line image: the given text (lines end with '\n').
    void set_text(const std::string& text) {
        doc_free_line_array(&f_->line_image);
        ASSERT_EQ(doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), TENC_UTF8,
                                       &f_->line_image),
                  1);
        lt_test_set_line_count(f_->line_image.count);
    }
    void comment_lines(int first, int last) {
        for (int l = first; l <= last; ++l) f_->line_index->lines[l] = -2;
    }
    // One statement per entry: {line, kind, last line}.
    struct St {
        int line;
        int kind;
        int last;
        std::uint32_t flags = 0;
    };
    void statements(std::initializer_list<St> list) {
        for (const St& s : list) lt_test_write_statement(s.line, s.kind, 1, s.flags, s.last < 0 ? s.line : s.last);
    }
};
