#include "tkn_access.h"

#include "dbm_tables.h"

static void clear_state_bit(std::uint32_t bit) {
    if (g_file_records == nullptr) return;
    for (int i = 0; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (fr_usable(f)) f->state &= ~bit;
    }
}

void tkn_clear_file_visit_marks() { clear_state_bit(FRS_VISITED); }
void tkn_clear_file_mark18() { clear_state_bit(FRS_EDGE_WALK); }
void tkn_clear_file_mark19() { clear_state_bit(FRS_INCLUDE_WALK); }
