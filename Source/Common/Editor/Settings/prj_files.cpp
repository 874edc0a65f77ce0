#include "prj_files.h"

#include <algorithm>
#include <cstring>

#include "cfg_text.h"
#include "grp_common.h"
#include "plat_paths.h"
#include "prj_groups.h"

std::vector<ProjectFileEntry> g_project_files;
std::int32_t g_project_alt_pool_used = 0;
std::int32_t g_project_current_file = 0;
std::u16string g_project_path;
std::uint32_t g_project_flags = 0;
std::uint32_t g_project_options = 0;
std::int32_t g_project_kind4_count = 0;

const char16_t* prj_project_path() { return g_project_path.empty() ? nullptr : g_project_path.c_str(); }
std::int32_t prj_file_count() { return static_cast<std::int32_t>(g_project_files.size()); }

std::int32_t prj_name_pool_used() {
    std::int32_t n = 0;
    for (const ProjectFileEntry& e : g_project_files) n += static_cast<std::int32_t>(e.name.size()) + 1;
    return n;
}

namespace {

// 1 when the extension of `name` is one of the "*.ext;" patterns.
bool matches_patterns(const std::u16string& name, const std::u16string& patterns) {
    std::size_t dot = name.rfind(u'.');
    std::size_t slash = name.rfind(u'/');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return false;
    std::u16string ext = name.substr(dot);
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos) end = patterns.size();
        std::u16string p = patterns.substr(start, end - start);
        while (!p.empty() && (p.back() == u' ' || p.back() == u'\t')) p.pop_back();
        while (!p.empty() && (p.front() == u' ' || p.front() == u'\t')) p.erase(0, 1);
        if (!p.empty() && p[0] == u'*') p.erase(0, 1);
        if (!p.empty() && cfg_equal_nocase(p, ext)) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::u16string> split_parts(const std::u16string& path) {
    std::vector<std::u16string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find(u'/', i);
        if (j == std::u16string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

void write_entity_line(CfgStream* s, int marker, bool* ok) {
    if (*ok) *ok = cfg_write_line(s, u"@", g_cfg_markers[marker], nullptr) != 0;
}

int write_entry(CfgStream* s, const ProjectFileEntry& e, const std::u16string& base, bool marked_form) {
    std::u16string name = prj_relative_name(base, e.name);
    long long stamp = 0;
    if (e.stamp.tm_mday != 0) {
        std::tm t = e.stamp;
        t.tm_isdst = -1;
        stamp = static_cast<long long>(std::mktime(&t));
    }
    bool ok = true;
    write_entity_line(s, CFG_M_ENTITY_GROUP_START, &ok);
    ok = ok && cfg_write_key_string(s, u"FILE_NAME", name.c_str()) && cfg_write_key_int(s, u"SFSZ", e.sfsz) &&
         cfg_write_key_int(s, u"SFNL", e.sfnl) && cfg_write_key_int(s, u"SFSL", e.sfsl) &&
         cfg_write_key_int(s, u"DBP", (e.flags & PRJ_F_DBP) ? 1 : 0) &&
         cfg_write_key_int(s, u"DBUTD", static_cast<std::int32_t>((e.flags >> PRJ_F_DBUTD_SHIFT) & 3u)) &&
         cfg_write_key_int(s, u"XFD", (e.flags & PRJ_F_XFD) ? 1 : 0) && cfg_write_key_int(s, u"SFTYP", e.kind) &&
         cfg_write_key_long(s, u"SFDT", static_cast<std::int32_t>(stamp)) &&
         cfg_write_key_int(s, u"SFBINFO",
                           marked_form ? 0 : static_cast<std::int32_t>((e.flags >> PRJ_F_SFBINFO_SHIFT) & 3u)) &&
         cfg_write_key_int(s, u"PRJ_MSNG_INC", (e.flags & PRJ_F_MISSING_INC) ? 1 : 0);
    write_entity_line(s, CFG_M_ENTITY_GROUP_END, &ok);
    return ok ? 1 : 0;
}

}  // namespace

std::int32_t prj_file_kind(const char16_t* name) {
    std::u16string n = name ? name : u"";
    if (matches_patterns(n, g_opt_source_extensions)) return 1;
    if (matches_patterns(n, g_opt_header_extensions)) return 2;
    return 8;
}

std::int16_t prj_add_file(const char16_t* path, int /*mode*/) {
    std::size_t n = cfg_wlen(path);
    if (n == 0 || n >= PRJ_PATH_CHARS) {
        g_project_options |= PRJ_OPT_ADD_FAILED;
        return 0;
    }
    ProjectFileEntry e{};
    e.name = path;
    e.db_index = e.view_index = -1;
    e.sfnl = e.sfsl = -1;
    e.kind = prj_file_kind(path);
    g_project_files.push_back(std::move(e));
    g_project_flags &= ~1u;
    return 1;
}

void prj_sort_files() {
    if (g_project_flags & 1u) return;
    std::stable_sort(g_project_files.begin(), g_project_files.end(),
                     [](const ProjectFileEntry& a, const ProjectFileEntry& b) { return a.name < b.name; });
    g_project_flags |= 1u;
}

void prj_remove_current_file(int /*mode*/) {
    if (g_project_current_file < 0 || g_project_current_file >= prj_file_count()) return;
    const ProjectFileEntry& e = g_project_files[static_cast<std::size_t>(g_project_current_file)];
    if ((e.kind & 4) && g_project_kind4_count > 0) --g_project_kind4_count;
    g_project_files.erase(g_project_files.begin() + g_project_current_file);
}

void prj_remove_duplicate_files() {
    for (std::int32_t i = 1; i < prj_file_count();) {
        if (g_project_files[static_cast<std::size_t>(i)].name == g_project_files[static_cast<std::size_t>(i - 1)].name) {
            g_project_current_file = i;
            prj_remove_current_file(1);
        } else {
            ++i;
        }
    }
}

void prj_reserve_files(std::int32_t n) {
    // Presizing never discards entries already read.
    if (n > prj_file_count()) g_project_files.reserve(static_cast<std::size_t>(n));
}

void prj_clear_files() {
    g_project_files.clear();
    g_project_files.shrink_to_fit();
    g_project_alt_pool_used = 0;
    g_project_current_file = 0;
    g_project_kind4_count = 0;
    g_project_flags &= ~1u;
}

void prj_set_file_entry_state(std::int32_t index, std::int32_t sfsz, std::int32_t sfnl, std::int32_t sfsl,
                              std::int32_t dbp, std::int32_t dbutd, std::int32_t xfd, std::int32_t sftyp,
                              std::int32_t sfbinfo, std::int32_t missing_inc, long long sfdt) {
    if (index < 0 || index >= prj_file_count()) return;
    ProjectFileEntry& e = g_project_files[static_cast<std::size_t>(index)];
    e.sfsz = sfsz < 0 ? 0 : sfsz;
    e.sfnl = sfnl < -1 ? -1 : sfnl;
    e.sfsl = sfsl < -1 ? -1 : sfsl;
    auto zero_or_one = [](std::int32_t v) { return v == 0 || v == 1 ? v : 0; };
    dbp = zero_or_one(dbp);
    dbutd = zero_or_one(dbutd);
    xfd = zero_or_one(xfd);
    sfbinfo = zero_or_one(sfbinfo);
    if (xfd == 0 || dbutd == 0) sfbinfo = 0;
    e.flags &= ~(PRJ_F_DBP | (3u << PRJ_F_DBUTD_SHIFT) | (3u << PRJ_F_SFBINFO_SHIFT) | PRJ_F_XFD | PRJ_F_MISSING_INC |
                 PRJ_F_CHECKED);
    if (dbp) e.flags |= PRJ_F_DBP;
    e.flags |= static_cast<std::uint32_t>(dbutd) << PRJ_F_DBUTD_SHIFT;
    e.flags |= static_cast<std::uint32_t>(sfbinfo) << PRJ_F_SFBINFO_SHIFT;
    if (xfd) e.flags |= PRJ_F_XFD;
    if (missing_inc & 1) e.flags |= PRJ_F_MISSING_INC;
    e.kind = sftyp >= 1 && sftyp <= 15 ? sftyp : prj_file_kind(e.name.c_str());
    if (sfdt != 0) {
        std::time_t t = static_cast<std::time_t>(sfdt);
        std::tm tm{};
        if (localtime_r(&t, &tm) != nullptr) e.stamp = tm;
    }
    e.db_index = e.view_index = -1;
    if (e.kind & 4) ++g_project_kind4_count;
}

// ---- names ----

std::u16string prj_relative_name(const std::u16string& base_file, const std::u16string& name) {
    if (base_file.empty() || !plat_path_is_absolute(name)) return name;
    std::vector<std::u16string> b = split_parts(plat_path_folder(plat_path_normalize(base_file)));
    std::vector<std::u16string> n = split_parts(plat_path_normalize(name));
    std::size_t common = 0;
    while (common < b.size() && common + 1 < n.size() && b[common] == n[common]) ++common;
    if (common == 0) return name;  // only the root in common: the full path
    std::u16string out;
    for (std::size_t i = common; i < b.size(); ++i) out += u"../";
    for (std::size_t i = common; i < n.size(); ++i) {
        out += n[i];
        if (i + 1 < n.size()) out += u'/';
    }
    return out;
}

std::int16_t prj_join_unc_relative_path(const char16_t* base, const char16_t* relative, char16_t* out,
                                        std::int32_t capacity) {
    std::size_t base_len = cfg_wlen(base);
    if (base == nullptr || base_len == 0 || relative == nullptr || *relative == 0 || out == nullptr ||
        static_cast<std::int32_t>(base_len) >= capacity)
        return 0;
    std::memset(out, 0, static_cast<std::size_t>(capacity) * sizeof(char16_t));
    std::memcpy(out, base, base_len * sizeof(char16_t));
    std::int32_t i = static_cast<std::int32_t>(base_len);
    auto is_sep = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // A separator goes between the folder and each component that follows it.
    bool component_start = true;
    const char16_t* p = relative;
    while (*p) {
        if (component_start && p[0] == u'.' && p[1] == u'.' && is_sep(p[2])) {
            std::int32_t k = i - 1;
            while (k >= 0 && out[k] != u'/') --k;
            if (k < 0) return 0;
            std::memset(out + k, 0, static_cast<std::size_t>(i - k) * sizeof(char16_t));
            i = k;
            p += 3;
        } else if (component_start && p[0] == u'.' && is_sep(p[1])) {
            // "./" names the folder itself; on this file system "proj." would
            // be another folder, so it is left out rather than appended.
            p += 2;
        } else if (is_sep(*p)) {
            ++p;
            component_start = true;
        } else {
            if (component_start && (i == 0 || out[i - 1] != u'/')) {
                if (i + 1 >= capacity) return 0;
                out[i++] = u'/';
            }
            component_start = false;
            if (i + 1 >= capacity) return 0;
            out[i++] = *p++;
        }
    }
    return 1;
}

std::u16string prj_resolve_name(const std::u16string& base_file, const char16_t* name) {
    std::u16string n = plat_path_from_foreign(name ? name : u"");
    if (n.empty()) return {};
    std::u16string full;
    if (plat_path_is_absolute(n)) {
        // A network name keeps its leading "//" through the clean-up.
        bool network = n.size() >= 2 && n[0] == u'/' && n[1] == u'/';
        full = plat_path_normalize(n);
        if (network && full.size() > 1) full = u"/" + full;
    } else {
        std::u16string folder = plat_path_folder(base_file);
        if (folder.size() >= 2 && folder[0] == u'/' && folder[1] == u'/') {
            char16_t buf[PRJ_PATH_CHARS];
            if (!prj_join_unc_relative_path(folder.c_str(), n.c_str(), buf, PRJ_PATH_CHARS)) return {};
            full = buf;
        } else {
            if (folder.empty()) return {};
            full = plat_path_normalize(plat_path_join(folder, n));
        }
    }
    if (full.size() >= PRJ_PATH_CHARS) return {};
    return full;
}

// ---- PRJ_GEN_FLAGS_GROUP ----

int cfg_write_gen_flags(CfgStream* s) {
    return cfg_write_group_start(s, u"PRJ_GEN_FLAGS_GROUP") && cfg_write_key_int(s, u"PI_TF", prj_file_count()) &&
           cfg_write_key_int(s, u"PI_FBSZ", prj_name_pool_used() + 1) &&
           cfg_write_key_int(s, u"PI_DFBSZ", g_project_alt_pool_used + 1) && cfg_write_group_end(s);
}

int cfg_write_gen_flags_marked(CfgStream* s) {
    std::int32_t n = 0;
    for (const ProjectFileEntry& e : g_project_files)
        if (e.flags & PRJ_F_MARKED) ++n;
    return cfg_write_group_start(s, u"PRJ_GEN_FLAGS_GROUP") && cfg_write_key_int(s, u"PI_TF", n) &&
           cfg_write_group_end(s);
}

int cfg_read_gen_flags(LineArray lines, int* index) {
    std::int32_t tf = 0;
    int r = grp_read_flat(lines, index, GRP_NOVALUE_FAILS, [&](const char16_t* key, const char16_t* value) {
        if (grp_eq(key, u"PI_TF")) tf = cfg_atol(value);
        return true;
    });
    if (r == CFG_GROUP_END) prj_reserve_files(tf);
    return r;
}

// ---- SOURCE_FILES ----

int cfg_write_source_files(CfgStream* s) {
    if (!cfg_write_group_start(s, u"SOURCE_FILES")) return 0;
    for (const ProjectFileEntry& e : g_project_files)
        if (!write_entry(s, e, g_project_path, false)) return 0;
    return cfg_write_group_end(s);
}

int cfg_write_marked_source_files(CfgStream* s, const char16_t* path) {
    if (!cfg_write_group_start(s, u"SOURCE_FILES")) return 0;
    std::u16string base = path ? path : u"";
    for (const ProjectFileEntry& e : g_project_files)
        if ((e.flags & PRJ_F_MARKED) && !write_entry(s, e, base, true)) return 0;
    return cfg_write_group_end(s);
}

int cfg_read_source_files(const char16_t* path, LineArray lines, int* index) {
    // The default settings file keeps no file list: its group is read over.
    if (path == nullptr || std::u16string(path) == cfg_default_settings_path()) return cfg_skip_group(lines, index);
    std::size_t plen = cfg_wlen(path);
    if (plen < 2 || plen >= PRJ_PATH_CHARS) return 0;
    std::u16string base = path;
    bool in_record = false;
    bool added = false;
    std::int32_t entry = -1;
    std::int32_t v[9] = {};  // SFSZ SFNL SFSL DBP DBUTD XFD SFTYP SFBINFO PRJ_MSNG_INC
    long long sfdt = 0;
    static const char16_t* const keys[9] = {u"SFSZ", u"SFNL", u"SFSL", u"DBP", u"DBUTD", u"XFD", u"SFTYP",
                                            u"SFBINFO", u"PRJ_MSNG_INC"};
    for (;;) {
        int kind = grp_next_line(lines, index);
        if (kind == 0 || kind == CFG_LINE_BAD) return 0;
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (!in_record) {
            if (kind == CFG_LINE_STRUCTURE) return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            if (kind == CFG_LINE_KEY) return 0;
            if (grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) && g_cfg_line.value == nullptr) {
                in_record = true;
                added = false;
                entry = -1;
                std::memset(v, 0, sizeof v);
                sfdt = 0;
            }
            continue;
        }
        if (kind == CFG_LINE_KEY) {
            if (g_cfg_line.value == nullptr) continue;
            if (grp_eq(g_cfg_line.key, u"FILE_NAME")) {
                std::u16string full = prj_resolve_name(base, g_cfg_line.value);
                if (full.empty()) {
                    // A name that cannot be joined to the project's folder is
                    // refused rather than used half-built.
                    g_project_options |= PRJ_OPT_ADD_FAILED;
                    added = false;
                    continue;
                }
                entry = prj_file_count();
                added = prj_add_file(full.c_str(), 0) != 0;
                continue;
            }
            if (grp_eq_ascii_nocase(g_cfg_line.key, u"SFDT")) {
                sfdt = cfg_atol(g_cfg_line.value);
                continue;
            }
            for (int k = 0; k < 9; ++k)
                if (grp_eq_ascii_nocase(g_cfg_line.key, keys[k])) v[k] = cfg_atol(g_cfg_line.value);
            continue;
        }
        if (kind != CFG_LINE_ENTITY || cfg_group_end_kind() != CFG_ENTITY_GROUP_END) return 0;
        if (added) prj_set_file_entry_state(entry, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], sfdt);
        in_record = false;
    }
}
