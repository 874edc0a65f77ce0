// Declarations parsed with the grammar and entered into a fresh file record:
// the declaration processing with the declared-object entry installed.
#pragma once

#include <string>

#include "../db_test_fixture.h"
#include "decl_process.h"
#include "dobj_entry.h"
#include "ech_chain.h"
#include "gram_test_source.h"
#include "tkn_access.h"

class DeclTest : public DbTest {
protected:
    FileRecord* f_ = nullptr;

    void SetUp() override {
        DbTest::SetUp();
        decl_hooks() = DeclHooks{};
        dobj_install_hooks();
        decl_reset_work_areas();
        if (g_ref_list.entries == nullptr) db_alloc_ref_list();
        db_reset_ref_list();
        expr_init_node_pool();
        f_ = new_file(u"/src/decl.c");
    }
    void TearDown() override {
        decl_hooks() = DeclHooks{};
        expr_free_node_pool();
        DbTest::TearDown();
    }

    // Parses `text` from a grammar start slot; the statement's first-level
    // node (specifiers, or the member/enumerator list) and the declarator
    // list at the second level.
    struct Parsed {
        int result = -1;
        int line_kind = 0;
        const ExprNode* first = nullptr;
        const ExprNode* second = nullptr;
        std::string first_dump;
        std::string second_dump;
    };
    static inline Parsed* s_parsed = nullptr;
    static int record_commit(int line_kind) {
        int first = g_gram_stack_base + 1;
        if (s_parsed != nullptr) {
            s_parsed->line_kind = line_kind;
            s_parsed->first = first <= g_gram_stack_top ? g_parse_node_stack[first] : nullptr;
            s_parsed->second = first + 1 <= g_gram_stack_top ? g_parse_node_stack[first + 1] : nullptr;
            s_parsed->first_dump = gram_dump(s_parsed->first);
            s_parsed->second_dump = gram_dump(s_parsed->second);
        }
        return 0;
    }
    Parsed parse(GramTestSource& src, int slot = GRAM_SLOT_DECLARATION) {
        decl_install_grammar_hooks();
        gram_hooks().commit = record_commit;
        Parsed p;
        s_parsed = &p;
        p.result = src.parse_slot(slot);
        s_parsed = nullptr;
        return p;
    }

    // Parses and processes one declaration at `line`; the parse result.
    Parsed declare(const std::string& text, int line = 1, int ordinal = 1) {
        GramTestSource src(text);
        decl_begin_statement(LT_DECL, line, ordinal);
        Parsed p = parse(src);
        // A declaration without declarators has its semicolon at the second level.
        const ExprNode* list = p.second != nullptr && p.second->kind == SEMI_COL ? nullptr : p.second;
        if (p.result == 1) ast_process_declaration(p.first, list);
        return p;
    }

    // The token declared under `name` in any list (the last one entered).
    TokenRecord* find(const char16_t* name, int data_type = -1) {
        FileRecord* f = g_current_file;
        TokenRecord* found = nullptr;
        for (int l = 0; l < f->list_count; ++l) {
            const ObjectList& ol = f->object_lists[l];
            if (ol.kind == IncldFlDbLst || ol.tokens == nullptr) continue;
            for (int i = 0; i < ol.tokens->count; ++i) {
                TokenRecord& t = ol.tokens->tokens[i];
                if (t.name != nullptr && std::u16string(t.name) == name && (t.flags & TKF_DELETED) == 0 &&
                    (data_type < 0 || t.data_type == data_type) && (t.flags & TKF_OWNER_LINK) == 0)
                    found = &t;
            }
        }
        return found;
    }
    int list_of(const TokenRecord* t) { return g_current_file->token_index->entries[t->number].list; }
    const TypeChainEntry& chain(int index) { return g_current_file->type_chains->entries[index]; }
};
