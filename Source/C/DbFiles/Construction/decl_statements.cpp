#include "decl_statements.h"

#include "cons_state.h"
#include "db_enums.h"
#include "decl_process.h"
#include "decl_state.h"
#include "ech_collect.h"
#include "err_record.h"
#include "lta_append.h"
#include "ptkn_arrays.h"

namespace {

int symbol_of(const ExprNode* n) { return n != nullptr ? (n->symbol_kind != 0 ? n->symbol_kind : n->kind) : 0; }

bool is_list_keyword(int s) { return s == KY_STRUCT || s == KY_UNION || s == KY_ENUM; }

// The first symbol of one of the kinds, from `from` on; -1 none.
int find(const EchSymbols& s, int from, int a, int b = -1) {
    for (int i = from; i < s.count; ++i) {
        int k = symbol_of(s.nodes[i]);
        if (k == a || (b >= 0 && k == b)) return i;
    }
    return -1;
}

const ExprNode* at(const EchSymbols& s, int i) { return i >= 0 && i < s.count ? s.nodes[i] : nullptr; }

int line_of(const EchSymbols& s) {
    for (int i = 0; i < s.count; ++i) {
        const ExprNode* n = s.nodes[i];
        if (n == nullptr || n->first_covered < 0 || n->first_covered >= g_parser_token_count) continue;
        const ParserToken* t = ptkn_at(n->first_covered);
        if (t != nullptr && t->line >= 0) return t->line;
    }
    return g_decl_stmt.line;
}

void function_header(const EchSymbols& s) {
    int d = find(s, 0, DECLRTR);
    if (d < 0) {
        decl_fail(DECL_ERR_DECLARATION, 22);
        return;
    }
    const ExprNode* specifiers = d > 0 && symbol_of(at(s, 0)) == DECLRTN_SPCFRS ? at(s, 0) : nullptr;
    ast_process_function_header(specifiers, at(s, d));
}

// struct/union/enum [tag] {, with specifiers or qualifiers before the keyword.
void list_header(int kind, const EchSymbols& s) {
    int brace = find(s, 0, L_BRACE);
    int end = brace >= 0 ? brace : s.count;
    int keyword = -1;
    for (int i = 0; i < end; ++i)
        if (is_list_keyword(symbol_of(s.nodes[i]))) keyword = i;
    if (keyword < 0) {
        decl_fail(DECL_ERR_DECLARATION, 22);
        return;
    }
    const ExprNode* tag = nullptr;
    if (keyword + 1 < end) {
        int k = symbol_of(at(s, keyword + 1));
        if (k == IDFR || k == MOD_IDFR || k == TYPEDEF_NAME) tag = at(s, keyword + 1);
    }
    const ExprNode* specifiers = keyword > 0 ? at(s, keyword - 1) : nullptr;
    bool is_enum = symbol_of(at(s, keyword)) == KY_ENUM;
    if (is_enum != (kind == LT_ENUM_LST_HDR || kind == LT_ENUM_LST_HDR_IS)) {
        decl_fail(DECL_ERR_DECLARATION, 22);
        return;
    }
    if (is_enum) {
        ast_process_enum_header(specifiers, at(s, keyword), tag);
    } else {
        std::int32_t number = -1;
        ast_process_struct_header(specifiers, at(s, keyword), tag, &number);
    }
}

// specifiers [declarators] ; (the closing brace of a trailer, when it is a
// symbol of its own, is passed over).
void specifiers_and_declarators(const EchSymbols& s, const ExprNode** specifiers, const ExprNode** declarators) {
    int i = 0;
    while (i < s.count && symbol_of(s.nodes[i]) == R_BRACE) ++i;
    *specifiers = i < s.count && symbol_of(s.nodes[i]) != SEMI_COL ? s.nodes[i] : nullptr;
    const ExprNode* d = at(s, i + 1);
    *declarators = d != nullptr && symbol_of(d) != SEMI_COL ? d : nullptr;
}

}  // namespace

void decl_declare_statement_at(int kind, const EchSymbols* symbols, int line) {
    if (symbols == nullptr || err_raised()) return;
    const EchSymbols& s = *symbols;
    decl_begin_statement(kind, line, g_stmt_ordinal > 0 ? g_stmt_ordinal : 1);
    // When the append wrote the statement's own entry already, the handlers
    // must not open a second one: the statement's run would count entries
    // that a dropped correlation later takes out of the wrong head.
    g_decl_stmt.started = g_lt_append_state.head_item_written != 0 ? 1 : 0;
    // A list header nested in a member list, as the append recorded it.
    g_decl_stmt.nested_tag_header = g_lt_append_state.header_in_member_list != 0 ? 1 : 0;
    const ExprNode* specifiers = nullptr;
    const ExprNode* declarators = nullptr;
    switch (kind) {
    case LT_FUN_DEFN_HDR:
    case LT_OFH: function_header(s); return;
    case LT_STRUCT_DCLN_LST_HDR:
    case LT_STRUCT_DCLN_LST_HDR_IS:
    case LT_ENUM_LST_HDR:
    case LT_ENUM_LST_HDR_IS: list_header(kind, s); return;
    case LT_STRUCT_DCLN:
        specifiers_and_declarators(s, &specifiers, &declarators);
        ast_process_member_statement(specifiers, declarators);
        return;
    case LT_STRUCT_DCLN_LST_TRLR:
        specifiers_and_declarators(s, &specifiers, &declarators);
        ast_process_struct_trailer(specifiers, declarators);
        return;
    case LT_ENUM_LST_TRLR:
        specifiers_and_declarators(s, &specifiers, &declarators);
        ast_process_enum_trailer(specifiers, declarators);
        return;
    case LT_ENUM_LST: {
        int list = find(s, 0, ENUMRTR_LST, ENUMRTR);
        if (list < 0) list = find(s, 0, IDFR);
        ast_process_enumerator_statement(at(s, list));
        return;
    }
    default: return;
    }
}

void decl_declare_statement(int kind, const EchSymbols* symbols) {
    if (symbols == nullptr) return;
    decl_declare_statement_at(kind, symbols, line_of(*symbols));
}
