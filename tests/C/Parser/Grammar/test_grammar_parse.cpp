// Statement parses from the start slots, the parse trees of the reduce
// actions, the terminal supply and the driver's limits.
#include <gtest/gtest.h>

#include <string>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "gram_test_source.h"

namespace {

int s_start_state;  // the state the current parse started in

int sym(int level) {
    const ExprNode* n = g_parse_node_stack[level];
    return n ? n->symbol_kind : -1;
}

// A small stand-in for the statement-head recognition: the heads these tests
// need (if/while heads, the while of a do-while, enumerator-list tails).
int test_step_hook() {
    int n = g_gram_stack_top - g_gram_stack_base;
    int b = g_gram_stack_base;
    int kind = 0;
    if (n == 4 && sym(b + 3) == EXPR_LIST && sym(b + 2) == L_PAR && sym(b + 4) == R_PAR) {
        if (sym(b + 1) == KY_IF) kind = LT_IF_STMT;
        if (sym(b + 1) == KY_WHILE && s_start_state != g_start_state_table[GRAM_SLOT_WHILE_OF_DO])
            kind = LT_WHILE_STMT;
    }
    if (n == 5 && sym(b + 1) == KY_WHILE && sym(b + 5) == SEMI_COL) kind = LT_WHILE_OF_DO_WHILE;
    if (n == 2 && (g_parse_node_stack[b + 1]->kind == ENUMRTR_LST || sym(b + 1) == ENUMRTR_LST) &&
        (sym(b + 2) == R_BRACE || g_gram_enum_tail == 1))
        kind = LT_ENUM_LST;
    if (kind == 0) return 0;
    g_parse_options |= GPO_ACCEPTED;
    g_stmt_first_token = g_parse_node_stack[b + 1]->first_covered;
    g_stmt_last_token = g_parse_node_stack[g_gram_stack_top]->last_covered;
    return gram_commit_statement(kind) == 0 ? 0 : 1;
}

struct SlotCase {
    int slot;
    const char* text;
    int result;
    int line_kind;   // of the one commit, or 0 for none
    int tokens_read; // tokens the parse took from the source
};

}  // namespace

TEST(GrammarParse, StatementsFromEachStartSlot) {
    const SlotCase cases[] = {
        // File level: one declaration per parse, the next one left unread.
        {GRAM_SLOT_DECLARATION, "int a; int b;", 1, LT_DECL, 3},
        {GRAM_SLOT_DECLARATION, "static unsigned long x = 1, y[4];", 1, LT_DECL, 12},
        {GRAM_SLOT_DECLARATION, "int far near *p;", 1, LT_DECL, 6},
        {GRAM_SLOT_DECLARATION, "int far *p[3];", 1, LT_DECL, 8},
        {GRAM_SLOT_DECLARATION, "int f(int a, char *b);", 1, LT_DECL, 11},
        // First item of a block and later statements.
        {GRAM_SLOT_BLOCK_FIRST, "int i;", 1, LT_DECL, 3},
        {GRAM_SLOT_BLOCK_FIRST, "if (a) b = 1;", 1, LT_IF_STMT, 4},
        {GRAM_SLOT_STATEMENT, "x = 1; y = 2;", 1, LT_ASGN_STMT, 4},
        {GRAM_SLOT_STATEMENT, "f(x);", 1, LT_EXPR_STMT, 5},
        {GRAM_SLOT_STATEMENT, "return;", 1, LT_RETURN_STMT, 2},
        {GRAM_SLOT_STATEMENT, "return 0;", 1, LT_RETURN_STMT, 3},
        {GRAM_SLOT_STATEMENT, "break;", 1, LT_BRK_STMT, 2},
        {GRAM_SLOT_STATEMENT, "continue;", 1, LT_CONT_STMT, 2},
        {GRAM_SLOT_STATEMENT, "goto out;", 1, LT_GOTO_STMT, 3},
        {GRAM_SLOT_STATEMENT, "while (n > 0) n--;", 1, LT_WHILE_STMT, 6},
        {GRAM_SLOT_STATEMENT, "int late;", 1, LT_DECL, 3},
        // Structure members and enumerator lists.
        {GRAM_SLOT_STRUCT_MEMBER, "int a, b;", 1, LT_STRUCT_DCLN, 5},
        {GRAM_SLOT_ENUM_LIST, "A, B = 2 }", 1, LT_ENUM_LST, 6},
        {GRAM_SLOT_ENUM_LIST, "A, B, }", 1, LT_ENUM_LST, 5},
        // The while of a do-while: recorded with its semicolon.
        {GRAM_SLOT_WHILE_OF_DO, "while (x);", 1, LT_WHILE_OF_DO_WHILE, 5},
        // Syntax errors end the parse without a record.
        {GRAM_SLOT_STATEMENT, ") ;", -1, 0, 1},
        {GRAM_SLOT_DECLARATION, "int a b;", -1, 0, 3},
        {GRAM_SLOT_STATEMENT, "x = @;", -1, 0, 3},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.text);
        GramTestSource src(c.text);
        gram_hooks().step = test_step_hook;
        s_start_state = g_start_state_table[c.slot];
        EXPECT_EQ(gram_run_statement(s_start_state), c.result);
        EXPECT_EQ(err_depth(), 0);
        EXPECT_EQ(src.read, c.tokens_read);
        if (c.line_kind) {
            ASSERT_EQ(src.commits.size(), 1u);
            EXPECT_EQ(src.commits[0].line_kind, c.line_kind);
        } else {
            EXPECT_TRUE(src.commits.empty());
        }
    }
}

TEST(GrammarParse, StatementRangesRunFromFirstToLastToken) {
    struct { int slot; const char* text; int first, last; } cases[] = {
        {GRAM_SLOT_DECLARATION, "int far near *p;", 0, 5},
        {GRAM_SLOT_STATEMENT, "return 0;", 0, 2},
        {GRAM_SLOT_STRUCT_MEMBER, "char c;", 0, 2},
        {GRAM_SLOT_STATEMENT, ";", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        GramTestSource src(c.text);
        EXPECT_EQ(src.parse_slot(c.slot), 1);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].first, c.first);
        EXPECT_EQ(src.commits[0].last, c.last);
    }
}

TEST(GrammarParse, ParseTreesOfExpressionsAndDeclarators) {
    struct { int slot; const char* text; const char* tree; } cases[] = {
        {GRAM_SLOT_STATEMENT, "a = b = c;", "ASSIGN_EXPR(DUMMY(a,=),ASSIGN_EXPR(DUMMY(b,=),c))"},
        {GRAM_SLOT_STATEMENT, "x ? y : z;", "COND_EXPR(DUMMY(x,y),z)"},
        {GRAM_SLOT_STATEMENT, "a + b * c;", "ADD(a,MPY(b,c))"},
        {GRAM_SLOT_STATEMENT, "f(x, 1);", "FUN_CALL0(f,ARG_EXPR_LIST(x,1))"},
        {GRAM_SLOT_STATEMENT, "p->m[i]++;", "POST_INCR(INDEX_EXPR(STRUCT_P_EXPR(p,m),i),-)"},
        {GRAM_SLOT_STATEMENT, "n = sizeof(int);", "ASSIGN_EXPR(DUMMY(n,=),SIZEOF_TYPE(sizeof,TYPE_NAME(int,-)))"},
        {GRAM_SLOT_STATEMENT, "(a, b);", "P_EXPR(EXPR_LIST(a,b),-)"},
        {GRAM_SLOT_DECLARATION, "int *const p;", "int"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        GramTestSource src(c.text);
        EXPECT_EQ(src.parse_slot(c.slot), 1);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].tree, c.tree);
    }
}

TEST(GrammarParse, PointerWithQualifierIsTheLeftOfTheDeclarator) {
    GramTestSource src("int *const p;");
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
    // Levels: specifiers, declarator list, semicolon.
    EXPECT_EQ(gram_dump(g_parse_node_stack[2]), "DECLRTR(POINTER(DUMMY(*,const),-),p)");
    // The recorded declaration leaves no node of its own at its first level.
    EXPECT_EQ(g_parse_node_stack[1], nullptr);
    EXPECT_EQ(src.commits[0].tree, "int");
}

TEST(GrammarParse, ModifierRunsStayInOneDeclaration) {
    GramTestSource src("int far near *p; int far *q[3];");
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(gram_dump(g_parse_node_stack[2]), "DRECT_DECLRTR_3(far,DRECT_DECLRTR_3(near,DECLRTR(POINTER(DUMMY(*,-),-),p)))");
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
    EXPECT_EQ(gram_dump(g_parse_node_stack[2]), "DRECT_DECLRTR_3(far,DECLRTR(POINTER(DUMMY(*,-),-),DRECT_DECLRTR_1(q,3)))");
    ASSERT_EQ(src.commits.size(), 2u);
    EXPECT_EQ(src.commits[1].first, 6);
    EXPECT_EQ(src.commits[1].last, 13);
}

TEST(GrammarParse, AdjacentStringLiteralsReachTheGrammarAsOneString) {
    GramTestSource src("s = \"ab\" \"cd\" \"ef\";");
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_STATEMENT), 1);
    ASSERT_EQ(src.commits.size(), 1u);
    EXPECT_EQ(src.commits[0].tree, "ASSIGN_EXPR(DUMMY(s,=),\"abcdef\")");
    const ExprNode* assign = src.commits[0].node;
    ASSERT_NE(assign, nullptr);
    const ExprNode* str = gram_right(assign);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->kind, STRING);
    EXPECT_EQ(std::u16string(gram_text(str)), u"\"abcdef\"");
    EXPECT_EQ(str->merged, 2);
    EXPECT_EQ(str->first_covered, 2);
    EXPECT_EQ(str->last_covered, 4);

    // The token after the pieces was fetched as look-ahead and stays there.
    GramTestSource tail("\"x\" \"y\" ;");
    gram_fetch_terminal();
    EXPECT_EQ(g_gram_terminal, LR_STRING);
    EXPECT_EQ(g_parse_lookahead2, 1);
    EXPECT_EQ(g_gram_slot2.terminal, LR_SEMI_COL);

    // A string at the end of the text: the look-ahead is the end of input.
    GramTestSource last("\"x\"");
    gram_fetch_terminal();
    EXPECT_EQ(g_gram_terminal, LR_STRING);
    EXPECT_EQ(g_gram_slot2.terminal, LR_STOP);
}

TEST(GrammarParse, TypedefNameVersusPlainIdentifier) {
    {
        GramTestSource src("T x;");
        gram_typedef_names_add(u"T");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_EQ(src.commits[0].tree, "TYPEDEF_NAME:T");
        EXPECT_EQ(gram_dump(g_parse_node_stack[2]), "x");
    }
    {
        // A type specifier already on the stack: T declares a name.
        GramTestSource src("unsigned T;");
        gram_typedef_names_add(u"T");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_EQ(gram_dump(g_parse_node_stack[2]), "T");
        EXPECT_EQ(g_parse_node_stack[2]->kind, IDFR);
    }
    {
        // Unknown: an identifier, marked undeclared; 'T x;' is then no
        // statement.
        GramTestSource src("T x;");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), -1);
        EXPECT_TRUE(src.tokens[0].flags & GPTK_UNDECLARED);
        EXPECT_EQ(err_depth(), 0);
    }
    {
        // Typedef marks on the parser tokens, when the caller asks for them.
        GramTestSource src("T x;");
        src.tokens[0].flags = GPTK_TYPEDEF_MARK;
        g_parse_options |= GPO_TYPEDEF_BY_MARKS;
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_EQ(src.commits[0].tree, "TYPEDEF_NAME:T");
    }
}

TEST(GrammarParse, ReduceActionFlags) {
    {
        GramTestSource src("int f(int a);");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_TRUE(g_parse_options & GPO_PARAMETER_SEEN);
        EXPECT_TRUE(g_parse_flags & GPF_FUNCTION_DECLARATOR);
    }
    {
        GramTestSource src("int f(int a, ...);");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_FALSE(g_parse_options & GPO_PARAMETER_SEEN);
    }
    {
        GramTestSource src("int f(a, b);");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_TRUE(g_parse_options & GPO_IDENTIFIER_LIST);
    }
    {
        // Inside a structure list the declaration is the list's trailer; a
        // trailer without names commits with bit 0x800 set.
        GramTestSource src("struct S a, b;");
        g_parse_options |= GPO_IN_STRUCT_LIST;
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].line_kind, LT_STRUCT_DCLN_LST_TRLR);
        EXPECT_FALSE(g_parse_options & GPO_TRAILER_NO_NAMES);
    }
    {
        GramTestSource src("struct S { int a; } s;");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_TRUE(g_parse_options & GPO_STRUCT_MEMBER_NODE);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].tree, "STRUCT_OR_UNION_SPCFR(DUMMY(struct,S),STRUCT_DECLRTN(int,a))");
    }
    {
        // A list whose keyword is not at the statement's first level.
        GramTestSource src("static struct { int a; } s;");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), -1);
        EXPECT_EQ(err_top_id(), GRAM_ERR_RUN);
        EXPECT_EQ(err_entry_from_top(1)->error_id, GRAM_ERR_REDUCE);
        EXPECT_EQ(err_entry_from_top(2)->error_id, GRAM_ERR_LIST_KEYWORD);
    }
}

TEST(GrammarParse, StartProductionStopsTheLoopWithoutARecord) {
    GramTestSource src("");
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), -1);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_TRUE(src.commits.empty());
    EXPECT_EQ(g_gram_stack_top, 0);  // translation_unit and the end folded into the bottom level
}

TEST(GrammarParse, StackHoldsOneHundredAndOneLevels) {
    GramTestSource src("");
    g_gram_stack_top = -1;
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(gram_push(GRAM_BOTTOM_STATE, nullptr, {0, 0}), 0) << i;
    EXPECT_EQ(g_gram_stack_top, 100);
    EXPECT_EQ(gram_push(GRAM_BOTTOM_STATE, nullptr, {0, 0}), 1);
    EXPECT_EQ(g_gram_stack_top, 100);

    // A parse that needs more levels stops with the overflow bit.
    std::string deep = "x = " + std::string(120, '(') + "a" + std::string(120, ')') + ";";
    GramTestSource over(deep);
    EXPECT_EQ(over.parse_slot(GRAM_SLOT_STATEMENT), -1);
    EXPECT_TRUE(g_parse_options & GPO_STACK_OVERFLOW);
    EXPECT_EQ(err_depth(), 0);
    EXPECT_EQ(g_gram_stack_top, 100);

    std::string fits = "x = " + std::string(40, '(') + "a" + std::string(40, ')') + ";";
    GramTestSource ok(fits);
    EXPECT_EQ(ok.parse_slot(GRAM_SLOT_STATEMENT), 1);
}

TEST(GrammarParse, DirectiveLineAndTokenSourceErrors) {
    {
        GramTestSource src("int a;");
        src.tokens[0].status = 1;
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), -1);
        EXPECT_TRUE(g_parse_options & GPO_DIRECTIVE_MET);
        EXPECT_EQ(err_depth(), 0);
    }
    {
        GramTestSource src("int a;");
        gram_hooks().next_token = [](ExprNode*, std::uint16_t*, std::int32_t*) {
            err_raise(777, ERR_SEV_FAIL, 0);
            return static_cast<int>(LR_IDFR);
        };
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), -1);
        EXPECT_EQ(err_top_id(), GRAM_ERR_RUN);
        EXPECT_EQ(err_entry_from_top(1)->error_id, GRAM_ERR_FETCH);
        EXPECT_EQ(err_entry_from_top(2)->error_id, GRAM_ERR_TOKEN_SOURCE);
        EXPECT_EQ(err_entry_from_top(3)->error_id, 777);
    }
    {
        GramTestSource src("x = 1;");
        gram_hooks().commit = [](int) {
            err_raise(888, ERR_SEV_FAIL, 0);
            return -1;
        };
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_STATEMENT), -1);
        EXPECT_EQ(err_entry_from_top(1)->error_id, GRAM_ERR_REDUCE);
        EXPECT_EQ(err_entry_from_top(2)->error_id, GRAM_ERR_REDUCE_COMMIT);
    }
}

TEST(GrammarParse, AssistParseStopsAtTheCaret) {
    GramTestSource src("x = (");
    src.tokens.push_back({IDFR, u"", 0, LR_AT_CURSOR});
    static int caret_calls;
    caret_calls = 0;
    gram_hooks().caret_context = [] { ++caret_calls; };
    g_construction_mode = GCM_ASSIST;
    EXPECT_EQ(src.parse_slot(GRAM_SLOT_STATEMENT), 1);
    EXPECT_EQ(caret_calls, 1);
    EXPECT_TRUE(g_construction_mode & GCM_CARET_DELIVERED);
    EXPECT_FALSE(g_construction_mode & GCM_STOP_AT_CARET);
    EXPECT_TRUE(src.commits.empty());
    // Context records: terminal + 67 for shifted terminals.
    EXPECT_EQ(g_gram_stack_top, 3);
    EXPECT_EQ(g_gram_context_stack[3].symbol, LR_L_PAR + GRAM_CONTEXT_SYMBOL_BASE);
    g_construction_mode = 0;
}

TEST(GrammarParse, RandomTokenRunsEndCleanlyFromEverySlot) {
    // Token soup from a vocabulary that reaches most states: every parse must
    // end with 1 or -1, keep the stack in range and leave at most the
    // recoverable list error on the error record.
    static const char* const vocab[] = {
        "int", "char", "T", "x", "y", "1", "\"s\"", "(", ")", "[", "]", "{", "}", ";", ",", "=", "*", "+",
        "?", ":", "struct", "enum", "if", "else", "while", "do", "for", "return", "far", "near", "const",
        "static", "typedef", "...", "->", ".", "&&", "sizeof", "interrupt", "using", "reentrant", "-", "!",
    };
    constexpr int kVocab = sizeof(vocab) / sizeof(vocab[0]);
    unsigned seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int run = 0; run < 3000; ++run) {
        std::string text;
        int len = 1 + rnd() % 24;
        for (int i = 0; i < len; ++i) text += std::string(vocab[rnd() % kVocab]) + " ";
        GramTestSource src(text);
        gram_typedef_names_add(u"T");
        int slot = run % 6;
        int r = src.parse_slot(slot);
        ASSERT_TRUE(r == 1 || r == -1) << text;
        ASSERT_GE(g_gram_stack_top, 0) << text;
        ASSERT_LT(g_gram_stack_top, GRAM_STACK_LEVELS) << text;
        if (err_depth() != 0) {
            ASSERT_EQ(err_top_id(), GRAM_ERR_RUN) << text;
            ASSERT_EQ(err_entry_from_top(2)->error_id, GRAM_ERR_LIST_KEYWORD) << text;
        }
        ASSERT_LE(src.read, static_cast<int>(src.tokens.size())) << text;
    }
}

TEST(GrammarParse, TypedefNameDecidesBetweenDeclarationAndExpression) {
    {
        GramTestSource src("T * x;");
        gram_typedef_names_add(u"T");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_STATEMENT), 1);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].line_kind, LT_DECL);
    }
    {
        GramTestSource src("T * x;");
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_STATEMENT), 1);
        ASSERT_EQ(src.commits.size(), 1u);
        EXPECT_EQ(src.commits[0].line_kind, LT_EXPR_STMT);
        EXPECT_EQ(src.commits[0].tree, "MPY(T,x)");
    }
}

TEST(GrammarParse, NameContextFlag) {
    {
        GramTestSource src("struct S");
        g_gram_name_expected = 0;
        gram_fetch_terminal();
        EXPECT_EQ(g_gram_name_expected, 1);  // an identifier after struct is a tag
        gram_consume_terminal();
        gram_fetch_terminal();
        EXPECT_EQ(g_gram_terminal, LR_IDFR);
    }
    {
        // '(' after a declarator opens a parameter list: no name expected.
        static int at_paren;
        at_paren = -1;
        GramTestSource src("int f(int a);");
        gram_hooks().step = [] {
            const ExprNode* top = g_parse_node_stack[g_gram_stack_top];
            if (at_paren < 0 && top && top->kind == L_PAR) at_paren = g_gram_name_expected;
            return 0;
        };
        EXPECT_EQ(src.parse_slot(GRAM_SLOT_DECLARATION), 1);
        EXPECT_EQ(at_paren, 0);
    }
}
