// Writing a file's database file: header, line image and the body groups.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "plat_paths.h"

DbfServices& dbf_services() {
    static DbfServices services;
    return services;
}

// ---------------------------------------------------------------------------
// Header
// ---------------------------------------------------------------------------

void db_init_section_directory(std::uint8_t* h) {
    dbf_dir_set(h, DBD_VERSION, 1);
    dbf_dir_set(h, DBD_BODY_LENGTH, DBF_ABSENT);
    dbf_dir_set(h, DBD_IMAGE_LENGTH, DBF_ABSENT);
    dbf_dir_set(h, DBD_RESERVED, DBF_ABSENT);
    for (int w = DBD_FORMAT_LEN; w <= DBD_RESERVED_OFF; w += 4) dbf_dir_set(h, w, DBF_ABSENT);
    dbf_dir_set(h, DBD_STATE_LEN, DBF_ABSENT);
    dbf_dir_set(h, DBD_STATE_OFF, DBF_ABSENT);
    dbf_dir_set(h, DBD_LINE_COUNT, 0);
    dbf_dir_set(h, DBD_STATEMENT_COUNT, 0);
}

void db_fill_file_header(std::uint8_t* h) { dbhdr_fill_file_header_version(h, k_dbf_data_version); }

int db_accept_file_header(const std::uint8_t* h) { return dbhdr_accept_version(h, k_dbf_data_version); }

// ---------------------------------------------------------------------------
// Line image
// ---------------------------------------------------------------------------

namespace {
constexpr std::size_t kImageChunk = std::size_t{1} << 20;
}  // namespace

std::int32_t db_write_line_image(DbfOut* out, const LineArray* lines) {
    std::int64_t length = 4;
    int n = lines != nullptr ? lines->count : 0;
    for (int i = 0; i < n; ++i) length += 16 + 2 * static_cast<std::int64_t>(lines->lines[i].length);
    if (length > 0x7FFFFFFF) return -1;
    DbfBytes b;
    b.u16(31);
    b.u16(1);
    b.i32(static_cast<std::int32_t>(length));
    b.u8(lines != nullptr ? lines->nested_comments : 0);
    b.i32(n);
    for (int i = 0; i < n; ++i) {
        const LineRecord& l = lines->lines[i];
        b.i32(l.length);
        b.i32(l.comment_col);
        b.u32(l.lex_state & ~1u);
        b.u32(l.flags & ~0x20u);
        b.wide(l.text, static_cast<std::size_t>(l.length));
        // Written in pieces: a large file's image is never held whole.
        if (b.b.size() >= kImageChunk) {
            if (!dbf_out_write(out, b)) return -1;
            b.b.clear();
        }
    }
    if (!dbf_out_write(out, b)) return -1;
    return static_cast<std::int32_t>(length);
}

// ---------------------------------------------------------------------------
// Section writers
// ---------------------------------------------------------------------------

namespace {

// Writes the header and the packed records of one table.
bool write_table(DbfOut* out, std::uint16_t id, std::int32_t count, int header_error, const DbfBytes& records,
                 int short_code) {
    if (!dbf_write_section_header(out, id, count, header_error)) return false;
    if (count <= 0) return true;
    if (!dbf_out_write(out, records)) {
        dbf_fail(short_code, DBF_ERR_WRITE);
        return false;
    }
    return true;
}

bool write_value_pair(DbfOut* out, std::uint16_t id, std::int32_t value, int code) {
    DbfBytes b;
    b.u16(id);
    b.i32(value);
    if (dbf_out_write(out, b)) return true;
    dbf_fail(code, DBF_ERR_WRITE);
    return false;
}

bool write_free_head(DbfOut* out, std::int32_t count, std::int32_t head, int code) {
    if (count <= 0) return true;
    DbfBytes b;
    b.i32(head);
    if (dbf_out_write(out, b)) return true;
    dbf_fail(code, DBF_ERR_WRITE);
    return false;
}

void write_lt_blocks(FileRecord* rec, DbfOut* out) {
    LtBlockTable* t = rec->lt_blocks;
    int count = t != nullptr ? t->count : 0;
    if (!dbf_write_section_header(out, DBS_LT_BLOCKS, count, 31516)) return;
    for (int i = 0; i < count; ++i) {
        const LtBlock& blk = t->blocks[i];
        DbfBytes h;
        h.i32(DBF_LT_BLOCK_MARK);
        h.i32(blk.first_line);
        h.i32(blk.last_line);
        h.i32(blk.used);
        if (!dbf_out_write(out, h)) {
            dbf_fail(167, DBF_ERR_WRITE);
            return;
        }
        DbfBytes e;
        for (int k = 0; k < blk.used; ++k) {
            e.u8(blk.entries[k].kind);
            e.u32(blk.entries[k].flags);
            e.i32(blk.entries[k].value);
        }
        if (!dbf_out_write(out, e)) {
            dbf_fail(168, DBF_ERR_WRITE);
            return;
        }
    }
}

void write_line_index(FileRecord* rec, DbfOut* out) {
    LineIndex* li = rec->line_index;
    int count = li != nullptr ? li->line_count + 1 : 0;
    DbfBytes b;
    for (int i = 0; i < count; ++i) b.i32(li->lines[i]);
    write_table(out, DBS_LINE_INDEX, count, 31512, b, 162);
}

void write_short_table(FileRecord* rec, DbfOut* out) {
    DbfBytes b;
    b.wide(rec->short_table, static_cast<std::size_t>(rec->short_table != nullptr ? rec->short_count : 0));
    write_table(out, DBS_SHORT_TABLE, rec->short_table != nullptr ? rec->short_count : 0, 31515, b, 166);
}

void write_type_chains(FileRecord* rec, DbfOut* out) {
    TypeChainTable* t = rec->type_chains;
    int count = t != nullptr ? t->count : 0;
    DbfBytes b;
    for (int i = 0; i < count; ++i) {
        const TypeChainEntry& e = t->entries[i];
        b.u8(e.code);
        b.u8(e.flags);
        b.u8(e.carried);
        b.i32(e.ref);
        b.u8(e.extra[0]);
        b.u8(e.extra[1]);
    }
    write_table(out, DBS_TYPE_CHAINS, count, 31510, b, 160);
}

void write_members(FileRecord* rec, DbfOut* out) {
    MemberTable* t = rec->member_table;
    int count = t != nullptr ? t->count : 0;
    DbfBytes b;
    for (int i = 0; i < count; ++i) {
        b.i32(t->entries[i].token);
        b.i16(t->entries[i].last_of_list);
    }
    write_table(out, DBS_MEMBERS, count, 31511, b, 161);
}

void write_token_index(FileRecord* rec, DbfOut* out) {
    TokenIndex* t = rec->token_index;
    int count = t != nullptr ? t->count : 0;
    DbfBytes b;
    for (int i = 0; i < count; ++i) {
        const TokenIndexEntry& e = t->entries[i];
        b.i16(e.list);
        b.i32(e.position);
        b.i32(e.line);
        b.i32(e.flags);
    }
    if (!write_table(out, DBS_TOKEN_INDEX, count, 31513, b, 163)) return;
    write_free_head(out, count, t != nullptr ? t->free_head : -1, 164);
}

void write_defines(FileRecord* rec, DbfOut* out) {
    DbfBytes b;
    int count = rec->define_table != nullptr ? rec->define_count : 0;
    for (int i = 0; i < count; ++i) {
        b.i32(rec->define_table[i].token);
        b.i16(rec->define_table[i].group_first);
    }
    write_table(out, DBS_DEFINES, count, 31529, b, 181);
}

int count_statements_default(FileRecord* rec) {
    int n = 0;
    LtBlockTable* t = rec->lt_blocks;
    if (t == nullptr) return 0;
    for (int i = 0; i < t->count; ++i) {
        const LtBlock& b = t->blocks[i];
        for (int k = 1; k < b.used;) {
            if ((b.entries[k].flags & LTF_START) != 0) {
                ++n;
                k += b.entries[k].value > 0 ? b.entries[k].value : 1;
            } else {
                ++k;
            }
        }
    }
    return n;
}

}  // namespace

void db_write_reference_store(FileRecord* rec, DbfOut* out) {
    ReferenceStore* s = rec->ref_store;
    RefLinkTable* links = s != nullptr ? s->links : nullptr;
    RefRecordTable* records = s != nullptr ? s->records : nullptr;
    UseTable* uses = s != nullptr ? s->uses : nullptr;
    MacroTable* macros = s != nullptr ? s->macros : nullptr;
    NameIndex* names = s != nullptr ? s->names : nullptr;
    {
        int n = links != nullptr ? links->count : 0;
        DbfBytes b;
        for (int i = 0; i < n; ++i) {
            b.i32(links->entries[i].record);
            b.i32(links->entries[i].next);
        }
        if (!write_table(out, DBS_REF_LINKS, n, 31517, b, 169)) return;
        if (!write_free_head(out, n, links->free_head, 170)) return;
    }
    {
        int n = records != nullptr ? records->count : 0;
        DbfBytes b;
        for (int i = 0; i < n; ++i) {
            b.i16(records->entries[i].kind);
            b.i32(records->entries[i].count);
            b.i32(records->entries[i].first_use);
        }
        if (!write_table(out, DBS_REF_RECORDS, n, 31518, b, 171)) return;
    }
    {
        int n = macros != nullptr ? macros->text_used : 0;
        DbfBytes b;
        if (n > 0) b.wide(macros->text, static_cast<std::size_t>(n));
        if (!write_table(out, DBS_MACRO_TEXT, n, 31519, b, 172)) return;
        n = macros != nullptr ? macros->index_count : 0;
        DbfBytes c;
        for (int i = 0; i < n; ++i) c.i32(macros->index[i]);
        if (!write_table(out, DBS_MACRO_INDEX, n, 31520, c, 173)) return;
    }
    {
        int n = uses != nullptr ? uses->count : 0;
        DbfBytes b;
        for (int i = 0; i < n; ++i) {
            b.u32(uses->entries[i].flags);
            b.u32(uses->entries[i].kind);
            b.i32(uses->entries[i].value);
        }
        if (!write_table(out, DBS_USES, n, 31521, b, 174)) return;
    }
    int n = names != nullptr ? names->count : 0;
    DbfBytes b;
    for (int i = 0; i < n; ++i) {
        const NameIndexEntry& e = names->entries[i];
        b.i32(e.text_offset);
        b.i32(e.first_slot);
        b.i32(e.slot_count);
        b.u32(e.flags);
    }
    if (!write_table(out, DBS_NAME_ENTRIES, n, 31522, b, 175)) return;
    if (!write_value_pair(out, DBS_NAME_COUNTER, names != nullptr ? static_cast<std::int32_t>(names->stored_count) : 0,
                          31523))
        return;
    int slots = names != nullptr ? names->slot_count : 0;
    DbfBytes c;
    for (int i = 0; i < slots; ++i) {
        c.i32(names->slots[i].token);
        c.i32(names->slots[i].flags);
    }
    if (!write_table(out, DBS_NAME_SLOTS, slots, 31524, c, 176)) return;
    DbfBytes d;
    for (int i = 0; i < n; ++i) {
        d.i32(names->parallel != nullptr ? names->parallel[i].a : 0);
        d.i32(names->parallel != nullptr ? names->parallel[i].b : 0);
    }
    if (!write_table(out, DBS_NAME_PARALLEL, n, 31525, d, 177)) return;
    int files = names != nullptr ? names->file_count : 0;
    DbfBytes e;
    for (int i = 0; i < files; ++i) e.i32(names->files[i]);
    if (!write_table(out, DBS_NAME_FILES, files, 147, e, 178)) return;
    int chars = names != nullptr ? names->text_used : 0;
    DbfBytes t;
    if (chars > 0) t.wide(names->text, static_cast<std::size_t>(chars));
    write_table(out, DBS_NAME_TEXT, chars, 31528, t, 180);
}

void db_write_state_block(DbfOut* out, FileRecord* rec) {
    if (!write_value_pair(out, DBS_STATE, static_cast<std::int32_t>(rec->state), 148)) return;
    if (!write_value_pair(out, DBS_NEXT_CTAG, rec->next_ctag_no, 148)) return;
    if (!write_value_pair(out, DBS_NEXT_ENUM_TAG, rec->next_enum_tag_no, 148)) return;
    if (!write_value_pair(out, DBS_NEXT_STRUCT_TAG, rec->next_struct_tag_no, 148)) return;
    if (!write_value_pair(out, DBS_NEXT_MEMBER_OWNER, rec->next_member_owner_no, 148)) return;
    DbfBytes stamp;
    for (std::int32_t v : rec->written_stamp.fields) stamp.i32(v);
    if (!dbf_out_write(out, stamp)) {
        dbf_fail(148, DBF_ERR_WRITE);
        return;
    }
    static const std::uint16_t k_markers[2][3] = {{36, 37, 66}, {67, 68, 69}};
    for (int m = 0; m < 2; ++m) {
        for (int part = 0; part < 3; ++part) {
            DbfBytes b;
            b.u16(k_markers[m][part]);
            b.i32(0);
            const std::uint8_t* bits = rec->name_prefix_bits[m];
            if (bits != nullptr)
                b.raw(bits + 1024 * part, 1024);
            else
                b.zeros(1024);
            if (!dbf_out_write(out, b)) {
                dbf_fail(148, DBF_ERR_WRITE);
                return;
            }
        }
    }
    for (int table = 0; table < 2; ++table) {
        if (!write_value_pair(out, table == 0 ? DBS_BUCKETS_A : DBS_BUCKETS_B, 0, table == 0 ? 148 : 195)) return;
        for (int i = 0; i < DB_NAME_BUCKETS; ++i) {
            const NameBucket* bucket =
                rec->name_buckets != nullptr ? &rec->name_buckets[table * DB_NAME_BUCKETS + i] : nullptr;
            int n = bucket != nullptr ? bucket->count : 0;
            if (!write_value_pair(out, DBS_BUCKET, n, 196)) return;
            DbfBytes b;
            for (int k = 0; k < n; ++k) {
                b.i32(bucket->entries[k].token);
                b.u16(bucket->entries[k].group_flags);
            }
            if (n > 0 && !dbf_out_write(out, b)) {
                dbf_fail(197, DBF_ERR_WRITE);
                return;
            }
        }
    }
}

void db_write_referenced_files(DbfOut* out) {
    if (!dbf_write_section_header(out, DBS_PATH_POOL, g_path_pool.used, 193)) return;
    if (g_path_pool.used <= 0) return;
    DbfBytes b;
    b.wide(g_path_pool.chars, static_cast<std::size_t>(g_path_pool.used));
    if (!dbf_out_write(out, b)) {
        dbf_fail(193, DBF_ERR_WRITE);
        return;
    }
    if (!dbf_write_section_header(out, DBS_PATH_MAP, g_path_map.count, 193)) return;
    DbfBytes m;
    for (int i = 0; i < g_path_map.count; ++i) m.i32(g_path_map.items[i]);
    if (!dbf_out_write(out, m)) dbf_fail(193, DBF_ERR_WRITE);
}

// ---------------------------------------------------------------------------
// Define groups
// ---------------------------------------------------------------------------

namespace {

struct StmtPos {
    int block;
    int entry;
    int kind;
    int line;
    int token;
};

bool is_define(int kind) { return kind == LT_DEF_1 || kind == LT_DEF_2; }

// The lines of a block that own entries, as {first entry, line} in ascending
// order: the line that owns an entry is the last pair whose entry is at or
// before it (among lines starting at the same entry, the last line).
std::vector<std::pair<int, int>> entry_owners(FileRecord* rec, int block) {
    std::vector<std::pair<int, int>> owners;
    const LtBlock& b = rec->lt_blocks->blocks[block];
    LineIndex* li = rec->line_index;
    if (li == nullptr) return owners;
    int last = b.last_line;
    if (last > li->line_count) last = li->line_count;
    for (int l = b.first_line < 0 ? 0 : b.first_line; l <= last; ++l)
        if (li->lines[l] > 0) owners.push_back({li->lines[l], l});
    std::sort(owners.begin(), owners.end());
    return owners;
}

int line_of_entry(const LtBlock& b, const std::vector<std::pair<int, int>>& owners, int entry) {
    auto it = std::upper_bound(owners.begin(), owners.end(), std::make_pair(entry, INT_MAX));
    return it == owners.begin() ? b.first_line : std::prev(it)->second;
}

// The last line of the run of statement lines that starts at `s`.
int run_end_line(FileRecord* rec, int s) {
    LineIndex* li = rec->line_index;
    int n = li->line_count;
    int t = s + 1;
    while (t <= n && li->lines[t] == LT_CONT_ENTITY) ++t;
    if (t > n) return s;
    int last = t - 1;
    for (int l = t; l <= n; ++l) {
        int v = li->lines[l];
        if (v == LPA_BLANK_LINE || v == LPA_COMMENT_LINE || v == LT_AE_START || v == LT_AE_CONT_ENTITY) break;
        last = l;
    }
    while (last >= t && li->lines[last] == LT_CONT_ENTITY) --last;
    return last >= t ? last : s;
}

bool add_define(FileRecord* rec, int token, int first) {
    if (rec->define_count >= rec->define_capacity) {
        std::size_t old_bytes = sizeof(DefineEntry) * static_cast<std::size_t>(rec->define_capacity);
        auto* grown = static_cast<DefineEntry*>(
            db_zrealloc(rec->define_table, old_bytes, old_bytes + sizeof(DefineEntry) * 25));
        if (grown == nullptr) {
            db_raise_alloc(182);
            return false;
        }
        rec->define_table = grown;
        rec->define_capacity += 25;
    }
    rec->define_table[rec->define_count++] = {token, static_cast<std::int16_t>(first)};
    return true;
}

}  // namespace

void db_collect_define_entries(FileRecord* rec) {
    rec->define_count = 0;
    LtBlockTable* t = rec->lt_blocks;
    if (t == nullptr || rec->line_index == nullptr) return;
    std::vector<StmtPos> stmts;
    for (int bi = 0; bi < t->count; ++bi) {
        const LtBlock& b = t->blocks[bi];
        const std::vector<std::pair<int, int>> owners = entry_owners(rec, bi);
        for (int k = 1; k < b.used;) {
            const LtEntry& e = b.entries[k];
            if ((e.flags & LTF_START) == 0) {
                ++k;
                continue;
            }
            int token = (k + 1 < b.used) ? b.entries[k + 1].value : 0;
            stmts.push_back({bi, k, e.kind, line_of_entry(b, owners, k), token});
            k += e.value > 0 ? e.value : 1;
        }
    }
    for (std::size_t i = 0; i < stmts.size();) {
        if (!is_define(stmts[i].kind) || i + 1 >= stmts.size() || !is_define(stmts[i + 1].kind)) {
            ++i;
            continue;
        }
        int end = run_end_line(rec, stmts[i].line);
        std::size_t j = i;
        while (j < stmts.size() && is_define(stmts[j].kind) && (j == i || stmts[j].line <= end)) {
            if (!add_define(rec, stmts[j].token, j == i ? 1 : 0)) return;
            ++j;
        }
        i = j;
    }
}

// ---------------------------------------------------------------------------
// The body
// ---------------------------------------------------------------------------

void db_write_sections(FileRecord* rec, DbfOut* out, std::uint8_t* header, const WCHAR* path) {
    DbfServices& sv = dbf_services();
    int self = db_file_index(rec);
    db_collect_define_entries(rec);
    if (err_raised()) return;
    rec->statement_count = sv.count_statements != nullptr ? sv.count_statements(rec) : count_statements_default(rec);
    rec->state &= ~FRS_REBUILT;
    rec->flags &= ~FRF_RESYNCED;
    db_collect_referenced_files(rec);
    if (err_raised()) return;
    db_collect_index_files(rec);
    if (err_raised()) return;
    if (self > 0) rec = &g_file_records[self];

    long long body_start = dbf_out_tell(out);
    if (body_start < 0) {
        dbf_fail(192, DBF_ERR_SEEK);
        return;
    }
    dbf_dir_set(header, DBD_LINE_COUNT, rec->line_count);
    dbf_dir_set(header, DBD_STATEMENT_COUNT, rec->statement_count);
    dbf_dir_set(header, DBD_PROJECT_INDEX, rec->project_index);

    // Each group: note its offset, write it, note its length.
    auto group = [&](int len_word, int off_word, auto&& write) -> bool {
        long long start = dbf_out_tell(out);
        if (start < 0 || start > 0x7FFFFFFF) {
            dbf_fail(192, DBF_ERR_SEEK);
            return false;
        }
        dbf_dir_set(header, off_word, static_cast<std::int32_t>(start));
        write();
        if (err_raised()) return false;
        long long end = dbf_out_tell(out);
        if (end < 0 || end > 0x7FFFFFFF) {
            dbf_fail(192, DBF_ERR_SEEK);
            return false;
        }
        dbf_dir_set(header, len_word, static_cast<std::int32_t>(end - start));
        return true;
    };

    bool ok = group(DBD_FORMAT_LEN, DBD_FORMAT_OFF, [&] {
        if (sv.write_format_options != nullptr && sv.write_format_options(rec, out) == 0 && !err_raised())
            dbf_fail(150, DBF_ERR_WRITE);
    });
    ok = ok && group(DBD_LT_LEN, DBD_LT_OFF, [&] {
        write_lt_blocks(rec, out);
        if (!err_raised()) write_line_index(rec, out);
    });
    ok = ok && group(DBD_SHORT_LEN, DBD_SHORT_OFF, [&] { write_short_table(rec, out); });
    if (ok) {
        long long tables = dbf_out_tell(out);
        ok = group(DBD_OBJLIST_LEN, DBD_OBJLIST_OFF, [&] { ol_write_object_lists(out, rec); });
        ok = ok && group(DBD_TABLES_LEN, DBD_TABLES_OFF, [&] {
            write_type_chains(rec, out);
            if (!err_raised()) write_members(rec, out);
            if (!err_raised()) write_token_index(rec, out);
        });
        if (ok) {
            // The tables group begins with the object-list block.
            long long end = tables + dbf_dir_get(header, DBD_OBJLIST_LEN) + dbf_dir_get(header, DBD_TABLES_LEN);
            dbf_dir_set(header, DBD_TABLES_OFF, static_cast<std::int32_t>(tables));
            dbf_dir_set(header, DBD_TABLES_LEN, static_cast<std::int32_t>(end - tables));
        }
    }
    ok = ok && group(DBD_REFS_LEN, DBD_REFS_OFF, [&] { db_write_reference_store(rec, out); });
    ok = ok && group(DBD_DEFINES_LEN, DBD_DEFINES_OFF, [&] { write_defines(rec, out); });
    ok = ok && group(DBD_STATE_LEN, DBD_STATE_OFF, [&] { db_write_state_block(out, rec); });
    // The outline group is there only when a layer above keeps one; the
    // directory words stay absent otherwise.
    if (sv.write_outline != nullptr) {
        ok = ok && group(DBD_RESERVED_LEN, DBD_RESERVED_OFF, [&] {
            if (sv.write_outline(rec, out) == 0 && !err_raised()) dbf_fail(152, DBF_ERR_WRITE);
        });
    }
    ok = ok && group(DBD_BROWSE_LEN, DBD_BROWSE_OFF, [&] {
        if (sv.write_browse != nullptr && sv.write_browse(rec, out, path) == 0 && !err_raised())
            dbf_fail(151, DBF_ERR_WRITE);
    });
    ok = ok && group(DBD_REFFILES_LEN, DBD_REFFILES_OFF, [&] { db_write_referenced_files(out); });
    if (!ok) return;
    long long end = dbf_out_tell(out);
    dbf_dir_set(header, DBD_BODY_LENGTH, static_cast<std::int32_t>(end - body_start));
    if (!dbf_out_seek(out, body_start)) {
        dbf_fail(192, DBF_ERR_SEEK);
        return;
    }
    rec->state |= FRS_REBUILT;
    rec->flags &= ~FRF_RESYNCED;
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

namespace {

constexpr int k_detail = 602;

void raise_detail(int error_id) { err_fail(error_id, ERR_SEV_FAIL, k_detail); }

void put_state_word(std::uint8_t* h, const FileRecord* rec, int completeness) {
    std::uint32_t w = static_cast<std::uint32_t>(completeness) & 7u;
    if (rec->state & FRS_SYSTEM_HEADER) w |= 1u << 3;
    if (rec->state & FRS_PSEUDO_CODE) w |= 1u << 4;
    w |= (rec->flags & FRF_ENCODING) << 5;
    cfg_put_u32(h + DBF_OFF_STATE, w);
}

int completeness_of(const FileRecord* rec) {
    std::uint32_t mask = FRS_DB_COMPLETENESS;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    return static_cast<int>((rec->state & mask) >> shift);
}

void set_completeness(FileRecord* rec, int value) {
    std::uint32_t mask = FRS_DB_COMPLETENESS;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    rec->state = (rec->state & ~mask) | ((static_cast<std::uint32_t>(value) << shift) & mask);
}

void put_stamp(std::uint8_t* p, const SourceStamp& s) {
    for (int i = 0; i < 9; ++i) dbf_put_i32(p + 4 * i, s.fields[i]);
}

}  // namespace

int fl_write_database_file(FileRecord* rec, const LineArray* lines, const WCHAR* source_path) {
    if (rec == nullptr) return 0;
    if (fr_open_mode(rec) == 12) return 1;
    if (source_path == nullptr) source_path = rec->source_path;
    int self = db_file_index(rec);
    SourceStamp stamp = {};
    if (source_path == nullptr || !plat_file_exists(source_path)) {
        raise_detail(DBF_ERR_OPEN);
        return 0;
    }
    if (util_file_mod_time(source_path, &stamp) != 0) {
        raise_detail(DBF_ERR_TIME);
        return 0;
    }
    std::u16string db_path = dbf_database_path(source_path, true);
    if (db_path.empty()) {
        raise_detail(DBF_ERR_PATH);
        return 0;
    }
    DbfOut out;
    out.f = std::fopen(plat_path_to_native(db_path).c_str(), "wb");
    if (out.f == nullptr) {
        raise_detail(DBF_ERR_OPEN);
        return 0;
    }
    out.limit = g_dbf_fail_write_beyond;

    std::uint8_t header[DBF_HEADER_SIZE] = {};
    db_init_section_directory(header);
    db_fill_file_header(header);
    bool hashed = false;
    std::uint8_t old_hash[DBF_HASH_SIZE];
    std::memcpy(old_hash, rec->content_hash, DBF_HASH_SIZE);
    std::uint8_t new_hash[DBF_HASH_SIZE] = {};
    if ((rec->state & FRS_DISK_TEXT_DIFFERS) == 0) {
        doc_hash_file(source_path, new_hash);
        hashed = true;
        std::memcpy(header + DBF_OFF_HASH, new_hash, DBF_HASH_SIZE);
        std::memcpy(rec->content_hash, new_hash, DBF_HASH_SIZE);
    } else {
        stamp = rec->source_stamp;
    }
    put_stamp(header + DBF_OFF_SOURCE_STAMP, stamp);
    rec->source_stamp = stamp;
    rec->written_stamp = stamp;
    int completeness = completeness_of(rec);
    put_state_word(header, rec, completeness);
    DbfServices& sv = dbf_services();
    if (sv.font_spec != nullptr) {
        sv.font_spec(rec, 1, header + DBF_OFF_FONT1);
        sv.font_spec(rec, 2, header + DBF_OFF_FONT2);
    }

    bool ok = false;
    do {
        if (!dbf_out_write(&out, header, DBF_HEADER_SIZE)) {
            raise_detail(DBF_ERR_WRITE);
            break;
        }
        std::int32_t image = db_write_line_image(&out, lines);
        if (image < 0) {
            dbf_fail(600, DBF_ERR_WRITE);
            break;
        }
        dbf_dir_set(header, DBD_BODY_LENGTH, image);
        dbf_dir_set(header, DBD_IMAGE_LENGTH, image);
        rec->line_count = lines != nullptr ? lines->count : 0;
        db_write_sections(rec, &out, header, source_path);
        if (self > 0) rec = &g_file_records[self];
        if (err_raised()) break;
        if (!dbf_out_seek(&out, 0)) {
            raise_detail(DBF_ERR_WRITE);
            break;
        }
        if (completeness != 0) {
            set_completeness(rec, 2);
            rec->state &= ~FRS_DB_FOREIGN;
            put_state_word(header, rec, 2);
        }
        if (!dbf_out_write(&out, header, DBF_HEADER_SIZE)) {
            raise_detail(DBF_ERR_WRITE);
            break;
        }
        ok = true;
    } while (false);

    if (!ok) {
        rec->state &= ~FRS_DB_PRESENT;
        // Mark the file failed so that no reader accepts it. The mark counts
        // only once it has left the stream's buffer; a file that cannot be
        // marked is removed instead.
        header[DBHDR_OFF_WRITE_MARK] = 232;
        put_state_word(header, rec, 3);
        out.limit = -1;
        auto flushed = [&] { return std::fflush(out.f) == 0; };
        std::clearerr(out.f);
        bool marked = dbf_out_seek(&out, 0) && dbf_out_write(&out, header, DBF_HEADER_SIZE) && flushed();
        if (!marked) {
            std::clearerr(out.f);
            marked = dbf_out_seek(&out, DBHDR_OFF_MARK) && dbf_out_write(&out, header + DBHDR_OFF_MARK, 8) && flushed();
        }
        if (hashed) std::memcpy(rec->content_hash, old_hash, DBF_HASH_SIZE);
        bool closed = std::fclose(out.f) == 0;
        if (!marked) err_fail(DBF_ERR_WRITE);
        if (!marked || !closed) std::remove(plat_path_to_native(db_path).c_str());
        return 0;
    }
    std::memcpy(rec->content_hash, old_hash, DBF_HASH_SIZE);
    bool closed = std::fclose(out.f) == 0;
    if (!closed) {
        // The rewritten header may not have reached the file: it goes, so
        // that nothing half written is left to be read.
        rec->state &= ~FRS_DB_PRESENT;
        std::remove(plat_path_to_native(db_path).c_str());
        raise_detail(DBF_ERR_WRITE);
        return 0;
    }

    // The record that owns the written path takes the file's stamp and hash.
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* owner = &g_file_records[i];
        if (!fr_usable(owner) || db_wcsicmp(owner->source_path, source_path) != 0) continue;
        if (util_file_mod_time(db_path.c_str(), &owner->db_file_stamp) != 0) {
            raise_detail(DBF_ERR_TIME);
            return 0;
        }
        owner->state |= FRS_DB_PRESENT;
        if (hashed) std::memcpy(owner->content_hash, new_hash, DBF_HASH_SIZE);
        if (i != self && owner->view_uses <= 0) owner->state |= FRS_DB_FOREIGN;
        break;
    }
    return 1;
}
