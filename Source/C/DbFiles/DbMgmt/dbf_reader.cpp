// Reading a file's database file back into its record, by stages. Every
// count, offset, index and length is checked against the file's size and the
// tables' limits before it is used.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"

namespace {

bool fail(int code, int error = DBF_ERR_READ) {
    dbf_fail(code, error);
    return false;
}

// Reads a section header with the expected id and a count whose records fit
// in the rest of the file. count < 0 is read as 0.
bool section(DbfIn* in, std::uint16_t id, int header_error, int mismatch, int short_code, std::size_t record,
             std::int32_t* count) {
    DbSectionHeader h;
    if (!dbf_read_section_header(in, header_error, &h)) return false;
    if (h.id != id) return fail(mismatch);
    auto n = static_cast<std::int32_t>(h.count);
    if (n < 0) n = 0;
    if (!dbf_in_fits(in, n, record)) return fail(short_code);
    *count = n;
    return true;
}

template <class T>
T* alloc_records(std::int32_t count, int code) {
    auto* p = static_cast<T*>(db_zalloc(sizeof(T) * (static_cast<std::size_t>(count) + 1)));
    if (p == nullptr) db_raise_alloc(code);
    return p;
}

void get_stamp(DbfIn* in, SourceStamp* s) {
    for (auto& v : s->fields) dbf_in_i32(in, &v);
}

// ---------------------------------------------------------------------------
// Line table
// ---------------------------------------------------------------------------

bool read_lt_blocks(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_LT_BLOCKS, 31014, 347, 265, 16, &count)) return false;
    if (count > LT_MAX_BLOCKS) return fail(265);
    auto* t = static_cast<LtBlockTable*>(db_zalloc(sizeof(LtBlockTable)));
    if (t == nullptr) {
        db_raise_alloc(319);
        return false;
    }
    ++g_lt_block_serial;
    if (rec->lt_blocks != nullptr) {
        for (auto& b : rec->lt_blocks->blocks) db_free(b.entries);
        db_free(rec->lt_blocks);
    }
    rec->lt_blocks = t;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t mark, first, last, n;
        if (!dbf_in_i32(in, &mark) || !dbf_in_i32(in, &first) || !dbf_in_i32(in, &last) || !dbf_in_i32(in, &n) ||
            mark != DBF_LT_BLOCK_MARK)
            return fail(265);
        if (n < 1) {
            db_raise_alloc(266);
            return false;
        }
        if (!dbf_in_fits(in, n, 9)) return fail(266);
        LtEntry* e = alloc_records<LtEntry>(n, 266);
        if (e == nullptr) return false;
        for (std::int32_t k = 0; k < n; ++k) {
            dbf_in_u8(in, &e[k].kind);
            dbf_in_u32(in, &e[k].flags);
            dbf_in_i32(in, &e[k].value);
        }
        t->blocks[i] = {first, last, e, n, n};
        t->count = i + 1;
    }
    if (count == 0) {
        // A line table always has its first block.
        LtEntry* e = alloc_records<LtEntry>(2000, 319);
        if (e == nullptr) return false;
        t->blocks[0] = {0, 0, e, 1, 2000};
        t->count = 1;
    }
    return true;
}

bool read_line_index(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_LINE_INDEX, 31010, 348, 259, 4, &count)) return false;
    auto* li = static_cast<LineIndex*>(db_zalloc(sizeof(LineIndex)));
    if (li == nullptr) {
        db_raise_alloc(317);
        return false;
    }
    if (count == 0) {
        db_init_line_index(li);
    } else {
        ++g_line_marker_serial;
        li->lines = alloc_records<std::int32_t>(count, 299);
        if (li->lines != nullptr) {
            for (std::int32_t i = 0; i < count; ++i) dbf_in_i32(in, &li->lines[i]);
            li->line_count = count - 1;
            li->capacity = count;
        }
    }
    if (rec->line_index != nullptr) {
        ++g_line_marker_serial;
        db_free(rec->line_index->lines);
        db_free(rec->line_index);
    }
    rec->line_index = li;
    return !err_raised() && li->lines != nullptr;
}

// Line-table entries that name statement sizes and line-index values that
// name entries stay inside their blocks.
bool check_line_table(FileRecord* rec) {
    LtBlockTable* t = rec->lt_blocks;
    LineIndex* li = rec->line_index;
    std::int32_t most = 0;
    for (int i = 0; i < t->count; ++i) {
        const LtBlock& b = t->blocks[i];
        most = std::max(most, b.used);
        for (int k = 1; k < b.used; ++k) {
            const LtEntry& e = b.entries[k];
            if ((e.flags & LTF_START) != 0 && (e.value < 1 || static_cast<std::int64_t>(k) + e.value > b.used))
                return fail(265);
        }
    }
    for (int l = 0; l <= li->line_count; ++l)
        if (li->lines[l] >= most) return fail(265);
    return true;
}

bool read_short_table(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_SHORT_TABLE, 31013, 349, 264, 2, &count)) return false;
    db_free(rec->short_table);
    rec->short_table = nullptr;
    rec->short_count = rec->short_capacity = 0;
    if (count == 0) {
        db_init_short_table(rec);
        return !err_raised();
    }
    rec->short_table = alloc_records<WCHAR>(count, 302);
    if (rec->short_table == nullptr) return false;
    dbf_in_wide(in, rec->short_table, static_cast<std::size_t>(count));
    rec->short_count = rec->short_capacity = count;
    return true;
}

bool read_type_chains(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_TYPE_CHAINS, 31008, 340, 257, 9, &count)) return false;
    auto* t = static_cast<TypeChainTable*>(db_zalloc(sizeof(TypeChainTable)));
    if (t == nullptr) {
        db_raise_alloc(294);
        return false;
    }
    if (count == 0) {
        db_init_type_chains(t);
    } else if ((t->entries = alloc_records<TypeChainEntry>(count, 296)) != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            TypeChainEntry& e = t->entries[i];
            dbf_in_u8(in, &e.code);
            dbf_in_u8(in, &e.flags);
            dbf_in_u8(in, &e.carried);
            dbf_in_i32(in, &e.ref);
            dbf_in_u8(in, &e.extra[0]);
            dbf_in_u8(in, &e.extra[1]);
        }
        t->count = t->capacity = count;
    }
    if (rec->type_chains != nullptr) {
        db_free(rec->type_chains->entries);
        db_free(rec->type_chains);
    }
    rec->type_chains = t;
    return !err_raised();
}

bool read_members(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_MEMBERS, 31009, 356, 258, 6, &count)) return false;
    auto* t = static_cast<MemberTable*>(db_zalloc(sizeof(MemberTable)));
    if (t == nullptr) {
        db_raise_alloc(297);
        return false;
    }
    if (count == 0) {
        db_init_member_table(t);
    } else if ((t->entries = alloc_records<MemberEntry>(count, 298)) != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            dbf_in_i32(in, &t->entries[i].token);
            dbf_in_i16(in, &t->entries[i].last_of_list);
        }
        t->count = t->capacity = count;
    }
    if (rec->member_table != nullptr) {
        db_free(rec->member_table->entries);
        db_free(rec->member_table);
    }
    rec->member_table = t;
    return !err_raised();
}

bool read_token_index(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_TOKEN_INDEX, 31011, 345, 260, 14, &count)) return false;
    auto* t = static_cast<TokenIndex*>(db_zalloc(sizeof(TokenIndex)));
    if (t == nullptr) {
        db_raise_alloc(318);
        return false;
    }
    if (rec->token_index != nullptr) {
        db_free(rec->token_index->entries);
        db_free(rec->token_index->parallel);
        db_free(rec->token_index);
    }
    rec->token_index = t;
    if (count == 0) {
        db_init_token_index(t);
        return !err_raised();
    }
    t->entries = alloc_records<TokenIndexEntry>(count, 300);
    if (t->entries == nullptr) return false;
    t->parallel = alloc_records<TokenIndexAux>(count, 368);
    if (t->parallel == nullptr) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        TokenIndexEntry& e = t->entries[i];
        dbf_in_i16(in, &e.list);
        dbf_in_i32(in, &e.position);
        dbf_in_i32(in, &e.line);
        dbf_in_i32(in, &e.flags);
    }
    t->count = t->capacity = count;
    db_token_list_numbers_changed();
    if (!dbf_in_i32(in, &t->free_head)) return fail(261);
    // Every used number names a token that exists.
    for (std::int32_t i = 1; i < count; ++i) {
        const TokenIndexEntry& e = t->entries[i];
        if (e.list < 0) continue;
        if (e.list >= rec->list_count) return fail(345);
        const TokenBlock* b = rec->object_lists[e.list].tokens;
        if (b == nullptr || e.position < 0 || e.position >= b->count) return fail(345);
    }
    if (t->free_head < -1 || t->free_head >= count) return fail(261);
    return true;
}

bool read_defines(FileRecord* rec, DbfIn* in) {
    std::int32_t count = 0;
    if (!section(in, DBS_DEFINES, 31025, 357, 281, 6, &count)) return false;
    db_free(rec->define_table);
    rec->define_table = nullptr;
    rec->define_count = rec->define_capacity = 0;
    if (count == 0) return true;
    rec->define_table = alloc_records<DefineEntry>(count, 313);
    if (rec->define_table == nullptr) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        dbf_in_i32(in, &rec->define_table[i].token);
        dbf_in_i16(in, &rec->define_table[i].group_first);
    }
    rec->define_count = rec->define_capacity = count;
    return true;
}

void free_reference_store(ReferenceStore* s) {
    if (s == nullptr) return;
    if (s->links != nullptr) db_free(s->links->entries);
    if (s->records != nullptr) db_free(s->records->entries);
    if (s->uses != nullptr) db_free(s->uses->entries);
    if (s->macros != nullptr) {
        db_free(s->macros->text);
        db_free(s->macros->index);
    }
    if (s->names != nullptr) {
        db_free(s->names->entries);
        db_free(s->names->parallel);
        db_free(s->names->slots);
        db_free(s->names->files);
        db_free(s->names->text);
    }
    db_free(s->links);
    db_free(s->records);
    db_free(s->uses);
    db_free(s->macros);
    db_free(s->names);
    db_free(s);
}

bool read_store_tables(ReferenceStore* s, DbfIn* in) {
    std::int32_t n = 0;
    // Links and their free-list head.
    if (!section(in, DBS_REF_LINKS, 31015, 358, 267, 8, &n)) return false;
    if (n == 0) {
        db_init_ref_links(s->links);
    } else {
        if ((s->links->entries = alloc_records<RefLink>(n, 303)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            dbf_in_i32(in, &s->links->entries[i].record);
            dbf_in_i32(in, &s->links->entries[i].next);
        }
        s->links->count = s->links->capacity = n;
        if (!dbf_in_i32(in, &s->links->free_head)) return fail(268);
    }
    if (err_raised()) return false;
    if (!section(in, DBS_REF_RECORDS, 31016, 359, 269, 10, &n)) return false;
    if (n == 0) {
        db_init_ref_records(s->records);
    } else {
        if ((s->records->entries = alloc_records<RefRecord>(n, 304)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            dbf_in_i16(in, &s->records->entries[i].kind);
            dbf_in_i32(in, &s->records->entries[i].count);
            dbf_in_i32(in, &s->records->entries[i].first_use);
        }
        s->records->count = s->records->capacity = n;
        s->records->free_floor = 0;
    }
    if (err_raised()) return false;
    if (!section(in, DBS_MACRO_TEXT, 31017, 362, 270, 2, &n)) return false;
    if (n == 0) {
        db_init_macro_table_text(s->macros);
    } else {
        if ((s->macros->text = alloc_records<WCHAR>(n, 305)) == nullptr) return false;
        dbf_in_wide(in, s->macros->text, static_cast<std::size_t>(n));
        s->macros->text_used = s->macros->text_capacity = n;
    }
    if (err_raised()) return false;
    if (!section(in, DBS_MACRO_INDEX, 31018, 361, 271, 4, &n)) return false;
    if (n == 0) {
        db_init_macro_table_index(s->macros);
    } else {
        if ((s->macros->index = alloc_records<std::int32_t>(n, 306)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) dbf_in_i32(in, &s->macros->index[i]);
        s->macros->index_count = s->macros->index_capacity = n;
    }
    if (err_raised()) return false;
    if (!section(in, DBS_USES, 31019, 360, 272, 12, &n)) return false;
    if (n == 0) {
        db_init_use_table(s->uses);
    } else {
        if ((s->uses->entries = alloc_records<UseEntry>(n, 307)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            dbf_in_u32(in, &s->uses->entries[i].flags);
            dbf_in_u32(in, &s->uses->entries[i].kind);
            dbf_in_i32(in, &s->uses->entries[i].value);
        }
        s->uses->count = s->uses->capacity = n;
    }
    if (err_raised()) return false;

    NameIndex* ni = s->names;
    std::int32_t entries = 0;
    if (!section(in, DBS_NAME_ENTRIES, 31020, 363, 273, 16, &entries)) return false;
    if (entries == 0) {
        db_init_name_entries(ni);
    } else {
        if ((ni->entries = alloc_records<NameIndexEntry>(entries, 308)) == nullptr) return false;
        for (std::int32_t i = 0; i < entries; ++i) {
            NameIndexEntry& e = ni->entries[i];
            dbf_in_i32(in, &e.text_offset);
            dbf_in_i32(in, &e.first_slot);
            dbf_in_i32(in, &e.slot_count);
            dbf_in_u32(in, &e.flags);
        }
        ni->count = ni->capacity = entries;
    }
    if (err_raised()) return false;
    DbSectionHeader pair;
    if (!dbf_read_section_header(in, 31020, &pair)) return false;
    if (pair.id != DBS_NAME_COUNTER) return fail(375);
    ni->stored_count = pair.count;
    if (!section(in, DBS_NAME_SLOTS, 31021, 367, 274, 8, &n)) return false;
    if (n == 0) {
        db_init_name_hash(ni);
    } else {
        if ((ni->slots = alloc_records<NameIndexSlot>(n, 309)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) {
            dbf_in_i32(in, &ni->slots[i].token);
            dbf_in_i32(in, &ni->slots[i].flags);
        }
        ni->slot_count = ni->slot_capacity = n;
    }
    if (err_raised()) return false;
    if (!section(in, DBS_NAME_PARALLEL, 31022, 365, 275, 8, &n)) return false;
    if (n != entries) return fail(365);
    if ((ni->parallel = alloc_records<NameIndexPair>(ni->capacity, 310)) == nullptr) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        dbf_in_i32(in, &ni->parallel[i].a);
        dbf_in_i32(in, &ni->parallel[i].b);
    }
    if (!section(in, DBS_NAME_FILES, 31023, 366, 276, 4, &n)) return false;
    if (n == 0) {
        db_init_name_file_array(ni);
    } else {
        if ((ni->files = alloc_records<std::int32_t>(n, 311)) == nullptr) return false;
        for (std::int32_t i = 0; i < n; ++i) dbf_in_i32(in, &ni->files[i]);
        ni->file_count = ni->file_capacity = n;
    }
    if (err_raised()) return false;
    if (!section(in, DBS_NAME_TEXT, 31024, 364, 280, 2, &n)) return false;
    if (n == 0) {
        db_init_name_text_pool(ni);
    } else {
        // One zero beyond the stored characters ends the last name.
        if ((ni->text = alloc_records<WCHAR>(n, 312)) == nullptr) return false;
        dbf_in_wide(in, ni->text, static_cast<std::size_t>(n));
        ni->text_used = ni->text_capacity = n;
    }
    if (err_raised()) return false;
    // Indices between the store's tables stay inside them.
    for (std::int32_t i = 0; i < s->links->count; ++i) {
        const RefLink& l = s->links->entries[i];
        if (l.record < 0 || l.record >= s->records->count || l.next < 0 || l.next >= s->links->count)
            return fail(358);
    }
    if (s->links->free_head < -1 || s->links->free_head >= s->links->count) return fail(268);
    for (std::int32_t i = 0; i < s->records->count; ++i) {
        const RefRecord& r = s->records->entries[i];
        if (r.count < 0 || r.first_use < 0 || static_cast<std::int64_t>(r.first_use) + r.count > s->uses->count)
            return fail(359);
    }
    for (std::int32_t i = 0; i < ni->count; ++i) {
        const NameIndexEntry& e = ni->entries[i];
        if (e.text_offset < 0 || e.text_offset >= ni->text_used || e.first_slot < 0 || e.slot_count < 0 ||
            static_cast<std::int64_t>(e.first_slot) + e.slot_count > ni->slot_count)
            return fail(363);
    }
    return true;
}

}  // namespace

void db_read_reference_store(FileRecord* rec, DbfIn* in) {
    auto* s = static_cast<ReferenceStore*>(db_zalloc(sizeof(ReferenceStore)));
    if (s == nullptr) {
        db_raise_alloc(320);
        return;
    }
    s->links = static_cast<RefLinkTable*>(db_zalloc(sizeof(RefLinkTable)));
    s->records = static_cast<RefRecordTable*>(db_zalloc(sizeof(RefRecordTable)));
    s->uses = static_cast<UseTable*>(db_zalloc(sizeof(UseTable)));
    s->macros = static_cast<MacroTable*>(db_zalloc(sizeof(MacroTable)));
    s->names = static_cast<NameIndex*>(db_zalloc(sizeof(NameIndex)));
    if (s->links == nullptr || s->records == nullptr || s->uses == nullptr || s->macros == nullptr ||
        s->names == nullptr) {
        free_reference_store(s);
        db_raise_alloc(321);
        return;
    }
    if (s->links != nullptr) s->links->free_head = -1;
    bool ok = read_store_tables(s, in);
    free_reference_store(rec->ref_store);
    rec->ref_store = s;
    if (!ok && !err_raised()) fail(358);
}

void db_read_state_block(DbfIn* in, FileRecord* rec) {
    static const std::uint16_t k_ids[5] = {DBS_STATE, DBS_NEXT_CTAG, DBS_NEXT_ENUM_TAG, DBS_NEXT_STRUCT_TAG,
                                           DBS_NEXT_MEMBER_OWNER};
    static const int k_codes[5] = {355, 354, 352, 353, 353};
    std::int32_t values[5];
    for (int i = 0; i < 5; ++i) {
        DbSectionHeader h;
        if (!dbf_in_u16(in, &h.id) || !dbf_in_u32(in, &h.count)) {
            fail(283);
            return;
        }
        if (h.id != k_ids[i]) {
            fail(k_codes[i]);
            return;
        }
        values[i] = static_cast<std::int32_t>(h.count);
    }
    if (!dbf_in_fits(in, 9, 4)) {
        fail(355);
        return;
    }
    std::uint32_t bound = rec->state & FRS_PROJECT_BOUND;
    rec->state = (static_cast<std::uint32_t>(values[0]) & ~FRS_PROJECT_BOUND) | bound;
    rec->next_ctag_no = values[1];
    rec->next_enum_tag_no = values[2];
    rec->next_struct_tag_no = values[3];
    rec->next_member_owner_no = values[4];
    get_stamp(in, &rec->written_stamp);
    static const std::uint16_t k_markers[2][3] = {{36, 37, 66}, {67, 68, 69}};
    for (int m = 0; m < 2; ++m) {
        if (rec->name_prefix_bits[m] == nullptr) {
            rec->name_prefix_bits[m] = static_cast<std::uint8_t*>(db_zalloc(DB_PREFIX_BITMAP_BYTES));
            if (rec->name_prefix_bits[m] == nullptr) {
                db_raise_alloc(331);
                return;
            }
        }
        for (int part = 0; part < 3; ++part) {
            DbSectionHeader h;
            if (!dbf_in_u16(in, &h.id) || !dbf_in_u32(in, &h.count) || h.id != k_markers[m][part] ||
                !dbf_in_bytes(in, rec->name_prefix_bits[m] + 1024 * part, 1024)) {
                fail(283);
                return;
            }
        }
    }
    if (rec->name_buckets == nullptr) {
        rec->name_buckets = static_cast<NameBucket*>(db_zalloc(sizeof(NameBucket) * 2 * DB_NAME_BUCKETS));
        if (rec->name_buckets == nullptr) {
            db_raise_alloc(333);
            return;
        }
    }
    db_reset_name_buckets(rec);
    for (int table = 0; table < 2; ++table) {
        DbSectionHeader h;
        if (!dbf_in_u16(in, &h.id) || !dbf_in_u32(in, &h.count) || h.id != (table == 0 ? DBS_BUCKETS_A : DBS_BUCKETS_B)) {
            fail(335);
            return;
        }
        for (int i = 0; i < DB_NAME_BUCKETS; ++i) {
            std::int32_t n = 0;
            if (!section(in, DBS_BUCKET, 31001, 334, 336, 6, &n)) return;
            if (n == 0) continue;
            NameBucket* b = &rec->name_buckets[table * DB_NAME_BUCKETS + i];
            b->entries = alloc_records<NameBucketEntry>(n, 336);
            if (b->entries == nullptr) return;
            for (std::int32_t k = 0; k < n; ++k) {
                dbf_in_i32(in, &b->entries[k].token);
                dbf_in_u16(in, &b->entries[k].group_flags);
                b->entries[k].list_hint = -1;
            }
            b->count = n;
            b->capacity = n + 1;
            db_name_bucket_changed(b);
            db_name_bucket_hints_unknown(b);
        }
    }
}

bool db_read_line_image(DbfIn* in, LineArray* lines, std::int32_t image_length) {
    *lines = LineArray{};
    std::uint16_t mark, one;
    std::int32_t length, n;
    std::uint8_t nested;
    if (!dbf_in_u16(in, &mark) || !dbf_in_u16(in, &one) || !dbf_in_i32(in, &length) || !dbf_in_u8(in, &nested) ||
        !dbf_in_i32(in, &n))
        return fail(600);
    if (mark != 31 || one != 1 || length != image_length || length < 4 || n < 0 ||
        !dbf_in_fits(in, static_cast<std::int64_t>(length) - 4, 1) || !dbf_in_fits(in, n, 16))
        return fail(600);
    std::int64_t sum = 4;
    lines->lines = static_cast<LineRecord*>(db_zalloc(sizeof(LineRecord) * (static_cast<std::size_t>(n) + 1)));
    if (lines->lines == nullptr) {
        db_raise_alloc(600);
        return false;
    }
    lines->capacity = n + 1;
    lines->nested_comments = nested;
    for (std::int32_t i = 0; i < n; ++i) {
        LineRecord& l = lines->lines[i];
        std::int32_t len;
        std::uint32_t a, b;
        if (!dbf_in_i32(in, &len) || !dbf_in_i32(in, &l.comment_col) || !dbf_in_u32(in, &a) || !dbf_in_u32(in, &b) ||
            len < 0 || !dbf_in_fits(in, len, 2)) {
            doc_free_line_array(lines);
            return fail(600);
        }
        l.lex_state = a;
        l.flags = b;
        l.text = static_cast<char16_t*>(db_zalloc(sizeof(char16_t) * (static_cast<std::size_t>(len) + 1)));
        if (l.text == nullptr) {
            doc_free_line_array(lines);
            db_raise_alloc(600);
            return false;
        }
        dbf_in_wide(in, l.text, static_cast<std::size_t>(len));
        l.length = len;
        lines->count = i + 1;
        sum += 16 + 2 * static_cast<std::int64_t>(len);
    }
    if (sum != length) {
        doc_free_line_array(lines);
        return fail(600);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------

namespace {

// A group offset of the directory that lies behind the line image and inside the file.
bool seek_group(DbfIn* in, const std::uint8_t* header, int word) {
    std::int32_t off = dbf_dir_get(header, word);
    if (off < static_cast<std::int32_t>(DBF_HEADER_SIZE) || !dbf_in_seek(in, off)) return fail(326);
    return true;
}

}  // namespace

void db_read_sections(FileRecord* rec, DbfIn* in, int purpose, const std::uint8_t* header) {
    DbfServices& sv = dbf_services();
    std::uint16_t entry = rec->loaded_parts;
    int self = db_file_index(rec);
    std::vector<std::u16string> include_paths;
    if ((entry & FRP_FORMAT_OPTIONS) == 0) {
        if (!seek_group(in, header, DBD_FORMAT_OFF)) return;
        if (sv.read_format_options != nullptr && sv.read_format_options(rec, in) == 0) {
            if (!err_raised()) fail(326);
            return;
        }
        rec->loaded_parts |= FRP_FORMAT_OPTIONS;
    }
    if ((purpose == DBF_PURPOSE_EDIT || purpose == DBF_PURPOSE_LINES) && (entry & FRP_LINE_TABLE) == 0) {
        if (!seek_group(in, header, DBD_LT_OFF)) return;
        if (!read_lt_blocks(rec, in) || !read_line_index(rec, in) || !check_line_table(rec)) return;
        rec->loaded_parts |= FRP_LINE_TABLE;
    }
    if ((entry & FRP_TABLES) == 0) {
        if (!seek_group(in, header, DBD_SHORT_OFF)) return;
        if (!read_short_table(rec, in)) return;
    }
    if (!seek_group(in, header, DBD_TABLES_OFF)) return;
    if ((entry & ~FRP_LINE_IMAGE) == 0) {
        db_reset_lookup_workspace(rec);
        rec->line_count = dbf_dir_get(header, DBD_LINE_COUNT);
        rec->statement_count = dbf_dir_get(header, DBD_STATEMENT_COUNT);
    }
    if ((entry & FRP_TABLES) == 0) {
        if (rec->token_browse_map != nullptr) rec->token_browse_map->count = 0;
        ol_read_object_lists(rec, in, &include_paths);
        if (err_raised()) return;
        if (!read_type_chains(rec, in) || !read_members(rec, in) || !read_token_index(rec, in)) return;
    } else if (purpose == DBF_PURPOSE_EDIT && rec->list_count > OL_IMPLICIT_INCLUDE) {
        // Tables already there: an editor open counts one more use of the
        // implicit include.
        ObjectList& l10 = rec->object_lists[OL_IMPLICIT_INCLUDE];
        if (l10.file_index > 0 && l10.file_index < g_file_count && fr_usable(&g_file_records[l10.file_index])) {
            l10.include_flags |= OLI_BOUND;
            ++g_file_records[l10.file_index].includer_uses;
        }
    }
    if ((entry & FRP_REFERENCES) == 0) {
        if (!seek_group(in, header, DBD_REFS_OFF)) return;
        db_read_reference_store(rec, in);
        if (err_raised()) return;
        if (!seek_group(in, header, DBD_DEFINES_OFF)) return;
        if (!read_defines(rec, in)) return;
        rec->loaded_parts |= FRP_REFERENCES;
    }
    if ((entry & FRP_TABLES) == 0) {
        if (!seek_group(in, header, DBD_STATE_OFF)) return;
        db_read_state_block(in, rec);
        if (err_raised()) return;
        std::int32_t outline_off = dbf_dir_get(header, DBD_RESERVED_OFF);
        std::int32_t outline_len = dbf_dir_get(header, DBD_RESERVED_LEN);
        // A file written while no layer kept an outline has no such group.
        bool outline_absent = outline_off == DBF_ABSENT && outline_len == DBF_ABSENT;
        if (sv.read_outline != nullptr && !outline_absent) {
            std::int32_t off = outline_off, len = outline_len;
            if (off < static_cast<std::int32_t>(DBF_HEADER_SIZE) || len < 0 || static_cast<std::size_t>(off) > in->size ||
                static_cast<std::size_t>(len) > in->size - static_cast<std::size_t>(off) || !dbf_in_seek(in, off)) {
                fail(326);
                return;
            }
            if (sv.read_outline(rec, in, len) == 0) {
                if (!err_raised()) fail(326);
                return;
            }
            if (self > 0) rec = &g_file_records[self];
        }
        rec->loaded_parts |= FRP_TABLES;
        if (!seek_group(in, header, DBD_BROWSE_OFF)) return;
        if (sv.read_browse != nullptr && sv.read_browse(rec, in) == 0) {
            if (!err_raised()) fail(326);
            return;
        }
    }
    if ((entry & FRP_TABLES) != 0) return;
    long long after_browse = static_cast<long long>(dbf_dir_get(header, DBD_REFFILES_OFF));

    db_load_included_databases(rec, include_paths);
    if (self > 0) rec = &g_file_records[self];
    if (err_raised()) return;
    if (sv.cancel_requested != nullptr && sv.cancel_requested() != 0) return;
    if (after_browse < static_cast<long long>(DBF_HEADER_SIZE) || !dbf_in_seek(in, after_browse)) {
        fail(330);
        return;
    }
    db_read_referenced_files(in);
    if (err_raised()) return;
    db_map_referenced_files(rec);
    if (err_raised()) return;
    rec->lt_macro_call_mark = -1;
    rec->state &= ~(FRS_EDITED | FRS_REBUILT);
    rec->flags &= ~FRF_RESYNCED;

    // Includes whose headers changed since this file was written.
    for (int i = OL_FIXED_LISTS; i < rec->list_count; ++i) {
        ObjectList& l = rec->object_lists[i];
        if (l.kind != IncldFlDbLst) continue;
        if ((l.flags & OLF_IMPLICIT) != 0 || (l.include_flags & OLI_CHANGED) != 0) {
            rec->state |= FRS_NEEDS_SYNC;
            continue;
        }
        if (l.file_index <= 0 || l.file_index >= g_file_count) continue;
        const FileRecord* inc = &g_file_records[l.file_index];
        bool changed = (l.include_flags & OLI_STALE_BELOW) != 0 ||
                       (inc->state & (FRS_REBUILT | FRS_EDITED | FRS_DB_STALE)) != 0 ||
                       doc_compare_file_times(&l.db_stamp, &inc->db_file_stamp) != 0;
        if (changed) {
            l.include_flags |= OLI_CHANGED;
            rec->state |= FRS_NEEDS_SYNC;
        }
    }
}

int fl_load_database_file(FileRecord* rec, const WCHAR* db_path, int purpose, LineArray* lines_out) {
    if (lines_out != nullptr) *lines_out = LineArray{};
    DbfIn in;
    if (!dbf_in_open(&in, db_path)) {
        dbf_fail(330, DBF_ERR_REOPEN);
        return 0;
    }
    std::uint8_t header[DBF_HEADER_SIZE];
    if (in.size < DBF_HEADER_SIZE || !dbf_in_bytes(&in, header, DBF_HEADER_SIZE) || db_accept_file_header(header) < 0) {
        dbf_fail(187, DBF_ERR_READ);
        return 0;
    }
    if (dbf_dir_get(header, DBD_VERSION) != 1) {
        dbf_fail(1, DBF_ERR_READ);
        return 0;
    }
    int self = db_file_index(rec);
    LineArray lines;
    if (!db_read_line_image(&in, &lines, dbf_dir_get(header, DBD_IMAGE_LENGTH))) return 0;
    db_read_sections(rec, &in, purpose, header);
    if (self > 0) rec = &g_file_records[self];
    if (err_raised()) {
        doc_free_line_array(&lines);
        return 0;
    }
    if (lines_out != nullptr) {
        *lines_out = lines;
        rec->loaded_parts |= FRP_LINE_IMAGE;
    } else {
        doc_free_line_array(&lines);
    }
    return 1;
}
