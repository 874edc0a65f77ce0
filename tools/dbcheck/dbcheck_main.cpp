// dbcheck: builds the database of each file given through the program's own
// open call (non-interactive) and prints its counts, its objects of one kind,
// or the parser's token array statement by statement.
//
//   dbcheck [-I DIR]... [-D NAME[=VALUE]]... [--data DIR] [--list KIND] [--tokens] FILE...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "dbd_build.h"
#include "plat_codepage.h"
#include "dbd_dump.h"
#include "dbd_objects.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "pdrv_driver.h"
#include "pini_init.h"
#include "plat_msgbox.h"
#include "plat_paths.h"

namespace {

std::u16string widen(const char* s) { return plat_utf8_to_wide(s); }

std::string narrow(const std::u16string& s) { return plat_wide_to_utf8(s); }

int usage() {
    std::fprintf(stderr,
                 "usage: dbcheck [-I DIR]... [-D NAME[=VALUE]]... [--data DIR] [--list KIND] [--tokens] [--statements] FILE...\n"
                 "KIND: functions, prototypes, globals, typedefs, tags, enumerators, macros\n");
    return 2;
}

int kind_of(const std::string& name) {
    for (int k = 0; k < DBD_OBJECT_KINDS; ++k)
        if (name == dbd_object_kind_name(k)) return k;
    return -1;
}

void dump_step(int) { dbg_dump_parser_tokens(stdout); }

// Prints a built file's statements, its objects of one kind, or its counts;
// false when the record holds no database.
bool print_database(FileRecord* f, int list_kind, bool statements, bool data_given) {
    const DbdOutline* o = dbd_outline(db_file_index(f));
    if (o == nullptr) return false;
    if (statements) {
        for (const DbdStatement& st : o->statement_list)
            std::printf("%d\t%s\n", st.line + 1, dbd_line_kind_name(st.kind).c_str());
        return true;
    }
    if (list_kind >= 0) {
        for (const DbdObject& obj : o->objects)
            if (obj.kind == list_kind) std::printf("%s\t%d\n", narrow(obj.name).c_str(), obj.line + 1);
        return true;
    }
    int found = 0, missing = 0;
    for (const DbdInclude& inc : o->includes) (inc.path.empty() ? missing : found)++;
    std::printf("file: %s\n", narrow(f->source_path).c_str());
    if (data_given)
        std::printf("source: %s\n", dbd_file_source(db_file_index(f)) == DBD_SOURCE_LOADED ? "loaded" : "parsed");
    std::printf("lines: %d\n", o->lines);
    std::printf("statements: %d\n", o->statements);
    std::printf("invalid_sentences: %d\n", o->invalid_sentences);
    for (int k = 0; k < DBD_OBJECT_KINDS; ++k) std::printf("%s: %d\n", dbd_object_kind_name(k), o->count(k));
    std::printf("includes: %d\n", found);
    std::printf("missing_includes: %d\n", missing);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    plat_set_noninteractive(true);
    std::vector<std::string> files;
    int list_kind = -1;
    bool tokens = false;
    bool statements = false;
    DbdSettings& settings = dbd_settings();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (a.size() > 2 && (a[1] == 'I' || a[1] == 'D') && a[0] == '-') {
                *out = a.substr(2);
                return true;
            }
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a.rfind("-I", 0) == 0) {
            if (!value(&v)) return usage();
            settings.include_dirs.push_back(widen(v.c_str()));
        } else if (a.rfind("-D", 0) == 0) {
            if (!value(&v) || v.empty()) return usage();
            std::size_t eq = v.find('=');
            std::string n = v.substr(0, eq), val = eq == std::string::npos ? "" : v.substr(eq + 1);
            settings.defines.push_back({widen(n.c_str()), widen(val.c_str())});
        } else if (a == "--data") {
            if (i + 1 >= argc) return usage();
            // The data folder: current database files there are loaded
            // instead of parsing, and each parse writes one.
            std::string dir = argv[++i];
            if (!dir.empty() && dir[0] != '/') {
                char cwd[4096];
                if (::getcwd(cwd, sizeof cwd) != nullptr) dir = std::string(cwd) + "/" + dir;
            }
            plat_set_data_folder(widen(dir.c_str()));
            settings.database_files = true;
        } else if (a == "--list") {
            if (i + 1 >= argc) return usage();
            list_kind = kind_of(argv[++i]);
            if (list_kind < 0) return usage();
        } else if (a == "--statements") {
            statements = true;
        } else if (a == "--tokens") {
            tokens = true;
        } else if (a == "-h" || a == "--help") {
            return usage();
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) return usage();
    // The token dump comes from a parse: with --tokens no file is loaded.
    const bool data_given = settings.database_files;
    if (tokens) settings.database_files = false;

    err_tls_alloc();
    ErrorRecord* rec = nullptr;
    if (err_thread_attach(&rec) != 1) {
        std::fprintf(stderr, "dbcheck: no error record\n");
        return 1;
    }
    if (!par_init_all()) {
        std::fprintf(stderr, "dbcheck: error %d\n", err_top_id());
        return 1;
    }
    dbd_install();
    if (tokens) pdrv_hooks().after_step = dump_step;

    int status = 0;
    int total = 0;
    for (const std::string& file : files) {
        err_reset();
        FileRecord* f = nullptr;
        std::u16string path = widen(file.c_str());
        const bool opened = fl_open_file_database(path.c_str(), &f) != 0;
        if (f == nullptr) {
            std::fprintf(stderr, "dbcheck: %s: error %d\n", file.c_str(), err_top_id());
            status = 1;
            continue;
        }
        // Not opened but with a record: the database was built in full but
        // a database file (its own or a header's) could not be written. What
        // was built is printed, then the failure, and the run fails.
        const int write_error = opened ? 0 : err_top_id();
        ++total;
        if (!print_database(f, list_kind, statements, data_given)) {
            std::fprintf(stderr, "dbcheck: %s: no database\n", file.c_str());
            status = 1;
        }
        if (!opened) {
            std::fflush(stdout);
            for (const DbdWriteFailure& w : dbd_write_failures())
                std::fprintf(stderr, "dbcheck: %s: error %d: database file %s not written (error %d)\n",
                             narrow(w.source).c_str(), write_error, narrow(w.database).c_str(), w.error_id);
            if (dbd_write_failures().empty()) std::fprintf(stderr, "dbcheck: %s: error %d\n", file.c_str(), write_error);
            status = 1;
        }
    }
    std::printf("total_files: %d\n", total);
    std::fflush(stdout);
    par_free_all();
    dbd_release_all();
    err_thread_detach();
    return status;
}
