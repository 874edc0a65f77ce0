#include "imp_lists.h"

#include <vector>

#include "cfg_text.h"

ImportLists g_import_lists{};
std::u16string g_import_config_name;
std::uint16_t g_import_config_accepted = 0;

ImpHooks& imp_hooks() {
    static ImpHooks hooks;
    return hooks;
}

void imp_lists_reset() {
    strlist_free(&g_import_lists.files);
    strlist_free(&g_import_lists.defines);
    strlist_free(&g_import_lists.undefines);
    strlist_free(&g_import_lists.include_paths);
    hist_free(&g_import_lists.configurations);
    g_import_config_name.clear();
    g_import_config_accepted = 0;
}

namespace {

bool ascii_equal_nocase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// A path of another environment with '/' separators; empty when it is too long.
std::u16string foreign_path(const char16_t* path) {
    std::u16string p = path == nullptr ? std::u16string() : std::u16string(path);
    if (p.size() > static_cast<std::size_t>(IMP_PATH_MAX)) return {};
    cfg_to_posix_separators(p);
    return p;
}

}  // namespace

int prj_is_candidate_source(const char16_t* name) {
    if (name == nullptr || *name == 0) return 0;
    std::u16string_view n(name);
    std::size_t sep = n.find_last_of(u"/\\");
    std::u16string_view base = sep == std::u16string_view::npos ? n : n.substr(sep + 1);
    std::size_t dot = base.rfind(u'.');
    if (dot == std::u16string_view::npos) return 1;
    std::u16string_view ext = base.substr(dot + 1);
    for (const char16_t* bad : {u"exe", u"bmp", u"jpeg", u"jpg", u"gif", u"ico"})
        if (ascii_equal_nocase(ext, bad)) return 0;
    return 1;
}

int prj_import_add_file(const char16_t* name) {
    if (!prj_is_candidate_source(name)) return 1;
    std::u16string p = foreign_path(name);
    return strlist_append(&g_import_lists.files, p.c_str());
}

int prj_import_add_configuration(const char16_t* name) {
    return hist_add(&g_import_lists.configurations, name, IMP_CONFIG_MAX, 1, 1);
}

int prj_import_add_define(const char16_t* text) { return strlist_append(&g_import_lists.defines, text); }

int prj_import_add_undefine(const char16_t* text) { return strlist_append(&g_import_lists.undefines, text); }

int prj_import_add_include_path(const char16_t* path) {
    std::u16string p = foreign_path(path);
    return strlist_append(&g_import_lists.include_paths, p.c_str());
}

void prj_import_apply_undefines() {
    StringList& defs = g_import_lists.defines;
    const StringList& undefs = g_import_lists.undefines;
    if (defs.count == 0 || undefs.count == 0) return;
    std::vector<bool> removed(static_cast<std::size_t>(defs.count), false);
    for (std::int32_t u = 0; u < undefs.count; ++u) {
        std::u16string_view name(strlist_at(&undefs, u));
        for (std::int32_t d = 0; d < defs.count; ++d) {
            if (!removed[static_cast<std::size_t>(d)] && name == strlist_at(&defs, d)) {
                removed[static_cast<std::size_t>(d)] = true;
                break;
            }
        }
    }
    StringList kept{};
    for (std::int32_t d = 0; d < defs.count; ++d) {
        if (removed[static_cast<std::size_t>(d)]) continue;
        if (!strlist_append(&kept, strlist_at(&defs, d))) {
            strlist_free(&kept);
            return;  // out of memory: the list stays as it was
        }
    }
    strlist_free(&defs);
    defs = kept;
}

void prj_import_free_undefines() { strlist_free(&g_import_lists.undefines); }

void prj_split_words(const char16_t* text, StringList* out) {
    if (text == nullptr || out == nullptr) return;
    std::u16string word;
    for (const char16_t* p = text;; ++p) {
        char16_t c = *p;
        if (c == 0 || c == u' ' || c == u'\t' || c == u'\n') {
            if (!word.empty()) {
                if (!strlist_append(out, word.c_str())) return;
                word.clear();
            }
            if (c == 0) return;
        } else {
            word += c;
        }
    }
}
