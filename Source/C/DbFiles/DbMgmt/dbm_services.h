// What the database model needs of the subsystems above it. Each subsystem
// installs its functions when it starts; an entry left null gives the
// behaviour of a program in which that subsystem is idle: no edit region is
// open, no update, undo or re-parse runs, no formatter state is kept, no
// language-extension scheme is active.
#pragma once

#include "lext_schemes.h"

#include <cstdint>

#include "dbm_records.h"

struct StatementExtent;

// Incremental update (its edit region and modes).
struct DbUpdateServices {
    // g_update_mode, g_undo_update_active: 1 while they run.
    int (*update_mode)() = nullptr;
    int (*undo_update_active)() = nullptr;
    // Bit 0x4 of the update's state word.
    int (*state_bit4)() = nullptr;
    // The open edit region: 1 and its bounds, 0 when none is open.
    int (*edit_region)(std::int32_t* old_first, std::int32_t* old_last, std::int32_t* new_first,
                       std::int32_t* new_last) = nullptr;
    // g_update_range_reparse.
    int (*range_reparse)() = nullptr;
    // Queues an include list for the update (add_queue_pending_list).
    void (*queue_pending_list)(int list_index) = nullptr;
    // Renumbers the queued list indexes at or above `from` by `delta`.
    void (*renumber_pending_lists)(int from, int delta) = nullptr;
    // rc_update_token_scope.
    void (*update_token_scope)(TokenRecord* record, int mode, int first, int last) = nullptr;
    // obj_function_extent.
    void (*function_extent)(int list_index, int update_flag) = nullptr;
    // The update's current line (g_edit_region) and whether the formatter is
    // laying out a construct.
    int (*current_line)() = nullptr;
};

// Re-parse of entities affected by preprocessor directives.
struct DbPpdServices {
    int (*reparse_active)() = nullptr;  // g_ppd_reparse_active
};

// Formatter and editor.
struct DbFormatServices {
    // cfmt_create_file_format_state: 1 on success.
    int (*create_file_format_state)(FileRecord* f) = nullptr;
    // ed_is_standard_header_file.
    int (*is_standard_header_file)(const WCHAR* path) = nullptr;
    // cfmt_init_standard_header_layout.
    void (*init_standard_header_layout)(FileRecord* f) = nullptr;
    // frm_read_file_format_options, cfmt_apply_file_format_options and
    // cfmt_finish_file_format_state in a row: 1 on success.
    int (*read_and_apply_format_options)(FileRecord* f, const LineArray* text) = nullptr;
    // ed_path_matches_pending_path.
    int (*path_matches_pending_path)(const WCHAR* path) = nullptr;
    // The line kept in the file's formatter state (the statement being read).
    int (*statement_line)(FileRecord* f) = nullptr;
    // g_fmt_construct_active.
    int (*construct_active)() = nullptr;
};

// Tokens panel.
struct DbTokensPanelServices {
    int (*phrase_build_active)() = nullptr;       // g_phrase_build_active
    void (*invalidate_scope_cache)() = nullptr;    // fl_invalidate_scope_cache
};

// Token layer name tables.
struct DbNameTableServices {
    void (*reset_all)() = nullptr;  // tkn_nametab_reset_all
};

// Database lock of the garbage-collection thread.
struct DbLockServices {
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
};

// Language-extension schemes (LextScheme, LextKeyword) are the parser's.
struct DbLextServices {
    LextScheme* schemes = nullptr;
    std::int32_t scheme_count = 0;
    // Enters one keyword into the current file (db_add_extension_keyword's
    // work past the token); returns the token number or -1.
    int (*add_keyword)(const LextKeyword* keyword) = nullptr;
};

// Operations of the construction and the token layer that the record
// initialisation calls (installed by those libraries, db_install_* below).
struct DbUpperServices {
    // tkn_insert_record: 0 success, 1 failure.
    int (*insert_record)(FileRecord* f, const TokenRecord* source, TokenBlock* block, int list,
                         int position, int line) = nullptr;
    // obj_add_include_lists: the list index or -1.
    int (*add_include_lists)(FileRecord* included, int directive_kind) = nullptr;
    // tkn_clear_file_visit_marks.
    void (*clear_file_visit_marks)() = nullptr;
    // lt_cursor_next_statement: needed by list ordinals with an edit region.
    void (*cursor_next_statement)(LtCursor* c) = nullptr;
};

struct DbServices {
    DbUpdateServices update;
    DbPpdServices ppd;
    DbFormatServices format;
    DbTokensPanelServices tokens_panel;
    DbNameTableServices name_tables;
    DbLockServices lock;
    DbLextServices lext;
    DbUpperServices upper;
};

DbServices& db_services();

// Shorthands of the idle defaults.
bool db_update_mode();
bool db_undo_update_active();
bool db_ppd_reparse_active();
// Re-collecting: the update, an undo or redo, or a directive re-parse runs.
bool db_recollecting();
// 1 and the bounds when an edit region is open.
bool db_edit_region(std::int32_t* old_first, std::int32_t* old_last, std::int32_t* new_first,
                    std::int32_t* new_last);
