#include "decl_state.h"

#include <cstring>

#include "db_enums.h"
#include "dbm_tables.h"
#include "ech_chain.h"
#include "err_record.h"

std::int32_t g_decl_chain_count = 0;
TokenRecord g_decl_enum_work[DECL_ENUM_TOKENS + 1];
DeclEnumValue g_decl_enum_values[DECL_ENUM_TOKENS + 1];
TokenRecord g_param_work_tokens[DECL_PARAM_TOKENS + 1];
std::int32_t g_param_work_start = 0;
std::int32_t g_enum_value_offset = 0;
SpecifierState g_spec_state = {};
DeclStmtContext g_decl_stmt = {};

namespace {

constexpr int OPEN_TAG_DEPTH = 64;
std::int32_t g_open_tags[OPEN_TAG_DEPTH];
int g_open_tag_count = 0;
// First entity of the current statement's chain and its last one.
int g_stmt_first_entity = -1;
int g_stmt_last_entity = -1;
int g_stmt_entity_count = 0;

}  // namespace

DeclHooks& decl_hooks() {
    static DeclHooks hooks;
    return hooks;
}

void decl_fail(int error_id, int operation_code) {
    g_error_in_id = operation_code;
    err_fail(error_id);
}

const WCHAR* decl_node_text(const ExprNode* n) {
    if (n == nullptr) return nullptr;
    std::uint16_t ref = n->child_flags;
    return (ref == 2 || ref == 4 || ref == 32) ? n->left.text : nullptr;
}

void decl_begin_statement(int kind, int line, int ordinal) {
    std::uint32_t options = g_decl_stmt.parse_options;
    int in_body = g_decl_stmt.in_struct_body;
    g_decl_stmt = DeclStmtContext{};
    g_decl_stmt.kind = kind;
    g_decl_stmt.collect_kind = kind;
    g_decl_stmt.line = line;
    g_decl_stmt.ordinal = ordinal;
    g_decl_stmt.list_index = -1;
    g_decl_stmt.enclosing_tag = -1;
    g_decl_stmt.link_entity = -1;
    g_decl_stmt.parse_options = options;
    g_decl_stmt.in_struct_body = in_body;
    g_decl_chain_count = 0;
    g_param_work_start = 0;
    g_stmt_first_entity = g_stmt_last_entity = -1;
    g_stmt_entity_count = 0;
}

void decl_set_parse_position(int line, int ordinal) {
    g_decl_stmt.line = line;
    g_decl_stmt.ordinal = ordinal;
}

void decl_reset_work_areas() {
    std::memset(g_work_type_chain, 0, sizeof g_work_type_chain);
    std::memset(g_member_work_tokens, 0, sizeof g_member_work_tokens);
    std::memset(g_decl_enum_work, 0, sizeof g_decl_enum_work);
    std::memset(g_decl_enum_values, 0, sizeof g_decl_enum_values);
    std::memset(g_param_work_tokens, 0, sizeof g_param_work_tokens);
    g_decl_chain_count = 0;
    g_param_work_start = 0;
    g_enum_value_offset = 0;
    g_spec_state = SpecifierState{};
    g_decl_stmt = DeclStmtContext{};
    g_decl_stmt.list_index = -1;
    g_decl_stmt.enclosing_tag = -1;
    g_decl_stmt.link_entity = -1;
    g_open_tag_count = 0;
    g_stmt_first_entity = g_stmt_last_entity = -1;
    g_stmt_entity_count = 0;
}

int decl_entity_add(int kind, std::uint32_t flags, int value) {
    int index = lt_entity_append(kind, flags, value, nullptr);
    if (index < 0) return -1;
    if (g_stmt_first_entity == -1) g_stmt_first_entity = index;
    g_stmt_last_entity = index;
    ++g_stmt_entity_count;
    return index;
}

int decl_entity_kind(int index) {
    if (index <= 0 || index >= ech_count()) return -1;
    return ech_get(index).kind;
}
std::uint32_t decl_entity_flags(int index) {
    if (index <= 0 || index >= ech_count()) return 0;
    return static_cast<std::uint32_t>(ech_get(index).flags);
}
int decl_entity_value(int index) {
    if (index <= 0 || index >= ech_count()) return 0;
    return ech_get(index).value;
}
int decl_entity_next(int index) {
    if (index <= 0 || index >= ech_count()) return 0;
    int next = ech_get(index).next;
    return next < ech_count() ? next : 0;
}
void decl_entity_set(int index, int kind, int value) {
    if (index <= 0 || index >= ech_count()) return;
    EntityChainEntry e = ech_get(index);
    e.kind = static_cast<std::uint16_t>(kind);
    e.value = value;
    ech_put(index, e);
}
void decl_entity_or_flags(int index, std::uint32_t flags) {
    if (index <= 0 || index >= ech_count()) return;
    EntityChainEntry e = ech_get(index);
    e.flags = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.flags) | flags);
    ech_put(index, e);
}
int decl_entity_count() { return g_stmt_entity_count; }

int decl_entity_start_statement() {
    if ((g_construction_mode & 0x1) != 0 || g_decl_stmt.started) return -1;
    g_decl_stmt.started = 1;
    return decl_entity_add(g_decl_stmt.kind, 0, 0);
}

void decl_push_open_tag(int tag_number) {
    if (g_open_tag_count < OPEN_TAG_DEPTH) g_open_tags[g_open_tag_count] = tag_number;
    ++g_open_tag_count;
}
void decl_pop_open_tag() {
    if (g_open_tag_count > 0) --g_open_tag_count;
}
int decl_open_tag() {
    if (g_open_tag_count <= 0) return -1;
    int top = g_open_tag_count - 1;
    return top < OPEN_TAG_DEPTH ? g_open_tags[top] : -1;
}

void decl_begin_file_parse(DeclOpenState* saved) {
    static_assert(sizeof saved->open_tags == sizeof g_open_tags);
    std::memcpy(saved->open_tags, g_open_tags, sizeof g_open_tags);
    saved->open_tag_count = g_open_tag_count;
    saved->enum_value_offset = g_enum_value_offset;
    saved->line = g_decl_stmt.line;
    saved->ordinal = g_decl_stmt.ordinal;
    g_open_tag_count = 0;
    g_enum_value_offset = 0;
    // Nothing of the file stands before its first statement.
    decl_set_parse_position(0, 0);
}

void decl_end_file_parse(const DeclOpenState& saved) {
    std::memcpy(g_open_tags, saved.open_tags, sizeof g_open_tags);
    g_open_tag_count = saved.open_tag_count;
    g_enum_value_offset = saved.enum_value_offset;
    decl_set_parse_position(saved.line, saved.ordinal);
}

bool decl_no_entities() { return (g_construction_mode & 0x1) != 0; }

int decl_entity_bookkeeping(const ExprNode* node) {
    if (decl_no_entities()) return -1;
    int first = -1;
    if (auto* calls = decl_hooks().record_node_macro_calls; calls != nullptr && node != nullptr) first = calls(node);
    int start = decl_entity_start_statement();
    return first != -1 ? first : start;
}

int decl_macro_calls_between(const ExprNode* a, const ExprNode* b) {
    if (decl_no_entities() || a == nullptr || b == nullptr) return -1;
    auto* between = decl_hooks().record_macro_calls_between;
    return between != nullptr ? between(a, b) : -1;
}

bool decl_typed_by_tag_or_typedef(int code) {
    return code == DT_TYPED_WITH_SU_TAG || code == DT_TYPED_WITH_ENUM_TAG || code == DT_TYPED_WITH_TD ||
           code == DT_SUSPTD_TYPE_USING_SU_TAG;
}
