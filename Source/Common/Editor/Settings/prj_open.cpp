#include "prj_open.h"

#include <filesystem>
#include <string>

#include "cfg_companion.h"
#include "cfg_format.h"
#include "cfg_platform.h"
#include "cfg_text.h"
#include "err_record.h"
#include "grp_desktop.h"
#include "grp_flags.h"
#include "grp_history.h"
#include "grp_tree.h"
#include "incpath.h"
#include "plat_msgbox.h"
#include "plat_paths.h"
#include "prj_body.h"
#include "prj_files.h"
#include "prj_groups.h"
#include "sdp_history.h"
#include "settings_defaults.h"
#include "settings_options.h"

std::uint8_t g_prj_closing_project = 0;
std::uint8_t g_prj_suppress_readonly_prompt = 0;

namespace {

PrjHooks g_hooks;

template <class F, class... A>
void call(F f, A... a) {
    if (f != nullptr) f(a...);
}

bool error_test() {
    if (err_raised()) {
        err_fail(PRJ_ERR_OPEN_STEP);
        return false;
    }
    return true;
}

std::u16string with_extension(const std::u16string& path, const char16_t* ext) {
    std::size_t slash = path.rfind(u'/');
    std::size_t dot = path.rfind(u'.');
    std::u16string stem = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? path.substr(0, dot) : path;
    return stem + ext;
}

bool make_derived_paths(const std::u16string& base) {
    if (g_hooks.make_derived_paths != nullptr) {
        if (!g_hooks.make_derived_paths(base.c_str())) {
            err_fail(PRJ_ERR_OPEN_STEP);
            return false;
        }
        return error_test();
    }
    if (g_project_report_path.empty()) g_project_report_path = with_extension(base, u".rep");
    return error_test();
}

bool file_is_read_only(const std::u16string& path) {
    std::error_code ec;
    auto st = std::filesystem::status(plat_path_to_native(path), ec);
    if (ec || !std::filesystem::exists(st)) return false;
    return (st.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

bool make_writable(const std::u16string& path) {
    std::error_code ec;
    std::filesystem::permissions(plat_path_to_native(path),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, ec);
    return !ec;
}

void show_unable_to_save() {
    MessageBoxW(nullptr, u"Unable to Save Project File.", u"Project Management", MB_OK | MB_ICONERROR);
}

bool exiting() { return g_hooks.app_exiting != nullptr && g_hooks.app_exiting() != 0; }

}  // namespace

PrjHooks& prj_hooks() { return g_hooks; }

int prj_open_project(const char16_t* path) {
    prj_settings_install();
    const bool is_project = path != nullptr && *path != 0;
    const std::u16string file = is_project ? std::u16string(path) : std::u16string(cfg_default_settings_path());
    g_project_options |= PRJ_OPT_OPENING;
    g_data_path_dialog_cancelled = 0;
    call(g_hooks.begin_wait_cursor);

    // The file list and the include paths are filled by the file read now.
    prj_clear_files();
    g_project_path = is_project ? file : std::u16string();
    if (is_project) incpath_reset();

    prj_set_reading_path(is_project ? file.c_str() : nullptr);
    int read = cfg_read_settings_file(is_project ? file.c_str() : nullptr);
    prj_set_reading_path(nullptr);
    bool read_failed = !read;
    bool ok = read != 0;

    if (ok) {
        if (is_project) {
            prj_sort_files();
            prj_remove_duplicate_files();
        }
        ok = make_derived_paths(file);
    }
    if (ok) {
        call(g_hooks.status_text, 24049);
        call(g_hooks.load_compiler_response_file);
        ok = cfg_group_was_read(u"FILE_INFO") && cfg_group_was_read(u"SOURCE_FILES") &&
             cfg_group_was_read(u"DTP_FL_GROUP") && cfg_group_was_read(u"MISC_CHAR");
    }
    if (ok) {
        if (cfg_group_was_read(u"FTCO_GROUP")) call(g_hooks.apply_window_colors);
        call(g_hooks.update_project_buttons);
        if (!cfg_group_was_read(u"SOURCE_CODE_CONTROL_GROUP")) {
            g_scc_binding.project_name[0] = 0;
            g_scc_binding.local_path[0] = 0;
        }
        g_scc_binding.aux_path[0] = 0;
        if (is_project && (!cfg_group_was_read(u"PRJ_GEN_FLAGS_GROUP") || !(g_project_flags & 1u))) prj_sort_files();
        if (!cfg_group_was_read(u"GREP_GROUP")) {
            for (std::u16string& t : g_search_texts) t.clear();
            call(g_hooks.clear_find_in_files_texts);
        }
        if (!cfg_group_was_read(u"FMT_GROUP")) call(g_hooks.apply_format_preset);
        if (g_ui_state_flags & (1u << 9)) call(g_hooks.sync_format_options);
        if (!cfg_group_was_read(u"CUSTM_EDIT_GROUP")) call(g_hooks.reset_window_defaults);
        if (!cfg_group_was_read(u"TREE_CONFIGURATION_FLAGS_INFO")) gr_reset_tree_options();
        if (!cfg_group_was_read(u"DDT_CONFIGURATION_FLAGS_INFO")) gr_reset_ddt_options();
        if (!cfg_group_was_read(u"DSG_CONFIGURATION_FLAGS_INFO")) gr_reset_dsg_options();
        if (!cfg_group_was_read(u"GROUP_REPORT_PATH")) ok = make_derived_paths(file);
    }
    if (ok) ok = prj_read_companion_file(is_project ? file.c_str() : nullptr) != 0;
    // Files that could not be added while the list was read are reported
    // once the open has finished.
    const bool some_files_refused = (g_project_options & PRJ_OPT_ADD_FAILED) != 0;
    if (ok) {
        settings_apply_window_options();
        call(g_hooks.refresh_after_open);
        g_project_options &= ~PRJ_OPT_ADD_FAILED;
        call(g_hooks.write_dummy_header);
        call(g_hooks.start_reparse_thread);
        if (is_project) call(g_hooks.scc_open_project, file.c_str());
        if (err_top_id() == 0) {
            call(g_hooks.status_text, 24050);
            if (g_hooks.load_browse_info != nullptr && !g_hooks.load_browse_info(file.c_str())) err_fail(PRJ_ERR_OPEN_STEP);
            error_test();
            call(g_hooks.status_text, 24051);
            call(g_hooks.placement_restore_all);
            call(g_hooks.menu_update_insert_item);
        }
        if (err_top_id() == 0) {
            if (some_files_refused || (g_project_options & PRJ_OPT_ADD_FAILED))
                MessageBoxW(nullptr, u"Could not open all files.", u"FILE Open", MB_OK | MB_ICONWARNING);
            g_project_options &= ~(PRJ_OPT_OPENING | PRJ_OPT_ADD_FAILED);
            call(g_hooks.load_documenter_settings);
            call(g_hooks.refresh_comment_trail);
            call(g_hooks.end_wait_cursor);
            return 1;
        }
    }

    // Failure: no project is left half open.
    g_project_options &= ~(PRJ_OPT_OPENING | PRJ_OPT_ADD_FAILED);
    err_reset();
    prj_clear_files();
    g_project_path.clear();
    settings_reset(1, 0);
    if (read_failed) make_derived_paths(cfg_default_settings_path());
    call(g_hooks.menu_update_insert_item);
    call(g_hooks.write_dummy_header);
    call(g_hooks.update_project_buttons);
    call(g_hooks.refresh_comment_trail);
    error_test();
    call(g_hooks.end_wait_cursor);
    return 0;
}

int prj_save_project_file(int mode) {
    call(g_hooks.save_modified_format_scheme);
    call(g_hooks.save_project_report);
    const std::int32_t placements_before = g_wm_placements.count;

    bool failed = false;
    if (mode == 1) {
        call(g_hooks.stop_reparse_thread);
        g_options_flags |= OPT_ECF_RAO;
        g_prj_closing_project = 1;
        call(g_hooks.close_all_windows);
        call(g_hooks.clear_graph_marks);
        g_prj_closing_project = 0;
        g_options_flags &= ~OPT_ECF_RAO;
        ErrorRecord* r = err_current();
        if (r != nullptr && r->stop) {
            settings_clear_reopen_marks();
            err_run_cleanups();
            wm_reactivate_active_document();
            return 0;
        }
        if (err_raised()) {
            err_fail(PRJ_ERR_CLOSE_WINDOWS);
            failed = true;
        }
    } else if (g_hooks.for_each_editor_window != nullptr && g_hooks.for_each_editor_window() == 0) {
        failed = true;
    }

    std::u16string path;
    bool declined = false;
    if (!failed) {
        if (prj_project_path() != nullptr) {
            path = g_project_path;
            if (!g_prj_suppress_readonly_prompt && file_is_read_only(path)) {
                // A read-only project file is overwritten only with the user's
                // consent; a run without a user answers No.
                std::u16string text = path + u" File is READ ONLY ! Save anyway ?";
                int answer = MessageBoxW(nullptr, text.c_str(), u"FILE Save",
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
                if (answer == IDYES)
                    make_writable(path);
                else
                    declined = true;
            }
        } else {
            path = cfg_default_settings_path();
        }
    }

    if (!failed && !declined) {
        CfgStream s;
        bool ok = cfg_stream_write_bom(&s) && prj_write_settings_body(&s, path.c_str(), 0);
        for (int i = 0; ok && i < PRJ_HISTORY_GROUPS; ++i) {
            const ProjectHistoryGroup& g = k_project_history_groups[i];
            ok = cfg_write_history_group(&s, g.name, prj_history_list(g.name)) != 0;
            if (ok && i == 22) ok = cfg_write_function_history_group(&s) != 0;
        }
        if (ok) {
            prj_write_companion_file();
            err_reset();
            ok = cfg_write_second_file_group(&s) && cfg_write_line(&s, u"#", g_cfg_markers[CFG_M_FILE_END], nullptr);
        }
        if (!ok) {
            failed = true;
        } else if (!cfg_stream_commit(&s, path.c_str())) {
            // The file could not be created or replaced: the old file stays
            // whole and the settings still count as unsaved.
            show_unable_to_save();
            if (mode == 1 && !exiting()) call(g_hooks.free_browse_tables);
            return 0;
        } else {
            call(g_hooks.save_documenter_settings);
            call(g_hooks.save_browse, mode);
            if (mode == 2) {
                while (g_wm_placements.count > placements_before) wm_placement_remove(g_wm_placements.count - 1);
            } else if (!exiting()) {
                call(g_hooks.free_browse_tables);
            }
            call(g_hooks.set_ui_refresh_bits, 0x100u);
            g_project_options &= ~PRJ_OPT_CHANGED;
            return 1;
        }
    }

    if (failed) {
        g_project_options &= ~PRJ_OPT_CHANGED;
        show_unable_to_save();
    }
    if (mode == 1 && !exiting()) call(g_hooks.free_browse_tables);
    return 0;
}
