// Referenced files: the pool and map that name the other files a database
// refers to, their remapping on load, the binding of included headers, and
// the in-place update of the referenced parts of a stored file.
#include <cstring>
#include <string>
#include <vector>

#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "plat_paths.h"

namespace {

bool pool_reserve(std::int64_t need, int code) {
    if (need < g_path_pool.capacity) return true;
    std::int64_t cap = g_path_pool.capacity;
    while (need >= cap) cap += (need - g_path_pool.used) + 503;
    if (cap > 0x7FFFFFFF / 2) {
        db_raise_alloc(code);
        return false;
    }
    auto* grown = static_cast<WCHAR*>(db_zrealloc(g_path_pool.chars, sizeof(WCHAR) * g_path_pool.capacity,
                                                  sizeof(WCHAR) * static_cast<std::size_t>(cap)));
    if (grown == nullptr) {
        db_raise_alloc(code);
        return false;
    }
    g_path_pool.chars = grown;
    g_path_pool.capacity = static_cast<std::int32_t>(cap);
    return true;
}

void pool_put(const WCHAR* text) {
    int n = db_wcslen(text);
    std::memcpy(g_path_pool.chars + g_path_pool.used, text, sizeof(WCHAR) * n);
    g_path_pool.used += n;
    g_path_pool.chars[g_path_pool.used++] = 0;
}

bool append_entry(const FileRecord* f, bool index_entry, int code) {
    std::int64_t need = static_cast<std::int64_t>(g_path_pool.used) + db_wcslen(f->source_path) + 1 +
                        db_wcslen(f->given_name) + 1 + 2;
    if (!pool_reserve(need, code)) return false;
    g_path_pool.chars[g_path_pool.used++] = static_cast<WCHAR>((fr_open_mode(f) & 1) != 0 ? 14 : 13);
    pool_put(f->source_path);
    if (index_entry) g_path_pool.chars[g_path_pool.used++] = 0;
    pool_put(f->given_name);
    g_path_pool.chars[g_path_pool.used++] = 0;
    return true;
}

bool slot_has_paths(int index) {
    if (index < 1 || index >= g_file_count) return false;
    const FileRecord* f = &g_file_records[index];
    return f->source_path != nullptr && f->given_name != nullptr;
}

bool referencing_list(const ObjectList& l, int i) { return i == 11 || i == 12 || l.kind == DummyObjLst; }

}  // namespace

void db_collect_referenced_files(FileRecord* rec) {
    int slots = g_file_count;
    if (g_path_map.capacity < slots) {
        int cap = g_path_map.capacity;
        while (cap < slots) cap += 50;
        auto* grown = static_cast<std::int32_t*>(db_zrealloc(g_path_map.items, sizeof(std::int32_t) * g_path_map.capacity,
                                                             sizeof(std::int32_t) * static_cast<std::size_t>(cap)));
        if (grown == nullptr) {
            db_raise_alloc(194);
            return;
        }
        g_path_map.items = grown;
        g_path_map.capacity = cap;
    }
    g_path_map.count = slots;
    for (int i = 0; i < g_path_map.capacity; ++i) g_path_map.items[i] = -1;
    g_path_pool.used = 0;
    if (g_path_pool.chars != nullptr) std::memset(g_path_pool.chars, 0, sizeof(WCHAR) * g_path_pool.capacity);
    for (int i = 11; i < rec->list_count; ++i) {
        ObjectList& l = rec->object_lists[i];
        if (!referencing_list(l, i) || l.tokens == nullptr) continue;
        for (int k = 0; k < l.tokens->count; ++k) {
            TokenRecord& t = l.tokens->tokens[k];
            if ((t.flags & (TKF_STALE | TKF_DELETED)) != 0) {
                t.def_file = -1;
                t.def_token = -1;
                continue;
            }
            if ((i == 11 || i == 12) && (t.def_file < 1 || t.def_token < 1)) continue;
            if (t.def_file < 1 || t.def_file >= slots || !slot_has_paths(t.def_file)) continue;
            if (g_path_map.items[t.def_file] != -1) continue;
            g_path_map.items[t.def_file] = g_path_pool.used;
            if (!append_entry(&g_file_records[t.def_file], false, 194)) return;
        }
    }
}

void db_collect_index_files(FileRecord* rec) {
    NameIndex* ni = rec->ref_store != nullptr ? rec->ref_store->names : nullptr;
    if (ni == nullptr) return;
    for (int i = 0; i < ni->file_count; ++i) {
        int x = ni->files[i];
        if (x == -1 || (x >= 0 && x < g_path_map.count && g_path_map.items[x] != -1)) continue;
        if (x < 1 || x >= g_path_map.count || !slot_has_paths(x)) {
            ni->files[i] = -1;
            continue;
        }
        g_path_map.items[x] = g_path_pool.used;
        if (!append_entry(&g_file_records[x], true, 31526)) return;
    }
}

// ---------------------------------------------------------------------------
// Reading and remapping
// ---------------------------------------------------------------------------

void db_read_referenced_files(DbfIn* in) {
    g_path_pool.used = 0;
    g_path_map.count = 0;
    auto fail_free = [](int code, int error) {
        dbf_fail(code, error);
        g_path_pool.used = 0;
        g_path_map.count = 0;
    };
    DbSectionHeader h;
    if (!dbf_read_section_header(in, DBF_ERR_REFFILE_HEADER, &h)) return;
    if (h.id != DBS_PATH_POOL) return fail_free(350, DBF_ERR_READ);
    auto n = static_cast<std::int32_t>(h.count);
    if (n < 1) return;
    if (!dbf_in_fits(in, n, 2)) return fail_free(328, DBF_ERR_READ);
    if (!pool_reserve(n, 327)) return;
    dbf_in_wide(in, g_path_pool.chars, static_cast<std::size_t>(n));
    g_path_pool.chars[n] = 0;
    g_path_pool.used = n;
    if (!dbf_read_section_header(in, DBF_ERR_REFFILE_HEADER, &h)) return;
    if (h.id != DBS_PATH_MAP) return fail_free(351, DBF_ERR_READ);
    auto m = static_cast<std::int32_t>(h.count);
    if (m < 0 || !dbf_in_fits(in, m, 4)) return fail_free(327, DBF_ERR_READ);
    if (g_path_map.capacity < m) {
        auto* grown = static_cast<std::int32_t*>(db_zrealloc(g_path_map.items, sizeof(std::int32_t) * g_path_map.capacity,
                                                             sizeof(std::int32_t) * static_cast<std::size_t>(m)));
        if (grown == nullptr) {
            db_raise_alloc(327);
            return;
        }
        g_path_map.items = grown;
        g_path_map.capacity = m;
    }
    for (std::int32_t i = 0; i < m; ++i) {
        dbf_in_i32(in, &g_path_map.items[i]);
        // A map entry names an entry start inside the pool.
        std::int32_t v = g_path_map.items[i];
        if (v != -1 && (v < 0 || v + 2 > n)) return fail_free(327, DBF_ERR_READ);
    }
    g_path_map.count = m;
}

namespace {

struct PoolEntry {
    int kind;
    const WCHAR* source;
    const WCHAR* second;
};

// The stored entry of x; false when x has none.
bool pool_entry(int x, PoolEntry* e) {
    if (x < 1 || x >= g_path_map.count || g_path_map.items[x] == -1) return false;
    std::int32_t p = g_path_map.items[x];
    e->kind = g_path_pool.chars[p];
    e->source = g_path_pool.chars + p + 1;
    // The pool has a zero at its used length, so every text found here ends.
    std::int32_t q = p + 1;
    while (q < g_path_pool.used && g_path_pool.chars[q] != 0) ++q;
    ++q;
    if (q < g_path_pool.used && g_path_pool.chars[q] == 0) ++q;  // entry of the name index's file array
    e->second = q < g_path_pool.used ? g_path_pool.chars + q : g_path_pool.chars + g_path_pool.used;
    return true;
}

int find_record(const WCHAR* path) {
    for (int i = 1; i < g_file_count; ++i)
        if (fr_usable(&g_file_records[i]) && db_wcscmp(g_file_records[i].source_path, path) == 0) return i;
    return -1;
}

bool has_token_named(int file, int number, const WCHAR* name) {
    const FileRecord* r = &g_file_records[file];
    TokenIndex* ti = r->token_index;
    if (ti == nullptr || number < 1 || number >= ti->count || name == nullptr) return false;
    const TokenIndexEntry& e = ti->entries[number];
    if (e.list < 0 || e.list >= r->list_count) return false;
    const TokenBlock* b = r->object_lists[e.list].tokens;
    if (b == nullptr || e.position < 0 || e.position >= b->count) return false;
    const WCHAR* n = b->tokens[e.position].name;
    return n != nullptr && db_wcscmp(n, name) == 0;
}

// The included header bound to the kind-13 list before list i.
int header_before(FileRecord* rec, int i) {
    if (i < 1) return -1;
    const ObjectList& l = rec->object_lists[i - 1];
    if (l.kind != IncldFlDbLst || l.file_index <= 0 || l.file_index >= g_file_count) return -1;
    return fr_usable(&g_file_records[l.file_index]) ? l.file_index : -1;
}

// The file among H (and, recursively, the headers H includes) with path P.
int resolve_in(int h, const std::u16string& p, bool recursive, std::vector<char>& visited) {
    if (h <= 0 || h >= g_file_count || visited[static_cast<std::size_t>(h)] || !fr_usable(&g_file_records[h])) return -1;
    visited[static_cast<std::size_t>(h)] = 1;
    FileRecord* H = &g_file_records[h];
    std::u16string candidate = p;
    if (!plat_path_is_absolute(p)) candidate = plat_path_normalize(plat_path_join(plat_path_folder(H->source_path), p));
    if (db_wcsicmp(candidate.c_str(), H->source_path) == 0) return h;
    if (!recursive) return -1;
    for (int i = H->list_count - 1; i >= OL_FIXED_LISTS; --i) {
        const ObjectList& l = H->object_lists[i];
        if (l.kind != IncldFlDbLst || (l.include_flags & OLI_BOUND) == 0) continue;
        int found = resolve_in(l.file_index, p, true, visited);
        if (found >= 0) return found;
    }
    return -1;
}

int resolve_referenced_path(int h, const WCHAR* p, bool recursive) {
    if (p == nullptr || *p == 0) return -1;
    std::vector<char> visited(static_cast<std::size_t>(g_file_count) + 1, 0);
    return resolve_in(h, plat_path_normalize(p), recursive, visited);
}

}  // namespace

void db_map_referenced_files(FileRecord* rec) {
    if (g_path_map.count <= 0) return;
    std::vector<std::int32_t> remap(static_cast<std::size_t>(g_path_map.count) + 1, -1);
    for (int i = rec->list_count - 1; i >= 11; --i) {
        ObjectList& l = rec->object_lists[i];
        if (!referencing_list(l, i) || l.tokens == nullptr) continue;
        bool fixed = i == 11 || i == 12;
        int h = fixed ? -1 : header_before(rec, i);
        ObjectList* include = (!fixed && i > 0 && rec->object_lists[i - 1].kind == IncldFlDbLst) ? &rec->object_lists[i - 1]
                                                                                                  : nullptr;
        auto stale = [&] {
            if (include != nullptr) include->include_flags |= OLI_CHANGED;
        };
        for (int k = 0; k < l.tokens->count; ++k) {
            TokenRecord& t = l.tokens->tokens[k];
            if ((t.flags & (TKF_STALE | TKF_DELETED)) != 0) continue;
            int x = t.def_file;
            PoolEntry e;
            if (!pool_entry(x, &e)) {
                t.def_file = -1;
                t.def_token = -1;
                if (!fixed) stale();
                continue;
            }
            const WCHAR* name = t.name;
            if (remap[static_cast<std::size_t>(x)] == -1) {
                int r = find_record(e.source);
                if (fixed) {
                    if (r < 0 || !has_token_named(r, t.def_token, name)) {
                        t.def_file = -1;
                        t.def_token = -1;
                    } else {
                        t.def_file = static_cast<std::int16_t>(r);
                    }
                    continue;
                }
                if (r >= 0 && (h < 0 || db_wcscmp(e.source, g_file_records[h].source_path) != 0)) {
                    std::vector<char> visited(static_cast<std::size_t>(g_file_count) + 1, 0);
                    if (resolve_in(h, g_file_records[r].source_path, true, visited) < 0) r = -1;
                }
                if (r >= 0) {
                    if (!has_token_named(r, t.def_token, name)) {
                        t.def_file = -1;
                        t.def_token = -1;
                        stale();
                        continue;
                    }
                    remap[static_cast<std::size_t>(x)] = r;
                } else {
                    remap[static_cast<std::size_t>(x)] = resolve_referenced_path(h, e.second, true);
                    stale();
                }
            }
            if (remap[static_cast<std::size_t>(x)] == -1) {
                stale();
                t.def_token = -1;
            }
            t.def_file = static_cast<std::int16_t>(remap[static_cast<std::size_t>(x)]);
        }
    }
    NameIndex* ni = rec->ref_store != nullptr ? rec->ref_store->names : nullptr;
    if (ni == nullptr) return;
    for (int i = 0; i < ni->file_count; ++i) {
        int x = ni->files[i];
        if (x == -1) continue;
        PoolEntry e;
        if (!pool_entry(x, &e)) {
            ni->files[i] = -1;
            continue;
        }
        if (remap[static_cast<std::size_t>(x)] == -1) {
            int found = find_record(e.source);
            for (int j = rec->list_count - 1; found < 0 && j >= 13; --j) {
                const ObjectList& l = rec->object_lists[j];
                if (l.kind != DummyObjLst || (l.tokens != nullptr && l.tokens->count > 0)) continue;
                found = resolve_referenced_path(header_before(rec, j), e.source, false);
            }
            remap[static_cast<std::size_t>(x)] = found >= 0 ? found : g_file_capacity;
        }
        ni->files[i] = remap[static_cast<std::size_t>(x)] == g_file_capacity ? -1 : remap[static_cast<std::size_t>(x)];
    }
}

// ---------------------------------------------------------------------------
// Binding included headers
// ---------------------------------------------------------------------------

void db_load_included_databases(FileRecord* rec, const std::vector<std::u16string>& paths) {
    DbfServices& sv = dbf_services();
    int self = db_file_index(rec);
    auto list_at = [&](int i) -> ObjectList& {
        FileRecord* r = self > 0 ? &g_file_records[self] : rec;
        return r->object_lists[i];
    };
    int count = rec->list_count;
    auto stop_from = [&](int s, bool raise) {
        for (int j = s; j < count; ++j) {
            ObjectList& l = list_at(j);
            if (l.kind != IncldFlDbLst) continue;
            l.include_flags &= ~OLI_BOUND;
            db_free(l.header_name);
            l.header_name = nullptr;
            l.file_index = -1;
        }
        if (raise) dbf_fail(332, DBF_ERR_READ);
    };
    for (int i = OL_IMPLICIT_INCLUDE; i < count; ++i) {
        if (list_at(i).kind != IncldFlDbLst) continue;
        const std::u16string& path = static_cast<std::size_t>(i) < paths.size() ? paths[static_cast<std::size_t>(i)]
                                                                               : std::u16string();
        if (path.empty()) continue;  // stored unbound
        std::u16string p = path;
        if (i == 13 && g_dummy_header_path != nullptr && db_wcscmp(p.c_str(), g_dummy_header_path) != 0) {
            p = g_dummy_header_path;
            list_at(i).include_flags |= OLI_CHANGED;
        }
        FileRecord* header = nullptr;
        int opened = 0;
        if (sv.open_included != nullptr) {
            std::uint8_t keep_inherit = g_inherit_implicit_include;
            std::int32_t keep_index = g_inherited_include_index;
            g_inherit_implicit_include = 1;
            g_inherited_include_index = i == OL_IMPLICIT_INCLUDE ? self : -1;
            opened = sv.open_included(p.c_str(), (list_at(i).flags & OLF_ANGLE_INCLUDE) != 0 ? 1 : 0, &header);
            g_inherit_implicit_include = keep_inherit;
            g_inherited_include_index = keep_index;
            if (err_raised()) {
                stop_from(i, false);
                return;
            }
        } else {
            int found = find_record(p.c_str());
            if (found > 0) {
                header = &g_file_records[found];
                opened = 1;
            }
        }
        if (header == nullptr) {
            stop_from(i, sv.cancel_requested == nullptr || sv.cancel_requested() == 0);
            return;
        }
        FileRecord* own = self > 0 ? &g_file_records[self] : rec;
        inc_add_edge_a(own, header);
        inc_add_edge_b(own, header, (list_at(i).flags & OLF_IMPLICIT) != 0 ? 1 : 0);
        if (err_raised()) {
            stop_from(OL_IMPLICIT_INCLUDE, false);
            return;
        }
        ObjectList& l = list_at(i);
        l.file_index = db_file_index(header);
        db_free(l.header_name);
        l.header_name = db_wcsdup(p.c_str());
        if (l.header_name == nullptr) {
            db_raise_alloc(202);
            stop_from(OL_IMPLICIT_INCLUDE, false);
            return;
        }
        l.include_flags |= OLI_BOUND;
        if ((sv.cancel_requested != nullptr && sv.cancel_requested() != 0) || opened == 0) {
            stop_from(i + 1, false);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// In-place update
// ---------------------------------------------------------------------------

namespace {

bool has_includer(int index) {
    for (int i = 1; i < g_file_count; ++i) {
        if (i == index || inc_standin_edge_flag(0, i, index) < 0) continue;
        return true;
    }
    return false;
}

// Rewrites a group in place when its new bytes have the old size.
bool rewrite_group(std::FILE* f, long long offset, std::int32_t old_length, const std::vector<std::uint8_t>& bytes,
                   int seek_code) {
    if (static_cast<long long>(bytes.size()) != old_length) {
        dbf_fail(seek_code, DBF_ERR_WRITE);
        return false;
    }
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        dbf_fail(seek_code, DBF_ERR_WRITE);
        return false;
    }
    return true;
}

// Writes one group into memory through a temporary file stream.
template <class F>
bool render(std::vector<std::uint8_t>* out, F&& write) {
    std::FILE* tmp = std::tmpfile();
    if (tmp == nullptr) return false;
    DbfOut o;
    o.f = tmp;
    write(&o);
    bool ok = !err_raised();
    long long n = std::ftell(tmp);
    out->assign(static_cast<std::size_t>(n > 0 ? n : 0), 0);
    std::rewind(tmp);
    if (ok && n > 0) ok = std::fread(out->data(), 1, out->size(), tmp) == out->size();
    std::fclose(tmp);
    return ok;
}

bool update_one(FileRecord* rec) {
    std::u16string path = dbf_database_path(rec->source_path, false);
    if (path.empty()) {
        err_fail(DBF_ERR_PATH);
        return false;
    }
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb+");
    if (f == nullptr) return false;  // ends the update without an error
    std::uint8_t header[DBF_HEADER_SIZE];
    bool ok = false;
    do {
        if (std::fread(header, 1, DBF_HEADER_SIZE, f) != DBF_HEADER_SIZE || db_accept_file_header(header) < 0) {
            dbf_fail(187, DBF_ERR_READ);
            break;
        }
        std::fseek(f, 0, SEEK_END);
        long long size = std::ftell(f);
        std::int32_t tables = dbf_dir_get(header, DBD_TABLES_OFF), objlen = dbf_dir_get(header, DBD_OBJLIST_LEN);
        std::int32_t refs = dbf_dir_get(header, DBD_REFS_OFF), refslen = dbf_dir_get(header, DBD_REFS_LEN);
        std::int32_t files = dbf_dir_get(header, DBD_REFFILES_OFF);
        std::int32_t format = dbf_dir_get(header, DBD_FORMAT_OFF);
        auto inside = [&](std::int64_t off, std::int64_t len) {
            return off >= static_cast<std::int64_t>(DBF_HEADER_SIZE) && len >= 0 && off + len <= size;
        };
        if (!inside(tables, objlen) || !inside(refs, refslen) || !inside(files, 0) || !inside(format, 0)) {
            dbf_fail(188, DBF_ERR_WRITE);
            break;
        }
        db_collect_referenced_files(rec);
        if (err_raised()) break;
        db_collect_index_files(rec);
        if (err_raised()) break;
        std::vector<std::uint8_t> lists, store, reffiles;
        if (!render(&lists, [&](DbfOut* o) { ol_write_object_lists(o, rec); }) ||
            !render(&store, [&](DbfOut* o) { db_write_reference_store(rec, o); }) ||
            !render(&reffiles, [&](DbfOut* o) { db_write_referenced_files(o); })) {
            if (!err_raised()) dbf_fail(188, DBF_ERR_WRITE);
            break;
        }
        // Mark the file failed while it is rewritten; a group whose size
        // changed invalidates the file instead of overwriting the next group.
        std::uint8_t failed[DBF_HEADER_SIZE];
        std::memcpy(failed, header, DBF_HEADER_SIZE);
        failed[DBHDR_OFF_WRITE_MARK] = 232;
        cfg_put_u32(failed + DBF_OFF_STATE, (cfg_get_u32(failed + DBF_OFF_STATE) & ~7u) | 3u);
        if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(failed, 1, DBF_HEADER_SIZE, f) != DBF_HEADER_SIZE) {
            dbf_fail(191, DBF_ERR_WRITE);
            break;
        }
        if (!rewrite_group(f, tables, objlen, lists, 188)) break;
        if (!rewrite_group(f, refs, refslen, store, 189)) break;
        if (std::fseek(f, files, SEEK_SET) != 0 || std::fwrite(reffiles.data(), 1, reffiles.size(), f) != reffiles.size()) {
            dbf_fail(189, DBF_ERR_WRITE);
            break;
        }
        long long end = files + static_cast<long long>(reffiles.size());
        if (end < size) end = size;  // the file is not shortened
        dbf_dir_set(header, DBD_REFFILES_LEN, static_cast<std::int32_t>(reffiles.size()));
        dbf_dir_set(header, DBD_BODY_LENGTH, static_cast<std::int32_t>(end - format));
        if (std::fseek(f, 0, SEEK_SET) != 0) {
            dbf_fail(190, DBF_ERR_SEEK);
            break;
        }
        if (std::fwrite(header, 1, DBF_HEADER_SIZE, f) != DBF_HEADER_SIZE) {
            dbf_fail(191, DBF_ERR_WRITE);
            break;
        }
        ok = true;
    } while (false);
    // The rewritten header leaves the stream's buffer only at the close: a
    // close that fails is a failed write (the file keeps its failed mark).
    if (std::fclose(f) != 0 && ok) {
        dbf_fail(191, DBF_ERR_WRITE);
        ok = false;
    }
    return ok;
}

}  // namespace

void db_update_database_files() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* rec = &g_file_records[i];
        if (rec->source_path == nullptr || rec->given_name == nullptr || (rec->flags & FRF_GC_MARK) != 0 ||
            (rec->state & FRS_RELEASED) != 0 || (rec->state & FRS_DB_UPDATE_MARK) == 0 || has_includer(i) ||
            rec->view_uses > 0)
            continue;
        rec->state &= ~FRS_DB_UPDATE_MARK;
        if (!update_one(rec)) return;
    }
}
