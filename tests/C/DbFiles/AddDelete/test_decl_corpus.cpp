// A struct definition of a real header, through the grammar and the
// declaration processing.
#include <fstream>
#include <sstream>
#include <string>

#include "decl_test_fixture.h"

namespace {

std::string strip_comments(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            if (end == std::string::npos) break;
            i = end + 1;
            out += ' ';
            continue;
        }
        out += s[i];
    }
    return out;
}

TEST_F(DeclTest, TheDebugRecordOfTheLuaHeader) {
    std::ifstream in(std::string(VC_CORPUS_DIR) + "/lua-5.4.4/lua.h");
    ASSERT_TRUE(in.good());
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t start = text.find("struct lua_Debug {");
    ASSERT_NE(start, std::string::npos);
    size_t end = text.find("};", start);
    ASSERT_NE(end, std::string::npos);
    std::string body = strip_comments(text.substr(start, end + 2 - start));

    declare("typedef unsigned long size_t;", 1);
    Parsed p = declare(body, 470);
    ASSERT_EQ(p.result, 1);
    ASSERT_FALSE(err_raised());
    TokenRecord* tag = find(u"lua_Debug", DT_STRUCT_TAG);
    ASSERT_NE(tag, nullptr);
    TokenRecord* head = tkn_get_record(g_current_file, tag->link);
    ASSERT_NE(head, nullptr);
    const TokenIndexEntry& he = g_current_file->token_index->entries[head->number];
    TokenBlock* b = g_current_file->object_lists[he.list].tokens;
    std::vector<TokenRecord*> m;
    for (int i = he.position + 1; i < b->count; ++i) {
        m.push_back(&b->tokens[i]);
        if (b->tokens[i].attributes & TKA_RUN_END) break;
    }
    ASSERT_EQ(m.size(), 17u);
    auto member = [&](const char16_t* name) -> TokenRecord* {
        for (TokenRecord* t : m)
            if (t->name && std::u16string(t->name) == name) return t;
        return nullptr;
    };
    EXPECT_EQ(member(u"event")->data_type, DT_INT);
    EXPECT_EQ(member(u"name")->data_type, DT_PTR_TO_PRMTV);
    EXPECT_EQ(member(u"srclen")->data_type, DT_TYPED_WITH_TD);
    EXPECT_EQ(member(u"srclen")->link, find(u"size_t")->number);
    EXPECT_EQ(member(u"nups")->data_type, DT_CHAR_UNSG);
    EXPECT_EQ(member(u"ftransfer")->data_type, DT_SHORT_INT_UNSG);
    TokenRecord* src = member(u"short_src");
    ASSERT_EQ(src->data_type, DT_ARRAY_OF);
    EXPECT_EQ(chain(src->link).ref, 0);  // the size is a macro
    EXPECT_EQ(chain(src->link + 1).code, DT_CHAR);
    TokenRecord* ci = member(u"i_ci");
    ASSERT_EQ(ci->data_type, DT_PTR_TO);
    TokenRecord* call_info = tkn_get_record(g_current_file, chain(ci->link).ref);
    ASSERT_NE(call_info, nullptr);
    EXPECT_EQ(std::u16string(call_info->name), u"CallInfo");
    EXPECT_EQ(call_info->data_type, DT_STRUCT_TAG);
}

}  // namespace
