// Word split, the name index and its correlation across included files.
#include <map>
#include <string>
#include <vector>

#include "../db_test_fixture.h"
#include "corr_names.h"
#include "nidx_name_index.h"
#include "tkn_access.h"

namespace {

std::vector<std::u16string> split(const char16_t* id, std::vector<int>* underscores = nullptr) {
    ast_split_identifier(id);
    std::vector<std::u16string> words;
    for (int i = 0; i < g_word_count; ++i) {
        words.emplace_back(ast_word(i));
        if (underscores) underscores->push_back(g_word_table[i].underscore);
    }
    return words;
}

TEST(WordSplit, IdentifiersSplitAtUnderscoresAndCaseChanges) {
    ast_alloc_word_buffer();
    struct Case {
        const char16_t* id;
        std::vector<std::u16string> words;
    };
    std::vector<Case> cases = {
        {u"my_var", {u"my", u"var"}},         {u"myVarName", {u"my", u"Var", u"Name"}},
        {u"HTMLParser", {u"HTMLP", u"arser"}}, {u"aBc", {u"aB", u"c"}},
        {u"len2Max", {u"len2", u"Max"}},      {u"ABC_def", {u"ABC", u"def"}},
        {u"__my_var", {u"__my", u"var"}},     {u"my__var", {u"my", u"_var"}},
        {u"var_", {u"var"}},                  {u"a_b", {u"a", u"b"}},
        {u"x", {u"x"}},                       {u"count", {u"count"}},
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.id), c.words) << std::string(c.id, c.id + 0);
    std::vector<int> u;
    split(u"my_var", &u);
    EXPECT_EQ(u, (std::vector<int>{1, 0}));
    u.clear();
    split(u"var_", &u);
    EXPECT_EQ(u, (std::vector<int>{1}));
    // More than 100 words: the first 100.
    std::u16string many;
    for (int i = 0; i < 120; ++i) many += u"a_";
    EXPECT_EQ(split(many.c_str()).size(), 100u);
    // A long identifier grows the text buffer.
    std::u16string longer(3000, u'q');
    EXPECT_EQ(split(longer.c_str()).front().size(), 3000u);
    ast_free_word_buffer();
}

TEST(WordSplit, IdentifierWordSplitsAtUnderscoresOnly) {
    WCHAR buf[32];
    EXPECT_EQ(std::u16string(ast_identifier_word(u"max_buf_len", buf, 32, 0)), u"max");
    EXPECT_EQ(std::u16string(ast_identifier_word(u"max__buf_len", buf, 32, 2)), u"len");
    EXPECT_EQ(ast_identifier_word(u"max_buf_len", buf, 32, 3), nullptr);
}

class NidxTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        new_file(u"/src/n.c");
        ast_alloc_word_buffer();
    }
    void TearDown() override {
        ast_free_word_buffer();
        DbTest::TearDown();
    }
    TokenRecord* add(const char16_t* name, int data_type = DT_INT) {
        TokenRecord t = test_token(name, data_type);
        TokenBlock* b = g_current_file->object_lists[3].tokens;
        EXPECT_EQ(tkn_insert_record(g_current_file, &t, b, 3, b->count, 1), 0);
        return &b->tokens[b->count - 1];
    }
    NameIndex* ni() { return g_current_file->ref_store->names; }
    int find(const char16_t* w) {
        int p = -1;
        return ast_find_name(g_current_file, w, &p) == 0 ? p : -1;
    }
};

TEST_F(NidxTest, TokensRegisterUnderTheirFirstWordCaseInsensitively) {
    int p = 7;
    EXPECT_EQ(ast_find_name(g_current_file, u"x", &p), 1);
    EXPECT_EQ(p, 0);
    ast_register_token_name(g_current_file, add(u"count"));
    EXPECT_EQ(ni()->count, 0);
    TokenRecord* a = add(u"buf_len");
    ast_register_token_name(g_current_file, a);
    int na = a->number;
    TokenRecord* b = add(u"BufSize");
    int nb = b->number;
    ast_register_token_name(g_current_file, b);
    ast_register_token_name(g_current_file, tkn_get_record(g_current_file, na));  // twice: one slot
    ASSERT_EQ(ni()->count, 1);
    EXPECT_EQ(std::u16string(ast_name_text(g_current_file, 0)), u"buf");
    const NameIndexEntry& e = ni()->entries[0];
    ASSERT_EQ(e.slot_count, 2);
    EXPECT_EQ(ni()->slots[e.first_slot].token, na);
    EXPECT_EQ(ni()->slots[e.first_slot].flags, NIDX_FIRST_WORD | NIDX_ENDED_AT_UNDERSCORE);
    EXPECT_EQ(ni()->slots[e.first_slot + 1].token, nb);
    EXPECT_EQ(ni()->slots[e.first_slot + 1].flags, NIDX_FIRST_WORD);
    // Entries stay sorted; a later word's slot inserted inside the array
    // moves the ranges after it.
    ast_register_token_name(g_current_file, add(u"zed_a"));
    ast_register_token_name(g_current_file, add(u"abc_x"));
    ast_register_token_name(g_current_file, add(u"_under_x"));
    ast_register_token_name(g_current_file, add(u"buf_count"));
    EXPECT_EQ(find(u"_under"), 0);
    EXPECT_EQ(find(u"ABC"), 1);
    EXPECT_EQ(find(u"Buf"), 2);
    EXPECT_EQ(find(u"zed"), 3);
    EXPECT_EQ(ni()->entries[2].slot_count, 3);
    for (int i = 0; i < ni()->count; ++i) {
        const NameIndexEntry& x = ni()->entries[i];
        for (int s = x.first_slot; s < x.first_slot + x.slot_count; ++s) {
            const TokenRecord* r = tkn_get_record(g_current_file, ni()->slots[s].token);
            ASSERT_NE(r, nullptr);
            ast_split_identifier(r->name);
            EXPECT_EQ(db_wcsicmp(ast_word(0), ast_name_text(g_current_file, i)), 0);
        }
    }
    // Tags with generated names and constants are not indexed.
    TokenRecord* tag = add(u"my_tag", DT_STRUCT_TAG);
    tag->flags |= 0x2;
    ast_register_token_name(g_current_file, tag);
    EXPECT_EQ(find(u"my"), -1);
}

TEST_F(NidxTest, NameCorrelationRecordsEveryIncludedFileHoldingTheWord) {
    auto make = [&](const char16_t* path, std::vector<const char16_t*> names) {
        FileRecord* f = new_file(path);
        for (auto* n : names) ast_register_token_name(f, add(n));
        return db_file_index(f);
    };
    int h1 = make(u"/src/h1.h", {u"buf_a", u"max_x"});
    int h2 = make(u"/src/h2.h", {u"buf_b", u"min_y"});
    int c = make(u"/src/c.c", {u"buf_c", u"min_z", u"other_w"});
    FileRecord* cf = &g_file_records[c];
    std::int32_t lists[2];
    for (int k = 0; k < 2; ++k) {
        int li = cf->list_count;
        if (li >= cf->list_capacity) db_grow_object_lists(cf);
        ASSERT_TRUE(li < cf->list_capacity);
        cf->object_lists[li] = {};
        cf->object_lists[li].kind = IncldFlDbLst;
        cf->object_lists[li].file_index = k == 0 ? h1 : h2;
        ++cf->list_count;
        lists[k] = li;
    }
    corr_correlate_names_over(cf, lists, 2);
    NameIndex* n = cf->ref_store->names;
    auto files_of = [&](const char16_t* w) {
        int p = -1;
        EXPECT_EQ(ast_find_name(cf, w, &p), 0);
        std::vector<int> v;
        for (int s = n->parallel[p].a; s < n->parallel[p].a + n->parallel[p].b; ++s) v.push_back(n->files[s]);
        return v;
    };
    EXPECT_EQ(files_of(u"buf"), (std::vector<int>{h1, h2}));
    EXPECT_EQ(files_of(u"min"), (std::vector<int>{h2}));
    EXPECT_EQ(files_of(u"other"), (std::vector<int>{}));
    // A second run adds nothing; a forgotten file's slot is reused.
    corr_correlate_names_over(cf, lists, 2);
    EXPECT_EQ(files_of(u"buf"), (std::vector<int>{h1, h2}));
    corr_forget_file(cf, h1);
    EXPECT_EQ(files_of(u"buf"), (std::vector<int>{-1, h2}));
    corr_correlate_names_over(cf, lists, 2);
    EXPECT_EQ(files_of(u"buf"), (std::vector<int>{h1, h2}));
    EXPECT_EQ(n->file_count, 3);

    // The pending correlation runs over the lists the update collected.
    corr_forget_file(cf, h2);
    g_current_file = cf;
    corr_correlate_pending();  // no update installed: nothing
    EXPECT_EQ(files_of(u"min"), (std::vector<int>{-1}));
    static std::int32_t pending[1];
    pending[0] = lists[1];
    corr_hooks().pending_include_lists = [](const std::int32_t** out) {
        *out = pending;
        return 1;
    };
    corr_correlate_pending();
    corr_hooks() = CorrHooks{};
    EXPECT_EQ(files_of(u"min"), (std::vector<int>{h2}));
}

}  // namespace

TEST_F(NidxTest, SlotRangesFollowManyRegistrationsAgainstAModel) {
    // Words of several lengths of group, registrations repeated at random:
    // each word's range holds its tokens once, in first-registration order,
    // and the ranges together cover the slot array without overlap.
    const char16_t* words[] = {u"alpha", u"beta", u"gamma", u"delta", u"eps", u"zeta", u"eta"};
    std::map<std::u16string, std::vector<int>> model;
    std::vector<std::pair<int, std::u16string>> made;
    unsigned seed = 5;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int step = 0; step < 700; ++step) {
        if (!made.empty() && next(4) == 0) {
            auto& [number, word] = made[next(static_cast<int>(made.size()))];
            ast_register_token_name(g_current_file, tkn_get_record(g_current_file, number));
            continue;
        }
        // Early words get few tokens, so that most inserts land inside the array.
        int w = next(7) < 5 ? next(7) : next(2);
        std::u16string word = words[w];
        std::u16string name = word + u"_" + std::u16string(1, static_cast<char16_t>(u'a' + next(26)));
        TokenRecord* r = add(name.c_str());
        int number = r->number;
        ast_register_token_name(g_current_file, r);
        made.push_back({number, word});
        model[word].push_back(number);
    }
    ASSERT_EQ(ni()->count, static_cast<int>(model.size()));
    std::vector<int> covered(static_cast<std::size_t>(ni()->slot_count), 0);
    for (const auto& [word, numbers] : model) {
        int p = find(word.c_str());
        ASSERT_GE(p, 0);
        const NameIndexEntry& e = ni()->entries[p];
        ASSERT_EQ(e.slot_count, static_cast<int>(numbers.size())) << std::string(word.begin(), word.end());
        for (int k = 0; k < e.slot_count; ++k) {
            EXPECT_EQ(ni()->slots[e.first_slot + k].token, numbers[static_cast<std::size_t>(k)]);
            ++covered[static_cast<std::size_t>(e.first_slot + k)];
            int at = -1;
            EXPECT_EQ(ast_find_name_slot(g_current_file, p, numbers[static_cast<std::size_t>(k)], &at), 1);
            EXPECT_EQ(at, e.first_slot + k);
        }
        int at = -1;
        EXPECT_EQ(ast_find_name_slot(g_current_file, p, 999999, &at), 0);
    }
    for (int c : covered) EXPECT_EQ(c, 1);
}
