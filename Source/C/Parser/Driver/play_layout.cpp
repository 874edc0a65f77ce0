#include "play_layout.h"

#include <algorithm>
#include <map>
#include <vector>

#include "dbglog.h"
#include "dbm_tables.h"
#include "tkn_access.h"


namespace {

constexpr LayoutSizes kDefaults = k_layout_size_defaults;

bool is_typedef_or_suspect(int code) {
    return code == DT_SUSPTD_TYPE || code == DT_TD_NAME_PRMTV || code == DT_TD_NAME || code == DT_TD_USING_SU_TAG ||
           code == DT_SUSPTD_TYPE_USING_SU_TAG || code == DT_TD_USING_ENUM_TAG || code == DT_TD_USING_TD_NAME;
}

bool is_bit_field(int code) { return code >= DT_BIT_SGND && code <= DT_BIT_FIELD_OTHER; }

void clear_marks(FileRecord* file) {
    if (file == nullptr || file->object_lists == nullptr) return;
    for (int l = 0; l < file->list_count; ++l) {
        TokenBlock* b = file->object_lists[l].tokens;
        if (b == nullptr || b->tokens == nullptr) continue;
        // Few records carry the bit: the others are only read, not written.
        for (int i = 0; i < b->count; ++i)
            if (b->tokens[i].flags & PLAY_TKF_SIZING) b->tokens[i].flags &= ~PLAY_TKF_SIZING;
    }
}

void clear_all_marks() {
    for (int i = 1; i < g_file_count; ++i)
        if (fr_usable(&g_file_records[i])) clear_marks(&g_file_records[i]);
}

std::int32_t object_size(FileRecord* file, TokenRecord* token);
std::int32_t tag_size(FileRecord* file, TokenRecord* tag);

// The members of a tag: the records after the linked token in its store, up
// to the first that ends the run.
std::vector<TokenRecord*> members_of(FileRecord* file, TokenRecord* tag) {
    std::vector<TokenRecord*> out;
    TokenRecord* head = tkn_get_record(file, tag->link);
    if (head == nullptr || file->token_index == nullptr || head->number <= 0 ||
        head->number >= file->token_index->count)
        return out;
    if (head->attributes & TKA_RUN_END) return out;
    const TokenIndexEntry& e = file->token_index->entries[head->number];
    if (e.list < 0 || e.list >= file->list_count) return out;
    TokenBlock* b = file->object_lists[e.list].tokens;
    if (b == nullptr) return out;
    for (int i = e.position + 1; i < b->count; ++i) {
        out.push_back(&b->tokens[i]);
        if (b->tokens[i].attributes & TKA_RUN_END) break;
    }
    return out;
}

std::vector<PlayMember> member_layout(FileRecord* file, TokenRecord* tag) {
    std::vector<PlayMember> out;
    for (TokenRecord* m : members_of(file, tag)) {
        if ((m->flags & (TKF_STALE | TKF_DELETED | 0x10000u)) || is_typedef_or_suspect(m->data_type)) continue;
        if (is_bit_field(m->data_type)) {
            out.push_back({0, m->size > 0 ? m->size : 1, true});
            continue;
        }
        std::int32_t b = m->size > 0 ? m->size : object_size(file, m);
        out.push_back({b, 0, false});
    }
    return out;
}

std::int32_t typedef_size(FileRecord* file, TokenRecord* token) {
    for (int guard = 0; token != nullptr && token->data_type == DT_TD_USING_TD_NAME && guard < 100; ++guard)
        token = tkn_get_record(file, token->link);
    if (token == nullptr) return g_layout_sizes.int_size;
    switch (token->data_type) {
    case DT_SUSPTD_TYPE:
    case DT_TD_USING_ENUM_TAG: return g_layout_sizes.int_size;
    case DT_TD_NAME_PRMTV: return lay_basic_type_size(token->type_name_ref);
    case DT_TD_NAME: return token->link >= 0 ? lay_type_chain_size(file, token->link) : -1;
    case DT_TD_USING_SU_TAG: {
        TokenRecord* tag = tkn_get_record(file, token->link);
        return tag != nullptr ? tag_size(file, tag) : g_layout_sizes.int_size;
    }
    default: return -1;
    }
}

std::int32_t tag_size(FileRecord* file, TokenRecord* tag) {
    if (tag == nullptr) return g_layout_sizes.int_size;
    if (tag->flags & 0x2) return 0;
    std::vector<PlayMember> m = member_layout(file, tag);
    if (tag->data_type == DT_UNION_TAG) return play_union_size(m.data(), static_cast<int>(m.size()));
    return play_struct_size(m.data(), static_cast<int>(m.size()));
}

// The records marked while sizing, so that the marks are taken off those
// records only, not off every record of the file before each object.
std::vector<TokenRecord*>& sizing_marks() {
    static std::vector<TokenRecord*> v;
    return v;
}

void clear_sizing_marks() {
    for (TokenRecord* t : sizing_marks()) t->flags &= ~PLAY_TKF_SIZING;
    sizing_marks().clear();
}

std::int32_t object_size(FileRecord* file, TokenRecord* token) {
    if (token == nullptr || (token->flags & (PLAY_TKF_SIZING | TKF_STALE | TKF_DELETED))) return -1;
    token->flags |= PLAY_TKF_SIZING;
    sizing_marks().push_back(token);
    int code = token->data_type;
    if (code == DT_TYPED_WITH_ENUM_TAG) return g_layout_sizes.int_size;
    if (code >= DT_CHAR_SGND && code <= DT_LONG_DOUBLE) return lay_basic_type_size(code);
    if (code == DT_TYPED_WITH_TD) return typedef_size(file, tkn_get_record(file, token->link));
    if (code == DT_TD_NAME_PRMTV || code == DT_TD_NAME || code == DT_TD_USING_SU_TAG || code == DT_TD_USING_ENUM_TAG ||
        code == DT_TD_USING_TD_NAME)
        return typedef_size(file, token);
    if (code == DT_TYPED_WITH_SU_TAG) return tag_size(file, tkn_get_record(file, token->link));
    if (code == DT_STRUCT_TAG || code == DT_UNION_TAG) return tag_size(file, token);
    if (code == DT_PTR_TO_PRMTV || code == DT_PTR_TO) return g_layout_sizes.word;
    if (code == DT_ARRAY_OF) return lay_type_chain_size(file, token->link);
    return -1;
}

std::int32_t function_parameter_size(FileRecord* file, TokenRecord* function) {
    if (file->type_chains == nullptr || function->link < 0 || function->link >= file->type_chains->count) return 0;
    const TypeChainEntry& e = file->type_chains->entries[function->link];
    std::int32_t total = 0;
    TokenRecord* p = tkn_get_record(file, e.ref);
    if (p != nullptr && file->token_index != nullptr && p->number > 0 && p->number < file->token_index->count) {
        const TokenIndexEntry& ie = file->token_index->entries[p->number];
        TokenBlock* b = (ie.list >= 0 && ie.list < file->list_count) ? file->object_lists[ie.list].tokens : nullptr;
        for (int i = ie.position; b != nullptr && i < b->count; ++i) {
            TokenRecord* q = &b->tokens[i];
            std::int32_t s = object_size(file, q);
            if (s > 0) total += lay_round_to_packing(s);
            if ((q->attributes & 0xC0) == 0xC0) total += g_layout_sizes.word;
            if (q->attributes & (0x01 | 0x02 | 0x08 | 0x40 | 0x80)) break;
        }
    }
    std::int32_t ret = lay_type_chain_size(file, function->link + 1);
    if (ret > g_layout_sizes.word) total += g_layout_sizes.word;
    return total;
}

std::map<std::pair<int, int>, std::int32_t>& list_totals() {
    static std::map<std::pair<int, int>, std::int32_t> m;
    return m;
}

void layout_list(FileRecord* file, int list) {
    ObjectList& l = file->object_lists[list];
    list_totals()[{db_file_index(file), list}] = 0;
    TokenBlock* b = l.tokens;
    if (b == nullptr || b->tokens == nullptr) return;
    std::int32_t total = 0;
    for (int i = 0; i < b->count; ++i) {
        TokenRecord* t = &b->tokens[i];
        if (t->flags & (0x10 | TKF_STALE | TKF_DELETED)) continue;
        if (l.kind == ComponntLst && is_typedef_or_suspect(t->data_type)) continue;
        std::int32_t s = t->data_type == DT_FN_RETNG ? function_parameter_size(file, t)
                                                    : lay_compute_object_size(file, t, 0);
        t->size = s;
        if (s > 0) total += lay_round_to_packing(s);
    }
    list_totals()[{db_file_index(file), list}] = total;
}

}  // namespace

void lay_init_type_sizes() { g_layout_sizes = kDefaults; }

std::int32_t lay_round_to_packing(std::int32_t bytes) {
    std::int32_t p = g_layout_sizes.packing > 0 ? g_layout_sizes.packing : 1;
    return bytes <= 0 ? 0 : ((bytes + p - 1) / p) * p;
}

std::int32_t lay_padding(std::int32_t offset, std::int32_t size) {
    std::int32_t a = std::min(size, g_layout_sizes.packing > 0 ? g_layout_sizes.packing : 1);
    if (a <= 0) return 0;
    return (a - offset % a) % a;
}

std::int32_t play_struct_size(const PlayMember* members, int count) {
    std::int32_t s = 0, align = 1;
    for (int i = 0; i < count;) {
        std::int32_t b;
        if (members[i].bit_field) {
            std::int32_t bits = 0;
            for (; i < count && members[i].bit_field; ++i) bits += members[i].bits > 0 ? members[i].bits : 1;
            b = lay_round_to_packing((bits + 7) / 8);
        } else {
            b = members[i++].size;
        }
        if (b == -1 || b == 0) continue;
        s += lay_padding(s, b) + b;
        align = std::max(align, std::min(b, g_layout_sizes.packing > 0 ? g_layout_sizes.packing : 1));
    }
    // Trailing padding: the size is a multiple of the structure's alignment.
    if (s > 0 && s % align) s += align - s % align;
    return s > 0 ? s : 0;
}

std::int32_t play_union_size(const PlayMember* members, int count) {
    std::int32_t s = 0, align = 1;
    for (int i = 0; i < count; ++i) {
        std::int32_t b = members[i].bit_field ? lay_round_to_packing((std::max(members[i].bits, 1) + 7) / 8)
                                              : members[i].size;
        if (b <= 0) continue;
        s = std::max(s, b);
        align = std::max(align, std::min(b, g_layout_sizes.packing > 0 ? g_layout_sizes.packing : 1));
    }
    if (s > 0 && s % align) s += align - s % align;
    return s;
}

std::int32_t lay_basic_type_size(int code) {
    const LayoutSizes& z = g_layout_sizes;
    switch (code) {
    case DT_CHAR_SGND:
    case DT_CHAR:
    case DT_CHAR_UNSG: return z.char_size;
    case DT_SHORT_INT:
    case DT_SHORT_INT_UNSG: return z.short_size;
    case DT_INT:
    case DT_INT_UNSG: return z.int_size;
    case DT_LONG_INT:
    case DT_LONG_INT_UNSG: return z.long_size;
    case DT_LONG_LONG_INT:
    case DT_LONG_LONG_INT_UNSG:
    case DT_LONG_DOUBLE: return z.long_double_size;
    case DT_FLOAT: return z.float_size;
    case DT_DOUBLE: return z.double_size;
    default: return -1;
    }
}

std::int32_t lay_type_chain_size(FileRecord* file, std::int32_t entry) {
    if (file == nullptr || file->type_chains == nullptr) return -1;
    const TypeChainTable* t = file->type_chains;
    for (std::int32_t i = entry; i >= 0 && i < t->count; ++i) {
        const TypeChainEntry& e = t->entries[i];
        switch (e.code) {
        case DT_TYPED_WITH_ENUM_TAG: return g_layout_sizes.int_size;
        case DT_TYPED_WITH_TD: return typedef_size(file, tkn_get_record(file, e.ref));
        case DT_TYPED_WITH_SU_TAG: return tag_size(file, tkn_get_record(file, e.ref));
        case DT_PTR_TO_PRMTV:
        case DT_PTR_TO: return g_layout_sizes.word;
        case DT_ARRAY_OF: {
            std::int64_t product = 1;
            bool known = false;
            std::int32_t j = i;
            for (; j < t->count && t->entries[j].code == DT_ARRAY_OF; ++j) {
                std::int32_t d = t->entries[j].ref;
                if (d > 0) {
                    product *= d;
                    known = true;
                }
                if (t->entries[j].flags & TCE_LAST) return 0;
            }
            if (!known || j >= t->count) return 0;
            const TypeChainEntry& el = t->entries[j];
            std::int32_t size = 0;
            if ((el.code >= DT_CHAR_SGND && el.code <= DT_LONG_DOUBLE) || el.code == DT_TYPED_WITH_ENUM_TAG)
                size = el.code == DT_TYPED_WITH_ENUM_TAG ? g_layout_sizes.int_size : lay_basic_type_size(el.code);
            else if (el.code == DT_TYPED_WITH_TD)
                size = typedef_size(file, tkn_get_record(file, el.ref));
            else if (el.code == DT_TYPED_WITH_SU_TAG)
                size = tag_size(file, tkn_get_record(file, el.ref));
            else if (el.code == DT_PTR_TO)
                size = g_layout_sizes.word;
            std::int64_t total = product * size;
            return total > 0 && total < 0x7fffffff ? static_cast<std::int32_t>(total) : 0;
        }
        default:
            if (e.code >= DT_CHAR_SGND && e.code <= DT_LONG_DOUBLE) return lay_basic_type_size(e.code);
            break;
        }
        if (e.flags & TCE_LAST) break;
    }
    return -1;
}

std::int32_t lay_compute_object_size(FileRecord* file, TokenRecord* token, std::uint16_t clear_all) {
    if (clear_all) {
        sizing_marks().clear();
        clear_all_marks();
    } else {
        clear_sizing_marks();
    }
    std::int32_t size = object_size(file, token);
    clear_sizing_marks();
    return size;
}

void lay_layout_file_objects(FileRecord* file) {
    if (file == nullptr || file->object_lists == nullptr) return;
    sizing_marks().clear();
    clear_all_marks();
    for (int l = 4; l < file->list_count; ++l) {
        int kind = file->object_lists[l].kind;
        if (kind != ComponntLst && kind != ParameterLst && kind != GloblObjLst && kind != LocalObjLst &&
            kind != FunLclLst)
            continue;
        // A fault in one list skips it; the pass goes on.
        dbglog_guard(u" GPE@LAYOUT", [&] { layout_list(file, l); });
    }
    // Every record of the usable files was cleared above, and only the sizing
    // marked records since (each noted in sizing_marks()), all of them of this
    // file: when it is one of the usable files those are all there is to clear.
    const int index = db_file_index(file);
    if (fr_usable(file) && index >= 1 && index < g_file_count && file == &g_file_records[index])
        clear_sizing_marks();
    else
        clear_all_marks();
}

std::int32_t lay_list_total(const FileRecord* file, int list) {
    auto it = list_totals().find({db_file_index(file), list});
    return it == list_totals().end() ? 0 : it->second;
}
