// Comparison of two reference stores for the tests that build the same
// references two ways (deferred insertions or not).
#pragma once

#include <string>

#include "dbm_records.h"

// The first difference between the two stores' records (kind, count, first
// use) and uses (flags, kind, value), described; empty when they agree.
inline std::string ref_store_difference(const ReferenceStore* a, const ReferenceStore* b) {
    if (a->records->count != b->records->count)
        return "record counts " + std::to_string(a->records->count) + " vs " + std::to_string(b->records->count);
    for (int i = 0; i < a->records->count; ++i) {
        const RefRecord& x = a->records->entries[i];
        const RefRecord& y = b->records->entries[i];
        if (x.kind != y.kind || x.count != y.count || x.first_use != y.first_use) return "record " + std::to_string(i);
    }
    if (a->uses->count != b->uses->count)
        return "use counts " + std::to_string(a->uses->count) + " vs " + std::to_string(b->uses->count);
    for (int i = 0; i < a->uses->count; ++i) {
        const UseEntry& x = a->uses->entries[i];
        const UseEntry& y = b->uses->entries[i];
        if (x.flags != y.flags || x.kind != y.kind || x.value != y.value)
            return "use " + std::to_string(i) + ": " + std::to_string(x.flags) + " " + std::to_string(x.kind) + " " +
                   std::to_string(x.value) + " vs " + std::to_string(y.flags) + " " + std::to_string(y.kind) + " " +
                   std::to_string(y.value);
    }
    return "";
}
