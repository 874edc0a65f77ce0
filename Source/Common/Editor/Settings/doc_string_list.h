// A list of wide strings in one growing character buffer with an offset
// table, as the editor's documents keep them: the least that the include
// paths need. The editor's text engine takes this over when it lands.
#pragma once

#include <cstdint>

struct StringListEntry {
    std::int32_t offset;       // character offset of the string in the buffer
    std::int32_t reserved[2];  // 0
};

struct StringList {
    char16_t* chars;               // the strings, each NUL-terminated
    std::int32_t used;             // characters in use, NULs included
    std::int32_t capacity;         // characters
    StringListEntry* entries;
    std::int32_t count;
    std::int32_t entry_capacity;
};

constexpr int STRLIST_ERR_NO_MEMORY = 19089;

// Appends a copy of a non-empty text (empty texts are ignored); entries grow
// by 100, characters by the larger of the text's length and 500. 1, or 0
// with error 19089 when memory runs out.
int strlist_append(StringList* list, const char16_t* text);
// Appends `length` characters that may hold NULs of their own (a record of
// several strings); a terminating NUL is added.
int strlist_append_raw(StringList* list, const char16_t* text, std::int32_t length);
void strlist_free(StringList* list);
// The string of entry i (null outside the list).
const char16_t* strlist_at(const StringList* list, std::int32_t i);
// A deep copy; 1 or 0 (out of memory, `out` left empty).
int strlist_copy(const StringList* from, StringList* out);
