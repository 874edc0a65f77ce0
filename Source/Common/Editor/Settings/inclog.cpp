#include "inclog.h"

#include <cstdio>
#include <string>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "containers.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "settings_options.h"

namespace {

struct LogState {
    bool first_begin = true;
    bool rows_in_operation = false;
    bool rows_ever = false;
    std::u16string includer;
    int includer_index = -1;
    std::u16string last_written;
    bool last_written_set = false;
    TextList written_names;
    bool names_ready = false;
    std::u16string path;
} g_log;

IncLogHooks g_hooks;

const char16_t* operation_text(int op) {
    switch (op) {
        case 9054: return u"Reparse All Project Files.";
        case 9059: return u"Parse All Project Files.";
        case 9060: return u"Parse Selected Project Files.";
        case 9061: return u"Parse Missing Project Files.";
        case 9062: return u"Reparse Selected Project Files.";
        case 9131: return u"Reparse Missing Includer Project Files.";
        case 7580: return u"Open Selected Files(s).";
        case INCLOG_OP_REPORT_FILE: return u"Generate Missing Include Files Report.";
        case INCLOG_OP_REPORT_PROJECT: return u"Generate Missing Include Files Report For Project.";
        default: return nullptr;
    }
}

std::u16string pad48(const std::u16string& s) {
    std::u16string r = s;
    if (r.size() < 48) r.append(48 - r.size(), u' ');
    return r;
}

// A label padded to 27 characters, then one blank.
std::u16string label27(const std::u16string& label) {
    std::u16string r = label;
    if (r.size() < 27) r.append(27 - r.size(), u' ');
    return r + u' ';
}

std::vector<std::uint8_t> encode(const std::u16string& text, bool bom) {
    std::vector<std::uint8_t> b;
    if (bom) b = {0xFF, 0xFE};
    for (char16_t c : text) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

void names_clear() {
    if (!g_log.names_ready) {
        txtlist_init(&g_log.written_names);
        g_log.names_ready = true;
    } else {
        txtlist_clear(&g_log.written_names);
    }
}

bool append(const std::u16string& text) {
    if (g_log.path.empty()) return false;
    std::vector<std::uint8_t> b = encode(text, false);
    return cfg_append_file(g_log.path.c_str(), b.data(), b.size()) == 1;
}

}  // namespace

IncLogHooks& inclog_hooks() { return g_hooks; }

int prjwin_always_true() { return 1; }

std::u16string inclog_path() {
    // Never a drive root: the misc folder or nothing.
    std::u16string misc = cfg_misc_folder();
    if (misc.empty() || misc.size() + 14 + 10 >= 260) return u"";
    return misc + u"IncludeLog.txt";
}

void inclog_init() {
    if (g_log.names_ready) txtlist_free(&g_log.written_names);
    g_log = LogState{};
    g_log.path = inclog_path();
}

void inclog_discard() {
    if (g_log.rows_ever && !g_log.path.empty()) cfg_remove_file(g_log.path.c_str());
    if (g_log.names_ready) txtlist_free(&g_log.written_names);
    g_log = LogState{};
    g_log.first_begin = false;
}

void inclog_begin(int operation) {
    if (g_log.path.empty()) return;
    const bool fresh = g_log.first_begin || (g_hooks.prj_opt_bit12 && g_hooks.prj_opt_bit12());
    std::u16string t;
    const char16_t* project = g_hooks.project_path ? g_hooks.project_path() : nullptr;
    t += label27(u"Project Name:");
    t += project && *project ? project : u"None";
    t += u"\r\n";
    if (const char16_t* op = operation_text(operation)) {
        t += label27(u"OPERATION:");
        t += op;
        t += u"\r\n";
    }
    t += u"INCLUDE SUBFOLDERS:  ";
    t += (g_incpath_options & 1u) ? u"YES" : u"NO";
    t += u".\r\n\r\n";
    {
        IncPathLockGuard lock;
        if (g_include_path_count > 0) {
            t += u"INCLUDE PATH SEQUENCE:\r\n";
            for (int i = 0; i < g_include_path_count; ++i) {
                std::string n = std::to_string(i + 1);
                t += std::u16string(n.begin(), n.end());
                t += u"          ";
                t += g_include_paths[i].path;
                t += u"\r\n";
            }
        }
    }
    t += u"\r\n";
    t += std::u16string(126, u'-') + u"\r\n";
    t += u"Including File\t\t\t\t\t\t" + pad48(u"Missing File") + u"\r\n";
    t += std::u16string(127, u'-') + u"\r\n";
    bool ok;
    if (fresh) {
        std::vector<std::uint8_t> b = encode(t, true);
        ok = cfg_save_file_atomic(g_log.path.c_str(), b.data(), b.size()) == 1;
    } else {
        ok = append(t);
    }
    if (!ok) return;
    g_log.first_begin = false;
    g_log.includer.clear();
    g_log.includer_index = -1;
    g_log.last_written.clear();
    g_log.last_written_set = false;
    names_clear();
    if (g_hooks.prj_clear_missing_include) g_hooks.prj_clear_missing_include();
    g_log.rows_in_operation = false;
}

void inclog_set_includer(const char16_t* path) {
    if (path == nullptr) {
        g_log.includer.clear();
        g_log.includer_index = -1;
    } else {
        std::u16string p = path;
        std::size_t s = p.find_last_of(u"/\\");
        g_log.includer = s == std::u16string::npos ? p : p.substr(s + 1);
        g_log.includer_index = g_hooks.prj_find_file ? g_hooks.prj_find_file(path) : -1;
    }
    names_clear();
}

void inclog_add_missing(const char16_t* key, const char16_t* shown) {
    if (g_log.path.empty()) return;
    std::u16string t;
    bool new_includer = !g_log.last_written_set || g_log.last_written != g_log.includer;
    if (new_includer) t += u" >> " + g_log.includer + u"\r\n";
    if (g_log.includer_index >= 0 && g_hooks.prj_mark_missing_include)
        g_hooks.prj_mark_missing_include(g_log.includer_index);
    if (new_includer) names_clear();
    bool row = key != nullptr && txtlist_find(&g_log.written_names, key, 0) < 0;
    if (row) t += u"\t\t\t\t\t\t\t" + pad48(shown ? shown : key) + u"\r\n";
    if (t.empty() || !append(t)) return;
    if (new_includer) {
        g_log.last_written = g_log.includer;
        g_log.last_written_set = true;
    }
    if (row) {
        txtlist_add(&g_log.written_names, key);
        g_log.rows_in_operation = true;
        g_log.rows_ever = true;
    }
}

void inclog_finish() {
    if (g_log.path.empty() || g_log.rows_in_operation) return;
    std::vector<std::uint8_t> b =
        encode(u"\r\n\r\n\r\nNO MISSING INCLUDE FILES FOUND DURING THE RECENT OPERATION.\r\n", true);
    cfg_save_file_atomic(g_log.path.c_str(), b.data(), b.size());
}

void inclog_open(int whole_project) {
    inclog_init();
    if (whole_project == 1) {
        inclog_begin(INCLOG_OP_REPORT_PROJECT);
        if (g_hooks.collect_project) g_hooks.collect_project();
    } else if (g_hooks.active_document && g_hooks.active_document()) {
        inclog_begin(INCLOG_OP_REPORT_FILE);
        if (g_hooks.collect_current_file) g_hooks.collect_current_file();
    }
    inclog_finish();
    if (g_log.path.empty() || g_hooks.launch_viewer == nullptr) return;
    if (g_hooks.launch_viewer(g_log.path.c_str()) == 0)
        MessageBoxW(nullptr, u"Missing include files report file cannot be launched.", u"Error", MB_OK);
}
