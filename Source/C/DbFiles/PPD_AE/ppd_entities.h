// Statements whose meaning depends on conditional directives: the list of
// entities a region's collection finishes, brace pairing and block ends,
// the tests the parser and the re-parse make on it, and the line shifts.
// The re-parse of those entities region by region is ppd_reparse.h.
#pragma once

#include <cstdint>

struct PpdEntity {
    std::int32_t kind;        // LineKind
    std::int32_t first_line;
    std::int32_t last_line;
    std::int32_t block_end;
    std::int32_t continued;
    std::int32_t partner;     // paired brace entity, -1 none
};

constexpr int PPD_LIST_STEP = 10;

extern PpdEntity* g_ppd_entities;
extern std::int32_t g_ppd_entity_count;
extern std::int32_t g_ppd_entity_capacity;
extern std::int32_t g_ppd_back_position;
extern std::int32_t g_ppd_current_entity;
extern std::int32_t g_ppd_resume_entity;
extern std::int32_t g_ppd_group_statements;
extern std::int32_t g_ppd_base_line;
extern std::int32_t g_ppd_last_line;
extern std::int32_t g_ppd_resume_line;
extern std::int32_t g_ppd_done_line;
extern std::int32_t g_ppd_done_column;

extern std::uint16_t g_ppd_update_active;
extern std::uint16_t g_ppd_collecting;
extern std::uint16_t g_ppd_group_reparse;
extern std::uint16_t g_ppd_finishing;
extern std::uint16_t g_ppd_recollecting;
extern std::uint16_t g_ppd_recollect_continues;

// Line marks in the flags of a LineRecord.
enum : std::uint32_t {
    PPD_LINE_OMITTED = 0x200000,
    PPD_LINE_AFFECTED = 0x1000000,
    PPD_LINE_FOLLOWING = 0x2000000,
    PPD_LINE_INDEX_MARK = 0x4000000,
    PPD_LINE_BIT27 = 0x8000000,
};

void ppd_alloc_entity_list();
void ppd_reset_entity_list();
void ppd_grow_entity_list();
void ppd_free_entity_list();
void ppd_add_entity(std::int32_t kind, std::int32_t first_line, std::int32_t first_column, std::int32_t last_line,
                    std::int32_t last_column);
int ppd_entity_is_block_kind(const PpdEntity* e);
int ppd_kind_is_header(std::int32_t kind);
std::uint16_t ppd_has_reparse_entities();
// `line_index_at(line)` gives the current file's line index value of a line.
void ppd_mark_continued_entities(int (*line_index_at)(std::int32_t line));
int ppd_line_in_entities(std::int32_t line);
// The previous entity's index (1) or 0 at the front.
std::uint16_t ppd_step_back(std::uint8_t restart, std::int32_t* index);
std::int32_t ppd_current_block_end();
void ppd_drop_do_while_entity(std::int32_t kind);
void ppd_lines_inserted(std::int32_t count, std::int32_t line);
void ppd_lines_deleted(std::int32_t count, std::int32_t line);
int ppd_line_starts_entity(std::int32_t line);
// Groups: entity i is re-parsed together with entity i + 1.
int ppd_entity_opens_next(std::int32_t i);
int ppd_entity_joins_next(std::int32_t i);
