// Statement-structure tests: a file whose line image holds C text and whose
// line table is written by hand to match it, with the lexer ready for the
// statement text positions.
#pragma once

#include <string>
#include <vector>

#include "../name_search_fixture.h"
#include "cmnt_scanner.h"
#include "lex_hooks.h"
#include "lex_lexer.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"
#include "ptkn_tokenize.h"
#include "sst2_collect.h"

// One statement of the hand-made line table.
struct TStmt {
    int line;
    int kind;
    int entities = 0;
    int last_line = -1;
};

class StmtTest : public NameSearchTest {
protected:
    std::vector<std::u16string> texts_;
    std::vector<LineRecord> records_;
    LineArray image_{};
    std::vector<int> built_;

    void SetUp() override {
        NameSearchTest::SetUp();
        lex_hooks() = LexHooks{};
        g_parse_options = 0;
        g_parse_flags = 0;
        ASSERT_EQ(lex_init_buffers(), 1);
        ASSERT_EQ(lex_alloc_token_text(), 1);
        ASSERT_EQ(lex_reset_comments(), 1);
        sst2_set_text_source(nullptr);
    }
    void TearDown() override {
        for (int i : built_)
            if (i > 0 && i < g_file_count) g_file_records[i].line_image = LineArray{};
        lex_free_token_text();
        lex_free_buffers();
        lex_hooks() = LexHooks{};
        NameSearchTest::TearDown();
    }

    static std::u16string w(const char* s) {
        std::u16string out;
        for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
        return out;
    }

    // New current file with the text and the statements; statements that
    // share a line are chained. Lines whose text starts with "//" are
    // comment lines, empty lines blank.
    FileRecord* build(const std::vector<const char*>& src, const std::vector<TStmt>& stmts,
                      const char16_t* path = u"/src/t.c") {
        FileRecord* f = new_file(path);
        texts_.clear();
        for (const char* s : src) texts_.push_back(w(s));
        records_.assign(texts_.size(), LineRecord{});
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            records_[i].text = texts_[i].data();
            records_[i].length = static_cast<std::int32_t>(texts_[i].size());
            records_[i].comment_col = -1;
        }
        image_ = LineArray{};
        image_.lines = records_.data();
        image_.count = static_cast<std::int32_t>(records_.size());
        image_.capacity = image_.count;
        for (std::size_t i = 0; i < stmts.size(); ++i) {
            const TStmt& s = stmts[i];
            std::uint32_t flags = (i + 1 < stmts.size() && stmts[i + 1].line == s.line) ? LTF_MORE_ON_LINE : 0;
            lt_test_write_statement(s.line, s.kind, s.entities, flags, s.last_line);
        }
        lt_test_set_line_count(static_cast<int>(texts_.size()) - 1);
        for (std::size_t i = 0; i < texts_.size(); ++i)
            if (texts_[i].rfind(u"//", 0) == 0) f->line_index->lines[i] = LPA_COMMENT_LINE;
        // The image is borrowed; TearDown takes it back before the record is freed.
        f->line_image = image_;
        built_.push_back(db_file_index(f));
        EXPECT_FALSE(err_raised());
        return f;
    }

    // The cursor of the ordinal-th statement of a line.
    static LtCursor at(int line, int ordinal = 1) { return tks_cursor_at(line, ordinal); }

public:
    // Kinds and first lines of the list's cursors from index `from`.
    static std::vector<std::pair<int, int>> parts(const LtCursorList& l, int from = 0) {
        std::vector<std::pair<int, int>> out;
        for (int i = from; i < l.count; ++i) out.push_back({l.cursors[i].kind, l.cursors[i].line});
        return out;
    }
};
