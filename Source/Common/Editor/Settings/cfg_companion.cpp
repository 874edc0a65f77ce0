#include "cfg_companion.h"

#include <cstdio>

#include "cfg_format.h"
#include "cfg_platform.h"
#include "err_record.h"

CfgChunkHeader g_cfg_chunk_header = {0, 0, 0};
std::u16string g_companion_stamp;
bool g_companion_stamp_set = false;

namespace {
CfgCompanionHooks g_hooks;

bool eq(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

int write_header(CfgStream* s) {
    return cfg_stream_write_i16(s, g_cfg_chunk_header.type) && cfg_stream_write_i16(s, g_cfg_chunk_header.subtype) &&
           cfg_stream_write_i32(s, g_cfg_chunk_header.length);
}

void clear_stamp() {
    g_companion_stamp.clear();
    g_companion_stamp_set = false;
}
}  // namespace

CfgCompanionHooks& cfg_companion_hooks() { return g_hooks; }

int cfg_chunk_begin(std::int16_t type, std::int16_t subtype, std::int32_t length, CfgStream* s, long long* start) {
    long long pos = cfg_stream_tell(s);
    g_cfg_chunk_header = {type, subtype, length};
    if (pos < 0 || !write_header(s)) {
        err_fail(CFG_ERR_CHUNK_IO);
        return 0;
    }
    if (start) *start = pos;
    return 1;
}

int cfg_chunk_end(std::int16_t type, std::int16_t subtype, CfgStream* s, long long start) {
    long long end = cfg_stream_tell(s);
    long long len = end - start - static_cast<long long>(CFG_CHUNK_HEADER_SIZE);
    if (end < 0 || len < 0 || len > INT32_MAX) {
        err_fail(CFG_ERR_CHUNK_IO);
        return 0;
    }
    g_cfg_chunk_header = {type, subtype, static_cast<std::int32_t>(len)};
    if (!cfg_stream_seek(s, start) || !write_header(s) || !cfg_stream_seek(s, end)) {
        err_fail(CFG_ERR_CHUNK_IO);
        return 0;
    }
    return 1;
}

int cfg_chunk_read(CfgInStream* in, CfgInStream* body) {
    if (!cfg_in_read_i16(in, &g_cfg_chunk_header.type) || !cfg_in_read_i16(in, &g_cfg_chunk_header.subtype) ||
        !cfg_in_read_i32(in, &g_cfg_chunk_header.length))
        return 0;
    if (g_cfg_chunk_header.length < 0) return 0;
    return cfg_in_sub(in, static_cast<std::size_t>(g_cfg_chunk_header.length), body);
}

std::u16string prj_companion_path(const char16_t* project_path) {
    if (project_path == nullptr || *project_path == 0) return cfg_settings_folder() + u"VantrelC.sbn";
    std::u16string p = project_path;
    std::size_t slash = p.find_last_of(u'/');
    std::size_t dot = p.find_last_of(u'.');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) p.resize(dot);
    return p + u".sbn";
}

std::u16string cfg_companion_stamp(const char16_t* path) {
    std::tm t{};
    if (!cfg_file_mtime_local(path, &t)) return u"";
    char b[64];
    std::snprintf(b, sizeof b, "%02d/%02d/%02d%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                  t.tm_min);
    std::u16string out;
    for (const char* p = b; *p; ++p) out += static_cast<char16_t>(*p);
    return out;
}

static const char16_t* current_project() { return g_hooks.project_path ? g_hooks.project_path() : nullptr; }

int prj_write_companion_file() {
    std::u16string path = prj_companion_path(current_project());
    CfgStream s;
    long long start = 0;
    if (!cfg_stream_write_u16(&s, 1)) {
        err_fail(CFG_ERR_CHUNK_IO);
        return 0;
    }
    if (!cfg_chunk_begin(CFG_CHUNK_TYPE, CFG_CHUNK_TP_GRID, 0, &s, &start)) return 0;
    int ok = g_hooks.tp_write_grid_state ? g_hooks.tp_write_grid_state(&s) : 1;
    if (!ok || err_raised()) {
        err_fail(CFG_ERR_COMPANION_TP);
        return 0;
    }
    if (!cfg_chunk_end(CFG_CHUNK_TYPE, CFG_CHUNK_TP_GRID, &s, start)) return 0;
    if (!cfg_chunk_begin(CFG_CHUNK_TYPE, CFG_CHUNK_TP_LISTS, 0, &s, &start)) return 0;
    ok = g_hooks.tp_write_panel_lists ? g_hooks.tp_write_panel_lists(&s) : 1;
    if (!ok) {
        err_fail(CFG_ERR_COMPANION_TP);
        return 0;
    }
    if (!cfg_chunk_end(CFG_CHUNK_TYPE, CFG_CHUNK_TP_LISTS, &s, start)) return 0;
    // Not being able to create the file is no error of its own.
    return cfg_stream_commit(&s, path.c_str());
}

int cfg_write_second_file_group(CfgStream* s) {
    std::u16string path = prj_companion_path(current_project());
    std::u16string stamp = cfg_file_exists(path.c_str()) ? cfg_companion_stamp(path.c_str()) : u"";
    return cfg_write_group_start(s, u"SECOND_FILE") && cfg_write_key_string(s, u"SF_DT", stamp.c_str()) &&
           cfg_write_group_end(s);
}

int cfg_read_second_file_group(LineArray lines, int* index) {
    for (++*index; *index < lines.count; ++*index) {
        if (!cfg_split_line(lines.lines[*index].text)) return 0;
        switch (cfg_classify_line()) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY: continue;
            case CFG_LINE_KEY:
                if (g_cfg_line.value == nullptr) return 0;
                if (eq(g_cfg_line.key, u"SF_DT")) {
                    g_companion_stamp = g_cfg_line.value;
                    g_companion_stamp_set = true;
                }
                continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            default: return 0;
        }
    }
    return 0;
}

int prj_read_companion_file(const char16_t* project_path) {
    std::u16string path = prj_companion_path(project_path);
    CfgInStream in;
    if (cfg_in_open(&in, path.c_str())) {
        std::u16string stamp = cfg_companion_stamp(path.c_str());
        std::uint16_t version = 0;
        CfgInStream body;
        if (g_companion_stamp_set && !stamp.empty() && g_companion_stamp == stamp && cfg_in_read_u16(&in, &version) &&
            version == 1 && cfg_chunk_read(&in, &body) && g_cfg_chunk_header.subtype == CFG_CHUNK_TP_GRID &&
            g_cfg_chunk_header.length > 0) {
            if (g_hooks.tp_read_grid_state) g_hooks.tp_read_grid_state(&body);
            CfgInStream lists;
            if (cfg_chunk_read(&in, &lists)) {
                int r = 1;
                if (g_hooks.tp_reset_panel_lists) {
                    bool have = g_cfg_chunk_header.subtype == CFG_CHUNK_TP_LISTS && g_cfg_chunk_header.length > 0;
                    r = g_hooks.tp_reset_panel_lists(have ? &lists : nullptr);
                }
                if (r != 0) {
                    clear_stamp();
                    return 1;
                }
            }
        }
    }
    // Missing, stale, truncated or foreign: the Tokens Panel keeps its state.
    clear_stamp();
    err_reset();
    return 1;
}

std::u16string clipstate_path() { return cfg_settings_folder() + u"VantrelC.cpd"; }

void clipstate_save() {
    CfgStream s;
    long long start = 0;
    if (!cfg_stream_write_i32(&s, 1)) return;
    if (!cfg_chunk_begin(CFG_CHUNK_TYPE, CFG_CHUNK_CLIPBOARD, 0, &s, &start)) return;
    if (g_hooks.clipboard_exists && g_hooks.clipboard_exists() && g_hooks.write_clipboard_lines &&
        !g_hooks.write_clipboard_lines(&s)) {
        // Keep the file that is there rather than one without its chunk length.
        err_fail(CFG_ERR_CHUNK_IO);
        return;
    }
    if (!cfg_chunk_end(CFG_CHUNK_TYPE, CFG_CHUNK_CLIPBOARD, &s, start)) return;
    cfg_stream_commit(&s, clipstate_path().c_str());
}

void clipstate_load() {
    CfgInStream in;
    std::int32_t version = 0;
    CfgInStream body;
    if (cfg_in_open(&in, clipstate_path().c_str()) && cfg_in_read_i32(&in, &version) && version == 1 &&
        cfg_chunk_read(&in, &body) && g_cfg_chunk_header.length > 0 && g_hooks.load_clipboard_buffer &&
        g_hooks.load_clipboard_buffer(&body)) {
        return;
    }
    err_reset();
    if (g_hooks.load_clipboard_buffer) g_hooks.load_clipboard_buffer(nullptr);
}
