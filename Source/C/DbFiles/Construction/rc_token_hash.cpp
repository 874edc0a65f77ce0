#include "rc_token_hash.h"

#include "cons_state.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "tkn_access.h"
#include "tkn_name_directory.h"

void rc_shift_name_hash_slots(int bucket, TokenBlock* block) {
    for (int b = bucket + 1; b < DB_NAME_CLASSES; ++b) {
        std::int32_t* slot = block->name_runs[b];
        if (slot[0] > -1 && slot[1] > -1) {
            ++slot[0];
            ++slot[1];
        }
    }
}

void rc_index_token_name(TokenBlock* block, int position, const TokenRecord* token) {
    if (block == nullptr || token == nullptr || token->name == nullptr || token->name[0] == 0) return;
    int bucket = tp_first_char_bucket(token->name[0]);
    std::int32_t* slot = block->name_runs[bucket];
    if (slot[0] == -1) {
        slot[0] = position;
        slot[1] = position;
    } else {
        ++slot[1];
    }
    rc_shift_name_hash_slots(bucket, block);
}

namespace {

// Whether the chain of a typedef name, as stored in the table, holds a
// function element.
bool typedef_chain_has_function(FileRecord* file, int number) {
    const TokenRecord* td = tkn_get_record(file, number);
    if (td == nullptr || td->data_type != DT_TD_NAME || td->link == -1) return false;
    const TypeChainTable* t = file->type_chains;
    for (int i = td->link; i >= 0 && i < t->count; ++i) {
        if (t->entries[i].code == DT_FN_RETNG) return true;
        if ((t->entries[i].flags & TCE_LAST) != 0) break;
    }
    return false;
}

}  // namespace

std::int32_t rc_copy_type_chain(FileRecord* file, const TypeChainEntry* chain, std::uint16_t* has_function) {
    *has_function = 0;
    if (chain == nullptr || file == nullptr || file->type_chains == nullptr) return 0;
    std::int32_t start = file->type_chains->count;
    for (int i = 0;; ++i) {
        // The element is read before a growth: the chain may lie in the table.
        TypeChainEntry e = chain[i];
        TypeChainTable* t = file->type_chains;
        if (t->count >= t->capacity) {
            bool inside = chain >= t->entries && chain < t->entries + t->capacity + 1;
            std::ptrdiff_t offset = inside ? chain - t->entries : 0;
            db_grow_type_chains(file);
            if (err_raised()) return 0;
            t = file->type_chains;
            if (inside) chain = t->entries + offset;
        }
        t->entries[t->count++] = e;
        if (e.code == DT_FN_RETNG)
            *has_function = 1;
        else if (e.code == DT_TYPED_WITH_TD && e.ref != -1 && typedef_chain_has_function(file, e.ref))
            *has_function = 1;
        if ((e.flags & TCE_LAST) != 0) break;
    }
    return start;
}

bool ast_type_list_init(TypeElementList* list) {
    list->items = static_cast<TypeChainEntry*>(db_zalloc(sizeof(TypeChainEntry) * 26));
    list->count = 0;
    list->capacity = (list->items != nullptr) ? 25 : 0;
    list->pool_slot = -1;
    if (list->items == nullptr) {
        db_raise_alloc(26);
        return false;
    }
    return true;
}

void ast_type_list_free(TypeElementList* list) {
    db_free(list->items);
    list->items = nullptr;
    list->count = list->capacity = 0;
}

namespace {

constexpr int kMaxTypedefDepth = 64;  // a typedef cycle in a half-edited file ends here

bool add_element(TypeElementList* list, std::uint8_t code, std::uint8_t flags, std::uint8_t carried,
                 std::int32_t ref) {
    if (list->count >= list->capacity) {
        long long n = static_cast<long long>(list->capacity) + 25;
        if ((n + 1) * static_cast<long long>(sizeof(TypeChainEntry)) >= 2147483647LL) {
            db_raise_alloc(26);
            return false;
        }
        void* p = db_zrealloc(list->items, sizeof(TypeChainEntry) * (static_cast<std::size_t>(list->capacity) + 1),
                              sizeof(TypeChainEntry) * static_cast<std::size_t>(n + 1));
        if (p == nullptr) {
            db_raise_alloc(26);
            return false;
        }
        list->items = static_cast<TypeChainEntry*>(p);
        list->capacity = static_cast<std::int32_t>(n);
    }
    TypeChainEntry& e = list->items[list->count++];
    e = {};
    e.code = code;
    e.flags = flags;
    e.carried = carried;
    e.ref = ref;
    return true;
}

// The elements of a token's chain in the table, up to its end-marked element.
void add_chain(FileRecord* file, int start, TypeElementList* list) {
    const TypeChainTable* t = file->type_chains;
    if (t == nullptr) return;
    for (int i = start; i >= 0 && i < t->count; ++i) {
        const TypeChainEntry& e = t->entries[i];
        if (!add_element(list, e.code, e.flags, e.carried, e.ref)) return;
        list->items[list->count - 1] = e;
        if ((e.flags & TCE_LAST) != 0) break;
    }
}

void flatten(FileRecord* file, const TokenRecord* token, TypeElementList* list, int depth) {
    if (file == nullptr || token == nullptr || token->number == -1 || depth > kMaxTypedefDepth) return;
    std::uint8_t code = token->data_type;
    std::uint8_t flags = token->attributes;
    std::uint8_t carried = token->type_attr;
    if (code >= 1 && code <= 21) {
        std::int32_t ref = (code == DT_TYPED_WITH_ENUM_TAG || code == DT_ENUM_CONST) ? token->link : 0;
        add_element(list, code, flags, carried, ref);
        return;
    }
    switch (code) {
    case DT_TYPED_WITH_TD:
    case DT_TD_USING_TD_NAME: flatten(file, tkn_get_record(file, token->link), list, depth + 1); return;
    case DT_TYPED_WITH_SU_TAG:
    case DT_SUSPTD_TYPE_USING_SU_TAG: add_element(list, code, flags, carried, token->link); return;
    case DT_PTR_TO_PRMTV: {
        if (!add_element(list, DT_PTR_TO, flags, carried, 0)) return;
        auto v = static_cast<std::uint32_t>(token->link);
        add_element(list, static_cast<std::uint8_t>(v & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff),
                    static_cast<std::uint8_t>((v >> 16) & 0xff), 0);
        return;
    }
    case DT_TD_NAME_PRMTV: {
        auto v = static_cast<std::uint32_t>(token->link);
        add_element(list, static_cast<std::uint8_t>(v & 0xff), static_cast<std::uint8_t>((v >> 8) & 0xff),
                    static_cast<std::uint8_t>((v >> 16) & 0xff), 0);
        return;
    }
    case DT_STRUCT_TAG:
    case DT_UNION_TAG:
    case DT_ENUM_TAG: add_element(list, code, flags, carried, token->number); return;
    case DT_SUSPTD_TYPE:
    case DT_LABEL: add_element(list, code, flags, carried, 0); return;
    case DT_PTR_TO:
        if (add_element(list, code, flags, carried, 0)) add_chain(file, token->link, list);
        return;
    case DT_TD_NAME:
    case DT_FN_RETNG:
    case DT_ARRAY_OF: add_chain(file, token->link, list); return;
    case DT_TD_USING_SU_TAG:
    case DT_TD_USING_ENUM_TAG: {
        const TokenRecord* tag = tkn_get_record(file, token->link);
        if (tag != nullptr) add_element(list, tag->data_type, tag->attributes, tag->type_attr, tag->number);
        return;
    }
    default: return;
    }
}

}  // namespace

void ast_flatten_token_type(FileRecord* file, const TokenRecord* token, TypeElementList* list) {
    if (list == nullptr) return;
    flatten(file, token, list, 0);
}

void ast_build_type_chain_list(FileRecord* file, const TokenRecord* token, TypeElementList* list, std::int16_t mode) {
    if (list == nullptr || !ast_type_list_init(list)) return;
    auto* expand = cons_services().flatten_type;
    if (mode == 1 && expand != nullptr)
        expand(file, token, list);
    else
        ast_flatten_token_type(file, token, list);
}
