// Go to definition, next definition and go to prototype: a definition in the
// current file is reached through the editor's jump to a database location;
// otherwise the folder search finds it in another file, whose document is
// opened and the caret placed on the match. Progress and failures show as
// status texts; a definition that cannot be found can be replaced by the
// declaration after a question.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

// Status texts (string-table numbers).
enum : int {
    GTD_ST_CLEAR = 21400,
    GTD_ST_UNIDENTIFIED = 21869,
    GTD_ST_NO_FILES = 21870,
    GTD_ST_FINDING_DEFS = 21871,
    GTD_ST_CANNOT_GO = 21872,
    GTD_ST_NO_DEFINITION = 21873,
    GTD_ST_PLACE_CURSOR = 21874,
    GTD_ST_SYSTEM_ERROR = 21875,
    GTD_ST_NOTHING_MORE = 21876,
    GTD_ST_FINDING_PROTOS = 21877,
    GTD_ST_NO_MORE_DEFS = 21878,
    GTD_ST_NO_MORE_PROTOS = 21879,
    GTD_ST_NO_MORE_OCCURRENCES = 21880,
    GTD_ST_NO_PROTOTYPE_FOR = 21881,
    GTD_ST_NO_PROTOTYPE = 21882,
    GTD_QUESTION_CAPTION = 20417,
    GTD_QUESTION_TEXT = 21720,
};

// What the commands need of the editor and the application frame. The
// editor's caret move stays a hook until the editor exists.
struct GotoHooks {
    // ed_goto_db_location: jump to the declaration of a token.
    void (*goto_db_location)(void* ctx, int file, int token, int from_caret) = nullptr;
    // ed_goto_position: places the caret (and sets the context's edit state
    // to 2 with the mark cleared); 1 when placed.
    int (*goto_position)(void* ctx, int line, int column) = nullptr;
    // The document's flags word (go to prototype needs 0x2).
    std::uint32_t (*document_flags)(void* ctx) = nullptr;
    // Makes the document's line array the current file's line image.
    void (*install_line_image)(void* ctx) = nullptr;
    // The active editor context and its caret.
    void* (*active_context)() = nullptr;
    int (*caret)(void* ctx, int* line, int* column) = nullptr;
    void (*activate_window)(void* ctx) = nullptr;
    // The status line (app_status_ids).
    void (*status)(int string_id) = nullptr;
    // The function history (fnhist_add).
    void (*function_history_add)(const WCHAR* name, const WCHAR* path) = nullptr;
};
GotoHooks& gtd_hooks();

std::uint16_t pos_goto_definition(void* ctx, int line, int column, int file, int token);
std::uint16_t pos_goto_next_definition();
std::uint16_t pos_goto_prototype(void* ctx, int line, int column);
