// The compiler command-line preview of the Options dialog's compilers page:
// the text that compiling one file with the chosen compiler amounts to,
// laid out as that compiler family expects (executable, options, include
// folders of the include-path sequence, macro definitions, object file and
// source file), with CR LF line ends. Also the table of compiler kinds and
// their switches that the compile integration uses.
#pragma once

#include <cstdint>
#include <string>

#include "containers.h"
#include "doc_string_list.h"

constexpr int CC_KIND_COUNT = 33;
constexpr int CC_KIND_KEIL_C51 = 17;
constexpr int CC_KIND_RENESAS_SH = 27;
constexpr int CC_KIND_DYNAMIC_C = 11;

struct CompilerSwitchRow {
    std::int32_t kind;               // 1 to 33, the row's position
    char16_t options[260];           // starting options (empty as shipped)
    char16_t define_switch[25];
    char16_t include_switch[25];
    char16_t output_switch[25];
};
extern const CompilerSwitchRow g_compiler_switches[CC_KIND_COUNT];
// The compiler names in kind order (kind 1 first).
extern const char16_t* const k_compiler_names[CC_KIND_COUNT];

// The kind (1 to 33) of a compiler name (exact comparison); 1 for a name
// that is not in the list.
std::int32_t cc_compiler_kind(const char16_t* name);
// Splits a list at "," and ";", trims blanks from each item and appends the
// non-empty items to `out`. 1, or 0 when memory ran out.
int cc_split_list(StringList* out, const char16_t* text);

// The compilers page's working record (owned by the Options dialog; the
// fields the preview reads).
struct CompilerSettings {
    char16_t name[260];
    char16_t executable[260];
    std::u16string definitions;    // separated by "," or ";"
    std::int16_t use_short_paths;  // "Use DOS format ( 8.3 ) paths during compile"
};

// The kind of the last build, and the six parts: executable, include part,
// options, define part, output part and the whole text.
enum CmdlinePart { CMDL_EXE = 0, CMDL_INCLUDE, CMDL_OPTIONS, CMDL_DEFINE, CMDL_OUTPUT, CMDL_WHOLE, CMDL_PARTS };
extern std::int32_t g_cmdline_kind;
extern WideBuffer g_cmdline_parts[CMDL_PARTS];

// Settles the kind and fills the five part buffers; `file` null shows
// "[ File Name ]".
void cfg_cmdline_build(const CompilerSettings* settings, const char16_t* options, const char16_t* file);
// The whole preview text (valid until the next build or cfg_cmdline_free).
const char16_t* cfg_cmdline_compose();
void cfg_cmdline_free();

// The single steps, in the order cfg_cmdline_build runs them.
void cfg_cmdline_set_kind(const CompilerSettings* settings);
void cfg_cmdline_output_part(const char16_t* file, std::int16_t short_paths);
void cfg_cmdline_define_part(const char16_t* definitions);
void cfg_cmdline_options_part(const char16_t* options);
void cfg_cmdline_include_part(std::int16_t short_paths);
void cfg_cmdline_executable_part(const char16_t* executable, std::int16_t short_paths);

// The short form of a path for compiler command lines. Linux has no 8.3
// names, so it is the path unchanged.
std::u16string cfg_cmdline_short_path(const std::u16string& path);
