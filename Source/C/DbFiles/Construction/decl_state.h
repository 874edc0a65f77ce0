// Work areas and statement context of declaration processing: the work type
// chain in which declarators build their chains, the member, enumerator and
// parameter work tokens, the specifier state, the statement entities that the
// declaration walkers append, and the services the walkers need of the
// statement collector and of the re-collection layer (hooks; null entries give
// the stated default).
//
// Work tokens handed to the declared-object entry carry work-area indexes in
// their link field: for DT_PTR_TO, DT_FN_RETNG, DT_ARRAY_OF and DT_TD_NAME the
// index of the chain's first element in g_work_type_chain; for a struct or union
// tag with a body the index of its first member in g_member_work_tokens; for an
// enum tag with a body the index of its first enumerator in g_decl_enum_work
// (-1: no body). The entry replaces them by file-table indexes.
#pragma once

#include <cstdint>

#include "cwa_work_areas.h"
#include "dbm_records.h"
#include "expr_pool.h"

constexpr int DECL_CHAIN_SIZE = CWA_WORK_CHAIN;
constexpr int DECL_MEMBER_TOKENS = CWA_MEMBER_TOKENS;
constexpr int DECL_ENUM_TOKENS = 1000;
constexpr int DECL_PARAM_TOKENS = 500;

// Error ids of declaration processing.
enum : int {
    DECL_ERR_DECLARATION = 30001,
    DECL_ERR_CHAIN = 30002,
    DECL_ERR_NO_ENTITY = 30003,
    DECL_ERR_PARAMETERS = 30006,
    DECL_ERR_MEMBERS = 30007,
};

// Flags-byte bits of a declared work token.
enum : std::uint8_t {
    DTF_AUTO = 0x01,
    DTF_REGISTER = 0x02,
    DTF_STATIC = 0x04,
    DTF_EXTERN = 0x08,
    DTF_TAG_IN_TYPEDEF = 0x10,
    DTF_CONST = 0x20,
    DTF_VOLATILE = 0x40,
    DTF_DEFINED = 0x80,   // in work runs: the last token of the run
    DTF_VARIADIC = 0x40,  // on the last parameter of a run
};

// Flags-word bits of work tokens.
enum : std::uint32_t {
    DTW_GENERATED_NAME = 0x1,
    DTW_ENTITY_IN_NUMBER = 0x80,
    DTW_EXPLICIT_VALUE = 0x100000,
};

// The placeholder kind of a declared name until its token number is known.
constexpr int DECL_PLACEHOLDER = 254;

// Entity flags.
enum : std::uint32_t {
    DEF_INITIALISED = 0x100,
    DEF_SECOND_OPERAND = 0x200,
    DEF_GENERATED_TAG = 0x1000,
    DEF_ENUM_KEYWORD = 0x2000,
    DEF_STRUCT_KEYWORD = 0x4000,
    DEF_UNION_KEYWORD = 0x8000,
    DEF_UNNAMED_PARAMETER = 0x10000,
    DEF_FILLED = 64,
};

// The work type chain and the member work tokens are the construction's
// work areas (cwa_work_areas.h).
extern std::int32_t g_decl_chain_count;
extern TokenRecord g_decl_enum_work[DECL_ENUM_TOKENS + 1];
// Beside each enumerator work token: its value (null for a bare name) and the
// owner entity of the value's crossing pair (-1 none). Written with the work
// token; read when the enumerators are entered, to bind each value.
struct DeclEnumValue {
    const ExprNode* node;
    std::int32_t owner_entity;
};
extern DeclEnumValue g_decl_enum_values[DECL_ENUM_TOKENS + 1];
extern TokenRecord g_param_work_tokens[DECL_PARAM_TOKENS + 1];
extern std::int32_t g_param_work_start;
extern std::int32_t g_enum_value_offset;

struct SpecifierState {
    std::uint16_t storage;      // 0x01 auto, 0x04 static, 0x08 extern
    std::uint16_t is_short;
    std::uint16_t is_long;
    std::uint8_t long_long;
    std::int32_t is_signed;     // -1 when "signed" was met
    std::uint16_t is_unsigned;  // 1 when "unsigned" was met
    std::int32_t is_typedef;
    std::uint16_t base;         // DataTypeCode, 0 none yet
    std::uint16_t flags;        // flags byte
    std::int32_t type_token;    // tag or typedef token number, 0 none
    std::uint8_t guessed_base;  // the base is a name the parser only took for a type
};
extern SpecifierState g_spec_state;

struct DeclaratorState {
    const WCHAR* name;
    std::int32_t chain_cursor;  // next free element of g_work_type_chain
    std::int32_t chain_limit;   // the end of g_work_type_chain
    std::int32_t first_entity;  // -1 none
};

struct MemberWorkContext {
    std::int32_t next_token;    // index into the work token array
    std::int32_t limit;
    std::int32_t chain_cursor;
    std::int32_t chain_limit;
};

// Context of the statement being processed. The statement collector sets
// kind, line, collect_kind and the struct-body words before each statement;
// the rest is owned by the declaration walkers.
struct DeclStmtContext {
    std::int32_t kind;               // LineKind given to the statement's entities
    std::int32_t started;            // the statement-start entity was appended
    std::int32_t line;               // first line of the statement
    std::int32_t ordinal;            // its ordinal on the line
    std::int32_t collect_kind;       // LineKind as the collector classified it
    std::int32_t in_struct_body;
    std::int32_t nested_tag_header;
    std::uint32_t implicit_flags;    // bit 0: an implicit int was declared
    std::int32_t pending_typedef;    // one-shot typedef request of the collector
    std::int32_t declarator_ordinal;
    std::int32_t tag_type_resolved;
    std::int32_t declarator_has_pointer;
    std::int32_t in_parameter_list;
    std::int32_t initializer_flag;
    std::int32_t list_index;         // list of the statement's first declarator, -1
    std::int32_t enclosing_tag;      // nested definition link: enclosing tag, -1
    std::int32_t link_entity;        // and the link entity, -1
    std::uint32_t parse_options;     // 0x80 trailer members, 0x100 no self check
};
extern DeclStmtContext g_decl_stmt;

// Resets the context for a new statement of `kind` at `line`: entities and
// work counts start afresh.
void decl_begin_statement(int kind, int line, int ordinal = 1);
// The position of the statement the grammar is about to parse: its first
// line and its ordinal there (the entities the line holds before it). The
// grammar asks whether names are types while it parses, before the
// statement is committed and given its context; those questions are
// answered at this position, not at the statement committed before (which
// may lie in a body that has ended, or in another file).
void decl_set_parse_position(int line, int ordinal);
// Clears every work area (start-up and tests).
void decl_reset_work_areas();

// ---------------------------------------------------------------------------
// Statement entities (kept in g_ref_list: words kind, flags, value, next)
// ---------------------------------------------------------------------------

// Appends an entity and links the statement's previous entity to it; its
// index, or -1 after raising the growth error.
int decl_entity_add(int kind, std::uint32_t flags, int value);
int decl_entity_kind(int index);
std::uint32_t decl_entity_flags(int index);
int decl_entity_value(int index);
int decl_entity_next(int index);
void decl_entity_set(int index, int kind, int value);
void decl_entity_or_flags(int index, std::uint32_t flags);
// Entities of the current statement, in order (test and debug view).
int decl_entity_count();
// The statement-start entity when none was appended yet (entity
// bookkeeping); its index or -1.
int decl_entity_start_statement();
// 1 while entities are not being written (construction mode bit 0).
bool decl_no_entities();
// Entity bookkeeping of a leaf or specifier: its macro calls, then the
// statement-start entity. The first entry written, or -1.
int decl_entity_bookkeeping(const ExprNode* node);
// Macro calls written between two nodes of a list; -1 when none.
int decl_macro_calls_between(const ExprNode* a, const ExprNode* b);
// Types that name a tag or a typedef through a link.
bool decl_typed_by_tag_or_typedef(int code);

// ---------------------------------------------------------------------------
// Services of the neighbours
// ---------------------------------------------------------------------------

struct DeclHooks {
    // Declared-object entry: the token standing for the work token in the
    // current file, null after an error.
    TokenRecord* (*add_declared_object)(TokenRecord* work, int line) = nullptr;
    // Parameter run entry: the first entered token, null after an error.
    TokenRecord* (*add_parameter_run)(FileRecord* file, TokenRecord* first, int bind, int line) = nullptr;
    // Binds a brace initializer to the parts of an aggregate (aggregate 1) or
    // every value to the one token (aggregate 0).
    void (*bind_initializer)(const ExprNode* initializer, TokenRecord* token, int aggregate) = nullptr;
    // Reference of kind 10 from a tag or typedef token to an object: the
    // reference slot, -1 none.
    int (*ref_tag_to_object)(int tag_number, int object_number) = nullptr;
    // Macro calls of a node, and between two nodes: first entity or -1.
    int (*record_node_macro_calls)(const ExprNode* node) = nullptr;
    int (*record_macro_calls_between)(const ExprNode* left, const ExprNode* right) = nullptr;
    // Entities of an expression (array size, bit-field width, enumerator
    // value): first entity or -1. Default: one placeholder entity for an
    // identifier or constant leaf, recursively for inner nodes.
    int (*collect_expression_entities)(const ExprNode* node) = nullptr;
    // Error token range of a failed statement.
    void (*set_error_range)(int first_token, int last_token) = nullptr;
    // The tag whose member list holds the statement at (line, ordinal), -1.
    // Default: the innermost open struct header of this statement sequence.
    int (*find_enclosing_tag)(int line, int ordinal) = nullptr;
    // The cleanup's renumbering of generated names
    // (clean_renumber_generated_names), run before a tag name is generated:
    // restarts an overflowing counter of the file and forms the names of
    // its live generated tags again. Unset: an overflowing counter restarts
    // at 1 when the name is formed.
    void (*renumber_generated_names)(FileRecord* file) = nullptr;
};
DeclHooks& decl_hooks();

// Raises a declaration error with its operation code.
void decl_fail(int error_id, int operation_code);

// Leaf text of a node (identifier, keyword, constant), or null.
const WCHAR* decl_node_text(const ExprNode* node);
inline ExprNode* decl_left(const ExprNode* n) {
    return n != nullptr && (n->child_flags & EXPR_HAS_LEFT) != 0 ? n->left.node : nullptr;
}
inline ExprNode* decl_right(const ExprNode* n) {
    return n != nullptr && (n->child_flags & EXPR_HAS_RIGHT) != 0 ? n->right : nullptr;
}

// Struct headers open in the statement sequence (the default enclosing-tag
// answer): pushed by a struct header, popped by its trailer.
void decl_push_open_tag(int tag_number);
void decl_pop_open_tag();
int decl_open_tag();

// What the declarations of a file's parse find open when it starts: the
// struct and enum bodies pushed above, the enumerator count and the
// statement position. Every whole-file parse starts with no body open and at
// the file's start, so a file that ended inside a body does not make the
// next file's statements members of it, nor do its lines stand for the next
// file's; a nested parse (a header built while its includer is parsed)
// gives the includer its own back when it ends.
struct DeclOpenState {
    std::int32_t open_tags[64];
    std::int32_t open_tag_count;
    std::int32_t enum_value_offset;
    std::int32_t line;     // the statement position (g_decl_stmt line and
    std::int32_t ordinal;  // ordinal) of the enclosing parse
};
// Saves the current state into *saved and starts from the empty one.
void decl_begin_file_parse(DeclOpenState* saved);
// Puts back the state saved by decl_begin_file_parse.
void decl_end_file_parse(const DeclOpenState& saved);
