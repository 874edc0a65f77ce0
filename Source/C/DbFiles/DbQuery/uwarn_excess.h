// The warning on a file whose named tokens are mostly undeclared or in
// syntactically incorrect statements (a file parsed without its headers, or
// not C at all), shown after its database was built.
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

// "Report when Excess syntactically incorrect entities / Undeclared entities
// are seen": bit 28 of the main option flags.
constexpr std::uint32_t UWARN_OPTION_BIT = 0x10000000u;

// The option word and the parse-warning dialog, installed by the frame. The
// dialog gets the warning kind (0) and the text; it answers 0 (go on), 1
// ("Do not show this dialog again.": the option is turned off) or 2 (Abort:
// the thread's cancel flag is set). Without a dialog hook nothing is shown.
struct UwarnHooks {
    std::uint32_t* option_flags = nullptr;
    int (*parse_warning)(int kind, const std::u16string& text) = nullptr;
};
UwarnHooks& uwarn_hooks();

// Named tokens of a list that carry neither flag 0x4 nor 0x8.
int obj_count_live_tokens(FileRecord* f, int list);
// Measures the suspect share and warns when it is too high; always 1.
int obj_check_excess_undeclared(FileRecord* f);
// The warning's text for a source path.
std::u16string uwarn_message(const WCHAR* source_path);
// True when the counts call for the warning (total above 50, share above 40%).
bool uwarn_is_excess(int suspect, int total);
