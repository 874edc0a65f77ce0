// A stored condition (a run of reference-store use entries) queued for the
// constant-expression evaluator.
#include <gtest/gtest.h>

#include "../db_test_fixture.h"
#include "eval_cexp.h"
#include "tkn_access.h"

namespace {

class CondUseRun : public DbTest {
protected:
    int add_constant(const char16_t* text, int data_type) {
        FileRecord* f = g_current_file;
        const int list = 2;  // the numeric-constant list
        TokenBlock* b = f->object_lists[list].tokens;
        TokenRecord t = test_token(text, data_type);
        EXPECT_EQ(tkn_insert_record(f, &t, b, list, b->count, 1), 0);
        return b->tokens[b->count - 1].number;
    }
    void use(std::uint32_t kind, std::int32_t value) {
        UseTable* u = g_current_file->ref_store->uses;
        if (u->count >= u->capacity) db_grow_use_table(u);
        u->entries[u->count++] = UseEntry{0, kind, value};
    }
};

}  // namespace

TEST_F(CondUseRun, QueuesOneRunOfOperatorsAndConstants) {
    FileRecord* f = new_file(u"/tmp/use_run.c");
    ASSERT_EQ(f->object_lists[2].kind, NumCnstObjLst);
    int two = add_constant(u"2", DT_INT_CONST);
    int half = add_constant(u"3.5", DT_FLOAT_CONST);
    int name = add_constant(u"x", DT_INT);
    std::int32_t start = f->ref_store->uses->count;
    use(0x2, two);
    use(0x4, PLUS);
    use(0, half);
    use(0x4, ASTER);
    use(0, two);
    use(0x2, half);  // the next run
    ASSERT_TRUE(cexp_queue_use_run(f, start));
    EXPECT_EQ(g_cexp_queue_count, 5);
    double v = 0;
    ASSERT_EQ(cexp_parse(&v), 0);
    EXPECT_EQ(v, 9);
    // A token that is no constant, or none at all, ends the run with false.
    std::int32_t bad = f->ref_store->uses->count;
    use(0x2, name);
    EXPECT_FALSE(cexp_queue_use_run(f, bad));
    std::int32_t missing = f->ref_store->uses->count;
    use(0x2, 99999);
    EXPECT_FALSE(cexp_queue_use_run(f, missing));
    EXPECT_FALSE(cexp_queue_use_run(nullptr, 0));
    cexp_queue_free();
}
