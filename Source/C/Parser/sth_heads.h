// Statement heads: after every shift and reduction the step hook looks at the
// top of the parse stack and records the head of a compound construct (a
// brace, a label, a case label, a loop or selection head, a function head, a
// structure or enumeration list header) as a statement of its own.
#pragma once

#include <cstdint>

extern std::int16_t g_gram_fun_form;          // 1..8: function-definition production 97..104
extern std::int16_t g_gram_for_form;          // 11..18: for production 84..91
extern std::int16_t g_gram_struct_list_kind;  // 7 tag, 8 no tag, 9 tag before any brace
extern std::int16_t g_gram_enum_list_kind;    // 9 no tag, 10 tag, 11 tag before any brace

// Old-style function heads ask whether a body can follow; the database's
// statement scanner answers (the line kind of the next statement, or -1 when
// it does not know). Null: a body follows.
struct SthHooks {
    int (*next_statement_kind)() = nullptr;
    // The directive-affected entity is an old-style head.
    int (*affected_entity_is_ofh)() = nullptr;
};
SthHooks& sth_hooks();

// Installs the step hook into the grammar (gram_hooks().step).
void sth_install();

// The step hook: 0 to go on (also after a commit), 1 to stop the parse.
int gram_decl_stmt_actions();

// Declarator styles.
enum : int { STH_STYLE_OLD = 1, STH_STYLE_PROTOTYPE = 2 };
int gram_is_function_declarator(int level, int style);
int gram_specifiers_fit_function(int level);
int gram_only_qualifiers_below(int level);
int gram_body_follows();

enum : int { STH_ERR_COMMIT = 12190, STH_ERR_NO_BODY = 30001 };
