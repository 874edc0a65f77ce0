// Definition search across the source files of one folder: the state kept
// between the go-to commands (the key, the candidate files with a name pool,
// a cursor that wraps around them, the last match), the registration of
// loaded files, and a search pass that looks through the loaded files first
// and then through database files on disk that a complete parse wrote,
// without loading them.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// Key kinds.
enum : std::uint16_t {
    DEFKEY_FUNCTION_DEFINED = 1,
    DEFKEY_OBJECT = 2,
    DEFKEY_MACRO_OBJECT = 3,
    DEFKEY_MACRO_FUNCTION = 4,
    DEFKEY_FUNCTION_DECLARED = 5,
    DEFKEY_OTHER = 6,
};
// Modes.
enum : std::uint16_t { DEFMODE_DEFINITIONS = 0, DEFMODE_PROTOTYPES = 1 };
// Entry flags.
enum : std::uint32_t {
    DSF_LOADED = 0x1,
    DSF_PASS_START = 0x2,
    DSF_MATCHED = 0x4,
    DSF_OPENED_BY_SEARCH = 0x10,
    DSF_FULL_PATH = 0x20,
    DSF_TREE_MARK = 0x40,
};

struct DefSearchFile {
    std::int32_t name;        // offset in the name pool
    std::int32_t file_index;  // valid with DSF_LOADED
    std::int32_t match_line;
    std::uint32_t flags;
};

struct DefinitionSearch {
    WCHAR* key;
    std::uint16_t key_kind;
    DefSearchFile* files;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t cursor;
    std::int32_t folder;  // pool offset, -1 none
    WCHAR* pool;
    std::int32_t used;
    std::int32_t pool_capacity;
    std::int32_t start_file;
    std::int32_t start_token;
    std::int32_t found_file;
    std::int32_t found_token;
    std::uint16_t folder_kind;  // 2, or 3 for a pseudo-code start file
    std::uint16_t mode;
    std::uint32_t flags;  // 0x1 the last search found a match
};
extern DefinitionSearch g_def_search;

// What the search needs of the editor's documents, installed by the editor.
struct PosEditorHooks {
    // doc_open_or_activate: the editor context of the document (opened when
    // needed) of folder/name; null on failure.
    void* (*open_or_activate)(const WCHAR* folder, const WCHAR* name) = nullptr;
    // The editor context of the open document with this path; null none.
    void* (*document_of_path)(const WCHAR* path) = nullptr;
    // The project file index of a context's document, -1 none.
    int (*context_file)(void* ctx) = nullptr;
};
PosEditorHooks& pos_editor_hooks();

constexpr int DFS_OP_KEY = 582;
constexpr int DFS_OP_POOL = 569;
constexpr int DFS_OP_POOL_OVERFLOW = 571;
constexpr int DFS_OP_FILES = 570;
constexpr int DFS_OP_READ = 572;

void pos_defs_init();
void pos_defs_free();
void pos_defs_reset();
void pos_defs_rewind();
int pos_defs_set_key(FileRecord* file, int token);
std::uint16_t pos_defs_key_kind(const TokenRecord* t);
void pos_defs_collect_folder_files();
void pos_defs_register_loaded_files();
void pos_defs_register_file(FileRecord* file);
void pos_defs_forget_file(int file_index);
void pos_defs_order_files(const WCHAR* file_name);
// 1 when a file with an accepted token was found; *ctx the editor context of
// its document, *file_index (when asked) its file index only.
int pos_defs_search_files(void** ctx, int* file_index);
// Splits a record's source path into the file name and the folder.
int pos_split_file_path(FileRecord* file, WCHAR** name, WCHAR** folder);
int pos_defs_grow_names();
int pos_defs_grow_files();
// Adds a name to the pool; its offset, -1 on failure (error raised).
int pos_defs_add_name(const WCHAR* name);
const WCHAR* pos_defs_name(int offset);
// The acceptance of a token of a loaded file declared after line `after`.
int pos_defs_accept_token(FileRecord* file, const TokenRecord* t, int after);
// The accepted token of a loaded file after line `after`; -1 none.
int pos_defs_search_loaded_file(FileRecord* file, int after);
