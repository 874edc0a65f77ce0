// The grammar asks whether a name is a type while it parses a statement,
// before the statement is committed. The question is answered at the
// statement's own position: not at the last declaration committed before it
// (which may lie in a block that has ended), nor at a line of the file built
// before.
#include <string>
#include <vector>

#include "dbb_fixture.h"
#include "gram_parse.h"
#include "ptkn_arrays.h"
#include "tfix_typedef.h"

namespace {

struct Question {
    std::string name;
    int line;  // 1-based line of the name
    int answer;
};

std::vector<Question> g_questions;
int (*g_answer)(const ExprNode*) = nullptr;

// Sits in front of the grammar's question and notes every answer.
int noting_identifier_type(const ExprNode* token) {
    int answer = g_answer(token);
    const char16_t* text = gram_text(token);
    int line = token != nullptr && token->first_own >= 0 && token->first_own < g_parser_token_count
                   ? ptkn_at(token->first_own)->line + 1
                   : 0;
    g_questions.push_back({text != nullptr ? dbb_narrow(text) : std::string(), line, answer});
    return answer;
}

class TypeQuestionTest : public DbBuildTest {
protected:
    void SetUp() override {
        DbBuildTest::SetUp();
        g_questions.clear();
        g_answer = gram_hooks().identifier_type;
        ASSERT_NE(g_answer, nullptr);
        gram_hooks().identifier_type = noting_identifier_type;
    }
    void TearDown() override {
        gram_hooks().identifier_type = g_answer;
        DbBuildTest::TearDown();
    }

    // Whether the grammar was told that `name` on the line (1-based) is a
    // type; fails when it did not ask.
    static testing::AssertionResult taken_as_type(const std::string& name, int line, bool type) {
        for (const Question& q : g_questions) {
            if (q.name != name || q.line != line) continue;
            bool is_type = tfix_is_typedef_like(q.answer);
            if (is_type == type) return testing::AssertionSuccess();
            return testing::AssertionFailure() << name << "@" << line << " answered " << q.answer;
        }
        return testing::AssertionFailure() << name << "@" << line << " never asked";
    }
};

}  // namespace

TEST_F(TypeQuestionTest, AnsweredAtTheStatementBeingParsed) {
    const char* text =
        "typedef int T;\n"             // 1
        "T first;\n"                   // 2  declared on the line before
        "U early;\n"                   // 3  declared later: no type yet
        "typedef long U;\n"            // 4
        "void f(void) {\n"             // 5
        "    {\n"                      // 6
        "        typedef int L;\n"     // 7
        "        L inner;\n"           // 8
        "    }\n"                      // 9
        "    L * outer;\n"             // 10 the block's typedef has ended
        "}\n"                          // 11
        "L after;\n"                   // 12
        "void g(void) {\n"             // 13
        "    int T;\n"                 // 14 hides the typedef in g
        "    T * 2;\n"                 // 15
        "}\n"                          // 16
        "T last;\n"                    // 17 the typedef again
        "int h(void) {\n"              // 18
        "    int L = 2, b = 3;\n"      // 19
        "    {\n"                      // 20
        "        typedef int L;\n"     // 21
        "        L x;\n"               // 22
        "    }\n"                      // 23
        "    L * b;\n"                 // 24 the object of line 19
        "    return b;\n"              // 25
        "}\n";                         // 26
    const DbdOutline* o = open(scratch("tq_positions.c", text));
    ASSERT_NE(o, nullptr) << err_top_id();
    EXPECT_TRUE(taken_as_type("T", 2, true));
    EXPECT_TRUE(taken_as_type("U", 3, false));
    EXPECT_TRUE(taken_as_type("L", 8, true));
    EXPECT_TRUE(taken_as_type("L", 10, false));
    EXPECT_TRUE(taken_as_type("L", 12, false));
    EXPECT_TRUE(taken_as_type("T", 15, false));
    EXPECT_TRUE(taken_as_type("T", 17, true));
    EXPECT_TRUE(taken_as_type("L", 22, true));
    EXPECT_TRUE(taken_as_type("L", 24, false));
    // Taking the object of line 19 for the ended block's typedef made line
    // 24 a declaration whose type is an object: an invalid sentence.
    for (const DbdStatement& st : o->statement_list)
        EXPECT_NE(dbd_line_kind_name(st.kind), "SI_STMT") << "line " << st.line + 1;
}

TEST_F(TypeQuestionTest, FirstStatementsOfAFileAreNotAskedAtTheFileBuiltBefore) {
    // The header's typedef is read through the include list of each file
    // that includes it; a use after the #include sees it whatever lines the
    // file built before ended on.
    scratch("tq_types.h",
            "typedef int H;\n"
            "typedef struct S { int m; } SS;\n");
    ASSERT_NE(open(scratch("tq_first.c",
                           "#include \"tq_types.h\"\n"
                           "int a;\n")),
              nullptr)
        << err_top_id();
    ASSERT_NE(open(scratch("tq_second.c",
                           "\n"
                           "\n"
                           "\n"
                           "#include \"tq_types.h\"\n"   // 4
                           "H second;\n"                 // 5
                           "SS third;\n")),              // 6
              nullptr)
        << err_top_id();
    EXPECT_TRUE(taken_as_type("H", 5, true));
    EXPECT_TRUE(taken_as_type("SS", 6, true));

    // A file whose first statement uses a name that the file built before
    // declares as a typedef on a later line: not a type here.
    ASSERT_NE(open(scratch("tq_third.c",
                           "\n"
                           "\n"
                           "\n"
                           "\n"
                           "\n"
                           "\n"
                           "typedef int V;\n"
                           "V v;\n")),
              nullptr)
        << err_top_id();
    ASSERT_NE(open(scratch("tq_fourth.c",
                           "V w;\n"
                           "int pad;\n")),
              nullptr)
        << err_top_id();
    EXPECT_TRUE(taken_as_type("V", 8, true));
    EXPECT_TRUE(taken_as_type("V", 1, false));
}

TEST_F(TypeQuestionTest, HeaderTypedefIsATypeOnlyAfterItsInclude) {
    // Line 4 was asked at line 1, the declaration committed before it, where
    // the header's include list does not reach yet.
    scratch("tq_mid.h",
            "\n\n\n\n\n"
            "typedef int H;\n");
    ASSERT_NE(open(scratch("tq_mid.c",
                           "int a = sizeof (H);\n"     // 1
                           "\n"                        // 2
                           "#include \"tq_mid.h\"\n"   // 3
                           "int b = sizeof (H);\n")),  // 4
              nullptr)
        << err_top_id();
    EXPECT_TRUE(taken_as_type("H", 1, false));
    EXPECT_TRUE(taken_as_type("H", 4, true));
}
