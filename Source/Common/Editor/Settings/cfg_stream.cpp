#include "cfg_stream.h"

#include <cstring>

#include "cfg_platform.h"
#include "cfg_text.h"

int cfg_stream_write(CfgStream* s, const void* data, std::size_t size) {
    if (s == nullptr || s->error) return 0;
    std::size_t end = s->pos + size;
    if (s->fail_beyond >= 0 && end > static_cast<std::size_t>(s->fail_beyond)) {
        s->error = true;
        return 0;
    }
    if (end > s->bytes.size()) s->bytes.resize(end);
    if (size) std::memcpy(s->bytes.data() + s->pos, data, size);
    s->pos = end;
    return 1;
}

int cfg_stream_write_u16(CfgStream* s, std::uint16_t v) {
    std::uint8_t b[2];
    cfg_put_u16(b, v);
    return cfg_stream_write(s, b, 2);
}
int cfg_stream_write_i16(CfgStream* s, std::int16_t v) { return cfg_stream_write_u16(s, static_cast<std::uint16_t>(v)); }
int cfg_stream_write_u32(CfgStream* s, std::uint32_t v) {
    std::uint8_t b[4];
    cfg_put_u32(b, v);
    return cfg_stream_write(s, b, 4);
}
int cfg_stream_write_i32(CfgStream* s, std::int32_t v) { return cfg_stream_write_u32(s, static_cast<std::uint32_t>(v)); }

int cfg_stream_write_wide(CfgStream* s, const char16_t* text, std::size_t length) {
    if (s == nullptr) return 0;
    if (s->mode == CFG_STREAM_ANSI_TEXT) {
        std::u16string t;
        t.reserve(length);
        for (std::size_t i = 0; i < length; ++i) {
            if (text[i] == u'\n') t += u'\r';
            t += text[i];
        }
        std::string a = cfg_wide_to_ansi(t);
        return cfg_stream_write(s, a.data(), a.size());
    }
    std::vector<std::uint8_t> b(length * 2);
    for (std::size_t i = 0; i < length; ++i) cfg_put_u16(&b[i * 2], text[i]);
    return cfg_stream_write(s, b.data(), b.size());
}

int cfg_stream_write_wide(CfgStream* s, const std::u16string& text) {
    return cfg_stream_write_wide(s, text.data(), text.size());
}

int cfg_stream_write_bom(CfgStream* s) {
    static const std::uint8_t bom[2] = {0xFF, 0xFE};
    return cfg_stream_write(s, bom, 2);
}

long long cfg_stream_tell(const CfgStream* s) { return s ? static_cast<long long>(s->pos) : -1; }

int cfg_stream_seek(CfgStream* s, long long pos) {
    if (s == nullptr || s->error || pos < 0 || static_cast<std::size_t>(pos) > s->bytes.size()) return 0;
    s->pos = static_cast<std::size_t>(pos);
    return 1;
}

int cfg_stream_seek_end(CfgStream* s) { return s ? cfg_stream_seek(s, static_cast<long long>(s->bytes.size())) : 0; }

int cfg_stream_commit(const CfgStream* s, const char16_t* path) {
    if (s == nullptr || s->error) return 0;
    return cfg_save_file_atomic(path, s->bytes.data(), s->bytes.size());
}

int cfg_in_open(CfgInStream* in, const char16_t* path) {
    in->storage.clear();
    in->data = nullptr;
    in->size = in->pos = 0;
    if (!cfg_read_file_bytes(path, in->storage)) return 0;
    in->data = in->storage.data();
    in->size = in->storage.size();
    return 1;
}

void cfg_in_from_bytes(CfgInStream* in, const std::uint8_t* data, std::size_t size) {
    in->storage.clear();
    in->data = data;
    in->size = size;
    in->pos = 0;
}

std::size_t cfg_in_remaining(const CfgInStream* in) { return in->pos <= in->size ? in->size - in->pos : 0; }

int cfg_in_read(CfgInStream* in, void* out, std::size_t size) {
    if (in == nullptr || size > cfg_in_remaining(in)) return 0;
    if (size) std::memcpy(out, in->data + in->pos, size);
    in->pos += size;
    return 1;
}

int cfg_in_read_u16(CfgInStream* in, std::uint16_t* v) {
    std::uint8_t b[2];
    if (!cfg_in_read(in, b, 2)) return 0;
    *v = cfg_get_u16(b);
    return 1;
}
int cfg_in_read_i16(CfgInStream* in, std::int16_t* v) {
    std::uint16_t u;
    if (!cfg_in_read_u16(in, &u)) return 0;
    *v = static_cast<std::int16_t>(u);
    return 1;
}
int cfg_in_read_u32(CfgInStream* in, std::uint32_t* v) {
    std::uint8_t b[4];
    if (!cfg_in_read(in, b, 4)) return 0;
    *v = cfg_get_u32(b);
    return 1;
}
int cfg_in_read_i32(CfgInStream* in, std::int32_t* v) {
    std::uint32_t u;
    if (!cfg_in_read_u32(in, &u)) return 0;
    *v = static_cast<std::int32_t>(u);
    return 1;
}

int cfg_in_sub(CfgInStream* in, std::size_t size, CfgInStream* out) {
    if (size > cfg_in_remaining(in)) return 0;
    out->storage.clear();
    out->data = in->data + in->pos;
    out->size = size;
    out->pos = 0;
    in->pos += size;
    return 1;
}
