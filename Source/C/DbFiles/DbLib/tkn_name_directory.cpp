#include "tkn_name_directory.h"

#include <cstdint>
#include <cstring>

#include "dbm_tables.h"
#include "tkn_access.h"

NameBucket* tkn_name_bucket(FileRecord* f, const WCHAR* name, int flag) {
    if (f == nullptr || f->name_buckets == nullptr || name == nullptr || name[0] == 0) return nullptr;
    int n = tp_first_char_bucket(name[0]);
    return &f->name_buckets[(flag != 0 ? DB_NAME_BUCKETS : 0) + n];
}

namespace {

// The record of a bucket entry's token number as tkn_get_record gives it, for
// a file whose own checks (usable, index and list table present) have been
// made. The entry's list hint, right or not, lets the list's store be
// fetched while the index entry is on its way; the index entry's list
// decides.
const TokenRecord* entry_record(const FileRecord* f, const TokenIndex* index, const NameBucketEntry& be) {
    int number = be.token;
    if (number <= 0 || number >= index->count) return nullptr;
    int hint = be.list_hint;
    const TokenBlock* guess = (hint >= 0 && hint < f->list_count) ? f->object_lists[hint].tokens : nullptr;
    const TokenIndexEntry& e = index->entries[number];
    if (e.list < 0 || e.list >= f->list_count) return nullptr;
    const TokenBlock* block = e.list == hint ? guess : f->object_lists[e.list].tokens;
    if (block == nullptr || e.position < 0 || e.position >= block->count) return nullptr;
    return &block->tokens[e.position];
}

// db_wcscmp's order for two names that are both present.
int compare_names(const WCHAR* a, const WCHAR* b) {
    for (std::size_t i = 0;; ++i) {
        const int ca = a[i];
        const int cb = b[i];
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

// Answers of the search, in slots chosen by the bucket and the name (a name
// asked again while its bucket has not changed is answered from its slot;
// another name of the same slot takes it over). An answer stands
// while the bucket keeps its entries (its change serial), no token number
// changed its list or was freed, no object-list array was freed or made anew
// and the token index is the same: the records the search compared are then
// still there under the same names. Only answers whose every comparison met
// a named record are kept, so numbers that come into use later change
// nothing either.
constexpr int kMemoSlots = 2048;
constexpr int kMemoName = 32;
struct SearchMemo {
    const NameBucket* bucket = nullptr;
    std::uint32_t bucket_serial = 0;
    std::uint32_t numbers_serial = 0;
    std::uint32_t lists_serial = 0;
    const TokenIndex* index = nullptr;
    int result = 0;
    int position = 0;
    int length = 0;
    WCHAR name[kMemoName];
};
SearchMemo g_memo[kMemoSlots];

// The memo slot of the bucket and the name, with the name's length; null
// (and -1) when the name does not fit a memo. One pass over the name.
SearchMemo* memo_slot(const NameBucket* bucket, const WCHAR* name, int* length) {
    std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bucket) /
                                                                 sizeof(NameBucket));
    int n = 0;
    for (; n < kMemoName && name[n] != 0; ++n) h = (h ^ name[n]) * 16777619u;
    if (n == kMemoName) {
        *length = -1;
        return nullptr;
    }
    *length = n;
    return &g_memo[(h ^ (h >> 15)) % kMemoSlots];
}

}  // namespace

int tkn_bucket_search(FileRecord* f, const TokenRecord* key, const NameBucket* bucket, int* position) {
    if (bucket == nullptr || bucket->count == 0) {
        *position = 0;
        return 1;
    }
    // Without a usable file every record reads as absent.
    const TokenIndex* index = nullptr;
    if (fr_usable(f) && f->token_index != nullptr && f->token_index->entries != nullptr && f->object_lists != nullptr)
        index = f->token_index;
    const WCHAR* name = key->name;
    SearchMemo* memo = nullptr;
    int length = -1;
    std::uint32_t serial = 0;
    if (index != nullptr && name != nullptr) {
        memo = memo_slot(bucket, name, &length);
        if (memo != nullptr) {
            serial = db_name_bucket_serial(bucket);
            if (memo->bucket == bucket && memo->bucket_serial == serial &&
                memo->numbers_serial == g_token_list_numbers_serial && memo->lists_serial == g_object_lists_serial &&
                memo->index == index && memo->length == length &&
                std::memcmp(memo->name, name, sizeof(WCHAR) * static_cast<std::size_t>(length)) == 0) {
                *position = memo->position;
                return memo->result;
            }
        }
    }
    bool all_named = true;
    int result = 1;
    int lo = 0, hi = bucket->count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        const TokenRecord* r = index != nullptr ? entry_record(f, index, bucket->entries[mid]) : nullptr;
        int cmp = 1;
        if (r == nullptr || r->name == nullptr)
            all_named = false;
        else
            cmp = name == nullptr ? db_wcscmp(name, r->name) : compare_names(name, r->name);
        if (cmp == 0) {
            lo = mid;
            result = 0;
            break;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *position = lo;
    if (memo != nullptr && all_named) {
        memo->bucket = bucket;
        memo->bucket_serial = serial;
        memo->numbers_serial = g_token_list_numbers_serial;
        memo->lists_serial = g_object_lists_serial;
        memo->index = index;
        memo->result = result;
        memo->position = lo;
        memo->length = length;
        std::memcpy(memo->name, name, sizeof(WCHAR) * static_cast<std::size_t>(length));
    }
    return result;
}

void tkn_bucket_group_bounds(const NameBucket* bucket, int position, int* first, int* last) {
    // A long group is passed four entries at a time while none of the four
    // ends it; the last steps go one by one.
    const NameBucketEntry* e = bucket->entries;
    int a = position;
    while (a >= 4 && ((e[a].group_flags | e[a - 1].group_flags | e[a - 2].group_flags | e[a - 3].group_flags) &
                      NB_GROUP_FIRST) == 0)
        a -= 4;
    while (a > 0 && (e[a].group_flags & NB_GROUP_FIRST) == 0) --a;
    int b = position;
    int end = bucket->count - 1;
    while (b + 3 < end &&
           ((e[b].group_flags | e[b + 1].group_flags | e[b + 2].group_flags | e[b + 3].group_flags) & NB_GROUP_LAST) == 0)
        b += 4;
    while (b < end && (e[b].group_flags & NB_GROUP_LAST) == 0) ++b;
    *first = a;
    *last = b;
}

void tkn_bucket_refresh_list_hints(const FileRecord* f, NameBucket* bucket) {
    if (bucket == nullptr) return;
    NameBucketSerials& serials = db_name_bucket_slot(bucket);
    if (serials.hint_serial == g_token_list_numbers_serial) return;
    const TokenIndex* index = f != nullptr ? f->token_index : nullptr;
    const int lists = f != nullptr ? f->list_count : 0;
    for (int i = 0; i < bucket->count; ++i) {
        NameBucketEntry& e = bucket->entries[i];
        std::int16_t hint = -1;
        if (index != nullptr && index->entries != nullptr && e.token > 0 && e.token < index->count) {
            int list = index->entries[e.token].list;
            if (list >= 0 && list < lists) hint = static_cast<std::int16_t>(list);
        }
        e.list_hint = hint;
    }
    serials.hint_serial = g_token_list_numbers_serial;
}

int tkn_bucket_find_token(FileRecord* f, const TokenRecord* token, const NameBucket* bucket, int* position) {
    int pos = 0;
    if (tkn_bucket_search(f, token, bucket, &pos) != 0) return 0;
    int a = 0, b = 0;
    tkn_bucket_group_bounds(bucket, pos, &a, &b);
    for (int i = a; i <= b; ++i) {
        if (bucket->entries[i].token == token->number) {
            *position = i;
            return 1;
        }
    }
    return 0;
}
