// The entity list of directive-affected statements.
#include "ppd_entities.h"

#include <cstdlib>
#include <cstring>

#include "err_record.h"

PpdEntity* g_ppd_entities = nullptr;
std::int32_t g_ppd_entity_count = 0;
std::int32_t g_ppd_entity_capacity = 0;
std::int32_t g_ppd_back_position = 0;
std::int32_t g_ppd_current_entity = 0;
std::int32_t g_ppd_resume_entity = 0;
std::int32_t g_ppd_group_statements = 0;
std::int32_t g_ppd_base_line = 0;
std::int32_t g_ppd_last_line = 0;
std::int32_t g_ppd_resume_line = 0;
std::int32_t g_ppd_done_line = -1;
std::int32_t g_ppd_done_column = -1;

std::uint16_t g_ppd_update_active = 0;
std::uint16_t g_ppd_collecting = 0;
std::uint16_t g_ppd_group_reparse = 0;
std::uint16_t g_ppd_finishing = 0;
std::uint16_t g_ppd_recollecting = 0;
std::uint16_t g_ppd_recollect_continues = 0;

namespace {
// Line kinds used here.
constexpr int LT_OFH = 19, LT_DECL = 20, LT_STRUCT_DCLN_LST_TRLR = 23, LT_ENUM_LST = 25, LT_ENUM_LST_TRLR = 26,
              LT_EXPR_STMT = 30, LT_NULL_EXPR_STMT = 31, LT_ELSE_STMT = 33, LT_WHILE_STMT = 34, LT_DO_HDR = 39,
              LT_WHILE_OF_DO_WHILE = 40, LT_L_BRACE_MATCHED = 46, LT_R_BRACE_MATCHED = 47,
              LT_L_BRACE_UNMATCHED = 48, LT_R_BRACE_UNMATCHED = 49, LT_SI_STMT = 50, LT_UNMATCHED_ELSE = 51,
              LT_NULL_MACRO_LINE = 54;

bool alloc(std::int32_t capacity) {
    auto* p = static_cast<PpdEntity*>(std::calloc(static_cast<std::size_t>(capacity) + 1, sizeof(PpdEntity)));
    if (p == nullptr) {
        err_raise(0, 0, 0);
        return false;
    }
    std::free(g_ppd_entities);
    g_ppd_entities = p;
    g_ppd_entity_capacity = capacity;
    g_ppd_entity_count = 0;
    g_ppd_back_position = 0;
    return true;
}

bool valid(std::int32_t i) { return i >= 0 && i < g_ppd_entity_count; }
bool is_left_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool is_right_brace(int k) { return k == LT_R_BRACE_MATCHED || k == LT_R_BRACE_UNMATCHED; }
}  // namespace

void ppd_alloc_entity_list() { alloc(PPD_LIST_STEP); }

void ppd_reset_entity_list() {
    if (g_ppd_entity_capacity > PPD_LIST_STEP || g_ppd_entities == nullptr) {
        alloc(PPD_LIST_STEP);
        return;
    }
    g_ppd_entity_count = 0;
    g_ppd_back_position = 0;
}

void ppd_grow_entity_list() {
    std::int32_t n = g_ppd_entity_capacity + PPD_LIST_STEP;
    auto* p = static_cast<PpdEntity*>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(PpdEntity)));
    if (p == nullptr) {
        err_raise(0, 0, 0);
        return;
    }
    if (g_ppd_entities != nullptr)
        std::memcpy(p, g_ppd_entities, sizeof(PpdEntity) * static_cast<std::size_t>(g_ppd_entity_count));
    std::free(g_ppd_entities);
    g_ppd_entities = p;
    g_ppd_entity_capacity = n;
}

void ppd_free_entity_list() {
    std::free(g_ppd_entities);
    g_ppd_entities = nullptr;
    g_ppd_entity_count = g_ppd_entity_capacity = g_ppd_back_position = 0;
}

void ppd_add_entity(std::int32_t kind, std::int32_t first_line, std::int32_t, std::int32_t last_line, std::int32_t) {
    if (g_ppd_entities == nullptr || g_ppd_entity_count >= g_ppd_entity_capacity) {
        ppd_grow_entity_list();
        if (err_raised()) return;
    }
    std::int32_t index = g_ppd_entity_count;
    std::int32_t partner = -1;
    if (kind == LT_R_BRACE_UNMATCHED) {
        for (std::int32_t i = index - 1; i >= 0; --i) {
            if (g_ppd_entities[i].kind == LT_L_BRACE_UNMATCHED) {
                g_ppd_entities[i].kind = LT_L_BRACE_MATCHED;
                g_ppd_entities[i].partner = index;
                partner = i;
                kind = LT_R_BRACE_MATCHED;
                break;
            }
        }
    }
    g_ppd_entities[index] = PpdEntity{kind, first_line, last_line, last_line, 0, partner};
    g_ppd_entity_count = index + 1;
    g_ppd_back_position = g_ppd_entity_count;
    for (std::int32_t i = g_ppd_entity_count - 1; i >= 0; --i) {
        PpdEntity& e = g_ppd_entities[i];
        if (i == g_ppd_entity_count - 1)
            e.block_end = e.last_line;
        else if (e.last_line == g_ppd_entities[i + 1].first_line)
            e.block_end = g_ppd_entities[i + 1].block_end;
    }
}

int ppd_entity_is_block_kind(const PpdEntity* e) {
    switch (e->kind) {
        case LT_NULL_EXPR_STMT: case LT_ELSE_STMT: case LT_DO_HDR: case LT_L_BRACE_MATCHED: case LT_R_BRACE_MATCHED:
        case LT_L_BRACE_UNMATCHED: case LT_R_BRACE_UNMATCHED: case LT_UNMATCHED_ELSE: return 1;
        default: return 0;
    }
}

int ppd_kind_is_header(std::int32_t kind) {
    switch (kind) {
        case 18: case 19: case 21: case 24: case 25: case 27: case 28: return 1;
        default: return 0;
    }
}

std::uint16_t ppd_has_reparse_entities() {
    for (std::int32_t i = 0; i < g_ppd_entity_count; ++i) {
        const PpdEntity& e = g_ppd_entities[i];
        if (e.kind == LT_SI_STMT || ppd_entity_is_block_kind(&e)) continue;
        if (e.kind == LT_OFH && i + 1 < g_ppd_entity_count && g_ppd_entities[i + 1].kind != LT_DECL) continue;
        return 1;
    }
    return 0;
}

void ppd_mark_continued_entities(int (*line_index_at)(std::int32_t line)) {
    for (std::int32_t i = 0; i + 1 < g_ppd_entity_count; ++i)
        g_ppd_entities[i].continued =
            line_index_at != nullptr && line_index_at(g_ppd_entities[i + 1].first_line) == -1 ? 1 : 0;
}

int ppd_line_in_entities(std::int32_t line) {
    for (std::int32_t i = 0; i < g_ppd_entity_count; ++i)
        if (line >= g_ppd_entities[i].first_line && line <= g_ppd_entities[i].last_line) return 1;
    return 0;
}

std::uint16_t ppd_step_back(std::uint8_t restart, std::int32_t* index) {
    if (restart == 1) g_ppd_back_position = g_ppd_entity_count;
    if (g_ppd_back_position < 1) return 0;
    --g_ppd_back_position;
    *index = g_ppd_back_position;
    return 1;
}

std::int32_t ppd_current_block_end() {
    if (g_ppd_entity_count <= 0) return -1;
    std::int32_t i = g_ppd_current_entity < g_ppd_entity_count ? g_ppd_current_entity : g_ppd_entity_count - 1;
    return g_ppd_entities[i].block_end;
}

void ppd_drop_do_while_entity(std::int32_t kind) {
    std::int32_t c = g_ppd_current_entity;
    if (kind != LT_WHILE_OF_DO_WHILE || !valid(c) || !valid(c + 1)) return;
    if (g_ppd_entities[c].kind != LT_WHILE_STMT || g_ppd_entities[c + 1].kind != LT_NULL_EXPR_STMT) return;
    std::memmove(&g_ppd_entities[c], &g_ppd_entities[c + 1],
                 sizeof(PpdEntity) * static_cast<std::size_t>(g_ppd_entity_count - c - 1));
    --g_ppd_entity_count;
}

namespace {
void shift(std::int32_t delta, std::int32_t line) {
    g_ppd_resume_line += delta;
    for (std::int32_t i = 0; i < g_ppd_entity_count; ++i) {
        PpdEntity& e = g_ppd_entities[i];
        if (e.first_line < line) continue;
        e.first_line += delta;
        e.last_line += delta;
        e.block_end += delta;
    }
}
}  // namespace

void ppd_lines_inserted(std::int32_t count, std::int32_t line) { shift(count, line); }
void ppd_lines_deleted(std::int32_t count, std::int32_t line) { shift(-count, line); }

int ppd_line_starts_entity(std::int32_t line) {
    if (g_ppd_recollecting == 1) return g_ppd_recollect_continues == 0 ? 1 : 0;
    if (g_ppd_group_statements == 0) return 1;
    std::int32_t c = g_ppd_current_entity;
    if (!valid(c)) return 0;
    if (valid(c - 1) && g_ppd_entities[c].block_end == g_ppd_entities[c - 1].block_end) return 0;
    return line == g_ppd_entities[c].first_line ? 1 : 0;
}

int ppd_entity_opens_next(std::int32_t i) {
    if (!valid(i) || !valid(i + 1)) return 0;
    int k = g_ppd_entities[i].kind, n = g_ppd_entities[i + 1].kind;
    if (ppd_kind_is_header(k)) return 1;
    if (is_left_brace(k) && n == LT_ENUM_LST) return 1;
    if (is_right_brace(k) && (n == LT_NULL_EXPR_STMT || n == LT_EXPR_STMT)) return 1;
    return k == LT_NULL_MACRO_LINE ? 1 : 0;
}

int ppd_entity_joins_next(std::int32_t i) {
    if (!valid(i) || !valid(i + 1)) return 0;
    const PpdEntity& a = g_ppd_entities[i];
    const PpdEntity& b = g_ppd_entities[i + 1];
    if (b.kind == LT_NULL_MACRO_LINE || a.block_end == b.block_end || ppd_entity_opens_next(i) || a.continued == 1)
        return 1;
    return is_right_brace(a.kind) && (b.kind == LT_STRUCT_DCLN_LST_TRLR || b.kind == LT_ENUM_LST_TRLR) ? 1 : 0;
}
