#include "olx_line_index.h"

#include <algorithm>
#include <climits>

#include "dbm_tables.h"

int g_olx_min_lists = 64;
int g_olx_max_notes = 512;

namespace {

constexpr int kFirstIndexed = 11;
// Lists 11 and 12 span the file and grow with every statement: the tree
// leaves them out (their leaves span nothing) and each query reads them from
// the array, after the lists of the tree.
constexpr int kFirstInTree = 13;

// The query kinds: 0 the lists whose span holds the line; 1 the same with
// an include list's span taken as open to the end; 2 as 1 without the
// #define lists (kind PRPObjLst), which count as spanning nothing.
constexpr int kKinds = 3;

// A tree over the list indexes: each node keeps the lowest first_line of
// the lists below it and, for each query kind, their highest last line as
// the kind takes it (lists under 11 count as spanning nothing). A list's
// kind stays what its creator made it, and is set before its lines are
// reported.
//
// An open-ended list (the global and #define lists, and the include lists
// and their dummy lists that last to the end) grows with almost every
// statement. Once it grows through olx_lines_changed_many its leaf is
// "open": in the tree the leaf keeps its first line but takes its last line
// as open to the end, so its growth no longer touches the tree's nodes;
// whether it holds a line is read from the leaf's own last lines, kept
// beside the tree for every leaf. A report through olx_lines_changed (a
// list cut short, moved) makes the leaf exact again.
constexpr std::uint8_t kOpenLeaf = 8;
// The leaf's list is an include list (kind IncldFlDbLst) or a #define list
// (kind PRPObjLst), as of its last report.
constexpr std::uint8_t kIncludeLeaf = 16;
constexpr std::uint8_t kDefineLeaf = 32;

struct LineIndex {
    ListArrayStamp stamp;
    bool valid = false;
    int size = 0;
    std::vector<std::int32_t> lo;
    std::vector<std::int32_t> up[kKinds];
    // Per leaf: the list's own last line as each query kind takes it (the
    // same as the tree's leaf unless the leaf is open).
    std::vector<std::int32_t> last[kKinds];
    // The last answer of each query kind and the line it was made for.
    // Every list outside it is out of reach of all of [from, to]: it lay in
    // a subtree out of reach when the answer was made, and a later change of
    // such a list narrows the range (or takes the list into the answer when
    // it now holds the line of the answer). For another line in the range
    // the answer is its lists that hold the line.
    struct Answer {
        std::vector<std::int32_t> found;
        bool valid = false;
        std::int32_t line = 0;
        std::int32_t from = 0;
        std::int32_t to = 0;
        // Changes of lists outside the answer followed since it was last
        // used; past g_olx_max_notes the answer is dropped (made anew when
        // asked).
        int notes = 0;
    } answers[kKinds];
    // Per leaf: bit k set while the list is in answers[k].found; kOpenLeaf
    // while the leaf is open; kIncludeLeaf, kDefineLeaf.
    std::vector<std::uint8_t> in_answer;
    // What each query kind last returned: its answer, then lists 12 and 11;
    // the answer part is copied again only after the answer changed.
    std::vector<std::int32_t> out[kKinds];
    bool out_stale[kKinds] = {true, true, true};
};
LineIndex g_index;

bool fits(const FileRecord* f) {
    return g_index.valid && g_index.stamp.fits(f);
}

bool is_open(int i) { return (g_index.in_answer[static_cast<std::size_t>(i)] & kOpenLeaf) != 0; }

// The list's last line as each query kind takes it.
inline void lasts_of(const ObjectList& l, std::int32_t last_line, std::int32_t* lasts) {
    lasts[0] = last_line;
    lasts[1] = l.kind == IncldFlDbLst ? INT32_MAX : last_line;
    lasts[2] = l.kind == PRPObjLst ? INT32_MIN : lasts[1];
}

void set_leaf(const FileRecord* f, int i) {
    int node = g_index.size + i;
    if (i >= kFirstInTree && i < f->list_count) {
        const ObjectList& l = f->object_lists[i];
        g_index.lo[node] = l.first_line;
        std::uint8_t& bits = g_index.in_answer[static_cast<std::size_t>(i)];
        bits = static_cast<std::uint8_t>((bits & ~(kIncludeLeaf | kDefineLeaf)) |
                                         (l.kind == IncldFlDbLst ? kIncludeLeaf : 0) |
                                         (l.kind == PRPObjLst ? kDefineLeaf : 0));
        std::int32_t lasts[kKinds];
        lasts_of(l, l.last_line, lasts);
        const bool open = is_open(i);
        for (int k = 0; k < kKinds; ++k) {
            g_index.last[k][i] = lasts[k];
            // A kind that leaves the list out stays exact.
            g_index.up[k][node] = (open && lasts[k] != INT32_MIN) ? INT32_MAX : lasts[k];
        }
    } else {
        g_index.lo[node] = INT32_MAX;
        for (int k = 0; k < kKinds; ++k) {
            g_index.up[k][node] = INT32_MIN;
            g_index.last[k][i] = INT32_MIN;
        }
    }
}

void pull(int node) {
    std::int32_t l = g_index.lo[2 * node], r = g_index.lo[2 * node + 1];
    g_index.lo[node] = l < r ? l : r;
    for (int k = 0; k < kKinds; ++k) {
        l = g_index.up[k][2 * node];
        r = g_index.up[k][2 * node + 1];
        g_index.up[k][node] = l > r ? l : r;
    }
}


void drop_answer(int k) {
    LineIndex::Answer& a = g_index.answers[k];
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    for (std::int32_t i : a.found) g_index.in_answer[static_cast<std::size_t>(i)] &= static_cast<std::uint8_t>(~bit);
    a.found.clear();
    a.valid = false;
    g_index.out_stale[k] = true;
}

// The answers after leaf i changed to the new bounds (its own last lines).
inline void note_in_answers(int i, std::int32_t first, const std::int32_t* lasts) {
    for (int k = 0; k < kKinds; ++k) {
        LineIndex::Answer& a = g_index.answers[k];
        if (!a.valid) continue;
        // A list of the answer is checked when the answer is used.
        if ((g_index.in_answer[i] & (1u << k)) != 0) continue;
        // An answer left unused while the lists change is not kept up.
        if (++a.notes > g_olx_max_notes) {
            drop_answer(k);
            continue;
        }
        std::int32_t last = lasts[k];
        if (first > last) continue;  // spans no line
        if (first <= a.line && a.line <= last) {
            // The list joins the answer in its place (highest index first):
            // the others stay as they were, and the lists of the answer are
            // checked when it is used.
            auto at = std::find_if(a.found.begin(), a.found.end(), [i](std::int32_t x) { return x < i; });
            a.found.insert(at, i);
            g_index.in_answer[i] |= static_cast<std::uint8_t>(1u << k);
            g_index.out_stale[k] = true;
        } else if (last < a.line)
            a.from = std::max(a.from, last + 1);
        else
            a.to = std::min(a.to, first - 1);
    }
}

// Bit k set while answer k is valid.
inline std::uint8_t valid_answers() {
    std::uint8_t need = 0;
    for (int k = 0; k < kKinds; ++k)
        if (g_index.answers[k].valid) need = static_cast<std::uint8_t>(need | (1u << k));
    return need;
}

// Widens the bounds of a leaf's ancestors to a span that only grew, up to
// the first node that already covers it.
// A caller whose leaf kept its first line leaves the lowest lines alone.
template <bool kLowered>
inline void widen_ancestors(int leaf, std::int32_t lo, const std::int32_t* ups) {
    std::int32_t* lo_at = g_index.lo.data();
    std::int32_t* up_at[kKinds];
    for (int k = 0; k < kKinds; ++k) up_at[k] = g_index.up[k].data();
    for (int node = leaf / 2; node >= 1; node /= 2) {
        bool changed = false;
        if constexpr (kLowered) {
            if (lo < lo_at[node]) {
                lo_at[node] = lo;
                changed = true;
            }
        }
        for (int k = 0; k < kKinds; ++k) {
            if (ups[k] > up_at[k][node]) {
                up_at[k][node] = ups[k];
                changed = true;
            }
        }
        if (!changed) break;
    }
}

void update_leaf(const FileRecord* f, int i) {
    const int leaf = g_index.size + i;
    const std::int32_t lo = g_index.lo[leaf];
    std::int32_t ups[kKinds], lasts[kKinds];
    for (int k = 0; k < kKinds; ++k) {
        ups[k] = g_index.up[k][leaf];
        lasts[k] = g_index.last[k][i];
    }
    set_leaf(f, i);
    // The answers follow the list's own span.
    bool same_span = g_index.lo[leaf] == lo;
    bool same_leaf = same_span;
    bool grew = g_index.lo[leaf] <= lo;
    std::int32_t new_ups[kKinds], new_lasts[kKinds];
    for (int k = 0; k < kKinds; ++k) {
        new_ups[k] = g_index.up[k][leaf];
        new_lasts[k] = g_index.last[k][i];
        same_span = same_span && new_lasts[k] == lasts[k];
        same_leaf = same_leaf && new_ups[k] == ups[k];
        grew = grew && new_ups[k] >= ups[k];
    }
    if (!same_span) note_in_answers(i, g_index.lo[leaf], new_lasts);
    if (same_leaf) return;
    // A span that only grew (the common case: a list reaching further down)
    // widens its ancestors' bounds directly, up to the first node that
    // already covers it.
    if (grew) {
        widen_ancestors<true>(leaf, g_index.lo[leaf], new_ups);
        return;
    }
    // Up to the first node whose bounds stay as they were.
    for (int node = leaf / 2; node >= 1; node /= 2) {
        std::int32_t before_lo = g_index.lo[node];
        std::int32_t before[kKinds];
        for (int k = 0; k < kKinds; ++k) before[k] = g_index.up[k][node];
        pull(node);
        bool same = g_index.lo[node] == before_lo;
        for (int k = 0; k < kKinds; ++k) same = same && g_index.up[k][node] == before[k];
        if (same) break;
    }
}

void build(const FileRecord* f) {
    int size = 1;
    while (size < f->list_count + 1) size *= 2;
    if (size < 64) size = 64;
    g_index.size = size;
    g_index.lo.assign(static_cast<std::size_t>(2 * size), INT32_MAX);
    for (int k = 0; k < kKinds; ++k) {
        g_index.up[k].assign(static_cast<std::size_t>(2 * size), INT32_MIN);
        g_index.last[k].assign(static_cast<std::size_t>(size), INT32_MIN);
    }
    // Every leaf starts exact.
    g_index.in_answer.assign(static_cast<std::size_t>(size), 0);
    for (int i = kFirstInTree; i < f->list_count; ++i) set_leaf(f, i);
    for (int node = size - 1; node >= 1; --node) pull(node);
    g_index.stamp.take(f);
    g_index.valid = true;
    for (LineIndex::Answer& a : g_index.answers) {
        a.valid = false;
        a.found.clear();
    }
    for (bool& stale : g_index.out_stale) stale = true;
}

// The leaves whose span holds the line, highest index first, into `out`.
// [*from, *to] narrows to the lines that every subtree passed over stays out
// of reach of.
void collect(int k, int line, std::vector<std::int32_t>& out, std::int32_t* from, std::int32_t* to) {
    const std::int32_t* lo = g_index.lo.data();
    const std::int32_t* own_last = g_index.last[k].data();
    const std::int32_t* up = g_index.up[k].data();
    const int size = g_index.size;
    std::int32_t a = INT32_MIN, b = INT32_MAX;
    int stack[64];
    int depth = 0;
    stack[depth++] = 1;
    while (depth > 0) {
        int node = stack[--depth];
        if (lo[node] > line) {
            if (lo[node] - 1 < b) b = lo[node] - 1;
            continue;
        }
        if (up[node] < line) {
            if (up[node] + 1 > a) a = up[node] + 1;
            continue;
        }
        if (node >= size) {
            // An open leaf's own last line decides.
            const int i = node - size;
            const std::int32_t last = own_last[i];
            if (last < line) {
                if (last + 1 > a) a = last + 1;
                continue;
            }
            out.push_back(i);
            continue;
        }
        // The higher child is taken first.
        stack[depth++] = 2 * node;
        stack[depth++] = 2 * node + 1;
    }
    *from = a;
    *to = b;
}

// Whether the last answer of the kind serves for the line: within [from,
// to] no list outside it holds the line, so the answer is its lists that
// hold the line. A list left out narrows the range around the line as a
// changed list does (the lists outside stay out of reach of all of it).
bool refresh_answer(LineIndex::Answer& a, int line, int k) {
    if (!a.valid || line < a.from || line > a.to) return false;
    const int size = g_index.size;
    const std::int32_t* lo_at = g_index.lo.data() + size;
    // The lists' own last lines (an open leaf's is not in the tree).
    const std::int32_t* hi_at = g_index.last[k].data();
    std::int32_t* found = a.found.data();
    const std::size_t count = a.found.size();
    // The lists up to the first one left out stay where they are.
    std::size_t kept = 0;
    while (kept < count && lo_at[found[kept]] <= line && line <= hi_at[found[kept]]) ++kept;
    for (std::size_t at = kept; at < count; ++at) {
        const std::int32_t i = found[at];
        std::int32_t first = lo_at[i];
        std::int32_t last = hi_at[i];
        if (first <= line && line <= last) {
            found[kept++] = i;
            continue;
        }
        g_index.in_answer[i] &= static_cast<std::uint8_t>(~(1u << k));
        if (first > last) continue;  // spans no line
        if (last < line)
            a.from = std::max(a.from, last + 1);
        else
            a.to = std::min(a.to, first - 1);
    }
    if (kept != count) {
        a.found.resize(kept);
        g_index.out_stale[k] = true;
    }
    a.line = line;
    return true;
}

// The tree's answer for the line, then lists 12 and 11 where they hold it
// (an include list's span open to the end for kinds 1 and 2).
const std::vector<std::int32_t>* with_whole_file_lists(const FileRecord* file, int line, int k,
                                                       const std::vector<std::int32_t>& found) {
    const bool includes_open = k != 0;
    std::vector<std::int32_t>& out = g_index.out[k];
    const std::size_t base = found.size();
    if (g_index.out_stale[k]) {
        out.assign(found.begin(), found.end());
        g_index.out_stale[k] = false;
    }
    // Room for both after the answer part, cut to what holds the line.
    out.resize(base + 2);
    std::size_t n = base;
    const ObjectList* lists = file->object_lists;
    const int count = file->list_count;
    for (int i = kFirstInTree - 1; i >= kFirstIndexed; --i) {
        if (i >= count) continue;
        const ObjectList& l = lists[i];
        std::int32_t last = (includes_open && l.kind == IncldFlDbLst) ? INT32_MAX : l.last_line;
        if (l.first_line <= line && line <= last) out[n++] = i;
    }
    out.resize(n);
    return &out;
}

const std::vector<std::int32_t>* query(const FileRecord* file, int line, int k) {
    if (file == nullptr || file->object_lists == nullptr || file->list_count < g_olx_min_lists) return nullptr;
    if (!fits(file)) build(file);
    LineIndex::Answer& answer = g_index.answers[k];
    answer.notes = 0;
    if (refresh_answer(answer, line, k)) return with_whole_file_lists(file, line, k, answer.found);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << k);
    for (std::int32_t i : answer.found) g_index.in_answer[i] &= static_cast<std::uint8_t>(~bit);
    answer.found.clear();
    g_index.out_stale[k] = true;
    collect(k, line, answer.found, &answer.from, &answer.to);
    for (std::int32_t i : answer.found) g_index.in_answer[i] |= bit;
    answer.line = line;
    answer.valid = true;
    return with_whole_file_lists(file, line, k, answer.found);
}

// The index stays only for the record it was made for, and only while it
// knows the array it describes.
bool follows(const FileRecord* f) {
    if (f == nullptr || !g_index.valid || g_index.stamp.file != f) return false;
    if (!fits(f)) {
        g_index.valid = false;
        return false;
    }
    return true;
}

}  // namespace

void olx_lines_changed(const FileRecord* file, int index) {
    if (index >= kFirstInTree && follows(file) && index < file->list_count) {
        g_index.in_answer[static_cast<std::size_t>(index)] &= static_cast<std::uint8_t>(~kOpenLeaf);
        update_leaf(file, index);
    }
}

namespace {

// olx_lines_changed_many; with kGrownTo every list's last line is
// `grown_to` and its first line is the one of its last report.
template <bool kGrownTo>
void lines_changed(const FileRecord* file, const std::int32_t* indexes, int count, std::int32_t grown_to) {
    if (count <= 0 || !follows(file)) return;
    const int list_count = file->list_count;
    const ObjectList* lists = file->object_lists;
    const int size = g_index.size;
    std::int32_t* lo_at = g_index.lo.data();
    std::int32_t* up_at[kKinds];
    std::int32_t* last_at[kKinds];
    for (int k = 0; k < kKinds; ++k) {
        up_at[k] = g_index.up[k].data();
        last_at[k] = g_index.last[k].data();
    }
    std::uint8_t* in_answer = g_index.in_answer.data();
    // A list in every valid answer needs no look at the answers.
    std::uint8_t need = valid_answers();
    for (int n = 0; n < count; ++n) {
        const int i = indexes[n];
        if (i < kFirstInTree || i >= list_count) continue;
        const int leaf = size + i;
        const std::uint8_t bits = in_answer[i];
        // An open leaf: only its own last lines and the answers follow its
        // span (the kind is the one of its last report).
        auto grow_open_leaf = [&](std::int32_t lo, std::int32_t hi) {
            if (hi == last_at[0][i]) return;
            last_at[0][i] = hi;
            if ((bits & kIncludeLeaf) == 0) {
                last_at[1][i] = hi;
                if ((bits & kDefineLeaf) == 0) last_at[2][i] = hi;
            }
            // Kind 2 leaves a #define list out: nothing to follow there.
            const std::uint8_t have = static_cast<std::uint8_t>(bits | ((bits & kDefineLeaf) != 0 ? 4u : 0u));
            if ((have & need) != need) {
                const std::int32_t lasts[kKinds] = {last_at[0][i], last_at[1][i], last_at[2][i]};
                note_in_answers(i, lo, lasts);
                need = valid_answers();
            }
        };
        if (kGrownTo && (bits & kOpenLeaf) != 0) {
            // Without a look at the list.
            grow_open_leaf(lo_at[leaf], grown_to);
            continue;
        }
        const ObjectList& l = lists[i];
        const std::int32_t new_lo = l.first_line;
        const std::int32_t new_hi = l.last_line;
        if ((bits & kOpenLeaf) != 0 && new_lo == lo_at[leaf]) {
            grow_open_leaf(new_lo, new_hi);
            continue;
        }
        if (new_lo == lo_at[leaf] && new_hi == last_at[0][i]) continue;
        std::int32_t lasts[kKinds];
        lasts_of(l, new_hi, lasts);
        if ((in_answer[i] & kOpenLeaf) == 0 && obj_list_open_ended(l)) {
            in_answer[i] |= kOpenLeaf;
            update_leaf(file, i);
            continue;
        }
        // The common case: a list whose span only grew at the top end widens
        // its ancestors directly, as update_leaf does (the first bound is
        // the same, so no ancestor's lowest line changes).
        bool grew = new_lo == lo_at[leaf];
        for (int k = 0; k < kKinds && grew; ++k) grew = lasts[k] >= up_at[k][leaf];
        if (grew && (in_answer[i] & kOpenLeaf) == 0) {
            for (int k = 0; k < kKinds; ++k) {
                up_at[k][leaf] = lasts[k];
                last_at[k][i] = lasts[k];
            }
            if ((in_answer[i] & need) != need) {
                note_in_answers(i, new_lo, lasts);
                need = valid_answers();
            }
            widen_ancestors<false>(leaf, new_lo, lasts);
            continue;
        }
        update_leaf(file, i);
        need = valid_answers();
    }
}

}  // namespace

void olx_lines_changed_many(const FileRecord* file, const std::int32_t* indexes, int count) {
    lines_changed<false>(file, indexes, count, 0);
}

void olx_lists_grown_to(const FileRecord* file, const std::int32_t* indexes, int count, int last_line) {
    lines_changed<true>(file, indexes, count, last_line);
}

void olx_slot_opened(const FileRecord* file, int index) {
    if (file == nullptr || !g_index.valid || g_index.stamp.file != file) return;
    // Only an appended slot that the tree has room for is taken in place.
    if (!g_index.stamp.fits(file, file->list_count - 1) || index != file->list_count - 1 || index >= g_index.size) {
        g_index.valid = false;
        return;
    }
    g_index.stamp.count = file->list_count;
    g_index.in_answer[static_cast<std::size_t>(index)] &= static_cast<std::uint8_t>(~kOpenLeaf);
    update_leaf(file, index);
}

void olx_list_removed(const FileRecord* file, int) {
    if (file != nullptr && g_index.stamp.file == file) g_index.valid = false;
}

void olx_array_replaced(const FileRecord* file) {
    if (file != nullptr && g_index.stamp.file == file) g_index.valid = false;
}

void olx_lists_moved(const FileRecord* file, const ObjectList* old_lists) {
    if (file != nullptr && g_index.valid) g_index.stamp.follow_move(file, old_lists);
}

const std::vector<std::int32_t>* olx_lists_spanning(const FileRecord* file, int line) {
    return query(file, line, 0);
}

const std::vector<std::int32_t>* olx_lists_in_reach(const FileRecord* file, int line) {
    return query(file, line, 1);
}

const std::vector<std::int32_t>* olx_scopes_in_reach(const FileRecord* file, int line) {
    return query(file, line, 2);
}
