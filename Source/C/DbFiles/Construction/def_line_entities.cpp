#include "def_line_entities.h"

#include <vector>

#include "db_enums.h"
#include "dbm_records.h"
#include "def_record.h"
#include "ech_chain.h"
#include "err_record.h"
#include "lta_append.h"
#include "stw_writers.h"

namespace {

struct Pending {
    std::vector<std::int32_t> kinds;
    std::vector<std::int32_t> values;
    int first_line = -1;
    int last_line = -1;
};
Pending s_pending;
int (*s_next_writer)(int, int, int) = nullptr;

bool is_define_kind(int kind) { return kind == LT_DEF_1 || kind == LT_DEF_2 || kind == LT_CC_UNDEF; }

}  // namespace

void def_keep_line_entities(const std::int32_t* kinds, const std::int32_t* values, int count, int first_line,
                            int last_line) {
    s_pending = Pending{};
    if (kinds == nullptr || values == nullptr || count <= 0) return;
    s_pending.kinds.assign(kinds, kinds + count);
    s_pending.values.assign(values, values + count);
    s_pending.first_line = first_line;
    s_pending.last_line = last_line;
}

int def_pending_entity_count() { return static_cast<int>(s_pending.kinds.size()); }

void def_drop_pending_entities() { s_pending = Pending{}; }

int def_write_line_entities(int kind, int first_line, int last_line) {
    if (!is_define_kind(kind)) return s_next_writer != nullptr ? s_next_writer(kind, first_line, last_line) : 0;
    Pending p = std::move(s_pending);
    s_pending = Pending{};
    // Entities kept for another line (a recording whose commit never came)
    // are not this line's.
    if (p.kinds.empty() || p.kinds[0] != kind || p.first_line != first_line) return 0;
    int head = -1;
    for (std::size_t i = 0; i < p.kinds.size(); ++i) {
        int index = lt_entity_append(p.kinds[i], i == 0 ? static_cast<std::uint32_t>(LTF_START) : 0u, p.values[i], nullptr);
        if (index < 0) {
            if (err_raised()) return 1;
            return 0;  // nothing is collected while the caret's text is analysed
        }
        if (head < 0) head = index;
    }
    ech_close_chain();
    int last = last_line >= first_line ? last_line : first_line;
    if (p.last_line > last) last = p.last_line;
    lt_write_statement_chain(head, first_line, last);
    return 1;
}

void def_install_line_table_hooks() {
    def_hooks().store_entities = def_keep_line_entities;
    LtaHooks& h = lta_hooks();
    if (h.write_by_handler != def_write_line_entities) {
        s_next_writer = h.write_by_handler;
        h.write_by_handler = def_write_line_entities;
    }
}
