// Shared fixture of the lexer tests: a thread error record, fresh lexer
// buffers and line arrays built from plain texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmnt_scanner.h"
#include "err_record.h"
#include "lex_hooks.h"
#include "lex_lexer.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"
#include "ptkn_tokenize.h"

// Owns the texts of a line array.
struct TextLines {
    std::vector<std::u16string> texts;
    std::vector<LineRecord> records;
    LineArray array{};

    explicit TextLines(std::vector<std::u16string> lines, bool nested = false) : texts(std::move(lines)) {
        records.resize(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            records[i].text = texts[i].data();
            records[i].length = static_cast<std::int32_t>(texts[i].size());
        }
        array.lines = records.data();
        array.count = static_cast<std::int32_t>(records.size());
        array.capacity = array.count;
        array.nested_comments = nested ? 1 : 0;
    }
    std::int32_t last_line() const { return array.count - 1; }
    std::int32_t last_column() const {
        return array.count > 0 ? static_cast<std::int32_t>(texts.back().size()) : 0;
    }
};

// Whether the thread's error stack holds an entry (asked through the
// runtime's functions, not its inline thread-local access).
inline bool lex_test_raised() { return err_depth() != 0; }

inline std::u16string u16(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

inline std::string narrow(const char16_t* s) {
    std::string out;
    if (s == nullptr) return "<null>";
    for (; *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
    return out;
}

class LexerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(err_tls_alloc(), 1);
        ASSERT_EQ(err_thread_attach(&rec), 1);
        err_reset();
        lex_hooks() = LexHooks{};
        g_parse_options = 0;
        g_parse_flags = 0;
        g_construction_mode = 0;
        ASSERT_EQ(lex_init_buffers(), 1);
        ASSERT_EQ(lex_alloc_token_text(), 1);
        ASSERT_EQ(lex_reset_comments(), 1);
    }
    void TearDown() override {
        lex_free_token_text();
        lex_free_buffers();
        lex_hooks() = LexHooks{};
        g_lex_token_limit_on = 0;
        err_reset();
        err_thread_detach();
    }

    // Tokenizes whole texts; returns the parser tokens' codes.
    std::vector<int> codes_of(const TextLines& t) {
        lex_reset_tokens();
        lex_reset_comments();
        EXPECT_EQ(lex_tokenize_range(&t.array, 0, 0, t.last_line(), t.last_column() + 1), 1);
        std::vector<int> out;
        for (int i = 0; i < g_parser_token_count; ++i) out.push_back(ptkn_at(i)->code);
        return out;
    }
    std::vector<std::string> texts_of() {
        std::vector<std::string> out;
        for (int i = 0; i < g_parser_token_count; ++i) out.push_back(narrow(ptkn_at(i)->text));
        return out;
    }

    ErrorRecord* rec = nullptr;
};
