// The readers that need only the project file itself: HEW workspaces,
// uVision2 projects, Cosmic projects and CrossWorks projects.
#include <utility>

#include "cfg_text.h"
#include "imp_internal.h"
#include "imp_lists.h"
#include "imp_readers.h"

using imp::contains;
using imp::line;

HewImportSettings g_hew_import_settings{
    u"C:\\Program Files\\Renesas\\Hew",
    u"C:\\Program Files\\Renesas\\Hew\\Tools\\Renesas\\Sh\\9_2_0",
    u"C:\\temp",
};
std::int32_t g_hew_section_cursor = 0;

void hew_import_settings_reset() {
    g_hew_import_settings = HewImportSettings{
        u"C:\\Program Files\\Renesas\\Hew",
        u"C:\\Program Files\\Renesas\\Hew\\Tools\\Renesas\\Sh\\9_2_0",
        u"C:\\temp",
    };
}

namespace {

// Appends the pieces of `text` split at `separators` through `add`.
bool add_pieces(std::u16string_view text, std::u16string_view separators, int (*add)(const char16_t*)) {
    for (const std::u16string& piece : imp::split(text, separators))
        if (!add(piece.c_str())) return false;
    return true;
}

// ---------------------------------------------------------------------------
// HEW workspace
// ---------------------------------------------------------------------------

struct HewContext {
    std::u16string project_folder;
    std::u16string file_folder;
    std::u16string config_folder;
    std::u16string workspace_folder;
};

bool hew_signature(const LineArray& lines, void*) {
    static const char16_t* const k_headers[] = {u"[PROJECT_DETAILS]", u"[INFORMATION]", u"[CONFIGURATIONS]",
                                                u"[BUILD_PHASES]",    u"[PROJECT_FILES]", u"[FOLDER]"};
    std::size_t next = 0;
    for (std::int32_t i = 0; i < lines.count && next < 6; ++i)
        if (line(lines, i) == k_headers[next]) ++next;
    return next == 6;
}

// The text from the second character up to the next double quote.
std::u16string hew_quoted_name(std::u16string_view text) { return std::u16string(imp::up_to(text, 1, u'"')); }

std::int32_t find_line(const LineArray& lines, std::int32_t from, std::u16string_view text) {
    for (std::int32_t i = from; i < lines.count; ++i)
        if (line(lines, i) == text) return i;
    return -1;
}

bool hew_configurations(const LineArray& lines, void*) {
    std::int32_t open = find_line(lines, g_hew_section_cursor + 1, u"[CONFIGURATIONS]");
    if (open < 0) return true;
    if (line(lines, open + 1) == u"[BUILD_PHASES]") return false;
    for (std::int32_t i = open + 1; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (l == u"[BUILD_PHASES]") {
            g_hew_section_cursor = i;
            return true;
        }
        if (!prj_import_add_configuration(hew_quoted_name(l).c_str())) return false;
    }
    return true;
}

bool hew_files(const LineArray& lines) {
    std::int32_t open = find_line(lines, g_hew_section_cursor + 1, u"[PROJECT_FILES]");
    if (open < 0) return true;
    for (std::int32_t i = open + 1; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (l == u"[FOLDER]") {
            g_hew_section_cursor = i;
            break;
        }
        prj_import_add_file(hew_quoted_name(l).c_str());
    }
    return true;
}

// The list of the first line holding `key` inside the chosen configuration's
// options section; false when there is none.
bool hew_option_list(const LineArray& lines, std::u16string_view key, std::u16string* list) {
    std::u16string options = u"[OPTIONS_" + g_import_config_name + u"]";
    std::u16string excluded = u"[EXCLUDED_FILES_" + g_import_config_name + u"]";
    std::int32_t open = find_line(lines, g_hew_section_cursor + 1, options);
    if (open < 0) return false;
    for (std::int32_t i = open + 1; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (l == excluded) return false;
        std::size_t at = l.find(key);
        if (at == std::u16string_view::npos) continue;
        // Past the key and the one separator after it, up to the first ']'.
        *list = std::u16string(imp::up_to(l, at + key.size() + 1, u']'));
        return true;
    }
    return false;
}

bool hew_definitions(const LineArray& lines) {
    std::u16string list;
    if (hew_option_list(lines, u"[S|DEFINE", &list)) add_pieces(list, u"|", prj_import_add_define);
    return true;
}

std::u16string hew_expand(const std::u16string& piece, const HewContext& c) {
    const std::pair<const char16_t*, const std::u16string*> k_placeholders[] = {
        {u"$(HEWDIR)", &g_hew_import_settings.hew_dir},   {u"$(TCINSTALL)", &g_hew_import_settings.tc_install},
        {u"$(CONFIGDIR)", &c.config_folder},               {u"$(PROJDIR)", &c.project_folder},
        {u"$(FILEDIR)", &c.file_folder},                   {u"$(TEMPDIR)", &g_hew_import_settings.temp_dir},
        {u"$(WORKSPDIR)", &c.workspace_folder},
    };
    for (const auto& [name, value] : k_placeholders) {
        if (piece.find(name) == std::u16string::npos) continue;
        std::size_t sep = piece.find_first_of(u"\\/");
        return *value + (sep == std::u16string::npos ? std::u16string() : piece.substr(sep));
    }
    return piece.size() > 2 ? piece.substr(2) : std::u16string();
}

bool hew_include_paths(const LineArray& lines, HewContext& c) {
    c.config_folder += u'/';
    c.config_folder += g_import_config_name;
    std::u16string list;
    if (!hew_option_list(lines, u"[S|INCLUDE", &list)) return true;
    for (const std::u16string& piece : imp::split(list, u"|"))
        if (!piece.empty() && !prj_import_add_include_path(hew_expand(piece, c).c_str())) break;
    return true;
}

// ---------------------------------------------------------------------------
// uVision2 project
// ---------------------------------------------------------------------------

bool uv2_signature(const LineArray& lines, void*) {
    if (lines.count < 1) return false;
    StringList words{};
    std::u16string first(line(lines, 0));
    prj_split_words(first.c_str(), &words);
    static const char16_t* const k_words[] = {u"###", u"uVision2", u"Project,", u"(C)", u"Keil", u"Software"};
    bool ok = words.count >= 6;
    for (int i = 0; ok && i < 6; ++i) ok = std::u16string_view(strlist_at(&words, i)) == k_words[i];
    strlist_free(&words);
    return ok;
}

std::int32_t first_line_with(const LineArray& lines, std::u16string_view text) {
    for (std::int32_t i = 0; i < lines.count; ++i)
        if (contains(line(lines, i), text)) return i;
    return lines.count;
}

bool uv2_configurations(const LineArray& lines, void*) {
    std::int32_t end = first_line_with(lines, u"Options");
    for (std::int32_t i = 0; i < end; ++i) {
        std::u16string_view l = line(lines, i);
        std::size_t open = l.find(u'(');
        if (!contains(l, u"Target") || open == std::u16string_view::npos) continue;
        if (!prj_import_add_configuration(std::u16string(imp::up_to(l, open + 1, u')')).c_str())) return false;
    }
    return g_import_lists.configurations.count > 0;
}

void uv2_files(const LineArray& lines) {
    std::int32_t end = first_line_with(lines, u"Options");
    for (std::int32_t i = 0; i < end; ++i) {
        std::u16string_view l = line(lines, i);
        std::size_t open = l.find(u'<');
        if (contains(l, u"File") && open != std::u16string_view::npos)
            prj_import_add_file(std::u16string(imp::up_to(l, open + 1, u'>')).c_str());
    }
}

// The list in parentheses of each line of the chosen target's options block
// that holds `key`.
void uv2_option_lists(const LineArray& lines, std::u16string_view key, std::u16string_view separators,
                      int (*add)(const char16_t*)) {
    std::int32_t i = 0;
    while (i < lines.count && !(contains(line(lines, i), u"Options") && contains(line(lines, i), g_import_config_name)))
        ++i;
    for (++i; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (contains(l, u"EndOpt")) return;
        std::size_t open = l.find(u'(');
        if (contains(l, key) && open != std::u16string_view::npos) add_pieces(imp::up_to(l, open + 1, u')'), separators, add);
    }
}

// ---------------------------------------------------------------------------
// Cosmic project
// ---------------------------------------------------------------------------

struct SingleConfigContext {
    std::u16string path;
};

bool cosmic_signature(const LineArray& lines, void*) {
    static const char16_t* const k_words[] = {u"[Project]", u"Directory", u"DirectoryFilter", u"IDEAREV",
                                              u"IncPath",   u"IncPathFilter", u"ObjPath", u"PVCSArchive",
                                              u"Name",      u"Description",   u"ExecName"};
    if (lines.count < 11) return false;
    for (int i = 0; i < 11; ++i)
        if (!contains(line(lines, i), k_words[i])) return false;
    return true;
}

// One configuration: the project file's name followed by " - Default".
bool default_configuration(const LineArray&, void* ctx) {
    std::u16string stem = imp::file_stem(static_cast<SingleConfigContext*>(ctx)->path);
    if (stem.empty()) return false;
    return prj_import_add_configuration((stem + u" - Default").c_str()) != 0;
}

std::u16string after_equals(std::u16string_view l) {
    std::size_t eq = l.find(u'=');
    return eq == std::u16string_view::npos ? std::u16string() : std::u16string(l.substr(eq + 1));
}

void cosmic_files(const LineArray& lines) {
    bool inside = false;
    for (std::int32_t i = 0; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (inside) {
            if (contains(l, u"=")) {
                prj_import_add_file(after_equals(l).c_str());
                continue;
            }
            inside = false;  // this line is examined again as a header
        }
        if (l == u"[Files]" || l == u"[Headers]") {
            inside = true;
        } else if (l == u"[PROJ_DOCS]") {
            inside = true;
            ++i;  // its first line is skipped
        }
    }
}

void cosmic_definitions(const LineArray& lines) {
    std::int32_t i = 0;
    while (i < lines.count && line(lines, i) != u"[PROJ_DEFINES]") ++i;
    for (i += 2; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (!contains(l, u"=")) return;
        prj_import_add_define(after_equals(l).c_str());
    }
}

void cosmic_include_paths(const LineArray& lines) {
    for (std::int32_t i = 0; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (contains(l, u"IncPath") && contains(l, u"=")) add_pieces(after_equals(l), u";", prj_import_add_include_path);
    }
}

// ---------------------------------------------------------------------------
// CrossWorks project
// ---------------------------------------------------------------------------

bool hzp_signature(const LineArray& lines, void*) {
    static const char16_t* const k_marks[] = {u"CrossStudio_Project_File", u"solution Name", u"project Name"};
    int next = 0;
    for (std::int32_t i = 0; i < lines.count && next < 3; ++i)
        if (contains(line(lines, i), k_marks[next])) ++next;
    return next == 3;
}

// The first double-quoted text of `text` found from `from` on.
std::u16string first_quoted(std::u16string_view text, std::size_t from) {
    std::size_t open = text.find(u'"', from);
    if (open == std::u16string_view::npos) return {};
    return std::u16string(imp::up_to(text, open + 1, u'"'));
}

bool hzp_configurations(const LineArray& lines, void*) {
    std::int32_t i = first_line_with(lines, u"</project>");
    for (++i; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (contains(l, u"configuration Name") && !prj_import_add_configuration(first_quoted(l, 1).c_str())) return false;
    }
    return true;
}

void hzp_files(const LineArray& lines) {
    for (std::int32_t i = first_line_with(lines, u"file Name"); i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (contains(l, u"</project>")) return;
        std::size_t at = l.find(u"file_name");
        if (at != std::u16string_view::npos) prj_import_add_file(first_quoted(l, at + 9).c_str());
    }
}

// The quoted value of `key` on the chosen configuration's first line that
// holds it; false when there is no such line.
bool hzp_config_value(const LineArray& lines, std::u16string_view key, std::u16string* value) {
    std::u16string quoted = u"\"" + g_import_config_name + u"\"";
    for (std::int32_t i = 0; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (!contains(l, u"configuration Name") || !contains(l, quoted)) continue;
        std::size_t at = l.find(key);
        if (at == std::u16string_view::npos) continue;
        *value = first_quoted(l, at + key.size());
        return true;
    }
    return false;
}

void hzp_definitions(const LineArray& lines) {
    std::u16string value;
    if (hzp_config_value(lines, u"c_preprocessor_definitions", &value)) add_pieces(value, u",;", prj_import_add_define);
}

void hzp_include_paths(const LineArray& lines) {
    std::u16string value;
    if (!hzp_config_value(lines, u"c_user_include_directories", &value)) return;
    for (std::u16string piece : imp::split(value, u";")) {
        for (std::size_t at = piece.find(u"\\\\"); at != std::u16string::npos; at = piece.find(u"\\\\", at + 1))
            piece.erase(at, 1);
        if (!prj_import_add_include_path(piece.c_str())) return;
    }
}

}  // namespace

int prj_import_hew(const char16_t* path, std::int16_t mode) {
    g_hew_section_cursor = 0;
    if (path == nullptr || *path == 0) return 0;
    HewContext c;
    std::u16string p(path);
    cfg_to_posix_separators(p);
    c.project_folder = imp::folder_part(p);
    c.file_folder = c.project_folder;
    c.config_folder = c.project_folder;
    c.workspace_folder = imp::folder_part(c.project_folder);
    LineArray lines{};
    int ok = imp::open_frame(path, mode, &lines, {hew_signature, hew_configurations}, &c);
    if (ok) {
        hew_files(lines);
        hew_definitions(lines);
        hew_include_paths(lines, c);
        doc_free_line_array(&lines);
    }
    g_hew_section_cursor = 0;
    return ok;
}

int prj_import_uv2(const char16_t* path, std::int16_t mode) {
    LineArray lines{};
    if (!imp::open_frame(path, mode, &lines, {uv2_signature, uv2_configurations}, nullptr)) return 0;
    uv2_files(lines);
    uv2_option_lists(lines, u"C251DEF", u",", prj_import_add_define);
    uv2_option_lists(lines, u"INCC2", u";", prj_import_add_include_path);
    doc_free_line_array(&lines);
    return 1;
}

int prj_import_cosmic(const char16_t* path, std::int16_t mode) {
    LineArray lines{};
    SingleConfigContext c{path == nullptr ? std::u16string() : std::u16string(path)};
    if (!imp::open_frame(path, mode, &lines, {cosmic_signature, default_configuration}, &c)) return 0;
    cosmic_files(lines);
    cosmic_definitions(lines);
    cosmic_include_paths(lines);
    doc_free_line_array(&lines);
    return 1;
}

int prj_import_hzp(const char16_t* path, std::int16_t mode) {
    LineArray lines{};
    if (!imp::open_frame(path, mode, &lines, {hzp_signature, hzp_configurations}, nullptr)) return 0;
    hzp_files(lines);
    hzp_definitions(lines);
    hzp_include_paths(lines);
    doc_free_line_array(&lines);
    return 1;
}

bool imp::add_default_configuration(const std::u16string& path) {
    SingleConfigContext c{path};
    return default_configuration(LineArray{}, &c);
}
