#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cfg_text.h"
#include "imp_internal.h"
#include "imp_lists.h"
#include "imp_readers.h"
#include "plat_msgbox.h"
#include "plat_paths.h"
#include "prj_groups.h"

namespace imp {

std::u16string_view line(const LineArray& lines, std::int32_t i) {
    if (i < 0 || i >= lines.count || lines.lines == nullptr || lines.lines[i].text == nullptr) return {};
    return std::u16string_view(lines.lines[i].text, static_cast<std::size_t>(lines.lines[i].length));
}

void show_error(const char16_t* text) { MessageBoxW(nullptr, text, k_caption, MB_OK); }

namespace {
std::size_t name_start(std::u16string_view path) {
    std::size_t sep = path.find_last_of(u"/\\");
    if (sep == std::u16string_view::npos) {
        // A drive letter and a colon are not part of the name.
        return path.size() >= 2 && path[1] == u':' ? 2 : 0;
    }
    return sep + 1;
}
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }
}  // namespace

int has_extension(const char16_t* path, const char16_t* ext) {
    if (path == nullptr || ext == nullptr) return 0;
    std::u16string_view p(path);
    std::u16string_view name = p.substr(name_start(p));
    std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) return 0;
    std::u16string_view have = name.substr(dot), want(ext);
    if (have.size() != want.size()) return 0;
    for (std::size_t i = 0; i < have.size(); ++i)
        if (lower(have[i]) != lower(want[i])) return 0;
    return 1;
}

std::u16string file_stem(std::u16string_view path) {
    std::u16string_view name = path.substr(name_start(path));
    std::size_t dot = name.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? name : name.substr(0, dot));
}

std::u16string replace_extension(std::u16string_view path, std::u16string_view ext) {
    std::size_t start = name_start(path);
    std::size_t dot = path.substr(start).rfind(u'.');
    std::u16string out(dot == std::u16string_view::npos ? path : path.substr(0, start + dot));
    out += ext;
    return out;
}

std::u16string folder_part(std::u16string_view path) {
    std::size_t sep = path.find_last_of(u"/\\");
    return sep == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, sep));
}

bool is_absolute(std::u16string_view path) {
    std::size_t i = 0;
    while (i < path.size() && (path[i] == u' ' || path[i] == u'\t')) ++i;
    if (i >= path.size()) return false;
    if (path[i] == u'\\' || path[i] == u'/') return true;
    return i + 1 < path.size() && path[i + 1] == u':';
}

std::u16string absolute_in(std::u16string_view folder, std::u16string_view name) {
    std::u16string n(name);
    cfg_to_posix_separators(n);
    if (is_absolute(n)) return n;
    std::u16string f(folder);
    cfg_to_posix_separators(f);
    return plat_path_normalize(plat_path_join(f, n));
}

std::u16string_view up_to(std::u16string_view text, std::size_t from, char16_t close) {
    if (from >= text.size()) return {};
    std::u16string_view rest = text.substr(from);
    std::size_t end = rest.find(close);
    return end == std::u16string_view::npos ? rest : rest.substr(0, end);
}

std::vector<std::u16string> split(std::u16string_view text, std::u16string_view separators) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::u16string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int read_lines(const std::u16string& path, LineArray* lines) {
    return doc_read_text_file(path.c_str(), lines, 0, TENC_AUTO, 0);
}

int can_open(const std::u16string& path) {
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb");
    if (f == nullptr) return 0;
    std::fclose(f);
    return 1;
}

int open_frame(const char16_t* path, std::int16_t mode, LineArray* lines, const FrameSteps& steps, void* ctx) {
    *lines = LineArray{};
    if (path == nullptr || *path == 0) return 0;
    if (!read_lines(path, lines)) {
        doc_free_line_array(lines);
        show_error(k_invalid);
        return 0;
    }
    if (!steps.signature(*lines, ctx)) {
        show_error(k_invalid);
        doc_free_line_array(lines);
        return 0;
    }
    if (mode != 0) {
        g_import_config_name = g_import_stored_config_name;
        return 1;
    }
    if (!steps.configurations(*lines, ctx)) {
        show_error(k_invalid);
        doc_free_line_array(lines);
        return 0;
    }
    g_import_config_accepted = 0;
    if (imp_hooks().config_dialog != nullptr) {
        imp_hooks().config_dialog();
    } else if (g_import_lists.configurations.count > 0) {
        g_import_config_name = hist_at(&g_import_lists.configurations, 0);
        g_import_config_accepted = 1;
    }
    if (g_import_config_accepted != 1) {
        doc_free_line_array(lines);
        return 0;
    }
    return 1;
}

}  // namespace imp

int prj_hew_is_project_file(const char16_t* path) { return imp::has_extension(path, u".hwp"); }
int prj_uv2_is_project_file(const char16_t* path) { return imp::has_extension(path, u".Uv2"); }
int prj_cosmic_is_project_file(const char16_t* path) { return imp::has_extension(path, u".prj"); }
int prj_hzp_is_project_file(const char16_t* path) { return imp::has_extension(path, u".hzp"); }
int prj_wpj_is_project_file(const char16_t* path) { return imp::has_extension(path, u".wpj"); }
int prj_pjt_is_project_file(const char16_t* path) { return imp::has_extension(path, u".pjt"); }

void prj_folder_of_path(std::u16string* out, const char16_t* path) {
    if (out == nullptr) return;
    std::u16string p = path == nullptr ? std::u16string() : std::u16string(path);
    if (!p.empty() && !imp::is_absolute(p)) {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) p = plat_path_join(plat_path_from_native(cwd.string()), p);
    }
    std::size_t sep = p.find_last_of(u"/\\");
    *out = sep == std::u16string::npos ? p : p.substr(0, sep);
}
