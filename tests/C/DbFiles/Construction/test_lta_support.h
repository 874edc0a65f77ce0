// Set-up of the line-table append tests: a fresh file, the conditional
// stacks, the append state, no installed collectors, and helpers that append
// statements and directive lines and read back what the line table holds.
#pragma once

#include <string>
#include <vector>

#include "../db_test_fixture.h"
#include "ech_chain.h"
#include "lta_append.h"
#include "lt_cursor.h"
#include "mx_feed.h"
#include "par_state_words.h"
#include "snav_struct_nav.h"
#include "stw_writers.h"

// What a forward walk meets: {line, ordinal, kind, flags}.
struct LtaStep {
    int line;
    int ordinal;
    int kind;
    std::uint32_t flags;
    bool operator==(const LtaStep&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LtaStep& s) {
    return os << "{" << s.line << "," << s.ordinal << "," << s.kind << ",0x" << std::hex << s.flags << std::dec
              << "}";
}

class LtaTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;
    static std::vector<TokenRecord>& directive() {
        static std::vector<TokenRecord> tokens;
        return tokens;
    }
    static LtDirectiveTokens current_directive() {
        return {directive().data(), static_cast<int>(directive().size())};
    }

    void SetUp() override {
        DbTest::SetUp();
        f_ = new_file(u"/src/a.c");
        ASSERT_EQ(mx_alloc_state(), 0);
        lta_hooks() = LtaHooks{};
        lta_hooks().directive_tokens = current_directive;
        g_parse_flags = 0;
        g_parse_options = 0;
        lt_reset_append_state();
        directive().clear();
    }
    void TearDown() override {
        mx_free_state();
        lta_hooks() = LtaHooks{};
        g_parse_flags = 0;
        g_parse_options = 0;
        DbTest::TearDown();
    }

    int append(int kind, int first, int last = -1) {
        return lt_append_statement(static_cast<short>(kind), first, last < first ? first : last);
    }

    // A directive line: the word, then the operand tokens {code, text}.
    int append_directive(int kind, int line, std::vector<std::pair<int, const char16_t*>> operands = {}) {
        directive().clear();
        directive().push_back(token_of(KY_IF, u"if"));
        for (auto& [code, text] : operands) directive().push_back(token_of(code, text));
        return append(kind, line, line);
    }

    static TokenRecord token_of(int code, const char16_t* text) {
        TokenRecord t = {};
        t.data_type = static_cast<std::uint8_t>(code);
        t.name = const_cast<WCHAR*>(text);
        t.number = -1;
        return t;
    }

    static std::vector<LtaStep> walk() {
        std::vector<LtaStep> steps;
        LtCursor c = g_empty_lt_cursor;
        for (int guard = 0; guard < 1000000; ++guard) {
            lt_cursor_next_entity(&c);
            if (c.kind == SE_EOF) break;
            steps.push_back({c.line, c.ordinal, c.kind, c.entry_flags});
        }
        return steps;
    }

    int lv(int line) const { return g_current_file->line_index->lines[line]; }
};
