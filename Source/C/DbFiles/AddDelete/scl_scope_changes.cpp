#include "scl_scope_changes.h"

#include <climits>
#include <cstring>

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "err_record.h"
#include "tkn_access.h"

ScopeChangeList g_scope_changes = {nullptr, 0, -1, 0, 0};
PendingIncludeLists g_pending_include_lists = {};
std::uint32_t g_scl_update_flags = 0;

namespace {

constexpr int SCL_OP_GROWTH = 137;

ScopeChangeList& L() { return g_scope_changes; }

int min_line(int a, int b) {
    if (a == -1) return b;
    if (b == -1) return a;
    return a < b ? a : b;
}
int max_line(int a, int b) { return a > b ? a : b; }

bool insert_at(int index, const ScopeChangeEntry& e) {
    ScopeChangeList& l = L();
    if (l.count >= l.capacity) {
        long long want = static_cast<long long>(l.capacity) + SCL_GROWTH;
        if (want * static_cast<long long>(sizeof(ScopeChangeEntry)) >= INT_MAX) {
            db_raise_alloc(SCL_OP_GROWTH);
            return false;
        }
        void* p = db_zrealloc(l.entries, sizeof(ScopeChangeEntry) * static_cast<std::size_t>(l.capacity),
                              sizeof(ScopeChangeEntry) * static_cast<std::size_t>(want));
        if (p == nullptr) {
            db_raise_alloc(SCL_OP_GROWTH);
            return false;
        }
        l.entries = static_cast<ScopeChangeEntry*>(p);
        l.capacity = static_cast<std::int32_t>(want);
    }
    std::memmove(&l.entries[index + 1], &l.entries[index],
                 sizeof(ScopeChangeEntry) * static_cast<std::size_t>(l.count - index));
    l.entries[index] = e;
    if (e.cls == SCL_MACRO_CLASS) ++l.macro_count;
    ++l.count;
    if (l.current >= index) ++l.current;
    return true;
}

bool is_macro_name(int dt) { return dt == DT_DEF1_NAME || dt == DT_DEF2_NAME || dt == DT_UNDEF_NAME; }

}  // namespace

SclHooks& scl_hooks() {
    static SclHooks hooks;
    return hooks;
}

int rc_find_scope_change(std::int32_t t, std::uint16_t cls, std::uint16_t k, int* index) {
    ScopeChangeList& l = L();
    int c = 0;
    int end = l.macro_count;
    if (cls != SCL_MACRO_CLASS) {
        c = l.current == -1 ? l.macro_count : max_line(l.macro_count, l.current + 1);
        end = l.count;
    }
    auto lead = [&](int i) {
        int kk = l.entries[i].kind;
        return kk == 3 || kk == 9 || kk == 4 || kk == 2;
    };
    int i = c;
    switch (k) {
    case 1:
        while (i < end && lead(i)) ++i;
        for (; i < end && l.entries[i].kind == 1; ++i) {
            if (l.entries[i].token >= t) {
                *index = i;
                return l.entries[i].token == t ? 1 : 0;
            }
        }
        *index = i;
        return 0;
    case 2:
    case 3:
    case 4:
    case 9:
        for (int j = c; j < end; ++j) {
            if (l.entries[j].token == t) {
                *index = j;
                return 1;
            }
        }
        while (i < end && lead(i)) ++i;
        *index = i;
        return 0;
    case 5:
        for (; i < end; ++i) {
            ScopeChangeEntry& e = l.entries[i];
            if (e.kind == 6 || e.kind == 12) break;
            if (e.token != t) continue;
            if (e.kind == 4 || e.kind == 5) {
                *index = i;
                return 1;
            }
            if (e.kind == 3 || e.kind == 9) {
                e.kind = 4;
                *index = i;
                return 1;
            }
        }
        *index = i;
        return 0;
    case 6:
    case 7:
    case 10:
    case 11:
    case 12:
        while (i < end && l.entries[i].kind != k) ++i;
        for (; i < end && l.entries[i].kind == k; ++i) {
            if (l.entries[i].token >= t) {
                *index = i;
                return l.entries[i].token == t ? 1 : 0;
            }
        }
        *index = i;
        return 0;
    case 8:
    default: *index = c; return 0;
    }
}

void rc_update_token_scope(TokenRecord* t, int k, int first, int last) {
    SclHooks& h = scl_hooks();
    if (t == nullptr || (h.suppressed != nullptr && h.suppressed() != 0)) return;
    FileRecord* f = g_current_file;
    if (f == nullptr || f->token_index == nullptr || t->number <= 0 || t->number >= f->token_index->count) return;
    TokenIndexEntry& ie = f->token_index->entries[t->number];
    int li = ie.list;
    if (li < 0 || li >= f->list_count) return;
    const ObjectList* l = &f->object_lists[li];
    std::uint16_t cls = SCL_OBJECT_CLASS;
    if (l->kind == PRPObjLst || l->kind == LangExtnLst || l->kind == ImplctPrpLst ||
        (l->kind == DummyObjLst && is_macro_name(t->data_type)))
        cls = SCL_MACRO_CLASS;
    int n = f->line_index != nullptr ? f->line_index->line_count : 0;
    int d = ie.line;
    auto scope_end = [&](const ObjectList* list, int index) {
        int e = index < 15 ? n : list->last_line;
        return e > n ? n : e;
    };
    int of = -1, ol = -1, nf = -1, nl = -1;
    if (k == 1) {
        of = first;
        ol = max_line(last, l->last_line);
    } else if (first != -1) {
        if (k == 4 || k == 5 || k == 8 || k == 11) {
            nf = first;
            nl = last;
        } else {
            of = first;
            ol = last;
        }
    } else if (last != -1) {
        of = d;
        ol = l->last_line < n ? l->last_line : n;
        nf = d;
        nl = last;
    } else {
        int lj = li;
        if (l->kind == ComponntLst && h.list_owner != nullptr) {
            int owner = h.list_owner(t);
            if (owner > 0 && owner < f->token_index->count) {
                lj = f->token_index->entries[owner].list;
                if (lj >= 0 && lj < f->list_count) l = &f->object_lists[lj];
                else lj = li;
            }
        }
        switch (k) {
        case 2:
        case 3:
        case 9: {
            std::int32_t old_first = 0, old_last = 0, new_first = 0, new_last = 0;
            bool region = db_edit_region(&old_first, &old_last, &new_first, &new_last);
            if (l->kind == DummyObjLst)
                of = d;
            else
                of = (region && old_first > 0) ? min_line(d, old_first - 1) : d;
            if (cls == SCL_MACRO_CLASS) {
                ol = ((l->flags & OLF_IN_OMITTED) != 0 && h.conditional_block_end_line != nullptr)
                         ? h.conditional_block_end_line(l->first_line)
                         : n;
            } else {
                ol = scope_end(l, lj);
                if (k == 2 && of > ol) ol = n;
                if (ol > n) ol = n;
                if (l->kind == GloblObjLst) ol = n;
            }
            break;
        }
        case 6:
        case 7:
        case 12:
            of = d;
            ol = cls == SCL_MACRO_CLASS ? n : scope_end(l, lj);
            break;
        case 5:
            nf = d;
            nl = scope_end(l, lj);
            break;
        default: break;
        }
    }
    int index = 0;
    bool found = rc_find_scope_change(t->number, cls, static_cast<std::uint16_t>(k), &index) == 1;
    bool split = false;
    ScopeChangeEntry remembered = {};
    bool remembered_new = false;
    ScopeChangeList& list = L();
    if (found) {
        ScopeChangeEntry& e = list.entries[index];
        switch (k) {
        case 1:
        case 6:
        case 7:
        case 12:
            if (of != -1 || ol != -1) {
                if (e.old_first == -1) {
                    e.old_first = of;
                    e.old_last = ol;
                } else {
                    e.old_first = min_line(e.old_first, of);
                    e.old_last = max_line(e.old_last, ol);
                }
            }
            if (nf != -1 || nl != -1) {
                if (e.new_first == -1) {
                    e.new_first = nf;
                    e.new_last = nl;
                } else {
                    e.new_first = min_line(e.new_first, nf);
                    e.new_last = max_line(e.new_last, nl);
                }
            }
            e.kind = static_cast<std::uint16_t>(k);
            break;
        case 3:
        case 9:
            if (e.kind == 2 || (e.kind == 4 && k == 9)) {
                split = true;
                remembered = e;
                remembered_new = e.kind == 4;
            }
            e.kind = static_cast<std::uint16_t>(k);
            if ((g_scl_update_flags & 0x4) != 0) t->flags &= ~static_cast<std::uint32_t>(TKF_MARKED);
            // The removal's span is widened into the entry (for a removal
            // after a removed occurrence too: the split keeps the older span).
            if (of != -1 || ol != -1) {
                if (e.old_first == -1) {
                    e.old_first = of;
                    e.old_last = ol;
                } else {
                    e.old_first = min_line(e.old_first, of);
                    e.old_last = max_line(e.old_last, ol);
                }
            }
            if (nf != -1 || nl != -1) {
                e.new_first = nf;
                e.new_last = nl;
                e.kind = 4;
            }
            break;
        case 5:
            if (of != -1 && ol != -1) {
                e.old_first = of;
                if (e.kind == 5 || (e.kind == 4 && e.old_last < nl && nl < ol)) split = true;
                e.old_last = e.old_last == -1 ? ol : max_line(e.old_last, ol);
                e.kind = 4;
            }
            e.new_first = min_line(e.new_first, nf);
            e.new_last = max_line(e.new_last, nl);
            if (index + 1 < list.count && list.entries[index + 1].token == t->number &&
                list.entries[index + 1].kind == 5) {
                list.entries[index + 1].new_first = nf;
                list.entries[index + 1].new_last = nl;
            }
            break;
        default: break;
        }
    } else {
        ScopeChangeEntry e = {t->number, of, ol, nf, nl, static_cast<std::uint16_t>(k), cls, 1};
        if (!(k == 1 || k == 6 || k == 7 || k == 12) && first == -1 && last != -1) e.kind = 4;
        if (!insert_at(index, e)) return;
    }
    ScopeChangeEntry& e = list.entries[index];
    if (e.kind == 2) ie.flags |= 0x20;
    e.cls = cls;
    e.pending = 1;
    if (split) {
        ScopeChangeEntry s = {t->number, -1, -1, -1, -1, 2, cls, 1};
        if (k == 5) {
            s.kind = 5;
            s.new_first = nf;
            s.new_last = nl;
        } else if (k == 9) {
            s.kind = 4;
            s.old_first = remembered.old_first;
            s.old_last = remembered.old_last;
            if (remembered_new) {
                s.new_first = remembered.new_first;
                s.new_last = remembered.new_last;
            }
        } else {
            s.old_first = remembered.old_first;
            s.old_last = remembered.old_last;
            s.new_first = nf;
            s.new_last = nl;
        }
        if (!insert_at(index + 1, s)) return;
        if (s.kind == 2) ie.flags |= 0x20;
    }
}

void rc_lower_removed_span_start(std::int32_t token) {
    FileRecord* f = g_current_file;
    ScopeChangeList& l = L();
    for (int i = 0; i < l.count; ++i) {
        ScopeChangeEntry& e = l.entries[i];
        if (e.token != token || e.kind != 2) continue;
        int d = (f != nullptr && f->token_index != nullptr && token > 0 && token < f->token_index->count)
                    ? f->token_index->entries[token].line
                    : -1;
        if (d != -1 && e.old_first > d) e.old_first = d;
        return;
    }
}

int add_queue_pending_include_list(std::int32_t list_index) {
    PendingIncludeLists& p = g_pending_include_lists;
    if (p.count >= p.capacity) {
        long long want = static_cast<long long>(p.capacity) + SCL_PENDING_GROWTH;
        if (want * static_cast<long long>(sizeof(std::int32_t)) >= INT_MAX) {
            db_raise_alloc(645);
            return 0;
        }
        void* q = db_zrealloc(p.items, sizeof(std::int32_t) * static_cast<std::size_t>(p.capacity),
                              sizeof(std::int32_t) * static_cast<std::size_t>(want));
        if (q == nullptr) {
            db_raise_alloc(645);
            return 0;
        }
        p.items = static_cast<std::int32_t*>(q);
        p.capacity = static_cast<std::int32_t>(want);
    }
    p.items[p.count++] = list_index;
    return 1;
}

void scl_clear(int free_memory) {
    ScopeChangeList& l = L();
    l.count = 0;
    l.macro_count = 0;
    l.current = -1;
    g_pending_include_lists.count = 0;
    if (free_memory) {
        db_free(l.entries);
        l.entries = nullptr;
        l.capacity = 0;
        db_free(g_pending_include_lists.items);
        g_pending_include_lists = PendingIncludeLists{};
    }
}

void scl_install_hooks() { db_services().update.update_token_scope = rc_update_token_scope; }
