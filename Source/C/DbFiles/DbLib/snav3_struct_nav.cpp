#include "snav3_struct_nav.h"

#include "dbm_tables.h"
#include "err_record.h"
#include "lt_navigation.h"
#include "sext_extent.h"
#include "snav2_struct_nav.h"
#include "snav_struct_nav.h"
#include "spos_position.h"
#include "sst2_collect.h"

std::uint16_t g_case_label_stop = 0;

Snav3Hooks& snav3_hooks() {
    static Snav3Hooks hooks;
    return hooks;
}

namespace {

constexpr int kGuard = 1000000;

bool header_32_39(int k) { return k >= LT_IF_STMT && k <= LT_DO_HDR; }
bool case_label(int k) { return k == LT_CASE_STMT || k == LT_DEFLBL_STMT; }
bool open_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool function_header(int k) { return k == LT_FUN_DEFN_HDR || k == LT_OFH; }
bool list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS ||
           k == LT_ENUM_LST_HDR_IS;
}
// Headers whose opening brace the formatter indents under them.
bool fmt_brace_header(int k) {
    return k == LT_FUN_DEFN_HDR || list_header(k) || (k >= LT_IF_STMT && k <= LT_SWITCH_STMT) || k == LT_DO_HDR;
}
// Unbraced control headers of a chain (an else goes on from its if).
bool fmt_chain_header(int k) { return (k >= LT_IF_STMT && k <= LT_SWITCH_STMT) || k == LT_DO_HDR; }

bool at_end(const LtCursor& c) { return c.kind == SE_BOF || c.kind == SE_EOF; }

bool marked(int line) {
    auto* f = snav3_hooks().line_in_marked_region;
    return f != nullptr && f(line) != 0;
}

void prev_code(LtCursor* c) { lt_cursor_prev_code_statement(c); }

// Forward to the first code statement (labels, null macro lines,
// preprocessor lines and conditional directives passed over).
void next_code(LtCursor* c) {
    for (int g = 0; g < kGuard; ++g) {
        lt_cursor_walk(c, LT_WALK_FORWARD, true);
        int k = c->kind;
        if (at_end(*c) || !(k == LT_LABEL_STMT || k == LT_NULL_MACRO_LINE || (k >= LT_NULL_PPD && k <= LT_CC_ENDIF)))
            return;
    }
}

// Back over labels, case and default labels, preprocessor lines and
// conditional directives; *label gets the first case or default label met.
void back_over_labels(LtCursor* c, bool stop_at_case, LtCursor* label, bool* have_label) {
    for (int g = 0; g < kGuard; ++g) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        int k = c->kind;
        if (at_end(*c)) return;
        if (case_label(k)) {
            if (!*have_label) {
                *label = *c;
                *have_label = true;
            }
            if (stop_at_case) return;
            continue;
        }
        if (k == LT_LABEL_STMT || (k >= LT_NULL_PPD && k <= LT_CC_ENDIF)) continue;
        return;
    }
}

// List trailers to their header, the while of a do to the do, an else to
// its if.
void normalise_simple(LtCursor* c) {
    switch (c->kind) {
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR: lt_cursor_to_list_header(c); break;
    case LT_WHILE_OF_DO_WHILE: lt_cursor_to_do_of_while(c); break;
    case LT_ELSE_STMT: lt_cursor_to_matching_if(c); break;
    default: break;
    }
}

// An opening brace to the header before it when the formatter keeps it.
void brace_to_fmt_header(LtCursor* c) {
    if (c->kind == SE_BOF) return;
    LtCursor q = *c;
    prev_code(&q);
    if (fmt_brace_header(q.kind)) {
        *c = q;
        if (c->kind == LT_ELSE_STMT) lt_cursor_to_matching_if(c);
    }
}

// The switch header that a label's block belongs to, through the enclosing
// heads of R; SE_BOF when the climb ends elsewhere.
bool switch_above(LtCursor r, LtCursor* out) {
    LtCursor e = r;
    lt_cursor_to_enclosing_head(&e);
    if (open_brace(e.kind)) {
        LtCursor q = e;
        prev_code(&q);
        if (q.kind == LT_SWITCH_STMT) {
            *out = r;  // R itself, one level in
            return true;
        }
        return false;
    }
    if (!header_32_39(e.kind)) return false;
    for (int g = 0; g < kGuard; ++g) {
        if (e.kind == LT_SWITCH_STMT) {
            *out = e;
            return true;
        }
        if (open_brace(e.kind)) {
            LtCursor q = e;
            prev_code(&q);
            if (q.kind == LT_SWITCH_STMT) {
                *out = q;
                return true;
            }
            return false;
        }
        if (function_header(e.kind) || at_end(e)) return false;
        LtCursor before = e;
        lt_cursor_to_enclosing_head(&e);
        if (e.line == before.line && e.ordinal == before.ordinal && e.kind == before.kind) return false;
    }
    return false;
}

}  // namespace

void lt_cursor_prev_in_structure_fmt(LtCursor* c, std::uint16_t* level) {
    *level = 0;
    LtCursor p = *c;
    // 1. The head of the construct the cursor starts.
    if (case_label(p.kind)) {
        for (int g = 0; g < kGuard; ++g) {
            LtCursor q = p;
            prev_code(&q);
            if (!case_label(q.kind)) break;
            p = q;
        }
    } else if (p.kind == LT_R_BRACE_MATCHED || open_brace(p.kind)) {
        if (p.kind == LT_R_BRACE_MATCHED) lt_cursor_to_enclosing_open_brace(&p);
        brace_to_fmt_header(&p);
    } else {
        normalise_simple(&p);
    }
    if (p.kind == SE_BOF) {
        *c = p;
        return;
    }
    // 2. Back over labels and directives, remembering the case labels.
    LtCursor label = p;
    bool have_label = case_label(p.kind);
    LtCursor r = p;
    if (!(have_label && g_case_label_stop == 1)) back_over_labels(&r, g_case_label_stop == 1, &label, &have_label);
    if (r.kind == SE_BOF) {
        *c = r;
        return;
    }
    // 3. A control header right above.
    if (header_32_39(r.kind)) {
        *level = (marked(c->line) && (r.entry_flags & 0x10) == 0) ? 0 : 1;
        *c = r;
        return;
    }
    // 4. A case body: the switch it belongs to.
    if (!open_brace(r.kind) && have_label) {
        LtCursor head = label;
        lt_cursor_to_block_head(&head);
        LtCursor answer = r;
        if (!case_label(head.kind) && switch_above(r, &answer)) {
            *c = answer;
            *level = 1;
            return;
        }
    }
    // 6. An opening brace: the header before it, one level up.
    if (open_brace(r.kind)) {
        brace_to_fmt_header(&r);
        *c = r;
        *level = 1;
        return;
    }
    // 5. The previous sibling, extended over unbraced control headers.
    if (r.kind == LT_R_BRACE_MATCHED) {
        lt_cursor_to_enclosing_open_brace(&r);
        if (r.kind != SE_BOF) {
            LtCursor q = r;
            prev_code(&q);
            auto* indent = snav3_hooks().case_label_indent;
            if (case_label(q.kind) && indent != nullptr && indent() != 0) {
                *c = q;
                return;
            }
            if (fmt_brace_header(q.kind)) {
                r = q;
                if (r.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&r);
            }
        }
    } else {
        normalise_simple(&r);
    }
    for (int g = 0; r.kind != SE_BOF && g < kGuard; ++g) {
        LtCursor h = r;
        for (int s = 0; s < kGuard; ++s) {
            lt_cursor_walk(&h, LT_WALK_BACKWARD, true);
            int k = h.kind;
            if (at_end(h)) break;
            if (k == LT_LABEL_STMT || case_label(k) || (k >= LT_NULL_PPD && k <= LT_ERROR) ||
                k == LT_NULL_MACRO_LINE)
                continue;
            break;
        }
        if (!fmt_chain_header(h.kind) && h.kind != LT_ELSE_STMT) break;
        if (h.kind == LT_ELSE_STMT) lt_cursor_to_matching_if(&h);
        if (h.kind == SE_BOF) break;
        r = h;
    }
    *c = r;
}

namespace {

struct CursorList {
    LtCursorList list = g_empty_cursor_list;
    ~CursorList() { tks_free_cursor_list(&list); }
    const LtCursor* last() const { return list.count > 0 ? &list.cursors[list.count - 1] : nullptr; }
};

int last_line_of(const LtCursor* c) {
    if (c == nullptr) return -1;
    if (c->kind == SE_EOF)
        return g_current_file != nullptr && g_current_file->line_index != nullptr ? g_current_file->line_index->line_count
                                                                                   : -1;
    return c->last_line;
}

// The end of a construct no collection decided (A: the statement after the
// header, or the opening brace).
int end_by_braces(LtCursor a, std::uint32_t* flags) {
    if (open_brace(a.kind) || (*flags & SNAV_EXT_COMPOUND)) {
        lt_cursor_to_enclosing_close_brace(&a);
        if (a.kind == SE_EOF) return -1;
        int last = a.last_line;
        LtCursor n = a;
        lt_cursor_walk(&n, LT_WALK_FORWARD, true);
        if (n.kind == LT_WHILE_OF_DO_WHILE) last = n.last_line;
        if ((*flags & (SNAV_EXT_IF | SNAV_EXT_LOOP | SNAV_EXT_SWITCH | SNAV_EXT_CASE)) == 0)
            *flags |= SNAV_EXT_COMPOUND;
        return last;
    }
    return at_end(a) ? -1 : a.last_line;
}

void set_flag(std::uint32_t* flags, std::uint32_t bit) {
    *flags |= bit;
    if (bit == SNAV_EXT_LOOP || bit == SNAV_EXT_SWITCH || bit == SNAV_EXT_CASE) *flags &= ~SNAV_EXT_COMPOUND;
}

// The collected if (and its else): the last line, or -1 when nothing was
// collected.
int collect_if_lines(const LineArray* lines, const LtCursor& h) {
    if (lines == nullptr) return -1;
    CursorList l;
    if (!tks_alloc_cursor_list(&l.list)) return -1;
    tks_collect_if(lines, h, &l.list);
    if (err_raised() || l.list.count == 0) return -1;
    LtCursor n = *l.last();
    if (n.kind != SE_EOF) {
        next_code(&n);
        if (n.kind == LT_ELSE_STMT) tks_collect_else(lines, n, &l.list);
    }
    return err_raised() ? -1 : last_line_of(l.last());
}

int collect_loop_lines(const LineArray* lines, const LtCursor& h) {
    if (lines == nullptr) return -1;
    CursorList l;
    if (!tks_alloc_cursor_list(&l.list)) return -1;
    if (h.kind == LT_WHILE_STMT) tks_collect_while(lines, h, &l.list);
    else if (h.kind == LT_FOR_STMT) tks_collect_for(lines, h, &l.list);
    else tks_collect_do(lines, h, &l.list);
    if (err_raised() || l.list.count == 0) return -1;
    return last_line_of(l.last());
}

}  // namespace

int lt_statement_extent_at_line(void* document, const LineArray* lines, int line, int* first, int* last,
                                int* inner_first, int* inner_last, std::uint32_t* flags) {
    *first = -1;
    *last = -1;
    if (g_current_file == nullptr || g_current_file->line_index == nullptr || line < 0) return 0;
    int F = line;
    while (F > 0 && lt_line_value(F) == LT_CONT_ENTITY) --F;
    auto inner = [&]() {
        int sc = 0, ec = 0;
        return tks_enclosing_statement_lines(*first >= 0 ? *first : F, 0, document, inner_first, &sc, inner_last,
                                             &ec);
    };
    LtCursor a = g_empty_lt_cursor;
    a.line = F;
    int v = lt_line_value(F);
    bool code_line = v != LPA_BLANK_LINE && v != LPA_COMMENT_LINE;
    if (code_line) {
        LtCursor probe = a;
        lt_cursor_walk(&probe, LT_WALK_FORWARD, true);
        int k = probe.kind;
        bool stays = k == LT_DEF_1 || k == LT_DEF_2 || k == LT_CC_UNDEF || (k >= LT_CC_IF && k <= LT_CC_ENDIF) ||
                     k == LT_LABEL_STMT;
        if (!stays) next_code(&a);
    }
    LtCursor h = a;
    // 2. An opening brace: the header before it, or a compound statement.
    if (a.kind == LT_L_BRACE_MATCHED) {
        LtCursor q = a;
        prev_code(&q);
        if (function_header(q.kind)) return 0;
        if (q.kind == LT_DECL || q.kind == LT_STRUCT_DCLN_LST_TRLR || q.kind == LT_ENUM_LST_TRLR) {
            auto* def = snav3_hooks().is_function_definition;
            if (def != nullptr && def(&q) != 0) return 0;
        }
        if (header_32_39(q.kind)) h = q;
    }
    // By the construct's kind: 0 none, 1 decided, kNeedEnd when the end is
    // found by braces from `a`, kCollected when the if's collection gave
    // the last line, kOther for any other kind.
    constexpr int kNeedEnd = -2, kOther = -3, kCollected = -4;
    auto by_kind = [&](LtCursor& hc) -> int {
        switch (hc.kind) {
        case LT_L_BRACE_MATCHED:
            *flags |= SNAV_EXT_COMPOUND;
            if (*first < 0) *first = hc.line;
            a = hc;
            return kNeedEnd;
        case LT_WHILE_OF_DO_WHILE: {
            *last = hc.last_line;
            lt_cursor_to_do_of_while(&hc);
            if (hc.kind != LT_DO_HDR) return 0;
            set_flag(flags, SNAV_EXT_LOOP);
            *first = hc.line;
            return 1;
        }
        case LT_WHILE_STMT:
        case LT_FOR_STMT:
        case LT_DO_HDR: {
            set_flag(flags, SNAV_EXT_LOOP);
            *first = hc.line;
            int l = collect_loop_lines(lines, hc);
            if (l >= 0) {
                *last = l;
                return 1;
            }
            a = hc;
            next_code(&a);
            return kNeedEnd;
        }
        case LT_SWITCH_STMT:
            set_flag(flags, SNAV_EXT_SWITCH);
            *first = hc.line;
            a = hc;
            next_code(&a);
            return kNeedEnd;
        case LT_CASE_STMT:
        case LT_DEFLBL_STMT:
            set_flag(flags, SNAV_EXT_CASE);
            *first = hc.line;
            *last = -1;
            return inner() ? 1 : 0;
        case LT_ELSE_STMT: {
            LtCursor i = hc;
            lt_cursor_to_matching_if(&i);
            if (i.kind != LT_IF_STMT) return kOther;
            hc = i;
            [[fallthrough]];
        }
        case LT_IF_STMT: {
            *flags |= SNAV_EXT_IF;
            *first = hc.line;
            int l = collect_if_lines(lines, hc);
            if (l >= 0) {
                *last = l;
                return kCollected;
            }
            a = hc;
            next_code(&a);
            return kNeedEnd;
        }
        default: return kOther;
        }
    };
    int r = by_kind(h);
    if (r == kOther) {
        // 3. Any other kind: the enclosing construct of the statements at F.
        if (lines == nullptr) return 0;
        static const std::uint16_t kinds[] = {LT_IF_STMT,     LT_ELSE_STMT, LT_SWITCH_STMT, LT_CASE_STMT,
                                              LT_DEFLBL_STMT, LT_FOR_STMT,  LT_WHILE_STMT,  LT_DO_HDR,
                                              LT_L_BRACE_MATCHED, 0};
        CursorList l;
        if (!tks_alloc_cursor_list(&l.list)) return 0;
        tks_statements_at_filtered(lines, F, 0, &l.list, kinds, 1);
        if (err_raised() || l.list.count == 0 || l.list.cursors[0].kind == SE_BOF) return 0;
        h = l.list.cursors[0];
        a = h;
        next_code(&a);
        *last = last_line_of(l.last());
        if (h.kind == LT_L_BRACE_MATCHED) {
            auto* def = snav3_hooks().is_function_definition;
            if (function_header(a.kind) || (def != nullptr && def(&a) != 0)) {
                *first = *last = -1;
                return 0;
            }
        }
        r = by_kind(h);
        if (r == kOther) return 0;
    }
    if (r == 0) return 0;
    if (r == 1) return *first >= 0 ? 1 : 0;
    if (r == kNeedEnd) {
        // 4. The end by braces, or the single statement of the body.
        int l = end_by_braces(a, flags);
        if (l >= 0) *last = l;
        else if (*last < 0) return 0;
    }
    if ((*flags & SNAV_EXT_CASE) && !inner()) return 0;
    return (*first == -1 || *last == -1) ? 0 : 1;
}

int lt_construct_at_position(const LineArray* lines, int line, int column, LtCursor* out) {
    if (g_current_file == nullptr || g_current_file->line_index == nullptr) return 0;
    LtCursor hit = g_empty_lt_cursor;
    tks_hit_statement_at(lines, line, column, 1, 0, &hit);
    if (err_raised() || hit.kind == SE_BOF) return 0;
    LtCursor c = g_empty_lt_cursor;
    c.line = line;
    lt_cursor_walk(&c, LT_WALK_FORWARD, true);
    if (at_end(c) || c.line > line) return 0;
    switch (c.kind) {
    case LT_ELSE_STMT:
        lt_cursor_to_matching_if(&c);
        if (c.kind != LT_IF_STMT) return 0;
        break;
    case LT_DO_HDR: {
        LtCursor n = c;
        next_code(&n);
        if (n.kind == LT_L_BRACE_MATCHED) {
            lt_cursor_to_enclosing_close_brace(&n);
            if (n.kind == SE_EOF) return 0;
        } else if (n.kind != LT_ASGN_STMT && n.kind != LT_EXPR_STMT) {
            return 0;
        }
        next_code(&n);
        if (n.kind != LT_WHILE_OF_DO_WHILE) return 0;
        break;
    }
    case LT_BRK_STMT: {
        for (int g = 0; g < kGuard; ++g) {
            LtCursor before = c;
            lt_cursor_to_enclosing_head(&c);
            if (c.kind == SE_BOF) return 0;
            if (c.kind == LT_CASE_STMT || c.kind == LT_FOR_STMT || c.kind == LT_WHILE_STMT || c.kind == LT_DO_HDR)
                break;
            if (c.line == before.line && c.ordinal == before.ordinal && c.kind == before.kind) return 0;
        }
        if (c.kind != LT_CASE_STMT && c.kind != LT_FOR_STMT && c.kind != LT_WHILE_STMT && c.kind != LT_DO_HDR)
            return 0;
        break;
    }
    case LT_R_BRACE_MATCHED: {
        lt_cursor_to_enclosing_open_brace(&c);
        if (c.kind == SE_BOF) return 0;
        prev_code(&c);
        int k = c.kind;
        bool ok = k == LT_FOR_STMT || k == LT_WHILE_STMT || k == LT_SWITCH_STMT || k == LT_IF_STMT ||
                  k == LT_ELSE_STMT || k == LT_DO_HDR || function_header(k) || list_header(k);
        if (!ok) return 0;
        break;
    }
    default: return 0;
    }
    if (lines != nullptr) tks_fill_cursor_tokens(lines, &c);
    *out = c;
    return 1;
}
