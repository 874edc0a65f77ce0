#include "dbhdr.h"

#include <cstring>

#include "err_record.h"

const char* const k_dbhdr_product = "VantrelC";
const char* const k_dbhdr_signature = "Zib Hulm Vantrel C Data File";
const char* const k_dbhdr_product_version = "1.0.0";
const char* const k_dbhdr_data_version = "VantrelC data file 1.0 (include index with on-disk names)";

namespace {
void put_text(std::uint8_t* h, std::size_t off, const char* text) {
    std::size_t n = std::strlen(text);
    if (n > 255) n = 255;
    std::memcpy(h + off, text, n);
}
std::size_t field_len(const std::uint8_t* h, std::size_t off) {
    std::size_t n = 0;
    while (n < 256 && h[off + n] != 0) ++n;
    return n;
}
bool text_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t off) {
    std::size_t n = field_len(a, off);
    return n == field_len(b, off) && std::memcmp(a + off, b + off, n) == 0;
}
}  // namespace

void dbhdr_fill_file_header(std::uint8_t* h) { dbhdr_fill_file_header_version(h, k_dbhdr_data_version); }

void dbhdr_fill_file_header_version(std::uint8_t* h, const char* data_version) {
    put_text(h, DBHDR_OFF_PRODUCT, k_dbhdr_product);
    put_text(h, DBHDR_OFF_SIGNATURE, k_dbhdr_signature);
    put_text(h, DBHDR_OFF_PRODUCT_VERSION, k_dbhdr_product_version);
    put_text(h, DBHDR_OFF_DATA_VERSION, data_version);
    cfg_put_u16(h + DBHDR_OFF_MARK, 31);
    h[DBHDR_OFF_WRITE_MARK] = 231;
    cfg_put_u32(h + DBHDR_OFF_LINE_PREFIX, 512);
    h[1031] = 0;
}

int dbhdr_text_equal_nocase(const std::uint8_t* a, const std::uint8_t* b, std::size_t off) {
    std::size_t n = field_len(a, off);
    if (n != field_len(b, off)) return 0;
    for (std::size_t i = 0; i < n; ++i) {
        auto fa = static_cast<unsigned char>(a[off + i]), fb = static_cast<unsigned char>(b[off + i]);
        if (fa >= 'A' && fa <= 'Z') fa = static_cast<unsigned char>(fa + 32);
        if (fb >= 'A' && fb <= 'Z') fb = static_cast<unsigned char>(fb + 32);
        if (fa != fb) return 0;
    }
    return 1;
}

int dbhdr_accept(const std::uint8_t* h) { return dbhdr_accept_version(h, k_dbhdr_data_version); }

int dbhdr_accept_version(const std::uint8_t* h, const char* data_version) {
    std::uint8_t own[DBHDR_SIZE] = {};
    dbhdr_fill_file_header_version(own, data_version);
    if (!text_equal(h, own, DBHDR_OFF_SIGNATURE) || !text_equal(h, own, DBHDR_OFF_DATA_VERSION)) return -1;
    if (cfg_get_u16(h + DBHDR_OFF_MARK) != 31 || h[DBHDR_OFF_WRITE_MARK] != 231) return -1;
    int state = static_cast<int>(cfg_get_u32(h + DBHDR_OFF_STATE) & 7u);
    return state == 3 ? -1 : state;
}

int dbhdr_write_section_header(CfgStream* s, std::uint16_t id, std::uint32_t count, int error_id) {
    if (cfg_stream_write_u16(s, id) && cfg_stream_write_u32(s, count)) return 1;
    g_error_in_id = 149;
    err_fail(error_id);
    return 0;
}

int dbhdr_read_section_header(CfgInStream* in, int error_id, DbSectionHeader* out) {
    if (cfg_in_read_u16(in, &out->id) && cfg_in_read_u32(in, &out->count)) return 1;
    g_error_in_id = 247;
    err_fail(error_id);
    return 0;
}
