// The whole-file construction parse: the driver run over all lines of a file
// whose database is being built, nested when an #include builds a header's
// database inside the includer's parse, with the parser's global state reset
// only around the outermost call.
#pragma once

#include <cstdint>

#include "dbm_records.h"
#include "doc_line_array.h"

constexpr int PWF_ERR_CONSTRUCT = 12097;
constexpr int PWF_ERR_PARSE = 12098;

extern std::int32_t g_parse_nesting;

// Sets the file's flags and runs the whole-file parse; resets the append state.
void par_construct_file(FileRecord* file);
// The whole-file parse (errors on the thread's error record).
void par_parse_whole_file(FileRecord* file);
std::uint16_t par_whole_file_parse_active();
// The destination takes over the source's records (no copy); 1.
int par_copy_line_array(const LineArray* source, LineArray* destination);
void par_reset_parse_state();
