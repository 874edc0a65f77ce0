// The context word of a caret position: one classification of what stands
// at the caret (an #include, a function, an object with a declaration
// elsewhere, a modifiable object, a structure, a function body) that the
// menus, the context menu and the toolbars read to enable their commands.
// Also the function that encloses the caret, for the views that show it.
#pragma once

#include <cstdint>

#include "dbm_records.h"

enum : std::uint32_t {
    POS_CTX_OPEN_INCLUDE = 0x0001,
    POS_CTX_SHOW_DECLARATION = 0x0004,
    POS_CTX_SHOW_DEFINITION = 0x0008,
    POS_CTX_FUNCTION_LINK = 0x0010,
    POS_CTX_OBJECT = 0x0020,
    POS_CTX_MODIFIABLE = 0x0040,
    POS_CTX_DATA_DEPENDENCY = 0x0080,
    POS_CTX_DATA_STRUCTURE = 0x0100,
    POS_CTX_IN_FUNCTION = 0x0200,
    POS_CTX_CALL_TREE = 0x0400,
    POS_CTX_FUNCTION = 0x0800,
    POS_CTX_DELETE_SENTENCE = 0x1000,
    POS_CTX_COPY_SENTENCE = 0x2000,
    POS_CTX_COMMENTABLE = 0x8000,
};

extern std::uint32_t g_pos_context;
// The function list enclosing the caret (list index of the current file, -1
// none) and an owned copy of its name.
extern std::int32_t g_caret_function_list;
extern WCHAR* g_caret_function_name;

// What the classification needs of the editor, the tokens panel and the
// browse information, installed by them. Null entries: the database's own
// answer (function bodies from the function lists, no block comments, no
// comment state, the value class from the data type).
struct CtxwHooks {
    // The project file index of the active document (-1 none).
    int (*active_document_file)() = nullptr;
    // tp_tokenize_caret_range + tp_caret_in_block_comment.
    int (*caret_in_block_comment)(int line, int column) = nullptr;
    // tp_line_in_function_body.
    int (*line_in_function_body)(int line) = nullptr;
    // brws_comment_state of a token of the current file.
    std::uint32_t (*comment_state)(int token) = nullptr;
    // brws_token_value_class: the base type class (28 structure, 29 union, 30 enumeration).
    int (*value_class)(int token) = nullptr;
    // The caret of an editor context mapped to database lines; 0 when the
    // caret lies in a pending edit's changed region or there is no document.
    int (*context_caret)(void* ctx, int* file, int* line, int* column) = nullptr;
};
CtxwHooks& ctxw_hooks();

void pos_clear_context();
std::uint16_t pos_classify_position(int line, int column);
void pos_update_caret_function(void* ctx);
WCHAR* pos_function_name_of_list(int list);
// The data type can be assigned to.
bool pos_type_assignable(int data_type);
