#include "sind_indent.h"

#include "db_enums.h"
#include "dbm_tables.h"
#include "lt_navigation.h"
#include "snav_struct_nav.h"
#include "sst2_collect.h"

std::int32_t g_indent_unit = 4;

SindHooks& sind_hooks() {
    static SindHooks hooks;
    return hooks;
}

namespace {

constexpr int GUARD = 100000;
constexpr int DEPTH_LIMIT = 200;

const IndentSettings& settings() {
    static IndentSettings defaults;
    if (sind_hooks().settings != nullptr && g_current_file != nullptr) {
        const IndentSettings* s = sind_hooks().settings(g_current_file);
        if (s != nullptr) return *s;
    }
    return defaults;
}

int unit() {
    const IndentSettings& s = settings();
    return s.fixed_pitch ? s.indent_size : s.indent_width;
}

int ceil_div(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

void deeper_by(Indent* in, int d) {
    in->width += d;
    if (in->level > 0) in->level += 1;
    if (in->width == d) in->level = 1;
}

bool at_end(const LtCursor& c) { return c.kind == SE_EOF || c.kind == SE_BOF; }

bool passed(int k) { return k == LT_LABEL_STMT || (k >= 1 && k <= LT_CC_ENDIF) || k == LT_NULL_MACRO_LINE; }

void step_back(LtCursor* c) {
    for (int g = 0; g < GUARD; ++g) {
        lt_cursor_walk(c, LT_WALK_BACKWARD, true);
        if (at_end(*c) || !passed(c->kind)) return;
    }
}

bool open_brace(int k) { return k == LT_L_BRACE_MATCHED || k == LT_L_BRACE_UNMATCHED; }
bool list_header(int k) {
    return k == LT_STRUCT_DCLN_LST_HDR || k == LT_ENUM_LST_HDR || k == LT_STRUCT_DCLN_LST_HDR_IS || k == LT_ENUM_LST_HDR_IS;
}

bool same(const LtCursor& a, const LtCursor& b) { return a.line == b.line && a.ordinal == b.ordinal; }

// A function definition header before a brace: a declaration-level statement
// right before the body of a function.
bool is_function_definition(const LtCursor& p) { return p.kind == LT_FUN_DEFN_HDR || p.kind == LT_OFH; }

int char_w(WCHAR c) {
    const IndentSettings& s = settings();
    if (s.fixed_pitch) return 1;
    return sind_hooks().char_width != nullptr ? sind_hooks().char_width(c) : s.char_width;
}

// The statement that controls the cursor's statement (level 1), or its
// previous sibling (level 0).
LtCursor indent_parent(const LtCursor& c, bool* deeper) {
    LtCursor p = c;
    std::uint16_t level = 0;
    lt_cursor_prev_in_structure(&p, &level);
    *deeper = level != 0;
    return p;
}

Indent indent_of(const LtCursor& x, const LineArray* lines, std::uint16_t* follows, int depth);

Indent derive(LtCursor c, const LineArray* lines, LtCursor* previous, std::uint16_t* follows, int depth) {
    const IndentSettings& s = settings();
    const int U = unit();
    g_indent_unit = U;
    Indent base = {0, 0};
    int K = c.kind;
    if (depth > DEPTH_LIMIT || K == LT_FUN_DEFN_HDR || K == LT_OFH || K == LT_LABEL_STMT || K == SE_BOF) {
        *follows = 0;
        return base;
    }
    if (K >= 1 && K <= LT_CC_ENDIF && !((s.format_word & 0x100) != 0 && K >= LT_CC_IF)) {
        *follows = 0;
        return base;
    }
    LtCursor P = c;
    step_back(&P);
    if (previous != nullptr) *previous = P;
    if (P.kind == SE_BOF || P.kind == SE_EOF) {
        *follows = 0;
        return base;
    }
    int M = s.member_indent_count * s.char_width;
    int B = s.brace_indent * s.char_width;
    Indent r = base;
    switch (K) {
    case LT_STRUCT_DCLN:
        r = indent_of(P, lines, follows, depth + 1);
        if (open_brace(P.kind)) {
            deeper_by(&r, M);
            *follows = 0;
        } else {
            *follows = 1;
        }
        break;
    case LT_ELSE_STMT:
        if (P.kind == LT_R_BRACE_MATCHED) {
            LtCursor o = P;
            tks_to_opening_brace(&o);
            step_back(&o);
            if (o.kind == LT_IF_STMT) {
                *follows = 1;
                r = indent_of(o, lines, follows, depth + 1);
                break;
            }
        }
        {
            LtCursor i = c;
            lt_cursor_to_matching_if(&i);
            *follows = 0;
            if (!at_end(i)) r = indent_of(i, lines, follows, depth + 1);
        }
        break;
    case LT_L_BRACE_MATCHED:
    case LT_L_BRACE_UNMATCHED:
        if (P.kind == LT_CASE_STMT || P.kind == LT_DEFLBL_STMT || open_brace(P.kind)) {
            r = indent_of(P, lines, follows, depth + 1);
            *follows = 0;
            if ((s.format_word & 0x1000) != 0 && !open_brace(P.kind))
                r.width += B;
            else
                deeper_by(&r, U);
        } else if (P.kind == LT_DECL || P.kind == LT_STRUCT_DCLN_LST_TRLR || P.kind == LT_ENUM_LST_TRLR) {
            r = indent_of(P, lines, follows, depth + 1);
            *follows = 1;
        } else if (is_function_definition(P) || list_header(P.kind) || (P.kind >= LT_IF_STMT && P.kind <= LT_SWITCH_STMT) ||
                   P.kind == LT_DO_HDR) {
            r = indent_of(P, lines, follows, depth + 1);
            bool fn = is_function_definition(P);
            if (!((s.format_word & 0x8000) != 0 && fn) && (s.format_word & 0x1000) != 0) r.width += B;
            *follows = 1;
        } else {
            bool deeper = false;
            LtCursor o = indent_parent(c, &deeper);
            *follows = same(o, P) ? 1 : 0;
            r = at_end(o) ? base : indent_of(o, lines, follows, depth + 1);
        }
        break;
    case LT_R_BRACE_MATCHED:
        if (P.kind == LT_L_BRACE_MATCHED) {
            *follows = 1;
            r = indent_of(P, lines, follows, depth + 1);
        } else {
            LtCursor o = c;
            tks_to_opening_brace(&o);
            *follows = 0;
            r = at_end(o) ? base : indent_of(o, lines, follows, depth + 1);
        }
        break;
    case LT_CASE_STMT:
    case LT_DEFLBL_STMT: {
        LtCursor ref = P;
        if (P.kind == LT_CASE_STMT || P.kind == LT_DEFLBL_STMT || P.kind == LT_SWITCH_STMT) {
            *follows = P.kind == LT_SWITCH_STMT ? 0 : 1;
        } else {
            ref = c;
            lt_cursor_to_enclosing_open_brace(&ref);
            *follows = 0;
        }
        if (at_end(ref)) return base;
        r = indent_of(ref, lines, follows, depth + 1);
        if (ref.kind == LT_SWITCH_STMT) {
            if ((s.format_word & 0x1000) != 0) r.width += B;
            deeper_by(&r, U);
        } else if (open_brace(ref.kind)) {
            LtCursor h = ref;
            step_back(&h);
            if (h.kind == LT_SWITCH_STMT) deeper_by(&r, U);
        }
        break;
    }
    case LT_WHILE_OF_DO_WHILE: {
        *follows = 0;
        LtCursor d = c;
        lt_cursor_to_do_of_while(&d);
        r = at_end(d) ? base : indent_of(d, lines, follows, depth + 1);
        *follows = 0;
        break;
    }
    case LT_STRUCT_DCLN_LST_TRLR:
    case LT_ENUM_LST_TRLR: {
        *follows = 0;
        int x = pos_statement_x(&P, lines, 0);
        r = {x, ceil_div(x, U)};
        deeper_by(&r, U);
        break;
    }
    default: {
        bool deeper = false;
        LtCursor ref;
        bool from_brace = false;
        if (open_brace(P.kind) ||
            (P.kind == LT_OFH && (K == LT_DECL || K == LT_STRUCT_DCLN_LST_HDR || K == LT_ENUM_LST_HDR))) {
            ref = P;
            deeper = true;
            from_brace = open_brace(P.kind);
            *follows = 0;
        } else if (P.kind >= LT_FUN_DEFN_HDR && P.kind <= LT_ENUM_LST_HDR_IS && K > LT_ENUM_LST_HDR_IS &&
                   is_function_definition(P)) {
            *follows = 0;
            return base;
        } else {
            ref = indent_parent(c, &deeper);
            *follows = same(ref, P) ? 1 : 0;
        }
        if (at_end(ref)) return base;
        r = indent_of(ref, lines, follows, depth + 1);
        if (deeper) {
            if (K == LT_STRUCT_DCLN || K == LT_STRUCT_DCLN_LST_HDR_IS)
                deeper_by(&r, M);
            else
                deeper_by(&r, U);
            if (open_brace(ref.kind) && !from_brace) {
                LtCursor h = ref;
                step_back(&h);
                if (h.kind == LT_SWITCH_STMT) deeper_by(&r, U);
            }
        }
        break;
    }
    }
    g_indent_unit = U;
    if (r.level >= s.max_level) {
        r.level = s.max_level;
        r.width = s.max_level * (s.fixed_pitch ? U : s.indent_width);
    }
    return r;
}

Indent indent_of(const LtCursor& x, const LineArray* lines, std::uint16_t* follows, int depth) {
    std::uint16_t comment = 0;
    Indent r = {0, 0};
    bool marks = pos_line_has_indent_marks(lines, x.line) != 0;
    bool measured = false;
    if (((x.entry_flags & 0x4) == 0 || (x.entry_flags & 0x8) != 0) && !marks) {
        r = pos_line_indent(lines, x.line, x.kind, &comment);
        measured = true;
    }
    if (((x.entry_flags & 0x4) != 0 && (x.entry_flags & 0x8) == 0 && x.ordinal < 1000) || comment != 0 || marks ||
        !measured)
        r = derive(x, lines, nullptr, follows, depth);
    return r;
}

}  // namespace

int pos_line_has_indent_marks(const LineArray* lines, int line) {
    if (lines == nullptr || line < 0 || line >= lines->count) return 0;
    return (lines->lines[line].flags & (0x4000 | 0x4000000)) != 0 ? 1 : 0;
}

int pos_stored_statement_indent(int line, Indent* out) {
    g_indent_unit = unit();
    *out = {0, 0};
    int w = 0;
    if (sind_hooks().stored_width != nullptr && sind_hooks().stored_width(g_current_file, line, &w) != 0) {
        *out = {w, ceil_div(w, g_indent_unit)};
        return 1;
    }
    return 0;
}

Indent pos_line_indent(const LineArray* lines, int line, std::uint16_t kind, std::uint16_t* comment) {
    *comment = 0;
    Indent base = {0, 0};
    if (lines == nullptr || line < 0 || line >= lines->count) return base;
    if ((kind >= LT_DECL && kind <= LT_ENUM_LST_HDR_IS) || kind == LT_R_BRACE_MATCHED || kind == LT_R_BRACE_UNMATCHED) {
        Indent stored;
        if (pos_stored_statement_indent(line, &stored) != 0) return stored;
    }
    const IndentSettings& s = settings();
    const LineRecord& r = lines->lines[line];
    if (r.length <= 0) return base;
    int tab = s.tab_width > 0 ? s.tab_width : 8;
    int u = s.fixed_pitch ? tab : s.indent_width;
    g_indent_unit = u;
    int width = 0;
    for (int i = 0; i < r.length; ++i) {
        WCHAR ch = r.text[i];
        if (ch == 31) {  // a statement marker: four units, its kind in the third
            if (i + 2 < r.length && (r.text[i + 2] & 0xFF) == kind) break;
            i += 3;
            continue;
        }
        if (ch == 30) {  // a position mark
            if (i + 1 < r.length) width = r.text[i + 1] & 0xFFF;
            ++i;
            continue;
        }
        if (ch == u'\n' || ch == u'\t' || ch == u'\v' || ch == u'\b' || ch == u'\r' || ch == u'\f' || ch == u'\a' ||
            ch == u' ') {
            width += s.fixed_pitch ? 1 : (ch == u'\t' ? tab * char_w(u' ') : char_w(ch));
            continue;
        }
        if (i + 1 < r.length) {
            WCHAR n = r.text[i + 1];
            if ((ch == u'/' && (n == u'*' || n == u'/')) || (ch == u'*' && n == u'/') || (ch == u'|' && n == u'|')) {
                *comment = 1;
                return base;
            }
        }
        break;
    }
    return {width, ceil_div(width, u)};
}

Indent pos_prev_statement_context(LtCursor c, const LineArray* lines, LtCursor* previous, std::uint16_t* follows) {
    return derive(c, lines, previous, follows, 0);
}

Indent pos_statement_indent(const LtCursor* c, const LineArray* lines, std::uint16_t* follows) {
    return indent_of(*c, lines, follows, 0);
}

int pos_statement_x(const LtCursor* c, const LineArray* lines, int font) {
    (void)font;
    if (lines == nullptr || c->line < 0 || c->line >= lines->count) return 0;
    const LineRecord& r = lines->lines[c->line];
    const IndentSettings& s = settings();
    if (s.fixed_pitch) {
        // Without statement markers in the text the statement's own start column serves.
        LtCursor x = *c;
        tks_fill_cursor_tokens(lines, &x);
        if (x.text_start_line == c->line) return x.text_start;
        return r.length;
    }
    int pos = 0, noted = 0, count = 0;
    for (int i = 0; i < r.length; ++i) {
        WCHAR ch = r.text[i];
        if (ch == 31) {
            noted = pos;
            if (++count == c->ordinal) break;
            i += 3;
            continue;
        }
        if (ch == 30) {
            if (i + 1 < r.length) pos = r.text[i + 1] & 0xFFF;
            ++i;
            continue;
        }
        pos += ch == u'\t' ? (s.tab_width > 0 ? s.tab_width : 8) * char_w(u' ') : char_w(ch);
    }
    return noted;
}
