// Whether a loaded file's database is still current, or must be read again
// from its database file, or parsed from its source.
#pragma once

#include <cstdint>
#include <string>

#include "dbm_records.h"

enum : std::int16_t {
    FRL_CURRENT = 0,   // the database in memory is current
    FRL_NOTHING = 1,   // neither a source nor an acceptable database file
    FRL_READ = 2,      // read the stored database file
    FRL_PARSE = 3,     // parse the source
};

struct FlUsability {
    std::int16_t decision = FRL_NOTHING;
    int source_present = 0;
    int db_acceptable = 0;
    SourceStamp source_stamp = {};
    SourceStamp db_stamp = {};
    std::u16string db_path;
};

// 1 when the database in memory is current (decision 0), else 0 with the
// decision in `out`. A database path that cannot be derived raises 10013
// (the answer is then 0 with decision 1).
int fl_database_usable(const FileRecord* rec, FlUsability* out);
