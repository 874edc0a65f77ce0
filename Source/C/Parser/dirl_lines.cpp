#include "dirl_lines.h"

#include <new>

#include "db_enums.h"
#include "err_record.h"
#include "gram_parse.h"
#include "inv_sentences.h"
#include "ptkn_arrays.h"

DirlFormatState g_dirl_format;
DirlMacroLines g_macro_lines;

namespace {

struct Pos {
    int line = -1;
    int column = -1;
    bool known() const { return line >= 0; }
};

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

void sync_records() {
    DirlMacroLines& m = g_macro_lines;
    m.records.resize(m.texts.size());
    for (size_t i = 0; i < m.texts.size(); ++i) {
        m.records[i].text = m.texts[i].data();
        m.records[i].length = static_cast<std::int32_t>(m.texts[i].size());
    }
    m.array.lines = m.records.data();
    m.array.count = static_cast<std::int32_t>(m.records.size());
    m.array.capacity = m.array.count;
}

// Visible width of a line: markers and escapes take no room.
int visible_width(const std::u16string& t) {
    if (g_dirl_format.pixel_mode && dirl_hooks().pixel_width) {
        std::u16string plain;
        for (size_t k = 0; k < t.size(); ++k) {
            if (t[k] == DIRL_MARKER && k + 3 < t.size()) { k += 3; continue; }
            if (t[k] == DIRL_INDENT_ESCAPE && k + 1 < t.size()) { ++k; continue; }
            plain.push_back(t[k]);
        }
        return dirl_hooks().pixel_width(plain.data(), static_cast<int>(plain.size()));
    }
    int w = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k] == DIRL_MARKER && k + 3 < t.size()) { k += 3; continue; }
        if (t[k] == DIRL_INDENT_ESCAPE && k + 1 < t.size()) { ++k; continue; }
        ++w;
    }
    return w;
}

bool ends_with_backslash(const std::u16string& t) {
    size_t k = t.size();
    while (k > 0 && is_blank(t[k - 1])) --k;
    return k > 0 && t[k - 1] == u'\\';
}

}  // namespace

DirlHooks& dirl_hooks() {
    static DirlHooks hooks;
    return hooks;
}

void dirl_make_marker(char16_t out[4], int code, std::int32_t width) {
    std::uint32_t w = static_cast<std::uint32_t>(width);
    out[0] = DIRL_MARKER;
    out[1] = static_cast<char16_t>((code & 0xFF) | ((w & 0xFF) << 8));
    out[2] = static_cast<char16_t>(((w >> 8) & 0xFF) | (((w >> 16) & 0xFF) << 8));
    out[3] = static_cast<char16_t>((w >> 24) & 0xFF);
}

int dirl_marker_code(const char16_t* m) { return m[1] & 0xFF; }

std::int32_t dirl_marker_width(const char16_t* m) {
    std::uint32_t w = static_cast<std::uint32_t>((m[1] >> 8) & 0xFF) | (static_cast<std::uint32_t>(m[2] & 0xFF) << 8) |
                      (static_cast<std::uint32_t>((m[2] >> 8) & 0xFF) << 16) |
                      (static_cast<std::uint32_t>(m[3] & 0xFF) << 24);
    return static_cast<std::int32_t>(w);
}

// ---- The copy of a definition's lines -----------------------------------------------

int gram_copy_macro_lines(const LineArray* lines, int first_line, int last_line) {
    gram_free_macro_lines();
    if (!lines || first_line < 0 || last_line < first_line || last_line >= lines->count) return 1;
    try {
        for (int l = first_line; l <= last_line; ++l) {
            const LineRecord& r = lines->lines[l];
            g_macro_lines.texts.emplace_back(r.text ? r.text : u"", static_cast<size_t>(r.length > 0 ? r.length : 0));
        }
        sync_records();
        for (int l = first_line; l <= last_line; ++l) {
            LineRecord& r = g_macro_lines.records[static_cast<size_t>(l - first_line)];
            r.comment_col = lines->lines[l].comment_col;
            r.lex_state = lines->lines[l].lex_state;
            r.flags = lines->lines[l].flags;
        }
    } catch (const std::bad_alloc&) {
        gram_free_macro_lines();
        err_fail(DIRL_ERR_COPY);
        return 0;
    }
    g_macro_lines.first_line = first_line;
    return 1;
}

void gram_free_macro_lines() {
    g_macro_lines.texts.clear();
    g_macro_lines.records.clear();
    g_macro_lines.array = LineArray{};
    g_macro_lines.first_line = 0;
}

void gram_clear_statement_tokens() {
    if (dirl_hooks().clear_statement_tokens) dirl_hooks().clear_statement_tokens();
}

int gram_format_macro_lines() {
    DirlHooks& h = dirl_hooks();
    DirlMacroLines& m = g_macro_lines;
    const int n = static_cast<int>(m.texts.size());
    if (n == 0) return 1;
    Pos open_code, close_code, open_comment, close_comment;
    try {
        // 1. Strip the markers (those with the codes 63 and 64 stay).
        for (int l = 0; l < n; ++l) {
            const std::u16string& src = m.texts[static_cast<size_t>(l)];
            std::u16string out;
            out.reserve(src.size());
            for (size_t k = 0; k < src.size(); ++k) {
                if (src[k] == DIRL_MARKER && k + 3 < src.size()) {
                    int code = dirl_marker_code(&src[k]);
                    if (code == 63 || code == 64) {
                        out.append(src, k, 4);
                        k += 3;
                        continue;
                    }
                    std::int32_t w = dirl_marker_width(&src[k]);
                    Pos p{l, static_cast<int>(out.size())};
                    if (code >= 1 && code <= 0x37) {
                        if (w > 0 && !open_code.known()) open_code = p;
                        if (w <= 0) close_code = p;
                    } else if (code == DIRL_CODE_COMMENT) {
                        if (w > 0 && !open_comment.known()) open_comment = p;
                        if (w <= 0) close_comment = p;
                    }
                    if (h.shift_comments) h.shift_comments(m.first_line + l, static_cast<int>(out.size()), -4);
                    k += 3;
                    continue;
                }
                out.push_back(src[k]);
            }
            m.texts[static_cast<size_t>(l)] = std::move(out);
        }
    } catch (const std::bad_alloc&) {
        err_fail(DIRL_ERR_STRIP);
        sync_records();
        return 0;
    }
    // 2. Continuation backslashes, aligned.
    const DirlFormatState& f = g_dirl_format;
    int column = f.code_field_width + f.base_indent + (f.pixel_mode ? 2 * f.indent_width : 2);
    try {
        for (int l = 0; l + 1 < n; ++l) {
            std::u16string& t = m.texts[static_cast<size_t>(l)];
            if (ends_with_backslash(t)) continue;
            if (h.continuation_marked && h.continuation_marked(m.first_line + l)) continue;
            int w = visible_width(t);
            if (w < column) {
                if (f.pixel_mode) {
                    t.push_back(DIRL_INDENT_ESCAPE);
                    t.push_back(static_cast<char16_t>(column));
                } else {
                    t.append(static_cast<size_t>(column - w), u' ');
                }
            }
            t.push_back(u'\\');
        }
    } catch (const std::bad_alloc&) {
        err_fail(DIRL_ERR_BACKSLASH_MEMORY);
        err_fail(DIRL_ERR_BACKSLASH);
        sync_records();
        return 0;
    }
    // 3. The markers back.
    try {
        char16_t oc[4], cc[4], om[4], cm[4];
        dirl_make_marker(oc, f.code_byte, f.field_width);
        dirl_make_marker(cc, f.code_byte, -f.field_width);
        dirl_make_marker(om, DIRL_CODE_COMMENT, f.field_width);
        dirl_make_marker(cm, DIRL_CODE_COMMENT, -f.field_width);
        Pos* later[4] = {&open_code, &close_code, &open_comment, &close_comment};
        auto insert = [&](int idx, const char16_t* mk) {
            Pos p = *later[idx];
            std::u16string& t = m.texts[static_cast<size_t>(p.line)];
            if (p.column > static_cast<int>(t.size())) p.column = static_cast<int>(t.size());
            t.insert(static_cast<size_t>(p.column), mk, 4);
            for (int j = idx + 1; j < 4; ++j)
                if (later[j]->line == p.line && later[j]->column >= p.column) later[j]->column += 4;
            if (h.shift_comments) h.shift_comments(m.first_line + p.line, p.column, 4);
        };
        if (!open_code.known() || !close_code.known()) {
            const std::u16string& last = m.texts[static_cast<size_t>(n - 1)];
            int end = static_cast<int>(last.size());
            while (end > 0 && is_blank(last[static_cast<size_t>(end - 1)])) --end;
            open_code = {0, 0};
            close_code = {n - 1, end};
            open_comment = close_comment = Pos{};
            insert(0, oc);
            insert(1, cc);
        } else {
            insert(0, oc);
            insert(1, cc);
            if (open_comment.known() && close_comment.known()) {
                insert(2, om);
                insert(3, cm);
            }
        }
    } catch (const std::bad_alloc&) {
        err_fail(DIRL_ERR_MARKER_MEMORY);
        err_fail(DIRL_ERR_MARKERS_INSERT);
        sync_records();
        return 0;
    }
    sync_records();
    return 1;
}

int gram_macro_lines_done() {
    DirlHooks& h = dirl_hooks();
    int first = g_macro_lines.first_line;
    int count = static_cast<int>(g_macro_lines.texts.size());
    if (h.formatter_lines_done && (h.formatter_lines_done(first, count) != 0 || err_raised())) {
        err_fail(DIRL_ERR_FORMATTER_DONE);
        return 0;
    }
    if (h.update_rescan && (h.update_rescan(first, count) != 0 || err_raised())) {
        err_fail(DIRL_ERR_UPDATE_DONE);
        return 0;
    }
    return 1;
}

// ---- Directive conditions -------------------------------------------------------------------

int gram_eval_directive_condition(long long* value) {
    // The directive's tokens: '#', the directive word, then the condition.
    int i = 0;
    while (i < g_parser_token_count && ptkn_at(i)->code != POUND_SGN) ++i;
    i += 2;
    if (i > g_parser_token_count) return 0;
    // The whole rest of the directive is the condition: a leading
    // parenthesis does not end it at its partner ('(A) && (B)').
    std::vector<int> codes;
    std::vector<std::u16string> texts;
    for (; i < g_parser_token_count; ++i) {
        const ParserToken* t = ptkn_at(i);
        codes.push_back(t->code);
        texts.emplace_back(t->text ? t->text : u"");
    }
    DirlHooks& h = dirl_hooks();
    if (codes.empty() || !h.eval_condition) return 0;
    long long v = 0;
    if (!h.eval_condition(codes, texts, &v) || err_raised()) return 0;
    *value = v;
    return 1;
}

int gram_find_statement_token(const std::vector<int>& codes) {
    for (int c : codes) {
        switch (c) {
        case SEMI_COL: case L_BRACE: case R_BRACE: case KY_BREAK: case KY_CASE: case KY_CONTINUE:
        case KY_DEFAULT: case KY_DO: case KY_ELSE: case KY_FOR: case KY_GOTO: case KY_IF: case KY_STRUCT:
        case KY_SWITCH: case KY_UNION: case KY_WHILE:
            return 1;
        default:
            break;
        }
    }
    return 0;
}

int gram_directive_line_kept(const StcCursor& e) {
    if (e.kind == STC_CURSOR_START) return 0;
    if (g_parse_flags & (STC_PF_KEEP_DIRECTIVE | STC_PF_KEEP_LINE)) return 1;
    if ((e.kind == LT_PRAGMA || e.kind == LT_ERROR) && (e.flags & STC_EF_DIRECTIVE_LINE)) return 1;
    if (e.flags & (STC_LF_KEEP | STC_LF_KEEP_LINE)) return 1;
    return 0;
}

int gram_directive_has_statements(const std::vector<int>& codes) {
    DirlHooks& h = dirl_hooks();
    StcCursor c;
    stc_cursor_at(&c, g_stmt_line, g_stmt_ordinal);
    stc_cursor_prev_entity(&c);
    if (gram_directive_line_kept(c)) return 0;
    if (h.formatter_flag20 && h.formatter_flag20()) return 0;
    if (h.extent_needs_layout && h.extent_needs_layout()) return 0;
    if (err_raised()) {
        err_fail(DIRL_ERR_HAS_STATEMENTS);
        return 0;
    }
    if (codes.size() <= 9) return 0;
    return gram_find_statement_token(codes);
}

// ---- Token-by-token layouts -------------------------------------------------------------------

namespace {
// 1 when a blank follows token `cur`.
int continues_after(int cur) {
    DirlHooks& h = dirl_hooks();
    if (h.pending_tokens && h.pending_tokens() > 0) return 0;
    int next = cur + 1;
    if (next < 0 || next >= g_parser_token_count) return 1;
    int code = ptkn_at(next)->code;
    return (code == COMMA || code == PERIOD || code == SEMI_COL || code == STRUCT_PTR_OP) ? 0 : 1;
}
}  // namespace

int gram_next_token_continues() {
    DirlHooks& h = dirl_hooks();
    if (h.pending_tokens && h.pending_tokens() > 0) return 0;
    int cur = h.current_token ? h.current_token() : -1;
    int next = cur + 1;
    if (next < 0 || next >= g_parser_token_count) return 1;
    int code = ptkn_at(next)->code;
    return (code == COMMA || code == PERIOD || code == SEMI_COL || code == STRUCT_PTR_OP) ? 0 : 1;
}

int gram_si_layout() {
    DirlHooks& h = dirl_hooks();
    if (!h.place_token || !h.emit_line) return 1;
    int first = g_si_first, last = g_si_last;
    if (first < 0 || last < first || last >= g_parser_token_count) return 1;
    if (h.start_line) h.start_line();
    bool broken = false;
    for (int i = first; i < last; ++i) {
        int saved = h.save_position ? h.save_position() : 0;
        int fits = h.place_token(i, continues_after(i));
        if (err_raised()) { err_fail(DIRL_ERR_SI_PLACE); return 0; }
        if (fits) continue;
        if (h.restore_position) h.restore_position(saved);
        h.emit_line(1);
        if (err_raised()) { err_fail(DIRL_ERR_SI_EMIT); return 0; }
        if (!broken && h.indent_level) h.indent_level(1);
        broken = true;
        if (h.start_line) h.start_line();
        if (!h.place_token(i, continues_after(i))) {
            h.emit_line(2);
            if (err_raised()) { err_fail(DIRL_ERR_SI_EMIT); return 0; }
        }
    }
    h.place_token(last, 0);
    if (err_raised()) { err_fail(DIRL_ERR_SI_PLACE); return 0; }
    if (!(h.pending_tokens && h.pending_tokens() > 0)) {
        h.emit_line(2);
        if (err_raised()) { err_fail(DIRL_ERR_SI_EMIT); return 0; }
    }
    if (broken && h.indent_level) h.indent_level(-1);
    return 1;
}

int gram_layout_rest_of_statement(int line_kind) {
    DirlHooks& h = dirl_hooks();
    if (!h.place_token || !h.emit_line) return 1;
    int first, last;
    if (line_kind == LT_SI_STMT) {
        first = g_si_first;
        last = g_si_last;
    } else {
        first = (h.current_token ? h.current_token() : g_stmt_first_token - 1) + 1;
        last = g_stmt_last_token;
    }
    if (first < 0 || last < first || last >= g_parser_token_count) return 1;
    if (ptkn_at(first)->marker == 2) ++first;
    else if (ptkn_at(first)->marker == 16) {
        while (first <= last && ptkn_at(first)->marker == 16) ++first;
        if (first <= last && ptkn_at(first)->marker == 2) ++first;
    }
    if (first > last) return 1;
    if (h.add_blank) h.add_blank();
    for (int i = first; i <= last; ++i) {
        bool final = i == last;
        int blank = final ? 0 : 1;
        int fits = h.place_token(i, blank);
        if (err_raised()) { err_fail(DIRL_ERR_REST_PLACE); return 0; }
        if (!fits && !final) {
            h.emit_line(2);
            if (err_raised()) { err_fail(DIRL_ERR_REST_EMIT); return 0; }
            if (!h.place_token(i, blank)) {
                h.emit_line(2);
                if (err_raised()) { err_fail(DIRL_ERR_REST_EMIT); return 0; }
            }
        }
    }
    if (!(h.pending_tokens && h.pending_tokens() > 0)) {
        h.emit_line(1);
        if (err_raised()) { err_fail(DIRL_ERR_REST_EMIT); return 0; }
    }
    return 1;
}
