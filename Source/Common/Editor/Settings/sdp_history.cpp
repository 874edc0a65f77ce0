#include "sdp_history.h"

#include <string>

#include "cfg_platform.h"
#include "cfg_stream.h"
#include "cfg_text.h"
#include "doc_line_array.h"
#include "err_record.h"
#include "grp_common.h"
#include "plat_msgbox.h"
#include "plat_paths.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "rt_strings.h"

HistoryList g_data_path_history = {};
std::uint8_t g_data_path_dialog_cancelled = 0;

namespace {
SdpHooks g_hooks;
}

SdpHooks& sdp_hooks() { return g_hooks; }

const char16_t* sdp_default_path() {
    static thread_local std::u16string path;
    path = cfg_settings_folder() + u"VantrelC.sdp";
    return path.c_str();
}

int cfg_read_data_path_history(const char16_t* path) {
    hist_free(&g_data_path_history);
    if (path == nullptr || !cfg_file_exists(path)) return 0;
    LineArray lines{};
    if (!doc_read_text_file(path, &lines, 0, TENC_AUTO, -1)) {
        err_reset();
        return 0;
    }
    int result = 1;
    for (int i = 0; i < lines.count; ++i) {
        if (!cfg_split_line(lines.lines[i].text)) {
            result = 0;
            break;
        }
        int kind = cfg_classify_line();
        if (kind == CFG_LINE_BAD) {
            result = 0;
            break;
        }
        if (kind == CFG_LINE_KEY && g_cfg_line.value != nullptr && grp_eq(g_cfg_line.key, u"DLR_STRG"))
            hist_add(&g_data_path_history, g_cfg_line.value, SDP_HISTORY_MAX, 1, 1);
    }
    cfg_clear_line();
    doc_free_line_array(&lines);
    return result;
}

void cfg_write_data_path_history(const char16_t* path) {
    if (path == nullptr) return;
    CfgStream s;
    if (!cfg_stream_write_bom(&s)) return;
    for (int i = 0; i < g_data_path_history.count; ++i)
        if (!cfg_write_key_string(&s, u"DLR_STRG", hist_at(&g_data_path_history, i))) break;
    // Entries written before a failed write are kept, as a partial history.
    s.error = false;
    cfg_stream_commit(&s, path);
}

void sdp_cancel_dialog() {
    g_data_path_dialog_cancelled = 1;
    err_fail(SDP_ERR_CANCELLED);
}

int sdp_accept_data_path(const char16_t* text) {
    std::u16string t = text ? text : u"";
    if (t.size() > 260) t.resize(260);
    // A relative text is made a full path against the program's data folder;
    // the process's current folder plays no part.
    std::u16string full;
    if (!t.empty()) full = prj_resolve_name(plat_data_folder() + u"/", t.c_str());
    PrjGroupHooks& gh = prj_group_hooks();
    int code = full.empty() ? DATA_FOLDER_UNUSABLE
                            : (gh.check_data_folder ? gh.check_data_folder(full.c_str()) : prj_check_data_folder(full.c_str()));
    if (code == DATA_FOLDER_NETWORK) {
        std::u16string msg = std::u16string(rt_product_name()) +
                             u" does not allow Data-File path on network. \nPlease Check and Specify a Valid Data File Path.";
        MessageBoxW(nullptr, msg.c_str(), u"Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    if (code != DATA_FOLDER_USABLE) {
        MessageBoxW(nullptr,
                    u"The specified Data-File path is either Invalid, \nor you don't have write permissions for it. "
                    u"\nPlease Check and Specify a Valid Data File Path.",
                    u"Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    g_opt_misc_dp = full;
    g_data_path_dialog_cancelled = 0;
    hist_add(&g_data_path_history, full.c_str(), SDP_HISTORY_MAX, 1, 1);
    if (g_hooks.reload_project) g_hooks.reload_project();
    return 1;
}

void cfg_open_data_path_dialog() {
    if (g_hooks.enable_ui) g_hooks.enable_ui(0);
    // Without a main frame (batch runs, tests) there is no dialog: the data
    // path stays as it was and nothing is raised.
    int ok = g_hooks.run_dialog ? g_hooks.run_dialog() : 1;
    if (g_hooks.enable_ui) g_hooks.enable_ui(1);
    if (!ok) sdp_cancel_dialog();
}

int wm_reactivate_active_document() {
    return g_hooks.reactivate_active_document ? g_hooks.reactivate_active_document() : 0;
}
