// The test-path info file "xrfinfo.kel": a table of 10 rows of 2000
// integers that the test-path instrumentation writes, the instrumented
// program updates and the flowchart's test-path display reads back.
//
// 8-bit text with LF line ends: the line "ZibHulm,Vantrel C,1.1,2001 ", the
// dimensions line "%10d %10d %10d " (10, 10, 2000), then per row a line with
// its index and 2000 lines of the column number and the entry, each number
// written as "%10d ". 2 + 10 x 2001 = 20,012 lines.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int XRF_ROWS = 10;
constexpr int XRF_COLUMNS = 2000;
constexpr int XRF_ENTRIES = XRF_ROWS * XRF_COLUMNS;
constexpr std::int32_t XRF_NEGATIVE = 2147483647;  // what a negative entry is stored as
constexpr const char* k_xrf_ident = "ZibHulm,Vantrel C,1.1,2001";

// Writes the file (mode "wb" as the instrumentation passes it; a write mode
// replaces the file only once it is completely written). 1, or 0 when the
// file cannot be opened or a write failed.
int xrf_write_file(const char16_t* path, const char16_t* mode, const std::int32_t* table);
// Writes the header, the dimensions and the rows; stops at the first failed
// write, reports it on the standard error stream and gives 0.
int xrf_write_stream(std::FILE* stream, const std::int32_t* table);
// Reads the file (mode "r+" as the readers pass it). A file that cannot be
// opened gives 0 and leaves the table as it was; a malformed one gives 0
// with the table all zero.
int xrf_read_file(const char16_t* path, const char16_t* mode, std::int32_t* table);
int xrf_read_stream(std::FILE* stream, std::int32_t* table);
// Reads and checks the header and dimensions lines.
int xrf_check_header(std::FILE* stream);
