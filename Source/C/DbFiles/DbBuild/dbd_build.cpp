#include "dbd_build.h"
#include "plat_codepage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "dbd_dump.h"
#include "dbd_objects.h"
#include "dbf_files.h"
#include "dbglog.h"
#include "dbm_file_records.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "dir_analyse.h"
#include "err_record.h"
#include "inch_hierarchy.h"
#include "lta_append.h"
#include "mx_feed.h"
#include "mx_macro.h"
#include "nsrch_name_search.h"
#include "obj_lists.h"
#include "pdrv_driver.h"
#include "pgrd_guard.h"
#include "pini_init.h"
#include "rc_token_hash.h"
#include "ref_records.h"
#include "ptkn_arrays.h"

namespace {

constexpr std::size_t kMaxPath = 4096;

std::map<int, LineArray>& sources() {
    static std::map<int, LineArray> m;
    return m;
}

// Paths whose databases are being built (outermost first).
std::vector<std::u16string> s_building;
// The line of the #include being processed, for the include list's position.
int s_include_line = 0;
int s_defines_file = -1;
// How each record's database was obtained (parsed or loaded).
std::map<int, int> s_origin;
// The database files that could not be written since the outermost open
// call began (a header's included).
std::vector<DbdWriteFailure> s_write_failures;

std::string narrow(const std::u16string& s) { return plat_wide_to_utf8(s); }

bool is_regular_file(const std::u16string& path) {
    struct stat st;
    return ::stat(narrow(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::u16string folder_of(const std::u16string& path) {
    std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos) return u".";
    return slash == 0 ? u"/" : path.substr(0, slash);
}

// Lexical normalisation: "." and empty components dropped, ".." taken back.
std::u16string normalise(const std::u16string& path) {
    bool absolute = !path.empty() && path[0] == u'/';
    std::vector<std::u16string> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find(u'/', i);
        if (j == std::u16string::npos) j = path.size();
        std::u16string part = path.substr(i, j - i);
        if (part == u"..") {
            if (!parts.empty() && parts.back() != u"..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::u16string out = absolute ? u"/" : u"";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += u'/';
        out += parts[k];
    }
    return out.empty() ? u"." : out;
}

std::u16string absolute_path(const std::u16string& path) {
    if (!path.empty() && path[0] == u'/') return normalise(path);
    char buf[kMaxPath];
    if (::getcwd(buf, sizeof buf) == nullptr) return u"";
    std::u16string cwd;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(buf); *p; ++p) cwd.push_back(*p);
    std::u16string joined;
    if (!dbd_join_path(cwd, path, &joined)) return u"";
    return joined;
}

int find_record(const std::u16string& path) {
    for (int i = 1; i < g_file_count; ++i) {
        const FileRecord& f = g_file_records[i];
        if (!fr_usable(&f)) continue;
        if (std::u16string(f.source_path) == path) return i;
    }
    return -1;
}

const LineArray* file_source(FileRecord* file) {
    auto it = sources().find(db_file_index(file));
    return it == sources().end() ? nullptr : &it->second;
}

// A header name as written, "name" or <name>, at the start of [p, e):
// {name, angled}; false when there is none.
bool header_name_at(const char16_t* p, const char16_t* e, std::u16string* name, bool* angled) {
    if (p >= e || (*p != u'"' && *p != u'<')) return false;
    char16_t close = *p == u'"' ? u'"' : u'>';
    *angled = *p == u'<';
    const char16_t* s = ++p;
    while (p < e && *p != close) ++p;
    if (p >= e || p == s) return false;
    name->assign(s, p);
    return true;
}

bool identifier_unit(char16_t c, bool first) {
    return c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (!first && c >= u'0' && c <= u'9');
}

// The #include lines of a source, read from its text before it is parsed:
// {name, angled}. An #include whose name is a macro is read through the last
// definition of that name before it in the source (#define NAME "h" or
// <h>), else through a command-line definition of that form; with neither
// it is left to the parse.
std::vector<std::pair<std::u16string, bool>> scan_includes(const LineArray& lines) {
    std::vector<std::pair<std::u16string, bool>> out;
    std::map<std::u16string, std::pair<std::u16string, bool>> named;
    for (std::int32_t l = 0; l < lines.count; ++l) {
        const char16_t* p = lines.lines[l].text;
        const char16_t* e = p + lines.lines[l].length;
        if (p == nullptr) continue;
        auto blank = [&] {
            while (p < e && (*p == u' ' || *p == u'\t')) ++p;
        };
        auto word = [&](const char16_t* w, std::size_t n) {
            if (static_cast<std::size_t>(e - p) < n || !std::equal(w, w + n, p)) return false;
            if (p + n < e && identifier_unit(p[n], false)) return false;
            p += n;
            return true;
        };
        auto identifier = [&](std::u16string* id) {
            const char16_t* s = p;
            if (p >= e || !identifier_unit(*p, true)) return false;
            while (p < e && identifier_unit(*p, false)) ++p;
            id->assign(s, p);
            return true;
        };
        blank();
        if (p >= e || *p != u'#') continue;
        ++p;
        blank();
        std::u16string name;
        bool angled = false;
        if (word(u"define", 6)) {
            blank();
            std::u16string id;
            if (!identifier(&id)) continue;
            // A function-like macro names no header.
            if (p < e && *p == u'(') continue;
            blank();
            if (header_name_at(p, e, &name, &angled)) named[id] = {name, angled};
            else named.erase(id);
            continue;
        }
        if (word(u"undef", 5)) {
            blank();
            std::u16string id;
            if (identifier(&id)) named.erase(id);
            continue;
        }
        if (!word(u"include", 7)) continue;
        blank();
        if (header_name_at(p, e, &name, &angled)) {
            out.push_back({name, angled});
            continue;
        }
        std::u16string id;
        if (!identifier(&id)) continue;
        if (auto it = named.find(id); it != named.end()) {
            out.push_back(it->second);
            continue;
        }
        for (const auto& [def, value] : dbd_settings().defines) {
            if (def != id) continue;
            if (header_name_at(value.data(), value.data() + value.size(), &name, &angled)) out.push_back({name, angled});
            break;
        }
    }
    return out;
}

int include_statement_line(FileRecord*) { return s_include_line; }

// The macro search of the expansion asks at the line of the name being
// expanded: the newest parser token with a source line.
TokenRecord* (*s_next_find_definition)(const WCHAR*, FileRecord**) = nullptr;
TokenRecord* find_definition_at_token_line(const WCHAR* name, FileRecord** file) {
    // Most names are no macro anywhere: only names that some #define gave
    // (or any name, while the file holds implicit definitions) are searched.
    FileRecord* f = g_current_file;
    bool implicit = f != nullptr && f->object_lists != nullptr && f->list_count > 11 &&
                    f->object_lists[11].tokens != nullptr && f->object_lists[11].tokens->count > 0;
    if (!implicit && !dbd_macro_name_seen(name)) {
        if (file) *file = nullptr;
        return nullptr;
    }
    for (int i = g_parser_token_count - 1; i >= 0; --i) {
        const ParserToken* t = ptkn_at(i);
        if (t->line >= 0) {
            g_search_line = t->line;
            break;
        }
    }
    return s_next_find_definition ? s_next_find_definition(name, file) : tkn_find_definition_standin(name, file);
}

// The #include hook of the directive analysis: binds the header's database
// (built before the includer's parse) into the including file and notes the
// line in the hierarchy and the outline. A missing header is no error.
int include_file(const WCHAR* header_name, int kind) {
    FileRecord* includer = g_current_file;
    if (includer == nullptr || header_name == nullptr) return 1;
    const int includer_index = db_file_index(includer);
    int line = 0;
    if (g_ppd_first_token >= 0 && g_ppd_first_token < g_parser_token_count)
        line = ptkn_at(g_ppd_first_token)->line;
    std::u16string name(header_name);
    bool angled = kind == DIR_INCLUDE_ANGLED;
    // The quoted form keeps its quotes in the analysed name.
    if (!name.empty() && (name.front() == u'"' || name.front() == u'<')) name = name.substr(1);
    if (!name.empty() && (name.back() == u'"' || name.back() == u'>')) name.pop_back();
    DbdInclude inc{name, u"", line, -1, angled};
    std::u16string path;
    if (dbd_resolve_include(includer->source_path, name, angled, &path)) {
        inc.path = path;
        int index = find_record(path);
        bool on_stack = std::find(s_building.begin(), s_building.end(), path) != s_building.end();
        if (index > 0 && !on_stack && dbd_outline(index) != nullptr) {
            inc.file_index = index;
            s_include_line = line;
            obj_add_include_lists(&g_file_records[index], kind == DIR_INCLUDE_ANGLED ? 14 : 13);
            s_include_line = 0;
            db_set_current_file_index(includer_index);
            if (err_raised()) return -1;
            inch_add_edge(includer_index, index, line);
            // The includer holds the header until it lets go.
            inc_add_edge_a(&g_file_records[includer_index], &g_file_records[index]);
            ++g_file_records[index].includer_uses;
        } else if (index > 0 && on_stack) {
            // An include cycle: the header is being built further up.
            inc.file_index = index;
            inch_add_edge(includer_index, index, line);
        } else {
            // A header the build before the parse did not reach (its name
            // came from a macro only the parse knows) or could not build:
            // its objects are not in reach, so it is reported as missing.
            inc.path.clear();
            inch_add_missing(includer_index, name, line);
        }
    } else {
        inch_add_missing(includer_index, name, line);
    }
    if (DbdOutline* o = dbd_collecting()) o->includes.push_back(inc);
    return 1;
}

void free_source(int index);

// A closed record takes what the build keeps for it along.
void record_released(int index) {
    s_origin.erase(index);
    free_source(index);
    dbd_drop_outline(index);
    inch_clear_file(index);
    ast_forget_run_index();
}

void free_source(int index) {
    auto it = sources().find(index);
    if (it == sources().end()) return;
    doc_free_line_array(&it->second);
    sources().erase(it);
}

// The command-line definitions as a file of #define lines, bound into every
// file as its implicit include.
int build_defines_file();
int build(const std::u16string& path, const LineArray* given);

void set_completeness(FileRecord* f, int value) {
    std::uint32_t mask = FRS_DB_COMPLETENESS;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    f->state = (f->state & ~mask) | ((static_cast<std::uint32_t>(value) << shift) & mask);
}

// Binds a loaded outline's includes to the records of their headers (opened
// while the file was loaded) and rebuilds the file's rows of the hierarchy.
void bind_loaded_includes(int index) {
    DbdOutline* o = const_cast<DbdOutline*>(dbd_outline(index));
    if (o == nullptr) return;
    inch_clear_file(index);
    for (DbdInclude& inc : o->includes) {
        if (inc.path.empty()) {
            inch_add_missing(index, inc.name, inc.line);
            continue;
        }
        inc.file_index = find_record(inc.path);
        if (inc.file_index > 0) inch_add_edge(index, inc.file_index, inc.line);
    }
}

// Loads the database of `path` from its database file when that file is
// current. The record's index, or -1 with nothing raised when the source is
// to be parsed (no current file, or one that does not load: a damaged file,
// other settings, a header that changed since it was written).
int load_current(const std::u16string& path) {
    if (!dbd_settings().database_files) return -1;
    std::u16string db = dbf_database_path(path.c_str(), false);
    if (db.empty()) return -1;
    DbfCurrentResult cur;
    fl_check_database_current(path.c_str(), db.c_str(), false, TENC_AUTO, &cur);
    if (err_raised() || !cur.current) {
        err_reset();
        return -1;
    }
    FileRecord* f = nullptr;
    std::u16string name = path.substr(path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/') + 1);
    int got = fl_get_file_record(&f, path.c_str(), name.c_str());
    if (f == nullptr) {
        err_reset();
        return -1;
    }
    const int index = db_file_index(f);
    if (got == 1 && dbd_outline(index) != nullptr) return index;
    if (f->object_lists != nullptr) {
        db_free_file_record_tables(f, 0);
        f = &g_file_records[index];
        f->state &= ~FRS_RELEASED;
    }
    db_init_file_record_for_load(f);
    LineArray lines{};
    int loaded = 0;
    if (!err_raised()) {
        s_building.push_back(path);
        loaded = fl_load_database_file(&g_file_records[index], db.c_str(), DBF_PURPOSE_EDIT, &lines);
        s_building.pop_back();
    }
    f = &g_file_records[index];
    bool ok = loaded == 1 && !err_raised() && dbd_outline(index) != nullptr && (f->state & FRS_NEEDS_SYNC) == 0;
    if (!ok) {
        doc_free_line_array(&lines);
        err_reset();
        dbd_drop_outline(index);
        // The parse starts from a fresh record.
        if (fr_usable(&g_file_records[index])) fl_close_file_database(&g_file_records[index], 0, 1);
        err_reset();
        return -1;
    }
    free_source(index);
    sources()[index] = lines;
    f->state |= FRS_SOURCE_PRESENT | FRS_DB_PRESENT;
    f->state &= ~(FRS_DB_STALE | FRS_DB_FOREIGN);
    f->source_stamp = cur.source_stamp;
    f->db_file_stamp = cur.db_stamp;
    bind_loaded_includes(index);
    s_origin[index] = DBD_SOURCE_LOADED;
    return index;
}

// The database of `path`: loaded when its file is current, else parsed.
int obtain(const std::u16string& path) {
    int index = load_current(path);
    return index > 0 ? index : build(path, nullptr);
}

// Writes the database file after a complete parse. A file that cannot be
// written leaves the database in memory as it is (the file the writer leaves
// is marked failed, so the next open parses again); the failure is noted for
// the outermost open call, which reports it once the build is complete, so
// that a header's failed file does not stop the build of its includer.
void write_after_parse(int index, const std::u16string& path) {
    if (!dbd_settings().database_files) return;
    FileRecord* f = &g_file_records[index];
    set_completeness(f, 1);
    // The file was just parsed against the headers as they are now: a header
    // rebuilt earlier in this run (marked so until the run ends) is no
    // change below this file. Stored as stale, the file would never load.
    for (int i = OL_FIXED_LISTS; i < f->list_count; ++i) {
        ObjectList& l = f->object_lists[i];
        if (l.kind == IncldFlDbLst) l.include_flags &= ~(OLI_STALE_BELOW | OLI_REBUILT);
    }
    // Stored as a loaded record has it; a failed write clears it again.
    f->state |= FRS_DB_PRESENT;
    if (fl_write_database_file(f, &sources()[index], path.c_str()) != 1 || err_raised()) {
        g_file_records[index].state &= ~FRS_DB_PRESENT;
        // The writer's first error is the cause.
        const int depth = err_depth();
        const ErrorEntry* first = depth > 0 ? err_entry_from_top(depth - 1) : nullptr;
        s_write_failures.push_back(
            {path, dbf_database_path(path.c_str(), false), first != nullptr ? first->error_id : 0});
        err_reset();
        return;
    }
    f = &g_file_records[index];
    f->state |= FRS_DB_PRESENT | FRS_FRESH_PARSE;
}

int build(const std::u16string& path, const LineArray* given) {
    FileRecord* f = nullptr;
    std::u16string name = path.substr(path.rfind(u'/') == std::u16string::npos ? 0 : path.rfind(u'/') + 1);
    int loaded = fl_get_file_record(&f, path.c_str(), name.c_str());
    if (f == nullptr) return -1;
    int index = db_file_index(f);
    if (loaded == 1 && dbd_outline(index) != nullptr) return index;

    LineArray lines{};
    if (given != nullptr) {
        lines = *given;
    } else if (!doc_read_text_file(path.c_str(), &lines, 0, TENC_AUTO, 0)) {
        if (!err_raised()) err_fail(DBD_ERR_OPEN);
        return -1;
    }
    free_source(index);
    sources()[index] = lines;

    // The headers first, each built once; a header being built further up
    // (a file that includes itself, two headers that include each other) is
    // not entered again.
    s_building.push_back(path);
    for (const auto& [inc, angled] : scan_includes(lines)) {
        std::u16string header;
        if (!dbd_resolve_include(path, inc, angled, &header)) continue;
        if (std::find(s_building.begin(), s_building.end(), header) != s_building.end()) continue;
        int h = find_record(header);
        if (h > 0 && dbd_outline(h) != nullptr) continue;
        DbdOutline* saved = dbd_collecting();
        int built = obtain(header);
        dbd_set_collecting(saved);
        if (built < 0) {
            // An unreadable header counts as missing; its error is dropped.
            err_reset();
        }
    }
    s_building.pop_back();

    f = &g_file_records[index];
    if (f->object_lists != nullptr) {
        // Tables of an earlier build that did not complete go first.
        db_free_file_record_tables(f, 0);
        f = &g_file_records[index];
        f->state &= ~FRS_RELEASED;
    }
    if (db_init_new_file_record(f, &lines) != 1 || err_raised()) {
        if (!err_raised()) err_fail(DBD_ERR_BUILD);
        return -1;
    }
    f = &g_file_records[index];
    db_set_current_file_index(index);
    f->line_count = lines.count;
    inch_clear_file(index);
    DbdOutline* outline = dbd_outline_for_build(index);
    outline->lines = lines.count;
    if (s_defines_file > 0 && s_defines_file != index) {
        g_building_implicit_include = 1;
        obj_add_include_lists(&g_file_records[s_defines_file], 13);
        g_building_implicit_include = 0;
        db_set_current_file_index(index);
        err_reset();
    }
    lt_reset_append_state();
    g_cond_stack.top = -1;
    g_cond_value_stack.top = -1;
    mx_release_pending();
    DbdOutline* saved = dbd_collecting();
    dbd_set_collecting(outline);
    s_building.push_back(path);
    int ok = par_guard_construct_file(&g_file_records[index]);
    s_building.pop_back();
    dbd_set_collecting(saved);
    f = &g_file_records[index];
    if (!ok || err_raised()) {
        // No half-built database stays behind: the record is closed.
        dbd_drop_outline(index);
        err_fail(DBD_ERR_BUILD);
        fl_close_file_database(&g_file_records[index], 0, 1);
        return -1;
    }
    ErrorRecord* r = err_current();
    if (r != nullptr && r->stop == 1) {
        // Cancelled: the tables stay as far as they were built.
        return index;
    }
    f->state |= FRS_SOURCE_PRESENT;
    s_origin[index] = DBD_SOURCE_PARSED;
    if (given == nullptr) write_after_parse(index, path);
    return index;
}

// The database files' hook for the headers a loaded file includes: the one
// open call without a view use. A header being opened further up is
// returned as it is.
int open_included(const WCHAR* path, int, FileRecord** out) {
    *out = nullptr;
    if (path == nullptr || *path == 0) return 0;
    std::u16string p = normalise(path);
    int index = find_record(p);
    bool on_stack = std::find(s_building.begin(), s_building.end(), p) != s_building.end();
    if (index <= 0 || (dbd_outline(index) == nullptr && !on_stack)) {
        FileRecord* current = g_current_file;
        const int current_index = current != nullptr ? db_file_index(current) : -1;
        DbdOutline* saved = dbd_collecting();
        index = p[0] == u'/' ? obtain(p) : -1;
        dbd_set_collecting(saved);
        if (current_index > 0 && current_index < g_file_count && fr_usable(&g_file_records[current_index]))
            db_set_current_file_index(current_index);
        if (index <= 0) return 0;
    }
    *out = &g_file_records[index];
    return 1;
}

int build_defines_file() {
    if (dbd_settings().defines.empty()) return -1;
    std::string text;
    for (const auto& [n, v] : dbd_settings().defines)
        text += "#define " + narrow(n) + " " + (v.empty() ? std::string("1") : narrow(v)) + "\n";
    LineArray lines{};
    if (!doc_lines_from_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), TENC_UTF8, &lines))
        return -1;
    return build(u"/<command line>", &lines);
}

}  // namespace

DbdSettings& dbd_settings() {
    static DbdSettings s;
    return s;
}

bool dbd_join_path(const std::u16string& folder, const std::u16string& name, std::u16string* out) {
    out->clear();
    if (name.empty() || name.size() >= kMaxPath || folder.size() >= kMaxPath) return false;
    if (name.find(u'\0') != std::u16string::npos || folder.find(u'\0') != std::u16string::npos) return false;
    std::u16string joined;
    if (name[0] == u'/') {
        joined = name;
    } else {
        if (folder.empty()) return false;
        joined = folder;
        if (joined.back() != u'/') joined += u'/';
        joined += name;
    }
    if (joined.size() >= kMaxPath) return false;
    *out = normalise(joined);
    return true;
}

bool dbd_resolve_include(const std::u16string& includer, const std::u16string& name, bool angled,
                         std::u16string* out) {
    std::u16string candidate;
    if (!angled && dbd_join_path(folder_of(includer), name, &candidate) && is_regular_file(candidate)) {
        *out = candidate;
        return true;
    }
    for (const std::u16string& dir : dbd_settings().include_dirs) {
        std::u16string base = absolute_path(dir);
        if (base.empty()) continue;
        if (dbd_join_path(base, name, &candidate) && is_regular_file(candidate)) {
            *out = candidate;
            return true;
        }
    }
    out->clear();
    return false;
}

const LineArray* dbd_source_lines(int file_index) {
    auto it = sources().find(file_index);
    return it == sources().end() ? nullptr : &it->second;
}

namespace {

// The command-line definitions' file, built once before the first file.
bool prepare_build() {
    if (!pini_ready()) {
        err_fail(DBD_ERR_NOT_READY);
        return false;
    }
    if (s_defines_file < 0 && !dbd_settings().defines.empty()) {
        s_defines_file = build_defines_file();
        err_reset();
        if (s_defines_file < 0) s_defines_file = 0;
    }
    return true;
}

}  // namespace

namespace {

// Start and end of an outermost open or build: the write failures noted in
// between are raised, the writer's error first, then DBD_ERR_WRITE (detail
// DBD_ERR_WRITE_DETAIL) on top. True when there were any.
void begin_writes() {
    if (s_building.empty()) s_write_failures.clear();
}

bool raise_write_failures() {
    if (!s_building.empty() || s_write_failures.empty()) return false;
    if (!err_raised()) {
        if (s_write_failures.front().error_id > 0) err_fail(s_write_failures.front().error_id);
        err_fail(DBD_ERR_WRITE, ERR_SEV_FAIL, DBD_ERR_WRITE_DETAIL);
    }
    return true;
}

}  // namespace

int dbd_build_file_by_parsing(const std::u16string& path) {
    begin_writes();
    if (!prepare_build()) return -1;
    int index = build(path, nullptr);
    if (index > 0) raise_write_failures();
    return index;
}

const std::vector<DbdWriteFailure>& dbd_write_failures() { return s_write_failures; }

int dbd_file_source(int file_index) {
    auto it = s_origin.find(file_index);
    return it == s_origin.end() ? DBD_SOURCE_NONE : it->second;
}

std::u16string dbd_settings_fingerprint() {
    std::u16string out;
    for (const std::u16string& dir : dbd_settings().include_dirs) {
        out += u"I";
        out += absolute_path(dir);
        out += u'\n';
    }
    for (const auto& [n, v] : dbd_settings().defines) {
        out += u"D";
        out += n;
        out += u'=';
        out += v.empty() ? u"1" : v;
        out += u'\n';
    }
    return out;
}

int fl_open_file_database(const WCHAR* path, FileRecord** out) {
    *out = nullptr;
    if (path == nullptr || *path == 0) {
        err_fail(DBD_ERR_PATH);
        return 0;
    }
    std::u16string full = absolute_path(path);
    if (full.empty()) {
        err_fail(DBD_ERR_PATH);
        return 0;
    }
    begin_writes();
    int index = find_record(full);
    if (index <= 0 || dbd_outline(index) == nullptr) index = prepare_build() ? obtain(full) : -1;
    if (index <= 0) {
        if (!err_raised()) err_fail(DBD_ERR_BUILD);
        return 0;
    }
    db_set_current_file_index(index);
    FileRecord* f = &g_file_records[index];
    if (raise_write_failures()) {
        // The database is complete in memory, but a database file asked for
        // was not made: the open fails and hands the record out all the same.
        *out = f;
        return 0;
    }
    ++f->view_uses;
    *out = f;
    return 1;
}

void dbd_release_all() {
    for (auto& [i, l] : sources()) doc_free_line_array(&l);
    sources().clear();
    dbd_drop_all_outlines();
    dbd_uninstall_observers();
    inch_clear_all();
    s_building.clear();
    s_origin.clear();
    s_write_failures.clear();
    s_defines_file = -1;
}

void dbd_install() {
    g_ppd_include_file = include_file;
    fl_hooks().released = record_released;
    dbglog_hooks().dump_parser_tokens = dbg_dump_parser_tokens_fd;
    pdrv_hooks().file_source = file_source;
    if (db_services().format.statement_line == nullptr) db_services().format.statement_line = include_statement_line;
    if (mx_hooks().find_definition != find_definition_at_token_line) {
        s_next_find_definition = mx_hooks().find_definition;
        mx_hooks().find_definition = find_definition_at_token_line;
    }
    dbf_services().open_included = open_included;
    // Loaded token blocks get their name hashes back, as the parse builds them.
    if (dbf_services().index_token_name == nullptr) dbf_services().index_token_name = rc_index_token_name;
    dbf_services().write_outline = dbd_write_outline_group;
    dbf_services().read_outline = dbd_read_outline_group;
    dbd_install_observers();
}
