// Object links for the source publisher: per line of the file's text image,
// the column spans of the names of objects (linked to their declarations)
// and of the file names of #include lines (linked to the included files).
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"
#include "doc_line_array.h"

struct SourceLink {
    std::int32_t start_col;
    std::int32_t end_col;  // inclusive
    std::int32_t target;   // token number, or the included file's index (-1 none)
    std::uint32_t flags;
};
enum : std::uint32_t {
    SLF_DEFINED = 0x1,
    SLF_TAG_DECLARED = 0x2,
    SLF_UNDECLARED = 0x4,
    SLF_DECLARED = 0x8,
    SLF_INCLUDE = 0x10,
};

// The publisher's side: the text image the page shows, its link table and the
// message pump of its progress dialog (nonzero: cancel).
struct PlinkPublisher {
    const LineArray* text_image = nullptr;
    void (*add_link)(void* context, int line, const SourceLink& link) = nullptr;
    void* context = nullptr;
    int (*pump)(void* context) = nullptr;
};

// Reports all links of file `f` (made current for the walk).
void pos_publish_statement_links(PlinkPublisher* pub, FileRecord* f);
// A statement kind whose names are linked (see the rules in the source).
bool pos_statement_is_linkable(int kind, std::uint32_t start_flags);
// The index of the file included by the #include on `line` of the current
// file, -1 when none is bound.
int pos_included_file_of_line(int line);
bool pos_is_word_char(char16_t c);
bool pos_is_whole_word(const std::u16string& text, std::size_t at, std::size_t length);
// Position of the first whole-word match of `name` in `text` from `column`
// that does not lie inside a string or character literal; -1 when none.
int pos_find_name_in_text_line(const std::u16string& text, int column, const std::u16string& name);
