// Declaration lines, referrer lines, run ends and record marks.
#include "dbk_decl_lines.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "tkn_access.h"

DbkHooks& dbk_hooks() {
    static DbkHooks hooks;
    return hooks;
}

namespace {

constexpr int kGlobalList = 4;
constexpr int kTagToDummy = 11;
constexpr std::uint32_t kUseReleased = 0x10;

TokenIndexEntry* entry_of(FileRecord* f, const TokenRecord* r) {
    if (f == nullptr || r == nullptr || f->token_index == nullptr || r->number <= 0 ||
        r->number >= f->token_index->count)
        return nullptr;
    TokenIndexEntry* e = &f->token_index->entries[r->number];
    return e->list >= 0 && e->list < f->list_count ? e : nullptr;
}

int line_of(FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].line;
}

bool is_tag(int dt) { return dt == DT_STRUCT_TAG || dt == DT_UNION_TAG; }

void set_linked_line(FileRecord* f, const TokenRecord* r, int line) {
    if (!is_tag(r->data_type) || f->token_index == nullptr || r->link <= 0 || r->link >= f->token_index->count) return;
    f->token_index->entries[r->link].line = line;
}

// Position of the run head at or before the position in list 4.
int run_head(const TokenBlock* b, int position) {
    for (int p = position; p >= 0; --p)
        if (b->tokens[p].flags & TKF_OWNER_LINK) return p;
    return -1;
}

}  // namespace

int tkn_list_owner(FileRecord* f, const TokenRecord* r) {
    TokenIndexEntry* e = entry_of(f, r);
    if (e == nullptr || e->list != kGlobalList) return -1;
    const TokenBlock* b = f->object_lists[kGlobalList].tokens;
    int h = run_head(b, e->position);
    return h < 0 ? -1 : b->tokens[h].link;
}

int tkn_run_head_line(FileRecord* f, int owner) {
    const TokenRecord* o = tkn_get_record(f, owner);
    if (o == nullptr) return -1;
    const TokenRecord* target = tkn_get_record(f, o->link);
    TokenIndexEntry* e = entry_of(f, target);
    if (e == nullptr || e->list != kGlobalList) return -1;
    const TokenBlock* b = f->object_lists[kGlobalList].tokens;
    int h = run_head(b, e->position);
    return h < 0 ? -1 : line_of(f, b->tokens[h].number);
}

void tkn_fix_list_token_line(TokenRecord* r, int a) {
    FileRecord* f = g_current_file;
    TokenIndexEntry* e = entry_of(f, r);
    if (e == nullptr) return;
    int list = e->list;
    int d = e->line;
    const ObjectList& l = f->object_lists[list];
    bool pending = (e->flags & DBK_LINE_PENDING) != 0;
    if (list == kGlobalList) {
        int owner = tkn_list_owner(f, r);
        if (owner > 0) {
            int h = tkn_run_head_line(f, owner);
            const TokenIndexEntry* oe = entry_of(f, tkn_get_record(f, owner));
            bool owner_copied = oe != nullptr && (f->object_lists[oe->list].kind == DummyObjLst ||
                                                  f->object_lists[oe->list].kind == UndeclUndef);
            if ((a < d || (d == h && r->use_count == 0 && r->type_use_count == 0) || pending) &&
                ((r->flags & 0x1) || owner_copied))
                e->line = a;
        } else if (a < d) {
            e->line = a;
        }
    } else if (list == 5) {
        // Parameters keep their line.
    } else if (list == 6) {
        if ((r->flags & 0x1) && a < d) e->line = a;
    } else if (list < 11 || l.kind == DummyObjLst) {
        if ((d == l.first_line && r->use_count < 1) || a < d || pending) {
            e->line = a;
            set_linked_line(f, r, a);
        }
    }
    e->flags &= ~DBK_LINE_PENDING;
}

void tkn_settle_declaration_line(TokenRecord* r) {
    FileRecord* f = g_current_file;
    TokenIndexEntry* e = entry_of(f, r);
    if (e == nullptr || r->use_count >= 1) return;
    int list = e->list;
    if (list == kGlobalList) {
        int owner = tkn_list_owner(f, r);
        const TokenIndexEntry* oe = owner > 0 ? entry_of(f, tkn_get_record(f, owner)) : nullptr;
        bool owner_in_dummy = oe != nullptr && f->object_lists[oe->list].kind == DummyObjLst;
        if (owner_in_dummy || (r->flags & 0x1)) e->line = owner > 0 ? tkn_run_head_line(f, owner) : 0;
        return;
    }
    if (list == 0 || list == 3 || f->object_lists[list].kind == DummyObjLst) {
        int line = f->object_lists[list].first_line;
        e->line = line;
        set_linked_line(f, r, line);
        if (is_tag(r->data_type) && dbk_hooks().propagate_run_line) dbk_hooks().propagate_run_line(f, r->number);
    }
}

int tkn_earliest_referrer_line(int number) {
    FileRecord* f = g_current_file;
    const TokenRecord* r = tkn_get_record(f, number);
    if (r == nullptr || f->ref_store == nullptr || r->first_ref <= 0) return -1;
    const ReferenceStore* s = f->ref_store;
    int rec = -1;
    for (int i = r->first_ref, guard = 0; i > 0 && i < s->links->count && guard < s->links->count; ++guard) {
        int candidate = s->links->entries[i].record;
        if (candidate >= 0 && candidate < s->records->count && s->records->entries[candidate].kind == kTagToDummy) {
            rec = candidate;
            break;
        }
        i = s->links->entries[i].next;
    }
    if (rec < 0) return -1;
    const RefRecord& rr = s->records->entries[rec];
    int best = f->line_index != nullptr ? f->line_index->line_count + 1 : 0x7FFFFFFF;
    bool any = false;
    for (int k = rr.first_use; k < rr.first_use + rr.count && k < s->uses->count; ++k) {
        const UseEntry& u = s->uses->entries[k];
        if (u.kind & kUseReleased) continue;  // the use entry's flag word
        int line = line_of(f, u.value);
        if (line >= 0 && line < best) {
            best = line;
            any = true;
        }
    }
    return any ? best : line_of(f, number);
}

void tkn_mark_declaration_head(TokenRecord* r) {
    FileRecord* f = g_current_file;
    TokenIndexEntry* e = entry_of(f, r);
    if (e == nullptr || !(r->attributes & TKA_RUN_END)) return;
    TokenBlock* b = f->object_lists[e->list].tokens;
    int p = e->position;
    for (;;) {
        TokenRecord& at = b->tokens[p];
        if (at.flags & TKF_OWNER_LINK) {
            at.attributes |= TKA_RUN_END;
            if (dbk_hooks().release_unused_owner) dbk_hooks().release_unused_owner(f, at.link);
            return;
        }
        if (p == 0) return;
        TokenRecord& before = b->tokens[p - 1];
        if (before.flags & TKF_DELETED) {
            --p;
            continue;
        }
        before.attributes |= TKA_RUN_END;
        if ((before.flags & TKF_OWNER_LINK) && dbk_hooks().release_unused_owner)
            dbk_hooks().release_unused_owner(f, before.link);
        return;
    }
}

void tkn_mark_token(FileRecord* f, TokenRecord* r) {
    if (f == nullptr || r == nullptr) return;
    r->flags |= TKF_MARKED;
    f->search_mark[0] = 1;
}

void tkn_clear_file_token_marks(FileRecord* f) {
    if (f == nullptr || f->object_lists == nullptr) return;
    for (int i = 0; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == IncldFlDbLst || l.tokens == nullptr) continue;
        for (int k = 0; k < l.tokens->count; ++k) l.tokens->tokens[k].flags &= ~TKF_MARKED;
    }
}

void tkn_clear_all_token_marks() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (!fr_usable(f)) continue;
        tkn_clear_file_token_marks(f);
        f->search_mark[0] = 0;
    }
}

void tkn_clear_marked_files() {
    for (int i = 1; i < g_file_count; ++i) {
        FileRecord* f = &g_file_records[i];
        if (!fr_usable(f) || f->search_mark[0] != 1) continue;
        tkn_clear_file_token_marks(f);
        f->search_mark[0] = 0;
    }
}
