#include <cstring>
#include <string>

#include "dbf_format.h"
#include "dbf_version.h"
#include "err_record.h"
#include "plat_paths.h"

const char* const k_dbf_data_version = DBF_DATA_VERSION;
long long g_dbf_fail_write_beyond = -1;

void dbf_fail(int operation_code, int error_id) {
    g_error_in_id = operation_code;
    err_fail(error_id);
}

bool dbf_out_write(DbfOut* out, const void* data, std::size_t size) {
    if (out == nullptr || out->f == nullptr) return false;
    if (size == 0) return true;
    if (out->limit >= 0) {
        long long pos = std::ftell(out->f);
        if (pos < 0 || pos + static_cast<long long>(size) > out->limit) return false;
    }
    return std::fwrite(data, 1, size, out->f) == size;
}

long long dbf_out_tell(DbfOut* out) {
    if (out == nullptr || out->f == nullptr) return -1;
    return std::ftell(out->f);
}

bool dbf_out_seek(DbfOut* out, long long pos) {
    if (out == nullptr || out->f == nullptr || pos < 0) return false;
    return std::fseek(out->f, static_cast<long>(pos), SEEK_SET) == 0;
}

bool dbf_write_section_header(DbfOut* out, std::uint16_t id, std::int32_t count, int error_id) {
    DbfBytes b;
    b.u16(id);
    b.i32(count);
    if (dbf_out_write(out, b)) return true;
    dbf_fail(149, error_id);
    return false;
}

bool dbf_in_open(DbfIn* in, const WCHAR* path) {
    *in = DbfIn{};
    if (path == nullptr) return false;
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb");
    if (f == nullptr) return false;
    bool ok = true;
    unsigned char buffer[65536];
    for (;;) {
        std::size_t n = std::fread(buffer, 1, sizeof(buffer), f);
        in->storage.insert(in->storage.end(), buffer, buffer + n);
        if (n < sizeof(buffer)) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    if (!ok) {
        *in = DbfIn{};
        return false;
    }
    in->data = in->storage.data();
    in->size = in->storage.size();
    return true;
}

void dbf_in_from_bytes(DbfIn* in, const std::uint8_t* data, std::size_t size) {
    *in = DbfIn{};
    in->storage.assign(data, data + size);
    in->data = in->storage.data();
    in->size = size;
}

bool dbf_in_seek(DbfIn* in, long long pos) {
    if (pos < 0 || static_cast<unsigned long long>(pos) > in->size) return false;
    in->pos = static_cast<std::size_t>(pos);
    return true;
}

bool dbf_in_bytes(DbfIn* in, void* out, std::size_t size) {
    if (size > dbf_in_left(in)) return false;
    if (size > 0) std::memcpy(out, in->data + in->pos, size);
    in->pos += size;
    return true;
}

bool dbf_in_u8(DbfIn* in, std::uint8_t* v) { return dbf_in_bytes(in, v, 1); }

bool dbf_in_u16(DbfIn* in, std::uint16_t* v) {
    std::uint8_t b[2];
    if (!dbf_in_bytes(in, b, 2)) return false;
    *v = cfg_get_u16(b);
    return true;
}

bool dbf_in_i16(DbfIn* in, std::int16_t* v) {
    std::uint16_t u;
    if (!dbf_in_u16(in, &u)) return false;
    *v = static_cast<std::int16_t>(u);
    return true;
}

bool dbf_in_u32(DbfIn* in, std::uint32_t* v) {
    std::uint8_t b[4];
    if (!dbf_in_bytes(in, b, 4)) return false;
    *v = cfg_get_u32(b);
    return true;
}

bool dbf_in_i32(DbfIn* in, std::int32_t* v) {
    std::uint32_t u;
    if (!dbf_in_u32(in, &u)) return false;
    *v = static_cast<std::int32_t>(u);
    return true;
}

bool dbf_in_wide(DbfIn* in, WCHAR* out, std::size_t count) {
    if (!dbf_in_fits(in, static_cast<std::int64_t>(count), 2)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<WCHAR>(cfg_get_u16(in->data + in->pos));
        in->pos += 2;
    }
    return true;
}

bool dbf_in_fits(const DbfIn* in, std::int64_t count, std::size_t size) {
    if (count < 0) return false;
    return static_cast<unsigned long long>(count) <= dbf_in_left(in) / (size == 0 ? 1 : size);
}

bool dbf_read_section_header(DbfIn* in, int error_id, DbSectionHeader* out) {
    if (dbf_in_u16(in, &out->id) && dbf_in_u32(in, &out->count)) return true;
    dbf_fail(247, error_id);
    return false;
}
