// Entity chains of expressions with their read and write marks, the value
// runs that the correlations file, and member access with generated tags.
#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "../name_search_fixture.h"
#include "ref_store_compare.h"
#include "dimp_install.h"
#include "ech_chain.h"
#include "cond_eval.h"
#include "ech_walk.h"
#include "expr_pool.h"
#include "mbr_member.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "ref_correlate.h"
#include "ref_records.h"
#include "tkn_access.h"

namespace {

class EchTest : public NameSearchTest {
protected:
    std::deque<ExprNode> nodes_;
    int next_token_ = 0;
    FileRecord* f_ = nullptr;

    void SetUp() override {
        NameSearchTest::SetUp();
        f_ = new_file(u"/src/e.c");
        dimp_install_hooks();
        ast_alloc_ref_buffer();
        ast_alloc_word_buffer();
        db_alloc_ref_list();
        g_search_line = 10;
        g_ech_walk = {};
    }
    void TearDown() override {
        ast_clear_deferred_correlations();
        ast_free_ref_buffer();
        ast_free_word_buffer();
        g_search_line = 0;
        NameSearchTest::TearDown();
    }
    ExprNode* leaf(int kind, const char16_t* text) {
        ExprNode& n = nodes_.emplace_back();
        n.kind = static_cast<std::uint16_t>(kind);
        n.left.text = const_cast<WCHAR*>(text);
        n.tail = -1;
        n.first_covered = n.last_covered = next_token_++;
        return &n;
    }
    ExprNode* id(const char16_t* name) { return leaf(IDFR, name); }
    ExprNode* num(const char16_t* text) { return leaf(INT_CONST, text); }
    ExprNode* node(int kind, ExprNode* l, ExprNode* r) {
        ExprNode& n = nodes_.emplace_back();
        n.kind = static_cast<std::uint16_t>(kind);
        n.tail = -1;
        if (l != nullptr) {
            n.child_flags |= EXPR_HAS_LEFT;
            n.left.node = l;
        }
        if (r != nullptr) {
            n.child_flags |= EXPR_HAS_RIGHT;
            n.right = r;
        }
        n.first_covered = l ? l->first_covered : (r ? r->first_covered : next_token_);
        n.last_covered = r ? r->last_covered : (l ? l->last_covered : next_token_);
        return &n;
    }
    ExprNode* assign(ExprNode* target, ExprNode* value, int op = EQLS) {
        return node(ASSIGN_EXPR, node(op, target, nullptr), value);
    }
    int declare(const char16_t* name, int data_type = DT_INT) { return add_token(f_, 12, name, data_type, 1); }
    // Walks one statement and runs its correlations.
    void statement(ExprNode* expression) {
        db_reset_ref_list();
        ast_clear_deferred_correlations();
        lt_entity_expression(node(EXPRSN_STTMNT, expression, nullptr));
        ast_run_deferred_correlations();
        ASSERT_FALSE(err_raised());
    }
    struct Entry {
        int kind;
        std::uint32_t flags;
        int value;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> chain() {
        std::vector<Entry> v;
        for (int i = 1; i < ech_count(); ++i) {
            EntityChainEntry e = ech_get(i);
            v.push_back({e.kind, static_cast<std::uint32_t>(e.flags), e.value});
        }
        return v;
    }
    int number_of(int list, const char16_t* name) {
        TokenBlock* b = f_->object_lists[list].tokens;
        for (int i = 0; i < b->count; ++i)
            if (b->tokens[i].name && std::u16string(b->tokens[i].name) == name) return b->tokens[i].number;
        return -1;
    }
    // The run `run` of the token's record of the kind: token numbers, and
    // codes as negative values.
    std::vector<int> run_of(int token, int kind, int run) {
        int rec = ast_find_ref_record(tkn_get_record(f_, token), kind);
        int at = ast_run_start(f_, rec, run);
        std::vector<int> v;
        if (at < 0) return v;
        int len = ast_run_length(f_, rec, at);
        for (int k = 0; k < len; ++k) {
            const UseEntry& u = f_->ref_store->uses->entries[at + k];
            v.push_back(use_flags(u) & REF_USE_CODE ? -u.value : u.value);
        }
        return v;
    }
};

constexpr int P = ENTITY_PENDING;

TEST_F(EchTest, AssignmentMarksItsTargetAndFilesItsValue) {
    int x = declare(u"x"), y = declare(u"y");
    statement(assign(id(u"x"), node(ADD, id(u"y"), num(u"1"))));
    int one = number_of(2, u"1");
    ASSERT_GT(one, 0);
    EXPECT_EQ(chain(), (std::vector<Entry>{{P, 0x120, x},
                                           {LT_CRLN_OWNER_ID, 0, x},
                                           {LT_ASGN_CMP_CONST_CRLN, 0, 0},
                                           {P, 0x10, y},
                                           {LT_CRLN_OWNER_ID, 0, -1},
                                           {LT_ARR_NM_TO_SZ_N_IDX_CRLN, 0, -1},
                                           {P, 0x10, one}}));
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 0), (std::vector<int>{y, -PLUS, one}));
    // The same value again shares the run; x += y + 1 too (the operator is
    // not part of the value).
    statement(assign(id(u"x"), node(ADD, id(u"y"), num(u"1")), INCR_ASGN));
    int rec = ast_find_ref_record(tkn_get_record(f_, x), REF_KIND_ASSIGNED);
    EXPECT_EQ(f_->ref_store->records->entries[rec].count, 3);
    EXPECT_EQ(use_share(f_->ref_store->uses->entries[ast_run_start(f_, rec, 0)]), 2);
}

// A conditional expression, COND_EXPR(DUMMY(condition, then-part),
// else-part), enters its three operands in source order, the then-part's
// first entry marked, and files its value as condition ? then : else.
TEST_F(EchTest, ConditionalExpressionEntersAndFilesItsThreeOperands) {
    int x = declare(u"x"), a = declare(u"a"), b = declare(u"b"), c = declare(u"c");
    statement(assign(id(u"x"), node(COND_EXPR, node(DUMMY, id(u"a"), id(u"b")), id(u"c"))));
    EXPECT_EQ(chain(), (std::vector<Entry>{{P, 0x120, x},
                                           {LT_CRLN_OWNER_ID, 0, x},
                                           {LT_ASGN_CMP_CONST_CRLN, 0, 0},
                                           {P, 0x10, a},
                                           {P, 0x410, b},
                                           {P, 0x10, c}}));
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 0), (std::vector<int>{a, -QUESTN_MARK, b, -COLON, c}));

    // Operands that are expressions themselves.
    statement(assign(id(u"x"), node(COND_EXPR, node(DUMMY, node(LESS, id(u"a"), id(u"b")), node(MPY, id(u"b"), id(u"c"))),
                                    node(P_EXPR, id(u"a"), nullptr))));
    std::vector<int> objects;
    for (const Entry& en : chain())
        if (en.kind == P) objects.push_back(en.value);
    EXPECT_EQ(objects, (std::vector<int>{x, a, b, b, c, a}));
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 5),  // after the first run's five entries
              (std::vector<int>{a, -L_ANG_BRKT, b, -QUESTN_MARK, b, -ASTER, c, -COLON, -L_PAR, a, -R_PAR}));
}

TEST_F(EchTest, SingleTokenValuesAreFiledOnlyWhenPlainOrEnumerationConstants) {
    int x = declare(u"x"), y = declare(u"y");
    int red = declare(u"RED", DT_ENUM_CONST);
    statement(assign(id(u"x"), num(u"5")));
    statement(assign(id(u"x"), id(u"y")));
    statement(assign(id(u"x"), node(UNARY_OP, leaf(MINUS, u"-"), id(u"y"))));
    statement(assign(id(u"x"), node(UNARY_OP, leaf(MINUS, u"-"), num(u"5"))));
    statement(assign(id(u"x"), node(UNARY_OP, leaf(MINUS, u"-"), id(u"RED"))));
    int five = number_of(2, u"5");
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 0), (std::vector<int>{five}));
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 1), (std::vector<int>{y}));
    EXPECT_EQ(run_of(x, REF_KIND_ASSIGNED, 2), (std::vector<int>{red}));
    int rec = ast_find_ref_record(tkn_get_record(f_, x), REF_KIND_ASSIGNED);
    EXPECT_EQ(f_->ref_store->records->entries[rec].count, 3);
}

TEST_F(EchTest, IndexIncrementDereferenceAndCallMarks) {
    int a = declare(u"a", DT_ARRAY_OF), i = declare(u"i"), p = declare(u"p", DT_PTR_TO), x = declare(u"x");
    statement(assign(node(INDEX_EXPR, id(u"a"), id(u"i")), num(u"0")));
    std::vector<Entry> c = chain();
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], (Entry{P, 0x120, a}));
    EXPECT_EQ(c[1], (Entry{LT_CRLN_OWNER_ID, 0, a}));  // correlation entries carry no marks
    EXPECT_EQ(c[2], (Entry{LT_ARR_NM_TO_SZ_N_IDX_CRLN, 0, 0}));
    EXPECT_EQ(c[3], (Entry{LT_ARR_IDX, 0x20, i}));
    EXPECT_EQ(run_of(a, REF_KIND_ARRAY, 0), (std::vector<int>{i}));

    statement(assign(node(UNARY_OP, leaf(ASTER, u"*"), id(u"p")), num(u"0")));
    EXPECT_EQ(chain()[0], (Entry{P, 0x20, p}));
    statement(node(PRE_INCR, nullptr, id(u"x")));
    EXPECT_EQ(chain(), (std::vector<Entry>{{P, 0x100, x}}));

    // f(a, 3) with f undeclared: an implicit function with one argument
    // group per position.
    statement(node(FUN_CALL0, id(u"f"), node(ARG_EXPR_LIST, id(u"a"), num(u"3"))));
    int f = number_of(0, u"f");
    ASSERT_GT(f, 0);
    EXPECT_EQ(tkn_get_record(f_, f)->data_type, DT_FN_RETNG);
    EXPECT_TRUE(tkn_get_record(f_, f)->flags & TKF_HAS_FUNCTION);
    int three = number_of(2, u"3");
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_FUN_NAME, 0, f},
                                           {LT_CRLN_OWNER_ID, 0, f},
                                           {LT_FN_NAME_TO_ARGS_CRLN, 1, 0},
                                           {LT_ARGMNT, 0, a},
                                           {LT_CRLN_OWNER_ID, 0, f},
                                           {LT_FN_NAME_TO_ARGS_CRLN, 2, 0},
                                           {LT_ARGMNT, 0, three}}));
    // f(a, b): position 1 shares the run of a, position 2 gets a second run.
    int b = declare(u"b");
    statement(node(FUN_CALL0, id(u"f"), node(ARG_EXPR_LIST, id(u"a"), id(u"b"))));
    EXPECT_EQ(chain()[5], (Entry{LT_FN_NAME_TO_ARGS_CRLN, 2, 1}));
    int rec = ast_find_ref_record(tkn_get_record(f_, f), REF_KIND_CALL_ARGS);
    const RefRecord& r = f_->ref_store->records->entries[rec];
    ASSERT_EQ(r.count, 3);
    const UseEntry* u = &f_->ref_store->uses->entries[r.first_use];
    EXPECT_EQ(u[0].value, a);
    EXPECT_EQ(use_share(u[0]), 2);
    EXPECT_EQ(use_flags(u[0]), REF_USE_RUN_START | REF_USE_GROUP_START);
    EXPECT_EQ(u[1].value, three);
    EXPECT_EQ(u[2].value, b);
    EXPECT_EQ(use_flags(u[2]), REF_USE_RUN_START);
}

// Calls of f with arguments drawn from a few names, mixed with calls of g
// (whose record follows f's in the table), releases of f's runs and
// deferrals opened and closed, file each argument as a model of the groups
// says: the first live equal run of its position's group is shared, else a
// run is added at the group's end. The record grows well past the size from
// which its runs are found through an index.
TEST_F(EchTest, CallArgumentRunsFollowAModelOfTheirGroups) {
    const char16_t* names[] = {u"a", u"b", u"c", u"d"};
    int tokens[4];
    for (int k = 0; k < 4; ++k) tokens[k] = declare(names[k]);
    struct Run {
        std::vector<int> items;
        int share;
        bool released;
    };
    std::vector<std::vector<Run>> groups;
    std::mt19937 rng(5);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int f = -1, rec = -1;
    bool deferred = false;
    int shared = 0, released = 0;
    for (int step = 0; step < 700; ++step) {
        int op = step == 0 ? 9 : pick(12);
        if (op == 0) {
            if (deferred) ast_close_insertion_deferral(); else ast_open_insertion_deferral();
            deferred = !deferred;
        } else if (op == 1 && rec >= 0) {
            // Release a run: its offset in the record counts the groups before.
            int g = pick(static_cast<int>(groups.size()));
            int r = pick(static_cast<int>(groups[g].size()));
            int offset = 0;
            for (int h = 0; h < g; ++h)
                for (const Run& x : groups[h]) offset += static_cast<int>(x.items.size());
            for (int q = 0; q < r; ++q) offset += static_cast<int>(groups[g][q].items.size());
            ast_release_run(rec, offset);
            Run& x = groups[g][r];
            if (x.share > 0 && --x.share == 0) {
                x.released = true;
                ++released;
            }
        } else if (op == 2) {
            statement(node(FUN_CALL0, id(u"g"), id(names[pick(4)])));
        } else {
            int n = 1 + pick(3);
            std::vector<std::vector<int>> args;
            ExprNode* list = nullptr;
            for (int k = 0; k < n; ++k) {
                int left = pick(4), right = pick(4);
                bool sum = pick(3) == 0;
                ExprNode* a = sum ? node(ADD, id(names[left]), id(names[right])) : id(names[left]);
                if (sum)
                    args.push_back({tokens[left], -PLUS, tokens[right]});
                else
                    args.push_back({tokens[left]});
                list = list == nullptr ? a : node(ARG_EXPR_LIST, list, a);
            }
            statement(node(FUN_CALL0, id(u"f"), list));
            if (f < 0) {
                f = number_of(0, u"f");
                rec = ast_find_ref_record(tkn_get_record(f_, f), REF_KIND_CALL_ARGS);
                ASSERT_GE(rec, 8);
            }
            std::vector<Entry> expected;
            for (int k = 0; k < n; ++k) {
                if (k == static_cast<int>(groups.size())) groups.emplace_back();
                std::vector<Run>& g = groups[k];
                int offset = 0, run = -1;
                for (Run& x : g) {
                    if (!x.released && x.items == args[k]) {
                        ++x.share;
                        run = offset;
                        ++shared;
                        break;
                    }
                    offset += static_cast<int>(x.items.size());
                }
                if (run < 0) {
                    run = offset;
                    g.push_back({args[k], 1, false});
                }
                expected.push_back({LT_FN_NAME_TO_ARGS_CRLN, static_cast<std::uint32_t>(k + 1), run});
            }
            std::vector<Entry> got;
            for (const Entry& e : chain())
                if (e.kind == LT_FN_NAME_TO_ARGS_CRLN) got.push_back(e);
            ASSERT_EQ(got, expected) << "step " << step;
        }
    }
    if (deferred) ast_close_insertion_deferral();
    EXPECT_GT(shared, 200);
    EXPECT_GT(released, 5);
    // The record holds the groups' runs in order with their counts.
    const RefRecord& r = f_->ref_store->records->entries[rec];
    const UseEntry* u = f_->ref_store->uses->entries + r.first_use;
    int at = 0;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t q = 0; q < groups[g].size(); ++q) {
            const Run& x = groups[g][q];
            for (std::size_t k = 0; k < x.items.size(); ++k, ++at) {
                ASSERT_LT(at, r.count);
                const UseEntry& e = u[at];
                int value = use_flags(e) & REF_USE_CODE ? -e.value : e.value;
                EXPECT_EQ(value, x.items[k]) << "group " << g << " run " << q;
                EXPECT_EQ(use_share(e), x.share);
                std::uint32_t flags = k == 0 ? REF_USE_RUN_START : 0u;
                if (k == 0 && q == 0) flags |= REF_USE_GROUP_START;
                if (k == 0 && x.released) flags |= REF_USE_RELEASED;
                EXPECT_EQ(use_flags(e) & ~REF_USE_CODE, flags);
            }
        }
    EXPECT_EQ(at, r.count);
    EXPECT_GT(r.count, 100);
}

TEST_F(EchTest, ConditionsAndAddressesGoToTheFixedRecords) {
    int p = declare(u"p"), q = declare(u"q");
    db_reset_ref_list();
    ExprNode* cond = node(LOG_AND, id(u"p"), id(u"q"));
    lt_entity_append(LT_IF_CRLN, 0, -1, nullptr);
    int c = lt_entity_expression(cond);
    ech_set_node_chain(cond, 1);
    ast_correlate_condition(cond, REF_KIND_IF, LT_IF_CRLN);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(ech_get(1).value, 0);
    int at = ast_run_start(f_, REF_KIND_IF, 0);
    ASSERT_GE(at, 0);
    EXPECT_EQ(f_->ref_store->uses->entries[at].value, p);
    EXPECT_EQ(f_->ref_store->uses->entries[at + 1].value, LOGI_AND);
    EXPECT_EQ(f_->ref_store->uses->entries[at + 2].value, q);
    statement(node(UNARY_OP, leaf(AMPER, u"&"), id(u"p")));
    EXPECT_EQ(chain(), (std::vector<Entry>{{P, 0, p}, {LT_AMPER_CRLN, 0, 0}}));
    EXPECT_EQ(ast_run_length(f_, REF_KIND_AMPER, ast_run_start(f_, REF_KIND_AMPER, 0)), 2);
}

TEST_F(EchTest, MemberOfAnUndeclaredTypedefTypeGetsAGeneratedTagAndAnImplicitMember) {
    int t = add_token(f_, 0, u"T", DT_SUSPTD_TYPE, 1);
    int p = declare(u"p", DT_PTR_TO);
    TypeChainTable* tc = f_->type_chains;
    while (tc->count + 2 > tc->capacity) db_grow_type_chains(f_);
    tc->entries[tc->count] = {DT_PTR_TO, 0, 0, 0, {0, 0}};
    tc->entries[tc->count + 1] = {DT_TYPED_WITH_TD, TCE_LAST, 0, t, {0, 0}};
    tkn_get_record(f_, p)->link = tc->count;
    tc->count += 2;

    statement(node(STRUCT_P_EXPR, id(u"p"), id(u"q")));
    TokenRecord* tt = tkn_get_record(f_, t);
    EXPECT_EQ(tt->data_type, DT_SUSPTD_TYPE_USING_SU_TAG);
    TokenRecord* tag = tkn_get_record(f_, tt->link);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(std::u16string(tag->name), u"___KEL.CTAG_1");
    EXPECT_EQ(tag->data_type, DT_STRUCT_TAG);
    EXPECT_EQ(tag->flags & 0x2, 0x2u);
    EXPECT_EQ(f_->token_index->entries[tag->number].list, 0);
    int header = tag->link;
    EXPECT_EQ(f_->token_index->entries[header].list, 4);
    int q = number_of(4, u"q");
    ASSERT_GT(q, 0);
    TokenRecord* qr = tkn_get_record(f_, q);
    EXPECT_EQ(qr->data_type, DT_INT);
    EXPECT_EQ(qr->flags & 0x1, 0x1u);
    EXPECT_TRUE(qr->attributes & TKA_RUN_END);
    EXPECT_FALSE(tkn_get_record(f_, header)->attributes & TKA_RUN_END);
    EXPECT_EQ(f_->token_index->entries[q].position, f_->token_index->entries[header].position + 1);
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_OBJ, 0x800, p}, {LT_MEMBER, 0x40, q}}));

    // A second access finds the member; a new member joins the run's end.
    statement(node(STRUCT_P_EXPR, id(u"p"), id(u"q")));
    EXPECT_EQ(chain()[1].value, q);
    statement(node(POST_INCR, node(STRUCT_P_EXPR, id(u"p"), id(u"r")), nullptr));
    int r = number_of(4, u"r");
    EXPECT_EQ(chain()[1], (Entry{LT_MEMBER, 0x140, r}));
    EXPECT_FALSE(tkn_get_record(f_, q)->attributes & TKA_RUN_END);
    EXPECT_TRUE(tkn_get_record(f_, r)->attributes & TKA_RUN_END);
    EXPECT_EQ(f_->next_ctag_no, 2);
}

TEST_F(EchTest, MemberOfAnUndeclaredObjectAndOfAPlainDeclaredObject) {
    statement(node(STRUCT_EXPR, id(u"u"), id(u"m")));
    int u = number_of(0, u"u");
    ASSERT_GT(u, 0);
    EXPECT_EQ(tkn_get_record(f_, u)->data_type, DT_TYPED_WITH_SU_TAG);
    TokenRecord* tag = tkn_get_record(f_, tkn_get_record(f_, u)->link);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(std::u16string(tag->name), u"___KEL.CTAG_1");
    // An int declared in the file has no tag: its member is an implicit
    // object of list 4.
    int n = declare(u"n");
    statement(node(STRUCT_EXPR, id(u"n"), id(u"z")));
    int z = number_of(4, u"z");
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_OBJ, 0, n}, {LT_MEMBER, 0x40, z}}));
    statement(node(STRUCT_EXPR, id(u"n"), id(u"z")));
    EXPECT_EQ(chain()[1].value, z);
}

// The implicit object of a name is the first live implicit int record of
// that name in list 4, by place, whatever was inserted, flagged or
// renumbered since the last lookup; the name table behind the lookup is
// checked against a scan of the list at every step.
TEST_F(EchTest, ImplicitObjectsAreFoundAsAScanOfTheListFindsThem) {
    g_mbr_check_lookups = true;
    g_mbr_lookup_mismatches = 0;
    TokenBlock* b = f_->object_lists[4].tokens;
    ASSERT_NE(b, nullptr);
    auto rec = [&](int n) { return tkn_get_record(f_, n); };
    auto implicit_at = [&](int position, const char16_t* name) {
        TokenRecord t = test_token(name, DT_INT);
        t.flags = 0x1;
        EXPECT_EQ(tkn_insert_record(f_, &t, f_->object_lists[4].tokens, 4, position, 10), 0);
        return f_->object_lists[4].tokens->tokens[position].number;
    };
    int x = ast_find_or_add_implicit_object(u"x");
    int y = ast_find_or_add_implicit_object(u"y");
    ASSERT_GT(x, 0);
    ASSERT_GT(y, 0);
    EXPECT_NE(x, y);
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), x);
    EXPECT_EQ(ast_find_or_add_implicit_object(u"y"), y);
    // The same name elsewhere does not count: another list, or a record of
    // list 4 that is not an implicit int.
    int other = add_token(f_, 12, u"x", DT_INT, 1);
    rec(other)->flags |= 0x1;
    implicit_at(0, u"x");
    rec(b->tokens[0].number)->data_type = DT_CHAR;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), x);
    // A record of the name placed before the one found takes over ...
    int first = implicit_at(0, u"x");
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), first);
    // ... until it is stale, deleted or no longer implicit.
    rec(first)->flags |= TKF_STALE;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), x);
    rec(first)->flags = 0x1 | TKF_DELETED;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), x);
    rec(first)->flags = 0;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), x);
    rec(first)->flags = 0x1;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), first);
    // None left: a new one after the list's last record.
    rec(first)->flags |= TKF_STALE;
    rec(x)->data_type = DT_CHAR;
    int again = ast_find_or_add_implicit_object(u"x");
    EXPECT_NE(again, x);
    EXPECT_NE(again, first);
    EXPECT_EQ(f_->token_index->entries[again].position, f_->object_lists[4].tokens->count - 1);
    // Numbers renumbered or given out again: the table starts afresh.
    db_token_list_numbers_changed();
    EXPECT_EQ(ast_find_or_add_implicit_object(u"x"), again);
    EXPECT_EQ(ast_find_or_add_implicit_object(u"y"), y);
    // A record in the list without a number of its own is found as the
    // scan finds it.
    b = f_->object_lists[4].tokens;
    if (b->count + 1 >= b->capacity) db_grow_token_list(b);
    TokenRecord orphan = test_token(u"z", DT_INT);
    orphan.flags = 0x1;
    orphan.number = 4242;
    b->tokens[b->count++] = orphan;
    EXPECT_EQ(ast_find_or_add_implicit_object(u"z"), 4242);
    EXPECT_EQ(g_mbr_lookup_mismatches, 0);
    --b->count;
    g_mbr_check_lookups = false;
}

// Names join list 0 at their place in order, found as a scan from the front
// finds it, whatever other hands added to the list between two lookups: in
// order, out of order, or after numbers were given out again.
TEST_F(EchTest, NamesJoinListZeroWhereAScanPlacesThem) {
    g_mbr_check_lookups = true;
    g_mbr_lookup_mismatches = 0;
    auto names = [&] {
        std::vector<std::u16string> v;
        const TokenBlock* b = f_->object_lists[0].tokens;
        for (int i = 0; i < b->count; ++i) v.push_back(b->tokens[i].name ? b->tokens[i].name : u"");
        return v;
    };
    auto in_order = [&] {
        std::vector<std::u16string> v = names();
        return std::is_sorted(v.begin(), v.end());
    };
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"m"), 0);
    ASSERT_GT(obj_add_generated_tag(), 0);
    add_token(f_, 0, u"b", DT_INT, 1);
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"a"), 0);
    ASSERT_GT(obj_find_or_add_tag(KY_UNION, u"z"), 0);
    add_token(f_, 0, u"y", DT_INT, 1);
    add_token(f_, 0, u"c", DT_INT, 1);
    ASSERT_GT(obj_add_generated_tag(), 0);
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"d"), 0);
    // A name already there: the new record comes after those of the name.
    int m2 = obj_find_or_add_tag(KY_UNION, u"m");
    ASSERT_GT(m2, 0);
    EXPECT_EQ(f_->token_index->entries[m2].position, 7);
    EXPECT_TRUE(in_order());
    EXPECT_EQ(names().size(), 10u);
    // Numbers given out again: the list is checked afresh.
    db_token_list_numbers_changed();
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"e"), 0);
    EXPECT_TRUE(in_order());
    // A record out of order at the front: places are those of the scan.
    TokenRecord late = test_token(u"zz", DT_INT);
    ASSERT_EQ(tkn_insert_record(f_, &late, f_->object_lists[0].tokens, 0, 0, 1), 0);
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"f"), 0);
    EXPECT_EQ(names()[0], u"f");
    EXPECT_EQ(names()[1], u"zz");
    ASSERT_GT(obj_find_or_add_tag(KY_STRUCT, u"zzz"), 0);
    EXPECT_EQ(names().back(), u"zzz");
    EXPECT_EQ(g_mbr_lookup_mismatches, 0);
    g_mbr_check_lookups = false;
}

}  // namespace

namespace {

TEST_F(EchTest, RetaggingPendingEntriesAndGotoLabels) {
    db_reset_ref_list();
    int a = lt_entity_append(ENTITY_PENDING, 0, -1, nullptr);
    lt_entity_append(ENTITY_PENDING, 0, -1, nullptr);
    lt_entity_set_component(a, 7, 0);  // stays pending, takes the value
    EXPECT_EQ(chain()[0], (Entry{P, 0, 7}));
    lt_entity_set_parameter(a, 8, 64);  // the first pending entry is still the first
    EXPECT_EQ(chain()[0], (Entry{LT_PARAMETER, 0x40, 8}));
    lt_entity_set_declared_object(a, 9);
    EXPECT_EQ(chain()[1], (Entry{LT_DECLARED_OBJ, 0, 9}));
    lt_entity_set_declared_object(-1, 9);
    EXPECT_EQ(top_error(), ECH_ERR_NO_PENDING);
    EXPECT_EQ(g_error_in_id, 548);
    err_reset();

    // A goto before its label inserts the label once; the label's line is the
    // earliest line it was met at.
    db_reset_ref_list();
    g_search_line = 20;
    int first = lt_entity_goto_label(id(u"out"));
    ASSERT_GE(first, 1);
    int label = ech_get(first).value;
    EXPECT_EQ(tkn_get_record(f_, label)->data_type, DT_LABEL);
    g_search_line = 12;
    int again = lt_entity_goto_label(id(u"out"));
    EXPECT_EQ(ech_get(again).value, label);
    EXPECT_EQ(f_->token_index->entries[label].line, 12);
}

}  // namespace

namespace {

TEST_F(EchTest, ConditionLineEntriesMarkDefinedNames) {
    int prp = add_list(f_, PRPObjLst, 1, 100);
    int a = add_token(f_, prp, u"A", DT_DEF1_NAME, 1);
    std::vector<TokenRecord> tokens;
    auto tok = [&](const char16_t* text, int code) {
        TokenRecord t = test_token(text, code);
        tokens.push_back(t);
    };
    tok(u"#if", 12);
    tok(u"defined", IDFR);
    tok(u"(", L_PAR);
    tok(u"A", IDFR);
    tok(u")", R_PAR);
    tok(u"&&", LOGI_AND);
    tok(u"B", IDFR);
    db_reset_ref_list();
    g_search_line = 5;
    g_directive_line_flags = 0;
    int first = lt_entity_condition_line(LT_CC_IF, tokens.data(), static_cast<int>(tokens.size()));
    EXPECT_EQ(first, 1);
    int b = number_of(0, u"B");
    ASSERT_GT(b, 0);
    EXPECT_TRUE(tkn_get_record(f_, b)->flags & 0x8000);
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_CC_IF, 0, 0},
                                           {LT_FLAGS, 0, 0},
                                           {LT_MACRO_CALL_TOKEN, 0x1040, a},
                                           {LT_OBJ, 0, b}}));
    EXPECT_EQ(ech_get(4).next, 0);
}

}  // namespace

namespace {

TEST_F(EchTest, ReferredTagsAreAddedOnceWithTheirHeaderCopy) {
    int s = obj_find_or_add_tag(KY_STRUCT, u"S");
    ASSERT_GT(s, 0);
    EXPECT_EQ(f_->token_index->entries[s].list, 0);
    TokenRecord* t = tkn_get_record(f_, s);
    EXPECT_EQ(t->data_type, DT_STRUCT_TAG);
    EXPECT_EQ(f_->token_index->entries[t->link].list, 4);
    EXPECT_EQ(obj_find_or_add_tag(KY_STRUCT, u"S"), s);
    // An enumeration tag of the same name is another name space, with no
    // header copy.
    int e = obj_find_or_add_tag(KY_ENUM, u"S");
    EXPECT_NE(e, s);
    EXPECT_EQ(tkn_get_record(f_, e)->link, -1);
    // A member access through a variable of the referred type finds its run.
    int v = declare(u"v", DT_TYPED_WITH_SU_TAG);
    tkn_get_record(f_, v)->link = s;
    statement(node(STRUCT_EXPR, id(u"v"), id(u"m")));
    int m = number_of(4, u"m");
    EXPECT_EQ(f_->token_index->entries[m].position,
              f_->token_index->entries[tkn_get_record(f_, s)->link].position + 1);
    EXPECT_EQ(chain()[0], (Entry{LT_OBJ, 0x800, v}));
}

}  // namespace

#include "ech_macro.h"
#include "ptkn_arrays.h"

namespace {

TEST_F(EchTest, AMacroCallAndItsArgumentsAreEnteredOnce) {
    int prp = add_list(f_, PRPObjLst, 1, 100);
    int m = add_token(f_, prp, u"M", DT_DEF2_NAME, 1);
    tkn_get_record(f_, m)->type_name_ref = 2;  // two parameters
    int x = declare(u"x");
    int s = obj_find_or_add_tag(KY_STRUCT, u"S");
    int v = declare(u"v", DT_TYPED_WITH_SU_TAG);
    tkn_get_record(f_, v)->link = s;
    // M(x, v.f) with the expansion markers on the call's first and last token.
    std::vector<ParserToken> toks(8);
    const char16_t* texts[] = {u"M", u"(", u"x", u",", u"v", u".", u"f", u")"};
    const int codes[] = {IDFR, L_PAR, IDFR, COMMA, IDFR, PERIOD, IDFR, R_PAR};
    std::vector<ParserToken*> ptrs;
    for (int i = 0; i < 8; ++i) {
        toks[i] = ParserToken{};
        toks[i].text = const_cast<WCHAR*>(texts[i]);
        toks[i].code = static_cast<std::uint16_t>(codes[i]);
        ptrs.push_back(&toks[i]);
    }
    toks[0].marker = ECH_MARK_START_ARGS_A;
    toks[7].marker = ECH_MARK_END_A;
    ParserToken** saved = g_parser_tokens;
    int saved_count = g_parser_token_count;
    g_parser_tokens = ptrs.data();
    g_parser_token_count = 8;
    f_->lt_macro_call_mark = -1;
    db_reset_ref_list();
    EXPECT_EQ(lt_entity_macro_at_token(0), 1);
    int member = number_of(4, u"f");
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_MACRO_CALL_TOKEN, 0x40, m},
                                           {LT_MACRO_ARGMNT, 0x42, x},
                                           {LT_MACRO_ARGMNT, 0x844, v},
                                           {LT_MACRO_ARGMNT_COMP, 0x48, member}}));
    EXPECT_EQ(f_->lt_macro_call_mark, 7);
    EXPECT_EQ(lt_entity_macro_at_token(0), -1);  // entered once
    g_parser_tokens = saved;
    g_parser_token_count = saved_count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Collection by statement kind
// ---------------------------------------------------------------------------

#include "decl_state.h"
#include "dimp_pool.h"
#include "dsrch_decl_search.h"
#include "ech_collect.h"
#include "mdef_macro_search.h"
#include "snav3_struct_nav.h"
#include "lta_append.h"
#include "ntab_name_tables.h"
#include "ref_install.h"

namespace {

EchSymbols g_test_symbols;
void test_symbols(EchSymbols* out) { *out = g_test_symbols; }
int g_declared_kind = 0;
int g_declared_symbols = 0;

class EchCollectTest : public EchTest {
protected:
    void SetUp() override {
        EchTest::SetUp();
        ech_collect_hooks().symbols = test_symbols;
        g_test_symbols.count = 0;
        db_reset_ref_list();
        ast_clear_deferred_correlations();
    }
    void TearDown() override {
        ech_collect_hooks() = EchCollectHooks{};
        EchTest::TearDown();
    }
    void rule(std::initializer_list<ExprNode*> symbols) {
        g_test_symbols.count = 0;
        for (ExprNode* n : symbols) g_test_symbols.nodes[g_test_symbols.count++] = n;
    }
    ExprNode* word(int code) { return leaf(code, u"w"); }
};

TEST_F(EchCollectTest, ExpressionStatementsWalkTheirExpressionAndPassOverPunctuation) {
    int x = declare(u"x"), y = declare(u"y");
    ExprNode* e = assign(id(u"x"), id(u"y"));
    rule({node(EXPRSN_STTMNT, e, nullptr), word(SEMI_COL)});
    ech_collect_statement(LT_ASGN_STMT, 10, 10);
    ast_run_deferred_correlations();
    ASSERT_FALSE(err_raised());
    std::vector<Entry> c = chain();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], (Entry{P, 0x120, x}));
    EXPECT_EQ(c[3], (Entry{P, 0x10, y}));

    // A for statement: every clause present is walked, keywords give nothing.
    db_reset_ref_list();
    declare(u"i");
    rule({word(KY_FOR), word(L_PAR), assign(id(u"i"), num(u"0")), word(SEMI_COL), node(LESS, id(u"i"), id(u"y")),
          word(SEMI_COL), node(POST_INCR, id(u"i"), nullptr), word(R_PAR)});
    ech_collect_statement(LT_FOR_STMT, 10, 10);
    ASSERT_FALSE(err_raised());
    int objects = 0;
    for (const Entry& en : chain()) objects += en.kind == P ? 1 : 0;
    EXPECT_EQ(objects, 5);  // i, 0, i, y, i

    // A return or a condition whose expression is a binary operation: both
    // operands are walked, whichever operator it is.
    for (int op : {int(ADD), int(AND_OPER), int(MPY), int(LESS)}) {
        for (int kind : {int(LT_RETURN_STMT), int(LT_IF_STMT)}) {
            SCOPED_TRACE(std::to_string(op) + " in statement kind " + std::to_string(kind));
            db_reset_ref_list();
            ast_clear_deferred_correlations();
            if (kind == LT_IF_STMT) lt_entity_append(LT_IF_CRLN, 0, -1, nullptr);
            ExprNode* e = node(op, id(u"x"), id(u"y"));
            if (kind == LT_RETURN_STMT)
                rule({word(KY_RETURN), e, word(SEMI_COL)});
            else
                rule({word(KY_IF), word(L_PAR), e, word(R_PAR)});
            ech_collect_statement(kind, 10, 10);
            ast_run_deferred_correlations();
            ASSERT_FALSE(err_raised());
            std::vector<int> objects;
            for (const Entry& en : chain())
                if (en.kind == P) objects.push_back(en.value);
            EXPECT_EQ(objects, (std::vector<int>{x, y}));
        }
    }

    // Statements of punctuation only, and kinds without a collection.
    for (int kind : {int(LT_BRK_STMT), int(LT_NULL_EXPR_STMT), int(LT_L_BRACE_MATCHED), int(LT_CC_IF), 200}) {
        db_reset_ref_list();
        rule({word(KY_BREAK), word(SEMI_COL)});
        ech_collect_statement(kind, 10, 10);
        EXPECT_EQ(ech_count(), 1) << kind;
    }
}

// Within one statement's collection a name's declaration is found once, and
// found again after anything that could change the answer: a new record
// (declaration in an inner list), a deleted or re-kinded record, another
// search line. Every answer equals the search's own.
TEST_F(EchCollectTest, NamesOfAStatementResolveAsTheSearchDoesAfterEveryChange) {
    auto search = [&](const char16_t* name) {
        FileRecord* file = nullptr;
        TokenRecord* d = tkn_find_identifier_declaration(name, DT_INT, DSRCH_IMPORT, g_search_line, &file, 1,
                                                          DSRCH_WITH_INCLUDES);
        return (d != nullptr && file == f_) ? d->number : number_of(0, name);
    };
    int x = declare(u"x");
    declare(u"y");
    ExprNode* e = assign(id(u"x"), node(ADD, id(u"x"), node(MPY, id(u"y"), id(u"x"))));
    rule({node(EXPRSN_STTMNT, e, nullptr), word(SEMI_COL)});
    ech_collect_statement(LT_ASGN_STMT, 10, 10);
    ASSERT_FALSE(err_raised());
    int xs = 0;
    for (const Entry& en : chain()) xs += (en.kind == P && en.value == x) ? 1 : 0;
    EXPECT_EQ(xs, 3);

    EchResolveScope scope;
    EXPECT_EQ(ech_resolve_identifier(u"x"), x);
    // A block inside the function declares x again.
    int inner = add_list(f_, LocalObjLst, 8, 12);
    int x2 = add_token(f_, inner, u"x", DT_INT, 8);
    EXPECT_EQ(ech_resolve_identifier(u"x"), search(u"x"));
    EXPECT_EQ(ech_resolve_identifier(u"x"), x2);
    // The found record is deleted; then the outer one is no longer an object.
    tkn_get_record(f_, x2)->flags |= TKF_DELETED;
    EXPECT_EQ(ech_resolve_identifier(u"x"), search(u"x"));
    EXPECT_EQ(ech_resolve_identifier(u"x"), x);
    tkn_get_record(f_, x)->data_type = DT_STRUCT_TAG;
    int other = ech_resolve_identifier(u"x");
    EXPECT_NE(other, x);
    EXPECT_EQ(other, search(u"x"));
    tkn_get_record(f_, x)->data_type = DT_INT;
    tkn_get_record(f_, x2)->flags &= ~TKF_DELETED;
    // Another line: the inner block no longer encloses it.
    g_search_line = 20;
    EXPECT_EQ(ech_resolve_identifier(u"x"), search(u"x"));
    EXPECT_EQ(ech_resolve_identifier(u"x"), x);
    // An undeclared name is asked for every time.
    int z = ech_resolve_identifier(u"z");
    EXPECT_EQ(z, number_of(0, u"z"));
    EXPECT_EQ(ech_resolve_identifier(u"z"), z);
    ASSERT_FALSE(err_raised());
}

TEST_F(EchCollectTest, ConditionsFillTheReservedPlaceholderWithTheirFixedKind) {
    struct Case {
        int kind, keyword, crln, fixed;
    } cases[] = {
        {LT_IF_STMT, KY_IF, LT_IF_CRLN, REF_KIND_IF},
        {LT_WHILE_STMT, KY_WHILE, LT_WHILE_CRLN, 2},
        {LT_WHILE_OF_DO_WHILE, KY_WHILE, LT_WHILE_OF_DOWHILE_CRLN, 3},
        {LT_SWITCH_STMT, KY_SWITCH, LT_SWITCH_CRLN, 4},
    };
    int p = declare(u"p"), q = declare(u"q");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        db_reset_ref_list();
        ast_clear_deferred_correlations();
        lt_entity_append(k.crln, 0, -1, nullptr);  // the append's placeholder
        rule({word(k.keyword), word(L_PAR), node(EQUAL, id(u"p"), id(u"q")), word(R_PAR)});
        ech_collect_statement(k.kind, 10, 10);
        ast_run_deferred_correlations();
        ASSERT_FALSE(err_raised());
        EXPECT_EQ(ech_get(1).kind, k.crln);
        EXPECT_GE(ech_get(1).value, 0);
        int at = ast_run_start(f_, k.fixed, ech_get(1).value);
        ASSERT_GE(at, 0);
        EXPECT_EQ(f_->ref_store->uses->entries[at].value, p);
        EXPECT_EQ(f_->ref_store->uses->entries[at + 2].value, q);
    }
}

TEST_F(EchCollectTest, GotoAndLabelShareTheLabelRecordAndTheLabelIsMarkedDefined) {
    g_search_line = 20;
    rule({word(KY_GOTO), id(u"out"), word(SEMI_COL)});
    ech_collect_statement(LT_GOTO_STMT, 20, 20);
    ASSERT_EQ(ech_count(), 2);
    int label = ech_get(1).value;
    EXPECT_EQ(tkn_get_record(f_, label)->data_type, DT_LABEL);
    EXPECT_EQ(f_->token_index->entries[label].flags & 0x400, 0);

    db_reset_ref_list();
    g_search_line = 25;
    rule({id(u"out"), word(COLON)});
    ech_collect_statement(LT_LABEL_STMT, 25, 25);
    ASSERT_EQ(ech_count(), 2);
    EXPECT_EQ(ech_get(1).value, label);
    EXPECT_EQ(f_->token_index->entries[label].flags & 0x400, 0x400);
}

TEST_F(EchCollectTest, DeclarationListsGoToTheDeclarationHook) {
    rule({word(KY_STRUCT), id(u"S"), word(L_BRACE)});
    ech_collect_statement(LT_STRUCT_DCLN_LST_HDR, 10, 10);  // no hook: nothing
    EXPECT_EQ(ech_count(), 1);
    ech_collect_hooks().declare_statement = [](int kind, const EchSymbols* s) {
        g_declared_kind = kind;
        g_declared_symbols = s->count;
    };
    ech_collect_statement(LT_STRUCT_DCLN_LST_HDR, 10, 10);
    EXPECT_EQ(g_declared_kind, LT_STRUCT_DCLN_LST_HDR);
    EXPECT_EQ(g_declared_symbols, 3);
}

TEST_F(EchCollectTest, TheInstallerWiresEveryHook) {
    lta_hooks() = LtaHooks{};
    ntab_hooks().clear_saved_cond_lists = nullptr;
    refs_install_hooks();
    EXPECT_EQ(lta_hooks().collect, &ech_collect_statement);
    EXPECT_NE(lta_hooks().count_entry_use, nullptr);
    EXPECT_NE(lta_hooks().run_deferred_correlations, nullptr);
    EXPECT_NE(ntab_hooks().clear_saved_cond_lists, nullptr);
    EXPECT_NE(dsrch_hooks().import_found, nullptr);
    EXPECT_NE(decl_hooks().collect_expression_entities, nullptr);
    EXPECT_NE(lta_hooks().write_by_handler, nullptr);
    EXPECT_NE(lta_hooks().head_macro_calls, nullptr);
    // Other tests of this program set up their own hooks.
    decl_hooks() = DeclHooks{};
    lta_hooks() = LtaHooks{};
    ntab_hooks().clear_saved_cond_lists = nullptr;
    nsrch_hooks() = NsrchHooks{};
    snav3_hooks() = Snav3Hooks{};
    dimp_pool_hooks() = DimpPoolHooks{};
    mdef_hooks().name_prefix_may_exist = nullptr;
    dsrch_hooks().reset_import_pools = nullptr;
}

TEST(EchCollectSymbols, ExpressionSymbolsAreLeavesOfNamesAndConstantsAndGrammarNodes) {
    struct Case {
        int kind, expected;
    } cases[] = {{IDFR, 1},      {ENUM_CONST, 1}, {STRING, 1},      {INT_CONST, 1},     {ASSIGN_EXPR, 1},
                 {ARG_EXPR_LIST, 1}, {ADD, 1},     {AND_OPER, 1},   {MPY, 1},         {COND_EXPR, 1},
                 {TYPEDEF_NAME, 0}, {SEMI_COL, 0}, {KY_IF, 0},       {R_PAR, 0}};
    for (const Case& c : cases) {
        ExprNode n = {};
        n.kind = static_cast<std::uint16_t>(c.kind);
        EXPECT_EQ(ech_is_expression_symbol(&n), c.expected) << c.kind;
    }
    EXPECT_EQ(ech_is_expression_symbol(nullptr), 0);
}

}  // namespace

namespace {

// A member of a tag copied from a header is looked up in the header's tag
// and copied behind the copy's members; a name the header's tag lacks
// becomes an implicit member.
TEST_F(EchTest, MemberOfACopiedTagComesFromTheTagsOwnFile) {
    // The header: struct S { int m1; }.
    FileRecord* h = new_file(u"/src/mh.h");
    int hgl = add_list(h, GloblObjLst, 1, 20);
    int hs = add_token(h, hgl, u"S", DT_STRUCT_TAG, 1);
    TokenBlock* h4 = h->object_lists[4].tokens;
    TokenRecord head = test_token(u"S", DT_STRUCT_TAG);
    head.attributes = 0;  // its member follows
    head.link = hs;
    ASSERT_EQ(tkn_insert_record(h, &head, h4, 4, h4->count, 1), 0);
    h4 = h->object_lists[4].tokens;
    int hhead = h4->tokens[h4->count - 1].number;
    tkn_get_record(h, hs)->link = hhead;
    TokenRecord m1 = test_token(u"m1", DT_INT);
    m1.attributes = TKA_RUN_END;
    ASSERT_EQ(tkn_insert_record(h, &m1, h4, 4, h4->count, 1), 0);
    int hi = db_file_index(h);

    // The current file: the tag's copy in the include's dummy list, its own
    // header copy without members, and v of that struct type.
    g_current_file = f_;
    int inc = add_include(f_, hi, 1, 100);
    int cs = add_token(f_, inc + 1, u"S", DT_STRUCT_TAG, 1);
    tkn_get_record(f_, cs)->def_file = static_cast<std::int16_t>(hi);
    tkn_get_record(f_, cs)->def_token = hs;
    TokenBlock* b4 = f_->object_lists[4].tokens;
    TokenRecord own = test_token(u"S", DT_STRUCT_TAG);
    own.attributes = TKA_RUN_END;
    own.flags = TKF_OWNER_LINK;
    own.link = cs;
    ASSERT_EQ(tkn_insert_record(f_, &own, b4, 4, b4->count, 1), 0);
    b4 = f_->object_lists[4].tokens;
    int chead = b4->tokens[b4->count - 1].number;
    tkn_get_record(f_, cs)->link = chead;
    int v = declare(u"v", DT_TYPED_WITH_SU_TAG);
    tkn_get_record(f_, v)->link = cs;

    statement(node(STRUCT_EXPR, id(u"v"), id(u"m1")));
    std::vector<Entry> c = chain();
    ASSERT_EQ(c.size(), 2u);
    int member = c[1].value;
    TokenRecord* m = tkn_get_record(f_, member);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::u16string(m->name), u"m1");
    EXPECT_EQ(m->flags & 0x1, 0u);  // a real member, not an implicit one
    EXPECT_EQ(f_->token_index->entries[member].list, 4);
    b4 = f_->object_lists[4].tokens;
    int hp = f_->token_index->entries[chead].position;
    EXPECT_EQ(f_->token_index->entries[member].position, hp + 1);
    EXPECT_EQ(b4->tokens[hp].attributes & TKA_RUN_END, 0);
    EXPECT_NE(b4->tokens[hp + 1].attributes & TKA_RUN_END, 0);
    // Found again without a second copy.
    statement(node(STRUCT_EXPR, id(u"v"), id(u"m1")));
    EXPECT_EQ(chain()[1].value, member);
    // A member the header's tag lacks is an implicit one after it.
    statement(node(STRUCT_EXPR, id(u"v"), id(u"zz")));
    TokenRecord* zz = tkn_get_record(f_, chain()[1].value);
    ASSERT_NE(zz, nullptr);
    EXPECT_EQ(std::u16string(zz->name), u"zz");
    EXPECT_NE(zz->flags & 0x1, 0u);
}

}  // namespace

// ---------------------------------------------------------------------------
// Type names of casts and sizeof
// ---------------------------------------------------------------------------

#include "decl_state.h"
#include "lta_append.h"

namespace {

class EchTypeNameTest : public EchTest {
protected:
    ExprNode* type_leaf(const char16_t* name) {
        ExprNode* t = leaf(TYPEDEF_NAME, name);
        t->child_flags = 2;  // its text is the name
        return t;
    }
    ExprNode* type_name(ExprNode* words, ExprNode* decl = nullptr) { return node(TYPE_NAME, words, decl); }
};

TEST_F(EchTypeNameTest, ACastNamesItsTypedefBeforeItsOperand) {
    int t = declare(u"T", DT_TD_NAME_PRMTV);
    int x = declare(u"x");
    g_lt_append_state.current_kind = LT_EXPR_STMT;
    g_lt_append_state.head_item_written = 0;
    int decl_kind = g_decl_stmt.kind;
    statement(node(CAST, type_name(type_leaf(u"T")), id(u"x")));
    std::vector<Entry> c = chain();
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(c[0], (Entry{LT_TYPEDEF_OBJ, 0, t}));
    EXPECT_EQ(c[1].kind, LT_CAST_EXPR_CRLN);
    EXPECT_EQ(c.back().value, x);
    // The statement's own state is back.
    EXPECT_EQ(g_lt_append_state.current_kind, LT_EXPR_STMT);
    EXPECT_EQ(g_lt_append_state.head_item_written, 0);
    EXPECT_EQ(g_decl_stmt.kind, decl_kind);

    // sizeof of a type name.
    statement(node(SIZEOF_TYPE, type_name(type_leaf(u"T")), nullptr));
    EXPECT_EQ(chain(), (std::vector<Entry>{{LT_TYPEDEF_OBJ, 0, t}}));
    g_lt_append_state = LtAppendState{};
}

TEST_F(EchTypeNameTest, APlainFunctionTypeIsRefused) {
    db_reset_ref_list();
    ExprNode* fn = node(DRECT_ABSTRCT_DECLRTR_2, nullptr, nullptr);
    lt_entity_expression(node(CAST, type_name(type_leaf(u"T"), fn), id(u"x")));
    EXPECT_EQ(top_error(), LTA_ERR_RECOVERABLE);
    EXPECT_EQ(g_error_in_id, MBR_OP_FUNCTION_TYPE);
    err_reset();
}

}  // namespace

#include <random>

namespace {

// Calls with one to three arguments, assignments and address expressions
// filed once directly and once, in a second file, with deferred insertions
// (closed and opened again now and then): the statements' chains and the
// record and use tables agree.
TEST_F(EchTest, DeferredCallArgumentsLeaveTheTablesAsInsertionsDo) {
    std::vector<std::vector<Entry>> chains[2];
    FileRecord* files[2] = {f_, nullptr};
    const char16_t* names[] = {u"a", u"b", u"c"};
    const char16_t* numbers[] = {u"1", u"2"};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) f_ = files[1] = new_file(u"/src/e2.c");
        for (const char16_t* n : names) declare(n);
        declare(u"x");
        declare(u"y");
        std::mt19937 rng(5);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto operand = [&]() { return pick(4) == 0 ? num(numbers[pick(2)]) : id(names[pick(3)]); };
        if (pass == 1) ast_open_insertion_deferral();
        for (int step = 0; step < 400; ++step) {
            int op = pick(10);
            if (op < 5) {
                ExprNode* args = operand();
                for (int n = pick(3); n > 0; --n) args = node(ARG_EXPR_LIST, args, operand());
                statement(node(FUN_CALL0, id(op < 3 ? u"f" : u"g"), args));
            } else if (op < 8) {
                statement(assign(id(op == 5 ? u"x" : u"y"), node(ADD, operand(), operand())));
            } else if (op == 8) {
                statement(node(UNARY_OP, leaf(AMPER, u"&"), id(names[pick(3)])));
            } else if (pass == 1) {
                ast_close_insertion_deferral();
                ast_open_insertion_deferral();
            }
            chains[pass].push_back(chain());
        }
        if (pass == 1) ast_close_insertion_deferral();
    }
    ASSERT_EQ(chains[0].size(), chains[1].size());
    for (std::size_t i = 0; i < chains[0].size(); ++i) ASSERT_EQ(chains[0][i], chains[1][i]) << "statement " << i;
    const ReferenceStore* a = files[0]->ref_store;
    const ReferenceStore* b = files[1]->ref_store;
    ASSERT_EQ(ref_store_difference(a, b), "");
    EXPECT_GT(a->uses->count, 100);
}

}  // namespace

namespace {

// An empty record left inside a call-argument record (made empty while that
// record ended the table, which then grew at its end) moves with insertions
// at or before its place only, deferred or not.
TEST_F(EchTest, EmptyRecordInsideACallArgumentRecordMovesAsInsertionsDo) {
    FileRecord* files[2] = {f_, nullptr};
    int empty[2] = {-1, -1};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) f_ = files[1] = new_file(u"/src/e3.c");
        int x = declare(u"x");
        declare(u"a");
        declare(u"b");
        declare(u"c");
        if (pass == 1) ast_open_insertion_deferral();
        statement(node(FUN_CALL0, id(u"f"), id(u"a")));
        empty[pass] = ast_find_ref_record(tkn_get_record(f_, x), REF_KIND_TAG_TO_DUMMY);
        statement(node(FUN_CALL0, id(u"f"), node(ARG_EXPR_LIST, id(u"a"), id(u"b"))));
        statement(assign(id(u"x"), node(ADD, id(u"a"), id(u"b"))));
        statement(node(FUN_CALL0, id(u"f"), node(ARG_EXPR_LIST, id(u"c"), id(u"c"))));
        statement(node(FUN_CALL0, id(u"f"), id(u"b")));
        if (pass == 1) ast_close_insertion_deferral();
    }
    ASSERT_EQ(empty[0], empty[1]);
    const ReferenceStore* a = files[0]->ref_store;
    const ReferenceStore* b = files[1]->ref_store;
    EXPECT_EQ(a->records->entries[empty[0]].count, 0);
    EXPECT_EQ(a->records->entries[empty[0]].first_use, b->records->entries[empty[1]].first_use);
    EXPECT_EQ(ref_store_difference(a, b), "");
}

}  // namespace

namespace {

// The deferred correlations of a statement whose tree the expression pool
// has since reset (its parse was rewound for a retry, or the statement's
// append never ran them) are dropped: they are never run against cleared or
// re-used nodes, and the next statement runs only its own.
TEST_F(EchTest, DeferredCorrelationsDoNotOutliveThePoolReset) {
    declare(u"y");
    struct Case {
        const char16_t* pending;  // target of the statement whose run is left pending
        const char16_t* next;     // target of a further statement walked before the run, or null
        bool reset;               // the pool is reset between the two
    };
    const Case cases[] = {
        {u"a", nullptr, false},  // no reset: the pending run is kept
        {u"b", nullptr, true},   // reset: dropped
        {u"c", u"d", true},      // reset, then a new statement: only its own runs
        {u"e", u"f", false},     // no reset: both run
    };
    for (const Case& c : cases) {
        int pending = declare(c.pending);
        int next = c.next != nullptr ? declare(c.next) : -1;
        db_reset_ref_list();
        ast_clear_deferred_correlations();
        lt_entity_expression(node(EXPRSN_STTMNT, assign(id(c.pending), node(ADD, id(u"y"), num(u"1"))), nullptr));
        ASSERT_GT(ast_deferred_count(), 0);
        if (c.reset) {
            expr_reset_node_pool();
            EXPECT_EQ(ast_deferred_count(), 0);
        }
        if (c.next != nullptr)
            lt_entity_expression(node(EXPRSN_STTMNT, assign(id(c.next), node(ADD, id(u"y"), num(u"2"))), nullptr));
        ast_run_deferred_correlations();
        ast_clear_deferred_correlations();
        ASSERT_FALSE(err_raised());
        // The value run is filed by the deferred run only.
        auto filed = [&](int token) { return !run_of(token, REF_KIND_ASSIGNED, 0).empty(); };
        EXPECT_EQ(filed(pending), !c.reset) << "case " << &c - cases;
        if (next >= 0) EXPECT_TRUE(filed(next)) << "case " << &c - cases;
    }
}

}  // namespace
