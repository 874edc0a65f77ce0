#include "ech_lines.h"

#include <string>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "ech_chain.h"
#include "ech_collect.h"
#include "ech_macro.h"
#include "ech_walk.h"
#include "err_record.h"
#include "expr_pool.h"
#include "gram_parse.h"
#include "lta_append.h"
#include "mdef_macro_search.h"
#include "nsrch_name_search.h"
#include "par_state_words.h"
#include "ptkn_arrays.h"
#include "stw_writers.h"
#include "tkn_access.h"

namespace {

int (*s_next_writer)(int, int, int) = nullptr;

bool starts_call(int marker) {
    return marker == ECH_MARK_START_PLAIN_A || marker == ECH_MARK_START_ARGS_A || marker == ECH_MARK_START_PLAIN_B ||
           marker == ECH_MARK_START_ARGS_B;
}

const ParserToken* token_at(int i) {
    if (g_parser_tokens == nullptr || i < 0 || i >= g_parser_token_count) return nullptr;
    return g_parser_tokens[i];
}

bool ignorable(int marker) { return marker == 1 || marker == 2 || marker == 4 || marker == 8 || marker == 16; }

// Index of the first token after the directive word.
int after_word(const LtDirectiveTokens* t) {
    if (t == nullptr || t->tokens == nullptr || t->count <= 0) return 0;
    return (t->count > 1 && t->tokens[0].data_type == POUND_SGN) ? 2 : 1;
}

// The macro definition of a name in the current file (its record), or null.
TokenRecord* macro_named(const WCHAR* name) {
    FileRecord* file = nullptr;
    TokenRecord* d = tkn_find_declaration(name, 1, g_search_line, &file, 1);
    if (d == nullptr || file != g_current_file) return nullptr;
    if (d->data_type != DT_DEF1_NAME && d->data_type != DT_DEF2_NAME) return nullptr;
    return d;
}

void fail(int error, int operation) {
    g_error_in_id = operation;
    err_fail(error);
}

}  // namespace

std::u16string ech_include_file_name(const LtDirectiveTokens* t, int* entity_kind) {
    *entity_kind = LT_IN_TKN_SQNC;
    std::u16string name;
    if (t == nullptr || t->tokens == nullptr) return name;
    int from = after_word(t);
    for (int i = from; i < t->count; ++i) {
        const TokenRecord& k = t->tokens[i];
        if (k.data_type == STRING && k.name != nullptr) {
            std::u16string s(k.name);
            if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
            *entity_kind = LT_IN_DBL_QUTS;
            return s;
        }
        if (k.data_type == L_ANG_BRKT) {
            for (int j = i + 1; j < t->count && t->tokens[j].data_type != R_ANG_BRKT; ++j)
                if (t->tokens[j].name != nullptr) name += t->tokens[j].name;
            *entity_kind = LT_IN_ANG_BRKTS;
            return name;
        }
    }
    for (int i = from; i < t->count; ++i)
        if (t->tokens[i].name != nullptr) name += t->tokens[i].name;
    return name;
}

int ech_append_directive_text(FileRecord* f, const WCHAR* text) {
    if (f == nullptr || text == nullptr) return -1;
    int n = db_wcslen(text) + 1;
    while (f->short_table == nullptr || f->short_count + n >= f->short_capacity) {
        int before = f->short_capacity;
        db_grow_short_table(f);
        if (err_raised()) return -1;
        if (f->short_capacity <= before) {
            db_raise_alloc(465);
            return -1;
        }
    }
    int at = f->short_count;
    for (int i = 0; i < n; ++i) f->short_table[at + i] = text[i];
    f->short_count += n;
    return at;
}

int lt_entity_include_line(int line_kind, int entity_kind, const WCHAR* file_name, int line, int last_line,
                           const LtDirectiveTokens* tokens) {
    if (err_raised()) return -1;
    if (g_construction_mode & 0x1) return 0;
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    std::uint32_t flags = LTF_START | ((g_parse_options & ECH_PO_INCLUDE_AFFECTED) ? 0x4000u : 0u);
    int head = lt_entity_append(line_kind, flags, 0, nullptr);
    if (head < 0) return err_raised() ? -1 : 0;
    // Names before the file name must be macros (a computed include).
    if (tokens != nullptr && tokens->tokens != nullptr) {
        for (int i = after_word(tokens); i < tokens->count; ++i) {
            const TokenRecord& k = tokens->tokens[i];
            if (k.data_type == L_ANG_BRKT || k.data_type == STRING) break;
            if (k.data_type != IDFR || k.name == nullptr) continue;
            TokenRecord* m = macro_named(k.name);
            if (m == nullptr) {
                fail(LTA_ERR_RECOVERABLE, ECH_OP_INCLUDE_NAME);
                return -1;
            }
            if (lt_entity_append(LT_MACRO_CALL_TOKEN, 0, m->number, nullptr) < 0) return -1;
        }
    }
    int offset = ech_append_directive_text(f, file_name != nullptr ? file_name : u"");
    if (offset < 0) return -1;
    if (lt_entity_append(entity_kind, 0, offset, nullptr) < 0) return -1;
    ech_close_chain();
    lt_write_statement_chain(head, line, last_line >= line ? last_line : line);
    return err_raised() ? -1 : 0;
}

int lt_entity_incomplete_statement(int line, int last_line, int first_token, int last_token) {
    db_reset_ref_list();
    if (err_raised()) return -1;
    if (g_construction_mode & 0x1) return 0;
    FileRecord* f = g_current_file;
    if (f == nullptr) return -1;
    int head = -1;
    auto open_statement = [&]() {
        if (head >= 0) return true;
        head = lt_entity_append(LT_SI_STMT, LTF_START, 0, nullptr);
        return head >= 0;
    };
    for (int i = first_token; i <= last_token && !err_raised(); ++i) {
        const ParserToken* t = token_at(i);
        if (t == nullptr) break;
        if (starts_call(t->marker) && i > f->lt_macro_call_mark) {
            int resume = i;
            int e = lt_entity_macro_at_token(i);
            if (e >= 0 && head < 0) {
                // The call opens the statement: its entry follows the call's.
                head = e;
                if (lt_entity_append(LT_SI_STMT, LTF_START, 0, nullptr) < 0) return -1;
            }
            (void)resume;
            if (f->lt_macro_call_mark > i) i = f->lt_macro_call_mark;
            continue;
        }
        if (ignorable(t->marker) || t->text == nullptr) continue;
        int code = t->code;
        if (code < IDFR || code > OPRTR_defined) {
            if (!open_statement()) return -1;
            continue;
        }
        if (!open_statement()) return -1;
        int number = -1;
        if (code == IDFR) {
            FileRecord* file = nullptr;
            TokenRecord* d = tkn_find_identifier_declaration(t->text, DT_INT, DSRCH_IMPORT, g_search_line, &file, 1,
                                                             DSRCH_WITH_INCLUDES);
            if (d != nullptr && file == f) {
                number = d->number;
            } else if (!err_raised()) {
                number = ech_find_or_add_fixed(3, t->text, DT_INT);
                if (number > 0 && (t->flags & ECH_PTF_SUSPECT))
                    if (TokenRecord* r = tkn_get_record(f, number)) r->flags |= ECH_TKF_SUSPECT;
            }
        } else if (code == STRING || code == CHAR_CONST) {
            // Adjacent literals are one literal: the closing quote of each and
            // the opening quote of the next are dropped.
            std::u16string joined(t->text);
            int j = i + 1;
            for (; j <= last_token; ++j) {
                const ParserToken* n = token_at(j);
                if (n == nullptr || ignorable(n->marker)) {
                    if (n == nullptr) break;
                    continue;
                }
                if ((n->code != STRING && n->code != CHAR_CONST) || n->text == nullptr || starts_call(n->marker))
                    break;
                std::u16string next(n->text);
                if (!joined.empty()) joined.pop_back();
                joined += next.empty() ? next : next.substr(1);
            }
            i = j - 1;
            number = ech_find_or_add_fixed(1, joined.c_str(), code == STRING ? DT_STRING_CONST : DT_CHAR_CONST);
        } else {
            number = ech_find_or_add_fixed(2, t->text, DT_INT_CONST);
        }
        if (err_raised()) return -1;
        if (number > 0 && lt_entity_append(LT_SI_OBJ, 0, number, nullptr) < 0) return -1;
    }
    if (err_raised()) return -1;
    if (head < 0 && !open_statement()) return err_raised() ? -1 : 0;
    ech_close_chain();
    lt_write_statement_chain(head, line, last_line >= line ? last_line : line);
    return err_raised() ? -1 : 0;
}

int lt_entity_head_macro_calls() {
    if ((g_construction_mode & 0x1) || g_parser_tokens == nullptr || g_current_file == nullptr) return -1;
    EchSymbols s;
    ech_stack_symbols(&s);
    if (ech_collect_hooks().symbols != nullptr) ech_collect_hooks().symbols(&s);
    int from = g_stmt_first_ptoken;
    int to = (s.count > 0 && s.nodes[0] != nullptr) ? s.nodes[0]->first_covered - 1 : -1;
    int first = -1;
    for (int i = from < 0 ? 0 : from; i <= to && i < g_parser_token_count && !err_raised(); ++i) {
        const ParserToken* t = token_at(i);
        if (t == nullptr || !starts_call(t->marker)) continue;
        int e = lt_entity_macro_at_token(i);
        if (first < 0) first = e;
        if (g_current_file->lt_macro_call_mark > i) i = g_current_file->lt_macro_call_mark;
    }
    return first;
}

int ech_write_line_by_kind(int kind, int first_line, int last_line) {
    if (kind == LT_INCLDD_FILE1 || kind == LT_INCLDD_FILE2 || kind == LT_INCLDD_FILE3 || kind == LT_SI_STMT)
        g_search_line = first_line;
    if (kind == LT_INCLDD_FILE1 || kind == LT_INCLDD_FILE2 || kind == LT_INCLDD_FILE3) {
        LtaHooks& h = lta_hooks();
        LtDirectiveTokens t = h.directive_tokens != nullptr ? h.directive_tokens() : LtDirectiveTokens{nullptr, 0};
        int entity = LT_IN_TKN_SQNC;
        std::u16string name = ech_include_file_name(&t, &entity);
        // The line kind decides the form the parser recognised.
        if (kind == LT_INCLDD_FILE1) entity = LT_IN_DBL_QUTS;
        if (kind == LT_INCLDD_FILE2) entity = LT_IN_ANG_BRKTS;
        if (kind == LT_INCLDD_FILE3) entity = LT_IN_TKN_SQNC;
        lt_entity_include_line(kind, entity, name.c_str(), first_line, last_line, &t);
        return 1;
    }
    if (kind == LT_SI_STMT) {
        lt_entity_incomplete_statement(first_line, last_line, g_stmt_first_ptoken, g_stmt_last_ptoken);
        return 1;
    }
    return s_next_writer != nullptr ? s_next_writer(kind, first_line, last_line) : 0;
}

void ech_install_line_writers() {
    LtaHooks& h = lta_hooks();
    if (h.write_by_handler != ech_write_line_by_kind) {
        s_next_writer = h.write_by_handler;
        h.write_by_handler = ech_write_line_by_kind;
    }
    h.head_macro_calls = lt_entity_head_macro_calls;
}
