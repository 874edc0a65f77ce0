// Name-index correlation across included files.
#include "corr_names.h"

#include <cstring>

#include "dbm_tables.h"
#include "err_record.h"

std::int32_t* g_corr_lists = nullptr;
std::int32_t g_corr_list_count = 0;
std::int32_t g_corr_list_capacity = 0;

namespace {

NameIndex* names_of(const FileRecord* f) {
    if (f == nullptr || f->ref_store == nullptr) return nullptr;
    NameIndex* ni = f->ref_store->names;
    if (ni == nullptr || ni->entries == nullptr || ni->text == nullptr) return nullptr;
    return ni;
}

bool file_usable(int index) {
    if (index <= 0 || index >= g_file_count) return false;
    const FileRecord* f = &g_file_records[index];
    return fr_usable(f) && (f->state & 0x20000000u) == 0 && names_of(f) != nullptr;
}

void record_file(FileRecord* file, int entry, int file_index) {
    NameIndex* ni = names_of(file);
    if (ni->parallel == nullptr) return;
    NameIndexPair& range = ni->parallel[entry];
    // Already recorded, or a free slot of the range takes it.
    for (int s = range.a; s < range.a + range.b && s < ni->file_count; ++s)
        if (ni->files[s] == file_index) return;
    for (int s = range.a; s < range.a + range.b && s < ni->file_count; ++s)
        if (ni->files[s] == -1) {
            ni->files[s] = file_index;
            return;
        }
    if (range.b == 0) range.a = ni->file_count;
    int at = range.a + range.b;
    if (corr_insert_file_slot(file, at, entry)) return;
    ni->files[at] = file_index;
    ++ni->parallel[entry].b;
}

}  // namespace

void corr_shift_file_ranges(FileRecord* file, int position, int except_entry) {
    NameIndex* ni = names_of(file);
    if (ni == nullptr || ni->parallel == nullptr) return;
    for (int i = 0; i < ni->count; ++i)
        if (i != except_entry && ni->parallel[i].b > 0 && ni->parallel[i].a >= position) ++ni->parallel[i].a;
}

int corr_insert_file_slot(FileRecord* file, int position, int except_entry) {
    NameIndex* ni = names_of(file);
    if (ni == nullptr) return 1;
    if (ni->file_count >= ni->file_capacity) {
        int before = ni->file_capacity;
        db_grow_name_file_array(ni);
        if (err_raised() || ni->file_capacity <= before) return 1;
    }
    if (position < ni->file_count) {
        std::memmove(&ni->files[position + 1], &ni->files[position],
                     sizeof(std::int32_t) * (ni->file_count - position));
        corr_shift_file_ranges(file, position, except_entry);
    }
    ni->files[position] = -1;
    ++ni->file_count;
    return 0;
}

void corr_correlate_names_over(FileRecord* file, const std::int32_t* lists, int count) {
    NameIndex* own = names_of(file);
    if (own == nullptr || file->object_lists == nullptr || count <= 0) return;
    auto* pos = static_cast<std::int32_t*>(db_zalloc(sizeof(std::int32_t) * (count + 1)));
    auto* files = static_cast<std::int32_t*>(db_zalloc(sizeof(std::int32_t) * (count + 1)));
    if (pos == nullptr || files == nullptr) {
        db_free(pos);
        db_free(files);
        db_raise_alloc(CORR_OP_NAMES);
        return;
    }
    // Only the lists before the first unusable one take part.
    int taking = 0;
    for (; taking < count; ++taking) {
        int li = lists[taking];
        if (li < 0 || li >= file->list_count || file->object_lists[li].kind != IncldFlDbLst) break;
        int fi = file->object_lists[li].file_index;
        if (!file_usable(fi)) break;
        files[taking] = fi;
        pos[taking] = 0;
    }
    for (int e = 0; e < own->count && !err_raised(); ++e) {
        const WCHAR* word = own->text + own->entries[e].text_offset;
        for (int k = 0; k < taking && !err_raised(); ++k) {
            // The other file's index may have been moved by a growth: read it
            // afresh each time.
            NameIndex* other = names_of(&g_file_records[files[k]]);
            while (pos[k] < other->count) {
                int c = db_wcsicmp(other->text + other->entries[pos[k]].text_offset, word);
                if (c < 0) {
                    ++pos[k];
                    continue;
                }
                if (c == 0) record_file(file, e, files[k]);
                break;
            }
            own = names_of(file);
        }
    }
    db_free(pos);
    db_free(files);
}

void corr_correlate_names(FileRecord* file) { corr_correlate_names_over(file, g_corr_lists, g_corr_list_count); }

void corr_forget_file(FileRecord* file, int forgotten) {
    NameIndex* ni = names_of(file);
    if (ni == nullptr || ni->files == nullptr) return;
    for (int s = 0; s < ni->file_count; ++s)
        if (ni->files[s] == forgotten) ni->files[s] = -1;
}

WCHAR* ast_identifier_word(const WCHAR* identifier, WCHAR* buffer, int capacity, int n) {
    if (identifier == nullptr || buffer == nullptr || capacity <= 0 || n < 0) return nullptr;
    const WCHAR* p = identifier;
    for (int w = 0;; ++w) {
        while (*p == u'_') ++p;
        if (*p == 0) return nullptr;
        const WCHAR* start = p;
        while (*p != 0 && *p != u'_') ++p;
        if (w == n) {
            int len = static_cast<int>(p - start);
            if (len >= capacity) len = capacity - 1;
            std::memcpy(buffer, start, sizeof(WCHAR) * len);
            buffer[len] = 0;
            return buffer;
        }
    }
}

CorrHooks& corr_hooks() {
    static CorrHooks hooks;
    return hooks;
}

void corr_correlate_pending() {
    auto* pending = corr_hooks().pending_include_lists;
    if (pending == nullptr || g_current_file == nullptr) return;
    const std::int32_t* lists = nullptr;
    int count = pending(&lists);
    if (count > 0 && lists != nullptr) corr_correlate_names_over(g_current_file, lists, count);
}
