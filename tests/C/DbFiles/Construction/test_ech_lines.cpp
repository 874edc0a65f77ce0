// Entity chains of #include lines and of statements kept as tokens, written
// through the line-table append with the line writers installed.
#include <string>
#include <vector>

#include "dimp_install.h"
#include "ech_lines.h"
#include "gram_parse.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "ptkn_arrays.h"
#include "ref_records.h"
#include "test_lta_support.h"
#include "tkn_access.h"

namespace {

struct Ent {
    int kind;
    int value;
    bool operator==(const Ent&) const = default;
};

class EchLinesTest : public LtaTest {
protected:
    std::vector<ParserToken> toks_;
    std::vector<ParserToken*> ptrs_;
    ParserToken** saved_tokens_ = nullptr;
    int saved_count_ = 0;

    void SetUp() override {
        LtaTest::SetUp();
        dimp_install_hooks();
        ech_install_line_writers();
        lta_hooks().directive_tokens = current_directive;
        ast_alloc_ref_buffer();
        ast_alloc_word_buffer();
        saved_tokens_ = g_parser_tokens;
        saved_count_ = g_parser_token_count;
        f_->lt_macro_call_mark = -1;
    }
    void TearDown() override {
        g_parser_tokens = saved_tokens_;
        g_parser_token_count = saved_count_;
        ast_free_ref_buffer();
        ast_free_word_buffer();
        g_search_line = 0;
        LtaTest::TearDown();
    }
    void include_tokens(std::vector<std::pair<int, const char16_t*>> operands) {
        directive().clear();
        directive().push_back(token_of(POUND_SGN, u"#"));
        directive().push_back(token_of(IDFR, u"include"));
        for (auto& [code, text] : operands) directive().push_back(token_of(code, text));
    }
    void parser_tokens(std::vector<std::pair<int, const char16_t*>> tokens) {
        toks_.assign(tokens.size(), ParserToken{});
        ptrs_.clear();
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            toks_[i].code = static_cast<std::uint16_t>(tokens[i].first);
            toks_[i].text = const_cast<WCHAR*>(tokens[i].second);
            ptrs_.push_back(&toks_[i]);
        }
        g_parser_tokens = ptrs_.data();
        g_parser_token_count = static_cast<int>(ptrs_.size());
        g_stmt_first_ptoken = 0;
        g_stmt_last_ptoken = g_parser_token_count - 1;
    }
    // The statement start at the line and the entities after it.
    std::pair<int, std::vector<Ent>> statement_at(int line) {
        LtCursor c = g_empty_lt_cursor;
        for (int guard = 0; guard < 10000; ++guard) {
            lt_cursor_next_entity(&c);
            if (c.kind == SE_EOF || c.line == line) break;
        }
        std::vector<Ent> ents;
        if (c.kind == SE_EOF || c.line != line) return {-1, ents};
        LtBlock* b = lt_block_at(c.block);
        for (int i = c.entry_index + 1; b != nullptr && i < b->used; ++i) {
            const LtEntry& e = b->entries[i];
            if (e.flags & LTF_START) break;
            ents.push_back({e.kind, e.value});
        }
        return {c.kind, ents};
    }
    std::u16string pool_text(int offset) { return std::u16string(f_->short_table + offset); }
    int number_in(int list, const char16_t* name) {
        TokenBlock* b = f_->object_lists[list].tokens;
        for (int i = 0; b != nullptr && i < b->count; ++i)
            if (b->tokens[i].name && std::u16string(b->tokens[i].name) == name) return b->tokens[i].number;
        return -1;
    }
};

TEST_F(EchLinesTest, IncludeFormsStoreTheirFileNameInThePool) {
    struct Case {
        int kind;
        std::vector<std::pair<int, const char16_t*>> operands;
        int entity;
        const char16_t* name;
    } cases[] = {
        {LT_INCLDD_FILE1, {{STRING, u"\"dir/a.h\""}}, LT_IN_DBL_QUTS, u"dir/a.h"},
        {LT_INCLDD_FILE2, {{L_ANG_BRKT, u"<"}, {IDFR, u"sys"}, {DIVISION, u"/"}, {IDFR, u"b.h"}, {R_ANG_BRKT, u">"}},
         LT_IN_ANG_BRKTS, u"sys/b.h"},
        {LT_INCLDD_FILE1, {{STRING, u"\"\""}}, LT_IN_DBL_QUTS, u""},
    };
    int line = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(line);
        include_tokens(k.operands);
        ASSERT_EQ(append(k.kind, line), 0);
        auto [kind, ents] = statement_at(line);
        EXPECT_EQ(kind, k.kind);
        ASSERT_EQ(ents.size(), 1u);
        EXPECT_EQ(ents[0].kind, k.entity);
        EXPECT_EQ(pool_text(ents[0].value), k.name);
        ++line;
    }
    // The pool grows past its first capacity without losing earlier names.
    std::u16string long_name(450, u'x');
    std::u16string quoted = u"\"" + long_name + u"\"";
    include_tokens({{STRING, quoted.c_str()}});
    ASSERT_EQ(append(LT_INCLDD_FILE1, 10), 0);
    EXPECT_EQ(pool_text(statement_at(10).second[0].value), long_name);
    EXPECT_EQ(pool_text(statement_at(1).second[0].value), u"dir/a.h");
}

TEST_F(EchLinesTest, AComputedIncludeNeedsMacrosBeforeItsName) {
    include_tokens({{IDFR, u"HEADER"}});
    EXPECT_EQ(append(LT_INCLDD_FILE3, 2), -1);
    EXPECT_EQ(top_error(), LTA_ERR_RECOVERABLE);
    EXPECT_EQ(g_error_in_id, ECH_OP_INCLUDE_NAME);
    err_reset();
    EXPECT_EQ(statement_at(2).first, -1);  // the line was dropped
}

TEST_F(EchLinesTest, KeptStatementsEnterNamesLiteralsAndNumbers) {
    g_search_line = 4;
    parser_tokens({{IDFR, u"mystery"}, {L_PAR, u"("}, {STRING, u"\"ab\""}, {STRING, u"\"cd\""}, {COMMA, u","},
                   {INT_CONST, u"3"}, {R_PAR, u")"}});
    toks_[0].flags = ECH_PTF_SUSPECT;
    ASSERT_EQ(append(LT_SI_STMT, 4), 0);
    auto [kind, ents] = statement_at(4);
    EXPECT_EQ(kind, LT_SI_STMT);
    int name = number_in(3, u"mystery");
    int literal = number_in(1, u"\"abcd\"");  // adjacent literals are one
    int three = number_in(2, u"3");
    ASSERT_GT(name, 0);
    ASSERT_GT(literal, 0);
    ASSERT_GT(three, 0);
    EXPECT_EQ(ents, (std::vector<Ent>{{LT_SI_OBJ, name}, {LT_SI_OBJ, literal}, {LT_SI_OBJ, three}}));
    EXPECT_NE(tkn_get_record(f_, name)->flags & ECH_TKF_SUSPECT, 0u);
    // Ignorable tokens are passed over; a statement of punctuation only is
    // still written.
    parser_tokens({{L_PAR, u"("}, {R_PAR, u")"}});
    toks_[0].marker = 1;
    ASSERT_EQ(append(LT_SI_STMT, 6), 0);
    EXPECT_EQ(statement_at(6).first, LT_SI_STMT);
    EXPECT_TRUE(statement_at(6).second.empty());
}

TEST_F(EchLinesTest, OtherLineKindsGoOnToTheWriterInstalledBefore) {
    static int seen = 0;
    seen = 0;
    lta_hooks().write_by_handler = [](int kind, int, int) {
        seen = kind;
        return 0;
    };
    ech_install_line_writers();
    ech_install_line_writers();  // twice: still one writer in front
    EXPECT_EQ(ech_write_line_by_kind(LT_DEF_1, 1, 1), 0);
    EXPECT_EQ(seen, LT_DEF_1);
}

}  // namespace
