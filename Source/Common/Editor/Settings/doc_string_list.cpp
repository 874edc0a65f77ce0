#include "doc_string_list.h"

#include <cstdlib>
#include <cstring>

#include "cfg_text.h"
#include "err_record.h"

int strlist_append_raw(StringList* l, const char16_t* text, std::int32_t length) {
    if (l == nullptr || length < 0) return 0;
    std::int32_t need = length + 1;
    if (l->used + need > l->capacity) {
        std::int32_t grow = need > 500 ? need : 500;
        auto* p = static_cast<char16_t*>(
            std::realloc(l->chars, sizeof(char16_t) * static_cast<std::size_t>(l->capacity + grow)));
        if (p == nullptr) {
            err_fail(STRLIST_ERR_NO_MEMORY);
            return 0;
        }
        l->chars = p;
        l->capacity += grow;
    }
    if (l->count >= l->entry_capacity) {
        auto* e = static_cast<StringListEntry*>(
            std::realloc(l->entries, sizeof(StringListEntry) * static_cast<std::size_t>(l->entry_capacity + 100)));
        if (e == nullptr) {
            err_fail(STRLIST_ERR_NO_MEMORY);
            return 0;
        }
        l->entries = e;
        l->entry_capacity += 100;
    }
    std::memcpy(l->chars + l->used, text, sizeof(char16_t) * static_cast<std::size_t>(length));
    l->chars[l->used + length] = 0;
    l->entries[l->count] = {l->used, {0, 0}};
    ++l->count;
    l->used += need;
    return 1;
}

int strlist_append(StringList* l, const char16_t* text) {
    std::size_t n = cfg_wlen(text);
    if (n == 0) return 1;
    return strlist_append_raw(l, text, static_cast<std::int32_t>(n));
}

void strlist_free(StringList* l) {
    if (l == nullptr) return;
    std::free(l->chars);
    std::free(l->entries);
    std::memset(l, 0, sizeof *l);
}

const char16_t* strlist_at(const StringList* l, std::int32_t i) {
    if (l == nullptr || i < 0 || i >= l->count || l->chars == nullptr) return nullptr;
    return l->chars + l->entries[i].offset;
}

int strlist_copy(const StringList* from, StringList* out) {
    std::memset(out, 0, sizeof *out);
    if (from == nullptr || from->count == 0 || from->used == 0) return 1;
    out->chars = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(from->used)));
    out->entries = static_cast<StringListEntry*>(std::malloc(sizeof(StringListEntry) * static_cast<std::size_t>(from->count)));
    if (out->chars == nullptr || out->entries == nullptr) {
        strlist_free(out);
        err_fail(STRLIST_ERR_NO_MEMORY);
        return 0;
    }
    std::memcpy(out->chars, from->chars, sizeof(char16_t) * static_cast<std::size_t>(from->used));
    std::memcpy(out->entries, from->entries, sizeof(StringListEntry) * static_cast<std::size_t>(from->count));
    out->used = out->capacity = from->used;
    out->count = out->entry_capacity = from->count;
    return 1;
}
