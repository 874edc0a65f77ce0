// The readers whose build settings stand in a second file: Watcom projects
// with their target files and Tasking (Codewright) projects with their make
// files. Relative names are joined to the folder of the file that holds
// them; the process's current folder is never changed.
#include "cfg_text.h"
#include "err_record.h"
#include "imp_internal.h"
#include "imp_lists.h"
#include "imp_readers.h"

using imp::contains;
using imp::line;

HistoryList g_wpj_target_list{};

namespace {

// ---------------------------------------------------------------------------
// Watcom
// ---------------------------------------------------------------------------

struct WpjContext {
    std::u16string folder;  // the project file's folder
};

bool wpj_signature(const LineArray& lines, void*) {
    static const char16_t* const k_marks[] = {u"projectIdent", u"VpeMain", u"MProject"};
    if (lines.count < 12) return false;
    int next = 0;
    for (std::int32_t i = 0; i < 12 && next < 3; ++i)
        if (line(lines, i) == k_marks[next]) ++next;
    return next == 3;
}

std::u16string without_extension(std::u16string_view name) {
    std::size_t start = name.find_last_of(u"/\\");
    start = start == std::u16string_view::npos ? 0 : start + 1;
    std::size_t dot = name.substr(start).rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos ? name : name.substr(0, start + dot));
}

bool wpj_configurations(const LineArray& lines, void* ctx) {
    const WpjContext& c = *static_cast<WpjContext*>(ctx);
    for (std::int32_t i = 0; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (l == u"VComponent") break;
        if (l != u"WFileName") continue;
        i += 2;
        if (i >= lines.count) break;
        std::u16string_view name = line(lines, i);
        if (name.empty()) continue;
        std::u16string full = imp::absolute_in(c.folder, name);
        if (full.size() > static_cast<std::size_t>(IMP_PATH_MAX)) continue;
        if (!hist_add(&g_wpj_target_list, full.c_str(), IMP_CONFIG_MAX, 1, 1)) return false;
        if (!prj_import_add_configuration(without_extension(name).c_str())) return false;
    }
    return true;
}

// The first listed target whose name without its extension is the chosen
// configuration: the whole base name, or the trailing folders and base name
// when the configuration names some.
std::u16string wpj_target_file() {
    std::u16string want = g_import_config_name;
    cfg_to_posix_separators(want);
    if (want.empty()) return {};
    for (std::int32_t i = 0; i < g_wpj_target_list.count; ++i) {
        std::u16string stem = without_extension(hist_at(&g_wpj_target_list, i));
        if (stem == want) return hist_at(&g_wpj_target_list, i);
        if (stem.size() > want.size() && stem.compare(stem.size() - want.size(), want.size(), want) == 0 &&
            stem[stem.size() - want.size() - 1] == u'/')
            return hist_at(&g_wpj_target_list, i);
    }
    return {};
}

std::int32_t find_line(const LineArray& lines, std::int32_t from, std::u16string_view text) {
    for (std::int32_t i = from; i < lines.count; ++i)
        if (line(lines, i) == text) return i;
    return -1;
}

void wpj_files(const LineArray& lines, const std::u16string& folder) {
    std::int32_t i = find_line(lines, 0, u"WPickList");
    if (i < 0) return;
    for (++i; i < lines.count; ++i) {
        if (line(lines, i) != u"MItem") continue;
        i += 2;
        std::u16string name(line(lines, i));
        if (i >= lines.count || name.empty() || name.find_first_of(u"*?") != std::u16string::npos) continue;
        prj_import_add_file(imp::absolute_in(folder, name).c_str());
    }
}

// The line two below the first "WString" after the marker, split at ",".
void wpj_marked_list(const LineArray& lines, std::u16string_view marker, int (*add)(const char16_t*)) {
    std::int32_t at = find_line(lines, 0, marker);
    if (at < 0) return;
    at = find_line(lines, at + 1, u"WString");
    if (at < 0 || at + 2 >= lines.count) return;
    for (const std::u16string& piece : imp::split(line(lines, at + 2), u","))
        if (!add(piece.c_str())) return;
}

// ---------------------------------------------------------------------------
// Tasking
// ---------------------------------------------------------------------------

struct PjtContext {
    std::u16string path;
};

bool pjt_signature(const LineArray& lines, void*) {
    return lines.count >= 1 && line(lines, 0) == u";Codewright Project File (do not remove or modify this line)";
}

bool pjt_configuration(const LineArray&, void* ctx) {
    return imp::add_default_configuration(static_cast<PjtContext*>(ctx)->path);
}

void pjt_files(const LineArray& lines) {
    std::int32_t i = find_line(lines, 0, u"[Files]");
    if (i < 0) return;
    for (++i; i < lines.count; ++i) {
        std::u16string_view l = line(lines, i);
        if (contains(l, u"[") && contains(l, u"]")) return;
        if (!l.empty()) prj_import_add_file(std::u16string(l).c_str());
    }
}

// The text without its double quotes: two or more lose the first and the
// last character, one loses the first.
std::u16string unquote(std::u16string text) {
    std::size_t quotes = 0;
    for (char16_t c : text) quotes += c == u'"';
    if (quotes >= 2) return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::u16string();
    if (quotes == 1) return text.substr(1);
    return text;
}

// A relative path that begins with a make macro's name: the macro's value
// followed by the path from its first separator on. Macro lines are tried
// in file order; the first that applies wins.
std::u16string expand_make_macros(const std::u16string& path, const StringList& macros) {
    std::size_t sep = path.find_first_of(u"\\/");
    if (sep == std::u16string::npos) return path;
    for (std::int32_t m = 0; m < macros.count; ++m) {
        std::u16string_view l(strlist_at(&macros, m));
        std::size_t eq = l.find(u'=');
        if (eq == std::u16string_view::npos) continue;
        std::u16string_view name = l.substr(0, eq);
        while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.remove_suffix(1);
        if (name.empty() || path.find(name) == std::u16string::npos) continue;
        std::u16string_view value = l.substr(eq + 1);
        while (!value.empty() && (value.front() == u' ' || value.front() == u'\t')) value.remove_prefix(1);
        return std::u16string(value) + path.substr(sep);
    }
    return path;
}

void pjt_make_options(const LineArray& lines) {
    StringList macros{};
    for (std::int32_t i = 0; i < lines.count; ++i) {
        std::u16string text(line(lines, i));
        StringList words{};
        prj_split_words(text.c_str(), &words);
        if (words.count < 4) {
            strlist_free(&words);
            continue;
        }
        std::u16string_view first(strlist_at(&words, 0));
        if (first != u"OPT_CC") {
            if (std::u16string_view(strlist_at(&words, 1)) == u"=") strlist_append(&macros, text.c_str());
            strlist_free(&words);
            continue;
        }
        for (std::int32_t w = 2; w < words.count; ++w) {
            std::u16string word(strlist_at(&words, w));
            if (contains(word, u"-Wc-D")) {
                prj_import_add_define(word.size() > 5 ? word.substr(5).c_str() : u"");
            } else if (contains(word, u"-Wc-I")) {
                std::u16string inc = unquote(word.size() > 5 ? word.substr(5) : std::u16string());
                if (!imp::is_absolute(inc)) inc = expand_make_macros(inc, macros);
                prj_import_add_include_path(inc.c_str());
            }
        }
        strlist_free(&words);
        break;  // the make file is not read past the compiler line
    }
    strlist_free(&macros);
}

}  // namespace

int prj_import_wpj(const char16_t* path, std::int16_t mode) {
    WpjContext c;
    if (path != nullptr) {
        std::u16string p(path);
        cfg_to_posix_separators(p);
        c.folder = imp::folder_part(p);
    }
    LineArray lines{};
    if (!imp::open_frame(path, mode, &lines, {wpj_signature, wpj_configurations}, &c)) return 0;
    std::u16string target = wpj_target_file();
    if (target.empty()) {
        doc_free_line_array(&lines);
        return 0;
    }
    if (!imp::can_open(target)) {
        imp::show_error(imp::k_no_tgt);
        doc_free_line_array(&lines);
        return 0;
    }
    doc_free_line_array(&lines);
    if (!imp::read_lines(target, &lines)) {
        doc_free_line_array(&lines);
        imp::show_error(imp::k_invalid);
        return 0;
    }
    std::u16string folder = imp::folder_part(target);
    wpj_files(lines, folder);
    wpj_marked_list(lines, u"?????Macro definitions:", prj_import_add_define);
    wpj_marked_list(lines, u"?????Undefine macros:", prj_import_add_undefine);
    wpj_marked_list(lines, u"?????Include files:", prj_import_add_include_path);
    prj_import_apply_undefines();
    prj_import_free_undefines();
    doc_free_line_array(&lines);
    return 1;
}

int prj_import_pjt(const char16_t* path, std::int16_t mode) {
    PjtContext c{path == nullptr ? std::u16string() : std::u16string(path)};
    LineArray lines{};
    if (!imp::open_frame(path, mode, &lines, {pjt_signature, pjt_configuration}, &c)) return 0;
    pjt_files(lines);
    std::u16string make = imp::replace_extension(c.path, u".mak");
    doc_free_line_array(&lines);
    if (!imp::can_open(make)) {
        imp::show_error(imp::k_no_mak);
        return 0;
    }
    bool clean = err_depth() == 0 && !err_raised();
    if (!imp::read_lines(make, &lines)) {
        // The project's files stay imported without the make file's options;
        // the import succeeds, so the read's error entry is not left behind.
        doc_free_line_array(&lines);
        if (clean) err_reset();
        return 1;
    }
    pjt_make_options(lines);
    doc_free_line_array(&lines);
    return 1;
}
