#include "ech_chain.h"

#include <cstring>

#include "cons_state.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "expr_pool.h"

namespace {

constexpr int kListSize = 200;

bool is_correlation(int kind) { return kind >= LT_IF_CRLN && kind <= LT_CRLN_OWNER_ID; }

// One past the highest entry written since the list was last cleared: new
// entries come only through lt_entity_append, and arrays are zeroed when
// they are allocated or grown, so a reset clears no further.
std::int32_t s_written_end = 0;

bool valid(int index) { return g_ref_list.entries != nullptr && index >= 1 && index < g_ref_list.count; }

// Macro-expansion flags of a node: its tokens come from an expansion.
bool node_from_macro(const ExprNode* node) { return node != nullptr && (node->flags2 & 0x1B) != 0; }

}  // namespace

void ech_set_next(int index, int next) {
    if (valid(index)) g_ref_list.entries[index].words[3] = next;
}

int lt_entity_append(int kind, std::uint32_t flags, std::int32_t value, const ExprNode* node) {
    if ((g_construction_mode & 0x1u) != 0) return -1;  // text around the caret
    if (g_ref_list.entries == nullptr) {
        db_alloc_ref_list();
        if (err_raised()) return -1;
    }
    if (g_ref_list.count + 1 >= g_ref_list.capacity) {
        db_grow_ref_list();
        if (err_raised()) return -1;
    }
    if (node_from_macro(node)) flags |= ECF_FROM_MACRO;
    if ((flags & LTF_START) != 0 && g_in_omitted_block != 0) flags |= LTF_OMITTED;
    int index = g_ref_list.count++;
    if (g_ref_list.count > s_written_end) s_written_end = g_ref_list.count;
    ech_put(index, EntityChainEntry{static_cast<std::uint16_t>(kind), static_cast<std::int32_t>(flags), value, index + 1});
    return index;
}

void lt_entity_name_pending(int index, int kind) {
    for (int i = index, guard = 0; valid(i) && guard < g_ref_list.count; ++guard) {
        EntityChainEntry e = ech_get(i);
        if (e.kind == ENTITY_PENDING) {
            e.kind = static_cast<std::uint16_t>(kind);
            ech_put(i, e);
        }
        i = e.next;
    }
}

void lt_entity_flag_chain(int index, std::uint32_t bits) {
    bool first = true;
    for (int i = index, guard = 0; valid(i) && guard < g_ref_list.count; ++guard) {
        EntityChainEntry e = ech_get(i);
        if (first || !is_correlation(e.kind)) {
            e.flags |= static_cast<std::int32_t>(bits);
            ech_put(i, e);
        }
        first = false;
        i = e.next;
    }
}

void lt_entity_flag_first_object(int index, std::uint32_t bits) {
    for (int i = index, guard = 0; valid(i) && guard < g_ref_list.count; ++guard) {
        EntityChainEntry e = ech_get(i);
        if (!is_correlation(e.kind)) {
            e.flags |= static_cast<std::int32_t>(bits);
            ech_put(i, e);
            return;
        }
        i = e.next;
    }
}

void ech_close_chain() {
    if (g_ref_list.entries != nullptr && g_ref_list.count > 1) ech_set_next(g_ref_list.count - 1, 0);
}

void db_reset_ref_list() {
    if (g_ref_list.entries == nullptr) return;
    if (g_ref_list.capacity > kListSize) {
        void* p = db_zalloc(sizeof(RefListEntry) * (static_cast<std::size_t>(kListSize) + 1));
        if (p == nullptr) {
            db_raise_alloc(44);
            return;
        }
        db_free(g_ref_list.entries);
        g_ref_list.entries = static_cast<RefListEntry*>(p);
        g_ref_list.capacity = kListSize;
    }
    std::int32_t end = s_written_end < g_ref_list.capacity ? s_written_end : g_ref_list.capacity;
    if (end > 0) std::memset(g_ref_list.entries, 0, sizeof(RefListEntry) * static_cast<std::size_t>(end));
    s_written_end = 0;
    g_ref_list.count = 1;
}
