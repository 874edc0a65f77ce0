#include "tcmp_same_type.h"

#include <cstring>

#include "db_enums.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "tkn_access.h"

namespace {

bool primitive(int dt) { return dt >= 1 && dt <= 21; }
bool macro_kind(int dt) { return dt >= DT_DEF1_NAME && dt <= DT_UNDEF_NAME; }
bool tag_kind(int dt) {
    return dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_TYPED_WITH_SU_TAG || dt == DT_STRUCT_TAG ||
           dt == DT_UNION_TAG || dt == DT_ENUM_TAG || dt == DT_SUSPTD_TYPE_USING_SU_TAG;
}

bool push(FlatTypeList* l, int code, int flags, int carried, std::int32_t value, int op) {
    if (l->count >= l->capacity) {
        std::size_t old_bytes = sizeof(TypeChainEntry) * static_cast<std::size_t>(l->capacity);
        std::size_t new_bytes = sizeof(TypeChainEntry) * static_cast<std::size_t>(l->capacity + TCMP_GROW_STEP);
        auto* grown = static_cast<TypeChainEntry*>(db_zrealloc(l->items, old_bytes, new_bytes));
        if (grown == nullptr) {
            db_raise_alloc(op);
            return false;
        }
        l->items = grown;
        l->capacity += TCMP_GROW_STEP;
    }
    TypeChainEntry& e = l->items[l->count++];
    std::memset(&e, 0, sizeof e);
    e.code = static_cast<std::uint8_t>(code);
    e.flags = static_cast<std::uint8_t>(flags);
    e.carried = static_cast<std::uint8_t>(carried);
    e.ref = value;
    return true;
}

bool flatten_record(FileRecord* f, const TokenRecord* r, FlatTypeList* l, int depth);

bool flatten_chain(FileRecord* f, std::int32_t start, FlatTypeList* l, int depth) {
    const TypeChainTable* t = f->type_chains;
    if (t == nullptr || start < 0) return true;
    for (int i = start, steps = 0; i < t->count && steps <= t->count; ++i, ++steps) {
        TypeChainEntry e = t->entries[i];
        int c = e.code;
        if (primitive(c) || c == DT_TYPED_WITH_SU_TAG || c == DT_SUSPTD_TYPE_USING_SU_TAG || c == DT_PTR_TO ||
            c == DT_ARRAY_OF || c == DT_FN_RETNG) {
            if (!push(l, c, e.flags, e.carried, e.ref, 27)) return false;
        } else if (c == DT_TYPED_WITH_TD) {
            if (!flatten_record(f, tkn_get_record(f, e.ref), l, depth + 1)) return false;
        }
        if ((e.flags & TCE_LAST) != 0) break;
    }
    return true;
}

bool flatten_record(FileRecord* f, const TokenRecord* r, FlatTypeList* l, int depth) {
    if (r == nullptr || depth > TCMP_MAX_DEPTH) return true;
    int dt = r->data_type;
    switch (dt) {
    case DT_TYPED_WITH_TD:
    case DT_TD_USING_TD_NAME: return flatten_record(f, tkn_get_record(f, r->link), l, depth + 1);
    case DT_TYPED_WITH_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG: return push(l, dt, r->attributes, r->type_attr, r->link, 26);
    case DT_PTR_TO_PRMTV:
        if (!push(l, DT_PTR_TO, r->attributes, r->type_attr, 0, 26)) return false;
        return push(l, tcmp_packed_code(r->link), (r->link >> 8) & 0xFF, (r->link >> 16) & 0xFF, 0, 26);
    case DT_TD_NAME_PRMTV:
        return push(l, tcmp_packed_code(r->link), (r->link >> 8) & 0xFF, (r->link >> 16) & 0xFF, 0, 26);
    case DT_SUSPTD_TYPE:
    case DT_LABEL: return push(l, dt, r->attributes, r->type_attr, 0, 26);
    case DT_PTR_TO:
        if (!push(l, dt, r->attributes, r->type_attr, 0, 26)) return false;
        return flatten_chain(f, r->link, l, depth);
    case DT_TD_NAME:
    case DT_FN_RETNG:
    case DT_ARRAY_OF: return flatten_chain(f, r->link, l, depth);
    case DT_TD_USING_SU_TAG:
    case DT_TD_USING_ENUM_TAG: {
        const TokenRecord* tag = tkn_get_record(f, r->link);
        if (tag == nullptr) return true;
        return push(l, tag->data_type, tag->attributes, tag->type_attr, tag->number, 26);
    }
    case DT_STRUCT_TAG:
    case DT_UNION_TAG:
    case DT_ENUM_TAG: return push(l, dt, r->attributes, r->type_attr, r->number, 26);
    default:
        if (primitive(dt)) {
            std::int32_t v = (dt == DT_TYPED_WITH_ENUM_TAG || dt == DT_ENUM_CONST) ? r->link : 0;
            return push(l, dt, r->attributes, r->type_attr, v, 26);
        }
        return true;
    }
}

bool same_name(const WCHAR* a, const WCHAR* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return db_wcscmp(a, b) == 0;
}

int list_of(FileRecord* f, const TokenRecord* r) {
    if (f == nullptr || f->token_index == nullptr || r == nullptr || r->number <= 0 ||
        r->number >= f->token_index->count)
        return -1;
    return f->token_index->entries[r->number].list;
}

}  // namespace

bool ast_take_type_list(FlatTypeList* list) {
    list->count = 0;
    list->capacity = TCMP_GROW_STEP;
    list->items = static_cast<TypeChainEntry*>(db_zalloc(sizeof(TypeChainEntry) * (TCMP_GROW_STEP + 1)));
    if (list->items == nullptr) {
        list->capacity = 0;
        db_raise_alloc(26);
        return false;
    }
    return true;
}

void ast_give_back_type_list(FlatTypeList* list) {
    db_free(list->items);
    list->items = nullptr;
    list->count = list->capacity = 0;
}

bool ast_build_type_chain_list(FileRecord* file, const TokenRecord* record, FlatTypeList* list, int) {
    if (!ast_take_type_list(list)) return false;
    return flatten_record(file, record, list, 0) && !err_raised();
}

int ast_same_tag(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y, int* position) {
    if (a == b) return 1;
    int ia = db_file_index(a);
    int ib = db_file_index(b);
    if (y->def_file == ia || x->def_file == ib) return 1;
    int ly = list_of(b, y);
    int lx = list_of(a, x);
    if (ly < 0 || ly >= b->list_count || b->object_lists[ly].tokens == nullptr) return 0;
    const TokenBlock* blk = b->object_lists[ly].tokens;
    int p = -1;
    for (int i = 0; i < blk->count; ++i)
        if (&blk->tokens[i] == y) p = i;
    if (p < 0) return 0;
    int xs = (x->data_type == DT_STRUCT_TAG || x->data_type == DT_UNION_TAG || x->data_type == DT_ENUM_TAG) ? 1 : 0;
    for (int i = p; i >= 0; --i) {
        const TokenRecord& e = blk->tokens[i];
        if ((e.flags & (TKF_STALE | TKF_DELETED)) != 0) continue;
        if (e.name == nullptr || !same_name(e.name, x->name)) return 0;
        int es = (e.data_type == DT_STRUCT_TAG || e.data_type == DT_UNION_TAG || e.data_type == DT_ENUM_TAG) ? 1 : 0;
        bool dummy_pair = lx >= 0 && lx < a->list_count && a->object_lists[lx].kind == DummyObjLst &&
                          b->object_lists[ly].kind == DummyObjLst && x->def_file == y->def_file &&
                          x->def_token == y->def_token;
        // Two records that copy nothing (origin 0 or -1) are not copies of
        // one declaration.
        bool same_origin = es == xs && x->def_file > 0 && e.def_file == x->def_file;
        if ((e.def_file == ia && es == xs) || (lx == 0 && ly == 0) || dummy_pair || same_origin) {
            if (position != nullptr) *position = i;
            return 1;
        }
    }
    return 0;
}

int ast_same_parameters(FileRecord* a, std::int32_t xf, FileRecord* b, std::int32_t yf, int compare_names) {
    if (xf == -1 && yf == -1) return 1;
    if (xf == -1 || yf == -1) return 0;
    auto run = [](FileRecord* f, std::int32_t first, const TokenRecord** start) -> int {
        *start = tkn_get_record(f, first);
        if (*start == nullptr) return -1;
        const TokenIndexEntry& e = f->token_index->entries[first];
        const TokenBlock* blk = f->object_lists[e.list].tokens;
        int n = 0;
        for (int i = e.position; i < blk->count; ++i) {
            ++n;
            if ((blk->tokens[i].attributes & TKA_RUN_END) != 0) break;
        }
        return n;
    };
    const TokenRecord* px = nullptr;
    const TokenRecord* py = nullptr;
    int nx = run(a, xf, &px);
    int ny = run(b, yf, &py);
    if (nx < 0 || ny < 0) return 0;
    if (nx != ny) {
        bool open = (px[nx - 1].attributes & 0x40) != 0 || (py[ny - 1].attributes & 0x40) != 0;
        if (!open) return 0;
    }
    for (int i = 0; i < nx && i < ny; ++i) {
        const TokenRecord& p = px[i];
        const TokenRecord& q = py[i];
        if ((p.flags & (TKF_STALE | TKF_DELETED)) != 0 || (q.flags & (TKF_STALE | TKF_DELETED)) != 0) return 0;
        if (ast_same_type(a, &p, b, &q, 0, compare_names) != 1) return 0;
        if ((p.attributes & TKA_RUN_END) != 0 || (q.attributes & TKA_RUN_END) != 0) return 1;
    }
    return 1;
}

int ast_same_type(FileRecord* a, const TokenRecord* x, FileRecord* b, const TokenRecord* y, int mode,
                  int compare_names) {
    if (a == nullptr || x == nullptr || b == nullptr || y == nullptr) return 0;
    if (compare_names == 1) {
        if ((x->name == nullptr) != (y->name == nullptr)) return 0;
        if (x->name != nullptr && !same_name(x->name, y->name)) return 0;
    }
    int kx = x->data_type;
    int ky = y->data_type;
    if ((macro_kind(kx) && macro_kind(ky)) || (primitive(kx) && primitive(ky))) return kx == ky ? 1 : 0;
    if (primitive(kx) || primitive(ky)) return 0;
    FlatTypeList la = {};
    FlatTypeList lb = {};
    int result = 1;
    if (!ast_build_type_chain_list(a, x, &la, mode) || !ast_build_type_chain_list(b, y, &lb, mode) ||
        la.count != lb.count) {
        result = 0;
    } else {
        for (int i = 0; i < la.count && result == 1; ++i) {
            const TypeChainEntry& p = la.items[i];
            const TypeChainEntry& q = lb.items[i];
            if (p.code != q.code) {
                result = 0;
            } else if (tag_kind(p.code)) {
                const TokenRecord* tx = tkn_get_record(a, p.ref);
                const TokenRecord* ty = tkn_get_record(b, q.ref);
                if (tx == nullptr || ty == nullptr) {
                    result = (tx == ty && p.ref == q.ref) ? 1 : 0;
                } else if (tx->data_type != ty->data_type || !same_name(tx->name, ty->name)) {
                    result = 0;
                } else if (ast_same_tag(a, tx, b, ty, nullptr) != 1) {
                    result = 0;
                }
            } else if (p.code == DT_FN_RETNG) {
                if (mode != 1 && ast_same_parameters(a, p.ref, b, q.ref, compare_names) != 1) result = 0;
            } else if (p.code == DT_ARRAY_OF) {
                if (p.ref != q.ref) result = 0;
            }
        }
    }
    ast_give_back_type_list(&la);
    ast_give_back_type_list(&lb);
    return result;
}
