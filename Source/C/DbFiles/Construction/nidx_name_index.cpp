// Word split and the per-file name index.
#include "nidx_name_index.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "corr_names.h"
#include "dbm_tables.h"
#include "err_record.h"

WordTableEntry g_word_table[NIDX_MAX_WORDS];
std::int32_t g_word_count = 0;
WCHAR* g_word_text = nullptr;
std::int32_t g_word_text_used = 0;
std::int32_t g_word_text_capacity = 0;

void ast_alloc_word_buffer() {
    ast_free_word_buffer();
    g_word_text = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * 1024));
    if (g_word_text == nullptr) {
        db_raise_alloc(NIDX_OP_WORD_ALLOC);
        return;
    }
    g_word_text_capacity = 1024;
}

void ast_free_word_buffer() {
    db_free(g_word_text);
    g_word_text = nullptr;
    g_word_text_used = 0;
    g_word_text_capacity = 0;
    g_word_count = 0;
}

void ast_reset_words() {
    g_word_count = 0;
    g_word_text_used = 0;
}

namespace {

bool is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool is_upper(WCHAR c) { return c >= u'A' && c <= u'Z'; }
bool is_lower(WCHAR c) { return c >= u'a' && c <= u'z'; }

int leading_class(const WCHAR* p) {
    if (is_digit(p[0])) return 0;
    return is_lower(p[1]) ? 1 : 2;
}

void put(WCHAR c) { g_word_text[g_word_text_used++] = c; }

}  // namespace

// A word of class 1 (its second character is lower case) ends before the
// next upper-case letter; a word of class 2 ends before the next character
// that is neither upper case nor a digit; a word of class 0 (starting with a
// digit or an underscore) runs to the next separator. Underscores, blanks and
// the end separate words; leading underscores and the second and later
// underscores of a run stay in the word's text.
void ast_split_identifier(const WCHAR* identifier) {
    ast_reset_words();
    if (identifier == nullptr) return;
    int n = db_wcslen(identifier);
    if (g_word_text == nullptr || g_word_text_used + 2 * n + 1 >= g_word_text_capacity) {
        int grow = g_word_text_used + 2 * n + 1 + 100;
        std::size_t old_bytes = sizeof(WCHAR) * g_word_text_capacity;
        auto* t = static_cast<WCHAR*>(
            db_zrealloc(g_word_text, old_bytes, old_bytes + sizeof(WCHAR) * grow));
        if (t == nullptr) {
            db_raise_alloc(g_word_text == nullptr ? NIDX_OP_WORD_ALLOC : NIDX_OP_WORD_GROW);
            return;
        }
        g_word_text = t;
        g_word_text_capacity += grow;
    }
    const WCHAR* p = identifier;
    bool leading = *p == u'_';
    bool after_separator = false;
    while (*p != 0 && g_word_count < NIDX_MAX_WORDS) {
        WordTableEntry& w = g_word_table[g_word_count++];
        w.start = g_word_text_used;
        w.underscore = 0;
        if (p[1] == 0) {
            put(*p++);
            put(0);
            break;
        }
        int word_class = (*p == u'_' || is_digit(*p)) ? 0 : (is_lower(p[1]) ? 1 : 2);
        for (;;) {
            if (!leading && after_separator && *p != u'_') after_separator = false;
            put(*p++);
            if (*p == u'_' && (leading || after_separator)) continue;
            after_separator = false;
            if (*p == 0 || *p == u'_' || *p == u' ') {
                if (*p != 0) {
                    if (*p == u'_') {
                        w.underscore = 1;
                        after_separator = true;
                        leading = false;
                    }
                    ++p;
                }
                break;
            }
            if (leading) {
                word_class = leading_class(p);
                leading = false;
                continue;
            }
            int char_class = is_digit(*p) ? 0 : (is_upper(*p) ? 1 : 2);
            if ((char_class & word_class) != 0) break;
        }
        put(0);
    }
}

// ---------------------------------------------------------------------------
// Name index
// ---------------------------------------------------------------------------

namespace {

NameIndex* index_of(const FileRecord* f) {
    if (f == nullptr || f->ref_store == nullptr) return nullptr;
    NameIndex* ni = f->ref_store->names;
    if (ni == nullptr || ni->entries == nullptr || ni->slots == nullptr || ni->text == nullptr) return nullptr;
    return ni;
}

}  // namespace

const WCHAR* ast_name_text(const FileRecord* file, int entry) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr || entry < 0 || entry >= ni->count) return nullptr;
    return ni->text + ni->entries[entry].text_offset;
}

int ast_find_name(FileRecord* file, const WCHAR* word, int* position) {
    NameIndex* ni = index_of(file);
    int low = 0, high = ni ? ni->count - 1 : -1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = db_wcsicmp(word, ni->text + ni->entries[mid].text_offset);
        if (c == 0) {
            *position = mid;
            return 0;
        }
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    *position = low;
    return 1;
}

int ast_insert_name_entry(FileRecord* file, int position) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr) return 1;
    if (ni->count >= ni->capacity) {
        int before = ni->capacity;
        db_grow_name_index(ni);
        if (err_raised() || ni->capacity <= before) return 1;
    }
    int move = ni->count - position;
    if (move > 0) {
        std::memmove(&ni->entries[position + 1], &ni->entries[position], sizeof(NameIndexEntry) * move);
        // The file ranges stay with their entries.
        if (ni->parallel != nullptr)
            std::memmove(&ni->parallel[position + 1], &ni->parallel[position], sizeof(NameIndexPair) * move);
    }
    ni->entries[position] = {0, ni->slot_count, 0, 0};
    if (ni->parallel != nullptr) ni->parallel[position] = {0, 0};
    ++ni->count;
    return 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// The shift of ast_shift_name_slots two entries to a vector, four to a
// step; the entries from the returned one on are left to the caller.
__attribute__((target("avx2"))) int shift_name_slots_avx2(NameIndexEntry* e, int count, int slot_position) {
    static_assert(sizeof(NameIndexEntry) == 16, "two entries to a vector");
    const __m256i below = _mm256_set1_epi32(slot_position - 1);
    const __m256i first_slot_lanes = _mm256_set_epi32(0, 0, 1, 0, 0, 0, 1, 0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        auto* p = reinterpret_cast<__m256i*>(&e[i]);
        __m256i a = _mm256_loadu_si256(p);
        __m256i b = _mm256_loadu_si256(p + 1);
        a = _mm256_add_epi32(a, _mm256_and_si256(_mm256_cmpgt_epi32(a, below), first_slot_lanes));
        b = _mm256_add_epi32(b, _mm256_and_si256(_mm256_cmpgt_epi32(b, below), first_slot_lanes));
        _mm256_storeu_si256(p, a);
        _mm256_storeu_si256(p + 1, b);
    }
    return i;
}

bool has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

}  // namespace
#endif

void ast_shift_name_slots(FileRecord* file, int slot_position) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr) return;
    // Every entry is written, so that the loop has no branch.
    NameIndexEntry* e = ni->entries;
    const int count = ni->count;
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (slot_position > 0 && has_avx2()) i = shift_name_slots_avx2(e, count, slot_position);
#endif
#if defined(__SSE2__)
    // An entry is one vector: its first slot (lane 1) gains the lane's
    // comparison result masked to one; the other lanes are written back as
    // they were. slot_position - 1 cannot overflow: positions are >= 0.
    if (slot_position > 0) {
        const __m128i below = _mm_set1_epi32(slot_position - 1);
        const __m128i first_slot_lane = _mm_set_epi32(0, 0, 1, 0);
        for (; i < count; ++i) {
            auto* p = reinterpret_cast<__m128i*>(&e[i]);
            __m128i v = _mm_loadu_si128(p);
            __m128i add = _mm_and_si128(_mm_cmpgt_epi32(v, below), first_slot_lane);
            _mm_storeu_si128(p, _mm_add_epi32(v, add));
        }
    }
#endif
    for (; i < count; ++i) e[i].first_slot += e[i].first_slot >= slot_position ? 1 : 0;
}

int ast_insert_name_slot(FileRecord* file, int slot_position) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr) return 1;
    if (ni->slot_count >= ni->slot_capacity) {
        int before = ni->slot_capacity;
        db_grow_name_hash(ni);
        if (err_raised() || ni->slot_capacity <= before) return 1;
    }
    if (slot_position < ni->slot_count) {
        std::memmove(&ni->slots[slot_position + 1], &ni->slots[slot_position],
                     sizeof(NameIndexSlot) * (ni->slot_count - slot_position));
        ast_shift_name_slots(file, slot_position);
    }
    ni->slots[slot_position] = {0, 0};
    ++ni->slot_count;
    return 0;
}

int ast_store_name_text(FileRecord* file, const WCHAR* word, int entry) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr) return 1;
    int len = db_wcslen(word);
    while (ni->text_used + len + 1 >= ni->text_capacity) {
        int before = ni->text_capacity;
        db_grow_name_text_pool(ni);
        if (err_raised() || ni->text_capacity <= before) return 1;
    }
    std::memcpy(ni->text + ni->text_used, word, sizeof(WCHAR) * (len + 1));
    ni->entries[entry].text_offset = ni->text_used;
    ni->text_used += len + 1;
    return 0;
}

int ast_find_name_slot(FileRecord* file, int entry, int token, int* slot) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr || entry < 0 || entry >= ni->count) return 0;
    const NameIndexEntry& e = ni->entries[entry];
    const int end = e.first_slot + e.slot_count < ni->slot_count ? e.first_slot + e.slot_count : ni->slot_count;
    const NameIndexSlot* slots = ni->slots;
    int s = e.first_slot;
#if defined(__SSE2__)
    // Four slots a step (two to a vector; the token words are lanes 0 and
    // 2); the step that holds the token is looked at one by one below.
    if (s >= 0) {
        static_assert(sizeof(NameIndexSlot) == 8, "two slots to a vector");
        const __m128i want = _mm_set1_epi32(token);
        for (; s + 4 <= end; s += 4) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&slots[s]));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&slots[s + 2]));
            int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, want))) |
                       (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, want))) << 4);
            if ((hits & 0x55) != 0) break;
        }
    }
#endif
    for (; s < end; ++s)
        if (slots[s].token == token) {
            *slot = s;
            return 1;
        }
    return 0;
}

void ast_register_token_name(FileRecord* file, const TokenRecord* token) {
    NameIndex* ni = index_of(file);
    if (ni == nullptr || token == nullptr || token->name == nullptr || token->name[0] == 0) return;
    int dt = token->data_type;
    if ((dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG) && (token->flags & (0x1 | 0x2 | 0x10)))
        return;
    if (dt == DT_INT_CONST || dt == DT_STRING_CONST || dt == DT_CHAR_CONST) return;
    ast_split_identifier(token->name);
    if (err_raised() || g_word_count < 2) return;
    // Copy the first word: the word buffer is shared.
    WCHAR first[256];
    int len = db_wcslen(ast_word(0));
    if (len >= 256) len = 255;
    std::memcpy(first, ast_word(0), sizeof(WCHAR) * len);
    first[len] = 0;
    bool underscore = g_word_table[0].underscore != 0;

    int pos = 0;
    bool is_new = ast_find_name(file, first, &pos) != 0;
    if (is_new && ast_insert_name_entry(file, pos)) return;
    int slot = 0;
    if (!ast_find_name_slot(file, pos, token->number, &slot)) {
        slot = ni->entries[pos].first_slot + ni->entries[pos].slot_count;
        if (ast_insert_name_slot(file, slot)) return;
        if (is_new && ast_store_name_text(file, first, pos)) return;
        ni->slots[slot].token = token->number;
        ++ni->entries[pos].slot_count;
    }
    ni->entries[pos].flags |= NIDX_FIRST_WORD;
    ni->slots[slot].flags |= NIDX_FIRST_WORD;
    if (underscore)
        ni->slots[slot].flags |= NIDX_ENDED_AT_UNDERSCORE;
    else
        ni->slots[slot].flags &= ~NIDX_ENDED_AT_UNDERSCORE;
}

void ast_correlate_included_lists(FileRecord* file) {
    if (file == nullptr || file->object_lists == nullptr) return;
    std::int32_t* lists = nullptr;
    int count = 0, capacity = 0;
    for (int i = 15; i < file->list_count; ++i) {
        if (file->object_lists[i].kind != IncldFlDbLst) continue;
        if (count >= capacity) {
            int grown = capacity + 25;
            auto* p = static_cast<std::int32_t*>(
                db_zrealloc(lists, sizeof(std::int32_t) * capacity, sizeof(std::int32_t) * grown));
            if (p == nullptr) {
                db_free(lists);
                db_raise_alloc(NIDX_OP_LISTS);
                return;
            }
            lists = p;
            capacity = grown;
        }
        lists[count++] = i;
    }
    if (count > 0) corr_correlate_names_over(file, lists, count);
    db_free(lists);
}
