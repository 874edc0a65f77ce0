// Statement scan over the line table.
#include "sscan_statement_scan.h"
#include "sscan_region.h"

#include "db_enums.h"
#include "dbm_services.h"
#include "dbm_tables.h"
#include "lt_cursor.h"
#include "lt_navigation.h"
#include "nsrch_name_search.h"
#include "snav2_struct_nav.h"
#include "snav_struct_nav.h"

namespace {

struct ScanState {
    int owner;          // list index, -1 none
    int a;              // start line
    int b;              // statement line
    std::uint32_t flags;
    int kind;           // decided kind, 255 none
    bool found;
    bool decided;
    bool seen_statement;
    bool seen_include;
    bool seen_block;
    bool marked;
};
ScanState g_scan;

FileRecord* file() { return g_current_file; }
int line_count() { return file() && file()->line_index ? file()->line_index->line_count : 0; }

bool ordinary(int k) { return (k >= LT_ASGN_STMT && k <= LT_RETURN_STMT) || k == LT_SI_STMT || k == LT_UNMATCHED_ELSE; }
bool ppd(int k) { return k >= LT_NULL_PPD && k <= LT_ERROR; }
bool include(int k) { return k >= LT_INCLDD_FILE1 && k <= LT_INCLDD_FILE3; }
bool define(int k) { return k >= LT_DEF_1 && k <= LT_CC_UNDEF; }
bool cond(int k) { return k >= LT_CC_IF && k <= LT_CC_ENDIF; }
bool list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
           k == LT_ENUM_LST_HDR_IS;
}
bool trailer(int k) { return k == LT_STRUCT_DCLN_LST_TRLR || k == LT_ENUM_LST_TRLR; }

void prev(LtCursor* q) { lt_cursor_walk(q, LT_WALK_BACKWARD, true); }

const ObjectList* list_at(int index) {
    return index >= 0 && index < file()->list_count ? &file()->object_lists[index] : nullptr;
}

// The owner is rejected when null, or a function body list while statements
// or blocks were passed.
bool rejected(int owner, bool with_block = true) {
    const ObjectList* l = list_at(owner);
    if (l == nullptr) return true;
    return l->kind == FunLclLst && (l->flags & 0x1) && (g_scan.seen_statement || (with_block && g_scan.seen_block));
}

void take(int owner) {
    g_scan.owner = owner;
    g_scan.found = true;
}

void decide(int kind) {
    g_scan.kind = kind;
    g_scan.decided = true;
}

std::uint32_t owner_scope_flag(int owner) {
    const ObjectList* l = list_at(owner);
    if (l == nullptr) return 0;
    if ((l->flags & 0x10) || l->kind == GloblObjLst) return 0x10;
    return (l->flags & 0x8) ? 0x8 : 0;
}

// Steps a copy back over preprocessor lines (and more with `also`); notes
// includes passed.
LtCursor look_past(const LtCursor& q, bool includes_too, bool labels) {
    LtCursor p = q;
    for (int guard = 0; guard < 1000000; ++guard) {
        prev(&p);
        int k = p.kind;
        if (k == SE_BOF) break;
        if (ppd(k) && (includes_too || !include(k))) {
            if (include(k)) g_scan.seen_include = true;
            continue;
        }
        if (labels && (k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE)) continue;
        break;
    }
    return p;
}

// From a closing brace to its opening brace; the kind counts as decided when
// an include list starts between the two.
void jump_to_open(LtCursor* q) {
    int close_line = q->line;
    lt_cursor_to_enclosing_open_brace(q);
    if (q->kind != SE_BOF && lt_include_list_in_range(q->line, close_line)) g_scan.decided = true;
}

void enclosing_function_owner(const LtCursor& p, bool with_flag8) {
    ObjectList* fn = tkn_find_enclosing_function(file(), p.line, p.ordinal);
    if (fn != nullptr) {
        take(static_cast<int>(fn - file()->object_lists));
        if (with_flag8) g_scan.flags |= SSCAN_LOCAL;
        if (g_scan.decided) g_scan.kind = LocalObjLst;
    } else {
        decide(FunLclLst);
        g_scan.a = p.line;
    }
}

void scan_owner_function(const LtCursor& q) {
    if (g_scan.seen_statement || g_scan.seen_block) {
        int o = lt_stmt_first_object(&q);
        if (o >= 0) take(o);
    } else {
        ObjectList* fn = tkn_find_enclosing_function(file(), q.line, q.ordinal);
        if (fn != nullptr) {
            take(static_cast<int>(fn - file()->object_lists));
            g_scan.flags |= SSCAN_OWNER_FUNCTION;
        }
    }
    if (g_scan.found) {
        if (!(g_scan.seen_statement || (g_scan.flags & (SSCAN_INCLUDE_BETWEEN | SSCAN_MARKED)))) g_scan.decided = false;
        return;
    }
    if (g_scan.seen_statement) {
        decide(GloblObjLst);
        g_scan.a = g_scan.b;
    } else {
        decide(FunLclLst);
        g_scan.a = q.line;
    }
}

// A conditional directive seen by the declaration-like classes.
bool conditional(LtCursor* q) {
    if (g_scan.marked && (q->entry_flags & LTF_OPENS_OMITTED)) {
        g_scan.decided = true;
        g_scan.flags |= SSCAN_MARKED;
    }
    if ((q->kind == LT_CC_ELIF || q->kind == LT_CC_ELSE || q->kind == LT_CC_ENDIF) &&
        (q->entry_flags & LTF_CLOSES_OMITTED))
        lt_cursor_enclosing_directive(q);
    return false;
}

// The walk of each class: returns true when it stops.
bool step_macro(LtCursor* q) {
    int k = q->kind;
    if (k == SE_BOF) {
        decide(PRPObjLst);
        g_scan.flags = 16;
        return true;
    }
    if (define(k)) {
        int o = lt_stmt_first_object(q);
        if (o >= 0) {
            take(o);
            return true;
        }
        return false;
    }
    if (include(k)) {
        decide(PRPObjLst);
        int omitted = 0;
        g_scan.flags = lt_included_list_flags(q->line, &omitted) == 16 ? 20 : 12;
        return true;
    }
    if (g_scan.marked && cond(k) && (q->entry_flags & LTF_OPENS_OMITTED)) {
        decide(PRPObjLst);
        g_scan.flags |= SSCAN_MARKED;
        return true;
    }
    return false;
}

bool step_include(LtCursor* q, int mode) {
    int k = q->kind;
    if (k == SE_BOF) {
        g_scan.flags |= 0x10;
        return true;
    }
    if (include(k)) {
        if (mode == 1) {
            int omitted = 0;
            g_scan.flags |= static_cast<std::uint32_t>(lt_included_list_flags(q->line, &omitted));
            return true;
        }
        return false;
    }
    if (ppd(k) || k <= LT_CC_UNDEF) return false;
    if (ordinary(k)) {
        g_scan.seen_statement = true;
        return false;
    }
    if (k == LT_FUN_DEFN_HDR) {
        g_scan.flags |= 0x10;
        return true;
    }
    if (k == LT_OFH) {
        g_scan.flags |= (g_scan.seen_statement || g_scan.seen_block) ? 0x10 : 0x8;
        return true;
    }
    if ((k == LT_DECL || trailer(k)) && lt_stmt_declares_nothing(q)) return false;
    if (k == LT_DECL || trailer(k) || list_header(k) || k == LT_ENUM_LST) {
        if (mode == 0) return false;
        int o = lt_stmt_first_object(q);
        if (rejected(o)) return false;
        take(o);
        const ObjectList* l = list_at(o);
        if ((l->flags & 0x10) || l->kind == GloblObjLst)
            g_scan.flags |= 0x10;
        else if (l->flags & 0x8)
            g_scan.flags |= 0x8;
        return true;
    }
    if (k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED) {
        LtCursor p = look_past(*q, true, true);
        if (cond(p.kind) && g_scan.marked && (p.entry_flags & LTF_OPENS_OMITTED))
            g_scan.flags |= 0x8008;
        else if (list_header(p.kind)) {
            const ObjectList* l = list_at(lt_stmt_first_object(&p));
            g_scan.flags |= (l != nullptr && l->kind == GloblObjLst) ? 16 : 8;
        } else
            g_scan.flags |= 8;
        return true;
    }
    if (k == LT_R_BRACE_MATCHED) {
        jump_to_open(q);
        g_scan.seen_block = true;
        return q->kind == SE_BOF;
    }
    return false;
}

bool step_function_header(LtCursor* q) {
    int k = q->kind;
    if (k == SE_BOF) {
        decide(GloblObjLst);
        g_scan.flags = 16;
        return true;
    }
    if (include(k)) {
        int omitted = 0;
        if (lt_included_list_flags(q->line, &omitted) == 16) {
            decide(GloblObjLst);
            g_scan.flags = 20;
            return true;
        }
        return false;
    }
    if (g_scan.marked && cond(k) && (q->entry_flags & LTF_OPENS_OMITTED)) {
        decide(GloblObjLst);
        g_scan.flags = 0x8010;
        return true;
    }
    if (k == LT_FUN_DEFN_HDR || k == LT_OFH) {
        int o = lt_stmt_first_object(q);
        if (o >= 0) {
            take(o);
            return true;
        }
        return false;
    }
    if (((k == LT_DECL || trailer(k)) && !lt_stmt_declares_nothing(q)) || k == LT_STRUCT_DCLN_LST_HDR ||
        k == LT_ENUM_LST_HDR) {
        int o = lt_stmt_first_object(q);
        const ObjectList* l = list_at(o);
        if (l != nullptr && l->kind == GloblObjLst) {
            take(o);
            return true;
        }
        return false;
    }
    if (k == LT_R_BRACE_MATCHED) {
        jump_to_open(q);
        return q->kind == SE_BOF;
    }
    return false;
}

// Declarations (20), list headers (21, 24, 27, 28), member declarations
// (22) and list trailers (23, 26).
bool step_declaration(LtCursor* q, int skind, int mode, LtCursor* head) {
    int k = q->kind;
    bool member = skind == LT_STRUCT_DCLN;
    bool list_hdr = list_header(skind);
    bool trl = trailer(skind);
    if (k == SE_BOF) {
        decide(GloblObjLst);
        g_scan.flags |= 0x10;
        return true;
    }
    if (include(k)) {
        g_scan.flags |= SSCAN_INCLUDE_BETWEEN;
        g_scan.decided = true;
        return false;
    }
    if (ppd(k)) return false;
    if (cond(k)) return conditional(q);
    if (ordinary(k)) {
        g_scan.seen_statement = true;
        return false;
    }
    bool declares = !lt_stmt_declares_nothing(q);
    if (k == LT_FUN_DEFN_HDR && !member) {
        int o = lt_stmt_first_object(q);
        if (o < 0) return false;
        take(o);
        if (!list_hdr) g_scan.flags |= 0x10;
        return true;
    }
    if (k == LT_OFH) {
        scan_owner_function(*q);
        return true;
    }
    if ((k == LT_DECL && declares) || k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR ||
        (member && k == LT_FUN_DEFN_HDR) ||
        (skind == LT_DECL && (k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS) && !g_scan.seen_statement)) {
        int o = lt_stmt_first_object(q);
        if (rejected(o, !trl)) return false;
        take(o);
        g_scan.flags |= owner_scope_flag(o) ? (owner_scope_flag(o) == 0x10 ? 16 : 8) : 8;
        return true;
    }
    if (k == LT_STRUCT_DCLN && declares) {
        if (member || (skind == LT_DECL && mode == 0 && !g_scan.seen_statement && !g_scan.seen_block) ||
            (trl && !g_scan.seen_statement)) {
            int o = lt_stmt_first_object(q);
            if (o < 0) return false;
            take(o);
            if (skind == LT_DECL) g_scan.decided = true;
            return true;
        }
        return false;
    }
    if (trailer(k) && declares) {
        int o = lt_stmt_first_object(q);
        const ObjectList* l = list_at(o);
        if (l == nullptr || rejected(o, false)) return false;
        if (member && l->kind == ComponntLst && g_scan.seen_statement) return false;
        if (o > 15 || member || (trl && !g_scan.seen_statement)) {
            if (mode == 0 && l->kind == ComponntLst && (g_scan.seen_statement || g_scan.seen_block) &&
                skind == LT_DECL)
                return false;
            take(o);
            g_scan.flags |= owner_scope_flag(o) == 0x10 ? 16 : 8;
            return true;
        }
        return false;
    }
    if (k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED) {
        bool matched = k == LT_L_BRACE_MATCHED;
        LtCursor p = look_past(*q, false, false);
        *q = p;
        int pk = p.kind;
        if (pk == LT_FUN_DEFN_HDR) {
            if (g_scan.seen_include && !member) {
                decide(LocalObjLst);
                g_scan.flags |= list_hdr ? SSCAN_INCLUDE_BETWEEN : (SSCAN_BLOCK | SSCAN_LOCAL);
            } else {
                enclosing_function_owner(p, matched && skind == LT_DECL);
            }
            if (skind == LT_DECL) g_scan.flags |= SSCAN_BLOCK | SSCAN_LOCAL;
            return true;
        }
        if (pk == LT_STRUCT_DCLN_LST_HDR || pk == LT_STRUCT_DCLN_LST_HDR_IS) {
            if (pk == LT_STRUCT_DCLN_LST_HDR_IS && !matched && mode == 1 && !g_scan.seen_statement) {
                decide(ComponntLst);
                return false;
            }
            if (!matched && g_scan.seen_statement && (member || trl)) {
                int o = lt_stmt_first_object(&p);
                if (!rejected(o)) {
                    take(o);
                    return true;
                }
            }
            decide(ComponntLst);
            return true;
        }
        if (pk == LT_ENUM_LST_HDR || pk == LT_ENUM_LST_HDR_IS) {
            if (member && matched && pk == LT_ENUM_LST_HDR) return false;
            if (g_scan.seen_include && skind == LT_DECL) {
                decide(LocalObjLst);
            } else {
                int o = lt_stmt_first_object(&p);
                if (!rejected(o, false)) take(o);
            }
            if (skind == LT_DECL) g_scan.flags |= SSCAN_BLOCK | SSCAN_LOCAL;
            return g_scan.found || g_scan.decided;
        }
        decide(LocalObjLst);
        if (trl) g_scan.a = g_scan.b;
        g_scan.flags |= SSCAN_BLOCK | SSCAN_LOCAL;
        return true;
    }
    if (k == LT_R_BRACE_MATCHED) {
        jump_to_open(q);
        if (q->kind == SE_BOF) return true;
        if (member || trl) {
            if (member) g_scan.seen_block = true;
            return false;
        }
        g_scan.seen_block = true;
        LtCursor p = look_past(*q, false, false);
        int pk = p.kind;
        if (pk == LT_STRUCT_DCLN_LST_HDR || pk == LT_ENUM_LST_HDR || pk == LT_FUN_DEFN_HDR || pk == LT_OFH ||
            (list_hdr && (pk == LT_DECL || pk == LT_STRUCT_DCLN_LST_HDR_IS || pk == LT_ENUM_LST_HDR_IS))) {
            int o = lt_stmt_first_object(&p);
            if (!rejected(o)) {
                take(o);
                const ObjectList* l = list_at(o);
                if (l->kind == GloblObjLst && (l->flags & 0x10)) g_scan.flags |= 0x10;
                *q = p;
                return true;
            }
        }
        if (pk == LT_STRUCT_DCLN_LST_HDR_IS || pk == LT_ENUM_LST_HDR_IS) {
            *q = p;
            return false;
        }
        *q = p;
        return false;
    }
    (void)head;
    return false;
}

}  // namespace

int lt_stmt_first_object(const LtCursor* c) {
    FileRecord* f = file();
    const LtBlock* b = lt_block_at(c->block >= 0 ? c->block : lt_block_index_of_line(c->line));
    if (f == nullptr || b == nullptr || c->entry_index < 1 || c->entry_index >= b->used) return -1;
    const LtEntry& start = b->entries[c->entry_index];
    int end = c->entry_index + (start.value > 0 ? start.value : 1);
    if (end > b->used) end = b->used;
    for (int i = c->entry_index + 1; i < end; ++i) {
        const LtEntry& e = b->entries[i];
        int k = e.kind;
        if (k == LT_MACRO_CALL_TOKEN || k == LT_MACRO_ARGMNT || k == LT_MACRO_ARGMNT_COMP || k == start.kind ||
            k == LT_TYPEDEF_OBJ || k == LT_REFERRED_TAG || (k >= LT_IF_CRLN && k <= LT_CRLN_OWNER_ID))
            continue;
        if (f->token_index == nullptr || e.value <= 0 || e.value >= f->token_index->count) return -1;
        int list = f->token_index->entries[e.value].list;
        return list >= 0 && list < f->list_count ? list : -1;
    }
    return -1;
}

int lt_stmt_declares_nothing(const LtCursor* c) {
    const LtBlock* b = lt_block_at(c->block >= 0 ? c->block : lt_block_index_of_line(c->line));
    if (b == nullptr || c->entry_index < 1 || c->entry_index >= b->used) return 1;
    const LtEntry& start = b->entries[c->entry_index];
    if (start.value <= 1) return 1;
    int end = c->entry_index + start.value;
    if (end > b->used) end = b->used;
    for (int i = c->entry_index + 1; i < end; ++i) {
        int k = b->entries[i].kind;
        if (k == LT_DECLARED_OBJ || k == LT_DEFINED_TAG || k == LT_COMPONENT || k == LT_PARAMETER) return 0;
    }
    return 1;
}

int lt_included_list_flags(int line, int* omitted) {
    *omitted = 0;
    FileRecord* f = file();
    if (f == nullptr) return 0;
    for (int i = 15; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind != IncldFlDbLst || l.first_line != line) continue;
        *omitted = (l.flags & 0x8000) ? 1 : 0;
        return (l.flags & 0x10) ? 16 : ((l.flags & 0x8) ? 8 : 0);
    }
    return 0;
}

int lt_include_list_in_range(int first, int last) {
    FileRecord* f = file();
    if (f == nullptr || last - first < 2) return 0;
    for (int i = 15; i < f->list_count; ++i) {
        const ObjectList& l = f->object_lists[i];
        if (l.kind == IncldFlDbLst && !(l.flags & (OLF_NOT_COLLECTED | OLF_IMPLICIT)) && l.first_line >= first &&
            l.first_line <= last)
            return 1;
    }
    return 0;
}

int lt_skip_statement(LtCursor* c) {
    if (c->kind == LT_L_BRACE_MATCHED) {
        lt_cursor_to_enclosing_close_brace(c);
        return 1;
    }
    for (int guard = 0; guard < 10000000; ++guard) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        int k = c->kind;
        if (k == SE_EOF || k == LT_FUN_DEFN_HDR || k == LT_R_BRACE_MATCHED || k == LT_OFH) return 1;
        if (cond(k) && (c->entry_flags & LTF_CLOSES_OMITTED)) {
            while (c->kind != SE_EOF && (c->entry_flags & LTF_OPENS_OMITTED)) lt_cursor_walk(c, LT_WALK_FORWARD, true);
            return 1;
        }
        if (k == LT_L_BRACE_MATCHED) {
            lt_cursor_to_enclosing_close_brace(c);
            if (c->kind == SE_EOF) return 1;
        }
    }
    return 1;
}

int lt_scan_statement_end_line(const LtCursor* s, int kind, std::int16_t* first_ordinal, std::int16_t* end_ordinal) {
    *first_ordinal = 0;
    *end_ordinal = 0;
    if ((kind == GloblObjLst || kind == PRPObjLst) && !lt_line_in_marked_region(s->line)) return line_count() + 1;
    LtCursor d = *s;
    lt_skip_statement(&d);
    if (d.kind == SE_EOF) return line_count() + 1;
    *end_ordinal = static_cast<std::int16_t>(d.ordinal);
    return d.line;
}

int lt_scan_statement_ex(const LtCursor* s, const LtCursor* c, StatementExtent* e, int mode, LtCursor* head) {
    g_scan = {-1, s->line, s->line, 0, SSCAN_NO_KIND, false, false, false, false, false, false};
    std::int32_t of = 0, ol = 0, nf = 0, nl = 0;
    bool region = db_edit_region(&of, &ol, &nf, &nl);
    if ((!region && !db_update_mode() && !db_undo_update_active()) || db_undo_update_active())
        g_scan.marked = lt_line_in_marked_region(c->line) != 0;
    LtCursor q = *c;
    int skind = s->kind;
    if (skind == LT_ENUM_LST) {
        LtCursor p = look_past(q, true, false);
        q = p;
        if (p.kind == LT_L_BRACE_MATCHED || p.kind == LT_L_BRACE_UNMATCHED) {
            LtCursor h = p;
            prev(&h);
            if (h.kind == LT_ENUM_LST_HDR || h.kind == LT_ENUM_LST_HDR_IS) {
                int o = lt_stmt_first_object(&h);
                if (o >= 0) take(o);
            }
        }
        if (!g_scan.found) decide(SIObjLst);
    } else if (define(skind) || include(skind) || skind == LT_FUN_DEFN_HDR || skind == LT_OFH || skind == LT_DECL ||
               list_header(skind) || skind == LT_STRUCT_DCLN || trailer(skind)) {
        if (include(skind)) decide(IncldFlDbLst);
        for (int guard = 0; guard < 10000000; ++guard) {
            prev(&q);
            bool stop;
            if (define(skind))
                stop = step_macro(&q) || q.kind == SE_BOF;
            else if (include(skind))
                stop = step_include(&q, mode);
            else if (skind == LT_FUN_DEFN_HDR || skind == LT_OFH)
                stop = step_function_header(&q);
            else
                stop = step_declaration(&q, skind, mode, head);
            if (stop || q.kind == SE_BOF) {
                if (q.kind == SE_BOF && !stop) {
                    // Running out decides as the class's SE_BOF rule.
                    if (define(skind))
                        step_macro(&q);
                    else if (include(skind))
                        step_include(&q, mode);
                    else if (skind == LT_FUN_DEFN_HDR || skind == LT_OFH)
                        step_function_header(&q);
                    else
                        step_declaration(&q, skind, mode, head);
                }
                break;
            }
        }
    }
    if (head != nullptr) *head = q;

    *e = StatementExtent{SSCAN_NO_KIND, 0, 0, 0, 0, 0, 0};
    if (g_scan.marked) g_scan.flags |= SSCAN_MARKED;
    e->flags = g_scan.flags;
    // In a marked region while an edit region is open (outside the update),
    // the scope ends with the conditional block that holds it.
    bool region_end = false;
    int region_last = 0;
    std::int16_t region_first_ord = 0, region_last_ord = 0;
    if (g_scan.marked && region && !db_update_mode()) {
        int kind = g_scan.decided ? g_scan.kind : SSCAN_NO_KIND;
        int list = -1;
        if (kind == SSCAN_NO_KIND && g_scan.found) {
            list = g_scan.owner;
            kind = list_at(list)->kind;
            if (kind == FunLclLst) kind = LocalObjLst;
        }
        if (kind != SSCAN_NO_KIND) {
            SscanOwner o = {kind, g_scan.flags, g_scan.a < g_scan.b ? g_scan.a : g_scan.b, list};
            region_last = lt_scan_region_end_line(&o, s, &region_first_ord, &region_last_ord);
            region_end = true;
        }
    }
    if (g_scan.decided) {
        int kind = g_scan.kind;
        if (kind == SSCAN_NO_KIND && g_scan.found) {
            kind = list_at(g_scan.owner)->kind;
            if (kind == FunLclLst) kind = LocalObjLst;
        }
        e->kind = kind;
        e->first_line = g_scan.a < g_scan.b ? g_scan.a : g_scan.b;
        e->next_line = g_scan.b + 1;
        if (region_end) {
            e->last_line = region_last;
            e->start_ordinal = region_first_ord;
            e->end_ordinal = region_last_ord;
        } else if (kind == GloblObjLst || kind == PRPObjLst || (kind == IncldFlDbLst && (g_scan.flags & 0x10)))
            e->last_line = line_count() + 1;
        else
            e->last_line = lt_scan_statement_end_line(s, kind, &e->start_ordinal, &e->end_ordinal);
        if (e->last_line < e->next_line) e->last_line = e->next_line;
        return -1;
    }
    if (g_scan.found) {
        ObjectList* l = &file()->object_lists[g_scan.owner];
        e->kind = l->kind;
        db_settle_list_marks(file());
        e->flags = l->flags;
        e->first_line = l->first_line;
        bool past = g_scan.b >= l->next_line;
        e->next_line = past ? g_scan.b + 1 : l->next_line;
        if (region_end) {
            e->last_line = region_last;
            e->start_ordinal = region_first_ord;
            e->end_ordinal = region_last_ord;
        } else {
            e->last_line =
                past ? lt_scan_statement_end_line(s, l->kind, &e->start_ordinal, &e->end_ordinal) : l->last_line;
        }
        if (mode == 1) {
            l->next_line = e->next_line;
            l->last_line = e->last_line;
            olx_lines_changed(file(), g_scan.owner);
        }
        if (e->last_line < e->next_line) e->last_line = e->next_line;
        return g_scan.owner;
    }
    return -1;
}

void lt_scan_statement(LtCursor* s, LtCursor* c, StatementExtent* e, int mode) {
    lt_scan_statement_ex(s, c, e, mode, nullptr);
}

int lt_is_function_definition(const LtCursor* c) {
    StatementExtent e{};
    LtCursor head = *c;
    int owner = lt_scan_statement_ex(c, c, &e, 0, &head);
    int kind = e.kind;
    if (kind == LocalObjLst && !(e.flags & SSCAN_BLOCK)) {
        LtCursor p = head;
        for (int guard = 0; guard < 1000000; ++guard) {
            prev(&p);
            int k = p.kind;
            if (k == SE_BOF || k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED || k == LT_FUN_DEFN_HDR) return 0;
            if (k == LT_OFH) return 1;
        }
        return 0;
    }
    if (owner >= 0 && file()->object_lists[owner].kind == FunLclLst) kind = FunLclLst;
    return kind == FunLclLst && (e.flags & SSCAN_OWNER_FUNCTION) ? 1 : 0;
}

int lt_find_region_end(const LtCursor* start, int type, StatementExtent* e, LtCursor* head, LtCursor* marker) {
    g_scan = {-1, start->line, start->line, 0, SSCAN_NO_KIND, false, false, false, false, false, false};
    std::int32_t of = 0, ol = 0, nf = 0, nl = 0;
    bool region = db_edit_region(&of, &ol, &nf, &nl);
    if ((!region && !db_update_mode() && !db_undo_update_active()) || db_undo_update_active())
        g_scan.marked = lt_line_in_marked_region(start->line) != 0;
    *marker = g_empty_lt_cursor;
    bool marker_set = false;
    bool saved_set = false;
    LtCursor saved = g_empty_lt_cursor;
    LtCursor r = *start;
    bool first_brace = true;
    for (int guard = 0; guard < 10000000; ++guard) {
        lt_cursor_walk(&r, LT_WALK_FORWARD, true);
        int k = r.kind;
        bool stop = false;
        if (k == SE_EOF) break;
        if (define(k)) {
            if (type == 7) {
                int o = lt_stmt_first_object(&r);
                if (o >= 0) take(o);
                stop = true;
            }
        } else if (include(k)) {
            if (type == 7) {
                int omitted = 0;
                stop = lt_included_list_flags(r.line, &omitted) == 16 && !omitted;
            } else if (type == 6) {
                if (!saved_set) saved = r;
            } else if (type != 3 && type != 4) {
                stop = true;
            }
        } else if (cond(k)) {
            if (r.entry_flags & LTF_CLOSES_OMITTED)
                stop = true;
            else if ((r.entry_flags & 0x10) && !g_scan.marked)
                stop = true;
            else if (r.entry_flags & LTF_OPENS_OMITTED)
                lt_cursor_walk(&r, LT_WALK_FORWARD, true);
        } else if ((k >= LT_FUN_DEFN_HDR && k <= LT_STRUCT_DCLN) || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
                   k == LT_ENUM_LST_HDR_IS) {
            bool declares = !lt_stmt_declares_nothing(&r);
            if (type >= 7) {
                // passed
            } else if (type == 2) {
                if (k == LT_STRUCT_DCLN) {
                    if (declares) {
                        int o = lt_stmt_first_object(&r);
                        if (o >= 0) take(o);
                    } else {
                        decide(ComponntLst);
                    }
                    stop = true;
                }
            } else if (type == 3 || type == 5) {
                if (k != LT_STRUCT_DCLN && declares) {
                    int o = lt_stmt_first_object(&r);
                    if (o >= 0) take(o);
                    stop = true;
                }
            } else {
                if (type == 6 && (k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS) && !saved_set) {
                    saved = r;
                    saved_set = true;
                }
                if (!declares) {
                    if (k == LT_STRUCT_DCLN || k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS) {
                        decide(ComponntLst);
                        stop = true;
                    }
                } else {
                    int o = lt_stmt_first_object(&r);
                    if (o >= 0) take(o);
                    stop = true;
                }
            }
        } else if (k == LT_LABEL_STMT || k == LT_GOTO_STMT) {
            if (!marker_set) {
                *marker = r;
                marker_set = true;
            }
        } else if (k == LT_L_BRACE_MATCHED) {
            if (type == 5 && first_brace) {
                first_brace = false;
            } else if (type != 7) {
                lt_cursor_to_enclosing_close_brace(&r);
                if (r.kind == SE_EOF) break;
            }
        } else if (k == LT_L_BRACE_UNMATCHED) {
            if (type == 5 && first_brace) {
                first_brace = false;
            } else if (type != 7) {
                lt_skip_statement(&r);
                if (r.kind == SE_EOF) break;
                lt_cursor_prev_entity(&r);
            }
        } else if (k == LT_R_BRACE_MATCHED) {
            if (type != 7) stop = true;
        }
        if (stop) break;
    }
    *e = StatementExtent{SSCAN_NO_KIND, 0, 0, 0, 0, 0, 0};
    if (g_scan.found) {
        db_settle_list_marks(file());
        const ObjectList& l = file()->object_lists[g_scan.owner];
        e->kind = l.kind;
        e->first_line = l.first_line;
        e->next_line = l.next_line;
        e->last_line = l.last_line;
        e->flags = l.flags;
    } else {
        e->kind = g_scan.kind;
        e->first_line = r.line;
        e->next_line = r.last_line + 1;
        e->last_line = 0x7FFFFFFF;
        if (!marker_set) {
            LtCursor m = r;
            for (int guard = 0; guard < 10000000 && m.kind != SE_EOF; ++guard) {
                lt_cursor_walk(&m, LT_WALK_FORWARD, true);
                if (m.kind == LT_FUN_DEFN_HDR || m.kind == LT_OFH) break;
                if (m.kind == LT_LABEL_STMT || m.kind == LT_GOTO_STMT) {
                    *marker = m;
                    break;
                }
            }
        }
    }
    *head = (type == 6 && saved_set) ? saved : r;
    return g_scan.found ? g_scan.owner : -1;
}

namespace {
int nav_scan_kind(const LtCursor* c, int kind, int mode) {
    LtCursor s = *c;
    s.kind = static_cast<std::uint16_t>(kind);
    StatementExtent e{};
    lt_scan_statement_ex(&s, c, &e, mode, nullptr);
    return e.kind;
}
int is_definition(const LtCursor* c) { return lt_is_function_definition(c); }
}  // namespace

void sscan_install_hooks() {
    cons_services().scan_statement = lt_scan_statement;
    cons_services().is_function_definition = is_definition;
    lt_nav_hooks().scan_statement_kind = nav_scan_kind;
}
