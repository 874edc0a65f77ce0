// Shared helpers of the settings group readers and writers: key comparison,
// number reading and a walker for the flat groups (key lines only).
#pragma once

#include <cstdint>
#include <string>

#include "cfg_format.h"

// Exact comparison of two NUL-terminated texts (false when either is null).
bool grp_eq(const char16_t* a, const char16_t* b);
// Comparison without regard to ASCII letter case.
bool grp_eq_ascii_nocase(const char16_t* a, const char16_t* b);
// A decimal fraction as the standard library reads it ("1.5", "-0.25e1");
// text that is not a number reads as 0.
double grp_atof(const char16_t* text);
// Copies at most `max_chars` characters of a text into a fixed field of
// `max_chars` + 1 characters, terminated.
void grp_copy_field(char16_t* field, std::size_t max_chars, const char16_t* text);
std::u16string grp_field_text(const char16_t* field);

// Steps to the next line of a group, splits and classifies it. Returns the
// line kind, 0 when the lines ran out, CFG_LINE_BAD when it is malformed.
int grp_next_line(LineArray lines, int* index);

// What a flat group reader does with a key line that has no value.
enum GrpNoValue : int {
    GRP_NOVALUE_FAILS = 0,   // the group fails
    GRP_NOVALUE_SKIPPED = 1, // the line is passed over
    GRP_NOVALUE_PASSED = 2,  // the handler gets a null value
};

// Walks a group of key lines from its GROUP_START line to its GROUP_END
// line: comments and empty lines are passed over, each key line goes to
// `on_key(key, value)` (false fails the group), any "@" line or other marker
// fails it. Returns CFG_GROUP_END or 0.
template <class OnKey>
int grp_read_flat(LineArray lines, int* index, int novalue, OnKey&& on_key) {
    for (;;) {
        int kind = grp_next_line(lines, index);
        switch (kind) {
            case CFG_LINE_COMMENT:
            case CFG_LINE_EMPTY: continue;
            case CFG_LINE_KEY:
                if (g_cfg_line.value == nullptr) {
                    if (novalue == GRP_NOVALUE_FAILS) return 0;
                    if (novalue == GRP_NOVALUE_SKIPPED) continue;
                }
                if (!on_key(g_cfg_line.key, g_cfg_line.value)) return 0;
                continue;
            case CFG_LINE_STRUCTURE: return cfg_group_end_kind() == CFG_GROUP_END ? CFG_GROUP_END : 0;
            default: return 0;
        }
    }
}
