#include "decl_process.h"

#include <cstring>
#include <string>

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "gram_parse.h"
#include "obj_lists.h"
#include "tcmp_same_type.h"
#include "tfix_typedef.h"
#include "tkn_access.h"
#include "ptkn_arrays.h"

namespace {

bool trailer_kind() {
    return g_decl_stmt.kind == LT_STRUCT_DCLN_LST_TRLR || g_decl_stmt.kind == LT_ENUM_LST_TRLR;
}

bool crossing_kind(int kind) { return kind >= LT_FIRST_CRLN_KIND && kind <= LT_KIND_LAST; }

// A leaf that refers to a token by number (reference kinds 8 and 16).
bool token_leaf(const ExprNode* n, std::int32_t* number) {
    if (n == nullptr || (n->child_flags != 8 && n->child_flags != 16)) return false;
    *number = static_cast<std::int32_t>(n->left.token);
    return true;
}

FileRecord* lookup_file(FileRecord* file) {
    if ((g_construction_mode & 0x1) != 0 && g_construction_redirect_file > 0 &&
        g_construction_redirect_file < g_file_count)
        return &g_file_records[g_construction_redirect_file];
    return file;
}

// A tag referred to without a body is declared where the statement stands.
TokenRecord* declare_referenced_tag(int tag_code, const WCHAR* name) {
    auto* add = decl_hooks().add_declared_object;
    if (add == nullptr) return nullptr;
    TokenRecord work = {};
    work.data_type = static_cast<std::uint8_t>(tag_code);
    work.name = const_cast<WCHAR*>(name);
    work.link = -1;
    work.number = -1;
    return add(&work, g_decl_stmt.line);
}

void walk_tag_specifier(const ExprNode* node, bool is_enum) {
    const ExprNode* head = decl_left(node);
    const ExprNode* body = decl_right(node);
    const ExprNode* keyword = head != nullptr && head->kind == DUMMY ? decl_left(head) : head;
    const ExprNode* tag_name = head != nullptr && head->kind == DUMMY ? decl_right(head) : nullptr;
    ast_set_base_type(is_enum ? DT_TYPED_WITH_ENUM_TAG : DT_TYPED_WITH_SU_TAG);
    if (err_raised()) return;
    if (body != nullptr) {
        TokenRecord* tag = is_enum ? ast_define_enum(keyword, tag_name, body) : ast_define_struct(keyword, tag_name, body);
        if (err_raised() || tag == nullptr) return;
        g_spec_state.type_token = tag->number;
        return;
    }
    g_decl_stmt.tag_type_resolved = 1;
    const WCHAR* name = tag_name != nullptr ? decl_node_text(tag_name->kind == MOD_IDFR ? decl_right(tag_name) : tag_name)
                                            : nullptr;
    int tag_code = is_enum ? DT_ENUM_TAG : (keyword != nullptr && keyword->kind == KY_UNION ? DT_UNION_TAG : DT_STRUCT_TAG);
    FileRecord* f = g_current_file;
    TokenRecord* tag = tkn_find_identifier_declaration(f, name, 1, g_decl_stmt.line, g_decl_stmt.ordinal);
    if (tag != nullptr && !is_enum &&
        (g_decl_stmt.collect_kind == LT_FUN_DEFN_HDR || g_decl_stmt.collect_kind == LT_OFH)) {
        int list = f->token_index->entries[tag->number].list;
        const ObjectList& l = f->object_lists[list];
        if (l.kind == LocalObjLst || l.kind == FunLclLst || (l.kind == DummyObjLst && (l.flags & 0x08) != 0)) {
            decl_fail(DECL_ERR_DECLARATION, 17);
            return;
        }
    }
    bool wanted = tag != nullptr && (is_enum ? tag->data_type == DT_ENUM_TAG
                                             : (tag->data_type == DT_STRUCT_TAG || tag->data_type == DT_UNION_TAG));
    if (!wanted) {
        tag = declare_referenced_tag(tag_code, name);
        if (err_raised()) return;
        if (tag != nullptr && db_recollecting()) {
            if (auto* scope = db_services().update.update_token_scope) scope(tag, 5, -1, -1);
        }
    }
    std::int32_t number = tag != nullptr ? tag->number : 0;
    g_spec_state.type_token = number;
    bool record = (!decl_no_entities() && !(is_enum ? g_decl_stmt.kind == LT_ENUM_LST_TRLR
                                               : g_decl_stmt.kind == LT_STRUCT_DCLN_LST_TRLR)) ||
                  g_decl_stmt.initializer_flag;
    if (record) {
        std::uint32_t flag = is_enum ? DEF_ENUM_KEYWORD
                                     : (tag_code == DT_UNION_TAG ? DEF_UNION_KEYWORD : DEF_STRUCT_KEYWORD);
        if (decl_entity_add(LT_REFERRED_TAG, flag, number) < 0) return;
        if (!is_enum && g_decl_stmt.kind == LT_STRUCT_DCLN) decl_entity_add(LT_STRUCT_TAG_TO_VAR_CRLN, 0, -1);
    }
}

// A type name that no declaration gave: the parser took an undeclared name
// for a type to make the statement parse (most often a macro whose header is
// not at hand, as in `API int f(void);`).
constexpr std::uint32_t kGuessFlags = GPTK_UNDECLARED | GPTK_TYPEDEF_MARK;

const std::uint32_t* parser_token_flags(int index) {
    if (gram_hooks().ptoken_flags != nullptr) return gram_hooks().ptoken_flags(index);
    return index >= 0 && index < g_parser_token_count ? &ptkn_at(index)->flags : nullptr;
}

const char16_t* parser_token_text(int index) {
    if (gram_hooks().ptoken_text != nullptr) return gram_hooks().ptoken_text(index);
    return index >= 0 && index < g_parser_token_count ? ptkn_at(index)->text : nullptr;
}

bool guessed_type_name(const ExprNode* node) {
    if (node == nullptr) return false;
    if ((node->flag_word & kGuessFlags) != 0) return true;
    const std::uint32_t* flags = parser_token_flags(node->first_own);
    if (flags != nullptr && (*flags & kGuessFlags) != 0) return true;
    // A later use of a guessed name in the same statement follows the guess
    // without a mark of its own.
    const char16_t* text = decl_node_text(node);
    if (text == nullptr || node->first_own <= 0) return false;
    std::u16string name(text);
    for (int i = node->first_own - 1; i >= 0; --i) {
        const std::uint32_t* f = parser_token_flags(i);
        const char16_t* t = parser_token_text(i);
        if (f != nullptr && t != nullptr && (*f & GPTK_TYPEDEF_MARK) != 0 && name == t) return true;
    }
    return false;
}

void walk_typedef_name(const ExprNode* node) {
    std::int32_t number = 0;
    const bool leaf = token_leaf(node, &number);
    const bool guessed = !leaf && guessed_type_name(node);
    // A guessed name next to a real type is a word in front of it, not a
    // second type.
    if (guessed && g_spec_state.base != 0) return;
    ast_set_base_type(DT_TYPED_WITH_TD);
    if (err_raised()) return;
    g_spec_state.guessed_base = guessed ? 1 : 0;
    FileRecord* f = g_current_file;
    TokenRecord* td = nullptr;
    if (leaf) {
        td = tkn_get_record(f, number);
    } else {
        const WCHAR* name = decl_node_text(node);
        td = tkn_find_identifier_declaration(f, name, 0, g_decl_stmt.line, g_decl_stmt.ordinal);
        // A guess keeps no other declaration of the name (one made of a
        // header read without its own types).
        if (guessed && td != nullptr && !tfix_is_typedef_like(td->data_type)) td = nullptr;
        if (td == nullptr && !trailer_kind()) {
            td = tkn_find_suspected_type_record(f, 0, name, g_decl_stmt.line);
            if (err_raised()) return;
        }
    }
    if (td != nullptr && !tfix_is_typedef_like(td->data_type)) {
        decl_fail(DECL_ERR_DECLARATION, 17);
        return;
    }
    number = td != nullptr ? td->number : 0;
    g_spec_state.type_token = number;
    if ((!trailer_kind() && !decl_no_entities()) || g_decl_stmt.initializer_flag) {
        if (decl_entity_add(LT_TYPEDEF_OBJ, 0, number) < 0) return;
    }
    TokenRecord* tag = nullptr;
    int through = 0;
    if (td != nullptr && ast_resolve_type_token(f, td, &tag, &through) == 1) {
        g_decl_stmt.tag_type_resolved = 1;
        if (g_decl_stmt.kind == LT_STRUCT_DCLN && !decl_no_entities()) decl_entity_add(LT_STRUCT_TAG_TO_VAR_CRLN, 0, -1);
    }
}

// The first placeholder entity reached from `first` along the next links.
int first_placeholder(int first) {
    for (int e = first, steps = 0; e > 0 && steps < 100000; e = decl_entity_next(e), ++steps)
        if (decl_entity_kind(e) == DECL_PLACEHOLDER) return e;
    return -1;
}

// Whether an array's chain ends in a base that is neither tag- nor
// typedef-typed.
bool array_of_plain_base(const TokenRecord* t) {
    if (t->data_type != DT_ARRAY_OF) return false;
    FileRecord* f = g_current_file;
    const TypeChainTable* tc = f->type_chains;
    for (int i = t->link, steps = 0; tc != nullptr && i >= 0 && i < tc->count && steps <= tc->count; ++i, ++steps) {
        if ((tc->entries[i].flags & TCE_LAST) != 0) return !decl_typed_by_tag_or_typedef(tc->entries[i].code);
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Specifiers
// ---------------------------------------------------------------------------

void ast_set_storage_class(int bits) {
    if (g_spec_state.storage != 0) {
        decl_fail(DECL_ERR_DECLARATION, 18);
        return;
    }
    g_spec_state.storage = static_cast<std::uint16_t>(bits);
}

void ast_set_base_type(int code) {
    if (g_spec_state.base != 0 && g_spec_state.guessed_base) {
        // The guessed name before it was a word in front of the type.
        g_spec_state.base = static_cast<std::uint16_t>(code);
        g_spec_state.guessed_base = 0;
        g_spec_state.type_token = 0;
        return;
    }
    if (g_spec_state.base != 0) {
        decl_fail(DECL_ERR_DECLARATION, 18);
        return;
    }
    g_spec_state.base = static_cast<std::uint16_t>(code);
}

void ast_save_specifier_state(SpecifierState* record) { *record = g_spec_state; }
void ast_restore_specifier_state(const SpecifierState* record) { g_spec_state = *record; }

void ast_walk_specifiers(const ExprNode* node) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == DECLRTN_SPCFRS || node->kind == SPCFR_QLFR_LST || node->kind == TYPE_QLFR_LST) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        ast_walk_specifiers(l);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        ast_walk_specifiers(r);
        return;
    }
    if (!trailer_kind()) {
        const ExprNode* keyed = node;
        if ((node->kind == STRUCT_OR_UNION_SPCFR || node->kind == ENUM_SPCFR) && decl_left(node) != nullptr) {
            keyed = decl_left(node);
            if (keyed->kind == DUMMY && decl_left(keyed) != nullptr) keyed = decl_left(keyed);
        }
        decl_entity_bookkeeping(keyed);
    }
    SpecifierState& s = g_spec_state;
    std::int32_t number = 0;
    switch (node->kind) {
    case KY_AUTO: ast_set_storage_class(DTF_AUTO); break;
    case KY_REGISTER: s.flags |= DTF_REGISTER; break;
    case KY_STATIC: ast_set_storage_class(DTF_STATIC); break;
    case KY_EXTERN: ast_set_storage_class(DTF_EXTERN); break;
    case KY_TYPEDEF:
        s.is_typedef = 1;
        s.storage = 0;
        break;
    case KY_CONST:
        if ((s.flags & DTF_CONST) != 0) decl_fail(DECL_ERR_DECLARATION, 17);
        s.flags |= DTF_CONST;
        break;
    case KY_VOLATILE:
        if ((s.flags & DTF_VOLATILE) != 0) decl_fail(DECL_ERR_DECLARATION, 17);
        s.flags |= DTF_VOLATILE;
        break;
    case KY_VOID: ast_set_base_type(DT_VOID); break;
    case KY_CHAR: ast_set_base_type(DT_CHAR); break;
    case KY_FLOAT: ast_set_base_type(DT_FLOAT); break;
    case KY_DOUBLE: ast_set_base_type(DT_DOUBLE); break;
    case KY_INT:
        if (!s.long_long) ast_set_base_type(DT_INT);
        break;
    case KY_LONG:
        if (s.is_short || s.long_long) {
            decl_fail(DECL_ERR_DECLARATION, 18);
        } else if (s.is_long) {
            s.is_long = 0;
            s.long_long = 1;
            if (s.base == 0 || s.base == DT_INT || s.guessed_base) {
                s.base = DT_LONG_LONG_INT;
                s.guessed_base = 0;
                s.type_token = 0;
            } else {
                decl_fail(DECL_ERR_DECLARATION, 18);
            }
        } else {
            s.is_long = 1;
        }
        break;
    case KY_SHORT:
        if (s.is_short || s.is_long || s.long_long)
            decl_fail(DECL_ERR_DECLARATION, 18);
        else
            s.is_short = 1;
        break;
    case KY_SIGNED:
        if (s.is_signed || s.is_unsigned)
            decl_fail(DECL_ERR_DECLARATION, 18);
        else
            s.is_signed = -1;
        break;
    case KY_UNSIGNED:
        if (s.is_signed || s.is_unsigned)
            decl_fail(DECL_ERR_DECLARATION, 18);
        else
            s.is_unsigned = 1;
        break;
    case STRUCT_OR_UNION_SPCFR:
        if (token_leaf(node, &number)) {
            ast_set_base_type(DT_TYPED_WITH_SU_TAG);
            s.type_token = number;
        } else {
            walk_tag_specifier(node, false);
        }
        break;
    case ENUM_SPCFR:
        if (token_leaf(node, &number)) {
            ast_set_base_type(DT_TYPED_WITH_ENUM_TAG);
            s.type_token = number;
        } else {
            walk_tag_specifier(node, true);
        }
        break;
    case TYPEDEF_NAME: walk_typedef_name(node); break;
    default: break;
    }
    if (g_decl_stmt.pending_typedef) {
        s.is_typedef = 1;
        g_decl_stmt.pending_typedef = 0;
    }
    if (err_raised() && err_top_id() == DECL_ERR_DECLARATION) {
        if (auto* range = decl_hooks().set_error_range) range(node->first_covered, node->last_covered);
    }
}

int ast_process_specifiers(const ExprNode* list, TokenRecord* base) {
    g_spec_state = SpecifierState{};
    ast_walk_specifiers(list);
    SpecifierState& s = g_spec_state;
    if (err_raised()) return s.is_typedef;
    if (s.guessed_base && (s.is_short || s.is_long || s.long_long || s.is_signed || s.is_unsigned)) {
        // `API unsigned long v;`: the guessed name is a word in front.
        s.base = s.long_long ? DT_LONG_LONG_INT : 0;
        s.type_token = 0;
        s.guessed_base = 0;
    }
    bool implicit = false;
    int b = s.base;
    if (b == 0) {
        b = DT_INT;
        implicit = true;
    }
    if (s.long_long) {
        b = DT_LONG_LONG_INT;
    } else if (s.is_long) {
        if (b == DT_INT)
            b = DT_LONG_INT;
        else if (b == DT_DOUBLE)
            b = DT_LONG_DOUBLE;
        else if (!decl_typed_by_tag_or_typedef(b)) {
            decl_fail(DECL_ERR_DECLARATION, 16);
            return s.is_typedef;
        }
    } else if (s.is_short) {
        if (b == DT_INT)
            b = DT_SHORT_INT;
        else if (!decl_typed_by_tag_or_typedef(b)) {
            decl_fail(DECL_ERR_DECLARATION, 16);
            return s.is_typedef;
        }
    }
    if (s.is_signed || s.is_unsigned) {
        if (b >= 5 && b <= 16) {
            b = b > 9 ? b + s.is_unsigned : b + s.is_unsigned + s.is_signed;
        } else if (b == DT_LONG_LONG_INT) {
            b += s.is_unsigned;
        } else if (b != DT_TYPED_WITH_TD) {
            decl_fail(DECL_ERR_DECLARATION, 16);
            return s.is_typedef;
        }
    }
    base->data_type = static_cast<std::uint8_t>(b);
    base->attributes = static_cast<std::uint8_t>(s.flags | s.storage);
    if (!s.is_typedef && implicit && b == DT_INT) g_decl_stmt.implicit_flags |= 0x1;
    if (s.type_token != 0) base->link = s.type_token;
    return s.is_typedef;
}

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------

namespace {

TokenRecord g_decl_base;
int g_decl_typedef = 0;

}  // namespace

void ast_process_declaration(const ExprNode* specifiers, const ExprNode* list) {
    g_decl_base = TokenRecord{};
    g_decl_stmt.declarator_has_pointer = 0;
    g_decl_stmt.tag_type_resolved = 0;
    g_decl_typedef = ast_process_specifiers(specifiers, &g_decl_base);
    if (!err_raised() && list != nullptr) {
        decl_macro_calls_between(specifiers, list);
        ast_process_init_declarator_list(list);
    }
    g_decl_stmt.declarator_ordinal = 0;
    g_decl_stmt.tag_type_resolved = 0;
    g_decl_stmt.declarator_has_pointer = 0;
}

void ast_process_init_declarator_list(const ExprNode* node) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == INIT_DECLRTR_LST) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        ast_process_init_declarator_list(l);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        ast_process_init_declarator_list(r);
        return;
    }
    ++g_decl_stmt.declarator_ordinal;
    ast_process_init_declarator(node);
}

void ast_process_init_declarator(const ExprNode* node) {
    int saved = g_decl_chain_count;
    cwa_clear_work_chain_from(saved);
    DeclaratorState ds = {nullptr, saved, DECL_CHAIN_SIZE, -1};
    int line = g_decl_stmt.line;
    std::uint8_t modifier = 0;
    const ExprNode* declarator = node;
    const ExprNode* initializer = nullptr;
    if (node->kind == INIT_DECLRTR) {
        declarator = decl_left(node);
        initializer = decl_right(node);
    }
    auto restore = [&] {
        cwa_clear_work_chain_from(saved);
        g_decl_chain_count = saved;
    };
    ast_process_declarator(declarator, &ds, &modifier);
    if (err_raised()) return restore();
    if (initializer != nullptr && !decl_no_entities()) {
        for (int e = ds.first_entity, steps = 0; e > 0 && steps < 100000; e = decl_entity_next(e), ++steps) {
            if (!crossing_kind(decl_entity_kind(e))) {
                decl_entity_or_flags(e, DEF_INITIALISED);
                break;
            }
        }
        decl_macro_calls_between(declarator, initializer);
    }
    TokenRecord declared = {};
    declared.name = const_cast<WCHAR*>(ds.name);
    declared.number = ds.first_entity;
    if (ds.name == nullptr) {
        decl_fail(DECL_ERR_DECLARATION, 23);
        return restore();
    }
    declared.type_attr = modifier;
    ast_attach_type_chain(&g_decl_base, g_decl_typedef, saved, ds.chain_cursor, &declared);
    if (err_raised()) return restore();
    if (declared.data_type == DT_FN_RETNG) {
        if (initializer != nullptr) declared.attributes |= DTF_DEFINED;
    } else if ((declared.attributes & DTF_EXTERN) == 0) {
        declared.attributes |= DTF_DEFINED;
    }
    TokenRecord* entered = nullptr;
    if (auto* add = decl_hooks().add_declared_object) entered = add(&declared, line);
    if (err_raised() || entered == nullptr) return restore();
    std::int32_t number = entered->number;
    if (!decl_no_entities()) {
        if (initializer != nullptr && ds.first_entity > 0 && !array_of_plain_base(entered)) {
            int p = first_placeholder(ds.first_entity);
            if (p > 0) decl_entity_or_flags(p, DEF_SECOND_OPERAND);
        }
        int p = first_placeholder(ds.first_entity);
        if (p <= 0) {
            decl_fail(DECL_ERR_NO_ENTITY, 548);
            return restore();
        }
        decl_entity_set(p, LT_DECLARED_OBJ, number);
        TokenRecord* td = nullptr;
        int slot = ast_link_typedef_to_variable(entered, &td);
        if (slot != -1 && td != nullptr) {
            int owner = -1;
            for (int e = ds.first_entity, steps = 0; e > 0 && steps < 100000; e = decl_entity_next(e), ++steps) {
                if (crossing_kind(decl_entity_kind(e))) {
                    owner = e;
                    break;
                }
            }
            if (owner > 0) {
                decl_entity_set(owner, decl_entity_kind(owner), td->number);
                int next = decl_entity_next(owner);
                if (next > 0) decl_entity_set(next, decl_entity_kind(next), slot);
            }
        }
        if (initializer != nullptr) {
            entered = tkn_get_record(g_current_file, number);
            ast_process_initializer(g_current_file, initializer, entered);
        }
    }
    restore();
}

TokenRecord* ast_process_function_header(const ExprNode* specifiers, const ExprNode* declarator) {
    TokenRecord base = {};
    int typedef_flag = 0;
    if (specifiers != nullptr) {
        typedef_flag = ast_process_specifiers(specifiers, &base);
        if (err_raised()) return nullptr;
        decl_macro_calls_between(specifiers, declarator);
    } else {
        g_spec_state = SpecifierState{};
        g_decl_stmt.implicit_flags |= 0x1;
    }
    int saved = g_decl_chain_count;
    cwa_clear_work_chain_from(saved);
    DeclaratorState ds = {nullptr, saved, DECL_CHAIN_SIZE, -1};
    std::uint8_t modifier = 0;
    TokenRecord* result = nullptr;
    ast_process_declarator(declarator, &ds, &modifier);
    if (!err_raised()) {
        TokenRecord declared = {};
        declared.name = const_cast<WCHAR*>(ds.name);
        declared.number = ds.first_entity;
        declared.type_attr = modifier;
        if (ds.name == nullptr) {
            decl_fail(DECL_ERR_DECLARATION, 22);
        } else {
            ast_attach_type_chain(&base, typedef_flag, saved, ds.chain_cursor, &declared);
            if (!err_raised()) {
                declared.attributes |= DTF_DEFINED;
                if (auto* add = decl_hooks().add_declared_object) result = add(&declared, g_decl_stmt.line);
                if (err_raised()) result = nullptr;
                if (result != nullptr && !decl_no_entities()) {
                    std::int32_t number = result->number;
                    int p = first_placeholder(ds.first_entity);
                    if (p > 0) decl_entity_set(p, LT_DECLARED_OBJ, number);
                    TokenRecord* td = nullptr;
                    ast_link_typedef_to_variable(result, &td);
                    result = tkn_get_record(g_current_file, number);
                }
            }
        }
    }
    cwa_clear_work_chain_from(saved);
    g_decl_chain_count = saved;
    return result;
}

// ---------------------------------------------------------------------------
// Initializers and type links
// ---------------------------------------------------------------------------

namespace {

int resolve_type_token(FileRecord* file, const TokenRecord* token, TokenRecord** tag, int* through_chain, int depth) {
    *tag = nullptr;
    *through_chain = 0;
    // A cycle of typedef names in a half-edited file ends the walk.
    for (int steps = 0; token != nullptr && steps < TCMP_MAX_DEPTH && depth < TCMP_MAX_DEPTH; ++steps, ++depth) {
        switch (token->data_type) {
        case DT_TD_NAME: {
            const TypeChainTable* t = file->type_chains;
            for (int i = token->link, n = 0; t != nullptr && i >= 0 && i + 1 < t->count && n <= t->count; ++i, ++n) {
                if ((t->entries[i].flags & TCE_LAST) != 0) return 0;
                const TypeChainEntry& next = t->entries[i + 1];
                if (next.code == DT_TYPED_WITH_SU_TAG || next.code == DT_SUSPTD_TYPE_USING_SU_TAG) {
                    *tag = tkn_get_record(file, next.ref);
                    *through_chain = 1;
                    return *tag != nullptr ? 1 : 0;
                }
                if (next.code == DT_TYPED_WITH_TD) {
                    int r = resolve_type_token(file, tkn_get_record(file, next.ref), tag, through_chain, depth + 1);
                    *through_chain = 1;
                    return r;
                }
            }
            return 0;
        }
        case DT_TD_USING_SU_TAG:
        case DT_SUSPTD_TYPE_USING_SU_TAG:
            *tag = tkn_get_record(file, token->link);
            *through_chain = 0;
            return *tag != nullptr ? 1 : 0;
        case DT_TD_USING_TD_NAME: token = tkn_get_record(file, token->link); break;
        default: return 0;
        }
    }
    return 0;
}

}  // namespace

int ast_resolve_type_token(FileRecord* file, const TokenRecord* token, TokenRecord** tag, int* through_chain) {
    return resolve_type_token(lookup_file(file), token, tag, through_chain, 0);
}

bool ast_is_aggregate_type(FileRecord* file, const TokenRecord* token) {
    if (token == nullptr) return false;
    switch (token->data_type) {
    case DT_TYPED_WITH_SU_TAG:
    case DT_ARRAY_OF:
    case DT_SUSPTD_TYPE_USING_SU_TAG: return true;
    case DT_TYPED_WITH_TD: {
        TokenRecord* tag = nullptr;
        int through = 0;
        return ast_resolve_type_token(file, tkn_get_record(file, token->link), &tag, &through) == 1 && through == 0;
    }
    default: return false;
    }
}

void ast_process_initializer(FileRecord* file, const ExprNode* initializer, TokenRecord* declared) {
    if (initializer == nullptr || declared == nullptr) return;
    int saved = g_decl_stmt.initializer_flag;
    if (g_decl_stmt.kind == LT_STRUCT_DCLN_LST_TRLR && !decl_no_entities()) g_decl_stmt.initializer_flag = 1;
    int k = initializer->kind;
    bool brace = k == INITIALIZER1 || k == INITIALIZER2 || k == INIT_LST;
    if (auto* bind = decl_hooks().bind_initializer)
        bind(initializer, declared, brace && ast_is_aggregate_type(file, declared) ? 1 : 0);
    g_decl_stmt.initializer_flag = saved;
}

int ast_link_typedef_to_variable(const TokenRecord* declared, TokenRecord** typedef_token) {
    *typedef_token = nullptr;
    FileRecord* f = g_current_file;
    if (declared == nullptr || f == nullptr) return -1;
    TokenRecord* td = nullptr;
    auto resolves_directly = [&](TokenRecord* candidate) {
        TokenRecord* tag = nullptr;
        int through = 0;
        return candidate != nullptr && ast_resolve_type_token(f, candidate, &tag, &through) == 1 && through == 0;
    };
    if (declared->data_type == DT_TYPED_WITH_TD) {
        TokenRecord* c = tkn_get_record(f, declared->link);
        if (resolves_directly(c)) td = c;
    } else if ((declared->data_type == DT_FN_RETNG || declared->data_type == DT_ARRAY_OF) && declared->link >= 0) {
        const TypeChainTable* t = f->type_chains;
        for (int i = declared->link + 1, n = 0; t != nullptr && i < t->count && n <= t->count; ++i, ++n) {
            const TypeChainEntry& e = t->entries[i - 1];
            if ((e.flags & TCE_LAST) != 0) break;
            const TypeChainEntry& x = t->entries[i];
            if (x.code == DT_TYPED_WITH_TD) {
                TokenRecord* c = tkn_get_record(f, x.ref);
                if (resolves_directly(c)) td = c;
                break;
            }
            if (x.code == DT_PTR_TO || x.code == DT_TYPED_WITH_SU_TAG || x.code == DT_SUSPTD_TYPE_USING_SU_TAG) break;
            if ((x.flags & TCE_LAST) != 0) break;
        }
    }
    if (td == nullptr) return -1;
    auto* ref = decl_hooks().ref_tag_to_object;
    if (ref == nullptr) return -1;
    *typedef_token = td;
    return ref(td->number, declared->number);
}

int decl_identifier_type(const ExprNode* token) {
    int dt = tkn_find_identifier_type(decl_node_text(token), g_decl_stmt.line, g_decl_stmt.ordinal);
    // Only a type name is an answer the grammar can use. Any other record
    // (an object, a function, a name only seen in an unparsed statement) may
    // come from a header whose types are unknown here (a missing system
    // header makes `size_t f(void);` a function named size_t): the name stays
    // undeclared, so a statement that fails can still take it for a type.
    return tfix_is_typedef_like(dt) && dt != DT_SUSPTD_TYPE ? dt : -1;
}

void decl_install_identifier_type(int (**slot)(const ExprNode* token)) {
    if (slot != nullptr) *slot = decl_identifier_type;
}

void decl_install_grammar_hooks() { decl_install_identifier_type(&gram_hooks().identifier_type); }

bool decl_is_specifier_keyword(int code) {
    switch (code) {
    case KY_AUTO:
    case KY_REGISTER:
    case KY_STATIC:
    case KY_EXTERN:
    case KY_TYPEDEF:
    case KY_CONST:
    case KY_VOLATILE:
    case KY_VOID:
    case KY_CHAR:
    case KY_SHORT:
    case KY_INT:
    case KY_LONG:
    case KY_FLOAT:
    case KY_DOUBLE:
    case KY_SIGNED:
    case KY_UNSIGNED:
    case KY_STRUCT:
    case KY_UNION:
    case KY_ENUM: return true;
    default: return false;
    }
}

int tkn_type_word_or_declared_at(int token_index, int line) {
    if (token_index < 0 || token_index >= g_parser_token_count) return 0;
    const ParserToken* t = ptkn_at(token_index);
    if (t == nullptr) return 0;
    if (decl_is_specifier_keyword(t->code)) return 1;
    if (t->code != IDFR || t->text == nullptr || t->text[0] == 0 || g_current_file == nullptr) return 0;
    FileRecord* found_in = nullptr;
    TokenRecord* r = tkn_find_identifier_declaration(t->text, DT_TD_USING_TD_NAME, DSRCH_IMPORT, line, &found_in, 1,
                                                     DSRCH_WITH_INCLUDES);
    return r != nullptr ? 1 : 0;
}
