#include <cstdio>
#include <cstring>

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "decl_process.h"
#include "ech_chain.h"
#include "err_record.h"
#include "glist_global_list.h"
#include "tcmp_same_type.h"
#include "tkn_access.h"

namespace {

constexpr int TAG_NAME_BUFFER = 40;
constexpr std::int32_t TAG_COUNTER_LIMIT = 2147482646;
WCHAR g_struct_tag_name[TAG_NAME_BUFFER];
WCHAR g_enum_tag_name[TAG_NAME_BUFFER];

const WCHAR* generated_name(WCHAR* buffer, const char* prefix, std::int32_t* counter) {
    if (*counter < 1 || *counter > TAG_COUNTER_LIMIT) *counter = 1;
    char text[TAG_NAME_BUFFER];
    std::snprintf(text, sizeof text, "%s%d", prefix, static_cast<int>(*counter));
    std::memset(buffer, 0, sizeof(WCHAR) * TAG_NAME_BUFFER);
    for (int i = 0; text[i] != 0 && i < TAG_NAME_BUFFER - 1; ++i) buffer[i] = static_cast<WCHAR>(text[i]);
    ++*counter;
    return buffer;
}

void name_tag(TokenRecord* tag, const ExprNode* tag_name, bool is_enum) {
    if (tag_name == nullptr) {
        tag->name = const_cast<WCHAR*>(is_enum ? ast_enum_tag_name(nullptr) : ast_struct_tag_name(nullptr));
        tag->flags |= DTW_GENERATED_NAME;
        return;
    }
    if (tag_name->kind == MOD_IDFR) {
        ast_apply_modifier_list(decl_left(tag_name), &tag->type_attr);
        decl_macro_calls_between(decl_left(tag_name), decl_right(tag_name));
        tag->name = const_cast<WCHAR*>(decl_node_text(decl_right(tag_name)));
        return;
    }
    decl_entity_bookkeeping(tag_name);
    tag->name = const_cast<WCHAR*>(decl_node_text(tag_name));
}

int enclosing_tag() {
    auto* find = decl_hooks().find_enclosing_tag;
    return find != nullptr ? find(g_decl_stmt.line, g_decl_stmt.ordinal) : decl_open_tag();
}

// Position after the member run of a tag in the global list, -1 when the
// tag has none.
int member_insert_position(FileRecord* f, int tag_number) {
    const TokenRecord* tag = tkn_get_record(f, tag_number);
    if (tag == nullptr) return -1;
    int head = tag->link;
    if (head <= 0 || head >= f->token_index->count) return -1;
    const TokenIndexEntry& e = f->token_index->entries[head];
    int list = tkn_global_list_index();
    if (e.list != list) return -1;
    const TokenBlock* b = f->object_lists[list].tokens;
    for (int i = e.position; i < b->count; ++i)
        if ((b->tokens[i].attributes & TKA_RUN_END) != 0) return i + 1;
    return b->count;
}

// Marks the last work token of a run and returns the number written.
int close_run(TokenRecord* tokens, int first, int next) {
    if (next <= first) return 0;
    tokens[next - 1].attributes |= TKA_RUN_END;
    return next - first;
}

// One past the highest member work slot that may hold data: the slots from it
// to the end are zero, so emptying the array stops there.
int g_member_dirty_end = DECL_MEMBER_TOKENS + 1;

void note_member_slot(int index) {
    if (index + 1 > g_member_dirty_end) g_member_dirty_end = index + 1;
}

int close_member_run(int next) {
    if (next > 0) note_member_slot(next - 1);
    return close_run(g_member_work_tokens, 0, next);
}

bool bit_field_typedef_ok(FileRecord* f, const TokenRecord* member) {
    const TokenRecord* td = tkn_get_record(f, member->link);
    for (int steps = 0; td != nullptr && td->data_type == DT_TD_USING_TD_NAME && steps < TCMP_MAX_DEPTH; ++steps)
        td = tkn_get_record(f, td->link);
    if (td == nullptr) return false;
    if (td->data_type == DT_SUSPTD_TYPE) return true;
    int code = tcmp_packed_code(td->link);
    return td->data_type == DT_TD_NAME_PRMTV && code >= 8 && code <= 16;
}

void process_member_declarator(const ExprNode* node, const TokenRecord* base, int typedef_flag,
                               MemberWorkContext* ctx) {
    DeclaratorState ds = {nullptr, ctx->chain_cursor, ctx->chain_limit - 1, -1};
    std::uint8_t modifier = 0;
    int start = ctx->chain_cursor;
    bool bit_field = node->kind == STRUCT_DECLRTR;
    std::int32_t width = 0;
    if (bit_field) {
        const ExprNode* declarator = decl_left(node);
        const ExprNode* w = decl_right(node);
        if (declarator != nullptr) {
            ast_process_declarator(declarator, &ds, &modifier);
            if (err_raised()) return;
            decl_macro_calls_between(declarator, w);
        } else if (!decl_no_entities()) {
            decl_entity_bookkeeping(node);
            ds.first_entity = decl_entity_add(DECL_PLACEHOLDER, 0, 0);
        }
        if (!decl_no_entities()) {
            int before = ech_count();
            auto* collect = decl_hooks().collect_expression_entities;
            int first = -1;
            if (collect != nullptr) {
                first = collect(w);
            } else if (w != nullptr) {
                first = decl_entity_add(DECL_PLACEHOLDER, 0, -1);
            }
            if (err_raised()) return;
            if (first == -1 && ech_count() == before) {
                decl_fail(DECL_ERR_NO_ENTITY, 565);
                return;
            }
            for (int e = before > 0 ? before : 1; e < ech_count(); ++e) {
                if (decl_entity_kind(e) == DECL_PLACEHOLDER && e != ds.first_entity)
                    decl_entity_set(e, LT_BIT_FIELD, decl_entity_value(e));
                if (e != ds.first_entity) decl_entity_or_flags(e, DEF_FILLED);
            }
            width = ast_constant_value(w);
        }
    } else {
        ast_process_declarator(node, &ds, &modifier);
        if (err_raised()) return;
    }
    if (ctx->next_token >= ctx->limit) {
        decl_fail(DECL_ERR_MEMBERS, 565);
        return;
    }
    note_member_slot(ctx->next_token);
    TokenRecord& t = g_member_work_tokens[ctx->next_token];
    t = TokenRecord{};
    t.name = const_cast<WCHAR*>(ds.name);
    t.type_attr = modifier;
    bool elements = ds.chain_cursor != start;
    if (!(ds.name != nullptr || (bit_field && !elements)) || (bit_field && elements)) {
        decl_fail(DECL_ERR_DECLARATION, 565);
        return;
    }
    TokenRecord b = *base;
    int end = ast_attach_type_chain(&b, typedef_flag, start, ds.chain_cursor, &t);
    if (err_raised()) return;
    if (bit_field) {
        int code = t.data_type;
        if (code >= DT_INT && code <= DT_LONG_INT) {
            t.data_type = static_cast<std::uint8_t>(code - 8);
        } else if (code == DT_LONG_INT_UNSG || (code >= DT_CHAR_SGND && code <= DT_SHORT_INT_UNSG)) {
            // unsigned long, the char and the short types: the other code.
            t.data_type = DT_BIT_FIELD_OTHER;
        } else if (!(code == DT_TYPED_WITH_TD && bit_field_typedef_ok(g_current_file, &t))) {
            decl_fail(DECL_ERR_DECLARATION, 565);
            return;
        }
        t.size = width;
    }
    if (!decl_no_entities() && ds.first_entity > 0) {
        int p = ds.first_entity;
        for (int e = ds.first_entity, steps = 0; e > 0 && steps < 100000; e = decl_entity_next(e), ++steps) {
            if (decl_entity_kind(e) == DECL_PLACEHOLDER) {
                p = e;
                break;
            }
        }
        decl_entity_set(p, DECL_PLACEHOLDER, ctx->next_token);
        t.number = p;
        t.flags |= DTW_ENTITY_IN_NUMBER;
    }
    ctx->chain_cursor = end > ctx->chain_cursor ? end : ds.chain_cursor;
    if (ctx->chain_cursor > DECL_CHAIN_SIZE) ctx->chain_cursor = DECL_CHAIN_SIZE;
    g_decl_chain_count = ctx->chain_cursor;
    ++ctx->next_token;
}

void process_member_declarators(const ExprNode* node, const TokenRecord* base, int typedef_flag,
                                MemberWorkContext* ctx) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == STRUCT_DECLRTR_LST || (node->kind == INIT_DECLRTR_LST && g_decl_stmt.in_struct_body)) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        process_member_declarators(l, base, typedef_flag, ctx);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        process_member_declarators(r, base, typedef_flag, ctx);
        return;
    }
    process_member_declarator(node, base, typedef_flag, ctx);
}

void empty_work(TokenRecord* tokens, int count) {
    std::memset(tokens, 0, sizeof(TokenRecord) * static_cast<std::size_t>(count));
}

void empty_member_work() {
    empty_work(g_member_work_tokens, g_member_dirty_end);
    g_member_dirty_end = 0;
}

void enumerator(const ExprNode* node, MemberWorkContext* ctx) {
    const ExprNode* name = node->kind == ENUMRTR ? decl_left(node) : node;
    const ExprNode* value = node->kind == ENUMRTR ? decl_right(node) : nullptr;
    int placeholder = -1;
    int owner = -1;
    if (!decl_no_entities()) {
        decl_entity_bookkeeping(name);
        placeholder = decl_entity_add(DECL_PLACEHOLDER, 0, value != nullptr ? -1 : 0);
        if (err_raised()) return;
        if (value != nullptr) {
            decl_macro_calls_between(name, value);
            owner = decl_entity_add(LT_CRLN_OWNER_ID, 0, -1);
            decl_entity_add(LT_INITIALIZER_CRLN, 0, -1);
            int before = ech_count();
            auto* collect = decl_hooks().collect_expression_entities;
            if (collect != nullptr)
                collect(value);
            else
                decl_entity_add(DECL_PLACEHOLDER, 0, -1);
            if (err_raised()) return;
            for (int e = before > 0 ? before : 1; e < ech_count(); ++e) {
                if (decl_entity_kind(e) == DECL_PLACEHOLDER) decl_entity_set(e, LT_INITIALIZER, decl_entity_value(e));
                decl_entity_or_flags(e, DEF_FILLED);
            }
        }
    }
    if (ctx->next_token >= ctx->limit) {
        decl_fail(DECL_ERR_MEMBERS, 565);
        return;
    }
    TokenRecord& t = g_decl_enum_work[ctx->next_token];
    t = TokenRecord{};
    // The value is bound to the constant when the constant is entered.
    g_decl_enum_values[ctx->next_token] = DeclEnumValue{value, owner > 0 ? owner : -1};
    t.data_type = DT_ENUM_CONST;
    t.name = const_cast<WCHAR*>(decl_node_text(name));
    if (value != nullptr) {
        t.flags |= DTW_EXPLICIT_VALUE;
        t.link = 0;
        g_enum_value_offset = 1;
    } else {
        t.link = g_enum_value_offset++;
    }
    if (placeholder > 0) {
        t.number = placeholder;
        decl_entity_set(placeholder, DECL_PLACEHOLDER, ctx->next_token);
    }
    ++ctx->next_token;
}

// Component entities of a member run: each work token's placeholder takes
// the entered token's number.
void fill_component_entities(const TokenRecord* work, int count, FileRecord* f, int first_position) {
    if (decl_no_entities()) return;
    int list = tkn_global_list_index();
    const TokenBlock* b = f->object_lists[list].tokens;
    for (int i = 0; i < count; ++i) {
        int entity = work[i].number;
        if (entity <= 0 || (work[i].flags & DTW_ENTITY_IN_NUMBER) == 0) continue;
        int pos = first_position + i;
        if (pos >= b->count) break;
        decl_entity_set(entity, LT_COMPONENT, b->tokens[pos].number);
        decl_entity_or_flags(entity, DEF_FILLED);
    }
}

}  // namespace

const WCHAR* ast_struct_tag_name(const ExprNode* node) {
    if (node != nullptr) return decl_node_text(node->kind == MOD_IDFR ? decl_right(node) : node);
    FileRecord* f = g_current_file;
    std::int32_t dummy = 1;
    if (auto* renumber = decl_hooks().renumber_generated_names; renumber != nullptr && f != nullptr) renumber(f);
    return generated_name(g_struct_tag_name, "___VantrelC_NoNameStruct", f != nullptr ? &f->next_struct_tag_no : &dummy);
}

const WCHAR* ast_enum_tag_name(const ExprNode* node) {
    if (node != nullptr) return decl_node_text(node->kind == MOD_IDFR ? decl_right(node) : node);
    FileRecord* f = g_current_file;
    std::int32_t dummy = 1;
    if (auto* renumber = decl_hooks().renumber_generated_names; renumber != nullptr && f != nullptr) renumber(f);
    return generated_name(g_enum_tag_name, "___VantrelC_NoNameEnum", f != nullptr ? &f->next_enum_tag_no : &dummy);
}

void ast_name_struct_tag(TokenRecord* tag, const ExprNode* tag_name) { name_tag(tag, tag_name, false); }
void ast_name_enum_tag(TokenRecord* tag, const ExprNode* tag_name) { name_tag(tag, tag_name, true); }

void ast_process_member_declaration(const ExprNode* specifiers, const ExprNode* declarators,
                                    MemberWorkContext* ctx) {
    g_decl_stmt.tag_type_resolved = 0;
    g_decl_stmt.declarator_has_pointer = 0;
    TokenRecord base = {};
    int typedef_flag = ast_process_specifiers(specifiers, &base);
    if (err_raised()) return;
    decl_macro_calls_between(specifiers, declarators);
    process_member_declarators(declarators, &base, typedef_flag, ctx);
}

void ast_process_member_declarations(const ExprNode* node, MemberWorkContext* ctx) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == STRUCT_DECLRTN_LST) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        ast_process_member_declarations(l, ctx);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        ast_process_member_declarations(r, ctx);
        return;
    }
    if (node->kind == STRUCT_DECLRTN) ast_process_member_declaration(decl_left(node), decl_right(node), ctx);
}

TokenRecord* ast_define_struct(const ExprNode* keyword, const ExprNode* tag_name, const ExprNode* body) {
    decl_entity_bookkeeping(keyword);
    decl_macro_calls_between(keyword, tag_name != nullptr ? tag_name : body);
    int saved_chain = g_decl_chain_count;
    empty_member_work();
    TokenRecord tag = {};
    name_tag(&tag, tag_name, false);
    tag.data_type = static_cast<std::uint8_t>(keyword != nullptr && keyword->kind == KY_UNION ? DT_UNION_TAG
                                                                                               : DT_STRUCT_TAG);
    tag.link = -1;
    tag.number = -1;
    int placeholder = decl_no_entities() ? -1 : decl_entity_add(DECL_PLACEHOLDER, 0, 0);
    if (err_raised()) return nullptr;
    // Members declared inside the body see the header's context.
    SpecifierState outer;
    ast_save_specifier_state(&outer);
    std::int32_t outer_resolved = g_decl_stmt.tag_type_resolved;
    std::int32_t outer_pointer = g_decl_stmt.declarator_has_pointer;
    TokenRecord* result = nullptr;
    if (body != nullptr) {
        decl_macro_calls_between(tag_name, body);
        MemberWorkContext ctx = {0, DECL_MEMBER_TOKENS, g_decl_chain_count, DECL_CHAIN_SIZE};
        ast_process_member_declarations(body, &ctx);
        if (!err_raised() && close_member_run(ctx.next_token) > 0) tag.link = 0;
    }
    ast_restore_specifier_state(&outer);
    g_decl_stmt.tag_type_resolved = outer_resolved;
    g_decl_stmt.declarator_has_pointer = outer_pointer;
    if (!err_raised()) {
        auto* add = decl_hooks().add_declared_object;
        result = add != nullptr ? add(&tag, g_decl_stmt.line) : nullptr;
        if (err_raised()) result = nullptr;
        if (result != nullptr && placeholder > 0) {
            decl_entity_set(placeholder, LT_DEFINED_TAG, result->number);
            if ((tag.flags & DTW_GENERATED_NAME) != 0) decl_entity_or_flags(placeholder, DEF_GENERATED_TAG);
        }
    }
    cwa_clear_work_chain_from(saved_chain);
    g_decl_chain_count = saved_chain;
    return result;
}

void ast_process_enumerator_list(const ExprNode* node, MemberWorkContext* ctx) {
    if (node == nullptr || err_raised()) return;
    if (node->kind == ENUMRTR_LST) {
        const ExprNode* l = decl_left(node);
        const ExprNode* r = decl_right(node);
        ast_process_enumerator_list(l, ctx);
        if (err_raised()) return;
        decl_macro_calls_between(l, r);
        ast_process_enumerator_list(r, ctx);
        return;
    }
    enumerator(node, ctx);
}

TokenRecord* ast_define_enum(const ExprNode* keyword, const ExprNode* tag_name, const ExprNode* body) {
    decl_entity_bookkeeping(keyword);
    decl_macro_calls_between(keyword, tag_name != nullptr ? tag_name : body);
    empty_work(g_decl_enum_work, DECL_ENUM_TOKENS + 1);
    TokenRecord tag = {};
    name_tag(&tag, tag_name, true);
    tag.data_type = DT_ENUM_TAG;
    tag.link = -1;
    tag.number = -1;
    int placeholder = decl_no_entities() ? -1 : decl_entity_add(DECL_PLACEHOLDER, 0, -1);
    if (err_raised()) return nullptr;
    // Every enum counts its implicit values from 0.
    g_enum_value_offset = 0;
    if (body != nullptr) {
        decl_macro_calls_between(tag_name, body);
        MemberWorkContext ctx = {0, DECL_ENUM_TOKENS, 0, 0};
        ast_process_enumerator_list(body, &ctx);
        if (!err_raised() && close_run(g_decl_enum_work, 0, ctx.next_token) > 0) tag.link = 0;
    }
    TokenRecord* result = nullptr;
    if (!err_raised()) {
        auto* add = decl_hooks().add_declared_object;
        result = add != nullptr ? add(&tag, g_decl_stmt.line) : nullptr;
        if (err_raised()) result = nullptr;
        if (result != nullptr && placeholder > 0) {
            decl_entity_set(placeholder, LT_DEFINED_TAG, result->number);
            if ((tag.flags & DTW_GENERATED_NAME) != 0) decl_entity_or_flags(placeholder, DEF_GENERATED_TAG);
        }
    }
    g_enum_value_offset = 0;
    return result;
}

void ast_process_struct_header(const ExprNode* specifiers, const ExprNode* keyword, const ExprNode* tag_name,
                               std::int32_t* tag_number) {
    *tag_number = -1;
    if (!db_recollecting()) g_decl_stmt.kind = g_decl_stmt.nested_tag_header ? LT_STRUCT_DCLN_LST_HDR_IS
                                                                             : LT_STRUCT_DCLN_LST_HDR;
    g_decl_stmt.enclosing_tag = -1;
    g_decl_stmt.link_entity = -1;
    TokenRecord base = {};
    int typedef_flag = 0;
    if (specifiers != nullptr) {
        typedef_flag = ast_process_specifiers(specifiers, &base);
        if (err_raised()) return;
        decl_macro_calls_between(specifiers, keyword);
    }
    decl_entity_bookkeeping(keyword);
    decl_macro_calls_between(keyword, tag_name);
    TokenRecord tag = {};
    tag.data_type = static_cast<std::uint8_t>(keyword != nullptr && keyword->kind == KY_UNION ? DT_UNION_TAG
                                                                                               : DT_STRUCT_TAG);
    tag.link = -1;
    tag.number = -1;
    ast_name_struct_tag(&tag, tag_name);
    if (specifiers != nullptr) tag.attributes = typedef_flag ? static_cast<std::uint8_t>(DTF_TAG_IN_TYPEDEF) : base.attributes;
    tag.attributes |= DTF_DEFINED;
    FileRecord* f = g_current_file;
    auto* add = decl_hooks().add_declared_object;
    TokenRecord* entered = add != nullptr ? add(&tag, g_decl_stmt.line) : nullptr;
    if (err_raised() || entered == nullptr) return;
    std::int32_t number = entered->number;
    if (!decl_no_entities()) {
        std::uint32_t flags = (tag.flags & DTW_GENERATED_NAME) != 0 ? static_cast<std::uint32_t>(DEF_GENERATED_TAG) : 0u;
        decl_entity_add(LT_DEFINED_TAG, flags, number);
        if (err_raised()) return;
    }
    // The head of the tag's member list in the global list.
    TokenRecord copy = *entered;
    copy.attributes |= TKA_RUN_END;
    TokenRecord* head = tkn_add_to_global_list(f, &copy, -1, g_decl_stmt.line);
    if (err_raised() || head == nullptr) return;
    std::int32_t head_number = head->number;
    entered = tkn_get_record(f, number);
    if (entered != nullptr) entered->link = head_number;
    *tag_number = number;
    if (!decl_no_entities() && g_decl_stmt.kind == LT_STRUCT_DCLN_LST_HDR_IS) {
        int outer = enclosing_tag();
        if (outer > 0) {
            int e = decl_entity_add(LT_STRUCT_TAG_TO_VAR_CRLN, 0, outer);
            g_decl_stmt.enclosing_tag = outer;
            g_decl_stmt.link_entity = e;
        }
    }
    decl_push_open_tag(number);
}

namespace {

// Enters the member work run of one statement after the tag's member list.
void enter_member_run(int next, bool link_tag) {
    FileRecord* f = g_current_file;
    int tag = enclosing_tag();
    int pos = member_insert_position(f, tag);
    if (next <= 0 || err_raised()) return;
    close_member_run(next);
    TokenRecord* first = tkn_add_to_global_list(f, g_member_work_tokens, pos, g_decl_stmt.line);
    if (err_raised() || first == nullptr) return;
    int at = pos >= 0 ? pos : static_cast<int>(first - f->object_lists[tkn_global_list_index()].tokens->tokens);
    fill_component_entities(g_member_work_tokens, next, f, at);
    if (link_tag && !decl_no_entities() && first->name != nullptr) {
        const TokenBlock* b = f->object_lists[tkn_global_list_index()].tokens;
        int slot = ast_link_member_tag(&b->tokens[at], tag);
        if (slot != -1) {
            for (int e = 1; e < ech_count(); ++e) {
                if (decl_entity_kind(e) == LT_STRUCT_TAG_TO_VAR_CRLN) {
                    decl_entity_set(e, LT_STRUCT_TAG_TO_VAR_CRLN, slot);
                    break;
                }
            }
        }
    }
}

}  // namespace

void ast_process_member_statement(const ExprNode* specifiers, const ExprNode* declarators) {
    int saved_chain = g_decl_chain_count;
    empty_member_work();
    cwa_clear_work_chain_from(saved_chain);
    MemberWorkContext ctx = {0, DECL_MEMBER_TOKENS, saved_chain, DECL_CHAIN_SIZE};
    ast_process_member_declaration(specifiers, declarators, &ctx);
    if (!err_raised() && declarators != nullptr) enter_member_run(ctx.next_token, true);
    cwa_clear_work_chain_from(saved_chain);
    g_decl_chain_count = saved_chain;
}

void ast_process_nested_trailer(const ExprNode* specifiers, const ExprNode* declarators) {
    int saved_chain = g_decl_chain_count;
    empty_member_work();
    MemberWorkContext ctx = {0, DECL_MEMBER_TOKENS, saved_chain, DECL_CHAIN_SIZE};
    ast_process_member_declaration(specifiers, declarators, &ctx);
    if (!err_raised() && declarators != nullptr) enter_member_run(ctx.next_token, false);
    cwa_clear_work_chain_from(saved_chain);
    g_decl_chain_count = saved_chain;
}

void ast_process_struct_trailer(const ExprNode* specifiers, const ExprNode* declarators) {
    // The body ends here: the enclosing tag is the next one out.
    decl_pop_open_tag();
    if ((g_decl_stmt.parse_options & 0x80) != 0 || g_decl_stmt.in_struct_body || decl_open_tag() > 0) {
        if (declarators != nullptr) ast_process_nested_trailer(specifiers, declarators);
    } else {
        ast_process_declaration(specifiers, declarators);
    }
}

void ast_process_enum_header(const ExprNode* specifiers, const ExprNode* keyword, const ExprNode* tag_name) {
    if (!db_recollecting()) g_decl_stmt.kind = g_decl_stmt.nested_tag_header ? LT_ENUM_LST_HDR_IS : LT_ENUM_LST_HDR;
    TokenRecord base = {};
    int typedef_flag = 0;
    if (specifiers != nullptr) {
        typedef_flag = ast_process_specifiers(specifiers, &base);
        if (err_raised()) return;
        decl_macro_calls_between(specifiers, keyword);
    }
    decl_entity_bookkeeping(keyword);
    decl_macro_calls_between(keyword, tag_name);
    TokenRecord tag = {};
    tag.data_type = DT_ENUM_TAG;
    tag.link = -1;
    tag.number = -1;
    ast_name_enum_tag(&tag, tag_name);
    if (specifiers != nullptr) tag.attributes = typedef_flag ? static_cast<std::uint8_t>(DTF_TAG_IN_TYPEDEF) : base.attributes;
    tag.attributes |= DTF_DEFINED;
    auto* add = decl_hooks().add_declared_object;
    TokenRecord* entered = add != nullptr ? add(&tag, g_decl_stmt.line) : nullptr;
    if (err_raised() || entered == nullptr) return;
    if (!decl_no_entities()) {
        std::uint32_t flags = (tag.flags & DTW_GENERATED_NAME) != 0 ? static_cast<std::uint32_t>(DEF_GENERATED_TAG) : 0u;
        decl_entity_add(LT_DEFINED_TAG, flags, entered->number);
    }
    // The enumerators of this enum count from 0, whatever came before.
    g_enum_value_offset = 0;
    decl_push_open_tag(entered->number);
}

void ast_process_enumerator_statement(const ExprNode* list) {
    empty_work(g_decl_enum_work, DECL_ENUM_TOKENS + 1);
    if (list == nullptr) return;
    FileRecord* f = g_current_file;
    int tag = enclosing_tag();
    MemberWorkContext ctx = {0, DECL_ENUM_TOKENS, 0, 0};
    ast_process_enumerator_list(list, &ctx);
    if (!err_raised() && ctx.next_token > 0) {
        close_run(g_decl_enum_work, 0, ctx.next_token);
        int index = obj_add_member_tokens(f, tag, g_decl_enum_work, g_decl_stmt.line);
        TokenRecord* t = tkn_get_record(f, tag);
        // The tag's link names its first enumerator; later statements of the
        // same body add after it.
        if (!err_raised() && t != nullptr && index >= 0 && t->link < 0) t->link = index;
    }
    if (err_raised()) {
        if (err_top_id() == DECL_ERR_MEMBERS) {
            err_reset();
            decl_fail(DECL_ERR_DECLARATION, 0);
        }
        for (int i = 0; i < ctx.next_token && i < DECL_ENUM_TOKENS; ++i) {
            int e = g_decl_enum_work[i].number;
            if (e > 0 && e < ech_count()) decl_entity_set(e, decl_entity_kind(e), -1);
            if ((g_decl_enum_work[i].attributes & TKA_RUN_END) != 0) break;
        }
    }
}

bool ast_enum_trailer_in_struct() {
    // The enum's body has ended; a struct body around it makes the trailer's
    // declarators members.
    return g_decl_stmt.in_struct_body != 0 || decl_open_tag() > 0;
}

void ast_process_enum_trailer(const ExprNode* specifiers, const ExprNode* declarators) {
    decl_pop_open_tag();
    if (ast_enum_trailer_in_struct()) {
        if (declarators != nullptr) ast_process_nested_trailer(specifiers, declarators);
    } else {
        ast_process_declaration(specifiers, declarators);
    }
}

int ast_link_member_tag(const TokenRecord* member, int enclosing) {
    if (member == nullptr) return -1;
    FileRecord* f = g_current_file;
    int tag = -1;
    if (member->data_type == DT_TYPED_WITH_SU_TAG || member->data_type == DT_SUSPTD_TYPE_USING_SU_TAG) {
        tag = member->link;
    } else if ((member->data_type == DT_FN_RETNG || member->data_type == DT_ARRAY_OF) && member->link >= 0) {
        const TypeChainTable* t = f->type_chains;
        for (int i = member->link + 1, n = 0; t != nullptr && i < t->count && n <= t->count; ++i, ++n) {
            if ((t->entries[i - 1].flags & TCE_LAST) != 0) break;
            const TypeChainEntry& e = t->entries[i];
            if (e.code == DT_FN_RETNG || e.code == DT_ARRAY_OF) {
                tag = e.ref;
                break;
            }
        }
    }
    if (tag <= 0) return -1;
    auto* ref = decl_hooks().ref_tag_to_object;
    return ref != nullptr ? ref(tag, enclosing) : -1;
}
