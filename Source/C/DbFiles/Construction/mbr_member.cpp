// Member access and implicit objects.
#include "mbr_member.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "cons_state.h"
#include "db_enums.h"
#include "dbm_tables.h"
#include "ech_chain.h"
#include "ech_walk.h"
#include "err_record.h"
#include "expr_pool.h"
#include "nidx_name_index.h"
#include "nsrch_name_search.h"
#include "rc_token_hash.h"
#include "ref_correlate.h"
#include "ref_records.h"
#include "tkn_access.h"
#include "tkn_records.h"
#include "dimp_import.h"
#include "dimp_pool.h"
#include "decl_process.h"
#include "ech_macro.h"
#include "gram_parse.h"
#include "lta_append.h"

bool g_mbr_check_lookups = false;
int g_mbr_lookup_mismatches = 0;

namespace {

constexpr int kGlobalList = 4;
WCHAR g_name_buffer[MBR_NAME_CHARS];

const WCHAR* make_name(const char* prefix, std::int32_t* counter) {
    if (*counter <= 0) *counter = 1;
    char text[MBR_NAME_CHARS];
    std::snprintf(text, sizeof text, "%s%d", prefix, static_cast<int>(*counter));
    ++*counter;
    int i = 0;
    for (; text[i] != 0 && i < MBR_NAME_CHARS - 1; ++i) g_name_buffer[i] = static_cast<WCHAR>(text[i]);
    g_name_buffer[i] = 0;
    return g_name_buffer;
}

FileRecord* file() { return g_current_file; }

int list_of(int number) {
    const TokenIndex* ti = file()->token_index;
    if (ti == nullptr || number <= 0 || number >= ti->count) return -1;
    return ti->entries[number].list;
}

int position_of(int number) { return file()->token_index->entries[number].position; }
int line_of(int number) { return file()->token_index->entries[number].line; }

TokenBlock* global_block() { return file()->object_lists[kGlobalList].tokens; }

// Inserts an image into list 4 at the position; its number or -1.
int insert_global(const TokenRecord& image, int position, int line) {
    TokenBlock* b = global_block();
    if (b == nullptr) return -1;
    if (tkn_insert_record(file(), &image, b, kGlobalList, position, line) != 0) return -1;
    b = global_block();
    return b->tokens[position].number;
}

// The first place of the block from which a record has no name or a name
// above `name` (db_wcscmp's order): where a record of that name joins the
// names in order. The first units are compared in line; most names differ
// there.
int scan_sorted_place(const TokenBlock* b, const WCHAR* name) {
    const TokenRecord* t = b->tokens;
    const int n = b->count;
    if (name == nullptr) return 0;  // every present name lies above
    const WCHAR c0 = name[0];
    int pos = 0;
    for (; pos < n; ++pos) {
        const WCHAR* x = t[pos].name;
        if (x == nullptr || x[0] > c0) break;
        if (x[0] == c0 && c0 != 0 && db_wcscmp(x + 1, name + 1) > 0) break;
    }
    return pos;
}

// Stores found in name order with every record named, so that the place of
// a name is found by binary search. The order is known for a store as it was
// at its last check, by the records then (number and name address): a store
// changed since is in order again when those records still come in the same
// order (records are only added to a store, and a numbered record keeps its
// name) and each record added between them lies in order with its
// neighbours. A store whose name pool moved, or numbers given out again or
// moved (g_token_list_numbers_serial), are checked in full.
struct OrderedStore {
    struct Place {
        std::int32_t number;
        const WCHAR* name;
        bool operator==(const Place&) const = default;
    };
    const TokenBlock* block = nullptr;
    const WCHAR* names = nullptr;
    std::uint32_t numbers_serial = 0;
    std::uint32_t serial = 0;  // the block's content serial at the check
    bool ordered = false;
    std::vector<Place> places;

    void check_all(const TokenBlock* b) {
        const TokenRecord* t = b->tokens;
        ordered = true;
        for (int p = 0; p < b->count && ordered; ++p)
            if (t[p].name == nullptr || (p > 0 && db_wcscmp(t[p - 1].name, t[p].name) > 0)) ordered = false;
    }
    // The records of the block now, held against those of the last check.
    void follow(const TokenBlock* b) {
        const TokenRecord* t = b->tokens;
        const int n = b->count;
        bool full = block != b || names != b->names || numbers_serial != g_token_list_numbers_serial || !ordered;
        if (!full) {
            std::size_t j = 0;
            bool added_before = false;  // the record before this one was added since
            for (int p = 0; p < n; ++p) {
                if (j < places.size() && Place{t[p].number, t[p].name} == places[j]) {
                    if (added_before && db_wcscmp(t[p - 1].name, t[p].name) > 0) ordered = false;
                    ++j;
                    added_before = false;
                } else {
                    if (t[p].name == nullptr || (p > 0 && db_wcscmp(t[p - 1].name, t[p].name) > 0)) ordered = false;
                    added_before = true;
                }
                if (!ordered) break;
            }
            if (j != places.size()) full = true;
        }
        if (full) check_all(b);
        block = b;
        names = b->names;
        numbers_serial = g_token_list_numbers_serial;
        serial = db_token_block_serial(b);
        places.resize(static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p) places[static_cast<std::size_t>(p)] = {t[p].number, t[p].name};
    }
};
OrderedStore g_ordered_stores[2];

// The record just inserted at `pos`, at the place sorted_place gave for the
// block as it was under `serial_before`: taken into the block's remembered
// records when those were current, the pool did not move and no number was
// given out again (else the next lookup checks the block).
void note_sorted_insert(const TokenBlock* b, int pos, std::uint32_t serial_before) {
    OrderedStore& s = g_ordered_stores[0];
    if (s.block != b || !s.ordered || s.serial != serial_before || s.names != b->names ||
        s.numbers_serial != g_token_list_numbers_serial || s.places.size() + 1 != static_cast<std::size_t>(b->count) ||
        pos < 0 || pos >= b->count || b->tokens[pos].name == nullptr)
        return;
    s.places.insert(s.places.begin() + pos, OrderedStore::Place{b->tokens[pos].number, b->tokens[pos].name});
    s.serial = db_token_block_serial(b);
}

// The first place of the block from which a record has no name or a name
// above `name` (db_wcscmp's order): where a record of that name joins the
// names in order.
int sorted_place(const TokenBlock* b, const WCHAR* name) {
    if (name == nullptr) return 0;  // every present name lies above
    OrderedStore* s = &g_ordered_stores[0];
    if (s->block != b) {
        // The other slot, or the one less recently used.
        std::swap(g_ordered_stores[0], g_ordered_stores[1]);
    }
    if (s->block != b || s->serial != db_token_block_serial(b) || s->names != b->names ||
        s->numbers_serial != g_token_list_numbers_serial || s->places.size() != static_cast<std::size_t>(b->count))
        s->follow(b);
    if (!s->ordered) return scan_sorted_place(b, name);
    const TokenRecord* t = b->tokens;
    int lo = 0, hi = b->count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (db_wcscmp(t[mid].name, name) > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (g_mbr_check_lookups && lo != scan_sorted_place(b, name)) ++g_mbr_lookup_mismatches;
    return lo;
}

// Inserts a named record into list 0 at its sorted place; its number or -1.
int insert_list0(const TokenRecord& image, int line) {
    TokenBlock* b = file()->object_lists[0].tokens;
    if (b == nullptr) return -1;
    int pos = sorted_place(b, image.name);
    std::uint32_t serial = db_token_block_serial(b);
    if (tkn_insert_record(file(), &image, b, 0, pos, line) != 0) return -1;
    b = file()->object_lists[0].tokens;
    note_sorted_insert(b, pos, serial);
    rc_index_token_name(b, pos, &b->tokens[pos]);
    ast_register_token_name(file(), &b->tokens[pos]);
    return b->tokens[pos].number;
}

TokenRecord implicit_member(const WCHAR* name) {
    TokenRecord t = {};
    t.data_type = DT_INT;
    t.attributes = TKA_RUN_END;
    t.name = const_cast<WCHAR*>(name);
    t.link = -1;
    t.flags = 0x1;
    t.number = -1;
    return t;
}

bool is_correlation(int kind) { return kind >= LT_IF_CRLN && kind <= LT_CRLN_OWNER_ID; }
bool is_macro_entry(int kind) {
    return kind == LT_MACRO_CALL_TOKEN || kind == LT_MACRO_ARGMNT || kind == LT_MACRO_ARGMNT_COMP;
}

// The first object entry of a chain (past correlation and macro entries).
int first_object_entry(int chain) {
    for (int i = chain, guard = 0; i >= 1 && i < ech_count() && guard < ech_count(); ++guard) {
        EntityChainEntry e = ech_get(i);
        if (!is_correlation(e.kind) && !is_macro_entry(e.kind)) return i;
        i = e.next;
    }
    return -1;
}

// Follows typed-by-typedef records to the record that names a tag.
TokenRecord* through_chain(TokenRecord* t, int depth, bool suspected);

TokenRecord* tag_of(TokenRecord* t, int depth, bool suspected) {
    if (t == nullptr || depth > 32) return nullptr;
    switch (t->data_type) {
        case DT_TYPED_WITH_TD:
        case DT_TD_USING_TD_NAME:
            return tag_of(tkn_get_record(file(), t->link), depth + 1, suspected);
        case DT_PTR_TO:
        case DT_TD_NAME:
        case DT_FN_RETNG:
        case DT_ARRAY_OF:
            return through_chain(t, depth, suspected);
        case DT_TYPED_WITH_SU_TAG:
        case DT_TD_USING_SU_TAG:
            return suspected ? nullptr : tkn_get_record(file(), t->link);
        case DT_SUSPTD_TYPE_USING_SU_TAG:
            return tkn_get_record(file(), t->link);
        case DT_SUSPTD_TYPE:
            if (!suspected) return nullptr;
            {
                int number = t->number;
                t->data_type = DT_SUSPTD_TYPE_USING_SU_TAG;
                int tag = lt_make_generated_tag(number);
                return tag > 0 ? tkn_get_record(file(), tag) : nullptr;
            }
        default:
            return nullptr;
    }
}

TokenRecord* through_chain(TokenRecord* t, int depth, bool suspected) {
    const TypeChainTable* tc = file()->type_chains;
    if (tc == nullptr || t->link < 0 || t->link >= tc->count) return nullptr;
    for (int i = t->link; i < tc->count; ++i) {
        const TypeChainEntry& e = tc->entries[i];
        if (!suspected && (e.code == DT_TYPED_WITH_SU_TAG || e.code == DT_SUSPTD_TYPE_USING_SU_TAG))
            return tkn_get_record(file(), e.ref);
        if (e.code == DT_TYPED_WITH_TD || (suspected && e.code == DT_SUSPTD_TYPE_USING_SU_TAG))
            return tag_of(tkn_get_record(file(), e.ref), depth + 1, suspected);
        if (e.flags & TCE_LAST) break;
    }
    return nullptr;
}

// The node whose value has a struct type, with its tag.
const ExprNode* struct_node(const ExprNode* n, TokenRecord** tag) {
    *tag = nullptr;
    while (n != nullptr) {
        switch (n->kind) {
            case IDFR:
            case STRUCT_EXPR:
            case STRUCT_P_EXPR: {
                const ExprNode* object = n->kind == IDFR ? n : ech_right(n);
                int e = first_object_entry(ech_node_chain(object));
                if (e < 0) return nullptr;
                *tag = ast_struct_tag_of_token(tkn_get_record(file(), ech_get(e).value));
                return *tag ? object : nullptr;
            }
            case INDEX_EXPR: case FUN_CALL0: case FUN_CALL1: case P_EXPR: case POST_INCR: case POST_DECR:
                n = ech_left(n);
                continue;
            case CAST: case PRE_INCR: case PRE_DECR: case SIZEOF_EXPR: case UNARY_OP:
                n = ech_right(n);
                continue;
            default:
                return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

const WCHAR* obj_generated_tag_name() { return make_name("___KEL.CTAG_", &file()->next_ctag_no); }
const WCHAR* obj_member_owner_name() { return make_name("___IMPL.STR_MMBR_OWNER_", &file()->next_member_owner_no); }

TokenRecord* ast_struct_tag_of_token(TokenRecord* t) { return tag_of(t, 0, false); }

TokenRecord* lt_suspected_type_tag(TokenRecord* t) { return tag_of(t, 0, true); }

int obj_add_generated_tag() {
    WCHAR name[MBR_NAME_CHARS];
    const WCHAR* g = obj_generated_tag_name();
    int i = 0;
    for (; g[i] != 0; ++i) name[i] = g[i];
    name[i] = 0;
    TokenRecord image = {};
    image.data_type = DT_STRUCT_TAG;
    image.attributes = TKA_RUN_END;
    image.flags = 0x2;
    image.name = name;
    image.link = -1;
    image.number = -1;
    int tag = insert_list0(image, file()->object_lists[0].first_line);
    if (tag < 0) return -1;
    // Its header copy opens its run at the end of list 4.
    TokenRecord header = *tkn_get_record(file(), tag);
    header.attributes |= TKA_RUN_END;
    header.flags |= TKF_OWNER_LINK;
    header.link = tag;
    int copy = insert_global(header, global_block()->count, line_of(tag));
    if (copy < 0) return -1;
    tkn_get_record(file(), tag)->link = copy;
    return tag;
}

int lt_make_generated_tag(int object) {
    int tag = obj_add_generated_tag();
    if (tag < 0) return -1;
    if (TokenRecord* o = tkn_get_record(file(), object)) o->link = tag;
    return tag;
}

namespace {

// The member `name` of the tag that a copied tag (in a dummy list) copies,
// searched in the origin's file and copied behind the last real member of
// the copy's run (trailing implicit, stale and deleted records stay after
// it). The new member's number, or -1.
int member_from_origin(int tag_number, const WCHAR* name, int header_pos, int last) {
    FileRecord* f = file();
    TokenRecord* tag = tkn_get_record(f, tag_number);
    int tag_list = list_of(tag_number);
    if (tag == nullptr || tag_list < 0 || tag_list >= f->list_count || f->object_lists[tag_list].kind != DummyObjLst)
        return -1;
    if (tag->def_file <= 0 || tag->def_token <= 0 || tag->def_file >= g_file_count) return -1;
    FileRecord* of = &g_file_records[tag->def_file];
    if (!fr_usable(of) || of->token_index == nullptr) return -1;
    TokenRecord* origin = tkn_get_record(of, tag->def_token);
    if (origin == nullptr || (origin->flags & (TKF_STALE | TKF_DELETED))) return -1;
    int oh = origin->link;
    if (oh <= 0 || oh >= of->token_index->count || of->token_index->entries[oh].list != kGlobalList) return -1;
    const TokenBlock* ob = of->object_lists[kGlobalList].tokens;
    int op = of->token_index->entries[oh].position;
    if (ob == nullptr || op < 0 || op >= ob->count || (ob->tokens[op].attributes & TKA_RUN_END)) return -1;
    for (int p = op + 1; p < ob->count; ++p) {
        TokenRecord& m = ob->tokens[p];
        bool usable = !(m.flags & (TKF_STALE | TKF_DELETED)) && (!(m.flags & 0x10000) || g_in_omitted_block);
        if (usable && m.name != nullptr && db_wcscmp(m.name, name) == 0) {
            const TokenBlock* b = global_block();
            int at = last;
            while (at > header_pos && ((b->tokens[at].flags & (0x1 | TKF_STALE | TKF_DELETED)) != 0)) --at;
            return tkn_set_object_list_entry(&m, line_of(tag_number), tag->def_file, tag_list, at + 1);
        }
        if (m.attributes & TKA_RUN_END) break;
    }
    return -1;
}

}  // namespace

int ast_find_or_add_struct_member(int tag_number, const WCHAR* name) {
    TokenRecord* tag = tkn_get_record(file(), tag_number);
    if (tag == nullptr || name == nullptr) return -1;
    int header = tag->link;
    if (list_of(header) != kGlobalList) {
        // A tag without its header copy: its members start a new run.
        TokenRecord h = *tag;
        h.attributes |= TKA_RUN_END;
        h.flags |= TKF_OWNER_LINK;
        h.link = tag_number;
        header = insert_global(h, global_block()->count, line_of(tag_number));
        if (header < 0) return -1;
        tkn_get_record(file(), tag_number)->link = header;
    }
    TokenBlock* b = global_block();
    int hp = position_of(header);
    int last = hp;
    if (!(b->tokens[hp].attributes & TKA_RUN_END)) {
        for (int p = hp + 1; p < b->count; ++p) {
            const TokenRecord& m = b->tokens[p];
            bool usable = !(m.flags & (TKF_STALE | TKF_DELETED)) && (!(m.flags & 0x10000) || g_in_omitted_block);
            if (usable && m.name != nullptr && m.name[0] == name[0] && db_wcscmp(m.name, name) == 0) return m.number;
            last = p;
            if (m.attributes & TKA_RUN_END) break;
        }
    }
    // A copied tag: the member may be declared in the tag's own file.
    int copied = member_from_origin(tag_number, name, hp, last);
    if (copied > 0 || err_raised()) return copied;
    // A new implicit member ends the run.
    int member = insert_global(implicit_member(name), last + 1, line_of(tag_number));
    if (member < 0) return -1;
    b = global_block();
    b->tokens[last].attributes &= static_cast<std::uint8_t>(~TKA_RUN_END);
    return member;
}

namespace {

// A record that stands for an implicit object of the name: an implicit
// (flag 0x1) int record, neither stale nor deleted.
bool implicit_object_of(const TokenRecord& t, const WCHAR* name) {
    if (t.data_type != DT_INT || (t.flags & (TKF_STALE | TKF_DELETED | 0x1)) != 0x1) return false;
    return t.name != nullptr && t.name[0] == name[0] && db_wcscmp(t.name, name) == 0;
}

// The place of the first record of list 4 that stands for the implicit
// object of the name; -1 for none.
int scan_implicit_object(const TokenBlock* b, const WCHAR* name) {
    const TokenRecord* tokens = b->tokens;
    const int count = b->count;
    for (int p = 0; p < count; ++p)
        if (implicit_object_of(tokens[p], name)) return p;
    return -1;
}

// The token numbers of list 4 under a hash of their records' names, so
// that the implicit object of a name is looked for among the records of
// that name only. Numbers are taken in as they come into use: those from
// the last one taken in up to the index's count whose entries lie in list
// 4 (a number is handed out once its record is in place with its name,
// and a numbered record keeps its name). A number freed, given out again
// or moved to another list (g_token_list_numbers_serial), another token
// index or another file start the table afresh (list 4 keeps its place
// when lists are opened or removed). The records' flags,
// types and places are read at each lookup; the table is used only while
// the list holds exactly the records of the numbers taken in (every record
// of the list reached through its number).
struct ImplicitNames {
    struct Slot {
        std::uint32_t hash;
        std::int32_t number;  // 0: empty
    };
    const FileRecord* file = nullptr;
    const TokenIndex* index = nullptr;
    std::uint32_t numbers_serial = 0;
    int seen = 1;           // numbers below were taken in
    int in_list = 0;        // numbers taken in that lie in list 4
    bool usable = true;
    int used = 0;
    std::vector<Slot> slots;

    void reset(const FileRecord* f) {
        file = f;
        index = f->token_index;
        numbers_serial = g_token_list_numbers_serial;
        seen = 1;
        in_list = 0;
        usable = true;
        used = 0;
        slots.assign(slots.empty() ? 1024 : slots.size(), Slot{0, 0});
    }
    void add(std::uint32_t hash, int number) {
        if (2 * (used + 1) > static_cast<int>(slots.size())) {
            std::vector<Slot> old(slots.size() * 2, Slot{0, 0});
            old.swap(slots);
            used = 0;
            for (const Slot& s : old)
                if (s.number != 0) add(s.hash, s.number);
        }
        std::size_t mask = slots.size() - 1;
        std::size_t i = hash & mask;
        while (slots[i].number != 0) i = (i + 1) & mask;
        slots[i] = {hash, number};
        ++used;
    }
    // Brings the table up to the file's numbers; false when it cannot be
    // used for the block.
    bool follow(const FileRecord* f, const TokenBlock* b) {
        const TokenIndex* ti = f->token_index;
        if (ti == nullptr || ti->entries == nullptr) return false;
        if (file != f || index != ti || numbers_serial != g_token_list_numbers_serial || seen > ti->count) reset(f);
        for (int n = seen; n < ti->count; ++n) {
            const TokenIndexEntry& e = ti->entries[n];
            if (e.list != kGlobalList) continue;
            ++in_list;
            if (e.position < 0 || e.position >= b->count) {
                usable = false;
                continue;
            }
            const WCHAR* name = b->tokens[e.position].name;
            if (name != nullptr) add(db_name_hash(name), n);
        }
        if (ti->count > seen) seen = ti->count;
        return usable && in_list == b->count;
    }
    // The scan's answer from the records of the name: the place of the one
    // of them first in the list, -1 for none.
    int find(const FileRecord* f, const TokenBlock* b, const WCHAR* name) const {
        const TokenIndexEntry* entries = f->token_index->entries;
        const int numbers = f->token_index->count;
        const std::uint32_t hash = db_name_hash(name);
        const std::size_t mask = slots.size() - 1;
        int best = -1;
        for (std::size_t i = hash & mask; slots[i].number != 0; i = (i + 1) & mask) {
            if (slots[i].hash != hash || slots[i].number >= numbers) continue;
            const TokenIndexEntry& e = entries[slots[i].number];
            if (e.list != kGlobalList || e.position < 0 || e.position >= b->count) continue;
            if ((best < 0 || e.position < best) && implicit_object_of(b->tokens[e.position], name)) best = e.position;
        }
        return best;
    }
};
ImplicitNames g_implicit_names;

}  // namespace

int ast_find_or_add_implicit_object(const WCHAR* name) {
    TokenBlock* b = global_block();
    if (b == nullptr || name == nullptr) return -1;
    int at = -1;
    if (name[0] != 0 && g_implicit_names.follow(file(), b)) {
        at = g_implicit_names.find(file(), b, name);
        if (g_mbr_check_lookups && at != scan_implicit_object(b, name)) ++g_mbr_lookup_mismatches;
    } else {
        at = scan_implicit_object(b, name);
    }
    if (at >= 0) return b->tokens[at].number;
    return insert_global(implicit_member(name), b->count, g_search_line);
}

int lt_entity_member_access(ExprNode* n) {
    bool marked = g_ech_walk.incdec;
    g_ech_walk.incdec = false;
    ExprNode* e = ech_left(n);
    ExprNode* m = ech_right(n);
    int ce = lt_entity_expression(e);
    if (ce >= 0) lt_entity_name_pending(ce, LT_OBJ);
    if (err_raised()) return ech_node_chain(n);
    const WCHAR* name = (m != nullptr && m->child_flags != 8 && m->child_flags != 16) ? m->left.text : nullptr;

    const ExprNode* owner = nullptr;
    TokenRecord* tag = nullptr;
    if (e != nullptr && (e->kind == STRUCT_EXPR || e->kind == STRUCT_P_EXPR))
        owner = ech_right(e);
    else if (e != nullptr && e->kind == IDFR)
        owner = e;
    else
        owner = struct_node(e, &tag);
    int owner_entry = owner != nullptr ? first_object_entry(ech_node_chain(owner)) : -1;
    TokenRecord* object = owner_entry >= 0 ? tkn_get_record(file(), ech_get(owner_entry).value) : nullptr;
    if (owner != nullptr && tag == nullptr && object != nullptr) {
        tag = ast_struct_tag_of_token(object);
        if (tag == nullptr) tag = lt_suspected_type_tag(object);
        object = tkn_get_record(file(), ech_get(owner_entry).value);  // records may have moved
    }
    int member = -1;
    if (owner != nullptr && tag == nullptr) {
        int list = object != nullptr ? list_of(object->number) : -1;
        if (object == nullptr || (list != 0 && !(object->flags & 0x1))) {
            member = ast_find_or_add_implicit_object(name);
        } else {
            int number = object->number;
            object->data_type = DT_TYPED_WITH_SU_TAG;
            int t = lt_make_generated_tag(number);
            tag = t > 0 ? tkn_get_record(file(), t) : nullptr;
            if (tag == nullptr) return ech_node_chain(n);
        }
    }
    if (member < 0 && tag != nullptr) {
        int tag_number = tag->number;
        member = ast_find_or_add_struct_member(tag_number, name);
        if (owner != nullptr && owner_entry >= 0) {
            EntityChainEntry oe = ech_get(owner_entry);
            oe.flags |= ECF_MEMBER_OWNER;
            ech_put(owner_entry, oe);
        } else if (owner == nullptr && member > 0) {
            // An implicit owner of the tag's type stands for the value.
            WCHAR owner_name[MBR_NAME_CHARS];
            const WCHAR* g = obj_member_owner_name();
            int i = 0;
            for (; g[i] != 0; ++i) owner_name[i] = g[i];
            owner_name[i] = 0;
            TokenRecord image = {};
            image.data_type = DT_TYPED_WITH_SU_TAG;
            image.attributes = TKA_RUN_END;
            image.flags = TKF_NO_OWNER;
            image.name = owner_name;
            image.link = tag_number;
            image.number = -1;
            int implicit = insert_list0(image, g_search_line);
            if (implicit > 0) {
                lt_entity_append(LT_IMPLICIT, ECF_MEMBER_OWNER, implicit, nullptr);
                tkn_apply_in_file(file(), tag_number, implicit);
                if (TokenRecord* t = tkn_get_record(file(), tag_number)) ++t->type_use_count;
            }
        }
    } else if (member < 0 && owner == nullptr) {
        member = ast_find_or_add_implicit_object(name);
    }
    if (member <= 0 || err_raised()) return ech_node_chain(n);
    int me = lt_entity_append(LT_MEMBER, static_cast<std::uint32_t>(ECF_MADE_HERE) | (marked ? static_cast<std::uint32_t>(ECF_MODIFIED) : 0u), member, m);
    if (m != nullptr) ech_set_node_chain(m, me);
    if (ech_node_chain(n) < 0) ech_set_node_chain(n, ce >= 0 ? ce : me);
    return ech_node_chain(n);
}

int obj_find_or_add_tag(int keyword, const WCHAR* name) {
    FileRecord* f = file();
    if (f == nullptr || name == nullptr) return -1;
    int kind = keyword == KY_STRUCT ? DT_STRUCT_TAG : (keyword == KY_UNION ? DT_UNION_TAG : DT_ENUM_TAG);
    bool analysis = (g_construction_mode & 0x1) != 0;
    int list = analysis ? 8 : 0;
    TokenBlock* b = f->object_lists[list].tokens;
    if (b == nullptr) return -1;
    TokenRecord probe = {};
    probe.name = const_cast<WCHAR*>(name);
    probe.data_type = static_cast<std::uint8_t>(kind);
    probe.number = -1;
    int pos = 0;
    if (tkn_search_name_in_block(f, list, &probe, b, &pos, -1, 1, 0) == 0) {
        TokenRecord& t = b->tokens[pos];
        bool stale_struct = (t.flags & TKF_STALE) && t.data_type == DT_STRUCT_TAG;
        if (!stale_struct && t.data_type == kind) {
            t.flags &= ~TKF_STALE;
            return t.number;
        }
    }
    TokenRecord image = {};
    image.data_type = static_cast<std::uint8_t>(kind);
    image.attributes = TKA_RUN_END;
    image.name = const_cast<WCHAR*>(name);
    image.link = -1;
    image.number = -1;
    pos = sorted_place(b, name);
    std::uint32_t serial = db_token_block_serial(b);
    if (tkn_insert_record(f, &image, b, list, pos, g_search_line) != 0) return -1;
    b = f->object_lists[list].tokens;
    note_sorted_insert(b, pos, serial);
    rc_index_token_name(b, pos, &b->tokens[pos]);
    int tag = b->tokens[pos].number;
    if (!analysis && kind != DT_ENUM_TAG) {
        TokenRecord header = *tkn_get_record(f, tag);
        header.attributes |= TKA_RUN_END;
        header.flags |= TKF_OWNER_LINK;
        header.link = tag;
        int copy = insert_global(header, global_block()->count, line_of(tag));
        if (copy < 0) return -1;
        tkn_get_record(f, tag)->link = copy;
    }
    if (!analysis) ast_register_token_name(f, tkn_get_record(f, tag));
    return tag;
}

int lt_entity_type_name(ExprNode* n) {
    if (n == nullptr || err_raised() || n->kind != TYPE_NAME) return -1;
    ExprNode* type_words = ech_left(n);
    ExprNode* decl = ech_right(n);
    // The direct part of the abstract declarator: a function declarator
    // without an inner declarator is a plain function type.
    ExprNode* direct = decl;
    if (direct != nullptr && direct->kind == ABSTRCT_DECLRTR) direct = ech_right(direct);
    if (direct != nullptr && direct->kind == DRECT_ABSTRCT_DECLRTR_2 && ech_left(direct) == nullptr) {
        g_error_in_id = MBR_OP_FUNCTION_TYPE;
        err_fail(LTA_ERR_RECOVERABLE);
        return -1;
    }
    // Inside a statement the specifiers are taken as a declaration's whose
    // head is written.
    std::uint16_t saved_kind = g_lt_append_state.current_kind;
    std::uint8_t saved_head = g_lt_append_state.head_item_written;
    if (saved_kind >= LT_ASGN_STMT) {
        g_lt_append_state.current_kind = LT_DECL;
        g_lt_append_state.head_item_written = 1;
    }
    DeclStmtContext saved_stmt = g_decl_stmt;
    SpecifierState saved_spec = g_spec_state;
    std::int32_t saved_chain = g_decl_chain_count;
    std::int32_t saved_params = g_param_work_start;
    decl_begin_statement(LT_DECL, g_search_line, g_stmt_ordinal);
    g_decl_stmt.started = 1;
    int first = ech_count();
    TokenRecord base = {};
    base.number = -1;
    if (type_words != nullptr) ast_process_specifiers(type_words, &base);
    if (!err_raised() && type_words != nullptr && decl != nullptr && !(g_construction_mode & 0x1))
        lt_entity_macros_between(type_words, decl);
    int chain = ech_count() > first ? first : -1;
    g_decl_stmt = saved_stmt;
    g_spec_state = saved_spec;
    g_decl_chain_count = saved_chain;
    g_param_work_start = saved_params;
    g_lt_append_state.current_kind = saved_kind;
    g_lt_append_state.head_item_written = saved_head;
    if (chain >= 0 && ech_node_chain(n) < 0) ech_set_node_chain(n, chain);
    return chain;
}

