#include "tfix_typedef.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

namespace {

bool deleted(const TokenRecord& t) { return (t.flags & TKF_DELETED) != 0; }
bool stale(const TokenRecord& t) { return (t.flags & TKF_STALE) != 0; }

bool same_name(const WCHAR* a, const WCHAR* b) { return a != nullptr && b != nullptr && db_wcscmp(a, b) == 0; }

bool covers(const ObjectList& l, int line, int ordinal) {
    if (line > l.last_line || line < l.first_line) return false;
    if (line == l.first_line && ordinal < l.start_ordinal) return false;
    if (line == l.last_line && l.end_ordinal > 0 && ordinal > l.end_ordinal) return false;
    return true;
}

// The first line of a scope's body: the line after its header when the list
// records one, else its first line.
int body_start(const ObjectList& l) { return l.next_line > l.first_line ? l.next_line : l.first_line; }

// Insertion of a fixed record with its name counted.
TokenRecord* insert_fixed(FileRecord* f, int list, TokenRecord* rec, int position, int line) {
    auto* insert = db_services().upper.insert_record;
    TokenBlock* block = f->object_lists[list].tokens;
    if (insert == nullptr || block == nullptr) {
        db_raise_alloc(73);
        return nullptr;
    }
    if (insert(f, rec, block, list, position, line) != 0 || err_raised()) return nullptr;
    block = f->object_lists[list].tokens;
    tfix_index_name(block, position, &block->tokens[position]);
    return &block->tokens[position];
}

}  // namespace

int tfix_name_space(int dt) { return (dt == DT_STRUCT_TAG || dt == DT_UNION_TAG || dt == DT_ENUM_TAG) ? 1 : 0; }

bool tfix_is_typedef_like(int dt) {
    return dt == DT_SUSPTD_TYPE || dt == DT_TD_NAME_PRMTV || dt == DT_TD_NAME || dt == DT_TD_USING_SU_TAG ||
           dt == DT_SUSPTD_TYPE_USING_SU_TAG || dt == DT_TD_USING_ENUM_TAG || dt == DT_TD_USING_TD_NAME;
}

int tfix_token_line(FileRecord* f, int number) {
    if (f == nullptr || f->token_index == nullptr || number <= 0 || number >= f->token_index->count) return -1;
    return f->token_index->entries[number].line;
}

void tfix_index_name(TokenBlock* block, int position, const TokenRecord* token) {
    if (block == nullptr || token == nullptr || token->name == nullptr || token->name[0] == 0) return;
    int bucket = tp_first_char_bucket(token->name[0]);
    std::int32_t* slot = block->name_runs[bucket];
    if (slot[0] == -1) {
        slot[0] = position;
        slot[1] = position;
    } else {
        ++slot[1];
    }
    for (int b = bucket + 1; b < DB_NAME_CLASSES; ++b) {
        std::int32_t* s = block->name_runs[b];
        if (s[0] > -1 && s[1] > -1) {
            ++s[0];
            ++s[1];
        }
    }
}

int tfix_search_name(FileRecord* f, const TokenBlock* block, const WCHAR* name, int space, int line_limit,
                     bool skip_stale, int* insert) {
    *insert = block != nullptr ? block->count : 0;
    if (block == nullptr || name == nullptr || name[0] == 0) return -1;
    int bucket = tp_first_char_bucket(name[0]);
    const std::int32_t* run = block->name_runs[bucket];
    int first = run[0];
    int last = run[1];
    if (first < 0 || last < first || last >= block->count) {
        // No run of this first character: the new record goes after the
        // runs of the characters before it.
        int pos = 0;
        for (int b = bucket - 1; b >= 0; --b) {
            if (block->name_runs[b][1] >= 0) {
                pos = block->name_runs[b][1] + 1;
                break;
            }
        }
        *insert = pos <= block->count ? pos : block->count;
        return -1;
    }
    int found = -1;
    int pos = last + 1;
    for (int i = first; i <= last; ++i) {
        const TokenRecord& t = block->tokens[i];
        int c = (t.name != nullptr) ? db_wcscmp(t.name, name) : -1;
        if (c > 0) {
            pos = i;
            break;
        }
        if (c != 0) continue;
        pos = i + 1;
        if (deleted(t) || (skip_stale && stale(t))) continue;
        if (space >= 0 && tfix_name_space(t.data_type) != space) continue;
        if (line_limit >= 0 && tfix_token_line(f, t.number) > line_limit) continue;
        found = i;
    }
    *insert = pos;
    return found;
}

int tkn_typedef_name_kind(FileRecord* f, const WCHAR* name, int line, int ordinal, std::int32_t* typedef_token) {
    *typedef_token = 0;
    if (f == nullptr || f->object_lists == nullptr || name == nullptr) return -1;
    for (int i = f->list_count - 1; i >= 11; --i) {
        ObjectList& l = f->object_lists[i];
        if (l.kind == DummyObjLst || l.kind == IncldFlDbLst || l.tokens == nullptr) continue;
        if ((l.flags & OLF_NOT_COLLECTED) != 0 || !covers(l, line, ordinal)) continue;
        const TokenBlock* b = l.tokens;
        int pos = 0;
        int hit = tfix_search_name(f, b, name, 0, -1, true, &pos);
        if (hit < 0) continue;
        const TokenRecord* answer = &b->tokens[hit];
        if (body_start(l) - 1 >= line && tfix_token_line(f, answer->number) > line) {
            // The use lies before the scope's body: only records declared up
            // to the line count; step back over the later ones.
            answer = nullptr;
            for (int k = hit - 1; k >= 0; --k) {
                const TokenRecord& t = b->tokens[k];
                if (!same_name(t.name, name)) break;
                if (deleted(t) || stale(t) || tfix_name_space(t.data_type) != 0) continue;
                if (tfix_token_line(f, t.number) > line) continue;
                answer = &t;
                break;
            }
            if (answer == nullptr) continue;
        }
        if (tfix_is_typedef_like(answer->data_type)) *typedef_token = answer->number;
        return answer->data_type;
    }
    if (f->list_count > 3 && f->object_lists[3].tokens != nullptr) {
        int pos = 0;
        int hit = tfix_search_name(f, f->object_lists[3].tokens, name, 0, -1, true, &pos);
        if (hit >= 0) {
            const TokenRecord& t = f->object_lists[3].tokens->tokens[hit];
            if (tfix_is_typedef_like(t.data_type)) *typedef_token = t.number;
            return t.data_type;
        }
    }
    return -1;
}

int tkn_find_identifier_type(const WCHAR* name, int line, int ordinal) {
    std::int32_t td = 0;
    return tkn_typedef_name_kind(g_current_file, name, line, ordinal, &td);
}

TokenRecord* tkn_find_or_add_fixed_record(FileRecord* f, int list, const WCHAR* name, int token_code, int line,
                                          int space) {
    if (f == nullptr || list < 0 || list > 3 || list >= f->list_count || f->object_lists[list].tokens == nullptr)
        return nullptr;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    int hit = tfix_search_name(f, b, name, space, -1, false, &pos);
    if (hit >= 0) {
        TokenRecord* t = &b->tokens[hit];
        if (list != 0) return t;
        int dt = t->data_type;
        bool reusable = dt != DT_SUSPTD_TYPE && dt != DT_SUSPTD_TYPE_USING_SU_TAG && dt != DT_STRUCT_TAG &&
                        dt != DT_ENUM_TAG && !stale(*t);
        if (reusable) return t;
        pos = hit + 1;
    }
    TokenRecord rec = {};
    rec.name = const_cast<WCHAR*>(name);
    rec.attributes = TKA_RUN_END;
    rec.number = -1;
    rec.link = -1;
    switch (list) {
    case 1: rec.data_type = token_code == CHAR_CONST ? DT_CHAR_CONST : DT_STRING_CONST; break;
    case 2:
        rec.data_type = (token_code == FLOAT_CONST || token_code == FLOAT_CONST_D || token_code == FLOAT_CONST_L_D)
                            ? DT_FLOAT_CONST
                            : DT_INT_CONST;
        break;
    default: rec.data_type = DT_INT; break;
    }
    return insert_fixed(f, list, &rec, pos, line);
}

TokenRecord* tkn_find_suspected_type_record(FileRecord* f, int list, const WCHAR* name, int line) {
    if ((g_construction_mode & 0x1) != 0) list = 8;
    if (f == nullptr || list < 0 || list >= f->list_count || f->object_lists[list].tokens == nullptr) return nullptr;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    int hit = tfix_search_name(f, b, name, 0, -1, true, &pos);
    if (hit >= 0) {
        // The first live suspected type among the records of the name.
        int k = hit;
        while (k > 0 && same_name(b->tokens[k - 1].name, name)) --k;
        for (; k < b->count && same_name(b->tokens[k].name, name); ++k) {
            const TokenRecord& t = b->tokens[k];
            if (deleted(t) || stale(t)) continue;
            if (t.data_type == DT_SUSPTD_TYPE || t.data_type == DT_SUSPTD_TYPE_USING_SU_TAG) return &b->tokens[k];
        }
        pos = k;
    }
    TokenRecord rec = {};
    rec.data_type = DT_SUSPTD_TYPE;
    rec.attributes = TKA_RUN_END;
    rec.name = const_cast<WCHAR*>(name);
    rec.number = -1;
    rec.link = -1;
    return insert_fixed(f, list, &rec, pos, line);
}
