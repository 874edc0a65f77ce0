// The file outline: the ordered landmarks of one parsed C file (function
// definitions, File Outline Item comments, optionally other comments, runs of
// #define lines, declarations and #include lines as group entries, and the
// conditional directives), kept in process-wide tables that the outline list
// and the Function Outline window read. Built from the file record's line
// table and its own line image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbm_records.h"

enum OutlineItemKind : std::uint32_t {
    OUTL_FUNCTION = 2,
    OUTL_MARKED_COMMENT = 3,
    OUTL_DEFINES = 4,
    OUTL_DECLARATIONS = 5,
    OUTL_INCLUDES = 6,
    OUTL_COMMENT = 9,
    OUTL_DIRECTIVE = 10,
};

struct OutlineItem {
    std::uint32_t kind;
    std::int32_t first_line;
    std::int32_t end_line;
    std::int32_t last_line;
    std::int32_t label;   // offset of the label in the label pool
    std::int32_t region;  // conditional region number when added
};

struct OutlineItemLine {
    std::int32_t line;
    std::int32_t item;
    std::int32_t kind;
    std::uint32_t flags;  // bit 0: the second line of a multi-line statement
};

// Show bits: 0 #define groups, 1 declaration groups, 2 functions, 3 #include
// groups, 4 File Outline Items, 5 comments, 6 conditional directives.
struct OutlineTables {
    std::vector<OutlineItem> items;
    std::u16string labels;           // NUL-separated
    std::vector<std::int32_t> item_directive;  // LineKind of a directive entry, 0 others
    std::uint8_t show_bits = 0x7F;
    std::uint8_t sorted = 0;
    std::vector<std::int32_t> visible;
    bool filter_active = false;
    std::vector<OutlineItemLine> item_lines;
    std::int32_t item_lines_owner = -1;
    // the conditional-region stack of a build
    std::vector<std::pair<int, int>> regions;  // {directive kind, region}
    int current_region = 0;
    int last_region = 0;
    // entries whose first line was not a statement start (reported as 10005)
    int inconsistent_entries = 0;
};
extern OutlineTables g_outline;

// Whether plain comments are shown for a file (the open editor's view flag;
// without a hook: on for header files). -1 from the hook: not known.
struct OutlineHooks {
    int (*comments_shown)(const FileRecord* f) = nullptr;
};
OutlineHooks& outline_hooks();

constexpr int OUTL_ERR_ALLOC = 202;
constexpr int OUTL_ERR_ADD = 10021;
constexpr int OUTL_REPORT_ENTRY_LINE = 10005;

// Builds the outline of `f` (made current for the build); always 1, a
// failure is on the error record.
int lt_build_file_outline(FileRecord* f);
// Adds an entry (kinds 2, 3, 4, 5, 6, 9, 10; others ignored); 1, or 0 after
// raising 202.
int lt_outline_add_item(int kind, int first_line, int end_line, int last_line, const std::u16string& text);
// Rebuilds the visible list: the entries whose label starts with the prefix
// (any letter case); null: every entry. Clears filter_active.
int lt_outline_filter(const char16_t* prefix);
int lt_outline_filter_prefix(const char16_t* prefix);
int lt_outline_filter_all();
// The visible list kept by hand: room for n more, one entry appended,
// everything freed.
void lt_outline_visible_reserve(int n);
void lt_outline_visible_append(int item);
void lt_outline_visible_free();
// The label of an entry.
std::u16string lt_outline_label(int item);
// Resets the item-line list with an owner value and appends the lines of one
// entry; lt_outline_collect_item_lines does it for a visible position.
void lt_outline_reset_item_lines(int owner);
void lt_outline_item_lines(int item, int kind);
void lt_outline_collect_item_lines(int position);

// The marker match: true with the column after the marker when the line is a
// File Outline Item comment.
bool lt_outline_match_marker(const std::u16string& line, int* text_column);
// The label text of a comment from a column (kind 3 or 9).
std::u16string lt_outline_comment_text(const std::u16string& line, int column, int kind);
