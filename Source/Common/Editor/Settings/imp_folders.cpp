// Operations that the XML-based project readers call: the collection of an
// Eclipse project's files from its folder, and the choice of the RAD Studio
// property groups that belong to the chosen configuration.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cfg_text.h"
#include "imp_internal.h"
#include "imp_lists.h"
#include "imp_readers.h"
#include "plat_paths.h"

HistoryList g_cbproj_condition_list{};

namespace {

std::u16string trimmed_folder(std::u16string folder) {
    cfg_to_posix_separators(folder);
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    return folder;
}

bool hidden(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

std::u16string_view trim(std::u16string_view t) {
    while (!t.empty() && (t.front() == u' ' || t.front() == u'\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == u' ' || t.back() == u'\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::uint16_t prj_eclipse_file_wanted(const char16_t* file, const char16_t* folder) {
    if (file == nullptr) return 0;
    std::u16string f(file);
    cfg_to_posix_separators(f);
    std::u16string name = plat_path_name(f);
    std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) {
        std::u16string_view ext = std::u16string_view(name).substr(dot);
        if (ext == u".project" || ext == u".cproject") return 0;
    }
    std::u16string base = trimmed_folder(folder == nullptr ? std::u16string() : std::u16string(folder));
    std::u16string file_folder = imp::folder_part(f);
    for (std::int32_t i = 0; i < g_import_lists.configurations.count; ++i) {
        std::u16string under = base;
        under += u'/';
        under += hist_at(&g_import_lists.configurations, i);
        if (file_folder.find(under) != std::u16string::npos) return 0;
    }
    return 1;
}

void prj_eclipse_collect_folder_files(const char16_t* path) {
    if (path == nullptr) return;
    std::u16string p(path);
    cfg_to_posix_separators(p);
    std::u16string folder = trimmed_folder(imp::folder_part(p));
    if (folder.empty()) folder.push_back(u'.');
    std::vector<std::u16string> files;
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::recursive_directory_iterator it(plat_path_to_native(folder), fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (hidden(it->path())) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) files.push_back(plat_path_from_native(it->path().string()));
    }
    std::sort(files.begin(), files.end());
    for (const std::u16string& f : files)
        if (prj_eclipse_file_wanted(f.c_str(), folder.c_str()) && !prj_import_add_file(f.c_str())) return;
}

int prj_cbproj_remember_condition(const char16_t* text) {
    return hist_add(&g_cbproj_condition_list, text, IMP_CONFIG_MAX, 1, 1);
}

std::uint16_t prj_cbproj_group_applies(const char16_t* condition) {
    if (condition == nullptr) return 0;
    std::u16string_view cond(condition);
    if (imp::contains(cond, u"==") || imp::contains(cond, u"or")) return 0;
    for (std::int32_t i = 0; i < g_cbproj_condition_list.count; ++i) {
        std::u16string_view rec(hist_at(&g_cbproj_condition_list, i));
        std::size_t at = rec.find(u"=='");
        if (at == std::u16string_view::npos) continue;
        if (imp::up_to(rec, at + 3, u'\'') != g_import_config_name) continue;
        // "'$(Config)'=='Debug' or '$(Cfg_1)'!=''" sets the test of its group.
        std::size_t orp = rec.rfind(u" or ");
        if (orp != std::u16string_view::npos && trim(rec.substr(orp + 4)) == trim(cond)) return 1;
    }
    return imp::contains(cond, u"'$(Base)'!=''") ? 1 : 0;
}
