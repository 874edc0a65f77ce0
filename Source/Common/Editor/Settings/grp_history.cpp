#include "grp_history.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"

std::uint8_t g_hist_check_missing_a = 0;
std::uint8_t g_hist_skip_recorded_a = 0;
std::uint8_t g_hist_check_missing_b = 0;
std::uint8_t g_hist_skip_recorded_b = 0;
std::int32_t g_hist_missing_positions_a[HIST_POSITIONS] = {};
std::int32_t g_hist_missing_positions_b[HIST_POSITIONS] = {};

namespace {

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool same_text(const char16_t* a, const char16_t* b, std::size_t n, bool exact) {
    if (cfg_wlen(a) != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (exact ? a[i] != b[i] : ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace

const char16_t* hist_at(const HistoryList* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count || list->pool == nullptr) return nullptr;
    std::int32_t off = list->entries[i].offset;
    if (off < 0 || off >= list->pool_used) return nullptr;
    return list->pool + off;
}

void hist_remove(HistoryList* list, int i) {
    if (list == nullptr || i < 0 || i >= list->count) return;
    // The pool keeps only live texts: the text's characters go with it.
    std::int32_t off = list->entries[i].offset;
    std::int32_t len = static_cast<std::int32_t>(cfg_wlen(list->pool + off)) + 1;
    std::memmove(list->pool + off, list->pool + off + len,
                 static_cast<std::size_t>(list->pool_used - off - len) * sizeof(char16_t));
    list->pool_used -= len;
    for (int k = 0; k < list->count; ++k)
        if (list->entries[k].offset > off) list->entries[k].offset -= len;
    std::memmove(list->entries + i, list->entries + i + 1,
                 static_cast<std::size_t>(list->count - i - 1) * sizeof(HistoryEntry));
    --list->count;
}

int hist_add(HistoryList* list, const char16_t* text, int max_count, int whole_text, int exact) {
    if (list == nullptr || text == nullptr || *text == 0 || max_count <= 0) return 1;
    std::size_t n = cfg_wlen(text);
    if (!whole_text) {
        std::size_t cut = n;
        while (cut > 0 && text[cut - 1] != u'/' && text[cut - 1] != u'\\') --cut;
        if (cut == 0) return 1;
        n = cut - 1;
        if (n == 0) return 1;
    }
    for (int i = 0; i < list->count; ++i) {
        if (same_text(hist_at(list, i), text, n, exact != 0)) {
            hist_remove(list, i);
            break;
        }
    }
    while (list->count >= max_count) hist_remove(list, 0);
    if (list->count >= list->capacity) {
        std::int32_t cap = list->capacity + 8;
        auto* e = static_cast<HistoryEntry*>(std::realloc(list->entries, static_cast<std::size_t>(cap) * sizeof(HistoryEntry)));
        if (e == nullptr) {
            err_fail(HIST_ERR_NO_MEMORY);
            return 0;
        }
        list->entries = e;
        list->capacity = cap;
    }
    std::int32_t need = static_cast<std::int32_t>(n) + 1;
    if (list->pool_used + need > list->pool_capacity) {
        std::int32_t grow = need > 128 ? need : 128;
        std::int32_t cap = list->pool_capacity + grow;
        auto* p = static_cast<char16_t*>(std::realloc(list->pool, static_cast<std::size_t>(cap) * sizeof(char16_t)));
        if (p == nullptr) {
            err_fail(HIST_ERR_NO_MEMORY);
            return 0;
        }
        list->pool = p;
        list->pool_capacity = cap;
    }
    std::memcpy(list->pool + list->pool_used, text, n * sizeof(char16_t));
    list->pool[list->pool_used + static_cast<std::int32_t>(n)] = 0;
    list->entries[list->count].offset = list->pool_used;
    list->entries[list->count].reserved = 0;
    ++list->count;
    list->pool_used += need;
    return 1;
}

void hist_free(HistoryList* list) {
    if (list == nullptr) return;
    std::free(list->entries);
    std::free(list->pool);
    *list = HistoryList{};
}

// ---- groups ----

int cfg_write_history_group(CfgStream* s, const char16_t* group, const HistoryList* list) {
    if (!cfg_write_group_start(s, group)) return 0;
    for (int i = 0; list != nullptr && i < list->count; ++i) {
        const char16_t* t = hist_at(list, i);
        if (!cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_START], nullptr) ||
            !cfg_write_key_string(s, u"STRG", t) ||
            !cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_END], nullptr))
            return 0;
    }
    return cfg_write_group_end(s);
}

namespace {

bool file_opens(const char16_t* path) {
    std::FILE* f = std::fopen(cfg_to_utf8(path).c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

int cfg_read_history_group(LineArray lines, int* index, HistoryList* list) {
    hist_free(list);
    // A check run starts from an empty array: positions left by an earlier
    // run would make the following skip run drop entries that exist.
    if (g_hist_check_missing_a) std::memset(g_hist_missing_positions_a, 0, sizeof g_hist_missing_positions_a);
    if (g_hist_check_missing_b) std::memset(g_hist_missing_positions_b, 0, sizeof g_hist_missing_positions_b);
    int position = 0;
    int slot_a = 0, slot_b = 0;
    bool in_entity = false;
    for (;;) {
        int kind = grp_next_line(lines, index);
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (!in_entity) {
            if (kind == CFG_LINE_STRUCTURE) return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            if (kind != CFG_LINE_ENTITY) return 0;
            if (grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) && g_cfg_line.value == nullptr)
                in_entity = true;
            continue;
        }
        if (kind == CFG_LINE_ENTITY && cfg_group_end_kind() == CFG_ENTITY_GROUP_END) {
            in_entity = false;
            continue;
        }
        if (kind != CFG_LINE_KEY) return 0;
        if (!grp_eq(g_cfg_line.key, u"STRG")) continue;
        if (g_cfg_line.value == nullptr) return 0;
        const char16_t* v = g_cfg_line.value;
        ++position;
        bool drop = false;
        if (g_hist_check_missing_a && !file_opens(v)) {
            if (slot_a < HIST_POSITIONS) g_hist_missing_positions_a[slot_a++] = position;
            drop = true;
        }
        if (!drop && g_hist_skip_recorded_a && slot_a < HIST_POSITIONS && g_hist_missing_positions_a[slot_a] == position) {
            ++slot_a;
            drop = true;
        }
        if (!drop && g_hist_check_missing_b && !file_opens(v)) {
            if (slot_b < HIST_POSITIONS) g_hist_missing_positions_b[slot_b++] = position;
            drop = true;
        }
        if (!drop && g_hist_skip_recorded_b && slot_b < HIST_POSITIONS && g_hist_missing_positions_b[slot_b] == position) {
            ++slot_b;
            drop = true;
        }
        if (!drop) hist_add(list, v, HIST_GROUP_MAX, 1, 0);
    }
}

const ProjectHistoryGroup k_project_history_groups[PRJ_HISTORY_GROUPS] = {
    {u"FOFNH_GROUP", 14},        {u"FODNH_GROUP", 20},        {u"AFTPFNH_GROUP", 15},
    {u"AFTPDNH_GROUP", 21},      {u"VCIMPRTPRJFH_GROUP", 72}, {u"VCIMPRTPRJDH_GROUP", 71},
    {u"HIFNH_GROUP", 16},        {u"HIDNH_GROUP", 22},        {u"SFFNH_GROUP", 17},
    {u"SFDNH_GROUP", 23},        {u"RBFNH_GROUP", 18},        {u"RBDNH_GROUP", 24},
    {u"WBFNH_GROUP", 19},        {u"WBDNH_GROUP", 25},        {u"RSHL_GROUP", 27},
    {u"GTPHL_GROUP", 39},        {u"GRSHL_GROUP", 29},        {u"GTFHL_GROUP", 30},
    {u"GTDHL_GROUP", 31},        {u"GIFHL_GROUP", 49},        {u"GAIFHL_GROUP", 50},
    {u"GFTHL_GROUP", 51},        {u"GTBSGHL_GROUP", 52},      {u"SIGN_GROUP", 42},
    {u"USER_NAME_GROUP", 87},    {u"CTM_DATE_GROUP", 88},     {u"CTM_NOTE_GROUP", 89},
    {u"ADDFLS_FLTR_GRP", 82},    {u"INC_PATH_GROUP", 43},     {u"GSFTH", 44},
    {u"GHSFTH", 45},             {u"FCEXPDNH_GROUP", 48},     {u"FCEXPFNH_GROUP", 47},
    {u"GGNSHL_GROUP", 55},       {u"GGNFTSHL_GROUP", 57},     {u"GFCNSHL_GROUP", 56},
    {u"GRP_BAT_FL_HSTRY", 77},
};

namespace {

HistoryList g_project_lists[PRJ_HISTORY_GROUPS] = {};

template <int N>
int read_nth(LineArray lines, int* index) {
    return cfg_read_history_group(lines, index, &g_project_lists[N]);
}

template <int... N>
void register_all(std::integer_sequence<int, N...>) {
    (cfg_register_group_reader(k_project_history_groups[N].number, &read_nth<N>), ...);
}

}  // namespace

HistoryList* prj_history_list(const char16_t* group) {
    for (int i = 0; i < PRJ_HISTORY_GROUPS; ++i)
        if (grp_eq(group, k_project_history_groups[i].name)) return &g_project_lists[i];
    return nullptr;
}

void prj_history_free_all() {
    // The source and header pattern lists are emptied by the defaults on
    // their own; "Clear Settings" leaves them to the options.
    for (int i = 0; i < PRJ_HISTORY_GROUPS; ++i) {
        if (grp_eq(k_project_history_groups[i].name, u"GSFTH") || grp_eq(k_project_history_groups[i].name, u"GHSFTH"))
            continue;
        hist_free(&g_project_lists[i]);
    }
}

void prj_history_register_readers() { register_all(std::make_integer_sequence<int, PRJ_HISTORY_GROUPS>{}); }
