// The usability decision of a loaded file's database.
#include "freload_usable.h"

#include <cstring>

#include "dbf_files.h"
#include "dbf_format.h"
#include "err_record.h"
#include "plat_paths.h"

namespace {
bool same(const SourceStamp& a, const SourceStamp& b) { return doc_compare_file_times(&a, &b) == 0; }
}  // namespace

int fl_database_usable(const FileRecord* rec, FlUsability* out) {
    *out = FlUsability{};
    if (rec == nullptr || rec->source_path == nullptr) return 0;
    if (plat_file_exists(rec->source_path) && util_file_mod_time(rec->source_path, &out->source_stamp) == 0)
        out->source_present = 1;
    else
        out->source_stamp = DB_DEFAULT_SOURCE_STAMP;
    out->db_path = dbf_database_path(rec->source_path, false);
    if (out->db_path.empty()) {
        g_error_in_id = 604;
        err_raise(DBF_ERR_PATH, 2, 0);
        return 0;
    }
    SourceStamp header_stamp = DB_DEFAULT_SOURCE_STAMP;
    std::uint8_t header[DBF_HEADER_SIZE];
    int note = 0;
    if (util_file_mod_time(out->db_path.c_str(), &out->db_stamp) == 0 &&
        db_read_file_header(out->db_path.c_str(), &note, header) == 1) {
        for (int i = 0; i < 9; ++i) header_stamp.fields[i] = dbf_get_i32(header + DBF_OFF_SOURCE_STAMP + 4 * i);
        // A file shown in an editor takes only a database written after a
        // complete parse.
        out->db_acceptable = rec->view_uses > 0 ? note : 1;
    } else {
        out->db_stamp = DB_DEFAULT_SOURCE_STAMP;
    }
    const bool had_source = (rec->state & FRS_SOURCE_PRESENT) != 0;
    const bool db_present = (rec->state & FRS_DB_PRESENT) != 0;
    const bool foreign = (rec->state & FRS_DB_FOREIGN) != 0;
    const bool ok = out->db_acceptable != 0;
    const bool db_same = same(out->db_stamp, rec->db_file_stamp);
    std::int16_t d;
    if (had_source && out->source_present) {
        d = same(out->source_stamp, rec->source_stamp) && db_present && !foreign && ok && db_same ? FRL_CURRENT
                                                                                                   : FRL_PARSE;
    } else if (had_source) {
        if (db_present && ok)
            d = db_same && same(header_stamp, rec->source_stamp) ? FRL_CURRENT : FRL_READ;
        else
            d = FRL_NOTHING;
    } else if (out->source_present) {
        d = ok ? FRL_READ : FRL_PARSE;
    } else if (db_present && !foreign) {
        d = !ok ? FRL_NOTHING : db_same ? FRL_CURRENT : FRL_READ;
    } else {
        d = ok ? FRL_READ : FRL_NOTHING;
    }
    out->decision = d;
    return d == FRL_CURRENT ? 1 : 0;
}
