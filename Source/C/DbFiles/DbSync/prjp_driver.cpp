// Project-file parsing and the creation log.
#include "prjp_driver.h"

#include <cstdio>
#include <vector>

#include "bgref_refresh.h"
#include "dbf_files.h"
#include "dbm_file_records.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "plat_codepage.h"
#include "plat_paths.h"
#include "prj_files.h"
#include "rt_strings.h"

std::u16string g_creation_log_path;

namespace {

PrjpHooks g_hooks;

constexpr int k_status_continuing = 21800;
constexpr int k_status_not_converted = 21835;

// The creation log: opened for appending by each operation and closed
// before it returns; text in the ANSI code page with CR LF line ends. A log
// that cannot be opened is simply not written.
class CreationLog {
public:
    CreationLog() {
        if (!g_creation_log_path.empty()) f_ = std::fopen(plat_path_to_native(g_creation_log_path).c_str(), "ab");
    }
    ~CreationLog() { close(); }
    bool open() const { return f_ != nullptr; }
    void close() {
        if (f_ != nullptr) std::fclose(f_);
        f_ = nullptr;
    }
    // `format` holds one %s, replaced by `arg`.
    void write(const char16_t* format, const char16_t* arg) {
        if (f_ == nullptr) return;
        std::u16string text;
        for (const char16_t* p = format; *p != 0; ++p) {
            if (p[0] == u'%' && p[1] == u's') {
                text += arg != nullptr ? arg : u"";
                ++p;
            } else if (*p == u'\n') {
                text += u"\r\n";
            } else {
                text += *p;
            }
        }
        std::string bytes = plat_wide_to_ansi(text);
        std::fwrite(bytes.data(), 1, bytes.size(), f_);
    }

private:
    std::FILE* f_ = nullptr;
};

void status(int id, const WCHAR* path) {
    if (g_hooks.status_text) g_hooks.status_text(id, path);
}

bool cancelled() { return g_hooks.cancel_requested != nullptr && g_hooks.cancel_requested() != 0; }

bool valid(const FileRecord* f) { return fr_usable(f); }

// Every header reached from `root` through the first include graph, each
// once, whose source was not found when its database was made.
void log_missing_headers(CreationLog* log, int root) {
    std::vector<char> seen(static_cast<std::size_t>(g_file_count), 0);
    std::vector<int> stack{root};
    seen[static_cast<std::size_t>(root)] = 1;
    while (!stack.empty()) {
        int i = stack.back();
        stack.pop_back();
        for (int j = 1; j < g_file_count; ++j) {
            if (seen[static_cast<std::size_t>(j)] || inc_standin_edge_flag(0, i, j) < 0) continue;
            seen[static_cast<std::size_t>(j)] = 1;
            const FileRecord* h = &g_file_records[j];
            if (!valid(h)) continue;
            if ((h->state & FRS_SOURCE_PRESENT) == 0) log->write(u"\n\t%s", h->source_path);
            stack.push_back(j);
        }
    }
}

bool source_readable(const WCHAR* path, SourceStamp* stamp) {
    std::FILE* f = std::fopen(plat_path_to_native(path).c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return util_file_mod_time(path, stamp) == 0;
}

void quiet() {
    err_reset();
    g_error_in_id = 0;
}

void free_line_image(FileRecord* rec) {
    doc_free_line_array(&rec->line_image);
    rec->loaded_parts &= static_cast<std::uint16_t>(~FRP_LINE_IMAGE);
}

// Gives back a record taken by a failed step: the use the step added goes,
// a record the step created is closed.
void give_back(FileRecord* rec, bool found, bool use_added) {
    if (rec == nullptr) return;
    quiet();
    if (use_added) --rec->view_uses;
    if (!found && rec->view_uses <= 0 && rec->project_uses <= 0 && rec->includer_uses <= 0)
        fl_close_file_database(rec, 1, 1);
    quiet();
}

}  // namespace

PrjpHooks& prjp_hooks() { return g_hooks; }

int fl_project_parsable(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(g_project_files.size())) return 0;
    std::int32_t kind = g_project_files[static_cast<std::size_t>(index)].kind;
    if ((kind & PFK_NO_PARSE) != 0) return 0;
    if ((kind & PFK_OTHER) != 0 && (g_project_options & PRJ_OPT_PARSE_OTHER) == 0) return 0;
    return 1;
}

std::uint16_t fl_parse_project_file(std::int32_t index, std::uint16_t ask, FileRecord** out, std::uint16_t mode) {
    if (!fl_project_parsable(index)) return 0;
    if (out != nullptr) *out = nullptr;
    CreationLog log;
    ProjectFileEntry* entry = &g_project_files[static_cast<std::size_t>(index)];
    const std::u16string path = entry->name;
    if ((entry->flags & PFE_OPEN_DOCUMENT) != 0) {
        // Files handled through their open document are saved by the editor;
        // without that document there is nothing to parse here.
        if (g_hooks.open_in_editor == nullptr || !g_hooks.open_in_editor(path.c_str())) return 0;
        return 1;
    }
    if (pfe_db_state(entry->flags) == 1 && ask == 1 && rt_msgbox_ids(20044, 20268, MB_YESNO) != IDYES) return 1;
    // A source that went away since the entry's last refresh: nothing is
    // taken, logged or shown.
    SourceStamp stamp{};
    if (plat_path_is_absolute(path) && !source_readable(path.c_str(), &stamp)) return 0;
    log.write(u"\n Parsing %s  \n", path.c_str());
    status(k_status_continuing, path.c_str());
    FileRecord* rec = nullptr;
    bool found = false, use_added = false;
    auto fail = [&]() -> std::uint16_t {
        give_back(rec, found, use_added);
        if (out != nullptr) *out = nullptr;
        log.write(u" \n File %s  could not be Parsed.", path.c_str());
        status(k_status_not_converted, path.c_str());
        entry = &g_project_files[static_cast<std::size_t>(index)];
        pfe_set_browse_state(&entry->flags, 0);
        return 0;
    };
    if (!plat_path_is_absolute(path)) return fail();
    FileRecord* existing = fl_find_file_record(path.c_str());
    found = existing != nullptr;
    int before = found ? existing->view_uses : 0;
    if (g_hooks.parse_file == nullptr || g_hooks.parse_file(path.c_str(), &rec) != 1 || rec == nullptr) {
        if (rec == nullptr) rec = fl_find_file_record(path.c_str());
        use_added = rec != nullptr && rec->view_uses > before;
        return fail();
    }
    use_added = true;
    rec->source_stamp = stamp;
    free_line_image(rec);
    if (log.open()) log_missing_headers(&log, db_file_index(rec));
    if (cancelled()) return fail();
    entry = &g_project_files[static_cast<std::size_t>(index)];
    if (mode == 1) {
        rec->state |= FRS_VISITED;
        fl_release_file_record(rec, FL_RELEASE_VIEW, 1, 1);
        entry->flags &= ~PFE_DB_KEPT;
    } else {
        if (mode == 2)
            entry->flags |= PFE_DB_KEPT;
        else
            entry->flags &= ~PFE_DB_KEPT;
        if (out != nullptr) *out = rec;
    }
    log.close();
    status(0, nullptr);
    return 1;
}

std::uint16_t fl_convert_file(const WCHAR* path, std::uint16_t mode_bits, const WCHAR* name, std::uint16_t release) {
    if (path == nullptr) return 0;
    if (g_hooks.open_in_editor != nullptr && g_hooks.open_in_editor(path)) {
        // The editor writes the database when it saves; declining is no failure.
        rt_msgbox_ids(20044, 20266, MB_YESNO);
        return 1;
    }
    status(k_status_continuing, path);
    FileRecord* rec = nullptr;
    int found = fl_get_file_record(&rec, path, name != nullptr ? name : path);
    auto fail = [&](bool use_added) -> std::uint16_t {
        give_back(rec, found == 1, use_added);
        status(k_status_not_converted, path);
        return 0;
    };
    if (err_raised() || rec == nullptr) return fail(false);
    // A source that cannot be read is a failure, and the record taken for it
    // is given back.
    SourceStamp stamp{};
    if (!source_readable(path, &stamp)) return fail(false);
    rec->state |= static_cast<std::uint32_t>(mode_bits & 0xF) << FRS_OPEN_MODE_SHIFT;
    FileRecord* built = nullptr;
    if (g_hooks.parse_file == nullptr || g_hooks.parse_file(path, &built) != 1 || built == nullptr) {
        rec = fl_find_file_record(path);
        return fail(false);
    }
    rec = built;
    free_line_image(rec);
    rec->source_stamp = stamp;
    if (cancelled()) return fail(true);
    if (release == 1) {
        rec->state |= FRS_VISITED;
        fl_release_file_record(rec, FL_RELEASE_VIEW, 1, 1);
    }
    status(0, nullptr);
    return 1;
}

std::uint16_t fl_ensure_file_database(const WCHAR* path, const WCHAR* name, std::uint16_t release) {
    if (path == nullptr) return 0;
    std::u16string db = dbf_database_path(path, false);
    if (db.empty()) return 0;
    DbfCurrentResult r;
    fl_check_database_current(path, db.c_str(), false, 4, &r);
    if (r.current == 1) return 1;
    return fl_convert_file(path, 1, name, release) == 1 ? 1 : 0;
}

std::int32_t fl_project_file_index(const WCHAR* path) {
    if (path == nullptr || g_project_path.empty()) return -1;
    for (std::size_t i = 0; i < g_project_files.size(); ++i)
        if (g_project_files[i].name == path) return static_cast<std::int32_t>(i);
    return -1;
}

void fl_shift_project_indexes(std::int32_t removed) {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (!valid(f)) continue;
        if (f->project_index > removed) {
            --f->project_index;
        } else if (f->project_index == removed && (f->state & FRS_PROJECT_BOUND) != 0) {
            // The entry is gone: its record is bound to nothing.
            f->state &= ~FRS_PROJECT_BOUND;
            f->project_index = -1;
        }
    }
}

void fl_rebind_project_indexes() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (!valid(f) || (f->state & FRS_PROJECT_BOUND) == 0) continue;
        std::int32_t p = fl_project_file_index(f->source_path);
        f->project_index = p;  // -1 when the file left the list (0 is a real entry)
        if (p == -1) f->state &= ~FRS_PROJECT_BOUND;
    }
}
