#include "incpath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "cfg_text.h"
#include "err_record.h"
#include "plat_sync.h"
#include "rt_strings.h"
#include "settings_options.h"

namespace fs = std::filesystem;

IncludePathEntry g_include_paths[INCPATH_MAX];
std::int32_t g_include_path_count = 0;
char16_t g_includer_folder[INCPATH_PATH_CHARS];
const char16_t* const k_incpath_default_path = u"/usr/include";

namespace {

IncPathHooks g_hooks;
// The process-wide named mutex; recursive for its owner.
HANDLE inc_mutex() {
    static HANDLE h = CreateMutexW(nullptr, FALSE, u"INC_PATH_THREAD_MUTEX");
    return h;
}

bool stop_requested(bool poll) { return poll && g_hooks.thread_stop_requested && g_hooks.thread_stop_requested(); }

std::u16string join(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() == u'/') return folder + name;
    return folder + u'/' + name;
}

bool device_error(const std::error_code& ec) {
    switch (ec.value()) {
        case EIO: case ENXIO: case ENODEV: case ETIMEDOUT: case EHOSTDOWN: case EHOSTUNREACH: case ENOTCONN:
        case ESTALE: case ENOMEDIUM: return true;
        default: return false;
    }
}

// Lists one folder: subfolders (not links, not hidden) and files, each sorted
// by name so the order is stable between runs. Folders that do not exist or
// cannot be read give an empty listing; 0 only when the device does not
// answer.
int read_folder(const std::u16string& folder, std::vector<std::u16string>* dirs, std::vector<std::u16string>* files,
                bool poll) {
    if (g_hooks.folder_unavailable && g_hooks.folder_unavailable(folder.c_str())) return 0;
    std::error_code ec;
    fs::directory_iterator it(cfg_to_utf8(folder), ec);
    if (ec) return device_error(ec) ? 0 : 1;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return device_error(ec) ? 0 : 1;
        if (stop_requested(poll)) break;
        std::u16string name = cfg_from_utf8(it->path().filename().string());
        std::error_code e2;
        if (dirs != nullptr) {
            fs::file_status ls = it->symlink_status(e2);
            if (!e2 && fs::is_directory(ls) && !name.empty() && name[0] != u'.') dirs->push_back(name);
        }
        if (files != nullptr && it->is_regular_file(e2) && !e2) files->push_back(name);
    }
    if (dirs) std::sort(dirs->begin(), dirs->end());
    if (files) std::sort(files->begin(), files->end());
    return 1;
}

// Depth first, parent before children; the data-folder name is skipped with
// its whole subtree.
bool walk_subfolders(const std::u16string& parent, StringList* folders, bool poll, bool* unavailable) {
    std::vector<std::u16string> dirs;
    if (!read_folder(parent, &dirs, nullptr, poll)) {
        *unavailable = true;
        return false;
    }
    for (const std::u16string& d : dirs) {
        if (stop_requested(poll)) return true;
        if (cfg_equal_nocase(d, g_opt_data_folder)) continue;
        std::u16string child = join(parent, d);
        if (!strlist_append(folders, child.c_str())) return false;
        if (!walk_subfolders(child, folders, poll, unavailable) && *unavailable) return false;
    }
    return true;
}

int find_in_context(const IncludeScanContext* ctx, const char16_t* path) {
    for (int i = 0; i < ctx->count && i < INCPATH_MAX; ++i)
        if (cfg_compare_nocase(ctx->entries[i].path, path) == 0) return i;
    return -1;
}

void clear_entry(IncludePathEntry* e) {
    incpath_free_entry_lists(e);
    std::memset(e, 0, sizeof *e);
}

// The folded name of a files-list record.
const char16_t* rec_name(const StringList* l, int i) { return l->chars + l->entries[i].offset; }

int compare_units(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// First index whose name is not below `key`.
int lower_bound(const StringList* l, const char16_t* key) {
    int lo = 0, hi = l->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare_units(rec_name(l, mid), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
int upper_bound(const StringList* l, const char16_t* key) {
    int lo = 0, hi = l->count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare_units(rec_name(l, mid), key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

struct FileRec {
    std::u16string folded;
    std::int32_t folder_offset;
    std::u16string real;
};

std::u16string file_record(const FileRec& r) {
    std::u16string rec = r.folded;
    rec += u'\0';
    std::string digits = std::to_string(r.folder_offset);
    for (char c : digits) rec += static_cast<char16_t>(c);
    rec += u'\0';
    rec += r.real;
    return rec;
}

// Appends the records in name order (code units), equal names in the order given.
void append_sorted(StringList* files, std::vector<FileRec>& recs) {
    std::stable_sort(recs.begin(), recs.end(), [](const FileRec& a, const FileRec& b) { return a.folded < b.folded; });
    for (const FileRec& r : recs) {
        std::u16string rec = file_record(r);
        // A file that cannot be indexed is left out; the scan goes on.
        if (!strlist_append_raw(files, rec.data(), static_cast<std::int32_t>(rec.size()))) err_reset();
    }
}

// Steps 2 to 5 of a scan for one context slot that holds `path`.
void scan_slot(IncludePathEntry* e, const char16_t* path, bool poll) {
    clear_entry(e);
    std::size_t n = cfg_wlen(path);
    if (n >= INCPATH_PATH_CHARS) n = INCPATH_PATH_CHARS - 1;
    std::memcpy(e->path, path, n * sizeof(char16_t));
    if (!strlist_append(&e->folders, e->path)) return;
    bool unavailable = false;
    walk_subfolders(e->path, &e->folders, poll, &unavailable);
    if (unavailable) {
        e->unavailable = 1;
        e->pending = 0;
        e->subfolders_changed = 0;
        return;
    }
    e->unavailable = 0;
    // Inserting each file after the equal names already listed gives the
    // same list as one stable sort of all files in scan order; the sort
    // keeps a large tree from costing a move of the list per file.
    std::vector<FileRec> recs;
    for (int k = 0; k < e->folders.count; ++k) {
        if (stop_requested(poll)) return;
        std::u16string folder = strlist_at(&e->folders, k);
        std::int32_t offset = e->folders.entries[k].offset;
        std::vector<std::u16string> files;
        if (!read_folder(folder, nullptr, &files, poll)) {
            e->unavailable = 1;
            e->pending = 0;
            e->subfolders_changed = 0;
            continue;
        }
        for (std::u16string& f : files) {
            std::u16string folded = f;
            cfg_fold_in_place(folded.data());
            recs.push_back({std::move(folded), offset, std::move(f)});
        }
    }
    if (stop_requested(poll)) return;
    append_sorted(&e->files, recs);
    e->pending = 0;
    e->subfolders_changed = 0;
    e->flags |= INCPATH_F_LISTS | INCPATH_F_FRESH;
}

bool copy_lists(const IncludePathEntry& from, IncludePathEntry* to) {
    incpath_free_entry_lists(to);
    if (!strlist_copy(&from.folders, &to->folders)) return false;
    if (!strlist_copy(&from.files, &to->files)) {
        incpath_free_entry_lists(to);
        return false;
    }
    to->flags |= INCPATH_F_LISTS;
    to->unavailable = from.unavailable;
    return true;
}

bool is_absolute_name(const char16_t* name) {
    const char16_t* p = name;
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p == 0) return false;
    return *p == u'/' || *p == u'\\' || p[1] == u':';
}

// Resolves `rel` below `folder` component by component, matching each
// component without regard to case when the exact name is not there.
bool resolve_nocase(const std::u16string& folder, const std::u16string& rel, std::u16string* out) {
    std::u16string cur = folder;
    std::size_t start = 0;
    while (start <= rel.size()) {
        std::size_t slash = rel.find(u'/', start);
        std::u16string part = rel.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
        start = slash == std::u16string::npos ? rel.size() + 1 : slash + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            cur = join(cur, part);
            continue;
        }
        std::u16string exact = join(cur, part);
        std::error_code ec;
        if (fs::exists(cfg_to_utf8(exact), ec)) {
            cur = exact;
            continue;
        }
        bool matched = false;
        fs::directory_iterator it(cfg_to_utf8(cur), ec);
        if (ec) return false;
        std::vector<std::u16string> names;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            names.push_back(cfg_from_utf8(it->path().filename().string()));
        }
        std::sort(names.begin(), names.end());
        for (const std::u16string& n : names) {
            if (cfg_equal_nocase(n, part)) {
                cur = join(cur, n);
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    std::error_code ec;
    if (!fs::is_regular_file(cfg_to_utf8(cur), ec)) return false;
    *out = cur;
    return true;
}

// Whether folder F joined with the folder part of an include name is the
// folder `found` (without regard to case), at most 259 characters long.
bool ends_with_dir(const std::u16string& found, const std::u16string& dir) {
    if (found.size() < dir.size() + 1 || found[found.size() - dir.size() - 1] != u'/') return false;
    for (std::size_t i = 0; i < dir.size(); ++i)
        if (cfg_fold_char(dir[i]) != cfg_fold_char(found[found.size() - dir.size() + i])) return false;
    return true;
}

// The length of folder string i, from the offsets of strings stored back to
// back (checked by the caller against the terminator).
std::size_t folder_len_hint(const StringList& l, int i) {
    std::int32_t end = i + 1 < l.count ? l.entries[i + 1].offset : l.used;
    std::int32_t n = end - l.entries[i].offset - 1;
    return n >= 0 && l.entries[i].offset + n < l.used ? static_cast<std::size_t>(n) : 0;
}

bool folder_plus_dir_is(const char16_t* F, std::size_t flen_hint, const std::u16string& dir, bool simple,
                        const std::u16string& found) {
    if (!simple) {
        std::u16string full = incpath_normalize(join(F, dir));
        return full.size() < INCPATH_PATH_CHARS && cfg_equal_nocase(full, found);
    }
    std::size_t flen = flen_hint;
    if (F[flen] != 0) flen = cfg_wlen(F);
    std::size_t sep = flen && F[flen - 1] == u'/' ? 0 : 1;
    if (flen + sep + dir.size() != found.size() || found.size() >= INCPATH_PATH_CHARS) return false;
    for (std::size_t i = 0; i < flen; ++i)
        if (cfg_fold_char(F[i]) != cfg_fold_char(found[i])) return false;
    if (sep && found[flen] != u'/') return false;
    for (std::size_t i = 0; i < dir.size(); ++i)
        if (cfg_fold_char(dir[i]) != cfg_fold_char(found[flen + sep + i])) return false;
    return true;
}

}  // namespace

IncPathHooks& incpath_hooks() { return g_hooks; }

void inc_path_lock() { WaitForSingleObject(inc_mutex(), INFINITE); }
void inc_path_unlock() { ReleaseMutex(inc_mutex()); }

void incpath_free_entry_lists(IncludePathEntry* e) {
    strlist_free(&e->folders);
    strlist_free(&e->files);
}

int incpath_add_path(const char16_t* path) {
    std::size_t n = cfg_wlen(path);
    if (n > INCPATH_PATH_CHARS - 1 || g_include_path_count >= INCPATH_MAX - 1) return 0;
    IncludePathEntry& e = g_include_paths[g_include_path_count];
    std::memset(e.path, 0, sizeof e.path);
    for (std::size_t i = 0; i < n; ++i) e.path[i] = path[i] == u'\\' ? u'/' : path[i];
    e.pending = 1;
    e.order = g_include_path_count;
    e.include_subfolders = static_cast<std::uint8_t>(g_incpath_options & 1u);
    ++g_include_path_count;
    return 1;
}

void incpath_free_all() {
    IncPathLockGuard lock;
    for (int i = 0; i < INCPATH_MAX; ++i) clear_entry(&g_include_paths[i]);
    g_include_path_count = 0;
}

void incpath_clear_count() {
    for (int i = 0; i < g_include_path_count; ++i) std::memset(g_include_paths[i].path, 0, sizeof g_include_paths[i].path);
    g_include_path_count = 0;
}

void incpath_set_default_path() {
    g_incpath_options |= 1u;
    {
        IncPathLockGuard lock;
        for (int i = 0; i < INCPATH_MAX; ++i) clear_entry(&g_include_paths[i]);
        g_include_path_count = 0;
    }
    incpath_add_path(k_incpath_default_path);
    if (!(g_hooks.thread_running && g_hooks.thread_running())) incpath_start_rule();
}

void incpath_release_lists() {
    IncPathLockGuard lock;
    for (int i = 0; i < g_include_path_count; ++i) incpath_free_entry_lists(&g_include_paths[i]);
    incpath_free_entry_lists(&g_include_paths[0]);
    std::u16string folder = g_hooks.chooser_folder ? g_hooks.chooser_folder() : std::u16string();
    if (!folder.empty()) strlist_append(&g_include_paths[0].folders, folder.c_str());
}

void incpath_relist_first_folder() {
    IncPathLockGuard lock;
    for (int i = 0; i < g_include_path_count; ++i) strlist_free(&g_include_paths[i].files);
    strlist_free(&g_include_paths[0].files);
    IncludePathEntry& e = g_include_paths[0];
    const char16_t* first = strlist_at(&e.folders, 0);
    if (first == nullptr) return;
    std::vector<std::u16string> files;
    if (!read_folder(first, nullptr, &files, false)) return;
    std::vector<FileRec> recs;
    for (std::u16string& f : files) {
        std::u16string folded = f;
        cfg_fold_in_place(folded.data());
        recs.push_back({std::move(folded), e.folders.entries[0].offset, std::move(f)});
    }
    append_sorted(&e.files, recs);
}

void incpath_reset() {
    if (g_hooks.thread_stop) g_hooks.thread_stop();
    incpath_release_lists();
    incpath_relist_first_folder();
    incpath_clear_count();
}

void incpath_remove_paths(const StringList* paths) {
    IncPathLockGuard lock;
    for (int k = 0; paths != nullptr && k < paths->count; ++k) {
        const char16_t* p = strlist_at(paths, k);
        for (int i = 0; i < g_include_path_count; ++i) {
            if (compare_units(g_include_paths[i].path, p) != 0) continue;
            incpath_free_entry_lists(&g_include_paths[i]);
            std::memmove(&g_include_paths[i], &g_include_paths[i + 1],
                         sizeof(IncludePathEntry) * static_cast<std::size_t>(g_include_path_count - 1 - i));
            std::memset(&g_include_paths[g_include_path_count - 1], 0, sizeof(IncludePathEntry));
            --g_include_path_count;
            break;
        }
    }
}

void incpath_apply_order() {
    IncPathLockGuard lock;
    for (int i = 0; i < g_include_path_count;) {
        IncludePathEntry& e = g_include_paths[i];
        if (e.order == -1) {
            incpath_free_entry_lists(&e);
            std::memmove(&g_include_paths[i], &g_include_paths[i + 1],
                         sizeof(IncludePathEntry) * static_cast<std::size_t>(g_include_path_count - 1 - i));
            std::memset(&g_include_paths[g_include_path_count - 1], 0, sizeof(IncludePathEntry));
            --g_include_path_count;
            continue;
        }
        if (e.order != i) {
            for (int j = i + 1; j < g_include_path_count; ++j) {
                if (g_include_paths[j].order == i) {
                    std::swap(g_include_paths[i], g_include_paths[j]);
                    break;
                }
            }
        }
        ++i;
    }
}

IncludeScanContext* incpath_new_context() {
    auto* ctx = static_cast<IncludeScanContext*>(std::calloc(1, sizeof(IncludeScanContext)));
    return ctx;
}

void incpath_free_context(IncludeScanContext* ctx) {
    if (ctx == nullptr) return;
    for (int i = 0; i < INCPATH_MAX; ++i) incpath_free_entry_lists(&ctx->entries[i]);
    std::free(ctx);
}

int incpath_scan_into_context(IncludeScanContext* ctx) {
    for (int i = 0; i < g_include_path_count; ++i) {
        if (stop_requested(true)) break;
        const char16_t* path = g_include_paths[i].path;
        if (path[0] == 0) continue;
        int slot = find_in_context(ctx, path);
        bool is_new = slot < 0;
        if (is_new) {
            if (ctx->count >= INCPATH_MAX) continue;
            slot = ctx->count;
        }
        std::u16string p = path;
        scan_slot(&ctx->entries[slot], p.c_str(), true);
        if (is_new) ++ctx->count;
    }
    return 1;
}

int incpath_rescan_context(IncludeScanContext* ctx) {
    for (int i = 0; i < ctx->count && i < INCPATH_MAX; ++i) {
        std::u16string p = ctx->entries[i].path;
        if (p.empty()) continue;
        scan_slot(&ctx->entries[i], p.c_str(), false);
    }
    return 1;
}

int incpath_merge_context(IncludeScanContext* ctx) {
    IncPathLockGuard lock;
    incpath_apply_order();
    for (int i = 0; i < g_include_path_count; ++i) {
        IncludePathEntry& e = g_include_paths[i];
        if (e.path[0] == 0) continue;
        int slot = find_in_context(ctx, e.path);
        if (slot >= 0) {
            if (!copy_lists(ctx->entries[slot], &e)) return 0;
            continue;
        }
        if (rt_is_main_thread()) {
            IncludeScanContext* one = incpath_new_context();
            if (one == nullptr) return 0;
            std::u16string p = e.path;
            std::memcpy(one->entries[0].path, e.path, sizeof e.path);
            one->count = 1;
            incpath_rescan_context(one);
            bool ok = copy_lists(one->entries[0], &e);
            incpath_free_context(one);
            if (!ok) return 0;
        } else if (g_hooks.thread_keep_normal_priority) {
            g_hooks.thread_keep_normal_priority();
        }
    }
    return 1;
}

int incpath_scan() {
    IncludeScanContext* ctx = incpath_new_context();
    if (ctx == nullptr) return 0;
    incpath_apply_order();
    incpath_scan_into_context(ctx);
    {
        IncPathLockGuard lock;
        if (incpath_merge_context(ctx))
            incpath_write_cache(ctx);
        else if (g_hooks.dbg_report)
            g_hooks.dbg_report(INCPATH_DBG_MERGE_FAILED, 3);
    }
    if (err_depth() != 0) err_reset();
    if (ErrorRecord* r = err_current()) r->pending_code = 0;
    incpath_free_context(ctx);
    return 1;
}

int incpath_load_cached() {
    IncludeScanContext* ctx = incpath_new_context();
    if (ctx == nullptr) return 0;
    int ok = 0;
    {
        IncPathLockGuard lock;
        if (incpath_read_cache(ctx)) ok = incpath_merge_context(ctx);
    }
    incpath_free_context(ctx);
    return ok;
}

void incpath_start_rule() {
    // Without an include-path thread to rescan in the background, a loaded
    // cache would never be refreshed: scan at once instead.
    if (g_hooks.thread_request_start != nullptr && incpath_load_cached())
        g_hooks.thread_request_start();
    else
        incpath_scan();
}

void incpath_recheck_drives() {
    {
        // Paths here have no drive letters; an entry is marked unavailable
        // by the scan when its device does not answer.
        IncPathLockGuard lock;
    }
    if (!(g_hooks.thread_running && g_hooks.thread_running())) incpath_start_rule();
}

namespace {
void refresh_job() {
    const char16_t* dp = g_hooks.data_path ? g_hooks.data_path() : nullptr;
    if (dp == nullptr || *dp == 0 || !(g_hooks.project_open && g_hooks.project_open())) return;
    std::int32_t n = 0;
    incpath_count_files(dp, &n, 1);
    if (n == 0 && g_hooks.data_folder_emptied) g_hooks.data_folder_emptied();
}
}  // namespace

void incpath_refresh_if_changed() {
    if (rt_is_main_thread() && g_hooks.schedule_gc_job) {
        g_hooks.schedule_gc_job(refresh_job);
        return;
    }
    refresh_job();
}

int incpath_count_files(const char16_t* folder, std::int32_t* counter, int stop_at_first) {
    std::vector<std::u16string> dirs, files;
    std::u16string f = folder ? folder : u"";
    if (!f.empty() && read_folder(f, &dirs, &files, false)) {
        *counter += static_cast<std::int32_t>(files.size());
        for (const std::u16string& d : dirs) {
            if (stop_at_first && *counter > 0) break;
            incpath_count_files(join(f, d).c_str(), counter, stop_at_first);
        }
    }
    return *counter > 0 ? 1 : 0;
}

std::u16string incpath_normalize(const std::u16string& path) {
    bool abs = !path.empty() && path[0] == u'/';
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find(u'/', start);
        std::u16string part = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
        start = slash == std::u16string::npos ? path.size() + 1 : slash + 1;
        if (part.empty() || part == u".") continue;
        if (part == u"..") {
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (!abs)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::u16string out = abs ? u"/" : u"";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += u'/';
        out += parts[i];
    }
    return out;
}

int incpath_find_include(const char16_t* includer_path, int kind, const char16_t* name, IncSearchResult* out) {
    out->folders.clear();
    out->names.clear();
    if (name == nullptr || is_absolute_name(name)) return 0;
    std::memset(g_includer_folder, 0, sizeof g_includer_folder);
    std::u16string written = name;
    while (!written.empty() && (written[0] == u' ' || written[0] == u'\t')) written.erase(0, 1);
    cfg_to_posix_separators(written);
    std::size_t slash = written.rfind(u'/');
    bool has_dir = slash != std::u16string::npos;
    std::u16string dir = has_dir ? written.substr(0, slash) : std::u16string();
    std::u16string base = has_dir ? written.substr(slash + 1) : written;
    if (base.empty()) return 0;
    // A folder part without "." or ".." parts compares as written.
    bool simple_dir = true;
    for (std::size_t a = 0; a <= dir.size();) {
        std::size_t b = dir.find(u'/', a);
        if (b == std::u16string::npos) b = dir.size();
        std::u16string part = dir.substr(a, b - a);
        if (part.empty() || part == u"." || part == u"..") simple_dir = false;
        a = b + 1;
    }
    try {
        if (kind != INCPATH_KIND_ANGLE) {
            std::u16string inc = includer_path ? includer_path : u"";
            cfg_to_posix_separators(inc);
            std::size_t s = inc.rfind(u'/');
            std::u16string folder;
            if (s != std::u16string::npos)
                folder = s == 0 ? u"/" : inc.substr(0, s);
            else if (const char16_t* f0 = strlist_at(&g_include_paths[0].folders, 0))
                folder = f0;
            if (!folder.empty()) {
                std::size_t n = std::min<std::size_t>(folder.size(), INCPATH_PATH_CHARS - 1);
                std::memcpy(g_includer_folder, folder.data(), n * sizeof(char16_t));
                out->folders.push_back(std::u16string(g_includer_folder));
                out->names.push_back(written);
            }
        }
        const std::size_t from_index = out->folders.size();
        std::u16string key = base;
        cfg_fold_in_place(key.data());
        bool done = false;
        for (int i = 0; i < g_include_path_count && !done; ++i) {
            const IncludePathEntry& e = g_include_paths[i];
            if (e.unavailable || e.files.count == 0) continue;
            int lo = lower_bound(&e.files, key.c_str());
            int hi = upper_bound(&e.files, key.c_str());
            for (int k = lo; k < hi && !done; ++k) {
                const char16_t* rec = rec_name(&e.files, k);
                const char16_t* off_text = rec + cfg_wlen(rec) + 1;
                const char16_t* real = off_text + cfg_wlen(off_text) + 1;
                std::int32_t off = cfg_atol(off_text);
                if (off < 0 || off >= e.folders.used) continue;
                std::u16string found = e.folders.chars + off;
                bool dup = false;
                for (const std::u16string& f : out->folders)
                    if (cfg_equal_nocase(f, found)) dup = true;
                if (dup) continue;
                if (!has_dir) {
                    out->folders.push_back(found);
                    out->names.push_back(real);
                    continue;
                }
                const std::u16string found_full = simple_dir ? found : incpath_normalize(found);
                // The found folder must end in the folder part for any F to match.
                if (simple_dir && !ends_with_dir(found_full, dir)) continue;
                for (int m = 0; m < g_include_path_count && !done; ++m) {
                    const IncludePathEntry& em = g_include_paths[m];
                    if (em.unavailable) continue;
                    for (int fi = 0; fi < em.folders.count && !done; ++fi) {
                        const char16_t* F = strlist_at(&em.folders, fi);
                        if (!folder_plus_dir_is(F, folder_len_hint(em.folders, fi), dir, simple_dir, found_full))
                            continue;
                        std::u16string nf = simple_dir ? std::u16string(F) : incpath_normalize(F);
                        const std::u16string& fn = found_full;
                        std::u16string rel;
                        std::size_t cut = nf.size() + (!nf.empty() && nf.back() == u'/' ? 0 : 1);
                        if (fn.size() > cut && cfg_equal_nocase(fn.substr(0, nf.size()), nf))
                            rel = fn.substr(cut) + u'/' + real;
                        else
                            rel = dir + u'/' + real;
                        out->folders.push_back(F);
                        out->names.push_back(rel);
                        done = true;
                    }
                }
            }
        }
        if (out->folders.size() == from_index) {
            for (int i = 0; i < g_include_path_count; ++i) {
                out->folders.push_back(g_include_paths[i].path);
                out->names.push_back(written);
            }
        }
    } catch (const std::bad_alloc&) {
        out->folders.clear();
        out->names.clear();
        err_fail(INCPATH_ERR_NO_MEMORY);
        return 0;
    }
    return 1;
}

int incpath_locate(const IncSearchResult& c, const char16_t* name, std::u16string* full, int* found) {
    *found = 0;
    std::u16string written = name ? name : u"";
    cfg_to_posix_separators(written);
    if (is_absolute_name(written.c_str())) {
        *full = written;
        std::error_code ec;
        *found = fs::is_regular_file(cfg_to_utf8(written), ec) ? 1 : 0;
        return 1;
    }
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
        const std::u16string& n = i < c.names.size() && !c.names[i].empty() ? c.names[i] : written;
        std::u16string p = join(c.folders[i], n);
        std::error_code ec;
        if (fs::is_regular_file(cfg_to_utf8(p), ec)) {
            *full = p;
            *found = 1;
            return 1;
        }
        std::u16string r;
        if (resolve_nocase(c.folders[i], n, &r)) {
            *full = r;
            *found = 1;
            return 1;
        }
    }
    if (c.folders.empty()) return 0;
    *full = join(c.folders[0], written);
    return 1;
}
