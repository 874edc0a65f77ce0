#include "containers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "err_record.h"
#include "trace_stack.h"

namespace {

constexpr std::int64_t kMaxChars = INT32_MAX - 2;

ContReallocFn g_realloc = nullptr;

void* cont_realloc(void* block, size_t bytes) {
    return g_realloc != nullptr ? g_realloc(block, bytes) : std::realloc(block, bytes);
}

// A zeroed block of n elements.
void* cont_calloc(size_t n, size_t elem) {
    void* p = cont_realloc(nullptr, n * elem);
    if (p != nullptr) std::memset(p, 0, n * elem);
    return p;
}

// A text that may lie inside the block it is added to: growing or moving the
// block would change it under the copy, so such a text is copied first.
class OwnText {
public:
    OwnText(const WideBuffer* buf, const WCHAR* text, std::int64_t n) : p_(text) {
        auto t = reinterpret_cast<std::uintptr_t>(text);
        auto b = reinterpret_cast<std::uintptr_t>(buf->text);
        if (text == nullptr || buf->text == nullptr || t < b ||
            t > b + static_cast<std::uintptr_t>(buf->capacity) * sizeof(WCHAR))
            return;
        copy_ = static_cast<WCHAR*>(cont_calloc(static_cast<size_t>(n) + 1, sizeof(WCHAR)));
        if (copy_ != nullptr && n > 0) std::memcpy(copy_, text, static_cast<size_t>(n) * sizeof(WCHAR));
        p_ = copy_;
    }
    ~OwnText() { std::free(copy_); }
    OwnText(const OwnText&) = delete;
    OwnText& operator=(const OwnText&) = delete;
    // Null when a copy was needed and could not be made.
    const WCHAR* get() const { return p_; }

private:
    const WCHAR* p_;
    WCHAR* copy_ = nullptr;
};

// Folds a character for comparisons that ignore case: ASCII and Latin-1
// letters, by the program's own table rather than the C library's locale.
WCHAR fold_case(WCHAR c) {
    if (c >= u'a' && c <= u'z') return static_cast<WCHAR>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);
    if (c == 0xFF) return 0x178;
    return c;
}

int compare_text(const WCHAR* a, const WCHAR* b, bool exact) {
    for (;; ++a, ++b) {
        WCHAR ca = *a, cb = *b;
        if (!exact) {
            ca = fold_case(ca);
            cb = fold_case(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Length of text, looking at no more than `limit` characters.
std::int32_t bounded_len(const WCHAR* text, std::int32_t limit) {
    std::int32_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// Grows a buffer's block to new_capacity characters (one spare is kept for
// the terminating NUL), zeroing the new part.
bool wbuf_grow_to(WideBuffer* buf, std::int64_t new_capacity) {
    if (new_capacity <= buf->capacity) return true;
    if (new_capacity > kMaxChars) return false;
    return wbuf_reserve(buf, static_cast<std::int32_t>(new_capacity)) != 0;
}

// Growth for appends: to capacity + max(need - capacity, 200).
bool wbuf_grow_for_append(WideBuffer* buf, std::int64_t need) {
    if (need < buf->capacity) return true;
    std::int64_t step = std::max<std::int64_t>(need - buf->capacity, WBUF_GROW_APPEND);
    return wbuf_grow_to(buf, buf->capacity + step);
}

// Growth in steps of 200 until length + n is below the capacity.
bool wbuf_grow_by_steps(WideBuffer* buf, std::int64_t n) {
    std::int64_t need = buf->length + n;
    if (need < buf->capacity) return true;
    std::int64_t steps = (need - buf->capacity) / WBUF_GROW_APPEND + 1;
    return wbuf_grow_to(buf, buf->capacity + steps * WBUF_GROW_APPEND);
}

// Reallocates an array of `elem` sized slots from `old_cap` to `new_cap` usable
// slots (plus one spare), zeroing the new part. Null on failure, the old block
// kept.
void* grow_block(void* block, std::int64_t old_cap, std::int64_t new_cap, size_t elem) {
    if (new_cap > INT32_MAX - 1) return nullptr;
    size_t bytes = static_cast<size_t>(new_cap + 1) * elem;
    auto* p = static_cast<unsigned char*>(cont_realloc(block, bytes));
    if (p == nullptr) return nullptr;
    size_t from = block == nullptr ? 0 : static_cast<size_t>(old_cap) * elem;
    std::memset(p + from, 0, bytes - from);
    return p;
}

WbufPoolHooks g_pool_hooks;

}  // namespace

void cont_set_realloc(ContReallocFn fn) { g_realloc = fn; }

WbufPoolHooks& wbuf_pool_hooks() { return g_pool_hooks; }

std::int32_t wcs_len(const WCHAR* text) {
    if (text == nullptr) return 0;
    std::int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// WideBuffer
// ---------------------------------------------------------------------------

std::uint16_t wbuf_init(WideBuffer* buf, std::int32_t capacity) {
    if (capacity <= 0) return 0;
    buf->length = 0;
    buf->pool_slot = -1;
    buf->text = static_cast<WCHAR*>(cont_calloc(static_cast<size_t>(capacity) + 1, sizeof(WCHAR)));
    if (buf->text == nullptr) {
        buf->capacity = 0;
        return 0;
    }
    buf->capacity = capacity;
    return 1;
}

std::uint16_t wbuf_clear(WideBuffer* buf) {
    if (buf->capacity > 0 && buf->text != nullptr)
        std::memset(buf->text, 0, static_cast<size_t>(buf->capacity) * sizeof(WCHAR));
    buf->length = 0;
    return 1;
}

void wbuf_free(WideBuffer* buf) {
    std::free(buf->text);
    buf->text = nullptr;
    buf->length = 0;
    buf->capacity = 0;
}

std::uint16_t wbuf_is_empty(const WideBuffer* buf) { return buf->length == 0 ? 1 : 0; }

std::uint16_t wbuf_reserve(WideBuffer* buf, std::int32_t new_capacity) {
    if (new_capacity <= 0) return 0;
    std::int32_t old_capacity = buf->text == nullptr ? 0 : buf->capacity;
    // One spare character past the capacity keeps the text terminated.
    auto* p = static_cast<WCHAR*>(
        cont_realloc(buf->text, (static_cast<size_t>(new_capacity) + 1) * sizeof(WCHAR)));
    if (p == nullptr) return 0;
    if (new_capacity > old_capacity)
        std::memset(p + old_capacity, 0, static_cast<size_t>(new_capacity - old_capacity + 1) * sizeof(WCHAR));
    buf->text = p;
    buf->capacity = new_capacity;
    p[new_capacity] = 0;
    if (buf->length >= new_capacity) {
        // A smaller block cuts the text; it stays terminated.
        buf->length = new_capacity - 1;
        p[buf->length] = 0;
    }
    return 1;
}

std::uint16_t wbuf_shrink(WideBuffer* buf) {
    if (buf->capacity < WBUF_POOLED_SIZE) return 1;
    std::int16_t slot = buf->pool_slot;
    wbuf_free(buf);
    if (!wbuf_init(buf, WBUF_POOLED_SIZE)) {
        buf->pool_slot = slot;
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    buf->pool_slot = slot;
    return 1;
}

std::uint16_t wbuf_append(WideBuffer* buf, const WCHAR* text) {
    if (text == nullptr) return 0;
    std::int32_t len = wcs_len(text);
    OwnText own(buf, text, len);
    if ((text = own.get()) == nullptr) return 0;
    if (!wbuf_grow_for_append(buf, static_cast<std::int64_t>(buf->length) + len + 1)) return 0;
    std::memcpy(buf->text + buf->length, text, (static_cast<size_t>(len) + 1) * sizeof(WCHAR));
    buf->length += len;
    return 1;
}

std::uint16_t wbuf_append_list_of(WideBuffer* buf, std::initializer_list<const WCHAR*> texts) {
    for (const WCHAR* t : texts) {
        if (t == nullptr) break;
        if (!wbuf_append(buf, t)) return 0;
    }
    return 1;
}

std::uint16_t wbuf_append_char(WideBuffer* buf, WCHAR c) {
    if (buf->length + 1 >= buf->capacity && !wbuf_grow_to(buf, static_cast<std::int64_t>(buf->capacity) + WBUF_GROW_APPEND))
        return 0;
    buf->text[buf->length] = c;
    ++buf->length;
    return 1;
}

std::uint16_t wbuf_append_n(WideBuffer* buf, const WCHAR* chars, std::int32_t n) {
    if (n < 0 || (chars == nullptr && n > 0)) return 0;
    OwnText own(buf, chars, n);
    if (n > 0 && (chars = own.get()) == nullptr) return 0;
    if (!wbuf_grow_by_steps(buf, n)) return 0;
    if (n > 0) std::memcpy(buf->text + buf->length, chars, static_cast<size_t>(n) * sizeof(WCHAR));
    buf->length += n;
    return 1;
}

void wbuf_append_counted(WideBuffer* buf, const WCHAR* text, std::int32_t n) {
    if (text == nullptr) return;
    // Never copies past the text's own end.
    n = n < 1 ? wcs_len(text) : bounded_len(text, n);
    OwnText own(buf, text, n);
    if ((text = own.get()) == nullptr) return;
    if (!wbuf_grow_for_append(buf, static_cast<std::int64_t>(buf->length) + n + 1)) return;
    std::memcpy(buf->text + buf->length, text, static_cast<size_t>(n) * sizeof(WCHAR));
    buf->text[buf->length + n] = 0;
    buf->length += n;
}

std::uint16_t wbuf_insert_n(WideBuffer* buf, const WCHAR* chars, std::int32_t index, std::int32_t n) {
    if (n < 0 || index < 0 || index > buf->length || (chars == nullptr && n > 0)) return 0;
    OwnText own(buf, chars, n);
    if (n > 0 && (chars = own.get()) == nullptr) return 0;
    if (!wbuf_grow_by_steps(buf, n)) return 0;
    if (n == 0) return 1;
    std::memmove(buf->text + index + n, buf->text + index,
                 static_cast<size_t>(buf->length - index) * sizeof(WCHAR));
    std::memcpy(buf->text + index, chars, static_cast<size_t>(n) * sizeof(WCHAR));
    buf->length += n;
    return 1;
}

std::uint16_t wbuf_insert(WideBuffer* buf, const WCHAR* text, std::int32_t index) {
    if (text == nullptr || index < 0 || index > buf->length) return 0;
    std::int32_t len = wcs_len(text);
    OwnText own(buf, text, len);
    if ((text = own.get()) == nullptr) return 0;
    if (static_cast<std::int64_t>(buf->length) + len >= buf->capacity) {
        std::int64_t step = len >= WBUF_GROW_INSERT ? static_cast<std::int64_t>(len) + 1 : WBUF_GROW_INSERT;
        if (!wbuf_grow_to(buf, buf->capacity + step)) return 0;
    }
    if (len == 0) return 1;
    std::memmove(buf->text + index + len, buf->text + index,
                 static_cast<size_t>(buf->length - index) * sizeof(WCHAR));
    std::memcpy(buf->text + index, text, static_cast<size_t>(len) * sizeof(WCHAR));
    buf->length += len;
    return 1;
}

void wbuf_prepend(WideBuffer* buf, const WCHAR* text) {
    if (text == nullptr) return;
    wbuf_insert(buf, text, 0);
}

std::int32_t wbuf_add_pooled(WideBuffer* buf, const WCHAR* text) {
    if (text == nullptr) return 0;
    std::int32_t len = wcs_len(text);
    OwnText own(buf, text, len);
    if ((text = own.get()) == nullptr) return 0;
    if (static_cast<std::int64_t>(buf->length) + len + 2 >= buf->capacity) {
        std::int64_t step = len > 48 ? static_cast<std::int64_t>(len) + 2 : WBUF_GROW_INSERT;
        if (!wbuf_grow_to(buf, buf->capacity + step)) return 0;
    }
    std::int32_t offset = buf->length + 1;
    std::memcpy(buf->text + offset, text, (static_cast<size_t>(len) + 1) * sizeof(WCHAR));
    buf->length += len + 1;
    return offset;
}

std::int32_t wbuf_remove_pooled(WideBuffer* buf, std::int32_t offset) {
    if (buf->text == nullptr || offset < 1 || offset > buf->length) return 0;
    std::int32_t size = bounded_len(buf->text + offset, buf->length - offset) + 1;
    if (offset + size < buf->length) {
        // The rest, up to and including the NUL at `length`, moves down.
        std::memmove(buf->text + offset, buf->text + offset + size,
                     static_cast<size_t>(buf->length - (offset + size) + 1) * sizeof(WCHAR));
    }
    buf->length -= size;
    if (buf->length < 0) buf->length = 0;
    std::memset(buf->text + buf->length, 0, static_cast<size_t>(buf->capacity - buf->length) * sizeof(WCHAR));
    return size;
}

std::uint16_t wbuf_init_pooled(WideBuffer* buf) {
    if (g_pool_hooks.borrow != nullptr && g_pool_hooks.borrow(buf) == 1) return 1;
    return wbuf_init(buf, WBUF_POOLED_SIZE);
}

std::uint16_t wbuf_init_pooled_n(WideBuffer* buf, std::int32_t capacity) {
    if (capacity <= WBUF_POOLED_SIZE && g_pool_hooks.borrow != nullptr && g_pool_hooks.borrow(buf) == 1) return 1;
    return wbuf_init(buf, capacity);
}

void wbuf_free_pooled(WideBuffer* buf) {
    if (buf->pool_slot != -1) {
        if (g_pool_hooks.give_back != nullptr) {
            g_pool_hooks.give_back(buf);
        } else {
            // The block belongs to its lender: forget it without freeing.
            *buf = WideBuffer{};
        }
        return;
    }
    wbuf_free(buf);
}

// ---------------------------------------------------------------------------
// TextList
// ---------------------------------------------------------------------------

std::uint16_t txtlist_init(TextList* list) {
    list->count = 0;
    list->capacity = 0;
    list->offsets = nullptr;
    if (!wbuf_init(&list->pool, TXTLIST_POOL_START)) return 0;
    list->offsets = static_cast<std::int32_t*>(cont_calloc(TXTLIST_SLOTS_STEP + 1, sizeof(std::int32_t)));
    if (list->offsets == nullptr) {
        wbuf_free(&list->pool);
        return 0;
    }
    list->capacity = TXTLIST_SLOTS_STEP;
    return 1;
}

std::uint16_t txtlist_grow(TextList* list) {
    void* p = grow_block(list->offsets, list->capacity, static_cast<std::int64_t>(list->capacity) + TXTLIST_SLOTS_STEP,
                         sizeof(std::int32_t));
    if (p == nullptr) return 0;
    list->offsets = static_cast<std::int32_t*>(p);
    list->capacity += TXTLIST_SLOTS_STEP;
    return 1;
}

std::uint16_t txtlist_clear(TextList* list) {
    wbuf_clear(&list->pool);
    if (list->offsets != nullptr && list->count > 0)
        std::memset(list->offsets, 0, static_cast<size_t>(list->count) * sizeof(std::int32_t));
    list->count = 0;
    return 1;
}

void txtlist_free(TextList* list) {
    wbuf_free(&list->pool);
    std::free(list->offsets);
    list->offsets = nullptr;
    list->count = 0;
    list->capacity = 0;
}

std::int32_t txtlist_add(TextList* list, const WCHAR* text) {
    if (text == nullptr) return -1;
    if (list->count >= list->capacity && !txtlist_grow(list)) return -1;
    std::int32_t offset = wbuf_add_pooled(&list->pool, text);
    if (offset == 0) return -1;
    list->offsets[list->count] = offset;
    return list->count++;
}

const WCHAR* txtlist_get(const TextList* list, std::int32_t index) {
    if (index < 0 || index >= list->count) return nullptr;
    return list->pool.text + list->offsets[index];
}

std::int32_t txtlist_find(const TextList* list, const WCHAR* text, std::int16_t exact) {
    if (text == nullptr) return -1;
    for (std::int32_t i = 0; i < list->count; ++i)
        if (compare_text(list->pool.text + list->offsets[i], text, exact != 0) == 0) return i;
    return -1;
}

void txtlist_sort(TextList* list, std::int16_t exact) {
    if (list->count < 2) return;
    const WCHAR* base = list->pool.text;
    bool ex = exact != 0;
    std::stable_sort(list->offsets, list->offsets + list->count, [base, ex](std::int32_t a, std::int32_t b) {
        return compare_text(base + a, base + b, ex) < 0;
    });
}

namespace {
// Takes the string of slot `index` out of the pool and lowers the later
// offsets; the slot itself stays.
void txtlist_drop_string(TextList* list, std::int32_t index) {
    std::int32_t offset = list->offsets[index];
    std::int32_t size = wbuf_remove_pooled(&list->pool, offset);
    for (std::int32_t i = 0; i < list->count; ++i)
        if (list->offsets[i] > offset) list->offsets[i] -= size;
}
}  // namespace

std::uint16_t txtlist_remove(TextList* list, std::int32_t index) {
    if (index < 0 || index >= list->count) return 0;
    txtlist_drop_string(list, index);
    return txtlist_remove_offset_slot(list, index);
}

std::uint16_t txtlist_remove_offset_slot(TextList* list, std::int32_t index) {
    if (index < 0 || index >= list->count) return 0;
    std::memmove(list->offsets + index, list->offsets + index + 1,
                 static_cast<size_t>(list->count - index - 1) * sizeof(std::int32_t));
    --list->count;
    list->offsets[list->count] = 0;
    return 1;
}

std::uint16_t txtlist_replace(TextList* list, const WCHAR* text, std::int32_t index) {
    if (index < 0 || index >= list->count || text == nullptr) return 0;
    OwnText own(&list->pool, text, wcs_len(text));  // may be a string of this list
    if ((text = own.get()) == nullptr) return 0;
    txtlist_drop_string(list, index);
    list->offsets[index] = 0;
    return txtlist_set_at(list, text, index);
}

std::uint16_t txtlist_set_at(TextList* list, const WCHAR* text, std::int32_t index) {
    if (text == nullptr || index < 0 || index > list->count) return 0;
    if (list->count >= list->capacity && !txtlist_grow(list)) return 0;
    std::int32_t offset = wbuf_add_pooled(&list->pool, text);
    if (offset == 0) return 0;
    list->offsets[index] = offset;
    if (index == list->count) ++list->count;
    return 1;
}

std::int32_t txtlist_index_of_offset(const TextList* list, std::int32_t offset) {
    if (offset < 0) return -1;
    for (std::int32_t i = 0; i < list->count; ++i)
        if (list->offsets[i] == offset) return i;
    return -1;
}

// ---------------------------------------------------------------------------
// IntArray
// ---------------------------------------------------------------------------

std::uint16_t intarr_init(IntArray* arr) { return intarr_init_n(arr, INTARR_START); }

std::uint16_t intarr_init_n(IntArray* arr, std::int32_t n) {
    if (n == 0) {
        *arr = IntArray{};
        return 1;
    }
    if (n < 0 || n > INT32_MAX - 1) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    auto* p = static_cast<std::int32_t*>(cont_calloc(static_cast<size_t>(n) + 1, sizeof(std::int32_t)));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items = p;
    arr->count = 0;
    arr->capacity = n;
    return 1;
}

std::uint16_t intarr_clear(IntArray* arr) {
    arr->count = 0;
    return 1;
}

void intarr_free(IntArray* arr) {
    std::free(arr->items);
    arr->items = nullptr;
    arr->count = 0;
    arr->capacity = 0;
}

std::uint16_t intarr_is_empty(const IntArray* arr) { return arr->count == 0 ? 1 : 0; }

std::uint16_t intarr_grow(IntArray* arr) {
    void* p = grow_block(arr->items, arr->capacity, static_cast<std::int64_t>(arr->capacity) + INTARR_STEP,
                         sizeof(std::int32_t));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items = static_cast<std::int32_t*>(p);
    arr->capacity += INTARR_STEP;
    return 1;
}

std::uint16_t intarr_append(IntArray* arr, std::int32_t value) {
    if (arr->count >= arr->capacity && !intarr_grow(arr)) {
        err_check(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items[arr->count++] = value;
    return 1;
}

std::uint16_t intarr_append_unique(IntArray* arr, std::int32_t value) {
    if (intarr_contains(arr, value)) return 1;
    if (!intarr_append(arr, value)) {
        err_check(CONT_ERR_APPEND_UNIQUE);
        return 0;
    }
    return 1;
}

std::uint16_t intarr_contains(const IntArray* arr, std::int32_t value) {
    for (std::int32_t i = 0; i < arr->count; ++i)
        if (arr->items[i] == value) return 1;
    return 0;
}

// ---------------------------------------------------------------------------
// GrowArray
// ---------------------------------------------------------------------------

std::uint16_t garr_init(GrowArray* arr) { return garr_init_n(arr, GARR_START); }

std::uint16_t garr_init_n(GrowArray* arr, std::int32_t n) {
    if (n == 0) {
        *arr = GrowArray{};
        return 1;
    }
    if (n < 0 || n > INT32_MAX - 1) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    auto* p = static_cast<GrowValue*>(cont_calloc(static_cast<size_t>(n) + 1, sizeof(GrowValue)));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items = p;
    arr->count = 0;
    arr->capacity = n;
    return 1;
}

std::uint16_t garr_clear(GrowArray* arr) {
    arr->count = 0;
    return 1;
}

void garr_free(GrowArray* arr) {
    std::free(arr->items);
    arr->items = nullptr;
    arr->count = 0;
    arr->capacity = 0;
}

std::uint16_t garr_grow(GrowArray* arr) {
    std::int32_t step = arr->capacity == 0 ? GARR_START : std::max(arr->capacity / 4, 1);
    void* p = grow_block(arr->items, arr->capacity, static_cast<std::int64_t>(arr->capacity) + step, sizeof(GrowValue));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items = static_cast<GrowValue*>(p);
    arr->capacity += step;
    return 1;
}

std::uint16_t garr_append(GrowArray* arr, GrowValue value) {
    if (arr->count >= arr->capacity && !garr_grow(arr)) {
        err_check(CONT_ERR_ALLOC);
        return 0;
    }
    arr->items[arr->count++] = value;
    return 1;
}

std::uint16_t garr_insert(GrowArray* arr, std::int32_t index, GrowValue value) {
    if (index < 0 || index > arr->count) return 0;
    if (arr->count >= arr->capacity && !garr_grow(arr)) {
        err_check(CONT_ERR_ALLOC);
        return 0;
    }
    std::memmove(arr->items + index + 1, arr->items + index,
                 static_cast<size_t>(arr->count - index) * sizeof(GrowValue));
    arr->items[index] = value;
    ++arr->count;
    return 1;
}

std::int32_t garr_find(const GrowArray* arr, GrowValue value) {
    for (std::int32_t i = 0; i < arr->count; ++i)
        if (arr->items[i] == value) return i;
    return -1;
}

std::uint16_t garr_contains(const GrowArray* arr, GrowValue value) { return garr_find(arr, value) >= 0 ? 1 : 0; }

void garr_remove_value(GrowArray* arr, GrowValue value) {
    std::int32_t i = garr_find(arr, value);
    if (i < 0) return;
    std::memmove(arr->items + i, arr->items + i + 1, static_cast<size_t>(arr->count - i - 1) * sizeof(GrowValue));
    --arr->count;
}

void garr_sort(GrowArray* arr, int (*comparator)(const void*, const void*)) {
    if (arr->count < 2 || comparator == nullptr) return;
    std::qsort(arr->items, static_cast<size_t>(arr->count), sizeof(GrowValue), comparator);
}

namespace {
template <class T>
std::int32_t sorted_search(const T* items, std::int32_t count, std::int32_t value, std::int16_t exact) {
    if (items == nullptr || count <= 0) return -1;
    std::int32_t lo = 0, hi = count;
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        if (mid < count && static_cast<std::int64_t>(items[mid]) == value) return mid;
        if (lo == hi) break;
        if (static_cast<std::int64_t>(items[mid]) < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (exact != 0) return -1;
    // Not held: the last index whose value is below `value`.
    const T* end = items + count;
    const T* first_above = std::upper_bound(items, end, value,
                                            [](std::int32_t v, T item) { return v < static_cast<std::int64_t>(item); });
    return static_cast<std::int32_t>(first_above - items) - 1;
}
}  // namespace

std::int32_t garr_bsearch(const GrowArray* arr, std::int32_t value, std::int16_t exact) {
    return sorted_search(arr->items, arr->count, value, exact);
}

std::int32_t garr_bsearch(const IntArray* arr, std::int32_t value, std::int16_t exact) {
    return sorted_search(arr->items, arr->count, value, exact);
}

// ---------------------------------------------------------------------------
// Heap wide strings
// ---------------------------------------------------------------------------

WCHAR* wcs_append_realloc(WCHAR* str, const WCHAR* text) {
    if (text == nullptr) return str;
    std::int64_t ls = wcs_len(str), lt = wcs_len(text);
    if (ls + lt + 1 > kMaxChars) {
        err_fail(CONT_ERR_ALLOC);
        return nullptr;
    }
    auto* p = static_cast<WCHAR*>(cont_realloc(str, static_cast<size_t>(ls + lt + 1) * sizeof(WCHAR)));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return nullptr;
    }
    std::memcpy(p + ls, text, static_cast<size_t>(lt + 1) * sizeof(WCHAR));
    return p;
}

WCHAR* wcs_concat_alloc_of(std::initializer_list<const WCHAR*> texts) {
    WCHAR* s = wcs_append_realloc(nullptr, u"");
    if (s == nullptr) {
        err_check(CONT_ERR_ALLOC);
        return nullptr;
    }
    for (const WCHAR* t : texts) {
        if (t == nullptr) break;
        WCHAR* r = wcs_append_realloc(s, t);
        if (r == nullptr) {
            std::free(s);
            err_check(CONT_ERR_ALLOC);
            return nullptr;
        }
        s = r;
    }
    return s;
}

WCHAR* wcs_dup_n(const WCHAR* text, std::int32_t n) {
    if (n < 0 || n > 2147483646) {
        err_fail(CONT_ERR_ALLOC);
        return nullptr;
    }
    auto* p = static_cast<WCHAR*>(cont_calloc(static_cast<size_t>(n) + 2, sizeof(WCHAR)));
    if (p == nullptr) {
        err_fail(CONT_ERR_ALLOC);
        return nullptr;
    }
    if (text != nullptr && n > 0) std::memcpy(p, text, static_cast<size_t>(n) * sizeof(WCHAR));
    return p;
}

std::int32_t wcs_count_lines(const WCHAR* text) {
    std::int32_t lines = 0;
    if (text == nullptr) return 0;
    for (; *text != 0; ++text)
        if (*text == 10) ++lines;
    return lines;
}

// ---------------------------------------------------------------------------
// Trace text
// ---------------------------------------------------------------------------

std::int32_t trc_format_recent(WideBuffer* out) {
    std::u16string text = trc_format_recent_text();
    if (!text.empty()) wbuf_append(out, text.c_str());
    return 1;
}
