// The include-path cache file "_include.pth": the disk image of one scan
// context behind the database-file header, in sections 70, 71 and 73.
#include <cstdlib>
#include <cstring>

#include "cfg_platform.h"
#include "cfg_text.h"
#include "dbhdr.h"
#include "err_record.h"
#include "incpath.h"

namespace {

constexpr std::size_t k_record_size = 580;
constexpr std::size_t k_list_header_size = 24;

void fail_op(int op, int error_id) {
    g_error_in_id = op;
    err_fail(error_id);
}

void put_list_header(std::uint8_t* p, const StringList& l) {
    cfg_put_u32(p + 0, 0);
    cfg_put_u32(p + 4, static_cast<std::uint32_t>(l.used));
    cfg_put_u32(p + 8, static_cast<std::uint32_t>(l.capacity));
    cfg_put_u32(p + 12, 0);
    cfg_put_u32(p + 16, static_cast<std::uint32_t>(l.count));
    cfg_put_u32(p + 20, static_cast<std::uint32_t>(l.entry_capacity));
}

int write_list(const StringList& l, CfgStream* s) {
    std::uint8_t h[k_list_header_size];
    put_list_header(h, l);
    if (!cfg_stream_write(s, h, sizeof h)) {
        fail_op(31534, 31501);
        return 0;
    }
    if (l.used == 0) return 1;
    if (!cfg_stream_write_wide(s, l.chars, static_cast<std::size_t>(l.used))) {
        fail_op(31535, 31501);
        return 0;
    }
    if (l.count <= 0) return 1;
    for (int i = 0; i < l.count; ++i) {
        if (!cfg_stream_write_i32(s, l.entries[i].offset) || !cfg_stream_write_i32(s, 0) ||
            !cfg_stream_write_i32(s, 0)) {
            fail_op(31536, 31501);
            return 0;
        }
    }
    return 1;
}

// Reads one list and checks that every entry starts a string inside the
// buffer. A damaged list fails the read.
int read_list(CfgInStream* in, StringList* l) {
    std::memset(l, 0, sizeof *l);
    std::uint8_t h[k_list_header_size];
    if (!cfg_in_read(in, h, sizeof h)) {
        fail_op(31530, 31001);
        return 0;
    }
    auto used = static_cast<std::int32_t>(cfg_get_u32(h + 4));
    auto count = static_cast<std::int32_t>(cfg_get_u32(h + 16));
    if (used < 0 || count < 0) {
        fail_op(31530, 31001);
        return 0;
    }
    if (used == 0) return 1;  // no characters: an empty list, whatever its count says
    if (count == 0 || static_cast<std::size_t>(used) > cfg_in_remaining(in) / 2 ||
        static_cast<std::size_t>(count) > cfg_in_remaining(in) / 12) {
        fail_op(31531, 31001);
        return 0;
    }
    l->chars = static_cast<char16_t*>(std::malloc(sizeof(char16_t) * static_cast<std::size_t>(used) + 1));
    l->entries = static_cast<StringListEntry*>(std::malloc(sizeof(StringListEntry) * static_cast<std::size_t>(count) + 1));
    if (l->chars == nullptr || l->entries == nullptr) {
        strlist_free(l);
        fail_op(31531, 202);
        return 0;
    }
    for (std::int32_t i = 0; i < used; ++i) {
        std::uint16_t c = 0;
        cfg_in_read_u16(in, &c);
        l->chars[i] = c;
    }
    l->used = l->capacity = used;
    l->count = l->entry_capacity = count;
    bool ok = l->chars[used - 1] == 0 && static_cast<std::size_t>(count) <= cfg_in_remaining(in) / 12;
    for (std::int32_t i = 0; i < count && ok; ++i) {
        std::int32_t off = 0, z1 = 0, z2 = 0;
        if (!cfg_in_read_i32(in, &off) || !cfg_in_read_i32(in, &z1) || !cfg_in_read_i32(in, &z2)) ok = false;
        l->entries[i] = {off, {0, 0}};
        if (off < 0 || off >= used || (off > 0 && l->chars[off - 1] != 0)) ok = false;
    }
    if (!ok) {
        strlist_free(l);
        fail_op(31532, 31001);
        return 0;
    }
    return 1;
}

// A files list must hold "name NUL offset NUL real NUL" records in name
// order whose offsets start strings of the folder list.
bool files_list_sound(const StringList& files, const StringList& folders) {
    const char16_t* prev = nullptr;
    for (int i = 0; i < files.count; ++i) {
        std::int32_t off = files.entries[i].offset;
        const char16_t* end = files.chars + files.used;
        const char16_t* name = files.chars + off;
        const char16_t* p = name;
        int parts = 0;
        const char16_t* offset_text = nullptr;
        while (p < end && parts < 3) {
            if (parts == 1 && offset_text == nullptr) offset_text = p;
            if (*p == 0) ++parts;
            ++p;
        }
        if (parts < 3 || offset_text == nullptr || *name == 0) return false;
        for (const char16_t* d = offset_text; *d; ++d)
            if (*d < u'0' || *d > u'9') return false;
        if (*offset_text == 0) return false;
        std::int32_t folder_off = cfg_atol(offset_text);
        if (folder_off < 0 || folder_off >= folders.used || (folder_off > 0 && folders.chars[folder_off - 1] != 0))
            return false;
        if (prev != nullptr) {
            const char16_t *a = prev, *b = name;
            while (*a && *a == *b) ++a, ++b;
            if (*a > *b) return false;
        }
        prev = name;
    }
    return true;
}

}  // namespace

int incpath_check_cache_header(const std::uint8_t* header) {
    std::uint8_t own[DBHDR_SIZE] = {};
    dbhdr_fill_file_header(own);
    return dbhdr_text_equal_nocase(header, own, DBHDR_OFF_DATA_VERSION) &&
                   dbhdr_text_equal_nocase(header, own, DBHDR_OFF_PRODUCT_VERSION) &&
                   cfg_get_u16(header + DBHDR_OFF_MARK) == 31 && header[DBHDR_OFF_WRITE_MARK] == 231
               ? 1
               : 0;
}

std::u16string incpath_cache_path() {
    std::u16string p = cfg_misc_folder() + u"_include.pth";
    return p.size() > 259 ? std::u16string() : p;
}

int incpath_write_cache(IncludeScanContext* ctx) {
    std::u16string path = incpath_cache_path();
    if (path.empty() || ctx == nullptr) return 0;
    CfgStream s;
    std::uint8_t header[DBHDR_SIZE] = {};
    dbhdr_fill_file_header(header);
    bool ok = true;
    if (!cfg_stream_write(&s, header, sizeof header)) {
        fail_op(650, 31501);
        ok = false;
    }
    std::int32_t count = ctx->count < 0 ? 0 : (ctx->count > INCPATH_MAX ? INCPATH_MAX : ctx->count);
    ok = ok && dbhdr_write_section_header(&s, 70, static_cast<std::uint32_t>(count), 31530) &&
         dbhdr_write_section_header(&s, 71, static_cast<std::uint32_t>(count), 31532);
    if (ok && count >= 1) {
        for (int i = 0; i < count && ok; ++i) {
            const IncludePathEntry& e = ctx->entries[i];
            std::uint8_t rec[k_record_size] = {};
            for (int k = 0; k < INCPATH_PATH_CHARS; ++k) cfg_put_u16(rec + 2 * k, e.path[k]);
            rec[INCPATH_PATH_CHARS * 2 - 2] = rec[INCPATH_PATH_CHARS * 2 - 1] = 0;
            put_list_header(rec + 524, e.folders);
            put_list_header(rec + 548, e.files);
            rec[575] = e.unavailable;
            cfg_put_u32(rec + 576, INCPATH_F_LISTS | INCPATH_F_FRESH);
            if (!cfg_stream_write(&s, rec, sizeof rec)) {
                fail_op(31531, 31501);
                ok = false;
            }
        }
        ok = ok && dbhdr_write_section_header(&s, 73, static_cast<std::uint32_t>(count), 31533);
        for (int i = 0; i < count && ok; ++i)
            ok = write_list(ctx->entries[i].folders, &s) && write_list(ctx->entries[i].files, &s);
    }
    if (ok && !cfg_stream_commit(&s, path.c_str())) {
        fail_op(649, 10012);
        ok = false;
    }
    if (!ok) {
        err_reset();
        return 0;
    }
    return 1;
}

int incpath_read_cache(IncludeScanContext* ctx) {
    std::u16string path = incpath_cache_path();
    if (path.empty() || ctx == nullptr) return 0;
    CfgInStream in;
    if (!cfg_in_open(&in, path.c_str())) {
        fail_op(649, 10012);
        err_reset();
        return 0;
    }
    auto fail = [&]() {
        for (int i = 0; i < INCPATH_MAX; ++i) incpath_free_entry_lists(&ctx->entries[i]);
        std::memset(ctx, 0, sizeof *ctx);
        err_reset();
        return 0;
    };
    std::uint8_t header[DBHDR_SIZE];
    if (!cfg_in_read(&in, header, sizeof header)) {
        fail_op(650, 31001);
        return fail();
    }
    // Written by another build: ignored without an error.
    if (!incpath_check_cache_header(header)) return fail();
    DbSectionHeader sh{};
    if (!dbhdr_read_section_header(&in, 31526, &sh)) return fail();
    if (sh.id != 70) {
        fail_op(650, 31001);
        return fail();
    }
    if (!dbhdr_read_section_header(&in, 31528, &sh)) return fail();
    if (sh.id != 71) {
        fail_op(650, 31001);
        return fail();
    }
    auto count = static_cast<std::int32_t>(sh.count);
    if (count <= 0) return fail();
    if (count > INCPATH_MAX) {
        fail_op(650, 31001);
        return fail();
    }
    for (int i = 0; i < count; ++i) {
        std::uint8_t rec[k_record_size];
        if (!cfg_in_read(&in, rec, sizeof rec)) {
            fail_op(31531, 31501);
            return fail();
        }
        IncludePathEntry& e = ctx->entries[i];
        std::memset(&e, 0, sizeof e);
        bool terminated = false;
        for (int k = 0; k < INCPATH_PATH_CHARS; ++k) {
            e.path[k] = cfg_get_u16(rec + 2 * k);
            if (e.path[k] == 0) terminated = true;
        }
        if (!terminated || e.path[0] == 0) {
            fail_op(31531, 31001);
            return fail();
        }
        e.order = 0;
        e.unavailable = rec[575] ? 1 : 0;
        e.flags = cfg_get_u32(rec + 576);
    }
    ctx->count = count;
    if (!dbhdr_read_section_header(&in, 31529, &sh)) return fail();
    if (sh.id != 73) {
        fail_op(650, 31001);
        return fail();
    }
    for (int i = 0; i < count; ++i) {
        IncludePathEntry& e = ctx->entries[i];
        if (!read_list(&in, &e.folders) || !read_list(&in, &e.files)) return fail();
        if (!files_list_sound(e.files, e.folders)) {
            fail_op(31532, 31001);
            return fail();
        }
        e.flags |= INCPATH_F_LISTS;
        e.flags &= ~INCPATH_F_FRESH;
    }
    return 1;
}
