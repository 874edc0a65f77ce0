#include "cfg_format.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "cfg_companion.h"
#include "cfg_platform.h"
#include "cfg_text.h"

CfgLineFields g_cfg_line = {nullptr, nullptr, nullptr};
std::int16_t g_cfg_file_v2 = 1;
std::uint32_t g_cfg_groups_seen[3] = {0, 0, 0};

namespace {

bool eq(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool is_sep(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

const char16_t* marker(int m) { return g_cfg_markers[m]; }

struct GroupRow {
    const char16_t* name;
    int number;
    bool once;
};

// Row index = the group's bit in g_cfg_groups_seen.
const GroupRow k_groups[] = {
    {u"FILE_INFO", 1, true},
    {u"SOURCE_FILES", 2, true},
    {u"INCLUDE_PATH", 3, true},
    {u"FMT_GROUP", 4, true},
    {u"CLP_GROUP", 5, true},
    {u"TOKEN", 6, true},
    {u"DTP_FL_GROUP", 7, true},
    {u"FWCO_GROUP", 8, true},
    {u"FTCO_GROUP", 9, true},
    {u"PWCO_GROUP", 10, true},
    {u"GRWCO_GROUP", 11, true},
    {u"FCWCO_GROUP", 12, true},
    {u"SR_GROUP", 13, true},
    {u"FOFNH_GROUP", 14, true},
    {u"AFTPFNH_GROUP", 15, true},
    {u"HIFNH_GROUP", 16, true},
    {u"SFFNH_GROUP", 17, true},
    {u"RBFNH_GROUP", 18, true},
    {u"WBFNH_GROUP", 19, true},
    {u"FODNH_GROUP", 20, true},
    {u"AFTPDNH_GROUP", 21, true},
    {u"HIDNH_GROUP", 22, true},
    {u"SFDNH_GROUP", 23, true},
    {u"RBDNH_GROUP", 24, true},
    {u"WBDNH_GROUP", 25, true},
    {u"SSHL_GROUP", 26, false},
    {u"RSHL_GROUP", 27, true},
    {u"GSSHL_GROUP", 28, false},
    {u"GRSHL_GROUP", 29, true},
    {u"GTFHL_GROUP", 30, true},
    {u"GTDHL_GROUP", 31, true},
    {u"FV_GROUP", 33, true},
    {u"FLG_GROUP", 34, true},
    {u"MISC_INT", 35, true},
    {u"MISC_CHAR", 36, true},
    {u"SECOND_FILE", 37, true},
    {u"GREP_GROUP", 38, true},
    {u"GTPHL_GROUP", 39, true},
    {u"SOURCE_CODE_CONTROL_GROUP", 41, true},
    {u"SIGN_GROUP", 42, true},
    {u"INC_PATH_GROUP", 43, true},
    {u"GSFTH", 44, true},
    {u"GHSFTH", 45, true},
    {u"PHRASE_GROUP", 46, true},
    {u"FCEXPFNH_GROUP", 47, true},
    {u"FCEXPDNH_GROUP", 48, true},
    {u"GIFHL_GROUP", 49, true},
    {u"GAIFHL_GROUP", 50, true},
    {u"GFTHL_GROUP", 51, true},
    {u"GTBSGHL_GROUP", 52, true},
    {u"CUSTM_EDIT_GROUP", 53, true},
    {u"PRJ_GEN_FLAGS_GROUP", 54, true},
    {u"GGNSHL_GROUP", 55, true},
    {u"GFCNSHL_GROUP", 56, true},
    {u"GGNFTSHL_GROUP", 57, true},
    {u"NWPRJNAME_GROUP", 58, false},
    {u"NWPRJLOC_GROUP", 59, false},
    {u"PRJ_FILES_GROUP", 60, true},
    {u"PRJ_BRWS_GROUP", 61, true},
    {u"PRJ_REPORT_GROUP", 62, true},
    {u"FILE_REPORT_GROUP", 63, true},
    {u"SWITCH_TO_GROUP", 64, true},
    {u"FUNCTION_PROP_GROUP", 65, true},
    {u"OUTLINE_GROUP", 66, true},
    {u"FUN_OUTLINE_GROUP", 67, true},
    {u"PASTEN_GROUP", 68, true},
    {u"CLPBRD_GROUP", 69, true},
    {u"GROUP_OW_COLOR", 70, true},
    {u"OWCO_GROUP", 70, false},
    {u"VCIMPRTPRJDH_GROUP", 71, true},
    {u"VCIMPRTPRJFH_GROUP", 72, true},
    {u"FC_VISIO_GROUP", 73, false},
    {u"FC_CUST_SHP_GROUP", 74, false},
    {u"FC_CUST_SHP_PROP_GROUP", 75, false},
    {u"FC_CUST_SHP_ASSOCIATION_GROUP", 76, false},
    {u"GRP_BAT_FL_HSTRY", 77, true},
    {u"GRP_TTL_CMNT_HSTRY", 78, true},
    {u"VIZERAZ_GROUP", 79, true},
    {u"TREE_CONFIGURATION_FLAGS_INFO", 81, true},
    {u"ADDFLS_FLTR_GRP", 82, true},
    {u"GROUP_REPORT_PATH", 83, true},
    {u"IMPRT_PRJ_INFO_GRP", 84, true},
    {u"DDT_CONFIGURATION_FLAGS_INFO", 85, true},
    {u"bts_object_size", 86, false},
    {u"USER_NAME_GROUP", 87, false},
    {u"CTM_DATE_GROUP", 88, false},
    {u"CTM_NOTE_GROUP", 89, false},
    {u"CTM_FLAGS_INFO", 90, false},
    {u"DSG_CONFIGURATION_FLAGS_INFO", 91, true},
    {u"FC_CUST_SHP_STMT_ASSOCIATION_GROUP", 92, false},
};
constexpr int k_group_rows = static_cast<int>(sizeof k_groups / sizeof k_groups[0]);
static_assert(k_group_rows <= 96, "one seen bit per group row");

bool seen_bit(int row) { return (g_cfg_groups_seen[row / 32] >> (row % 32)) & 1u; }
void set_seen_bit(int row) { g_cfg_groups_seen[row / 32] |= 1u << (row % 32); }
int row_of_number(int number) {
    for (int i = 0; i < k_group_rows; ++i)
        if (k_groups[i].number == number) return i;
    return -1;
}

struct Registry {
    CfgGroupReader readers[CFG_G_MAX + 1] = {};
    CfgPathGroupReader path_readers[CFG_G_MAX + 1] = {};
    CfgGroupAfter after[CFG_G_MAX + 1] = {};
    Registry() { readers[CFG_G_SECOND_FILE] = cfg_read_second_file_group; }
};
Registry& registry() {
    static Registry r;
    return r;
}

CfgReaderHooks g_reader_hooks;
bool g_first_read_pending = true;

int write_text(CfgStream* s, const std::u16string& t) { return cfg_stream_write_wide(s, t); }

}  // namespace

CfgReaderHooks& cfg_reader_hooks() { return g_reader_hooks; }

void cfg_register_group_reader(int group, CfgGroupReader reader) {
    if (group >= 1 && group <= CFG_G_MAX) registry().readers[group] = reader;
}
void cfg_register_path_group_reader(int group, CfgPathGroupReader reader) {
    if (group >= 1 && group <= CFG_G_MAX) registry().path_readers[group] = reader;
}
void cfg_register_group_after(int group, CfgGroupAfter after) {
    if (group >= 1 && group <= CFG_G_MAX) registry().after[group] = after;
}

// ---- lines ----

void cfg_clear_line() { g_cfg_line = {nullptr, nullptr, nullptr}; }

int cfg_split_line(char16_t* line) {
    cfg_clear_line();
    if (line == nullptr) return 1;
    char16_t** fields[3] = {&g_cfg_line.prefix, &g_cfg_line.key, &g_cfg_line.value};
    int n = 0;
    char16_t* p = line;
    for (;;) {
        if (*p == 0) return 1;
        while (*p && is_sep(*p)) ++p;
        if (*p == 0) return 1;
        if (n == 3) return eq(g_cfg_line.prefix, u"//") ? 1 : 0;
        if (*p == u'"') {
            char16_t* start = p + 1;
            char16_t* last = p;
            while (last[1]) ++last;
            if (last == p || *last != u'"') return 0;
            *last = 0;
            *fields[n] = start;
            return 1;
        }
        *fields[n] = p;
        ++n;
        while (*p && !is_sep(*p)) ++p;
        if (*p == 0) return 1;
        *p = 0;
        ++p;
    }
}

int cfg_classify_line() {
    const CfgLineFields& f = g_cfg_line;
    if (f.prefix == nullptr) return CFG_LINE_EMPTY;
    if (eq(f.prefix, u"//")) return CFG_LINE_COMMENT;
    if (f.key != nullptr) {
        if (eq(f.prefix, u"#")) return CFG_LINE_STRUCTURE;
        if (eq(f.prefix, u"*")) return CFG_LINE_KEY;
        if (eq(f.prefix, u"@")) return CFG_LINE_ENTITY;
    }
    return CFG_LINE_BAD;
}

int cfg_is_file_start() {
    return eq(g_cfg_line.key, marker(CFG_M_FILE_START)) && g_cfg_line.value == nullptr ? 1 : 0;
}

int cfg_group_end_kind() {
    if (g_cfg_line.value != nullptr) return 0;
    if (eq(g_cfg_line.key, marker(CFG_M_GROUP_END))) return CFG_GROUP_END;
    if (eq(g_cfg_line.key, marker(CFG_M_SUB_GROUP_END))) return CFG_SUB_GROUP_END;
    if (eq(g_cfg_line.key, marker(CFG_M_ENTITY_GROUP_END))) return CFG_ENTITY_GROUP_END;
    return 0;
}

// ---- writers ----

int cfg_write_line(CfgStream* s, const char16_t* prefix, const char16_t* key, const char16_t* value) {
    std::u16string t = prefix ? prefix : u"";
    t += u'\t';
    t += key ? key : u"";
    if (value != nullptr) {
        t += u'\t';
        t += value;
    }
    t += u'\n';
    return write_text(s, t);
}

int cfg_write_key_string(CfgStream* s, const char16_t* key, const char16_t* text) {
    std::u16string t = u"*\t";
    t += key ? key : u"";
    t += u"\t\"";
    t += text ? text : g_cfg_markers[CFG_MARKER_ROWS];
    t += u"\"\n";
    return write_text(s, t);
}

namespace {
int write_key_ascii(CfgStream* s, const char16_t* key, const char* value) {
    std::u16string v;
    for (const char* p = value; *p; ++p) v += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return cfg_write_line(s, u"*", key, v.c_str());
}
}  // namespace

int cfg_write_key_int(CfgStream* s, const char16_t* key, std::int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%d", static_cast<int>(v));
    return write_key_ascii(s, key, b);
}

int cfg_write_key_long(CfgStream* s, const char16_t* key, std::int32_t v) { return cfg_write_key_int(s, key, v); }

int cfg_write_key_float(CfgStream* s, const char16_t* key, float v) {
    // Six decimals with a point, whatever the process locale says.
    char b[64];
    auto r = std::to_chars(b, b + sizeof b - 1, static_cast<double>(v), std::chars_format::fixed, 6);
    *r.ptr = 0;
    return write_key_ascii(s, key, b);
}

int cfg_write_group_start(CfgStream* s, const char16_t* group) {
    return cfg_write_line(s, u"#", marker(CFG_M_GROUP_START), group);
}

int cfg_write_group_end(CfgStream* s) { return cfg_write_line(s, u"#", marker(CFG_M_GROUP_END), nullptr); }

// ---- group readers ----

int cfg_skip_group(LineArray lines, int* index) {
    for (++*index; *index < lines.count; ++*index) {
        if (!cfg_split_line(lines.lines[*index].text)) return 0;
        int kind = cfg_classify_line();
        if (kind == CFG_LINE_BAD) return 0;
        if (kind != CFG_LINE_STRUCTURE) continue;
        return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
    }
    return 0;
}

int cfg_write_file_info(CfgStream* s) {
    return cfg_write_group_start(s, u"FILE_INFO") && cfg_write_key_int(s, g_cfg_header_keys[0], 1) &&
           cfg_write_key_int(s, g_cfg_header_keys[1], 2) && cfg_write_group_end(s);
}

int cfg_read_file_info(LineArray lines, int* index) {
    bool id_ok = false;
    for (++*index; *index < lines.count; ++*index) {
        if (!cfg_split_line(lines.lines[*index].text)) return 0;
        switch (cfg_classify_line()) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY: continue;
            case CFG_LINE_KEY: {
                if (g_cfg_line.value == nullptr) return 0;
                std::int32_t v = cfg_atol(g_cfg_line.value);
                if (eq(g_cfg_line.key, g_cfg_header_keys[0])) {
                    if (v != 1) return 0;
                    id_ok = true;
                } else if (eq(g_cfg_line.key, g_cfg_header_keys[1])) {
                    g_cfg_file_v2 = v == 2 ? 1 : 0;
                }
                continue;
            }
            case CFG_LINE_STRUCTURE:
                return cfg_group_end_kind() == CFG_GROUP_END && id_ok ? CFG_GROUP_END : 0;
            default: return 0;
        }
    }
    return 0;
}

// ---- file reader ----

int cfg_group_id() {
    if (eq(g_cfg_line.key, marker(CFG_M_GROUP_START)) && g_cfg_line.value != nullptr) {
        for (int i = 0; i < k_group_rows; ++i) {
            if (!eq(g_cfg_line.value, k_groups[i].name)) continue;
            if (k_groups[i].once) {
                if (seen_bit(i)) return -1;
            }
            set_seen_bit(i);
            return k_groups[i].number;
        }
        return -1;
    }
    if (eq(g_cfg_line.key, marker(CFG_M_FILE_END)) && g_cfg_line.value == nullptr) return CFG_FILE_END;
    return 0;
}

int cfg_group_was_read(const char16_t* name) {
    for (int i = 0; i < k_group_rows; ++i)
        if (eq(name, k_groups[i].name)) return seen_bit(i) ? 1 : 0;
    return 0;
}

int cfg_read_group(const char16_t* path, int group, LineArray lines, int* index) {
    if (group < 1 || group > CFG_G_MAX) return 0;
    // A valid file begins FILE_INFO, MISC_CHAR.
    if (group != CFG_G_FILE_INFO && !seen_bit(row_of_number(CFG_G_FILE_INFO))) return 0;
    if (group != CFG_G_FILE_INFO && group != CFG_G_MISC_CHAR && !seen_bit(row_of_number(CFG_G_MISC_CHAR)))
        return 0;
    if (group == CFG_G_CLP_GROUP || group == CFG_G_TOKEN || group == 32) return 0;
    if (group == CFG_G_FILE_INFO) return cfg_read_file_info(lines, index);

    Registry& reg = registry();
    switch (group) {
        case 9: case 13: case 26: case 28: case 58: case 59: case 78: case 40: case 80:
            return cfg_skip_group(lines, index);
        default: break;
    }
    bool always = group == CFG_G_SOURCE_FILES || group == CFG_G_INCLUDE_PATH || group == CFG_G_MISC_CHAR ||
                  group == CFG_G_SCC || group == CFG_G_PRJ_GEN_FLAGS || group == CFG_G_CTM_FLAGS_INFO;
    bool has_reader = reg.readers[group] != nullptr || reg.path_readers[group] != nullptr;
    int result;
    bool was_read = false;
    if (has_reader && (always || g_cfg_file_v2 == 1)) {
        if (reg.path_readers[group] != nullptr) {
            bool src = group == CFG_G_SOURCE_FILES;
            if (src && g_reader_hooks.source_files_begin) g_reader_hooks.source_files_begin();
            result = reg.path_readers[group](path, lines, index);
            if (src && g_reader_hooks.source_files_end) g_reader_hooks.source_files_end();
        } else {
            result = reg.readers[group](lines, index);
        }
        was_read = true;
    } else {
        result = cfg_skip_group(lines, index);
    }
    if (result == CFG_GROUP_END && reg.after[group] != nullptr) reg.after[group](was_read ? 1 : 0);
    return result;
}

const char16_t* cfg_default_settings_path() {
    static thread_local std::u16string path;
    path = cfg_settings_folder() + u"VantrelC.sur";
    return path.c_str();
}

int cfg_read_settings_file(const char16_t* path) {
    const char16_t* file = path ? path : cfg_default_settings_path();
    std::u16string file_copy = file;
    LineArray lines;
    if (!doc_read_text_file(file_copy.c_str(), &lines, 0, TENC_AUTO, -1)) return 0;
    g_cfg_groups_seen[0] = g_cfg_groups_seen[1] = g_cfg_groups_seen[2] = 0;
    bool in_file = false;
    int last = CFG_GROUP_END;
    int ok = 1;
    for (int i = 0; i < lines.count && ok; ++i) {
        if (!cfg_split_line(lines.lines[i].text)) {
            ok = 0;
            break;
        }
        int kind = cfg_classify_line();
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (kind != CFG_LINE_STRUCTURE) {
            ok = 0;
            break;
        }
        if (!in_file) {
            if (!cfg_is_file_start()) {
                ok = 0;
                break;
            }
            in_file = true;
            continue;
        }
        if (last != CFG_GROUP_END) {
            ok = 0;
            break;
        }
        int id = cfg_group_id();
        if (id == 0 || id == -1) {
            ok = 0;
            break;
        }
        if (id == CFG_FILE_END) {
            in_file = false;
            continue;
        }
        last = cfg_read_group(file_copy.c_str(), id, lines, &i);
        if (last == 0) ok = 0;
    }
    // A group left open when the lines run out is incomplete.
    if (ok && last != CFG_GROUP_END) ok = 0;
    cfg_clear_line();
    doc_free_line_array(&lines);
    if (ok && g_first_read_pending) {
        g_first_read_pending = false;
        if (g_reader_hooks.after_first_read) g_reader_hooks.after_first_read();
    }
    return ok;
}

int cfg_write_settings_body(CfgStream* s, CfgBodyWriter write_groups, void* ctx) {
    return cfg_stream_write_bom(s) && cfg_write_line(s, u"#", marker(CFG_M_FILE_START), nullptr) &&
           cfg_write_file_info(s) && (write_groups == nullptr || write_groups(s, ctx)) &&
           cfg_write_line(s, u"#", marker(CFG_M_FILE_END), nullptr);
}

int cfg_save_settings_file(const char16_t* path, CfgBodyWriter write_groups, void* ctx) {
    CfgStream s;
    if (!cfg_write_settings_body(&s, write_groups, ctx)) return 0;
    return cfg_stream_commit(&s, path ? path : cfg_default_settings_path());
}
