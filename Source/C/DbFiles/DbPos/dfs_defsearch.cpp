#include "dfs_defsearch.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db_enums.h"
#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "epos_entity.h"
#include "err_record.h"
#include "plat_paths.h"
#include "tkn_access.h"
#include "trace_stack.h"

DefinitionSearch g_def_search = {nullptr, 0, nullptr, 0, 0, -1, -1, nullptr, 0, 0, -1, -1, -1, -1, 0, 0, 0};

PosEditorHooks& pos_editor_hooks() {
    static PosEditorHooks hooks;
    return hooks;
}

namespace {

constexpr int PATH_LIMIT = 260;

DefinitionSearch& S() { return g_def_search; }

bool is_function_like(const TokenRecord* t) { return t->data_type == DT_FN_RETNG || (t->flags & 0x100) != 0; }

int list_kind_for_key() {
    return (S().key_kind == DEFKEY_MACRO_OBJECT || S().key_kind == DEFKEY_MACRO_FUNCTION) ? PRPObjLst : GloblObjLst;
}

// The acceptance rule without the deletion, index and line tests; `loaded`
// keeps the key-kind test of the last rule.
bool accept_rule(const TokenRecord* t, bool loaded) {
    std::uint16_t mode = S().mode;
    std::uint16_t kk = S().key_kind;
    if (is_function_like(t)) {
        bool defined = (t->attributes & 0x80) != 0;
        return mode == DEFMODE_DEFINITIONS ? defined : !defined;
    }
    if ((t->flags & 0x200) != 0 && kk == DEFKEY_OBJECT && mode == DEFMODE_DEFINITIONS) return true;
    if (t->data_type == DT_DEF1_NAME && kk == DEFKEY_MACRO_OBJECT) return true;
    if (t->data_type == DT_DEF2_NAME && kk == DEFKEY_MACRO_FUNCTION) return true;
    if ((t->attributes & 0x08) == 0 && mode == DEFMODE_DEFINITIONS && (!loaded || kk == DEFKEY_OTHER)) return true;
    return false;
}

// The first accepted record of a token block with the key's name.
template <class Accept>
int search_block(const TokenBlock* b, Accept accept) {
    if (b == nullptr || b->tokens == nullptr || S().key == nullptr) return -1;
    bool started = false;
    for (int i = 0; i < b->count; ++i) {
        const TokenRecord& r = b->tokens[i];
        if ((r.flags & TKF_DELETED) != 0) continue;
        if (r.name == nullptr) {
            if (started) break;
            continue;
        }
        bool exact = db_wcscmp(r.name, S().key) == 0;
        if (!started && !exact) continue;
        if (started && db_wcsicmp(r.name, S().key) != 0) break;
        started = true;
        if (accept(r)) return i;
    }
    return -1;
}

std::u16string folder_of_list() {
    return S().folder >= 0 ? std::u16string(pos_defs_name(S().folder)) : std::u16string();
}

std::u16string entry_source_path(const DefSearchFile& e) {
    std::u16string name = pos_defs_name(e.name);
    if ((e.flags & DSF_FULL_PATH) != 0) return name;
    return folder_of_list() + u"/" + name;
}

int search_read_lists(const std::u16string& db_path) {
    DbfIn in;
    std::uint8_t header[DBF_HEADER_SIZE] = {};
    int note = 0;
    if (!dbf_in_open(&in, db_path.c_str()) || db_read_file_header(db_path.c_str(), &note, header) == 0) {
        g_error_in_id = DFS_OP_READ;
        err_raise(31001, 0, 0);
        return -1;
    }
    std::int32_t off = dbf_dir_get(header, DBD_OBJLIST_OFF);
    if (off < static_cast<std::int32_t>(DBF_HEADER_SIZE) || !dbf_in_seek(&in, off)) return -1;
    FileRecord temp = {};
    std::vector<std::u16string> paths;
    ol_read_object_lists(&temp, &in, &paths);
    int found = -1;
    if (!err_raised()) {
        int kind = list_kind_for_key();
        for (int i = OL_FIRST_COLLECTED; i < temp.list_count && found < 0; ++i) {
            const ObjectList& l = temp.object_lists[i];
            if (l.kind != kind || (l.flags & OLF_NOT_COLLECTED) != 0) continue;
            int pos = search_block(l.tokens, [](const TokenRecord& r) { return accept_rule(&r, false); });
            if (pos >= 0) found = l.tokens->tokens[pos].number;
        }
    }
    db_free_object_lists(&temp);
    return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

void pos_defs_init() {
    S() = DefinitionSearch{nullptr, 0, nullptr, 0, 0, -1, -1, nullptr, 0, 0, -1, -1, -1, -1, 0, 0, 0};
}

void pos_defs_free() {
    db_free(S().key);
    db_free(S().files);
    db_free(S().pool);
    pos_defs_init();
}

void pos_defs_reset() {
    if (S().capacity < 1 || S().capacity > 25 || S().files == nullptr) {
        db_free(S().files);
        S().files = static_cast<DefSearchFile*>(db_zalloc(sizeof(DefSearchFile) * 26));
        S().capacity = S().files != nullptr ? 25 : 0;
        if (S().files == nullptr) {
            db_raise_alloc(DFS_OP_FILES);
        }
    }
    if (S().pool_capacity < 1 || S().pool_capacity > 249 || S().pool == nullptr) {
        db_free(S().pool);
        S().pool = static_cast<WCHAR*>(db_zalloc(sizeof(WCHAR) * 251));
        S().pool_capacity = S().pool != nullptr ? 250 : 0;
        if (S().pool == nullptr) db_raise_alloc(DFS_OP_POOL);
    }
    S().count = 0;
    S().cursor = -1;
    S().used = 0;
    S().folder = -1;
}

void pos_defs_rewind() {
    for (int i = 0; i < S().count; ++i) {
        S().files[i].file_index = -1;
        S().files[i].match_line = -1;
        S().files[i].flags = 0;
    }
}

std::uint16_t pos_defs_key_kind(const TokenRecord* t) {
    if (is_function_like(t)) return (t->attributes & 0x80) != 0 ? DEFKEY_FUNCTION_DEFINED : DEFKEY_FUNCTION_DECLARED;
    if (t->data_type == DT_DEF1_NAME) return DEFKEY_MACRO_OBJECT;
    if (t->data_type == DT_DEF2_NAME) return DEFKEY_MACRO_FUNCTION;
    if ((t->flags & 0x200) != 0) return DEFKEY_OBJECT;
    return DEFKEY_OTHER;
}

int pos_defs_set_key(FileRecord* file, int token) {
    TokenRecord* t = tkn_get_record(file, token);
    if (t == nullptr || t->name == nullptr) return 0;
    db_free(S().key);
    S().key = db_wcsdup(t->name);
    if (S().key == nullptr) {
        db_raise_alloc(DFS_OP_KEY);
        return 0;
    }
    S().key_kind = pos_defs_key_kind(t);
    return 1;
}

int pos_defs_grow_names() {
    long long next = static_cast<long long>(S().pool_capacity) + 1023;
    if (next > 0x3FFFFFFF) {
        g_error_in_id = DFS_OP_POOL_OVERFLOW;
        err_raise(202, 0, 0);
        return 0;
    }
    auto* p = static_cast<WCHAR*>(db_zrealloc(S().pool, sizeof(WCHAR) * static_cast<std::size_t>(S().pool_capacity + 1),
                                              sizeof(WCHAR) * static_cast<std::size_t>(next + 1)));
    if (p == nullptr) {
        db_raise_alloc(DFS_OP_POOL);
        return 0;
    }
    S().pool = p;
    S().pool_capacity = static_cast<std::int32_t>(next);
    return 1;
}

int pos_defs_grow_files() {
    int next = S().capacity + 25;
    auto* p = static_cast<DefSearchFile*>(db_zrealloc(S().files, sizeof(DefSearchFile) * static_cast<std::size_t>(S().capacity + 1),
                                                      sizeof(DefSearchFile) * static_cast<std::size_t>(next + 1)));
    if (p == nullptr) {
        db_raise_alloc(DFS_OP_FILES);
        return 0;
    }
    S().files = p;
    S().capacity = next;
    return 1;
}

int pos_defs_add_name(const WCHAR* name) {
    int n = db_wcslen(name);
    while (S().used + n + 1 > S().pool_capacity)
        if (pos_defs_grow_names() == 0) return -1;
    int off = S().used;
    for (int i = 0; i < n; ++i) S().pool[off + i] = name[i];
    S().pool[off + n] = 0;
    S().used += n + 1;
    return off;
}

const WCHAR* pos_defs_name(int offset) {
    if (S().pool == nullptr || offset < 0 || offset >= S().used) return u"";
    return S().pool + offset;
}

namespace {
int append_entry(const WCHAR* name, int file_index, std::uint32_t flags) {
    int saved = S().used;
    if (S().count >= S().capacity && pos_defs_grow_files() == 0) return -1;
    int off = pos_defs_add_name(name);
    if (off < 0) {
        S().used = saved;
        return -1;
    }
    DefSearchFile& e = S().files[S().count++];
    e = {off, file_index, -1, flags};
    return S().count - 1;
}

std::u16string extension_of(const std::u16string& name) {
    auto dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

bool extension_registered(const std::u16string& ext) {
    std::u16string e = ext;
    for (auto& c : e)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return e == u".c" || e == u".h" || (S().folder_kind == 3 && e == u".pc");
}
}  // namespace

int pos_split_file_path(FileRecord* file, WCHAR** name, WCHAR** folder) {
    *name = nullptr;
    *folder = nullptr;
    if (file == nullptr || file->source_path == nullptr) return 0;
    std::u16string p = file->source_path;
    auto slash = p.rfind(u'/');
    std::u16string n = slash == std::u16string::npos ? p : p.substr(slash + 1);
    std::u16string f = slash == std::u16string::npos ? std::u16string() : p.substr(0, slash);
    if (n.empty()) return 0;
    *name = db_wcsdup(n.c_str());
    *folder = db_wcsdup(f.c_str());
    return *name != nullptr ? 1 : 0;
}

void pos_defs_collect_folder_files() {
    std::u16string folder = folder_of_list();
    if (folder.empty()) return;
    std::u16string probe = dbf_database_path((folder + u"/x.c").c_str(), false);
    if (probe.empty()) return;
    WCHAR mark = probe.back();
    std::u16string data_folder = probe.substr(0, probe.rfind(u'/'));
    if (static_cast<int>(data_folder.size()) + 2 >= PATH_LIMIT) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::u16string> names;
    for (fs::directory_iterator it(plat_path_to_native(data_folder), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::u16string n = plat_path_from_native(it->path().filename().string());
        if (n.size() < 2 || n.back() != mark) continue;
        n.pop_back();
        if (!extension_registered(extension_of(n))) continue;
        if (static_cast<int>(data_folder.size() + n.size()) + 2 >= PATH_LIMIT) continue;
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        if (append_entry(n.c_str(), -1, 0) < 0) return;
}

void pos_defs_register_file(FileRecord* file) {
    if (S().count == 0 || file == nullptr || !fr_usable(file)) return;
    WCHAR* name = nullptr;
    WCHAR* folder = nullptr;
    if (pos_split_file_path(file, &name, &folder) == 0) {
        db_free(name);
        db_free(folder);
        return;
    }
    int index = db_file_index(file);
    bool same_folder = db_wcsicmp(folder, folder_of_list().c_str()) == 0;
    if (same_folder && extension_registered(extension_of(name))) {
        bool found = false;
        for (int i = 0; i < S().count; ++i)
            if ((S().files[i].flags & DSF_FULL_PATH) == 0 && db_wcsicmp(pos_defs_name(S().files[i].name), name) == 0) {
                S().files[i].flags |= DSF_LOADED;
                S().files[i].file_index = index;
                found = true;
            }
        if (!found) append_entry(name, index, DSF_LOADED);
    }
    db_free(name);
    db_free(folder);
}

void pos_defs_register_loaded_files() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (!fr_usable(f)) continue;
        if (f->view_uses > 0 || f->includer_uses > 0) pos_defs_register_file(&g_file_records[i]);
    }
}

void pos_defs_forget_file(int file_index) {
    for (int i = 0; i < S().count; ++i)
        if ((S().files[i].flags & DSF_LOADED) != 0 && S().files[i].file_index == file_index) {
            S().files[i].flags &= ~DSF_LOADED;
            S().files[i].file_index = -1;
            S().files[i].match_line = -1;
        }
}

void pos_defs_order_files(const WCHAR* file_name) {
    for (int i = 0; i < S().count; ++i)
        if (db_wcsicmp(pos_defs_name(S().files[i].name), file_name) == 0) {
            S().files[i].flags |= DSF_PASS_START;
            std::swap(S().files[i], S().files[0]);
            break;
        }
    S().cursor = S().count > 0 ? 0 : -1;
    int lo = 1, hi = S().count - 1;
    while (lo < hi) {
        if ((S().files[lo].flags & DSF_LOADED) != 0) {
            ++lo;
            continue;
        }
        while (hi > lo && (S().files[hi].flags & DSF_LOADED) == 0) --hi;
        if (hi <= lo) break;
        std::swap(S().files[lo], S().files[hi]);
        ++lo;
        --hi;
    }
}

int pos_defs_accept_token(FileRecord* file, const TokenRecord* t, int after) {
    if ((t->flags & (TKF_STALE | TKF_DELETED)) != 0) return 0;
    int line = pos_token_line(file, t->number);
    if (line < 0 || line <= after) return 0;
    return accept_rule(t, true) ? 1 : 0;
}

int pos_defs_search_loaded_file(FileRecord* file, int after) {
    if (file == nullptr || file->object_lists == nullptr) return -1;
    int kind = list_kind_for_key();
    for (int i = OL_FIRST_COLLECTED; i < file->list_count; ++i) {
        const ObjectList& l = file->object_lists[i];
        if (l.kind != kind || (l.flags & OLF_NOT_COLLECTED) != 0) continue;
        if (after != -1 && l.last_line <= after) continue;
        int pos = search_block(l.tokens, [&](const TokenRecord& r) { return pos_defs_accept_token(file, &r, after) != 0; });
        if (pos >= 0) return l.tokens->tokens[pos].number;
    }
    return -1;
}

int pos_defs_search_files(void** ctx, int* file_index) {
    VC_TRACE(0x5F, 1);
    if (ctx != nullptr) *ctx = nullptr;
    if (S().count == 0 || S().cursor < 0) return 0;
    PosEditorHooks& ed = pos_editor_hooks();
    int pass_start = S().cursor;
    S().files[pass_start].flags |= DSF_PASS_START;
    int F = db_current_file_index();
    for (int guard = 0; guard <= S().count + 1; ++guard) {
        int k = S().cursor;
        DefSearchFile* e = &S().files[k];
        int token = -1;
        int match_file = -1;
        void* found_ctx = nullptr;
        bool from_disk = false;
        if ((e->flags & DSF_MATCHED) != 0 && (e->flags & DSF_LOADED) != 0 && e->file_index == F) {
            FileRecord* f = &g_file_records[e->file_index];
            token = pos_defs_search_loaded_file(f, e->match_line);
            if (token < 0) {
                token = pos_defs_search_loaded_file(f, -1);
                if (token == S().found_token && e->file_index == S().found_file) token = -1;
            }
            match_file = e->file_index;
        } else if ((e->flags & DSF_LOADED) != 0 && e->file_index > 0 && e->file_index < g_file_count) {
            token = pos_defs_search_loaded_file(&g_file_records[e->file_index], -1);
            match_file = e->file_index;
            if (token >= 0 && file_index != nullptr) {
                *file_index = e->file_index;
                S().files[pass_start].flags &= ~DSF_PASS_START;
                return 1;
            }
        } else {
            std::u16string source = entry_source_path(*e);
            std::u16string db_path = dbf_database_path(source.c_str(), false);
            DbfCurrentResult r;
            if (!db_path.empty()) fl_check_database_current(source.c_str(), db_path.c_str(), false, TENC_AUTO, &r);
            if (!db_path.empty() && r.source_found != 0 && r.db_accepted != 0 && r.note != 0) {
                token = search_read_lists(db_path);
                if (err_raised()) break;
                if (token >= 0) {
                    from_disk = true;
                    if (file_index != nullptr) {
                        void* c = ed.document_of_path != nullptr ? ed.document_of_path(source.c_str()) : nullptr;
                        *file_index = (c != nullptr && ed.context_file != nullptr) ? ed.context_file(c) : -1;
                        S().files[pass_start].flags &= ~DSF_PASS_START;
                        return 1;
                    }
                    found_ctx = ed.open_or_activate != nullptr
                                    ? ed.open_or_activate(folder_of_list().c_str(), pos_defs_name(e->name))
                                    : nullptr;
                    e = &S().files[k];
                    if (found_ctx == nullptr || ed.context_file == nullptr) break;
                    F = ed.context_file(found_ctx);
                    if (F <= 0 || F >= g_file_count) break;
                    e->flags |= DSF_LOADED | DSF_OPENED_BY_SEARCH;
                    e->file_index = F;
                    match_file = F;
                }
            }
        }
        if (token >= 0 && match_file > 0) {
            S().found_file = match_file;
            S().found_token = token;
            FileRecord* mf = &g_file_records[match_file];
            e->match_line = pos_token_line(mf, token);
            e->flags |= DSF_MATCHED;
            S().files[pass_start].flags &= ~DSF_PASS_START;
            if (!from_disk && ed.document_of_path != nullptr) found_ctx = ed.document_of_path(mf->source_path);
            if (!from_disk && found_ctx == nullptr && ed.open_or_activate != nullptr && match_file != db_current_file_index())
                found_ctx = ed.open_or_activate(folder_of_list().c_str(), pos_defs_name(e->name));
            if (ctx != nullptr) *ctx = found_ctx;
            return 1;
        }
        e->flags &= ~(DSF_MATCHED | DSF_OPENED_BY_SEARCH);
        S().cursor = (S().cursor + 1) % S().count;
        if (S().cursor == pass_start) {
            S().files[pass_start].flags &= ~DSF_PASS_START;
            return 0;
        }
    }
    // An error or an open that failed ends the pass.
    S().files[pass_start].flags &= ~DSF_PASS_START;
    return 0;
}
