#include "ref_referrers.h"

#include "dbm_tables.h"
#include "err_record.h"
#include "ref_records.h"

int tkn_add_referrers(TokenRecord* record) {
    FileRecord* f = g_current_file;
    if (record == nullptr || f == nullptr || f->ref_store == nullptr || g_ref_work.count <= 0) return 0;
    int rec = ast_find_ref_record(record, REF_KIND_TAG_TO_DUMMY);
    if (rec < 0) return 0;
    ReferenceStore* s = f->ref_store;
    RefRecord* r = &s->records->entries[rec];
    if (r->count == 0) r->first_use = s->uses->count;
    // Numbers already present are dropped from the buffer.
    int fresh = 0;
    for (int k = 0; k < g_ref_work.count; ++k) {
        RefWorkEntry& w = g_ref_work.entries[k];
        bool present = false;
        for (int i = r->first_use; i < r->first_use + r->count && !present; ++i)
            present = !(use_flags(s->uses->entries[i]) & REF_USE_RELEASED) && s->uses->entries[i].value == w.token;
        for (int j = 0; j < k && !present; ++j) present = g_ref_work.entries[j].token == w.token;
        if (present)
            w.token = -1;
        else
            ++fresh;
    }
    if (fresh == 0) return 0;
    while (s->uses->count + fresh >= s->uses->capacity) {
        int before = s->uses->capacity;
        db_grow_use_table(s->uses);
        if (err_raised() || s->uses->capacity <= before) return 0;
    }
    r = &s->records->entries[rec];
    int at = r->first_use + r->count;
    if (at < s->uses->count) ast_insert_use_entries(f, rec, fresh);
    int added = 0;
    for (int k = 0; k < g_ref_work.count; ++k) {
        if (g_ref_work.entries[k].token == -1) continue;
        UseEntry& u = s->uses->entries[at + added];
        u.value = g_ref_work.entries[k].token;
        use_set_flags(u, REF_USE_RUN_START);
        use_set_share(u, 1);
        ++added;
        ++s->uses->count;
        ++s->records->entries[rec].count;
    }
    return added;
}
