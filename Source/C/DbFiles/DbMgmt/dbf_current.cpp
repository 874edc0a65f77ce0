// Name rule of database files, stamps and hashes, header readers and the
// up-to-date check.
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>

#include "dbf_files.h"
#include "dbm_services.h"
#include "err_record.h"
#include "plat_md5.h"
#include "plat_paths.h"
#include "settings_options.h"

std::u16string dbf_database_path(const WCHAR* source_path, bool create) {
    if (source_path == nullptr || !plat_path_is_absolute(source_path)) return {};
    std::u16string source = plat_path_normalize(source_path);
    std::u16string name = plat_path_name(source);
    if (name.empty() || name == u"." || name == u"..") return {};
    std::u16string folder = plat_path_folder(source);
    std::size_t dot = name.rfind(u'.');
    std::u16string base = dot == std::u16string::npos ? name : name.substr(0, dot);
    std::u16string ext = dot == std::u16string::npos ? u"." : name.substr(dot);
    if (ext.size() > 254) ext.resize(254);
    char16_t mark = g_opt_scfdfe != 0 ? g_opt_scfdfe : u'$';
    std::u16string data = plat_data_folder();
    if (data.empty()) return {};
    std::u16string dir = data + u"/DRV" + (folder.empty() || folder == u"/" ? u"" : folder);
    if (create && !plat_ensure_folder(dir)) return {};
    return dir + u"/" + base + ext + mark;
}

int util_file_mod_time(const WCHAR* path, SourceStamp* out) {
    *out = SourceStamp{};
    if (path == nullptr) return -1;
    struct stat st;
    if (::stat(plat_path_to_native(path).c_str(), &st) != 0) return -1;
    std::time_t t = st.st_mtime;
    struct tm lt;
    if (localtime_r(&t, &lt) == nullptr) return -1;
    std::int32_t v[9] = {lt.tm_sec, lt.tm_min, lt.tm_hour, lt.tm_mday, lt.tm_mon,
                         lt.tm_year, lt.tm_wday, lt.tm_yday, lt.tm_isdst};
    std::memcpy(out->fields, v, sizeof(v));
    return 0;
}

int doc_compare_file_times(const SourceStamp* a, const SourceStamp* b) {
    static const int k_order[6] = {5, 4, 3, 2, 1, 0};  // year, month, day, hour, minute, second
    for (int i : k_order) {
        if (a->fields[i] != b->fields[i]) return a->fields[i] > b->fields[i] ? 1 : -1;
    }
    return 0;
}

int doc_hash_file(const WCHAR* path, std::uint8_t out[DBF_HASH_SIZE]) {
    std::memset(out, 0, DBF_HASH_SIZE);
    if (path == nullptr) return 0;
    return plat_md5_file(path, out) ? 1 : 0;
}

int db_read_file_header(const WCHAR* db_path, int* note, std::uint8_t* header) {
    if (note != nullptr) *note = 0;
    if (db_path == nullptr) return 0;
    std::FILE* f = std::fopen(plat_path_to_native(db_path).c_str(), "rb");
    if (f == nullptr) return 0;
    std::uint8_t h[DBF_HEADER_SIZE];
    bool read = std::fread(h, 1, DBF_HEADER_SIZE, f) == DBF_HEADER_SIZE;
    std::fclose(f);
    if (!read) return 0;
    int completeness = db_accept_file_header(h);
    if (completeness < 0) return 0;
    if (header != nullptr) std::memcpy(header, h, DBF_HEADER_SIZE);
    if (note != nullptr) *note = completeness == 2 ? 1 : 0;
    return 1;
}

int db_read_header_triple(const WCHAR* db_path, std::int32_t out[3]) {
    std::FILE* f = db_path != nullptr ? std::fopen(plat_path_to_native(db_path).c_str(), "rb") : nullptr;
    if (f == nullptr) {
        dbf_fail(377, DBF_ERR_READ);
        return 0;
    }
    std::uint8_t h[DBF_HEADER_SIZE];
    bool read = std::fread(h, 1, DBF_HEADER_SIZE, f) == DBF_HEADER_SIZE;
    std::fclose(f);
    if (!read) return 0;
    out[0] = dbf_dir_get(h, DBD_LINE_COUNT);
    out[1] = dbf_dir_get(h, DBD_STATEMENT_COUNT);
    out[2] = dbf_dir_get(h, DBD_PROJECT_INDEX);
    return 1;
}

void fl_check_database_current(const WCHAR* source_path, const WCHAR* db_path, bool options_wanted,
                               int requested_encoding, DbfCurrentResult* out) {
    *out = DbfCurrentResult{};
    if (util_file_mod_time(source_path, &out->source_stamp) == 0 && plat_file_exists(source_path)) {
        out->source_found = 1;
    } else {
        out->source_stamp = SourceStamp{};
    }
    std::uint8_t header[DBF_HEADER_SIZE] = {};
    int note = 0;
    if (db_path != nullptr && db_read_file_header(db_path, &note, header) == 1) {
        if (util_file_mod_time(db_path, &out->db_stamp) != 0) {
            out->db_stamp = SourceStamp{};
            return;
        }
        out->db_accepted = 1;
        out->note = note;
    } else {
        std::memset(header, 0, sizeof(header));
    }
    auto* pending = db_services().format.path_matches_pending_path;
    int pseudo_now = (pending != nullptr && source_path != nullptr && pending(source_path) == 1) ? 1 : 0;
    std::uint32_t state = cfg_get_u32(header + DBF_OFF_STATE);
    int completeness = static_cast<int>(state & 7u);
    int current = 0;
    if (completeness == 1 || completeness == 3) {
        current = 0;
    } else if (static_cast<int>((state >> 4) & 1u) != pseudo_now) {
        current = 0;
    } else if (requested_encoding != TENC_AUTO && static_cast<int>((state >> 5) & 7u) != requested_encoding) {
        current = 0;
    } else if (out->source_found && out->db_accepted) {
        // A placeholder (completeness 0) stands for no complete parse.
        if (completeness == 0) {
            current = 0;
        } else {
            SourceStamp stored;
            for (int i = 0; i < 9; ++i) stored.fields[i] = dbf_get_i32(header + DBF_OFF_SOURCE_STAMP + 4 * i);
            static const std::uint8_t no_hash[16] = {};
            const bool has_hash = std::memcmp(header + DBF_OFF_HASH, no_hash, 16) != 0;
            if (doc_compare_file_times(&stored, &out->source_stamp) == 0) {
                // Stamps count whole seconds: a change saved in the second
                // the file was parsed keeps the stamp, so a stored hash
                // must agree as well.
                current = 1;
                std::uint8_t hash[DBF_HASH_SIZE];
                if (has_hash && doc_hash_file(source_path, hash) == 1 &&
                    std::memcmp(hash, header + DBF_OFF_HASH, 16) != 0)
                    current = 0;
            } else {
                std::uint8_t hash[DBF_HASH_SIZE];
                if (doc_hash_file(source_path, hash) == 1 && std::memcmp(hash, header + DBF_OFF_HASH, 16) == 0)
                    current = 1;
            }
        }
    }
    DbfServices& sv = dbf_services();
    if (current && sv.font_check != nullptr) {
        if (sv.font_check(header + DBF_OFF_FONT1, 1) != 2 || sv.font_check(header + DBF_OFF_FONT2, 2) != 2) current = 0;
    }
    out->current = current;
    if (options_wanted && current) {
        if ((state & (1u << 3)) != 0) {
            out->options_match = 1;
        } else if (dbf_dir_get(header, DBD_VERSION) != 1) {
            dbf_fail(1, DBF_ERR_READ);
        } else if (sv.stored_options_match == nullptr) {
            out->options_match = 1;
        } else {
            DbfIn in;
            if (dbf_in_open(&in, db_path) && dbf_in_seek(&in, dbf_dir_get(header, DBD_FORMAT_OFF)))
                out->options_match = sv.stored_options_match(&in, source_path) == 1 ? 1 : 0;
        }
    }
    if (!out->db_accepted) out->note = 0;
}
