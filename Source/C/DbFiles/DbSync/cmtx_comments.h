// Comment texts of declared objects: the description a view or report shows
// for an object, taken from the comment written beside its declaration and
// kept in the text pool of the object's list. The formatter calls these
// while it lays out declarations.
#pragma once

#include <cstdint>
#include <vector>

#include "dbm_records.h"

// What the module needs of the formatter and the update. Unset: no update
// second phase, no range formatting, comment column 0, no option bits.
struct CmtxHooks {
    int (*update_second_phase)() = nullptr;
    int (*formatting_range)() = nullptr;
    // The statement being collected is an incomplete #define line.
    int (*collecting_incomplete_define)() = nullptr;
    // The format options' comment column (in pixels) and option word.
    int (*comment_column)() = nullptr;
    std::uint32_t (*format_options)() = nullptr;
};
CmtxHooks& cmtx_hooks();

constexpr std::uint32_t CMTX_KEEP_BLANKS = 0x80;
constexpr char16_t CMTX_MARKER = 31;
constexpr char16_t CMTX_POSITION = 30;
constexpr int CMTX_OBJECT_COMMENT = 64;

// Token numbers of the objects declared by the statements on the first line
// of the statement at `line`, in entry order. 0 when the line has none.
int obj_collect_declared_objects(int line, std::vector<std::int32_t>* out);
void obj_set_declaration_comment(int line, int n, const WCHAR* text, int first, int last);
void obj_take_declaration_comments(int line);
int obj_find_comment_marker(int* line, int* column, int last_line, const LineArray* lines, int* start_line,
                            int* start_column, int* end_line, int* end_column);
void obj_store_comment_text(std::int32_t token, int start_line, int start_column, int end_line, int end_column,
                            const LineArray* lines);
void obj_line_comment_span(const LineArray* lines, int line, int* start, int* end);
