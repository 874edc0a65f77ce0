// Insert positions of names in a token block.
#include "ech_name_order.h"

#include "dbm_tables.h"

namespace {

struct OrderEntry {
    const TokenBlock* block = nullptr;
    const TokenRecord* tokens = nullptr;
    const WCHAR* names = nullptr;
    int count = 0;
    int names_used = 0;
    int run = 0;  // records [0, run) are named and ascending
    bool measured = false;  // run measured over the whole block
    // The records at the run's last slot and at the block's last slot.
    const WCHAR* run_last_name = nullptr;
    int run_last_number = 0;
    const WCHAR* tail_name = nullptr;
    int tail_number = 0;
    unsigned long long used = 0;
};

constexpr int kEntries = 8;
OrderEntry g_entries[kEntries];
unsigned long long g_clock = 0;

int ascending_run(const TokenBlock* b) {
    const TokenRecord* t = b->tokens;
    int i = 0;
    while (i < b->count && t[i].name != nullptr && (i == 0 || db_wcscmp(t[i - 1].name, t[i].name) <= 0)) ++i;
    return i;
}

void stamp(OrderEntry& e, const TokenBlock* b) {
    e.block = b;
    e.tokens = b->tokens;
    e.names = b->names;
    e.count = b->count;
    e.names_used = b->names_used;
    e.run_last_name = e.run > 0 ? b->tokens[e.run - 1].name : nullptr;
    e.run_last_number = e.run > 0 ? b->tokens[e.run - 1].number : 0;
    e.tail_name = b->count > 0 ? b->tokens[b->count - 1].name : nullptr;
    e.tail_number = b->count > 0 ? b->tokens[b->count - 1].number : 0;
    e.used = ++g_clock;
}

bool matches(const OrderEntry& e, const TokenBlock* b) {
    if (e.block != b || e.tokens != b->tokens || e.names != b->names || e.count != b->count ||
        e.names_used != b->names_used || e.run > b->count)
        return false;
    if (e.run > 0 && (b->tokens[e.run - 1].name != e.run_last_name || b->tokens[e.run - 1].number != e.run_last_number))
        return false;
    if (b->count > 0 &&
        (b->tokens[b->count - 1].name != e.tail_name || b->tokens[b->count - 1].number != e.tail_number))
        return false;
    return true;
}

OrderEntry* find(const TokenBlock* b) {
    for (OrderEntry& e : g_entries)
        if (e.block == b) return &e;
    return nullptr;
}

OrderEntry& entry_for(const TokenBlock* b) {
    OrderEntry* e = find(b);
    if (e != nullptr && matches(*e, b)) {
        // The block saw no other change since the last insertion here: it
        // is worth measuring the whole run once.
        if (!e->measured) {
            e->run = ascending_run(b);
            e->measured = true;
            stamp(*e, b);
        }
        e->used = ++g_clock;
        return *e;
    }
    if (e == nullptr) {
        e = &g_entries[0];
        for (OrderEntry& x : g_entries)
            if (x.used < e->used) e = &x;
    }
    // Changed elsewhere (or new): this one search is the plain scan, which
    // costs no more than measuring the run would.
    e->run = 0;
    e->measured = false;
    stamp(*e, b);
    return *e;
}

}  // namespace

int ech_name_insert_position_scan(const TokenBlock* b, const WCHAR* name) {
    int pos = 0;
    while (pos < b->count && b->tokens[pos].name != nullptr && db_wcscmp(b->tokens[pos].name, name) <= 0) ++pos;
    return pos;
}

int ech_name_insert_position(const TokenBlock* b, const WCHAR* name) {
    if (b == nullptr || b->count <= 0 || b->tokens == nullptr) return 0;
    const OrderEntry& e = entry_for(b);
    const TokenRecord* t = b->tokens;
    // Inside the run the scan stops at the first name above the new one.
    int low = 0, high = e.run;
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (db_wcscmp(t[mid].name, name) <= 0)
            low = mid + 1;
        else
            high = mid;
    }
    int pos = low;
    if (pos < e.run) return pos;
    while (pos < b->count && t[pos].name != nullptr && db_wcscmp(t[pos].name, name) <= 0) ++pos;
    return pos;
}

void ech_name_order_inserted(const TokenBlock* b, int position) {
    OrderEntry* e = find(b);
    if (e == nullptr) return;
    // The entry must describe the block as it was just before the insertion.
    if (e->count + 1 != b->count || position < 0 || position >= b->count) {
        e->block = nullptr;
        return;
    }
    // The new record sits between a name not above it and one above it (or
    // none), so a run reaching the position grows by one.
    if (position <= e->run) ++e->run;
    stamp(*e, b);
}

void ech_name_order_reset() {
    for (OrderEntry& e : g_entries) e = OrderEntry{};
    g_clock = 0;
}
