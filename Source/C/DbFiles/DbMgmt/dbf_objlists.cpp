// Object lists on disk: the object-list block of the tables group.
#include <cstring>
#include <string>
#include <vector>

#include "dbf_files.h"
#include "dbm_tables.h"
#include "err_record.h"

namespace {

// Staging of one write or read, kept between calls.
struct OlStaging {
    DbfBytes lists;
    DbfBytes tokens;
    std::vector<WCHAR> pools[3];
};
OlStaging g_staging;

std::int32_t pool_append(std::vector<WCHAR>& pool, const WCHAR* text, std::int32_t length) {
    auto offset = static_cast<std::int32_t>(pool.size());
    if (length > 0) pool.insert(pool.end(), text, text + length);
    pool.push_back(0);
    return offset;
}

void put_stamp(DbfBytes& b, const SourceStamp& s) {
    for (std::int32_t v : s.fields) b.i32(v);
}

void pack_token(DbfBytes& b, const TokenBlock* block, const TokenRecord& t) {
    b.u8(t.data_type);
    b.u8(t.attributes);
    b.u8(t.type_attr);
    std::int32_t name = -1;
    if (t.name != nullptr && block->names != nullptr && t.name >= block->names &&
        t.name < block->names + block->names_used)
        name = static_cast<std::int32_t>(t.name - block->names);
    b.i32(name);
    b.i32(t.text_offset);
    b.i16(t.text_length);
    b.i16(t.def_file);
    b.i32(t.def_token);
    b.i32(t.use_count);
    b.i32(t.type_use_count);
    b.u32(t.flags);
    b.i32(t.link);
    b.i32(t.type_name_ref);
    b.i32(t.number);
    b.i32(t.first_ref);
    b.i32(t.size);
}

bool bound_record_usable(int index) {
    return index > 0 && index < g_file_count && fr_usable(&g_file_records[index]);
}

void pack_object_lists(FileRecord* rec) {
    DbfServices& sv = dbf_services();
    db_settle_list_marks(rec);
    std::int32_t token_count = 0;
    for (int i = 0; i < rec->list_count; ++i) {
        ObjectList& l = rec->object_lists[i];
        if (l.kind != IncldFlDbLst && l.tokens != nullptr && sv.rank_list_thresholds != nullptr)
            sv.rank_list_thresholds(rec, i);
        DbfBytes r;
        r.u16(l.kind);
        r.u32(l.flags);
        r.i32(l.first_line);
        r.i32(l.next_line);
        r.i32(l.last_line);
        r.i16(l.start_ordinal);
        r.i16(l.end_ordinal);
        r.i32(l.threshold1);
        r.i32(l.threshold2);
        if (l.kind == IncldFlDbLst) {
            if (!bound_record_usable(l.file_index)) {
                // An unbound include (or one whose header is gone) is stored
                // unbound; the reader then opens nothing for it.
                r.i32(-1);
            } else {
                const WCHAR* path = l.header_name != nullptr ? l.header_name : g_file_records[l.file_index].source_path;
                r.i32(pool_append(g_staging.pools[2], path, db_wcslen(path)));
                put_stamp(r, l.db_stamp);
                put_stamp(r, l.source_stamp);
                r.raw(l.content_hash, sizeof(l.content_hash));
                r.u32(l.include_flags);
            }
        } else {
            const TokenBlock* block = l.tokens;
            int n = block != nullptr ? block->count : 0;
            r.i32(token_count);
            r.i32(n);
            int names = block != nullptr ? block->names_used : 0;
            int texts = block != nullptr ? block->texts_used : 0;
            r.i32(pool_append(g_staging.pools[0], block != nullptr ? block->names : nullptr, names));
            r.i32(names);
            r.i32(pool_append(g_staging.pools[1], block != nullptr ? block->texts : nullptr, texts));
            r.i32(texts);
            for (int k = 0; k < n; ++k) pack_token(g_staging.tokens, block, block->tokens[k]);
            token_count += n;
        }
        r.zeros(DBF_LIST_RECORD_SIZE - r.b.size());
        g_staging.lists.raw(r.b.data(), r.b.size());
    }
}

}  // namespace

void ol_free_staging() {
    g_staging.lists.b = {};
    g_staging.tokens.b = {};
    for (auto& p : g_staging.pools) p = {};
}

void ol_write_object_lists(DbfOut* out, FileRecord* rec) {
    g_staging.lists.b.clear();
    g_staging.tokens.b.clear();
    for (auto& p : g_staging.pools) p.clear();
    pack_object_lists(rec);
    if (err_raised()) return;
    DbfBytes h;
    h.i32(DBF_OBJLIST_VERSION);
    h.i32(rec->list_count);
    h.i32(static_cast<std::int32_t>(g_staging.tokens.b.size() / DBF_TOKEN_RECORD_SIZE));
    for (auto& p : g_staging.pools) h.i32(static_cast<std::int32_t>(p.size()));
    DbfBytes pools;
    for (auto& p : g_staging.pools) pools.wide(p.data(), p.size());
    if (!dbf_out_write(out, h) || !dbf_out_write(out, g_staging.lists) || !dbf_out_write(out, g_staging.tokens) ||
        !dbf_out_write(out, pools))
        dbf_fail(629, DBF_ERR_WRITE);
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

struct StoredList {
    std::uint16_t kind;
    std::uint32_t flags;
    std::int32_t first_line, next_line, last_line;
    std::int16_t start_ordinal, end_ordinal;
    std::int32_t threshold1, threshold2;
    std::int32_t words[6];
    SourceStamp db_stamp, source_stamp;
    std::uint8_t hash[32];
    std::uint32_t include_flags;
};

void get_stamp(const std::uint8_t* p, SourceStamp* s) {
    for (int i = 0; i < 9; ++i) s->fields[i] = dbf_get_i32(p + 4 * i);
}

StoredList unpack_list(const std::uint8_t* p) {
    StoredList s = {};
    s.kind = cfg_get_u16(p);
    s.flags = cfg_get_u32(p + 2);
    s.first_line = dbf_get_i32(p + 6);
    s.next_line = dbf_get_i32(p + 10);
    s.last_line = dbf_get_i32(p + 14);
    s.start_ordinal = static_cast<std::int16_t>(cfg_get_u16(p + 18));
    s.end_ordinal = static_cast<std::int16_t>(cfg_get_u16(p + 20));
    s.threshold1 = dbf_get_i32(p + 22);
    s.threshold2 = dbf_get_i32(p + 26);
    for (int i = 0; i < 6; ++i) s.words[i] = dbf_get_i32(p + 30 + 4 * i);
    get_stamp(p + 34, &s.db_stamp);
    get_stamp(p + 70, &s.source_stamp);
    std::memcpy(s.hash, p + 106, 32);
    s.include_flags = cfg_get_u32(p + 138);
    return s;
}

// A run [offset, offset + length) inside a pool of `size` units, followed by
// the zero the writer puts behind it.
bool run_in_pool(std::int32_t offset, std::int32_t length, std::int64_t size) {
    return offset >= 0 && length >= 0 && static_cast<std::int64_t>(offset) + length < size + 0 &&
           static_cast<std::int64_t>(offset) + length + 1 <= size;
}

bool corrupt(int code) {
    dbf_fail(code, DBF_ERR_READ);
    return false;
}

// Rebuilds one list's TokenBlock from the staging.
bool unpack_tokens(ObjectList* l, const StoredList& s, const std::uint8_t* tokens, std::int32_t token_total,
                   const std::vector<WCHAR>& pool1, const std::vector<WCHAR>& pool2) {
    std::int32_t first = s.words[0], count = s.words[1];
    std::int32_t name_off = s.words[2], name_len = s.words[3];
    std::int32_t text_off = s.words[4], text_len = s.words[5];
    if (first < 0 || count < 0 || static_cast<std::int64_t>(first) + count > token_total) return corrupt(632);
    if (!run_in_pool(name_off, name_len, static_cast<std::int64_t>(pool1.size())) ||
        !run_in_pool(text_off, text_len, static_cast<std::int64_t>(pool2.size())))
        return corrupt(632);
    auto* block = static_cast<TokenBlock*>(db_zalloc(sizeof(TokenBlock)));
    if (block == nullptr) {
        db_raise_alloc(633);
        return false;
    }
    l->tokens = block;
    if (count < 1) {
        db_init_token_list(block, 2, 100, 10);
        return !err_raised();
    }
    for (auto& run : block->name_runs) run[0] = run[1] = -1;
    // Pools keep one zero beyond their used length, so every name ends.
    block->names = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * (static_cast<std::size_t>(name_len) + 1)));
    block->texts = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * (static_cast<std::size_t>(text_len) + 1)));
    block->tokens = static_cast<TokenRecord*>(db_zalloc(sizeof(TokenRecord) * static_cast<std::size_t>(count)));
    block->per_token = static_cast<std::int32_t*>(db_zalloc(sizeof(std::int32_t) * static_cast<std::size_t>(count)));
    if (block->names == nullptr || block->texts == nullptr || block->tokens == nullptr || block->per_token == nullptr) {
        db_raise_alloc(633);
        return false;
    }
    if (name_len > 0) std::memcpy(block->names, pool1.data() + name_off, sizeof(WCHAR) * name_len);
    if (text_len > 0) std::memcpy(block->texts, pool2.data() + text_off, sizeof(WCHAR) * text_len);
    block->names_used = block->names_capacity = name_len;
    block->texts_used = block->texts_capacity = text_len;
    block->capacity = count;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint8_t* p = tokens + static_cast<std::size_t>(first + k) * DBF_TOKEN_RECORD_SIZE;
        TokenRecord& t = block->tokens[k];
        t.data_type = p[0];
        t.attributes = p[1];
        t.type_attr = p[2];
        std::int32_t name = dbf_get_i32(p + 3);
        if (name != -1 && (name < 0 || name >= name_len)) return corrupt(634);
        t.name = name == -1 ? nullptr : block->names + name;
        t.text_offset = dbf_get_i32(p + 7);
        t.text_length = static_cast<std::int16_t>(cfg_get_u16(p + 11));
        if (t.text_length < 0 ||
            (t.text_length > 0 && (t.text_offset < 0 || static_cast<std::int64_t>(t.text_offset) + t.text_length > text_len)))
            return corrupt(634);
        t.def_file = static_cast<std::int16_t>(cfg_get_u16(p + 13));
        t.def_token = dbf_get_i32(p + 15);
        t.use_count = dbf_get_i32(p + 19);
        t.type_use_count = static_cast<std::int16_t>(cfg_get_u32(p + 23) & 0xFFFF);
        t.flags = cfg_get_u32(p + 27);
        t.link = dbf_get_i32(p + 31);
        t.type_name_ref = dbf_get_i32(p + 35);
        t.number = dbf_get_i32(p + 39);
        t.first_ref = dbf_get_i32(p + 43);
        t.size = dbf_get_i32(p + 47);
        block->count = k + 1;
    }
    auto* index = dbf_services().index_token_name;
    if (index != nullptr)
        for (std::int32_t k = 0; k < count; ++k)
            if (block->tokens[k].name != nullptr) index(block, k, &block->tokens[k]);
    return !err_raised();
}

}  // namespace

void ol_read_object_lists(FileRecord* rec, DbfIn* in, std::vector<std::u16string>* include_paths) {
    include_paths->clear();
    std::int32_t h[6];
    for (auto& v : h)
        if (!dbf_in_i32(in, &v)) {
            dbf_fail(630, DBF_ERR_READ);
            return;
        }
    if (h[0] != DBF_OBJLIST_VERSION || h[1] < 0 || h[2] < 0 || h[3] < 0 || h[4] < 0 || h[5] < 0) {
        dbf_fail(630, DBF_ERR_READ);
        return;
    }
    std::int64_t need = static_cast<std::int64_t>(h[1]) * DBF_LIST_RECORD_SIZE +
                        static_cast<std::int64_t>(h[2]) * DBF_TOKEN_RECORD_SIZE +
                        2 * (static_cast<std::int64_t>(h[3]) + h[4] + h[5]);
    if (need > static_cast<std::int64_t>(dbf_in_left(in))) {
        dbf_fail(629, DBF_ERR_READ);
        return;
    }
    const std::uint8_t* lists = in->data + in->pos;
    const std::uint8_t* tokens = lists + static_cast<std::size_t>(h[1]) * DBF_LIST_RECORD_SIZE;
    in->pos += static_cast<std::size_t>(h[1]) * DBF_LIST_RECORD_SIZE + static_cast<std::size_t>(h[2]) * DBF_TOKEN_RECORD_SIZE;
    std::vector<WCHAR> pools[3];
    for (int i = 0; i < 3; ++i) {
        pools[i].resize(static_cast<std::size_t>(h[3 + i]));
        dbf_in_wide(in, pools[i].data(), pools[i].size());
    }

    db_free_object_lists(rec);
    if (h[1] == 0) {
        db_init_object_lists(rec);
        return;
    }
    if (h[1] < OL_FIXED_LISTS) {
        dbf_fail(631, DBF_ERR_READ);
        return;
    }
    auto* out = static_cast<ObjectList*>(db_zalloc(sizeof(ObjectList) * static_cast<std::size_t>(h[1])));
    if (out == nullptr) {
        db_raise_alloc(631);
        return;
    }
    rec->object_lists = out;
    rec->list_capacity = h[1];
    rec->list_count = h[1];
    olx_array_replaced(rec);
    include_paths->assign(static_cast<std::size_t>(h[1]), std::u16string());
    for (std::int32_t i = 0; i < h[1]; ++i) {
        StoredList s = unpack_list(lists + static_cast<std::size_t>(i) * DBF_LIST_RECORD_SIZE);
        ObjectList& l = out[i];
        l.file_index = s.kind == IncldFlDbLst ? -1 : 0;
        if (s.kind > 0xFF) {
            dbf_fail(632, DBF_ERR_READ);
            return;
        }
        // The fixed lists keep their shapes: list 10 is the implicit include,
        // the others hold tokens.
        bool include_kind = s.kind == IncldFlDbLst;
        if (i < OL_FIXED_LISTS && include_kind != (i == OL_IMPLICIT_INCLUDE)) {
            dbf_fail(632, DBF_ERR_READ);
            return;
        }
        l.kind = static_cast<std::uint8_t>(s.kind);
        l.flags = s.flags;
        l.first_line = s.first_line;
        l.next_line = s.next_line;
        l.last_line = s.last_line;
        l.start_ordinal = s.start_ordinal;
        l.end_ordinal = s.end_ordinal;
        l.threshold1 = s.threshold1;
        l.threshold2 = s.threshold2;
        if (l.kind == IncldFlDbLst) {
            if (s.words[0] == -1) continue;  // unbound: no path, nothing to open
            std::int32_t off = s.words[0];
            if (off < 0 || off >= h[5]) {
                dbf_fail(632, DBF_ERR_READ);
                return;
            }
            std::int32_t end = off;
            while (end < h[5] && pools[2][static_cast<std::size_t>(end)] != 0) ++end;
            if (end >= h[5] || end == off) {
                dbf_fail(632, DBF_ERR_READ);
                return;
            }
            l.db_stamp = s.db_stamp;
            l.source_stamp = s.source_stamp;
            std::memcpy(l.content_hash, s.hash, sizeof(l.content_hash));
            l.include_flags = s.include_flags & ~OLI_BOUND;
            (*include_paths)[static_cast<std::size_t>(i)].assign(pools[2].data() + off, pools[2].data() + end);
        } else {
            if (!unpack_tokens(&l, s, tokens, h[2], pools[0], pools[1])) return;
        }
    }
}
