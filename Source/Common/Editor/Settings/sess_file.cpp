#include "sess_file.h"

#include <cstdlib>
#include <cstring>

#include "cfg_platform.h"
#include "err_record.h"
#include "settings_options.h"

SessionSettings g_session = {};
HistoryList g_session_histories[SESS_HISTORY_LISTS] = {};

namespace {

SessHooks g_hooks;

void screen(std::int32_t* w, std::int32_t* h) {
    if (g_hooks.screen_size) {
        g_hooks.screen_size(w, h);
        return;
    }
    *w = 1280;
    *h = 1024;
}

void work_area(std::int32_t r[4]) {
    if (g_hooks.work_area) {
        g_hooks.work_area(r);
        return;
    }
    std::int32_t w, h;
    screen(&w, &h);
    r[0] = 0;
    r[1] = 0;
    r[2] = w;
    r[3] = h;
}

void absent_frame(std::int32_t f[4]) {
    std::int32_t w, h, wa[4];
    screen(&w, &h);
    work_area(wa);
    f[0] = 0;
    f[1] = 0;
    f[2] = w >= 1280 ? 1077 : (wa[2] < 1077 ? wa[2] : 1077);
    f[3] = h >= 1024 ? 925 : (wa[3] < 925 ? wa[3] : 925);
}

void free_lists() {
    for (HistoryList& l : g_session_histories) hist_free(&l);
}

int write_text(CfgStream* s, const std::u16string& t) {
    if (!cfg_stream_write_i32(s, static_cast<std::int32_t>(t.size()))) return 0;
    return t.empty() ? 1 : cfg_stream_write_wide(s, t);
}

int read_text(CfgInStream* in, std::u16string* out) {
    std::int32_t n = 0;
    if (!cfg_in_read_i32(in, &n) || n < 0 || static_cast<std::size_t>(n) > cfg_in_remaining(in) / 2) return 0;
    std::u16string t(static_cast<std::size_t>(n), u'\0');
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint16_t c;
        if (!cfg_in_read_u16(in, &c)) return 0;
        t[static_cast<std::size_t>(i)] = static_cast<char16_t>(c);
    }
    *out = std::move(t);
    return 1;
}

int read_u8(CfgInStream* in, std::uint8_t* v) { return cfg_in_read(in, v, 1); }

}  // namespace

SessHooks& sess_hooks() { return g_hooks; }

std::u16string sess_default_path() { return cfg_settings_folder() + u"VantrelC.cfg"; }

void sess_set_absent_values() {
    SessionSettings& s = g_session;
    s.project_path.clear();
    free_lists();
    s.refresh_rate = 0;
    s.reserved5 = 0;
    s.quick_browse_buttons = 1;
    s.quick_edit_buttons = 1;
    s.windows_menu_entries = 10;
    s.recent_files = 5;
    s.recent_projects = 5;
    s.recent_functions = 10;
    s.documents_maximised = 1;
    s.windows_list_in_bar = 0;
    absent_frame(s.frame);
    s.frame_maximised = 1;
    s.reload_last_project = 1;
    s.reopen_files = 0;
    s.reserved18 = 1;
    s.reserved19 = 1;
    s.reserved20 = 1;
    s.scc_support = 1;
    // The external tool entry names a program only when it is present.
    const char16_t* notepad = u"C:\\WINDOWS\\system32\\Notepad.exe";
    if (cfg_file_exists(notepad)) {
        s.tool_menu_text = u"&Notepad";
        s.tool_command = std::u16string(u"\"") + notepad + u"\"";
        s.tool_arguments = u" \"%f\"";
    } else {
        s.tool_menu_text = u"None";
        s.tool_command.clear();
        s.tool_arguments.clear();
    }
    s.unix_line_ends = 0;
    g_options_flags2 &= ~2u;
    s.system_screen_font = 1;
    s.add_files_view_style = 0;
    s.bottom_tabs_with_text = 0;
}

std::int16_t cfg_session_history_lists_write(CfgStream* s) {
    for (const HistoryList& l : g_session_histories) {
        if (!cfg_stream_write_i32(s, l.count)) return 0;
        for (int i = 0; i < l.count; ++i)
            if (!cfg_stream_write_i32(s, l.entries[i].offset) || !cfg_stream_write_i32(s, l.entries[i].reserved)) return 0;
        if (!cfg_stream_write_i32(s, l.pool_used)) return 0;
        for (int i = 0; i < l.pool_used; ++i)
            if (!cfg_stream_write_u16(s, l.pool[i])) return 0;
    }
    return 1;
}

std::int16_t cfg_session_history_lists_read(CfgInStream* in) {
    free_lists();
    bool ok = true;
    for (HistoryList& l : g_session_histories) {
        std::int32_t n = 0, m = 0;
        if (!cfg_in_read_i32(in, &n) || n < 0 || static_cast<std::size_t>(n) > cfg_in_remaining(in) / 8) {
            ok = false;
            break;
        }
        if (n > 0) {
            l.entries = static_cast<HistoryEntry*>(std::calloc(static_cast<std::size_t>(n), sizeof(HistoryEntry)));
            if (l.entries == nullptr) {
                ok = false;
                break;
            }
            for (int i = 0; i < n; ++i) {
                cfg_in_read_i32(in, &l.entries[i].offset);
                cfg_in_read_i32(in, &l.entries[i].reserved);
            }
            l.count = l.capacity = n;
        }
        if (!cfg_in_read_i32(in, &m) || m < 0 || static_cast<std::size_t>(m) > cfg_in_remaining(in) / 2) {
            ok = false;
            break;
        }
        if (m > 0) {
            l.pool = static_cast<char16_t*>(std::calloc(static_cast<std::size_t>(m), sizeof(char16_t)));
            if (l.pool == nullptr) {
                ok = false;
                break;
            }
            for (int i = 0; i < m; ++i) {
                std::uint16_t c = 0;
                cfg_in_read_u16(in, &c);
                l.pool[i] = static_cast<char16_t>(c);
            }
            l.pool_used = l.pool_capacity = m;
        }
        // Every entry must name a terminated text inside the pool.
        for (int i = 0; i < l.count && ok; ++i) {
            std::int32_t off = l.entries[i].offset;
            if (off < 0 || off >= m) ok = false;
            bool terminated = false;
            for (std::int32_t k = off; ok && k < m; ++k)
                if (l.pool[k] == 0) {
                    terminated = true;
                    break;
                }
            if (!terminated) ok = false;
        }
        if (!ok) break;
    }
    if (!ok) {
        free_lists();
        err_reset();
        return 0;
    }
    return 1;
}

void cfg_write_session_file(const char16_t* path) {
    if (path == nullptr) return;
    const SessionSettings& g = g_session;
    CfgStream s;
    std::int32_t frame[4] = {g.frame[0], g.frame[1], g.frame[2], g.frame[3]};
    if (g.frame_maximised) {
        frame[0] = 0;
        frame[1] = 0;
        frame[2] = 1077;
        frame[3] = 925;
    }
    bool ok = cfg_stream_write_i32(&s, SESS_VERSION) && write_text(&s, g.project_path) &&
              cfg_session_history_lists_write(&s) && cfg_stream_write_i32(&s, g.refresh_rate) &&
              cfg_stream_write(&s, &g.reserved5, 1) && cfg_stream_write(&s, &g.quick_browse_buttons, 1) &&
              cfg_stream_write(&s, &g.quick_edit_buttons, 1) && cfg_stream_write_i32(&s, g.windows_menu_entries) &&
              cfg_stream_write_i32(&s, g.recent_files) && cfg_stream_write_i32(&s, g.recent_projects) &&
              cfg_stream_write_i32(&s, g.recent_functions) && cfg_stream_write(&s, &g.documents_maximised, 1) &&
              cfg_stream_write(&s, &g.windows_list_in_bar, 1) && cfg_stream_write_i32(&s, frame[0]) &&
              cfg_stream_write_i32(&s, frame[1]) && cfg_stream_write_i32(&s, frame[2]) &&
              cfg_stream_write_i32(&s, frame[3]) && cfg_stream_write(&s, &g.frame_maximised, 1) &&
              cfg_stream_write(&s, &g.reload_last_project, 1) && cfg_stream_write(&s, &g.reopen_files, 1) &&
              cfg_stream_write_u16(&s, g.reserved18) && cfg_stream_write_i32(&s, g.reserved19) &&
              cfg_stream_write_i32(&s, g.reserved20) && cfg_stream_write(&s, &g.scc_support, 1) &&
              write_text(&s, g.tool_menu_text) && write_text(&s, g.tool_command) && write_text(&s, g.tool_arguments) &&
              cfg_stream_write_u16(&s, static_cast<std::uint16_t>((g_options_flags2 >> 1) & 1u)) &&
              cfg_stream_write_i32(&s, g.system_screen_font) && cfg_stream_write_i32(&s, g.add_files_view_style) &&
              cfg_stream_write_i32(&s, g.bottom_tabs_with_text);
    if (ok) cfg_stream_commit(&s, path);
}

int cfg_read_session_file(const char16_t* path) {
    sess_set_absent_values();
    CfgInStream in;
    std::int32_t version = 0;
    if (path == nullptr || !cfg_in_open(&in, path) || !cfg_in_read_i32(&in, &version) || version != SESS_VERSION)
        return 0;
    SessionSettings& g = g_session;
    std::int32_t frame[4];
    std::uint16_t eol = 0;
    // Fields are read in order; the first that cannot be read ends the
    // reading and it and the later fields keep their absent values.
    bool ok = read_text(&in, &g.project_path);
    ok = ok && cfg_session_history_lists_read(&in);
    ok = ok && cfg_in_read_i32(&in, &g.refresh_rate) && read_u8(&in, &g.reserved5) &&
         read_u8(&in, &g.quick_browse_buttons) && read_u8(&in, &g.quick_edit_buttons) &&
         cfg_in_read_i32(&in, &g.windows_menu_entries) && cfg_in_read_i32(&in, &g.recent_files) &&
         cfg_in_read_i32(&in, &g.recent_projects) && cfg_in_read_i32(&in, &g.recent_functions) &&
         read_u8(&in, &g.documents_maximised) && read_u8(&in, &g.windows_list_in_bar);
    if (ok && cfg_in_read_i32(&in, &frame[0]) && cfg_in_read_i32(&in, &frame[1]) && cfg_in_read_i32(&in, &frame[2]) &&
        cfg_in_read_i32(&in, &frame[3])) {
        std::int32_t wa[4];
        work_area(wa);
        if (frame[2] > wa[2]) frame[2] = wa[2];
        if (frame[3] > wa[3]) frame[3] = wa[3];
        std::memcpy(g.frame, frame, sizeof frame);
    } else {
        ok = false;
    }
    ok = ok && read_u8(&in, &g.frame_maximised) && read_u8(&in, &g.reload_last_project) &&
         read_u8(&in, &g.reopen_files) && cfg_in_read_u16(&in, &g.reserved18) && cfg_in_read_i32(&in, &g.reserved19) &&
         cfg_in_read_i32(&in, &g.reserved20) && read_u8(&in, &g.scc_support);
    // The three texts of the tool entry go together.
    std::u16string t1, t2, t3;
    if (ok && read_text(&in, &t1) && read_text(&in, &t2) && read_text(&in, &t3)) {
        g.tool_menu_text = t1;
        g.tool_command = t2;
        g.tool_arguments = t3;
    } else {
        ok = false;
    }
    if (ok && cfg_in_read_u16(&in, &eol)) {
        g.unix_line_ends = eol & 1u;
        g_options_flags2 = (g_options_flags2 & ~2u) | ((eol & 1u) << 1);
    } else {
        ok = false;
    }
    ok = ok && cfg_in_read_i32(&in, &g.system_screen_font) && cfg_in_read_i32(&in, &g.add_files_view_style) &&
         cfg_in_read_i32(&in, &g.bottom_tabs_with_text);
    return 1;
}
