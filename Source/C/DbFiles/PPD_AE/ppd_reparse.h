// Re-parse of directive-affected statements, region by region: the next
// affected statement is found, its region is parsed in collecting mode so
// that every finished statement enters the entity list, and the collected
// entities are re-parsed group by group over a copy of their lines. The
// region's lines are erased from the file's line image while a group is
// re-parsed and written back by the update; the original texts are kept, so
// a failed group or a line the update did not write back gets its text back.
#pragma once

#include <cstdint>

#include "dbm_records.h"

// The parser and incremental-update work a region needs, installed by the
// parse driver and the update.
struct PpdReparseServices {
    // The next statement from `from_line` whose start entry is flagged as
    // affected by directives (marking a closing brace run before it when the
    // statement may belong to it): 1 and its lines, 0 at the end of the file.
    int (*find_next_affected)(FileRecord* rec, std::int32_t from_line, std::int32_t* first,
                              std::int32_t* last) = nullptr;
    // Parses the file from `first` in collecting mode (g_ppd_collecting is
    // 1): every statement goes to ppd_add_entity, and g_ppd_resume_line is
    // moved past the region. 1, or 0 with the error raised.
    int (*collect_region)(FileRecord* rec, std::int32_t first) = nullptr;
    // The current file's line index value of a line.
    int (*line_index_at)(std::int32_t line) = nullptr;
    // Clears the line-table entries of lines a..b for their re-collection.
    void (*rescan_lines)(std::int32_t a, std::int32_t b) = nullptr;
    // Re-parses lines first..last from the file's formatted_image (the copy)
    // and writes them back into its line_image, updating the database over
    // them; advances g_ppd_current_entity by the statements it handled.
    // 1, or 0 with the error raised.
    int (*reparse_group)(FileRecord* rec, std::int32_t first, std::int32_t last) = nullptr;
};
PpdReparseServices& ppd_reparse_services();

std::uint16_t ppd_update_affected_entities(FileRecord* rec);
void ppd_reparse_groups(FileRecord* rec);
void ppd_reset_state();
void ppd_clear_marks(FileRecord* rec);
