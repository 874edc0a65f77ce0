// Reference records: the work buffer, the filing of runs, and the record and
// link tables of the current file's reference store.
#include "ref_records.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "dbm_tables.h"
#include "err_record.h"
#include "ref_correlate.h"

RefWorkBuffer g_ref_work = {nullptr, 0, 0, nullptr};

namespace {
// The highest count the work buffer has reached since it was last zeroed:
// entries are written only below the count, so every entry from here on is
// still zero and a clear need not touch it (a long expression grows the
// buffer once; the statements after it stay cheap to clear).
std::int32_t g_ref_work_written = 0;
}  // namespace

int ast_ref_kind_of_lt_kind(int lt_kind) {
    if (lt_kind == 97) return 0;
    if (lt_kind >= 81 && lt_kind <= 96) return lt_kind - 81;
    return -1;
}

void ast_alloc_ref_buffer() {
    ast_free_ref_buffer();
    auto* e = static_cast<RefWorkEntry*>(db_zalloc(sizeof(RefWorkEntry) * 101));
    if (e == nullptr) {
        db_raise_alloc(REF_OP_BUFFER_ALLOC);
        return;
    }
    g_ref_work = {e, 0, 100, e};
    g_ref_work_written = 0;
}

void ast_free_ref_buffer() {
    db_free(g_ref_work.entries);
    g_ref_work = {nullptr, 0, 0, nullptr};
    g_ref_work_written = 0;
}

void ast_clear_ref_buffer() {
    if (g_ref_work.entries == nullptr) return;
    std::int32_t written = g_ref_work_written > g_ref_work.count ? g_ref_work_written : g_ref_work.count;
    if (written > g_ref_work.capacity + 1) written = g_ref_work.capacity + 1;
    std::memset(g_ref_work.entries, 0, sizeof(RefWorkEntry) * static_cast<std::size_t>(written));
    g_ref_work_written = 0;
    g_ref_work.count = 0;
    g_ref_work.cursor = g_ref_work.entries;
}

bool ast_ensure_ref_buffer() {
    if (g_ref_work.entries == nullptr) {
        ast_alloc_ref_buffer();
        if (err_raised()) return false;
    }
    if (g_ref_work.count < g_ref_work.capacity) return true;
    std::size_t old_bytes = sizeof(RefWorkEntry) * (g_ref_work.capacity + 1);
    std::size_t new_bytes = sizeof(RefWorkEntry) * (g_ref_work.capacity + 51);
    auto* e = static_cast<RefWorkEntry*>(db_zrealloc(g_ref_work.entries, old_bytes, new_bytes));
    if (e == nullptr) {
        db_raise_alloc(REF_OP_BUFFER_GROW);
        return false;
    }
    g_ref_work.entries = e;
    g_ref_work.capacity += 50;
    g_ref_work.cursor = e + g_ref_work.count;
    return true;
}

bool ast_ref_work_append(std::int32_t token, int code) {
    if (!ast_ensure_ref_buffer()) return false;
    RefWorkEntry& w = g_ref_work.entries[g_ref_work.count++];
    w.flags = 0;
    w.token = token;
    w.code = static_cast<std::int16_t>(token == -1 ? code : 0);
    g_ref_work.cursor = g_ref_work.entries + g_ref_work.count;
    if (g_ref_work.count > g_ref_work_written) g_ref_work_written = g_ref_work.count;
    return true;
}

void ast_set_use_from_work(UseEntry& e, const RefWorkEntry& w, std::uint32_t flags) {
    if (w.token == -1) {
        flags |= REF_USE_CODE;
        e.value = static_cast<std::uint16_t>(w.code);
    } else {
        e.value = w.token;
    }
    use_set_flags(e, flags);
}

namespace {

// The flags of the k-th entry of a run written from the work buffer.
std::uint32_t run_entry_flags(int k, const RefWorkEntry& w) {
    std::uint32_t flags = k == 0 ? static_cast<std::uint32_t>(REF_USE_RUN_START) : 0u;
    return flags | ((w.flags & REF_USE_ARRAY_SIZE) ? static_cast<std::uint32_t>(REF_USE_ARRAY_SIZE) : w.flags);
}

}  // namespace

namespace {

ReferenceStore* store() {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->ref_store == nullptr || f->ref_store->records == nullptr ||
        f->ref_store->uses == nullptr || f->ref_store->links == nullptr)
        return nullptr;
    return f->ref_store;
}

// Room for `extra` more use entries beyond the count.
bool ensure_uses(UseTable* u, int extra) {
    while (u->count + extra >= u->capacity) {
        int before = u->capacity;
        ast_grow_use_table(u);
        if (err_raised() || u->capacity <= before) return false;
    }
    return true;
}

bool ensure_records(RefRecordTable* r) {
    if (r->count < r->capacity) return true;
    int before = r->capacity;
    db_grow_ref_records(r);
    return !err_raised() && r->capacity > before;
}

// ---------------------------------------------------------------------------
// Deferred insertions
// ---------------------------------------------------------------------------
// The fixed records lie near the start of a file's use table, and the call
// argument and assigned-value records of much used tokens early in it, so
// inserting a run into one moves nearly the whole table and shifts nearly
// every record's first index. While a deferral is open, a record that would
// get such an insertion is copied aside and grows there (its entries in the
// table and its count stay as they were); the copies are written in one pass
// when the deferral closes or when a reader of the record's entries needs
// them. Other records stay in place meanwhile, and the pass moves them as the
// insertions one by one would have: a record moves by the growth of every
// copied record whose range ends at or before its first index, and an empty
// record left inside a copied record's range (one that was empty when the
// table's last record grew at the end) by the insertions at or before its
// place, which the copy notes. A record with a copy never is the table's
// last, so each of its insertions would indeed have moved the records after
// it; a record that ends the table grows in place as before.

struct RecordCopy {
    std::vector<UseEntry> content;               // the record's whole content
    std::vector<std::pair<int, int>> inserts;    // insertions before its end: position, entries
};

struct PendingStore {
    const ReferenceStore* store = nullptr;
    std::unordered_map<int, RecordCopy> records;
    // The copy of each record in `records` by its index (the map's nodes do
    // not move); null for a record without a copy.
    std::vector<RecordCopy*> by_record;
    RecordCopy* find(int record) const {
        return record >= 0 && static_cast<std::size_t>(record) < by_record.size() ? by_record[record] : nullptr;
    }
};

std::vector<PendingStore> g_pending;
int g_deferral_depth = 0;

PendingStore* pending_of(const ReferenceStore* s) {
    for (PendingStore& p : g_pending)
        if (p.store == s) return &p;
    return nullptr;
}

std::vector<UseEntry>* pending_copy(const ReferenceStore* s, int record) {
    if (g_pending.empty()) return nullptr;
    PendingStore* p = pending_of(s);
    if (p == nullptr) return nullptr;
    RecordCopy* copy = p->find(record);
    return copy != nullptr ? &copy->content : nullptr;
}

// The record's copy, made from its entries in the table when missing.
std::vector<UseEntry>& make_copy(const ReferenceStore* s, int record) {
    PendingStore* p = pending_of(s);
    if (p == nullptr) {
        g_pending.emplace_back();
        p = &g_pending.back();
        p->store = s;
    }
    auto [it, fresh] = p->records.try_emplace(record);
    if (fresh) {
        if (static_cast<std::size_t>(record) >= p->by_record.size()) {
            try {
                p->by_record.resize(static_cast<std::size_t>(record) + 1, nullptr);
            } catch (...) {
                p->records.erase(it);
                throw;
            }
        }
        p->by_record[record] = &it->second;
        const RefRecord& r = s->records->entries[record];
        it->second.content.assign(s->uses->entries + r.first_use, s->uses->entries + r.first_use + r.count);
    }
    return it->second.content;
}

// Writes the store's copies into its use table.
void settle_store(ReferenceStore* s) {
    PendingStore* p = pending_of(s);
    if (p == nullptr) return;
    PendingStore taken = std::move(*p);
    g_pending.erase(g_pending.begin() + (p - g_pending.data()));
    RefRecordTable* rt = s->records;
    UseTable* u = s->uses;
    struct Target {
        int record, first, end, grown;
        const RecordCopy* copy;
    };
    std::vector<Target> t;
    std::vector<int> ends;
    std::vector<long long> before;
    long long total = 0;
    try {
        for (const auto& [record, copy] : taken.records) {
            if (record < 0 || record >= rt->count) continue;
            const RefRecord& r = rt->entries[record];
            int grown = static_cast<int>(copy.content.size()) - r.count;
            t.push_back({record, r.first_use, r.first_use + r.count, grown, &copy});
            total += grown;
        }
        // A copy that did not grow still carries raised share counts.
        if (t.empty() || total < 0 || total > 0x7FFFFFFF - u->count) return;
        std::sort(t.begin(), t.end(), [](const Target& a, const Target& b) { return a.end < b.end; });
        // Growth of the copied records ending at or before a position.
        ends.resize(t.size());
        before.assign(t.size() + 1, 0);
    } catch (const std::bad_alloc&) {
        db_raise_alloc(REF_OP_DEFERRED_GROW);
        return;
    }
    if (total > 0 && !ensure_uses(u, static_cast<int>(total))) return;
    for (std::size_t k = 0; k < t.size(); ++k) {
        ends[k] = t[k].end;
        before[k + 1] = before[k] + t[k].grown;
    }
    RefRecord* e = rt->entries;
    for (int i = 0; i < rt->count; ++i) {
        std::size_t k = std::upper_bound(ends.begin(), ends.end(), e[i].first_use) - ends.begin();
        std::int32_t add = static_cast<std::int32_t>(before[k]);
        if (k < t.size() && t[k].record != i && t[k].first <= e[i].first_use) {
            // An empty record left inside a copied record's range moved with
            // the insertions at or before its place.
            int q = e[i].first_use - t[k].first;
            for (const auto& [position, n] : t[k].copy->inserts)
                if (q >= position) q += n;
            add += q - (e[i].first_use - t[k].first);
        }
        e[i].first_use += add;
    }
    // The copied records' own starts moved by the growth before them only.
    UseEntry* x = u->entries;
    int src_end = u->count;
    long long shift = total;
    for (std::size_t k = t.size(); k-- > 0;) {
        const std::vector<UseEntry>& content = t[k].copy->content;
        std::memmove(&x[t[k].end + shift], &x[t[k].end], sizeof(UseEntry) * (src_end - t[k].end));
        shift -= t[k].grown;
        std::memcpy(&x[t[k].first + shift], content.data(), sizeof(UseEntry) * content.size());
        e[t[k].record].count = static_cast<std::int32_t>(content.size());
        src_end = t[k].first;
    }
    u->count += static_cast<std::int32_t>(total);
}

void settle_record_of_store(ReferenceStore* s, int record) {
    if (pending_copy(s, record) != nullptr) settle_store(s);
}

// Forgets the content index of a record (defined with the run index below).
void drop_record_index(const ReferenceStore* s, int record);

// The records of a store that may be empty: every record without entries is
// listed (a listed one may have got entries since). Records only get
// entries, never lose them; a record without entries comes from the table's
// end (those past the listed part are looked at on each use) or from a
// taken free record (which lists it anew). A store, record table or
// generation other than the listed one starts the list anew.
struct EmptyRecords {
    const ReferenceStore* store = nullptr;
    const RefRecordTable* records = nullptr;
    const RefRecord* entries = nullptr;
    std::uint64_t generation = 0;
    int scanned = 0;        // records [0, scanned) were looked at
    std::vector<int> list;  // in ascending order
};
EmptyRecords g_empty_records;
std::uint64_t run_generation();

// A free record (kind 16, from index 7 on) or a new one at the table's end.
int take_record(ReferenceStore* s, int kind, bool reuse) {
    RefRecordTable* r = s->records;
    if (reuse) {
        // The first free record; the ones below the floor are known taken.
        for (int i = r->free_floor > 7 ? r->free_floor : 7; i < r->count; ++i)
            if (r->entries[i].kind == REF_KIND_FREE) {
                // A waiting copy of the record goes to its old range first.
                if (!g_pending.empty()) settle_record_of_store(s, i);
                drop_record_index(s, i);
                if (g_empty_records.store == s) g_empty_records.store = nullptr;
                r->entries[i] = {static_cast<std::int16_t>(kind), 0, s->uses->count};
                r->free_floor = i + 1;
                return i;
            }
        r->free_floor = r->count;
    }
    if (!ensure_records(r) || !ensure_uses(s->uses, 1)) return -1;
    int i = r->count++;
    drop_record_index(s, i);
    r->entries[i] = {static_cast<std::int16_t>(kind), 0, s->uses->count};
    return i;
}

// A link from the free list or the table's end; -1 on failure.
int take_link(RefLinkTable* l) {
    if (l->free_head > 0 && l->free_head < l->count) {
        int i = l->free_head;
        l->free_head = l->entries[i].next > 0 ? l->entries[i].next : -1;
        l->entries[i] = {0, 0};
        return i;
    }
    if (l->count >= l->capacity) {
        int before = l->capacity;
        db_grow_ref_links(l);
        if (err_raised() || l->capacity <= before) return -1;
    }
    int i = l->count++;
    l->entries[i] = {0, 0};
    return i;
}

int last_link(RefLinkTable* l, int first) {
    int i = first;
    for (int guard = 0; guard < l->count; ++guard) {
        int next = l->entries[i].next;
        if (next <= 0 || next >= l->count) return i;
        i = next;
    }
    return i;
}

bool attach(ReferenceStore* s, TokenRecord* token, int record) {
    RefLinkTable* l = s->links;
    // Growth may move the table: remember the chain's end by index.
    int tail = token->first_ref > 0 && token->first_ref < l->count ? last_link(l, token->first_ref) : 0;
    int link = take_link(l);
    if (link < 0) return false;
    l->entries[link] = {record, 0};
    if (tail > 0)
        l->entries[tail].next = link;
    else
        token->first_ref = link;
    return true;
}

}  // namespace

bool ast_link_ref_record(TokenRecord* token, int record) {
    ReferenceStore* s = store();
    if (s == nullptr || token == nullptr) return false;
    return attach(s, token, record);
}

int ast_new_ref_record_link(TokenRecord* token, int kind) {
    ReferenceStore* s = store();
    if (s == nullptr || token == nullptr) return -1;
    int rec = take_record(s, kind, false);
    if (rec < 0) return -1;
    if (!attach(s, token, rec)) {
        --s->records->count;
        return -1;
    }
    return rec;
}

void ast_free_ref_record(int record) {
    ReferenceStore* s = store();
    if (s == nullptr || record < 0 || record >= s->records->count) return;
    s->records->entries[record].kind = REF_KIND_FREE;
    drop_record_index(s, record);
    if (record < s->records->free_floor) s->records->free_floor = record;
}

int ast_find_ref_record(TokenRecord* token, int kind) {
    ReferenceStore* s = store();
    if (s == nullptr || token == nullptr) return -1;
    RefLinkTable* l = s->links;
    if (token->first_ref <= 0 || token->first_ref >= l->count) return ast_new_ref_record_link(token, kind);
    int i = token->first_ref;
    for (int guard = 0; guard < l->count && i > 0 && i < l->count; ++guard) {
        int rec = l->entries[i].record;
        if (rec >= 0 && rec < s->records->count && s->records->entries[rec].kind == kind) return rec;
        i = l->entries[i].next;
    }
    int rec = take_record(s, kind, true);
    if (rec < 0) return -1;
    if (!ensure_uses(s->uses, 1) || !attach(s, token, rec)) {
        ast_free_ref_record(rec);
        return -1;
    }
    s->records->entries[rec].first_use = s->uses->count;
    return rec;
}

void ast_shift_use_ranges(FileRecord* file, int position, int n, int except) {
    RefRecordTable* r = file->ref_store->records;
    RefRecord* e = r->entries;
    const int count = r->count;
    // Every record is visited on each insertion: the loop has no branch, and
    // the excepted record gets its start back afterwards.
    const bool keep = except >= 0 && except < count;
    const std::int32_t kept = keep ? e[except].first_use : 0;
    int i = 0;
    if (position > INT32_MIN) {
        // Four records (three blocks of four words) at a time: the starts lie
        // in word 2 of the first block, word 1 of the second and words 0 and
        // 3 of the third; the other words get nothing added.
        static_assert(sizeof(RefRecord) == 12 && offsetof(RefRecord, first_use) == 8, "record layout");
        typedef std::int32_t Words __attribute__((vector_size(16)));
        const Words below = {position - 1, position - 1, position - 1, position - 1};
        const Words masks[3] = {{0, 0, n, 0}, {0, n, 0, 0}, {n, 0, 0, n}};
        auto* bytes = reinterpret_cast<unsigned char*>(e);
        for (; i + 4 <= count; i += 4) {
            for (int b = 0; b < 3; ++b) {
                unsigned char* at = bytes + static_cast<std::size_t>(i) * sizeof(RefRecord) + 16 * b;
                Words w;
                std::memcpy(&w, at, sizeof w);
                w += (w > below) & masks[b];
                std::memcpy(at, &w, sizeof w);
            }
        }
    }
    for (; i < count; ++i) e[i].first_use += e[i].first_use >= position ? n : 0;
    if (keep) e[except].first_use = kept;
}

void ast_shift_use_ranges_in_last(FileRecord* file, int position, int n, int last) {
    const ReferenceStore* s = file->ref_store;
    RefRecordTable* r = s->records;
    RefRecord* e = r->entries;
    EmptyRecords& x = g_empty_records;
    try {
        if (x.store != s || x.records != r || x.entries != e || x.generation != run_generation() ||
            x.scanned > r->count) {
            x.store = s;
            x.records = r;
            x.entries = e;
            x.generation = run_generation();
            x.scanned = 0;
            x.list.clear();
        }
        for (; x.scanned < r->count; ++x.scanned)
            if (e[x.scanned].count == 0) x.list.push_back(x.scanned);
    } catch (const std::bad_alloc&) {
        x.store = nullptr;
        ast_shift_use_ranges(file, position, n, last);
        return;
    }
    // Records that got entries leave the list.
    std::size_t kept = 0;
    for (int i : x.list) {
        if (i >= r->count || e[i].count != 0) continue;
        x.list[kept++] = i;
        if (i != last && e[i].first_use >= position) e[i].first_use += n;
    }
    x.list.resize(kept);
}

void ast_insert_use_entries(FileRecord* file, int record, int n) {
    UseTable* u = file->ref_store->uses;
    RefRecord& r = file->ref_store->records->entries[record];
    int at = r.first_use + r.count;
    if (n <= 0 || at > u->count) return;
    std::memmove(&u->entries[at + n], &u->entries[at], sizeof(UseEntry) * (u->count - at));
    std::memset(&u->entries[at], 0, sizeof(UseEntry) * n);
    ast_shift_use_ranges(file, at, n, record);
}

namespace {

// A record's entries: its copy, or its range of the table.
struct RecordView {
    UseEntry* data;
    int count;
};

RecordView record_view(ReferenceStore* s, int record) {
    if (std::vector<UseEntry>* c = pending_copy(s, record)) return {c->data(), static_cast<int>(c->size())};
    const RefRecord& r = s->records->entries[record];
    return {s->uses->entries + r.first_use, r.count};
}

int view_run_length(const RecordView& v, int offset) {
    int k = offset + 1;
    while (k < v.count && (use_flags(v.data[k]) & REF_USE_RUN_START) == 0) ++k;
    return k - offset;
}

}  // namespace

std::vector<UseEntry>* ast_record_copy_for_growth(int record) {
    ReferenceStore* s = store();
    if (s == nullptr || record < 0 || record >= s->records->count) return nullptr;
    if (g_deferral_depth == 0) {
        ast_settle_deferred_insertions();
        return nullptr;
    }
    if (std::vector<UseEntry>* c = pending_copy(s, record)) return c;
    const RefRecord& r = s->records->entries[record];
    if (r.count == 0 || r.first_use + r.count >= s->uses->count) return nullptr;
    return &make_copy(s, record);
}

void ast_note_copy_insertion(int record, int position, int n) {
    ReferenceStore* s = store();
    PendingStore* p = s != nullptr ? pending_of(s) : nullptr;
    if (p == nullptr) return;
    if (RecordCopy* copy = p->find(record)) copy->inserts.emplace_back(position, n);
}

void ast_open_insertion_deferral() { ++g_deferral_depth; }

namespace {
void release_run_index();
}  // namespace

void ast_close_insertion_deferral() {
    if (g_deferral_depth > 0) --g_deferral_depth;
    ast_settle_deferred_insertions();
    // The parse is over: the run indexes and the list of empty records give
    // their memory back (they are made again when needed).
    if (g_deferral_depth == 0) release_run_index();
}

void ast_settle_deferred_insertions() {
    while (!g_pending.empty()) {
        std::size_t before = g_pending.size();
        settle_store(const_cast<ReferenceStore*>(g_pending.back().store));
        if (g_pending.size() == before) g_pending.pop_back();
    }
}

void ast_drop_deferred_insertions(const ReferenceStore* store) {
    std::erase_if(g_pending, [store](const PendingStore& p) { return p.store == store; });
}

namespace {

int run_length_in_table(const FileRecord* file, int record, int absolute) {
    const RefRecord& r = file->ref_store->records->entries[record];
    const UseEntry* e = file->ref_store->uses->entries;
    int end = r.first_use + r.count;
    if (absolute < r.first_use || absolute >= end) return 0;
    int k = absolute + 1;
    while (k < end && (use_flags(e[k]) & REF_USE_RUN_START) == 0) ++k;
    return k - absolute;
}

int run_start_in_table(const FileRecord* file, int record, int run) {
    if (file == nullptr || file->ref_store == nullptr) return -1;
    RefRecordTable* rt = file->ref_store->records;
    if (record < 0 || record >= rt->count || run < 0 || run >= rt->entries[record].count) return -1;
    int at = rt->entries[record].first_use + run;
    if ((use_flags(file->ref_store->uses->entries[at]) & REF_USE_RUN_START) == 0) return -1;
    return at;
}

// Absolute indexes given out or taken in count every waiting entry before
// them: the file's copies are written first.
void settle_file(const FileRecord* file) {
    if (!g_pending.empty() && file != nullptr && file->ref_store != nullptr && pending_of(file->ref_store) != nullptr)
        settle_store(file->ref_store);
}

}  // namespace

int ast_run_length(FileRecord* file, int record, int absolute) {
    settle_file(file);
    return run_length_in_table(file, record, absolute);
}

int ast_run_start(FileRecord* file, int record, int run) {
    settle_file(file);
    return run_start_in_table(file, record, run);
}

namespace {

// Canonical key of a use entry or work entry: the code flag and the value
// compared by the run search (a code's low 16 bits, a token's number).
std::uint64_t use_key(const UseEntry& u) {
    return (use_flags(u) & REF_USE_CODE) ? (std::uint64_t{1} << 32) | (static_cast<std::uint32_t>(u.value) & 0xFFFFu)
                                          : static_cast<std::uint32_t>(u.value);
}
std::uint64_t work_key(const RefWorkEntry& w) {
    return w.token != -1 ? static_cast<std::uint32_t>(w.token)
                         : (std::uint64_t{1} << 32) | (static_cast<std::uint32_t>(w.code) & 0xFFFFu);
}
std::uint64_t mix(std::uint64_t h, std::uint64_t k) {
    h ^= k + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

// The runs of the fixed records 0..7 (every condition, &, * and cast of a
// file is filed in one of them) listed by a hash of their content, so that
// filing does not compare against every earlier run. A run is kept by its
// offset from the record's first entry: a fixed record only grows at its end
// (insertions elsewhere move whole records), so offsets stay put. The lists
// are brought up to date before each search by indexing the entries past
// the indexed part; a record that shrank, a run that grew, another store or
// use-table block, and ast_forget_run_index() start the index anew.
// Hash of a run -> its first and last run with that hash: open addressing
// with linear probing over a power-of-two table, kept at most half full. The
// hashes come out of mix(), whose high bits are the well mixed ones.
class RunChains {
public:
    struct Chain {
        std::uint64_t hash;
        std::int32_t first;  // -1: an empty slot
        std::int32_t last;
    };
    RunChains() = default;
    explicit RunChains(std::size_t first_size) : first_size_(first_size) {}
    void clear() {
        if (used_ == 0) return;
        for (Chain& c : slots_) c.first = -1;
        used_ = 0;
    }
    const Chain* find(std::uint64_t hash) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slot_of(hash);; i = (i + 1) & mask_) {
            const Chain& c = slots_[i];
            if (c.first < 0) return nullptr;
            if (c.hash == hash) return &c;
        }
    }
    // The chain of the hash, made with `run` as its only run when missing
    // (*fresh then true).
    Chain& find_or_add(std::uint64_t hash, int run, bool* fresh) {
        if (2 * (used_ + 1) > slots_.size()) grow();
        std::size_t i = slot_of(hash);
        for (;; i = (i + 1) & mask_) {
            Chain& c = slots_[i];
            if (c.first < 0) break;
            if (c.hash == hash) {
                *fresh = false;
                return c;
            }
        }
        ++used_;
        slots_[i] = {hash, run, run};
        *fresh = true;
        return slots_[i];
    }

private:
    std::size_t slot_of(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    void grow() {
        std::size_t size = slots_.empty() ? first_size_ : 2 * slots_.size();
        std::vector<Chain> old;
        old.swap(slots_);
        slots_.assign(size, Chain{0, -1, -1});
        mask_ = size - 1;
        shift_ = 64;
        for (std::size_t n = size; n > 1; n >>= 1) --shift_;
        for (const Chain& c : old) {
            if (c.first < 0) continue;
            std::size_t i = slot_of(c.hash);
            while (slots_[i].first >= 0) i = (i + 1) & mask_;
            slots_[i] = c;
        }
    }
    std::vector<Chain> slots_;
    std::size_t first_size_ = 64;  // a power of two
    std::size_t used_ = 0;
    std::size_t mask_ = 0;
    int shift_ = 64;
};

struct FixedRunIndex {
    int indexed = 0;                 // entries [0, indexed) of the record are listed
    std::vector<int> offset;         // run offsets in record order
    std::vector<int> next;           // next run with the same hash, or -1
    RunChains chains;                // hash: first and last run
    void clear() {
        indexed = 0;
        offset.clear();
        next.clear();
        chains.clear();
    }
};

}  // namespace

// The runs of a larger call-argument, assigned-value or initializer record
// listed by a hash of their group and content, so that filing does not
// compare against every run of the record. Groups: those of a call-argument
// record begin at its group-start entries (at most REF_MAX_CALL_ARGS, a later
// group-start entry belongs to the last group); the other kinds have one
// group, the whole record. A run is kept by its group and its offset in the
// group: runs are only added at a group's end (a new group at the record's
// end), so the offsets stay put while the group starts move. The index
// describes the record while its kind, entry count and end entries are the
// ones it saw (else it is made anew from the entries); a record taken or
// freed drops it, and it goes with the fixed records' index.
struct RefRunIndex {
    int kind = -1;
    int size = 0;                      // entries of the record listed
    std::uint64_t ends = 0;            // keys of the record's first and last entries
    std::vector<int> group_start;      // offsets in the record
    std::vector<int> group_length;
    struct Run {
        int offset;  // in its group
        int group;
        int next;    // next run with the same hash, or -1
    };
    std::vector<Run> runs;
    RunChains chains{8};

    void build(int record_kind, const UseEntry* data, int n);
    int find(const UseEntry* data, int g, const RefWorkEntry* work, int count) const;
    void add(int g, const RefWorkEntry* work, int count);
    std::uint64_t ends_of(const UseEntry* data, int n) const {
        constexpr std::uint32_t kShape = REF_USE_RUN_START | REF_USE_GROUP_START;
        return n <= 0 ? 0
                      : mix(use_key(data[0]) ^ (std::uint64_t{use_flags(data[0]) & kShape} << 40),
                            use_key(data[n - 1]) ^ (std::uint64_t{use_flags(data[n - 1]) & kShape} << 40));
    }

private:
    void list(int g, int at, std::uint64_t h);
};

namespace {

// Records with fewer entries are searched run by run.
constexpr int kRecordIndexMin = 16;

bool indexed_kind(int kind) {
    return kind == REF_KIND_CALL_ARGS || kind == REF_KIND_ASSIGNED || kind == REF_KIND_INITIALIZER;
}

std::uint64_t run_hash(std::uint64_t h, int g) { return mix(h, static_cast<std::uint64_t>(g) + 1); }

std::uint64_t work_hash(const RefWorkEntry* work, int count, int g) {
    std::uint64_t h = static_cast<std::uint64_t>(count);
    for (int k = 0; k < count; ++k) h = mix(h, work_key(work[k]));
    return run_hash(h, g);
}

}  // namespace

void RefRunIndex::list(int g, int at, std::uint64_t h) {
    int run = static_cast<int>(runs.size());
    runs.push_back({at, g, -1});
    bool fresh = false;
    RunChains::Chain& chain = chains.find_or_add(h, run, &fresh);
    if (!fresh) {
        runs[chain.last].next = run;
        chain.last = run;
    }
}

void RefRunIndex::build(int record_kind, const UseEntry* data, int n) {
    kind = record_kind;
    size = n;
    group_start.clear();
    group_length.clear();
    runs.clear();
    chains.clear();
    if (kind == REF_KIND_CALL_ARGS) {
        for (int i = 0; i < n; ++i) {
            if ((use_flags(data[i]) & REF_USE_GROUP_START) && group_start.size() < REF_MAX_CALL_ARGS) {
                group_start.push_back(i);
                group_length.push_back(0);
            }
            if (!group_length.empty()) ++group_length.back();
        }
    } else if (n > 0) {
        group_start.push_back(0);
        group_length.push_back(n);
    }
    for (std::size_t g = 0; g < group_start.size(); ++g) {
        int start = group_start[g], end = start + group_length[g];
        for (int at = start; at < end;) {
            int len = 1;
            while (at + len < end && (use_flags(data[at + len]) & REF_USE_RUN_START) == 0) ++len;
            std::uint64_t h = static_cast<std::uint64_t>(len);
            for (int j = at; j < at + len; ++j) h = mix(h, use_key(data[j]));
            list(static_cast<int>(g), at - start, run_hash(h, static_cast<int>(g)));
            at += len;
        }
    }
    ends = ends_of(data, n);
}

int RefRunIndex::find(const UseEntry* data, int g, const RefWorkEntry* work, int count) const {
    if (g < 0 || g >= static_cast<int>(group_start.size())) return -1;
    const RunChains::Chain* chain = chains.find(work_hash(work, count, g));
    if (chain == nullptr) return -1;
    const int start = group_start[g], length = group_length[g];
    for (int run = chain->first; run >= 0; run = runs[run].next) {
        if (runs[run].group != g) continue;
        int off = runs[run].offset;
        const UseEntry* e = data + start + off;
        if (use_flags(e[0]) & REF_USE_RELEASED) continue;
        int len = 1;
        while (off + len < length && (use_flags(e[len]) & REF_USE_RUN_START) == 0) ++len;
        if (len != count) continue;
        bool equal = true;
        for (int k = 0; equal && k < len; ++k) equal = use_key(e[k]) == work_key(work[k]);
        if (equal) return off;
    }
    return -1;
}

void RefRunIndex::add(int g, const RefWorkEntry* work, int count) {
    if (g == static_cast<int>(group_start.size())) {
        group_start.push_back(size);
        group_length.push_back(0);
    }
    int at = group_length[g];
    group_length[g] += count;
    for (std::size_t h = static_cast<std::size_t>(g) + 1; h < group_start.size(); ++h) group_start[h] += count;
    size += count;
    list(g, at, work_hash(work, count, g));
}

namespace {

struct StoreRunIndex {
    const ReferenceStore* store = nullptr;
    const RefRecordTable* records = nullptr;
    const UseTable* uses = nullptr;
    const UseEntry* entries = nullptr;
    std::uint64_t generation = 0;
    FixedRunIndex fixed[8];
    // The indexes of records of indexed kinds by record (null: none).
    std::vector<std::unique_ptr<RefRunIndex>> by_record;
    RefRunIndex* of(int record) const {
        return record >= 0 && static_cast<std::size_t>(record) < by_record.size() ? by_record[record].get() : nullptr;
    }
    void drop(int record) {
        if (record >= 0 && static_cast<std::size_t>(record) < by_record.size()) by_record[record].reset();
    }
};

std::uint64_t g_run_generation = 1;
StoreRunIndex g_run_index;

void release_run_index() {
    g_run_index = StoreRunIndex{};
    g_empty_records = EmptyRecords{};
}

StoreRunIndex& index_of(const ReferenceStore* s) {
    StoreRunIndex& x = g_run_index;
    bool same_store = x.store == s && x.records == s->records && x.uses == s->uses && x.generation == g_run_generation;
    if (!same_store || x.entries != s->uses->entries) {
        for (FixedRunIndex& f : x.fixed) f.clear();
        x.by_record.clear();
        x.store = s;
        x.records = s->records;
        x.uses = s->uses;
        x.entries = s->uses->entries;
        x.generation = g_run_generation;
    }
    return x;
}

// Lists the record's runs that are not listed yet.
void sync_fixed(FixedRunIndex& x, const RecordView& v) {
    if (v.count < x.indexed ||
        (x.indexed > 0 && x.indexed < v.count && (use_flags(v.data[x.indexed]) & REF_USE_RUN_START) == 0))
        x.clear();
    for (int at = x.indexed; at < v.count;) {
        int len = view_run_length(v, at);
        std::uint64_t h = static_cast<std::uint64_t>(len);
        for (int j = at; j < at + len; ++j) h = mix(h, use_key(v.data[j]));
        int run = static_cast<int>(x.offset.size());
        x.offset.push_back(at);
        x.next.push_back(-1);
        bool fresh = false;
        RunChains::Chain& chain = x.chains.find_or_add(h, run, &fresh);
        if (!fresh) {
            x.next[chain.last] = run;
            chain.last = run;
        }
        at += len;
    }
    x.indexed = v.count;
}

// The index of a record of an indexed kind with its entries, brought up to
// date; null for other kinds and small records.
RefRunIndex* record_index(const ReferenceStore* s, int record, const UseEntry* data, int n) {
    if (record < 8 || record >= s->records->count) return nullptr;
    int kind = s->records->entries[record].kind;
    if (!indexed_kind(kind)) return nullptr;
    StoreRunIndex& x = index_of(s);
    if (n < kRecordIndexMin) {
        x.drop(record);
        return nullptr;
    }
    if (static_cast<std::size_t>(record) >= x.by_record.size()) x.by_record.resize(static_cast<std::size_t>(record) + 1);
    std::unique_ptr<RefRunIndex>& slot = x.by_record[record];
    if (slot == nullptr) slot = std::make_unique<RefRunIndex>();
    RefRunIndex& r = *slot;
    if (r.kind != kind || r.size != n || r.ends != r.ends_of(data, n)) r.build(kind, data, n);
    return &r;
}

// The index of a record that has one describing its entries before `n` more
// were added at its end, or null.
RefRunIndex* listed_record(const ReferenceStore* s, int record, const UseEntry* data, int before) {
    RefRunIndex* r = index_of(s).of(record);
    if (r == nullptr || r->size != before || r->ends != r->ends_of(data, before)) return nullptr;
    return r;
}

bool view_run_equals_work(const RecordView& v, int at, int len) {
    if ((use_flags(v.data[at]) & REF_USE_RELEASED) != 0 || len != g_ref_work.count) return false;
    for (int k = 0; k < len; ++k)
        if (use_key(v.data[at + k]) != work_key(g_ref_work.entries[k])) return false;
    return true;
}

// The offset of the first live run of the record equal to the work buffer
// (its share counts raised), or -1. Fixed records are searched through their
// index, others run by run.
int find_equal_run_offset(ReferenceStore* s, int record) {
    RecordView v = record_view(s, record);
    auto take = [&](int at, int len) {
        for (int k = 0; k < len; ++k) use_set_share(v.data[at + k], use_share(v.data[at + k]) + 1);
        return at;
    };
    if (record >= 8) {
        if (RefRunIndex* x = record_index(s, record, v.data, v.count)) {
            int at = x->find(v.data, 0, g_ref_work.entries, g_ref_work.count);
            return at >= 0 ? take(at, g_ref_work.count) : -1;
        }
        for (int at = 0; at < v.count;) {
            int len = view_run_length(v, at);
            if (view_run_equals_work(v, at, len)) return take(at, len);
            at += len;
        }
        return -1;
    }
    FixedRunIndex& x = index_of(s).fixed[record];
    sync_fixed(x, v);
    std::uint64_t h = static_cast<std::uint64_t>(g_ref_work.count);
    for (int k = 0; k < g_ref_work.count; ++k) h = mix(h, work_key(g_ref_work.entries[k]));
    const RunChains::Chain* chain = x.chains.find(h);
    if (chain == nullptr) return -1;
    for (int run = chain->first; run >= 0; run = x.next[run]) {
        int at = x.offset[run];
        int len = view_run_length(v, at);
        if (view_run_equals_work(v, at, len)) return take(at, len);
    }
    return -1;
}

}  // namespace

void ast_forget_run_index() { ++g_run_generation; }

void ast_grow_use_table(UseTable* u) {
    // The run indexes count from each record's first entry: a table that
    // grows here keeps them.
    bool follow = u != nullptr && g_run_index.uses == u && g_run_index.entries == u->entries;
    db_grow_use_table(u);
    if (follow) g_run_index.entries = u->entries;
}

namespace {
std::uint64_t run_generation() { return g_run_generation; }
}  // namespace

namespace {
// An empty fixed record lists nothing.
void forget_fixed_record(const ReferenceStore* s, int record) { index_of(s).fixed[record].clear(); }

void drop_record_index(const ReferenceStore* s, int record) {
    if (g_run_index.store == s) g_run_index.drop(record);
}
}  // namespace

RefRunIndex* ast_record_run_index(int record, const UseEntry* data, int size) {
    ReferenceStore* s = store();
    if (s == nullptr) return nullptr;
    try {
        return record_index(s, record, data, size);
    } catch (const std::bad_alloc&) {
        if (g_run_index.store == s) g_run_index.drop(record);
        return nullptr;
    }
}

int ast_run_index_groups(const RefRunIndex* x, int* start, int* length, int max) {
    int n = 0;
    for (; n < max && n < static_cast<int>(x->group_start.size()); ++n) {
        start[n] = x->group_start[n];
        length[n] = x->group_length[n];
    }
    return n;
}

int ast_run_index_find(const RefRunIndex* x, const UseEntry* data, int group, const RefWorkEntry* work, int count) {
    return x->find(data, group, work, count);
}

void ast_run_index_add(RefRunIndex* x, int group, const UseEntry* data, const RefWorkEntry* work, int count) {
    try {
        x->add(group, work, count);
        x->ends = x->ends_of(data, x->size);
    } catch (const std::bad_alloc&) {
        // The index no longer describes the record: it is made anew.
        x->kind = -1;
        x->size = -1;
        db_raise_alloc(REF_OP_BUFFER_GROW);
    }
}

int ast_find_equal_run(int record, int* position) {
    FileRecord* f = g_current_file;
    settle_file(f);
    int offset = -1;
    try {
        offset = find_equal_run_offset(f->ref_store, record);
    } catch (const std::bad_alloc&) {
        db_raise_alloc(REF_OP_BUFFER_GROW);
    }
    if (offset < 0) return 0;
    *position = f->ref_store->records->entries[record].first_use + offset;
    return 1;
}

void ast_write_run(int record, int position) {
    FileRecord* f = g_current_file;
    UseTable* u = f->ref_store->uses;
    RefRecord& r = f->ref_store->records->entries[record];
    for (int k = 0; k < g_ref_work.count; ++k) {
        const RefWorkEntry& w = g_ref_work.entries[k];
        UseEntry& e = u->entries[position + k];
        std::uint32_t flags = run_entry_flags(k, w);
        ast_set_use_from_work(e, w, flags);
        use_set_share(e, use_share(e) + 1);
        ++u->count;
        ++r.count;
    }
}

namespace {

// Whether runs of the record kind may wait in a copy: the fixed records, the
// tag-to-object, array, assigned-value and initializer records (nothing
// outside this file reads them while a file is parsed).
bool deferrable(int kind) {
    return kind <= 7 || kind == REF_KIND_TAG_TO_VAR || kind == REF_KIND_ARRAY || kind == REF_KIND_ASSIGNED ||
           kind == REF_KIND_INITIALIZER;
}

// Files the work buffer under record `rec` of a deferrable kind; the run
// index or -1.
int file_run(ReferenceStore* s, int rec) {
    if (g_deferral_depth == 0) ast_settle_deferred_insertions();
    RefRecord* r = &s->records->entries[rec];
    std::vector<UseEntry>* copy = pending_copy(s, rec);
    int at;
    if (r->count > 0 || copy != nullptr) {
        int found = find_equal_run_offset(s, rec);
        if (found >= 0) return found;
        at = r->first_use + r->count;
    } else {
        r->first_use = s->uses->count;
        at = r->first_use;
        if (rec < 8) forget_fixed_record(s, rec);
    }
    if (!ensure_uses(s->uses, g_ref_work.count)) return -1;
    int run;
    if (copy == nullptr && (g_deferral_depth == 0 || at >= s->uses->count)) {
        if (at < s->uses->count) ast_insert_use_entries(g_current_file, rec, g_ref_work.count);
        ast_write_run(rec, at);
        run = at - s->records->entries[rec].first_use;
    } else {
        std::vector<UseEntry>& c = copy != nullptr ? *copy : make_copy(s, rec);
        run = static_cast<int>(c.size());
        for (int k = 0; k < g_ref_work.count; ++k) {
            const RefWorkEntry& w = g_ref_work.entries[k];
            UseEntry e{};
            std::uint32_t flags = run_entry_flags(k, w);
            ast_set_use_from_work(e, w, flags);
            use_set_share(e, 1);
            c.push_back(e);
        }
    }
    // The new run is the record's last: its index lists it.
    if (rec >= 8) {
        RecordView v = record_view(s, rec);
        if (RefRunIndex* x = listed_record(s, rec, v.data, run)) ast_run_index_add(x, 0, v.data, g_ref_work.entries, g_ref_work.count);
    }
    return run;
}

}  // namespace

namespace {

int ref_slot(TokenRecord* token, int kind) {
    ReferenceStore* s = store();
    if (s == nullptr || g_ref_work.count <= 0 || kind < 0 || kind > 15) return -1;
    int rec;
    if (kind <= 7) {
        rec = kind;
        if (rec >= s->records->count) return -1;
        return file_run(s, rec);
    }
    if (token == nullptr) return -1;
    rec = ast_find_ref_record(token, kind);
    if (rec < 0) return -1;
    if (deferrable(s->records->entries[rec].kind)) return file_run(s, rec);
    RefRecord* r = &s->records->entries[rec];
    int at;
    if (r->count > 0) {
        at = r->first_use + r->count;
        // The record never waits in a copy: its entries are in the table.
        int found = find_equal_run_offset(s, rec);
        if (found >= 0) return found;
    } else {
        r->first_use = s->uses->count;
        at = r->first_use;
    }
    if (!ensure_uses(s->uses, g_ref_work.count)) return -1;
    if (at < s->uses->count) ast_insert_use_entries(g_current_file, rec, g_ref_work.count);
    ast_write_run(rec, at);
    return at - s->records->entries[rec].first_use;
}

}  // namespace

int ast_ref_slot(TokenRecord* token, int kind) {
    // The copies and the run index live in standard containers.
    try {
        return ref_slot(token, kind);
    } catch (const std::bad_alloc&) {
        db_raise_alloc(REF_OP_BUFFER_GROW);
        return -1;
    }
}

void ast_mark_array_size_run(int first_link, int run) {
    ReferenceStore* s = store();
    if (s == nullptr) return;
    RefLinkTable* l = s->links;
    int i = first_link;
    for (int guard = 0; guard < l->count && i > 0 && i < l->count; ++guard) {
        int rec = l->entries[i].record;
        if (rec >= 0 && rec < s->records->count && s->records->entries[rec].kind == REF_KIND_ARRAY) {
            // The record's entries: its copy or its range of the table.
            RecordView v = record_view(s, rec);
            if (run < 0 || run >= v.count || (use_flags(v.data[run]) & REF_USE_RUN_START) == 0) return;
            int len = view_run_length(v, run);
            for (int k = 0; k < len; ++k) {
                UseEntry& e = v.data[run + k];
                if (use_flags(e) & (REF_USE_RELEASED | REF_USE_RESCOPED)) continue;
                use_set_flags(e, use_flags(e) | REF_USE_ARRAY_SIZE);
            }
            return;
        }
        i = l->entries[i].next;
    }
}

void ast_release_run(int record, int run) {
    ReferenceStore* s = store();
    if (s == nullptr) return;
    int at = ast_run_start(g_current_file, record, run);
    if (at < 0) return;
    int len = ast_run_length(g_current_file, record, at);
    for (int k = 0; k < len; ++k) {
        UseEntry& e = s->uses->entries[at + k];
        if (use_share(e) > 0) use_set_share(e, use_share(e) - 1);
    }
    if (use_share(s->uses->entries[at]) == 0)
        use_set_flags(s->uses->entries[at], use_flags(s->uses->entries[at]) | REF_USE_RELEASED);
}
