// The line-table entries of #define and #undef lines. The recorders run when
// the directive analysis hands a line over, before the statement commit
// reaches the line-table append; their entities wait here until the append
// writes the line, and are then written as the line's statement chain.
#pragma once

#include <cstdint>

// Keeps a recorder's entities (the statement kind first) for the lines
// first..last; a later recording replaces them.
void def_keep_line_entities(const std::int32_t* kinds, const std::int32_t* values, int count, int first_line,
                            int last_line);
// The append's writer of LT_DEF_1, LT_DEF_2 and LT_CC_UNDEF lines: 1 when the
// kept entities of that kind were written as the statement, 0 when the
// append writes the line as a single statement (nothing kept for it). Other
// kinds go to the writer that was installed before.
int def_write_line_entities(int kind, int first_line, int last_line);
// Number of entities waiting (tests).
int def_pending_entity_count();
void def_drop_pending_entities();
// Installs both into the recorders' and the append's hooks (idempotent).
void def_install_line_table_hooks();
