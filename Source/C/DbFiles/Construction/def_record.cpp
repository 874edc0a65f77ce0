#include "def_record.h"
#include "nidx_name_index.h"

#include <vector>

#include "cons_state.h"
#include "db_enums.h"
#include "err_record.h"
#include "obj_lists.h"
#include "rc_token_hash.h"
#include "tkn_access.h"
#include "tkn_records.h"

std::int32_t g_def_first_line = 0;
std::int32_t g_def_last_line = 0;
std::uint8_t g_def_constant_body = 0;
std::uint8_t g_def_carried_flag = 0;

DefHooks& def_hooks() {
    static DefHooks h;
    return h;
}

namespace {


// A definition inside an omitted conditional block goes to a list of its
// own, marked omitted, so that it is kept as an object of the file but is
// not found for expansion after the block ends (the list's last line is
// then cut back to the block's end). Definitions of the taken branches and
// of the omitted ones never share a list.
bool omitted_definition() { return g_in_omitted_block != 0; }

int default_macro_list(int first_line, int /*last_line*/) {
    FileRecord* f = g_current_file;
    const bool omitted = omitted_definition();
    for (int i = f->list_count - 1; i >= OL_FIXED_LISTS; --i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind != PRPObjLst || l.tokens == nullptr) continue;
        if (l.first_line <= first_line && l.next_line >= first_line)
            return ((l.flags & OLF_IN_OMITTED) != 0) == omitted ? i : -1;
        if (l.first_line <= first_line) break;
    }
    return -1;
}

void raise_params() {
    g_error_in_id = DEF_OP_PARAMS;
    err_fail(DEF_ERR_PARAMS);
}

// The list of the statement, its line range widened to the statement.
int statement_list(int first, int last) {
    FileRecord* f = g_current_file;
    auto pick = def_hooks().macro_list_for_line ? def_hooks().macro_list_for_line : default_macro_list;
    int li = pick(first, last);
    if (li >= 0 && li < f->list_count) {
        ObjectList& l = f->object_lists[li];
        if (l.next_line <= last) l.next_line = last + 1;
        if (l.last_line <= last) l.last_line = last + 1;
        if (l.first_line > first) l.first_line = first;
        olx_lines_changed(f, li);
        return li;
    }
    StatementExtent ext{};
    ext.kind = PRPObjLst;
    ext.first_line = first;
    ext.next_line = last + 1;
    ext.last_line = last + 1;
    if (omitted_definition()) {
        // The end of the block is not known yet (the line index grows with
        // the parse): the list stays open until the directive that closes
        // the block cuts it back there.
        ext.flags |= OLF_IN_OMITTED;
        ext.last_line = OBJ_OPEN_END_LINE;
    }
    return obj_insert_list(&ext);
}

bool is_name_code(int code) { return code == IDFR || (code >= CD_UNDEF && code <= KY_WHILE); }

struct Recording {
    FileRecord* file = nullptr;
    int list = -1;
    int position = -1;

    TokenRecord* token() const {
        if (list < 0 || position < 0) return nullptr;
        TokenBlock* b = file->object_lists[list].tokens;
        return (b && position < b->count) ? &b->tokens[position] : nullptr;
    }
};

// Steps 1 to 4 shared by the three recorders.
bool common_start(int data_type, Recording* r) {
    r->file = g_current_file;
    if (r->file == nullptr || g_macro_token_list.count < 2) {
        raise_params();
        return false;
    }
    const TokenRecord& name = g_macro_token_list.tokens[1];
    if (!is_name_code(name.data_type) || name.name == nullptr) {
        raise_params();
        return false;
    }
    r->list = statement_list(g_def_first_line, g_def_last_line);
    if (r->list < 0 || err_raised()) return false;
    if (name.data_type >= CD_UNDEF && name.data_type <= KY_WHILE) {
        r->file->state |= FRS_KEYWORD_MACRO;
        r->file->object_lists[r->list].flags |= OLF_KEYWORD_MACRO;
    }
    TokenRecord rec{};
    rec.data_type = static_cast<std::uint8_t>(data_type);
    rec.name = name.name;
    rec.number = -1;
    r->position = obj_enter_token(r->list, &rec, g_def_first_line);
    return r->position >= 0;
}

void fail(Recording& r, bool function_like) {
    TokenRecord* t = r.token();
    if (t == nullptr) return;
    if (function_like) t->flags |= TKF_MARKED;
    if (def_hooks().mark_token_deleted)
        def_hooks().mark_token_deleted(r.file, t);
    else
        t->flags |= TKF_DELETED;
}

void apply_name_flags(TokenRecord* t) {
    if (g_def_constant_body) t->flags |= DEF_TKF_CONSTANT_BODY;
    if (g_def_carried_flag) {
        t->flags |= DEF_TKF_CARRIED;
        g_def_carried_flag = 0;
    }
}

bool append_use(FileRecord* f, std::int32_t record, std::uint32_t kind, std::int32_t value) {
    UseTable* u = f->ref_store->uses;
    if (u->count >= u->capacity) {
        db_grow_use_table(u);
        if (err_raised()) return false;
    }
    u->entries[u->count++] = UseEntry{0, kind, value};
    ++f->ref_store->records->entries[record].count;
    return true;
}

void store_entities(const std::vector<std::int32_t>& kinds, const std::vector<std::int32_t>& values) {
    if (def_hooks().store_entities)
        def_hooks().store_entities(kinds.data(), values.data(), static_cast<int>(kinds.size()), g_def_first_line,
                                   g_def_last_line);
}

bool append_short_text(FileRecord* f, const WCHAR* text) {
    int n = db_wcslen(text) + 1;
    while (f->short_count + n >= f->short_capacity) {
        db_grow_short_table(f);
        if (err_raised()) return false;
    }
    for (int i = 0; i < n; ++i) f->short_table[f->short_count + i] = text[i];
    f->short_count += n;
    return true;
}

}  // namespace

int db_open_reference_group(FileRecord* file, int kind, std::int32_t* out_index) {
    RefRecordTable* t = file->ref_store->records;
    if (t->count >= t->capacity) {
        db_grow_ref_records(t);
        if (err_raised()) return 1;
    }
    UseTable* u = file->ref_store->uses;
    if (u->count >= u->capacity) {
        db_grow_use_table(u);
        if (err_raised()) return 1;
    }
    t->entries[t->count] = RefRecord{static_cast<std::int16_t>(kind), 0, u->count};
    *out_index = t->count++;
    return 0;
}

int tkn_append_ref_link(FileRecord* file, TokenRecord* token, std::int32_t record) {
    RefLinkTable* t = file->ref_store->links;
    if (t->count >= t->capacity) {
        db_grow_ref_links(t);
        if (err_raised()) return 1;
    }
    std::int32_t at = t->count++;
    t->entries[at] = RefLink{record, 0};
    if (token->first_ref <= 0) {
        token->first_ref = at;
        return 0;
    }
    std::int32_t l = token->first_ref;
    while (t->entries[l].next > 0) l = t->entries[l].next;
    t->entries[l].next = at;
    return 0;
}

std::int32_t ppd_store_body_token(FileRecord* file, const TokenRecord* token) {
    MacroTable* m = file->ref_store->macros;
    if (m->index_count >= m->index_capacity) {
        db_grow_macro_table(m);
        if (err_raised()) return -1;
    }
    int n = db_wcslen(token->name);
    while (m->text_used + n + 2 >= m->text_capacity) {
        db_grow_macro_text(m);
        if (err_raised()) return -1;
    }
    std::int32_t at = m->text_used;
    m->text[at] = static_cast<WCHAR>(token->data_type);
    for (int i = 0; i < n; ++i) m->text[at + 1 + i] = token->name[i];
    m->text[at + 1 + n] = 0;
    m->text_used += n + 2;
    m->index[m->index_count] = at;
    return m->index_count++;
}

int obj_enter_token(int list, const TokenRecord* token, int line) {
    FileRecord* f = g_current_file;
    TokenBlock* b = f->object_lists[list].tokens;
    int pos = 0;
    while (pos < b->count && b->tokens[pos].name != nullptr && db_wcscmp(b->tokens[pos].name, token->name) <= 0) ++pos;
    if (tkn_insert_record(f, token, b, list, pos, line) != 0) return -1;
    // The name searches find a name through its first-character run.
    rc_index_token_name(f->object_lists[list].tokens, pos, token);
    // The name index finds the macro by its name's words.
    ast_register_token_name(f, &f->object_lists[list].tokens->tokens[pos]);
    if (err_raised()) return -1;
    return pos;
}

int ppd_record_object_macro() {
    Recording r;
    if (!common_start(DT_DEF1_NAME, &r)) {
        fail(r, false);
        return -1;
    }
    FileRecord* f = r.file;
    apply_name_flags(r.token());
    std::int32_t record = 0;
    if (db_open_reference_group(f, 8, &record) != 0 || tkn_append_ref_link(f, r.token(), record) != 0) {
        fail(r, false);
        return -1;
    }
    for (std::int32_t i = 2; i < g_macro_token_list.count; ++i) {
        std::int32_t idx = ppd_store_body_token(f, &g_macro_token_list.tokens[i]);
        if (idx < 0 || !append_use(f, record, 128, idx)) {
            fail(r, false);
            return -1;
        }
    }
    int number = r.token()->number;
    store_entities({LT_DEF_1, LT_PPD_IDFR}, {0, number});
    return number;
}

int ppd_record_function_macro() {
    Recording r;
    if (!common_start(DT_DEF2_NAME, &r)) {
        fail(r, true);
        return -1;
    }
    FileRecord* f = r.file;
    apply_name_flags(r.token());
    std::int32_t record = 0;
    if (db_open_reference_group(f, 9, &record) != 0 || tkn_append_ref_link(f, r.token(), record) != 0) {
        fail(r, true);
        return -1;
    }
    // The parameter list, from the token after '('.
    const TempTokenList& tl = g_macro_token_list;
    std::vector<const WCHAR*> params;
    bool variadic = false;
    std::int32_t i = 3;
    unsigned state = 0x1 | 0x4;
    bool closed = false;
    if (tl.count < 3 || tl.tokens[2].data_type != L_PAR) {
        raise_params();
        fail(r, true);
        return -1;
    }
    for (; i < tl.count; ++i) {
        const TokenRecord& t = tl.tokens[i];
        int code = t.data_type;
        if (is_name_code(code) && (state & 0x1)) {
            if (static_cast<int>(params.size()) >= DEF_MAX_PARAMS) break;
            params.push_back(t.name);
            state = 0x2 | 0x4;
        } else if (code == ELLIPSIS && (state & 0x1)) {
            params.push_back(u"...");
            variadic = true;
            state = 0x4;
        } else if (code == COMMA && (state & 0x2)) {
            state = 0x1;
        } else if (code == R_PAR && (state & 0x4)) {
            closed = true;
            break;
        } else {
            break;
        }
    }
    if (!closed) {
        raise_params();
        fail(r, true);
        return -1;
    }
    TokenRecord* nt = r.token();
    nt->type_name_ref = static_cast<std::int32_t>(params.size());
    if (!params.empty()) nt->link = f->short_count;
    if (variadic) nt->flags |= DEF_TKF_VARIADIC;
    for (++i; i < tl.count; ++i) {
        const TokenRecord& t = tl.tokens[i];
        int param = 0;
        if (is_name_code(t.data_type) && t.name != nullptr) {
            for (std::size_t p = 0; p < params.size() && param == 0; ++p) {
                bool named = db_wcscmp(params[p], t.name) == 0;
                bool va = variadic && p + 1 == params.size() && db_wcscmp(t.name, u"__VA_ARGS__") == 0;
                if (named || va) param = static_cast<int>(p) + 1;
            }
        }
        bool ok;
        if (param > 0) {
            ok = append_use(f, record, 64, param);
        } else {
            std::int32_t idx = ppd_store_body_token(f, &t);
            ok = idx >= 0 && append_use(f, record, 128, idx);
        }
        if (!ok) {
            fail(r, true);
            return -1;
        }
    }
    int number = r.token()->number;
    std::vector<std::int32_t> kinds = {LT_DEF_2, LT_PPD_IDFR}, values = {0, number};
    for (const WCHAR* p : params) {
        kinds.push_back(LT_DEF_2_ARG);
        values.push_back(f->short_count);
        if (!append_short_text(f, p)) {
            fail(r, true);
            return -1;
        }
    }
    store_entities(kinds, values);
    return number;
}

int ppd_record_undef() {
    Recording r;
    if (!common_start(DT_UNDEF_NAME, &r)) {
        fail(r, false);
        return -1;
    }
    TokenRecord* t = r.token();
    t->first_ref = 0;
    t->use_count = 0;
    store_entities({LT_CC_UNDEF, LT_PPD_IDFR}, {0, t->number});
    return t->number;
}
