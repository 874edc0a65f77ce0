#include "ttc_type_class.h"

#include "db_enums.h"
#include "tkn_access.h"

void (*g_ttc_debug_report)(int id, int kind, const char* source, int line) = nullptr;

namespace {

bool basic_code(int c) {
    return c == DT_VOID || c == DT_ENUM_CONST || c == DT_BIT_SGND || c == DT_BIT_FIELD || c == DT_BIT_UNSG ||
           (c >= DT_CHAR_SGND && c <= DT_LONG_INT_UNSG) || (c >= DT_FLOAT && c <= DT_LONG_DOUBLE) ||
           c == DT_PTR_TO_PRMTV;
}

int list_kind(FileRecord* f, const TokenRecord* t, int* list) {
    *list = -1;
    if (f == nullptr || f->token_index == nullptr || t->number <= 0 || t->number >= f->token_index->count) return -1;
    *list = f->token_index->entries[t->number].list;
    if (*list < 0 || *list >= f->list_count) return -1;
    return f->object_lists[*list].kind;
}

std::uint16_t typedef_class(FileRecord* f, std::int32_t number, int depth);

// Walks W1 (direct) and W2 (through a typedef) over a chain.
std::uint16_t walk(FileRecord* f, std::int32_t start, bool through_typedef, int depth) {
    const TypeChainTable* t = f != nullptr ? f->type_chains : nullptr;
    if (t == nullptr || start < 0) return TTC_BASIC;
    for (int i = start, steps = 0; i < t->count && steps <= t->count; ++i, ++steps) {
        const TypeChainEntry& e = t->entries[i];
        if (e.code == DT_PTR_TO || e.code == DT_ARRAY_OF || e.code == DT_FN_RETNG) {
            if ((e.flags & TCE_LAST) != 0) return TTC_BASIC;
            continue;
        }
        if (e.code == DT_TYPED_WITH_ENUM_TAG) return TTC_ENUM;
        if (e.code == DT_TYPED_WITH_TD) return typedef_class(f, e.ref, depth + 1);
        if (!through_typedef) return e.code == DT_TYPED_WITH_SU_TAG ? TTC_STRUCT_UNION : TTC_BASIC;
        return basic_code(e.code) ? TTC_BASIC : TTC_STRUCT_UNION;
    }
    return TTC_BASIC;
}

const TokenRecord* follow(FileRecord* f, std::int32_t number, int* depth) {
    const TokenRecord* r = tkn_get_record(f, number);
    while (r != nullptr && r->data_type == DT_TD_USING_TD_NAME) {
        if (++*depth > TTC_MAX_TYPEDEF_STEPS) return nullptr;
        r = tkn_get_record(f, r->link);
    }
    return r;
}

std::uint16_t typedef_class(FileRecord* f, std::int32_t number, int depth) {
    if (depth > TTC_MAX_TYPEDEF_STEPS) return TTC_BASIC;
    const TokenRecord* r = follow(f, number, &depth);
    if (r == nullptr) return TTC_BASIC;
    switch (r->data_type) {
    case DT_TD_NAME: return walk(f, r->link, true, depth);
    case DT_TD_NAME_PRMTV:
    case DT_SUSPTD_TYPE: return TTC_BASIC;
    case DT_TD_USING_ENUM_TAG: return TTC_ENUM;
    default: return TTC_STRUCT_UNION;
    }
}

// Rule T: a DT_TYPED_WITH_TD token.
std::uint16_t typed_with_typedef(FileRecord* f, std::int32_t number) {
    int depth = 0;
    const TokenRecord* r = follow(f, number, &depth);
    if (r == nullptr) return TTC_BASIC;
    switch (r->data_type) {
    case DT_TD_NAME: return walk(f, r->link, false, depth);
    case DT_TD_NAME_PRMTV:
    case DT_SUSPTD_TYPE: return TTC_BASIC;
    case DT_TD_USING_ENUM_TAG: return TTC_ENUM;
    default: return TTC_STRUCT_UNION;
    }
}

}  // namespace

std::uint16_t rc_typedef_type_class(FileRecord* file, std::int32_t number) { return typedef_class(file, number, 0); }

std::uint16_t rc_token_type_class(const TokenRecord* t, FileRecord* f) {
    if (t == nullptr) return TTC_BASIC;
    int c = t->data_type;
    if (basic_code(c)) return TTC_BASIC;
    int list = -1;
    int kind = -1;
    switch (c) {
    case DT_TYPED_WITH_ENUM_TAG: return TTC_ENUM;
    case DT_INT_CONST:
    case DT_CHAR_CONST:
    case DT_FLOAT_CONST:
    case DT_STRING_CONST: return TTC_CONSTANT;
    case DT_TYPED_WITH_TD: return typed_with_typedef(f, t->link);
    case DT_TYPED_WITH_SU_TAG: return TTC_STRUCT_UNION;
    case DT_STRUCT_TAG:
    case DT_UNION_TAG:
    case DT_ENUM_TAG: return TTC_TAG;
    case DT_SUSPTD_TYPE:
    case DT_TD_NAME_PRMTV:
        kind = list_kind(f, t, &list);
        return kind == ComponntLst ? TTC_BASIC : TTC_TYPE_NAME;
    case DT_TD_NAME:
    case DT_TD_USING_TD_NAME:
        kind = list_kind(f, t, &list);
        return kind == ComponntLst ? rc_typedef_type_class(f, t->number) : static_cast<std::uint16_t>(TTC_TYPE_NAME);
    case DT_TD_USING_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG:
        kind = list_kind(f, t, &list);
        return kind == ComponntLst ? TTC_STRUCT_UNION : TTC_TYPE_NAME;
    case DT_TD_USING_ENUM_TAG:
        kind = list_kind(f, t, &list);
        return kind == ComponntLst ? TTC_ENUM : TTC_TYPE_NAME;
    case DT_PTR_TO:
    case DT_FN_RETNG:
    case DT_ARRAY_OF:
        kind = list_kind(f, t, &list);
        if (c == DT_FN_RETNG && list == 0) return t->link != -1 ? TTC_STRUCT_UNION : TTC_BASIC;
        if (t->link == -1) {
            if (list != 4 && g_ttc_debug_report != nullptr)
                g_ttc_debug_report(12005, 3, "C/DbFiles/AddDelete/RC_MAIN", __LINE__);
            // Without a chain there is nothing to look through.
            return TTC_BASIC;
        }
        return walk(f, t->link, false, 0);
    case DT_LABEL: return TTC_LABEL;
    case DT_DEF1_NAME:
    case DT_DEF2_NAME:
    case DT_UNDEF_NAME: return TTC_MACRO;
    default: return TTC_BASIC;
    }
}
