#include "tkn_records.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "cons_state.h"
#include "dbm_services.h"
#include "err_record.h"
#include "mdef_macro_search.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

namespace {

constexpr int kNoClass = 70;

WCHAR g_name_scratch[TKN_NAME_SCRATCH];

// Low byte of word `word` of bitmap level `level`.
std::uint8_t* bitmap_byte(std::uint8_t* bits, int level, int word) { return &bits[2 * (level * 512 + word)]; }

// The characters of a bitmap level: 2k and 2k+1, a blank after the end.
// False when the name does not reach the level.
bool level_pair(const WCHAR* name, int len, int level, WCHAR* a, WCHAR* b) {
    int i = 2 * level;
    if (level == 0 && len < 1) return false;
    if (level == 1 && len < 3) return false;
    if (level == 2 && len < 5) return false;
    *a = name[i];
    *b = (i + 1 < len) ? name[i + 1] : u' ';
    return true;
}

// The name's length, and whether a unit of it lies at 128 or above: one
// pass over the name.
bool wide_name_length(const WCHAR* name, int* length) {
    unsigned wide = 0;
    int n = 0;
    for (; name[n] != 0; ++n) wide |= name[n] >= 128 ? 1u : 0u;
    *length = n;
    return wide != 0;
}

std::uint8_t* bitmap_of(FileRecord* file, int macro) {
    return file->name_prefix_bits[macro ? FR_PREFIX_MACRO : FR_PREFIX_ORDINARY];
}

}  // namespace

bool tkn_is_macro_name_type(int data_type) {
    return data_type == DT_DEF1_NAME || data_type == DT_DEF2_NAME || data_type == DT_UNDEF_NAME;
}

int tkn_prefix_char_class(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'Z') return 10 + (c - u'A');
    if (c == u'_') return 36;
    if (c >= u'a' && c <= u'z') return 37 + (c - u'a');
    if (c == u' ') return 63;
    return kNoClass;
}

int tkn_name_has_wide_char(const WCHAR* name) {
    if (name == nullptr) return 0;
    for (; *name != 0; ++name)
        if (*name >= 128) return 1;
    return 0;
}

void tkn_mark_name_prefix(FileRecord* file, const TokenRecord* record, int mode) {
    if (file == nullptr || record == nullptr || record->name == nullptr) return;
    // Every record entering a store passes here: the macro search's index of
    // the file learns of the name.
    mdef_note_inserted_name(file, record);
    if (mode != 0 && mode != 2) return;
    std::uint8_t* bits = bitmap_of(file, mode == 0);
    if (bits == nullptr) return;
    int len = 0;
    if (wide_name_length(record->name, &len)) return;
    for (int level = 0; level < 3; ++level) {
        WCHAR a = 0, b = 0;
        if (!level_pair(record->name, len, level, &a, &b)) break;
        int ca = tkn_prefix_char_class(a);
        int cb = tkn_prefix_char_class(b);
        if (ca == kNoClass || cb == kNoClass) continue;
        *bitmap_byte(bits, level, ca * 8 + cb / 8) |= static_cast<std::uint8_t>(0x80 >> (cb % 8));
    }
}

int tkn_name_prefix_may_exist(FileRecord* file, const TokenRecord* probe, int mode) {
    if (probe == nullptr || probe->name == nullptr) return 0;
    int len = 0;
    if (wide_name_length(probe->name, &len)) return 1;
    if (file == nullptr) return 0;
    std::uint8_t* bits = bitmap_of(file, mode == 0);
    if (bits == nullptr) return 0;
    for (int level = 0; level < 3; ++level) {
        WCHAR a = 0, b = 0;
        if (!level_pair(probe->name, len, level, &a, &b)) break;
        if (a > 122 || b > 122) return 1;
        int ca = tkn_prefix_char_class(a);
        int cb = tkn_prefix_char_class(b);
        // A character without a class is never entered in the bitmap, so the
        // bitmap cannot tell: the name may exist.
        if (ca == kNoClass || cb == kNoClass) return 1;
        if ((*bitmap_byte(bits, level, ca * 8 + cb / 8) & (0x80 >> (cb % 8))) == 0) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Token numbers
// ---------------------------------------------------------------------------

namespace {

// The last number of the free list of one index, so that a release need not
// walk the list to its end. Trusted only for the same index and entry array
// and while the entry still reads as the end of a free list (list and next
// both -1): every free entry is on the list, so that entry is its end.
struct FreeTail {
    const TokenIndex* index = nullptr;
    const TokenIndexEntry* entries = nullptr;
    int number = -1;
};
FreeTail g_free_tail;

int cached_free_tail(const TokenIndex* index) {
    if (g_free_tail.index != index || g_free_tail.entries != index->entries) return -1;
    int t = g_free_tail.number;
    if (t <= 0 || t >= index->count) return -1;
    const TokenIndexEntry& e = index->entries[t];
    return (e.list == -1 && e.position == -1) ? t : -1;
}

void remember_free_tail(const TokenIndex* index, int number) { g_free_tail = {index, index->entries, number}; }

// Where each number of a file stands in the name directory: the name class
// (bucket within either half) of the entries that held it, so that a number
// whose record is already gone can be taken out of the directory without a
// search by name. Made for a file at its first release and kept from then
// on: entries made here are noted as they are made, and a bucket changed by
// another hand (its change serial differs from the one noted) is read again
// before the next use. A class names where a number was seen, not that it is
// still there.
struct DirectoryHomes {
    const TokenIndex* index = nullptr;
    const NameBucket* buckets = nullptr;
    std::vector<std::uint8_t> home;  // class + 1; 0 never seen
    std::uint32_t serial[2 * DB_NAME_BUCKETS] = {};
};
std::unordered_map<const FileRecord*, DirectoryHomes> g_directory_homes;

void note_home(DirectoryHomes& h, int number, int name_class) {
    if (number <= 0) return;
    auto n = static_cast<std::size_t>(number);
    if (n >= h.home.size()) h.home.resize(n + 1 + n / 2, 0);
    h.home[n] = static_cast<std::uint8_t>(name_class + 1);
}

DirectoryHomes& homes_of(const FileRecord* file) {
    DirectoryHomes& h = g_directory_homes[file];
    if (h.index != file->token_index || h.buckets != file->name_buckets) {
        h = DirectoryHomes{};
        h.index = file->token_index;
        h.buckets = file->name_buckets;
    }
    for (int k = 0; k < 2 * DB_NAME_BUCKETS; ++k) {
        const NameBucket* b = &file->name_buckets[k];
        std::uint32_t serial = db_name_bucket_serial(b);
        if (serial == h.serial[k]) continue;
        for (int i = 0; i < b->count; ++i) note_home(h, b->entries[i].token, k % DB_NAME_BUCKETS);
        h.serial[k] = serial;
    }
    return h;
}

// A directory entry made by tkn_bucket_insert_entry: noted when the file's
// homes are kept and were current for the bucket before the change.
void note_inserted_home(const FileRecord* file, const NameBucket* bucket, std::uint32_t serial_before, int number) {
    auto it = g_directory_homes.find(file);
    if (it == g_directory_homes.end()) return;
    DirectoryHomes& h = it->second;
    if (h.index != file->token_index || h.buckets != file->name_buckets || file->name_buckets == nullptr) return;
    std::ptrdiff_t k = bucket - file->name_buckets;
    if (k < 0 || k >= 2 * DB_NAME_BUCKETS || h.serial[k] != serial_before) return;
    note_home(h, number, static_cast<int>(k % DB_NAME_BUCKETS));
    h.serial[k] = db_name_bucket_serial(bucket);
}

// Takes entry `p` out of a bucket; the group marks of its neighbours are
// mended as the unregistering of a name mends them.
void remove_bucket_entry(NameBucket* b, int p) {
    NameBucketEntry* e = b->entries;
    std::uint16_t flags = e[p].group_flags;
    bool start = (flags & NB_GROUP_FIRST) != 0;
    bool end = (flags & NB_GROUP_LAST) != 0;
    if (start && !end && p + 1 < b->count) {
        e[p + 1].group_flags |= NB_GROUP_FIRST;
        e[p + 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_INNER);
    }
    if (end && !start && p > 0) {
        e[p - 1].group_flags |= NB_GROUP_LAST;
        e[p - 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_INNER);
    }
    std::memmove(&e[p], &e[p + 1], sizeof(NameBucketEntry) * static_cast<std::size_t>(b->count - p - 1));
    --b->count;
    std::memset(&e[b->count], 0, sizeof(NameBucketEntry));
}

void drop_released_from_directory(FileRecord* file, int number) {
    if (file->name_buckets == nullptr) return;
    DirectoryHomes& h = homes_of(file);
    auto n = static_cast<std::size_t>(number);
    if (n >= h.home.size() || h.home[n] == 0) return;
    int name_class = h.home[n] - 1;
    h.home[n] = 0;
    for (int half = 0; half < 2; ++half) {
        int k = half * DB_NAME_BUCKETS + name_class;
        NameBucket* b = &file->name_buckets[k];
        bool changed = false;
        for (int p = b->count - 1; p >= 0; --p) {
            if (b->entries[p].token != number) continue;
            remove_bucket_entry(b, p);
            changed = true;
        }
        if (!changed) continue;
        db_name_bucket_changed(b);
        h.serial[k] = db_name_bucket_serial(b);
    }
}

}  // namespace

int tkn_take_token_number(FileRecord* file) {
    TokenIndex* index = (file != nullptr) ? file->token_index : nullptr;
    if (index == nullptr) return -1;
    if (index->free_head != -1) {
        // A bucket may still hold the number with the list it had before.
        db_token_list_numbers_changed();
        int n = index->free_head;
        index->free_head = index->entries[n].position;
        if (index->free_head == -1 && g_free_tail.index == index) g_free_tail = {};
        return n;
    }
    if (index->count >= index->capacity) {
        db_grow_token_index(index);
        if (err_raised()) return -1;
    }
    return index->count++;
}

int tkn_new_token_number(FileRecord* file, int list, int position, int line) {
    int n = tkn_take_token_number(file);
    if (n == -1) return -1;
    TokenIndexEntry& e = file->token_index->entries[n];
    e.list = static_cast<std::int16_t>(list);
    e.position = position;
    e.line = line;
    return n;
}

void tkn_free_token_number(int number, FileRecord* file) {
    if (number == -1 || file == nullptr || file->token_index == nullptr) return;
    TokenIndex* index = file->token_index;
    if (number <= 0 || number >= index->count) return;
    TokenIndexEntry& e = index->entries[number];
    if (e.list == -1) return;  // already free: linking it twice would loop the list
    db_token_list_numbers_changed();
    e.list = -1;
    e.position = -1;
    e.line = -1;
    // The record is gone (or going): entries of the name directory that still
    // name the number go with it, or the number's next record would be
    // found under this one's name.
    drop_released_from_directory(file, number);
    if (index->free_head == -1) {
        index->free_head = number;
        remember_free_tail(index, number);
        return;
    }
    int tail = cached_free_tail(index);
    if (tail == -1 || tail == number) {
        tail = index->free_head;
        while (index->entries[tail].position != -1) tail = index->entries[tail].position;
    }
    index->entries[tail].position = number;
    remember_free_tail(index, number);
}

// ---------------------------------------------------------------------------
// Name directory
// ---------------------------------------------------------------------------

namespace {

int order_key(FileRecord* file, int number, int* list, int* position) {
    const TokenIndexEntry& e = file->token_index->entries[number];
    *list = e.list;
    *position = e.position;
    if (e.list < 0 || e.list >= file->list_count) return -1;
    const ObjectList& l = file->object_lists[e.list];
    if ((l.flags & OLF_NOT_COLLECTED) != 0) return -1;
    if (e.list < OL_FIRST_COLLECTED) return 0;
    if (l.kind == DummyObjLst) return l.first_line;
    return e.line;
}

const WCHAR* entry_name(FileRecord* file, const NameBucket* bucket, int i) {
    const TokenRecord* r = tkn_get_record(file, bucket->entries[i].token);
    return (r != nullptr) ? r->name : nullptr;
}

bool same_name(const WCHAR* a, const WCHAR* b) { return a != nullptr && b != nullptr && db_wcscmp(a, b) == 0; }

}  // namespace

int tkn_bucket_insert_position(FileRecord* file, const TokenRecord* record, NameBucket* bucket, int* position) {
    if (bucket->count == 0) {
        *position = 0;
        return 0;
    }
    int found = 0;
    if (tkn_bucket_search(file, record, bucket, &found) != 0) {
        *position = found;
        return 0;
    }
    // The group of the name is walked from its first entry (found backwards
    // from the hit, as tkn_bucket_group_bounds finds it) to its last (the
    // first entry from the hit on that ends a group, or the bucket's last).
    // Both ends are found first, four entries a step while none of the four
    // ends the group.
    const NameBucketEntry* be = bucket->entries;
    const int count = bucket->count;
    int first = found;
    while (first >= 4 && ((be[first].group_flags | be[first - 1].group_flags | be[first - 2].group_flags |
                           be[first - 3].group_flags) & NB_GROUP_FIRST) == 0)
        first -= 4;
    while (first > 0 && (be[first].group_flags & NB_GROUP_FIRST) == 0) --first;
    int last = found;
    const int end = count - 1;
    while (last + 3 < end && ((be[last].group_flags | be[last + 1].group_flags | be[last + 2].group_flags |
                               be[last + 3].group_flags) & NB_GROUP_LAST) == 0)
        last += 4;
    while (last < end && (be[last].group_flags & NB_GROUP_LAST) == 0) ++last;
    const TokenIndexEntry* entries = file->token_index->entries;
    const int limit = file->token_index->count;
    const int rnumber = record->number;
    int rlist = 0, rpos = 0;
    int rkey = (rnumber > 0 && rnumber < limit) ? order_key(file, rnumber, &rlist, &rpos) : -1;
    if (rkey == -1) {
        // Without a key of its own the record passes no entry: only its
        // number or the group's end stops the walk.
        for (int i = first; i <= last; ++i) {
            if (be[i].token == rnumber) {
                *position = i;
                return 1;
            }
        }
        *position = last + 1;
        return 0;
    }
    // Numbers 1..limit-1 have index entries: one unsigned comparison.
    const unsigned span = limit > 0 ? static_cast<unsigned>(limit - 1) : 0u;
    // Two loads per entry lie scattered: its index entry and its list. The
    // index entry far ahead is asked for early, and the list an entry
    // nearer ahead had when its directory entry was made (a guess is good
    // enough for a prefetch).
    constexpr int kFar = 16;
    constexpr int kNear = 8;
    const ObjectList* lists = file->object_lists;
    const unsigned list_count = file->list_count > 0 ? static_cast<unsigned>(file->list_count) : 0u;
    // One entry: -1 when the walk goes on, else 1 for the record's own
    // number, 0 for an entry whose record comes after the record's.
    auto step = [&](int i) {
        const int number = be[i].token;
        if (number == rnumber) return 1;
        // The order key of the entry's record as order_key gives it, -1
        // (out of the order) for a number without an entry or a list
        // outside the table or not collected.
        if (static_cast<unsigned>(number) - 1u >= span) return -1;
        const TokenIndexEntry& e = entries[number];
        const int list = e.list;
        if (static_cast<unsigned>(list) >= list_count) return -1;
        const ObjectList& l = lists[list];
        if ((l.flags & OLF_NOT_COLLECTED) != 0) return -1;
        int key = list < OL_FIRST_COLLECTED ? 0 : (l.kind == DummyObjLst ? l.first_line : e.line);
        if (key == -1 || key < rkey) return -1;
        if (key > rkey || list > rlist || (list == rlist && e.position > rpos)) return 0;
        return -1;
    };
    auto near_prefetch = [&](int i) {
        unsigned l = static_cast<unsigned>(be[i].list_hint);
        if (l < list_count) __builtin_prefetch(&lists[l]);
    };
    int i = first;
    // While entries lie far enough ahead, both prefetches need no bound.
    for (; i + kFar <= last; ++i) {
        unsigned ahead = static_cast<unsigned>(be[i + kFar].token) - 1u;
        if (ahead < span) __builtin_prefetch(&entries[ahead + 1]);
        near_prefetch(i + kNear);
        int r = step(i);
        if (r >= 0) {
            *position = i;
            return r;
        }
    }
    for (; i <= last; ++i) {
        if (i + kNear <= last) near_prefetch(i + kNear);
        int r = step(i);
        if (r >= 0) {
            *position = i;
            return r;
        }
    }
    *position = last + 1;
    return 0;
}

void tkn_bucket_fix_group_flags(FileRecord* file, NameBucket* bucket, int p) {
    NameBucketEntry* e = bucket->entries;
    const WCHAR* name = entry_name(file, bucket, p);
    bool has_next = p + 1 < bucket->count;
    if (p == 0) {
        if (has_next && same_name(name, entry_name(file, bucket, p + 1))) {
            e[p].group_flags = NB_GROUP_FIRST;
            e[p + 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_FIRST);
        } else {
            e[p].group_flags = NB_GROUP_FIRST | NB_GROUP_LAST;
        }
        return;
    }
    if ((e[p - 1].group_flags & NB_GROUP_LAST) == 0) {
        e[p].group_flags = NB_GROUP_INNER;
        return;
    }
    if (same_name(name, entry_name(file, bucket, p - 1))) {
        e[p - 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_LAST);
        e[p].group_flags = NB_GROUP_LAST;
    } else if (has_next && same_name(name, entry_name(file, bucket, p + 1))) {
        e[p].group_flags = NB_GROUP_FIRST;
        e[p + 1].group_flags &= static_cast<std::uint16_t>(~NB_GROUP_FIRST);
    } else {
        e[p].group_flags = NB_GROUP_FIRST | NB_GROUP_LAST;
    }
}

void tkn_bucket_insert_entry(FileRecord* file, NameBucket* bucket, int position, int number) {
    if (bucket->count >= bucket->capacity) {
        db_grow_name_bucket(bucket);
        if (err_raised()) return;
    }
    if (position < 0) position = 0;
    if (position > bucket->count) position = bucket->count;
    std::memmove(&bucket->entries[position + 1], &bucket->entries[position],
                 sizeof(NameBucketEntry) * static_cast<std::size_t>(bucket->count - position));
    const TokenIndex* index = file != nullptr ? file->token_index : nullptr;
    std::int16_t hint = -1;
    if (index != nullptr && number > 0 && number < index->count) hint = index->entries[number].list;
    bucket->entries[position] = {number, 0, hint};
    ++bucket->count;
    std::uint32_t serial_before = g_directory_homes.empty() ? 0 : db_name_bucket_serial(bucket);
    db_name_bucket_changed(bucket);
    if (!g_directory_homes.empty() && file != nullptr) note_inserted_home(file, bucket, serial_before, number);
    tkn_bucket_fix_group_flags(file, bucket, position);
}

void tkn_register_name_links(FileRecord* file, TokenRecord* record) {
    if (file == nullptr || record == nullptr) return;
    NameBucket* bucket = tkn_name_bucket(file, record->name, tkn_is_macro_name_type(record->data_type) ? 0 : 1);
    if (bucket == nullptr) return;
    int position = 0;
    if (tkn_bucket_insert_position(file, record, bucket, &position) == 0)
        tkn_bucket_insert_entry(file, bucket, position, record->number);
}

// ---------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------

void tkn_shift_records_up(TokenIndex* index, TokenBlock* block, int position) {
    const int count = block->count;
    if (position < 0 || position >= count) return;
    // One move of the whole tail, then one pass over the moved records that
    // tells each index entry of its new place. The increments are
    // independent of each other, so their scattered loads overlap.
    TokenRecord* tokens = block->tokens;
    std::memmove(&tokens[position + 1], &tokens[position],
                 sizeof(TokenRecord) * static_cast<std::size_t>(count - position));
    if (index == nullptr || index->entries == nullptr) return;
    TokenIndexEntry* entries = index->entries;
    // Numbers 1..count-1 have entries: one unsigned comparison.
    const unsigned span = index->count > 0 ? static_cast<unsigned>(index->count - 1) : 0u;
    const TokenRecord* t = &tokens[position + 1];
    const TokenRecord* const end = &tokens[count + 1];
    auto renumber = [&](const TokenRecord& r) {
        unsigned k = static_cast<unsigned>(r.number) - 1u;
        if (k < span) ++entries[k + 1].position;
    };
    for (; end - t >= 4; t += 4) {
        renumber(t[0]);
        renumber(t[1]);
        renumber(t[2]);
        renumber(t[3]);
    }
    for (; t != end; ++t) renumber(*t);
}

int tkn_insert_record(FileRecord* file, const TokenRecord* source, TokenBlock* block, int list, int position,
                      int line) {
    if (file == nullptr || source == nullptr || block == nullptr || position < 0 || position > block->count) {
        db_raise_alloc(73);
        return 1;
    }
    // The source may lie in this very block, which the growth below moves.
    TokenRecord src = *source;
    if (block->count >= block->capacity) {
        db_grow_token_list(block);
        if (err_raised()) return 1;
    }
    WCHAR* heap_copy = nullptr;
    const WCHAR* name = nullptr;
    int n = 0;
    if (src.name != nullptr) {
        n = db_wcslen(src.name) + 1;
        if (n <= TKN_NAME_SCRATCH) {
            std::memcpy(g_name_scratch, src.name, sizeof(WCHAR) * static_cast<std::size_t>(n));
            name = g_name_scratch;
        } else {
            heap_copy = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * static_cast<std::size_t>(n)));
            if (heap_copy == nullptr) {
                db_raise_alloc(73);
                return 1;
            }
            std::memcpy(heap_copy, src.name, sizeof(WCHAR) * static_cast<std::size_t>(n));
            name = heap_copy;
        }
        while (block->names_used + n >= block->names_capacity) {
            db_grow_token_text_pool(block);
            if (err_raised()) {
                db_free(heap_copy);
                return 1;
            }
        }
    }
    tkn_shift_records_up(file->token_index, block, position);
    // The per-token words are written only as zeros and never read, so the
    // words behind the position need not move.
    block->per_token[position] = 0;
    TokenRecord* rec = &block->tokens[position];
    *rec = src;
    rec->first_ref = 0;
    rec->use_count = 0;
    rec->name = nullptr;
    if (name != nullptr) {
        WCHAR* dst = block->names + block->names_used;
        std::memcpy(dst, name, sizeof(WCHAR) * static_cast<std::size_t>(n));
        rec->name = dst;
        block->names_used += n;
    }
    tkn_mark_name_prefix(file, rec, tkn_is_macro_name_type(rec->data_type) ? 0 : 2);
    // The record counts before it is numbered, so that a failed numbering
    // leaves a consistent store (the record without a number).
    ++block->count;
    rec->number = tkn_new_token_number(file, list, position, line);
    db_token_block_changed(block);
    if (rec->number == -1) {
        db_free(heap_copy);
        return 1;
    }
    tkn_register_name_links(file, rec);
    if (err_raised()) {
        db_free(heap_copy);
        return 1;
    }
    if (db_recollecting() && list >= 0 && list < file->list_count) {
        int kind = file->object_lists[list].kind;
        if (kind == LabelLst || kind == PRPObjLst || (list >= 11 && kind != DummyObjLst)) {
            auto* scope = db_services().update.update_token_scope;
            if (scope != nullptr) scope(rec, 5, -1, -1);
        }
    }
    db_free(heap_copy);
    return err_raised() ? 1 : 0;
}

int mx_insert_token(const TokenRecord* source, TempTokenList* list, int position) {
    if (source == nullptr || list == nullptr || position < 0 || position > list->count) return 1;
    TokenRecord src = *source;
    // A name that lies in the list's own text area moves with it.
    long long name_off = -1;
    if (src.name != nullptr && list->text_start != nullptr && src.name >= list->text_start &&
        src.name < list->text_limit)
        name_off = src.name - list->text_start;
    if (list->count >= list->capacity) {
        db_grow_temp_token_list(list);
        if (err_raised()) return 1;
    }
    int len = (src.name != nullptr) ? db_wcslen(src.name) : 0;
    if (src.name != nullptr) {
        while (list->text_start == nullptr || list->text_end + len + 1 >= list->text_limit) {
            db_grow_temp_text_pool(list);
            if (err_raised()) return 1;
        }
        if (name_off >= 0) src.name = list->text_start + name_off;
    }
    std::memmove(&list->tokens[position + 1], &list->tokens[position],
                 sizeof(TokenRecord) * static_cast<std::size_t>(list->count - position));
    TokenRecord* rec = &list->tokens[position];
    *rec = src;
    if (src.name != nullptr) {
        std::memmove(list->text_end, src.name, sizeof(WCHAR) * static_cast<std::size_t>(len + 1));
        rec->name = list->text_end;
        list->text_end += len + 1;
    }
    ++list->count;
    return 0;
}

int tkn_update_token_line(TokenRecord* record, int line) {
    if (record == nullptr || !db_recollecting() || (record->flags & TKF_STALE) == 0) return 0;
    FileRecord* file = g_current_file;
    record->flags &= ~TKF_STALE;
    if (file != nullptr && file->token_index != nullptr && record->number > 0 &&
        record->number < file->token_index->count) {
        TokenIndexEntry& e = file->token_index->entries[record->number];
        if (e.line != line) {
            auto* unregister = cons_services().unregister_name;
            if (unregister != nullptr) unregister(record);
            e.line = line;
            if (!err_raised()) tkn_register_name_links(file, record);
        }
    }
    auto* scope = db_services().update.update_token_scope;
    if (!err_raised() && scope != nullptr) scope(record, 5, -1, -1);
    return err_raised() ? 0 : 1;
}
