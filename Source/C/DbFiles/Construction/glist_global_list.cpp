#include "glist_global_list.h"

#include <cstring>

#include "db_enums.h"
#include "dbk_decl_lines.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "decl_state.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "nidx_name_index.h"
#include "obj_lists.h"
#include "rc_token_hash.h"
#include "tcmp_same_type.h"
#include "tfix_typedef.h"
#include "tkn_access.h"
#include "tkn_records.h"

namespace {

bool primitive_or_ptr(int dt) { return (dt >= 1 && dt <= 21) || dt == DT_PTR_TO_PRMTV; }

bool chain_type(int dt) { return dt == DT_PTR_TO || dt == DT_TD_NAME || dt == DT_FN_RETNG || dt == DT_ARRAY_OF; }

// The end of a chain of DT_TD_USING_TD_NAME records (bounded).
const TokenRecord* td_chain_end(FileRecord* f, const TokenRecord* r) {
    for (int steps = 0; r != nullptr && r->data_type == DT_TD_USING_TD_NAME && steps < TCMP_MAX_DEPTH; ++steps)
        r = tkn_get_record(f, r->link);
    return r;
}

bool same_names(const TokenRecord* a, const TokenRecord* b) {
    return a->name != nullptr && b->name != nullptr && db_wcscmp(a->name, b->name) == 0;
}

// Element-wise comparison of two chains of the file's table.
int merge_type_chains(FileRecord* f, std::int32_t fresh, std::int32_t stale) {
    const TypeChainTable* t = f->type_chains;
    if (t == nullptr || fresh < 0 || stale < 0) return fresh == stale ? 1 : 2;
    for (int i = 0; fresh + i < t->count && stale + i < t->count && i <= t->count; ++i) {
        const TypeChainEntry& a = t->entries[fresh + i];
        const TypeChainEntry& b = t->entries[stale + i];
        if (a.code != b.code || a.ref != b.ref) return 2;
        bool la = (a.flags & TCE_LAST) != 0;
        bool lb = (b.flags & TCE_LAST) != 0;
        if (la != lb) return 2;
        if (la) return 1;
    }
    return 2;
}

// The value beside an enumerator work token; null for a record that is no
// enumerator work token.
const DeclEnumValue* enum_value_of(const TokenRecord* work) {
    auto at = reinterpret_cast<std::uintptr_t>(work);
    auto first = reinterpret_cast<std::uintptr_t>(&g_decl_enum_work[0]);
    auto end = reinterpret_cast<std::uintptr_t>(&g_decl_enum_work[DECL_ENUM_TOKENS + 1]);
    if (at < first || at >= end) return nullptr;
    return &g_decl_enum_values[(at - first) / sizeof(TokenRecord)];
}

}  // namespace

GlistHooks& glist_hooks() {
    static GlistHooks hooks;
    return hooks;
}

int tkn_global_list_index() { return (g_construction_mode & 0x1) != 0 ? 8 : 4; }

int tkn_merge_declaration_type(const TokenRecord* fresh, TokenRecord* stale) {
    FileRecord* f = g_current_file;
    int fd = fresh->data_type;
    int sd = stale->data_type;
    if (primitive_or_ptr(fd)) {
        // A pointer to a primitive is not the same object as a primitive.
        if (!primitive_or_ptr(sd) || (fd == DT_PTR_TO_PRMTV) != (sd == DT_PTR_TO_PRMTV)) return 2;
        std::uint8_t end = stale->attributes & TKA_RUN_END;
        stale->data_type = fresh->data_type;
        stale->type_attr = fresh->type_attr;
        stale->attributes = static_cast<std::uint8_t>((fresh->attributes & ~TKA_RUN_END) | end);
        if (fd == DT_TYPED_WITH_ENUM_TAG || fd == DT_ENUM_CONST) stale->link = fresh->link;
        if (fd == DT_PTR_TO_PRMTV) stale->link = (stale->link & ~0xFFFFFF) | (fresh->link & 0xFFFFFF);
        return 1;
    }
    switch (fd) {
    case DT_TYPED_WITH_TD: {
        if (sd != DT_TYPED_WITH_TD) return 2;
        const TokenRecord* a = tkn_get_record(f, fresh->link);
        const TokenRecord* b = tkn_get_record(f, stale->link);
        if (a == nullptr || b == nullptr || ast_same_type(f, a, f, b, 0, 0) != 1) return 2;
        stale->link = fresh->link;
        return 1;
    }
    case DT_TYPED_WITH_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG:
    case DT_TD_USING_SU_TAG: return (sd == fd && stale->link == fresh->link) ? 1 : 2;
    case DT_SUSPTD_TYPE: return stale->number == fresh->number ? 1 : 2;
    case DT_PTR_TO:
    case DT_FN_RETNG:
    case DT_ARRAY_OF:
    case DT_TD_NAME:
        if (sd != fd) return 2;
        return merge_type_chains(f, fresh->link, stale->link);
    case DT_TD_USING_ENUM_TAG:
        if (sd != fd) return 2;
        stale->link = fresh->link;
        return 1;
    case DT_TD_USING_TD_NAME: {
        if (sd == DT_TD_USING_TD_NAME) {
            if (stale->link == fresh->link) return 1;
            const TokenRecord* ea = td_chain_end(f, fresh);
            const TokenRecord* eb = td_chain_end(f, stale);
            auto ok = [](const TokenRecord* r) {
                return r != nullptr && (primitive_or_ptr(r->data_type) || r->data_type == DT_TD_NAME_PRMTV);
            };
            if (ok(ea) && ok(eb)) {
                stale->link = fresh->link;
                return 1;
            }
            return 2;
        }
        const TokenRecord* ea = td_chain_end(f, fresh);
        bool end_ok = ea != nullptr && (ea->data_type == DT_TD_NAME_PRMTV || ea->data_type == DT_PTR_TO_PRMTV);
        if (end_ok && (sd == DT_TD_NAME_PRMTV || sd == DT_PTR_TO_PRMTV)) {
            stale->data_type = fresh->data_type;
            stale->attributes = fresh->attributes;
            stale->type_attr = fresh->type_attr;
            stale->link = fresh->link;
            return 1;
        }
        return 2;
    }
    case DT_LABEL: return sd == DT_LABEL ? 1 : 2;
    default: return 2;
    }
}

int tkn_same_declaration(const TokenRecord* a, const TokenRecord* b) {
    if (a == nullptr || b == nullptr || !same_names(a, b)) return 0;
    FileRecord* f = g_current_file;
    return ast_same_type(f, a, f, b, 0, 1) == 1 ? 1 : 0;
}

int tkn_make_room_in_global_list(int position, FileRecord* file, const TokenRecord* record) {
    int list = tkn_global_list_index();
    if (file == nullptr || list >= file->list_count) return 0;
    TokenBlock* block = file->object_lists[list].tokens;
    if (block == nullptr || block->count == 0) return 0;
    if ((db_update_mode() || db_undo_update_active()) && position < block->count) {
        TokenRecord* s = &block->tokens[position];
        if ((s->flags & TKF_STALE) != 0 && same_names(s, record) && tkn_merge_declaration_type(record, s) == 1) {
            int line = tfix_token_line(file, s->number);
            if (tkn_update_token_line(s, line) == 1) {
                int k = g_decl_stmt.collect_kind;
                if (k == LT_STRUCT_DCLN || k == LT_STRUCT_DCLN_LST_TRLR || k == LT_ENUM_LST_TRLR)
                    s->flags &= ~0x1u;
                return 1;
            }
        }
    }
    tkn_shift_records_up(file->token_index, block, position);
    if (position < block->count)
        std::memmove(&block->per_token[position + 1], &block->per_token[position],
                     sizeof(std::int32_t) * static_cast<std::size_t>(block->count - position));
    block->per_token[position] = 0;
    std::memset(&block->tokens[position], 0, sizeof(TokenRecord));
    db_token_block_changed(block);
    return 0;
}

namespace {

// The run owner of a record lies in a local list or a dummy list: its span
// is not recomputed during the whole-file parse's passes.
bool owner_in_local_scope(FileRecord* file, const TokenRecord* rec) {
    int owner = tkn_list_owner(file, rec);
    if (owner <= 0 || file->token_index == nullptr || owner >= file->token_index->count) return false;
    int list = file->token_index->entries[owner].list;
    if (list < 0 || list >= file->list_count) return false;
    int kind = file->object_lists[list].kind;
    return kind == LocalObjLst || kind == DummyObjLst;
}

}  // namespace

TokenRecord* tkn_add_to_global_list(FileRecord* file, const TokenRecord* run, int position, int line) {
    int list = tkn_global_list_index();
    if (file == nullptr || run == nullptr || list >= file->list_count || file->object_lists[list].tokens == nullptr)
        return nullptr;
    TokenBlock* block = file->object_lists[list].tokens;
    bool append = position == -1;
    bool pass_active = glist_hooks().parse_pass_active != nullptr && glist_hooks().parse_pass_active() == 1;
    int p = append ? block->count : position;
    if (p < 0 || p > block->count) p = block->count;
    int first = p;
    // Run ends: inside a run the inserted records lose their end mark; after
    // a run's end they take it over.
    bool keep_end = true;
    if (!append && p > 0) {
        TokenRecord& before = block->tokens[p - 1];
        if ((before.attributes & TKA_RUN_END) != 0)
            before.attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
        else
            keep_end = false;
    }
    for (int k = 0; k <= DECL_MEMBER_TOKENS * 2; ++k) {
        const TokenRecord src = run[k];
        bool last = (src.attributes & TKA_RUN_END) != 0;
        block = file->object_lists[list].tokens;
        if (block->count + 1 >= block->capacity) {
            db_grow_token_list(block);
            if (err_raised()) return nullptr;
        }
        TokenRecord* rec = nullptr;
        bool merged = false;
        if (!append && p < block->count) {
            merged = tkn_make_room_in_global_list(p, file, &src) == 1;
            if (err_raised()) return nullptr;
        }
        if (merged) {
            rec = &block->tokens[p];
            file->token_index->entries[rec->number].line = line;
            if ((rec->attributes & TKA_RUN_END) != 0 && !last)
                rec->attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
        } else {
            rec = &block->tokens[p];
            *rec = src;
            rec->first_ref = 0;
            rec->flags &= ~0x80u;
            rec->def_file = 0;
            rec->def_token = 0;
            rec->name = nullptr;
            if (last && !keep_end) rec->attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
            ++block->count;  // counted before the pool grows: it moves with it
            if (src.name != nullptr) {
                // A heap copy: the name may be of any length and may lie in
                // the pool that is about to move.
                WCHAR* copy = db_wcsdup(src.name);
                if (copy == nullptr) {
                    db_raise_alloc(73);
                    return nullptr;
                }
                int n = db_wcslen(copy) + 1;
                while (block->names_used + n >= block->names_capacity) {
                    db_grow_token_text_pool(block);
                    if (err_raised()) {
                        db_free(copy);
                        return nullptr;
                    }
                }
                rec = &block->tokens[p];
                WCHAR* dst = block->names + block->names_used;
                std::memcpy(dst, copy, sizeof(WCHAR) * static_cast<std::size_t>(n));
                block->names_used += n;
                rec->name = dst;
                db_free(copy);
            }
            rec->number = tkn_new_token_number(file, list, p, line);
            db_token_block_changed(block);
            if (rec->number == -1 || err_raised()) return nullptr;
            block = file->object_lists[list].tokens;
            rec = &block->tokens[p];
            if (append) {
                rec->link = src.number;
                rec->flags |= TKF_OWNER_LINK;
            }
            int dt = rec->data_type;
            if (dt == DT_TYPED_WITH_TD) {
                std::int32_t out = 0;
                if (ast_chain_target(tkn_get_record(file, rec->link), &out) == 1) rec->flags |= TKF_HAS_FUNCTION;
            } else if (chain_type(dt) && !append && src.link >= 0 && src.link < DECL_CHAIN_SIZE) {
                std::uint16_t has_function = 0;
                std::int32_t at = rc_copy_type_chain(file, &g_work_type_chain[src.link], &has_function);
                if (err_raised()) return nullptr;
                rec = &file->object_lists[list].tokens->tokens[p];
                rec->link = at;
                rec->flags |= (dt == DT_FN_RETNG || has_function) ? TKF_HAS_FUNCTION : TKF_DERIVED;
            }
        }
        if ((db_recollecting() || pass_active) && !append && !(pass_active && owner_in_local_scope(file, rec))) {
            auto* scope = db_services().update.update_token_scope;
            if (scope != nullptr) scope(rec, 5, -1, -1);
        }
        ++p;
        if (last) break;
    }
    block = file->object_lists[list].tokens;
    if (glist_follows_omitted_entity(file, line))
        for (int i = first; i < p && i < block->count; ++i) block->tokens[i].flags |= GLIST_TKF_AFTER_OMITTED;
    return first < block->count ? &block->tokens[first] : nullptr;
}

bool glist_follows_omitted_entity(FileRecord* file, int line) {
    if (file == nullptr || file != g_current_file || file->line_index == nullptr || file->lt_blocks == nullptr ||
        line < 0 || line > file->line_index->line_count)
        return false;
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    c.last_line = line;
    c.ordinal = lt_line_value(line) > 0 ? lt_statement_entity_count(line) + 1 : 1;
    lt_cursor_prev_entity(&c);
    if (c.kind == SE_BOF || c.kind == SE_EOF) return false;
    if ((c.entry_flags & GLIST_ENTRY_IN_OMITTED) != 0) return true;
    return c.kind >= LT_CC_IF && c.kind <= LT_CC_ENDIF && (c.entry_flags & GLIST_ENTRY_OPENS_OMITTED) != 0;
}

int obj_add_member_tokens(FileRecord* file, int owner, TokenRecord* run, int line) {
    if (file == nullptr || run == nullptr || file->token_index == nullptr || owner <= 0 ||
        owner >= file->token_index->count)
        return -1;
    int list = file->token_index->entries[owner].list;
    if (list < 0 || list >= file->list_count || file->object_lists[list].tokens == nullptr) return -1;
    MemberTable* mt = file->member_table;
    if (mt == nullptr) return -1;
    int result = mt->count;
    int appended = 0;
    for (int k = 0; k <= DECL_ENUM_TOKENS; ++k) {
        TokenRecord& src = run[k];
        bool last = (src.attributes & TKA_RUN_END) != 0;
        if (mt->count >= mt->capacity) {
            db_grow_member_table(file);
            if (err_raised()) return -1;
            mt = file->member_table;
        }
        int entity = src.number;
        // The implicit value offset stays with the constant (its extra
        // value): the link names the owner from here on.
        std::int32_t offset = src.link;
        src.size = offset;
        src.data_type = DT_ENUM_CONST;
        src.link = owner;
        TokenBlock* block = file->object_lists[list].tokens;
        int pos = 0;
        int hit = tfix_search_name(file, block, src.name, -1, -1, false, &pos);
        TokenRecord* rec = nullptr;
        if (hit >= 0) {
            TokenRecord* s = &block->tokens[hit];
            auto* merge = glist_hooks().merge_source_type;
            int merged = merge != nullptr ? merge(&src, s) : tkn_merge_declaration_type(&src, s);
            if ((s->flags & TKF_STALE) != 0 && merged == 1 && tkn_update_token_line(s, line) == 1) {
                rec = s;
                rec->size = offset;
                rec->flags = (rec->flags & ~DTW_EXPLICIT_VALUE) | (src.flags & DTW_EXPLICIT_VALUE);
            }
            pos = hit + 1;
        }
        if (rec == nullptr) {
            TokenRecord copy = src;
            copy.number = -1;
            copy.flags &= ~static_cast<std::uint32_t>(DTW_ENTITY_IN_NUMBER);
            copy.attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
            if (tkn_insert_record(file, &copy, block, list, pos, line) != 0) return -1;
            block = file->object_lists[list].tokens;
            rec = &block->tokens[pos];
            rc_index_token_name(block, pos, rec);
            rec->link = owner;
            std::int32_t number = rec->number;
            ast_register_token_name(file, rec);
            if (err_raised()) return -1;
            rec = tkn_get_record(file, number);
        }
        if (err_raised()) return -1;
        mt->entries[mt->count].token = rec->number;
        mt->entries[mt->count].last_of_list = 0;
        ++mt->count;
        ++appended;
        std::int32_t number = rec->number;
        if (auto* set = glist_hooks().set_component_entity; set != nullptr && entity > 0)
            set(entity, number, 64);
        // An explicit value is bound to the constant; the walk of its names
        // may add records, so nothing is kept across it but the number.
        if (const DeclEnumValue* v = enum_value_of(run + k);
            v != nullptr && v->node != nullptr && (src.flags & DTW_EXPLICIT_VALUE) != 0 && file == g_current_file) {
            if (auto* bind = glist_hooks().bind_value; bind != nullptr) {
                bind(v->node, v->owner_entity, number);
                if (err_raised()) return -1;
                mt = file->member_table;
            }
        }
        if (last) break;
    }
    if (appended > 0) mt->entries[mt->count - 1].last_of_list = 1;
    return result;
}
