// Name search in object lists and scope collection.
#include "nsrch_name_search.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <cstring>
#include <functional>
#include <vector>

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "olx_line_index.h"
#include "tkn_name_directory.h"

std::int32_t g_parse_name_tables = 0;
std::int32_t g_search_line = 0;
IncludeStack g_include_stack = {nullptr, 0, 0};

NsrchHooks& nsrch_hooks() {
    static NsrchHooks hooks;
    return hooks;
}

int tkn_name_space_of_dt(int data_type) {
    switch (data_type) {
        case DT_STRUCT_TAG:
        case DT_UNION_TAG: return 8;
        case DT_ENUM_TAG: return 4;
        case DT_LABEL: return 2;
        default: return 1;
    }
}

int tkn_use_name_tables() { return g_parse_name_tables == 1 ? 1 : 0; }

int tkn_use_saved_cond_lists(const FileRecord* file) {
    auto* cached = nsrch_hooks().cond_lists_cached;
    return tkn_use_name_tables() == 1 && cached != nullptr && nsrch_hooks().load_cond_lists != nullptr &&
                   cached(file) != 0
               ? 1
               : 0;
}

int nsrch_record_line(const FileRecord* file, const TokenRecord* r) {
    if (file == nullptr || file->token_index == nullptr || r == nullptr) return -1;
    if (r->number <= 0 || r->number >= file->token_index->count) return -1;
    return file->token_index->entries[r->number].line;
}

int nsrch_list_covers(const ObjectList* l, int line, int ordinal) {
    if (l == nullptr || line > l->last_line || line < l->first_line) return 0;
    if (line == l->first_line && ordinal < l->start_ordinal) return 0;
    // A list still open on its last line (no end ordinal yet) covers it whole.
    if (line == l->last_line) return (l->end_ordinal <= 0 || ordinal <= l->end_ordinal) ? 1 : 0;
    return 1;
}

namespace {

bool same_name(const TokenRecord& r, const WCHAR* name) {
    return r.name != nullptr && name != nullptr && db_wcscmp(r.name, name) == 0;
}

bool dead(const TokenRecord& r, int skip_stale) {
    return (r.flags & TKF_DELETED) != 0 || (skip_stale && (r.flags & TKF_STALE) != 0);
}

int compare_probe(const WCHAR* probe, const TokenRecord& r) {
    const WCHAR* b = r.name;
    if (b == nullptr) return 1;  // a record without a name is smaller
    // db_wcscmp, in line: the binary searches make most of the comparisons.
    const WCHAR* a = probe;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(*a) - static_cast<int>(*b);
}

}  // namespace

namespace {

// The binary search of a name in a sorted block, narrowed to the run of its
// first character (every list but 2): 1 and the position of a record of the
// name, or 0 and the insertion position (where the search stopped).
int binary_search_name(const TokenBlock* block, int list, const WCHAR* name, int* position) {
    *position = 0;
    if (block == nullptr || block->count <= 0 || block->capacity <= 0 || block->tokens == nullptr || name == nullptr)
        return 0;
    const TokenRecord* t = block->tokens;
    int low = 0, high = block->count - 1;
    WCHAR c0 = name[0];
    if (list != 2 && c0 >= u'A' && c0 <= u'z') {
        int b = tp_first_char_bucket(c0);
        if (block->name_runs[b][0] < 0) {
            int pos = 0;
            for (int k = b - 1; k >= 0; --k)
                if (block->name_runs[k][0] >= 0) {
                    pos = block->name_runs[k][1] + 1;
                    break;
                }
            *position = pos;
            return 0;
        }
        low = block->name_runs[b][0];
        high = block->name_runs[b][1];
        if (high >= block->count) high = block->count - 1;
        if (low > high) {
            *position = low;
            return 0;
        }
    }
    for (;;) {
        int mid = (low + high) / 2;
        int c = compare_probe(name, t[mid]);
        if (c == 0) {
            *position = mid;
            return 1;
        }
        if (c < 0) {
            if (mid > low) {
                high = mid - 1;
                continue;
            }
            *position = low;
            return 0;
        }
        if (high == low) {
            *position = high + 1;
            return 0;
        }
        low = mid + 1;
        if (low > high) {
            *position = low;
            return 0;
        }
    }
}

}  // namespace

int tkn_search_name_in_block(FileRecord* file, int list, const TokenRecord* probe, const TokenBlock* block,
                             int* position, int line, int name_space, int skip_stale) {
    *position = 0;
    if (probe == nullptr || probe->name == nullptr) return 1;
    int found = 0;
    if (!binary_search_name(block, list, probe->name, &found)) {
        *position = found;
        return 1;
    }
    const TokenRecord* t = block->tokens;
    const WCHAR* name = probe->name;

    int p = found;
    bool refine = list >= 11 || (list >= 0 && list <= 3) || list == 6 || (t[p].flags & (TKF_STALE | TKF_DELETED));
    if (refine) {
        // a. A record without a number: the nearest numbered, named record of
        // the same name stands in for it.
        if (t[p].number == -1) {
            int stand_in = -1;
            for (int k = p - 1; k >= 0; --k) {
                if (t[k].number == -1 || t[k].name == nullptr) continue;
                if (same_name(t[k], name)) stand_in = k;
                break;
            }
            if (stand_in < 0)
                for (int k = p + 1; k < block->count; ++k) {
                    if (t[k].number == -1 || t[k].name == nullptr) continue;
                    if (same_name(t[k], name)) stand_in = k;
                    break;
                }
            if (stand_in < 0) {
                *position = p;
                return 1;
            }
            p = stand_in;
        }
        int d = nsrch_record_line(file, &t[p]);
        bool suspected = probe->data_type == DT_SUSPTD_TYPE || probe->data_type == DT_SUSPTD_TYPE_USING_SU_TAG;
        bool fixed_list = (list >= 0 && list <= 3) || list == 11 || list == 12;
        if (line == -1 || (fixed_list && !suspected)) {
            while (p + 1 < block->count && same_name(t[p + 1], name)) ++p;
            while (p >= 0 && same_name(t[p], name) && dead(t[p], skip_stale)) --p;
            if (p < 0) {
                *position = 0;
                return 1;
            }
            if (!same_name(t[p], name)) {
                *position = p + 1;
                return 1;
            }
        } else {
            if (d <= line) {
                // A record declared on the line itself is visible wherever the
                // binary search happened to land.
                while (p + 1 < block->count && same_name(t[p + 1], name) && !(t[p + 1].flags & TKF_DELETED) &&
                       nsrch_record_line(file, &t[p + 1]) <= line)
                    ++p;
            } else {
                --p;
            }
            while (p >= 0 && same_name(t[p], name) &&
                   (dead(t[p], skip_stale) || nsrch_record_line(file, &t[p]) > line))
                --p;
            if (p < 0) {
                *position = 0;
                return 1;
            }
            if (!same_name(t[p], name)) {
                *position = p + 1;
                return 1;
            }
        }
    }
    // Name space.
    if (name_space != 0) {
        int want = tkn_name_space_of_dt(probe->data_type);
        int q = p;
        while (q >= 0 && same_name(t[q], name) &&
               (dead(t[q], skip_stale) || tkn_name_space_of_dt(t[q].data_type) != want))
            --q;
        if (q < 0 || !same_name(t[q], name)) {
            *position = p + 1;
            return 1;
        }
        p = q;
    }
    *position = p;
    if (nsrch_hooks().copy_pool_holds != nullptr &&
        nsrch_hooks().copy_pool_holds(db_file_index(file), t[p].number))
        return 1;
    return 0;
}

int tkn_visible_at_line(const TokenBlock* block, int* position, int line, int name_space, const TokenRecord* probe) {
    if (block == nullptr || probe == nullptr || probe->name == nullptr) return 0;
    const TokenRecord* t = block->tokens;
    int p = *position;
    if (p >= block->count) p = block->count - 1;
    while (p >= 0 && ((t[p].flags & (TKF_STALE | TKF_DELETED)) || nsrch_record_line(g_current_file, &t[p]) > line))
        --p;
    if (p < 0 || !same_name(t[p], probe->name)) return 0;
    if (name_space != 0) {
        int want = tkn_name_space_of_dt(probe->data_type);
        while (tkn_name_space_of_dt(t[p].data_type) != want) {
            --p;
            while (p >= 0 && (t[p].flags & (TKF_STALE | TKF_DELETED))) --p;
            if (p < 0 || !same_name(t[p], probe->name)) return 0;
        }
    }
    *position = p;
    return 1;
}

namespace {

// ObjectList flags of the lists tied to a function body.
constexpr std::uint32_t kFunctionBody = 0x1;  // on a function list
constexpr std::uint32_t kFunctionTied = 0x8;

bool executable_kind(int k) { return (k >= LT_ASGN_STMT && k <= LT_RETURN_STMT) || k == LT_SI_STMT || k == LT_UNMATCHED_ELSE; }
bool function_header_kind(int k) { return k == LT_FUN_DEFN_HDR || k == LT_OFH; }

// The statement the line table holds at (line, statement) or after it; its
// cursor, or false when no statement starts at or after the line.
bool statement_at_or_after(int line, int statement, LtCursor* out) {
    FileRecord* f = g_current_file;
    if (f == nullptr || f->line_index == nullptr) return false;
    int n = f->line_index->line_count;
    int start = -1;
    for (int l = line < 0 ? 0 : line; l <= n; ++l) {
        int v = lt_line_value(l);
        if (v != 0 && v != -1 && v != -2 && v != -4 && v != -5) {
            start = l;
            break;
        }
    }
    if (start < 0) return false;
    LtCursor c = g_empty_lt_cursor;
    c.line = start;
    c.ordinal = statement > 1 ? statement - 1 : 0;
    lt_cursor_walk(&c, LT_WALK_FORWARD, true);
    *out = c;
    return true;
}

// Whether a list tied to a function is passed over at the position.
bool skip_function_tied(FileRecord* file, const ObjectList& l, int statement, int line) {
    bool function_list = l.kind == FunLclLst;
    // While the caret's text is analysed in an open edit region, outside
    // the tokens panel's phrase build.
    auto* phrase = db_services().tokens_panel.phrase_build_active;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    if ((phrase == nullptr || phrase() == 0) && (g_construction_mode & 0x1) && db_edit_region(&a, &b, &c, &d))
        return true;
    NsrchHooks& h = nsrch_hooks();
    bool parsing = h.parse_pass_active == nullptr || h.parse_pass_active() != 0 || db_update_mode();
    if (parsing) {
        int kind = 0, head_written = 0;
        if (h.append_state != nullptr) h.append_state(&kind, &head_written);
        if (!function_list) return function_header_kind(kind);
        return head_written != 0 && executable_kind(kind);
    }
    if (file != g_current_file) return false;
    LtCursor at = g_empty_lt_cursor;
    if (!statement_at_or_after(line, statement, &at)) return true;
    if (!function_list) return function_header_kind(at.kind);
    return h.is_function_definition != nullptr && h.is_function_definition(&at) == 1 && executable_kind(at.kind);
}

}  // namespace

namespace {

// Beside one file's list array (the current file's, as a rule): the indexes
// (from 11 on, ascending) of every list that may be a scope, that is every
// list but the #define lists, and the indexes of every list that may carry
// OLF_COLLECTED. Both may hold more than that, never less. A #define list
// stays one from its creation on; only the collections set the mark (and a
// new slot, whose flags its creator may copy from another list, is counted
// as marked). The aid holds while the array is the one it was made for: the
// same record, address, list count and serial of the arrays.
struct WalkAid {
    ListArrayStamp stamp;
    bool valid = false;
    std::vector<std::int32_t> scopes;
    std::vector<std::int32_t> marked;
};
WalkAid g_aid;

// The marks of a collection of the conditional lists made for a macro
// search are written when something could see them (see settle_marks).
// The file is kept by its index: the file table may move meanwhile.
struct PendingMarks {
    int file = -1;  // -1: nothing pending
    const ObjectList* lists = nullptr;
    int count = 0;
    int line = 0;
};
PendingMarks g_pending;

bool pending_on(const FileRecord* f) { return g_pending.file >= 0 && db_file_index(f) == g_pending.file; }

bool cond_takes(const ObjectList& l, int line) {
    std::uint32_t flags = l.flags;
    // A definition holds from its line on, as a header's do from the
    // #include on; those of a branch left out hold only inside it.
    return !(flags & OLF_NOT_COLLECTED) && l.first_line <= line && (l.kind == IncldFlDbLst || l.kind == PRPObjLst) &&
           !((flags & OLF_IN_OMITTED) && l.last_line < line);
}

void settle_pending(int low, int high, int at, int shift);
void kinds_slot_opened(const FileRecord* f, int index);
void kinds_list_removed(const FileRecord* f, int index);
void kinds_moved(const FileRecord* f, const ObjectList* old_lists);
void slot_opened_in_aid(const FileRecord* file, int index);
void removed_in_aid(const FileRecord* file, int index);
void marks_cleared_in_aid(const FileRecord* file, int lowest);

// A collection of `file` that writes the mark of every list from 11 up
// replaces what is pending there; any other settles it first.
void before_collection(const FileRecord* file, bool whole, bool decided_after = false) {
    if (g_pending.file < 0) return;
    // A whole collection that reports the lowest list it wrote decides at
    // its end (finish_collection).
    if (whole && decided_after && pending_on(file)) return;
    if (whole && pending_on(file) && file->list_count - 11 < NSRCH_MAX_LISTS)
        g_pending.file = -1;
    else
        settle_pending(11, g_pending.count, -1, 0);
}

// A whole collection wrote every mark from `lowest` up: the pending marks
// there are overwritten, the ones below it are written now.
void finish_collection(const FileRecord* file, int lowest) {
    if (!pending_on(file)) return;
    if (lowest <= 11)
        g_pending.file = -1;
    else
        settle_pending(11, lowest, -1, 0);
}

bool aid_fits(const FileRecord* f) {
    return g_aid.valid && g_aid.stamp.fits(f);
}

// Whether the collection of ordinary identifiers' scopes takes list i (its
// mark aside).
bool enclosing_takes(FileRecord* file, int i, int statement, int line) {
    const ObjectList& l = file->object_lists[i];
    if (l.flags & (OLF_NOT_COLLECTED | OLF_IMPLICIT)) return false;
    if (l.kind == PRPObjLst) return false;
    if (l.kind == DummyObjLst) {
        const ObjectList& inc = file->object_lists[i - 1];
        if (inc.kind != IncldFlDbLst || (inc.include_flags & OLI_BOUND) == 0) return false;
    }
    if (l.kind == IncldFlDbLst || l.kind == DummyObjLst) {
        // An include (and the copies made through it) is visible from its
        // line on; in an omitted block only up to the block's end.
        const ObjectList& inc = l.kind == DummyObjLst ? file->object_lists[i - 1] : l;
        if (inc.first_line > line || ((inc.flags & OLF_IN_OMITTED) && inc.last_line < line)) return false;
    } else if (!nsrch_list_covers(&l, line, statement)) {
        return false;
    }
    bool tied = (l.kind == FunLclLst && (l.flags & kFunctionBody)) || l.kind == LocalObjLst ||
                (l.flags & kFunctionTied);
    return !(tied && skip_function_tied(file, l, statement, line));
}

// The collection over every list; the aid is made anew from it when the
// walk reaches list 11 and asks no hook that could start another collection.
void collect_enclosing_walk(FileRecord* file, int statement, int line, EnclosingListSet* out) {
    bool remake = nsrch_hooks().parse_pass_active == nullptr;
    g_aid.valid = false;
    if (remake) {
        g_aid.scopes.clear();
        g_aid.marked.clear();
    }
    int i = file->list_count - 1;
    for (; i >= 11 && out->count < NSRCH_MAX_LISTS; --i) {
        ObjectList& l = file->object_lists[i];
        if (remake && l.kind != PRPObjLst) g_aid.scopes.push_back(i);
        if (l.flags & OLF_COLLECTED) l.flags &= ~OLF_COLLECTED;
        if (!enclosing_takes(file, i, statement, line)) continue;
        l.flags |= OLF_COLLECTED;
        out->lists[out->count++] = i;
    }
    if (out->count < NSRCH_MAX_LISTS && file->list_count > 12) {
        file->object_lists[12].flags |= OLF_COLLECTED;
        out->lists[out->count++] = 12;
    }
    if (!remake || i >= 11) return;
    std::reverse(g_aid.scopes.begin(), g_aid.scopes.end());
    g_aid.marked.assign(out->lists, out->lists + out->count);
    g_aid.stamp.take(file);
    g_aid.valid = true;
}

}  // namespace

void tkn_collect_enclosing_entities(FileRecord* file, int statement, int line, EnclosingListSet* out) {
    out->count = 0;
    if (file == nullptr || file->object_lists == nullptr) return;
    // The aid serves only while judging a list asks nothing that could run
    // another collection meanwhile: the same lists are then taken, and the
    // marks end the same, in whatever order the lists are looked at.
    bool with_aid = aid_fits(file) && nsrch_hooks().parse_pass_active == nullptr;
    // Either way every mark from list 11 up is written (fewer than the
    // set's capacity of lists).
    before_collection(file, true, with_aid);
    if (!with_aid) {
        collect_enclosing_walk(file, statement, line, out);
        return;
    }
    ObjectList* lists = file->object_lists;
    int lowest = 11;
    // A list is taken only when its span holds the line, or it is an include
    // list (or the dummy list after one) that starts at or before it: with
    // the line index those are the only lists looked at, latest first. The
    // #define lists are never taken and the index leaves them out.
    if (const std::vector<std::int32_t>* reach = olx_scopes_in_reach(file, line)) {
        static std::vector<std::int32_t> candidates;
        candidates.clear();
        // The index answers highest first; a dummy list goes just before
        // its include list, which keeps that order.
        for (std::int32_t i : *reach) {
            if (lists[i].kind == IncldFlDbLst && i + 1 < file->list_count && lists[i + 1].kind == DummyObjLst)
                candidates.push_back(i + 1);
            candidates.push_back(i);
        }
        if (!std::is_sorted(candidates.begin(), candidates.end(), std::greater<std::int32_t>()))
            std::sort(candidates.begin(), candidates.end(), std::greater<std::int32_t>());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (std::int32_t i : candidates) {
            if (out->count >= NSRCH_MAX_LISTS) break;
            if (i < 11 || lists[i].kind == PRPObjLst || !enclosing_takes(file, i, statement, line)) continue;
            out->lists[out->count++] = i;
            if (out->count == NSRCH_MAX_LISTS) lowest = i;
        }
    } else {
        std::vector<std::int32_t>& scopes = g_aid.scopes;
        // The scopes, latest first, as the walk over every list meets them;
        // the #define lists met on the way leave the aid.
        int k = static_cast<int>(scopes.size()) - 1;
        int kept = k;
        for (; k >= 0 && out->count < NSRCH_MAX_LISTS; --k) {
            int i = scopes[k];
            if (lists[i].kind == PRPObjLst) continue;
            scopes[kept--] = i;
            if (!enclosing_takes(file, i, statement, line)) continue;
            out->lists[out->count++] = i;
            if (out->count == NSRCH_MAX_LISTS) lowest = i;
        }
        scopes.erase(scopes.begin() + (k + 1), scopes.begin() + (kept + 1));
    }
    // The walk clears every mark from the lowest list it reached up.
    std::vector<std::int32_t>& marked = g_aid.marked;
    std::size_t still = 0;
    for (std::int32_t m : marked) {
        if (m >= lowest && m < file->list_count) {
            if (lists[m].flags & OLF_COLLECTED) lists[m].flags &= ~OLF_COLLECTED;
        } else if (m >= 11 && m < lowest) {
            marked[still++] = m;
        }
    }
    marked.resize(still);
    for (int n = 0; n < out->count; ++n) {
        lists[out->lists[n]].flags |= OLF_COLLECTED;
        marked.push_back(out->lists[n]);
    }
    if (out->count < NSRCH_MAX_LISTS && file->list_count > 12) {
        lists[12].flags |= OLF_COLLECTED;
        out->lists[out->count++] = 12;
        marked.push_back(12);
    }
    finish_collection(file, lowest);
}

namespace {

std::vector<std::uint32_t> g_list_shapes;  // by file index

void shape_changed(const FileRecord* file) {
    int i = db_file_index(file);
    if (i < 0) return;
    if (static_cast<std::size_t>(i) >= g_list_shapes.size()) g_list_shapes.resize(static_cast<std::size_t>(i) + 1, 0);
    ++g_list_shapes[static_cast<std::size_t>(i)];
}

}  // namespace

std::uint32_t nsrch_list_shape(const FileRecord* file) {
    int i = db_file_index(file);
    return i >= 0 && static_cast<std::size_t>(i) < g_list_shapes.size() ? g_list_shapes[static_cast<std::size_t>(i)] : 0;
}

void nsrch_list_slot_opened(const FileRecord* file, int index) {
    if (file == nullptr) return;
    shape_changed(file);
    kinds_slot_opened(file, index);
    slot_opened_in_aid(file, index);
    // The pending marks were made on the lists before the new (empty) one.
    if (pending_on(file)) {
        if (g_pending.lists == file->object_lists && g_pending.count == file->list_count - 1) {
            g_pending.count = file->list_count;
            settle_pending(11, file->list_count, index, 1);
        } else {
            g_pending.file = -1;
        }
    }
}

namespace {

void slot_opened_in_aid(const FileRecord* file, int index) {
    if (!g_aid.valid || g_aid.stamp.file != file) return;
    if (!g_aid.stamp.fits(file, file->list_count - 1)) {
        g_aid.valid = false;
        return;
    }
    // The scopes are ascending.
    for (auto it = std::lower_bound(g_aid.scopes.begin(), g_aid.scopes.end(), index); it != g_aid.scopes.end(); ++it)
        ++*it;
    for (std::int32_t& v : g_aid.marked)
        if (v >= index) ++v;
    if (index >= 11) {
        // The new list's kind is not known yet; its flags may be copied.
        g_aid.scopes.insert(std::lower_bound(g_aid.scopes.begin(), g_aid.scopes.end(), index), index);
        g_aid.marked.push_back(index);
    }
    g_aid.stamp.count = file->list_count;
}

void removed_in_aid(const FileRecord* file, int index) {
    if (!g_aid.valid || g_aid.stamp.file != file) return;
    if (!g_aid.stamp.fits(file, file->list_count + 1)) {
        g_aid.valid = false;
        return;
    }
    auto drop = [index](std::vector<std::int32_t>& v) {
        std::size_t n = 0;
        for (std::int32_t x : v) {
            if (x == index) continue;
            v[n++] = x > index ? x - 1 : x;
        }
        v.resize(n);
    };
    drop(g_aid.scopes);
    drop(g_aid.marked);
    g_aid.stamp.count = file->list_count;
}

}  // namespace

void nsrch_list_removed(const FileRecord* file, int index) {
    if (file == nullptr) return;
    shape_changed(file);
    kinds_list_removed(file, index);
    removed_in_aid(file, index);
    // The pending marks go with the lists that remain.
    if (pending_on(file)) {
        if (g_pending.lists == file->object_lists && g_pending.count == file->list_count + 1) {
            g_pending.count = file->list_count;
            settle_pending(11, file->list_count, index, -1);
        } else {
            g_pending.file = -1;
        }
    }
}

void nsrch_lists_moved(const FileRecord* file, const ObjectList* old_lists) {
    if (file != nullptr) shape_changed(file);
    if (file != nullptr) kinds_moved(file, old_lists);
    if (file != nullptr && g_aid.valid) g_aid.stamp.follow_move(file, old_lists);
    if (file != nullptr && pending_on(file) && g_pending.lists == old_lists) g_pending.lists = file->object_lists;
}

namespace {

// A walk from the last list down to `lowest` has written those marks; the
// pending ones below it are written now.
void settle_pending_below(const FileRecord* file, int lowest) {
    if (file == nullptr || !pending_on(file)) return;
    if (lowest <= 11)
        g_pending.file = -1;
    else
        settle_pending(11, lowest, -1, 0);
}

}  // namespace

void nsrch_marks_cleared(const FileRecord* file, int lowest) {
    settle_pending_below(file, lowest);
    marks_cleared_in_aid(file, lowest);
}

namespace {

void marks_cleared_in_aid(const FileRecord* file, int lowest) {
    if (file == nullptr || !aid_fits(file)) return;
    std::size_t still = 0;
    for (std::int32_t m : g_aid.marked)
        if (m >= 11 && m < lowest) g_aid.marked[still++] = m;
    g_aid.marked.resize(still);
}

}  // namespace

void nsrch_mark_noted(const FileRecord* file, int index) {
    if (file != nullptr && aid_fits(file)) g_aid.marked.push_back(index);
}

void nsrch_marks_replaced(const FileRecord* file, int lowest, const std::int32_t* lists, int n) {
    if (file == nullptr) return;
    settle_pending_below(file, lowest);
    if (!aid_fits(file)) return;
    std::vector<std::int32_t>& marked = g_aid.marked;
    if (lowest <= 11) {
        // Nothing below `lowest` stays: the set becomes the new lists (the
        // common case from one statement to the next: the same ones).
        if (static_cast<int>(marked.size()) == n && std::equal(lists, lists + n, marked.data())) return;
        marked.assign(lists, lists + n);
        return;
    }
    std::size_t still = 0;
    for (std::int32_t m : marked)
        if (m >= 11 && m < lowest) marked[still++] = m;
    marked.resize(still);
    marked.insert(marked.end(), lists, lists + n);
}

void nsrch_marks_kept(const FileRecord* file, int lowest) {
    // The known set stays as it is.
    settle_pending_below(file, lowest);
}

const std::vector<std::int32_t>* nsrch_marked_lists(const FileRecord* file) {
    return (file != nullptr && aid_fits(file)) ? &g_aid.marked : nullptr;
}

namespace {

const std::vector<std::int32_t>& cond_kind_lists(const FileRecord* f);

// settle_pending with the lists that may carry a mark known (the aid fits):
// those not taken lose theirs, and only lists of the conditional kinds (and
// the one that was list 11) can be taken, latest first as the walk over
// every list meets them.
void settle_known(FileRecord* file, int low, int high, int at, int shift) {
    ObjectList* lists = file->object_lists;
    // The index the list had when the collection was made; -1: the walk
    // passes over it.
    auto old_of = [&](int i) {
        int old = i;
        if (shift > 0) {
            if (i == at) return -1;
            if (i > at) old = i - 1;
        } else if (shift < 0 && i >= at) {
            old = i + 1;
        }
        return old < 11 ? -1 : old;
    };
    int line = g_pending.line;
    std::vector<std::int32_t>& marked = g_aid.marked;
    for (std::int32_t i : marked) {
        if (i < low || i >= high) continue;
        int old = old_of(i);
        if (old < 0 || old == 11 || cond_takes(lists[i], line)) continue;
        lists[i].flags &= ~OLF_COLLECTED;
    }
    int eleven = shift > 0 && at <= 11 ? 12 : 11;
    const std::vector<std::int32_t>& kinds = cond_kind_lists(file);
    auto k = kinds.rbegin();
    bool eleven_left = true;
    for (;;) {
        int i;
        if (k != kinds.rend() && (!eleven_left || *k >= eleven)) {
            i = *k++;
            if (i == eleven) eleven_left = false;
        } else if (eleven_left) {
            i = eleven;
            eleven_left = false;
        } else {
            break;
        }
        if (i >= high) continue;
        if (i < low) break;
        int old = old_of(i);
        if (old < 0 || !(old == 11 || cond_takes(lists[i], line))) continue;
        lists[i].flags |= OLF_COLLECTED;
        marked.push_back(i);
    }
}

// Writes the pending marks on the lists from `low` up to `high` (current
// indexes) as the collection would have left them: a list takes its mark
// when the collection took it, list 11 always. `shift` tells how the array
// changed since: 1, a slot opened at `at` (it had no mark then and keeps
// none); -1, the list at `at` removed.
void settle_pending(int low, int high, int at, int shift) {
    int index = g_pending.file;
    g_pending.file = -1;
    if (index < 0 || index >= g_file_count) return;
    FileRecord* file = &g_file_records[index];
    if (file->object_lists == nullptr || file->object_lists != g_pending.lists ||
        file->list_count != g_pending.count)
        return;
    if (high > file->list_count) high = file->list_count;
    if (low < 0) low = 0;
    bool noting = aid_fits(file);
    ObjectList* lists = file->object_lists;
    if (noting) {
        settle_known(file, low, high, at, shift);
        return;
    }
    for (int i = high - 1; i >= low; --i) {
        int old = i;
        if (shift > 0) {
            if (i == at) continue;
            if (i > at) old = i - 1;
        } else if (shift < 0 && i >= at) {
            old = i + 1;
        }
        if (old < 11) continue;
        ObjectList& l = lists[i];
        bool take = old == 11 || cond_takes(l, g_pending.line);
        std::uint32_t flags = l.flags;
        std::uint32_t marked = take ? (flags | OLF_COLLECTED) : (flags & ~OLF_COLLECTED);
        if (marked != flags) l.flags = marked;
        if (take && noting) g_aid.marked.push_back(i);
    }
}

// Where the store of each #define list sits in the current file's array;
// an entry is believed only when the list there still has that store (a
// store belongs to one list: it is freed with it). An open-addressing table
// by the store's address; an entry is never removed, only made -1.
class StoreIndex {
public:
    const FileRecord* file = nullptr;
    // The entry of the store, entered as -1 when new.
    std::int32_t& at(const TokenBlock* b) {
        if ((used_ + 1) * 2 > keys_.size()) grow();
        std::size_t i = slot(b);
        if (keys_[i] == nullptr) {
            keys_[i] = b;
            values_[i] = -1;
            ++used_;
        }
        return values_[i];
    }
    void clear() {
        keys_.clear();
        values_.clear();
        used_ = 0;
    }

private:
    std::vector<const TokenBlock*> keys_;
    std::vector<std::int32_t> values_;
    std::size_t used_ = 0;

    std::size_t slot(const TokenBlock* b) const {
        const std::size_t mask = keys_.size() - 1;
        std::size_t i = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(b) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
        while (keys_[i] != nullptr && keys_[i] != b) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<const TokenBlock*> keys;
        std::vector<std::int32_t> values;
        keys.swap(keys_);
        values.swap(values_);
        std::size_t n = keys.empty() ? 1024 : keys.size() * 2;
        keys_.assign(n, nullptr);
        values_.assign(n, -1);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == nullptr) continue;
            std::size_t i = slot(keys[k]);
            keys_[i] = keys[k];
            values_[i] = values[k];
        }
    }
};
StoreIndex g_store_index;

// The #define list holding the store, or -1. The first store asked about in
// a file has every #define list's store entered; a store not met before is
// looked for from the last list down: new lists come last.
int list_of_store(const FileRecord* file, const TokenBlock* b) {
    const ObjectList* lists = file->object_lists;
    if (g_store_index.file != file) {
        g_store_index.file = file;
        g_store_index.clear();
        for (int i = 11; i < file->list_count; ++i)
            if (lists[i].kind == PRPObjLst && lists[i].tokens != nullptr) g_store_index.at(lists[i].tokens) = i;
    }
    std::int32_t& known = g_store_index.at(b);
    int below = file->list_count - 1;
    int i = known;
    if (i >= 11 && i < file->list_count) {
        if (lists[i].tokens == b && lists[i].kind == PRPObjLst) return i;
        // Lists opened below it moved it up: it is looked for from there up,
        // then below (a store is held by one list, so the order of the walk
        // does not change the answer).
        for (int k = i + 1; k < file->list_count; ++k) {
            if (lists[k].tokens != b || lists[k].kind != PRPObjLst) continue;
            known = k;
            return k;
        }
        below = i - 1;
    } else {
        // A store not met before: among the #define lists, latest first.
        const std::vector<std::int32_t>& kinds = cond_kind_lists(file);
        for (auto k = kinds.rbegin(); k != kinds.rend(); ++k) {
            if (*k >= file->list_count || lists[*k].tokens != b || lists[*k].kind != PRPObjLst) continue;
            known = *k;
            return *k;
        }
    }
    for (int k = below; k >= 11; --k) {
        if (lists[k].tokens != b || lists[k].kind != PRPObjLst) continue;
        known = k;
        return k;
    }
    known = -1;
    return -1;
}

bool store_listed(const TokenBlock* const* stores, int store_count, const TokenBlock* b) {
    for (int k = 0; k < store_count; ++k)
        if (stores[k] == b) return true;
    return false;
}

// The lists from 11 up that may be #define or include lists (kind set or
// not yet set), and those that may be include lists, ascending, as a walk
// over the array made after its last change of shape would find them.
//
// They follow the array's changes instead of being made anew: a slot opened
// shifts the indexes above it and enters as a slot without a kind (which is
// what it is then), a list removed leaves and shifts the indexes above it.
// A list keeps the kind it is given as long as the array keeps its address
// and serial (only a new slot is given one), so the slots that had no kind
// when last looked at are the only ones looked at again, and that only after
// a change of shape (before it the walk would not have been made again).
// Anything else (another file, another array, a change not passed through
// here) makes them anew from every list.
struct CondKindLists {
    ListArrayStamp stamp;
    bool reshaped = false;
    std::vector<std::int32_t> cond;
    std::vector<std::int32_t> include;
    std::vector<std::int32_t> unset;  // kind EMPTY when last looked at
};
CondKindLists g_kinds;

bool kinds_follow(const FileRecord* f, int count) {
    return g_kinds.stamp.fits(f, count);
}

void shift_from(std::vector<std::int32_t>& v, int index, int by) {
    for (auto it = std::lower_bound(v.begin(), v.end(), index); it != v.end(); ++it) *it += by;
}

void kinds_slot_opened(const FileRecord* f, int index) {
    if (!kinds_follow(f, f->list_count - 1)) {
        g_kinds.stamp.file = nullptr;
        return;
    }
    for (std::vector<std::int32_t>* v : {&g_kinds.cond, &g_kinds.include, &g_kinds.unset}) {
        shift_from(*v, index, 1);
        if (index >= 11) v->insert(std::lower_bound(v->begin(), v->end(), index), index);
    }
    g_kinds.stamp.count = f->list_count;
    g_kinds.reshaped = true;
}

void kinds_list_removed(const FileRecord* f, int index) {
    if (!kinds_follow(f, f->list_count + 1)) {
        g_kinds.stamp.file = nullptr;
        return;
    }
    for (std::vector<std::int32_t>* v : {&g_kinds.cond, &g_kinds.include, &g_kinds.unset}) {
        auto at = std::lower_bound(v->begin(), v->end(), index);
        if (at != v->end() && *at == index) at = v->erase(at);
        for (; at != v->end(); ++at) --*at;
    }
    g_kinds.stamp.count = f->list_count;
    g_kinds.reshaped = true;
}

void kinds_moved(const FileRecord* f, const ObjectList* old_lists) {
    g_kinds.stamp.follow_move(f, old_lists);
}

// Drops from the sorted `v` the entries of the sorted `gone`.
void drop_sorted(std::vector<std::int32_t>& v, const std::vector<std::int32_t>& gone) {
    if (gone.empty()) return;
    auto from = std::lower_bound(v.begin(), v.end(), gone.front());
    std::size_t g = 0;
    auto out = from;
    for (auto it = from; it != v.end(); ++it) {
        while (g < gone.size() && gone[g] < *it) ++g;
        if (g < gone.size() && gone[g] == *it) continue;
        *out++ = *it;
    }
    v.erase(out, v.end());
}

const CondKindLists& kind_lists(const FileRecord* f) {
    CondKindLists& c = g_kinds;
    if (!kinds_follow(f, f->list_count)) {
        c.cond.clear();
        c.include.clear();
        c.unset.clear();
        for (int i = 11; i < f->list_count; ++i) {
            int k = f->object_lists[i].kind;
            if (k == IncldFlDbLst || k == PRPObjLst || k == EMPTY) c.cond.push_back(i);
            if (k == IncldFlDbLst || k == EMPTY) c.include.push_back(i);
            if (k == EMPTY) c.unset.push_back(i);
        }
        c.stamp.take(f);
        c.reshaped = false;
    } else if (c.reshaped) {
        c.reshaped = false;
        static std::vector<std::int32_t> not_cond, not_include;
        not_cond.clear();
        not_include.clear();
        std::size_t still = 0;
        for (std::int32_t i : c.unset) {
            int k = f->object_lists[i].kind;
            if (k == EMPTY) {
                c.unset[still++] = i;
                continue;
            }
            if (k != IncldFlDbLst) not_include.push_back(i);
            if (k != IncldFlDbLst && k != PRPObjLst) not_cond.push_back(i);
        }
        c.unset.resize(still);
        drop_sorted(c.cond, not_cond);
        drop_sorted(c.include, not_include);
    }
    return c;
}

const std::vector<std::int32_t>& cond_kind_lists(const FileRecord* f) { return kind_lists(f).cond; }
const std::vector<std::int32_t>& include_kind_lists(const FileRecord* f) { return kind_lists(f).include; }

// The collection of the conditional lists (marks included); with `stores`,
// a #define list whose store is not among them is marked but left out of
// the answer. The number of lists the whole collection holds.
int collect_cond_lists(FileRecord* file, int line, EnclosingListSet* out, const TokenBlock* const* stores,
                        int store_count) {
    before_collection(file, true, true);
    int taken = 0;
    // The marks this walk leaves are noted for the scope collection.
    bool noting = aid_fits(file);
    int lowest = file->list_count;
    std::size_t kept_marks = 0;
    // Earlier marks below the lowest list the walk reaches stay; that one is
    // known only at the end, so the earlier marks wait at the front.
    if (noting) kept_marks = g_aid.marked.size();
    if (noting) {
        // Only #define and include lists (and slots not yet given a kind)
        // can be taken; the marks to clear are the noted ones.
        const std::vector<std::int32_t>& kinds = cond_kind_lists(file);
        for (auto it = kinds.rbegin(); it != kinds.rend() && taken < NSRCH_MAX_LISTS; ++it) {
            int i = *it;
            ObjectList& l = file->object_lists[i];
            bool take = !(l.flags & OLF_NOT_COLLECTED) && l.first_line <= line &&
                        (l.kind == IncldFlDbLst || l.kind == PRPObjLst) &&
                        !((l.flags & OLF_IN_OMITTED) && l.last_line < line);
            if (!take) continue;
            g_aid.marked.push_back(i);
            if (++taken == NSRCH_MAX_LISTS) lowest = i;
            if (stores != nullptr && l.kind == PRPObjLst && !store_listed(stores, store_count, l.tokens)) continue;
            out->lists[out->count++] = i;
        }
        if (taken < NSRCH_MAX_LISTS) lowest = 11;
        std::vector<std::int32_t>& m = g_aid.marked;
        for (std::size_t j = 0; j < kept_marks; ++j)
            if (m[j] >= lowest && m[j] < file->list_count) file->object_lists[m[j]].flags &= ~OLF_COLLECTED;
        for (std::size_t j = kept_marks; j < m.size(); ++j) file->object_lists[m[j]].flags |= OLF_COLLECTED;
    }
    for (int i = file->list_count - 1; !noting && i >= 11 && taken < NSRCH_MAX_LISTS; --i) {
        lowest = i;
        ObjectList& l = file->object_lists[i];
        std::uint32_t flags = l.flags;
        // A definition holds from its line on, as a header's do from the
        // #include on; those of a branch left out hold only inside it.
        bool take = !(flags & OLF_NOT_COLLECTED) && l.first_line <= line &&
                    (l.kind == IncldFlDbLst || l.kind == PRPObjLst) &&
                    !((flags & OLF_IN_OMITTED) && l.last_line < line);
        // The mark is written only where it changes.
        std::uint32_t marked = take ? (flags | OLF_COLLECTED) : (flags & ~OLF_COLLECTED);
        if (marked != flags) l.flags = marked;
        if (!take) continue;
        if (noting) g_aid.marked.push_back(i);
        ++taken;
        if (stores != nullptr && l.kind == PRPObjLst && !store_listed(stores, store_count, l.tokens)) continue;
        out->lists[out->count++] = i;
    }
    if (noting) {
        // Earlier marks from the lowest list reached up are cleared now.
        std::vector<std::int32_t>& m = g_aid.marked;
        std::size_t still = 0;
        for (std::size_t j = 0; j < kept_marks; ++j)
            if (m[j] >= 11 && m[j] < lowest) m[still++] = m[j];
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(still), m.begin() + static_cast<std::ptrdiff_t>(kept_marks));
    }
    if (taken < NSRCH_MAX_LISTS && file->list_count > 11) {
        file->object_lists[11].flags |= OLF_COLLECTED;
        out->lists[out->count++] = 11;
        ++taken;
        if (noting) g_aid.marked.push_back(11);
    }
    finish_collection(file, lowest);
    return taken;
}

}  // namespace

void tkn_collect_cond_entities(FileRecord* file, int line, EnclosingListSet* out) {
    out->count = 0;
    if (file == nullptr || file->object_lists == nullptr) return;
    if (tkn_use_saved_cond_lists(file)) {
        nsrch_hooks().load_cond_lists(out);
        if (out->count > NSRCH_MAX_LISTS) out->count = NSRCH_MAX_LISTS;
        // The collected marks follow the loaded collection; an index the file
        // no longer has is dropped.
        for (int i = 11; i < file->list_count; ++i) file->object_lists[i].flags &= ~OLF_COLLECTED;
        nsrch_marks_cleared(file, 11);
        int kept = 0;
        for (int k = 0; k < out->count; ++k) {
            int li = out->lists[k];
            if (li < 11 || li >= file->list_count) continue;
            file->object_lists[li].flags |= OLF_COLLECTED;
            nsrch_mark_noted(file, li);
            out->lists[kept++] = li;
        }
        out->count = kept;
        return;
    }
    collect_cond_lists(file, line, out, nullptr, 0);
    if (tkn_use_name_tables() == 1 && nsrch_hooks().save_cond_lists != nullptr)
        nsrch_hooks().save_cond_lists(file, out);
}

int tkn_collect_cond_lists_holding(FileRecord* file, int line, const TokenBlock* const* stores, int store_count,
                                   EnclosingListSet* out) {
    out->count = 0;
    if (file == nullptr || file->object_lists == nullptr) return 0;
    // The saved collection is read and written whole.
    if (tkn_use_name_tables() == 1) return -1;
    int file_index = db_file_index(file);
    // The whole collection takes only lists of the conditional kinds: with
    // fewer of them than its cap, it writes every mark from list 11 up.
    if (store_count < 0 || file_index < 0 || file_index >= g_file_count || !aid_fits(file) || file->list_count <= 11 ||
        cond_kind_lists(file).size() >= static_cast<std::size_t>(NSRCH_MAX_LISTS))
        return collect_cond_lists(file, line, out, stores, store_count);
    // The lists the whole collection would answer: the include lists (and
    // slots without a kind yet) and the lists of the stores.
    static std::vector<std::int32_t> candidates;
    candidates.clear();
    for (std::int32_t i : include_kind_lists(file))
        if (i >= 11 && i < file->list_count) candidates.push_back(i);
    for (int k = 0; k < store_count; ++k) {
        int i = list_of_store(file, stores[k]);
        if (i >= 0) candidates.push_back(i);
    }
    std::sort(candidates.begin(), candidates.end(), std::greater<std::int32_t>());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    // The marks it would write (every list from 11 up) wait until something
    // could see them or another collection writes them over; those still
    // waiting on this file are all written over by these.
    if (pending_on(file))
        g_pending.file = -1;
    else
        before_collection(file, true);
    const ObjectList* lists = file->object_lists;
    for (std::int32_t i : candidates) {
        const ObjectList& l = lists[i];
        if (!cond_takes(l, line)) continue;
        if (l.kind == PRPObjLst && !store_listed(stores, store_count, l.tokens)) continue;
        out->lists[out->count++] = i;
    }
    out->lists[out->count++] = 11;
    g_pending.file = file_index;
    g_pending.lists = file->object_lists;
    g_pending.count = file->list_count;
    g_pending.line = line;
    g_settle_list_marks = &nsrch_settle_marks;
    return 1;
}

void nsrch_settle_marks(const FileRecord* file) {
    if (g_pending.file >= 0 && (file == nullptr || pending_on(file)))
        settle_pending(11, g_pending.count, -1, 0);
}

ObjectList* tkn_find_enclosing_function(FileRecord* file, int line, int statement) {
    static EnclosingListSet set;
    tkn_collect_enclosing_entities(file, statement, line, &set);
    for (int k = 0; k < set.count; ++k) {
        ObjectList& l = file->object_lists[set.lists[k]];
        if (l.kind == FunLclLst && (l.flags & (OLF_NOT_COLLECTED | 0x20)) == 0) return &l;
    }
    return nullptr;
}

ObjectList* tkn_function_list_at(FileRecord* file, int line, int statement, int* covers) {
    *covers = 0;
    if (file == nullptr || file->object_lists == nullptr) return nullptr;
    for (int i = 15; i < file->list_count; ++i) {
        ObjectList& l = file->object_lists[i];
        if (l.kind != FunLclLst || (l.flags & (OLF_NOT_COLLECTED | 0x20))) continue;
        if (nsrch_list_covers(&l, line, statement)) {
            *covers = 1;
            return &l;
        }
        if (l.first_line > line) return &l;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Search stamps
// ---------------------------------------------------------------------------

namespace {
std::int32_t g_stamp_counter[2] = {0, 0};
}

void tkn_new_search_stamp(int counter) {
    counter &= 1;
    if (++g_stamp_counter[counter] > 1000) {
        g_stamp_counter[counter] = 1;
        for (int i = 0; i < g_file_count; ++i) g_file_records[i].search_mark[counter] = 0;
    }
}

bool tkn_file_stamped(const FileRecord* f, int counter) {
    // A counter that never started stamps nothing.
    return f != nullptr && g_stamp_counter[counter & 1] != 0 &&
           f->search_mark[counter & 1] == g_stamp_counter[counter & 1];
}

void tkn_stamp_file(FileRecord* f, int counter) {
    if (f != nullptr) f->search_mark[counter & 1] = g_stamp_counter[counter & 1];
}

// ---------------------------------------------------------------------------
// Include stack
// ---------------------------------------------------------------------------

void tkn_grow_range_array() {
    IncludeStack& s = g_include_stack;
    auto* e = static_cast<IncludeStackEntry*>(db_zrealloc(s.entries, sizeof(IncludeStackEntry) * s.capacity,
                                                          sizeof(IncludeStackEntry) * (s.capacity + 200)));
    if (e == nullptr) {
        db_raise_alloc(NSRCH_OP_GROW_STACK);
        return;
    }
    s.entries = e;
    s.capacity += 200;
}

bool tkn_include_stack_push(int file, int end_line) {
    IncludeStack& s = g_include_stack;
    if (s.count >= s.capacity) {
        int before = s.capacity;
        tkn_grow_range_array();
        if (err_raised() || s.capacity <= before) return false;
    }
    s.entries[s.count++] = {file, end_line};
    return true;
}

void tkn_include_stack_pop() {
    if (g_include_stack.count > 0) --g_include_stack.count;
}

void tkn_include_stack_free() {
    db_free(g_include_stack.entries);
    g_include_stack = {nullptr, 0, 0};
}
