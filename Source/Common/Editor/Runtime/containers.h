// Shared containers: a growable wide string (WideBuffer), a list of wide
// strings kept back to back in one buffer (TextList), two growable arrays of
// values (IntArray, GrowArray) and a few helpers on heap wide strings.
//
// All are plain records owned by the caller and passed by pointer; they own
// their heap blocks and release them in their free operations. None locks.
// Results are 1 for success and 0 for failure unless noted. A failed growth
// never loses the old block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "wintypes.h"

// Error ids pushed on the thread's error record by the arrays and the heap
// string helpers when an allocation fails.
constexpr int CONT_ERR_ALLOC = 0;
constexpr int CONT_ERR_APPEND_UNIQUE = 12080;

// Growth steps and start sizes.
constexpr int WBUF_GROW_APPEND = 200;     // appends grow by at least this
constexpr int WBUF_GROW_INSERT = 50;      // small inserts and pooled strings
constexpr int WBUF_POOLED_SIZE = 200;     // size of a lent line-text buffer
constexpr int TXTLIST_POOL_START = 200;
constexpr int TXTLIST_SLOTS_STEP = 10;    // offset slots at start and per growth
constexpr int INTARR_START = 25;
constexpr int INTARR_STEP = 10;
constexpr int GARR_START = 25;

// ---------------------------------------------------------------------------
// WideBuffer
// ---------------------------------------------------------------------------

struct WideBuffer {
    WCHAR* text = nullptr;         // NUL-terminated; null when not allocated
    std::int32_t length = 0;       // characters in use (NUL not counted)
    std::int32_t capacity = 0;     // characters the block holds
    std::int16_t pool_slot = -1;   // -1 own block; 0 or 1 a lent line-text buffer
};

std::uint16_t wbuf_init(WideBuffer* buf, std::int32_t capacity);
std::uint16_t wbuf_clear(WideBuffer* buf);
void wbuf_free(WideBuffer* buf);
std::uint16_t wbuf_is_empty(const WideBuffer* buf);
std::uint16_t wbuf_reserve(WideBuffer* buf, std::int32_t new_capacity);
std::uint16_t wbuf_shrink(WideBuffer* buf);
std::uint16_t wbuf_append(WideBuffer* buf, const WCHAR* text);
std::uint16_t wbuf_append_char(WideBuffer* buf, WCHAR c);
std::uint16_t wbuf_append_n(WideBuffer* buf, const WCHAR* chars, std::int32_t n);
void wbuf_append_counted(WideBuffer* buf, const WCHAR* text, std::int32_t n);
std::uint16_t wbuf_insert_n(WideBuffer* buf, const WCHAR* chars, std::int32_t index, std::int32_t n);
std::uint16_t wbuf_insert(WideBuffer* buf, const WCHAR* text, std::int32_t index);
void wbuf_prepend(WideBuffer* buf, const WCHAR* text);
std::int32_t wbuf_add_pooled(WideBuffer* buf, const WCHAR* text);
std::int32_t wbuf_remove_pooled(WideBuffer* buf, std::int32_t offset);
std::uint16_t wbuf_init_pooled(WideBuffer* buf);
std::uint16_t wbuf_init_pooled_n(WideBuffer* buf, std::int32_t capacity);
void wbuf_free_pooled(WideBuffer* buf);

// Appends each text in order up to the first null; 0 when an append failed.
std::uint16_t wbuf_append_list_of(WideBuffer* buf, std::initializer_list<const WCHAR*> texts);
template <class... Texts>
std::uint16_t wbuf_append_list(WideBuffer* buf, Texts... texts) {
    return wbuf_append_list_of(buf, {static_cast<const WCHAR*>(texts)...});
}

// The database builder lends one of its two preallocated line-text buffers
// through these hooks (installed by it when it starts). Unset: nothing is lent.
struct WbufPoolHooks {
    // Fills `buf` with a free lent buffer and returns 1; 0 when none is free.
    std::int16_t (*borrow)(WideBuffer* buf) = nullptr;
    // Takes back a buffer whose pool_slot is not -1 and sets `buf` to
    // {null, 0, 0, -1}.
    void (*give_back)(WideBuffer* buf) = nullptr;
};
WbufPoolHooks& wbuf_pool_hooks();

// ---------------------------------------------------------------------------
// TextList
// ---------------------------------------------------------------------------

struct TextList {
    WideBuffer pool;                  // strings, each after a NUL separator
    std::int32_t* offsets = nullptr;  // offset into pool.text per string
    std::int32_t count = 0;
    std::int32_t capacity = 0;        // offset slots allocated
};

std::uint16_t txtlist_init(TextList* list);
std::uint16_t txtlist_grow(TextList* list);
std::uint16_t txtlist_clear(TextList* list);
void txtlist_free(TextList* list);
std::int32_t txtlist_add(TextList* list, const WCHAR* text);
const WCHAR* txtlist_get(const TextList* list, std::int32_t index);
std::int32_t txtlist_find(const TextList* list, const WCHAR* text, std::int16_t exact);
void txtlist_sort(TextList* list, std::int16_t exact);
std::uint16_t txtlist_remove(TextList* list, std::int32_t index);
std::uint16_t txtlist_remove_offset_slot(TextList* list, std::int32_t index);
std::uint16_t txtlist_replace(TextList* list, const WCHAR* text, std::int32_t index);
std::uint16_t txtlist_set_at(TextList* list, const WCHAR* text, std::int32_t index);
std::int32_t txtlist_index_of_offset(const TextList* list, std::int32_t offset);

// ---------------------------------------------------------------------------
// IntArray: 25 slots at start, grown by 10.
// ---------------------------------------------------------------------------

struct IntArray {
    std::int32_t* items = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int16_t reserved = 0;  // cleared only by intarr_init_n(arr, 0)
};

std::uint16_t intarr_init(IntArray* arr);
std::uint16_t intarr_init_n(IntArray* arr, std::int32_t n);
std::uint16_t intarr_clear(IntArray* arr);
void intarr_free(IntArray* arr);
std::uint16_t intarr_is_empty(const IntArray* arr);
std::uint16_t intarr_grow(IntArray* arr);
std::uint16_t intarr_append(IntArray* arr, std::int32_t value);
std::uint16_t intarr_append_unique(IntArray* arr, std::int32_t value);
std::uint16_t intarr_contains(const IntArray* arr, std::int32_t value);

// ---------------------------------------------------------------------------
// GrowArray: 25 slots at start, grown by a quarter of its capacity. Values are
// integers or pointers, so a slot is pointer-sized.
// ---------------------------------------------------------------------------

using GrowValue = std::intptr_t;

struct GrowArray {
    GrowValue* items = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
};

std::uint16_t garr_init(GrowArray* arr);
std::uint16_t garr_init_n(GrowArray* arr, std::int32_t n);
std::uint16_t garr_clear(GrowArray* arr);
void garr_free(GrowArray* arr);
std::uint16_t garr_grow(GrowArray* arr);
std::uint16_t garr_append(GrowArray* arr, GrowValue value);
std::uint16_t garr_insert(GrowArray* arr, std::int32_t index, GrowValue value);
std::int32_t garr_find(const GrowArray* arr, GrowValue value);
std::uint16_t garr_contains(const GrowArray* arr, GrowValue value);
void garr_remove_value(GrowArray* arr, GrowValue value);
// Comparator of two pointers to GrowValue, as for qsort.
void garr_sort(GrowArray* arr, int (*comparator)(const void*, const void*));

// Binary search in an ascending array. Found: its index. Not found: -1 when
// `exact` is not 0; otherwise the index of the last value below `value`
// (-1 when there is none).
std::int32_t garr_bsearch(const GrowArray* arr, std::int32_t value, std::int16_t exact);
std::int32_t garr_bsearch(const IntArray* arr, std::int32_t value, std::int16_t exact);

// ---------------------------------------------------------------------------
// Heap wide strings (malloc'd; the caller frees them with free()).
// ---------------------------------------------------------------------------

WCHAR* wcs_append_realloc(WCHAR* str, const WCHAR* text);
WCHAR* wcs_concat_alloc_of(std::initializer_list<const WCHAR*> texts);
template <class... Texts>
WCHAR* wcs_concat_alloc(Texts... texts) {
    return wcs_concat_alloc_of({static_cast<const WCHAR*>(texts)...});
}
WCHAR* wcs_dup_n(const WCHAR* text, std::int32_t n);
std::int32_t wcs_count_lines(const WCHAR* text);

// The allocator behind every block of the containers (realloc semantics;
// blocks are released with free). Tests install one that fails; null
// restores the C library's realloc.
using ContReallocFn = void* (*)(void*, std::size_t);
void cont_set_realloc(ContReallocFn fn);

// Length of a NUL-terminated wide text (0 for null).
std::int32_t wcs_len(const WCHAR* text);

// ---------------------------------------------------------------------------
// Trace stack text for the error dialogs: appends the newest trace entries of
// the calling thread, newest first, at most 8. Returns 1.
// ---------------------------------------------------------------------------

std::int32_t trc_format_recent(WideBuffer* out);
