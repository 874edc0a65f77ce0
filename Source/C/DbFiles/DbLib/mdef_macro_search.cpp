// Macro-definition search.
#include "mdef_macro_search.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db_enums.h"
#include "dbm_tables.h"
#include "dsrch_decl_search.h"
#include "err_record.h"
#include "par_state_words.h"
#include "nsrch_name_search.h"
#include "ntab_name_tables.h"
#include "tkn_access.h"

MdefHooks& mdef_hooks() {
    static MdefHooks hooks;
    return hooks;
}

namespace {

constexpr int kStamp = 1;
constexpr std::uint32_t kKeywordFile = 0x10000000;
constexpr std::uint32_t kKeywordList = 0x10000;

// A probe whose token code is a keyword's is searched only where keyword-named
// definitions exist.
bool keyword_probe(const TokenRecord* p) { return p->data_type >= 11 && p->data_type <= 62; }
bool file_may_hold(const FileRecord* f, const TokenRecord* p) { return !keyword_probe(p) || (f->state & kKeywordFile); }
bool list_may_hold(const ObjectList& l, const TokenRecord* p) { return !keyword_probe(p) || (l.flags & kKeywordList); }

// The prefix filter: a file without a bitmap of macro names cannot tell.
bool prefix_may_exist(FileRecord* f, const TokenRecord* p) {
    auto* h = mdef_hooks().name_prefix_may_exist;
    if (h == nullptr || f == nullptr || f->name_prefix_bits[1] == nullptr) return true;
    return h(f, p, 0) != 0;
}
bool filter_passes(FileRecord* f, const TokenRecord* p) { return file_may_hold(f, p) && prefix_may_exist(f, p); }

// ---------------------------------------------------------------------------
// Macro-name index
// ---------------------------------------------------------------------------
//
// A file may hold thousands of #define lists (one per run of directives), and
// every name the parser reads is looked up in each of them. The index keeps,
// per file, for every name the stores of the file's #define lists
// (PRPObjLst) that hold a record of it; the search passes over every other
// #define list at once: there it could find no record of the name.
//
// Coherence. The index is made from every record of every #define list of
// the file. Later:
// - a record entering a store passes through mdef_note_inserted_name. The
//   search only ever answers a #define or #undef record, so records of other
//   kinds are of no concern. When the store is found among the file's fixed
//   and newest lists, a #define list's store is added to the name's stores
//   (another list's is of no concern); otherwise the name is marked unsure
//   and its stores are gathered again by its next question;
// - records leaving a store, flags, lines and list moves only leave a store
//   too many among the answers, which the search then simply asks;
// - a store freed and another allocated at its address is filled through
//   the insertion above (stores are attached to their list while empty);
// - new tables for the record (a build, a load, a re-read) come with a fresh
//   zeroed lookup workspace, so the id saved in it no longer matches, and a
//   re-read token index is a new allocation: either way the index is made
//   anew.

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
struct NameEq {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
};

using StoreList = std::vector<const TokenBlock*>;

// A name and the length of its text, hashed in the one pass that finds its
// end.
struct NameKey {
    std::u16string_view text;
    std::uint32_t hash;
    explicit NameKey(const WCHAR* name) {
        std::uint32_t h = 2166136261u;
        const WCHAR* p = name;
        for (; *p; ++p) h = (h ^ *p) * 16777619u;
        text = std::u16string_view(name, static_cast<std::size_t>(p - name));
        hash = h;
    }
};

// Every name of a file's #define stores with its stores. An open-addressing
// table of entry numbers whose probes compare the hashes first; an entry is
// never removed: a name left without stores answers as one not there.
class NameStores {
public:
    // The name's stores, or null.
    StoreList* find(const NameKey& key) {
        std::size_t at = probe(key);
        return at < slots_.size() && tags_[at] != 0 ? &entries_[slots_[at]].stores : nullptr;
    }
    // The name's stores, entered empty when it is not there yet.
    StoreList& get(const NameKey& key) {
        if ((entries_.size() + 1) * 2 > tags_.size()) grow();
        std::size_t at = probe(key);
        if (tags_[at] == 0) {
            tags_[at] = key.hash | 1u;
            slots_[at] = static_cast<std::uint32_t>(entries_.size());
            entries_.push_back(Entry{std::u16string(key.text), key.hash, StoreList{}});
        }
        return entries_[slots_[at]].stores;
    }

private:
    struct Entry {
        std::u16string name;
        std::uint32_t hash;
        StoreList stores;
    };
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> tags_;   // hash with the low bit set; 0: free
    std::vector<std::uint32_t> slots_;  // entry number

    // The slot holding the name, or the free slot where it would go (the
    // size of the table when it has none).
    std::size_t probe(const NameKey& key) const {
        if (tags_.empty()) return 0;
        const std::uint32_t tag = key.hash | 1u;
        const std::size_t mask = tags_.size() - 1;
        for (std::size_t i = (key.hash >> 1) & mask;; i = (i + 1) & mask) {
            std::uint32_t t = tags_[i];
            if (t == 0 || (t == tag && entries_[slots_[i]].name == key.text)) return i;
        }
    }
    void grow() {
        std::size_t n = tags_.empty() ? 64 : tags_.size() * 2;
        tags_.assign(n, 0);
        slots_.assign(n, 0);
        const std::size_t mask = n - 1;
        for (std::size_t e = 0; e < entries_.size(); ++e) {
            std::uint32_t h = entries_[e].hash;
            std::size_t i = (h >> 1) & mask;
            while (tags_[i] != 0) i = (i + 1) & mask;
            tags_[i] = h | 1u;
            slots_[i] = static_cast<std::uint32_t>(e);
        }
    }
};

struct MacroNameIndex {
    std::uint32_t id = 0;
    const TokenIndex* token_index = nullptr;
    // Every name of a #define list's store; a name not here is in none.
    NameStores names;
    // Names entered in a store that was not found: gathered again when asked.
    std::unordered_map<std::u16string, char, NameHash, NameEq> unsure;
};

// The indexes by id, and their ids oldest first. Records whose tables were
// released leave theirs behind: beyond the limit the oldest is dropped (and
// made again on its file's next question).
constexpr std::size_t kMaxIndexes = 4096;
struct IndexTable {
    std::unordered_map<std::uint32_t, std::unique_ptr<MacroNameIndex>> by_id;
    std::deque<std::uint32_t> order;
};
IndexTable& indexes() {
    static IndexTable table;
    return table;
}
std::uint32_t g_last_index_id = 0;
MacroNameIndex* g_last_index = nullptr;

// Lists (from the newest) in which an insertion looks for the store of the
// new record, besides the fixed lists.
constexpr int kNewestLists = 4;

void add_store(StoreList& stores, const TokenBlock* b) {
    for (const TokenBlock* s : stores)
        if (s == b) return;
    stores.push_back(b);
}

bool store_holds(const TokenBlock* b, const WCHAR* name) {
    if (b == nullptr || b->tokens == nullptr) return false;
    for (int p = 0; p < b->count; ++p)
        if (b->tokens[p].name != nullptr && db_wcscmp(b->tokens[p].name, name) == 0) return true;
    return false;
}

MacroNameIndex* existing_index(const FileRecord* f) {
    if (f == nullptr || f->lookup_workspace == nullptr) return nullptr;
    std::uint32_t id = f->lookup_workspace->macro_index;
    if (id == 0) return nullptr;
    MacroNameIndex* found = nullptr;
    if (g_last_index != nullptr && g_last_index->id == id) {
        found = g_last_index;
    } else {
        auto it = indexes().by_id.find(id);
        if (it != indexes().by_id.end()) found = it->second.get();
    }
    if (found == nullptr || found->token_index != f->token_index) return nullptr;
    g_last_index = found;
    return found;
}

MacroNameIndex* index_of(FileRecord* f) {
    if (f == nullptr || f->lookup_workspace == nullptr || f->object_lists == nullptr) return nullptr;
    if (MacroNameIndex* x = existing_index(f)) return x;
    IndexTable& table = indexes();
    if (table.order.size() >= kMaxIndexes) {
        auto it = table.by_id.find(table.order.front());
        if (it != table.by_id.end()) {
            if (g_last_index == it->second.get()) g_last_index = nullptr;
            table.by_id.erase(it);
        }
        table.order.pop_front();
    }
    if (++g_last_index_id == 0) ++g_last_index_id;
    auto x = std::make_unique<MacroNameIndex>();
    x->id = g_last_index_id;
    x->token_index = f->token_index;
    for (int i = 0; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        const TokenBlock* b = l.tokens;
        if (l.kind != PRPObjLst || b == nullptr || b->tokens == nullptr) continue;
        for (int p = 0; p < b->count; ++p) {
            const WCHAR* n = b->tokens[p].name;
            if (n == nullptr) continue;
            add_store(x->names.get(NameKey(n)), b);
        }
    }
    f->lookup_workspace->macro_index = x->id;
    g_last_index = x.get();
    table.order.push_back(x->id);
    table.by_id.emplace(x->id, std::move(x));
    return g_last_index;
}

// The stores of the file's #define lists that may hold the name: all of
// them when the file keeps no index, else a copy of the index's answer (the
// search may insert records, which changes answers). A few are kept in
// place.
struct MacroStores {
    static constexpr int kFew = 6;
    bool any = true;
    int count = 0;
    const TokenBlock* few[kFew];
    StoreList more;  // when there are more than a few
    const TokenBlock* const* data() const { return count > kFew ? more.data() : few; }
    void assign(const StoreList& s) {
        count = static_cast<int>(s.size());
        if (count > kFew)
            more = s;
        else
            std::copy(s.begin(), s.end(), few);
    }
    bool may_hold(const TokenBlock* b) const {
        if (any) return true;
        const TokenBlock* const* p = data();
        for (int k = 0; k < count; ++k)
            if (p[k] == b) return true;
        return false;
    }
};

// The conditional lists at the line, the #define lists without a record of
// the name left out when the stores are known; the number of lists of the
// whole collection.
int collect_lists(FileRecord* f, int line, const MacroStores& stores, EnclosingListSet* out) {
    if (!stores.any) {
        int whole = tkn_collect_cond_lists_holding(f, line, stores.data(), stores.count, out);
        if (whole >= 0) return whole;
    }
    tkn_collect_cond_entities(f, line, out);
    return out->count;
}

void macro_stores_of(FileRecord* f, const WCHAR* name, MacroStores* out) {
    out->any = true;
    out->count = 0;
    if (name == nullptr) return;
    MacroNameIndex* x = index_of(f);
    if (x == nullptr) return;
    NameKey key(name);
    auto u = x->unsure.empty() ? x->unsure.end() : x->unsure.find(key.text);
    if (u != x->unsure.end()) {
        x->unsure.erase(u);
        StoreList found;
        for (int i = 0; i < f->list_count; ++i) {
            const ObjectList& l = f->object_lists[i];
            if (l.kind == PRPObjLst && store_holds(l.tokens, name)) add_store(found, l.tokens);
        }
        if (!found.empty())
            x->names.get(key) = std::move(found);
        else if (StoreList* had = x->names.find(key))
            had->clear();
    }
    out->any = false;
    if (const StoreList* stores = x->names.find(key)) out->assign(*stores);
}

bool is_definition(int dt) { return dt == DT_DEF1_NAME || dt == DT_DEF2_NAME; }
bool is_macro_record(int dt) { return is_definition(dt) || dt == DT_UNDEF_NAME; }

// Search of a macro list: the hit, stepping back over other records of the
// name to the nearest definition or #undef.
int search_macro(FileRecord* f, int list, const TokenRecord* probe, int line, MdefAnswer* a) {
    if (list < 0 || list >= f->list_count) return 0;
    const TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    if (tkn_search_name_in_block(f, list, probe, b, &pos, line, 0, 1) != 0) return 0;
    const TokenRecord* t = b->tokens;
    while (pos >= 0 && t[pos].name != nullptr && db_wcscmp(t[pos].name, probe->name) == 0) {
        if ((t[pos].flags & (TKF_DELETED | TKF_STALE)) == 0 && is_macro_record(t[pos].data_type)) {
            *a = {f, list, pos, t[pos].number};
            return 1;
        }
        --pos;
    }
    return 0;
}

// A copy (list 11 or a dummy list) answers with its source.
bool resolve_copy(MdefAnswer* a) {
    const TokenRecord& r = a->file->object_lists[a->list].tokens->tokens[a->position];
    if (r.def_file <= 0 || r.def_token <= 0 || r.def_file >= g_file_count) return false;
    FileRecord* src = &g_file_records[r.def_file];
    if (!fr_usable(src) || src->token_index == nullptr || r.def_token >= src->token_index->count) return false;
    const TokenIndexEntry& e = src->token_index->entries[r.def_token];
    if (e.list < 0 || e.list >= src->list_count || src->object_lists[e.list].tokens == nullptr) return false;
    *a = {src, e.list, e.position, r.def_token};
    return true;
}

int included_file_index(const ObjectList& l) {
    if (l.kind != IncldFlDbLst || (l.include_flags & OLI_BOUND) == 0) return -1;
    if (l.file_index <= 0 || l.file_index >= g_file_count) return -1;
    return fr_usable(&g_file_records[l.file_index]) ? l.file_index : -1;
}

}  // namespace

void mdef_note_inserted_name(const FileRecord* file, const TokenRecord* record) {
    // Only a #define or #undef record can be found by the macro search: a
    // store that gains a record of another kind answers as before.
    if (record == nullptr || record->name == nullptr || !is_macro_record(record->data_type)) return;
    MacroNameIndex* x = existing_index(file);
    if (x == nullptr) return;
    NameKey key(record->name);
    if (!x->unsure.empty() && x->unsure.find(key.text) != x->unsure.end()) return;
    // The store whose slots hold the record: among the fixed lists and the
    // newest ones.
    const ObjectList* owner = nullptr;
    auto check = [&](int i) {
        const TokenBlock* b = file->object_lists[i].tokens;
        if (b != nullptr && b->tokens != nullptr && record >= b->tokens && record < b->tokens + b->capacity)
            owner = &file->object_lists[i];
    };
    if (file->object_lists != nullptr) {
        for (int i = file->list_count - 1; i >= 0 && i >= file->list_count - kNewestLists && owner == nullptr; --i)
            check(i);
        for (int i = 0; i < OL_FIXED_LISTS && i < file->list_count && owner == nullptr; ++i) check(i);
    }
    if (owner == nullptr) {
        x->unsure.emplace(std::u16string(key.text), 1);
        return;
    }
    if (owner->kind != PRPObjLst) return;
    add_store(x->names.get(key), owner->tokens);
}

namespace {

// The lists of a file that the search of an included file can take: its
// #define and include lists (and slots not given a kind yet: a list keeps
// the kind it is given), latest first; apart, the include lists with the
// slots without a kind, and where the store of each #define list sits.
// Kept per file while the file's array keeps its address, length, serial
// and shape; each in its own allocation, as the search of one file goes on
// to others.
struct SearchedLists {
    ListArrayStamp stamp;
    std::uint32_t shape = 0;
    std::vector<std::int32_t> at;
    std::vector<std::int32_t> includes;
    std::unordered_map<const TokenBlock*, std::int32_t> define_of_store;
};

const SearchedLists* searched_lists(const FileRecord* f) {
    static std::vector<std::unique_ptr<SearchedLists>> table;
    int fi = db_file_index(f);
    if (fi < 0) return nullptr;
    std::size_t k = static_cast<std::size_t>(fi);
    if (k >= table.size()) table.resize(k + 1);
    if (table[k] == nullptr) table[k] = std::make_unique<SearchedLists>();
    SearchedLists& s = *table[k];
    std::uint32_t shape = nsrch_list_shape(f);
    if (!s.stamp.fits(f) || s.shape != shape) {
        s.at.clear();
        s.includes.clear();
        s.define_of_store.clear();
        for (int i = f->list_count - 1; i >= 11; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.kind != PRPObjLst && l.kind != IncldFlDbLst && l.kind != EMPTY) continue;
            s.at.push_back(i);
            if (l.kind != PRPObjLst)
                s.includes.push_back(i);
            else if (l.tokens != nullptr)
                s.define_of_store.emplace(l.tokens, i);
        }
        s.stamp.take(f);
        s.shape = shape;
    }
    return &s;
}

// The lists of `s` the search for a name with the given stores can act on,
// latest first: the include lists (and slots without a kind) and the
// #define lists of the stores. False when a store is not known to be held
// by a kept #define list (then every list is walked).
bool lists_for_stores(const FileRecord* f, const SearchedLists& s, const MacroStores& stores,
                      std::vector<std::int32_t>* out) {
    out->assign(s.includes.begin(), s.includes.end());
    const TokenBlock* const* p = stores.data();
    for (int k = 0; k < stores.count; ++k) {
        auto it = s.define_of_store.find(p[k]);
        if (it == s.define_of_store.end()) return false;
        const ObjectList& l = f->object_lists[it->second];
        if (l.tokens != p[k] || l.kind != PRPObjLst) return false;
        out->push_back(it->second);
    }
    std::sort(out->begin(), out->end(), std::greater<std::int32_t>());
    out->erase(std::unique(out->begin(), out->end()), out->end());
    return true;
}

}  // namespace

int tkn_find_macro_in_included_file(const TokenRecord* probe, FileRecord* f, MdefAnswer* a) {
    if (f == nullptr || tkn_file_stamped(f, kStamp) || f->object_lists == nullptr) return 0;
    tkn_stamp_file(f, kStamp);
    bool may_exist = filter_passes(f, probe);
    MacroStores stores;
    if (may_exist) macro_stores_of(f, probe->name, &stores);
    // Only #define and include lists answer: those are the lists walked;
    // with the name's stores known, of the #define lists only theirs.
    const SearchedLists* kept = searched_lists(f);
    const std::vector<std::int32_t>* searched = kept != nullptr ? &kept->at : nullptr;
    // One buffer per depth of the search through the includes.
    static std::vector<std::unique_ptr<std::vector<std::int32_t>>> buffers;
    static std::size_t depth = 0;
    struct Depth {
        Depth() { ++depth; }
        ~Depth() { --depth; }
    } in;
    if (buffers.size() < depth) buffers.push_back(std::make_unique<std::vector<std::int32_t>>());
    std::vector<std::int32_t>& few = *buffers[depth - 1];
    if (kept != nullptr && (!may_exist || !stores.any)) {
        MacroStores none;
        none.any = false;
        if (lists_for_stores(f, *kept, may_exist ? stores : none, &few)) searched = &few;
    }
    std::size_t next = 0;
    for (int i = f->list_count;;) {
        if (searched == nullptr) {
            if (--i < 11) break;
        } else {
            if (next >= searched->size()) break;
            i = (*searched)[next++];
        }
        const ObjectList& l = f->object_lists[i];
        if (l.flags & (OLF_IN_OMITTED | OLF_NOT_COLLECTED)) continue;
        if (l.kind == PRPObjLst && may_exist && list_may_hold(l, probe)) {
            if (stores.may_hold(l.tokens) && search_macro(f, i, probe, -1, a)) return 1;
        } else if (l.kind == IncldFlDbLst && (l.flags & OLF_IMPLICIT) == 0) {
            int fi = included_file_index(l);
            if (fi > 0 && tkn_find_macro_in_included_file(probe, &g_file_records[fi], a)) return 1;
        }
    }
    return 0;
}

int tkn_find_macro_in_includers(const TokenRecord* probe, MdefAnswer* a) {
    for (int k = g_include_stack.count - 1; k >= 0; --k) {
        const IncludeStackEntry& e = g_include_stack.entries[k];
        if (e.end_line < 0 || e.file <= 0 || e.file >= g_file_count) continue;
        FileRecord* f = &g_file_records[e.file];
        if (!fr_usable(f) || tkn_file_stamped(f, kStamp)) continue;
        // A file below the current one sees its definitions up to the line of
        // the #include that leads here.
        tkn_stamp_file(f, kStamp);
        MacroStores stores;
        bool stores_made = false;
        for (int i = f->list_count - 1; i >= 11; --i) {
            const ObjectList& l = f->object_lists[i];
            if (l.flags & (OLF_IN_OMITTED | OLF_NOT_COLLECTED)) continue;
            if (l.first_line > e.end_line) continue;
            if (l.kind == PRPObjLst) {
                if (!filter_passes(f, probe) || !list_may_hold(l, probe)) continue;
                if (!stores_made) {
                    macro_stores_of(f, probe->name, &stores);
                    stores_made = true;
                }
                if (!stores.may_hold(l.tokens)) continue;
                if (search_macro(f, i, probe, e.end_line, a)) return a->file != nullptr;
            } else if (l.kind == IncldFlDbLst) {
                int fi = included_file_index(l);
                if (fi > 0 && tkn_find_macro_in_included_file(probe, &g_file_records[fi], a)) return 1;
            }
        }
    }
    return 0;
}

int tkn_find_definition_of_token(const TokenRecord* probe, MdefAnswer* answer) {
    FileRecord* f = g_current_file;
    *answer = {nullptr, -1, -1, -1};
    if (f == nullptr || f->object_lists == nullptr || probe == nullptr || probe->name == nullptr) return 0;
    if (tkn_macro_search_is_plain()) return tkn_find_macro_in_cond_lists(probe, answer);

    // The name tables answer first while no definition was appended.
    GlobalNameEntry* entry = nullptr;
    int table_pos = -1;
    bool tentative = false;
    if (tkn_use_name_tables()) {
        int r = tkn_nametab_insert(probe->name, 0, &entry, &table_pos);
        if (r < 0) return 0;
        if (r == 1) {
            if (entry->file_index < 0 || entry->token_number < 0) {
                if (!tkn_nametab_definitions_seen()) return 0;
            } else if (entry->file_index < g_file_count) {
                FileRecord* df = &g_file_records[entry->file_index];
                if (fr_usable(df) && df->token_index != nullptr && entry->token_number < df->token_index->count) {
                    const TokenIndexEntry& e = df->token_index->entries[entry->token_number];
                    *answer = {df, e.list, e.position, entry->token_number};
                    if (!tkn_nametab_definitions_seen()) return 1;
                    tentative = true;
                }
            }
        }
    }

    int line = g_search_line;
    static EnclosingListSet lists;
    bool filter = filter_passes(f, probe);
    MacroStores stores;
    if (filter) macro_stores_of(f, probe->name, &stores);
    collect_lists(f, line, stores, &lists);
    tkn_new_search_stamp(kStamp);
    tkn_stamp_file(f, kStamp);

    MdefAnswer a = {nullptr, -1, -1, -1};
    bool found = false, undefined = false;
    int dummy_field = -1;
    for (int k = 0; k < lists.count && !found && !undefined; ++k) {
        int li = lists.lists[k];
        const ObjectList& l = f->object_lists[li];
        bool macro_list = l.kind == PRPObjLst || li == 11 || (l.kind == IncldFlDbLst && (l.flags & OLF_IMPLICIT));
        if (macro_list) {
            if (!filter) {
                if (l.kind == PRPObjLst && tentative) return 1;
                continue;
            }
            if (l.kind == PRPObjLst && !list_may_hold(l, probe)) continue;
            int search_list = (l.kind == IncldFlDbLst) ? li + 1 : li;
            bool copy_list = search_list == 11 || l.kind == IncldFlDbLst;
            // The file's own definitions count from the line after them; a
            // #define list without a record of the name has none.
            bool hit = (l.kind != PRPObjLst || stores.may_hold(l.tokens)) &&
                       search_macro(f, search_list, probe, copy_list ? -1 : line - 1, &a);
            if (!hit) {
                if (l.kind == PRPObjLst && tentative) return 1;
                continue;
            }
            const TokenRecord& r = f->object_lists[a.list].tokens->tokens[a.position];
            if (r.data_type == DT_UNDEF_NAME) {
                undefined = true;
                break;
            }
            if (copy_list && !resolve_copy(&a)) continue;
            found = true;
        } else if (l.kind == IncldFlDbLst) {
            int fi = included_file_index(l);
            if (fi <= 0) continue;
            if (tkn_find_macro_in_included_file(probe, &g_file_records[fi], &a)) {
                f->object_lists[li].include_flags |= 0x100;
                const TokenRecord& r = a.file->object_lists[a.list].tokens->tokens[a.position];
                if (r.data_type == DT_UNDEF_NAME)
                    undefined = true;
                else {
                    found = true;
                    dummy_field = fi;
                }
            }
        }
    }
    if (!found && !undefined && (entry == nullptr || entry->file_index < 0) && f->list_count > 7 &&
        search_macro(f, 7, probe, -1, &a) && is_definition(a.file->object_lists[a.list].tokens->tokens[a.position].data_type))
        found = true;
    if (!found && !undefined && tkn_find_macro_in_includers(probe, &a)) {
        const TokenRecord& r = a.file->object_lists[a.list].tokens->tokens[a.position];
        if (r.data_type == DT_UNDEF_NAME) return 0;
        found = true;
        dummy_field = -2;
    }
    if (!found) return 0;
    *answer = a;
    if (entry != nullptr && tkn_use_name_tables())
        tkn_nametab_set_found(db_file_index(a.file), a.number, dummy_field, table_pos, 0);
    return 1;
}

int tkn_macro_search_is_plain() {
    if (g_parse_flags & 0x200) return 0;
    if (g_parse_flags & 0x10) return 1;
    auto* changed = mdef_hooks().changed_lines_pass;
    if (changed != nullptr && changed() != 0) return 1;
    auto* parsing = mdef_hooks().parse_pass_active;
    return parsing != nullptr && parsing() != 0 && g_parse_name_tables == 0 ? 1 : 0;
}

int tkn_find_macro_in_cond_lists(const TokenRecord* probe, MdefAnswer* answer) {
    *answer = {nullptr, -1, -1, -1};
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr || probe == nullptr || probe->name == nullptr) return 0;
    tkn_reset_search_pools();
    int line = g_search_line;
    static EnclosingListSet lists;
    bool prefix = prefix_may_exist(f, probe);
    MacroStores stores;
    if (prefix) macro_stores_of(f, probe->name, &stores);
    if (collect_lists(f, line, stores, &lists) == 0) return 0;
    MdefAnswer a = {nullptr, -1, -1, -1};
    if (prefix) {
        for (int k = 0; k < lists.count; ++k) {
            int li = lists.lists[k];
            const ObjectList& l = f->object_lists[li];
            if (li != 11 && l.kind != PRPObjLst && l.kind != IncldFlDbLst) continue;
            if (l.kind == PRPObjLst && !stores.may_hold(l.tokens)) continue;
            int search = l.kind == IncldFlDbLst ? li + 1 : li;
            if (search >= f->list_count) continue;
            bool copy_list = search == 11 || l.kind == IncldFlDbLst;
            // The file's own definitions count from the line after them; the
            // copies have no line limit.
            if (!search_macro(f, search, probe, copy_list ? -1 : line - 1, &a)) continue;
            const TokenRecord& r = f->object_lists[a.list].tokens->tokens[a.position];
            if (r.data_type == DT_UNDEF_NAME) return 0;
            if (copy_list && !resolve_copy(&a)) continue;
            *answer = a;
            return 1;
        }
    }
    if (f->list_count > 7 && search_macro(f, 7, probe, -1, &a) &&
        is_definition(a.file->object_lists[a.list].tokens->tokens[a.position].data_type)) {
        *answer = a;
        return 1;
    }
    return 0;
}

TokenRecord* mdef_find_definition(const WCHAR* name, FileRecord** file) {
    if (file) *file = nullptr;
    TokenRecord probe = {};
    probe.name = const_cast<WCHAR*>(name);
    probe.data_type = IDFR;  // the token code of a plain name
    probe.number = -1;
    MdefAnswer a;
    if (!tkn_find_definition_of_token(&probe, &a) || a.file == nullptr) return nullptr;
    TokenRecord* r = &a.file->object_lists[a.list].tokens->tokens[a.position];
    if (!is_definition(r->data_type)) return nullptr;
    if (file) *file = a.file;
    return r;
}

// ---------------------------------------------------------------------------
// The readers' search
// ---------------------------------------------------------------------------

namespace {

// The definition or #undef of the name in list `list` of the file (any line),
// stepping back from a record of another kind.
int macro_record_in(FileRecord* f, int list, const TokenRecord* probe, int skip_stale) {
    const TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    if (b == nullptr || tkn_search_name_in_block(f, list, probe, b, &pos, -1, 0, skip_stale) != 0) return -1;
    for (int p = pos; p >= 0 && b->tokens[p].name != nullptr && db_wcscmp(b->tokens[p].name, probe->name) == 0; --p) {
        const TokenRecord& t = b->tokens[p];
        if ((t.flags & TKF_DELETED) || (skip_stale && (t.flags & TKF_STALE))) continue;
        if (is_macro_record(t.data_type)) return p;
    }
    return -1;
}

TokenRecord* copy_into(int origin, int token, int list) {
    if (mdef_hooks().copy_to_list == nullptr) return nullptr;
    // An existing copy of the same origin is taken first.
    FileRecord* f = g_current_file;
    const TokenRecord* o = tkn_get_record(&g_file_records[origin], token);
    if (o == nullptr) return nullptr;
    if (list >= 0 && list < f->list_count && f->object_lists[list].tokens != nullptr) {
        int p = macro_record_in(f, list, o, 1);
        if (p >= 0) return &f->object_lists[list].tokens->tokens[p];
    }
    int number = mdef_hooks().copy_to_list(origin, token, list);
    return number > 0 ? tkn_get_record(f, number) : nullptr;
}

// A definition in file F or what it includes (no line limit); the record or
// null; *undefined when an #undef was found.
TokenRecord* find_in_include(FileRecord* f, const TokenRecord* probe, FileRecord** where) {
    if (f == nullptr || tkn_file_stamped(f, kStamp)) return nullptr;
    tkn_stamp_file(f, kStamp);
    for (int i = f->list_count - 1; i >= 11; --i) {
        const ObjectList& l = f->object_lists[i];
        if (l.flags & OLF_IN_OMITTED) continue;
        if (l.kind == IncldFlDbLst && !(l.flags & OLF_IMPLICIT)) {
            int fi = included_file_index(l);
            if (fi <= 0) continue;
            if (TokenRecord* r = find_in_include(&g_file_records[fi], probe, where)) return r;
        } else if (l.kind == PRPObjLst && filter_passes(f, probe)) {
            int p = macro_record_in(f, i, probe, 1);
            if (p >= 0) {
                *where = f;
                return &f->object_lists[i].tokens->tokens[p];
            }
        }
    }
    return nullptr;
}

}  // namespace

TokenRecord* tkn_find_declaration(const WCHAR* name, int mode, int line, FileRecord** file, int skip_stale) {
    if (file) *file = nullptr;
    FileRecord* f = g_current_file;
    if (f == nullptr || f->object_lists == nullptr || name == nullptr) return nullptr;
    TokenRecord probe = {};
    probe.name = const_cast<WCHAR*>(name);
    probe.data_type = IDFR;
    probe.number = -1;
    tkn_new_search_stamp(kStamp);
    tkn_stamp_file(f, kStamp);
    static EnclosingListSet lists;
    tkn_collect_cond_entities(f, line, &lists);
    bool filter = prefix_may_exist(f, &probe);
    bool undefined = false;
    bool includes_hold_none = false;
    bool table_asked = false;
    std::int32_t t_file = -1, t_token = -1, t_list = -1;
    bool table_entry = false;
    TokenRecord* answer = nullptr;
    FileRecord* answer_file = nullptr;
    for (int k = 0; k < lists.count && answer == nullptr && !undefined && !err_raised(); ++k) {
        int li = lists.lists[k];
        const ObjectList& l = f->object_lists[li];
        bool include_list = l.kind == IncldFlDbLst && !(l.flags & OLF_IMPLICIT);
        if (include_list) {
            if (includes_hold_none) continue;
            if (!table_asked && tkn_use_name_tables()) {
                table_asked = true;
                table_entry = tkn_nametab_lookup_macro(name, &t_file, &t_token, &t_list) != 0;
                if (table_entry && (t_file < 0 || t_token < 0)) {
                    includes_hold_none = true;
                    continue;
                }
            }
            if (table_entry) {
                if (mode == 0) {
                    if (t_file > 0 && t_file < g_file_count) {
                        answer_file = &g_file_records[t_file];
                        answer = tkn_get_record(answer_file, t_token);
                    }
                } else if (t_list >= 0 && l.file_index == t_list) {
                    answer = copy_into(t_file, t_token, li + 1);
                    answer_file = f;
                }
                continue;
            }
            int fi = included_file_index(l);
            if (fi <= 0 || tkn_file_stamped(&g_file_records[fi], kStamp)) continue;
            FileRecord* where = nullptr;
            TokenRecord* hit = find_in_include(&g_file_records[fi], &probe, &where);
            if (hit == nullptr) continue;
            if (hit->data_type == DT_UNDEF_NAME) {
                undefined = true;
                break;
            }
            if (mode == 1) {
                answer = copy_into(db_file_index(where), hit->number, li + 1);
                answer_file = f;
            } else {
                answer = hit;
                answer_file = where;
            }
            continue;
        }
        if (l.kind == PRPObjLst) {
            if (!filter || !file_may_hold(f, &probe) || !list_may_hold(l, &probe)) continue;
            const TokenBlock* b = l.tokens;
            int pos = 0;
            if (b == nullptr || tkn_search_name_in_block(f, li, &probe, b, &pos, -1, 0, skip_stale) != 0) continue;
            if (!tkn_visible_at_line(b, &pos, line, 0, &probe)) continue;
            TokenRecord* r = &l.tokens->tokens[pos];
            if (r->data_type == DT_UNDEF_NAME) {
                undefined = true;
                break;
            }
            if (is_definition(r->data_type)) {
                answer = r;
                answer_file = f;
            }
            continue;
        }
        if (l.kind == DummyObjLst || li == 11 || (l.kind == IncldFlDbLst && (l.flags & OLF_IMPLICIT))) {
            if (!filter) continue;
            int search = l.kind == IncldFlDbLst ? li + 1 : li;
            int p = macro_record_in(f, search, &probe, skip_stale);
            if (p < 0) continue;
            TokenRecord* r = &f->object_lists[search].tokens->tokens[p];
            if (!is_definition(r->data_type)) continue;
            if (search == 11 && (r->def_file <= 0 || r->def_token <= 0)) continue;
            if (mode == 1 && r->number > 0 && r->number < f->token_index->count &&
                line < f->token_index->entries[r->number].line)
                f->token_index->entries[r->number].line = line;
            answer = r;
            answer_file = f;
        }
    }
    if (answer == nullptr && f->list_count > 7) {
        int p = macro_record_in(f, 7, &probe, skip_stale);
        if (p >= 0 && is_definition(f->object_lists[7].tokens->tokens[p].data_type)) {
            answer = &f->object_lists[7].tokens->tokens[p];
            answer_file = f;
        }
    }
    if (answer == nullptr && !undefined) {
        MdefAnswer a;
        if (tkn_find_macro_in_includers(&probe, &a) && a.file != nullptr) {
            TokenRecord* r = &a.file->object_lists[a.list].tokens->tokens[a.position];
            if (is_definition(r->data_type)) {
                if (mode == 1) {
                    answer = copy_into(db_file_index(a.file), r->number, 11);
                    answer_file = f;
                } else {
                    answer = r;
                    answer_file = a.file;
                }
            }
        }
    }
    if (answer != nullptr && file) *file = answer_file;
    return answer;
}

namespace {

bool list_mentions(FileRecord* f, int list, const WCHAR* name) {
    const TokenBlock* b = f->object_lists[list].tokens;
    const ReferenceStore* s = f->ref_store;
    if (b == nullptr || s == nullptr || s->links == nullptr || s->macros == nullptr) return false;
    for (int p = 0; p < b->count; ++p) {
        const TokenRecord& t = b->tokens[p];
        if (!is_definition(t.data_type)) continue;
        for (int li = t.first_ref, guard = 0; li > 0 && li < s->links->count && guard < s->links->count; ++guard) {
            int rec = s->links->entries[li].record;
            li = s->links->entries[li].next;
            if (rec < 0 || rec >= s->records->count) continue;
            const RefRecord& r = s->records->entries[rec];
            if (r.kind != 8 && r.kind != 9) continue;
            for (int u = r.first_use; u < r.first_use + r.count && u < s->uses->count; ++u) {
                const UseEntry& e = s->uses->entries[u];
                // The second word of a use entry is its flag word: 0x80, an
                // index into the macro text table.
                if (t.data_type == DT_DEF2_NAME && !(e.kind & 0x80)) continue;
                if (e.value < 0 || e.value >= s->macros->index_count) continue;
                int off = s->macros->index[e.value];
                if (off < 0 || off >= s->macros->text_used) continue;
                if (db_wcscmp(s->macros->text + off + 1, name) == 0) return true;
            }
        }
    }
    return false;
}

}  // namespace

int tkn_name_in_macro_bodies(const WCHAR* name, FileRecord* f, int first) {
    if (f == nullptr || f->object_lists == nullptr || name == nullptr) return 0;
    if (first) tkn_new_search_stamp(kStamp);
    if (tkn_file_stamped(f, kStamp)) return 0;
    tkn_stamp_file(f, kStamp);
    for (int i = 15; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == PRPObjLst && list_mentions(f, i, name)) return 1;
        if (l.kind == IncldFlDbLst) {
            int fi = included_file_index(l);
            if (fi > 0 && tkn_name_in_macro_bodies(name, &g_file_records[fi], 0)) return 1;
        }
    }
    return 0;
}

int tkn_name_declared_in_includes(FileRecord* f, const TokenRecord* probe, int line) {
    if (f == nullptr || f->object_lists == nullptr || probe == nullptr) return 1;
    if (line != -1) tkn_new_search_stamp(kStamp);
    if (tkn_file_stamped(f, kStamp)) return 1;
    tkn_stamp_file(f, kStamp);
    int pos = 0;
    if (f->list_count > 3 && tkn_search_name_in_block(f, 3, probe, f->object_lists[3].tokens, &pos, line, 0, 1) == 0)
        return 0;
    for (int i = f->list_count - 1; i >= 11; --i) {
        ObjectList& l = f->object_lists[i];
        if (l.kind == DummyObjLst || l.kind == LocalObjLst || l.kind == FunLclLst) continue;
        if (line != -1 && l.first_line > line) continue;
        if (l.kind == IncldFlDbLst) {
            int fi = included_file_index(l);
            if (fi > 0 && !tkn_file_stamped(&g_file_records[fi], kStamp) &&
                tkn_name_declared_in_includes(&g_file_records[fi], probe, -1) == 0) {
                if (line != -1) l.include_flags |= 0x100;
                return 0;
            }
            continue;
        }
        if ((l.flags & OLF_IN_OMITTED) && l.tokens != nullptr &&
            tkn_search_name_in_block(f, i, probe, l.tokens, &pos, line, 0, 1) == 0)
            return 0;
    }
    return 1;
}
