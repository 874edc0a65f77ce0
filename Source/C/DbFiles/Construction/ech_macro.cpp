// Macro-call entries of a statement.
#include "ech_macro.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "ech_chain.h"
#include "ech_walk.h"
#include "err_record.h"
#include "expr_pool.h"
#include "mbr_member.h"
#include "mdef_macro_search.h"
#include "nsrch_name_search.h"
#include "ptkn_arrays.h"
#include "tkn_access.h"

std::uint8_t g_ech_macro_arguments_entered = 0;

namespace {

bool starts_call(int marker) {
    return marker == ECH_MARK_START_PLAIN_A || marker == ECH_MARK_START_ARGS_A || marker == ECH_MARK_START_PLAIN_B ||
           marker == ECH_MARK_START_ARGS_B;
}
bool with_arguments(int marker) { return marker == ECH_MARK_START_ARGS_A || marker == ECH_MARK_START_ARGS_B; }
bool ends_call(int marker) { return marker == ECH_MARK_END_A || marker == ECH_MARK_END_B; }

const ParserToken* token_at(int i) {
    if (g_parser_tokens == nullptr || i < 0 || i >= g_parser_token_count) return nullptr;
    return g_parser_tokens[i];
}

void note_scanned(int i) {
    FileRecord* f = g_current_file;
    if (f != nullptr && i > f->lt_macro_call_mark) f->lt_macro_call_mark = i;
}

void revive(int number) {
    if (!db_recollecting()) return;
    if (TokenRecord* t = tkn_get_record(g_current_file, number)) t->flags &= ~TKF_STALE;
}

// The macro definition of a name as a record of the current file.
TokenRecord* macro_of(const WCHAR* name) {
    FileRecord* file = nullptr;
    TokenRecord* d = tkn_find_declaration(name, 1, g_search_line, &file, 1);
    if (d == nullptr || file != g_current_file) return nullptr;
    if (d->data_type != DT_DEF1_NAME && d->data_type != DT_DEF2_NAME) return nullptr;
    return d;
}

// The definition that the expansion of the call token used, when it is a
// live macro record of this file under the token's name: the same record
// the name search finds, without the search.
TokenRecord* defined_at_expansion(const ParserToken* t, FileRecord* f) {
    if (t->db_token <= 0 || t->db_file < 0 || t->db_file != db_file_index(f)) return nullptr;
    TokenRecord* r = tkn_get_record(f, t->db_token);
    if (r == nullptr || r->name == nullptr || (r->flags & (TKF_STALE | TKF_DELETED)) != 0) return nullptr;
    if (r->data_type != DT_DEF1_NAME && r->data_type != DT_DEF2_NAME) return nullptr;
    return db_wcscmp(r->name, t->text) == 0 ? r : nullptr;
}

// Enters the call at token i; the entry index (or -1) and, through *resume,
// the index of the last token it consumed.
int enter_call(int i, int* resume) {
    *resume = i;
    const ParserToken* t = token_at(i);
    FileRecord* f = g_current_file;
    if (t == nullptr || f == nullptr || !starts_call(t->marker) || i <= f->lt_macro_call_mark) return -1;
    note_scanned(i);
    TokenRecord* m = t->text != nullptr ? defined_at_expansion(t, f) : nullptr;
    if (m == nullptr && t->text != nullptr) m = macro_of(t->text);
    if (m == nullptr || err_raised()) return -1;
    int number = m->number;
    int params = m->type_name_ref;
    revive(number);
    int e = lt_entity_append(LT_MACRO_CALL_TOKEN, ECF_MADE_HERE, number, nullptr);
    if (e < 0) return -1;
    if (with_arguments(t->marker) && params > 0) {
        int end = i + 1;
        while (end < g_parser_token_count && !ends_call(token_at(end)->marker)) ++end;
        if (end >= g_parser_token_count) end = g_parser_token_count - 1;
        lt_entity_macro_arguments(i + 1, end, params);
        note_scanned(end);
        *resume = end;
    }
    return e;
}

}  // namespace

int lt_entity_macro_at_token(int token_index) {
    if (g_construction_mode & 0x1) return -1;
    int resume = token_index;
    return enter_call(token_index, &resume);
}

int lt_entity_macro_at_node(const ExprNode* node) {
    if (node == nullptr || g_parser_tokens == nullptr) return -1;
    return lt_entity_macro_at_token(node->first_covered);
}

int lt_entity_macros_between(const ExprNode* before, const ExprNode* after) {
    if (g_parser_tokens == nullptr || before == nullptr || (g_construction_mode & 0x1)) return -1;
    int from = before->last_covered + 1;
    int to = after != nullptr ? after->first_covered - 1 : g_parser_token_count - 1;
    int first = -1;
    for (int i = from; i <= to && i < g_parser_token_count && !err_raised(); ++i) {
        const ParserToken* t = token_at(i);
        if (t == nullptr || !starts_call(t->marker)) continue;
        int resume = i;
        int e = enter_call(i, &resume);
        if (first < 0) first = e;
        i = resume;
    }
    return first;
}

int lt_entity_macro_arguments(int first, int last, int parameters) {
    g_ech_macro_arguments_entered = 1;
    int depth = 0, argument = 0;
    bool at_start = false, member = false;
    int first_entry = -1, last_entry = -1;
    TokenRecord* previous_tag = nullptr;
    int previous_entry = -1;
    int i = first;
    for (; i <= last && i < g_parser_token_count && !err_raised(); ++i) {
        const ParserToken* t = token_at(i);
        if (t == nullptr) continue;
        int code = t->code;
        if (code == L_PAR) {
            if (++depth == 1) {
                at_start = true;
                continue;
            }
        } else if (code == R_PAR) {
            if (depth == 1 && (at_start || argument == parameters)) break;
            --depth;
        } else if (code == COMMA && depth == 1) {
            at_start = true;
            continue;
        } else if (code == PERIOD || code == STRUCT_PTR_OP) {
            member = true;
            continue;
        }
        if (at_start) {
            ++argument;
            at_start = false;
        }
        if (t->text == nullptr) continue;
        int number = -1;
        int kind = LT_MACRO_ARGMNT;
        TokenRecord* macro = nullptr;
        if (code == IDFR || code == ENUM_CONST) {
            macro = macro_of(t->text);
            if (macro != nullptr) {
                number = macro->number;
                kind = LT_MACRO_CALL_TOKEN;
            } else if (member && previous_tag != nullptr) {
                number = ast_find_or_add_struct_member(previous_tag->number, t->text);
                if (previous_entry >= 0) {
                    EntityChainEntry pe = ech_get(previous_entry);
                    pe.flags |= ECF_MEMBER_OWNER;
                    ech_put(previous_entry, pe);
                }
                kind = LT_MACRO_ARGMNT_COMP;
            } else {
                FileRecord* file = nullptr;
                TokenRecord* d = tkn_find_identifier_declaration(t->text, DT_BLANK, DSRCH_IMPORT, g_search_line,
                                                                   &file, 1, DSRCH_WITH_INCLUDES);
                number = (d != nullptr && file == g_current_file) ? d->number
                                                                  : ech_find_or_add_fixed(0, t->text, DT_BLANK);
                if (member) kind = LT_MACRO_ARGMNT_COMP;
            }
            member = false;
        } else if (code >= STRING && code <= FLOAT_CONST_L_D) {
            number = ech_find_or_add_fixed(code == STRING || code == CHAR_CONST ? 1 : 2, t->text,
                                           code == STRING ? DT_STRING_CONST
                                                          : (code == CHAR_CONST ? DT_CHAR_CONST : DT_INT_CONST));
        } else {
            continue;
        }
        if (number <= 0) continue;
        revive(number);
        std::uint32_t flags = ECF_MADE_HERE | (first_entry < 0 ? ECF_ARG_FIRST : ECF_ARG_NEXT);
        int e = lt_entity_append(kind, flags, number, nullptr);
        if (e < 0) break;
        if (first_entry < 0) first_entry = e;
        last_entry = e;
        previous_entry = e;
        TokenRecord* resolved = tkn_get_record(g_current_file, number);
        previous_tag = resolved != nullptr ? ast_struct_tag_of_token(resolved) : nullptr;
        if (kind == LT_MACRO_CALL_TOKEN && macro != nullptr && macro->type_name_ref > 0 && i + 1 <= last) {
            // A nested function-like call: its own arguments follow.
            int end = i + 1, nest = 0;
            for (; end <= last; ++end) {
                int c = token_at(end)->code;
                if (c == L_PAR) ++nest;
                if (c == R_PAR && --nest == 0) break;
            }
            if (end > last) end = last;
            int params = macro->type_name_ref;
            lt_entity_macro_arguments(i + 1, end, params);
            i = end;
        }
    }
    if (last_entry >= 0) {
        EntityChainEntry e = ech_get(last_entry);
        e.flags = (e.flags & ~static_cast<std::int32_t>(ECF_ARG_NEXT)) | static_cast<std::int32_t>(ECF_ARG_LAST);
        ech_put(last_entry, e);
    }
    return i;
}

void lt_entity_forget_entered_calls() {
    if (FileRecord* f = g_current_file) {
        f->lt_macro_call_mark = -1;
        f->lt_macro_call_mark_prev = -1;
    }
}

void ech_install_macro_steps() {
    ech_hooks().macros_between = lt_entity_macros_between;
    ech_hooks().macro_at_node = lt_entity_macro_at_node;
}
