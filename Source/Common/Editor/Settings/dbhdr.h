// The 2036-byte header that opens the program's database-style files, and
// the 6-byte section headers behind it: the part that the include-path cache
// file needs. The database files' own writer and reader build on it.
#pragma once

#include <cstdint>

#include "cfg_stream.h"

constexpr std::size_t DBHDR_SIZE = 2036;
constexpr std::size_t DBHDR_SECTION_SIZE = 6;
constexpr std::size_t DBHDR_OFF_PRODUCT = 0;
constexpr std::size_t DBHDR_OFF_SIGNATURE = 256;
constexpr std::size_t DBHDR_OFF_PRODUCT_VERSION = 512;
constexpr std::size_t DBHDR_OFF_DATA_VERSION = 768;
constexpr std::size_t DBHDR_OFF_MARK = 1024;      // u16 31
constexpr std::size_t DBHDR_OFF_WRITE_MARK = 1026;  // 231; 232 after a failed write
constexpr std::size_t DBHDR_OFF_LINE_PREFIX = 1027;  // i32 512
constexpr std::size_t DBHDR_OFF_STATE = 2032;

extern const char* const k_dbhdr_product;
extern const char* const k_dbhdr_signature;
extern const char* const k_dbhdr_product_version;
// Changes whenever the layout of any section of any file that uses the header changes.
extern const char* const k_dbhdr_data_version;

struct DbSectionHeader {
    std::uint16_t id;
    std::uint32_t count;
};

// Fills offsets 0 to 1030 of a zeroed header.
void dbhdr_fill_file_header(std::uint8_t* header);
// The same with another data-file version text (a file kind whose layout
// is versioned apart, such as the per-file database files).
void dbhdr_fill_file_header_version(std::uint8_t* header, const char* data_version);
// The acceptance rule of a stored header: signature and data-file version
// equal to this build's, the constants in place, completeness not 3.
// Returns the completeness (0-2), or -1 when the header is refused.
int dbhdr_accept(const std::uint8_t* header);
int dbhdr_accept_version(const std::uint8_t* header, const char* data_version);
// Compares an ANSI text field of two headers without regard to case.
int dbhdr_text_equal_nocase(const std::uint8_t* a, const std::uint8_t* b, std::size_t offset);

// Writes a section header; on failure sets the operation code 149 and raises `error_id`.
int dbhdr_write_section_header(CfgStream* s, std::uint16_t id, std::uint32_t count, int error_id);
// Reads one; on failure sets the operation code 247, raises `error_id` and gives 0.
int dbhdr_read_section_header(CfgInStream* in, int error_id, DbSectionHeader* out);
