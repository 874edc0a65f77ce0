// The text settings format: lines of up to three fields (prefix, key,
// value), the writer primitives every group writer uses, the line splitter
// and classifier every group reader uses, and the top-level reader of a
// project or default settings file with its group table.
#pragma once

#include <cstdint>

#include "cfg_stream.h"
#include "doc_line_array.h"

// ---- vocabulary ----
constexpr int CFG_MARKER_ROWS = 92;      // 8 structure markers + 84 group names
constexpr int CFG_HEADER_KEY_ROWS = 10;
constexpr int CFG_KEY_ROWS = 360;
extern const char16_t* const g_cfg_markers[CFG_MARKER_ROWS + 1];  // followed by ""
extern const char16_t* const g_cfg_header_keys[CFG_HEADER_KEY_ROWS];
extern const char16_t* const g_cfg_keys[CFG_KEY_ROWS];

enum CfgMarker : int {
    CFG_M_FILE_START = 0,
    CFG_M_FILE_END,
    CFG_M_GROUP_START,
    CFG_M_GROUP_END,
    CFG_M_SUB_GROUP_START,
    CFG_M_SUB_GROUP_END,
    CFG_M_ENTITY_GROUP_START,
    CFG_M_ENTITY_GROUP_END,
};

// ---- lines ----
struct CfgLineFields {
    char16_t* prefix;
    char16_t* key;
    char16_t* value;
};
extern CfgLineFields g_cfg_line;

enum CfgLineKind : int {
    CFG_LINE_BAD = -1,
    CFG_LINE_STRUCTURE = 1,
    CFG_LINE_KEY = 2,
    CFG_LINE_ENTITY = 3,
    CFG_LINE_COMMENT = 4,
    CFG_LINE_EMPTY = 5,
};

// End codes of the structure tests and the group readers.
constexpr int CFG_FILE_END = -5;
constexpr int CFG_GROUP_END = -6;
constexpr int CFG_ENTITY_GROUP_END = -7;
constexpr int CFG_SUB_GROUP_END = -8;

void cfg_clear_line();
// Splits a NUL-terminated line in place into g_cfg_line; 0 when malformed.
int cfg_split_line(char16_t* line);
int cfg_classify_line();
int cfg_is_file_start();
int cfg_group_end_kind();

// ---- writers (1 written, 0 the stream failed) ----
int cfg_write_line(CfgStream* s, const char16_t* prefix, const char16_t* key, const char16_t* value);
int cfg_write_key_string(CfgStream* s, const char16_t* key, const char16_t* text);
int cfg_write_key_int(CfgStream* s, const char16_t* key, std::int32_t v);
int cfg_write_key_long(CfgStream* s, const char16_t* key, std::int32_t v);
int cfg_write_key_float(CfgStream* s, const char16_t* key, float v);
// The GROUP_START line of a group and its GROUP_END line.
int cfg_write_group_start(CfgStream* s, const char16_t* group);
int cfg_write_group_end(CfgStream* s);

// ---- group readers ----
// Every group reader: the file's lines (by value) and the index of the
// current line, on entry the group's GROUP_START line. Returns CFG_GROUP_END
// after consuming the GROUP_END line, 0 on a malformed or unexpected line.
using CfgGroupReader = int (*)(LineArray lines, int* index);
using CfgPathGroupReader = int (*)(const char16_t* path, LineArray lines, int* index);
// Runs after a group was read (was_read 1) or read over (0).
using CfgGroupAfter = void (*)(int was_read);

int cfg_skip_group(LineArray lines, int* index);
int cfg_read_file_info(LineArray lines, int* index);
int cfg_write_file_info(CfgStream* s);

// Group numbers (the numbers of the settings files' group table).
enum CfgGroupNo : int {
    CFG_G_FILE_INFO = 1,
    CFG_G_SOURCE_FILES = 2,
    CFG_G_INCLUDE_PATH = 3,
    CFG_G_FMT_GROUP = 4,
    CFG_G_CLP_GROUP = 5,
    CFG_G_TOKEN = 6,
    CFG_G_MISC_CHAR = 36,
    CFG_G_SECOND_FILE = 37,
    CFG_G_SCC = 41,
    CFG_G_PRJ_GEN_FLAGS = 54,
    CFG_G_CTM_FLAGS_INFO = 90,
    CFG_G_MAX = 92,
};

// Installs the reader of a group number (null removes it). Groups without a
// reader are read over. SOURCE_FILES takes a reader given the file path.
void cfg_register_group_reader(int group, CfgGroupReader reader);
void cfg_register_path_group_reader(int group, CfgPathGroupReader reader);
void cfg_register_group_after(int group, CfgGroupAfter after);

struct CfgReaderHooks {
    // Around the SOURCE_FILES reader (the panes' folder cache).
    void (*source_files_begin)() = nullptr;
    void (*source_files_end)() = nullptr;
    // Once per program run, after the first successful read (writes the
    // colour-scheme file when the scheme asks for it).
    void (*after_first_read)() = nullptr;
};
CfgReaderHooks& cfg_reader_hooks();

// Reader state.
extern std::int16_t g_cfg_file_v2;
extern std::uint32_t g_cfg_groups_seen[3];

// The current "#" line's group number, CFG_FILE_END, -1 (unknown or a
// once-only group seen before) or 0.
int cfg_group_id();
// 1 when the group of that name was met by the last read.
int cfg_group_was_read(const char16_t* name);
int cfg_read_group(const char16_t* path, int group, LineArray lines, int* index);

// The default settings file: "VantrelC.sur" in the settings folder.
const char16_t* cfg_default_settings_path();
// Writes a settings file: byte-order mark, FILE_START, FILE_INFO, the groups
// that `write_groups` writes (1 or 0), FILE_END; saved through a temporary
// file and a rename, so a failed write leaves the old file as it was.
using CfgBodyWriter = int (*)(CfgStream* s, void* ctx);
int cfg_write_settings_body(CfgStream* s, CfgBodyWriter write_groups, void* ctx);
int cfg_save_settings_file(const char16_t* path, CfgBodyWriter write_groups, void* ctx);

// Reads a project or settings file (null: the default one). 1 read, 0 failed.
int cfg_read_settings_file(const char16_t* path);
