#include "tfix_typedef.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

#include "db_enums.h"
#include "dbm_alloc.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "fq_function.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"

namespace {

bool deleted(const TokenRecord& t) { return (t.flags & TKF_DELETED) != 0; }
bool stale(const TokenRecord& t) { return (t.flags & TKF_STALE) != 0; }

bool same_name(const WCHAR* a, const WCHAR* b) { return a != nullptr && b != nullptr && db_wcscmp(a, b) == 0; }

bool covers(const ObjectList& l, int line, int ordinal) {
    if (line > l.last_line || line < l.first_line) return false;
    if (line == l.first_line && ordinal < l.start_ordinal) return false;
    if (line == l.last_line && l.end_ordinal > 0 && ordinal > l.end_ordinal) return false;
    return true;
}

// The first line of a scope's body: the line after its header when the list
// records one, else its first line.
int body_start(const ObjectList& l) { return l.next_line > l.first_line ? l.next_line : l.first_line; }

// Insertion of a fixed record with its name counted.
TokenRecord* insert_fixed(FileRecord* f, int list, TokenRecord* rec, int position, int line) {
    auto* insert = db_services().upper.insert_record;
    TokenBlock* block = f->object_lists[list].tokens;
    if (insert == nullptr || block == nullptr) {
        db_raise_alloc(73);
        return nullptr;
    }
    if (insert(f, rec, block, list, position, line) != 0 || err_raised()) return nullptr;
    block = f->object_lists[list].tokens;
    tfix_index_name(block, position, &block->tokens[position]);
    return &block->tokens[position];
}

}  // namespace

int tfix_name_space(int dt) { return (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG) ? 1 : 0; }

bool tfix_is_typedef_like(int dt) {
    return dt == DT_SUSPTD_TYPE || dt == DT_TD_NAME_PRMTV || dt == DT_TD_NAME || dt == DT_TD_USING_SU_TAG ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG || dt == DT_TD_USING_TD_NAME;
}

int tfix_token_line(FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].line;
}

void tfix_index_name(TokenBlock* block, int position, const TokenRecord* token) {
    if (block == nullptr || token == nullptr || token->name == nullptr || token->name[0] == 0) return;
    int bucket = tp_first_char_bucket(token->name[0]);
    std::int32_t* slot = block->name_runs[bucket];
    if (slot[0] == -1) {
        slot[0] = position;
        slot[1] = position;
    } else {
        ++slot[1];
    }
    for (int b = bucket + 1; b < DB_NAME_CLASSES; ++b) {
        std::int32_t* s = block->name_runs[b];
        if (s[0] > -1 && s[1] > -1) {
            ++s[0];
            ++s[1];
        }
    }
}

namespace {

// Name runs of the large token stores, checked once to be in name order.
// An entry remembers, for each place of the run (counted from the run's
// start), the record's name address and number as they were when the order
// was checked. A search trusts the order only over the places it passes, and
// only after finding each of them still holding the same name address and
// number (an inserted, removed, moved or renamed record shows there); the
// run's length and the store's name pool must be the ones checked. Anything
// else checks the run again, reusing the comparisons of neighbours that did
// not change.
constexpr int kRunCacheMin = 32;

struct RunPlace {
    const WCHAR* name;
    std::int32_t number;
    bool operator==(const RunPlace& o) const { return name == o.name && number == o.number; }
};

struct CheckedRun {
    const WCHAR* names = nullptr;
    bool ordered = false;
    std::vector<RunPlace> places;
    // The first `verified` places held the records at `first` on while the
    // block had this serial, count and pool use: as long as it keeps them,
    // those places need no new comparison.
    std::uint32_t serial = 0;
    int first = -1;
    int block_count = -1;
    int names_used = -1;
    int verified = 0;
};

struct RunKey {
    const TokenBlock* block;
    int bucket;
    bool operator==(const RunKey& o) const { return block == o.block && bucket == o.bucket; }
};
struct RunKeyHash {
    std::size_t operator()(const RunKey& k) const {
        return std::hash<const void*>()(k.block) ^ (static_cast<std::size_t>(k.bucket) * 0x9E3779B97F4A7C15ull);
    }
};

using CheckedRuns = std::unordered_map<RunKey, CheckedRun, RunKeyHash>;

// A store freed (or the name pool of one) takes its runs along: a later
// store at the same address, with a pool at the same address, might hold
// records that look like the remembered ones.
void forget_freed_store(const void* block);

// Kept for the whole run (never destroyed): stores may still be freed while
// the program's statics are destroyed.
CheckedRuns& checked_runs() {
    static CheckedRuns* runs = [] {
        db_set_free_watcher(forget_freed_store);
        return new CheckedRuns;
    }();
    return *runs;
}

void forget_freed_store(const void* block) {
    CheckedRuns& runs = checked_runs();
    for (auto it = runs.begin(); it != runs.end();) {
        if (it->first.block == block || it->second.names == block)
            it = runs.erase(it);
        else
            ++it;
    }
}

// Checks the order of the run [first, last] afresh. Neighbours that were
// neighbours at the last check, holding the same records, keep their result.
void check_run(CheckedRun& c, const TokenBlock* block, int first, int last) {
    const TokenRecord* t = block->tokens;
    int n = last - first + 1;
    std::vector<RunPlace> places(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) places[k] = {t[first + k].name, t[first + k].number};
    bool reuse = c.ordered && c.names == block->names;
    bool ordered = true;
    std::size_t j = 0;        // next place of the old check
    std::size_t prev_j = 0;   // old place of the previous record + 1, 0 none
    for (int k = 0; k < n && ordered; ++k) {
        if (places[k].name == nullptr) {
            ordered = false;
            break;
        }
        std::size_t here = 0;
        if (reuse && j < c.places.size() && places[k] == c.places[j]) here = ++j;
        if (k > 0 && !(here != 0 && prev_j != 0 && here == prev_j + 1) &&
            db_wcscmp(places[k - 1].name, places[k].name) > 0)
            ordered = false;
        prev_j = here;
    }
    c.names = block->names;
    db_watch_free(block);
    db_watch_free(block->names);
    c.ordered = ordered;
    c.places = std::move(places);
    c.serial = db_token_block_serial(block);
    c.first = first;
    c.block_count = block->count;
    c.names_used = block->names_used;
    c.verified = n;
}

// Two names in the order of the run; a remembered name is read only while it
// lies in the used part of the store's pool.
bool ordered_pair(const TokenBlock* block, const WCHAR* a, const WCHAR* b) {
    auto in_pool = [block](const WCHAR* p) {
        return p != nullptr && block->names != nullptr && p >= block->names && p < block->names + block->names_used;
    };
    return in_pool(a) && in_pool(b) && db_wcscmp(a, b) <= 0;
}

// A run one record longer or shorter than at its last check, the same up to
// the first changed place: the record inserted there (or the one removed) is
// taken into the remembered places and only its new neighbours are compared.
// The remembered names stay readable: the pool only grows, and a moved pool
// is checked afresh. The places after the change are not looked at here; a
// search compares every place it passes anyway.
bool follow_one_change(CheckedRun& c, const TokenBlock* block, int first, int n) {
    int old_n = static_cast<int>(c.places.size());
    if (!c.ordered || c.names != block->names || (n != old_n + 1 && n != old_n - 1)) return false;
    const TokenRecord* t = block->tokens + first;
    int m = 0;
    int common = n < old_n ? n : old_n;
    while (m < common && t[m].name == c.places[m].name && t[m].number == c.places[m].number) ++m;
    if (n == old_n + 1) {
        RunPlace added = {t[m].name, t[m].number};
        if (added.name == nullptr) return false;
        if (m > 0 && !ordered_pair(block, c.places[m - 1].name, added.name)) return false;
        if (m < old_n && !ordered_pair(block, added.name, c.places[m].name)) return false;
        c.places.insert(c.places.begin() + m, added);
    } else {
        if (m > 0 && m + 1 < old_n && !ordered_pair(block, c.places[m - 1].name, c.places[m + 1].name)) return false;
        c.places.erase(c.places.begin() + m);
    }
    // The places up to the change (and the inserted one) were just found
    // holding the block's records as it is now.
    c.serial = db_token_block_serial(block);
    c.first = first;
    c.block_count = block->count;
    c.names_used = block->names_used;
    c.verified = n == old_n + 1 ? m + 1 : m;
    return true;
}

// The search over a checked run; false when the run cannot be trusted (the
// caller then walks it).
bool search_checked_run(FileRecord* f, const TokenBlock* block, int bucket, int first, int last, const WCHAR* name,
                        int space, int line_limit, bool skip_stale, int* found_out, int* insert) {
    CheckedRun& c = checked_runs()[RunKey{block, bucket}];
    int n = last - first + 1;
    const TokenRecord* t = block->tokens;
    bool fresh = false;
    if (c.names != block->names || static_cast<int>(c.places.size()) != n) {
        if (!follow_one_change(c, block, first, n)) {
            check_run(c, block, first, last);
            fresh = true;
        }
    }
    if (!c.ordered) return false;
    // The first place whose name is greater, found among the remembered
    // names (in order, all present): a name between the two bounds shares
    // the units both bounds share with the searched name, so comparisons
    // start after them. A remembered name outside the store's pool is not
    // read; the record's own name is compared in full and its bound shares
    // nothing. Whatever place this finds, the answer below stands only on
    // the checks of the records themselves.
    const WCHAR* pool_end = block->names != nullptr ? block->names + block->names_used : nullptr;
    int lo = 0, hi = n;
    std::size_t lo_common = 0, hi_common = 0;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        const WCHAR* m = c.places[mid].name;
        std::size_t k = lo_common < hi_common ? lo_common : hi_common;
        if (pool_end == nullptr || m < block->names || m >= pool_end) {
            int r = db_wcscmp(t[first + mid].name, name);
            if (r > 0) {
                hi = mid;
                hi_common = 0;
            } else {
                lo = mid + 1;
                lo_common = 0;
            }
            continue;
        }
        while (m[k] != 0 && m[k] == name[k]) ++k;
        if (static_cast<int>(m[k]) - static_cast<int>(name[k]) > 0) {
            hi = mid;
            hi_common = k;
        } else {
            lo = mid + 1;
            lo_common = k;
        }
    }
    int stop = lo;
    // The places a walk passes: still those checked? Those compared since
    // the block last changed are not compared again.
    int passed = stop < n ? stop + 1 : n;
    if (!fresh) {
        std::uint32_t serial = db_token_block_serial(block);
        bool unchanged = c.serial == serial && c.first == first && c.block_count == block->count &&
                         c.names_used == block->names_used;
        for (int k = unchanged ? std::min(c.verified, passed) : 0; k < passed; ++k) {
            const TokenRecord& r = t[first + k];
            if (r.name != c.places[k].name || r.number != c.places[k].number) {
                check_run(c, block, first, last);
                if (!c.ordered) return false;
                return search_checked_run(f, block, bucket, first, last, name, space, line_limit, skip_stale,
                                          found_out, insert);
            }
        }
        if (!unchanged) {
            c.serial = serial;
            c.first = first;
            c.block_count = block->count;
            c.names_used = block->names_used;
            c.verified = 0;
        }
        if (c.verified < passed) c.verified = passed;
    }
    if (stop < n && db_wcscmp(t[first + stop].name, name) <= 0) return false;
    if (stop > 0 && db_wcscmp(t[first + stop - 1].name, name) > 0) return false;
    // The records of the name lie just below the stop; the last usable one
    // is the answer.
    int found = -1;
    for (int k = stop - 1; k >= 0; --k) {
        const TokenRecord& r = t[first + k];
        if (db_wcscmp(r.name, name) != 0) break;
        if (found >= 0) continue;
        if (deleted(r) || (skip_stale && stale(r))) continue;
        if (space >= 0 && tfix_name_space(r.data_type) != space) continue;
        if (line_limit >= 0 && tfix_token_line(f, r.number) > line_limit) continue;
        found = first + k;
    }
    *found_out = found;
    *insert = first + stop;
    return true;
}

}  // namespace

int tfix_checked_run_count() { return static_cast<int>(checked_runs().size()); }

namespace {

// A store's run of a first-character bucket holds records only when this
// says so; tfix_search_name answers -1 otherwise.
bool has_run(const TokenBlock* block, int bucket) {
    const std::int32_t* run = block->name_runs[bucket];
    return run[0] >= 0 && run[1] >= run[0] && run[1] < block->count;
}

}  // namespace

int tfix_search_name(FileRecord* f, const TokenBlock* block, const WCHAR* name, int space, int line_limit,
                     bool skip_stale, int* insert) {
    *insert = block != nullptr ? block->count : 0;
    if (block == nullptr || name == nullptr || name[0] == 0) return -1;
    int bucket = tp_first_char_bucket(name[0]);
    const std::int32_t* run = block->name_runs[bucket];
    int first = run[0];
    int last = run[1];
    if (!has_run(block, bucket)) {
        // No run of this first character: the new record goes after the
        // runs of the characters before it.
        int pos = 0;
        for (int b = bucket - 1; b >= 0; --b) {
            if (block->name_runs[b][1] >= 0) {
                pos = block->name_runs[b][1] + 1;
                break;
            }
        }
        *insert = pos <= block->count ? pos : block->count;
        return -1;
    }
    if (last - first + 1 >= kRunCacheMin) {
        int found = -1;
        if (search_checked_run(f, block, bucket, first, last, name, space, line_limit, skip_stale, &found, insert))
            return found;
    }
    int found = -1;
    int pos = last + 1;
    for (int i = first; i <= last; ++i) {
        const TokenRecord& t = block->tokens[i];
        int c = (t.name != nullptr) ? db_wcscmp(t.name, name) : -1;
        if (c > 0) {
            pos = i;
            break;
        }
        if (c != 0) continue;
        pos = i + 1;
        if (deleted(t) || (skip_stale && stale(t))) continue;
        if (space >= 0 && tfix_name_space(t.data_type) != space) continue;
        if (line_limit >= 0 && tfix_token_line(f, t.number) > line_limit) continue;
        found = i;
    }
    *insert = pos;
    return found;
}

namespace {

constexpr int kIdentifierStamp = 0;  // the identifier searches' stamp counter
constexpr int kTypedefTable = 1;     // global name table of ordinary names

bool usable_file_index(int index) {
    return index > 0 && index < g_file_count && fr_usable(&g_file_records[index]);
}

// An include list whose header is visible at the line: its #include lies
// before the line, and in an omitted block only up to the block's end.
bool include_visible(const ObjectList& l, int line) {
    if (l.kind != IncldFlDbLst || (l.flags & (OLF_NOT_COLLECTED | OLF_IMPLICIT)) != 0) return false;
    if ((l.include_flags & OLI_BOUND) == 0 || l.first_line > line) return false;
    if ((l.flags & OLF_IN_OMITTED) != 0 && l.last_line < line) return false;
    return usable_file_index(l.file_index);
}

bool ordinary_answer(const TokenRecord* r) {
    return r != nullptr && (tfix_is_typedef_like(r->data_type) || tfix_name_space(r->data_type) == 0) &&
           r->data_type != DT_UNDEF_NAME;
}

// The include-list part of the scope walk: table 1 first (once per question,
// while the name tables are in use), then the included file itself.
struct IncludeScan {
    bool table_asked = false;
    bool includes_ruled_out = false;  // table 1 knows no include declares it
    GlobalNameEntry* entry = nullptr;
    int entry_position = -1;
    bool entry_new = false;

    // The declaration found through the include list `li` of f, or null.
    const TokenRecord* scan(FileRecord* f, int li, const WCHAR* name, FileRecord** found_file) {
        const ObjectList& l = f->object_lists[li];
        FileRecord* included = &g_file_records[l.file_index];
        if (includes_ruled_out) {
            tkn_stamp_file(included, kIdentifierStamp);
            return nullptr;
        }
        if (!dsrch_push_include_path(db_file_index(f), li)) return nullptr;
        const TokenRecord* answer = nullptr;
        bool from_table = false;
        if (!table_asked && tkn_use_name_tables()) {
            table_asked = true;
            int r = tkn_nametab_insert(name, kTypedefTable, &entry, &entry_position);
            if (r < 0) {
                entry = nullptr;
                dsrch_pop_include_path();
                return nullptr;
            }
            entry_new = r == 0;
            if (r == 1) {
                if (entry->file_index < 0 || entry->token_number < 0) {
                    includes_ruled_out = true;
                    tkn_stamp_file(included, kIdentifierStamp);
                    dsrch_pop_include_path();
                    return nullptr;
                }
                if (usable_file_index(entry->file_index) || entry->file_index == db_file_index(f)) {
                    FileRecord* df = &g_file_records[entry->file_index];
                    const TokenRecord* t = tkn_get_record(df, entry->token_number);
                    if (t != nullptr && (t->flags & TKF_DELETED) == 0 && ordinary_answer(t)) {
                        answer = t;
                        *found_file = df;
                        from_table = true;
                    }
                }
            }
        }
        if (!from_table && !tkn_file_stamped(included, kIdentifierStamp)) {
            TokenRecord key = {};
            key.name = const_cast<WCHAR*>(name);
            key.data_type = DT_TD_NAME;
            key.number = -1;
            TokenRecord* found = nullptr;
            FileRecord* ff = nullptr;
            if (tkn_search_included_file(l.file_index, &key, 1, &found, &ff) && found != nullptr &&
                ordinary_answer(found)) {
                answer = found;
                *found_file = ff;
                if (entry_new && entry != nullptr) {
                    tkn_nametab_set_entry(entry, db_file_index(ff), found->number, li + 1, -1, 0);
                    entry_new = false;
                }
            }
        }
        dsrch_pop_include_path();
        return answer;
    }

    // An answer from the file's own scopes: the entry made for the name by
    // an include scan would say "declared nowhere in the includes" for a
    // reason of this file; it goes.
    void own_scope_answer() {
        if (entry_new && entry != nullptr && entry_position >= 0 && entry->file_index < 0)
            tkn_nametab_remove_at(entry_position, kTypedefTable);
        entry = nullptr;
        entry_new = false;
    }
};

}  // namespace

int tkn_typedef_name_kind(FileRecord* f, const WCHAR* name, int line, int ordinal, std::int32_t* typedef_token,
                          FileRecord** typedef_file) {
    *typedef_token = 0;
    if (typedef_file != nullptr) *typedef_file = nullptr;
    if (f == nullptr || f->object_lists == nullptr || name == nullptr || name[0] == 0) return -1;
    int saved_line = g_search_line;
    g_search_line = line;
    tkn_reset_search_pools();
    tkn_new_search_stamp(kIdentifierStamp);
    tkn_stamp_file(f, kIdentifierStamp);
    IncludeScan includes;
    const TokenRecord* answer = nullptr;
    FileRecord* answer_file = f;
    // Only an include scan can raise an error in the walk: the error state
    // is read again after each one.
    bool failed = err_raised();
    const int bucket = tp_first_char_bucket(name[0]);
    // What visit passes over at once without acting, told first in line:
    // a list that starts after the line, and a scope without a name run of
    // the first character. Everything else goes to the full visit.
    auto worth_visit = [&](int i) __attribute__((always_inline)) {
        const ObjectList& l = f->object_lists[i];
        if (l.first_line > line) return false;
        if (l.kind == IncldFlDbLst) return true;
        return l.tokens != nullptr && has_run(l.tokens, bucket);
    };
    auto visit = [&](int i) __attribute__((noinline)) {
        ObjectList& l = f->object_lists[i];
        // Neither an include nor a scope that starts after the line counts,
        // nor a scope that ended before it.
        if (l.first_line > line) return;
        if (l.kind == IncldFlDbLst) {
            if (!include_visible(l, line)) return;
            FileRecord* ff = nullptr;
            answer = includes.scan(f, i, name, &ff);
            if (answer != nullptr) answer_file = ff;
            failed = err_raised();
            return;
        }
        if (l.last_line < line || l.kind == DummyObjLst || l.tokens == nullptr) return;
        if ((l.flags & OLF_NOT_COLLECTED) != 0 || !covers(l, line, ordinal)) return;
        const TokenBlock* b = l.tokens;
        // Most scopes hold no name of the first character: no search then.
        if (!has_run(b, bucket)) return;
        int pos = 0;
        int hit = tfix_search_name(f, b, name, 0, -1, true, &pos);
        if (hit < 0) return;
        const TokenRecord* found = &b->tokens[hit];
        if (body_start(l) - 1 >= line && tfix_token_line(f, found->number) > line) {
            // The use lies before the scope's body: only records declared up
            // to the line count; step back over the later ones.
            found = nullptr;
            for (int k = hit - 1; k >= 0; --k) {
                const TokenRecord& t = b->tokens[k];
                if (!same_name(t.name, name)) break;
                if (deleted(t) || stale(t) || tfix_name_space(t.data_type) != 0) continue;
                if (tfix_token_line(f, t.number) > line) continue;
                found = &t;
                break;
            }
            if (found == nullptr) return;
        }
        answer = found;
        answer_file = f;
        includes.own_scope_answer();
    };
    // The lists a walk over all would act on: the ones that start at or
    // before the line and are includes or end at or after it (the current
    // file's index knows them; its answer is copied, the scans may use it).
    const std::vector<std::int32_t>* reach = f == g_current_file ? olx_lists_in_reach(f, line) : nullptr;
    if (reach != nullptr) {
        // The copy goes to a buffer kept per depth of these questions, so
        // that a question asked inside a scan has its own (a deque: growing
        // it keeps the outer buffers where they are).
        static std::deque<std::vector<std::int32_t>> copies;
        static std::size_t depth = 0;
        if (copies.size() <= depth) copies.resize(depth + 1);
        std::vector<std::int32_t>& order = copies[depth];
        order.assign(reach->begin(), reach->end());
        ++depth;
        for (std::size_t k = 0; k < order.size() && answer == nullptr && !failed; ++k)
            if (order[k] < f->list_count && worth_visit(order[k])) visit(order[k]);
        --depth;
    } else {
        for (int i = f->list_count - 1; i >= 11 && answer == nullptr && !failed; --i)
            if (worth_visit(i)) visit(i);
    }
    if (answer == nullptr && !err_raised() && f->list_count > 3 && f->object_lists[3].tokens != nullptr) {
        int pos = 0;
        int hit = tfix_search_name(f, f->object_lists[3].tokens, name, 0, -1, true, &pos);
        if (hit >= 0) {
            answer = &f->object_lists[3].tokens->tokens[hit];
            answer_file = f;
            includes.own_scope_answer();
        }
    }
    if (answer == nullptr && !err_raised() && f == g_current_file) {
        FileRecord* ff = nullptr;
        const TokenRecord* r = tkn_find_name_in_includers(name, 0, line, &ff, 0);
        if (r != nullptr) {
            answer = r;
            answer_file = ff;
        }
    }
    g_search_line = saved_line;
    if (answer == nullptr) return -1;
    if (tfix_is_typedef_like(answer->data_type)) {
        *typedef_token = answer->number;
        if (typedef_file != nullptr) *typedef_file = answer_file;
    }
    return answer->data_type;
}

TokenRecord* tkn_find_name_in_file(FileRecord* f, const WCHAR* name, int line_limit, FileRecord** out_file) {
    *out_file = nullptr;
    if (f == nullptr || f->object_lists == nullptr || name == nullptr || name[0] == 0) return nullptr;
    if (tkn_file_stamped(f, kIdentifierStamp)) return nullptr;
    tkn_stamp_file(f, kIdentifierStamp);
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        if ((l.flags & (OLF_NOT_COLLECTED | OLF_IN_OMITTED)) != 0) continue;
        if (line_limit >= 0 && l.first_line > line_limit) continue;
        if (l.kind == IncldFlDbLst) {
            if ((l.include_flags & OLI_BOUND) == 0 || (l.flags & OLF_IMPLICIT) != 0) continue;
            if (!usable_file_index(l.file_index)) continue;
            TokenRecord* r = tkn_find_name_in_file(&g_file_records[l.file_index], name, -1, out_file);
            if (r != nullptr || err_raised()) return r;
            continue;
        }
        if (l.kind == PRPObjLst || l.kind == DummyObjLst || l.tokens == nullptr) continue;
        int pos = 0;
        int hit = tfix_search_name(f, l.tokens, name, 0, line_limit, true, &pos);
        if (hit < 0) continue;
        TokenRecord* r = &l.tokens->tokens[hit];
        if (r->data_type == DT_UNDEF_NAME || !ordinary_answer(r)) continue;
        *out_file = f;
        return r;
    }
    return nullptr;
}

TokenRecord* tkn_find_name_in_includers(const WCHAR* name, int copy, int line, FileRecord** out_file, int new_stamp) {
    *out_file = nullptr;
    if (name == nullptr || name[0] == 0 || g_include_stack.entries == nullptr) return nullptr;
    if (new_stamp) {
        tkn_new_search_stamp(kIdentifierStamp);
        if (g_current_file != nullptr) tkn_stamp_file(g_current_file, kIdentifierStamp);
    }
    for (int k = g_include_stack.count - 1; k >= 0; --k) {
        const IncludeStackEntry& e = g_include_stack.entries[k];
        if (e.end_line < 0 || !usable_file_index(e.file)) continue;
        FileRecord* f = &g_file_records[e.file];
        if (f == g_current_file || tkn_file_stamped(f, kIdentifierStamp)) continue;
        FileRecord* ff = nullptr;
        // An includer's declarations count up to its #include line.
        TokenRecord* r = tkn_find_name_in_file(f, name, e.end_line, &ff);
        if (err_raised()) return nullptr;
        if (r == nullptr || tkn_get_record(ff, r->number) == nullptr) continue;
        if (copy && g_current_file != nullptr && ff != g_current_file && dsrch_hooks().import_found != nullptr) {
            TokenRecord* c = dsrch_hooks().import_found(g_current_file, db_file_index(ff), r->number, line, 11);
            if (c == nullptr) return nullptr;
            *out_file = g_current_file;
            return c;
        }
        *out_file = ff;
        return r;
    }
    return nullptr;
}

int lt_function_name_on_line(int line, const WCHAR* name) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_index == nullptr) return -1;
    auto named = [](const TokenRecord* t, void* wanted) {
        if (t == nullptr || t->name == nullptr || t->name[0] == 0) return false;
        return wanted == nullptr || db_wcscmp(t->name, static_cast<const WCHAR*>(wanted)) == 0;
    };
    return fq_function_header_objects(line, named, const_cast<WCHAR*>(name));
}

int tkn_find_identifier_type(const WCHAR* name, int line, int ordinal) {
    std::int32_t td = 0;
    return tkn_typedef_name_kind(g_current_file, name, line, ordinal, &td);
}

TokenRecord* tkn_find_or_add_fixed_record(FileRecord* f, int list, const WCHAR* name, int token_code, int line,
                                          int space) {
    if (f == nullptr || list < 0 || list > 3 || list >= f->list_count || f->object_lists[list].tokens == nullptr)
        return nullptr;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    int hit = tfix_search_name(f, b, name, space, -1, false, &pos);
    if (hit >= 0) {
        TokenRecord* t = &b->tokens[hit];
        if (list != 0) return t;
        int dt = t->data_type;
        bool reusable = dt != DT_SUSPTD_TYPE && dt != DT_SUSPTD_TYPE_USING_SU_TAG && dt != DT_STRUCT_TAG &&
                        dt != DT_ENUM_TAG && !stale(*t);
        if (reusable) return t;
        pos = hit + 1;
    }
    TokenRecord rec = {};
    rec.name = const_cast<WCHAR*>(name);
    rec.attributes = TKA_RUN_END;
    rec.number = -1;
    rec.link = -1;
    switch (list) {
    case 1: rec.data_type = token_code == CHAR_CONST ? DT_CHAR_CONST : DT_STRING_CONST; break;
    case 2:
        rec.data_type = (token_code == FLOAT_CONST || token_code == FLOAT_CONST_D || token_code == FLOAT_CONST_L_D)
                            ? DT_FLOAT_CONST
                            : DT_INT_CONST;
        break;
    default: rec.data_type = DT_INT; break;
    }
    return insert_fixed(f, list, &rec, pos, line);
}

TokenRecord* tkn_find_suspected_type_record(FileRecord* f, int list, const WCHAR* name, int line) {
    if ((g_construction_mode & 0x1) != 0) list = 8;
    if (f == nullptr || list < 0 || list >= f->list_count || f->object_lists[list].tokens == nullptr) return nullptr;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    int hit = tfix_search_name(f, b, name, 0, -1, true, &pos);
    if (hit >= 0) {
        // The first live suspected type among the records of the name.
        int k = hit;
        while (k > 0 && same_name(b->tokens[k - 1].name, name)) --k;
        for (; k < b->count && same_name(b->tokens[k].name, name); ++k) {
            const TokenRecord& t = b->tokens[k];
            if (deleted(t) || stale(t)) continue;
            if (t.data_type == DT_SUSPTD_TYPE || t.data_type == DT_SUSPTD_TYPE_USING_SU_TAG) return &b->tokens[k];
        }
        pos = k;
    }
    TokenRecord rec = {};
    rec.data_type = DT_SUSPTD_TYPE;
    rec.attributes = TKA_RUN_END;
    rec.name = const_cast<WCHAR*>(name);
    rec.number = -1;
    rec.link = -1;
    return insert_fixed(f, list, &rec, pos, line);
}
