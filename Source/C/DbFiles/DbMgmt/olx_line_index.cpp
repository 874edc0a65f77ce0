#include "olx_line_index.h"

#include <climits>

#include "dbm_tables.h"

int g_olx_min_lists = 64;

namespace {

constexpr int kFirstIndexed = 11;

// A tree over the list indexes: each node keeps the lowest first_line and
// the highest last_line of the lists below it (lists under 11 count as
// spanning nothing).
struct LineIndex {
    const FileRecord* file = nullptr;
    const ObjectList* lists = nullptr;
    int count = -1;
    std::uint32_t serial = 0;
    bool valid = false;
    int size = 0;
    std::vector<std::int32_t> lo;
    std::vector<std::int32_t> hi;
    std::vector<std::int32_t> found;
};
LineIndex g_index;

bool fits(const FileRecord* f) {
    return g_index.valid && g_index.file == f && g_index.lists == f->object_lists && g_index.count == f->list_count &&
           g_index.serial == g_object_lists_serial;
}

void set_leaf(const FileRecord* f, int i) {
    int node = g_index.size + i;
    if (i >= kFirstIndexed && i < f->list_count) {
        g_index.lo[node] = f->object_lists[i].first_line;
        g_index.hi[node] = f->object_lists[i].last_line;
    } else {
        g_index.lo[node] = INT32_MAX;
        g_index.hi[node] = INT32_MIN;
    }
}

void pull(int node) {
    std::int32_t l = g_index.lo[2 * node], r = g_index.lo[2 * node + 1];
    g_index.lo[node] = l < r ? l : r;
    l = g_index.hi[2 * node];
    r = g_index.hi[2 * node + 1];
    g_index.hi[node] = l > r ? l : r;
}

void update_leaf(const FileRecord* f, int i) {
    set_leaf(f, i);
    for (int node = (g_index.size + i) / 2; node >= 1; node /= 2) pull(node);
}

void build(const FileRecord* f) {
    int size = 1;
    while (size < f->list_count + 1) size *= 2;
    if (size < 64) size = 64;
    g_index.size = size;
    g_index.lo.assign(static_cast<std::size_t>(2 * size), INT32_MAX);
    g_index.hi.assign(static_cast<std::size_t>(2 * size), INT32_MIN);
    for (int i = kFirstIndexed; i < f->list_count; ++i) set_leaf(f, i);
    for (int node = size - 1; node >= 1; --node) pull(node);
    g_index.file = f;
    g_index.lists = f->object_lists;
    g_index.count = f->list_count;
    g_index.serial = g_object_lists_serial;
    g_index.valid = true;
}

void collect(int node, int line) {
    if (g_index.lo[node] > line || g_index.hi[node] < line) return;
    if (node >= g_index.size) {
        g_index.found.push_back(node - g_index.size);
        return;
    }
    collect(2 * node + 1, line);
    collect(2 * node, line);
}

// The index stays only for the record it was made for, and only while it
// knows the array it describes.
bool follows(const FileRecord* f) {
    if (f == nullptr || !g_index.valid || g_index.file != f) return false;
    if (!fits(f)) {
        g_index.valid = false;
        return false;
    }
    return true;
}

}  // namespace

void olx_lines_changed(const FileRecord* file, int index) {
    if (follows(file) && index >= 0 && index < file->list_count) update_leaf(file, index);
}

void olx_slot_opened(const FileRecord* file, int index) {
    if (file == nullptr || !g_index.valid || g_index.file != file) return;
    // Only an appended slot that the tree has room for is taken in place.
    if (g_index.lists != file->object_lists || g_index.serial != g_object_lists_serial ||
        g_index.count != file->list_count - 1 || index != file->list_count - 1 || index >= g_index.size) {
        g_index.valid = false;
        return;
    }
    g_index.count = file->list_count;
    update_leaf(file, index);
}

void olx_list_removed(const FileRecord* file, int) {
    if (file != nullptr && g_index.file == file) g_index.valid = false;
}

void olx_array_replaced(const FileRecord* file) {
    if (file != nullptr && g_index.file == file) g_index.valid = false;
}

void olx_lists_moved(const FileRecord* file, const ObjectList* old_lists) {
    if (file != nullptr && g_index.valid && g_index.file == file && g_index.lists == old_lists)
        g_index.lists = file->object_lists;
}

const std::vector<std::int32_t>* olx_lists_spanning(const FileRecord* file, int line) {
    if (file == nullptr || file->object_lists == nullptr || file->list_count < g_olx_min_lists) return nullptr;
    if (!fits(file)) build(file);
    g_index.found.clear();
    collect(1, line);
    return &g_index.found;
}
