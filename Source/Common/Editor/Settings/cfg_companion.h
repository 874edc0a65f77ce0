// Binary chunk framing of the program's small state files, the project's
// companion file (.sbn, Tokens Panel state) tied to the project file by a
// time stamp, and the clipboard file "VantrelC.cpd".
#pragma once

#include <cstdint>
#include <string>

#include "cfg_stream.h"
#include "doc_line_array.h"

constexpr int CFG_ERR_CHUNK_IO = 18609;
constexpr int CFG_ERR_COMPANION_TP = 18607;

constexpr std::int16_t CFG_CHUNK_TYPE = 29;
constexpr std::int16_t CFG_CHUNK_CLIPBOARD = 2;
constexpr std::int16_t CFG_CHUNK_TP_GRID = 3;
constexpr std::int16_t CFG_CHUNK_TP_LISTS = 4;
constexpr std::size_t CFG_CHUNK_HEADER_SIZE = 8;

struct CfgChunkHeader {
    std::int16_t type;
    std::int16_t subtype;
    std::int32_t length;
};
extern CfgChunkHeader g_cfg_chunk_header;

// Remembers the position as the chunk's start and writes the header with
// `length` (0 as a placeholder). 1, or 0 with error 18609.
int cfg_chunk_begin(std::int16_t type, std::int16_t subtype, std::int32_t length, CfgStream* s, long long* start);
// Rewrites the header at `start` with the body length and returns to the end.
int cfg_chunk_end(std::int16_t type, std::int16_t subtype, CfgStream* s, long long start);
// Reads a header into g_cfg_chunk_header and a stream over its body. 0 when
// the header is short or the body runs past the end (a damaged file).
int cfg_chunk_read(CfgInStream* in, CfgInStream* body);

// What the Tokens Panel, the editor's clipboard buffer and the project give.
struct CfgCompanionHooks {
    // Open project's file path, or null without a project.
    const char16_t* (*project_path)() = nullptr;
    // Writers return 1, or 0 on failure.
    int (*tp_write_grid_state)(CfgStream* s) = nullptr;
    int (*tp_write_panel_lists)(CfgStream* s) = nullptr;
    // Readers get a stream over the chunk body only.
    void (*tp_read_grid_state)(CfgInStream* in) = nullptr;
    // Null: reset the lists. Returns nonzero on success.
    int (*tp_reset_panel_lists)(CfgInStream* in) = nullptr;
    // 1 when a "ClipBoard" buffer exists; its lines are written by the
    // second hook (1 or 0).
    int (*clipboard_exists)() = nullptr;
    int (*write_clipboard_lines)(CfgStream* s) = nullptr;
    // Loads the clipboard buffer from the chunk body (null: empty buffer).
    int (*load_clipboard_buffer)(CfgInStream* in) = nullptr;
};
CfgCompanionHooks& cfg_companion_hooks();

// The companion path of a project file (its extension becomes .sbn), or
// "VantrelC.sbn" in the settings folder without a project.
std::u16string prj_companion_path(const char16_t* project_path);
// "%02d/%02d/%02d%02d:%02d" (month, day, year, hour, minute) of the file's
// local modification time; empty when the file cannot be examined.
std::u16string cfg_companion_stamp(const char16_t* path);

// The SF_DT text read from the project file, or empty when none was read.
extern std::u16string g_companion_stamp;
extern bool g_companion_stamp_set;

int prj_write_companion_file();
int prj_read_companion_file(const char16_t* project_path);
int cfg_write_second_file_group(CfgStream* s);
int cfg_read_second_file_group(LineArray lines, int* index);

void clipstate_save();
void clipstate_load();
std::u16string clipstate_path();
