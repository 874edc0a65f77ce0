// Hand-built object lists for the name-search tests: lists of any kind with
// their own token stores, named records inserted in name order at a
// declaration line, and include lists bound to another file.
#pragma once

#include "db_test_fixture.h"
#include "rc_token_hash.h"

class NameSearchTest : public DbTest {
protected:
    // A list of `kind` covering lines first..last (every statement).
    static int add_list(FileRecord* f, int kind, int first, int last) {
        if (f->list_count >= f->list_capacity) db_grow_object_lists(f);
        int li = f->list_count++;
        ObjectList& l = f->object_lists[li];
        l = {};
        l.kind = static_cast<std::uint8_t>(kind);
        l.first_line = first;
        l.next_line = first;
        l.last_line = last;
        l.start_ordinal = 0;
        l.end_ordinal = 1000;
        l.file_index = -1;
        if (kind != IncldFlDbLst) {
            l.tokens = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
            db_init_token_list(l.tokens, 10, 100, 10);
        }
        return li;
    }
    // An include list of `included` at the line, bound, followed by its dummy
    // list up to `last`.
    static int add_include(FileRecord* f, int included, int line, int last) {
        int li = add_list(f, IncldFlDbLst, line, line);
        f->object_lists[li].file_index = included;
        f->object_lists[li].include_flags = OLI_BOUND;
        add_list(f, DummyObjLst, line, last);
        return li;
    }
    // Inserts a record after the records of the same name; its number.
    static int add_token(FileRecord* f, int li, const char16_t* name, int data_type, int line) {
        TokenBlock* b = f->object_lists[li].tokens;
        int pos = 0;
        while (pos < b->count && b->tokens[pos].name != nullptr && db_wcscmp(b->tokens[pos].name, name) <= 0) ++pos;
        TokenRecord t = test_token(name, data_type);
        EXPECT_EQ(tkn_insert_record(f, &t, b, li, pos, line), 0);
        rc_index_token_name(b, pos, &b->tokens[pos]);
        return b->tokens[pos].number;
    }
};
