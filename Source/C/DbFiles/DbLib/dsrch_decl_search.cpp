// Identifier declaration search.
#include "dsrch_decl_search.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"
#include "tfix_typedef.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

IncludePathPair g_include_path[DSRCH_PATH_MAX];
std::int32_t g_include_path_depth = 0;

DsrchHooks& dsrch_hooks() {
    static DsrchHooks hooks;
    return hooks;
}

bool dsrch_push_include_path(int file, int list) {
    if (g_include_path_depth >= DSRCH_PATH_MAX) {
        g_error_in_id = DSRCH_OP_SEARCH;
        err_fail(DB_ERR_ALLOC, ERR_SEV_FAIL, 0);
        return false;
    }
    g_include_path[g_include_path_depth++] = {file, list};
    return true;
}

void dsrch_pop_include_path() {
    if (g_include_path_depth > 0) --g_include_path_depth;
}

void tkn_reset_search_pools() {
    g_include_path_depth = 0;
    if (dsrch_hooks().reset_import_pools) dsrch_hooks().reset_import_pools();
}

namespace {

constexpr int kStamp1 = 0;
constexpr int kStamp2 = 1;
constexpr std::uint32_t kNoCandidate = 0x10000;

bool valid_index(int index) { return index > 0 && index < g_file_count && fr_usable(&g_file_records[index]); }

const TokenIndexEntry* index_entry(const FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return nullptr;
    const TokenIndexEntry* e = &f->token_index->entries[number];
    if (e->list < 0 || e->list >= f->list_count) return nullptr;
    return e;
}

bool list_deleted(const FileRecord* f, int list) {
    return list < 0 || list >= f->list_count || (f->object_lists[list].flags & OLF_NOT_COLLECTED) != 0;
}

bool live(const TokenRecord* r) { return r != nullptr && (r->flags & (TKF_STALE | TKF_DELETED)) == 0; }

// A live record of a list that is not deleted, usable in turn.
bool named_record_usable(FileRecord* f, int number, int check_reach) {
    const TokenRecord* r = tkn_get_record(f, number);
    const TokenIndexEntry* e = index_entry(f, number);
    if (!live(r) || e == nullptr || list_deleted(f, e->list)) return false;
    return tkn_declaration_usable(f, r, check_reach) != 0;
}

bool typed_by_name(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_TD || dt == DT_TYPED_WITH_SU_TAG ||
           dt == DT_TD_USING_SU_TAG || dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG ||
           dt == DT_TD_USING_TD_NAME;
}

bool chain_element_names_record(int code) {
    return code == DT_TYPED_WITH_SU_TAG || code == DT_TYPED_WITH_ENUM_TAG || code == DT_TYPED_WITH_TD ||
           code == DT_SUSPTD_TYPE_USING_SU_TAG;
}

// Scope stack of one search: candidate token numbers, outermost at the bottom.
struct ScopeItem {
    std::int32_t number;
    std::int32_t list;
    std::int32_t line;
    std::int32_t position;
};
ScopeItem* g_scope = nullptr;
int g_scope_used = 0;
int g_scope_capacity = 0;

bool scope_reserve(int n) {
    while (g_scope_capacity <= n) {
        auto* p = static_cast<ScopeItem*>(db_zrealloc(g_scope, sizeof(ScopeItem) * g_scope_capacity,
                                                      sizeof(ScopeItem) * (g_scope_capacity + 25)));
        if (p == nullptr) {
            db_raise_alloc(DSRCH_OP_SEARCH);
            return false;
        }
        g_scope = p;
        g_scope_capacity += 25;
    }
    return true;
}

int statement_ordinal() { return dsrch_hooks().statement_ordinal ? dsrch_hooks().statement_ordinal() : 0x7FFF; }

// A declaration on the searched line counts only when its entity comes
// before the statement being collected (or is that statement's own, not yet
// in the line table).
bool declared_later_on_line(FileRecord* f, int number, int line, int stmt_ordinal) {
    if (f != g_current_file || f->line_index == nullptr) return false;
    int b = -1;
    int first = lt_first_statement_of_line(line, &b);
    LtBlock* blk = lt_block_at(b);
    if (first <= 0 || blk == nullptr) return false;
    int end = lt_statement_end_index(line, blk);
    if (end > blk->used) end = blk->used;
    for (int i = first; i < end; ++i) {
        const LtEntry& e = blk->entries[i];
        if ((e.flags & LTF_START) || e.value != number) continue;
        int ordinal = lt_entity_ordinal(line, i, b);
        bool in_construct = dsrch_hooks().fmt_in_construct != nullptr && dsrch_hooks().fmt_in_construct();
        return in_construct ? ordinal > stmt_ordinal : ordinal >= stmt_ordinal;
    }
    return false;
}

// Whether a candidate goes below `o` on the stack: a lower list, or in the
// same list an earlier line or position.
bool scope_below(const ScopeItem& item, const ScopeItem& o) {
    return item.list < o.list || (item.list == o.list && (item.line < o.line || item.position < o.position));
}

// The stack is built by inserting the candidates one by one in their bucket
// order, each below the first item it goes below (a repeat of the item found
// there is dropped). Lists never mix in that order, so the stack is ordered
// by list and each list's part is what the insertion of that list's
// candidates alone yields. Within a list a candidate passes every item whose
// line and position are both at most its own; while the lines of the
// arrivals do not fall, that is every item of a position at most its own, so
// the part is the arrivals ordered by position, ties in arrival order.
// Otherwise the part is built by the insertion itself.
int insert_scope_items(const ScopeItem* items, int count, ScopeItem* out) {
    int used = 0;
    for (int k = 0; k < count; ++k) {
        const ScopeItem& item = items[k];
        int at = used;
        for (int s = 0; s < used; ++s) {
            if (scope_below(item, out[s])) {
                at = s;
                break;
            }
        }
        if (at < used && out[at].number == item.number) continue;
        for (int s = used; s > at; --s) out[s] = out[s - 1];
        out[at] = item;
        ++used;
    }
    return used;
}

bool list_less(const ScopeItem& a, const ScopeItem& b) { return a.list < b.list; }
bool position_less(const ScopeItem& a, const ScopeItem& b) { return a.position < b.position; }

ScopeItem* g_scope_scratch = nullptr;
int g_scope_scratch_capacity = 0;

bool scratch_reserve(int n) {
    if (g_scope_scratch_capacity >= n) return true;
    auto* p = static_cast<ScopeItem*>(
        db_zrealloc(g_scope_scratch, sizeof(ScopeItem) * g_scope_scratch_capacity, sizeof(ScopeItem) * n));
    if (p == nullptr) {
        db_raise_alloc(DSRCH_OP_SEARCH);
        return false;
    }
    g_scope_scratch = p;
    g_scope_scratch_capacity = n;
    return true;
}

// Orders the candidates (in bucket order) into the stack.
bool order_scope_stack(int count) {
    ScopeItem* a = g_scope;
    if (!std::is_sorted(a, a + count, list_less)) std::stable_sort(a, a + count, list_less);
    int used = 0;
    for (int begin = 0; begin < count;) {
        int end = begin + 1;
        bool lines_rise = true;
        while (end < count && a[end].list == a[begin].list) {
            if (a[end].line < a[end - 1].line) lines_rise = false;
            ++end;
        }
        if (lines_rise) {
            if (!std::is_sorted(a + begin, a + end, position_less))
                std::stable_sort(a + begin, a + end, position_less);
            if (used != begin) std::memmove(a + used, a + begin, sizeof(ScopeItem) * static_cast<std::size_t>(end - begin));
            used += end - begin;
        } else {
            if (!scratch_reserve(end - begin)) return false;
            std::memcpy(g_scope_scratch, a + begin, sizeof(ScopeItem) * static_cast<std::size_t>(end - begin));
            used += insert_scope_items(g_scope_scratch, end - begin, a + used);
        }
        begin = end;
    }
    g_scope_used = used;
    return true;
}

// Whether a list takes part in the search: it carries the collection's
// mark and is not deleted.
bool list_taken(const ObjectList& l) { return !(l.flags & OLF_NOT_COLLECTED) && (l.flags & OLF_COLLECTED); }

// list_taken of every list, for the scan of a long group: one byte per list,
// set from the lists that may carry the mark (the fixed lists up to the
// file level, list 12, are read directly whatever the collections noted)
// and cleared again after the scan, so that every byte is 0 between scans.
// The lists' flags do not change during a scan.
std::vector<std::uint8_t> g_taken;
std::vector<std::int32_t> g_taken_set;  // the bytes set to 1
constexpr int kTakenMapMin = 48;
constexpr int kUntrackedLists = 13;

// Fills the map; false (nothing written) when the lists that may carry the
// mark are not known.
bool fill_taken_map(const FileRecord* f) {
    const std::vector<std::int32_t>* marked = nsrch_marked_lists(f);
    if (marked == nullptr) return false;
    int n = f->list_count;
    if (static_cast<int>(g_taken.size()) < n) g_taken.resize(static_cast<std::size_t>(n), 0);
    g_taken_set.clear();
    auto note = [&](int i) {
        if (g_taken[i] == 0 && list_taken(f->object_lists[i])) {
            g_taken[i] = 1;
            g_taken_set.push_back(i);
        }
    };
    for (int i = 0; i < kUntrackedLists && i < n; ++i) note(i);
    for (std::int32_t m : *marked)
        if (m >= 0 && m < n) note(m);
    return true;
}

void clear_taken_map() {
    for (std::int32_t i : g_taken_set) g_taken[i] = 0;
    g_taken_set.clear();
}

// The same-name group of a long name, ordered by list: per group, each
// entry's list hint chains it to the next entry of the same list (in bucket
// order) and a small table gives each list's first entry. A search then
// visits the entries of the lists it takes, not the whole group. An index
// depends on nothing but the token numbers and hints of the group's entries,
// of which it keeps a copy: it holds for any group with the same ones, and a
// group that gained one entry is followed by taking that entry in. While the
// bucket keeps its change serial and no token number changed its list
// (g_token_list_numbers_serial, under which the hints were refreshed), the
// group is known to be where and what it was without comparing.
struct GroupIndex {
    const NameBucket* bucket = nullptr;
    std::uint32_t bucket_serial = 0;
    std::uint32_t numbers_serial = 0;
    int first = 0;
    int last = -1;
    bool usable = false;  // false: an entry's hint is unknown; the group is scanned
    std::vector<NameBucketEntry> entries;  // the group's entries, in bucket order
    // The entries by their number in the index (their place in the group
    // when it was made, in order of arrival after that): token number, and
    // the next entry of the same list in bucket order (-1 none).
    std::vector<std::int32_t> tokens;
    std::vector<std::int32_t> next;
    std::vector<std::pair<std::int32_t, std::int32_t>> heads;  // open addressing: list, first entry
    std::uint32_t head_mask = 0;
    int head_count = 0;
};
constexpr int kGroupSlots = 128;
GroupIndex g_groups[kGroupSlots];
std::vector<std::int32_t> g_last_of_list;  // scratch of the build, -1 between builds
bool g_verify_group_index = false;
int g_group_index_checked = 0;
int g_group_index_mismatches = 0;

GroupIndex& group_slot(const WCHAR* name) {
    const std::uint32_t h = db_name_hash(name);
    return g_groups[(h ^ (h >> 13)) % kGroupSlots];
}

std::uint32_t head_hash(std::int32_t list, std::uint32_t mask) {
    return (static_cast<std::uint32_t>(list) * 2654435761u >> 7) & mask;
}

int group_head(const GroupIndex& g, std::int32_t list) {
    for (std::uint32_t h = head_hash(list, g.head_mask);; h = (h + 1) & g.head_mask) {
        const auto& slot = g.heads[h];
        if (slot.first == list) return slot.second;
        if (slot.first == -1) return -1;
    }
}

// What the index takes from an entry: its token number and list hint (the
// group flags of a group's entries change with insertions at its ends),
// compared as the entry's bytes without those of the flags: one load and a
// mask, which the comparison loops can run several entries at a time.
static_assert(sizeof(NameBucketEntry) == 8);
static_assert(offsetof(NameBucketEntry, token) == 0 && offsetof(NameBucketEntry, group_flags) == 4 &&
              offsetof(NameBucketEntry, list_hint) == 6);
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kKeyMask = 0xFFFF0000FFFFFFFFull;  // bytes of token and list_hint
std::uint64_t entry_bytes(const NameBucketEntry& e) {
    std::uint64_t bytes;
    std::memcpy(&bytes, &e, sizeof bytes);
    return bytes;
}
std::uint64_t entry_key(const NameBucketEntry& e) { return entry_bytes(e) & kKeyMask; }

// Whether entries a[0..n) and b[0..n) have the same keys.
bool same_keys(const NameBucketEntry* a, const NameBucketEntry* b, int n) {
    std::uint64_t diff = 0;
    for (int k = 0; k < n; ++k) diff |= entry_bytes(a[k]) ^ entry_bytes(b[k]);
    return (diff & kKeyMask) == 0;
}

// Whether any of four entries differ in their keys.
bool differ4(const NameBucketEntry* a, const NameBucketEntry* b) {
    std::uint64_t diff = (entry_bytes(a[0]) ^ entry_bytes(b[0])) | (entry_bytes(a[1]) ^ entry_bytes(b[1])) |
                         (entry_bytes(a[2]) ^ entry_bytes(b[2])) | (entry_bytes(a[3]) ^ entry_bytes(b[3]));
    return (diff & kKeyMask) != 0;
}

bool same_entries(const GroupIndex& g, const NameBucketEntry* e, int n) {
    return static_cast<int>(g.entries.size()) == n && same_keys(g.entries.data(), e, n);
}

// Makes the slot the index of the group first..last (hints refreshed).
bool build_group_index(GroupIndex& g, const NameBucket* bucket, int first, int last, int lists) {
    const int n = last - first + 1;
    const NameBucketEntry* e = bucket->entries + first;
    g.entries.assign(e, e + n);
    g.tokens.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) g.tokens[k] = e[k].token;
    g.next.assign(static_cast<std::size_t>(n), -1);
    g.head_count = 0;
    g.usable = true;
    std::uint32_t size = 16;
    while (size < static_cast<std::uint32_t>(n) * 2) size <<= 1;
    g.head_mask = size - 1;
    g.heads.assign(size, {-1, -1});
    if (static_cast<int>(g_last_of_list.size()) < lists) g_last_of_list.resize(static_cast<std::size_t>(lists), -1);
    for (int k = 0; k < n; ++k) {
        int hint = e[k].list_hint;
        if (hint < 0 || hint >= lists) {
            g.usable = false;
            continue;
        }
        std::int32_t& prev = g_last_of_list[hint];
        if (prev >= 0) {
            g.next[prev] = k;
        } else {
            std::uint32_t h = head_hash(hint, g.head_mask);
            while (g.heads[h].first != -1) h = (h + 1) & g.head_mask;
            g.heads[h] = {hint, k};
            ++g.head_count;
        }
        prev = k;
    }
    for (int k = 0; k < n; ++k) {
        int hint = e[k].list_hint;
        if (hint >= 0 && hint < lists) g_last_of_list[hint] = -1;
    }
    return g.usable;
}

// A group one entry longer than the indexed one and otherwise the same (the
// common change: one more declaration of the name, in a list that had none)
// takes the new entry into the index; false when the group is not such (or
// the entry's list has entries already), the index then being unchanged.
bool follow_one_insertion(GroupIndex& g, const NameBucketEntry* e, int n, int lists) {
    const int old_n = static_cast<int>(g.entries.size());
    if (!g.usable || n != old_n + 1 || static_cast<std::uint32_t>(g.head_count + 1) * 2 > g.head_mask + 1)
        return false;
    const NameBucketEntry* o = g.entries.data();
    // The first entry that differs: four at a time, then one by one.
    int m = 0;
    while (m + 4 <= old_n && !differ4(o + m, e + m)) m += 4;
    while (m < old_n && entry_key(o[m]) == entry_key(e[m])) ++m;
    if (!same_keys(o + m, e + m + 1, old_n - m)) return false;
    const int hint = e[m].list_hint;
    if (hint < 0 || hint >= lists) return false;
    std::uint32_t at = head_hash(hint, g.head_mask);
    while (g.heads[at].first != -1 && g.heads[at].first != hint) at = (at + 1) & g.head_mask;
    if (g.heads[at].first != -1) return false;
    g.entries.insert(g.entries.begin() + m, e[m]);
    g.heads[at] = {hint, static_cast<std::int32_t>(g.tokens.size())};
    ++g.head_count;
    g.tokens.push_back(e[m].token);
    g.next.push_back(-1);
    return true;
}

// One candidate of the scan: appended to the stack when it qualifies.
// False when the entry's index entry does not carry the list `expect`
// (-1: any list).
struct CandidateScan {
    FileRecord* f;
    const std::uint8_t* taken;
    int line;
    int stmt_ordinal;
    int count = 0;

    bool take(int number, int expect) {
        const TokenIndexEntry* e = index_entry(f, number);
        if (e == nullptr) return expect < 0;
        if (expect >= 0 && e->list != expect) return false;
        if (taken != nullptr && taken[e->list] == 0) return true;
        const ObjectList& l = f->object_lists[e->list];
        if (!list_taken(l)) return true;
        int d = l.kind == DummyObjLst ? l.first_line : e->line;
        if (line != -1 && d > line) return true;
        if (l.tokens == nullptr || e->position < 0 || e->position >= l.tokens->count) return true;
        const TokenRecord* r = &l.tokens->tokens[e->position];
        if (r->flags & kNoCandidate) return true;
        if (d == line && declared_later_on_line(f, number, line, stmt_ordinal)) return true;
        g_scope[count++] = {number, e->list, d, e->position};
        return true;
    }
};

// The candidates of the taken lists through the group's index, in the
// order of their lists and, within a list, of the bucket: the order the
// stack is sorted into from the bucket's. False when the index cannot
// tell (nothing of the stack is then to be trusted).
bool scan_through_index(const GroupIndex& g, CandidateScan& scan) {
    static std::vector<std::int32_t> lists;
    lists.assign(g_taken_set.begin(), g_taken_set.end());
    std::sort(lists.begin(), lists.end());
    for (std::int32_t list : lists) {
        for (int k = group_head(g, list); k >= 0; k = g.next[k])
            if (!scan.take(g.tokens[k], list)) return false;
    }
    return true;
}

void scan_group(const NameBucket* bucket, int first, int last, CandidateScan& scan) {
    // The entries of a long group lie scattered over the token index: the
    // entry some steps ahead is asked for early so that the loads overlap.
    constexpr int kAhead = 12;
    const TokenIndex* ti = scan.f->token_index;
    const int lists = scan.f->list_count;
    for (int k = first; k <= last; ++k) {
        const NameBucketEntry& be = bucket->entries[k];
        if (scan.taken != nullptr) {
            // The entries carry their token's list: an entry whose list the
            // search does not take is passed without reading the token
            // index. An entry without a known list is read as before.
            int hint = be.list_hint;
            if (hint >= 0 && hint < lists && scan.taken[hint] == 0) continue;
        } else if (k + kAhead <= last && ti != nullptr) {
            int ahead = bucket->entries[k + kAhead].token;
            if (ahead > 0 && ahead < ti->count) __builtin_prefetch(&ti->entries[ahead]);
        }
        scan.take(be.token, -1);
    }
}

// The same-name group around a bucket position, and its index slot when
// the group is long (null otherwise). The slot's index may be stale.
GroupIndex* group_bounds(const NameBucket* bucket, const WCHAR* name, int at, int* first, int* last) {
    GroupIndex& g = group_slot(name);
    if (g.bucket == bucket && g.first <= at && at <= g.last && g.bucket_serial == db_name_bucket_serial(bucket) &&
        g.numbers_serial == g_token_list_numbers_serial) {
        *first = g.first;
        *last = g.last;
        return &g;
    }
    tkn_bucket_group_bounds(bucket, at, first, last);
    return *last - *first + 1 >= kTakenMapMin ? &g : nullptr;
}

bool build_scope_stack(FileRecord* f, NameBucket* bucket, const WCHAR* name, int at, int line, int stmt_ordinal) {
    g_scope_used = 0;
    int first = at, last = at;
    GroupIndex* g = group_bounds(bucket, name, at, &first, &last);
    nsrch_settle_marks(f);
    if (!scope_reserve(last - first + 1)) return false;
    // Records are read through the index entry at hand (tkn_get_record's
    // reading); a file that is not usable has none.
    if (!fr_usable(f)) return order_scope_stack(0);
    // Most entries of a long group lie in lists the search does not take:
    // those are told by the map instead of each list's flags.
    bool mapped = last - first + 1 >= kTakenMapMin && fill_taken_map(f);
    CandidateScan scan{f, mapped ? g_taken.data() : nullptr, line, stmt_ordinal};
    bool indexed = false;
    if (mapped) {
        tkn_bucket_refresh_list_hints(f, bucket);
        if (g != nullptr) {
            bool current = g->bucket == bucket && g->first == first && g->last == last &&
                           g->bucket_serial == db_name_bucket_serial(bucket) &&
                           g->numbers_serial == g_token_list_numbers_serial;
            if (!current) {
                const int n = last - first + 1;
                if (!same_entries(*g, bucket->entries + first, n) &&
                    !follow_one_insertion(*g, bucket->entries + first, n, f->list_count))
                    build_group_index(*g, bucket, first, last, f->list_count);
                g->bucket = bucket;
                g->bucket_serial = db_name_bucket_serial(bucket);
                g->numbers_serial = g_token_list_numbers_serial;
                g->first = first;
                g->last = last;
            }
            indexed = g->usable && scan_through_index(*g, scan);
            if (indexed && g_verify_group_index) {
                std::vector<ScopeItem> got(g_scope, g_scope + scan.count);
                CandidateScan check{f, scan.taken, line, stmt_ordinal};
                scan_group(bucket, first, last, check);
                std::stable_sort(g_scope, g_scope + check.count, list_less);
                ++g_group_index_checked;
                if (check.count != scan.count ||
                    std::memcmp(got.data(), g_scope, sizeof(ScopeItem) * static_cast<std::size_t>(scan.count)) != 0)
                    ++g_group_index_mismatches;
                scan.count = check.count;
            }
            if (!indexed) scan.count = 0;
        }
    }
    if (!indexed) scan_group(bucket, first, last, scan);
    if (mapped) clear_taken_map();
    if (!order_scope_stack(scan.count)) {
        g_scope_used = 0;
        return false;
    }
    return true;
}

}  // namespace

void dsrch_check_group_index(bool on) {
    g_verify_group_index = on;
    g_group_index_checked = 0;
    g_group_index_mismatches = 0;
}

void dsrch_group_index_checks(int* checked, int* mismatches) {
    *checked = g_group_index_checked;
    *mismatches = g_group_index_mismatches;
}

int tkn_file_includes(int file, int target) {
    if (!valid_index(file)) return 0;
    FileRecord* x = &g_file_records[file];
    if (tkn_file_stamped(x, kStamp2)) return 0;
    tkn_stamp_file(x, kStamp2);
    for (int i = 13; i < x->list_count; ++i) {
        const ObjectList& l = x->object_lists[i];
        if (l.kind != IncldFlDbLst || (l.flags & OLF_IN_OMITTED)) continue;
        if (l.file_index == target) return 1;
        if (l.file_index > 0 && tkn_file_includes(l.file_index, target)) return 1;
    }
    return 0;
}

int tkn_find_include_list_at_line(FileRecord* including, int line, int bound, int included) {
    if (including == nullptr) return -1;
    tkn_new_search_stamp(kStamp2);
    tkn_stamp_file(including, kStamp2);
    if (bound > including->list_count) bound = including->list_count;
    for (int i = 13; i < bound; ++i) {
        const ObjectList& l = including->object_lists[i];
        if (l.kind != IncldFlDbLst || (l.flags & OLF_NOT_COLLECTED)) continue;
        // An include counts from its line on (up to its last line when it
        // lies in an omitted block).
        if (l.first_line > line || ((l.flags & OLF_IN_OMITTED) && l.last_line < line)) continue;
        if (l.file_index == included || (l.file_index > 0 && tkn_file_includes(l.file_index, included)))
            return i + 1 < including->list_count ? i + 1 : -1;
    }
    return -1;
}

int tkn_include_list_for_file(int included, int including, int bound, int line) {
    if (!valid_index(including)) return -1;
    FileRecord* j = &g_file_records[including];
    if (g_parse_name_tables != 1 || !valid_index(included))
        return tkn_find_include_list_at_line(j, line, bound, included);
    FileRecord* i = &g_file_records[included];
    int r = i->remembered_dummy_list;
    if (r != 0 && (r >= j->list_count || r >= bound || r < 1 ||
                   j->object_lists[r].kind != DummyObjLst ||
                   j->object_lists[r - 1].first_line > line))
        r = 0;
    if (r == 0) {
        r = tkn_find_include_list_at_line(j, line, bound, included);
        if (r != -1) i->remembered_dummy_list = r;
    }
    return r;
}

TokenRecord* tkn_origin_of_copy(FileRecord* f, TokenRecord* r, FileRecord** out) {
    *out = f;
    if (f == nullptr || r == nullptr) return r;
    const TokenIndexEntry* e = index_entry(f, r->number);
    if (e == nullptr) return r;
    int kind = f->object_lists[e->list].kind;
    if (kind != DummyObjLst && e->list != 12) return r;
    if (r->def_file <= 0 || r->def_token <= 0) {
        if (kind == DummyObjLst || r->def_file == -1) {
            *out = nullptr;
            return nullptr;
        }
        return r;
    }
    if (!valid_index(r->def_file)) {
        *out = nullptr;
        return nullptr;
    }
    *out = &g_file_records[r->def_file];
    return tkn_get_record(*out, r->def_token);
}

namespace {
// Usability follows the records a type names; a cycle of such links in a
// damaged database counts as unusable instead of recursing without end.
int g_usable_depth = 0;
struct UsableDepth {
    UsableDepth() { ++g_usable_depth; }
    ~UsableDepth() { --g_usable_depth; }
};
}  // namespace

int tkn_declaration_usable(FileRecord* f, const TokenRecord* r, int check_reach) {
    if (f == nullptr || r == nullptr) return 0;
    UsableDepth depth;
    if (g_usable_depth > 64) return 0;
    const TokenIndexEntry* e = index_entry(f, r->number);
    int list = e ? e->list : -1;
    if (list >= 0 && (f->object_lists[list].kind == DummyObjLst || (f->object_lists[list].flags & OLF_IMPLICIT))) {
        if (r->def_file == -1 || r->def_file == 0 || r->def_token == -1 || r->def_token == 0) return 0;
        if (!valid_index(r->def_file)) return 0;
        FileRecord* of = &g_file_records[r->def_file];
        const TokenRecord* o = tkn_get_record(of, r->def_token);
        if (!live(o) || o->name == nullptr || r->name == nullptr || db_wcscmp(o->name, r->name) != 0) return 0;
        if (check_reach && tkn_find_include_list_at_line(g_current_file, g_search_line,
                                                         g_current_file ? g_current_file->list_count : 0,
                                                         r->def_file) == -1)
            return 0;
    }
    if (list == 0) return r->data_type != DT_SUSPTD_TYPE;
    int dt = r->data_type;
    if (typed_by_name(dt)) return named_record_usable(f, r->link, check_reach) ? 1 : 0;
    if (dt == DT_SUSPTD_TYPE) return live(r) && !list_deleted(f, list);
    if (dt == DT_PTR_TO || dt == DT_TD_NAME || dt == DT_FN_RETNG || dt == DT_ARRAY_OF) {
        const TypeChainTable* t = f->type_chains;
        if (t == nullptr || r->link < 0) return 1;
        for (int i = r->link; i < t->count; ++i) {
            const TypeChainEntry& c = t->entries[i];
            if (chain_element_names_record(c.code) && !named_record_usable(f, c.ref, check_reach)) return 0;
            if (c.flags & TCE_LAST) break;
        }
    }
    return 1;
}

int tkn_search_included_file(int file_index, const TokenRecord* key, int filter, TokenRecord** out,
                             FileRecord** out_file) {
    if (!valid_index(file_index)) return 0;
    FileRecord* f = &g_file_records[file_index];
    if (tkn_file_stamped(f, kStamp1)) return 0;
    tkn_stamp_file(f, kStamp1);
    int line_limit = f == g_current_file ? g_search_line : -1;
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        if (l.flags & OLF_IN_OMITTED) continue;
        if ((l.kind == IncldFlDbLst || l.kind == DummyObjLst) && (l.flags & OLF_IMPLICIT)) continue;
        if (l.kind == GloblObjLst) {
            int pos = 0;
            if (tkn_search_name_in_block(f, i, key, l.tokens, &pos, line_limit, filter, 1) != 0) continue;
            TokenRecord* c = &l.tokens->tokens[pos];
            if (tkn_declaration_usable(f, c, 1)) {
                *out = c;
                *out_file = f;
                return 1;
            }
        } else if (l.kind == IncldFlDbLst && (l.include_flags & OLI_BOUND)) {
            if (!dsrch_push_include_path(file_index, i)) return 0;
            bool found = l.file_index > 0 && !tkn_file_stamped(&g_file_records[l.file_index], kStamp1) &&
                         tkn_search_included_file(l.file_index, key, filter, out, out_file);
            dsrch_pop_include_path();
            if (found) return 1;
            if (err_raised()) return 0;
        }
    }
    return 0;
}

namespace {

// The search itself. `space_mask` holds the name spaces a candidate may lie
// in (tkn_name_space_of_dt bits; 0 takes any). Only a search of the include
// lists starts a new top-level search (its scratch pools are emptied); an
// own-scope search may run inside one.
TokenRecord* search_declaration(FileRecord* f, int stmt_ordinal, const WCHAR* name, int sought_kind, int space_mask,
                                int mode, int line, FileRecord** out_file, int skip_stale, int include_mode) {
    *out_file = nullptr;
    if (f == nullptr || f->object_lists == nullptr || name == nullptr || name[0] == 0) return nullptr;
    if (include_mode == DSRCH_WITH_INCLUDES) tkn_reset_search_pools();
    g_scope_used = 0;
    tkn_new_search_stamp(kStamp1);
    tkn_stamp_file(f, kStamp1);
    int saved_line = g_search_line;
    g_search_line = line;
    TokenRecord key = {};
    key.name = const_cast<WCHAR*>(name);
    key.data_type = static_cast<std::uint8_t>(sought_kind);
    key.number = -1;
    int filter = space_mask != 0 ? 1 : 0;
    TokenRecord* answer = nullptr;

    static EnclosingListSet set;
    tkn_collect_enclosing_entities(f, stmt_ordinal, line, &set);
    NameBucket* bucket = tkn_name_bucket(f, name, 1);
    int at = 0;
    if (bucket != nullptr && tkn_bucket_search(f, &key, bucket, &at) == 0) {
        if (!build_scope_stack(f, bucket, name, at, line, stmt_ordinal)) {
            g_search_line = saved_line;
            return nullptr;
        }
    }
    bool table_consulted = false;
    GlobalNameEntry* entry = nullptr;
    int entry_pos = -1;
    bool entry_new = false;
    int table = tkn_nametab_table_of_kind(sought_kind);
    nsrch_settle_marks(f);

    for (int k = 0; k < set.count && answer == nullptr && !err_raised(); ++k) {
        int li = set.lists[k];
        const ObjectList& l = f->object_lists[li];
        if ((l.kind == IncldFlDbLst || l.kind == DummyObjLst) && (l.flags & OLF_IMPLICIT)) continue;
        while (g_scope_used > 0 && !(f->object_lists[g_scope[g_scope_used - 1].list].flags & OLF_COLLECTED))
            --g_scope_used;
        // Candidates of this list, latest first.
        while (g_scope_used > 0 && g_scope[g_scope_used - 1].list == li) {
            TokenRecord* c = tkn_get_record(f, g_scope[g_scope_used - 1].number);
            bool ok = c != nullptr && (!(c->flags & TKF_STALE) || (!skip_stale && l.kind == DummyObjLst)) &&
                      !(c->flags & TKF_DELETED) &&
                      (!filter || (tkn_name_space_of_dt(c->data_type) & space_mask) != 0);
            if (ok && l.kind == DummyObjLst) ok = tkn_declaration_usable(f, c, 1) != 0;
            if (ok) {
                answer = c;
                *out_file = f;
                if (entry_new && entry != nullptr && entry->file_index == -1) {
                    if (l.kind == DummyObjLst)
                        tkn_nametab_set_entry(entry, c->def_file, c->def_token, li, c->number, 1);
                    else
                        tkn_nametab_set_entry(entry, db_file_index(f), c->number, -1, -1, 0);
                }
                break;
            }
            --g_scope_used;
        }
        if (answer != nullptr || l.kind != IncldFlDbLst || include_mode != DSRCH_WITH_INCLUDES) continue;

        if (!dsrch_push_include_path(db_file_index(f), li)) break;
        bool table_answered = false;
        if (!table_consulted && tkn_use_name_tables()) {
            table_consulted = true;
            int r = tkn_nametab_insert(name, table, &entry, &entry_pos);
            if (r < 0) break;
            entry_new = r == 0;
            if (r == 1) {
                if (entry->file_index < 0 || entry->token_number < 0) {
                    dsrch_pop_include_path();
                    break;  // known to be absent
                }
                if (entry->local_valid == 1) {
                    answer = tkn_get_record(f, entry->local_token);
                    *out_file = answer ? f : nullptr;
                    table_answered = true;
                } else if (entry->file_index != db_file_index(f) && valid_index(entry->file_index)) {
                    FileRecord* df = &g_file_records[entry->file_index];
                    if (mode == DSRCH_IMPORT && dsrch_hooks().import_found != nullptr) {
                        answer = dsrch_hooks().import_found(f, entry->file_index, entry->token_number, line,
                                                            entry->dummy_list);
                        *out_file = answer ? f : nullptr;
                        if (answer) tkn_nametab_set_local_copy(entry, answer->number);
                    } else {
                        answer = tkn_get_record(df, entry->token_number);
                        *out_file = answer ? df : nullptr;
                    }
                    table_answered = true;
                } else {
                    // The table names a declaration of this file out of scope:
                    // it is stale.
                    tkn_nametab_reset_all();
                    table_consulted = false;
                    entry = nullptr;
                    dsrch_pop_include_path();
                    continue;
                }
            }
        }
        if (!table_answered && l.file_index > 0 && !tkn_file_stamped(&g_file_records[l.file_index], kStamp1)) {
            TokenRecord* found = nullptr;
            FileRecord* ff = nullptr;
            if (tkn_search_included_file(l.file_index, &key, filter, &found, &ff) && found != nullptr) {
                int number = found->number;
                if (entry_new && entry != nullptr)
                    tkn_nametab_set_entry(entry, db_file_index(ff), number, li + 1, -1, 0);
                if (mode == DSRCH_IMPORT && ff != f && dsrch_hooks().import_found != nullptr) {
                    answer = dsrch_hooks().import_found(f, db_file_index(ff), number, line, li + 1);
                    *out_file = answer ? f : nullptr;
                    if (answer && entry_new && entry != nullptr) tkn_nametab_set_local_copy(entry, answer->number);
                } else {
                    answer = tkn_get_record(ff, number);
                    *out_file = answer ? ff : nullptr;
                }
            }
        }
        dsrch_pop_include_path();
    }
    g_search_line = saved_line;
    return answer;
}

}  // namespace

TokenRecord* tkn_find_identifier_declaration(const WCHAR* name, int sought_kind, int mode, int line,
                                             FileRecord** out_file, int skip_stale, int include_mode) {
    int mask = sought_kind != DT_BLANK ? tkn_name_space_of_dt(sought_kind) : 0;
    return search_declaration(g_current_file, statement_ordinal(), name, sought_kind, mask, mode, line, out_file,
                              skip_stale, include_mode);
}

TokenRecord* tkn_find_identifier_declaration(FileRecord* f, const WCHAR* name, int space, int line, int ordinal) {
    if (f == nullptr || f->object_lists == nullptr || name == nullptr) return nullptr;
    // Tags of structures, unions and enumerations share one name space.
    int mask = space < 0 ? 0 : space == 1 ? (tkn_name_space_of_dt(DT_STRUCT_TAG) | tkn_name_space_of_dt(DT_ENUM_TAG))
                                          : tkn_name_space_of_dt(DT_INT);
    int sought = space < 0 ? DT_BLANK : space == 1 ? DT_STRUCT_TAG : DT_INT;
    FileRecord* found_in = nullptr;
    int saved_line = g_search_line;
    TokenRecord* r =
        search_declaration(f, ordinal, name, sought, mask, DSRCH_LOOKUP, line, &found_in, 1, DSRCH_OWN_SCOPES);
    g_search_line = saved_line;
    if (r != nullptr || err_raised()) return r;
    // The file-level fixed list of declarations (list 3).
    if (f->list_count > 3 && f->object_lists[3].tokens != nullptr) {
        int pos = 0;
        int hit = tfix_search_name(f, f->object_lists[3].tokens, name, space, line, true, &pos);
        if (hit >= 0) return &f->object_lists[3].tokens->tokens[hit];
    }
    return nullptr;
}
