#include "grp_desktop.h"

#include <cstdlib>
#include <cstring>

#include "cfg_text.h"
#include "err_record.h"
#include "grp_common.h"

WmPlacementList g_wm_placements = {};
FunctionHistoryEntry g_function_history[FNHIST_MAX] = {};
std::int32_t g_function_history_count = 0;

namespace {

bool grow_entries(int step) {
    WmPlacementList& l = g_wm_placements;
    std::int32_t cap = l.capacity + step;
    // One spare zeroed slot beyond the capacity, as the list keeps it.
    auto* e = static_cast<WmPlacement*>(std::realloc(l.entries, static_cast<std::size_t>(cap + 1) * sizeof(WmPlacement)));
    if (e == nullptr) return false;
    std::memset(e + l.capacity, 0, static_cast<std::size_t>(cap + 1 - l.capacity) * sizeof(WmPlacement));
    l.entries = e;
    l.capacity = cap;
    return true;
}

char16_t* dup_text(const char16_t* t) {
    std::size_t n = cfg_wlen(t);
    auto* p = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (p == nullptr) return nullptr;
    std::memcpy(p, t, n * sizeof(char16_t));
    p[n] = 0;
    return p;
}

int write_entity_start(CfgStream* s) { return cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_START], nullptr); }
int write_entity_end(CfgStream* s) { return cfg_write_line(s, u"@", g_cfg_markers[CFG_M_ENTITY_GROUP_END], nullptr); }

}  // namespace

std::int32_t wm_placement_pool_add(const char16_t* path) {
    WmPlacementList& l = g_wm_placements;
    std::int32_t need = static_cast<std::int32_t>(cfg_wlen(path)) + 1;
    if (l.pool_used + need > l.pool_capacity) {
        std::int32_t cap = l.pool_capacity + (need > 50 ? need : 50);
        auto* p = static_cast<char16_t*>(std::realloc(l.pool, static_cast<std::size_t>(cap) * sizeof(char16_t)));
        if (p == nullptr) {
            err_fail(DTP_ERR_NO_MEMORY);
            return -1;
        }
        l.pool = p;
        l.pool_capacity = cap;
    }
    std::int32_t off = l.pool_used;
    std::memcpy(l.pool + off, path ? path : u"", static_cast<std::size_t>(need - 1) * sizeof(char16_t));
    l.pool[off + need - 1] = 0;
    l.pool_used += need;
    return off;
}

int wm_placement_append(const WmPlacement& entry, const char16_t* path) {
    WmPlacementList& l = g_wm_placements;
    if (l.count >= l.capacity && !grow_entries(20)) {
        err_fail(DTP_ERR_NO_MEMORY);
        return 0;
    }
    std::int32_t off = wm_placement_pool_add(path);
    if (off < 0) return 0;
    l.entries[l.count] = entry;
    l.entries[l.count].path_offset = off;
    ++l.count;
    return 1;
}

void wm_placement_remove(int index) {
    WmPlacementList& l = g_wm_placements;
    if (index < 0 || index >= l.count) return;
    std::memmove(l.entries + index, l.entries + index + 1, static_cast<std::size_t>(l.count - index - 1) * sizeof(WmPlacement));
    --l.count;
    std::memset(l.entries + l.count, 0, sizeof(WmPlacement));
}

const char16_t* wm_placement_path(int index) {
    const WmPlacementList& l = g_wm_placements;
    if (index < 0 || index >= l.count || l.pool == nullptr) return nullptr;
    std::int32_t off = l.entries[index].path_offset;
    return off >= 0 && off < l.pool_used ? l.pool + off : nullptr;
}

int wm_placements_clear() {
    WmPlacementList& l = g_wm_placements;
    if (l.entries == nullptr) {
        l.capacity = 0;
        if (!grow_entries(20)) return 0;
    } else {
        std::memset(l.entries, 0, static_cast<std::size_t>(l.capacity) * sizeof(WmPlacement));
    }
    l.count = 0;
    std::free(l.pool);
    l.pool = nullptr;
    l.pool_used = l.pool_capacity = 0;
    return 1;
}

void wm_placements_free() {
    std::free(g_wm_placements.entries);
    std::free(g_wm_placements.pool);
    g_wm_placements = WmPlacementList{};
}

// ---- DTP_FL_GROUP ----

int cfg_write_desktop_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"DTP_FL_GROUP")) return 0;
    const WmPlacementList& l = g_wm_placements;
    for (int i = 0; i < l.count; ++i) {
        const WmPlacement& e = l.entries[i];
        auto bit = [&](std::uint32_t b) { return (e.state & b) ? 1 : 0; };
        bool ok = write_entity_start(s) && cfg_write_key_string(s, u"DTP_FILE_NAME", wm_placement_path(i)) &&
                  cfg_write_key_int(s, u"DTP_BESO", e.sel_end_extra) &&
                  cfg_write_key_int(s, u"DTP_BSSO", e.sel_start_extra) &&
                  cfg_write_key_int(s, u"DTP_BOTTOM", e.bottom_row) && cfg_write_key_int(s, u"DTP_CMC", e.caret_col) &&
                  cfg_write_key_int(s, u"DTP_CMR", e.caret_row) && cfg_write_key_int(s, u"DTP_COSF", e.cosf) &&
                  cfg_write_key_float(s, u"DTP_FSH", e.height) && cfg_write_key_float(s, u"DTP_FSW", e.width) &&
                  cfg_write_key_int(s, u"DTP_FLG_FOS", static_cast<std::int32_t>((e.state >> DTP_F_FOS_SHIFT) & 3u)) &&
                  cfg_write_key_int(s, u"DTP_FLG_SUSP", bit(DTP_F_SUSP)) &&
                  cfg_write_key_int(s, u"DTP_FLG_OPENED", bit(DTP_F_OPENED)) &&
                  cfg_write_key_int(s, u"DTP_FLG_OM", bit(DTP_F_OM)) &&
                  cfg_write_key_int(s, u"DTP_FLG_SCE_FILE", bit(DTP_F_SCE_FILE)) &&
                  cfg_write_key_int(s, u"DTP_STBX", e.sel_end_col) && cfg_write_key_int(s, u"DTP_STBY", e.sel_end_row) &&
                  cfg_write_key_int(s, u"DTP_STTX", e.sel_start_col) &&
                  cfg_write_key_int(s, u"DTP_STTY", e.sel_start_row) && cfg_write_key_int(s, u"DTP_SFEX", e.sfex) &&
                  cfg_write_key_int(s, u"DTP_SFSX", e.sfsx) && cfg_write_key_float(s, u"DTP_TLX", e.left) &&
                  cfg_write_key_float(s, u"DTP_TLY", e.top) && cfg_write_key_int(s, u"DTP_TOP", e.top_row) &&
                  cfg_write_key_int(s, u"DTP_FLG_VALID", bit(DTP_F_VALID)) &&
                  cfg_write_key_int(s, u"DTP_FLG_MAX", bit(DTP_F_MAX)) && write_entity_end(s);
        if (!ok) return 0;
    }
    return cfg_write_group_end(s);
}

int cfg_write_desktop_group_empty(CfgStream* s) {
    return cfg_write_group_start(s, u"DTP_FL_GROUP") && cfg_write_group_end(s);
}

int cfg_read_desktop_group(LineArray lines, int* index) {
    if (!wm_placements_clear()) return 0;
    WmPlacementList& l = g_wm_placements;
    bool in_entity = false, named = false;
    for (;;) {
        int kind = grp_next_line(lines, index);
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (!in_entity) {
            if (kind == CFG_LINE_STRUCTURE) return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            if (kind == CFG_LINE_ENTITY && grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) &&
                g_cfg_line.value == nullptr) {
                in_entity = true;
                named = false;
                continue;
            }
            return 0;
        }
        if (l.count >= l.capacity && !grow_entries(20)) {
            err_fail(DTP_ERR_NO_MEMORY);
            return 0;
        }
        WmPlacement& e = l.entries[l.count];
        if (kind == CFG_LINE_ENTITY && cfg_group_end_kind() == CFG_ENTITY_GROUP_END) {
            if (named)
                ++l.count;
            else
                std::memset(&e, 0, sizeof e);
            in_entity = false;
            continue;
        }
        if (kind != CFG_LINE_KEY) return 0;
        const char16_t* key = g_cfg_line.key;
        const char16_t* value = g_cfg_line.value;
        if (grp_eq(key, u"DTP_FILE_NAME")) {
            std::int32_t off = wm_placement_pool_add(value ? value : u"");
            if (off >= 0) {
                e.path_offset = off;
                named = true;
            } else {
                err_reset();
            }
            continue;
        }
        std::int32_t iv = cfg_atol(value);
        if (iv < 0) iv = 0;
        double fv = grp_atof(value);
        if (fv > 1.0) fv = 1.0;
        auto flag = [&](std::uint32_t b) {
            if (iv == 1)
                e.state |= b;
            else
                e.state &= ~b;
        };
        struct IntKey {
            const char16_t* key;
            std::int32_t WmPlacement::*field;
        };
        static const IntKey int_keys[] = {
            {u"DTP_TOP", &WmPlacement::top_row},         {u"DTP_BOTTOM", &WmPlacement::bottom_row},
            {u"DTP_CMR", &WmPlacement::caret_row},       {u"DTP_CMC", &WmPlacement::caret_col},
            {u"DTP_SFSX", &WmPlacement::sfsx},           {u"DTP_SFEX", &WmPlacement::sfex},
            {u"DTP_COSF", &WmPlacement::cosf},           {u"DTP_STTX", &WmPlacement::sel_start_col},
            {u"DTP_STTY", &WmPlacement::sel_start_row},  {u"DTP_STBX", &WmPlacement::sel_end_col},
            {u"DTP_STBY", &WmPlacement::sel_end_row},    {u"DTP_BSSO", &WmPlacement::sel_start_extra},
            {u"DTP_BESO", &WmPlacement::sel_end_extra},
        };
        bool done = false;
        for (const IntKey& k : int_keys) {
            if (grp_eq_ascii_nocase(key, k.key)) {
                e.*k.field = iv;
                done = true;
                break;
            }
        }
        if (done) continue;
        if (grp_eq_ascii_nocase(key, u"DTP_TLX")) e.left = static_cast<float>(fv);
        else if (grp_eq_ascii_nocase(key, u"DTP_TLY")) e.top = static_cast<float>(fv);
        else if (grp_eq_ascii_nocase(key, u"DTP_FSW")) e.width = static_cast<float>(fv);
        else if (grp_eq_ascii_nocase(key, u"DTP_FSH")) e.height = static_cast<float>(fv);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_FOS"))
            e.state = (e.state & ~(3u << DTP_F_FOS_SHIFT)) | ((static_cast<std::uint32_t>(iv) & 3u) << DTP_F_FOS_SHIFT);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_VALID")) flag(DTP_F_VALID);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_OPENED")) flag(DTP_F_OPENED);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_SUSP")) flag(DTP_F_SUSP);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_SCE_FILE")) flag(DTP_F_SCE_FILE);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_OM")) flag(DTP_F_OM);
        else if (grp_eq_ascii_nocase(key, u"DTP_FLG_MAX")) flag(DTP_F_MAX);
    }
}

// ---- FV_GROUP ----

void fnhist_clear() {
    for (int i = 0; i < FNHIST_MAX; ++i) {
        std::free(g_function_history[i].function_name);
        std::free(g_function_history[i].file_path);
        g_function_history[i] = FunctionHistoryEntry{};
    }
    g_function_history_count = 0;
}

int fnhist_add(const char16_t* function_name, const char16_t* file_path) {
    char16_t* fn = dup_text(function_name);
    char16_t* fl = dup_text(file_path);
    if (fn == nullptr || fl == nullptr) {
        std::free(fn);
        std::free(fl);
        err_fail(DTP_ERR_NO_MEMORY);
        return 0;
    }
    if (g_function_history_count >= FNHIST_MAX) {
        std::free(g_function_history[0].function_name);
        std::free(g_function_history[0].file_path);
        std::memmove(g_function_history, g_function_history + 1, (FNHIST_MAX - 1) * sizeof(FunctionHistoryEntry));
        g_function_history_count = FNHIST_MAX - 1;
    }
    g_function_history[g_function_history_count++] = {fn, fl};
    return 1;
}

int cfg_write_function_history_group(CfgStream* s) {
    if (!cfg_write_group_start(s, u"FV_GROUP")) return 0;
    for (int i = 0; i < g_function_history_count; ++i) {
        if (!write_entity_start(s) || !cfg_write_key_string(s, u"FV_FN_NM", g_function_history[i].function_name) ||
            !cfg_write_key_string(s, u"FV_FL_NM", g_function_history[i].file_path) || !write_entity_end(s))
            return 0;
    }
    return cfg_write_group_end(s);
}

int cfg_read_function_history_group(LineArray lines, int* index) {
    fnhist_clear();
    bool in_entity = false;
    std::u16string fn, fl;
    for (;;) {
        int kind = grp_next_line(lines, index);
        if (kind == CFG_LINE_COMMENT || kind == CFG_LINE_EMPTY) continue;
        if (!in_entity) {
            if (kind == CFG_LINE_STRUCTURE) return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            if (kind == CFG_LINE_ENTITY && grp_eq(g_cfg_line.key, g_cfg_markers[CFG_M_ENTITY_GROUP_START]) &&
                g_cfg_line.value == nullptr) {
                in_entity = true;
                fn.clear();
                fl.clear();
                continue;
            }
            return 0;
        }
        if (kind == CFG_LINE_ENTITY && cfg_group_end_kind() == CFG_ENTITY_GROUP_END) {
            // An entity without both names makes the group unreadable; a
            // history beyond 16 entries keeps its newest 16.
            if (fn.empty() || fl.empty()) return 0;
            if (!fnhist_add(fn.c_str(), fl.c_str())) return 0;
            in_entity = false;
            continue;
        }
        if (kind != CFG_LINE_KEY) return 0;
        const char16_t* v = g_cfg_line.value;
        if (v == nullptr || *v == 0) continue;
        if (grp_eq(g_cfg_line.key, u"FV_FN_NM"))
            fn = v;
        else if (grp_eq_ascii_nocase(g_cfg_line.key, u"FV_FL_NM"))
            fl = v;
    }
}
